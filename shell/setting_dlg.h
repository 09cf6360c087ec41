// The settings of one application slot: its executable, its configuration file and
// whether it is enabled. The caller fills the three values, shows the dialog modally
// and, after OK, takes them back.
#pragma once
#include <string>

#include "ui/window.h"

class CSettingDlg : public ui::Dialog {
public:
    CSettingDlg();
    std::wstring exePath;
    std::wstring configPath;
    BOOL enabled = FALSE;

protected:
    INT_PTR DialogProc(UINT msg, WPARAM wp, LPARAM lp) override;

private:
    void OnInitDialog();
    void OnOk();
    // Shows a file dialog; on OK its path, ASCII capitals lower-cased, goes into `edit`.
    void Browse(int edit, const wchar_t *filter, const wchar_t *defaultExt);
};
