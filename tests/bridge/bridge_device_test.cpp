// Discovery, the device table, open and close, and the report exchange's failures,
// against the simulator.
#include <cstring>
#include <vector>
#include "tests/bridge/sim_fixture.h"

// Drives the bridge library from discovery to close against simulated devices and checks the
// status codes it returns. The first tests add devices to the simulator themselves and open them
// by index, reading the reason for a refused open through BridgeGetLastError and looking straight
// into BridgeDeviceTable for what a close leaves behind. The later ones start with a device
// already open and inject faults, then check what the next exchange or device makes of them. In
// this fixture the simulator is declared before its installation, so it is destroyed after it.
class DeviceTableTest : public ::testing::Test {
protected:
    BridgeSim sim;
    SimInstall install{&sim};
    HANDLE Open(uint32_t index) { return BridgeOpenByIndex(BRIDGE_VENDOR_ID, BRIDGE_PRODUCT_ID, index); }
    int Count(int32_t *n) { return BridgeGetConnectedDevices(BRIDGE_VENDOR_ID, BRIDGE_PRODUCT_ID, n); }
};

TEST_F(DeviceTableTest, NoBridgeAmongOtherInterfaces) {
    sim.AddDevice(L"HID\\VID_046D&PID_C52B&MI_00");
    // The IDs only in a later string of the hardware-id list do not match.
    sim.AddDevice(L"HID\\VID_046D&PID_C52B", {L"HID\\VID_04D8&PID_00DD&REV_0001", L"HID_DEVICE"});
    // Starts at 7 so that the 0 below proves the count is written even when the call fails.
    int32_t n = 7;
    EXPECT_EQ(Count(&n), -103);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(Open(0), INVALID_HANDLE_VALUE);
    EXPECT_EQ(BridgeGetLastError(), -103);
}

TEST_F(DeviceTableTest, MatchingIndexesAndLastError) {
    sim.AddDevice(L"HID\\VID_046D&PID_C52B");
    SimBridgeDevice *a = sim.AddDevice(L"hid\\vid_04d8&pid_00dd&rev_0001");  // lower case matches
    sim.AddDevice(L"HID\\VID_04D8&PID_00DE");
    // Only matching devices are numbered: of these four, a is index 0 and b is index 1.
    SimBridgeDevice *b = sim.AddDevice(L"HID\\VID_04D8&PID_00DD&REV_0001", {L"HID\\VID_046D"});
    int32_t n = 0;
    EXPECT_EQ(Count(&n), 0);
    EXPECT_EQ(n, 2);
    HANDLE h0 = Open(0), h1 = Open(1);
    ASSERT_NE(h0, INVALID_HANDLE_VALUE);
    ASSERT_NE(h1, INVALID_HANDLE_VALUE);
    EXPECT_NE(h0, h1);
    EXPECT_EQ(BridgeGetLastError(), 0);
    // Each handle talks to its own device.
    a->factorySerial = "A";
    b->factorySerial = "B";
    wchar_t text[64];
    ASSERT_EQ(BridgeGetFactorySerialNumber(h1, text), 0);
    EXPECT_STREQ(text, L"B");
    // Two bridges match, so index 2 is past the end and gives -101, unlike -103 when none matches
    // at all.
    EXPECT_EQ(Open(2), INVALID_HANDLE_VALUE);
    EXPECT_EQ(BridgeGetLastError(), -101);
    EXPECT_EQ(Open(0), INVALID_HANDLE_VALUE);
    EXPECT_EQ(BridgeGetLastError(), -106);
    // With h0 closed, the same -106 now comes from a holder outside the library's own table.
    a->heldElsewhere = true;
    ASSERT_EQ(BridgeClose(h0), 0);
    EXPECT_EQ(Open(0), INVALID_HANDLE_VALUE);
    EXPECT_EQ(BridgeGetLastError(), -106);
    a->present = false;
    EXPECT_EQ(Open(0), INVALID_HANDLE_VALUE);
    EXPECT_EQ(BridgeGetLastError(), -106) << "index 0 is now the bridge held by h1";
    // A failing device walk must come back as -1 and not pass for an empty system, which would be
    // -103.
    sim.walkFailsAt = 0;
    EXPECT_EQ(Count(&n), -1);
    EXPECT_EQ(Open(0), INVALID_HANDLE_VALUE);
    EXPECT_EQ(BridgeGetLastError(), -1);
}

