// The bridge's non-volatile settings dialog against the simulated bridge: the load, the
// order of an apply's writes and the stop at the first failure, the combined
// descriptor message, values that were never loaded and are not written, the first use
// of a protected bridge, the access password, Default from an injected clock, the
// labels in the dialog's real font; and the Setting command in every run state.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bridge/bridge.h"
#include "bridge/password_store.h"
#include "bridge/settings_dialog.h"
#include "bridge/settings_dialog_ids.h"
#include "gui_harness.h"
#include "tests/bridge/sim_fixture.h"
#include "tests/support/pump/pump.h"
#include "ui/controls.h"
#include "ui/prompt.h"
#include "ui/text.h"
#include "ui/window.h"

namespace {

const char kPassword[] = "24681357";  // the simulated bridge's

std::wstring Text(HWND h) {
    wchar_t buf[512] = {};
    GetWindowTextW(h, buf, 512);
    return buf;
}

// Every window text of a window and its descendants.
std::vector<std::wstring> AllTexts(HWND top) {
    std::vector<std::wstring> texts{Text(top)};
    EnumChildWindows(
        top,
        [](HWND h, LPARAM p) {
            reinterpret_cast<std::vector<std::wstring> *>(p)->push_back(Text(h));
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&texts));
    return texts;
}

std::string ReadFileBytes(const std::wstring &path) {
    std::string bytes;
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return bytes;
    char buf[4096];
    DWORD n = 0;
    while (ReadFile(f, buf, sizeof buf, &n, nullptr) && n)
        bytes.append(buf, n);
    CloseHandle(f);
    return bytes;
}

bool HoldsPassword(const std::string &bytes) {
    std::string wide;
    for (char c : std::string(kPassword))
        wide += std::string{c, '\0'};
    return bytes.find(kPassword) != std::string::npos || bytes.find(wide) != std::string::npos;
}

// The command heads of the reports since a mark, "B0 00", "B1 01", "60" and so on.
std::vector<std::string> Commands(const BridgeSim &sim, size_t mark) {
    std::vector<std::string> out;
    for (const auto &r : sim.ReportsSince(mark))
        out.push_back(r[0] == 0xB0 || r[0] == 0xB1 || r[0] == 0xB2 ? Head(r, 2) : Head(r, 1));
    return out;
}

// What a bridge keeps and uses: both settings copies, both pin sets, the descriptors.
std::string Stored(const SimBridgeDevice *d) {
    std::string s;
    char hex[4];
    auto bytes = [&](const char *name, const uint8_t *b, int n) {
        s += name;
        for (int i = 0; i < n; ++i) {
            snprintf(hex, sizeof hex, " %02X", b[i]);
            s += hex;
        }
        s += "\n";
    };
    bytes("nv", d->nv, 10);
    bytes("rt", d->rt, 10);
    bytes("nvPins", d->nvPins, 4);
    bytes("rtPins", d->rtPins, 4);
    for (const std::wstring &t : d->descriptors)
        s += ui::WideToUtf8(t) + "\n";
    return s;
}

// Whether a command list holds a write of either copy.
bool AnyWrite(const std::vector<std::string> &commands) {
    return std::any_of(commands.begin(), commands.end(),
                       [](const std::string &c) { return c.rfind("B1", 0) == 0 || c == "60"; });
}

SYSTEMTIME fixedTime;
void FixedClock(SYSTEMTIME *t) { *t = fixedTime; }

}  // namespace

class SettingsTest : public ::testing::Test {
protected:
    BridgeSim sim;
    SimInstall install{&sim};
    std::vector<ui::Prompt> prompts;
    std::unique_ptr<CParaSetting> dlg;
    std::wstring store;

    void SetUp() override {
        ui::InitCommonControlsAll();
        ui::SetPromptHandler([this](ui::Prompt &p) {
            prompts.push_back(p);
            return IDOK;
        });
        wchar_t dir[MAX_PATH];
        GetTempPathW(MAX_PATH, dir);
        store = std::wstring(dir) + L"vantorel-test-" + std::to_wstring(GetCurrentProcessId()) + L"\\access.dat";
        DeleteFileW(store.c_str());
        SetBridgePasswordFile(store);
    }
    void TearDown() override {
        dlg.reset();
        ui::SetPromptHandler(nullptr);
        DeleteFileW(store.c_str());
        RemoveDirectoryW(store.substr(0, store.find_last_of(L'\\')).c_str());
        SetBridgePasswordFile(L"");
        CParaSetting::Clock = [](SYSTEMTIME *t) { GetSystemTime(t); };
    }

