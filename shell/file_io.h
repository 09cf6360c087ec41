// Files of the shell: whether a path is there, reading a whole file, and replacing a
// file's contents so that it is never left half written.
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
// The whole file; false when it cannot be opened or read (or does not fit in memory).
bool ReadWholeFile(const std::wstring &path, std::string &bytes);
// Writes the bytes to a new file beside `path` and, only once that file is complete
// and flushed, puts it in the place of `path`. False when any step fails: `path` then
// keeps its old contents and no new file is left behind. A read-only file, a folder,
// a file another program holds against writing and a missing folder all fail before
// anything is written.
bool ReplaceFileContents(const std::wstring &path, const std::string &bytes);
