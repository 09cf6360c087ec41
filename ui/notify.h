// Notifications (WM_NOTIFY) that a window may trust. Any program, and any script with
// sys.SendMessage, can send a window WM_NOTIFY with a made-up pointer; only a
// notification of one of the window's own controls carries a header to read.
#pragma once
#include <windows.h>

namespace ui {

// The header of a WM_NOTIFY that `parent` received, when it comes from a control of its
// own on this thread: not sent from another thread or process, not null, `size` bytes
// of readable memory, and naming by handle and id a child window of `parent`. Null
// otherwise: the message is to be dropped.
const NMHDR *TrustedNotifyHeader(HWND parent, LPARAM lp, size_t size = sizeof(NMHDR));

}  // namespace ui
