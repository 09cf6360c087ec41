// The engine's Lua build against the stock sources it is made from: every API function
// that reads the state before its own lock is wrapped to lock first, and every C
// function that the held libraries hand to the interpreter is in the held table. Both
// lists are read from the unpacked sources and from this program's own symbol table,
// so that a function that a newer Lua adds cannot slip past them.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/held_calls.h"
#include "tests/engine/script_helpers.h"

extern "C" {
#include "engine/lua_user.h"
#include "lstate.h"
}

namespace {

// ---- Sources ------------------------------------------------------------------------------

// A file of the build machine as this program sees it (Wine shows the host's root as Z:).
std::string ReadHostFile(const std::string &path) {
    std::string windows = path;
    if (!windows.empty() && windows[0] == '/')
        windows = "Z:" + windows;
    std::ifstream in(windows, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The text without what the build leaves out: it sets no compatibility option
// (LUA_COMPAT_...). Other conditions keep both of their branches.
std::string WithoutCompatCode(const std::string &text) {
    static const std::regex ifCompat(R"(^#\s*if\s+(!?)\s*defined\s*\(?\s*LUA_COMPAT_\w+)");
    std::vector<int> frames;  // per open #if: 1 kept, 0 left out, -1 not a compatibility test
    std::istringstream lines(text);
    std::string out, line;
    while (std::getline(lines, line)) {
        std::smatch m;
        bool directive = !line.empty() && line[0] == '#';
        if (directive && std::regex_search(line, m, ifCompat))
            frames.push_back(m[1].length() ? 1 : 0);
        else if (directive && line.rfind("#if", 0) == 0)
            frames.push_back(-1);
        else if (directive && line.rfind("#else", 0) == 0 && !frames.empty() && frames.back() >= 0)
            frames.back() = 1 - frames.back();
        else if (directive && line.rfind("#endif", 0) == 0 && !frames.empty())
            frames.pop_back();
        bool kept = std::find(frames.begin(), frames.end(), 0) == frames.end();
        out += (kept ? line : std::string()) + "\n";
    }
    return out;
}

std::string LuaSource(const std::string &file) {
    return WithoutCompatCode(ReadHostFile(std::string(VT_LUA_SRC) + "/" + file));
}

// The text with its comments blanked (strings and characters kept as they are).
std::string WithoutComments(const std::string &s) {
    std::string out = s;
    for (size_t i = 0; i < out.size(); ++i) {
        char c = out[i];
        if (c == '"' || c == '\'') {
            for (++i; i < out.size() && out[i] != c; ++i)
                if (out[i] == '\\')
                    ++i;
        } else if (c == '/' && i + 1 < out.size() && out[i + 1] == '*') {
            size_t end = out.find("*/", i + 2);
            end = end == std::string::npos ? out.size() : end + 2;
            for (size_t j = i; j < end; ++j)
                if (out[j] != '\n')
                    out[j] = ' ';
            i = end - 1;
        } else if (c == '/' && i + 1 < out.size() && out[i + 1] == '/') {
            for (; i < out.size() && out[i] != '\n'; ++i)
                out[i] = ' ';
        }
    }
    return out;
}

struct Function {
    std::string name;
    bool api;                         // LUA_API, LUALIB_API or LUAMOD_API
    std::vector<std::string> states;  // its parameters of type lua_State *
    std::string body;                 // between its braces
};

// The function definitions of a C file of Lua's style: each begins at the start of a
// line, its name right before the first parenthesis, its body closed by the brace that
// matches the first one.
std::map<std::string, Function> Functions(const std::string &source) {
    const std::string text = WithoutComments(source);
    static const std::regex head(
        R"(^(?:(LUA_API|LUALIB_API|LUAMOD_API)|static)\s[^;={}()]*?\b(\w+)\s*\(([^)]*)\)\s*\{)", std::regex::multiline);
    std::map<std::string, Function> functions;
    for (std::sregex_iterator m(text.begin(), text.end(), head), end; m != end; ++m) {
        Function f{(*m)[2], (*m)[1].matched, {}, {}};
        std::string params = (*m)[3];
        static const std::regex state(R"(lua_State\s*\*\s*(\w+))");
        for (std::sregex_iterator p(params.begin(), params.end(), state); p != end; ++p)
            f.states.push_back((*p)[1]);
        size_t open = m->position() + m->length() - 1, i = open;
        for (int depth = 0; i < text.size(); ++i) {
            char c = text[i];
            if (c == '"' || c == '\'') {
                for (++i; i < text.size() && text[i] != c; ++i)
                    if (text[i] == '\\')
                        ++i;
            } else if (c == '{') {
                ++depth;
            } else if (c == '}' && --depth == 0) {
                break;
            }
        }
        f.body = text.substr(open + 1, i - open - 1);
        functions[f.name] = f;
    }
    return functions;
}

// ---- API functions that read the state before their lock -----------------------------------

// Macros that compile to nothing in this build.
const std::set<std::string> NoOps = {"UNUSED", "api_check", "api_checknelems", "lua_assert"};

bool IsApiName(const std::string &name) { return name.rfind("lua_", 0) == 0 || name.rfind("luaL_", 0) == 0; }

// Whether the part of f before its first lua_lock (all of it without one) reads one of
// its states: through ->, G(), or by handing the state to a function other than the
// public API (which locks for itself); a static function of the file counts only when
// it does so itself before a lock.
bool ReadsStateBeforeLock(const std::map<std::string, Function> &file, const Function &f, int depth = 0) {
    std::string before = f.body.substr(0, f.body.find("lua_lock("));
    for (const std::string &state : f.states) {
        if (std::regex_search(before, std::regex("\\b" + state + "\\s*->|\\bG\\s*\\(\\s*" + state + "\\s*\\)")))
            return true;
        std::regex call("\\b(\\w+)\\s*\\(\\s*&?\\s*" + state + "\\s*[,)]");
        for (std::sregex_iterator c(before.begin(), before.end(), call), end; c != end; ++c) {
            std::string callee = (*c)[1];
            if (NoOps.count(callee))
                continue;
            auto local = file.find(callee);
            if (local != file.end() && !local->second.api) {
                if (depth < 8 && ReadsStateBeforeLock(file, local->second, depth + 1))
                    return true;
                continue;
            }
            if (!IsApiName(callee))
                return true;  // a macro or an internal function of the core
        }
    }
    return false;
}

// The first group of every match of pattern in the engine's lua_user.h.
std::set<std::string> LuaUserCaptures(const std::regex &pattern) {
    std::string header = ReadHostFile(std::string(VT_SOURCE_DIR) + "/engine/lua_user.h");
    std::set<std::string> found;
    for (std::sregex_iterator m(header.begin(), header.end(), pattern), end; m != end; ++m)
        found.insert((*m)[1]);
    return found;
}

// The API functions that the build compiles under a second name and wraps (lua_user.h).
std::set<std::string> WrappedNames() {
    static const std::regex wrapped(R"(#define\s+(\w+)\s+VT_APIU\(\1\))");
    return LuaUserCaptures(wrapped);
}

TEST(StockApi, EveryFunctionThatReadsTheStateBeforeItsLockIsWrapped) {
    const std::set<std::string> wrapped = WrappedNames();
    // lua_version reads the address of the version number, which is fixed when the state
    // is made; its held copy must keep that address, so it keeps its own name.
    const std::set<std::string> unchanging = {"lua_version"};
    for (const char *file : {"lapi.c", "lauxlib.c"}) {
        SCOPED_TRACE(file);
        std::string source = LuaSource(file);
        ASSERT_FALSE(source.empty()) << "the unpacked Lua sources are missing";
        auto functions = Functions(source);
        size_t api = 0;
        std::set<std::string> early;
        for (const auto &[name, f] : functions) {
            if (!f.api)
                continue;
            ++api;
            if (!ReadsStateBeforeLock(functions, f))
                continue;
            early.insert(name);
            EXPECT_TRUE(wrapped.count(name) || unchanging.count(name))
                << name << " reads the state before its lock and is not wrapped (engine/lua_user.h, locked_api.cpp)";
        }
        // The scan found every definition (the file's count of API lines) and, in lapi.c,
        // sees each reader that is wrapped already.
        std::regex line(R"(^(LUA_API|LUALIB_API)\s)", std::regex::multiline);
        EXPECT_EQ(api, static_cast<size_t>(std::distance(std::sregex_iterator(source.begin(), source.end(), line),
                                                         std::sregex_iterator())));
        if (std::string(file) == "lapi.c") {
            for (const std::string &name : wrapped)
                EXPECT_TRUE(early.count(name)) << "the scan does not see what " << name << " reads before its lock";
        }
    }
}

// A callback of the host thread holds the lock in a frame of its own on the main Lua
// thread while the script thread, inside a library function (holding no level of the
// lock), calls one of these. Each must wait for the lock before it reads the stack:
// else it works on the callback's frame, which is gone once it gets the lock.
int RaceAfterCallbackStarts(lua_State *L) {
    int which = static_cast<int>(luaL_checkinteger(L, 1));
    InterlockedExchange(&TestSignals[2], 1);  // the test posts the event
    while (TestSignals[6] == 0)
        Sleep(1);
    bool right = false;
    if (which == 0) {
        lua_settop(L, 3);
        right = lua_gettop(L) == 3;
    } else {
        right = lua_checkstack(L, 500) && L->ci->top - L->top >= 500;  // this frame's room
    }
    lua_pushboolean(L, right);
    return 1;
}

// In the callback: holds the lock until the script thread waits for it.
int HoldUntilWanted(lua_State *L) {
    InterlockedExchange(&TestSignals[6], 1);
    for (DWORD start = GetTickCount(); !VtLockWanted(L) && GetTickCount() - start < 20000;)
        Sleep(1);
    return 0;
}

const luaL_Reg RaceLibrary[] = {{"Signal", script_helpers::Signal},
                                {"Race", RaceAfterCallbackStarts},
                                {"Hold", HoldUntilWanted},
                                {nullptr, nullptr}};

TEST(StockApi, StackFunctionsWaitForALockThatACallbackHolds) {
    for (int which : {0, 1}) {
        SCOPED_TRACE(which == 0 ? "lua_settop" : "lua_checkstack");
        InstallTestLibraries();
        ScriptLibraryFunctions[LIB_SYS] = RaceLibrary;
        TestHost host;
        HostRun run = host.Start(
            "event.Assign(100, function() sys.Hold() end)\n"
            "function _main() sys.Signal(sys.Race(" +
            std::to_string(which) + ") and 1 or 0) end\n");
        ASSERT_TRUE(PumpUntil([] { return TestSignals[2] != 0; }, 20000));
        PostMessageW(host.window(), WM_SCRIPT_EVENT, 0, EVENT_USER << 8);
        ASSERT_TRUE(run.Wait(30000));
        EXPECT_EQ(TestSignals[6], 1) << host.console;
        EXPECT_EQ(TestSignals[1], 1) << host.console;
    }
}

// ---- The lock pairs of ldo.c -----------------------------------------------------------------

// Where each lua_lock of a C text reads its levels from: the nearest lua_unlock before it
// in its function (an index into the text's unlocks) when that unlock's local is in scope,
// -1 when the function has no unlock before it, -2 when it has one whose block is closed.
std::vector<int> LockSources(const std::string &source) {
    const std::string text = WithoutComments(source);
    std::vector<int> open, sources;  // blocks open here, outermost first (each by its id)
    std::vector<int> unlockBlocks;   // the blocks open at the function's last unlock
    int nextBlock = 0, unlocks = 0, lastUnlock = -1;
    auto isName = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '"' || c == '\'') {
            for (++i; i < text.size() && text[i] != c; ++i)
                if (text[i] == '\\')
                    ++i;
        } else if (c == '{') {
            open.push_back(nextBlock++);
        } else if (c == '}' && !open.empty()) {
            open.pop_back();
            if (open.empty())
                lastUnlock = -1;  // the function is over
        } else if (isName(c) && (i == 0 || !isName(text[i - 1]))) {
            size_t end = i;
            while (end < text.size() && isName(text[end]))
                ++end;
            std::string name = text.substr(i, end - i);
            if (!open.empty() && name == "lua_unlock") {
                lastUnlock = unlocks++;
                unlockBlocks = open;
            } else if (!open.empty() && name == "lua_lock") {
                bool inScope = unlockBlocks.size() <= open.size() &&
                               std::equal(unlockBlocks.begin(), unlockBlocks.end(), open.begin());
                sources.push_back(lastUnlock < 0 ? -1 : inScope ? lastUnlock : -2);
            }
            i = end - 1;
        }
    }
    return sources;
}

// In ldo.c the lua_unlock before a C function, a continuation or a hook declares a local
// with the levels it gave away, which the lua_lock after the call reads (lua_user.h). A
// lua_lock outside that local's block reads the file-scope fallback instead (a plain
// lock, right only for an API function that locks first) and loses the levels.
TEST(StockLdo, EveryLockAfterAnUnlockIsInTheUnlocksBlock) {
    std::string source = LuaSource("ldo.c");
    ASSERT_FALSE(source.empty()) << "the unpacked Lua sources are missing";
    std::vector<int> sources = LockSources(source);
    EXPECT_NE(std::find_if(sources.begin(), sources.end(), [](int s) { return s >= 0; }), sources.end())
        << "the scan sees no lock that follows an unlock";
    for (size_t i = 0; i < sources.size(); ++i)
        EXPECT_NE(sources[i], -2) << "lock " << i << " of ldo.c follows an unlock whose block has closed";
}

// ---- The held table --------------------------------------------------------------------------

struct Symbol {
    std::string file, name;
};

// The functions of this program by address, from its own COFF symbol table: each
// object's symbols follow the .file record of its source.
std::map<const void *, Symbol> OwnFunctions() {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::ifstream in(path, std::ios::binary);
    std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::map<const void *, Symbol> functions;
    if (image.size() < sizeof(IMAGE_DOS_HEADER))
        return functions;
    auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(image.data());
    auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS64 *>(image.data() + dos->e_lfanew);
    const IMAGE_SECTION_HEADER *sections = IMAGE_FIRST_SECTION(nt);
    DWORD table = nt->FileHeader.PointerToSymbolTable, count = nt->FileHeader.NumberOfSymbols;
    if (!table || table + count * IMAGE_SIZEOF_SYMBOL > image.size())
        return functions;
    const char *strings = image.data() + table + count * IMAGE_SIZEOF_SYMBOL;
    const char *base = reinterpret_cast<const char *>(GetModuleHandleW(nullptr));
    std::string file;
    for (DWORD i = 0; i < count; ++i) {
        auto *s = reinterpret_cast<const IMAGE_SYMBOL *>(image.data() + table + i * IMAGE_SIZEOF_SYMBOL);
        const char *aux = reinterpret_cast<const char *>(s + 1);
        if (s->StorageClass == IMAGE_SYM_CLASS_FILE) {
            file.assign(aux, strnlen(aux, IMAGE_SIZEOF_SYMBOL * s->NumberOfAuxSymbols));
            file = file.substr(file.find_last_of("/\\") + 1);
        } else if (ISFCN(s->Type) && s->SectionNumber > 0) {
            std::string name = s->N.Name.Short ? std::string(reinterpret_cast<const char *>(s->N.ShortName),
                                                             strnlen(reinterpret_cast<const char *>(s->N.ShortName), 8))
                                               : std::string(strings + s->N.Name.Long);
            functions[base + sections[s->SectionNumber - 1].VirtualAddress + s->Value] = {file, name};
        }
        i += s->NumberOfAuxSymbols;
    }
    return functions;
}

// The C functions a body of source hands to the interpreter: those it pushes and those
// of its name lists (luaL_Reg).
std::set<std::string> PushedFunctions(const std::string &text) {
    static const std::regex pushed(R"(lua_pushcfunction\s*\(\s*\w+\s*,\s*(\w+)\s*\)|)"
                                   R"(lua_pushcclosure\s*\(\s*\w+\s*,\s*(\w+)\s*,|)"
                                   R"(\{\s*"\w+"\s*,\s*(\w+)\s*\})");
    std::set<std::string> names;
    for (std::sregex_iterator m(text.begin(), text.end(), pushed), end; m != end; ++m)
        for (int g = 1; g <= 3; ++g)
            if ((*m)[g].matched && (*m)[g] != "NULL")
                names.insert((*m)[g]);
    return names;
}

// The sources whose functions call the lock-free API: their markers in lua_user.h.
std::set<std::string> HeldFiles() {
    static const std::regex marker(R"(#define\s+VT_ISH_(l\w+)_c\s*\n)");
    std::set<std::string> files;
    for (const std::string &name : LuaUserCaptures(marker))
        files.insert(name + ".c");
    return files;
}

// Every C function that a held library can hand to the interpreter (its library table,
// its opening function, its iterators) is held, and so is every function that a held
// function of another library pushes (ipairs' iterator): the interpreter calls a
// function it does not find in the table with the lock given away, and the held
// libraries' API calls take no lock.
TEST(HeldCalls, EveryFunctionTheHeldLibrariesHandToTheInterpreterIsHeld) {
    lua_close(luaL_newstate());  // the table is filled when the first state is made
    auto own = OwnFunctions();
    ASSERT_FALSE(own.empty()) << "this program has no symbol table";
    std::map<std::string, std::map<std::string, const void *>> byFile;
    for (const auto &[address, symbol] : own)
        byFile[symbol.file][symbol.name] = address;
    auto expectHeld = [&](const std::string &file, const std::set<std::string> &names, const std::string &from) {
        for (const std::string &name : names) {
            auto found = byFile[file].find(name);
            if (found == byFile[file].end()) {
                ADD_FAILURE() << file << ": " << name << " (" << from << ") is not in the symbol table";
                continue;
            }
            EXPECT_TRUE(IsHeldFunction(found->second)) << file << ": " << name << " (" << from << ") is not held";
        }
    };

    const std::set<std::string> heldFiles = HeldFiles();
    ASSERT_EQ(heldFiles.size(), 4u);
    for (const std::string &file : heldFiles) {
        std::string text = WithoutComments(LuaSource(file));
        ASSERT_FALSE(text.empty()) << file;
        std::set<std::string> names = PushedFunctions(text);
        for (const auto &[name, f] : Functions(text))
            if (name.rfind("luaopen_", 0) == 0)
                names.insert(name);
        EXPECT_GE(names.size(), 5u) << file;
        expectHeld(file, names, "library");
    }

    // Held functions of other files (the pure base functions): what each of them pushes.
    size_t others = 0;
    for (const void *f : VtHeldFunctions) {
        if (!f)
            continue;
        auto symbol = own.find(f);
        ASSERT_NE(symbol, own.end()) << "a held function without a symbol";
        if (heldFiles.count(symbol->second.file))
            continue;
        ++others;
        auto functions = Functions(LuaSource(symbol->second.file));
        auto body = functions.find(symbol->second.name);
        ASSERT_NE(body, functions.end()) << symbol->second.file << ": " << symbol->second.name;
        expectHeld(symbol->second.file, PushedFunctions(body->second.body), "pushed by " + symbol->second.name);
    }
    EXPECT_GE(others, 10u);
}

// ---- Poll points of the held loops -----------------------------------------------------------

// A loop of a C text: its header ("for (...)", "while (...)", "do ... while (...)") and its
// whole text, header and body.
struct Loop {
    std::string header, text;
};

// The end of the statement or block that begins at i (after spaces).
size_t StatementEnd(const std::string &text, size_t i) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    int depth = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c == '"' || c == '\'') {
            for (++i; i < text.size() && text[i] != c; ++i)
                if (text[i] == '\\')
                    ++i;
        } else if (c == '{' || c == '(') {
            ++depth;
        } else if (c == '}' || c == ')') {
            if (--depth == 0 && c == '}')
                return i + 1;
        } else if (c == ';' && depth == 0) {
            return i + 1;
        }
    }
    return text.size();
}