TEST_F(DeviceTableTest, CloseFreesTheSlotOnceAndKeepsFailedOnes) {
    sim.AddDevice();
    SimBridgeDevice *second = sim.AddDevice();
    HANDLE h0 = Open(0), h1 = Open(1);
    // The 7 is the poll factor and the 9 the retry count; after the close only the 7 is still in
    // the slot.
    ASSERT_EQ(BridgeSetAdvancedCommParams(h0, 7, 9), 0);
    ASSERT_EQ(BridgeSetSpeed(h0, 400000), 0);
    EXPECT_EQ(BridgeClose(h0), 0);
    EXPECT_EQ(BridgeClose(h0), -3);
    EXPECT_EQ(BridgeSetAdvancedCommParams(h0, 3, 5), -103);
    const BridgeDeviceSlot &s0 = BridgeDeviceTable[0];
    EXPECT_EQ(s0.handle, INVALID_HANDLE_VALUE);
    EXPECT_EQ(s0.retryCount, 5);
    EXPECT_EQ(s0.speedHz, 0u);
    EXPECT_EQ(s0.pollFactor, 7.0) << "the poll factor stays with the slot";
    HANDLE event = s0.overlapped.hEvent;
    EXPECT_NE(event, nullptr);

    // A close that fails leaves the slot registered; close-all counts it and tries again.
    second->faults.failCloses = 1;
    EXPECT_EQ(BridgeClose(h1), -107);
    EXPECT_EQ(BridgeFindSlot(h1), &BridgeDeviceTable[1]);
    // The first failure was used up by BridgeClose, so close-all needs its own; its result 1 is
    // the number of closes that failed.
    second->faults.failCloses = 1;
    EXPECT_EQ(BridgeCloseAll(), 1);
    EXPECT_EQ(BridgeCloseAll(), 0);
    EXPECT_EQ(BridgeFindSlot(h1), nullptr);
    EXPECT_EQ(BridgeCloseAll(), 0);

    // An invalid-handle fault in a close ends close-all at once.
    HANDLE again = Open(0);
    EXPECT_EQ(BridgeDeviceTable[0].overlapped.hEvent, event) << "the slot's event is reused";
    Open(1);
    sim.devices[0]->faults.faultCloses = 1;
    EXPECT_EQ(BridgeCloseAll(), -3);
    EXPECT_EQ(BridgeFindSlot(again), &BridgeDeviceTable[0]);
    EXPECT_NE(BridgeDeviceTable[1].handle, INVALID_HANDLE_VALUE) << "the visit ended at the fault";
}

// With all 128 slots taken, a further open gives its device back instead of
// returning a handle that nothing could use or close.
TEST_F(DeviceTableTest, OpenWithTheTableFullClosesTheDeviceAgain) {
    // One device more than the table has slots, so index 128 exists but cannot be registered.
    for (int i = 0; i < 129; ++i)
        sim.AddDevice();
    for (int i = 0; i < 128; ++i)
        ASSERT_NE(Open(i), INVALID_HANDLE_VALUE) << i;
    EXPECT_EQ(Open(128), INVALID_HANDLE_VALUE);
    EXPECT_EQ(BridgeGetLastError(), -105);
    // Slot 5 becomes the only free one, so the repeated open must land there.
    ASSERT_EQ(BridgeClose(BridgeDeviceTable[5].handle), 0);
    HANDLE last = Open(128);
    ASSERT_NE(last, INVALID_HANDLE_VALUE) << "the device was not left open";
    EXPECT_EQ(BridgeFindSlot(last), &BridgeDeviceTable[5]);
    EXPECT_EQ(BridgeCloseAll(), 0);
}

TEST(BridgeLibrary, Version) {
    wchar_t text[11];
    // Filled with a non-zero character, so a missing terminator cannot be hidden by a zero that
    // was there already.
    wmemset(text, L'?', 11);
    ASSERT_EQ(BridgeGetLibraryVersion(text), 0);
    EXPECT_STREQ(text, L"2.1.1");
}

