// The Windows backend's real I/O: discovery on this machine, and overlapped report
// exchanges with a named pipe that a server thread answers like a device.
#include <gtest/gtest.h>
#include <windows.h>
#include <process.h>
#include <string>
#include "bridge/bridge.h"
#include "bridge/bridge_hid_win.h"

// Runs first in a fresh process.
TEST(BridgeFresh, LastErrorStartsAtZero) { EXPECT_EQ(BridgeGetLastError(), 0); }

TEST(WindowsDiscovery, NoBridgeOnThisMachine) {
    // The walk goes through the HID interfaces that are there; none is a bridge.
    BridgeWinHidTransport windows;
    int seen = 0;
    size_t ids = 0;
    EXPECT_EQ(windows.WalkHidInterfaces(
                  [&](const std::vector<std::wstring> &list) {
                      ++seen;
                      ids += list.size();
                      return false;
                  },
                  nullptr),
              BRIDGE_WALK_COMPLETE);
    EXPECT_GE(seen, 1);
    EXPECT_GE(ids, size_t(seen)) << "each interface brings its hardware-id list";
    int32_t count = 99;
    EXPECT_EQ(BridgeGetConnectedDevices(BRIDGE_VENDOR_ID, BRIDGE_PRODUCT_ID, &count), -103);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(BridgeOpenByIndex(BRIDGE_VENDOR_ID, BRIDGE_PRODUCT_ID, 0), INVALID_HANDLE_VALUE);
    EXPECT_EQ(BridgeGetLastError(), -103);
}

namespace {
// The Windows backend with one "interface" whose path is our pipe.
class PipeTransport : public BridgeWinHidTransport {
public:
    explicit PipeTransport(std::wstring path) : path_(std::move(path)) {}
    int WalkHidInterfaces(const std::function<bool(const std::vector<std::wstring> &)> &visit,
                          std::wstring *stoppedPath) override {
        if (!visit({L"HID\\VID_04D8&PID_00DD&REV_0100"}))
            return BRIDGE_WALK_COMPLETE;
        if (stoppedPath)
            *stoppedPath = path_;
        return BRIDGE_WALK_STOPPED;
    }
    int WriteReport(HANDLE device, HANDLE event, const uint8_t report[BRIDGE_REPORT_SIZE], DWORD timeoutMs) override {
        int r = BridgeWinHidTransport::WriteReport(device, event, report, timeoutMs);
        if (r)
            ++writeFailures;
        return r;
    }
    int writeFailures = 0;

private:
    std::wstring path_;
};

// A device on the far end of the pipe: answers the first report, keeps the second
// one's answer until told, answers the third, and goes away during the fourth.
struct PipeDevice {
    HANDLE pipe = INVALID_HANDLE_VALUE;
    HANDLE sendLate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE lateSent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    int served = 0;

    bool Receive(BYTE *report) {
        DWORD n = 0;
        return ReadFile(pipe, report, 65, &n, nullptr) && n == 65;
    }
    void Answer(const BYTE *report, BYTE marker) {
        BYTE answer[65] = {0};
        answer[1] = report[1];  // the command code comes back in answer byte 0
        answer[3] = marker;
        DWORD n = 0;
        WriteFile(pipe, answer, 65, &n, nullptr);
    }
    static unsigned __stdcall Run(void *arg) {
        PipeDevice *d = static_cast<PipeDevice *>(arg);
        BYTE report[65];
        ConnectNamedPipe(d->pipe, nullptr);
        if (!d->Receive(report))
            return 1;
        d->Answer(report, 0xA1);
        ++d->served;
        if (!d->Receive(report))
            return 1;
        WaitForSingleObject(d->sendLate, 10000);
        d->Answer(report, 0xEE);
        SetEvent(d->lateSent);
        if (!d->Receive(report))
            return 1;
        d->Answer(report, 0xA3);
        ++d->served;
        if (!d->Receive(report))
            return 1;
        DisconnectNamedPipe(d->pipe);
        ++d->served;
        return 0;
    }
};
}  // namespace

