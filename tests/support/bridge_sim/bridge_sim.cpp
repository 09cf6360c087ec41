// The simulated bridge: device model, bus targets, transport and fault injection.
//
// Where the bridge's behaviour is not given by the protocol the library speaks,
// this model chooses, and says so here:
// - Refusals answer status 0x41 with the engine's state in byte 2: 0x45 while a
//   write is shifting out (a write chunk for another transfer, or an injected
//   refusal), 0x46 for an injected refusal of a write-without-stop, 0x55 while
//   reading, 0x56 while waiting for the repeated start, 0x25 after an address was
//   not acknowledged (held until the transfer is cancelled), or the injected busy
//   bus state. A poll with no read under way answers 0x41 with count 0.
// - A write report is answered as soon as its chunk is in the bridge's buffer; the
//   bus transfer of that chunk follows, so an address not acknowledged shows in the
//   next report (the next chunk's refusal, or byte 8 of the status answer). The
//   write-without-stop is answered after its two bytes went out, so its own answer
//   reports a missing acknowledge.
// - A cancel ends the transfer with a stop on the bus and clears an injected busy
//   state; on an idle engine it answers 0x11 in byte 2.
// - A wrong access password answers status 1 while attempts remain and 3 from the
//   last attempt on, until the next reset. Non-volatile writes are refused with
//   status 3 while access control is 1 and no right password was given since power-up
//   (a settings write that carries the right password is allowed).
// - The reset answers nothing: the open handle dies, and the device enumerates again
//   at once with its run-time settings and pins loaded from the non-volatile copy.
#include "tests/support/bridge_sim/bridge_sim.h"
#include "bridge/bridge.h"
#include "ui/clock.h"
#include <algorithm>
#include <cstring>

namespace {
// Feeds one byte, high bit first, into a CRC with polynomial 0x07; a checksum starts from 0.
// Crc8(0, 0x01) shifts seven zero bits through, then the last bit sets fb, giving 0x07.
uint8_t Crc8(uint8_t crc, uint8_t b) {
    for (int bit = 7; bit >= 0; --bit) {
        bool fb = ((crc >> 7) ^ (b >> bit)) & 1;
        crc = uint8_t(crc << 1);
        if (fb)
            crc ^= 0x07;
    }
    return crc;
}

// Holds the lock for the enclosing scope, so each early return below releases it. A critical
// section can be entered again by the thread that owns it, so a callback run under the lock may
// call back into the simulator on that thread.
struct Locked {
    explicit Locked(CRITICAL_SECTION *cs) : cs_(cs) { EnterCriticalSection(cs_); }
    ~Locked() { LeaveCriticalSection(cs_); }
    CRITICAL_SECTION *cs_;
};
}  // namespace

// ---- EEPROM ----

bool SimEeprom::Address(bool read) {
    if (Busy())
        return false;
    // A write address makes the next two bytes a new memory pointer. A read address leaves
    // pointer_ alone, so a read after a repeated start begins at the pointer just written.
    if (!read)
        phase_ = 0;
    return true;
}

bool SimEeprom::Write(uint8_t byte) {
    if (phase_ == 0)
        pointer_ = uint16_t(byte << 8 | (pointer_ & 0xFF));
    else if (phase_ == 1)
        pointer_ = uint16_t((pointer_ & 0xFF00) | byte);
    else {
        mem[pointer_] = byte;
        // Only the low six bits advance, so a write wraps inside its 64-byte page: after 0x013F
        // comes 0x0100, not 0x0140.
        pointer_ = uint16_t((pointer_ & 0xFFC0) | ((pointer_ + 1) & 0x3F));
        wrote_ = true;
    }
    ++phase_;
    return true;
}

// Unlike Write, the pointer runs on across page boundaries.
uint8_t SimEeprom::Read() { return mem[pointer_++]; }

// Only a transaction that stored data starts a write cycle. One that merely set the pointer leaves
// the chip ready at once.
void SimEeprom::Stop() {
    if (wrote_) {
        busyUntil_ = *clock_ + writeCycleMs;
        ++writeCycles;
    }
    wrote_ = false;
}

// ---- SMBus target ----

void SimSmbusTarget::Crc(uint8_t b) { crc_ = Crc8(crc_, b); }

// StartTransfer calls this for a first start but not for a repeated one. The command byte in
// written_ and the running checksum therefore survive into the read half of a transaction.
void SimSmbusTarget::Start() {
    crc_ = 0;
    written_.clear();
    stream_.clear();
    streamPos_ = 0;
    reading_ = false;
}

static uint8_t SmbusAddressOf(const SimSmbusTarget *);

