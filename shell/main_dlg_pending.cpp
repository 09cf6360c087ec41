// Handlers of the main dialog whose work belongs to the bridge.
// They are routed already and do nothing yet.
#include "shell/main_dlg.h"

LRESULT CMainDlg::OnDeviceChange(WPARAM, LPARAM) { return TRUE; }
