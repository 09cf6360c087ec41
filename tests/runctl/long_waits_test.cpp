// Library functions that wait long (or type a long text), in a callback on the GUI
// thread and on the script thread, run through the real main dialog with a simulated
// bridge that answers in real time: a Stop click during the wait ends the run within half
// a second as the user sees it (the toolbar back to Idle), the program answers sent
// messages throughout, the stopped script thread ends soon after, no key is typed any
// more, and the next run works.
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
    {"keyboard.Text of 200,000 keys without pauses in a callback",
     L"event.Assign(100, function() print('[cb]') keyboard.Text(string.rep('\\0', 200000), 0) end)\r\n"
     L"function _main()" IDLE_LOOP,
     true},
    {"keyboard.Text of 200,000 keys without pauses on the script thread",
     L"function _main() print('go') keyboard.Text(string.rep('\\0', 200000), 0) end", false},
    {"io.popen's close waiting for its command in a callback",
     L"event.Assign(100, function() print('[cb]') io.popen('ping -n 10 127.0.0.1'):close() end)\r\n"
     L"function _main()" IDLE_LOOP,
     true},
    {"io.popen's close waiting for its command on the script thread",
     L"function _main() local pipe = io.popen('ping -n 10 127.0.0.1') print('go') pipe:close() end", false},
    {"a long usb transfer in a callback",
     L"event.Assign(100, function() print('[cb]') usb.I2cRead(400, 0x30, 1) end)\r\n"
     L"function _main() " SLOW_BRIDGE IDLE_LOOP,
     true},
    {"a callback's usb call behind the script's long transfer",
     L"event.Assign(100, function() print('[cb]') usb.GetResetPinStatus() end)\r\n"
     L"function _main() " SLOW_BRIDGE L" print('go') usb.I2cRead(400, 0x30, 1) end",
     true},
};

// A window of its own thread, in front while the cases run: the keys the scripts type go
// there (into the program's own queue they would pile up behind its work), and it counts
// them as they come down.
class KeySink {
public:
    KeySink() {
        HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        ready_ = ready;
        thread_ = CreateThread(nullptr, 0, Run, this, 0, nullptr);
        WaitForSingleObject(ready, 10000);
        CloseHandle(ready);
    }
    ~KeySink() {
        PostMessageW(window_, WM_CLOSE, 0, 0);
        WaitForSingleObject(thread_, 10000);
        CloseHandle(thread_);
    }
    LONG keys() const { return keys_; }
    // Pumps until no key has come for stillMs (the keys typed before are all in); false
    // when keys keep coming for boundMs.
    bool HoldsStill(vt_test::GuiHarness &gui, DWORD stillMs, DWORD boundMs) {
        LONG count = keys_;
        DWORD start = GetTickCount(), since = start;
        while (GetTickCount() - since < stillMs) {
            if (GetTickCount() - start > boundMs)
                return false;
            gui.PumpFor(20);
            if (keys_ != count) {
                count = keys_;
                since = GetTickCount();
            }
        }
        return true;
    }

private:
    static LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
        auto *self = reinterpret_cast<KeySink *>(GetWindowLongPtrW(h, GWLP_USERDATA));
        if (m == WM_KEYDOWN && self)
            InterlockedIncrement(&self->keys_);
        if (m == WM_DESTROY)
            PostQuitMessage(0);
        return DefWindowProcW(h, m, wp, lp);
    }
    static DWORD WINAPI Run(void *p) {
        auto *self = static_cast<KeySink *>(p);
        WNDCLASSW wc{};
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"VtKeySink";
        RegisterClassW(&wc);
        self->window_ = CreateWindowW(L"VtKeySink", L"key sink", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100,
                                      nullptr, nullptr, wc.hInstance, nullptr);
        SetWindowLongPtrW(self->window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        SetForegroundWindow(self->window_);
        SetFocus(self->window_);
        SetEvent(self->ready_);
        MSG m;
        while (GetMessageW(&m, nullptr, 0, 0) > 0)
            DispatchMessageW(&m);
        return 0;
    }
    HANDLE ready_ = nullptr, thread_ = nullptr;
    HWND window_ = nullptr;
    volatile LONG keys_ = 0;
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
    KeySink sink;
    for (const LongWait &w : kWaits) {
        SCOPED_TRACE(w.name);
        FreezeGuard guard(w.name);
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
            EXPECT_TRUE(sink.HoldsStill(gui, 300, 20000)) << "keys are still typed after Stop";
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
    EXPECT_GT(sink.keys(), 0) << "the typed keys went elsewhere";
}

}  // namespace