// Adds the address byte to the checksum (0x44 for a write, 0x45 for a read) and, for a read,
// prepares the whole answer now from the command byte written before the repeated start.
bool SimSmbusTarget::Address(bool read) {
    uint8_t a = uint8_t(SmbusAddressOf(this) << 1);
    Crc(read ? uint8_t(a | 1) : a);
    if (!read)
        return true;
    reading_ = true;
    stream_.clear();
    streamPos_ = 0;
    // A read with no command before it returns the last command byte that was sent alone.
    if (written_.empty()) {
        stream_.push_back(lastSent);
    } else {
        uint8_t c = written_[0];
        // The command's range picks the shape: below 0x40 one byte, 0x40 to 0x7F a word with its
        // low byte first, 0x80 to 0xBF a count and a block. From 0xC0 up the stream stays empty,
        // so the first byte read is the checksum.
        if (c < 0x40) {
            stream_.push_back(regs[c]);
        } else if (c < 0x80) {
            stream_.push_back(words[c - 0x40] & 0xFF);
            stream_.push_back(words[c - 0x40] >> 8);
        } else if (c < 0xC0) {
            const std::vector<uint8_t> &b = blocks[c];
            // A nonzero skew makes the announced count disagree with the data that follows, while
            // the checksum still matches the bytes sent.
            stream_.push_back(uint8_t(b.size() + blockCountSkew));
            stream_.insert(stream_.end(), b.begin(), b.end());
        }
    }
    return true;
}

bool SimSmbusTarget::Write(uint8_t byte) {
    Crc(byte);
    written_.push_back(byte);
    return true;
}

// Returns the prepared bytes, then the checksum over everything so far exactly once, then 0xFF for
// a host that reads on. The checksum itself is not fed back into crc_.
uint8_t SimSmbusTarget::Read() {
    if (streamPos_ < stream_.size()) {
        uint8_t b = stream_[streamPos_++];
        Crc(b);
        return b;
    }
    if (streamPos_++ == stream_.size())
        return corruptPec ? uint8_t(crc_ ^ 0x5A) : crc_;
    return 0xFF;
}

// Writes take effect here and not byte by byte, because only the stop tells how many bytes came
// and so whether a checksum was among them. In a read transaction the written byte was only a
// selector, so nothing is stored.
void SimSmbusTarget::Stop() {
    if (reading_ || written_.empty())
        return;
    const std::vector<uint8_t> &w = written_;
    uint8_t c = w[0];
    // Bytes expected without a checksum: command alone 1, byte 2, word 3, block 2 plus its count.
    // For 0x41 0x34 0x12 need is 3 and words[1] becomes 0x1234; a fourth byte would be taken as
    // the checksum. A block command without its count needs 2 and is counted as malformed.
    size_t need = c >= 0xC0 ? 1 : c < 0x40 ? 2 : c < 0x80 ? 3 : (w.size() >= 2 ? 2u + w[1] : 2u);
    if (w.size() == need + 1) {
        // Computed afresh because crc_ has already taken in the trailing checksum byte. A mismatch
        // drops the write and leaves the stored values as they were.
        uint8_t crc = Crc8(0, uint8_t(SmbusAddressOf(this) << 1));
        for (size_t i = 0; i < need; ++i)
            crc = Crc8(crc, w[i]);
        if (crc != w[need]) {
            ++pecErrors;
            return;
        }
    } else if (w.size() != need) {
        ++malformed;
        return;
    }
    if (c >= 0xC0)
        lastSent = c;
    else if (c < 0x40)
        regs[c] = w[1];
    else if (c < 0x80)
        words[c - 0x40] = uint16_t(w[1] | w[2] << 8);
    else
        blocks[c].assign(w.begin() + 2, w.begin() + need);
    ++committed;
}

// Seven-bit addresses, the keys of the targets map. On the bus they are shifted left by one, so
// 0x53 appears as 0xA6 for a write and 0xA7 for a read.
enum { SMBUS_ADDRESS = 0x22, EEPROM_ADDRESS = 0x53, SINK_ADDRESS = 0x30 };
static uint8_t SmbusAddressOf(const SimSmbusTarget *) { return SMBUS_ADDRESS; }

// ---- the device ----

