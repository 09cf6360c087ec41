// Whether a file is there, and reading a whole file.
#include "shell/file_io.h"

#include <new>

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
    bool ok = ReadOpenFile(file, bytes);
    CloseHandle(file);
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
    return ok;
}
