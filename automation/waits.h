// Waits and clock of the desktop library. Other threads talk to the GUI thread with
// blocking sends: a monitor sends its end notice, the pixel monitor its position lines,
// the filler its notice. A wait that ignored them could wait for a thread that waits
// for it, so every wait here handles the messages sent to the calling thread while it
// waits. The script functions wait with LibraryWait (engine/library_waits.h), which
// does so too and also ends when the run is stopped; this plain wait serves the
// program's end.
#pragma once
#include <windows.h>

// Waits until one of the handles is signalled (WAIT_OBJECT_0 + its index), the time is
// up (WAIT_TIMEOUT) or the wait fails (WAIT_FAILED); sent messages are handled meanwhile.
DWORD WaitHandlingSends(DWORD count, const HANDLE *handles, DWORD timeoutMs);

// A handle of the caller's own that names the same object; null when it cannot be made.
HANDLE DuplicateOwnHandle(HANDLE h);
