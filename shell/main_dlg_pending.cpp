// The main dialog's device-change message, whose work belongs to the bridge.
#include "shell/main_dlg.h"

#include "shell/areas.h"

LRESULT CMainDlg::OnDeviceChange(WPARAM wp, LPARAM lp) { return DeviceChanged(hwnd_, wp, lp); }
