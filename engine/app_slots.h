// The four application slots: the program and settings file a user set for each
// application view, the overlay text sys.DrawViewText draws over it, and where the
// view is on the screen. The shell fills and shows them; the engine reads them too (the
// APPn_* constants of a new state, sys.DrawViewText), so they live here.
#pragma once
#include <windows.h>

#include <string>

struct AppSlot {
    std::wstring exePath;
    std::wstring configPath;
    BOOL enabled = 0;
    HWND appWindow = nullptr;
    std::wstring overlayText;
    COLORREF overlayColor = 0;
    RECT viewRect{};
};
extern AppSlot AppSlots[4];
// Taken for every read or replacement of a string field. Created by CreateScriptLocks.
extern CRITICAL_SECTION AppSlotsLock;
