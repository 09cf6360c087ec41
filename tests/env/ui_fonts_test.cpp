// The fonts the system draws the program's windows with have a glyph for every
// character of the program's own texts. A Wine prefix made under a locale other than
// the program's stores its message-box, menu, caption and status fonts with the ANSI
// character set; they then map to a font without Chinese glyphs, and every message box,
// caption and button of the program shows empty boxes.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "env/program_texts.h"
#include "ui/controls.h"

namespace {

std::wstring SourceRoot() {
    std::wstring path = L"Z:";
    for (char c : std::string(VT_SOURCE_DIR))
        path += c == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(c));
    return path;
}

std::vector<NamedFont> SystemFonts() {
    NONCLIENTMETRICSW m{};
    m.cbSize = sizeof m;
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0))
        return {};
    return {{"caption font", m.lfCaptionFont},
            {"small caption font", m.lfSmCaptionFont},
            {"menu font", m.lfMenuFont},
            {"status font", m.lfStatusFont},
            {"message font", m.lfMessageFont}};
}

// The font of the toolbar, whose labels show the UserFlag caption.
bool ToolBarFont(HWND owner, NamedFont &out) {
    ui::InitCommonControlsAll();
    const ui::ToolButton button{1, 0, L"UserFlag"};
    HWND toolbar = ui::CreateToolBar(owner, 1, WS_CHILD | TBSTYLE_FLAT, &button, 1);
    HFONT font = toolbar ? reinterpret_cast<HFONT>(SendMessageW(toolbar, WM_GETFONT, 0, 0)) : nullptr;
    bool ok = font && GetObjectW(font, sizeof out.font, &out.font);
    out.name = "toolbar font";
    if (toolbar)
        DestroyWindow(toolbar);
    return ok;
}

// The characters beyond ASCII of the texts that the font has no glyph for. The face the
// font was realised with goes to `face`.
std::wstring MissingGlyphs(const LOGFONTW &lf, const std::vector<ProgramText> &texts, std::wstring &face) {
    std::wstring chars;
    for (const ProgramText &t : texts)
        for (wchar_t c : t.text)
            if (c >= 0x80 && chars.find(c) == std::wstring::npos)
                chars += c;
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = CreateFontIndirectW(&lf);
    HGDIOBJ old = SelectObject(dc, font);
    wchar_t realised[LF_FACESIZE] = L"";
    GetTextFaceW(dc, LF_FACESIZE, realised);
    face = realised;
    std::vector<WORD> glyphs(chars.size());
    if (GetGlyphIndicesW(dc, chars.c_str(), (int)chars.size(), glyphs.data(), GGI_MARK_NONEXISTING_GLYPHS) == GDI_ERROR)
        glyphs.assign(chars.size(), 0xFFFF);
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
    std::wstring missing;
    for (size_t i = 0; i < chars.size(); ++i)
        if (glyphs[i] == 0xFFFF)
            missing += chars[i];
    return missing;
}

// The first few texts that show a missing character, with where they come from.
std::string Examples(const std::vector<ProgramText> &texts, const std::wstring &missing) {
    std::string out;
    int shown = 0, more = 0;
    for (const ProgramText &t : texts) {
        if (t.text.find_first_of(missing) == std::wstring::npos)
            continue;
        if (shown++ < 6)
            out += "\n  \"" + Utf8(t.text.substr(0, 40)) + "\" (" + t.origin + ")";
        else
            ++more;
    }
    return out + "\n  and " + std::to_string(more) + " more texts";
}

std::string Describe(const NamedFont &f, const std::wstring &face) {
    return f.name + " \"" + Utf8(f.font.lfFaceName) + "\" (realised as \"" + Utf8(face) + "\", character set " +
           std::to_string(f.font.lfCharSet) + ", height " + std::to_string(f.font.lfHeight) + ")";
}

TEST(UiFonts, EveryFontOfTheWindowsDrawsEveryCharacterOfTheProgramsTexts) {
    HWND owner = CreateWindowExW(0, L"Static", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(owner);
    ResourceLook look = ReadResourceLook(owner);
    std::vector<ProgramText> texts =
        ReadSourceLiterals(SourceRoot(), {L"engine", L"automation", L"bridge", L"shell", L"ui"});
    ASSERT_FALSE(texts.empty()) << "no texts beyond ASCII in the sources under " << Utf8(SourceRoot());
    ASSERT_FALSE(look.texts.empty()) << "no texts beyond ASCII in the resources";
    ASSERT_FALSE(look.dialogFonts.empty());
    for (const ProgramText &t : look.texts)
        EXPECT_FALSE(t.text.empty()) << t.origin;
    texts.insert(texts.begin(), look.texts.begin(), look.texts.end());

    std::vector<NamedFont> fonts = SystemFonts();
    ASSERT_EQ(fonts.size(), 5u) << "SPI_GETNONCLIENTMETRICS failed";
    NamedFont toolbar;
    ASSERT_TRUE(ToolBarFont(owner, toolbar));
    fonts.push_back(toolbar);
    fonts.insert(fonts.end(), look.dialogFonts.begin(), look.dialogFonts.end());
    DestroyWindow(owner);
    printf("%zu texts from the resources and %zu from the sources, against %zu fonts\n", look.texts.size(),
           texts.size() - look.texts.size(), fonts.size());

    for (const NamedFont &f : fonts) {
        std::wstring face;
        std::wstring missing = MissingGlyphs(f.font, texts, face);
        if (!missing.empty())
            ADD_FAILURE() << Describe(f, face) << " has no glyph for " << missing.size()
                          << " characters of the program's texts (" << Utf8(missing.substr(0, 20))
                          << "...), which show as empty boxes in:" << Examples(texts, missing);
    }
}

}  // namespace
