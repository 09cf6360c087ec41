// docs/reference.md against what a real run registers: a script run in the real
// program lists its libraries' functions, the global functions and constants that the
// program adds to Lua's, and the usb status names; the reference must name exactly
// these. Its markup: a function is named on a heading line beginning "### `" (each
// backquoted call form on it, up to its parenthesis, is one name); a constant is any
// backquoted upper-case name in the section "## Constants"; a status code is a row
// "| code | `NAME` | ..." of the table under "### Status codes".
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "engine/script_libraries.h"
#include "engine/script_state.h"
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

// A run's listing, with Lua's own globals taken away: a global function counts as the
// program's when stock Lua has none of that name or has another function under it.
Registered RunListing(vt_test::GuiHarness &gui) {
    gui.SetEditorText(ui::Utf8ToWide(RunListingScript()));
    gui.ClickToolButton(ID_TB_RUN);
    HWND toolbar = gui.dialog().toolBar;
    EXPECT_TRUE(gui.PumpUntil([&] { return ui::IsToolButtonEnabled(toolbar, ID_TB_RUN); }, 60000));
    std::string console = gui.ConsoleText();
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

}  // namespace
