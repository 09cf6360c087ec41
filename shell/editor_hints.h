// Call tips and completion lists of the script editor. Every character the user types
// is answered by one pass over EditorHintTable: an entry whose name stands just before
// the typed character shows that function's help text as a call tip; an entry whose
// prefix the typed character completes shows its completion list.
#pragma once
#include <windows.h>

#include <string>

struct EditorHint {
    const char *text;     // compared byte for byte with the text before the caret
    int offset;           // -1: call tip (the name ends one byte before the caret); 0: list
    const char *content;  // call tip: the help text (code page 936); list: the words (ASCII)
};

enum { EditorHintCount = 111 };
// Declared without its bound, so that its definition checks the number of entries.
extern const EditorHint EditorHintTable[];

// True when the `name`'s bytes end at caret + offset in the editing window's document
// (offset 0: the typed character is the name's last byte; -1: it follows the name).
bool MatchTextBeforeCaret(HWND editor, int offset, const char *name);
// The same test over `before`, the bytes of the document that end at the caret (all of
// them, or at least one more than the name has).
bool MatchBytesBeforeCaret(const std::string &before, int offset, const char *name);

// The pass of one typed character (SCN_CHARADDED from the editing window): every
// matching entry acts, in table order, whatever the character and the style at the caret.
void ShowEditorHints(HWND editor);