    SimBridgeDevice *Bridge(const wchar_t *name, const wchar_t *maker, const wchar_t *serial) {
        SimBridgeDevice *d = sim.AddDevice();
        d->descriptors[0] = maker;
        d->descriptors[1] = name;
        d->descriptors[2] = serial;
        return d;
    }
    void Open() {
        dlg = std::make_unique<CParaSetting>();
        ASSERT_TRUE(dlg->CreateModeless(nullptr));
    }
    HWND Item(int id) const { return GetDlgItem(dlg->hwnd(), id); }
    std::wstring ItemText(int id) const { return Text(Item(id)); }
    bool Checked() const { return IsDlgButtonChecked(dlg->hwnd(), IDC_GPIO_HIGH) == BST_CHECKED; }
    int Edge() const { return int(SendMessageW(Item(IDC_EDGE), CB_GETCURSEL, 0, 0)); }
    void Select(int combo, int index) {
        SendMessageW(Item(combo), CB_SETCURSEL, index, 0);
        SendMessageW(dlg->hwnd(), WM_COMMAND, MAKEWPARAM(combo, CBN_SELCHANGE), reinterpret_cast<LPARAM>(Item(combo)));
    }
    void Click(int id) { SendMessageW(Item(id), BM_CLICK, 0, 0); }
    // Typing, as the user does: the edit marks itself modified.
    void Type(int id, const std::string &text, bool replace = true) {
        HWND e = Item(id);
        SetFocus(e);
        if (replace)
            SendMessageW(e, EM_SETSEL, 0, -1);
        for (char c : text)
            SendMessageW(e, WM_CHAR, WPARAM(c), 1);
    }
    std::vector<std::wstring> PromptTexts() const {
        std::vector<std::wstring> out;
        for (const auto &p : prompts)
            out.push_back(p.text);
        return out;
    }
};

TEST_F(SettingsTest, LoadsTheChosenBridge) {
    SimBridgeDevice *a = Bridge(L"Alpha", L"Maker A", L"A-1");
    SimBridgeDevice *b = Bridge(L"Beta", L"Maker B", L"B-2");
    a->rtPins[0] = 0x10;  // pin 0 high now
    a->nvPins[0] = 0x00;  // but low at power-up: the box shows the present level
    a->nv[3] = 2 << 5;    // falling edge stored
    b->nv[3] = 3 << 5;
    Open();
    EXPECT_TRUE(prompts.empty());
    HWND devices = Item(IDC_DEVICE);
    ASSERT_EQ(SendMessageW(devices, CB_GETCOUNT, 0, 0), 2);
    wchar_t item[8];
    SendMessageW(devices, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(item));
    EXPECT_STREQ(item, L"1");
    EXPECT_EQ(SendMessageW(devices, CB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(SendMessageW(Item(IDC_EDGE), CB_GETCOUNT, 0, 0), 4);
    SendMessageW(Item(IDC_EDGE), CB_GETLBTEXT, 2, reinterpret_cast<LPARAM>(item));
    EXPECT_STREQ(item, L"Falling Edge");
    EXPECT_EQ(ItemText(IDC_NAME), L"Alpha");
    EXPECT_EQ(ItemText(IDC_MANUFACTURE), L"Maker A");
    EXPECT_EQ(ItemText(IDC_SERIAL_NUMBER), L"A-1");
    EXPECT_TRUE(Checked());
    EXPECT_EQ(Edge(), 2);

    size_t mark = sim.Mark();
    Select(IDC_DEVICE, 1);
    EXPECT_EQ(ItemText(IDC_NAME), L"Beta");
    EXPECT_EQ(ItemText(IDC_SERIAL_NUMBER), L"B-2");
    EXPECT_FALSE(Checked());
    EXPECT_EQ(Edge(), 3);
    // Reads only: access control, pins, the stored edge, the three descriptors.
    EXPECT_EQ(Commands(sim, mark), (std::vector<std::string>{"B0 00", "51", "B0 00", "B0 03", "B0 02", "B0 04"}));
    EXPECT_EQ(b->passwordTries, 0) << "access control is off: no password";
    EXPECT_TRUE(prompts.empty());

    // A bridge that cannot be opened: the controls still show bridge 1's values, which
    // are no one's now. OK loads bridge 0 once it is free instead of writing them to it.
    a->heldElsewhere = true;
    Select(IDC_DEVICE, 0);
    EXPECT_EQ(PromptTexts(), std::vector<std::wstring>{L"Invalid Device"});
    a->heldElsewhere = false;
    mark = sim.Mark();
    Click(IDOK);
    EXPECT_FALSE(AnyWrite(Commands(sim, mark)));
    EXPECT_FALSE(dlg->ended());
    EXPECT_EQ(ItemText(IDC_NAME), L"Alpha");
    EXPECT_EQ(a->descriptors[1], L"Alpha");
}

TEST_F(SettingsTest, NoBridgeSaysInvalidDeviceAtStartAndOnEveryApply) {
    Open();
    EXPECT_EQ(SendMessageW(Item(IDC_DEVICE), CB_GETCOUNT, 0, 0), 0);
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].text, L"Invalid Device");
    EXPECT_EQ(prompts[0].caption, ui::AppName());
    EXPECT_EQ(prompts[0].owner, dlg->hwnd());
    EXPECT_EQ(prompts[0].type, UINT(MB_OK));
    Click(IDC_GPIO_HIGH);
    Click(IDC_DEFAULT);
    Click(IDOK);
    EXPECT_EQ(PromptTexts(), std::vector<std::wstring>(4, L"Invalid Device"));
    EXPECT_TRUE(dlg->ended());
}

