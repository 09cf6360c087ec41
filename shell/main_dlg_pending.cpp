// Handlers of the main dialog whose work belongs to the file commands and the bridge.
// They are routed already and do nothing yet.
#include "shell/main_dlg.h"

void CMainDlg::OnNew() {}
void CMainDlg::OnOpen() {}
void CMainDlg::OnSave() {}
void CMainDlg::OnSaveAs() {}
LRESULT CMainDlg::OnDeviceChange(WPARAM, LPARAM) { return TRUE; }
