// The board object, the current bridge, the attach at start-up and device notification.
#include "bridge/bridge_board.h"

#include <dbt.h>

#include <cstdio>

#include "bridge/bridge.h"
#include "bridge/bridge_transport.h"
#include "engine/main_window.h"
#include "engine/message_texts.h"
#include "ui/prompt.h"

BridgeBoardState BridgeBoard;
volatile int32_t BridgeHandle = 0;

namespace {

const GUID HidInterfaceClass = {0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};

// The board lives from static initialisation to process exit; its end closes every
// bridge still open. The library's lock and transport are made before the board, so
// they are still there when it goes.
struct BoardLifetime {
    BoardLifetime() {
        BridgeLock();
        BridgeUnlock();
        BridgeGetTransport();
    }
    ~BoardLifetime() { ReleaseBridgeBoard(); }
} boardLifetime;

// One line for the console. Every line begins with CR LF.
void Report(HWND mainWindow, const char *format, int a, int b = 0) {
    if (!mainWindow)
        return;
    char text[96];
    snprintf(text, sizeof text, format, a, b);
    // From the window's own thread this is a direct call, as a notify-send would be;
    // from any other it waits until the console has the text.
    SendTextMessage(mainWindow, WM_SCRIPT_OUTPUT, text, OUTPUT_APPEND << 8);
}

// True when size bytes at p can be read: WM_DEVICECHANGE's data may come from anyone
// who sends the message (a script's sys.SendMessage included) and is a pointer.
bool Readable(const void *p, size_t size) {
    MEMORY_BASIC_INFORMATION info;
    const char *begin = static_cast<const char *>(p);
    for (const char *at = begin; at < begin + size;) {
        if (!VirtualQuery(at, &info, sizeof info) || info.State != MEM_COMMIT)
            return false;
        if (info.Protect & (PAGE_NOACCESS | PAGE_GUARD))
            return false;
        at = static_cast<const char *>(info.BaseAddress) + info.RegionSize;
    }
    return true;
}

}  // namespace

int ConnectBridge() {
    BridgeLock();
    int32_t count = 0;
    int result = 1;
    if (BridgeGetConnectedDevices(BRIDGE_VENDOR_ID, BRIDGE_PRODUCT_ID, &count) != E_NO_ERR || count == 0) {
        BridgeBoard.connected = 0;
    } else {
        HANDLE h = BridgeOpenByIndex(BRIDGE_VENDOR_ID, BRIDGE_PRODUCT_ID, uint32_t(count - 1));
        BridgeHandle = HandleToScript(h);
        BridgeBoard.connected = h != INVALID_HANDLE_VALUE;
        result = h != INVALID_HANDLE_VALUE ? 0 : 1;
    }
    BridgeUnlock();
    return result;
}

int AttachBridgeAtStartup(HWND mainWindow) {
    BridgeTransport *transport = BridgeGetTransport();
    BridgeCloseAll();
    // Nothing is open from here on, whatever the flag said before.
    BridgeBoard.connected = 0;
    transport->Sleep(20);
    int32_t count = 0;
    int status = BridgeGetConnectedDevices(BRIDGE_VENDOR_ID, BRIDGE_PRODUCT_ID, &count);
    if (status != E_NO_ERR) {
        Report(mainWindow, "\r\nGet connected devices error.(%d)", status);
        return 0;
    }
    Report(mainWindow, "\r\nAttached %d USB Bridges", count);
    int failures = BridgeCloseAll();
    if (failures != 0) {
        Report(mainWindow, "\r\nClose device failed.(%d,%d)", failures, BridgeGetLastError());
        return 0;
    }
    int r = ConnectBridge();
    if (r != 0) {
        Report(mainWindow, "\r\nOpen device failed.(%d,%d)", r, BridgeGetLastError());
        return 0;
    }
    BridgeSetAdvancedCommParams(CurrentBridge(), 3, 10);
    transport->Sleep(50);
    int s = BridgeSetSpeed(CurrentBridge(), 400000);
    if (s != E_NO_ERR)
        Report(mainWindow, "\r\nConfig iic speed error.(%d,%d)", s, BridgeGetLastError());
    return BridgeBoard.connected;
}

int RegisterBridgeNotification(HWND mainDialog) {
    DEV_BROADCAST_DEVICEINTERFACE_W filter = {};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = HidInterfaceClass;
    // The registration ends with the window; its handle is not needed.
    if (RegisterDeviceNotificationW(mainDialog, &filter, DEVICE_NOTIFY_WINDOW_HANDLE))
        return 0;
    ui::AskMessage(nullptr, L"RegisterDeviceNotification   failed", nullptr, MB_ICONWARNING | MB_OK);
    return 1;
}

LRESULT OnBridgeDeviceChange(HWND mainDialog, WPARAM eventType, LPARAM eventData) {
    if (eventType != DBT_DEVICEARRIVAL && eventType != DBT_DEVICEREMOVECOMPLETE)
        return 0;
    auto *header = reinterpret_cast<const DEV_BROADCAST_HDR *>(eventData);
    if (header && Readable(header, sizeof *header) && header->dbch_devicetype == DBT_DEVTYP_OEM)
        SetWindowTextW(mainDialog, L"DBT_DEVTYP_OEM");
    return 0;
}

void ReleaseBridgeBoard() {
    BridgeCloseAll();
    BridgeLock();
    BridgeBoard.connected = 0;
    BridgeHandle = 0;
    BridgeUnlock();
}
