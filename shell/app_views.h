// The four application views of the first tab page, one per application slot.
#pragma once
#include "ui/window.h"

// A form view bound to AppSlots[slot]. The slot settings, the overlay text and the
// fitting of the application's window come with the views' own work; for now the view
// is an empty pane of the 2 x 2 grid.
class CAppView : public ui::FormView {
public:
    CAppView(int slot, UINT templateId) : FormView(templateId), slot_(slot) {}
    int slot() const { return slot_; }

private:
    int slot_;
};

// Views 1 to 4 on their templates.
CAppView *NewAppView(int slot);
