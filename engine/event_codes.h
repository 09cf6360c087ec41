// The script event codes: the callback slot each event calls, and the code that
// WM_SCRIPT_EVENT carries in bits 8-15 of its lParam.
#pragma once

enum : int {
    EVENT_FILLOPENDLG_CALLBACK = 7,
    EVENT_MAIN_WINDOW_MOVED = 8,
    EVENT_MAIN_WINDOW_SIZED = 9,
    EVENT_MONITOR_1 = 11,  // MONITOR_1 ... MONITOR_8 are 11 ... 18
    EVENT_MONITOR_PIXEL = 19,
    SyncCallBackEventCode = 20,
    EVENT_USER = 100,
    EventCodeCount = 255,
};
