// No key freezes the program: the keys of the dialog manager and the menus, typed as a
// user types them into the real program in front, with each tab page shown and the
// focus wherever the program's own paths left it (start-up, page switches by Ctrl+E and
// by a click on the tab strip, a run that printed). After each key the program has
// taken its input and answers within a second, the menu a key opened is closed again,
// and nothing is harmed: the program runs on, on the same page, and keys typed while
// the Main Panel is shown never reach the hidden editor.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "program_driver.h"

namespace {

using driver::Program;

struct Key {
    std::string name;
    std::vector<WORD> strokes;
    bool opensMenu;  // the system menu, the menu bar (the menus have no mnemonics)
};

std::vector<Key> DialogAndMenuKeys() {
    std::vector<Key> keys;
    for (WORD c = 'A'; c <= 'Z'; ++c)
        keys.push_back({std::string("Alt+") + static_cast<char>(c), {VK_MENU, c}, false});
    keys.push_back({"Alt+Space", {VK_MENU, VK_SPACE}, true});
    keys.push_back({"F10", {VK_F10}, true});
    keys.push_back({"Tab", {VK_TAB}, false});
    keys.push_back({"Shift+Tab", {VK_SHIFT, VK_TAB}, false});
    keys.push_back({"Esc", {VK_ESCAPE}, false});
    keys.push_back({"Enter", {VK_RETURN}, false});
    return keys;
}

bool ShowsPage(Program &app, int page) {
    return driver::WaitFor([&] { return app.Page() == page; }, 10000);
}

bool CtrlE(Program &app, int pageAfter) {
    app.Press({VK_CONTROL, 'E'});
    return ShowsPage(app, pageAfter);
}

// Pastes a script that prints, runs it with Ctrl+R and waits for its end.
bool RunThatPrints(Program &app) {
    app.PasteIntoEditor(L"function _main() print('printed\\r\\n') return 0 end");
    app.Press({VK_CONTROL, 'R'});
    return driver::WaitFor([&] { return app.ConsoleText().find(L"Return Code") != std::wstring::npos; }, 10000);
}

bool ClickMainPanelTab(Program &app) {
    RECT strip;
    GetWindowRect(app.tab, &strip);
    driver::Click(POINT{strip.left + 15, strip.top + 10});  // inside the first tab, on its icon
    return ShowsPage(app, 0);
}

struct State {
    const char *name;
    int page;
    std::function<bool(Program &)> reach;
};

// Types every key into a fresh program brought into the state.
void TypeEveryKey(const State &state, const std::vector<Key> &keys) {
    Program app;
    ASSERT_TRUE(app.Start());
    ASSERT_TRUE(app.Front());
    ASSERT_TRUE(state.reach(app));
    ASSERT_TRUE(app.InputTaken());
    const std::wstring editorText = app.EditorText();
    for (const Key &key : keys) {
        ASSERT_TRUE(app.Front()) << "before " << key.name;
        app.Press(key.strokes);
        bool taken = app.InputTaken();
        if (!taken || !app.Answers(1000)) {
            ADD_FAILURE() << key.name << " froze the program (input "
                          << (taken ? "taken, then no answer" : "never taken") << ")";
            return;
        }
        EXPECT_EQ(app.InMenu(), key.opensMenu) << key.name;
        EXPECT_TRUE(app.CloseMenus()) << "the menu of " << key.name << " stays open";
        ASSERT_TRUE(app.Running()) << key.name << " ended the program";
        ASSERT_TRUE(IsWindowVisible(app.main)) << key.name << " closed the main window";
    }
    EXPECT_EQ(app.Page(), state.page);
    if (state.page == 0) {
        EXPECT_EQ(app.EditorText(), editorText) << "keys reached the hidden editor";
    }
}

TEST(Keys, NoKeyFreezesTheProgramWhereverThePathsLeftTheFocus) {
    const State states[] = {
        {"right after start", 0, [](Program &) { return true; }},
        {"Control Panel by Ctrl+E", 1, [](Program &app) { return CtrlE(app, 1); }},
        {"Main Panel after Ctrl+E twice", 0, [](Program &app) { return CtrlE(app, 1) && CtrlE(app, 0); }},
        {"Main Panel by a click on its tab", 0, [](Program &app) { return CtrlE(app, 1) && ClickMainPanelTab(app); }},
        {"Main Panel after a run that printed", 0, RunThatPrints},
        {"Control Panel after a run that printed", 1, [](Program &app) { return CtrlE(app, 1) && RunThatPrints(app); }},
    };
    const std::vector<Key> keys = DialogAndMenuKeys();
    for (const State &state : states) {
        SCOPED_TRACE(state.name);
        TypeEveryKey(state, keys);
    }
}

}  // namespace
