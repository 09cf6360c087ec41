// Reads the program's texts beyond ASCII from its resources and its sources.
#include "env/program_texts.h"

#include <cstring>

// Collects texts with characters beyond ASCII from two places: the module's resources, through
// enumeration callbacks, and the source files, through a folder walk and a small literal scanner.
// Both paths use Keep, which drops pure ASCII texts and stores the rest with their origin. The
// callbacks get their target through the LONG_PTR parameter and return TRUE so that the
// enumeration goes on. The conversions between UTF-8 and UTF-16 call the system twice, first for
// the length and then for the characters.
std::string Utf8(const std::wstring &w) {
    int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), (int)w.size(), nullptr, 0, nullptr, nullptr);
    std::string out(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), (int)w.size(), &out[0], n, nullptr, nullptr);
    return out;
}

static std::wstring FromUtf8(const std::string &s) {
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), (int)s.size(), nullptr, 0);
    std::wstring out(n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), (int)s.size(), &out[0], n);
    return out;
}

static bool BeyondAscii(const std::wstring &text) {
    for (wchar_t c : text)
        if (c >= 0x80)
            return true;
    return false;
}

// A resource name is either a number packed into the pointer or a real string; a numeric one must
// not be dereferenced.
static std::string IdName(LPCWSTR name) {
    return IS_INTRESOURCE(name) ? std::to_string((UINT)(UINT_PTR)name) : Utf8(name);
}

static void Keep(std::vector<ProgramText> &out, const std::wstring &text, const std::string &origin) {
    if (BeyondAscii(text))
        out.push_back({text, origin});
}

// ---- Resources ------------------------------------------------------------------------

static std::wstring WindowText(HWND w) {
    wchar_t buffer[1024] = L"";
    GetWindowTextW(w, buffer, 1024);
    return buffer;
}

static INT_PTR CALLBACK QuietDialog(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

// Carries two pointers through the single callback parameter. It may live on the caller's stack
// because the enumeration ends before the call returns.
struct DialogWalk {
    HWND owner;
    ResourceLook *look;
};

// Adds the font unless an identical LOGFONTW is already listed, so an entry is named after the
// first place that uses it. A null handle is passed over.
static void KeepFont(ResourceLook &look, HFONT font, const std::string &dialog) {
    LOGFONTW lf{};
    if (!font || !GetObjectW(font, sizeof lf, &lf))
        return;
    for (const NamedFont &known : look.dialogFonts)
        if (!memcmp(&known.font, &lf, sizeof lf))
            return;
    look.dialogFonts.push_back({dialog + " font (" + Utf8(lf.lfFaceName) + ")", lf});
}

static BOOL CALLBACK OneDialog(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR param) {
    auto *walk = reinterpret_cast<DialogWalk *>(param);
    std::string id = "dialog " + IdName(name);
    auto *tmpl =
        static_cast<const DLGTEMPLATE *>(LockResource(LoadResource(module, FindResourceW(module, name, type))));
    HWND dialog = tmpl ? CreateDialogIndirectParamW(module, tmpl, walk->owner, QuietDialog, 0) : nullptr;
    if (!dialog) {
        // Stored directly because Keep would drop an empty text. The entry lets the caller see the
        // failure, and the other dialogs are still read.
        walk->look->texts.push_back({L"", id + " could not be created"});
        return TRUE;
    }
    // A template may carry the visible style, which would show the dialog on creation.
    ShowWindow(dialog, SW_HIDE);
    Keep(walk->look->texts, WindowText(dialog), id + " caption");
    KeepFont(*walk->look, reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0)), id);
    for (HWND item = GetWindow(dialog, GW_CHILD); item; item = GetWindow(item, GW_HWNDNEXT)) {
        std::string where = id + " item " + std::to_string(GetDlgCtrlID(item));
        std::wstring text = WindowText(item);
        if (text.empty() || text[0] != 0xFFFF)  // an icon's or picture's resource number
            Keep(walk->look->texts, text, where);
        KeepFont(*walk->look, reinterpret_cast<HFONT>(SendMessageW(item, WM_GETFONT, 0, 0)), where);
    }
    // The fonts were copied as LOGFONTW values, so the list stays usable after the dialog is gone.
    DestroyWindow(dialog);
    return TRUE;
}

// Goes down into submenus, whose texts keep the id of the top menu. A failed count of -1 skips the
// loop.
static void MenuTexts(HMENU menu, const std::string &id, std::vector<ProgramText> &out) {
    for (int i = 0, n = GetMenuItemCount(menu); i < n; ++i) {
        wchar_t text[256] = L"";
        GetMenuStringW(menu, i, text, 256, MF_BYPOSITION);
        Keep(out, text, id);
        if (HMENU sub = GetSubMenu(menu, i))
            MenuTexts(sub, id, out);
    }
}

