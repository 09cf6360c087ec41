// Helpers for the common controls the shell uses: image lists of icons, a toolbar of
// text-and-image buttons in a rebar, and a tab control with images.
#pragma once
#include <windows.h>
#include <commctrl.h>

namespace ui {

// Initialises the common controls (all classes of ICC_WIN95_CLASSES and the rest of 0xFF).
bool InitCommonControlsAll();

// An image list of cx x cy, 32-bit colour with mask, filled with icon resources in order.
// Icons that fail to load leave a gap (a blank image) so that indexes stay put.
HIMAGELIST CreateIconImageList(int cx, int cy, const UINT *iconIds, int count);
HICON LoadIconSized(UINT id, int cx, int cy);

// One toolbar entry: command id (0 for a separator), image index, text.
struct ToolButton {
    UINT command;
    int image;
    const wchar_t *text;
};
// A toolbar child of `parent` with the given buttons (TBSTYLE_BUTTON, enabled).
HWND CreateToolBar(HWND parent, UINT id, DWORD style, const ToolButton *buttons, int count);
bool IsToolButtonEnabled(HWND toolbar, UINT command);
void EnableToolButton(HWND toolbar, UINT command, bool enable);
void SetToolButtonImage(HWND toolbar, UINT command, int image);
// The button's rectangle in the toolbar's client coordinates.
RECT ToolButtonRect(HWND toolbar, UINT command);

// A rebar child of `parent` and one band that holds `child`.
HWND CreateReBar(HWND parent, UINT id, DWORD style);
bool AddReBarBand(HWND rebar, HWND child, UINT bandStyle);

// Appends a tab with text and image index (-1: none).
int InsertTab(HWND tab, int index, const wchar_t *text, int image);
void SetTabImage(HWND tab, int index, int image);

}  // namespace ui
