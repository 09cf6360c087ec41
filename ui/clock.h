// The program's clocks: a steady one for waits, spins and measurements, and the wall
// clock. GetTickCount64 moves in steps of about 16 ms under Wine, which would stretch a
// 100 ms polling period to up to 116 ms; the steady clock is fine enough for
// microsecond spins and frame timing.
#pragma once
#include <windows.h>

namespace ui {

// Seconds of the steady clock.
double SteadySeconds();
// Milliseconds of the steady clock, with their fraction.
inline double SteadyMs() { return SteadySeconds() * 1000.0; }
// Whole milliseconds of the steady clock.
inline ULONGLONG SteadyWholeMs() { return static_cast<ULONGLONG>(SteadyMs()); }

// Milliseconds of the wall clock (the system time, which may be set back or forth).
long long WallClockMs();

}  // namespace ui
