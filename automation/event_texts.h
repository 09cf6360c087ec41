// Texts that the monitors hand to the main window with script events, through the
// registry of texts our own senders vouch for (engine/message_texts.h). A text goes
// whole, however long: the callback gets what the window held.
#pragma once
#include <windows.h>

#include <cstddef>

// Posts WM_SCRIPT_EVENT (code << 8 | sub) to target with a registered copy of the text,
// which the dispatch takes over. False when nothing was posted.
bool PostEventText(HWND target, int code, int sub, const char *text, size_t length);
// Sends WM_SCRIPT_EVENT with the text itself, registered for the time of the send. The
// text must end with a zero (a std::string's does).
void SendEventText(HWND target, int code, int sub, const char *text);
// Bytes held by the texts posted with events of the code (0-255) that the dispatch has
// not yet released.
LONG64 QueuedEventTextBytes(int code);
