// Waits that handle sent messages.
#include "automation/waits.h"

#include "ui/clock.h"

DWORD WaitHandlingSends(DWORD count, const HANDLE *handles, DWORD timeoutMs) {
    ULONGLONG start = ui::SteadyWholeMs();
    for (;;) {
        MSG m;  // peeking with nothing to remove delivers the pending sent messages
        PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        DWORD left = INFINITE;
        if (timeoutMs != INFINITE) {
            ULONGLONG spent = ui::SteadyWholeMs() - start;
            left = spent >= timeoutMs ? 0 : static_cast<DWORD>(timeoutMs - spent);
        }
        DWORD r = MsgWaitForMultipleObjectsEx(count, handles, left, QS_SENDMESSAGE, MWMO_INPUTAVAILABLE);
        if (r < WAIT_OBJECT_0 + count)
            return r;
        if (r >= WAIT_ABANDONED_0 && r < WAIT_ABANDONED_0 + count)
            return WAIT_OBJECT_0 + (r - WAIT_ABANDONED_0);
        if (r == WAIT_OBJECT_0 + count)
            continue;  // a message was sent to us: handled at the top
        return r == WAIT_TIMEOUT ? WAIT_TIMEOUT : WAIT_FAILED;
    }
}

HANDLE DuplicateOwnHandle(HANDLE h) {
    HANDLE copy = nullptr;
    if (!h || !DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS))
        return nullptr;
    return copy;
}
