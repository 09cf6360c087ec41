// Start-up and end of the other areas, called by the application object.
#include "shell/areas.h"

#include "automation/automation.h"
#include "engine/engine_libraries.h"
#include "engine/script_state.h"
#include "engine/shared.h"

void InstallScriptAreas() {
    InitScriptGlobals();
    InstallEngineLibraries();
    InstallAutomationLibraries();
    // The bridge's usb library is installed here once that area provides it.
}

void RemoveScriptAreas() { DestroyScriptGlobals(); }

void RegisterDeviceNotifications(HWND) {
    // The bridge registers for HID device-interface notifications here.
}

int AttachDevicesAtStartup(HWND) {
    // The bridge's attach goes here; without it no bridge is attached.
    return 0;
}

void EndRunAfterMainDialog() {
    StopRunWorkers(9);
    SetAllMonitorEvents();
    // Their threads end within a polling period, or a bounded message to a dialog.
    EndDesktopWorkers(30000);
}
