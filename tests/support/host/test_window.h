// The window classes of a test's own windows (hosts, probes, painted areas).
#pragma once
#include <windows.h>

// Registers a window class of this program (a second call for the same name registers
// nothing) and returns the program's instance, for CreateWindow.
inline HINSTANCE RegisterTestWindowClass(const wchar_t *name, WNDPROC proc) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = name;
    RegisterClassW(&wc);
    return wc.hInstance;
}
