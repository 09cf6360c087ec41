// Notifications (WM_NOTIFY) that a window may trust. Any program, and any script with
// sys.SendMessage, can send a window WM_NOTIFY with a made-up pointer; only a
// notification of one of the window's own controls carries a header to read.
#pragma once
#include <windows.h>

namespace ui {

// The header of a WM_NOTIFY that `parent` received, when it can be read as one of its
// own controls' notifications: not null, `size` bytes of readable memory, and naming
// by handle and id a child window of `parent` that belongs to this thread. Null
// otherwise: the message is to be dropped. Whether the notification arrives inside a
// message that another thread sent is no criterion: a control notifies its parent
// directly, also while it handles such a message (text or characters that another
// thread or program sends to it), and the platform reports the outer send there too.
const NMHDR *TrustedNotifyHeader(HWND parent, LPARAM lp, size_t size = sizeof(NMHDR));
// The same for a notification that names `from` (a window of this thread) as its sender,
// such as a common dialog's notification to the hook dialog inside it.
const NMHDR *NotifyHeaderFrom(HWND from, LPARAM lp, size_t size = sizeof(NMHDR));

}  // namespace ui
