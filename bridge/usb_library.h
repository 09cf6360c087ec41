// The usb script library: the current bridge (BridgeHandle) for scripts.
#pragma once

extern "C" {
#include "lauxlib.h"
}

// The 31 functions in registration order, ending with {NULL, NULL}.
extern const luaL_Reg UsbLibrary[];

// Installs the list into ScriptLibraryFunctions and makes the bridge library's waits
// library waits of the script (engine/library_waits.h): a run's Stop ends a transfer of
// its script thread or of a callback at the transfer's next report, and a callback's
// long transfer keeps the program answering. Called once at start-up.
void InstallUsbLibrary();
