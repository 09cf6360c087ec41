// Files for the file commands' tests: a folder of a test's own, and a file's bytes.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "shell/file_io.h"

namespace vt_test {

inline std::string ReadBytes(const std::wstring &path) {
    std::string bytes;
    if (!ReadWholeFile(path, bytes))
        return "<unreadable>";
    return bytes;
}

inline void WriteBytes(const std::wstring &path, const std::string &bytes) {
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    DWORD wrote = 0;
    WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr);
    CloseHandle(f);
}

// A folder of its own under the temporary folder, with capitals in its name; removed
// with everything in it.
struct Folder {
    std::wstring path;
    Folder() {
        static int n;
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        // A new folder each time: one that an earlier run left (process ids come again
        // under a new wineserver) is not reused.
        do
            path =
                std::wstring(temp) + L"VtFiles_" + std::to_wstring(GetCurrentProcessId()) + L"_" + std::to_wstring(++n);
        while (!CreateDirectoryW(path.c_str(), nullptr) && GetLastError() == ERROR_ALREADY_EXISTS);
    }
    explicit Folder(const std::wstring &at) : path(at) { CreateDirectoryW(path.c_str(), nullptr); }
    ~Folder() {
        for (const std::wstring &name : Names()) {
            SetFileAttributesW((*this / name).c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW((*this / name).c_str());
        }
        RemoveDirectoryW(path.c_str());
    }
    std::wstring operator/(const std::wstring &name) const { return path + L"\\" + name; }
    // The names in the folder, sorted.
    std::vector<std::wstring> Names() const {
        std::vector<std::wstring> names;
        WIN32_FIND_DATAW fd;
        HANDLE f = FindFirstFileW((path + L"\\*").c_str(), &fd);
        if (f == INVALID_HANDLE_VALUE)
            return names;
        do
            if (wcscmp(fd.cFileName, L".") && wcscmp(fd.cFileName, L".."))
                names.push_back(fd.cFileName);
        while (FindNextFileW(f, &fd));
        FindClose(f);
        std::sort(names.begin(), names.end());
        return names;
    }
};

}  // namespace vt_test
