// One run of a script, the line hook, and the rewriting of error positions.
#include "engine/runner.h"

#include "engine/console_output.h"
#include "engine/fixed_texts.h"
#include "engine/main_window.h"
#include "engine/number_format.h"
#include "engine/run_gate.h"
#include "engine/script_locks.h"
#include "engine/script_state.h"
#include "engine/state_calls.h"
#include "engine/state_hooks.h"
#include "engine/state_lock.h"
#include "ui/clock.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <iterator>
#include <cstring>

extern "C" {
#include "lauxlib.h"
}

volatile LONG CurrentScriptLine = 0;
std::vector<int> BreakpointLines;
CRITICAL_SECTION BreakpointLinesLock;

std::string RewriteErrorPosition(const std::string &message) {
    size_t open = message.find('['), close = message.find(']');
    if (open == std::string::npos || close == std::string::npos)
        return message;
    std::string text = message;
    text.erase(open, close + 2);
    return "Line " + text;
}

// An error message longer than this is shown by its first part and its size: the console
// would take tens of seconds over a text of hundreds of megabytes, the program not
// answering meanwhile, and nobody reads that much of one.
constexpr size_t ShownErrorBytes = size_t(1) << 20;

// The length of s's first part of at most `most` bytes that ends between two characters
// of code page 936 (a lead byte, 0x81 and above, and the byte after it are one).
static size_t WholeCharacters(const char *s, size_t most) {
    size_t length = 0;
    for (;;) {
        size_t next = length + (static_cast<unsigned char>(s[length]) >= 0x81 ? 2 : 1);
        if (next > most)
            return length;
        length = next;
    }
}

std::string ScriptErrorText(lua_State *L, int index) {
    switch (lua_type(L, index)) {
    case LUA_TSTRING: {
        size_t len = 0;
        const char *s = lua_tolstring(L, index, &len);  // a string is not converted: no allocation
        if (len <= ShownErrorBytes)
            return std::string(s, len);
        return std::string(s, WholeCharacters(s, ShownErrorBytes)) + "\r\n... (" + std::to_string(len) +
               " bytes in all)";
    }
    case LUA_TNUMBER: {  // Lua's own text for a number, without asking Lua to make it
        char text[64];
        if (lua_isinteger(L, index))
            snprintf(text, sizeof text, LUA_INTEGER_FMT, (LUAI_UACINT)lua_tointeger(L, index));
        else {
            snprintf(text, sizeof text, LUA_NUMBER_FMT, (LUAI_UACNUMBER)lua_tonumber(L, index));
            if (text[strspn(text, "-0123456789")] == '\0')
                strcat(text, ".0");  // looks like an integer: Lua adds ".0"
        }
        return text;
    }
    }
    return std::string();
}

int PushRawGlobal(lua_State *L, const char *name) {
    if (lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS) != LUA_TTABLE) {
        lua_pop(L, 1);
        lua_pushnil(L);
        return LUA_TNIL;
    }
    lua_pushstring(L, name);
    int type = lua_rawget(L, -2);
    lua_remove(L, -2);
    return type;
}

// The globals the run reads, by number: GetGlobalRaw takes the number, not a pointer, as
// a script can reach its frame (a finalizer that one of its allocations runs, through
// debug.getinfo) and call it with arguments of its own.
enum RunGlobal { PRE_RUN, MAIN };
static const char *const RunGlobalNames[] = {"OnEventPreRunProgram", "_main"};

static int GetGlobalRaw(lua_State *L) {
    auto which = reinterpret_cast<uintptr_t>(lua_touserdata(L, 1));
    if (lua_type(L, 1) != LUA_TLIGHTUSERDATA || which > MAIN)
        return luaL_argerror(L, 1, "not a global of the run");
    if (PushRawGlobal(L, RunGlobalNames[which]) == LUA_TNIL && which == MAIN) {
        int type = lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
        if (type != LUA_TTABLE)  // a script replaced them (debug.getregistry()[2] = ...)
            return luaL_error(L, "the table of globals has been replaced by a %s value", lua_typename(L, type));
        lua_pop(L, 1);
    }
    return 1;
}

