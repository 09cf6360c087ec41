// Creation and teardown of the script state of a run, and the engine's globals.
#include "engine/script_state.h"

#include "engine/constants.h"
#include "engine/run_gate.h"
#include "engine/runner.h"
#include "engine/script_libraries.h"
#include "engine/shared.h"
#include "engine/state_lock.h"
#include "engine/sys_library.h"

extern "C" {
#include "lauxlib.h"
#include "lua.h"
#include "lualib.h"
}

void OpenStandardLibraries(lua_State *L) {
    static const luaL_Reg libraries[] = {
        {"_G", luaopen_base},         {LUA_LOADLIBNAME, luaopen_package}, {LUA_COLIBNAME, luaopen_coroutine},
        {LUA_TABLIBNAME, luaopen_table}, {LUA_IOLIBNAME, luaopen_io},      {LUA_OSLIBNAME, luaopen_os},
        {LUA_STRLIBNAME, luaopen_string}, {LUA_MATHLIBNAME, luaopen_math}, {LUA_UTF8LIBNAME, luaopen_utf8},
        {LUA_DBLIBNAME, luaopen_debug},
    };
    for (const luaL_Reg &lib : libraries) {
        luaL_requiref(L, lib.name, lib.func, 1);
        lua_pop(L, 1);
    }
}

static void RegisterGlobalFunctions(lua_State *L) {
    const luaL_Reg globals[] = {{"RGB", GlobalRGB},        {"RECT", GlobalRECT},   {"prt", SysDebugPrint},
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

lua_State *CreateScriptState() {
    lua_State *L = luaL_newstate();
    if (!L)
        return nullptr;
    if (!StateLockExists(L)) {
        lua_close(L);
        return nullptr;
    }
    ScriptRunRequest *request = CurrentScriptRunRequest();
    AttachRunGate(L, request);
    lua_sethook(L, ScriptLineHook, LUA_MASKCOUNT, RunGateInstructionCount);

    // A Stop that came before this point found no state to abandon: then the state is
    // never published. Closing it under ScriptLock is safe here, since a state that has
    // run no code has no finalizers.
    EnterCriticalSection(&ScriptLock);
    bool stopped = request && GetScriptRunRequest(request) == RUN_STOP;
    if (stopped) {
        lua_close(L);
    } else {
        AdvanceWorkerRunSerial();  // a worker left over from an earlier run ends now
        ScriptState = L;
    }
    LeaveCriticalSection(&ScriptLock);
    if (stopped) {
        PassRunGate();  // ends the thread
        return nullptr;
    }

    OpenStandardLibraries(L);
    lua_pushnumber(L, 0.0);
    lua_setglobal(L, "APP1_STRING");
    RegisterStateConstants(L);
    RegisterKeyConstants(L);
    RegisterWindowConstants(L);
    RegisterMouseConstants(L);
    RegisterEventConstants(L);
    RegisterGlobalFunctions(L);
    RegisterLibraryTables(L);
    return L;
}

// Everything the run shares with other threads is reset under ScriptLock, and the state
// leaves ScriptState there; the state is closed only after ScriptLock is released. Its
// finalizers may print, and a print waits for the GUI thread, which may itself be
// waiting for ScriptLock to dispatch an event: closing under ScriptLock could hang. Once
// unpublished, no other thread can reach the state.
void ShutdownScriptState(lua_State *L) {
    EnterCriticalSection(&ScriptLock);
    if (ScriptState != L) {  // abandoned by Stop; a later run may own the globals now
        LeaveCriticalSection(&ScriptLock);
        ReleaseStateLockPark(L);
        return;
    }
    StopRunWorkers(8);  // the pixel monitor's flag is the script thread's to clear
    ScriptState = nullptr;
    SetAllMonitorEvents();
    LeaveCriticalSection(&ScriptLock);
    lua_close(L);
}

void LockScriptState() { EnterStateLock(ScriptState); }
void UnlockScriptState() { LeaveStateLock(ScriptState); }

// Runs before ScriptLock and the other locks exist: touches plain data only.
void InitScriptGlobals() {
    EnumControlErrorShown = false;
    CurrentScriptLine = 0;
    BreakpointLines.clear();
    for (int i = 0; i < 8; ++i)
        MonitorRunFlags[i] = true;
    MonitorRunFlags[8] = false;
    ClearEventCallbackTable();
}

void DestroyScriptGlobals() {
    for (int i = 0; i < 8; ++i)
        MonitorRunFlags[i] = false;
    std::vector<int>().swap(BreakpointLines);
}
