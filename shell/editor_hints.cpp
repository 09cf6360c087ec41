// The pass over the hint table on every typed character.
#include "shell/editor_hints.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "Scintilla.h"
#include "ui/text.h"

namespace {

// The longest entry text plus the one byte a call-tip name leaves before the caret.
size_t LongestHint() {
    size_t longest = 0;
    for (int i = 0; i < EditorHintCount; ++i)
        longest = std::max(longest, std::strlen(EditorHintTable[i].text));
    return longest + 1;
}

// Up to `count` bytes of the document that end at the caret, in document order.
std::string BytesBeforeCaret(HWND editor, size_t count) {
    intptr_t caret = SendMessageW(editor, SCI_GETCURRENTPOS, 0, 0);
    intptr_t from = caret - static_cast<intptr_t>(count);
    if (from < 0)
        from = 0;
    std::string bytes(static_cast<size_t>(caret - from) + 1, '\0');
    Sci_TextRangeFull range{{from, caret}, &bytes[0]};
    SendMessageW(editor, SCI_GETTEXTRANGEFULL, 0, reinterpret_cast<LPARAM>(&range));
    bytes.resize(static_cast<size_t>(caret - from));
    return bytes;
}

}  // namespace

bool MatchBytesBeforeCaret(const std::string &before, int offset, const char *name) {
    size_t length = std::strlen(name);
    if (length == 0)
        return false;
    // Collected backwards from the byte at caret + offset - 1; a position before the
    // start of the document reads 0, and the first 0 ends the text.
    std::string text;
    for (size_t i = 0; i < length; ++i) {
        intptr_t at = static_cast<intptr_t>(before.size()) + offset - 1 - static_cast<intptr_t>(i);
        char c = at >= 0 && at < static_cast<intptr_t>(before.size()) ? before[static_cast<size_t>(at)] : 0;
        if (c == 0)
            break;
        text.insert(text.begin(), c);
    }
    return text == name;
}

bool MatchTextBeforeCaret(HWND editor, int offset, const char *name) {
    return MatchBytesBeforeCaret(BytesBeforeCaret(editor, std::strlen(name) + 1), offset, name);
}

void ShowEditorHints(HWND editor) {
    static const size_t longest = LongestHint();
    // One read of the text before the caret serves every entry.
    const std::string before = BytesBeforeCaret(editor, longest);
    for (int i = 0; i < EditorHintCount; ++i) {
        const EditorHint &hint = EditorHintTable[i];
        if (!MatchBytesBeforeCaret(before, hint.offset, hint.text))
            continue;
        if (hint.offset < 0) {
            std::string utf8 = ui::GbkToUtf8(hint.content);
            intptr_t caret = SendMessageW(editor, SCI_GETCURRENTPOS, 0, 0);
            SendMessageW(editor, SCI_CALLTIPSHOW, caret, reinterpret_cast<LPARAM>(utf8.c_str()));
        } else {
            // The lists keep their own order on screen; the component searches them
            // through a sorted index of its own as the user types on. (Taken as sorted,
            // an unsorted list loses words: "window.Vi" would close it.)
            SendMessageW(editor, SCI_AUTOCSETORDER, SC_ORDER_CUSTOM, 0);
            SendMessageW(editor, SCI_AUTOCSHOW, std::strlen(hint.text), reinterpret_cast<LPARAM>(hint.content));
        }
    }
}
