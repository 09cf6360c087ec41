// Run control of the main dialog: the run state the toolbar shows, the script thread,
// Run, Pause, Resume, Stop, the user flag, and the messages a run sends back.
#pragma once
#include <windows.h>

#include "engine/state_calls.h"

// Sent by a run's script thread when its run is over (wParam: the run's request). The
// GUI thread finishes the run only when that request is still the current one and was
// not stopped, so a stopped run's thread never touches a later run.
constexpr UINT WM_RUN_FINISHED = WM_APP + 1;

// What the toolbar shows; no variable holds it.
enum class ScriptRunState { Idle, Running, Paused };
void SetScriptRunState(HWND toolbar, ScriptRunState state);
// Read back from the buttons, as the handlers read them.
ScriptRunState GetScriptRunState(HWND toolbar);

// States of stopped runs whose threads have not been seen ending yet (for tests).
size_t AbandonedStateCount();
