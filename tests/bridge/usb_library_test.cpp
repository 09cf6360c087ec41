// The usb script library from Lua against the simulated bridge: results, their order
// and subtypes, argument forms and conversions, byte tables, the current bridge, and a
// Stop during a long transfer.
#include <cstring>
#include <string>
#include <vector>

#include "bridge/bridge_board.h"
#include "bridge/usb_library.h"
#include "engine/engine_libraries.h"
#include "engine/script_libraries.h"
#include "tests/bridge/sim_fixture.h"
#include "tests/bridge/status_names.h"
#include "tests/support/host/test_host.h"
#include "tests/support/lua/lua_harness.h"

namespace {

// The harness's results, with each call kept out of tail position, so that argument
// errors name the function.
class UsbLua : public LuaHarness {
public:
    std::string Eval(const std::string &expr) {
        return Do("local r = table.pack(" + expr + ") return table.unpack(r, 1, r.n)");
    }
};

std::string Num(HANDLE h) { return std::to_string(HandleToScript(h)); }

}  // namespace

class UsbTest : public ::testing::Test {
protected:
    BridgeSim sim;
    SimInstall install{&sim};
    SimBridgeDevice *dev = nullptr;
    UsbLua lua;

    void SetUp() override {
        BridgeHandle = 0;
        BridgeBoard.connected = 0;
        dev = sim.AddDevice();
    }
    void TearDown() override {
        BridgeHandle = 0;
        BridgeBoard.connected = 0;
    }
    // Opens bridge 0 from Lua, as a script does.
    void Open() { ASSERT_EQ(lua.Eval("select(2, usb.OpenByIndex(0))"), "1"); }
    size_t Reports(size_t mark) const { return sim.ReportsSince(mark).size(); }
};

