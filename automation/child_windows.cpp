// The child-window walk and window.EnumControl.
#include "automation/child_windows.h"
#include "automation/pattern_errors.h"

#include <boost/regex.hpp>

#include <memory>
#include <new>

#include "automation/script_args.h"
#include "engine/fixed_texts.h"
#include "engine/main_window.h"
#include "engine/message_texts.h"
#include "engine/state_memory.h"

extern "C" {
#include "lauxlib.h"
}

namespace {

// A walk visits at most this many windows, so that a tree that changes under it
// cannot keep it going for ever.
constexpr int WalkBudget = 1 << 20;

// An invalid pattern has been reported during this window.EnumControl call.
volatile bool EnumControlErrorShown = false;

void ReportInvalidPattern(const char *description) {
    if (EnumControlErrorShown)
        return;
    EnumControlErrorShown = true;
    std::string line = std::string(FixedText::EnumControlPatternError) + description;
    if (HWND main = MainWindow)
        SendTextMessage(main, WM_SCRIPT_OUTPUT, line.c_str(), OUTPUT_APPEND << 8);
}

// One pattern of a walk, compiled when it is first needed: the text pattern only once
// some class matched, as an invalid one is reported only then.
class Pattern {
public:
    explicit Pattern(const char *source) : source_(source) {}
    // True on a match; false on no match and when the pattern or the search fails.
    bool Search(const std::string &subject) {
        try {
            if (!compiled_) {
                compiled_ = true;
                re_.assign(source_, boost::regex::perl);
                valid_ = true;
            }
            return valid_ && boost::regex_search(subject, re_);
        } catch (const boost::regex_error &e) {
            ReportInvalidPattern(PatternErrorDescription(source_, e).c_str());
            return false;
        } catch (const std::exception &e) {
            ReportInvalidPattern(e.what());
            return false;
        }
    }

private:
    const char *source_;
    boost::regex re_;
    bool compiled_ = false, valid_ = false;
};

void TestWindow(HWND w, int depth, Pattern &classes, Pattern &texts, ControlRecordList &list) {
    char cls[255] = {};
    GetClassNameA(w, cls, 255);
    std::string className = cls;
    if (!classes.Search(className))
        return;
    int length = 0;
    std::string text = ReadWindowText(w, &length);
    if (texts.Search(text))
        list.push_back({w, static_cast<unsigned char>(depth), std::move(className), length, std::move(text)});
}

// The list of one window.EnumControl call lives in a userdata of the calling state, so
// that it is freed with the state whatever ends the call: an error while the result is
// pushed, or a Stop that ends the script thread there. (A thread-local list would tie
// thread-exit destructors to the C++ runtime's key, whose removal at process exit can
// wait for ever on a script thread that was ended.)
const char *const RecordListType = "window.EnumControl records";

struct RecordListBox {
    ControlRecordList list;
    bool alive = true;
};

void DestroyRecordList(void *p) {
    auto *box = static_cast<RecordListBox *>(p);
    if (box->alive) {  // once only, however often a script calls the finalizer
        box->alive = false;
        box->list.~ControlRecordList();
    }
}

// The finalizer. The list's memory is the C++ runtime's, so the box is also listed with
// its state: a stopped run's state is given back without its finalizers.
int FreeRecordList(lua_State *L) {
    auto *box = static_cast<RecordListBox *>(luaL_checkudata(L, 1, RecordListType));
    StateResources *resources = StateResourcesOf(L);
    UntrackStateResource(resources, box);
    DestroyRecordList(box);
    return 0;
}

RecordListBox *NewRecordList(lua_State *L) {
    StateResources *resources = StateResourcesOf(L);
    void *block = lua_newuserdata(L, sizeof(RecordListBox));
    auto *box = new (block) RecordListBox;
    TrackStateResource(resources, box, DestroyRecordList);
    if (luaL_newmetatable(L, RecordListType)) {
        lua_pushcfunction(L, FreeRecordList);
        lua_setfield(L, -2, "__gc");
        lua_pushboolean(L, 0);
        lua_setfield(L, -2, "__metatable");
    }
    lua_setmetatable(L, -2);
    return box;
}

void PushColumns(lua_State *L, const ControlRecordList &list) {
    int n = static_cast<int>(list.size());
    lua_createtable(L, 0, 5);
    lua_createtable(L, n, 0);
    for (int i = 0; i < n; ++i) {
        PushHandle(L, list[i].Hwnd);
        lua_rawseti(L, -2, i + 1);
    }
    lua_setfield(L, -2, "Hwnd");
    lua_createtable(L, n, 0);
    for (int i = 0; i < n; ++i) {
        lua_pushnumber(L, list[i].Sub);
        lua_rawseti(L, -2, i + 1);
    }
    lua_setfield(L, -2, "Sub");
    lua_createtable(L, n, 0);
    for (int i = 0; i < n; ++i) {
        lua_pushstring(L, list[i].Class.c_str());
        lua_rawseti(L, -2, i + 1);
    }
    lua_setfield(L, -2, "Class");
    lua_createtable(L, n, 0);
    for (int i = 0; i < n; ++i) {
        lua_pushnumber(L, list[i].TextLength);
        lua_rawseti(L, -2, i + 1);
    }
    lua_setfield(L, -2, "TextLength");
    lua_createtable(L, n, 0);
    for (int i = 0; i < n; ++i) {
        lua_pushstring(L, list[i].Text.c_str());
        lua_rawseti(L, -2, i + 1);
    }
    lua_setfield(L, -2, "Text");
}

}  // namespace

