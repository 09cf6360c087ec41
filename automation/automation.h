// The desktop libraries of the scripts: window, mouse, keyboard and app.
#pragma once
#include <windows.h>

extern "C" {
#include "lauxlib.h"
}

// Installs the four lists into ScriptLibraryFunctions (engine/script_libraries.h).
// Called once at start-up, before the first script state is created.
// Also installs event.TextChanged, event.PixelColorChanged and event.MonitorClose, and
// the filler's hooks (engine/run_workers.h).
void InstallAutomationLibraries();
// At program end, once the last run has been ended: ends the filler and the monitors,
// starts no new ones, and waits (handling sent messages) until their threads are done
// with everything of ours; false when some were still running after timeoutMs. Once
// they are done and the main window has gone, frees the texts of hits it never handled.
bool EndDesktopWorkers(DWORD timeoutMs);

// Name-and-function lists, in registration order, each ending with {NULL, NULL}.
extern const luaL_Reg WindowLibrary[];
extern const luaL_Reg MouseLibrary[];
extern const luaL_Reg KeyboardLibrary[];
extern const luaL_Reg AppLibrary[];

// The first top-level window (in Z order) of the process that has a child window;
// null when there is none.
HWND FindMainWindowOfProcess(DWORD processId);
