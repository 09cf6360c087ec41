// The four application views of the first tab page, one per application slot: each
// draws its slot's overlay text, keeps the slot's rectangle on the screen up to date
// and opens the slot's settings on a double-click.
#pragma once
#include <string>

#include "ui/window.h"

class CAppView : public ui::FormView {
public:
    CAppView(int slot, UINT templateId) : FormView(templateId), slot_(slot) {}
    int slot() const { return slot_; }

protected:
    INT_PTR DialogProc(UINT msg, WPARAM wp, LPARAM lp) override;

private:
    void OnDraw(HDC dc);
    void StoreViewRect();
    void EditSlotSettings();
    int slot_;
};

// Views 1 to 4 on their templates.
CAppView *NewAppView(int slot);

// The overlay's font cell for a client area: as tall as the area, and as wide as its
// width divided by the text's length in ANSI bytes plus two (0 lets the font mapper
// choose the width for the height).
SIZE OverlayFontSize(const std::wstring &text, int clientWidth, int clientHeight);
