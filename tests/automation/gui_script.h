// Helpers of the desktop-library tests that run scripts in the real main dialog (the
// in-process GUI harness) against the fixture program: handles and texts for scripts,
// the tagged lines that callbacks print, a step counter the script waits on, and the
// monitors' shared state.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "gui_harness.h"

namespace gui_script {

// A handle as a script literal (the signed 32-bit value).
std::wstring Literal(HWND h);
// UTF-16 to the ANSI code page (936 under the test environment), for the fixture.
std::string Ansi(const std::wstring &text);
// UTF-16 to UTF-8, as the console shows texts.
std::string Utf8(const std::wstring &text);

// Script text that defines rec(tag): a callback printing "<tag a b c>" for its arguments
// (tostring of each, nil ones left out), and wait(n): sleeps until the global `step` is
// at least n (SetStep raises it).
extern const wchar_t kRecorder[];
// Every "<tag ...>" the console shows, in order, without the brackets and the tag.
std::vector<std::string> Tagged(const std::string &console, const std::string &tag);
// Sets the script's global `step` (under ScriptLock and the state lock, as the dispatch).
void SetStep(int step);

// True once every monitor slot's handle entry is clear and no monitor or filler thread
// is left, handling messages meanwhile.
bool WorkersGone(vt_test::GuiHarness &gui, DWORD timeoutMs = 10000);
// Clicks Stop if a run is under way and waits until the workers are gone.
void StopAndSettle(vt_test::GuiHarness &gui);

}  // namespace gui_script