std::string ReadWindowText(HWND w, int *lengthAnswer) {
    int length = GetWindowTextLengthA(w);
    if (lengthAnswer)
        *lengthAnswer = length;
    for (int tries = 0;; ++tries) {
        if (length < 0 || length > 0x7FFFFFF0)
            length = 0;
        std::string text(static_cast<size_t>(length) + 2, '\0');
        GetWindowTextA(w, &text[0], length + 1);
        size_t got = strlen(text.c_str());
        text.resize(got);
        // A full buffer may hold the start of a longer text set since the length was read.
        int now = got < static_cast<size_t>(length) || tries == 3 ? length : GetWindowTextLengthA(w);
        if (now <= length)
            return text;
        length = now;
    }
}

void WalkChildWindows(HWND start, int depth, const char *classPattern, const char *textPattern,
                      ControlRecordList &list) {
    Pattern classes(classPattern), texts(textPattern);
    struct Resume {
        HWND next;
        int depth;
    };
    std::vector<Resume> pending;  // where to go on once a window's children are done
    HWND w = start ? GetWindow(start, GW_HWNDFIRST) : nullptr;
    for (int budget = WalkBudget; budget > 0; --budget) {
        if (!w) {
            if (pending.empty())
                break;
            w = pending.back().next;
            depth = pending.back().depth;
            pending.pop_back();
            continue;
        }
        TestWindow(w, depth, classes, texts, list);
        HWND next = GetWindow(w, GW_HWNDNEXT);
        if (HWND child = GetWindow(w, GW_CHILD)) {
            pending.push_back({next, depth});
            w = child;
            ++depth;
        } else {
            w = next;
        }
    }
}

// window.EnumControl(window, class pattern, text pattern): 1 and a table of columns,
// or 1 and nil when the handle is 0 or nothing matched.
int WinEnumControl(lua_State *L) {
    EnumControlErrorShown = false;
    HWND window = CheckHandle(L, 1);
    const char *classPattern = luaL_checkstring(L, 2);
    const char *textPattern = luaL_checkstring(L, 3);
    lua_pushinteger(L, 1);
    if (!window) {
        lua_pushnil(L);
        return 2;
    }
    RecordListBox *box = NewRecordList(L);
    try {
        WalkChildWindows(GetWindow(window, GW_CHILD), 0, classPattern, textPattern, box->list);
    } catch (const std::bad_alloc &) {
        // Out of memory part-way: what was found so far is the result.
    }
    if (box->list.empty())
        lua_pushnil(L);
    else
        PushColumns(L, box->list);
    lua_remove(L, -2);  // the box; the collector frees its list
    return 2;
}
