// The hand-over of console texts from other threads to the GUI thread's drain loop.
#include "engine/console_handoff.h"

#include <atomic>
#include <cstring>

#include "ui/clock.h"

namespace {

struct Handoff {
    SRWLOCK lock = SRWLOCK_INIT;
    CONDITION_VARIABLE queuedCv = CONDITION_VARIABLE_INIT;  // the drainer waits for texts
    CONDITION_VARIABLE doneCv = CONDITION_VARIABLE_INIT;    // senders wait for theirs
    std::string texts;                                      // queued, each with its NUL
    HWND target = nullptr;
    DWORD drainer = 0;
    std::atomic<bool> open{false};
    std::atomic<bool> paused{false};  // closed for a look at the drainer's queue only
    std::atomic<uint64_t> queued{0};  // tickets handed out
    std::atomic<uint64_t> taken{0};   // tickets taken by the drainer
    std::atomic<uint64_t> done{0};    // tickets whose text is in the console
};

// Never destroyed: a sender may still run while the process exits.
Handoff &H() {
    static Handoff *h = new Handoff;
    return *h;
}

// The other side usually answers within microseconds; waiting a moment on the counter
// saves the two thread switches of a sleep. Bounded, so a slow answer costs little.
const double kSpinSeconds = 40e-6;
// How long a sender waits for a paused hand-over to open again before it sends.
const double kPauseWaitSeconds = 2e-3;

double Seconds() { return ui::SteadySeconds(); }

bool SpinUntilAtLeast(const std::atomic<uint64_t> &value, uint64_t wanted) {
    double end = Seconds() + kSpinSeconds;
    while (value.load(std::memory_order_acquire) < wanted) {
        if (Seconds() > end)
            return false;
        YieldProcessor();
    }
    return true;
}

// True once the paused hand-over is open again; false when it closed for good or the
// pause lasts too long.
bool WaitForReopen(const Handoff &h) {
    double start = Seconds();
    while (!h.open.load(std::memory_order_acquire)) {
        if (!h.paused.load(std::memory_order_acquire))
            return false;
        double waited = Seconds() - start;
        if (waited > kPauseWaitSeconds)
            return false;
        if (waited > kSpinSeconds)
            SwitchToThread();
        else
            YieldProcessor();
    }
    return true;
}

}  // namespace

bool HandOffConsoleText(HWND target, const char *gbk) {
    Handoff &h = H();
    if (!gbk)
        return false;
    if (!h.open.load(std::memory_order_acquire) && !(h.paused.load(std::memory_order_acquire) && WaitForReopen(h)))
        return false;
    uint64_t ticket = 0;
    AcquireSRWLockExclusive(&h.lock);
    bool queue = h.open.load(std::memory_order_relaxed) && h.target == target && h.drainer != GetCurrentThreadId();
    if (queue) {
        try {
            h.texts.append(gbk, strlen(gbk) + 1);
            ticket = h.queued.load(std::memory_order_relaxed) + 1;
            h.queued.store(ticket, std::memory_order_release);
        } catch (...) {
            queue = false;  // no room for a copy: the text goes as a message instead
        }
    }
    ReleaseSRWLockExclusive(&h.lock);
    if (!queue)
        return false;
    WakeConditionVariable(&h.queuedCv);
    if (!SpinUntilAtLeast(h.done, ticket)) {
        AcquireSRWLockExclusive(&h.lock);
        while (h.done.load(std::memory_order_relaxed) < ticket)
            SleepConditionVariableSRW(&h.doneCv, &h.lock, INFINITE, 0);
        ReleaseSRWLockExclusive(&h.lock);
    }
    return true;
}

void OpenConsoleHandoff(HWND target) {
    Handoff &h = H();
    AcquireSRWLockExclusive(&h.lock);
    h.target = target;
    h.drainer = GetCurrentThreadId();
    h.paused.store(false, std::memory_order_relaxed);
    h.open.store(true, std::memory_order_release);
    ReleaseSRWLockExclusive(&h.lock);
}

bool WaitForConsoleTexts(DWORD ms) {
    Handoff &h = H();
    if (SpinUntilAtLeast(h.queued, h.taken.load(std::memory_order_relaxed) + 1))
        return true;
    AcquireSRWLockExclusive(&h.lock);
    if (h.texts.empty() && ms)
        SleepConditionVariableSRW(&h.queuedCv, &h.lock, ms, 0);
    bool any = !h.texts.empty();
    ReleaseSRWLockExclusive(&h.lock);
    return any;
}

uint64_t TakeConsoleTexts(std::string &texts, HandoffAfterTake after) {
    Handoff &h = H();
    AcquireSRWLockExclusive(&h.lock);
    texts.swap(h.texts);
    uint64_t ticket = h.queued.load(std::memory_order_relaxed);
    h.taken.store(ticket, std::memory_order_relaxed);
    if (after != HandoffAfterTake::StayOpen) {
        h.paused.store(after == HandoffAfterTake::Pause, std::memory_order_relaxed);
        h.open.store(false, std::memory_order_release);
    }
    ReleaseSRWLockExclusive(&h.lock);
    return ticket;
}

void ConsoleTextsDone(uint64_t ticket) {
    Handoff &h = H();
    if (h.done.load(std::memory_order_relaxed) >= ticket)
        return;
    // Stored under the lock: a sender checks the counter under it before it sleeps.
    AcquireSRWLockExclusive(&h.lock);
    h.done.store(ticket, std::memory_order_release);
    ReleaseSRWLockExclusive(&h.lock);
    WakeAllConditionVariable(&h.doneCv);
}