// The end of the parenthesis that opens at the first '(' from i.
size_t ParenthesisEnd(const std::string &text, size_t i) {
    i = text.find('(', i);
    int depth = 0;
    for (; i < text.size(); ++i) {
        if (text[i] == '(')
            ++depth;
        else if (text[i] == ')' && --depth == 0)
            return i + 1;
    }
    return text.size();
}

// The text with the contents of its string literals blanked.
std::string WithoutStrings(std::string text) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\'') {
            for (++i; i < text.size() && text[i] != '\''; ++i)
                if (text[i] == '\\')
                    ++i;
        } else if (text[i] == '"') {
            for (++i; i < text.size() && text[i] != '"'; ++i) {
                if (text[i] == '\\')
                    text[i++] = ' ';
                text[i] = ' ';
            }
        }
    }
    return text;
}

// The loops of a function's body (its string literals blanked).
std::vector<Loop> Loops(const std::string &source) {
    const std::string body = WithoutStrings(source);
    std::vector<Loop> loops;
    std::set<size_t> tails;  // the "while" of each do loop
    static const std::regex keyword(R"(\b(for|while|do)\b)");
    for (std::sregex_iterator m(body.begin(), body.end(), keyword), end; m != end; ++m) {
        size_t at = m->position();
        if (tails.count(at))
            continue;
        if ((*m)[1] == "do") {
            size_t bodyEnd = StatementEnd(body, at + 2);
            size_t tail = body.find("while", bodyEnd);
            size_t close = ParenthesisEnd(body, tail);
            tails.insert(tail);
            loops.push_back({"do ... " + body.substr(tail, close - tail), body.substr(at, close - at)});
        } else {
            size_t close = ParenthesisEnd(body, at);
            loops.push_back({body.substr(at, close - at), body.substr(at, StatementEnd(body, close) - at)});
        }
    }
    return loops;
}

