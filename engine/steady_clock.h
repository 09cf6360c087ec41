// A steady clock in seconds, fine enough for microsecond spins and frame timing
// (GetTickCount64 moves in 16 ms steps under Wine).
#pragma once
#include <windows.h>

inline double SteadySeconds() {
    static const double tick = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return 1.0 / static_cast<double>(f.QuadPart);
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) * tick;
}
