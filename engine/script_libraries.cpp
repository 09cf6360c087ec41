// Registration order and the installed function lists of the script libraries.
#include "engine/script_libraries.h"

const char *const ScriptLibraryNames[LIB_COUNT] = {"sys", "keyboard", "mouse", "window", "app", "usb", "event"};
const luaL_Reg *ScriptLibraryFunctions[LIB_COUNT] = {};