// An apply writes pin 0 and the edge to both copies, then the three descriptors.
TEST_F(SettingsTest, ApplyWritesInOrder) {
    SimBridgeDevice *d = Bridge(L"Alpha", L"Maker A", L"A-1");
    Open();
    Type(IDC_NAME, "Renamed");
    size_t mark = sim.Mark();
    Select(IDC_EDGE, 2);
    EXPECT_EQ(Commands(sim, mark),
              (std::vector<std::string>{"B0 00",           // access control
                                        "B0 00", "B1 01",  // pins, non-volatile
                                        "61", "60",        // pins, run-time
                                        "B0 00", "B1 00",  // edge, non-volatile
                                        "61", "60",        // edge, run-time
                                        "B1 03", "B1 02", "B1 04"}));
    EXPECT_EQ((d->nv[3] >> 5) & 3, 2);
    EXPECT_EQ((d->rt[3] >> 5) & 3, 2);
    EXPECT_EQ(d->descriptors[1], L"Renamed");
    EXPECT_EQ(d->descriptors[0], L"Maker A");
    EXPECT_TRUE(prompts.empty());

    Click(IDC_GPIO_HIGH);
    // Pin bytes value x 16 + direction x 8 + designation: pin 0 an output at 1; pins 1 to 3
    // designated 4, 1, 1 (the non-volatile copy carries no pin settings to keep).
    EXPECT_EQ(d->nvPins[0], 0x10);
    EXPECT_EQ(d->nvPins[1] & 7, 4);
    EXPECT_EQ(d->nvPins[2] & 7, 1);
    EXPECT_EQ(d->nvPins[3] & 7, 1);
    EXPECT_EQ(d->rtPins[0], 0x10);
    EXPECT_EQ(d->rtPins[1] & 7, 4);
}

