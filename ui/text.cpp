// Text conversions through the platform's converters.
#include "ui/text.h"

#include <cstring>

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

// The platform's conversion of a whole piece, invalid bytes replaced.
static void AppendWide(CodePage cp, const char *text, int len, std::wstring &out) {
    int n = ToWide(cp, text, len, nullptr, 0);
    if (n <= 0)
        return;
    size_t at = out.size();
    out.resize(at + n);
    ToWide(cp, text, len, &out[at], n);
}

// True when a lead byte of a double-byte code page stands alone: the byte after it is
// plain ASCII that cannot end a character with it. The platform's conversion would
// take both bytes as one bad character, and a "--" after a stray lead byte would lose
// its first dash.
static bool LoneLeadByte(CodePage cp, const char *pair) {
    unsigned char next = static_cast<unsigned char>(pair[1]);
    if (next >= 0x80)
        return false;
    return next < 0x40 || MultiByteToWideChar(static_cast<UINT>(cp), MB_ERR_INVALID_CHARS, pair, 2, nullptr, 0) == 0;
}

std::wstring ToWide(CodePage cp, const char *text, int len) {
    if (!text)
        return {};
    if (len < 0)
        len = static_cast<int>(strlen(text));
    if (len == 0)
        return {};
    std::wstring out;
    // Valid text, the common case, converts as one piece.
    int n = MultiByteToWideChar(static_cast<UINT>(cp), MB_ERR_INVALID_CHARS, text, len, nullptr, 0);
    if (n > 0) {
        out.resize(n);
        MultiByteToWideChar(static_cast<UINT>(cp), MB_ERR_INVALID_CHARS, text, len, &out[0], n);
        return out;
    }
    // Otherwise pieces that end before each lone lead byte, which converts by itself.
    int start = 0;
    for (int i = 0; i + 1 < len; ++i) {
        if (!IsDBCSLeadByteEx(static_cast<UINT>(cp), static_cast<BYTE>(text[i])))
            continue;
        if (LoneLeadByte(cp, text + i)) {
            AppendWide(cp, text + start, i - start, out);
            AppendWide(cp, text + i, 1, out);
            start = i + 1;
        } else {
            ++i;  // its second byte cannot start a character
        }
    }
    AppendWide(cp, text + start, len - start, out);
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
