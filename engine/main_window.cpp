// The main window's handle and user flag.
#include "engine/main_window.h"

HWND MainWindow = nullptr;
volatile LONG UserFlagState = 0;