// The held API functions that poll at their entry (lua_user.h), as the library sources
// call them.
const std::set<std::string> PollingApi = {"lua_geti", "lua_seti", "lua_compare", "lua_callk", "lua_call"};

bool CallsAny(const std::string &text, const std::set<std::string> &names) {
    static const std::regex call(R"(\b(\w+)\s*\()");
    for (std::sregex_iterator m(text.begin(), text.end(), call), end; m != end; ++m)
        if (names.count((*m)[1]))
            return true;
    return false;
}

// The names of a C text that poll: its functions and function-like macros whose text has
// a poll point or calls one that polls.
std::set<std::string> PollingNames(const std::string &text, const std::map<std::string, Function> &functions) {
    std::set<std::string> polling = PollingApi;
    polling.insert({"VT_POLL", "VT_POLL_EVERY", "VT_SPEND"});
    static const std::regex macro(R"(^#define\s+(\w+)\(.*$)", std::regex::multiline);
    for (std::sregex_iterator m(text.begin(), text.end(), macro), end; m != end; ++m)
        if (m->str().find("VT_POLL") != std::string::npos)
            polling.insert((*m)[1]);
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto &[name, f] : functions)
            if (!polling.count(name) && CallsAny(f.body, polling))
                grew = polling.insert(name).second;
    }
    return polling;
}

