// Run control of the main dialog: the run state the toolbar shows, the script thread,
// Run, Pause, Resume, Stop, the user flag, and the messages a run sends back.
#pragma once
#include <windows.h>

struct lua_State;

// Sent by a run's script thread when its run is over (wParam: the run's request). The
// GUI thread finishes the run only when that request is still the current one and was
// not stopped, so a stopped run's thread never touches a later run.
constexpr UINT WM_RUN_FINISHED = WM_APP + 1;

// What the toolbar shows; no variable holds it.
enum class ScriptRunState { Idle, Running, Paused };
void SetScriptRunState(HWND toolbar, ScriptRunState state);
// Read back from the buttons, as the handlers read them.
ScriptRunState GetScriptRunState(HWND toolbar);

// Takes ScriptLock on the GUI thread. Other threads talk to the GUI thread with blocking
// sends, so while the lock is taken the sent messages are handled.
void EnterScriptLockOnGuiThread();

// How many calls into a script state the GUI thread has under way (run callbacks and
// event callbacks, nested ones included). An abandoned state is never closed meanwhile.
extern int GuiStateCalls;

// An event callback can find the state "inside a hook call": the script thread gives
// the lock up in its count hook. The callback is not inside that hook, so its lines are
// traced (breakpoints included) like those of a callback that comes while the script
// is in a library call: the dispatch, holding the state lock, allows hooks around the
// call and then puts the flag back. (Run callbacks keep the flag as they find it.)
int AllowHooksForCallback(lua_State *L);
void RestoreHooksAfterCallback(lua_State *L, int saved);

// States of stopped runs whose threads have not been seen ending yet (for tests).
size_t AbandonedStateCount();

// Calls the script's global function `name` with no arguments, if it is not nil, on the
// script's main Lua thread above whatever the script thread left there. The caller holds
// ScriptLock and the state lock of L. An error goes to the console as one line:
// "\r\n\r\n<name> ERROR:" and the message.
void CallRunCallback(HWND mainWindow, lua_State *L, const char *name);
