// The event dispatch of the main dialog: WM_SCRIPT_EVENT goes to the script's callback
// while the run is Running (the engine's dispatch, engine/state_calls.h, does the rest).
#include "shell/ids.h"
#include "shell/main_dlg.h"
#include "shell/run_control.h"
#include "ui/controls.h"

// Running: Run disabled, and not (Pause disabled and Resume enabled).
static bool RunIsRunning(HWND toolbar) {
    if (ui::IsToolButtonEnabled(toolbar, ID_TB_RUN))
        return false;
    return ui::IsToolButtonEnabled(toolbar, ID_TB_PAUSE) || !ui::IsToolButtonEnabled(toolbar, ID_TB_RESUME);
}

LRESULT CMainDlg::OnScriptEvent(WPARAM wp, LPARAM lp) {
    HandleScriptEventMessage(wp, lp, RunIsRunning(toolBar));
    return 0;
}
