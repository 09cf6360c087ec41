// The state lock on its own: mutual exclusion, recursion, and a parked lock that
// another thread takes over.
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

}  // namespace
