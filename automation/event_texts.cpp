// Event texts: cutting on a character boundary, posting and sending.
#include "automation/event_texts.h"

#include <string>

#include "engine/main_window.h"
#include "engine/message_texts.h"

size_t Cp936CutLength(const char *text, size_t length, size_t max) {
    size_t at = 0;
    while (at < length) {
        unsigned char c = static_cast<unsigned char>(text[at]);
        size_t width = c >= 0x81 && c <= 0xFE && at + 1 < length ? 2 : 1;
        if (at + width > max)
            break;
        at += width;
    }
    return at;
}

static std::string EventText(const char *text, size_t length) {
    return std::string(text, Cp936CutLength(text, length, EventTextMaxBytes));
}

bool PostEventText(HWND target, int code, int sub, const char *text, size_t length) {
    char *copy = NewPostedText(EventText(text, length).c_str());
    if (!copy)
        return false;
    if (PostMessageW(target, WM_SCRIPT_EVENT, reinterpret_cast<WPARAM>(copy), (code << 8) | (sub & 0xFF)))
        return true;
    FreePostedText(copy);
    return false;
}

void SendEventText(HWND target, int code, int sub, const char *text, size_t length) {
    std::string cut = EventText(text, length);
    SendTextMessage(target, WM_SCRIPT_EVENT, cut.c_str(), (code << 8) | (sub & 0xFF));
}
