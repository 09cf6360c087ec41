// Text conversions between the ANSI code page (GBK on our systems), UTF-16 and UTF-8.
// The editing controls hold UTF-8; scripts, files and console messages are ANSI.
#pragma once
#include <string>

namespace ui {

// Code page 936 bytes up to the first NUL, to UTF-8. Invalid bytes are replaced by the
// platform's conversion; a null pointer or an empty text gives an empty result.
std::string GbkToUtf8(const char *gbk);
// UTF-16 up to the first NUL, to UTF-8.
std::string WideToUtf8(const wchar_t *text);
std::string WideToUtf8(const std::wstring &text);
std::wstring Utf8ToWide(const std::string &utf8);
// The process's ANSI code page (CP_ACP) in both directions; characters the code page
// lacks become its default character.
std::wstring AnsiToWide(const std::string &ansi);
std::string WideToAnsi(const std::wstring &text);

}  // namespace ui

using ui::GbkToUtf8;
using ui::WideToUtf8;
