// The constant globals of a run: every name, its subtype and value, and the values of
// the running program read when the run starts.
#include <gtest/gtest.h>

#include "engine/app_slots.h"
#include "engine/event_codes.h"
#include "engine_libs/lib_fixture.h"

namespace {

// One row of the constant table. ExpectedTable turns each row into Lua source, and the script of
// the first test compares both the subtype and the value with the live global. The subtype needs
// its own field because Lua treats 7 and 7.0 as equal, so a comparison of values alone would
// accept an integer where a float belongs.
struct Expected {
    // Pasted between single quotes in Lua source without escaping, so it must hold no quote or
    // backslash.
    const char *name;
    // The script compares this with math.type, which gives nil for anything but a number. A global
    // that is missing altogether therefore fails here too.
    const char *type;  // math.type, or type for the non-numbers
    // Written into the script as an integer literal even for float rows; 100 still equals a global
    // of 100.0. A constant with a fraction would not fit this field.
    long long value;
};

// Written out from the Windows documentation, not from the headers the library uses.
const Expected Numbers[] = {
    {"APP1_STRING", "float", 0},
    // virtual keys
    {"VK_LBUTTON", "integer", 1},
    {"VK_RBUTTON", "integer", 2},
    {"VK_CANCEL", "integer", 3},
    {"VK_MBUTTON", "integer", 4},
    {"VK_BACK", "integer", 8},
    {"VK_TAB", "integer", 9},
    {"VK_CLEAR", "integer", 12},
    {"VK_RETURN", "integer", 13},
    {"VK_SHIFT", "integer", 16},
    {"VK_CONTROL", "integer", 17},
    {"VK_MENU", "integer", 18},
    {"VK_PAUSE", "integer", 19},
    {"VK_CAPITAL", "integer", 20},
    {"VK_KANA", "integer", 21},
    {"VK_HANGEUL", "integer", 21},
    {"VK_HANGUL", "integer", 21},
    {"VK_JUNJA", "integer", 23},
    {"VK_FINAL", "integer", 24},
    {"VK_HANJA", "integer", 25},
    {"VK_KANJI", "integer", 25},
    {"VK_ESCAPE", "integer", 27},
    {"VK_CONVERT", "integer", 28},
    {"VK_NONCONVERT", "integer", 29},
    {"VK_ACCEPT", "integer", 30},
    {"VK_MODECHANGE", "integer", 31},
    {"VK_SPACE", "integer", 32},
    {"VK_PRIOR", "integer", 33},
    {"VK_NEXT", "integer", 34},
    {"VK_END", "integer", 35},
    {"VK_HOME", "integer", 36},
    {"VK_LEFT", "integer", 37},
    {"VK_UP", "integer", 38},
    {"VK_RIGHT", "integer", 39},
    {"VK_DOWN", "integer", 40},
    {"VK_SELECT", "integer", 41},
    {"VK_PRINT", "integer", 42},
    {"VK_EXECUTE", "integer", 43},
    {"VK_SNAPSHOT", "integer", 44},
    {"VK_INSERT", "integer", 45},
    {"VK_DELETE", "integer", 46},
    {"VK_HELP", "integer", 47},
    {"VK_LWIN", "integer", 91},
    {"VK_RWIN", "integer", 92},
    {"VK_APPS", "integer", 93},
    {"VK_SLEEP", "integer", 95},
    {"VK_NUMPAD0", "integer", 96},
    {"VK_NUMPAD1", "integer", 97},
    {"VK_NUMPAD2", "integer", 98},
    {"VK_NUMPAD3", "integer", 99},
    {"VK_NUMPAD4", "integer", 100},
    {"VK_NUMPAD5", "integer", 101},
    {"VK_NUMPAD6", "integer", 102},
    {"VK_NUMPAD7", "integer", 103},
    {"VK_NUMPAD8", "integer", 104},
    {"VK_NUMPAD9", "integer", 105},
    {"VK_MULTIPLY", "integer", 106},
    {"VK_ADD", "integer", 107},
    {"VK_SEPARATOR", "integer", 108},
    {"VK_SUBTRACT", "integer", 109},
    {"VK_DECIMAL", "integer", 110},
    {"VK_DIVIDE", "integer", 111},
    {"VK_F1", "integer", 112},
    {"VK_F2", "integer", 113},
    {"VK_F3", "integer", 114},
    {"VK_F4", "integer", 115},
    {"VK_F5", "integer", 116},
    {"VK_F6", "integer", 117},
    {"VK_F7", "integer", 118},
    {"VK_F8", "integer", 119},
    {"VK_F9", "integer", 120},
    {"VK_F10", "integer", 121},
    {"VK_F11", "integer", 122},
    {"VK_F12", "integer", 123},
    {"VK_F13", "integer", 124},
    {"VK_F14", "integer", 125},
    {"VK_F15", "integer", 126},
    {"VK_F16", "integer", 127},
    {"VK_F17", "integer", 128},
    {"VK_F18", "integer", 129},
    {"VK_F19", "integer", 130},
    {"VK_F20", "integer", 131},
    {"VK_F21", "integer", 132},
    {"VK_F22", "integer", 133},
    {"VK_F23", "integer", 134},
    {"VK_F24", "integer", 135},
    {"VK_NUMLOCK", "integer", 144},
    {"VK_SCROLL", "integer", 145},
    {"VK_OEM_NEC_EQUAL", "integer", 146},
    {"VK_OEM_FJ_JISHO", "integer", 146},
    {"VK_OEM_FJ_MASSHOU", "integer", 147},
    {"VK_OEM_FJ_TOUROKU", "integer", 148},
    {"VK_OEM_FJ_LOYA", "integer", 149},
    {"VK_OEM_FJ_ROYA", "integer", 150},
    {"VK_LSHIFT", "integer", 160},
    {"VK_RSHIFT", "integer", 161},
    {"VK_LCONTROL", "integer", 162},
    {"VK_RCONTROL", "integer", 163},
    {"VK_LMENU", "integer", 164},
    {"VK_RMENU", "integer", 165},
    // window, keyboard-event and message-box codes
    {"NULL", "integer", 0},
    {"SW_HIDE", "integer", 0},
    {"SW_SHOWNORMAL", "integer", 1},
    {"SW_NORMAL", "integer", 1},
    {"SW_SHOWMINIMIZED", "integer", 2},
    {"SW_SHOWMAXIMIZED", "integer", 3},
    {"SW_MAXIMIZE", "integer", 3},
    {"SW_SHOWNOACTIVATE", "integer", 4},
    {"SW_SHOW", "integer", 5},
    {"SW_MINIMIZE", "integer", 6},
    {"SW_SHOWMINNOACTIVE", "integer", 7},
    {"SW_SHOWNA", "integer", 8},
    {"SW_RESTORE", "integer", 9},
    {"SW_SHOWDEFAULT", "integer", 10},
    {"SW_FORCEMINIMIZE", "integer", 11},
    {"SW_MAX", "integer", 11},
    {"KEYEVENTF_KEYUP", "integer", 2},
    {"KEYEVENTF_KEYPRESSED", "integer", 0},
    {"KEYEVENTF_EXTENDEDKEY", "integer", 1},
    {"MB_OK", "integer", 0},
    {"MB_OKCANCEL", "integer", 1},
    {"MB_ABORTRETRYIGNORE", "integer", 2},
    {"MB_YESNOCANCEL", "integer", 3},
    {"MB_YESNO", "integer", 4},
    {"MB_RETRYCANCEL", "integer", 5},
    {"MB_CANCELTRYCONTINUE", "integer", 6},
    {"MB_ICONHAND", "integer", 0x10},
    {"MB_ICONQUESTION", "integer", 0x20},
    {"MB_ICONEXCLAMATION", "integer", 0x30},
    {"MB_ICONASTERISK", "integer", 0x40},
    {"MB_APPLMODAL", "integer", 0},
    {"MB_SYSTEMMODAL", "integer", 0x1000},
    {"MB_TASKMODAL", "integer", 0x2000},
    {"MB_NOFOCUS", "integer", 0x8000},
    {"MB_SETFOREGROUND", "integer", 0x10000},
    {"MB_DEFAULT_DESKTOP_ONLY", "integer", 0x20000},
    {"MB_TYPEMASK", "integer", 0xF},
    {"MB_ICONMASK", "integer", 0xF0},
    {"MB_DEFMASK", "integer", 0xF00},
    {"MB_MODEMASK", "integer", 0x3000},
    {"MB_MISCMASK", "integer", 0xC000},
    {"MODE_ASYNC", "integer", 0},
    {"MODE_SYNC", "integer", 1},
    // mouse
    {"MOUSEEVENTF_MOVE", "integer", 0x1},
    {"MOUSEEVENTF_LEFTDOWN", "integer", 0x2},
    {"MOUSEEVENTF_LEFTUP", "integer", 0x4},
    {"MOUSEEVENTF_RIGHTDOWN", "integer", 0x8},
    {"MOUSEEVENTF_RIGHTUP", "integer", 0x10},
    {"MOUSEEVENTF_MIDDLEDOWN", "integer", 0x20},
    {"MOUSEEVENTF_MIDDLEUP", "integer", 0x40},
    {"MOUSEEVENTF_XDOWN", "integer", 0x80},
    {"MOUSEEVENTF_XUP", "integer", 0x100},
    {"MOUSEEVENTF_WHEEL", "integer", 0x800},
    {"MOUSEEVENTF_VIRTUALDESK", "integer", 0x4000},
    {"MOUSEEVENTF_ABSOLUTE", "integer", 0x8000},
    {"WM_MOUSEMOVE", "integer", 0x200},
    {"WM_LBUTTONDOWN", "integer", 0x201},
    {"WM_LBUTTONUP", "integer", 0x202},
    {"WM_LBUTTONDBLCLK", "integer", 0x203},
    {"WM_RBUTTONDOWN", "integer", 0x204},
    {"WM_RBUTTONUP", "integer", 0x205},
    {"WM_RBUTTONDBLCLK", "integer", 0x206},
    {"WM_MBUTTONDOWN", "integer", 0x207},
    {"WM_MBUTTONUP", "integer", 0x208},
    {"WM_MBUTTONDBLCLK", "integer", 0x209},
    {"WM_MOUSEWHEEL", "integer", 0x20A},
    // events
    {"EVENT_FILLOPENDLG_CALLBACK", "float", 7},
    {"EVENT_MAIN_WINDOW_MOVED", "float", 8},
    {"EVENT_MAIN_WINDOW_SIZED", "float", 9},
    {"MONITOR_1", "float", 11},
    {"MONITOR_2", "float", 12},
    {"MONITOR_3", "float", 13},
    {"MONITOR_4", "float", 14},
    {"MONITOR_5", "float", 15},
    {"MONITOR_6", "float", 16},
    {"MONITOR_7", "float", 17},
    {"MONITOR_8", "float", 18},
    {"MONITOR_PIXEL", "float", 19},
    {"EVENT_USER", "float", 100},
    {"TEXT_CHANGED", "float", 4},
    {"TEXT_COMMON", "float", 5},
    {"TEXT_DIFFERENT", "float", 6},
    {"TEXT_LIKE", "float", 7},
};

// Globals that are no constants: the standard library's and the engine's own.
const char *const OtherGlobals =
    "_G _VERSION assert collectgarbage dofile error getmetatable ipairs load loadfile next pairs pcall"
    " print rawequal rawget rawlen rawset require select setmetatable tonumber tostring type xpcall"
    " package coroutine table io os string math utf8 debug"
    " sys keyboard mouse window app usb event RGB RECT prt clear cls _main";

// Builds a Lua table constructor from Numbers, because the script can't see C++ data. The row for
// VK_TAB becomes {'VK_TAB','integer',9}, and the script reads it back as e[1], e[2] and e[3].
std::string ExpectedTable() {
    std::string t = "{";
    for (const auto &e : Numbers)
        t += std::string("{'") + e.name + "','" + e.type + "'," + std::to_string(e.value) + "},";
    // The last row leaves a comma before the closing brace, which Lua accepts, so the loop needs
    // no special case for it.
    return t + "}";
}

}  // namespace

