// The script editor: a form view holding the Lua editing control (line numbers that
// double as the breakpoint margin, folding, the keyword colours), its keys, its margin
// clicks and the text operations the file and run commands use.
#pragma once
#include "ui/window.h"

#include <string>
#include <vector>

class CScriptView1 : public ui::FormView {
public:
    CScriptView1();
    HWND editorWindow = nullptr;

    // Caret to the start of a 1-based line, scrolled into view.
    void ScriptEditorGotoLine(int line);
    void SetEditorText(const std::wstring &text);
    // Replaces the whole text (kept in the undo history; callers empty it) and takes the focus.
    void ReplaceEditorText(const std::wstring &text);
    // The text in the ANSI code page (characters it lacks become its default character).
    std::string GetEditorTextA() const;
    std::wstring GetEditorText() const;
    int IsEditorModified() const;
    void EmptyEditorUndoBuffer();
    LRESULT SendEditorMessage(UINT msg, WPARAM wp = 0, LPARAM lp = 0) const;

    // Rebuilds BreakpointLines from the breakpoint markers (1-based, ascending), so the
    // list follows markers that moved with inserted or deleted lines. Called on every
    // marker change and line-count change, and by Run before a script starts.
    void SyncBreakpointLines();
    // The 1-based lines that carry the breakpoint marker.
    std::vector<int> BreakpointMarkerLines() const;

    bool PreTranslateMessage(MSG &msg) override;

protected:
    INT_PTR DialogProc(UINT msg, WPARAM wp, LPARAM lp) override;

private:
    void SetupScriptEditor();
    void SetEditorStyle(int style, COLORREF fore, int size = 0, const char *font = nullptr);
    void OnMarginClick(int margin, intptr_t position);
};

// Marker numbers of the editor.
enum : int { MARKER_LINE_BACKGROUND = 0, MARKER_BREAKPOINT = 1 };

// The eight keyword lists given to the Lua lexer, lists 0 to 7.
extern const char *const EditorKeywordLists[8];
