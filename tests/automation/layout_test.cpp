// window.SetView against the real main dialog and its application views.
#include <gtest/gtest.h>

#include "automation/view_split.h"
#include "engine/main_window.h"
#include "gui_harness.h"
#include "support/lua/lua_harness.h"

namespace {

int Width(const RECT &r) { return r.right - r.left; }
int Height(const RECT &r) { return r.bottom - r.top; }

TEST(ViewLayout, SetViewSharesTheApplicationViews) {
    vt_test::GuiHarness gui;
    CMainDlg &dlg = gui.Start();
    ASSERT_EQ(MainWindow, dlg.hwnd());
    LuaHarness lua;
    RECT v[4];
    auto readViews = [&] {
        for (int i = 0; i < 4; ++i)
            GetWindowRect(dlg.views[i]->hwnd(), &v[i]);
    };

    // On the GUI thread the send is a direct call: the views are laid out on return.
    for (int row : {30, 80}) {
        int column = 100 - row;
        EXPECT_EQ(lua.Eval("window.SetView(" + std::to_string(row) + ", " + std::to_string(column) + ")"), "");
        gui.Pump();
        readViews();
        double rowShare = double(Height(v[0])) / (Height(v[0]) + Height(v[2]));
        double columnShare = double(Width(v[0])) / (Width(v[0]) + Width(v[1]));
        EXPECT_NEAR(rowShare, row / 100.0, 0.03) << row;
        EXPECT_NEAR(columnShare, column / 100.0, 0.03) << row;
    }
    // Out of range: nothing changes.
    EXPECT_EQ(lua.Eval("window.SetView(101, 50)"), "");
    gui.Pump();
    RECT before = v[0];
    readViews();
    EXPECT_TRUE(EqualRect(&before, &v[0]));

    ViewSplitRowPercent = ViewSplitColumnPercent = 50;
}

}  // namespace
