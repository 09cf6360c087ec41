// Event texts: posting (counted per event code until the dispatch releases them) and
// sending.
#include "automation/event_texts.h"

#include "engine/main_window.h"
#include "engine/message_texts.h"

namespace {
// Process-wide, so that they outlive every copy counted in them.
volatile LONG64 QueuedBytes[256];
}  // namespace

bool PostEventText(HWND target, int code, int sub, const char *text, size_t length) {
    char *copy = NewPostedText(text, length, &QueuedBytes[code & 0xFF]);
    if (!copy)
        return false;
    if (PostMessageW(target, WM_SCRIPT_EVENT, reinterpret_cast<WPARAM>(copy), (code << 8) | (sub & 0xFF)))
        return true;
    FreePostedText(copy);
    return false;
}

void SendEventText(HWND target, int code, int sub, const char *text) {
    SendTextMessage(target, WM_SCRIPT_EVENT, text, (code << 8) | (sub & 0xFF));
}

LONG64 QueuedEventTextBytes(int code) { return InterlockedCompareExchange64(&QueuedBytes[code & 0xFF], 0, 0); }
