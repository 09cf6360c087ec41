// The one place where the program starts the other areas: their script libraries,
// their hooks and the bridge's attach. Each area adds its call here when it lands.
#pragma once
#include <windows.h>

// Creates the script globals and installs every area's script libraries and hooks.
// Called once at start-up, after the locks exist and before the main dialog.
void InstallScriptAreas();
// The engine's globals at program exit, once no other thread uses them.
void RemoveScriptAreas();
// Registers the main dialog for device-interface notifications.
void RegisterDeviceNotifications(HWND mainDialog);
// Attaches a bridge at start-up, reporting to the console; 1 when one was attached.
int AttachDevicesAtStartup(HWND mainDialog);
// The main dialog's WM_DEVICECHANGE.
LRESULT DeviceChanged(HWND mainDialog, WPARAM eventType, LPARAM eventData);
// Ends a run that may still be under way once the main dialog has ended, as Stop
// does but without calling the script: the filler, the one-shot timer, the monitors.
void EndRunAfterMainDialog();
