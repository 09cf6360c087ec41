// Windows HID backend: SetupDi discovery and overlapped report I/O with time-outs.
#include "bridge/bridge_hid_win.h"
#include "bridge/bridge_internal.h"
#include "ui/clock.h"
#include <setupapi.h>
extern "C" {
#include <hidsdi.h>
}
#include <cstdlib>
#include <cstring>

static const GUID HidInterfaceClass = {0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};

// The strings of a REG_MULTI_SZ value, in order, up to its empty string or its end.
static std::vector<std::wstring> MultiStrings(const wchar_t *p, size_t chars) {
    std::vector<std::wstring> out;
    const wchar_t *end = p + chars;
    while (p < end && *p) {
        const wchar_t *q = p;
        while (q < end && *q)
            ++q;
        out.emplace_back(p, q);
        p = q + 1;
    }
    return out;
}

int BridgeWinHidTransport::WalkHidInterfaces(const std::function<bool(const std::vector<std::wstring> &)> &visit,
                                             std::wstring *stoppedPath) {
    HDEVINFO set = SetupDiGetClassDevsW(&HidInterfaceClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE)
        return E_ERR_UNKOWN_ERROR;
    int result = BRIDGE_WALK_COMPLETE;
    for (DWORD i = 0;; ++i) {
        SP_DEVICE_INTERFACE_DATA iface = {};
        iface.cbSize = sizeof iface;
        if (!SetupDiEnumDeviceInterfaces(set, nullptr, &HidInterfaceClass, i, &iface)) {
            if (GetLastError() != ERROR_NO_MORE_ITEMS)
                result = E_ERR_UNKOWN_ERROR;
            break;
        }
        // The interface's own device element: its hardware ids are the ones to match.
        SP_DEVINFO_DATA info = {};
        info.cbSize = sizeof info;
        DWORD detailSize = 0;
        SetupDiGetDeviceInterfaceDetailW(set, &iface, nullptr, 0, &detailSize, nullptr);
        if (detailSize < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) {
            result = E_ERR_UNKOWN_ERROR;
            break;
        }
        auto *detail = static_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W *>(calloc(1, detailSize + 2));
        if (!detail) {
            result = E_ERR_MALLOC;
            break;
        }
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        if (!SetupDiGetDeviceInterfaceDetailW(set, &iface, detail, detailSize, nullptr, &info)) {
            free(detail);
            result = E_ERR_UNKOWN_ERROR;
            break;
        }
        DWORD idSize = 0;
        SetupDiGetDeviceRegistryPropertyW(set, &info, SPDRP_HARDWAREID, nullptr, nullptr, 0, &idSize);
        bool stop = false;
        if (idSize > 0) {
            // Two spare characters keep the list terminated whatever the property holds.
            auto *ids = static_cast<BYTE *>(calloc(1, idSize + 2 * sizeof(wchar_t)));
            if (!ids) {
                free(detail);
                result = E_ERR_MALLOC;
                break;
            }
            if (SetupDiGetDeviceRegistryPropertyW(set, &info, SPDRP_HARDWAREID, nullptr, ids, idSize, nullptr))
                stop = visit(MultiStrings(reinterpret_cast<const wchar_t *>(ids), idSize / sizeof(wchar_t)));
            free(ids);
        }
        if (stop && stoppedPath)
            *stoppedPath = detail->DevicePath;
        free(detail);
        if (stop) {
            result = BRIDGE_WALK_STOPPED;
            break;
        }
    }
    SetupDiDestroyDeviceInfoList(set);
    return result;
}

HANDLE BridgeWinHidTransport::OpenDevice(const std::wstring &path, DWORD *error) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED,
                           nullptr);
    *error = h == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    return h;
}

// With strict handle checking active, closing a bad handle raises STATUS_INVALID_HANDLE
// instead of failing; the close turns that into a status code.
static thread_local bool InClose = false;
static thread_local bool CloseFaulted = false;

