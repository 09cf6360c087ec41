// The child-window search: a depth-first walk over a window's descendants that keeps
// every window whose class name and text both match a regular expression.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

extern "C" {
#include "lua.h"
}

struct ControlRecord {
    HWND Hwnd;
    unsigned char Sub;  // depth below the window whose children the walk started from
    std::string Class;
    int TextLength;
    std::string Text;
};
using ControlRecordList = std::vector<ControlRecord>;

// Walks start (taken as the first of its siblings) and every descendant in pre-order,
// siblings in Z order, appending the windows that match to list. Patterns are Perl
// expressions, case-sensitive, searched anywhere in the class name and the text; an
// empty one matches everything. An invalid pattern skips the windows it is tested on
// and writes one console line per window.EnumControl call (EnumControlErrorShown).
void WalkChildWindows(HWND start, int depth, const char *classPattern, const char *textPattern,
                      ControlRecordList &list);

int WinEnumControl(lua_State *L);

// A window's text in the ANSI code page, up to its first zero byte, and the length that
// GetWindowTextLengthA gave for it (which may be more than the text's). A text that
// grows between the length and the read is read again rather than cut, so no text is
// ever half of the window's, or ends inside a double-byte character.
std::string ReadWindowText(HWND w, int *lengthAnswer = nullptr);