SimBridgeDevice::SimBridgeDevice(const double *clockMs) : clock_(clockMs) {
    const uint8_t settings[10] = {0xA0, 0x08, 0x6A, 0x28, 0xD8, 0x04, 0xDD, 0x00, 0x80, 0x32};
    memcpy(nv, settings, 10);
    const uint8_t pins[4] = {0x00, 0x0C, 0x01, 0x19};
    memcpy(nvPins, pins, 4);
    descriptors[0] = L"Bench Works";
    descriptors[1] = L"USB I2C Bridge";
    descriptors[2] = L"0001";
    memcpy(password, "24681357", 8);
    // The targets map owns the three objects; eeprom, smbus and sink are plain pointers for tests
    // to reach them by. The EEPROM shares the device's clock pointer, so advancing the simulator's
    // time also ends its write cycle.
    auto e = std::make_unique<SimEeprom>(clock_);
    auto s = std::make_unique<SimSmbusTarget>();
    auto k = std::make_unique<SimSinkTarget>();
    eeprom = e.get();
    smbus = s.get();
    sink = k.get();
    targets[EEPROM_ADDRESS] = std::move(e);
    targets[SMBUS_ADDRESS] = std::move(s);
    targets[SINK_ADDRESS] = std::move(k);
    // Must come after the non-volatile settings and pins are filled in, since it copies them into
    // the run-time ones.
    PowerUp();
}

// Used at construction, on replugging and after a reset command. Run-time settings changed by 0x60
// or 0x50 are lost here, while the non-volatile data, the targets' contents and the injected
// faults stay.
void SimBridgeDevice::PowerUp() {
    memcpy(rt, nv, 10);
    memcpy(rtPins, nvPins, 4);
    engine = Idle;
    busOpen_ = false;
    current_ = nullptr;
    ready_.clear();
    unlocked = false;
    passwordAttemptsLeft = 3;
    interruptFlag = false;
    divider = 0;
}

// Latches the flag when the level changes in a direction enabled by bits 5 and 6 of rt[3]: the
// first for rising, the second for falling. With 0x20 there only a rising edge counts. The flag
// stays set until command 0x60 clears it or the device powers up.
void SimBridgeDevice::DriveInterrupt(bool level) {
    int edge = (rt[3] >> 5) & 3;
    bool rising = !interruptLevel && level, falling = interruptLevel && !level;
    if ((rising && (edge & 1)) || (falling && (edge & 2)))
        interruptFlag = true;
    interruptLevel = level;
}

void SimBridgeDevice::Log(SimBusEvent::Kind k, uint8_t b, bool ack) {
    busLog.push_back(SimBusEvent{k, b, ack, GetCurrentThreadId()});
}

// Puts a start and an address on the bus and leaves current_ set only if a target acknowledged.
// The low bit of addressByte is ignored in the lookup and replaced in the log by the direction.
bool SimBridgeDevice::StartTransfer(uint8_t addressByte, bool read, bool repeated) {
    Log(repeated ? SimBusEvent::Restart : SimBusEvent::Start, 0, true);
    busOpen_ = true;
    auto it = targets.find(addressByte >> 1);
    SimTarget *t = it == targets.end() ? nullptr : it->second.get();
    if (t && !repeated)
        t->Start();
    bool ack = !faults.nackAll && t && t->Address(read);
    Log(SimBusEvent::Address, read ? uint8_t(addressByte | 1) : uint8_t(addressByte & 0xFE), ack);
    if (!ack) {
        // The engine stays here, refusing further transfers, until a cancel or a power-up. With
        // current_ null, the later stop appears in the log but reaches no target.
        engine = Nacked;
        current_ = nullptr;
        return false;
    }
    current_ = t;
    return true;
}

// Ends the bus transaction and gives the target its Stop, which is where it commits its data. The
// engine state is left alone, so the callers set Idle themselves.
void SimBridgeDevice::StopBus() {
    if (busOpen_) {
        Log(SimBusEvent::Stop, 0, true);
        if (current_)
            current_->Stop();
    }
    busOpen_ = false;
    current_ = nullptr;
}

uint8_t SimBridgeDevice::StateCode() const {
    // An injected busy state hides whatever the engine is really doing.
    if (faults.busyState)
        return faults.busyState;
    switch (engine) {
    case Writing:
        return 0x45;
    case Reading:
        return 0x55;
    case AwaitRestart:
        return 0x56;
    case Nacked:
        return 0x25;
    default:
        return 0x00;
    }
}

void SimBridgeDevice::Refuse(uint8_t *ans, uint8_t state) const {
    ans[1] = 0x41;
    ans[2] = state;
    ans[3] = 0;
}