// Every function on a working bridge: values first, the status last, integers only.
TEST_F(UsbTest, ResultsComeInOrderAsIntegers) {
    Open();
    dev->smbus->blocks[0x90] = {1, 2, 3, 4};
    const struct {
        const char *expr;
        const char *expected;
    } cases[] = {
        {"usb.isDeviceConnected()", "1"},
        {"usb.GetLibraryVersion()", "\"2.1.1\""},
        {"usb.GetFactorySerialNumber()", "\"0004417703\", 0"},
        {"usb.GetHwFwRevisions()", "\"B1\", \"27\""},
        {"usb.GetLastError()", "0"},
        {"usb.SetAdvancedCommParams(3, 10)", "0"},
        {"usb.SetSpeed(400000)", "0"},
        {"usb.I2cWrite({1, 2, 3}, 0x30, 1)", "0"},
        {"usb.I2cRead(4, 0x30, 1)", "{3, 10, 17, 24}, 0"},
        {"usb.I2cCancelCurrentTransfer()", "-411"},
        {"usb.SmbusWriteByte(0x22, 1, 0, 0x11, 0x99)", "0"},
        {"usb.SmbusReadByte(0x22, 1, 1, 0x11)", "153, 0"},
        {"usb.SmbusWriteWord(0x22, 1, 1, 0x51, 0x1234)", "0"},
        {"usb.SmbusReadWord(0x22, 1, 0, 0x51)", "4660, 0"},
        {"usb.SmbusBlockWrite(0x22, 1, 1, 0x91, {7, 8, 9})", "0"},
        {"usb.SmbusBlockRead(0x22, 1, 1, 0x91, 3)", "{7, 8, 9}, 0"},
        {"usb.SmbusBlockRead(0x22, 1, 0, 0x90, 4)", "{1, 2, 3, 4}, 0"},
        {"usb.SmbusBlockRead(0x22, 1, 0, 0x90, 0)", "{}, -403"},
        {"usb.SmbusSendByte(0x22, 1, 0, 0xC7)", "0"},
        {"usb.SmbusReceiveByte(0x22, 1, 1)", "199, 0"},
        {"usb.SetResetPinStatus(1)", "0"},
        {"usb.GetResetPinStatus()", "1, 0"},
        {"usb.SetInterruptEdgeSetting(2)", "0"},
        {"usb.GetInterruptEdgeSetting()", "2, 0"},
        {"usb.GetInterruptPinFlag()", "0, 0"},
        {"usb.ClearInterruptPinFlag()", "0"},
        {"usb.EEPROMWrite({1, 2, 3, 4}, 0x0140)", "0"},
        {"usb.EEPROMRead(0x0140, 4)", "{1, 2, 3, 4}, 0"},
        {"usb.EEPROMRead(0x53, 0x0140, 4)", "{1, 2, 3, 4}, 0"},
        {"usb.EEPROMWrite({5, 6}, 0x013F, 0x53)", "0"},
        {"usb.EEPROMRead(0x013F, 3)", "{5, 6, 2}, 0"},
        {"usb.ErrorCode2String(-406)", "\"E_ERR_I2C_READ_ERROR\""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(lua.Eval(c.expr), c.expected) << c.expr;
    EXPECT_EQ(dev->smbus->regs[0x11], 0x99);
    EXPECT_EQ(dev->sink->written, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(dev->eeprom->mem[0x13F], 5);

    // A failing device: the values are zeros and empty texts, the status says why.
    dev->faults.nackAll = true;
    EXPECT_EQ(lua.Eval("usb.I2cRead(4, 0x30, 1)"), "{0, 0, 0, 0}, -407");
    EXPECT_EQ(lua.Eval("usb.SmbusReadWord(0x22, 1, 0, 0x51)"), "0, -407");
    EXPECT_EQ(lua.Eval("usb.EEPROMRead(0, 2)"), "{0, 0}, -407");
    EXPECT_EQ(lua.Eval("usb.EEPROMWrite({1}, 0)"), "1");
    dev->faults.nackAll = false;

    // GetConnectedDevices closes every bridge, the current one too; the flag stays.
    EXPECT_EQ(lua.Eval("usb.GetConnectedDevices()"), "1, 0");
    EXPECT_EQ(lua.Eval("usb.I2cRead(2, 0x30, 1)"), "{0, 0}, -3");
    EXPECT_EQ(lua.Eval("usb.isDeviceConnected()"), "1");
    Open();
    EXPECT_EQ(lua.Eval("usb.Reset()"), "0");
    EXPECT_EQ(lua.Eval("usb.GetResetPinStatus()"), "0, -3");
}

// With no current bridge every device command answers -3 at once, nothing is sent.
TEST_F(UsbTest, NoBridgeGivesInvalidHandleWithoutTraffic) {
    size_t mark = sim.Mark();
    const struct {
        const char *expr;
        const char *expected;
    } cases[] = {
        {"usb.OpenByIndex()", "-1, 0"},
        {"usb.I2cRead(4, 0x50, 1)", "{0, 0, 0, 0}, -3"},
        {"usb.I2cWrite({1}, 0x50, 1)", "-3"},
        {"usb.GetFactorySerialNumber()", "\"\", -3"},
        {"usb.GetHwFwRevisions()", "\"\", \"\""},
        {"usb.SmbusReadByte(0x22, 1, 0, 1)", "0, -3"},
        {"usb.SetSpeed(100000)", "-3"},
        {"usb.SetAdvancedCommParams(3, 5)", "-3"},
        {"usb.EEPROMRead(0, 4)", "{0, 0, 0, 0}, -3"},
        {"usb.EEPROMWrite({1, 2}, 0)", "1"},
        {"usb.Reset()", "-3"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(lua.Eval(c.expr), c.expected) << c.expr;
    EXPECT_EQ(Reports(mark), 0u);
}

// Number arguments truncate toward zero and keep their low bits; byte tables read
// their elements raw; forms are chosen by the number of arguments.
TEST_F(UsbTest, ArgumentsTablesAndForms) {
    Open();
    ASSERT_EQ(lua.Eval("usb.SetSpeed(400000)"), "0");
    const struct {
        const char *expr;
        const char *expected;
    } cases[] = {
        {"usb.SmbusWriteByte(0x22, 1.9, 0, 0x10 + 256, 300)", "0"},  // 1, 0x10 and 44
        {"usb.SmbusReadByte('34', 1, 0, 16)", "44, 0"},
        {"usb.SmbusWriteWord(0x22, 1, 0, 0x52, -1)", "0"},
        {"usb.SmbusReadWord(0x22, 1, 0, 0x52)", "65535, 0"},
        {"usb.SmbusReadByte(0x22, 1, 0, 0 / 0)", "0, 0"},  // NaN reads as 0
        {"usb.SetSpeed(2^40 + 400000)", "0"},              // the low 32 bits
        {"usb.I2cWrite({1}, 'x', 1)", "error: bad argument #2 to 'I2cWrite' (number expected, got string)"},
        {"usb.I2cRead()", "error: bad argument #1 to 'I2cRead' (number expected, got no value)"},
        {"usb.I2cWrite(setmetatable({}, {__len = function() return 2.5 end}), 0x30, 1)",
         "error: object length is not an integer"},
        {"usb.OpenByIndex(0, 0)", ""},
        {"usb.Close(1, 2)", ""},
        {"usb.EEPROMRead(1)", ""},
        {"usb.EEPROMRead(1, 2, 3, 4)", ""},
        {"usb.EEPROMWrite({1})", ""},
        {"usb.EEPROMWrite({1}, 0, 0x53, 9)", ""},
        {"usb.EEPROMWrite('12', 0)", ""},
        {"usb.SmbusBlockWrite(0x22, 1, 0, 0x91, 5)", ""},
        {"usb.SetResetPinStatus()", "0"},
        {"usb.SetResetPinStatus(1, 2, 3)", "0"},
        {"usb.SetResetPinStatus(5)", "-4"},
        {"usb.SetResetPinStatus(4, 1)", "-4"},
        {"usb.ErrorCode2String(-1.9)", "\"E_ERR_UNKOWN_ERROR\""},
        {"usb.ErrorCode2String(2^32 - 3)", "\"E_ERR_INVALID_HANDLE\""},
    };
    for (const auto &c : cases) {
        std::string got = lua.Eval(c.expr), want = c.expected;
        // Errors: the message after the chunk's position.
        if (want.rfind("error: ", 0) == 0 && got.rfind("error: ", 0) == 0 && got.find("]:1: ") != std::string::npos)
            got = "error: " + got.substr(got.find("]:1: ") + 5);
        EXPECT_EQ(got, want) << c.expr;
    }
    EXPECT_EQ(dev->smbus->regs[0x10], 44);
    EXPECT_EQ(dev->SpeedHz(), 400000u);

    // Elements: integral values convert, anything else is 0; metamethods are not used.
    dev->sink->written.clear();
    EXPECT_EQ(lua.Eval("usb.I2cWrite({1.5, '7', true, 2.0, 258, -1, {}}, 0x30, 1)"), "0");
    EXPECT_EQ(dev->sink->written, (std::vector<uint8_t>{0, 7, 0, 2, 2, 255, 0}));
    dev->sink->written.clear();
    EXPECT_EQ(lua.Eval("usb.I2cWrite(setmetatable({9, 8, 7}, {__len = function() return 2 end, "
                       "__index = function() return 5 end}), 0x30, 1)"),
              "0");
    EXPECT_EQ(dev->sink->written, (std::vector<uint8_t>{9, 8}));

    // The pin forms: one value for pin 0, or an index and a value.
    size_t mark = sim.Mark();
    EXPECT_EQ(lua.Eval("usb.SetResetPinStatus(2, 0)"), "0");
    auto sent = sim.ReportsSince(mark);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Head(sent[0], 18), "50 00 00 FF 00 00 00 FF 00 00 01 00 00 00 00 FF 00 00");
}

// Lengths out of range and tables too long send nothing; the largest ones pass.
TEST_F(UsbTest, LengthsOutOfRangeSendNothing) {
    Open();
    ASSERT_EQ(lua.Eval("usb.SetSpeed(400000)"), "0");
    lua.Do(
        "t255, t256, t300 = {}, {}, {} for i = 1, 300 do t300[i] = i if i <= 256 then t256[i] = i end "
        "if i <= 255 then t255[i] = i end end");
    size_t mark = sim.Mark();
    const struct {
        const char *expr;
        const char *expected;
    } refused[] = {
        {"usb.I2cRead(-1, 0x30, 1)", "{}, -403"},
        {"usb.I2cRead(70000, 0x30, 1)", "{}, -403"},
        {"usb.I2cRead(65536, 0x30, 1)", "{}, -403"},
        {"usb.EEPROMRead(0x53, 0, -1)", "{}, -403"},
        {"usb.EEPROMRead(0x53, 0, 65536)", "{}, -403"},
        {"usb.I2cWrite(t256, 0x30, 1)", "-403"},
        {"usb.I2cWrite(t300, 0x30, 1)", "-403"},
        {"usb.I2cWrite('abc', 0x30, 1)", "0"},
        {"usb.SmbusBlockWrite(0x22, 1, 0, 0x91, t256)", "-403"},
        {"usb.EEPROMWrite(t256, 0)", "1"},
        {"usb.I2cWrite(setmetatable({}, {__len = function() return -1 end}), 0x30, 1)", "-403"},
    };
    for (const auto &c : refused)
        EXPECT_EQ(lua.Eval(c.expr), c.expected) << c.expr;
    EXPECT_EQ(Reports(mark), 0u);

    dev->sink->written.clear();
    EXPECT_EQ(lua.Eval("usb.I2cWrite(t255, 0x30, 1)"), "0");
    EXPECT_EQ(dev->sink->written.size(), 255u);
    EXPECT_EQ(dev->sink->written[254], 255);
    EXPECT_EQ(lua.Eval("#usb.I2cRead(65535, 0x30, 1)"), "65535");
    EXPECT_EQ(lua.Eval("#usb.EEPROMRead(0, 300)"), "44") << "the two-argument length is 8-bit";
    EXPECT_EQ(lua.Eval("usb.I2cRead(0, 0x30, 1)"), "{}, -403");
}

// OpenByIndex and Close move the current bridge and the connected flag together.
TEST_F(UsbTest, OpenAndCloseMoveTheCurrentBridge) {
    SimBridgeDevice *second = sim.AddDevice();
    second->factorySerial = "SECOND";
    EXPECT_EQ(lua.Eval("usb.OpenByIndex()"), "-1, 0");
    std::string first = lua.Eval("usb.OpenByIndex(0)");
    HANDLE h0 = CurrentBridge();
    EXPECT_EQ(first, Num(h0) + ", 1");
    EXPECT_EQ(lua.Eval("usb.OpenByIndex()"), Num(h0) + ", 1");
    // The same bridge again: -1 and the flag cleared, the first stays open.
    EXPECT_EQ(lua.Eval("usb.OpenByIndex(0)"), "-1, 0");
    EXPECT_EQ(lua.Eval("usb.ErrorCode2String(usb.GetLastError())"), "\"E_ERR_CONNECTION_ALREADY_OPENED\"");
    EXPECT_EQ(BridgeHandle, -1);
    EXPECT_EQ(lua.Eval("usb.OpenByIndex()"), "-1, 0");
    std::string opened = lua.Eval("usb.OpenByIndex(1)");
    EXPECT_EQ(opened, Num(CurrentBridge()) + ", 1");
    EXPECT_EQ(lua.Eval("usb.GetFactorySerialNumber()"), "\"SECOND\", 0");
    EXPECT_EQ(lua.Eval("usb.OpenByIndex(2)"), "-1, 0");
    EXPECT_EQ(lua.Eval("usb.GetLastError()"), "-101");

    // Close without arguments closes all, clears the flag and keeps the handle's value.
    EXPECT_EQ(lua.Eval("usb.Close()"), "0");
    lua.Do("usb.OpenByIndex(1)");
    int32_t before = BridgeHandle;
    ASSERT_NE(before, -1);
    EXPECT_EQ(lua.Eval("usb.Close()"), "0");
    EXPECT_EQ(lua.Eval("usb.isDeviceConnected()"), "0");
    EXPECT_EQ(BridgeHandle, before);
    EXPECT_EQ(lua.Eval("usb.Close()"), "0");
    // Close with a handle: BridgeHandle becomes -1 whichever bridge it named.
    lua.Do("a = usb.OpenByIndex(0) b = usb.OpenByIndex(1)");
    ASSERT_EQ(lua.Eval("b == " + std::to_string(BridgeHandle)), "true");
    EXPECT_EQ(lua.Eval("usb.Close(a)"), "0");
    EXPECT_EQ(BridgeHandle, -1);
    EXPECT_EQ(lua.Eval("usb.isDeviceConnected()"), "0");
    EXPECT_EQ(lua.Eval("usb.Close(12345)"), "-3");
    EXPECT_EQ(lua.Eval("usb.Close()"), "0");
    opened = lua.Eval("usb.OpenByIndex(0)");
    EXPECT_EQ(opened, Num(CurrentBridge()) + ", 1");
}

TEST_F(UsbTest, ErrorCodeNamesAndUnknownCodes) {
    for (const auto &n : KnownStatusNames)
        EXPECT_EQ(lua.Eval("usb.ErrorCode2String(" + std::to_string(n.code) + ")"), "\"" + std::string(n.name) + "\"");
    for (int code : UnknownStatusCodes)
        EXPECT_EQ(lua.Eval("usb.ErrorCode2String(" + std::to_string(code) + ")"),
                  "\"" + std::string(UnknownStatusName) + "\"")
            << code;
    EXPECT_EQ(lua.Eval("usb.ErrorCode2String('x')").substr(0, 6), "error:");
}

// A Stop while a script thread is inside a long transfer: the transfer ends at its next
// poll with a cancel, the thread ends, and the bus is idle.
TEST(UsbRun, StopEndsALongTransferAtItsNextPoll) {
    BridgeSim sim;
    sim.realTime = true;
    SimInstall install(&sim);
    SimBridgeDevice *dev = sim.AddDevice();
    TestHost host;
    InstallEngineLibraries();
    InstallUsbLibrary();
    ASSERT_EQ(ConnectBridge(), 0);
    volatile LONG polls = 0;
    dev->beforeReport = [&](const uint8_t *cmd) {
        if (cmd[0] == 0x40)
            InterlockedIncrement(&polls);
    };
    // About 1100 polls of 16 ms each: far longer than the test waits.
    HostRun run = host.Start("function _main() local t, r = usb.I2cRead(65535, 0x30, 1) return r end");
    ASSERT_TRUE(PumpUntil([&] { return polls >= 3; }, 20000)) << host.console;
    run.Request(RUN_STOP);
    EXPECT_TRUE(run.Wait(5000)) << "the script thread ended";
    size_t after = sim.ReportsSince(0).size();
    auto reports = sim.ReportsSince(0);
    EXPECT_EQ(Head(reports.back(), 3), "10 00 10") << "the transfer was cancelled";
    EXPECT_LT(polls, 50);
    EXPECT_EQ(dev->engine, SimBridgeDevice::Idle);
    EXPECT_EQ(dev->busLog.back().kind, SimBusEvent::Stop);
    Sleep(50);
    EXPECT_EQ(sim.ReportsSince(0).size(), after) << "nothing more is sent";
    dev->beforeReport = nullptr;
    BridgeHandle = 0;
    BridgeBoard.connected = 0;
}
