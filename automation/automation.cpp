// Registration of the desktop libraries in the engine's library table.
#include "automation/automation.h"

#include "engine/script_libraries.h"

void InstallAutomationLibraries() {
    ScriptLibraryFunctions[LIB_KEYBOARD] = KeyboardLibrary;
    ScriptLibraryFunctions[LIB_MOUSE] = MouseLibrary;
    ScriptLibraryFunctions[LIB_WINDOW] = WindowLibrary;
    ScriptLibraryFunctions[LIB_APP] = AppLibrary;
}
