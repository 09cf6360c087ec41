// Text conversions through the platform's converters.
#include "ui/text.h"

#include <windows.h>

#include <vector>

namespace ui {

static std::string WideToCodePage(UINT cp, const wchar_t *text, int len) {
    if (!text || len == 0)
        return {};
    int n = WideCharToMultiByte(cp, 0, text, len, nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return {};
    std::string out(n, '\0');
    WideCharToMultiByte(cp, 0, text, len, &out[0], n, nullptr, nullptr);
    if (len < 0)
        out.resize(out.size() - 1);  // the converted terminator
    return out;
}

static std::wstring CodePageToWide(UINT cp, const char *text, int len) {
    if (!text || len == 0)
        return {};
    int n = MultiByteToWideChar(cp, 0, text, len, nullptr, 0);
    if (n <= 0)
        return {};
    std::wstring out(n, L'\0');
    MultiByteToWideChar(cp, 0, text, len, &out[0], n);
    if (len < 0)
        out.resize(out.size() - 1);
    return out;
}

std::string GbkToUtf8(const char *gbk) {
    std::wstring wide = CodePageToWide(936, gbk, -1);
    return WideToCodePage(CP_UTF8, wide.c_str(), -1);
}

std::string WideToUtf8(const wchar_t *text) { return WideToCodePage(CP_UTF8, text, -1); }

std::string WideToUtf8(const std::wstring &text) {
    return WideToCodePage(CP_UTF8, text.data(), static_cast<int>(text.size()));
}

std::wstring Utf8ToWide(const std::string &utf8) {
    return CodePageToWide(CP_UTF8, utf8.data(), static_cast<int>(utf8.size()));
}

std::wstring AnsiToWide(const std::string &ansi) {
    return CodePageToWide(CP_ACP, ansi.data(), static_cast<int>(ansi.size()));
}

std::string WideToAnsi(const std::wstring &text) {
    return WideToCodePage(CP_ACP, text.data(), static_cast<int>(text.size()));
}

}  // namespace ui
