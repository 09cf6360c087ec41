// The program's model of the bridge board: whether a bridge is considered connected,
// the EEPROM on its bus, the current bridge's handle, the attach at start-up and the
// device-change notification of the main dialog.
#pragma once
#include <windows.h>
#include <cstdint>

struct BridgeBoardState {
    uint8_t connected = 0;         // 1 while a bridge is considered open for the usb library
    uint8_t eepromAddress = 0x53;  // 7-bit address of the serial EEPROM on the bridge's bus
};

// The board and the current bridge's handle as the library returned it, cut to a signed
// 32-bit value (0 and -1 name no bridge). Read and written under the library's lock
// (BridgeLock), so that no thread sees the pair half changed.
extern BridgeBoardState BridgeBoard;
extern volatile int32_t BridgeHandle;

// BridgeHandle as the library's handle.
inline HANDLE CurrentBridge() { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(BridgeHandle)); }
inline int32_t HandleToScript(HANDLE h) { return static_cast<int32_t>(reinterpret_cast<intptr_t>(h)); }

// Opens the last bridge found as the current one: 0 when one was opened, 1 otherwise.
int ConnectBridge();

// Closes every bridge, counts them, opens the last one and configures it (poll factor
// 3, 10 retries, 400 kHz), reporting each step to the console through `mainWindow`
// (none when null). 1 when a bridge was opened, else 0.
int AttachBridgeAtStartup(HWND mainWindow);

// Registers the main dialog for HID device-interface notifications; a warning box on
// failure. 0 on success, 1 on failure.
int RegisterBridgeNotification(HWND mainDialog);

// WM_DEVICECHANGE of the main dialog: an OEM-type arrival or removal sets its title to
// "DBT_DEVTYP_OEM"; everything else changes nothing (a bridge plugged in or out is
// neither attached nor closed). Returns 0.
LRESULT OnBridgeDeviceChange(HWND mainDialog, WPARAM eventType, LPARAM eventData);

// What the board's destruction does at process exit: closes every bridge, clears the
// connected flag and the handle.
void ReleaseBridgeBoard();
