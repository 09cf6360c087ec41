// docs/reference.md against what a real run registers: a script run in the real
// program lists its libraries' functions, the global functions and constants that the
// program adds to Lua's, and the usb status names; the reference must name exactly
// these. Its markup: a function is named on a heading line beginning "### `" (each
// backquoted call form on it, up to its parenthesis, is one name); a constant is any
// backquoted upper-case name in the section "## Constants"; a status code is a row
// "| code | `NAME` | ..." of the table under "### Status codes".
//
// Then what the reference says a run does, checked in runs of the real program: the
// usb calls of its table "### Results without a bridge" (rows "| `call` | `results`
// |", made in order), the toolbar command ids of "## Toolbar command ids", and console
// texts, window texts and behaviours it describes in prose.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include "engine/script_libraries.h"
#include "engine/script_state.h"
#include "fixture_client.h"
#include "gui_harness.h"
#include "ui/controls.h"
#include "ui/text.h"

extern "C" {
#include "lauxlib.h"
#include "lua.h"
}

namespace {

// What a state holds, from the lines of the listing script below.
struct Registered {
    std::set<std::string> functions;             // "lib.Name" and program globals
    std::map<std::string, std::string> globals;  // global function name -> tostring
    std::set<std::string> constants;             // globals that are no function or table
    std::map<int, std::string> statuses;         // usb status code -> name
};

// Lists a state's global functions and other non-table globals; run both in the real
// program and in a state with only Lua's standard libraries. Its output is one line each.
// A plain C function is listed with its address (tostring), which is the same in both
// states when it is Lua's own; a closure's address is that of its object, different in
// every state, so closures are told apart by name alone.
const char GlobalListing[] =
    "local lines = {}\n"
    "for name, value in pairs(_G) do\n"
    "    local kind = type(value)\n"
    "    if kind == 'function' then\n"
    "        local plain = debug.getinfo(value, 'u').nups == 0\n"
    "        lines[#lines + 1] = 'G ' .. name .. ' ' .. (plain and tostring(value) or 'closure')\n"
    "    elseif kind ~= 'table' then lines[#lines + 1] = 'C ' .. name end\n"
    "end\n";

// The script for the real run: the listing above, every entry of the seven library
// tables, and the names of the usb status codes.
std::string RunListingScript() {
    std::string libs;
    for (const char *name : ScriptLibraryNames)
        libs += std::string("'") + name + "', ";
    return std::string("function _main()\n") + GlobalListing + "for _, lib in ipairs({" + libs +
           "}) do\n"
           "    for name in pairs(_G[lib]) do lines[#lines + 1] = 'F ' .. lib .. '.' .. name end\n"
           "end\n"
           "for code = -1000, 1 do\n"
           "    local text = usb.ErrorCode2String(code)\n"
           "    if text ~= 'Unknow Error Code' then lines[#lines + 1] = 'S ' .. code .. ' ' .. text end\n"
           "end\n"
           "print(table.concat(lines, '\\r\\n'), '\\r\\n')\n"
           "return 0\n"
           "end\n";
}

Registered ParseListing(const std::string &text) {
    Registered r;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() < 3 || line[1] != ' ')
            continue;
        std::string rest = line.substr(2);
        size_t blank = rest.find(' ');
        switch (line[0]) {
        case 'F':
            r.functions.insert(rest);
            break;
        case 'G':
            r.globals[rest.substr(0, blank)] = blank == std::string::npos ? "" : rest.substr(blank + 1);
            break;
        case 'C':
            r.constants.insert(rest);
            break;
        case 'S':
            r.statuses[std::stoi(rest.substr(0, blank))] = rest.substr(blank + 1);
            break;
        }
    }
    return r;
}

// The globals of Lua's own libraries, as the engine opens them.
Registered StockGlobals() {
    lua_State *L = luaL_newstate();
    OpenStandardLibraries(L);
    std::string script = std::string(GlobalListing) + "return table.concat(lines, '\\n')\n";
    EXPECT_EQ(luaL_dostring(L, script.c_str()), LUA_OK);
    Registered stock = ParseListing(lua_tostring(L, -1) ? lua_tostring(L, -1) : "");
    lua_close(L);
    return stock;
}