// Loops that a held function runs with the lock kept and that need no poll point: each
// is bounded by something small (the arguments, the stack's limit, a few bytes) or does
// a bounded part of a step whose caller polls. Every other loop must poll.
struct BoundedLoop {
    const char *file, *function, *header, *why;
};
const BoundedLoop kBoundedLoops[] = {
    {"lstrlib.c", "str_byte", "for (i=0; i<n; i++)", "pushes at most the stack's limit of values"},
    {"lstrlib.c", "str_char", "for (i=1; i<=n; i++)", "one step per argument"},
    {"lstrlib.c", "capture_to_close", "for (level--; level>=0; level--)", "at most LUA_MAXCAPTURES captures"},
    {"lstrlib.c", "push_captures", "for (i = 0; i < nlevels; i++)", "at most LUA_MAXCAPTURES captures"},
    {"lstrlib.c", "nospecials", "do ... while (upto <= l)", "library scans, once over the pattern"},
    {"lstrlib.c", "num2straux", "do ... while (m > 0)", "the digits of one number"},
    {"lstrlib.c", "lua_number2strx", "for (i = 0; i < n; i++)", "the digits of one number"},
    {"lstrlib.c", "scanformat", "while (*p != '\\0' && strchr(FLAGS, *p) != NULL)", "at most five flags"},
    {"lstrlib.c", "getnum", "do ... while (digit(**fmt) && a <= ((int)MAXSIZE - 9)/10)", "the digits of one size"},
    {"lstrlib.c", "packint", "for (i = 1; i < size; i++)", "at most 16 bytes"},
    {"lstrlib.c", "packint", "for (i = SZINT; i < size; i++)", "at most 16 bytes"},
    {"lstrlib.c", "copywithendian", "while (size-- != 0)", "at most 16 bytes"},
    {"lstrlib.c", "unpackint", "for (i = limit - 1; i >= 0; i--)", "at most 16 bytes"},
    {"lstrlib.c", "unpackint", "for (i = limit; i < size; i++)", "at most 16 bytes"},
    {"lstrlib.c", "str_pack", "while (ntoalign-- > 0)", "at most the largest alignment, 16 bytes"},
    {"lutf8lib.c", "utf8_decode", "while (c & 0x40)", "at most five bytes"},
    {"lutf8lib.c", "codepoint", "for (s += posi - 1; s < se;)", "pushes at most the stack's limit of values"},
    {"lutf8lib.c", "utfchar", "for (i = 1; i <= n; i++)", "one step per argument"},
    {"ltablib.c", "l_randomizePivot", "for (i = 0; i < sof(buff); i++)", "a few words"},
    {"lbaselib.c", "b_str2int", "do ... while (isalnum((unsigned char)*s))", "once over one numeral"},
};

