// The file-open-dialog filler: window.FillOpenDlg starts a worker thread that waits for
// a top-level window with the dialog's title, types a text into its file-name box,
// optionally presses its Open button, and reports how it ended as script event 7
// (EVENT_FILLOPENDLG_CALLBACK), the exit code as sub-code.
//
// FillOpenDlgThreadHandle and CurrentFiller name the current filler; they, and every
// filler's end and hold requests, change only under FillOpenDlgLock, which is never held
// across a wait, a sleep or a message. The filler is held and ended by request, between
// its steps, never suspended or terminated from outside.
#pragma once
#include <windows.h>

extern "C" {
#include "lua.h"
}

// The current filler's thread, or null.
extern HANDLE FillOpenDlgThreadHandle;
// Created before the program's main function runs; never deleted, as a filler thread
// may outlive the end of the program.
extern CRITICAL_SECTION FillOpenDlgLock;
// FillOpenDlgThreadHandle is set (read under its lock).
bool FillOpenDlgThreadRuns();

// Ends the current filler without waiting for it: it makes no further step and sends no
// notice (one it is already sending is still delivered).
void EndFillOpenDlgThread();
// Hold and let go the fillers of the run: a held filler makes no step.
void HoldFillOpenDlgThread();
void ReleaseFillOpenDlgThread();

int WinFillOpenDlg(lua_State *L);
int WinFillOpenDlgCancel(lua_State *L);
int WinWaitingPreFillOpenDlg(lua_State *L);
int WinIsPreFillOpenDlgThreadStillWorking(lua_State *L);
