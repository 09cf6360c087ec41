// Message boxes and file dialogs behind one seam: the program shows the real ones,
// tests install a handler that answers instead (and sees what was asked).
#pragma once
#include <windows.h>

#include <cstddef>
#include <functional>
#include <string>

namespace ui {

struct Prompt {
    enum Kind { Message, OpenFile, SaveFile } kind = Message;
    HWND owner = nullptr;
    std::wstring text;       // Message: the text
    std::wstring caption;    // Message: the caption
    bool noCaption = false;  // Message: none of its own, so the system's default title
    UINT type = 0;           // Message: MB_* flags
    std::wstring filter;     // files: filter pairs separated by '|'
    std::wstring defaultExt;
    DWORD flags = 0;    // files: OFN_* flags
    std::wstring path;  // files: the chosen path (out)
};

// Answers a prompt: for a message box the button id (IDOK, IDCANCEL, ...), for a file
// dialog IDOK with Prompt::path set, or IDCANCEL; or ShowRealPrompt, and the real box
// or dialog is shown after all (for a test that answers it as a user would).
using PromptHandler = std::function<int(Prompt &)>;
constexpr int ShowRealPrompt = -1;

// Installs a handler for every later prompt; an empty one restores the real dialogs.
void SetPromptHandler(PromptHandler handler);

int AskMessage(HWND owner, const std::wstring &text, const std::wstring &caption, UINT type);
// A box without a caption of its own: the system gives its default title (an empty
// caption would show an empty title bar).
int AskMessage(HWND owner, const std::wstring &text, std::nullptr_t noCaption, UINT type);
// Shows the dialog (or asks the handler); true with the chosen path on OK.
bool AskOpenFile(HWND owner, const std::wstring &filter, const std::wstring &defaultExt, DWORD flags,
                 std::wstring &path);
bool AskSaveFile(HWND owner, const std::wstring &filter, const std::wstring &defaultExt, DWORD flags,
                 std::wstring &path);

// The application's name: the executable's file name without its extension, the
// caption of message boxes that give none.
std::wstring AppName();

}  // namespace ui
