// The main dialog: toolbar in a rebar, the two tab pages with their frames (the four
// application views; the editor over the console), the status text, the menu, the
// hot keys, and the target of every user message of the program.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <set>
#include <string>

#include "engine/callback_slots.h"
#include "shell/file_io.h"
#include "shell/hot_keys.h"
#include "ui/splitter.h"
#include "ui/window.h"

// Posted when the dialog becomes active: the focus that the dialog manager gave back
// is checked once it has done so.
constexpr UINT WM_CHECK_FOCUS = WM_APP + 2;

class CScriptView1;
class CScriptView2;
struct ScriptRunRequest;

class CMainDlg : public ui::Dialog {
public:
    CMainDlg();
    ~CMainDlg() override;

    HICON MainIcon = nullptr;
    HWND tabControl = nullptr;
    HIMAGELIST tabImages = nullptr;
    ui::StaticSplitter frame1Splitter;
    ui::FrameWindow *frame1 = nullptr;
    ui::FormView *views[4] = {};  // CView1 ... CView4: panes (0,0), (0,1), (1,0), (1,1)
    ui::StaticSplitter frame2Splitter;
    ui::FrameWindow *frame2 = nullptr;
    CScriptView1 *editorView = nullptr;
    CScriptView2 *consoleView = nullptr;
    HIMAGELIST toolbarImages = nullptr;
    HIMAGELIST toolbarDisabledImages = nullptr;
    HWND toolBar = nullptr;
    HWND reBar = nullptr;
    HANDLE ScriptThreadHandle = nullptr;
    ScriptRunRequest *RunRequest = nullptr;  // the current run's request (run_control.cpp)
    std::wstring ConnectionStatusText;
    EventCallbackSlots SavedEventCallbacks;  // the slots while paused
    ui::Dialog *SpyDialog = nullptr;
    bool SpyDialogOpen = false;
    // The file commands' memory (script_files.cpp): the file whose bytes the editor's
    // text does not hold in full, opened with the user's consent, over which a save asks
    // first; and the copies left by interrupted saves that the user was told of.
    FileIdentity HiddenBytesFile;
    std::set<std::wstring> ToldLeftovers;

    bool PreTranslateMessage(MSG &msg) override;
    // Where the keyboard focus belongs: the editor while the Control Panel is shown,
    // the tab strip while the Main Panel is.
    HWND FocusHome() const override;

    // Lays out the tab control, both frames with their splitters and the status text
    // from the dialog's current size.
    void Layout();
    // Shows tab page 0 (the application views) or 1 (editor and console); page 1
    // also gives the editor the keyboard focus when asked.
    void ShowPage(int page, bool focusEditor);
    int SelectedPage() const;
    // The dialog-client y just below the tab strip's items.
    int TabStripBottom() const;
    // The close path of the window and of File/Exit: asks before losing a modified
    // script, ends the application slots' processes and the run, and ends the dialog.
    void OnClose();
    void OnExit() { OnClose(); }
    void OnAbout();
    void OnSpy();
    // Sets the title from the connection state and the current script's path.
    void UpdateTitle();

    // Commands and messages whose work belongs to the file commands and run control.
    void OnNew();
    void OnOpen();
    void OnSave();
    void OnSaveAs();
    void OnRun();
    void OnPause();
    void OnResume();
    void OnStop();
    void OnSetting();
    void OnUserFlag();
    LRESULT OnViewRedraw(WPARAM wp, LPARAM lp);
    LRESULT OnScriptBreak(WPARAM wp, LPARAM lp);
    LRESULT OnEditorGotoLine(WPARAM wp, LPARAM lp);
    LRESULT OnUserFlagSet(WPARAM wp, LPARAM lp);
    LRESULT OnStatusText(WPARAM wp, LPARAM lp);
    LRESULT OnStopQuery(WPARAM wp, LPARAM lp);
    LRESULT OnScriptEvent(WPARAM wp, LPARAM lp);
    // The current run's script thread has finished its run (WM_RUN_FINISHED).
    LRESULT OnRunFinished(WPARAM wp, LPARAM lp);
    // Ends a run still under way when the dialog goes, as Stop does but without a script call.
    void EndRunOnClose();
    // WM_TIMER: gives back the states of stopped runs whose threads have ended (false:
    // not that timer).
    bool OnEndedStatesTimer(UINT_PTR id);
    LRESULT OnDeviceChange(WPARAM wp, LPARAM lp);

    LRESULT OnScriptOutput(WPARAM wp, LPARAM lp);
    LRESULT OnHotKey(WPARAM wp, LPARAM lp);
    // What Ctrl+E ('E') and Ctrl+R ('R') do, however the key reached this window.
    void ActOnHotKey(UINT key);

protected:
    INT_PTR DialogProc(UINT msg, WPARAM wp, LPARAM lp) override;

private:
    BOOL OnInitDialog();
    void CreateMainToolBar();
    void CreateFrames();
    // The file commands' shared steps (script_files.cpp).
    CScriptView1 *ScriptEditor() const;  // the editor view, null when it is not a window
    bool SaveScript();                   // Save: true once the text is on disk (or unmodified)
    bool SaveScriptAs();                 // Save as: true once the text is on disk
    bool WriteScript(const std::wstring &path);
    bool SaveIfWanted();    // New's and Open's question: false keeps the text
    void EndFileCommand();  // file buttons on, undo history emptied, title
    void ForgetBreakpoints();
    ui::FrameWindow *CreateFrame(const wchar_t *name);
    void OnSize(UINT type);
    void OnMove();
    void OnPaint();
    bool OnCommand(UINT id);
    HotKeys hotKeys_;
};

// The application's main window object (null before it exists and after its window
// is gone). Worker threads use MainWindow (engine/main_window.h), the window handle.
CMainDlg *TheMainDialog();

// The path of the script in the editor (lower-cased ASCII), empty when it has no file.
extern std::wstring CurrentScriptPath;
