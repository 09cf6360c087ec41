// A simulated bridge behind the transport seam: a stateful model of the device
// (I2C engine, bus with an EEPROM, an SMBus target and a plain memory target, pins,
// interrupt, settings, descriptors, password, reset), a bus-level log, a report
// trace and fault injection. Time is virtual unless real time is asked for.
#pragma once
#include "bridge/bridge_transport.h"
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct SimBusEvent {
    enum Kind { Start, Restart, Address, Write, Read, Stop } kind;
    uint8_t byte;  // the address byte, or the data byte
    bool ack;      // whether the byte was acknowledged (by the slave, or the master on reads)
    DWORD thread;  // the thread whose report caused it
};

class SimBus;

// A slave on the simulated bus.
class SimTarget {
public:
    virtual ~SimTarget() {}
    virtual void Start() {}
    virtual bool Address(bool read) = 0;   // false = not acknowledged
    virtual bool Write(uint8_t byte) = 0;  // false = not acknowledged
    virtual uint8_t Read() = 0;
    virtual void Stop() {}
};

// Serial EEPROM: 64 KiB, 16-bit addresses sent high byte first, 64-byte pages
// (a write wraps inside its page), and a write cycle after each stop that stored
// data, during which the chip does not acknowledge its address.
class SimEeprom : public SimTarget {
public:
    explicit SimEeprom(const double *clockMs) : clock_(clockMs), mem(65536, 0xFF) {}
    void Start() override {
        phase_ = 0;
        wrote_ = false;
    }
    bool Address(bool read) override;
    bool Write(uint8_t byte) override;
    uint8_t Read() override;
    void Stop() override;
    bool Busy() const { return *clock_ < busyUntil_; }
    double writeCycleMs = 5.0;
    int writeCycles = 0;

private:
    const double *clock_;
    int phase_ = 0;
    bool wrote_ = false;
    uint16_t pointer_ = 0;
    double busyUntil_ = 0;

public:
    std::vector<uint8_t> mem;
};

// SMBus target. Its command codes decide the protocol: 0x00-0x3F byte registers,
// 0x40-0x7F word registers, 0x80-0xBF block registers, and 0xC0-0xFF are send-byte
// commands (the last one sent is what receive byte returns). A write that carries one
// byte more than its protocol needs carries a PEC, which is checked; reads append the
// PEC of the whole transaction after the data.
class SimSmbusTarget : public SimTarget {
public:
    void Start() override;
    bool Address(bool read) override;
    bool Write(uint8_t byte) override;
    uint8_t Read() override;
    void Stop() override;
    uint8_t regs[64] = {};
    uint16_t words[64] = {};
    std::map<uint8_t, std::vector<uint8_t>> blocks;
    uint8_t lastSent = 0;
    int pecErrors = 0, malformed = 0, committed = 0;
    bool corruptPec = false;  // fault: the PEC the target sends is wrong
    int blockCountSkew = 0;   // fault: block reads report this many bytes too many
private:
    void Crc(uint8_t b);
    uint8_t crc_ = 0;
    std::vector<uint8_t> written_;
    std::vector<uint8_t> stream_;
    size_t streamPos_ = 0;
    bool reading_ = false;
};

// A memory-like slave that takes any number of bytes and reads back a pattern.
class SimSinkTarget : public SimTarget {
public:
    bool Address(bool) override { return true; }
    bool Write(uint8_t byte) override {
        written.push_back(byte);
        return true;
    }
    uint8_t Read() override { return uint8_t(readCount++ * 7 + 3); }
    std::vector<uint8_t> written;
    uint32_t readCount = 0;
};

// What the fault injection can do to the next reports of one device.
struct SimFaults {
    int notReadyPolls = 0;        // the next data polls answer "not ready"
    int refuseChunks = 0;         // the next write chunks are refused (retry state)
    int refuseCommandCodes = 0;   // the next write-without-stop reports are refused (retry state)
    uint8_t busyState = 0;        // non-zero: the engine reports this busy bus state
    bool nackAll = false;         // no slave acknowledges its address
    int dropAnswers = 0;          // the next answers never come (read time-out)
    int lateAnswers = 0;          // the next answers come after the reader gave up
    int stallWrites = 0;          // the next output reports are never taken (write time-out)
    int garbageAnswers = 0;       // the next answers are noise
    int zeroCountPolls = 0;       // the next data polls end the data with a zero count
    int overCountPolls = 0;       // the next data polls claim more than 60 bytes
    int maxPerPoll = 60;          // data bytes the bridge has ready per poll
    int overlongPolls = 0;        // the next data answers carry one byte more than the read asked for
    int unplugAfterReports = -1;  // the device goes away when this many more reports came
    bool refuseSpeed = false;     // the clock command is not confirmed
    int failCloses = 0;           // the next closes fail
    int faultCloses = 0;          // the next closes raise an invalid-handle fault
    bool flashFails = false;      // non-volatile writes fail (not protection)
    // Scripts consulted before the counters above, one entry per report of the kind:
    // write chunks 'r' refuse / 'a' accept; polls 'n' not ready / 'z' zero count /
    // 'o' count above 60 / 'e' read error / 'd' data.
    std::deque<char> writePlan, pollPlan;
    // Bytes to overwrite in the next answer (answer byte index, value).
    std::vector<std::pair<int, uint8_t>> patchNextAnswer;
};

class SimBridgeDevice {
public:
    explicit SimBridgeDevice(const double *clockMs);
    std::vector<std::wstring> hardwareIds;  // the hardware-id list, first string first
    std::wstring path;
    bool present = true;
    bool heldElsewhere = false;  // another program has it open

