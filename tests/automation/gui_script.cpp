// Helpers of the GUI-driven desktop-library tests.
#include "gui_script.h"

#include "automation/desktop_workers.h"
#include "automation/monitor_slots.h"
#include "engine/script_locks.h"
#include "engine/script_state.h"
#include "engine/state_lock.h"
#include "ui/controls.h"

extern "C" {
#include "lua.h"
}

namespace gui_script {

// Lets a C++ test steer a Lua script running in the main dialog and read back what its callbacks
// saw. The script prints through rec, Tagged cuts those lines out of the console text, and wait
// holds the script until SetStep raises the step. StopAndSettle ends the run and pumps messages
// until the workers are gone.
std::wstring Literal(HWND h) { return std::to_wstring(static_cast<long>(reinterpret_cast<LONG_PTR>(h))); }

static std::string Convert(UINT cp, const std::wstring &text) {
    // The first call only measures. Passing the explicit length keeps a terminator out of the
    // count, and empty text gives an empty string.
    int n = WideCharToMultiByte(cp, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(n, '\0');
    WideCharToMultiByte(cp, 0, text.c_str(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
    return out;
}

std::string Ansi(const std::wstring &text) { return Convert(CP_ACP, text); }
std::string Utf8(const std::wstring &text) { return Convert(CP_UTF8, text); }

const wchar_t kRecorder[] =
    L"step = 0\r\n"
    L"function rec(tag) return function(...)\r\n"
    L"  local s = '<' .. tag\r\n"
    L"  for i = 1, select('#', ...) do local v = select(i, ...) if v ~= nil then s = s .. ' ' .. tostring(v) end "
    L"end\r\n"
    L"  print(s .. '>')\r\n"
    L"end end\r\n"
    L"function wait(n) while step < n do sys.Sleep(10) end end\r\n";

std::vector<std::string> Tagged(const std::string &console, const std::string &tag) {
    std::vector<std::string> out;
    // The trailing space keeps tag "t" from matching "<track 1>"; "<p 0 0 255>" yields "0 0 255",
    // while a bare "<p>" is skipped.
    std::string open = "<" + tag + " ";
    for (size_t at = console.find(open); at != std::string::npos; at = console.find(open, at + 1)) {
        size_t from = at + open.size(), to = console.find('>', from);
        if (to == std::string::npos)
            break;
        out.push_back(console.substr(from, to - from));
    }
    return out;
}

void SetStep(int step) {
    EnterCriticalSection(&ScriptLock);
    // With no script state the step is dropped, so call this once the script runs.
    if (lua_State *L = ScriptState) {
        EnterStateLock(L);
        lua_pushinteger(L, step);
        lua_setglobal(L, "step");
        LeaveStateLock(L);
    }
    LeaveCriticalSection(&ScriptLock);
}

bool WorkersGone(vt_test::GuiHarness &gui, DWORD timeoutMs) {
    return gui.PumpUntil(
        [] {
            for (HANDLE h : MonitorThreadHandles)
                if (h)
                    return false;
            return LiveDesktopWorkers() == 0;
        },
        timeoutMs);
}

void StopAndSettle(vt_test::GuiHarness &gui) {
    // A disabled Run button is taken to mean a run is under way.
    if (!ui::IsToolButtonEnabled(gui.dialog().toolBar, ID_TB_RUN))
        gui.ClickToolButton(ID_TB_STOP);
    // A timeout is ignored here; callers that must know call WorkersGone again.
    WorkersGone(gui);
}

}  // namespace gui_script
