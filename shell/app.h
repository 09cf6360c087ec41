// The application object: start-up (common controls, sockets, locks, the other areas),
// the main dialog run modally, and the end of the program.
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
