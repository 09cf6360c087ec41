// The pixel monitor: event.PixelColorChanged and the thread that reads the colour of
// one point of a window every polling period, writes a position line to the console at
// every read and reports every change of colour.
#include <cstdio>
#include <new>

#include "automation/event_texts.h"
#include "automation/monitor_slots.h"
#include "automation/script_args.h"
#include "engine/event_codes.h"
#include "engine/fixed_texts.h"
#include "engine/main_window.h"
#include "engine/message_texts.h"
#include "engine/run_gate.h"
#include "engine/run_workers.h"

extern "C" {
#include "lauxlib.h"
}

namespace {

constexpr int PixelSlot = 8;
constexpr int EndSubCode = 2;

struct PixelMonitorParams : MonitorStart {
    HWND watchedWindow = nullptr;
    HWND trackWindow = nullptr;
    int x = 0, y = 0;
};

// The colour's red, green and blue bytes; a failed read gives the invalid colour, whose
// low three bytes read as white.
COLORREF ReadPixel(HWND w, int x, int y) {
    HDC dc = GetDC(w);
    COLORREF c = GetPixel(dc, x, y);
    if (dc)
        ReleaseDC(w, dc);
    return c & 0xFFFFFF;
}

// The window rectangle of the tracking window, all zero when there is none to read.
RECT TrackRect(HWND track) {
    RECT r{};
    if (track && !GetWindowRect(track, &r))
        r = RECT{};
    return r;
}

DWORD WINAPI PixelMonitorThread(void *param) {
    auto *start = static_cast<PixelMonitorParams *>(param);
    MonitorThreadEnter(PixelSlot);
    HWND window = start->watchedWindow, track = start->trackWindow;
    int x = start->x, y = start->y;
    LONG serial = start->serial;
    HANDLE self = start->self;
    if (!IsWindow(window)) {
        MonitorThreadRefuse(start);
        return 0;
    }
    COLORREF colour = ReadPixel(window, x, y);
    RECT origin = TrackRect(track);
    MonitorThreadStarted(start);
    ReleaseMonitorStart(start);

    for (MonitorTurnKind turn = MonitorTurn(PixelSlot, serial); turn != MonitorTurnKind::End;
         turn = MonitorTurn(PixelSlot, serial)) {
        RECT now = TrackRect(track);
        // The point moves against the tracking window's movement since the start.
        int dx = static_cast<int>(static_cast<unsigned>(origin.left) - static_cast<unsigned>(now.left));
        int dy = static_cast<int>(static_cast<unsigned>(origin.top) - static_cast<unsigned>(now.top));
        COLORREF c = ReadPixel(window, static_cast<int>(static_cast<unsigned>(x) + static_cast<unsigned>(dx)),
                               static_cast<int>(static_cast<unsigned>(y) + static_cast<unsigned>(dy)));
        HWND main = MainWindow;
        if (main && MonitorReportDelivery(PixelSlot, serial) != MonitorDelivery::None) {
            char line[96];
            snprintf(line, sizeof line, "\r\n pixel_x=%d,pixel_y=%d,_offset_x=%d,_offset_y=%d ", x, y, dx, dy);
            SendTextMessage(main, WM_SCRIPT_OUTPUT, line, OUTPUT_APPEND << 8);
        }
        if (c != colour) {
            colour = c;
            main = MainWindow;
            // Posted while the monitor runs; sent, ahead of the end notice, once closed.
            MonitorDelivery delivery = MonitorReportDelivery(PixelSlot, serial);
            if (main && delivery == MonitorDelivery::Post)
                PostMessageW(main, WM_SCRIPT_EVENT, c, EVENT_MONITOR_PIXEL << 8);
            else if (main && delivery == MonitorDelivery::Send)
                SendMessageW(main, WM_SCRIPT_EVENT, c, EVENT_MONITOR_PIXEL << 8);
        }
        if (turn == MonitorTurnKind::Last)
            break;
    }

    // The end reaches the callback as a text monitor's end does: sub-code 2 and the text.
    HWND main = MainWindow;
    if (main && WorkerRunSerial == serial)
        SendEventText(main, EVENT_MONITOR_PIXEL, EndSubCode, FixedText::PixelMonitorExit);
    MonitorThreadExit(PixelSlot, self);
    return 0;
}

}  // namespace

// event.PixelColorChanged(window, x, y, callback) or (window, trackWindow, x, y,
// callback): 1 when the monitor runs. Any other count of arguments returns them as
// they are.
int EventPixelColorChanged(lua_State *L) {
    int argc = lua_gettop(L);
    if (argc != 4 && argc != 5)
        return argc;
    HWND window = CheckHandle(L, 1);
    HWND track = argc == 5 ? CheckHandle(L, 2) : nullptr;
    int x = CheckIntegerInt32(L, argc - 2);
    int y = CheckIntegerInt32(L, argc - 1);
    int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    // The run this start belongs to; a Stop that came before it ends the script thread
    // here, one that comes later makes the start give up.
    LONG serial = WorkerRunSerial;
    PassRunGate();
    int result = 0;
    if (IsWindow(window) && ClaimMonitorSlot(L, PixelSlot, serial)) {
        auto *start = new (std::nothrow) PixelMonitorParams;
        if (start) {
            start->slot = PixelSlot;
            start->serial = serial;
            start->watchedWindow = window;
            start->trackWindow = track;
            start->x = x;
            start->y = y;
            result = LaunchMonitor(L, start, PixelMonitorThread, ref);
        } else {
            AbandonMonitorSlot();
        }
    }
    lua_pushinteger(L, result);
    return 1;
}
