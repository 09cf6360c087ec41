// Registration of the desktop libraries in the engine's library table, and the hooks
// through which the engine and the shell reach the monitors and the filler.
#include "automation/automation.h"

#include "automation/desktop_workers.h"
#include "automation/monitor_slots.h"
#include "automation/open_dialog_filler.h"
#include "engine/event_library.h"
#include "engine/main_window.h"
#include "engine/message_texts.h"
#include "engine/run_workers.h"
#include "engine/script_libraries.h"

void InstallAutomationLibraries() {
    ScriptLibraryFunctions[LIB_KEYBOARD] = KeyboardLibrary;
    ScriptLibraryFunctions[LIB_MOUSE] = MouseLibrary;
    ScriptLibraryFunctions[LIB_WINDOW] = WindowLibrary;
    ScriptLibraryFunctions[LIB_APP] = AppLibrary;
    SetEventMonitorFunctions(EventTextChanged, EventPixelColorChanged, EventMonitorClose);
    FillOpenDlgThreadRunsHook = FillOpenDlgThreadRuns;
    EndFillOpenDlgThreadHook = EndFillOpenDlgThread;
    HoldFillOpenDlgThreadHook = HoldFillOpenDlgThread;
    ReleaseFillOpenDlgThreadHook = ReleaseFillOpenDlgThread;
}

bool EndDesktopWorkers(DWORD timeoutMs) {
    EndFillOpenDlgThread();
    WakeAllMonitors();
    if (!CloseDesktopWorkers(timeoutMs))
        return false;
    // The hits the main window never handled went with its queue; no monitor is left to
    // post another.
    if (!MainWindow)
        FreeUndeliveredPostedTexts();
    return true;
}
