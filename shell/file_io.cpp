// Whether a file is there, reading a whole file, which file a path leads to, and the
// system's words for an error.
#include "shell/file_io.h"

#include <new>

// Sharing all three ways lets an open succeed while another program has the file open for reading,
// writing or deletion, provided that program shares in turn.
static const DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool FileExists(std::wstring path) {
    if (path.empty())
        return false;
    WIN32_FIND_DATAW found;
    // The search reads the folder entry and never opens the file, so one that another program
    // holds exclusively still counts.
    HANDLE search = FindFirstFileW(path.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    FindClose(search);
    return true;
}

bool ReadWholeFile(const std::wstring &path, std::string &bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bool ok = ReadOpenFile(file, bytes);
    // CloseHandle may change the thread's last error, so the reason for a failed read is saved
    // across it.
    DWORD error = GetLastError();
    CloseHandle(file);
    SetLastError(error);
    return ok;
}

bool ReadOpenFile(HANDLE file, std::string &bytes) {
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN))
        return false;
    bool ok = true;
    try {
        std::string data;
        LARGE_INTEGER size{};
        // The size only saves reallocations; the loop below reads until the end, so a file that
        // grows or shrinks meanwhile still comes out right.
        if (GetFileSizeEx(file, &size) && size.QuadPart > 0 &&
            static_cast<unsigned long long>(size.QuadPart) < data.max_size())
            data.reserve(static_cast<size_t>(size.QuadPart));
        char buffer[64 * 1024];
        DWORD got = 0;
        // A successful read of 0 bytes is the end of the file: 150,000 bytes arrive as 65,536,
        // 65,536 and 18,928, then 0.
        while ((ok = ReadFile(file, buffer, sizeof buffer, &got, nullptr) != FALSE) && got > 0)
            data.append(buffer, got);
        // Swapped in only after a complete read, so a failure leaves the caller's `bytes`
        // untouched.
        if (ok)
            bytes.swap(data);
    } catch (const std::bad_alloc &) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        ok = false;
    }
    return ok;
}

// The path of the file an open handle stands for; `fallback` when the platform cannot tell.
static std::wstring FinalPath(HANDLE file, const std::wstring &fallback) {
    std::wstring path(MAX_PATH, L'\0');
    DWORD n = GetFinalPathNameByHandleW(file, &path[0], static_cast<DWORD>(path.size()), VOLUME_NAME_DOS);
    // On success n excludes the terminating null; when the buffer is too small it is the size
    // needed, null included. A 300-character path returns 301 against 260, and the second call
    // then returns 300.
    if (n >= path.size()) {
        path.assign(n, L'\0');
        n = GetFinalPathNameByHandleW(file, &path[0], static_cast<DWORD>(path.size()), VOLUME_NAME_DOS);
    }
    if (n == 0 || n >= path.size())
        return fallback;
    path.resize(n);
    // Tested before the shorter prefix, which also matches such paths: \\?\UNC\host\share becomes
    // \\host\share, \\?\C:\a becomes C:\a.
    if (path.compare(0, 8, L"\\\\?\\UNC\\") == 0)
        return L"\\\\" + path.substr(8);
    if (path.compare(0, 4, L"\\\\?\\") == 0)
        return path.substr(4);
    return path;
}

// A handle that asks for no access to the contents, so that no program's hold on the
// file stands in its way.
static HANDLE OpenForAttributes(const std::wstring &path) {
    // Without the backup flag a folder could not be opened.
    return CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

std::wstring RealPath(const std::wstring &path) {
    HANDLE file = OpenForAttributes(path);
    if (file == INVALID_HANDLE_VALUE)
        return path;
    std::wstring real = FinalPath(file, path);
    CloseHandle(file);
    return real;
}

FileIdentity IdentifyFile(const std::wstring &path) {
    FileIdentity id;
    HANDLE file = OpenForAttributes(path);
    if (file == INVALID_HANDLE_VALUE)
        return id;
    BY_HANDLE_FILE_INFORMATION info{};
    // On failure `known` stays false, and such an identity equals nothing, not even itself.
    if (GetFileInformationByHandle(file, &info)) {
        id.volume = info.dwVolumeSerialNumber;
        id.index = (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
        id.known = true;
    }
    CloseHandle(file);
    return id;
}

std::wstring SystemErrorText(DWORD error) {
    wchar_t *text = nullptr;
    // No arguments are passed, so inserts such as %1 must stay as text. The system allocates the
    // buffer, which LocalFree releases; on failure the pointer stays null, which LocalFree
    // accepts.
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, error, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    std::wstring words = n && text ? std::wstring(text, n) : std::wstring();
    LocalFree(text);
    while (!words.empty() && (words.back() == L'\n' || words.back() == L'\r' || words.back() == L' '))
        words.pop_back();
    if (words.empty())
        words = L"错误 " + std::to_wstring(error);
    return words;
}