// Runs one command. Both buffers are 64 bytes without the report id, and byte 0 of the answer
// echoes the command. False is returned only for the reset, which has no answer.
bool SimBridgeDevice::Process(const uint8_t *cmd, uint8_t *ans) {
    memset(ans, 0, 64);
    ans[0] = cmd[0];
    uint32_t length = cmd[1] | cmd[2] << 8;
    switch (cmd[0]) {
    case 0x90: {
        if (faults.busyState || engine == Nacked || engine == Reading || engine == AwaitRestart) {
            Refuse(ans, StateCode());
            return true;
        }
        // Each chunk repeats the total length and address of the whole transfer; one that differs
        // belongs to another transfer and is refused.
        if (engine == Writing && (length != total_ || cmd[3] != addressByte_)) {
            Refuse(ans, 0x45);
            return true;
        }
        // A scripted plan character takes precedence over the refusal counter: 'r' refuses this
        // chunk, any other nonzero one lets it through, and neither uses up the counter. A refusal
        // leaves done_ unchanged, so the same chunk can be sent again.
        char plan = 0;
        if (!faults.writePlan.empty()) {
            plan = faults.writePlan.front();
            faults.writePlan.pop_front();
        }
        if (plan == 'r' || (plan == 0 && faults.refuseChunks > 0)) {
            if (plan == 0)
                --faults.refuseChunks;
            Refuse(ans, 0x45);
            return true;
        }
        if (engine == Idle) {
            total_ = length;
            done_ = 0;
            addressByte_ = cmd[3];
            if (!StartTransfer(cmd[3], false, false))
                return true;  // accepted; the NACK shows later
            engine = Writing;
        }
        // A 130-byte write arrives as chunks of 60, 60 and 10, and the stop follows the last one.
        // A length of zero gives an empty chunk and stops straight after the address.
        uint32_t chunk = std::min<uint32_t>(60, total_ - done_);
        for (uint32_t i = 0; i < chunk; ++i)
            Log(SimBusEvent::Write, cmd[4 + i], current_->Write(cmd[4 + i]));
        done_ += chunk;
        if (done_ >= total_) {
            StopBus();
            engine = Idle;
        }
        return true;
    }
    case 0x91:
    case 0x93: {
        bool repeated = cmd[0] == 0x93;
        // A plain read needs an idle engine; the repeated-start read needs the open transaction
        // that 0x94 leaves behind.
        if (faults.busyState || engine != (repeated ? AwaitRestart : Idle)) {
            Refuse(ans, StateCode());
            return true;
        }
        total_ = length;
        done_ = 0;
        // A missing acknowledge is not reported in this answer: the engine becomes Nacked and the
        // next poll shows 0x25.
        if (StartTransfer(cmd[3], true, repeated))
            engine = Reading;
        return true;
    }
    case 0x94: {
        if (faults.busyState || engine != Idle) {
            Refuse(ans, StateCode());
            return true;
        }
        if (faults.refuseCommandCodes > 0) {
            --faults.refuseCommandCodes;
            Refuse(ans, 0x46);
            return true;
        }
        if (!StartTransfer(cmd[3], false, false)) {
            Refuse(ans, 0x25);
            return true;
        }
        Log(SimBusEvent::Write, cmd[4], current_->Write(cmd[4]));
        // The bus is left open on purpose. From here only a 0x93 read or a cancel moves the engine
        // on; the other transfer commands are refused with 0x56.
        engine = AwaitRestart;
        return true;
    }
    case 0x40: {
        if (faults.busyState || engine != Reading) {
            ans[1] = 0x41;
            ans[2] = StateCode();
            return true;
        }
        char plan = 0;
        if (!faults.pollPlan.empty()) {
            plan = faults.pollPlan.front();
            faults.pollPlan.pop_front();
        }
        // Not ready: the error status with count 0x7F. No data is consumed, so a later poll
        // carries on from the same byte.
        if (plan == 'n' || (plan == 0 && faults.notReadyPolls > 0)) {
            if (plan == 0)
                --faults.notReadyPolls;
            ans[1] = 0x41;
            ans[2] = 0x55;
            ans[3] = 0x7F;
            return true;
        }
        // The error status with count 0 although the read is still under way and can go on.
        if (plan == 'e') {
            ans[1] = 0x41;
            ans[2] = 0x55;
            return true;
        }
        // Success with no data, and the read is over: the stop goes out and later polls are
        // refused.
        if (plan == 'z' || (plan == 0 && faults.zeroCountPolls > 0)) {
            if (plan == 0)
                --faults.zeroCountPolls;
            StopBus();
            engine = Idle;
            return true;
        }
        // Claims 61 bytes, one more than the 60 that fit after the four header bytes. Nothing is
        // read, so the transfer is still pending.
        if (plan == 'o' || (plan == 0 && faults.overCountPolls > 0)) {
            if (plan == 0)
                --faults.overCountPolls;
            ans[3] = 61;
            return true;
        }
        // With maxPerPoll at 60, a 100-byte read comes back as 60 and then 40 bytes; a smaller
        // value splits it into more polls.
        uint32_t n = std::min<uint32_t>(std::min<uint32_t>(60, uint32_t(faults.maxPerPoll)), total_ - done_);
        for (uint32_t i = 0; i < n; ++i) {
            uint8_t b = current_->Read();
            // Counted before logging, so that the last byte of the transfer is the one logged as
            // not acknowledged, as a bus master ends a read.
            ++done_;
            Log(SimBusEvent::Read, b, done_ < total_);
            ans[4 + i] = b;
        }
        // The check on n keeps the extra byte inside the answer: at most 59 bytes come before it,
        // so it lands at index 63 or lower. It is not added to done_.
        if (faults.overlongPolls > 0 && n < 60) {
            // A faulty bridge that reads one byte past the length it was given.
            --faults.overlongPolls;
            uint8_t b = current_->Read();
            Log(SimBusEvent::Read, b, true);
            ans[4 + n++] = b;
        }
        ans[3] = uint8_t(n);
        if (done_ >= total_) {
            StopBus();
            engine = Idle;
        }
        return true;
    }
    // One report can cancel, set the speed, do both, or only ask for the status.
    case 0x10: {
        if (cmd[2] == 0x10) {
            if (engine == Idle && !busOpen_ && !faults.busyState) {
                ans[2] = 0x11;
            } else {
                StopBus();
                engine = Idle;
                faults.busyState = 0;
                ans[2] = 0x10;
            }
        }
        if (cmd[3] == 0x20) {
            if (faults.refuseSpeed) {
                ans[3] = 0x21;
            } else {
                divider = cmd[4];
                ans[3] = 0x20;
            }
        }
        // Taken after the cancel above, so a report that cancels already shows the state that
        // results.
        ans[8] = StateCode();
        ans[24] = interruptFlag;
        ans[46] = uint8_t(hwRevision[0]);
        ans[47] = uint8_t(hwRevision[1]);
        ans[48] = uint8_t(fwRevision[0]);
        ans[49] = uint8_t(fwRevision[1]);
        return true;
    }
    case 0x50:
        // Four groups of four bytes, one per pin: the first byte must be 1 for the second to be
        // applied. Only bit 4, the level, changes, so 0x0C set high becomes 0x1C.
        for (int j = 0; j < 4; ++j)
            if (cmd[2 + 4 * j] == 1)
                rtPins[j] = uint8_t((rtPins[j] & ~0x10) | (cmd[3 + 4 * j] & 1) << 4);
        return true;
    // This exact prefix on the pin-read command is the reset; the false result makes WriteReport
    // kill the handles and power the device up again.
    case 0x51:
        if (cmd[1] == 0xDF && cmd[2] == 0xDB && cmd[3] == 0xDB)
            return false;
        for (int j = 0; j < 4; ++j)
            ans[2 + 2 * j] = (rtPins[j] >> 4) & 1;
        return true;
    // Each field changes only if bit 7 of its own byte is set. The non-volatile copy is not
    // touched, so a reset undoes these changes.
    case 0x60:
        if (cmd[2] & 0x80)
            rt[1] = uint8_t((rt[1] & ~0x1F) | (cmd[2] & 0x1F));
        if (cmd[3] & 0x80)
            rt[2] = uint8_t((rt[2] & 0x1F) | (cmd[3] & 7) << 5);
        if (cmd[4] & 0x80)
            rt[2] = uint8_t((rt[2] & 0xE0) | (cmd[4] & 0x1F));
        if (cmd[5] & 0x80)
            rt[3] = uint8_t((rt[3] & ~0x1C) | (cmd[5] & 7) << 2);
        if (cmd[6] & 0x80) {
            // Bit 3 selects the rising edge and bit 1 the falling one. 0x8A has both, so edge is 3
            // and both bits that DriveInterrupt tests are set.
            int edge = ((cmd[6] >> 3) & 1) | (cmd[6] & 2);
            rt[3] = uint8_t((rt[3] & ~0x60) | edge << 5);
        }
        // Clearing the flag does not depend on bit 7, so it can be done without changing the edge
        // setting.
        if (cmd[6] & 1)
            interruptFlag = false;
        if (cmd[7] & 0x80)
            memcpy(rtPins, cmd + 8, 4);
        return true;
    case 0x61:
        memcpy(ans + 4, rt, 10);
        memcpy(ans + 22, rtPins, 4);
        return true;
    case 0xB0:
        if (cmd[1] == 0x00) {
            memcpy(ans + 4, nv, 10);
        } else if (cmd[1] >= 0x02 && cmd[1] <= 0x04) {
            const std::wstring &d = descriptors[cmd[1] - 2];
            // Descriptor length in bytes including its two-byte header: four characters give 10.
            // The text follows as 16-bit units, low byte first, and at most 30 of them fit.
            ans[2] = uint8_t(2 * d.size() + 2);
            ans[3] = 0x03;
            for (size_t i = 0; i < d.size() && i < 30; ++i) {
                ans[4 + 2 * i] = d[i] & 0xFF;
                ans[5 + 2 * i] = uint8_t(d[i] >> 8);
            }
        } else if (cmd[1] == 0x05) {
            ans[2] = uint8_t(factorySerial.size());
            memcpy(ans + 4, factorySerial.data(), std::min<size_t>(60, factorySerial.size()));
        } else {
            ans[1] = 0x41;
        }
        return true;
    case 0xB1: {
        bool carriesPassword = cmd[1] == 0x00 && memcmp(cmd + 12, password, 8) == 0;
        // Judged by the settings in force before this write, so a write that turns protection on
        // is itself still accepted.
        if ((nv[0] & 3) == 1 && !unlocked && !carriesPassword) {
            ans[1] = 3;
            return true;
        }
        // Tested before any copying, so a failed write leaves the old contents in place.
        if (faults.flashFails) {
            ans[1] = 5;
            return true;
        }
        if (cmd[1] == 0x00)
            memcpy(nv, cmd + 2, 10);
        else if (cmd[1] == 0x01)
            memcpy(nvPins, cmd + 2, 4);
        else if (cmd[1] >= 0x02 && cmd[1] <= 0x04) {
            // The inverse of the length in 0xB0: 10 gives four characters. A length below 2 would
            // underflow, so it counts as empty and clears the descriptor.
            size_t n = cmd[2] >= 2 ? std::min<size_t>(30, (cmd[2] - 2) / 2) : 0;
            std::wstring &d = descriptors[cmd[1] - 2];
            d.clear();
            for (size_t i = 0; i < n; ++i)
                d.push_back(wchar_t(cmd[4 + 2 * i] | cmd[5 + 2 * i] << 8));
        } else {
            ans[1] = 0x41;
        }
        return true;
    }
    case 0xB2:
        memcpy(lastPasswordSeen, cmd + 2, 8);
        ++passwordTries;
        // Once the attempts are used up even the right password is refused. Three wrong ones in a
        // row answer 1, 1 and 3; a right one before that restores all three attempts.
        if (passwordAttemptsLeft == 0) {
            ans[1] = 3;
        } else if (memcmp(cmd + 2, password, 8) == 0) {
            unlocked = true;
            passwordAttemptsLeft = 3;
        } else {
            --passwordAttemptsLeft;
            ans[1] = passwordAttemptsLeft == 0 ? 3 : 1;
        }
        return true;
    default:
        ans[1] = 0x41;
        return true;
    }
}

