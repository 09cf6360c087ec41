// What the GUI thread does for the user while a callback of a run keeps it (a loop, a
// long sys.Sleep): the pump that the engine's long calls serve (LongStateCallPump).
#pragma once

// Keeps the windows painting and lets through the user's ways to end the callback:
// the Stop button, and closing the program (the caption's close button, Alt+F4,
// File/Exit), which ends the run as well once confirmed.
void PumpDuringLongCall();
