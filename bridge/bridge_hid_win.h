// The Windows HID backend of the bridge transport.
#pragma once
#include "bridge/bridge_transport.h"

// Reaches bridges through Windows HID: the walk yields a device path, opening it yields an
// overlapped handle, and reports pass over that handle with time-outs. The object holds no state
// of its own.
class BridgeWinHidTransport : public BridgeTransport {
public:
    int WalkHidInterfaces(const std::function<bool(const std::vector<std::wstring> &)> &visit,
                          std::wstring *stoppedPath) override;
    HANDLE OpenDevice(const std::wstring &path, DWORD *error) override;
    // A handle the system rejects by exception gives E_ERR_INVALID_HANDLE; any other failed close
    // gives E_ERR_CLOSE_FAILED.
    int CloseDevice(HANDLE device) override;
    int WriteReport(HANDLE device, HANDLE event, const uint8_t report[BRIDGE_REPORT_SIZE], DWORD timeoutMs) override;
    int ReadReport(HANDLE device, HANDLE event, uint8_t report[BRIDGE_REPORT_SIZE], DWORD timeoutMs) override;
    void DiscardInput(HANDLE device, HANDLE event) override;
    void Sleep(DWORD ms) override;
};