// ---- the transport ----

BridgeSim::BridgeSim() { InitializeCriticalSection(&lock_); }
BridgeSim::~BridgeSim() { DeleteCriticalSection(&lock_); }

// The device stays owned by the simulator, and the returned pointer remains valid as more are
// added. Paths number devices from 1 in the order they were added, and the device reads time
// through a pointer to clockMs.
SimBridgeDevice *BridgeSim::AddDevice(const std::wstring &hardwareId, const std::vector<std::wstring> &laterIds) {
    Locked l(&lock_);
    devices.push_back(std::make_unique<SimBridgeDevice>(&clockMs));
    SimBridgeDevice *d = devices.back().get();
    d->hardwareIds.push_back(hardwareId);
    d->hardwareIds.insert(d->hardwareIds.end(), laterIds.begin(), laterIds.end());
    d->path = L"\\\\?\\hid#sim#" + std::to_wstring(devices.size());
    return d;
}

void BridgeSim::Unplug(SimBridgeDevice *d) {
    Locked l(&lock_);
    d->present = false;
    // The handles are marked and not erased: I/O on them times out, but the caller still has to
    // close them. Plugging the device back in does not revive them.
    for (auto &h : handles_)
        if (h.second.device == d)
            h.second.dead = true;
}

void BridgeSim::Plug(SimBridgeDevice *d) {
    Locked l(&lock_);
    d->present = true;
    d->PowerUp();
}

