// The save: a file's new contents put in its place without ever losing the old ones,
// by replacing the file with a complete new one or, where that cannot be done, by
// writing it in place with its old contents kept beside it.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "shell/file_io.h"
#include "shell/save_leftovers.h"

FileWriteCalls SaveFileCalls;

const wchar_t SaveCopyNewText[] = L".vtsave-new";
const wchar_t SaveCopyPartialOldText[] = L".vtsave-part";
const wchar_t SaveCopyOldText[] = L".vtsave-old";

namespace {

const DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Closes a handle of ours when it goes out of scope.
struct OwnedHandle {
    HANDLE h;
    explicit OwnedHandle(HANDLE handle) : h(handle) {}
    OwnedHandle(const OwnedHandle &) = delete;
    OwnedHandle &operator=(const OwnedHandle &) = delete;
    ~OwnedHandle() {
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
    }
};

// Opens a new file of its own beside `path`: the same folder, so that putting it in
// place is a rename within one volume. Shared for reading at most: nobody else removes
// or renames it while it is open (save_leftovers.h).
HANDLE CreateFileBeside(const std::wstring &path, const wchar_t *ending, DWORD access, DWORD share,
                        std::wstring &stem, std::wstring &created) {
    static LONG counter;
    for (int attempt = 0; attempt < 16; ++attempt) {
        wchar_t suffix[48];
        swprintf(suffix, 48, L".%lx-%lx", GetCurrentProcessId(), InterlockedIncrement(&counter));
        stem = path + suffix;
        created = stem + ending;
        HANDLE file = CreateFileW(created.c_str(), access, share, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS)
            return file;
    }
    return INVALID_HANDLE_VALUE;
}

bool WriteAll(HANDLE file, const std::string &bytes) {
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

// Writes the bytes into a new file beside `path`; true once it is complete, flushed
// and closed. A file that could not be completed is removed again.
bool WriteFileBeside(const std::wstring &path, const std::string &bytes, std::wstring &written) {
    std::wstring stem;
    HANDLE file = CreateFileBeside(path, SaveCopyNewText, GENERIC_WRITE, 0, stem, written);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bool ok = WriteAll(file, bytes) && SaveFileCalls.flush(file);
    if (!SaveFileCalls.close(file))
        ok = false;
    if (!ok)
        DeleteFileW(written.c_str());
    return ok;
}

// Removes a file of ours through its open handle: it goes once the handle is closed.
void RemoveWhenClosed(HANDLE file) {
    FILE_DISPOSITION_INFO remove{TRUE};
    SetFileInformationByHandle(file, FileDispositionInfo, &remove, sizeof remove);
}

// Renames a file of ours through its open handle, so that it is never left unheld.
bool RenameOpenFile(HANDLE file, const std::wstring &to) {
    size_t nameBytes = to.size() * sizeof(wchar_t);
    std::vector<char> buffer(sizeof(FILE_RENAME_INFO) + nameBytes, 0);
    auto *info = reinterpret_cast<FILE_RENAME_INFO *>(buffer.data());
    info->ReplaceIfExists = FALSE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(nameBytes);
    memcpy(info->FileName, to.data(), nameBytes);
    return SetFileInformationByHandle(file, FileRenameInfo, info, static_cast<DWORD>(buffer.size())) != FALSE;
}

// What the save needs to know of a file that is there: where it really is and how
// many names it has. False when it cannot be opened for writing now.
bool InspectExistingFile(const std::wstring &path, std::wstring &finalPath, DWORD &links) {
    OwnedHandle file(CreateFileW(path.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.h == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info{};
    links = GetFileInformationByHandle(file.h, &info) ? info.nNumberOfLinks : 1;
    finalPath = RealPath(path);
    return true;
}

enum class RenameResult { Replaced, NotWritten, Refused };

// Writes a complete new file beside `path` and renames it over `path`.
RenameResult ReplaceByRename(const std::wstring &path, const std::string &bytes) {
    std::wstring temporary;
    if (!WriteFileBeside(path, bytes, temporary))
        return RenameResult::NotWritten;
    if (SaveFileCalls.move(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return RenameResult::Replaced;
    DeleteFileW(temporary.c_str());
    return RenameResult::Refused;
}

// Writes the bytes over the open file from its start, cuts it there and flushes it.
bool Overwrite(HANDLE file, const std::string &bytes) {
    LARGE_INTEGER start{};
    return SetFilePointerEx(file, start, nullptr, FILE_BEGIN) && WriteAll(file, bytes) && SetEndOfFile(file) &&
           SaveFileCalls.flush(file);
}

// Copies the old contents beside `path` and holds the copy open; only once the copy
// is complete and flushed does it take the name that says so.
HANDLE KeepOldContents(const std::wstring &path, const std::string &old) {
    std::wstring stem, partial;
    OwnedHandle kept(CreateFileBeside(path, SaveCopyPartialOldText, GENERIC_WRITE | DELETE, FILE_SHARE_READ, stem,
                                      partial));
    if (kept.h == INVALID_HANDLE_VALUE)
        return INVALID_HANDLE_VALUE;
    if (!WriteAll(kept.h, old) || !SaveFileCalls.flush(kept.h) || !RenameOpenFile(kept.h, stem + SaveCopyOldText)) {
        RemoveWhenClosed(kept.h);
        return INVALID_HANDLE_VALUE;
    }
    HANDLE h = kept.h;
    kept.h = INVALID_HANDLE_VALUE;
    return h;
}

// Writes the file itself: its old contents go to a file beside it first, and back
// into it when the new ones cannot be written whole. The file beside it is removed
// once the file holds either complete text, and kept otherwise.
bool WriteInPlace(const std::wstring &path, const std::string &bytes) {
    OwnedHandle file(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.h == INVALID_HANDLE_VALUE)
        return false;
    std::string old;
    if (!ReadOpenFile(file.h, old))
        return false;
    OwnedHandle kept(KeepOldContents(path, old));
    if (kept.h == INVALID_HANDLE_VALUE)
        return false;
    bool written = Overwrite(file.h, bytes);
    if (written || Overwrite(file.h, old))
        RemoveWhenClosed(kept.h);
    return written;
}

}  // namespace

bool ReplaceFileContents(const std::wstring &path, const std::string &bytes) {
    if (path.empty())
        return false;
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)  // a new file
        return ReplaceByRename(path, bytes) == RenameResult::Replaced;
    // The read-only mark is checked by itself: with enough rights on the host the
    // platform would let such a file be replaced.
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))
        return false;
    std::wstring target;
    DWORD links = 1;
    if (!InspectExistingFile(path, target, links))
        return false;
    // A new file would take only this one name: the file's other names would keep
    // the old text.
    if (links > 1)
        return WriteInPlace(target, bytes);
    switch (ReplaceByRename(target, bytes)) {
    case RenameResult::Replaced:
        return true;
    case RenameResult::Refused:  // another program has the file open
        return WriteInPlace(target, bytes);
    case RenameResult::NotWritten:
        break;
    }
    return false;
}