TEST_F(SettingsTest, ApplyStopsAtTheFirstFailure) {
    const struct {
        const char *failing;  // the command whose answer is refused
        int occurrence;       // its n-th report in the apply
        const wchar_t *box;
        size_t reportsSent;
    } cases[] = {
        {"B1 01", 1, L"Set GPIO Error!", 3},
        {"60", 1, L"Set GPIO Error!", 5},
        {"B1 00", 1, L"Set interrupt edge style error!", 7},
        {"60", 2, L"Set interrupt edge style error!", 9},
    };
    SimBridgeDevice *d = Bridge(L"Alpha", L"Maker A", L"A-1");
    Open();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.failing);
        prompts.clear();
        int seen = 0;
        d->beforeReport = [&](const uint8_t *cmd) {
            std::vector<uint8_t> r(cmd, cmd + 64);
            std::string head = r[0] == 0xB1 ? Head(r, 2) : Head(r, 1);
            if (head == c.failing && ++seen == c.occurrence)
                d->faults.patchNextAnswer = {{1, 0x41}};
        };
        size_t mark = sim.Mark();
        Click(IDC_GPIO_HIGH);
        EXPECT_EQ(PromptTexts(), std::vector<std::wstring>{c.box});
        EXPECT_EQ(sim.ReportsSince(mark).size(), c.reportsSent) << "nothing after the failure";
    }
    d->beforeReport = nullptr;

    // Nothing loaded (the first open failed, the bridge is free now): the controls hold
    // values no one has seen. OK loads the bridge's settings and writes nothing; a click
    // on the box writes the pin the user set and nothing else.
    prompts.clear();
    dlg.reset();
    d->heldElsewhere = true;
    Open();
    EXPECT_EQ(PromptTexts(), std::vector<std::wstring>{L"Invalid Device"});
    EXPECT_EQ(Edge(), -1);
    d->heldElsewhere = false;
    prompts.clear();
    size_t mark = sim.Mark();
    Click(IDOK);
    EXPECT_TRUE(prompts.empty());
    EXPECT_FALSE(dlg->ended()) << "OK showed the bridge's settings first";
    EXPECT_EQ(Commands(sim, mark), (std::vector<std::string>{"B0 00", "51", "B0 00", "B0 03", "B0 02", "B0 04"}));
    EXPECT_EQ(ItemText(IDC_NAME), L"Alpha");

    dlg.reset();
    d->heldElsewhere = true;
    Open();
    d->heldElsewhere = false;
    prompts.clear();
    mark = sim.Mark();
    Click(IDC_GPIO_HIGH);
    EXPECT_TRUE(prompts.empty());
    EXPECT_EQ(Commands(sim, mark), (std::vector<std::string>{"B0 00", "B0 00", "B1 01", "61", "60"}));
}

TEST_F(SettingsTest, FailedDescriptorWritesShareOneBox) {
    SimBridgeDevice *d = Bridge(L"Alpha", L"Maker A", L"A-1");
    Open();
    Type(IDC_NAME, std::string(31, 'N'));
    Type(IDC_MANUFACTURE, "Maker Z");
    Click(IDOK);
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].text, L"设置 设备名称   错误！");
    EXPECT_EQ(prompts[0].caption, L"");
    EXPECT_EQ(prompts[0].type, UINT(MB_ICONWARNING | MB_OK));
    EXPECT_EQ(d->descriptors[1], L"Alpha") << "too long: not written";
    EXPECT_EQ(d->descriptors[0], L"Maker Z") << "the others are written all the same";

    dlg.reset();
    prompts.clear();
    Open();
    for (int id : {IDC_NAME, IDC_MANUFACTURE, IDC_SERIAL_NUMBER})
        Type(id, std::string(40, 'x'));
    Click(IDOK);
    EXPECT_EQ(PromptTexts(), std::vector<std::wstring>{L"设置 设备名称 用户名称 序列号 错误！"});
}

// A descriptor that could not be read shows empty and is not written back unless the
// user types into it: a failed read never erases the bridge's text.
TEST_F(SettingsTest, UnreadDescriptorIsNotWrittenBackUnlessEdited) {
    SimBridgeDevice *d = Bridge(L"Alpha", L"Maker A", L"A-1");
    d->beforeReport = [&](const uint8_t *cmd) {
        if (cmd[0] == 0xB0 && cmd[1] == 0x03)
            d->faults.dropAnswers = 1;
    };
    Open();
    d->beforeReport = nullptr;
    EXPECT_EQ(ItemText(IDC_NAME), L"");
    EXPECT_EQ(ItemText(IDC_MANUFACTURE), L"Maker A");
    size_t mark = sim.Mark();
    Click(IDC_GPIO_HIGH);
    std::vector<std::string> sent = Commands(sim, mark);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "B1 03"), 0);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "B1 02"), 1);
    EXPECT_EQ(d->descriptors[1], L"Alpha");
    Type(IDC_NAME, "Typed");
    Click(IDOK);
    EXPECT_EQ(d->descriptors[1], L"Typed");
    EXPECT_TRUE(prompts.empty());
}