// In real time the argument is ignored and clockMs is brought up to the steady clock, so
// Advance(0) is a refresh. In simulated time it adds ms, and Advance(0) does nothing.
void BridgeSim::Advance(double ms) {
    if (realTime)
        clockMs = ui::SteadyMs();
    else
        clockMs += ms;
}

void BridgeSim::Record(SimTraceEntry::Kind kind, const uint8_t *cmd, DWORD ms) {
    SimTraceEntry e = {};
    e.kind = kind;
    e.ms = ms;
    e.atMs = clockMs;
    e.thread = GetCurrentThreadId();
    if (cmd) {
        memcpy(e.bytes, cmd, 64);
        // Passwords are blanked before the entry is stored, unless a test asks to see them: bytes
        // 2 to 9 of an unlock command and 12 to 19 of a settings write.
        if (!exposeSecrets && cmd[0] == 0xB2)
            memset(e.bytes + 2, 0, 8);
        if (!exposeSecrets && cmd[0] == 0xB1 && cmd[1] == 0x00)
            memset(e.bytes + 12, 0, 8);
    }
    trace.push_back(e);
}

// The mark is an earlier size of trace, so a test can look at only the reports sent after that
// point.
std::vector<std::vector<uint8_t>> BridgeSim::ReportsSince(size_t mark) const {
    std::vector<std::vector<uint8_t>> out;
    for (size_t i = mark; i < trace.size(); ++i)
        if (trace[i].kind == SimTraceEntry::Report)
            out.emplace_back(trace[i].bytes, trace[i].bytes + 64);
    return out;
}