// Runs a script (UTF-8) in the program and returns the console once the run is over.
std::string RunToEnd(vt_test::GuiHarness &gui, const std::string &script) {
    gui.SetEditorText(ui::Utf8ToWide(script));
    gui.ClickToolButton(ID_TB_RUN);
    HWND toolbar = gui.dialog().toolBar;
    EXPECT_TRUE(gui.PumpUntil([&] { return ui::IsToolButtonEnabled(toolbar, ID_TB_RUN); }, 60000));
    return gui.ConsoleText();
}

// A run's listing, with Lua's own globals taken away: a global function counts as the
// program's when stock Lua has none of that name or has another function under it.
Registered RunListing(vt_test::GuiHarness &gui) {
    std::string console = RunToEnd(gui, RunListingScript());
    EXPECT_NE(console.find("Return Code =0"), std::string::npos) << console;
    Registered run = ParseListing(console), stock = StockGlobals();
    run.globals.erase("_main");  // the listing script's own
    for (const auto &g : run.globals) {
        auto same = stock.globals.find(g.first);
        if (same == stock.globals.end() || same->second != g.second)
            run.functions.insert(g.first);
    }
    for (const std::string &c : stock.constants)
        run.constants.erase(c);
    return run;
}

std::string ReadSource(const char *relative) {
    std::string unix = std::string(VT_SOURCE_DIR) + "/" + relative;
    std::wstring path = L"Z:";
    for (char c : unix)
        path += c == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(c));
    std::ifstream in(path.c_str(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The backquoted spans of a line.
std::vector<std::string> Quoted(const std::string &line) {
    std::vector<std::string> spans;
    for (size_t open = line.find('`'); open != std::string::npos; open = line.find('`', open)) {
        size_t close = line.find('`', open + 1);
        if (close == std::string::npos)
            break;
        spans.push_back(line.substr(open + 1, close - open - 1));
        open = close + 1;
    }
    return spans;
}

bool IsConstantName(const std::string &s) {
    if (s.empty() || s[0] < 'A' || s[0] > 'Z')
        return false;
    for (char c : s)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    return true;
}

Registered ParseReference(const std::string &text) {
    Registered r;
    std::istringstream in(text);
    std::string line;
    bool constants = false, statuses = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.rfind("## ", 0) == 0)
            constants = line == "## Constants";
        if (line.rfind("#", 0) == 0)
            statuses = line == "### Status codes";
        if (line.rfind("### `", 0) == 0) {
            for (const std::string &form : Quoted(line))
                r.functions.insert(form.substr(0, form.find('(')));
        } else if (constants) {
            for (const std::string &name : Quoted(line))
                if (IsConstantName(name))
                    r.constants.insert(name);
        } else if (statuses && line.rfind("| ", 0) == 0) {
            std::vector<std::string> names = Quoted(line);
            int code = 0;
            if (!names.empty() && sscanf(line.c_str(), "| %d |", &code) == 1)
                r.statuses[code] = names[0];
        }
    }
    return r;
}

template <class Set>
std::string Missing(const Set &from, const Set &in) {
    std::string out;
    for (const auto &item : from)
        if (!in.count(item))
            out += " " + item;
    return out;
}

std::string Missing(const std::map<int, std::string> &from, const std::map<int, std::string> &in) {
    std::string out;
    for (const auto &item : from) {
        auto other = in.find(item.first);
        if (other == in.end() || other->second != item.second)
            out += " " + std::to_string(item.first) + "=" + item.second;
    }
    return out;
}

TEST(Reference, NamesEveryFunctionConstantAndStatusOfARunAndNothingElse) {
    vt_test::GuiHarness gui;
    gui.Start();
    gui.PostHotKey('E');
    Registered run = RunListing(gui);
    Registered doc = ParseReference(ReadSource("docs/reference.md"));
    // The listing itself must have worked, or an empty reference would pass.
    ASSERT_TRUE(run.functions.count("usb.EEPROMWrite") && run.functions.count("print"));
    ASSERT_TRUE(run.constants.count("MAIN_HWND") && run.statuses.count(-403));

    EXPECT_EQ(Missing(run.functions, doc.functions), "") << "functions a run has that the reference lacks";
    EXPECT_EQ(Missing(doc.functions, run.functions), "") << "functions the reference names that a run lacks";
    EXPECT_EQ(Missing(run.constants, doc.constants), "") << "constants a run has that the reference lacks";
    EXPECT_EQ(Missing(doc.constants, run.constants), "") << "constants the reference names that a run lacks";
    EXPECT_EQ(Missing(run.statuses, doc.statuses), "") << "usb status codes missing or misnamed in the reference";
    EXPECT_EQ(Missing(doc.statuses, run.statuses), "") << "usb status codes of the reference that do not exist";
}

