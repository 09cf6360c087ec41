// Library tests run whole scripts through the engine's runner on a script thread, with
// the test host standing in for the main window.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine_libraries.h"
#include "engine/main_window.h"
#include "tests/support/host/test_host.h"

struct FlagMessage {
    bool hasCaption;
    std::string caption;
    LPARAM lParam;
};

// A window on the test thread that a script can poll with sys.SendMessage(h, 0x8006, 0, 0):
// it answers the value the test sets, so a script can wait for the test's go-ahead.
// Message 0x8007 stamps the time; 0x8005 answers wParam * 2 + lParam.
class GoWindow {
public:
    GoWindow();
    ~GoWindow() { DestroyWindow(window); }
    std::string Handle() const { return std::to_string((long long)(LONG_PTR)window); }
    volatile LONG value = 0;
    DWORD stamp = 0;
    LONG polls = 0;  // 0x8006 messages answered  // the tick of the last 0x8007 message

private:
    static LRESULT CALLBACK Proc(HWND, UINT, WPARAM, LPARAM);
    HWND window = nullptr;
};

class LibTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallEngineLibraries();
        host.onMessage = [this](UINT msg, WPARAM wp, LPARAM lp) {
            if (msg == WM_USERFLAG_SET) {
                flags.push_back({wp != 0, wp ? (const char *)wp : "", lp});
                UserFlagState = ((lp >> 8) & 0xFF) ? 0 : 1;  // as the main window does
            } else if (msg == WM_VIEW_REDRAW) {
                redraws.push_back(lp);
            }
        };
    }

    static std::string Script(const std::string &body) { return "function _main()\n" + body + "\nend"; }

    // The console text that a _main of body prints, without the Return Code tail.
    // An error shows as "\r\nLine 2: ...".
    std::string Output(const std::string &body) {
        flags.clear();
        redraws.clear();
        host.events.clear();
        std::string console = host.Run(Script(body));
        size_t tail =
            console.find("\r\n----------------------------------------------------------------\r\nReturn Code =");
        EXPECT_NE(tail, std::string::npos) << console;
        return console.substr(0, tail);
    }

    TestHost host;
    std::vector<FlagMessage> flags;
    std::vector<LPARAM> redraws;
};
