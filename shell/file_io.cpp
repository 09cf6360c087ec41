// Whole-file reading and the save that replaces a file only when the new one is complete.
#include "shell/file_io.h"

#include <algorithm>
#include <cstdio>
#include <new>

FileWriteCalls SaveFileCalls;

bool FileExists(std::wstring path) {
    if (path.empty())
        return false;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(path.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    FindClose(search);
    return true;
}

bool ReadWholeFile(const std::wstring &path, std::string &bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bool ok = true;
    try {
        std::string data;
        LARGE_INTEGER size{};
        if (GetFileSizeEx(file, &size) && size.QuadPart > 0 &&
            static_cast<unsigned long long>(size.QuadPart) < data.max_size())
            data.reserve(static_cast<size_t>(size.QuadPart));
        char buffer[64 * 1024];
        DWORD got = 0;
        while ((ok = ReadFile(file, buffer, sizeof buffer, &got, nullptr) != FALSE) && got > 0)
            data.append(buffer, got);
        if (ok)
            bytes.swap(data);
    } catch (const std::bad_alloc &) {
        ok = false;
    }
    CloseHandle(file);
    return ok;
}

// Opens a new file of its own beside `path`: the same folder, so that putting it in
// place is a rename within one volume.
static HANDLE CreateFileBeside(const std::wstring &path, std::wstring &created) {
    static LONG counter;
    for (int attempt = 0; attempt < 16; ++attempt) {
        wchar_t suffix[48];
        swprintf(suffix, 48, L".%lx-%lx.vtsave", GetCurrentProcessId(), InterlockedIncrement(&counter));
        created = path + suffix;
        HANDLE file = CreateFileW(created.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                  nullptr);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS)
            return file;
    }
    return INVALID_HANDLE_VALUE;
}

// True when `path` is absent, or is a file that may be written now.
static bool MayReplace(const std::wstring &path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return true;
    // The read-only mark is checked by itself: with enough rights on the host the
    // platform would let such a file be replaced.
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))
        return false;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(file);
    return true;
}

static bool WriteAll(HANDLE file, const std::string &bytes) {
    const DWORD chunk = 1 << 20;
    for (size_t done = 0; done < bytes.size();) {
        DWORD want = static_cast<DWORD>(std::min<size_t>(chunk, bytes.size() - done));
        DWORD wrote = 0;
        if (!SaveFileCalls.write(file, bytes.data() + done, want, &wrote, nullptr) || wrote == 0)
            return false;
        done += wrote;
    }
    return true;
}

bool ReplaceFileContents(const std::wstring &path, const std::string &bytes) {
    if (path.empty() || !MayReplace(path))
        return false;
    std::wstring temporary;
    HANDLE file = CreateFileBeside(path, temporary);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bool written = WriteAll(file, bytes) && SaveFileCalls.flush(file);
    if (!SaveFileCalls.close(file))
        written = false;
    if (written &&
        SaveFileCalls.move(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    DeleteFileW(temporary.c_str());
    return false;
}
