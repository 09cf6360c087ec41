// The registry of texts that main-window messages carry: texts under a blocking send,
// posted heap copies, and the texts whose callbacks run.
//
// A handler reads a text pointer from a message (and frees a posted one) only when one
// of our own senders vouches for it. A sender registers its text for as long as its
// blocking send is under way; a posted text is a registered heap copy that the receiver
// takes over. A message from another process, or a script's sys.SendMessage with a
// made-up number, names no registered text and is ignored.
#pragma once
#include <windows.h>

#include <cstddef>

// ---- Texts under a blocking send ---------------------------------------------------
// Each registration records the sending thread, so that the receiver can tell that it
// waits in a blocking send of another thread (and not, say, in a direct call of its own
// thread made while it handles another thread's message). Console output is a run's
// print (console_output.h): its sender hands its next texts over while the console
// drains a burst (console_handoff.h).
enum class SentTextKind { Plain, ConsoleOutput };
void RegisterSentText(const char *text, SentTextKind kind = SentTextKind::Plain);  // null: nothing
void UnregisterSentText(const char *text);  // the calling thread's latest registration of text
bool IsSentText(WPARAM text);               // registered by a send under way
// Registered as console output by a thread other than the caller.
bool IsConsoleOutputOfAnotherThread(WPARAM text);
// Sends message with wParam = text, registered for the time of the send.
LRESULT SendTextMessage(HWND target, UINT message, const char *text, LPARAM lParam);

// ---- Posted texts ------------------------------------------------------------------
// A registered heap copy of text for a posted message (null when out of memory).
char *NewPostedText(const char *text);
// The same for length bytes of text (a zero is added). While the copy lives, its size
// (length + 1) is added to *account when one is given: the sender's count of what its
// posted messages hold, which must outlive every copy counted in it.
char *NewPostedText(const char *text, size_t length, volatile LONG64 *account);
// Takes a posted copy out of the registry: true when it was ours (the caller frees it
// with FreePostedText), false for any other number, which must then be left alone.
// A sender whose post failed frees its copy with FreePostedText as well.
bool TakePostedText(WPARAM text);
void FreePostedText(char *text);
// Posted copies made and not yet freed (for tests).
LONG LivePostedTexts();
// Frees every posted copy not yet taken. Only once no window is left that could still
// receive a message carrying one: at program end, after the main window has gone and
// the last sender has ended (a destroyed window's queued messages go with it).
void FreeUndeliveredPostedTexts();

// ---- Dispatch marks ----------------------------------------------------------------
// The dispatch marks a sent text while its callback runs on the GUI thread, so that a
// wait inside that callback can tell that the sender waits for the callback itself.
void BeginSentTextDispatch(const char *text);  // null: nothing
void EndSentTextDispatch(const char *text);
bool InSentTextDispatch(const char *text);
