// The seven library tables that every script state gets, in their registration order.
// The engine creates all seven; each area installs its function list at start-up
// (the program's start, or a test), so the engine never links the higher layers.
#pragma once
extern "C" {
#include "lauxlib.h"
}

enum ScriptLibraryId { LIB_SYS, LIB_KEYBOARD, LIB_MOUSE, LIB_WINDOW, LIB_APP, LIB_USB, LIB_EVENT, LIB_COUNT };

// Global names, in registration order: sys, keyboard, mouse, window, app, usb, event.
extern const char *const ScriptLibraryNames[LIB_COUNT];
// Name-and-function lists ending with {NULL, NULL}; a null entry registers an empty table.
extern const luaL_Reg *ScriptLibraryFunctions[LIB_COUNT];