TEST(WindowsBackend, ExchangeTimeOutWithCancelAndACleanNextExchange) {
    std::wstring name = L"\\\\.\\pipe\\vt_bridge_test_" + std::to_wstring(GetCurrentProcessId());
    PipeDevice device;
    device.pipe = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX,
                                   PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
    ASSERT_NE(device.pipe, INVALID_HANDLE_VALUE);
    HANDLE server = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, PipeDevice::Run, &device, 0, nullptr));
    PipeTransport transport(name);
    BridgeTransport *previous = BridgeSetTransport(&transport);

    HANDLE h = BridgeOpenByIndex(BRIDGE_VENDOR_ID, BRIDGE_PRODUCT_ID, 0);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(BridgeGetLastError(), 0);
    BridgeDeviceSlot *slot = BridgeFindSlot(h);
    ASSERT_NE(slot, nullptr);
    uint8_t cmd[64] = {0x61}, ans[64];

    EXPECT_EQ(BridgeExchangeReport(h, slot, 1, cmd, ans), 0);
    EXPECT_EQ(ans[0], 0x61);
    EXPECT_EQ(ans[2], 0xA1);

    // No answer within the time-out: the read is cancelled.
    cmd[0] = 0x62;
    DWORD t0 = GetTickCount();
    EXPECT_EQ(BridgeExchangeReport(h, slot, 1, cmd, ans), -408);
    DWORD waited = GetTickCount() - t0;
    EXPECT_GE(waited, 900u);
    EXPECT_LT(waited, 10000u);

    // The answer comes late; the next exchange must not take it for its own.
    SetEvent(device.sendLate);
    ASSERT_EQ(WaitForSingleObject(device.lateSent, 10000), WAIT_OBJECT_0);
    Sleep(50);
    cmd[0] = 0x63;
    EXPECT_EQ(BridgeExchangeReport(h, slot, 1, cmd, ans), 0);
    EXPECT_EQ(ans[0], 0x63);
    EXPECT_EQ(ans[2], 0xA3);

    // The device goes away while the read is pending: a failure, never a zeroed answer.
    cmd[0] = 0x64;
    memset(ans, 0x55, sizeof ans);
    EXPECT_EQ(BridgeExchangeReport(h, slot, 1, cmd, ans), -408);
    EXPECT_EQ(ans[0], 0x55) << "the caller's answer is left alone";

    EXPECT_EQ(BridgeClose(h), 0);
    EXPECT_EQ(BridgeClose(h), -3);
    ASSERT_EQ(WaitForSingleObject(server, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(device.served, 3);
    CloseHandle(server);
    CloseHandle(device.pipe);
    BridgeSetTransport(previous);
}

// A device that takes no report: the write is cancelled after its time-out, and the
// cancelled write is finished before the exchange returns.
TEST(WindowsBackend, WriteTimeOutIsCancelled) {
    std::wstring name = L"\\\\.\\pipe\\vt_bridge_stall_" + std::to_wstring(GetCurrentProcessId());
    HANDLE pipe = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 16, 16, 0, nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    PipeTransport transport(name);
    BridgeTransport *previous = BridgeSetTransport(&transport);
    HANDLE h = BridgeOpenByIndex(BRIDGE_VENDOR_ID, BRIDGE_PRODUCT_ID, 0);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    uint8_t cmd[64] = {0x61}, ans[64];
    int results[3];
    DWORD t0 = GetTickCount();
    for (int &r : results)
        r = BridgeExchangeReport(h, BridgeFindSlot(h), 1, cmd, ans);
    DWORD waited = GetTickCount() - t0;
    for (int r : results)
        EXPECT_EQ(r, -408);
    EXPECT_GE(waited, 1800u) << "the writes that could not be taken waited their time-out";
    EXPECT_EQ(transport.writeFailures, 3);
    EXPECT_EQ(BridgeClose(h), 0);
    CloseHandle(pipe);
    BridgeSetTransport(previous);
}
