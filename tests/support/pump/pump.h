// How a test thread handles its messages while it waits for something: the program's
// own delivery (the pre-translate walk, then translate and dispatch) of what is queued,
// a look at the condition, and a wait for input that also answers the blocking sends of
// other threads. Every harness and test pumps through here; only the pace differs.
//
//   PumpUntil([&] { return done; }, 5000);          // the test host's pace
//   PumpUntil([&] { return done; }, 5000, PaceDrain);
//   PumpFor(300);
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <functional>

// How a pump takes turns between handling messages and looking at its condition.
struct PumpPace {
    size_t perLook;  // messages handled before each look (SIZE_MAX: all that are queued)
    DWORD idleMs;    // the longest wait for input between looks
};
// At most 200 messages before each look, so that a thread that floods the queue cannot
// keep the caller from looking at its own condition (the test host).
constexpr PumpPace PaceBounded{200, 5};
// Every queued message before each look (the GUI harness: an action's whole effect).
constexpr PumpPace PaceDrain{SIZE_MAX, 20};
// One message before each look, as the program's loop takes them: a burst of output
// seldom leaves the queue empty, and the condition must be seen in the middle of it.
constexpr PumpPace PaceOneByOne{1, 5};

// Handles the queued messages, at most `most` of them (all: the program's PumpPending);
// true when it stopped at that bound, so that more may be queued. A WM_QUIT ends it and
// is posted again, so that the loop that owns the thread sees it too.
bool HandleQueued(size_t most = SIZE_MAX);
// Handles messages until done() holds or timeoutMs passes; returns done(). A wait also
// ends when `wake` (a thread, an event) is signalled.
bool PumpUntil(const std::function<bool()> &done, DWORD timeoutMs, PumpPace pace = PaceBounded, HANDLE wake = nullptr);
// Handles messages for ms milliseconds.
void PumpFor(DWORD ms, PumpPace pace = PaceBounded);
