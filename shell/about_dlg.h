// The About box: the icon, the version line and OK.
#pragma once
#include "ui/window.h"

class CAboutDlg : public ui::Dialog {
public:
    CAboutDlg();
};
