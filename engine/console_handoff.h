// The hand-over of console texts from other threads while the GUI thread drains a burst
// of output. A sender queues its text and waits until the GUI thread has put it into the
// console: the promise of a blocking send, without a window message (and its round
// trips through the window system) per text.
//
// The GUI thread opens the hand-over only while it waits in its own drain loop, and
// closes it, taking every text still queued, before it handles any message. So a queued
// text is always taken, and a sender that finds the hand-over closed sends its message.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

// Sender side (any thread but the drainer's). When the GUI thread drains for `target`,
// queues the code page 936 text (up to its NUL) and returns true once it is in the
// console; false, having done nothing, when it does not.
bool HandOffConsoleText(HWND target, const char *gbk);

// Drainer side, on the GUI thread.
// Senders to `target` queue their texts from now on.
void OpenConsoleHandoff(HWND target);
// Waits up to `ms` for a queued text; true when one is there.
bool WaitForConsoleTexts(DWORD ms);
// Swaps the queued texts into `texts` (empty on entry): each text followed by its NUL,
// in the order queued. Returns the ticket of the last one, for ConsoleTextsDone.
// Pause and Close also end the queueing in the same step, so no text is left behind.
// Pause: the drainer is about to look at its queue (which may run another thread's
// message) and opens again right after; a sender waits a moment for that rather than
// send a message, but never for long, as the message may wait for the sender.
enum class HandoffAfterTake { StayOpen, Pause, Close };
uint64_t TakeConsoleTexts(std::string &texts, HandoffAfterTake after);
// The texts up to `ticket` are in the console: their senders go on.
void ConsoleTextsDone(uint64_t ticket);
