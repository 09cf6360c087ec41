// Trusted notifications.
#include "ui/notify.h"

namespace ui {

// True when every byte from p to p + size can be read now.
static bool Readable(const void *p, size_t size) {
    const DWORD readable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                           PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
    const char *begin = static_cast<const char *>(p);
    if (reinterpret_cast<UINT_PTR>(begin) + size < reinterpret_cast<UINT_PTR>(begin))
        return false;  // wraps around the address space
    for (const char *at = begin; at < begin + size;) {
        MEMORY_BASIC_INFORMATION mbi;
        if (VirtualQuery(at, &mbi, sizeof mbi) != sizeof mbi || mbi.State != MEM_COMMIT)
            return false;
        if (!(mbi.Protect & readable) || (mbi.Protect & PAGE_GUARD))
            return false;
        at = static_cast<const char *>(mbi.BaseAddress) + mbi.RegionSize;
    }
    return true;
}

// The header at lp when `size` bytes of it can be read, or null.
static const NMHDR *ReadableHeader(LPARAM lp, size_t size) {
    auto *hdr = reinterpret_cast<const NMHDR *>(lp);
    if (!hdr || size < sizeof(NMHDR) || !Readable(hdr, size))
        return nullptr;
    return hdr;
}

// A control of ours notifies on its own thread, which is also its parent's.
static bool OnThisThread(HWND h) { return GetWindowThreadProcessId(h, nullptr) == GetCurrentThreadId(); }

const NMHDR *TrustedNotifyHeader(HWND parent, LPARAM lp, size_t size) {
    const NMHDR *hdr = ReadableHeader(lp, size);
    if (!hdr || !hdr->hwndFrom || !IsChild(parent, hdr->hwndFrom) ||
        static_cast<UINT_PTR>(GetDlgCtrlID(hdr->hwndFrom)) != hdr->idFrom || !OnThisThread(hdr->hwndFrom))
        return nullptr;
    return hdr;
}

const NMHDR *NotifyHeaderFrom(HWND from, LPARAM lp, size_t size) {
    const NMHDR *hdr = ReadableHeader(lp, size);
    if (!hdr || !from || hdr->hwndFrom != from || !OnThisThread(from))
        return nullptr;
    return hdr;
}

}  // namespace ui
