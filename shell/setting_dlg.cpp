// The application-slot settings dialog.
#include "shell/setting_dlg.h"

#include <commdlg.h>

#include "shell/ids.h"
#include "shell/script_format.h"
#include "ui/prompt.h"

// Copies exePath, configPath and enabled into the controls when the dialog starts, and back only
// on OK. Browse changes just an edit box, so a picked path reaches the members through OnOk.
CSettingDlg::CSettingDlg() : Dialog(IDD_APP_SETTING) {}

static std::wstring ItemText(HWND dialog, int id) {
    // The extra character holds the terminating null that GetWindowTextW writes; resize then drops
    // it, so an empty box gives a one-character buffer and an empty result.
    HWND item = GetDlgItem(dialog, id);
    int n = GetWindowTextLengthW(item);
    std::wstring text(static_cast<size_t>(n) + 1, L'\0');
    GetWindowTextW(item, &text[0], n + 1);
    text.resize(wcslen(text.c_str()));
    return text;
}

INT_PTR CSettingDlg::DialogProc(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_INITDIALOG:
        OnInitDialog();
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wp)) {
        case IDOK:
            OnOk();
            return TRUE;
        case IDC_SETTING_BROWSE_EXE:
            Browse(IDC_SETTING_EXE_PATH, L"可执行文件(*.exe)|*.exe|", L".exe");
            return TRUE;
        case IDC_SETTING_BROWSE_CONFIG:
            Browse(IDC_SETTING_CONFIG_PATH, L"配置文件(*.ini;*.inf;*.txt)|*.ini;*.inf;*.txt||", L"ini");
            return TRUE;
        }
        break;
    }
    // Whatever is not handled above, Cancel included, goes to the base class with the members
    // untouched.
    return Dialog::DialogProc(msg, wp, lp);
}

void CSettingDlg::OnInitDialog() {
    SetDlgItemTextW(hwnd_, IDC_SETTING_EXE_PATH, exePath.c_str());
    SetDlgItemTextW(hwnd_, IDC_SETTING_CONFIG_PATH, configPath.c_str());
    CheckDlgButton(hwnd_, IDC_SETTING_ENABLE, enabled ? BST_CHECKED : BST_UNCHECKED);
}

void CSettingDlg::OnOk() {
    exePath = ItemText(hwnd_, IDC_SETTING_EXE_PATH);
    configPath = ItemText(hwnd_, IDC_SETTING_CONFIG_PATH);
    enabled = IsDlgButtonChecked(hwnd_, IDC_SETTING_ENABLE) == BST_CHECKED ? 1 : 0;
    EndDialog(IDOK);
}

// Without a picked file the edit box keeps its text. A picked C:\Tools\App.EXE is shown as
// c:\tools\app.exe, while a typed path keeps its case.
void CSettingDlg::Browse(int edit, const wchar_t *filter, const wchar_t *defaultExt) {
    std::wstring path;
    // Owned by this dialog, so it cannot be closed while the file dialog is open.
    if (ui::AskOpenFile(hwnd_, filter, defaultExt, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, path))
        SetDlgItemTextW(hwnd_, edit, LowerAsciiCase(path).c_str());
}
