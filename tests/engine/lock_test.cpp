// The state lock on its own: mutual exclusion, recursion, a parked lock that another
// thread takes over, and the GUI thread's wait that gives up.
#include <gtest/gtest.h>

#include <windows.h>

#include "engine/state_lock.h"

extern "C" {
#include "lauxlib.h"
}

namespace {

struct Shared {
    lua_State *L;
    volatile long long counter = 0;
    volatile LONG inside = 0;
    volatile LONG overlaps = 0;
    int rounds;
};

DWORD WINAPI Hammer(void *p) {
    auto *s = static_cast<Shared *>(p);
    for (int i = 0; i < s->rounds; ++i) {
        EnterStateLock(s->L);
        EnterStateLock(s->L);  // recursive
        if (InterlockedIncrement(&s->inside) != 1)
            InterlockedIncrement(&s->overlaps);
        long long v = s->counter;
        if (i % 64 == 0)
            SwitchToThread();
        s->counter = v + 1;
        InterlockedDecrement(&s->inside);
        LeaveStateLock(s->L);
        LeaveStateLock(s->L);  // parks it: the next enter takes it back or finds it taken over
        if (i % 128 == 0)
            Sleep(0);
    }
    return 0;
}

TEST(StateLock, ExcludesOtherThreadsAndCountsLevels) {
    Shared s;
    s.L = luaL_newstate();
    ASSERT_TRUE(StateLockExists(s.L));
    s.rounds = 30000;
    HANDLE threads[3];
    for (HANDLE &t : threads)
        t = CreateThread(nullptr, 0, Hammer, &s, 0, nullptr);
    ASSERT_EQ(WaitForMultipleObjects(3, threads, TRUE, 120000), WAIT_OBJECT_0);
    for (HANDLE t : threads)
        CloseHandle(t);
    EXPECT_EQ(s.counter, 3LL * s.rounds);
    EXPECT_EQ(s.overlaps, 0);
    lua_close(s.L);
}

// Holds the lock until told to let it go.
struct Holder {
    lua_State *L;
    HANDLE taken = CreateEventW(nullptr, TRUE, FALSE, nullptr), release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
};

DWORD WINAPI HoldUntilReleased(void *p) {
    auto *h = static_cast<Holder *>(p);
    EnterStateLock(h->L);
    SetEvent(h->taken);
    WaitForSingleObject(h->release, INFINITE);
    LeaveStateLock(h->L);
    return 0;
}

DWORD WINAPI TakeAndLeave(void *L) {
    EnterStateLock(static_cast<lua_State *>(L));
    LeaveStateLock(static_cast<lua_State *>(L));
    return 0;
}

bool GiveUpAfter50Ms(void *start) { return GetTickCount() - *static_cast<DWORD *>(start) < 50; }

// Waits that give up (Pause's look at the current line, Stop's callback, a wait that
// Stop ends) leave nothing behind in the lock's queue: when the holder lets the lock go
// it reaches the thread that waits now, not a wait that is over (whose record was on a
// stack since reused).
TEST(StateLock, AWaitThatGivesUpLeavesTheQueue) {
    Holder h{luaL_newstate()};
    HANDLE holder = CreateThread(nullptr, 0, HoldUntilReleased, &h, 0, nullptr);
    ASSERT_EQ(WaitForSingleObject(h.taken, 10000), WAIT_OBJECT_0);
    for (int i = 0; i < 3; ++i) {
        DWORD start = GetTickCount();
        EXPECT_FALSE(EnterStateLockWaiting(h.L, GiveUpAfter50Ms, &start));
    }
    HANDLE waiter = CreateThread(nullptr, 0, TakeAndLeave, h.L, 0, nullptr);
    Sleep(50);  // queued behind the holder
    SetEvent(h.release);
    EXPECT_EQ(WaitForSingleObject(holder, 10000), WAIT_OBJECT_0);
    // (Else the state is left as it is: nobody could close it.)
    ASSERT_EQ(WaitForSingleObject(waiter, 10000), WAIT_OBJECT_0) << "the lock went to a wait that was over";
    CloseHandle(holder);
    CloseHandle(waiter);
    CloseHandle(h.taken);
    CloseHandle(h.release);
    lua_close(h.L);
}

}  // namespace
