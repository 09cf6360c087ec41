// The application object: start-up (common controls, sockets, locks, the script
// libraries of every area), the main dialog run modally, and the end of the program.
#pragma once
#include <windows.h>

class CScriptApp {
public:
    // Runs the program; false: the message loop never starts (always, as the dialog
    // has run by then or start-up failed).
    BOOL InitInstance();
    // Deletes the locks once no other thread can take them; returns the exit code.
    int ExitInstance();
};

extern CScriptApp theApp;

// Creates the script globals and installs every area's script libraries and hooks.
// Called once at start-up, after the locks exist and before the main dialog.
void InstallScriptAreas();
// Ends a run that may still be under way once the main dialog has ended, as Stop
// does but without calling the script: the filler, the one-shot timer, the monitors.
void EndRunAfterMainDialog();