// Pushes a global of the run inside a protected call: LUA_OK with the value on top (nil
// for a missing one), or an error status with the error object on top. Globals that are
// no table hold no OnEventPreRunProgram, and are an error for _main. The caller has made
// room for two values.
static int PushGlobalRaw(lua_State *L, RunGlobal which) {
    lua_pushcfunction(L, GetGlobalRaw);
    lua_pushlightuserdata(L, reinterpret_cast<void *>(static_cast<uintptr_t>(which)));
    return lua_pcall(L, 1, 1, 0);
}

// Set while the line hook sends WM_SCRIPT_BREAK: the pause it causes keeps the line.
static volatile LONG BreakLineSent = 0;

// A bit for each line that may carry a breakpoint (lines past the map: one bit for all),
// so that the hook looks at the list under its lock only on such a line. Rebuilt at each
// change of the list, word by word: a line listed before and after keeps its bit.
constexpr int BreakpointMapLines = 1 << 16;
static std::atomic<unsigned long long> BreakpointMap[BreakpointMapLines / 64 + 1];

static bool MayBreakAt(int line) {
    unsigned bit = line > 0 && line < BreakpointMapLines ? static_cast<unsigned>(line) : BreakpointMapLines;
    return (BreakpointMap[bit / 64].load(std::memory_order_relaxed) >> (bit % 64)) & 1;
}

void ScriptLineHook(lua_State *L, lua_Debug *ar) {
    if (ar->event == LUA_HOOKCOUNT) {
        StateLockGiven given(L);
        ScriptCountEvent(L);  // may unwind a stopped call or an exiting run
        RefreshStateHook(L);  // armed for a moment, or traced: as the state wants it now
        return;
    }
    if (ar->event != LUA_HOOKLINE || !LineEventsTracedHere(L))
        return;
    int line = ar->currentline;
    CurrentScriptLine = line;
    if (!MayBreakAt(line))
        return;
    EnterCriticalSection(&BreakpointLinesLock);
    bool hit = std::find(BreakpointLines.begin(), BreakpointLines.end(), line) != BreakpointLines.end();
    LeaveCriticalSection(&BreakpointLinesLock);
    if (hit) {
        StateLockGiven given(L);
        InterlockedIncrement(&BreakLineSent);
        SendToScriptWindow(WM_SCRIPT_BREAK, 0, 0);
        InterlockedDecrement(&BreakLineSent);
    }
}

// Rebuilds the map from the list; true when the list holds a line.
static bool MapBreakpoints() {
    static unsigned long long words[BreakpointMapLines / 64 + 1];  // used under BreakpointLinesLock
    bool any = false;
    EnterCriticalSection(&BreakpointLinesLock);
    std::fill(std::begin(words), std::end(words), 0ULL);
    for (int line : BreakpointLines) {
        if (line <= 0)
            continue;
        any = true;
        unsigned bit = line < BreakpointMapLines ? static_cast<unsigned>(line) : BreakpointMapLines;
        words[bit / 64] |= 1ULL << (bit % 64);
    }
    for (size_t i = 0; i < std::size(words); ++i)
        if (BreakpointMap[i].load(std::memory_order_relaxed) != words[i])
            BreakpointMap[i].store(words[i]);
    LeaveCriticalSection(&BreakpointLinesLock);
    return any;
}

void BreakpointLinesChanged() {
    SetBreakpointsPresent(MapBreakpoints());
    EnterScriptLockOnGuiThread();
    ArmStateHooks(ScriptState);
    LeaveCriticalSection(&ScriptLock);
}

constexpr DWORD PausedLineWaitMs = 200;

void TakePausedLine() {
    if (BreakLineSent)
        return;  // the line hook has just set the breakpoint's line
    EnterScriptLockOnGuiThread();
    // A script thread inside one long library call keeps the lock: the line it was at
    // when the call began stays the current one.
    lua_State *L = ScriptState;
    if (L && EnterStateLockOnGuiThread(L, PausedLineWaitMs)) {
        if (int line = ScriptThreadLine(L))
            CurrentScriptLine = line;
        LeaveStateLock(L);
    }
    LeaveCriticalSection(&ScriptLock);
}

// The message handler of _main's call: the line of the innermost Lua function at the
// error is the run's last line. The error object goes on unchanged.
static int TakeErrorLine(lua_State *L) {
    StopMainEndWatch(L);
    lua_Debug ar;
    for (int level = 1; lua_getstack(L, level, &ar); ++level) {
        if (lua_getinfo(L, "l", &ar) && ar.currentline > 0) {
            CurrentScriptLine = ar.currentline;
            break;
        }
    }
    lua_settop(L, 1);
    return 1;
}