// The copy of a held library that the build compiles: with poll points where it has them.
std::string CompiledSource(const std::string &file) {
    std::string polled = ReadHostFile(std::string(VT_LUA_POLLED) + "/" + file);
    return polled.empty() ? LuaSource(file) : WithoutCompatCode(polled);
}

// Every loop that a held call runs with the lock kept (the held libraries whole, and the
// held functions of other files with what they call) has a poll point, calls one, or is
// listed above as bounded: a loop that a newer Lua adds, or whose poll point is lost,
// fails here.
TEST(HeldCalls, EveryLoopTheyRunWithTheLockKeptPolls) {
    lua_close(luaL_newstate());  // the held table is filled when the first state is made
    auto own = OwnFunctions();
    ASSERT_FALSE(own.empty()) << "this program has no symbol table";
    std::map<std::string, std::set<std::string>> scanned;  // file -> functions to scan
    const std::set<std::string> heldFiles = HeldFiles();
    for (const void *f : VtHeldFunctions) {
        auto symbol = f ? own.find(f) : own.end();
        if (symbol != own.end() && !heldFiles.count(symbol->second.file))
            scanned[symbol->second.file].insert(symbol->second.name);
    }
    for (const std::string &file : heldFiles)
        scanned[file];  // all of it
    ASSERT_TRUE(scanned.count("lbaselib.c"));
    EXPECT_NE(ReadHostFile(std::string(VT_LUA_POLLED) + "/lstrlib.c").find("VT_POLL"), std::string::npos)
        << "the string library is built without its poll points";

    std::set<std::string> boundedSeen;
    size_t loops = 0;
    for (auto &[file, names] : scanned) {
        SCOPED_TRACE(file);
        std::string text = WithoutComments(CompiledSource(file));
        ASSERT_FALSE(text.empty());
        auto functions = Functions(text);
        std::set<std::string> polling = PollingNames(text, functions);
        // A held function of another file: it and the functions of its file it calls.
        std::set<std::string> reach = names;
        for (bool grew = !names.empty(); grew;) {
            grew = false;
            for (const auto &[name, f] : functions)
                if (!reach.count(name) && std::any_of(reach.begin(), reach.end(), [&](const std::string &r) {
                        return functions.count(r) && CallsAny(functions.at(r).body, {name});
                    }))
                    grew = reach.insert(name).second;
        }
        for (const auto &[name, f] : functions) {
            if (!names.empty() && !reach.count(name))
                continue;
            for (const Loop &loop : Loops(f.body)) {
                ++loops;
                if (CallsAny(loop.text, polling))
                    continue;
                auto bounded = std::find_if(std::begin(kBoundedLoops), std::end(kBoundedLoops), [&](const BoundedLoop &b) {
                    return file == b.file && name == b.function && loop.header == b.header;
                });
                if (bounded != std::end(kBoundedLoops))
                    boundedSeen.insert(std::string(bounded->file) + ":" + bounded->function + ":" + bounded->header);
                else
                    ADD_FAILURE() << name << ": " << loop.header << " runs with the lock kept and has no poll point";
            }
        }
    }
    EXPECT_GE(loops, 60u) << "the scan finds too few loops";
    for (const BoundedLoop &b : kBoundedLoops)
        EXPECT_TRUE(boundedSeen.count(std::string(b.file) + ":" + b.function + ":" + b.header))
            << b.file << ": " << b.function << ": " << b.header << " is listed as bounded but not found";
}

}  // namespace