std::vector<DWORD> BridgeSim::SleepsSince(size_t mark) const {
    std::vector<DWORD> out;
    for (size_t i = mark; i < trace.size(); ++i)
        if (trace[i].kind == SimTraceEntry::Sleep)
            out.push_back(trace[i].ms);
    return out;
}

int BridgeSim::WalkHidInterfaces(const std::function<bool(const std::vector<std::wstring> &)> &visit,
                                 std::wstring *stoppedPath) {
    Locked l(&lock_);
    int index = 0;
    for (auto &d : devices) {
        if (!d->present)
            continue;
        // The index counts only devices that are present, so an absent one does not shift where
        // the injected failure falls.
        if (index++ == walkFailsAt)
            return E_ERR_UNKOWN_ERROR;
        if (visit(d->hardwareIds)) {
            if (stoppedPath)
                *stoppedPath = d->path;
            return BRIDGE_WALK_STOPPED;
        }
    }
    return BRIDGE_WALK_COMPLETE;
}

HANDLE BridgeSim::OpenDevice(const std::wstring &path, DWORD *error) {
    Locked l(&lock_);
    for (auto &d : devices) {
        if (!d->present || d->path != path)
            continue;
        bool open = d->heldElsewhere;
        // Access is exclusive, but dead handles do not count. After a reset the device can be
        // opened again even before the old handle is closed.
        for (auto &h : handles_)
            if (h.second.device == d.get() && !h.second.dead)
                open = true;
        if (open) {
            *error = ERROR_SHARING_VIOLATION;
            return INVALID_HANDLE_VALUE;
        }
        // A made-up value that serves only as a key in handles_. Since it keeps rising, a stale
        // handle does not match a newer one.
        HANDLE h = reinterpret_cast<HANDLE>(nextHandle_ += 4);
        handles_[h] = OpenHandle{d.get(), false, {}, {}};
        *error = 0;
        return h;
    }
    *error = ERROR_FILE_NOT_FOUND;
    return INVALID_HANDLE_VALUE;
}

int BridgeSim::CloseDevice(HANDLE device) {
    Locked l(&lock_);
    auto it = handles_.find(device);
    if (it == handles_.end())
        return E_ERR_CLOSE_FAILED;
    // An injected failure leaves the handle in the table, so the device stays open and the close
    // can be tried again. With one of each pending, the third attempt succeeds.
    SimFaults &f = it->second.device->faults;
    if (f.faultCloses > 0) {
        --f.faultCloses;
        return E_ERR_INVALID_HANDLE;
    }
    if (f.failCloses > 0) {
        --f.failCloses;
        return E_ERR_CLOSE_FAILED;
    }
    handles_.erase(it);
    return E_NO_ERR;
}

