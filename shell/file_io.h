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
// The whole file; false when it cannot be opened or read (or does not fit in memory).
bool ReadWholeFile(const std::wstring &path, std::string &bytes);
// The whole of an open file, read from its start.
bool ReadOpenFile(HANDLE file, std::string &bytes);
// Puts `bytes` in the place of the file that `path` names, following links to the file
// itself. Normally the bytes go to a new file beside it, which replaces the old one only
// once it is complete and flushed. A file with more than one name (hard links), and one
// whose replacement the platform refuses (another program has it open), is written in
// place instead, with its old contents kept in a file beside it until the new ones are
// on disk; a failure puts the old contents back. False when the bytes could not be put
// in place: the file then keeps its old contents (or, should even putting them back
// fail, they stay in the file beside it). A read-only file, a folder, a file another
// program holds against writing and a missing folder all fail before anything is written.
bool ReplaceFileContents(const std::wstring &path, const std::string &bytes);
