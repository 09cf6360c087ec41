// The mouse and keyboard libraries: synthesised input.
#include "automation/automation.h"
#include "automation/script_args.h"
#include "engine/library_waits.h"

namespace {

int MouseClick(lua_State *) {
    mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
    mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
    return 0;
}

int MouseMove(lua_State *L) {
    LONG dx = CheckInt32(L, 1), dy = CheckInt32(L, 2);
    mouse_event(MOUSEEVENTF_MOVE, (DWORD)dx, (DWORD)dy, 0, 0);
    return 0;
}

int MouseWindowClick(lua_State *L) {
    int argc = lua_gettop(L);
    if (argc == 1) {
        // Posted without a window test: a post to a non-window simply fails.
        HWND h = CheckHandle(L, 1);
        if (h == NotAWindow)
            return 0;
        PostMessageW(h, WM_LBUTTONDOWN, 0, 0);
        PostMessageW(h, WM_LBUTTONUP, 0, 0);
    } else if (argc == 2) {
        HWND h = CheckHandle(L, 1);
        lua_Integer mode = -1;  // NaN and the like: no mode, nothing is done
        CheckIntegral(L, 2, &mode);
        if (!IsWindow(h))
            return 0;
        if (mode == 1) {
            SendMessageW(h, WM_LBUTTONDOWN, 0, 0);
            SendMessageW(h, WM_LBUTTONUP, 0, 0);
        } else if (mode == 0) {
            PostMessageW(h, WM_LBUTTONDOWN, 0, 0);
            PostMessageW(h, WM_LBUTTONUP, 0, 0);
        }
    }
    return 0;
}

int KeyboardPress(lua_State *L) {
    BYTE vk = (BYTE)CheckTruncated(L, 1);
    DWORD flags = (DWORD)CheckTruncated(L, 2);
    keybd_event(vk, 0, flags, 0);
    return 0;
}

void Stroke(BYTE vk) {
    keybd_event(vk, 0, 0, 0);
    keybd_event(vk, 0, KEYEVENTF_KEYUP, 0);
}

// Types a text byte by byte: capitals wrapped in the left shift key, small letters
// as their capital's key, every other byte as the key code of its value.
int KeyboardText(lua_State *L) {
    size_t len = 0;
    const char *text = luaL_checklstring(L, 1, &len);
    lua_Integer delay = CheckTruncated(L, 2);
    // A negative delay would become a wait of weeks; it means no pause.
    DWORD pause = delay < 0 ? 0 : delay > 0xFFFFFFFE ? 0xFFFFFFFE : (DWORD)delay;
    for (size_t i = 0; i < len; ++i) {
        BYTE b = (BYTE)text[i];
        if (b >= 'A' && b <= 'Z') {
            keybd_event(VK_LSHIFT, 0, 0, 0);
            Stroke(b);
            keybd_event(VK_LSHIFT, 0, KEYEVENTF_KEYUP, 0);
        } else if (b >= 'a' && b <= 'z') {
            Stroke((BYTE)(b - 'a' + 'A'));
        } else {
            Stroke(b);
        }
        // A long pause keeps the program answering; a stopped run types no more. Without
        // pauses the run is looked at between the keys all the same: a long text (each key
        // costs the system a while) must not keep a callback from answering, nor go on
        // being typed after Stop.
        if (pause == 0) {
            Sleep(0);
            if (LibraryWaitShouldEnd(L))
                break;
        } else if (LibraryWait(L, 0, nullptr, pause) == LibraryWaitStopped) {
            break;
        }
    }
    return 0;
}

}  // namespace

extern const luaL_Reg MouseLibrary[] = {
    {"Click", MouseClick},
    {"Move", MouseMove},
    {"WindowClick", MouseWindowClick},
    {nullptr, nullptr},
};

extern const luaL_Reg KeyboardLibrary[] = {
    {"Press", KeyboardPress},
    {"Text", KeyboardText},
    {nullptr, nullptr},
};
