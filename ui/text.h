// Text conversions between the program's 8-bit code pages, UTF-16 and UTF-8. Scripts,
// files and console messages are ANSI (GBK on our systems), the editing controls hold
// UTF-8 and the platform's windows take UTF-16. Every conversion of the program goes
// through here, so that each text's code page is named in one way.
#pragma once
#include <windows.h>

#include <string>

namespace ui {

// The 8-bit encodings of the program's texts.
enum class CodePage : UINT {
    Ansi = CP_ACP,               // the process's ANSI code page: scripts, files, the console
    ThreadAnsi = CP_THREAD_ACP,  // the calling thread's: message-box texts, the bridge's texts
    Gbk = 936,                   // texts kept as GBK bytes whatever the system's code page
    Utf8 = CP_UTF8,              // the editing controls
};

// The platform's conversion of len bytes of text (-1: up to and including its first NUL)
// to UTF-16 in a caller's buffer of room units: the units written, or 0 when it fails or
// does not fit; with room 0, the units it needs. Bytes that are not valid in the code
// page are replaced by the platform's conversion, never reported. It allocates nothing,
// for code that may hold no heap object (a script binding between its Lua calls).
int ToWide(CodePage cp, const char *text, int len, wchar_t *out, int room);
// The same from UTF-16; characters the code page lacks become its default character.
int FromWide(CodePage cp, const wchar_t *text, int len, char *out, int room);

// The same as strings, without a terminator; a null pointer or an empty text gives an
// empty result, and so does a failure. A lead byte of a double-byte code page that is
// followed by a plain ASCII byte it cannot pair with becomes one replacement character
// of its own, and the ASCII byte stays.
std::wstring ToWide(CodePage cp, const char *text, int len = -1);
std::string FromWide(CodePage cp, const wchar_t *text, int len = -1);

// Code page 936 bytes up to the first NUL, to UTF-8. Invalid bytes are replaced by the
// platform's conversion; a null pointer or an empty text gives an empty result.
std::string GbkToUtf8(const char *gbk);
// UTF-16 up to the first NUL, to UTF-8.
std::string WideToUtf8(const wchar_t *text);
std::string WideToUtf8(const std::wstring &text);
std::wstring Utf8ToWide(const std::string &utf8);
// The process's ANSI code page in both directions; characters the code page lacks
// become its default character.
std::wstring AnsiToWide(const std::string &ansi);
std::string WideToAnsi(const std::wstring &text);

}  // namespace ui

using ui::GbkToUtf8;
using ui::WideToUtf8;
