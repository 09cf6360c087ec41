// In-process GUI test harness: runs the real main dialog inside a test program.
//
//   GuiHarness gui;                       // locks and script areas set up once per process
//   CMainDlg &dlg = gui.Start();          // the main dialog, modeless, shown, initialised
//   gui.SetEditorText(L"function _main() return 0 end");
//   gui.ClickToolButton(ID_TB_RUN);       // a real mouse click on the toolbar button
//   gui.PostHotKey('E');                  // WM_HOTKEY as the system delivers it
//   gui.PostKey(gui.editor().editorWindow, 'L', /*ctrl=*/true);
//   gui.PumpUntil([&] { return ...; });   // the program's own loop (pre-translate walk),
//                                         // every queued message before each look
//   std::string out = gui.ConsoleText();  // UTF-8
//   gui.AnswerPrompts({IDCANCEL});        // message boxes and file dialogs are answered
//                                         // here in order; gui.prompts() lists what was asked
//   gui.Spy()                             // the messages the main dialog received
//
// Messages are handled only while the harness pumps: every action that posts pumps
// until the queue is empty. Prompts with no answer queued fail the test and answer
// IDCANCEL. The destructor destroys the dialog and restores the real prompts.
#pragma once
#include <windows.h>

#include <functional>
#include <list>
#include <string>
#include <vector>

#include "shell/console_view.h"
#include "shell/ids.h"
#include "shell/main_dlg.h"
#include "shell/script_editor.h"
#include "ui/prompt.h"

namespace vt_test {

// One message seen by the main dialog: sent ones through its window procedure,
// posted ones as they were taken from the queue.
struct SeenMessage {
    UINT msg;
    WPARAM wp;
    LPARAM lp;
    bool posted;
};

// The text of a Scintilla window, UTF-8 (from another thread: a blocking send).
std::string ScintillaText(HWND h);

class GuiHarness {
public:
    GuiHarness();
    ~GuiHarness();
    GuiHarness(const GuiHarness &) = delete;
    GuiHarness &operator=(const GuiHarness &) = delete;

    // Creates and shows the main dialog and handles its start-up messages.
    CMainDlg &Start();
    CMainDlg &dialog() { return *dialog_; }
    CScriptView1 &editor() { return *dialog_->editorView; }
    CScriptView2 &console() { return *dialog_->consoleView; }
    // True once the dialog has ended (its close path ran to the end).
    bool Ended() const;

    // Handles every queued message through the program's loop.
    void Pump();
    // Pumps until `done` holds or the time is up; returns `done`'s last value.
    bool PumpUntil(const std::function<bool()> &done, DWORD timeoutMs = 5000);
    void PumpFor(DWORD ms);

    void SetEditorText(const std::wstring &text);
    std::string EditorText();   // UTF-8
    std::string ConsoleText();  // UTF-8

    // A real left click (button down and up at the button's centre) on a toolbar button.
    void ClickToolButton(UINT command);
    // WM_COMMAND from a menu item.
    void MenuCommand(UINT command);
    // Posts key down (and the character TranslateMessage makes of it) and key up to
    // `target`; Ctrl is held in this thread's keyboard state meanwhile.
    void PostKey(HWND target, UINT vk, bool ctrl = false);
    // Posts WM_HOTKEY to the dialog as the system delivers the key's registration
    // (Ctrl+R under ID_HOTKEY_RUN, others under ID_HOTKEY_MAIN) and pumps.
    void PostHotKey(UINT vk, UINT modifiers = MOD_CONTROL);
    // A real left click in an editor margin (0, 1 or 2) on a 0-based line.
    void ClickEditorMargin(int margin, int line);

    // Queues answers for the next prompts (message boxes and file dialogs), in order.
    // For a file dialog an answer of IDOK takes the path queued with AnswerFile.
    void AnswerPrompts(std::vector<int> answers);
    void AnswerFile(const std::wstring &path);
    const std::vector<ui::Prompt> &prompts() const { return prompts_; }
    // From now on the file dialogs, and with `boxes` the message boxes too, are the
    // real ones, answered by a thread of the harness as a user would: the queued path
    // typed into the dialog's name box and its button pressed (Cancel for IDCANCEL),
    // the box's button of the queued answer pressed. prompts() still lists what was
    // asked; shownBoxes() the texts the real boxes showed.
    void UseRealDialogs(bool boxes);
    std::vector<std::wstring> shownBoxes();

    // Messages the main dialog received since Start or the last ClearSpy.
    const std::vector<SeenMessage> &Spy() const;
    // Removes the spy's message hooks for good: under Wine every message of a hooked
    // thread pays a round trip to the server, which benchmarks must not measure.
    void StopSpying();
    void ClearSpy();
    // How many of the seen messages match.
    int SeenCount(UINT msg, std::function<bool(const SeenMessage &)> match = nullptr) const;

private:
    CMainDlg *dialog_ = nullptr;
    std::vector<int> answers_;
    std::vector<std::wstring> files_;
    std::vector<ui::Prompt> prompts_;
    HHOOK sentHook_ = nullptr, postedHook_ = nullptr;
    bool realFiles_ = false, realBoxes_ = false;
    HANDLE answerer_ = nullptr;    // the thread that answers the real dialog shown now
    std::list<std::wstring> shown_;  // the real boxes' texts (a list: the thread writes in place)
    int Answer(ui::Prompt &p);
    void AnswerForReal(const ui::Prompt &p, int answer);
    void EndAnswerer();
};

}  // namespace vt_test
