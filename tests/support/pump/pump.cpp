// The tests' message pump.
#include "tests/support/pump/pump.h"

#include <algorithm>

#include "ui/window.h"

// HandleQueued delivers what is queued on the calling thread; PumpUntil alternates it with looks
// at the condition until that holds or the time is up.
bool HandleQueued(size_t most) {
    if (most == SIZE_MAX) {
        ui::PumpPending();
        return false;
    }
    MSG m;
    for (size_t handled = 0; handled < most; ++handled) {
        if (!PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
            return false;
        if (m.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(m.wParam));
            return false;
        }
        if (!ui::PreTranslate(m)) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
    }
    return true;
}

bool PumpUntil(const std::function<bool()> &done, DWORD timeoutMs, PumpPace pace, HANDLE wake) {
    DWORD start = GetTickCount();
    for (;;) {
        bool more = HandleQueued(pace.perLook);
        // Looked at before the clock, so a timeout of 0 still gets one look.
        if (done())
            return true;
        DWORD spent = GetTickCount() - start;
        if (spent >= timeoutMs)
            return false;
        // Skipped while messages remain. With 3 ms left and an idle limit of 5, the wait lasts at
        // most 3.
        if (!more)
            MsgWaitForMultipleObjects(wake ? 1 : 0, wake ? &wake : nullptr, FALSE,
                                      std::min(timeoutMs - spent, pace.idleMs), QS_ALLINPUT);
    }
}

void PumpFor(DWORD ms, PumpPace pace) {
    PumpUntil([] { return false; }, ms, pace);
}
