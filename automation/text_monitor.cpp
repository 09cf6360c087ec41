// The eight text monitors: event.TextChanged and the thread that reads one window's
// text every polling period and reports its changes by mode.
#include <boost/regex.hpp>

#include <string>

#include "automation/child_windows.h"
#include "automation/event_texts.h"
#include "automation/monitor_slots.h"
#include "automation/pattern_errors.h"
#include "automation/script_args.h"
#include "engine/event_codes.h"
#include "engine/fixed_texts.h"
#include "engine/main_window.h"
#include "engine/run_gate.h"
#include "engine/run_workers.h"

extern "C" {
#include "lauxlib.h"
}

namespace {

enum : lua_Integer { TEXT_CHANGED = 4, TEXT_COMMON = 5, TEXT_DIFFERENT = 6, TEXT_LIKE = 7 };
constexpr int EndSubCode = 2;

// Each posted hit holds a copy of its text until the window thread has handled it. While
// a slot's hits that wait hold this many bytes (a callback that runs long, a window
// thread that handles nothing), its monitor reads no more: the changes meanwhile merge
// into its next read, as changes between two reads always do, and a slot never holds
// more than this and one text in the queue, however long the window's text.
constexpr LONG64 WaitingHitsBudget = 1 << 20;

struct TextMonitorParams : MonitorStart {
    HWND watchedWindow = nullptr;
    lua_Integer mode = 0;
    std::string pattern;
};

// The window's text; false when it could not be held.
bool ReadText(HWND w, std::string &out) {
    try {
        out = ReadWindowText(w);
        return true;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

std::string SlotText(const char *open, int slot, const char *close) { return open + std::to_string(slot + 1) + close; }

// Whether the new text is a hit of the mode; a TEXT_LIKE pattern that does not compile
// (or a search the library gives up on) leaves its description in `error`.
bool IsHit(lua_Integer mode, const std::string &pattern, const std::string &text, std::string &error) {
    switch (mode) {
    case TEXT_CHANGED:
        return true;
    case TEXT_COMMON:
        return pattern == text;
    case TEXT_DIFFERENT:
        return pattern != text;
    case TEXT_LIKE:
        // Compiled afresh at every change, as each change may come long after the last.
        try {
            boost::regex re(pattern, boost::regex::perl | boost::regex::icase);
            return boost::regex_search(text, re);
        } catch (const boost::regex_error &e) {
            error = PatternErrorDescription(pattern, e);
            return false;
        } catch (const std::exception &e) {
            error = e.what();
            return false;
        }
    default:
        return false;
    }
}

// A report of the slot's monitor: a hit (sub-code: the mode) or a pattern error (7),
// delivered as the monitor's state at this moment asks (MonitorReportDelivery): a
// monitor closed meanwhile sends it ahead of its end notice, one whose run has ended
// reports nothing to a later run.
void Report(int slot, LONG serial, int sub, const std::string &text) {
    HWND main = MainWindow;
    if (!main)
        return;
    switch (MonitorReportDelivery(slot, serial)) {
    case MonitorDelivery::Post:
        PostEventText(main, EVENT_MONITOR_1 + slot, sub, text.data(), text.size());
        break;
    case MonitorDelivery::Send:
        SendEventText(main, EVENT_MONITOR_1 + slot, sub, text.c_str());
        break;
    case MonitorDelivery::None:
        break;
    }
}

DWORD WINAPI TextMonitorThread(void *param) {
    auto *start = static_cast<TextMonitorParams *>(param);
    int slot = start->slot, code = EVENT_MONITOR_1 + slot;
    MonitorThreadEnter(slot);
    HWND window = start->watchedWindow;
    lua_Integer mode = start->mode;
    std::string pattern = start->pattern;
    LONG serial = start->serial;
    HANDLE self = start->self;
    if (!IsWindow(window)) {
        MonitorThreadRefuse(start);
        return 0;
    }
    std::string previous, text;
    ReadText(window, previous);
    MonitorThreadStarted(start);
    ReleaseMonitorStart(start);

    for (MonitorTurnKind turn = MonitorTurn(slot, serial); turn != MonitorTurnKind::End;
         turn = MonitorTurn(slot, serial)) {
        // A closing monitor's last read is sent, and waits in no queue.
        bool backlog = turn == MonitorTurnKind::Read && QueuedEventTextBytes(code) >= WaitingHitsBudget;
        if (!backlog && ReadText(window, text) && text != previous) {
            previous.swap(text);
            std::string error;
            bool hit = IsHit(mode, pattern, previous, error);
            if (hit) {
                Report(slot, serial, static_cast<int>(mode), previous);
            } else if (!error.empty()) {
                Report(slot, serial, TEXT_LIKE,
                       SlotText(FixedText::PatternErrorOpen, slot, FixedText::PatternErrorClose) + error);
            }
        }
        if (turn == MonitorTurnKind::Last)
            break;
    }

    HWND main = MainWindow;
    if (main && WorkerRunSerial == serial) {
        std::string notice = SlotText(FixedText::TextMonitorExitOpen, slot, FixedText::TextMonitorExitClose);
        SendEventText(main, code, EndSubCode, notice.c_str());
    }
    MonitorThreadExit(slot, self);
    return 0;
}

}  // namespace

// event.TextChanged(window, mode, pattern, code, callback): 1 when the monitor runs.
int EventTextChanged(lua_State *L) {
    HWND window = CheckHandle(L, 1);
    lua_Integer mode = luaL_checkinteger(L, 2);
    size_t patternLength = 0;
    const char *pattern = luaL_checklstring(L, 3, &patternLength);
    lua_Integer code = luaL_checkinteger(L, 4);
    // Taken before every test: a refused call leaves its reference until the state closes.
    int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    // The run this start belongs to; a Stop that came before it ends the script thread
    // here, one that comes later makes the start give up.
    LONG serial = WorkerRunSerial;
    PassRunGate();
    int result = 0;
    if (code >= EVENT_MONITOR_1 && code <= EVENT_MONITOR_1 + 7 && IsWindow(window)) {
        int slot = static_cast<int>(code - EVENT_MONITOR_1);
        if (ClaimMonitorSlot(L, slot, serial)) {
            TextMonitorParams *start = nullptr;
            try {
                start = new TextMonitorParams;
                start->pattern.assign(pattern, patternLength);
            } catch (const std::bad_alloc &) {
                delete start;
                start = nullptr;
            }
            if (start) {
                start->slot = slot;
                start->serial = serial;
                start->watchedWindow = window;
                start->mode = mode;
                result = LaunchMonitor(L, start, TextMonitorThread, ref);
            } else {
                AbandonMonitorSlot();
            }
        }
    }
    lua_pushinteger(L, result);
    return 1;
}
