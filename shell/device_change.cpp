// The main dialog's device-change message, whose work belongs to the bridge board.
#include "bridge/bridge_board.h"
#include "shell/main_dlg.h"

LRESULT CMainDlg::OnDeviceChange(WPARAM wp, LPARAM lp) { return OnBridgeDeviceChange(hwnd_, wp, lp); }
