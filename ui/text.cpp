// Text conversions through the platform's converters.
#include "ui/text.h"

namespace ui {

int ToWide(CodePage cp, const char *text, int len, wchar_t *out, int room) {
    if (!text || len == 0)
        return 0;
    return MultiByteToWideChar(static_cast<UINT>(cp), 0, text, len, out, room);
}

int FromWide(CodePage cp, const wchar_t *text, int len, char *out, int room) {
    if (!text || len == 0)
        return 0;
    return WideCharToMultiByte(static_cast<UINT>(cp), 0, text, len, out, room, nullptr, nullptr);
}

std::wstring ToWide(CodePage cp, const char *text, int len) {
    int n = ToWide(cp, text, len, nullptr, 0);
    if (n <= 0)
        return {};
    std::wstring out(n, L'\0');
    ToWide(cp, text, len, &out[0], n);
    if (len < 0)
        out.resize(out.size() - 1);  // the converted terminator
    return out;
}

std::string FromWide(CodePage cp, const wchar_t *text, int len) {
    int n = FromWide(cp, text, len, nullptr, 0);
    if (n <= 0)
        return {};
    std::string out(n, '\0');
    FromWide(cp, text, len, &out[0], n);
    if (len < 0)
        out.resize(out.size() - 1);
    return out;
}

std::string GbkToUtf8(const char *gbk) {
    std::wstring wide = ToWide(CodePage::Gbk, gbk);
    return FromWide(CodePage::Utf8, wide.c_str());
}

std::string WideToUtf8(const wchar_t *text) { return FromWide(CodePage::Utf8, text); }

std::string WideToUtf8(const std::wstring &text) {
    return FromWide(CodePage::Utf8, text.data(), static_cast<int>(text.size()));
}

std::wstring Utf8ToWide(const std::string &utf8) {
    return ToWide(CodePage::Utf8, utf8.data(), static_cast<int>(utf8.size()));
}

std::wstring AnsiToWide(const std::string &ansi) {
    return ToWide(CodePage::Ansi, ansi.data(), static_cast<int>(ansi.size()));
}

std::string WideToAnsi(const std::wstring &text) {
    return FromWide(CodePage::Ansi, text.data(), static_cast<int>(text.size()));
}

}  // namespace ui