using Constants = LibTest;

// Checks in both directions: every expected row is looked up in the globals, then every global is
// looked up among the known names. Lines starting with "bad" or "extra" are printed only for a
// mismatch, so equality with the short summary proves that there was none, and a failure shows the
// offending names. The leading 183 is #expected, the number of rows in Numbers, and must change
// when a row is added or removed. A new global that isn't a constant belongs in OtherGlobals
// instead.
TEST_F(Constants, EveryNameWithItsSubtypeAndValueAndNoOther) {
    // The state's own names: MAIN_*, APPn_* and the table's; anything else is reported.
    std::string script = "local expected = " + ExpectedTable() + " local known = {} for name in ('" + OtherGlobals +
                         "'):gmatch('%S+') do known[name] = true end"
                         " for n = 1, 4 do for _, k in ipairs({'HWND', 'ENABLE', 'PATH', 'CONFIGPATH'}) do"
                         "   known['APP' .. n .. '_' .. k] = true end end"
                         " known.MAIN_HWND = true known.MAIN_PATH = true"
                         " for _, e in ipairs(expected) do"
                         "   local v = G[e[1]] known[e[1]] = true"
                         "   if math.type(v) ~= e[2] or v ~= e[3] then print('bad ', e[1], ' ', tostring(v), '\\n') end"
                         " end"
                         " for name in pairs(G) do if not known[name] then print('extra ', name, '\\n') end end"
                         " print('{,}', #expected, math.type(MAIN_HWND), type(MAIN_PATH),"
                         "   math.type(APP3_HWND), type(APP3_ENABLE), type(APP3_PATH), type(APP3_CONFIGPATH))";
    // G: the globals as the chunk's top level sees them, before _main adds nothing.
    EXPECT_EQ(Output("local G = _G " + script), "183,float,string,float,boolean,string,string");
}

