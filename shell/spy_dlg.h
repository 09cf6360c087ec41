// The window picker: a small modeless dialog that shows, five times a second, what lies
// under the mouse cursor anywhere on the screen: the window's handle, caption, class,
// styles and rectangle, the colour of the pixel, and the cursor position in its title.
// It reads and changes nothing else. It deletes itself when its window goes.
#pragma once
#include <windows.h>

#include <string>

#include "ui/window.h"

class CMainDlg;

class CSpyDlg : public ui::Dialog {
public:
    CSpyDlg();
    ~CSpyDlg() override;
    // The main dialog that opened it; told when the picker goes (SpyDialogOpen).
    CMainDlg *ownerDialog = nullptr;

protected:
    INT_PTR DialogProc(UINT msg, WPARAM wp, LPARAM lp) override;
    void PostNcDestroy() override;

private:
    void OnTimer();
};

// True while a picker object exists; lets the opener tell whether a failed creation
// has already deleted the object.
bool SpyDialogObjectAlive(const CSpyDlg *spy);

// The picker's field texts.
std::wstring SpyHandleText(HWND window);                // "000A0B2C (658220)"
std::wstring SpyStyleText(DWORD style, DWORD exStyle);  // "STYLE = ... EXSTYLE = ... "
std::wstring SpyRectText(const RECT &rect);             // "(10,20)-(310,220)  300 x 200"
// An unreadable pixel (all 32 bits set) shows as white.
std::wstring SpyColourText(COLORREF colour);  // "HEX: #FF0000  RGB: R=255,G=000,B=000"
std::wstring SpyTitleText(POINT cursor);      // "Spy++ (X = 5, Y = 7)"