static BOOL CALLBACK OneMenu(HMODULE module, LPCWSTR, LPWSTR name, LONG_PTR param) {
    if (HMENU menu = LoadMenuW(module, name)) {
        MenuTexts(menu, "menu " + IdName(name), *reinterpret_cast<std::vector<ProgramText> *>(param));
        DestroyMenu(menu);
    }
    return TRUE;
}

// A string table block holds the strings (block - 1) * 16 ... (block - 1) * 16 + 15.
static BOOL CALLBACK OneStringBlock(HMODULE module, LPCWSTR, LPWSTR name, LONG_PTR param) {
    // Block 7, for example, holds the strings 96 to 111.
    UINT first = ((UINT)(UINT_PTR)name - 1) * 16;
    for (UINT id = first; id < first + 16; ++id) {
        const wchar_t *text = nullptr;
        // With a buffer size of 0, LoadStringW stores a pointer to the resource text itself. That
        // text need not end in a NUL, so its length n must be used.
        int n = LoadStringW(module, id, reinterpret_cast<LPWSTR>(&text), 0);
        if (n > 0)
            Keep(*reinterpret_cast<std::vector<ProgramText> *>(param), std::wstring(text, n),
                 "string " + std::to_string(id));
    }
    return TRUE;
}

ResourceLook ReadResourceLook(HWND owner) {
    ResourceLook look;
    HMODULE self = GetModuleHandleW(nullptr);
    DialogWalk walk{owner, &look};
    EnumResourceNamesW(self, RT_DIALOG, OneDialog, reinterpret_cast<LONG_PTR>(&walk));
    EnumResourceNamesW(self, RT_MENU, OneMenu, reinterpret_cast<LONG_PTR>(&look.texts));
    EnumResourceNamesW(self, RT_STRING, OneStringBlock, reinterpret_cast<LONG_PTR>(&look.texts));
    return look;
}

// ---- Sources --------------------------------------------------------------------------

// The string literals of one C or C++ source, with their lines. Comments and character
// literals are passed over; adjacent literals stay separate texts.
static void LiteralsOf(const std::string &source, const std::string &file, std::vector<ProgramText> &out) {
    int line = 1;
    for (size_t i = 0; i < source.size(); ++i) {
        char c = source[i];
        if (c == '\n') {
            ++line;
        } else if (c == '/' && i + 1 < source.size() && source[i + 1] == '/') {
            // Stops before the line end so that the main loop counts it.
            while (i + 1 < source.size() && source[i + 1] != '\n')
                ++i;
        } else if (c == '/' && i + 1 < source.size() && source[i + 1] == '*') {
            // Line ends inside the comment are counted here, because the main loop does not see
            // them.
            for (i += 2; i + 1 < source.size() && !(source[i] == '*' && source[i + 1] == '/'); ++i)
                line += source[i] == '\n';
            ++i;
        } else if (c == '"' || c == '\'') {
            int start = line;
            std::string text;
            for (++i; i < source.size() && source[i] != c && source[i] != '\n'; ++i) {
                if (source[i] == '\\' && i + 1 < source.size())
                    text += source[i++];
                text += source[i];
            }
            // Character literals are scanned too, though not kept; otherwise the quote in '"'
            // would open a string.
            if (c == '"')
                Keep(out, FromUtf8(text), file + ":" + std::to_string(start));
        }
    }
}

// A file that cannot be opened gives an empty string and so adds no literals.
static std::string WholeFile(const std::wstring &path) {
    std::string bytes;
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return bytes;
    char chunk[65536];
    DWORD got = 0;
    while (ReadFile(f, chunk, sizeof chunk, &got, nullptr) && got > 0)
        bytes.append(chunk, got);
    CloseHandle(f);
    return bytes;
}

static bool IsSource(const std::wstring &name) {
    for (const wchar_t *ext : {L".cpp", L".h", L".c"}) {
        size_t n = wcslen(ext);
        // The comparison is case-sensitive, and a name that is only an extension does not count.
        if (name.size() > n && name.compare(name.size() - n, n, ext) == 0)
            return true;
    }
    return false;
}

// Keeps root apart from the relative path, so origins start at the folder name, as in
// "shell/script_files.cpp:17".
static void WalkSources(const std::wstring &root, const std::wstring &relative, std::vector<ProgramText> &out) {
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((root + L"\\" + relative + L"\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        std::wstring name = found.cFileName;
        // Following these two entries would make the recursion run in circles.
        if (name == L"." || name == L"..")
            continue;
        std::wstring path = relative + L"\\" + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            WalkSources(root, path, out);
        } else if (IsSource(name)) {
            std::string source = WholeFile(root + L"\\" + path);
            std::string file = Utf8(path);
            for (char &ch : file)
                ch = ch == '\\' ? '/' : ch;
            LiteralsOf(source, file, out);
        }
    } while (FindNextFileW(find, &found));
    FindClose(find);
}

std::vector<ProgramText> ReadSourceLiterals(const std::wstring &root, const std::vector<std::wstring> &folders) {
    std::vector<ProgramText> out;
    for (const std::wstring &folder : folders)
        WalkSources(root, folder, out);
    return out;
}
