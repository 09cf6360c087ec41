// The callback slots: for each event code, the Lua registry reference of the callback
// a script assigned to it. Every read and write goes through these functions.
//
// A slot is valid only for the state that made it: a writer stores the reference with
// its state's serial (StateSerial), and a caller gets it only for its own state, so a
// slot that a stopped run's code filled after the slots were emptied never reaches a
// function of another state that happens to have the same registry number.
#pragma once
#include <array>

#include "engine/event_codes.h"

struct lua_State;

// Set: code's slot holds ref for L's state (a null L names no state). Codes outside
// the table are ignored; ref -1 empties the slot.
void SetEventCallback(lua_State *L, unsigned code, int ref);
// Clear: empties code's slot, whichever state filled it.
void ClearEventCallback(unsigned code);
// Empties code's slot only while it still holds ref (whichever state filled it).
void ClearEventCallbackIfHolds(unsigned code, int ref);
// Empties every slot.
void ClearEventCallbacks();

// Call for this state: the reference in code's slot when L's state filled it, -1 when
// the slot is empty, another state filled it or code is outside the table.
int EventCallbackOf(lua_State *L, unsigned code);
// The reference in code's slot whichever state filled it (-1: empty or outside the
// table), for callers that check the state otherwise (the one-shot timer's dispatch)
// or need only to know whether a callback waits.
int EventCallbackInSlot(unsigned code);

// Take and restore, for Pause and Resume: every slot moves into `saved` (the slots
// are empty afterwards), and comes back from it, each with the state that filled it.
struct EventCallbackSlot {
    int ref = -1;
    unsigned serial = 0;
};
using EventCallbackSlots = std::array<EventCallbackSlot, EventCodeCount>;
void TakeEventCallbacks(EventCallbackSlots &saved);
void RestoreEventCallbacks(const EventCallbackSlots &saved);
