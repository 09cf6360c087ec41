// What a save that was cut short leaves beside the file it saved, and how it is found,
// cleared away or put back.
//
// A save writes files of its own beside the file, named <file>.<process>-<count> and
// one of the endings below. While its save runs the saver holds each of them open
// against removal, so a copy that can be opened for removal was left by a save that
// ended without clearing up: its process died, or it could not put the old text back.
#pragma once
#include <string>
#include <vector>

// The new text on its way to replace the file by a rename: the file itself was not
// touched, so such a copy holds nothing worth keeping.
extern const wchar_t SaveCopyNewText[];
// The old text while it is being copied, before the file is written in place: the file
// was not touched yet either.
extern const wchar_t SaveCopyPartialOldText[];
// The old text, complete (renamed from the partial ending once flushed), while the
// file is written in place: the file may be cut.
extern const wchar_t SaveCopyOldText[];

// Looks beside the file that `path` leads to for copies left by saves that ended.
// Copies that hold nothing worth keeping go at once: new texts, partial old texts, and
// old texts the file holds as they are. Returns the paths of the old texts that differ
// from the file, oldest name first. Copies that a running save holds stay untouched.
std::vector<std::wstring> SweepSaveLeftovers(const std::wstring &path);

// Puts an old text left beside the file back into it (as a save does, so the file's
// other names and its holders see it) and then removes the copy. False when the copy
// cannot be read or the file not written; the copy then stays.
bool RestoreSaveLeftover(const std::wstring &path, const std::wstring &copy);
