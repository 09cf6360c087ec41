// Files of the shell: whether a path is there, reading a whole file, and replacing a
// file's contents so that its old contents are never lost.
#pragma once
#include <windows.h>

#include <string>

// The platform calls through which a file's new contents are written and put in
// place. Tests swap one of them to make that step fail as a full or failing disk would.
struct FileWriteCalls {
    decltype(&::WriteFile) write = ::WriteFile;
    decltype(&::FlushFileBuffers) flush = ::FlushFileBuffers;
    decltype(&::CloseHandle) close = ::CloseHandle;
    decltype(&::MoveFileExW) move = ::MoveFileExW;
};
extern FileWriteCalls SaveFileCalls;

// True when the platform's file search finds the path (a folder counts; an empty
// path does not).
bool FileExists(std::wstring path);
// The whole file; false when it cannot be opened or read (or does not fit in memory),
// with the reason as the thread's last error.
bool ReadWholeFile(const std::wstring &path, std::string &bytes);
// The whole of an open file, read from its start.
bool ReadOpenFile(HANDLE file, std::string &bytes);
// The path of the file that `path` leads to, with links resolved (a link made on the
// host names another file); `path` itself when there is no such file or the platform
// cannot tell.
std::wstring RealPath(const std::wstring &path);

// Which file a path leads to: the same for every name and link of one file.
struct FileIdentity {
    DWORD volume = 0;
    unsigned long long index = 0;
    bool known = false;
    bool operator==(const FileIdentity &o) const { return known && o.known && volume == o.volume && index == o.index; }
};
FileIdentity IdentifyFile(const std::wstring &path);  // not known when there is no such file

// The system's words for an error code, without the line end it ends with.
std::wstring SystemErrorText(DWORD error);

// Puts `bytes` in the place of the file that `path` names, following links to the file
// itself. Normally the bytes go to a new file beside it, which replaces the old one only
// once it is complete and flushed. A file with more than one name (hard links), and one
// whose replacement the platform refuses (another program has it open), is written in
// place instead, with its old contents kept in a file beside it until the new ones are
// on disk; a failure puts the old contents back. False when the bytes could not be put
// in place: the file then keeps its old contents (or, should even putting them back
// fail, they stay in the file beside it). A read-only file, a folder, a file another
// program holds against writing and a missing folder all fail before anything is written.
// The files beside it are named so that what a save cut short can be told apart and
// dealt with later (save_leftovers.h).
bool ReplaceFileContents(const std::wstring &path, const std::string &bytes);
