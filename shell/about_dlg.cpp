// The About box runs on the dialog base's default handling (OK and Cancel end it).
#include "shell/about_dlg.h"

#include "shell/ids.h"

CAboutDlg::CAboutDlg() : Dialog(IDD_ABOUTBOX) {}