int BridgeSim::WriteReport(HANDLE device, HANDLE, const uint8_t report[BRIDGE_REPORT_SIZE], DWORD timeoutMs) {
    Locked l(&lock_);
    Advance(0);
    auto it = handles_.find(device);
    if (it == handles_.end() || it->second.dead)
        return E_ERR_TIMEOUT;
    OpenHandle &h = it->second;
    SimBridgeDevice *d = h.device;
    SimFaults &f = d->faults;
    // The value is the number of reports still let through: with 2, the third one finds 0, unplugs
    // the device and times out. The counter then goes to -1, which turns the fault off.
    if (f.unplugAfterReports == 0) {
        f.unplugAfterReports = -1;
        d->present = false;
        for (auto &o : handles_)
            if (o.second.device == d)
                o.second.dead = true;
        return E_ERR_TIMEOUT;
    }
    if (f.unplugAfterReports > 0)
        --f.unplugAfterReports;
    // A stalled report costs the full timeout and never reaches the device, so it is missing from
    // the trace.
    if (f.stallWrites > 0) {
        --f.stallWrites;
        Advance(timeoutMs);
        return E_ERR_TIMEOUT;
    }
    Record(SimTraceEntry::Report, report + 1, 0);
    // Runs before the command is processed, so a test can change the device just ahead of a chosen
    // report.
    if (d->beforeReport)
        d->beforeReport(report + 1);
    std::vector<uint8_t> answer(BRIDGE_REPORT_SIZE, 0);
    // For a reset the write succeeds and no answer is queued. All handles to the device go dead,
    // so a read that follows times out.
    if (!d->Process(report + 1, answer.data() + 1)) {
        ++d->resets;
        for (auto &o : handles_)
            if (o.second.device == d)
                o.second.dead = true;
        d->PowerUp();
        return E_NO_ERR;
    }
    answer[0] = 0;
    // Offsets count from the command echo, past the report id. The command has really run by now;
    // only what the host sees is altered, and garbage, if also due, overwrites these patches.
    for (auto &p : f.patchNextAnswer)
        answer[1 + p.first] = p.second;
    f.patchNextAnswer.clear();
    if (f.garbageAnswers > 0) {
        --f.garbageAnswers;
        for (size_t i = 1; i < answer.size(); ++i) {
            noise_ = noise_ * 1103515245u + 12345u;
            answer[i] = uint8_t(noise_ >> 16);
        }
    }
    // A dropped or late answer still belongs to a command that was carried out, so sending that
    // command again runs it twice.
    if (f.dropAnswers > 0)
        --f.dropAnswers;
    else if (f.lateAnswers > 0) {
        --f.lateAnswers;
        h.late.push_back(answer);
    } else {
        h.input.push_back(answer);
    }
    return E_NO_ERR;
}

int BridgeSim::ReadReport(HANDLE device, HANDLE, uint8_t report[BRIDGE_REPORT_SIZE], DWORD timeoutMs) {
    {
        Locked l(&lock_);
        auto it = handles_.find(device);
        if (it == handles_.end() || it->second.dead)
            return E_ERR_TIMEOUT;
        OpenHandle &h = it->second;
        // Late answers join the queue only after this read has timed out. The next read therefore
        // gets the answer to an earlier command, unless DiscardInput clears it first.
        if (h.input.empty()) {
            Advance(timeoutMs);
            for (auto &a : h.late)
                h.input.push_back(a);
            h.late.clear();
            return E_ERR_TIMEOUT;
        }
        memcpy(report, h.input.front().data(), BRIDGE_REPORT_SIZE);
        h.input.pop_front();
        if (!realTime) {
            Advance(answerDelayMs);
            return E_NO_ERR;
        }
    }
    // One full-speed frame per answer, timed precisely.
    double until = ui::SteadyMs() + answerDelayMs;
    // Spins because the system's sleep is too coarse for such a short wait. The lock has been
    // released by now, so other threads can use the simulator meanwhile.
    while (ui::SteadyMs() < until) {
    }
    return E_NO_ERR;
}

void BridgeSim::DiscardInput(HANDLE device, HANDLE) {
    Locked l(&lock_);
    auto it = handles_.find(device);
    // Answers still held as late are kept, so one can turn up after the discard.
    if (it != handles_.end())
        it->second.input.clear();
    ++discards;
}

double BridgeSim::NowMs() {
    Locked l(&lock_);
    Advance(0);
    return clockMs;
}

void BridgeSim::Sleep(DWORD ms) {
    {
        Locked l(&lock_);
        // Recorded before time moves, so the entry carries the moment the sleep began.
        Record(SimTraceEntry::Sleep, nullptr, ms);
        if (!realTime)
            Advance(ms);
    }
    // The lock is not held here, so a real sleep does not block other threads. In simulated time
    // the clock has already moved, and yielding just gives them a turn.
    if (realTime)
        ::Sleep(ms);
    else
        SwitchToThread();
}

// Puts the simulator in place of the transport and, under the bridge's lock, sets each device slot
// to fixed starting values, so settings from an earlier test do not carry over.
SimInstall::SimInstall(BridgeSim *sim) {
    previous = BridgeSetTransport(sim);
    BridgeLock();
    for (BridgeDeviceSlot &s : BridgeDeviceTable) {
        s.handle = INVALID_HANDLE_VALUE;
        s.speedHz = 0;
        s.retryCount = 5;
        s.pollFactor = 3.0;
        SecureZeroMemory(s.password, sizeof s.password);
    }
    BridgeUnlock();
}

SimInstall::~SimInstall() {
    // Closing comes first, while the simulator that issued the handles is still installed; it must
    // therefore outlive this object.
    BridgeCloseAll();
    BridgeSetTransport(previous);
}
