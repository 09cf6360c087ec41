// The lexer catalogue of our build: only the Lua lexer is linked in.
#include <cstring>
#include "ILexer.h"
#include "Lexilla.h"
#include "LexerModule.h"

extern Lexilla::LexerModule lmLua;

extern "C" Scintilla::ILexer5 *LEXILLA_CALL CreateLexer(const char *name) {
    if (name && std::strcmp(name, "lua") == 0)
        return lmLua.Create();
    return nullptr;
}
