// The window library: finding, reading, moving, sizing, showing, enabling,
// colour-probing and drawing on other programs' windows.
#include <cstdio>
#include <cstring>

#include "automation/automation.h"
#include "automation/child_windows.h"
#include "automation/open_dialog_filler.h"
#include "automation/script_args.h"
#include "automation/view_split.h"
#include "engine/app_slots.h"
#include "engine/main_window.h"

namespace {

// The longest class name the platform keeps; a longer one names no class.
constexpr size_t MaxClassName = 256;

// A text that another program's window reports as longer is cut to this many bytes, so
// that no window can make a script allocate gigabytes.
constexpr LRESULT MaxWindowText = 16 << 20;

// Two results: 1 or 0 for found, then the handle. The search goes through the direct children of
// `parent` and starts behind `after` in their order, so a script can pass the last handle found
// back as `after` to walk through several matches.
int WinFindText(lua_State *L) {
    HWND parent = CheckHandle(L, 1);
    HWND after = CheckHandle(L, 2);
    const char *cls = luaL_checkstring(L, 3);
    const char *title = luaL_checkstring(L, 4);
    // A handle argument that names no window must not reach the search, where a null parent means
    // the desktop and a null `after` means the first child.
    if (parent == NotAWindow || after == NotAWindow || strlen(cls) > MaxClassName) {
        lua_pushnumber(L, 0.0);
        lua_pushnumber(L, 0.0);
        return 2;
    }
    const wchar_t *wcls = *cls ? PushWide(L, cls) : nullptr;  // empty: any class
    // An empty title is not turned into null as an empty class is, so it does not stand for any
    // title.
    const wchar_t *wtitle = PushWide(L, title);
    HWND found = FindWindowExW(parent, after, wcls, wtitle);
    lua_pushnumber(L, IsWindow(found) ? 1.0 : 0.0);
    PushHandle(L, found);
    return 2;
}

// The text is checked and converted before the window is tested, so a bad text argument raises an
// error even for a dead handle. Nil means that the handle names no window, a number is the result
// of the call itself.
int WinSetText(lua_State *L) {
    HWND h = CheckHandle(L, 1);
    const wchar_t *text = PushWide(L, luaL_checkstring(L, 2));
    if (!IsWindow(h))
        lua_pushnil(L);
    else
        lua_pushnumber(L, SetWindowTextW(h, text));
    return 1;
}

// Asks for the length first, then for the text with that length as the limit. Should the text grow
// between the two messages, the copy is cut to the buffer and does not run over it.
int WinGetText(lua_State *L) {
    HWND h = CheckHandle(L, 1);
    LRESULT len = h == NotAWindow ? 0 : SendMessageA(h, WM_GETTEXTLENGTH, 0, 0);
    if (len < 0)
        len = 0;
    if (len > MaxWindowText)
        len = MaxWindowText;
    // Memory owned by Lua, so it is collected even if a later push raises an error. At the limit
    // of 16777216 bytes the buffer has 16777217, one more for the closing zero.
    auto *buf = static_cast<char *>(lua_newuserdata(L, (size_t)len + 1));
    // Makes the result an empty text when the window copies nothing.
    buf[0] = 0;
    LRESULT got = h == NotAWindow ? 0 : SendMessageA(h, WM_GETTEXT, (WPARAM)len + 1, (LPARAM)buf);
    // Ends the text inside the buffer whatever the other window wrote, because lua_pushstring
    // reads up to the first zero.
    buf[len] = 0;
    // The count is the window's own answer to the message and is not measured from the text.
    lua_pushnumber(L, (lua_Number)got);
    lua_pushstring(L, buf);
    return 2;
}

// Nil means no such window; 0 means that the system refused to bring the window to the front, as
// it may when another program has the focus.
int WinSetForeground(lua_State *L) {
    HWND h = CheckHandle(L, 1);
    if (!IsWindow(h))
        lua_pushnil(L);
    else
        lua_pushnumber(L, SetForegroundWindow(h));
    return 1;
}

int WinSetBackground(lua_State *L) {
    HWND h = CheckHandle(L, 1);
    // The zero position and size are ignored because of the NOMOVE and NOSIZE flags. The
    // asynchronous flag posts the request to a window of another thread, so a hung program does
    // not block the script, and a result of 1 does not mean that the window has already moved.
    if (!IsWindow(h))
        lua_pushnil(L);
    else
        lua_pushnumber(L, SetWindowPos(h, HWND_BOTTOM, 0, 0, 0, 0,
                                       SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_DEFERERASE | SWP_ASYNCWINDOWPOS));
    return 1;
}

// The number returned tells whether the window was visible before the call, not whether the call
// succeeded. The command keeps its low 32 bits: 4294967297 acts as 1.
int WinShow(lua_State *L) {
    HWND h = CheckHandle(L, 1);
    lua_Integer cmd = 0;
    bool valid = CheckIntegral(L, 2, &cmd);
    if (!valid || !IsWindow(h))
        lua_pushnil(L);
    else
        lua_pushnumber(L, ShowWindow(h, (int)(LONG)(DWORD)cmd));
    return 1;
}

int WinFitView(lua_State *L) {
    HWND h = CheckHandle(L, 1);
    // Starts outside the valid range, so an index that is never stored is refused below.
    lua_Integer view = -1;
    CheckIntegral(L, 2, &view);
    // Only the four application views exist; any other index selects nothing.
    if (view < 0 || view > 3 || !IsWindow(h)) {
        lua_pushnil(L);
        return 1;
    }
    RECT r = AppSlots[view].viewRect;
    // MoveWindow wants a width and a height, so they are taken from the edges: left 400 and right
    // 1000 give 600.
    lua_pushnumber(L, MoveWindow(h, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE));
    return 1;
}

int WinSetView(lua_State *L) {
    lua_Number row = luaL_checknumber(L, 1);
    lua_Number column = luaL_checknumber(L, 2);
    // Written as a negated range test so that NaN, which fails every comparison, is refused too. A
    // refused call changes neither share and returns nothing.
    if (!(row >= 0 && row <= 100 && column >= 0 && column <= 100))
        return 0;
    // Fractions are dropped: 33.9 becomes 33. Both shares must be stored before the message below,
    // whose handling reads them.
    ViewSplitRowPercent = (BYTE)row;
    ViewSplitColumnPercent = (BYTE)column;
    // Returns once the main window has laid its application views out again.
    SendMessageW(MainWindow, WM_SIZE, 0, 0);
    return 0;
}

// Returns a lone 0 for a hidden window or none, otherwise 1 and then red, green and blue. The
// point is in client coordinates.
int WinGetPixel(lua_State *L) {
    HWND h = CheckHandle(L, 1);
    int x = CheckInt32(L, 2), y = CheckInt32(L, 3);
    if (!IsWindow(h) || IsWindowVisible(h) != 1) {
        lua_pushinteger(L, 0);
        return 1;
    }
    HDC dc = GetDC(h);
    COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(h, dc);
    lua_pushinteger(L, 1);
    // Red sits in the lowest byte of a COLORREF: 0x00FF8040 gives red 64, green 128, blue 255.
    lua_pushinteger(L, c & 0xFF);
    lua_pushinteger(L, (c >> 8) & 0xFF);
    lua_pushinteger(L, (c >> 16) & 0xFF);
    return 4;
}

// The edges are in screen coordinates, unlike the position that WinSize reports.
int WinGetRect(lua_State *L) {
    HWND h = CheckHandle(L, 1);
    if (!IsWindow(h) || IsWindowVisible(h) != 1) {
        lua_pushinteger(L, 0);
        return 1;
    }
    RECT r{};
    BOOL ok = GetWindowRect(h, &r);
    lua_pushinteger(L, ok);
    lua_pushinteger(L, r.left);
    lua_pushinteger(L, r.top);
    lua_pushinteger(L, r.right);
    lua_pushinteger(L, r.bottom);
    return 5;
}

// Position in the parent's client area and size of a window; false for a window
// without parent (or owner) and for anything that is not a window.
bool MeasureWindow(HWND h, LONG out[4]) {
    if (!IsWindow(h))
        return false;
    HWND parent = GetParent(h);
    RECT r{};
    GetWindowRect(h, &r);
    POINT pos = {r.left, r.top}, tl = {r.left, r.top}, br = {r.right, r.bottom};
    // A window without parent leaves `parent` null, and the first conversion then fails. Both
    // corners are converted through the same window, so their difference is the full outer size: a
    // window from 110,220 to 410,420 in a parent whose client area starts at 100,200 gives 10, 20,
    // 300, 200.
    if (!ScreenToClient(parent, &pos) || !ScreenToClient(h, &tl) || !ScreenToClient(h, &br))
        return false;
    out[0] = pos.x;
    out[1] = pos.y;
    out[2] = br.x - tl.x;
    out[3] = br.y - tl.y;
    return true;
}

// The argument count picks the form: a handle alone returns 1 and four numbers, an empty table
// returns 1 and a new table, a table of four or four numbers move the window. For a child window
// the measured values can be passed back unchanged. Failure gives 0, but nil in the form with five
// arguments.
int WinSize(lua_State *L) {
    int argc = lua_gettop(L);
    LONG m[4];
    if (argc == 1) {
        if (!MeasureWindow(CheckHandle(L, 1), m)) {
            lua_pushinteger(L, 0);
            return 1;
        }
        lua_pushinteger(L, 1);
        for (LONG v : m)
            lua_pushinteger(L, v);
        return 5;
    }
    if (argc == 2) {
        if (!lua_istable(L, 2)) {
            lua_pushinteger(L, 0);
            return 1;
        }
        lua_Integer len = luaL_len(L, 2);
        if (len == 0) {
            if (!MeasureWindow(CheckHandle(L, 1), m)) {
                lua_pushinteger(L, 0);
                return 1;
            }
            lua_pushinteger(L, 1);
            lua_createtable(L, 4, 0);
            for (int i = 0; i < 4; ++i) {
                lua_pushinteger(L, m[i]);
                lua_rawseti(L, -2, i + 1);
            }
            return 2;
        }
        if (len == 4) {
            bool valid = true;
            for (int i = 0; i < 4; ++i) {
                lua_rawgeti(L, 2, i + 1);
                valid = valid && !IsNonIntegralNumber(L, -1);
                // Converted even when an entry is invalid; the window moves only if all four
                // passed.
                m[i] = ToInt32(L, -1);
                lua_pop(L, 1);
            }
            HWND h = CheckHandle(L, 1);
            lua_pushinteger(L, valid && IsWindow(h) ? MoveWindow(h, m[0], m[1], m[2], m[3], TRUE) : 0);
            return 1;
        }
        lua_pushinteger(L, 0);
        return 1;
    }
    if (argc == 5) {
        HWND h = CheckHandle(L, 1);
        bool valid = true;
        for (int i = 0; i < 4; ++i) {
            lua_Integer v = 0;
            // The check stands left of `&&` so that it runs for each argument, even after an
            // earlier one has failed.
            valid = CheckIntegral(L, i + 2, &v) && valid;
            // Keeps the low 32 bits, so 4294967295 serves as the coordinate -1.
            m[i] = (LONG)(DWORD)v;
        }
        if (!valid || !IsWindow(h))
            lua_pushnil(L);
        else
            lua_pushinteger(L, MoveWindow(h, m[0], m[1], m[2], m[3], TRUE));
        return 1;
    }
    lua_pushinteger(L, 0);
    return 1;
}

// With one argument it reports two flags, as a minimized window still counts as visible. With two
// it shows or hides, and returns whether the window was visible before.
int WinVisible(lua_State *L) {
    int argc = lua_gettop(L);
    if (argc == 1) {
        HWND h = CheckHandle(L, 1);
        bool is = IsWindow(h);
        lua_pushinteger(L, is ? IsWindowVisible(h) : 0);
        lua_pushinteger(L, is ? IsIconic(h) : 0);
        return 2;
    }
    if (argc == 2) {
        HWND h = CheckHandle(L, 1);
        lua_Integer flag = luaL_checkinteger(L, 2);
        lua_pushinteger(L, IsWindow(h) ? ShowWindow(h, flag ? SW_SHOW : SW_HIDE) : 0);
        return 1;
    }
    lua_pushnil(L);
    return 1;
}

int WinEnable(lua_State *L) {
    int argc = lua_gettop(L);
    if (argc == 1) {
        HWND h = CheckHandle(L, 1);
        lua_pushinteger(L, IsWindow(h) ? IsWindowEnabled(h) : 0);
        return 1;
    }
    if (argc == 2) {
        HWND h = CheckHandle(L, 1);
        BOOL flag = CheckIntegerInt32(L, 2);
        // EnableWindow returns nonzero if the window was disabled before the call, so 0 is no sign
        // of failure here.
        lua_pushinteger(L, IsWindow(h) ? EnableWindow(h, flag) : 0);
        return 1;
    }
    lua_pushnil(L);
    return 1;
}

int WinDrawText(lua_State *L) {
    HWND h = CheckHandle(L, 1);
    const char *text = luaL_checkstring(L, 2);
    if (!IsWindow(h)) {
        lua_pushinteger(L, 0);
        return 1;
    }
    char hex[16];
    // An empty text is replaced by the window's own handle in hex. Its low 32 bits take at most 8
    // digits, which fit the buffer.
    if (!*text) {
        snprintf(hex, sizeof hex, "%lX", (unsigned long)(DWORD)(ULONG_PTR)h);
        text = hex;
    }
    HDC dc = GetWindowDC(h);
    RECT r{};
    GetWindowRect(h, &r);
    POINT at = {r.left, r.top};
    ScreenToClient(h, &at);
    TextOutA(dc, at.x, at.y, text, (int)strlen(text));
    ReleaseDC(h, dc);
    lua_pushinteger(L, 1);
    return 1;
}

int WinGetDesktopHwnd(lua_State *L) {
    PushHandle(L, GetDesktopWindow());
    return 1;
}

}  // namespace

// `extern` is needed because a const array at namespace scope is otherwise private to its source
// file. The null entry ends the list for Lua.
extern const luaL_Reg WindowLibrary[] = {
    {"EnumControl", WinEnumControl},
    {"FindText", WinFindText},
    {"SetText", WinSetText},
    {"GetText", WinGetText},
    {"SetForeground", WinSetForeground},
    {"SetBackground", WinSetBackground},
    {"Show", WinShow},
    {"FillOpenDlg", WinFillOpenDlg},
    {"FillOpenDlgCancel", WinFillOpenDlgCancel},
    {"WaitingPreFillOpenDlg", WinWaitingPreFillOpenDlg},
    {"isPreFillOpenDlgThreadStillWorking", WinIsPreFillOpenDlgThreadStillWorking},
    {"FitView", WinFitView},
    {"SetView", WinSetView},
    {"GetPixel", WinGetPixel},
    {"GetRect", WinGetRect},
    {"Size", WinSize},
    {"Visible", WinVisible},
    {"Enable", WinEnable},
    {"DrawText", WinDrawText},
    {"GetDesktopHwnd", WinGetDesktopHwnd},
    {nullptr, nullptr},
};
