// The callback slots and the state each one is for.
#include "engine/callback_slots.h"

#include <windows.h>

#include "engine/state_lock.h"

namespace {

// A slot's reference and serial change together under SlotLock, so a reader never pairs
// one state's reference with another state's serial.
EventCallbackSlots Slots;
// Guards the whole table. An SRW lock cannot be taken twice by one thread, so no function here
// calls another of them while holding it.
SRWLOCK SlotLock = SRWLOCK_INIT;

}  // namespace

void SetEventCallback(lua_State *L, unsigned code, int ref) {
    if (code >= EventCodeCount)
        return;
    // Read before the lock is taken, so SlotLock is never held during a call into the state code.
    // A ref of -1 stored with this serial still reads as empty.
    unsigned serial = StateSerial(L);
    AcquireSRWLockExclusive(&SlotLock);
    Slots[code] = EventCallbackSlot{ref, serial};
    ReleaseSRWLockExclusive(&SlotLock);
}

void ClearEventCallback(unsigned code) {
    if (code >= EventCodeCount)
        return;
    AcquireSRWLockExclusive(&SlotLock);
    Slots[code] = EventCallbackSlot{};
    ReleaseSRWLockExclusive(&SlotLock);
}

void ClearEventCallbackIfHolds(unsigned code, int ref) {
    if (code >= EventCodeCount)
        return;
    AcquireSRWLockExclusive(&SlotLock);
    // Compared and emptied in one hold, so a newer callback survives: if the slot now holds 9 and
    // the caller passes 5, nothing changes.
    if (Slots[code].ref == ref)
        Slots[code] = EventCallbackSlot{};
    ReleaseSRWLockExclusive(&SlotLock);
}

void ClearEventCallbacks() {
    AcquireSRWLockExclusive(&SlotLock);
    Slots.fill(EventCallbackSlot{});
    ReleaseSRWLockExclusive(&SlotLock);
}

int EventCallbackOf(lua_State *L, unsigned code) {
    if (code >= EventCodeCount)
        return -1;
    unsigned serial = StateSerial(L);
    AcquireSRWLockShared(&SlotLock);
    EventCallbackSlot slot = Slots[code];
    ReleaseSRWLockShared(&SlotLock);
    // A slot holding ref 7 with serial 3 gives 7 to the state of serial 3 and -1 to the state of
    // serial 4.
    return slot.ref != -1 && slot.serial == serial ? slot.ref : -1;
}

int EventCallbackInSlot(unsigned code) {
    if (code >= EventCodeCount)
        return -1;
    AcquireSRWLockShared(&SlotLock);
    int ref = Slots[code].ref;
    ReleaseSRWLockShared(&SlotLock);
    return ref;
}

void TakeEventCallbacks(EventCallbackSlots &saved) {
    AcquireSRWLockExclusive(&SlotLock);
    // Copying and emptying share one hold, so a callback set by another thread lands either in
    // saved or in the emptied table and is not lost between them.
    saved = Slots;
    Slots.fill(EventCallbackSlot{});
    ReleaseSRWLockExclusive(&SlotLock);
}

void RestoreEventCallbacks(const EventCallbackSlots &saved) {
    AcquireSRWLockExclusive(&SlotLock);
    // Replaces the whole table: callbacks set since the take are overwritten.
    Slots = saved;
    ReleaseSRWLockExclusive(&SlotLock);
}
