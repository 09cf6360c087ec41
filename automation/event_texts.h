// Texts that the monitors and the filler hand to the main window with script events,
// through the registry of texts our own senders vouch for (engine/message_texts.h).
#pragma once
#include <windows.h>

#include <cstddef>

// The longest text an event carries, in bytes; a longer one is cut.
constexpr size_t EventTextMaxBytes = 254;

// The length of the first at most max bytes of text that end on a character boundary
// of code page 936 (a lead byte 0x81-0xFE and its trail byte stay together).
size_t Cp936CutLength(const char *text, size_t length, size_t max);

// Posts WM_SCRIPT_EVENT (code << 8 | sub) to target with a registered copy of the text,
// cut to EventTextMaxBytes, which the dispatch takes over. False when nothing was posted.
bool PostEventText(HWND target, int code, int sub, const char *text, size_t length);
// Sends WM_SCRIPT_EVENT with the text, cut likewise, registered for the time of the send.
void SendEventText(HWND target, int code, int sub, const char *text, size_t length);