// The same for the pin and the edge: a read that failed leaves the control at 0, and
// an apply then writes the other values but not that one.
TEST_F(SettingsTest, UnreadPinOrEdgeIsNotWrittenBack) {
    const struct {
        const char *unread;  // the load's read whose answer is lost
        int occurrence;      // its n-th report in the load
        std::vector<std::string> apply;
    } cases[] = {
        {"51", 1, {"B0 00", "B0 00", "B1 00", "61", "60", "B1 03", "B1 02", "B1 04"}},
        {"B0 00", 2, {"B0 00", "B0 00", "B1 01", "61", "60", "B1 03", "B1 02", "B1 04"}},
    };
    SimBridgeDevice *d = Bridge(L"Alpha", L"Maker A", L"A-1");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.unread);
        d->nvPins[0] = d->rtPins[0] = 0x10;
        d->nv[3] = d->rt[3] = 2 << 5;
        d->descriptors[1] = L"Alpha";
        int seen = 0;
        d->beforeReport = [&](const uint8_t *cmd) {
            std::vector<uint8_t> r(cmd, cmd + 64);
            if ((r[0] == 0xB0 ? Head(r, 2) : Head(r, 1)) == c.unread && ++seen == c.occurrence)
                d->faults.dropAnswers = 1;
        };
        Open();
        d->beforeReport = nullptr;
        size_t mark = sim.Mark();
        Type(IDC_NAME, "Renamed");
        Click(IDOK);
        EXPECT_EQ(Commands(sim, mark), c.apply);
        EXPECT_EQ(d->nvPins[0], 0x10);
        EXPECT_EQ((d->nv[3] >> 5) & 3, 2);
        EXPECT_EQ((d->rt[3] >> 5) & 3, 2);
        EXPECT_EQ(d->descriptors[1], L"Renamed");
        EXPECT_TRUE(prompts.empty());
    }
}

TEST_F(SettingsTest, DefaultTakesTheSerialFromTheClockAndWritesAtOnce) {
    SimBridgeDevice *d = Bridge(L"Alpha", L"Maker A", L"A-1");
    d->rtPins[0] = 0x10;
    d->nv[3] = 1 << 5;
    fixedTime = {};
    fixedTime.wYear = 2026;
    fixedTime.wMonth = 3;
    fixedTime.wDay = 7;
    fixedTime.wHour = 12;
    fixedTime.wMinute = 34;
    fixedTime.wSecond = 56;
    CParaSetting::Clock = FixedClock;
    Open();
    ASSERT_TRUE(Checked());
    Click(IDC_DEFAULT);
    EXPECT_EQ(ItemText(IDC_SERIAL_NUMBER), L"VELTRIX20260307045296");
    EXPECT_EQ(ItemText(IDC_NAME), L"Brevolt Bridge");
    EXPECT_EQ(ItemText(IDC_MANUFACTURE), CParaSetting::DefaultManufacturer);
    EXPECT_FALSE(Checked());
    EXPECT_EQ(Edge(), 0);
    EXPECT_EQ(d->descriptors[2], L"VELTRIX20260307045296");
    EXPECT_EQ(d->descriptors[1], L"Brevolt Bridge");
    EXPECT_EQ(d->descriptors[0], CParaSetting::DefaultManufacturer);
    EXPECT_EQ((d->nv[3] >> 5) & 3, 0);
    EXPECT_EQ(d->nvPins[0] & 0x10, 0);
    EXPECT_LE(wcslen(CParaSetting::DefaultManufacturer), 30u);
    EXPECT_TRUE(prompts.empty());
}

