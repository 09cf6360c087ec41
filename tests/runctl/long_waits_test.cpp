// Library functions that wait long, in a callback on the GUI thread and on the script
// thread, run through the real main dialog with a simulated bridge that answers in real
// time: a Stop click during the wait ends the run within half a second as the user sees
// it (the toolbar back to Idle), the program answers sent messages throughout, the
// stopped script thread ends soon after, and the next run works.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "engine/event_codes.h"
#include "engine/main_window.h"
#include "runctl_support.h"
#include "tests/support/bridge_sim/bridge_sim.h"

using vt_test::GuiHarness;
using namespace runctl;

namespace {

// Each script prints "go" once it is under way. A wait in a callback begins when the test
// posts event 100 (EVENT_USER), once its Stop click is on the way; the callback prints
// "[cb]" first.
struct LongWait {
    const char *name;
    const wchar_t *script;
    bool callback;
};

// 255 polls per transfer at most, each after a delay of 2720 ms: a read of 400 bytes from
// the bridge's sink lasts about 19 s.
#define SLOW_BRIDGE L"usb.SetAdvancedCommParams(255, 255) usb.SetSpeed(46875)"
#define IDLE_LOOP L" print('go') while true do sys.Sleep(5) end end"

const LongWait kWaits[] = {
    {"window.WaitingPreFillOpenDlg in a callback",
     L"event.Assign(100, function() print('[cb]') window.WaitingPreFillOpenDlg() end)\r\n"
     L"function _main() window.FillOpenDlg('no such dialog', 'x', 0, 20000)" IDLE_LOOP,
     true},
    {"keyboard.Text's pauses in a callback",
     L"event.Assign(100, function() print('[cb]') keyboard.Text('\\0\\0\\0', 20000) end)\r\n"
     L"function _main()" IDLE_LOOP,
     true},
    {"keyboard.Text's pauses on the script thread",
     L"function _main() print('go') keyboard.Text('\\0\\0\\0', 20000) end", false},
    {"a long usb transfer in a callback",
     L"event.Assign(100, function() print('[cb]') usb.I2cRead(400, 0x30, 1) end)\r\n"
     L"function _main() " SLOW_BRIDGE IDLE_LOOP,
     true},
    {"a callback's usb call behind the script's long transfer",
     L"event.Assign(100, function() print('[cb]') usb.GetResetPinStatus() end)\r\n"
     L"function _main() " SLOW_BRIDGE L" print('go') usb.I2cRead(400, 0x30, 1) end",
     true},
};

class LongWaits : public ::testing::Test {
protected:
    void SetUp() override {
        sim.realTime = true;
        sim.AddDevice();
        dlg = &gui.Start();  // attaches the simulated bridge
    }
    bool IdleWithin(DWORD ms) {
        return gui.PumpUntil([&] { return RunState(*dlg) == "Idle"; }, ms);
    }
    BridgeSim sim;
    SimInstall install{&sim};
    GuiHarness gui;
    CMainDlg *dlg = nullptr;
};

TEST_F(LongWaits, StopEndsEachWaitWithinHalfASecondWhileTheProgramAnswers) {
    for (const LongWait &w : kWaits) {
        SCOPED_TRACE(w.name);
        gui.console().ClearOutputText();
        StartScript(gui, w.script);
        HANDLE thread = DuplicateScriptThread(*dlg);
        ASSERT_TRUE(ConsoleHas(gui, "go"));
        {
            AnswerWatch watch(dlg->hwnd());
            LaterClick stop(dlg->toolBar, ID_TB_STOP, 900);
            if (w.callback)
                PostMessageW(dlg->hwnd(), WM_SCRIPT_EVENT, 0, EVENT_USER << 8);
            ASSERT_TRUE(gui.PumpUntil([&] { return stop.clicked() && RunState(*dlg) == "Idle"; }, 30000));
            EXPECT_LT(GetTickCount() - stop.clickedAt(), 500u);
            EXPECT_TRUE(ThreadEnds(gui, thread, 3000)) << "the stopped script thread lives on";
            gui.PumpFor(100);
            EXPECT_GT(watch.sends(), 10);
            EXPECT_EQ(watch.unanswered(), 0);
        }
        CloseHandle(thread);
        if (w.callback) {
            EXPECT_NE(gui.ConsoleText().find("go[cb]"), std::string::npos) << gui.ConsoleText();
        }
        StartScript(gui, L"function _main() print('ok') return 0 end");
        EXPECT_TRUE(ConsoleHas(gui, "ok\r\n---"));
        EXPECT_TRUE(IdleWithin(5000));
    }
}

}  // namespace
