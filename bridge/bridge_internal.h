// Helpers shared by the files of the bridge library (not for its callers).
#pragma once
#include "bridge/bridge.h"
#include "bridge/bridge_transport.h"

inline bool BridgeIsBadHandle(HANDLE h) { return h == nullptr || h == INVALID_HANDLE_VALUE; }

// The check installed with BridgeSetTransferStopCheck, as a transfer that holds the lock
// calls it: true when the transfer is to stop. Library calls that it lets in on this
// thread meanwhile exchange no report, open and close nothing, and answer -405.
bool BridgeTransferStopRequested();

// Frees a slot after its device was closed.
void BridgeReleaseSlot(BridgeDeviceSlot *slot);

// Writes one report without reading an answer (the reset). 0 or -408.
int BridgeWriteOnlyReport(HANDLE device, BridgeDeviceSlot *slot, const uint8_t command[64]);