// Sends prefix + the rewritten text of the error object on top. No heap object of ours
// may live across a Lua call (the gate may end this thread there), so the text is built
// and released between the calls.
static void SendError(lua_State *L, const char *prefix) {
    std::string error = ScriptErrorText(L, -1);
    SendScriptOutput(prefix + RewriteErrorPosition(error));
}

static void SendReturnCode(double code, long long elapsedMs) {
    std::string line = "\r\n" + std::string(64, '-') + "\r\nReturn Code =" + FormatScriptNumber(code) +
                       FixedText::ElapsedOpen + std::to_string(elapsedMs) + FixedText::ElapsedClose + "\r\n";
    SendScriptOutput(line);
}

// After os.exit (anywhere in the run: top-level code, OnEventPreRunProgram, _main, a
// callback): the run ends as if _main had returned the exit code.
static bool EndedByExit(lua_State *L, long long elapsedMs) {
    double code = 0;
    if (!StateExiting(L, &code))
        return false;
    MarkStateClosing(L);
    SendReturnCode(code, elapsedMs);
    ShutdownScriptState(L);
    return true;
}

void RunScript(std::string text) {
    const char *source = text.c_str();
    if (std::string *kept = RunTextStorage()) {
        *kept = std::move(text);
        source = kept->c_str();
    }
    lua_State *L = CreateScriptState();
    ScriptOutputWindow = MainWindow;
    if (!L) {
        SendScriptOutput("\r\n\r\nSyntax Error:not enough memory");
        return;
    }
    ClearScriptOutput();

    int status = luaL_loadstring(L, source);
    if (status == LUA_OK)
        status = lua_pcall(L, 0, LUA_MULTRET, 0);
    if (status != LUA_OK) {
        if (EndedByExit(L, 0))
            return;
        SendError(L, "\r\n\r\nSyntax Error:");
        MarkStateClosing(L);
        ShutdownScriptState(L);
        return;
    }

    if (!lua_checkstack(L, 8))  // a chunk that returned as many values as the stack holds
        lua_settop(L, 0);
    // The run's own globals are read raw: a script's metatable on _G (a "strict" one that
    // raises for unknown names, say) is for its own code. A missing OnEventPreRunProgram
    // leaves its nil on the stack, as do the chunk's results: the return code after a
    // failed _main is read from what is left on top.
    status = PushGlobalRaw(L, PRE_RUN);
    if (status == LUA_OK && lua_type(L, -1) != LUA_TNIL)
        status = lua_pcall(L, 0, 0, 0);
    if (status != LUA_OK) {
        if (EndedByExit(L, 0))
            return;
        SendError(L, "\r\n\r\nOnEventPreRunProgram ERROR:");
        lua_pop(L, 1);
    }

    int found = PushGlobalRaw(L, MAIN);  // an error is reported as _main's own
    lua_pushcfunction(L, TakeErrorLine);
    lua_insert(L, -2);
    int handler = lua_gettop(L) - 1;
    lua_pushnumber(L, 0.0);
    lua_checkstack(L, 225);
    SetBreakpointsPresent(MapBreakpoints());
    StartMainLineEvents(L);
    WatchMainEnd(L, -2);
    long long t0 = ui::WallClockMs();
    if (found == LUA_OK) {
        status = lua_pcall(L, 1, 1, handler);
    } else {
        status = found;
        lua_pop(L, 1);  // the argument: the error object is on top
    }
    long long t1 = ui::WallClockMs();
    StopMainEndWatch(L);
    lua_remove(L, handler);
    if (EndedByExit(L, t1 - t0))
        return;
    MarkStateClosing(L);  // no script code runs from here but the finalizers
    if (status != LUA_OK) {
        SendError(L, "\r\n");
        lua_pop(L, 1);
    }
    int isNumber = 0;
    double code = lua_gettop(L) > 0 ? lua_tonumberx(L, -1, &isNumber) : 0.0;
    SendReturnCode(isNumber ? code : 0.0, t1 - t0);
    ShutdownScriptState(L);
}