// First use of a protected bridge with no password kept: nothing loads at the start.
// The typed password and OK load the bridge's settings and show them; nothing is
// written until the user changes a value, and then only what the dialog showed.
TEST_F(SettingsTest, FirstUseLoadsBeforeItWrites) {
    SimBridgeDevice *d = Bridge(L"Alpha", L"Maker A", L"A-1");
    d->nv[0] = (d->nv[0] & ~3) | 1;                    // access control on
    d->nv[3] = (d->nv[3] & ~0x60) | 2 << 5;            // falling edge
    const uint8_t pins[4] = {0x10, 0x04, 0x01, 0x01};  // pin 0 high, as the dialog sets pins
    memcpy(d->nvPins, pins, 4);
    d->PowerUp();
    const std::string before = Stored(d);

    Open();
    EXPECT_EQ(PromptTexts(), std::vector<std::wstring>{L"Password Error!"});
    prompts.clear();
    Type(IDC_PASSWORD, kPassword);
    size_t mark = sim.Mark();
    // Enter in the password field: the dialog's OK.
    PostMessageW(Item(IDC_PASSWORD), WM_KEYDOWN, VK_RETURN, 0);
    HandleQueued();
    EXPECT_TRUE(prompts.empty());
    EXPECT_FALSE(dlg->ended());
    EXPECT_EQ(d->passwordTries, 1);
    EXPECT_EQ(ItemText(IDC_NAME), L"Alpha");
    EXPECT_EQ(ItemText(IDC_MANUFACTURE), L"Maker A");
    EXPECT_EQ(ItemText(IDC_SERIAL_NUMBER), L"A-1");
    EXPECT_TRUE(Checked());
    EXPECT_EQ(Edge(), 2);
    EXPECT_FALSE(AnyWrite(Commands(sim, mark)));
    EXPECT_EQ(Stored(d), before);

    // The user changes the edge: that change is written, the rest as shown.
    Select(IDC_EDGE, 1);
    EXPECT_TRUE(prompts.empty());
    const uint8_t nv3 = d->nv[3], rt3 = d->rt[3];
    EXPECT_EQ((nv3 >> 5) & 3, 1);
    EXPECT_EQ((rt3 >> 5) & 3, 1);
    d->nv[3] = uint8_t((nv3 & ~0x60) | 2 << 5);  // the old edge back, to compare the rest
    d->rt[3] = uint8_t((rt3 & ~0x60) | 2 << 5);
    EXPECT_EQ(Stored(d), before) << "only the edge changed";
    d->nv[3] = nv3;
    d->rt[3] = rt3;
    Click(IDOK);
    EXPECT_TRUE(dlg->ended());
    char kept[9];
    EXPECT_TRUE(LoadBridgePassword(kept)) << "kept once a write under it went through";
}

// A wrong password that the bridge answers without complaint cannot be told from the
// right one until the bridge refuses a write: the first refusal writes nothing and
// the password is forgotten.
TEST_F(SettingsTest, FirstUseWithAWrongPasswordWritesNothing) {
    SimBridgeDevice *d = Bridge(L"Alpha", L"Maker A", L"A-1");
    d->nv[0] = (d->nv[0] & ~3) | 1;
    d->PowerUp();
    const std::string before = Stored(d);
    Open();
    prompts.clear();
    Type(IDC_PASSWORD, "11112222");
    size_t mark = sim.Mark();
    Click(IDOK);
    EXPECT_FALSE(dlg->ended());
    Select(IDC_EDGE, 3);
    Type(IDC_NAME, "Renamed");
    Click(IDOK);
    EXPECT_EQ(PromptTexts(), (std::vector<std::wstring>{L"Set GPIO Error!", L"Password Error!"}));
    EXPECT_TRUE(dlg->ended());
    EXPECT_EQ(Stored(d), before);
    EXPECT_FALSE(HasBridgePassword());
    std::vector<std::string> sent = Commands(sim, mark);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "B1 01"), 1) << "the one refused write";
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "60"), 0);
}