static LONG CALLBACK CatchInvalidHandle(EXCEPTION_POINTERS *info) {
    if (InClose && info->ExceptionRecord->ExceptionCode == (DWORD)STATUS_INVALID_HANDLE) {
        CloseFaulted = true;
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

int BridgeWinHidTransport::CloseDevice(HANDLE device) {
    static PVOID handler = AddVectoredExceptionHandler(1, CatchInvalidHandle);
    (void)handler;
    InClose = true;
    CloseFaulted = false;
    BOOL ok = CloseHandle(device);
    InClose = false;
    if (CloseFaulted)
        return E_ERR_INVALID_HANDLE;
    return ok ? E_NO_ERR : E_ERR_CLOSE_FAILED;
}

// Starts one overlapped transfer and waits for it. A transfer that does not complete
// in time is cancelled, and the wait goes on until the cancel has finished, so that
// the buffer and the OVERLAPPED block are not in use by the system when we return.
static int Transfer(HANDLE device, HANDLE event, BYTE *buffer, bool write, DWORD timeoutMs, DWORD *done) {
    OVERLAPPED ov = {};
    ov.hEvent = event;
    BOOL started = write ? WriteFile(device, buffer, BRIDGE_REPORT_SIZE, nullptr, &ov)
                         : ReadFile(device, buffer, BRIDGE_REPORT_SIZE, nullptr, &ov);
    if (!started && GetLastError() != ERROR_IO_PENDING)
        return E_ERR_TIMEOUT;
    DWORD w = WaitForSingleObject(event, timeoutMs);
    if (w != WAIT_OBJECT_0) {
        CancelIo(device);
        GetOverlappedResult(device, &ov, done, TRUE);
        return E_ERR_TIMEOUT;
    }
    // A transfer that completed with an error is a failure, never an answer.
    if (!GetOverlappedResult(device, &ov, done, FALSE))
        return E_ERR_TIMEOUT;
    return *done == BRIDGE_REPORT_SIZE ? E_NO_ERR : E_ERR_TIMEOUT;
}

int BridgeWinHidTransport::WriteReport(HANDLE device, HANDLE event, const uint8_t report[BRIDGE_REPORT_SIZE],
                                       DWORD timeoutMs) {
    BYTE buffer[BRIDGE_REPORT_SIZE];
    memcpy(buffer, report, BRIDGE_REPORT_SIZE);
    DWORD done = 0;
    return Transfer(device, event, buffer, true, timeoutMs, &done);
}

int BridgeWinHidTransport::ReadReport(HANDLE device, HANDLE event, uint8_t report[BRIDGE_REPORT_SIZE],
                                      DWORD timeoutMs) {
    DWORD done = 0;
    return Transfer(device, event, report, false, timeoutMs, &done);
}

void BridgeWinHidTransport::DiscardInput(HANDLE device, HANDLE event) {
    if (HidD_FlushQueue(device))
        return;
    // Not a HID class handle: read off whatever is already waiting, without waiting.
    for (int i = 0; i < 64; ++i) {
        BYTE buffer[BRIDGE_REPORT_SIZE];
        DWORD done = 0;
        OVERLAPPED ov = {};
        ov.hEvent = event;
        if (ReadFile(device, buffer, sizeof buffer, nullptr, &ov))
            continue;
        if (GetLastError() != ERROR_IO_PENDING)
            break;
        if (WaitForSingleObject(event, 0) == WAIT_OBJECT_0) {
            GetOverlappedResult(device, &ov, &done, FALSE);
            continue;
        }
        CancelIo(device);
        GetOverlappedResult(device, &ov, &done, TRUE);
        break;
    }
}

void BridgeWinHidTransport::Sleep(DWORD ms) { ::Sleep(ms); }

double BridgeTransport::NowMs() { return ui::SteadyMs(); }

// Made on first use and never destroyed: the board closes every bridge at process
// exit, when the statics of other files may have gone already.
static BridgeTransport *WindowsTransport() {
    static BridgeWinHidTransport *const transport = new BridgeWinHidTransport;
    return transport;
}
static BridgeTransport *CurrentTransport = nullptr;

BridgeTransport *BridgeGetTransport() { return CurrentTransport ? CurrentTransport : WindowsTransport(); }

BridgeTransport *BridgeSetTransport(BridgeTransport *transport) {
    BridgeGuard guard;
    BridgeTransport *previous = BridgeGetTransport();
    CurrentTransport = transport;
    return previous;
}
