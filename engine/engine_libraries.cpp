// Installs the engine's own libraries into the registration table.
#include "engine/engine_libraries.h"

#include "engine/event_library.h"
#include "engine/run_workers.h"
#include "engine/script_libraries.h"
#include "engine/sync_timer.h"
#include "engine/sys_library.h"

void InstallEngineLibraries() {
    ScriptLibraryFunctions[LIB_SYS] = SysLibraryFunctions;
    ScriptLibraryFunctions[LIB_EVENT] = EventLibraryFunctions;
    CancelSyncCallBackTimerHook = CancelSyncCallBackTimer;
}
