// Start-up and end of the other areas, called by the application object.
#include "shell/areas.h"

#include "automation/automation.h"
#include "bridge/bridge_board.h"
#include "bridge/usb_library.h"
#include "engine/engine_libraries.h"
#include "engine/run_workers.h"
#include "engine/script_state.h"

void InstallScriptAreas() {
    InitScriptGlobals();
    InstallEngineLibraries();
    InstallAutomationLibraries();
    InstallUsbLibrary();
}

void RemoveScriptAreas() { DestroyScriptGlobals(); }

void RegisterDeviceNotifications(HWND mainDialog) { RegisterBridgeNotification(mainDialog); }

int AttachDevicesAtStartup(HWND mainDialog) { return AttachBridgeAtStartup(mainDialog); }

LRESULT DeviceChanged(HWND mainDialog, WPARAM eventType, LPARAM eventData) {
    return OnBridgeDeviceChange(mainDialog, eventType, eventData);
}

void EndRunAfterMainDialog() {
    StopRunWorkers(MonitorFlagsToClear::AllMonitors);
    SetAllMonitorEvents();
    // Their threads end within a polling period, or a bounded message to a dialog.
    EndDesktopWorkers(30000);
}