    // The engine: 0 idle, else a state code reported in refusals and status answers.
    enum Engine { Idle, Writing, Reading, AwaitRestart, Nacked };
    Engine engine = Idle;

    // Chip settings: the non-volatile copy and the one in use, pins of both.
    uint8_t nv[10] = {};
    uint8_t rt[10] = {};
    uint8_t nvPins[4] = {};
    uint8_t rtPins[4] = {};
    std::wstring descriptors[3];  // manufacturer, product, serial number
    std::string factorySerial = "0004417703";
    char hwRevision[2] = {'B', '1'};
    char fwRevision[2] = {'2', '7'};
    uint8_t password[8] = {};
    int passwordAttemptsLeft = 3;
    int passwordTries = 0;
    uint8_t lastPasswordSeen[8] = {};
    bool unlocked = false;
    bool interruptFlag = false;
    bool interruptLevel = false;
    uint8_t divider = 0;
    uint32_t SpeedHz() const { return divider ? 12000000u / (divider + 3u) : 0; }
    int resets = 0;

    // Called with each command before the device processes it (under the simulator's
    // lock): a test can inject a fault at a precise report.
    std::function<void(const uint8_t *cmd)> beforeReport;

    SimEeprom *eeprom;
    SimSmbusTarget *smbus;
    SimSinkTarget *sink;
    std::map<uint8_t, std::unique_ptr<SimTarget>> targets;  // by 7-bit address
    std::vector<SimBusEvent> busLog;
    SimFaults faults;

    // Drives the interrupt input; an edge that matches the run-time setting sets the flag.
    void DriveInterrupt(bool level);
    // Processes one 64-byte command; returns false when it has no answer (the reset).
    bool Process(const uint8_t *cmd, uint8_t *ans);
    void PowerUp();  // the state after reset or plug-in

private:
    const double *clock_;
    // The transfer the engine holds.
    SimTarget *current_ = nullptr;
    bool busOpen_ = false;
    uint32_t total_ = 0, done_ = 0;
    uint8_t addressByte_ = 0;
    std::deque<uint8_t> ready_;

    void Log(SimBusEvent::Kind k, uint8_t b, bool ack);
    bool StartTransfer(uint8_t addressByte, bool read, bool repeated);
    void StopBus();
    void ReadFromBus(uint32_t n);
    uint8_t StateCode() const;
    void Refuse(uint8_t *ans, uint8_t state) const;
};

// One entry of the report trace: an output report, or a sleep of the library.
struct SimTraceEntry {
    enum Kind { Report, Sleep } kind;
    uint8_t bytes[64];  // command bytes (password bytes blanked unless exposeSecrets)
    DWORD ms;
    double atMs;
    DWORD thread;
};

class BridgeSim : public BridgeTransport {
public:
    BridgeSim();
    ~BridgeSim() override;
    // Adds a bridge (or, with other IDs, another HID interface) and returns it. Its
    // hardware-id list holds the given string, then any later ones.
    SimBridgeDevice *AddDevice(const std::wstring &hardwareId = L"HID\\VID_04D8&PID_00DD&REV_0001",
                               const std::vector<std::wstring> &laterIds = {});
    void Unplug(SimBridgeDevice *d);
    void Plug(SimBridgeDevice *d);

    // Real time: sleeps really sleep and each answer takes answerDelayMs of wall time.
    bool realTime = false;
    double answerDelayMs = 1.0;
    bool exposeSecrets = false;
    double clockMs = 0;    // virtual time (ms)
    int walkFailsAt = -1;  // the walk fails with -1 at this interface index
    int discards = 0;

    std::vector<SimTraceEntry> trace;
    size_t Mark() const { return trace.size(); }
    // The reports written since a mark, as 64-byte commands.
    std::vector<std::vector<uint8_t>> ReportsSince(size_t mark) const;
    // Total sleep (ms) since a mark, and the sleeps in order.
    std::vector<DWORD> SleepsSince(size_t mark) const;

    int WalkHidInterfaces(const std::function<bool(const std::vector<std::wstring> &)> &visit,
                          std::wstring *stoppedPath) override;
    HANDLE OpenDevice(const std::wstring &path, DWORD *error) override;
    int CloseDevice(HANDLE device) override;
    int WriteReport(HANDLE device, HANDLE event, const uint8_t report[BRIDGE_REPORT_SIZE], DWORD timeoutMs) override;
    int ReadReport(HANDLE device, HANDLE event, uint8_t report[BRIDGE_REPORT_SIZE], DWORD timeoutMs) override;
    void DiscardInput(HANDLE device, HANDLE event) override;
    void Sleep(DWORD ms) override;
    double NowMs() override;  // the virtual clock, or the real one in real time

    std::vector<std::unique_ptr<SimBridgeDevice>> devices;

private:
    struct OpenHandle {
        SimBridgeDevice *device;
        bool dead;  // the device reset or went away under this handle
        std::deque<std::vector<uint8_t>> input;
        std::vector<std::vector<uint8_t>> late;
    };
    CRITICAL_SECTION lock_;
    std::map<HANDLE, OpenHandle> handles_;
    uintptr_t nextHandle_ = 0x4000;
    uint32_t noise_ = 12345;
    void Record(SimTraceEntry::Kind kind, const uint8_t *cmd, DWORD ms);
    void Advance(double ms);
};

// RAII: installs a simulator as the library's transport and closes every bridge
// before and after, so each test starts from a clean table.
struct SimInstall {
    explicit SimInstall(BridgeSim *sim);
    ~SimInstall();
    BridgeTransport *previous;
};
