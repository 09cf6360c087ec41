// The poll points of the held calls (see lua_user.h): what the count hook does, done from
// inside one long library call that keeps the state lock.
#include "engine/state_calls.h"
#include "engine/state_lock_parts.h"

namespace {

// A look every few thousand steps: some tens of microseconds of a long call.
constexpr int PollBudget = 4096;

}  // namespace

extern "C" {
int VtPollBudget = PollBudget;
}

// Once the budget is spent: the budget anew, and when something is wanted of the running
// code, what the count hook does. The lock is given away as far as a library function
// called here would have it, so that a thread that waits for it gets it, and taken back
// through the run gate (a pause waits there, a stop ends the thread); the count hook's
// share unwinds an exiting run, and on the GUI thread serves the pump of a long call and
// unwinds a call that Stop has interrupted (the error unwinds past the levels given away:
// the protected call that catches it puts them back).
extern "C" void VtHeldPoll(lua_State *L) {
    __atomic_store_n(&VtPollBudget, PollBudget, __ATOMIC_RELAXED);
    StateLock *lk = LockOf(L);
    if (!lk || lk->state.load(std::memory_order_relaxed) != (VtSelf() | TAKEN) || !CountWanted(lk))
        return;
    VtLevels given = VtRelease(L, nullptr);
    ScriptCountEvent(L);
    VtRetake(L, given);
}
