// The main dialog's file commands: New, Open, Save and Save as, with the question
// before unsaved changes are replaced, the boxes that report a save, and what keeps a
// file's bytes from being lost unseen: bytes the editor cannot show, and what a save
// that was cut short left beside the file.
#include <new>

#include "engine/runner.h"
#include "shell/file_io.h"
#include "shell/ids.h"
#include "shell/main_dlg.h"
#include "shell/save_leftovers.h"
#include "shell/script_editor.h"
#include "shell/script_format.h"
#include "ui/controls.h"
#include "ui/prompt.h"
#include "ui/sync.h"

static const wchar_t kSaveQuestion[] = L"文档已经修改，是否需要保存(Y/N)?";
static const wchar_t kSaved[] = L"保存成功！";
static const wchar_t kSaveFailed[] = L"保存失败！";
static const wchar_t kScriptFilter[] = L"脚本文件(*.lua)|*.lua|旧版本脚本文件(*.txt)|*.txt|";
static const wchar_t kScriptExtension[] = L".lua";
static const DWORD kFileDialogFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
static const wchar_t kOpenFailed[] = L"打开失败！";
static const wchar_t kHiddenCut[] = L"文件中有 NUL 或 0x1A 字节，编辑器只显示它前面的内容。";
static const wchar_t kHiddenAltered[] = L"文件中有不是 GBK 编码的字节，编辑器不能原样显示。";
static const wchar_t kOpenAnyway[] = L"保存到该文件时这些字节将丢失或被改变。是否仍然打开(Y/N)?";
static const wchar_t kSaveDropsBytes[] =
    L"该文件中有编辑器没有显示或不能原样保存的字节，保存后这些字节将丢失。是否仍然保存(Y/N)?";
static const wchar_t kLeftoverOpen[] = L"上次保存该文件时被中断，文件可能不完整。保存前的内容在“";
static const wchar_t kLeftoverRestore[] = L"”中。是否恢复保存前的内容(Y/N)?";
static const wchar_t kLeftoverKept[] = L"上次保存该文件时被中断，保存前的内容保留在“";
static const wchar_t kLeftoverKeptEnd[] = L"”中。";
static const wchar_t kRestoreFailed[] = L"恢复失败！保存前的内容仍在“";

