// The nine monitor slots (0-7 the text monitors MONITOR_1..8, 8 the pixel monitor):
// how a start claims a slot and launches its thread, how a monitor thread starts, polls
// and ends, and event.MonitorClose.
//
// Two starters of one slot (the script thread and a callback on the GUI thread) are
// ordered by SlotLock: a slot gets a new thread only while its handle entry is null,
// and only its own thread clears that entry, in its exit path. A starter that finds a
// thread on the slot clears the slot's flag and waits for that thread's end, then looks
// again. A run that ends meanwhile (WorkerRunSerial moves on), or another start that
// launches a thread on the slot meanwhile, makes the start give up.
#pragma once
#include <windows.h>

extern "C" {
#include "lua.h"
}

// Each slot's monitor thread, or null; changes under the slots' lock.
extern HANDLE MonitorThreadHandles[9];

// What every start hands its thread; the text and pixel records derive from it. Both
// the starter and the thread hold a reference: a starter that gives up early (Stop)
// leaves the record to the thread.
struct MonitorStart {
    virtual ~MonitorStart() = default;
    int slot = 0;
    LONG serial = 0;                    // WorkerRunSerial of the run that made the start
    HANDLE self = nullptr;              // the thread's handle as MonitorThreadHandles holds it
    volatile LONG monitorStarted = -1;  // written by the thread: 1 runs, 0 window invalid
    volatile LONG refs = 2;
};
void ReleaseMonitorStart(MonitorStart *start);

// ---- The starter's side ------------------------------------------------------------
// Stops a monitor running on the slot and waits for its end, passing the run gate after
// each wait. Returns true holding SlotLock once the slot is free; false, holding
// nothing, when the run of `serial` has ended or was stopped, or another start has
// launched a thread on the slot meanwhile.
bool ClaimMonitorSlot(lua_State *L, int slot, LONG serial);
// Called holding SlotLock from ClaimMonitorSlot: stores ref in the slot's callback entry
// (as L's state's),
// sets its flag, resets its events and creates its thread with the record; releases
// SlotLock, waits for the thread's first look at its window and passes the run gate.
// Gives up the starter's reference. Returns 1 when the monitor runs, 0 otherwise.
int LaunchMonitor(lua_State *L, MonitorStart *start, LPTHREAD_START_ROUTINE proc, int ref);
// Called holding SlotLock from ClaimMonitorSlot when no record could be made: releases it.
void AbandonMonitorSlot();

// ---- The thread's side ------------------------------------------------------------
// Enters the slot's WorkerThreadLocks entry (held until MonitorThreadExit).
void MonitorThreadEnter(int slot);
// The window was no window: frees the slot, leaves the lock, reports 0 to the starter.
void MonitorThreadRefuse(MonitorStart *start);
// The first value was read: reports 1 to the starter. The record is the thread's alone
// afterwards; release it with ReleaseMonitorStart.
void MonitorThreadStarted(MonitorStart *start);
// One polling period: waits 100 ms, cut short by a close, and says what the turn does.
// A closed monitor ends its current turn: it reads and reports once more, so that a
// change made before the close is not lost, and then ends. A monitor whose run has ended
// ends at once.
enum class MonitorTurnKind { Read, Last, End };
MonitorTurnKind MonitorTurn(int slot, LONG serial);
// How a report of the monitor reaches the main window now: posted while it runs; sent
// once it has been closed, so that the report comes before the end notice and its
// callback is the one the close left in place; not at all once its run has ended.
enum class MonitorDelivery { Post, Send, None };
MonitorDelivery MonitorReportDelivery(int slot, LONG serial);
// The exit path after the end notice: clears the slot's handle entry (if it is still
// self), leaves the lock, sets the slot's exit event, leaves the worker count.
void MonitorThreadExit(int slot, HANDLE self);

// ---- Script functions and set-up -----------------------------------------------------
int EventMonitorClose(lua_State *L);
int EventTextChanged(lua_State *L);        // text_monitor.cpp
int EventPixelColorChanged(lua_State *L);  // pixel_monitor.cpp
// Ends every monitor without waiting: clears the nine flags and cuts their waits short.
void WakeAllMonitors();
