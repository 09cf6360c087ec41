// Creation and teardown of the script state of a run, and the engine's globals.
#include "engine/script_state.h"

#include "engine/callback_slots.h"
#include "engine/constants.h"
#include "engine/run_gate.h"
#include "engine/run_workers.h"
#include "engine/runner.h"
#include "engine/script_libraries.h"
#include "engine/script_locks.h"
#include "engine/state_memory.h"
#include "engine/state_lock.h"
#include "engine/stdlib_guards.h"
#include "engine/sys_library.h"

#include <cstdio>
#include <cstdlib>
#include <new>

extern "C" {
#include "lauxlib.h"
#include "lua.h"
#include "lualib.h"
}

lua_State *volatile ScriptState = nullptr;

void OpenStandardLibraries(lua_State *L) {
    static const luaL_Reg libraries[] = {
        {"_G", luaopen_base},
        {LUA_LOADLIBNAME, luaopen_package},
        {LUA_COLIBNAME, luaopen_coroutine},
        {LUA_TABLIBNAME, luaopen_table},
        {LUA_IOLIBNAME, luaopen_io},
        {LUA_OSLIBNAME, luaopen_os},
        {LUA_STRLIBNAME, luaopen_string},
        {LUA_MATHLIBNAME, luaopen_math},
        {LUA_UTF8LIBNAME, luaopen_utf8},
        {LUA_DBLIBNAME, luaopen_debug},
    };
    for (const luaL_Reg &lib : libraries) {
        luaL_requiref(L, lib.name, lib.func, 1);
        lua_pop(L, 1);
    }
}

static void RegisterGlobalFunctions(lua_State *L) {
    const luaL_Reg globals[] = {{"RGB", GlobalRGB},       {"RECT", GlobalRECT},     {"prt", SysDebugPrint},
                                {"print", SysDebugPrint}, {"clear", SysDebugClear}, {"cls", SysDebugClear}};
    for (const luaL_Reg &g : globals) {
        lua_pushcfunction(L, g.func);
        lua_setglobal(L, g.name);
    }
}

static void RegisterLibraryTables(lua_State *L) {
    for (int i = 0; i < LIB_COUNT; ++i) {
        if (lua_getglobal(L, ScriptLibraryNames[i]) == LUA_TNIL) {
            lua_pop(L, 1);
            lua_createtable(L, 0, 0);
        }
        if (const luaL_Reg *functions = ScriptLibraryFunctions[i])
            luaL_setfuncs(L, functions, 0);
        lua_setglobal(L, ScriptLibraryNames[i]);
    }
}

static int Panic(lua_State *L) {
    const char *message = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "error object is not a string";
    fprintf(stderr, "PANIC: unprotected error in call to Lua API (%s)\n", message);
    fflush(stderr);
    return 0;  // Lua ends the process
}

lua_State *CreateScriptState() {
    lua_State *L = NewScriptLuaState();
    if (!L)
        return nullptr;
    lua_atpanic(L, Panic);
    if (!StateLockExists(L)) {
        lua_close(L);
        return nullptr;
    }
    lua_sethook(L, ScriptLineHook, 0, RunGateInstructionCount);  // armed when wanted (state_lock.cpp)

    // A Stop that came before this point found no state to abandon: then the state is
    // never published but closed here, and the thread ends. Closing it under ScriptLock
    // is safe, since a state that has run no code has no finalizers. The gate is attached
    // only once the state is published, so that no stop can end the thread before.
    // Whatever the last run left behind (a slot or a timer set by its OnEventStopProgram
    // or its finalizers, a worker they started) is ended before this run begins.
    ScriptRunRequest *request = CurrentScriptRunRequest();
    EnterCriticalSection(&ScriptLock);
    bool stopped = request && GetScriptRunRequest(request) == RUN_STOP;
    if (stopped) {
        lua_close(L);
    } else {
        StopRunWorkers(MonitorFlagsToClear::AllMonitors);  // a worker left over from an earlier run ends now
        ScriptState = L;
        AttachRunGate(L, request);
    }
    LeaveCriticalSection(&ScriptLock);
    if (stopped) {
        PassRunGate();  // ends the thread
        return nullptr;
    }

    OpenStandardLibraries(L);
    GuardStandardLibraries(L);
    lua_pushnumber(L, 0.0);
    lua_setglobal(L, "APP1_STRING");
    RegisterStateConstants(L);
    RegisterKeyConstants(L);
    RegisterWindowConstants(L);
    RegisterMouseConstants(L);
    RegisterEventConstants(L);
    RegisterGlobalFunctions(L);
    RegisterLibraryTables(L);
    // The script starts from a collected state: the collector's pace then follows what the
    // script itself keeps, not where the building of the state left a cycle (a script that
    // builds many strings at once ran some 20% slower without this).
    lua_gc(L, LUA_GCCOLLECT, 0);
    return L;
}

// Everything the run shares with other threads is reset under ScriptLock, and the state
// leaves ScriptState there; the state is closed only after ScriptLock is released. Its
// finalizers may print, and a print waits for the GUI thread, which may itself be
// waiting for ScriptLock to dispatch an event: closing under ScriptLock could hang. Once
// unpublished, no other thread can reach the state.
void ShutdownScriptState(lua_State *L) {
    MarkStateClosing(L);
    EnterCriticalSection(&ScriptLock);
    if (ScriptState != L) {  // abandoned by Stop; a later run may own the globals now
        LeaveCriticalSection(&ScriptLock);
        ReleaseStateLockPark(L);
        return;
    }
    StopRunWorkers(MonitorFlagsToClear::TextMonitors);  // the pixel monitor's flag is the script thread's to clear
    ScriptState = nullptr;
    SetAllMonitorEvents();
    LeaveCriticalSection(&ScriptLock);
    lua_close(L);
}

void LockScriptState() { EnterStateLock(ScriptState); }
void UnlockScriptState() { LeaveStateLock(ScriptState); }

// Runs before ScriptLock and the other locks exist: touches plain data only.
void InitScriptGlobals() {
    CurrentScriptLine = 0;
    BreakpointLines.clear();
    for (int i = 0; i < 8; ++i)
        MonitorRunFlags[i] = true;
    MonitorRunFlags[8] = false;
    ClearEventCallbacks();
}

void DestroyScriptGlobals() {
    for (int i = 0; i < 8; ++i)
        MonitorRunFlags[i] = false;
}

// A stopped script thread ends at its next safe point, but before it it may still run
// its line hook once (the breakpoint list under its lock); one stuck in a library call
// that never returns lives until the process ends. So the list and the locks go only
// once no script thread is left; otherwise they stay for the process's end.
bool ReleaseScriptEngine(DWORD waitMs) {
    if (!WaitForScriptThreads(waitMs))
        return false;
    EnterCriticalSection(&BreakpointLinesLock);
    std::vector<int>().swap(BreakpointLines);
    LeaveCriticalSection(&BreakpointLinesLock);
    DeleteScriptLocks();
    return true;
}