// Open: every copy of an old text that an interrupted save left beside the file is
// offered back; copies holding nothing worth keeping are gone without a word. Each copy
// is brought up once (`told`).
static void OfferSaveLeftovers(HWND owner, const std::wstring &path, std::set<std::wstring> &told) {
    for (const std::wstring &copy : SweepSaveLeftovers(path)) {
        if (!told.insert(LowerAsciiCase(copy)).second)
            continue;
        if (ui::AskMessage(owner, kLeftoverOpen + copy + kLeftoverRestore, L"", MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
            continue;  // the file stays as it is and the copy where it is
        if (!RestoreSaveLeftover(path, copy))
            ui::AskMessage(owner, kRestoreFailed + copy + kLeftoverKeptEnd, ui::AppName(), MB_OK);
    }
}

// Save: the file is about to be replaced anyway, so the old texts stay where they are
// and the user learns where.
static void TellSaveLeftovers(HWND owner, const std::wstring &path, std::set<std::wstring> &told) {
    for (const std::wstring &copy : SweepSaveLeftovers(path))
        if (told.insert(LowerAsciiCase(copy)).second)
            ui::AskMessage(owner, kLeftoverKept + copy + kLeftoverKeptEnd, ui::AppName(), MB_OK);
}

// Open's question for a file whose bytes the editor cannot show in full.
static bool OpenDespiteHiddenBytes(HWND owner, const HiddenBytes &hidden) {
    std::wstring text;
    if (hidden.cut)
        text += std::wstring(kHiddenCut) + L"\r\n";
    if (hidden.altered)
        text += std::wstring(kHiddenAltered) + L"\r\n";
    return ui::AskMessage(owner, text + kOpenAnyway, L"", MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
}

CScriptView1 *CMainDlg::ScriptEditor() const { return editorView && editorView->IsWindow() ? editorView : nullptr; }

void CMainDlg::OnNew() {
    CScriptView1 *editor = ScriptEditor();
    if (!editor || !SaveIfWanted())
        return;
    editor->ReplaceEditorText(NewScriptTemplate);
    CurrentScriptPath.clear();
    HiddenBytesFile = FileIdentity{};
    EndFileCommand();
    ForgetBreakpoints();
}

void CMainDlg::OnOpen() {
    CScriptView1 *editor = ScriptEditor();
    if (!editor || !SaveIfWanted())
        return;
    std::wstring path;
    if (!ui::AskOpenFile(hwnd_, kScriptFilter, kScriptExtension, kFileDialogFlags, path))
        return;
    path = LowerAsciiCase(path);
    OfferSaveLeftovers(hwnd_, path, ToldLeftovers);
    std::wstring text;
    HiddenBytes hidden;
    DWORD error = ERROR_SUCCESS;
    try {
        std::string bytes;
        if (ReadWholeFile(path, bytes))
            text = DecodeScriptFile(bytes, &hidden);
        else
            error = GetLastError();
    } catch (const std::bad_alloc &) {
        error = ERROR_NOT_ENOUGH_MEMORY;
    }
    // A file that cannot be read changes nothing.
    if (error != ERROR_SUCCESS) {
        ui::AskMessage(hwnd_, kOpenFailed + (L"\r\n" + SystemErrorText(error)), ui::AppName(), MB_OK);
        return;
    }
    if (hidden.any() && !OpenDespiteHiddenBytes(hwnd_, hidden))
        return;
    // The dialog may have let other work run; the editor is looked for again.
    editor = ScriptEditor();
    if (!editor)
        return;
    CurrentScriptPath = path;
    HiddenBytesFile = hidden.any() ? IdentifyFile(path) : FileIdentity{};
    if (editor->editorWindow && ::IsWindow(editor->editorWindow)) {
        editor->SetEditorText(text);
        if (IsWindowVisible(editor->editorWindow))  // never into the hidden Control Panel
            SetFocus(editor->editorWindow);
    }
    EndFileCommand();
    ForgetBreakpoints();
}

void CMainDlg::OnSave() { SaveScript(); }

void CMainDlg::OnSaveAs() { SaveScriptAs(); }

bool CMainDlg::SaveScript() {
    if (!ScriptEditor())
        return false;
    if (!ScriptEditor()->IsEditorModified())
        return true;
    if (!FileExists(CurrentScriptPath))
        return SaveScriptAs();
    return WriteScript(CurrentScriptPath);
}

bool CMainDlg::SaveScriptAs() {
    if (!ScriptEditor())
        return false;
    std::wstring path;
    if (!ui::AskSaveFile(hwnd_, kScriptFilter, kScriptExtension, kFileDialogFlags, path))
        return false;
    CurrentScriptPath = LowerAsciiCase(path);
    return WriteScript(CurrentScriptPath);
}

bool CMainDlg::WriteScript(const std::wstring &path) {
    if (!ScriptEditor())
        return false;
    TellSaveLeftovers(hwnd_, path, ToldLeftovers);
    const FileIdentity target = IdentifyFile(path);
    const bool dropsHiddenBytes = target == HiddenBytesFile;
    if (dropsHiddenBytes && ui::AskMessage(hwnd_, kSaveDropsBytes, L"", MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return false;  // nothing written; the text stays modified
    // The boxes may have let other work run; the editor is looked for again.
    CScriptView1 *editor = ScriptEditor();
    if (!editor)
        return false;
    bool written = false;
    try {
        written = ReplaceFileContents(path, EncodeScriptFile(editor->GetEditorText()));
    } catch (const std::bad_alloc &) {
        written = false;
    }
    if (written && dropsHiddenBytes)
        HiddenBytesFile = FileIdentity{};
    // Marked as saved before the box, whose message loop could let the text change.
    if (written)
        EndFileCommand();
    ui::AskMessage(hwnd_, written ? kSaved : kSaveFailed, ui::AppName(), MB_OK);
    return written;
}

bool CMainDlg::SaveIfWanted() {
    CScriptView1 *editor = ScriptEditor();
    if (!editor || !editor->IsEditorModified())
        return true;
    if (ui::AskMessage(hwnd_, kSaveQuestion, L"", MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return true;  // the user gives the changes up
    // A save that failed or was cancelled keeps the text, so nothing is lost.
    return SaveScript();
}

void CMainDlg::EndFileCommand() {
    for (UINT id : {ID_TB_NEW, ID_TB_OPEN, ID_TB_SAVE, ID_TB_SAVEAS})
        ui::EnableToolButton(toolBar, id, true);
    if (CScriptView1 *editor = ScriptEditor())
        editor->EmptyEditorUndoBuffer();
    UpdateTitle();
}

void CMainDlg::ForgetBreakpoints() {
    // Their markers went with the old text, which the editor cleared as a whole.
    {
        ui::Guard guard(&BreakpointLinesLock);
        BreakpointLines.clear();
    }
    BreakpointLinesChanged();
}
