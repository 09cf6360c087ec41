// Handlers of the main dialog whose work belongs to the file commands and the bridge.
// They are routed already and do nothing yet.
#include "shell/main_dlg.h"

#include "shell/areas.h"

void CMainDlg::OnNew() {}
void CMainDlg::OnOpen() {}
void CMainDlg::OnSave() {}
void CMainDlg::OnSaveAs() {}
LRESULT CMainDlg::OnDeviceChange(WPARAM wp, LPARAM lp) { return DeviceChanged(hwnd_, wp, lp); }
