// The usb script library: the current bridge (BridgeHandle) for scripts.
#pragma once

extern "C" {
#include "lauxlib.h"
}

// The 31 functions in registration order, ending with {NULL, NULL}.
extern const luaL_Reg UsbLibrary[];

// Installs the list into ScriptLibraryFunctions and lets a run's Stop end a transfer of
// its script thread at the transfer's next report. Called once at start-up.
void InstallUsbLibrary();
