// What a script file holds and what the editor holds: ANSI code page text with CR LF
// line ends on disk, UTF-16 with CR LF in the editor, and the text of a new script.
#pragma once
#include <string>

// The text New puts into the editor: ten lines, each ending in CR LF.
extern const wchar_t NewScriptTemplate[];

// What the editor cannot show of a file's bytes, and a Save would therefore not write
// back.
struct HiddenBytes {
    bool cut = false;      // a NUL or 0x1A byte, with everything after it
    bool altered = false;  // bytes that do not come back as they were: not text of the code page
    bool any() const { return cut || altered; }
};

// A file's bytes as the editor shows them. The bytes are read as text: CR LF becomes
// LF, a lone CR or LF stays, and the text ends at the first 0x1A. What comes before the
// first NUL is converted from the ANSI code page, and every LF becomes CR LF. `hidden`,
// when given, tells what of the bytes the text does not hold (line ends aside: LF alone
// comes back as CR LF by design).
std::wstring DecodeScriptFile(const std::string &bytes, HiddenBytes *hidden = nullptr);
// The editor's text as the file's bytes: CR LF becomes LF, the text is converted to
// the ANSI code page (characters it lacks become its default character) and every LF
// is written as CR LF. A lone CR stays a lone CR.
std::string EncodeScriptFile(const std::wstring &text);
// The path with its ASCII capitals A to Z lower-cased; every other character stays.
std::wstring LowerAsciiCase(std::wstring path);