// The lines of the reference under a heading, up to the next heading.
std::vector<std::string> SectionLines(const std::string &doc, const std::string &heading) {
    std::vector<std::string> lines;
    std::istringstream in(doc);
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.rfind("#", 0) == 0)
            inside = line == heading;
        else if (inside)
            lines.push_back(line);
    }
    return lines;
}

// The rows "| `call` | `results` |" of the table under the reference's heading "###
// Results without a bridge", in order.
std::vector<std::pair<std::string, std::string>> BridgelessRows(const std::string &doc) {
    std::vector<std::pair<std::string, std::string>> rows;
    for (const std::string &line : SectionLines(doc, "### Results without a bridge")) {
        std::vector<std::string> spans = Quoted(line);
        if (line.rfind("| `", 0) == 0 && spans.size() >= 2)
            rows.emplace_back(spans[0], spans[1]);
    }
    return rows;
}

// Script text that defines results(f): f's results as the table writes them (integers
// as they are, floats with their point, strings quoted, tables as {a,b}, "none" for no
// result, "error: ..." when f raises one), and bytes(n): a table of n zeros.
const char ResultWriter[] =
    "local function show(v)\n"
    "    if type(v) == 'string' then return '\"' .. v .. '\"' end\n"
    "    if type(v) ~= 'table' then return tostring(v) end\n"
    "    local t = {}\n"
    "    for i = 1, #v do t[i] = show(v[i]) end\n"
    "    return '{' .. table.concat(t, ',') .. '}'\n"
    "end\n"
    "function results(f)\n"
    "    local r = table.pack(pcall(f))\n"
    "    if not r[1] then return 'error: ' .. tostring(r[2]) end\n"
    "    if r.n == 1 then return 'none' end\n"
    "    local t = {}\n"
    "    for i = 2, r.n do t[#t + 1] = show(r[i]) end\n"
    "    return table.concat(t, ', ')\n"
    "end\n"
    "function bytes(n) local t = {} for i = 1, n do t[i] = 0 end return t end\n";

// Every call of the reference's table, made in its order in one run of the program on
// this machine, where no bridge is attached, gives the results the table shows. On a
// difference the message holds the table as the run gave it.
TEST(Reference, BridgeCallsWithoutABridgeGiveTheResultsOfItsTable) {
    auto rows = BridgelessRows(ReadSource("docs/reference.md"));
    ASSERT_GE(rows.size(), 31u) << "one row for each usb function at least";
    std::string script = std::string(ResultWriter) + "function _main()\n";
    for (size_t i = 0; i < rows.size(); ++i)
        script += "    print('<R" + std::to_string(i) + " ' .. results(function() return " + rows[i].first +
                  " end) .. '>\\r\\n')\n";
    script += "    return 0\nend\n";
    vt_test::GuiHarness gui;
    gui.Start();
    std::string console = RunToEnd(gui, script);
    ASSERT_NE(console.find("Return Code =0"), std::string::npos) << console;
    std::string table;
    bool same = true;
    for (size_t i = 0; i < rows.size(); ++i) {
        std::string tag = "<R" + std::to_string(i) + " ";
        size_t at = console.find(tag), end = console.find(">\r\n", at);
        std::string got = at == std::string::npos || end == std::string::npos
                              ? "(no line)"
                              : console.substr(at + tag.size(), end - at - tag.size());
        same = same && got == rows[i].second;
        table += "| `" + rows[i].first + "` | `" + got + "` |\n";
    }
    EXPECT_TRUE(same) << "the table as this run gives it:\n" << table;
}

