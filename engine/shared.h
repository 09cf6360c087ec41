// Process-wide state that the engine, the desktop libraries, the bridge library and
// the shell share. The engine is the lowest layer: it owns this storage, and higher
// layers reach it only through this header.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

struct lua_State;

// ---- Main-window messages (user messages of the main dialog) ----------------------
enum : UINT {
    WM_SCRIPT_OUTPUT = WM_USER + 100,  // wParam: ANSI text; lParam bits 8-15: OUTPUT_*
    WM_VIEW_REDRAW = WM_USER + 102,    // lParam: view index (posted)
    WM_SCRIPT_BREAK = WM_USER + 103,   // a breakpoint line was reached
    WM_USERFLAG_SET = WM_USER + 104,   // wParam: ANSI caption or 0; lParam: flag<<8 | enable
    WM_STATUS_TEXT = WM_USER + 105,    // lParam: ANSI text
    WM_STOP_QUERY = WM_USER + 106,
    WM_EDITOR_GOTO_LINE = WM_USER + 107,  // lParam bits 8-31: 1-based line
    WM_SCRIPT_EVENT = WM_USER + 108,      // lParam bits 8-15 code, 0-7 sub-code; wParam text or colour
};
enum : int { OUTPUT_APPEND = 1, OUTPUT_CLEAR = 2 };

// ---- Event codes -------------------------------------------------------------------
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

// The window that receives WM_SCRIPT_OUTPUT and the other main-window messages: the
// main dialog in the program, a host window in tests. Null: messages go nowhere.
extern HWND MainWindow;

// ---- Locks (created by CreateScriptLocks at start-up, deleted at exit) --------------
// ScriptLock: taken by the GUI thread whenever it uses the state, and by state creation
// and teardown; always before the state lock.
extern CRITICAL_SECTION ScriptLock;
// 0-7: text monitors MONITOR_1..8, 8: pixel monitor, 9: event.SyncCallBack timer.
extern CRITICAL_SECTION WorkerThreadLocks[10];
void CreateScriptLocks();
void DeleteScriptLocks();

// ---- The state of the current run --------------------------------------------------
extern lua_State *volatile ScriptState;  // null between runs; written under ScriptLock

// ---- Callback slots ----------------------------------------------------------------
// One Lua registry reference per event code, -1 for none.
extern volatile int EventCallbackTable[EventCodeCount];
void ClearEventCallbackTable();
// A slot is valid only for the state that made it: writers store the reference with
// their state's serial, readers take it only for their own state (-1 otherwise), so a
// slot that a stopped run's code filled after the slots were emptied never reaches a
// function of another state that happens to have the same registry number.
void SetEventCallback(lua_State *L, unsigned code, int ref);
int EventCallbackOf(lua_State *L, unsigned code);

// ---- Monitors -----------------------------------------------------------------------
// Index 0-7: text monitors, 8: pixel monitor.
extern volatile bool MonitorRunFlags[9];
extern HANDLE MonitorThreadHandles[9];
extern HANDLE MonitorExitEvents[9];     // auto-reset, created by CreateScriptLocks
extern HANDLE MonitorStartedEvents[9];  // auto-reset, created by CreateScriptLocks
// Sets the nine exit events, then the nine started events, releasing any waiter (the
// end of a run and Stop).
void SetAllMonitorEvents();
// What the end of a run, Stop and close share: moves WorkerRunSerial on, empties the
// callback slots, ends the file-open-dialog filler when it runs, cancels a pending
// one-shot timer and clears the first monitorFlags entries of MonitorRunFlags (8: the
// text monitors, 9: all).
void StopRunWorkers(int monitorFlags);
// Moves on whenever a run's state is created and whenever a run ends (StopRunWorkers).
// A worker thread keeps the value of the run that started it and ends once it changes,
// so that nothing a run started acts for a later one.
extern volatile LONG WorkerRunSerial;
void AdvanceWorkerRunSerial();

// ---- Lines and breakpoints ----------------------------------------------------------
extern volatile LONG CurrentScriptLine;
// 1-based editor lines with a breakpoint marker, in the order placed; -1 = removed.
extern std::vector<int> BreakpointLines;
extern CRITICAL_SECTION BreakpointLinesLock;  // every access holds it

// ---- The user flag ------------------------------------------------------------------
extern volatile LONG UserFlagState;  // written on the GUI thread only

// ---- Application slots ----------------------------------------------------------------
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
extern CRITICAL_SECTION AppSlotsLock;  // held for every read or replacement of a string field

// Shares in percent of the application views' top row and left column (window.SetView).
extern volatile BYTE ViewSplitRowPercent;
extern volatile BYTE ViewSplitColumnPercent;

// ---- The file-open-dialog filler (owned by the desktop library) ---------------------
extern HANDLE FillOpenDlgThreadHandle;
extern CRITICAL_SECTION FillOpenDlgLock;
extern volatile bool EnumControlErrorShown;
bool FillOpenDlgThreadRuns();  // FillOpenDlgThreadHandle is set (read under its lock)
// Installed by the desktop library; the engine's teardown and run control call them
// through these pointers so that the engine does not depend on that library.
extern void (*EndFillOpenDlgThreadHook)();
extern void (*HoldFillOpenDlgThreadHook)();
extern void (*ReleaseFillOpenDlgThreadHook)();

// ---- The event.SyncCallBack timer (owned by the event library) ----------------------
// Cancels a pending one-shot timer so that it never fires; set by the event library.
extern void (*CancelSyncCallBackTimerHook)();

// ---- Texts that main-window messages carry ------------------------------------------
// A handler reads a text pointer from a message (and frees a posted one) only when one
// of our own senders vouches for it. A sender registers its text for as long as its
// blocking send is under way; a posted text is a registered heap copy that the receiver
// takes over. A message from another process, or a script's sys.SendMessage with a
// made-up number, names no registered text and is ignored.
void RegisterSentText(const char *text);  // null: nothing
void UnregisterSentText(const char *text);
bool IsSentText(WPARAM text);  // registered by a send under way
// Sends message with wParam = text, registered for the time of the send.
LRESULT SendTextMessage(HWND target, UINT message, const char *text, LPARAM lParam);
// A registered heap copy of text for a posted message (null when out of memory).
char *NewPostedText(const char *text);
// Takes a posted copy out of the registry: true when it was ours (the caller frees it
// with FreePostedText), false for any other number, which must then be left alone.
// A sender whose post failed frees its copy with FreePostedText as well.
bool TakePostedText(WPARAM text);
void FreePostedText(char *text);
// Posted copies made and not yet freed (for tests).
LONG LivePostedTexts();
// The dispatch marks a sent text while its callback runs on the GUI thread, so that a
// wait inside that callback can tell that the sender waits for the callback itself.
void BeginSentTextDispatch(const char *text);  // null: nothing
void EndSentTextDispatch(const char *text);
bool InSentTextDispatch(const char *text);
