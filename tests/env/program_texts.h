// The texts the program shows that hold characters beyond ASCII (its Chinese texts),
// read from where the program keeps them, and the fonts its dialogs draw them with.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

struct ProgramText {
    std::wstring text;
    std::string origin;  // where it was found: "shell/script_files.cpp:17", "dialog 114 caption"
};

struct NamedFont {
    std::string name;
    LOGFONTW font;
};

// Every dialog of this module's resources, created as the dialog manager creates it
// (hidden, owned by `owner`): the caption and item texts beyond ASCII, and the font each
// dialog gives its items. Also the menus and the string table.
struct ResourceLook {
    std::vector<ProgramText> texts;
    std::vector<NamedFont> dialogFonts;  // one per distinct font
};
ResourceLook ReadResourceLook(HWND owner);

// The string literals beyond ASCII in the C and C++ sources below root\folder for each
// folder (decoded from UTF-8, the sources' encoding). Comments are skipped.
std::vector<ProgramText> ReadSourceLiterals(const std::wstring &root, const std::vector<std::wstring> &folders);

std::string Utf8(const std::wstring &w);
