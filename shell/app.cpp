// The application object's start-up and end.
#include <winsock2.h>

#include "shell/app.h"

#include "automation/automation.h"
#include "bridge/usb_library.h"
#include "engine/engine_libraries.h"
#include "engine/run_workers.h"
#include "engine/script_locks.h"
#include "engine/script_state.h"
#include "shell/ids.h"
#include "shell/main_dlg.h"
#include "ui/controls.h"
#include "ui/prompt.h"
#include "ui/window.h"

CScriptApp theApp;

// How long the end of the program waits for stopped script threads to reach their gate.
constexpr DWORD ScriptThreadsExitWaitMs = 3000;

void InstallScriptAreas() {
    InitScriptGlobals();
    InstallEngineLibraries();
    InstallAutomationLibraries();
    InstallUsbLibrary();
}

void EndRunAfterMainDialog() {
    StopRunWorkers(MonitorFlagsToClear::AllMonitors);
    SetAllMonitorEvents();
    // Their threads end within a polling period, or a bounded message to a dialog.
    EndDesktopWorkers(30000);
}

BOOL CScriptApp::InitInstance() {
    ui::InitCommonControlsAll();
    WSADATA wsa;
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) {
        wchar_t text[128] = {};
        LoadStringW(ui::Instance(), IDS_SOCKETS_INIT_FAILED, text, 128);
        ui::AskMessage(nullptr, text, ui::AppName(), MB_OK);
        return FALSE;
    }
    CreateScriptLocks();
    InstallScriptAreas();

    {
        CMainDlg dialog;
        dialog.DoModal(nullptr);
        EndRunAfterMainDialog();
    }
    return FALSE;
}

int CScriptApp::ExitInstance() {
    // Monitor and timer threads hold their lock for their whole life, and the script
    // thread holds ScriptLock while it ends its run: taking each lock once waits for
    // them to be done with it. The script threads, told to stop when the dialog ended,
    // are waited for a while; one that stays (stuck in a library call) keeps the locks.
    EnterCriticalSection(&ScriptLock);
    LeaveCriticalSection(&ScriptLock);
    for (auto &cs : WorkerThreadLocks) {
        EnterCriticalSection(&cs);
        LeaveCriticalSection(&cs);
    }
    DestroyScriptGlobals();
    ReleaseScriptEngine(ScriptThreadsExitWaitMs);
    WSACleanup();
    return 0;
}