using ExchangeTest = SimBridgeTest;

TEST_F(ExchangeTest, TimeOutsCostTheirWaitAndTheNextExchangeStartsClean) {
    uint8_t levels[4];
    double t0 = sim.clockMs;
    dev->faults.stallWrites = 1;
    EXPECT_EQ(BridgeGetGpioValues(h, levels), -408);
    EXPECT_NEAR(sim.clockMs - t0, 1000, 1);
    t0 = sim.clockMs;
    dev->faults.dropAnswers = 1;
    EXPECT_EQ(BridgeGetGpioValues(h, levels), -408);
    EXPECT_NEAR(sim.clockMs - t0, 1000, 1) << "write completes at once, then the read waits";

    // A late answer to the gpio read must not be taken as the serial number's answer.
    dev->faults.lateAnswers = 1;
    EXPECT_EQ(BridgeGetGpioValues(h, levels), -408);
    // Taken after the failed call, so the one further discard belongs to the serial number read
    // that follows.
    int discards = sim.discards;
    wchar_t text[64];
    ASSERT_EQ(BridgeGetFactorySerialNumber(h, text), 0);
    EXPECT_STREQ(text, L"0004417703");
    EXPECT_EQ(sim.discards, discards + 1);
    ASSERT_EQ(BridgeGetFactorySerialNumber(h, text), 0);
    EXPECT_EQ(sim.discards, discards + 1) << "only after a failed exchange";
}

// A failed read never reads as a zeroed answer: status "done" with zero ids written back.
TEST_F(ExchangeTest, FailedReadIsNeverAZeroAnswer) {
    BridgeChipSettings s = {};
    ASSERT_EQ(BridgeReadChipSettings(h, &s), 0);
    dev->faults.dropAnswers = 1;
    // The setter reads the settings before it writes them; a lost answer taken as zeros would
    // overwrite the stored IDs 0x04D8 and 0x00DD, whose low bytes are checked next.
    EXPECT_EQ(BridgeSetInterruptEdgeSetting(h, 0, 2), -408);
    EXPECT_EQ(dev->nv[4], 0xD8);
    EXPECT_EQ(dev->nv[6], 0xDD);
    size_t mark = sim.Mark();
    dev->faults.dropAnswers = 1;
    const uint8_t keep[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(BridgeSetGpSettings(h, 1, keep, keep, keep), -408);
    // Only the read went out; no write may follow it.
    EXPECT_EQ(Reports(mark).size(), 1u);
}

TEST_F(ExchangeTest, UnplugThenTheNextDeviceWorks) {
    SetClock();
    std::vector<uint8_t> data(300, 0x5A);
    // 300 bytes take five chunks of 60, so the device vanishes in the middle of the write.
    dev->faults.unplugAfterReports = 2;
    EXPECT_EQ(BridgeI2cWrite(h, 300, 0x30, 1, data.data()), -2);
    uint8_t buf[8];
    EXPECT_EQ(BridgeI2cRead(h, 8, 0x30, 1, buf), -408);
    int32_t n = 5;
    EXPECT_EQ(BridgeGetConnectedDevices(BRIDGE_VENDOR_ID, BRIDGE_PRODUCT_ID, &n), -103);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(BridgeClose(h), 0);

    SimBridgeDevice *next = sim.AddDevice();
    HANDLE h2 = BridgeOpenByIndex(BRIDGE_VENDOR_ID, BRIDGE_PRODUCT_ID, 0);
    ASSERT_NE(h2, INVALID_HANDLE_VALUE);
    EXPECT_EQ(BridgeI2cWrite(h2, 3, 0x30, 1, data.data()), 0);
    EXPECT_EQ(next->sink->written.size(), 3u);

    // Pulled out during a read's polling.
    next->faults.unplugAfterReports = 3;
    // The read needs one command and four polls for 200 bytes, so the third report falls among the
    // polls.
    EXPECT_EQ(BridgeI2cRead(h2, 200, 0x30, 1, std::vector<uint8_t>(200).data()), -103);
}
