// Handlers of the main dialog whose work belongs to the file commands, run control,
// event dispatch and the bridge. They are routed already and do nothing yet.
#include "shell/main_dlg.h"

void CMainDlg::OnNew() {}
void CMainDlg::OnOpen() {}
void CMainDlg::OnSave() {}
void CMainDlg::OnSaveAs() {}
void CMainDlg::OnRun() {}
void CMainDlg::OnPause() {}
void CMainDlg::OnResume() {}
void CMainDlg::OnStop() {}
void CMainDlg::OnSetting() {}
void CMainDlg::OnUserFlag() {}
LRESULT CMainDlg::OnViewRedraw(WPARAM, LPARAM) { return 0; }
LRESULT CMainDlg::OnScriptBreak(WPARAM, LPARAM) { return 0; }
LRESULT CMainDlg::OnEditorGotoLine(WPARAM, LPARAM) { return 0; }
LRESULT CMainDlg::OnUserFlagSet(WPARAM, LPARAM) { return 0; }
LRESULT CMainDlg::OnStatusText(WPARAM, LPARAM) { return 0; }
LRESULT CMainDlg::OnStopQuery(WPARAM, LPARAM) { return 0; }
LRESULT CMainDlg::OnScriptEvent(WPARAM, LPARAM) { return 0; }
LRESULT CMainDlg::OnDeviceChange(WPARAM, LPARAM) { return TRUE; }
