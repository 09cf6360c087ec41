// Trusted notifications.
#include "ui/notify.h"

namespace ui {

static bool Readable(const void *p) {
    MEMORY_BASIC_INFORMATION mbi;
    if (VirtualQuery(p, &mbi, sizeof mbi) != sizeof mbi || mbi.State != MEM_COMMIT)
        return false;
    const DWORD readable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                           PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
    return (mbi.Protect & readable) && !(mbi.Protect & PAGE_GUARD);
}

const NMHDR *TrustedNotifyHeader(HWND parent, LPARAM lp, size_t size) {
    if (InSendMessageEx(nullptr) != ISMEX_NOSEND)  // from another thread or process
        return nullptr;
    auto *bytes = reinterpret_cast<const char *>(lp);
    if (!bytes || size < sizeof(NMHDR) || !Readable(bytes) || !Readable(bytes + size - 1))
        return nullptr;
    auto *hdr = reinterpret_cast<const NMHDR *>(bytes);
    if (!hdr->hwndFrom || !IsChild(parent, hdr->hwndFrom) ||
        static_cast<UINT_PTR>(GetDlgCtrlID(hdr->hwndFrom)) != hdr->idFrom)
        return nullptr;
    return hdr;
}

}  // namespace ui
