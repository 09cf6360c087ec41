// The real main dialog attaching the bridge at start-up: its console lines and title
// against the simulated bridge and on this machine, which has no bridge; the device-
// change message; the board's end.
#include <windows.h>

#include <dbt.h>
#include <gtest/gtest.h>

#include "bridge/bridge.h"
#include "bridge/bridge_board.h"
#include "gui_harness.h"
#include "tests/support/bridge_sim/bridge_sim.h"
#include "ui/prompt.h"

using vt_test::GuiHarness;

namespace {
std::wstring Title(HWND h) {
    wchar_t buf[256] = {};
    GetWindowTextW(h, buf, 256);
    return buf;
}

bool ConsoleHas(GuiHarness &gui, const std::string &text, DWORD timeoutMs = 20000) {
    return gui.PumpUntil([&] { return gui.ConsoleText().find(text) != std::string::npos; }, timeoutMs);
}

// Access violations raised in this process, also those a window procedure's caller
// swallows.
volatile LONG accessViolations = 0;
LONG CALLBACK CountAccessViolations(EXCEPTION_POINTERS *info) {
    if (info->ExceptionRecord->ExceptionCode == EXCEPTION_ACCESS_VIOLATION)
        InterlockedIncrement(&accessViolations);
    return EXCEPTION_CONTINUE_SEARCH;
}

// A fresh program: no current bridge yet.
void FreshBoard() {
    BridgeHandle = 0;
    BridgeBoard.connected = 0;
}
}  // namespace

