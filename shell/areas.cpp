// Start-up and end of the other areas, called by the application object.
#include "shell/areas.h"

#include "engine/engine_libraries.h"
#include "engine/shared.h"

void InstallScriptAreas() {
    InstallEngineLibraries();
    // The desktop libraries (InstallAutomationLibraries) and the bridge's library are
    // installed here once those areas exist.
}

void RegisterDeviceNotifications(HWND) {
    // The bridge registers for HID device-interface notifications here.
}

int AttachDevicesAtStartup(HWND) {
    // The bridge's attach goes here; without it no bridge is attached.
    return 0;
}

void EndRunAfterMainDialog() {
    if (EndFillOpenDlgThreadHook)
        EndFillOpenDlgThreadHook();
    if (CancelSyncCallBackTimerHook)
        CancelSyncCallBackTimerHook();
    for (auto &flag : MonitorRunFlags)
        flag = false;
    for (int i = 0; i < 9; ++i) {
        if (MonitorExitEvents[i])
            SetEvent(MonitorExitEvents[i]);
        if (MonitorStartedEvents[i])
            SetEvent(MonitorStartedEvents[i]);
    }
}