// The same constant is passed twice, so a difference in the output can come only from its position
// among the arguments, not from its value.
TEST_F(Constants, PrintShowsAFloatConstantAsLuaDoesFirstAndInGeneralNotationAfter) {
    // Without a separator pattern the arguments run together: "11.0", then "11", then the integer
    // "5".
    EXPECT_EQ(Output("print(MONITOR_1, MONITOR_1, SW_SHOW)"), "11.0115");
}

// Fills the application slots, starts a run, changes a slot while the script waits, and expects
// the old value throughout that run and the new one in the next. The script is held in a polling
// loop so that the change surely falls inside the run.
TEST_F(Constants, ProgramValuesAreReadWhenTheRunStarts) {
    wchar_t module[MAX_PATH];
    GetModuleFileNameW(nullptr, module, MAX_PATH);
    std::wstring folder(module);
    // Keeps the last backslash: for C:\t\a.exe it is found at index 4, and a length of 5 leaves
    // C:\t\.
    folder.resize(folder.rfind(L'\\') + 1);
    // Twice MAX_PATH, since a double-byte code page can need two bytes for one UTF-16 unit.
    char folderAnsi[MAX_PATH * 2];
    // The length of -1 converts the terminator as well, so n counts it and folderAnsi can be used
    // as a C string.
    int n = WideCharToMultiByte(CP_ACP, 0, folder.c_str(), -1, folderAnsi, sizeof folderAnsi, nullptr, nullptr);
    // 0 means that the conversion failed and 1 that the folder was empty; the latter also keeps
    // folder.back() below valid.
    ASSERT_GT(n, 1);

    EnterCriticalSection(&AppSlotsLock);
    // The two Chinese characters become the four bytes B9 A4 BE DF in code page 936, which the
    // expected output spells out. The "%d" would be altered if the path were ever used as a format
    // string.
    AppSlots[0].exePath = L"C:\\\u5DE5\u5177\\100%d.exe";  // "%" stays as it is
    AppSlots[0].configPath = L"C:\\cfg.ini";
    AppSlots[0].enabled = TRUE;
    // The second slot is emptied explicitly, so the expected blanks don't depend on what the slots
    // held before.
    AppSlots[1].exePath.clear();
    AppSlots[1].configPath.clear();
    AppSlots[1].enabled = FALSE;
    LeaveCriticalSection(&AppSlotsLock);

    // The script polls this window with message 0x8006 and goes on once the answer is not 0. It is
    // declared before the run, so it is destroyed after it.
    GoWindow go;
    // APP1_PATH is read once before the wait and again after it; both must show the path that was
    // set before the start.
    HostRun run = host.Start(
        Script("local before = APP1_PATH"
               " while sys.SendMessage(" +
               go.Handle() +
               ", 0x8006, 0, 0) == 0 do sys.Sleep(5) end"
               " print(MAIN_HWND == " +
               std::to_string((long long)(LONG_PTR)host.window()) +
               ", MAIN_PATH, '|',"
               " before, '|', APP1_PATH, '|', APP1_CONFIGPATH, '|', APP1_ENABLE, APP2_ENABLE, '|', APP2_PATH, '|',"
               " APP2_CONFIGPATH, '|', APP1_HWND)"));
    // A change made during the run shows only in the next run.
    ASSERT_TRUE(PumpUntil([&] { return go.polls > 0; }, 10000));
    // A counted poll proves that the script has already stored "before" and reached its loop, so
    // this change comes after the run has read its values.
    EnterCriticalSection(&AppSlotsLock);
    AppSlots[0].exePath = L"D:\\new.exe";
    LeaveCriticalSection(&AppSlotsLock);
    // Set only after the slot has changed. Otherwise the script could leave its loop and read
    // APP1_PATH too early, and the test would pass without proving anything.
    go.value = 1;
    ASSERT_TRUE(run.Wait());
    // Drops what the console shows after the script's own output; if no such line is found, the
    // whole text is kept.
    std::string out = host.console.substr(0, host.console.find("\r\n---"));
    // In order: "1" for the matching window handle, the program's folder, the path before and
    // after the wait, and the configuration path. Then "10" is APP1_ENABLE true and APP2_ENABLE
    // false, followed by two empty fields for the second slot and 0 for APP1_HWND.
    EXPECT_EQ(out, std::string("1") + folderAnsi +
                       "|C:\\\xB9\xA4\xBE\xDF\\100%d.exe|C:\\\xB9\xA4\xBE\xDF\\100%d.exe|"
                       "C:\\cfg.ini|10|||0");
    EXPECT_EQ(folder.back(), L'\\');
    // A fresh run picks up the path that the earlier one did not see.
    EXPECT_EQ(Output("print(APP1_PATH)"), "D:\\new.exe");
}
