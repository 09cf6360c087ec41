// The wait that keeps a window-owning thread answering sent messages.
#include "ui/sync.h"

namespace ui {

DWORD WaitHandlingSentMessages(HANDLE h, DWORD ms) {
    DWORD start = GetTickCount();
    for (;;) {
        DWORD elapsed = GetTickCount() - start;
        DWORD left = ms == INFINITE ? INFINITE : (elapsed >= ms ? 0 : ms - elapsed);
        // MWMO_INPUTAVAILABLE: a send that came before a look at the queue (GetQueueStatus
        // or a filtered peek, which mark it as seen without delivering it) still wakes us.
        DWORD r = MsgWaitForMultipleObjectsEx(1, &h, left, QS_SENDMESSAGE, MWMO_INPUTAVAILABLE);
        if (r != WAIT_OBJECT_0 + 1)
            return r == WAIT_OBJECT_0 ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
        // Peeking with no message to remove delivers the pending sent messages.
        MSG m;
        PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

}  // namespace ui