// The password: sent only when the bridge asks for it, typed into a masked field,
// kept only encrypted, never in a window text, a box or the store in the clear.
TEST_F(SettingsTest, AccessPassword) {
    SimBridgeDevice *d = Bridge(L"Alpha", L"Maker A", L"A-1");
    d->nv[0] = (d->nv[0] & ~3) | 1;      // access control on
    d->nvPins[0] = d->rtPins[0] = 0x10;  // pin 0 high

    const std::string before = Stored(d);

    // None set: the bridge is not asked, nothing is loaded.
    Open();
    EXPECT_EQ(PromptTexts(), std::vector<std::wstring>{L"Password Error!"});
    EXPECT_EQ(d->passwordTries, 0);
    EXPECT_EQ(ItemText(IDC_NAME), L"");
    EXPECT_TRUE(GetWindowLongW(Item(IDC_PASSWORD), GWL_STYLE) & ES_PASSWORD);

    // Too short: nothing is sent. The user sets the edge; the pin stays unseen.
    prompts.clear();
    Type(IDC_PASSWORD, "1234");
    Select(IDC_EDGE, 3);
    EXPECT_EQ(PromptTexts(), std::vector<std::wstring>{L"Password Error!"});
    EXPECT_EQ(d->passwordTries, 0);

    // A wrong one: the bridge answers it as it answers the right one, but refuses the
    // non-volatile write; the typed password is not kept.
    prompts.clear();
    Type(IDC_PASSWORD, "11112222");
    Select(IDC_EDGE, 3);
    EXPECT_EQ(PromptTexts(), std::vector<std::wstring>{L"Set interrupt edge style error!"});
    EXPECT_EQ(d->passwordTries, 1);
    EXPECT_FALSE(HasBridgePassword());
    EXPECT_EQ(ItemText(IDC_PASSWORD), L"") << "the field is emptied once its text is taken";
    EXPECT_EQ(Stored(d), before) << "nothing written without the right password";

    // The right one: sent, accepted, kept encrypted; the apply goes through.
    prompts.clear();
    Type(IDC_PASSWORD, kPassword);
    Type(IDC_NAME, "Renamed");
    Select(IDC_EDGE, 1);
    EXPECT_TRUE(prompts.empty()) << (prompts.empty() ? "" : ui::WideToUtf8(prompts[0].text));
    EXPECT_EQ(std::string(reinterpret_cast<char *>(d->lastPasswordSeen), 8), kPassword);
    // Written: what the user set (the edge, the name), and nothing that was never
    // loaded (the pin, still high, and the other two descriptors).
    EXPECT_EQ((d->nv[3] >> 5) & 3, 1);
    EXPECT_EQ((d->rt[3] >> 5) & 3, 1);
    EXPECT_EQ(d->descriptors[1], L"Renamed");
    EXPECT_EQ(d->descriptors[0], L"Maker A");
    EXPECT_EQ(d->descriptors[2], L"A-1");
    EXPECT_EQ(d->nvPins[0], 0x10);
    EXPECT_EQ(d->rtPins[0], 0x10);
    std::string file = ReadFileBytes(store);
    ASSERT_FALSE(file.empty());
    EXPECT_FALSE(HoldsPassword(file)) << "the store holds no clear text";
    char loaded[9];
    ASSERT_TRUE(LoadBridgePassword(loaded));
    EXPECT_STREQ(loaded, kPassword);

    // The next dialog unlocks with the kept password; no window text shows it.
    int tries = d->passwordTries;
    Open();
    EXPECT_TRUE(prompts.empty());
    EXPECT_EQ(d->passwordTries, tries + 1);
    EXPECT_EQ(ItemText(IDC_NAME), L"Renamed");
    Click(IDC_GPIO_HIGH);
    EXPECT_EQ(d->passwordTries, tries + 2);
    for (const std::wstring &t : AllTexts(dlg->hwnd()))
        EXPECT_EQ(t.find(L"2468"), std::wstring::npos) << "window text";
    for (const auto &p : prompts)
        EXPECT_FALSE(HoldsPassword(ui::WideToAnsi(p.text)));

    // A bridge that refuses it (no attempts left): the box, nothing loaded or written.
    d->passwordAttemptsLeft = 0;
    prompts.clear();
    size_t mark = sim.Mark();
    Open();
    EXPECT_EQ(PromptTexts(), std::vector<std::wstring>{L"Password Error!"});
    Click(IDOK);
    EXPECT_EQ(PromptTexts(), std::vector<std::wstring>(2, L"Password Error!"));
    std::vector<std::string> sent = Commands(sim, mark);
    EXPECT_EQ(std::count_if(sent.begin(), sent.end(), [](const std::string &c) { return c[0] == 'B' && c[1] == '1'; }),
              0);
    d->passwordAttemptsLeft = 3;
    prompts.clear();

    // Access control off: never sent, even though one is kept.
    d->nv[0] &= ~3;
    tries = d->passwordTries;
    Open();
    Click(IDOK);
    EXPECT_EQ(d->passwordTries, tries);
    EXPECT_TRUE(prompts.empty());
}