TEST(Attach, ConsoleLinesAndTitleAgainstTheSimulatedBridge) {
    const struct {
        const char *what;
        int bridges;
        std::function<void(BridgeSim &)> setUp;
        std::string console;
        const wchar_t *title;
    } cases[] = {
        {"no bridge", 0, [](BridgeSim &s) { s.AddDevice(L"HID\\VID_046D&PID_C52B"); },
         "\r\nGet connected devices error.(-103)", L"Disconnected - "},
        {"one bridge", 1, [](BridgeSim &) {}, "\r\nAttached 1 USB Bridges", L"Connected - "},
        {"two bridges", 2, [](BridgeSim &) {}, "\r\nAttached 2 USB Bridges", L"Connected - "},
        {"held by another program", 1, [](BridgeSim &s) { s.devices.back()->heldElsewhere = true; },
         "\r\nAttached 1 USB Bridges\r\nOpen device failed.(1,-106)", L"Disconnected - "},
        {"speed not confirmed", 1, [](BridgeSim &s) { s.devices.back()->faults.refuseSpeed = true; },
         "\r\nAttached 1 USB Bridges\r\nConfig iic speed error.(-402,0)", L"Connected - "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FreshBoard();
        BridgeSim sim;
        SimInstall install(&sim);
        for (int i = 0; i < c.bridges; ++i)
            sim.AddDevice()->factorySerial = "BRIDGE" + std::to_string(i);
        c.setUp(sim);
        GuiHarness gui;
        CMainDlg &dlg = gui.Start();
        EXPECT_EQ(gui.ConsoleText(), c.console);
        EXPECT_EQ(Title(dlg.hwnd()), c.title);
        bool connected = c.title[0] == L'C';
        EXPECT_EQ(BridgeBoard.connected, connected ? 1 : 0);
        if (!connected) {
            EXPECT_EQ(BridgeHandle, c.bridges ? -1 : 0);
            continue;
        }
        // The last bridge found is the current one, set up for the scripts.
        wchar_t serial[64] = {};
        ASSERT_EQ(BridgeGetFactorySerialNumber(CurrentBridge(), serial), 0);
        EXPECT_EQ(serial, L"BRIDGE" + std::to_wstring(c.bridges - 1));
        BridgeDeviceSlot *slot = BridgeFindSlot(CurrentBridge());
        ASSERT_TRUE(slot);
        EXPECT_EQ(slot->retryCount, 10);
        EXPECT_EQ(slot->pollFactor, 3.0);
        EXPECT_EQ(slot->speedHz, sim.devices.back()->faults.refuseSpeed ? 0u : 400000u);
    }
    FreshBoard();
}

// This machine has no bridge: the real backend finds none, and a script's usb calls
// answer at once with the library's codes.
TEST(Attach, NoBridgeOnThisMachine) {
    FreshBoard();
    GuiHarness gui;
    CMainDlg &dlg = gui.Start();
    EXPECT_EQ(gui.ConsoleText(), "\r\nGet connected devices error.(-103)");
    EXPECT_EQ(Title(dlg.hwnd()).substr(0, 12), L"Disconnected");
    gui.SetEditorText(
        L"function _main()\r\n"
        L"  local t, r = usb.EEPROMRead(0, 4)\r\n"
        L"  local n, s = usb.GetConnectedDevices()\r\n"
        L"  local h, c = usb.OpenByIndex(0)\r\n"
        L"  print(string.format('[%d %d %d %d %d %d %d %s]', #t, r, n, s, h, c, usb.GetLastError(),\r\n"
        L"        usb.ErrorCode2String(r)))\r\n"
        L"  return 0\r\n"
        L"end\r\n");
    gui.ClickToolButton(ID_TB_RUN);
    EXPECT_TRUE(ConsoleHas(gui, "[4 -3 0 -103 -1 0 -103 E_ERR_INVALID_HANDLE]")) << gui.ConsoleText();
    EXPECT_TRUE(ConsoleHas(gui, "Return Code =0"));
}

// Only an OEM-type arrival or removal changes the title; a made-up pointer is never read.
TEST(Attach, DeviceChangeMessages) {
    FreshBoard();
    GuiHarness gui;
    CMainDlg &dlg = gui.Start();
    std::wstring title = Title(dlg.hwnd());
    DEV_BROADCAST_DEVICEINTERFACE_W hid = {};
    hid.dbcc_size = sizeof hid;
    hid.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    DEV_BROADCAST_HDR oem = {sizeof oem, DBT_DEVTYP_OEM, 0};
    PVOID handler = AddVectoredExceptionHandler(1, CountAccessViolations);
    EXPECT_EQ(SendMessageW(dlg.hwnd(), WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(&hid)), 0);
    EXPECT_EQ(SendMessageW(dlg.hwnd(), WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, reinterpret_cast<LPARAM>(&hid)), 0);
    EXPECT_EQ(SendMessageW(dlg.hwnd(), WM_DEVICECHANGE, DBT_DEVICEARRIVAL, 0), 0);
    EXPECT_EQ(SendMessageW(dlg.hwnd(), WM_DEVICECHANGE, DBT_DEVICEARRIVAL, 0x12345678), 0);
    EXPECT_EQ(SendMessageW(dlg.hwnd(), WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, reinterpret_cast<LPARAM>(&oem)), 0);
    RemoveVectoredExceptionHandler(handler);
    EXPECT_EQ(accessViolations, 0) << "the made-up pointer was read";
    EXPECT_EQ(Title(dlg.hwnd()), title);
    EXPECT_EQ(SendMessageW(dlg.hwnd(), WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, reinterpret_cast<LPARAM>(&oem)), 0);
    EXPECT_EQ(Title(dlg.hwnd()), L"DBT_DEVTYP_OEM");
}

// The board's end at process exit closes every bridge still open.
TEST(Attach, BoardEndClosesEveryBridge) {
    BridgeSim sim;
    SimInstall install(&sim);
    sim.AddDevice();
    sim.AddDevice();
    ASSERT_EQ(ConnectBridge(), 0);
    ASSERT_NE(BridgeOpenByIndex(BRIDGE_VENDOR_ID, BRIDGE_PRODUCT_ID, 0), INVALID_HANDLE_VALUE);
    ReleaseBridgeBoard();
    EXPECT_EQ(BridgeHandle, 0);
    EXPECT_EQ(BridgeBoard.connected, 0);
    for (const BridgeDeviceSlot &s : BridgeDeviceTable)
        EXPECT_EQ(s.handle, INVALID_HANDLE_VALUE);
    EXPECT_NE(BridgeOpenByIndex(BRIDGE_VENDOR_ID, BRIDGE_PRODUCT_ID, 1), INVALID_HANDLE_VALUE)
        << "the device was given back";
}

// A registration the system refuses shows the warning box and goes on.
TEST(Attach, RefusedRegistrationWarns) {
    std::vector<ui::Prompt> asked;
    ui::SetPromptHandler([&](ui::Prompt &p) {
        asked.push_back(p);
        return IDOK;
    });
    EXPECT_EQ(RegisterBridgeNotification(reinterpret_cast<HWND>(0x12340)), 1);
    ui::SetPromptHandler(nullptr);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, L"RegisterDeviceNotification   failed");
    EXPECT_EQ(asked[0].owner, nullptr);
    EXPECT_EQ(asked[0].type, UINT(MB_ICONWARNING | MB_OK));
    EXPECT_TRUE(asked[0].noCaption) << "the system's default title, not an empty one";
}