// What the reference says the console shows in cases a user meets, each run in the
// program: a float result, a missing _main (no "Line" before its message), app.AppKill
// of a number that is no window, the pixel monitor's position lines (each opens with a
// line end, so the next output joins the last one) and window.EnumControl's message on
// a bad pattern (no line end after it).
TEST(Reference, ConsoleTextsItDescribesAreWhatARunShows) {
    vt_test::GuiHarness gui;
    gui.Start();
    struct Case {
        const char *what, *script, *shows;
        const char *lacks;  // nowhere in the console
        const char *joins;  // after `shows` on the same line
    } cases[] = {
        {"a float result", "function _main() return 2.5 end", "Return Code =2.5", nullptr, nullptr},
        {"no _main", "x = 1", "\r\nattempt to call a nil value\r\n", "Line", nullptr},
        {"app.AppKill of no window", "function _main() print('<', app.AppKill(1), ' ', app.AppKill({1}), '>') end",
         "<0 1>", nullptr, nullptr},
        {"the pixel monitor's lines",
         "function _main() event.PixelColorChanged(MAIN_HWND, 5, 5, nil) sys.Sleep(250)"
         " event.MonitorClose(MONITOR_PIXEL) print('<next>') end",
         "\r\n pixel_x=5,pixel_y=5,_offset_x=0,_offset_y=0 <next>", nullptr, nullptr},
        {"a bad pattern", "function _main() window.EnumControl(MAIN_HWND, '[', '') print('<next>') end",
         "\r\n错误的正则表达式:", nullptr, "<next>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string console = RunToEnd(gui, c.script);
        size_t at = console.find(c.shows);
        ASSERT_NE(at, std::string::npos) << console;
        if (c.lacks) {
            EXPECT_EQ(console.find(c.lacks), std::string::npos) << console;
        }
        if (c.joins) {
            size_t from = at + strlen(c.shows), to = console.find(c.joins, from);
            ASSERT_NE(to, std::string::npos) << console;
            EXPECT_EQ(console.find('\n', from), console.find('\n', to)) << "not on one line: " << console;
        }
    }
}

// window.GetRect of a minimised window gives where its icon is, not its normal place.
TEST(Reference, GetRectOfAMinimisedWindowIsItsIconsRectangle) {
    HWND w = CreateWindowExW(0, L"Static", L"minimised", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200, nullptr,
                             nullptr, nullptr, nullptr);
    ShowWindow(w, SW_MINIMIZE);
    RECT icon{};
    GetWindowRect(w, &icon);
    WINDOWPLACEMENT normal{sizeof normal};
    GetWindowPlacement(w, &normal);
    ASSERT_TRUE(IsIconic(w));
    ASSERT_FALSE(EqualRect(&icon, &normal.rcNormalPosition));
    vt_test::GuiHarness gui;
    gui.Start();
    std::string console = RunToEnd(gui, "function _main() print('{ }', '<', window.GetRect(" +
                                            std::to_string(reinterpret_cast<LONG_PTR>(w)) + ")) print('>') end");
    char expected[96];
    snprintf(expected, sizeof expected, "< 1 %ld %ld %ld %ld>", icon.left, icon.top, icon.right, icon.bottom);
    EXPECT_NE(console.find(expected), std::string::npos) << console;
    DestroyWindow(w);
}

// window.EnumControl reads another program's edit box as GetWindowText does: its
// caption, empty here although the box was made with a text, never what it holds,
// which window.GetText reads.
TEST(Reference, EnumControlReadsAnotherProgramsEditBoxCaptionNotItsContents) {
    fixture::Process app;
    ASSERT_TRUE(app.Start(L"--title caption --pos 700 80"));
    HWND edit = app.Item(FixtureEditId);
    SendMessageW(edit, EM_SETSEL, 9, 9);  // after "edit text"
    for (char c : std::string(" typed"))
        SendMessageW(edit, WM_CHAR, static_cast<WPARAM>(c), 1);
    vt_test::GuiHarness gui;
    gui.Start();
    std::string console = RunToEnd(
        gui, "function _main() local _, contents = window.GetText(" + std::to_string(reinterpret_cast<LONG_PTR>(edit)) +
                 ") local _, found = window.EnumControl(" + std::to_string(reinterpret_cast<LONG_PTR>(app.main)) +
                 ", '^Edit$', '') print('<', contents, '|', found.Text[1], '>') end");
    EXPECT_NE(console.find("<edit text typed|>"), std::string::npos) << console;
}

// Starts a script (UTF-8) and pumps until the console shows `text`.
bool StartUntil(vt_test::GuiHarness &gui, const std::string &script, const std::string &text) {
    gui.SetEditorText(ui::Utf8ToWide(script));
    gui.ClickToolButton(ID_TB_RUN);
    return gui.PumpUntil([&] { return gui.ConsoleText().find(text) != std::string::npos; }, 10000);
}

// UserFlag pressed while the run is paused changes the flag and calls nothing, neither
// then nor at Resume; pressed while it runs, it calls OnEventFlagChanged.
TEST(Reference, UserFlagWhilePausedCallsNoHandler) {
    vt_test::GuiHarness gui;
    gui.Start();
    ASSERT_TRUE(StartUntil(gui,
                           "function OnEventFlagChanged() print('<changed ', tostring(sys.RunFlag()), '>') end\n"
                           "function OnEventResumeProgram() print('<resumed ', tostring(sys.RunFlag()), '>') end\n"
                           "function _main() print('<go>') while true do sys.Sleep(20) end end",
                           "<go>"));
    HWND toolbar = gui.dialog().toolBar;
    gui.ClickToolButton(ID_TB_PAUSE);
    ASSERT_TRUE(gui.PumpUntil([&] { return ui::IsToolButtonEnabled(toolbar, ID_TB_RESUME); }));
    gui.ClickToolButton(ID_TB_USERFLAG);
    gui.ClickToolButton(ID_TB_RESUME);
    ASSERT_TRUE(gui.PumpUntil([&] { return gui.ConsoleText().find("<resumed ") != std::string::npos; }));
    gui.ClickToolButton(ID_TB_USERFLAG);
    ASSERT_TRUE(gui.PumpUntil([&] { return gui.ConsoleText().find("<changed ") != std::string::npos; }));
    gui.ClickToolButton(ID_TB_STOP);
    std::string console = gui.ConsoleText();
    // The flag was true at the start: false after the press while paused, true again.
    EXPECT_NE(console.find("<go><resumed false><changed true>"), std::string::npos) << console;
}

// A negative count keeps sys.Sleep waiting: -2 has not returned after a second.
TEST(Reference, SleepOfANegativeCountKeepsWaiting) {
    vt_test::GuiHarness gui;
    gui.Start();
    ASSERT_TRUE(
        StartUntil(gui, "function _main() print('<sleeping>') sys.Sleep(-2) print('<woke>') end", "<sleeping>"));
    gui.PumpFor(1000);
    EXPECT_EQ(gui.ConsoleText().find("<woke>"), std::string::npos);
    gui.ClickToolButton(ID_TB_STOP);
}

// The table of toolbar command ids holds each button's id, and a script that sends one
// (here UserFlag's) presses that button.
TEST(Reference, ToolbarCommandIdsAreTheButtons) {
    const std::map<std::string, UINT> buttons = {
        {"New", ID_TB_NEW},       {"Open", ID_TB_OPEN},         {"Save", ID_TB_SAVE}, {"Save as", ID_TB_SAVEAS},
        {"Run", ID_TB_RUN},       {"Pause", ID_TB_PAUSE},       {"Stop", ID_TB_STOP}, {"Setting", ID_TB_SETTING},
        {"Resume", ID_TB_RESUME}, {"UserFlag", ID_TB_USERFLAG},
    };
    std::map<std::string, UINT> doc;
    for (const std::string &line : SectionLines(ReadSource("docs/reference.md"), "## Toolbar command ids")) {
        char name[32] = {};
        unsigned id = 0;
        if (sscanf(line.c_str(), "| %31[A-Za-z ] | %u |", name, &id) == 2) {
            std::string button = name;
            button.erase(button.find_last_not_of(' ') + 1);
            doc[button] = id;
        }
    }
    EXPECT_EQ(doc, buttons);

    vt_test::GuiHarness gui;
    gui.Start();
    std::string console =
        RunToEnd(gui,
                 "function _main() local before = sys.RunFlag()"
                 " sys.SendMessage(MAIN_HWND, 273, " +
                     std::to_string(doc["UserFlag"]) + ", 0) print('<', tostring(before ~= sys.RunFlag()), '>') end");
    EXPECT_NE(console.find("<true>"), std::string::npos) << console;
}

}  // namespace
