// The prompt seam and the real dialogs behind it.
#include "ui/prompt.h"

#include <commdlg.h>

#include <vector>

#include "ui/notify.h"
#include "ui/window.h"

namespace ui {

static PromptHandler &Handler() {
    static PromptHandler handler;
    return handler;
}

void SetPromptHandler(PromptHandler handler) { Handler() = std::move(handler); }

// The file dialog's hook: once the dialog is laid out, it is placed over the middle of
// its owner. The hook's own dialog is an empty child of the file dialog.
static UINT_PTR CALLBACK CentreFileDialog(HWND hook, UINT msg, WPARAM, LPARAM lp) {
    if (msg != WM_NOTIFY)
        return 0;
    const NMHDR *hdr = NotifyHeaderFrom(GetParent(hook), lp);  // anyone may send WM_NOTIFY
    if (hdr && hdr->code == CDN_INITDONE)
        CentreOnOwner(hdr->hwndFrom);
    return 0;
}

static int Show(Prompt &p) {
    if (Handler()) {
        int answer = Handler()(p);
        if (answer != ShowRealPrompt)
            return answer;
    }
    if (p.kind == Prompt::Message)
        return MessageBoxW(p.owner, p.text.c_str(), p.noCaption ? nullptr : p.caption.c_str(), p.type);
    // The filter arrives as "name|pattern|name|pattern|"; the dialog wants NULs.
    std::wstring filter = p.filter;
    for (auto &c : filter)
        if (c == L'|')
            c = L'\0';
    filter.push_back(L'\0');
    std::vector<wchar_t> file(MAX_PATH * 4, L'\0');
    p.path.copy(file.data(), file.size() - 1);
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = p.owner;
    ofn.lpstrFilter = filter.c_str();
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = static_cast<DWORD>(file.size());
    ofn.lpstrDefExt = p.defaultExt.empty() ? nullptr : p.defaultExt.c_str();
    // With a hook the dialog keeps its sizing border only when asked for.
    ofn.Flags = p.flags | OFN_EXPLORER | OFN_ENABLEHOOK | OFN_ENABLESIZING;
    ofn.lpfnHook = CentreFileDialog;
    BOOL ok = p.kind == Prompt::OpenFile ? GetOpenFileNameW(&ofn) : GetSaveFileNameW(&ofn);
    if (!ok)
        return IDCANCEL;
    p.path = file.data();
    return IDOK;
}

int AskMessage(HWND owner, const std::wstring &text, const std::wstring &caption, UINT type) {
    Prompt p;
    p.kind = Prompt::Message;
    p.owner = owner;
    p.text = text;
    p.caption = caption;
    p.type = type;
    return Show(p);
}

int AskMessage(HWND owner, const std::wstring &text, std::nullptr_t, UINT type) {
    Prompt p;
    p.kind = Prompt::Message;
    p.owner = owner;
    p.text = text;
    p.noCaption = true;
    p.type = type;
    return Show(p);
}

static bool AskFile(Prompt::Kind kind, HWND owner, const std::wstring &filter, const std::wstring &ext, DWORD flags,
                    std::wstring &path) {
    Prompt p;
    p.kind = kind;
    p.owner = owner;
    p.filter = filter;
    p.defaultExt = ext;
    p.flags = flags;
    p.path = path;
    if (Show(p) != IDOK)
        return false;
    path = p.path;
    return true;
}

bool AskOpenFile(HWND owner, const std::wstring &filter, const std::wstring &ext, DWORD flags, std::wstring &path) {
    return AskFile(Prompt::OpenFile, owner, filter, ext, flags, path);
}

bool AskSaveFile(HWND owner, const std::wstring &filter, const std::wstring &ext, DWORD flags, std::wstring &path) {
    return AskFile(Prompt::SaveFile, owner, filter, ext, flags, path);
}

std::wstring AppName() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring name = path;
    size_t slash = name.find_last_of(L"\\/");
    if (slash != std::wstring::npos)
        name.erase(0, slash + 1);
    size_t dot = name.rfind(L'.');
    if (dot != std::wstring::npos)
        name.erase(dot);
    return name;
}

}  // namespace ui
