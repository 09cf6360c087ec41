// One run of a script, the line hook, and the rewriting of error positions.
#include "engine/runner.h"

#include "engine/console_output.h"
#include "engine/fixed_texts.h"
#include "engine/number_format.h"
#include "engine/run_gate.h"
#include "engine/script_state.h"
#include "engine/shared.h"
#include "engine/state_lock.h"

#include <algorithm>

extern "C" {
#include "lauxlib.h"
}

std::string RewriteErrorPosition(const std::string &message) {
    size_t open = message.find('['), close = message.find(']');
    if (open == std::string::npos || close == std::string::npos)
        return message;
    std::string text = message;
    text.erase(open, close + 2);
    return "Line " + text;
}

const char *ScriptErrorText(lua_State *L, int index) {
    int type = lua_type(L, index);
    if (type != LUA_TSTRING && type != LUA_TNUMBER)
        return "";
    return lua_tostring(L, index);
}

void ScriptLineHook(lua_State *, lua_Debug *ar) {
    if (ar->event != LUA_HOOKLINE)
        return;
    int line = ar->currentline;
    CurrentScriptLine = line;
    EnterCriticalSection(&BreakpointLinesLock);
    bool hit = std::find(BreakpointLines.begin(), BreakpointLines.end(), line) != BreakpointLines.end();
    LeaveCriticalSection(&BreakpointLinesLock);
    if (hit)
        SendToScriptWindow(WM_SCRIPT_BREAK, 0, 0);
}

// Milliseconds of the wall clock.
static long long WallClockMs() {
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    ULARGE_INTEGER t;
    t.LowPart = ft.dwLowDateTime;
    t.HighPart = ft.dwHighDateTime;
    return static_cast<long long>(t.QuadPart / 10000);
}

// Sends prefix + the rewritten text of the error object on top. No heap object of ours
// may live across a Lua call (the gate may end this thread there), so the text is built
// and released between the calls.
static void SendError(lua_State *L, const char *prefix) {
    const char *error = ScriptErrorText(L, -1);
    SendScriptOutput(prefix + RewriteErrorPosition(error));
}

static void SendReturnCode(double code, long long elapsedMs) {
    std::string line = "\r\n" + std::string(64, '-') + "\r\nReturn Code =" + FormatScriptNumber(code) +
                       FixedText::ElapsedOpen + std::to_string(elapsedMs) + FixedText::ElapsedClose + "\r\n";
    SendScriptOutput(line);
}

bool RunScript(std::string text) {
    const char *source = text.c_str();
    if (std::string *kept = RunTextStorage()) {
        *kept = std::move(text);
        source = kept->c_str();
    }
    lua_State *L = CreateScriptState();
    ScriptOutputWindow = MainWindow;
    if (!L) {
        SendScriptOutput("\r\n\r\nSyntax Error:not enough memory");
        return true;
    }
    ClearScriptOutput();

    int status = luaL_loadstring(L, source);
    if (status == LUA_OK)
        status = lua_pcall(L, 0, LUA_MULTRET, 0);
    if (status != LUA_OK) {
        SendError(L, "\r\n\r\nSyntax Error:");
        ShutdownScriptState(L);
        return true;
    }

    // A missing OnEventPreRunProgram leaves its nil on the stack, as do the chunk's
    // results: the return code after a failed _main is read from what is left on top.
    if (lua_getglobal(L, "OnEventPreRunProgram") != LUA_TNIL && lua_pcall(L, 0, 0, 0) != LUA_OK) {
        SendError(L, "\r\n\r\nOnEventPreRunProgram ERROR:");
        lua_pop(L, 1);
    }

    lua_getglobal(L, "_main");
    lua_pushnumber(L, 0.0);
    lua_checkstack(L, 225);
    lua_sethook(L, ScriptLineHook, LUA_MASKCALL | LUA_MASKRET | LUA_MASKLINE | LUA_MASKCOUNT,
                RunGateInstructionCount);
    long long t0 = WallClockMs();
    status = lua_pcall(L, 1, 1, 0);
    long long t1 = WallClockMs();
    if (status != LUA_OK) {
        SendError(L, "\r\n");
        lua_pop(L, 1);
    }
    int isNumber = 0;
    double code = lua_gettop(L) > 0 ? lua_tonumberx(L, -1, &isNumber) : 0.0;
    SendReturnCode(isNumber ? code : 0.0, t1 - t0);
    ShutdownScriptState(L);
    return true;
}
