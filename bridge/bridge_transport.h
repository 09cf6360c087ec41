// The narrow seam under the bridge library: finding HID interfaces, opening and
// closing a device, moving one 65-byte report each way, sleeping. The protocol
// code above it is the same for the Windows backend and the simulated bridge.
#pragma once
#include <windows.h>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

enum { BRIDGE_REPORT_SIZE = 65, BRIDGE_IO_TIMEOUT_MS = 1000 };

// What a walk over the HID interfaces ended with.
enum BridgeWalkResult {
    BRIDGE_WALK_COMPLETE = 0,  // every interface visited, no stop
    BRIDGE_WALK_STOPPED = 1,   // the visitor stopped at an interface; its path was read
};

class BridgeTransport {
public:
    virtual ~BridgeTransport() {}

    // Visits the present HID interfaces in order with each one's hardware-id list, all
    // its strings in order (interfaces whose list cannot be read are skipped). When the
    // visitor returns true the walk stops there and stores that interface's device
    // path. Returns a BridgeWalkResult, or -1 (walk failed) or -14 (allocation failed).
    virtual int WalkHidInterfaces(const std::function<bool(const std::vector<std::wstring> &)> &visit,
                                  std::wstring *stoppedPath) = 0;

    // Opens a device path for overlapped read and write without sharing. On failure
    // returns INVALID_HANDLE_VALUE and stores the system error code.
    virtual HANDLE OpenDevice(const std::wstring &path, DWORD *error) = 0;

    // 0 closed, -107 the close failed, -3 the close raised an invalid-handle fault.
    virtual int CloseDevice(HANDLE device) = 0;

    // Writes one output report, signalling completion through the given manual-reset
    // event. 0 when written within the time-out; -408 otherwise (a time-out cancels the
    // I/O and waits until the cancel has completed).
    virtual int WriteReport(HANDLE device, HANDLE event, const uint8_t report[BRIDGE_REPORT_SIZE], DWORD timeoutMs) = 0;

    // Reads one whole input report the same way. 0 only when a full report arrived;
    // a time-out, a failed or short read is -408 and leaves the buffer's content unused.
    virtual int ReadReport(HANDLE device, HANDLE event, uint8_t report[BRIDGE_REPORT_SIZE], DWORD timeoutMs) = 0;

    // Drops input reports that arrived after their reader gave up.
    virtual void DiscardInput(HANDLE device, HANDLE event) = 0;

    virtual void Sleep(DWORD ms) = 0;

    // Milliseconds on the clock that Sleep and the report waits run on; only differences
    // mean anything. The backend's is the performance counter.
    virtual double NowMs();
};

// The transport the library uses; the Windows backend unless a test installs another.
BridgeTransport *BridgeGetTransport();
// Installs a transport (null restores the Windows backend); returns the previous one.
BridgeTransport *BridgeSetTransport(BridgeTransport *transport);
