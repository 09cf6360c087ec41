// The main dialog's file commands: New, Open, Save and Save as, with the question
// before unsaved changes are replaced and the boxes that report a save.
#include <new>

#include "engine/runner.h"
#include "shell/file_io.h"
#include "shell/ids.h"
#include "shell/main_dlg.h"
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

CScriptView1 *CMainDlg::ScriptEditor() const { return editorView && editorView->IsWindow() ? editorView : nullptr; }

void CMainDlg::OnNew() {
    CScriptView1 *editor = ScriptEditor();
    if (!editor || !SaveIfWanted())
        return;
    editor->ReplaceEditorText(NewScriptTemplate);
    CurrentScriptPath.clear();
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
    std::wstring text;
    try {
        std::string bytes;
        if (!ReadWholeFile(path, bytes))
            return;
        text = DecodeScriptFile(bytes);
    } catch (const std::bad_alloc &) {
        return;  // as a file that cannot be read: nothing changes
    }
    // The dialog may have let other work run; the editor is looked for again.
    editor = ScriptEditor();
    if (!editor)
        return;
    CurrentScriptPath = path;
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
    CScriptView1 *editor = ScriptEditor();
    if (!editor)
        return false;
    bool written = false;
    try {
        written = ReplaceFileContents(path, EncodeScriptFile(editor->GetEditorText()));
    } catch (const std::bad_alloc &) {
        written = false;
    }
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