// Every label shows whole in the font the dialog really gets: its text on one line in
// the static's font is no wider and no taller than the static (a label the control
// cannot hold wraps its last words out of sight).
TEST_F(SettingsTest, EveryLabelFitsItsControl) {
    Open();
    HDC dc = GetDC(dlg->hwnd());
    std::vector<std::wstring> measured;
    for (HWND h = GetWindow(dlg->hwnd(), GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
        wchar_t cls[16] = {};
        GetClassNameW(h, cls, 16);
        if (_wcsicmp(cls, L"Static") != 0 || (GetWindowLongW(h, GWL_STYLE) & SS_TYPEMASK) != SS_LEFT)
            continue;
        std::wstring text = Text(h);
        HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(h, WM_GETFONT, 0, 0)));
        SIZE extent = {};
        GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &extent);
        SelectObject(dc, old);
        RECT client;
        GetClientRect(h, &client);
        EXPECT_LE(extent.cx, client.right) << ui::WideToUtf8(text);
        EXPECT_LE(extent.cy, client.bottom) << ui::WideToUtf8(text);
        measured.push_back(text);
    }
    ReleaseDC(dlg->hwnd(), dc);
    EXPECT_EQ(measured.size(), 6u);
}

// Setting opens the dialog, owned by the main dialog, in every run state. The bridge
// asks for its password, which the dialog sends from the store each time; it shows in
// no window text and no console line.
TEST(SettingCommand, OpensTheDialogInEveryRunState) {
    BridgeSim sim;
    SimInstall install(&sim);
    SimBridgeDevice *d = sim.AddDevice();
    d->nv[0] = (d->nv[0] & ~3) | 1;
    wchar_t dir[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    std::wstring store = std::wstring(dir) + L"vantorel-command-" + std::to_wstring(GetCurrentProcessId()) + L".dat";
    SetBridgePasswordFile(store);
    ASSERT_TRUE(SaveBridgePassword(kPassword));
    vt_test::GuiHarness gui;
    CMainDlg &main = gui.Start();
    static std::vector<HWND> owners;
    owners.clear();
    auto openAndCancel = [&] {
        UINT_PTR timer = SetTimer(nullptr, 0, 30, [](HWND, UINT, UINT_PTR, DWORD) {
            HWND d = FindWindowW(L"#32770", L"Initial para setting(Non-volatile)");
            if (d && IsWindowVisible(d)) {
                owners.push_back(GetWindow(d, GW_OWNER));
                PostMessageW(d, WM_COMMAND, IDCANCEL, 0);
            }
        });
        size_t before = owners.size();
        gui.ClickToolButton(ID_TB_SETTING);
        gui.PumpUntil([&] { return owners.size() > before; }, 5000);
        KillTimer(nullptr, timer);
        return owners.size() == before + 1 && owners.back() == main.hwnd();
    };
    EXPECT_TRUE(openAndCancel()) << "Idle";
    gui.SetEditorText(L"function _main()\r\n  while true do sys.Sleep(20) end\r\nend\r\n");
    gui.ClickToolButton(ID_TB_RUN);
    ASSERT_TRUE(gui.PumpUntil([&] { return ui::IsToolButtonEnabled(main.toolBar, ID_TB_STOP); }));
    EXPECT_TRUE(openAndCancel()) << "Running";
    gui.ClickToolButton(ID_TB_PAUSE);
    ASSERT_TRUE(gui.PumpUntil([&] { return ui::IsToolButtonEnabled(main.toolBar, ID_TB_RESUME); }));
    EXPECT_TRUE(openAndCancel()) << "Paused";
    gui.ClickToolButton(ID_TB_STOP);
    EXPECT_TRUE(gui.PumpUntil([&] { return ui::IsToolButtonEnabled(main.toolBar, ID_TB_RUN); }));
    EXPECT_TRUE(gui.prompts().empty());
    EXPECT_EQ(d->passwordTries, 3);
    EXPECT_EQ(gui.ConsoleText().find("2468"), std::string::npos);
    for (const std::wstring &t : AllTexts(main.hwnd()))
        EXPECT_EQ(t.find(L"2468"), std::wstring::npos);
    DeleteFileW(store.c_str());
    SetBridgePasswordFile(L"");
}
