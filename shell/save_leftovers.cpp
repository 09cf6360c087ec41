// Copies that saves cut short left beside a file: found by name, cleared away when
// they hold nothing worth keeping, put back into the file on request.
#include "shell/save_leftovers.h"

#include <windows.h>

#include <algorithm>
#include <cwctype>

#include "shell/file_io.h"

namespace {

enum class CopyKind { None, NewText, PartialOldText, OldText };

bool SameName(const std::wstring &a, const std::wstring &b) {
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

// Skips one or more hex digits at `at`; false when there are none.
bool SkipHex(const std::wstring &s, size_t &at) {
    size_t start = at;
    while (at < s.size() && iswxdigit(s[at]))
        ++at;
    return at > start;
}

// What the copy called `name` is, when it is one of the file `base`'s:
// <base>.<hex>-<hex><ending>. The search pattern matches more than that (and on some
// systems short names too), so every name is checked in full.
CopyKind KindOf(const std::wstring &name, const std::wstring &base) {
    if (name.size() <= base.size() + 1 || !SameName(name.substr(0, base.size()), base) || name[base.size()] != L'.')
        return CopyKind::None;
    size_t at = base.size() + 1;
    if (!SkipHex(name, at) || at >= name.size() || name[at] != L'-' || !SkipHex(name, ++at))
        return CopyKind::None;
    std::wstring ending = name.substr(at);
    if (SameName(ending, SaveCopyNewText))
        return CopyKind::NewText;
    if (SameName(ending, SaveCopyPartialOldText))
        return CopyKind::PartialOldText;
    if (SameName(ending, SaveCopyOldText))
        return CopyKind::OldText;
    return CopyKind::None;
}

// True when the copy may go: it holds nothing that the file does not hold as well.
bool NothingWorthKeeping(CopyKind kind, HANDLE copy, const std::wstring &file) {
    if (kind != CopyKind::OldText)
        return true;
    std::string kept, now;
    if (!ReadOpenFile(copy, kept))
        return false;
    if (!ReadWholeFile(file, now))
        return GetLastError() == ERROR_FILE_NOT_FOUND && kept.empty();
    return now == kept;
}

}  // namespace

std::vector<std::wstring> SweepSaveLeftovers(const std::wstring &path) {
    std::vector<std::wstring> worthKeeping;
    std::wstring file = RealPath(path);
    size_t slash = file.find_last_of(L"\\/");
    if (slash == std::wstring::npos)
        return worthKeeping;
    std::wstring folder = file.substr(0, slash + 1), base = file.substr(slash + 1);
    std::vector<std::pair<std::wstring, CopyKind>> copies;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((file + L".*.vtsave-*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return worthKeeping;
    do {
        CopyKind kind = KindOf(found.cFileName, base);
        if (kind != CopyKind::None && !(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            copies.emplace_back(folder + found.cFileName, kind);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    std::sort(copies.begin(), copies.end());
    for (const auto &copy : copies) {
        // A save that still runs holds its copies against removal: they are its own.
        HANDLE h = CreateFileW(copy.first.c_str(), GENERIC_READ | DELETE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            continue;
        if (NothingWorthKeeping(copy.second, h, file)) {
            FILE_DISPOSITION_INFO remove{TRUE};
            SetFileInformationByHandle(h, FileDispositionInfo, &remove, sizeof remove);
        } else {
            worthKeeping.push_back(copy.first);
        }
        CloseHandle(h);
    }
    return worthKeeping;
}

bool RestoreSaveLeftover(const std::wstring &path, const std::wstring &copy) {
    std::string old;
    if (!ReadWholeFile(copy, old))
        return false;
    if (!ReplaceFileContents(RealPath(path), old))
        return false;
    DeleteFileW(copy.c_str());
    return true;
}
