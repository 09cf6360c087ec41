// The bridge's non-volatile settings dialog.
//
// The device access password is a secret: the user types it into a masked field that
// is emptied as soon as its text has been taken; it is sent only to a bridge whose
// access control asks for it, kept between starts only encrypted for the current user
// (password_store), and never shown, logged or written anywhere in the clear. With no
// password at hand, a bridge that asks for one is not sent anything.
#include "bridge/settings_dialog.h"

#include <commctrl.h>

#include <cstdio>
#include <cwchar>

#include "bridge/bridge.h"
#include "bridge/password_store.h"
#include "bridge/settings_dialog_ids.h"
#include "ui/prompt.h"

namespace {

void SystemClock(SYSTEMTIME *utc) { GetSystemTime(utc); }

const wchar_t *const EdgeNames[4] = {L"None", L"Rising Edge", L"Falling Edge", L"Both Edges"};

// Pin 0 a general-purpose output whose level is set; pins 1 to 3 keep theirs.
const uint8_t PinDesignations[4] = {0, 4, 1, 1};
const uint8_t PinDirections[4] = {0, 0xFF, 0xFF, 0xFF};

struct Descriptor {
    int control;
    int (*write)(HANDLE, const wchar_t *);
    int (*read)(HANDLE, wchar_t *);
    int flag;
    const wchar_t *name;  // in the combined failure box
};
const Descriptor Descriptors[3] = {
    {IDC_NAME, BridgeSetProductDescriptor, BridgeGetProductDescriptor, 1, L"设备名称"},
    {IDC_MANUFACTURE, BridgeSetManufacturerDescriptor, BridgeGetManufacturerDescriptor, 2, L"用户名称"},
    {IDC_SERIAL_NUMBER, BridgeSetSerialNumberDescriptor, BridgeGetSerialNumberDescriptor, 4, L"序列号"},
};

}  // namespace

void (*CParaSetting::Clock)(SYSTEMTIME *utc) = SystemClock;
const wchar_t CParaSetting::DefaultManufacturer[] = L"Brevolt";

CParaSetting::CParaSetting() : Dialog(IDD_PARA_SETTING) {}

CParaSetting::~CParaSetting() {
    ForgetTypedPassword();
    if (IsWindow())
        DestroyWindow(hwnd_);
}

INT_PTR CParaSetting::DialogProc(UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_INITDIALOG)
        return OnInitDialog();
    if (msg != WM_COMMAND)
        return Dialog::DialogProc(msg, wp, lp);
    UINT id = LOWORD(wp), code = HIWORD(wp);
    if (id == IDC_DEVICE && code == CBN_SELCHANGE)
        OnCbnSelchangeDevice();
    else if (id == IDC_GPIO_HIGH && code == BN_CLICKED)
        OnBnClickedGpioHigh();
    else if (id == IDC_EDGE && code == CBN_SELCHANGE)
        OnCbnSelchangeEdge();
    else if (id == IDC_DEFAULT && code == BN_CLICKED)
        OnBnClickedDefault();
    else if (id == IDOK)
        OnBnClickedOk();
    else
        return Dialog::DialogProc(msg, wp, lp);
    return TRUE;
}

void CParaSetting::Tell(const wchar_t *text) { ui::AskMessage(hwnd_, text, ui::AppName(), MB_OK); }

static void ShowPasswordHint(HWND edit) {
    SendMessageW(edit, EM_SETCUEBANNER, FALSE,
                 reinterpret_cast<LPARAM>(HasBridgePassword() ? L"(saved)" : L"8 digits"));
}

BOOL CParaSetting::OnInitDialog() {
    edgeCombo = GetDlgItem(hwnd_, IDC_EDGE);
    deviceCombo = GetDlgItem(hwnd_, IDC_DEVICE);
    // The item index is the edge code.
    for (const wchar_t *name : EdgeNames)
        SendMessageW(edgeCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    HWND password = GetDlgItem(hwnd_, IDC_PASSWORD);
    SendMessageW(password, EM_LIMITTEXT, BRIDGE_PASSWORD_LENGTH, 0);
    ShowPasswordHint(password);

    int32_t count = 0;
    BridgeGetConnectedDevices(BRIDGE_VENDOR_ID, BRIDGE_PRODUCT_ID, &count);
    // Inserted at their index (a sorted list does not sort inserts): item i is bridge i.
    for (int32_t i = 0; i < count; ++i) {
        wchar_t text[16];
        swprintf(text, 16, L"%d", i);
        SendMessageW(deviceCombo, CB_INSERTSTRING, i, reinterpret_cast<LPARAM>(text));
    }
    SendMessageW(deviceCombo, CB_SETCURSEL, 0, 0);
    BridgeCloseAll();
    HANDLE device = BridgeOpenByIndex(BRIDGE_VENDOR_ID, BRIDGE_PRODUCT_ID, 0);
    if (device == INVALID_HANDLE_VALUE)
        Tell(L"Invalid Device");
    else
        LoadDeviceSettings(device);
    return TRUE;
}

UINT CParaSetting::SelectedDevice() const { return static_cast<UINT>(SendMessageW(deviceCombo, CB_GETCURSEL, 0, 0)); }

void CParaSetting::LoadSelectedDevice() {
    known = {};
    for (const Descriptor &d : Descriptors)
        SendDlgItemMessageW(hwnd_, d.control, EM_SETMODIFY, FALSE, 0);
    BridgeCloseAll();
    HANDLE device = BridgeOpenByIndex(BRIDGE_VENDOR_ID, BRIDGE_PRODUCT_ID, SelectedDevice());
    if (device == INVALID_HANDLE_VALUE)
        Tell(L"Invalid Device");
    else
        LoadDeviceSettings(device);
}

bool CParaSetting::NothingToWrite() const {
    if (known.pin || known.edge)
        return false;
    for (int i = 0; i < 3; ++i)
        if (known.descriptor[i] || SendDlgItemMessageW(hwnd_, Descriptors[i].control, EM_GETMODIFY, 0, 0))
            return false;
    return true;
}

void CParaSetting::ForgetTypedPassword() { SecureZeroMemory(typedPassword, sizeof typedPassword); }

// An invalid text (not eight digits) is taken as well: it replaces what was typed
// before, so the next unlock has no typed password and says so.
bool CParaSetting::TakeTypedPassword() {
    HWND field = GetDlgItem(hwnd_, IDC_PASSWORD);
    char typed[BRIDGE_PASSWORD_LENGTH + 8] = {};
    GetWindowTextA(field, typed, sizeof typed);
    bool wasTyped = typed[0] != 0;
    if (wasTyped) {
        SetWindowTextW(field, L"");
        ForgetTypedPassword();
        if (IsBridgePassword(typed))
            memcpy(typedPassword, typed, sizeof typedPassword);
    }
    SecureZeroMemory(typed, sizeof typed);
    return wasTyped;
}

bool CParaSetting::Unlock(HANDLE device) {
    unlockedByTyped = false;
    uint8_t access = 0;
    BridgeGetAccessControl(device, &access);
    if (access != 1)
        return true;
    bool typedNow = TakeTypedPassword();
    char password[BRIDGE_PASSWORD_LENGTH + 1] = {};
    bool have = typedPassword[0] != 0;
    if (have)
        memcpy(password, typedPassword, sizeof password);
    else if (!typedNow)
        have = LoadBridgePassword(password);
    // With no password there is nothing to send: the bridge is not asked.
    int r = have ? BridgeSendAccessPassword(device, password) : E_ERR_INVALID_PASS;
    SecureZeroMemory(password, sizeof password);
    if (r != E_NO_ERR) {
        ForgetTypedPassword();
        Tell(L"Password Error!");
        return false;
    }
    unlockedByTyped = typedPassword[0] != 0;
    return true;
}

void CParaSetting::JudgeTypedPassword(int writeResult) {
    // An argument the library refused never reached the bridge: no verdict.
    if (!unlockedByTyped || writeResult == E_ERR_INVALID_PARAMETER || writeResult == E_ERR_INPUT_TOO_LARGE)
        return;
    unlockedByTyped = false;
    if (writeResult != E_NO_ERR)
        ForgetTypedPassword();
    else if (SaveBridgePassword(typedPassword))
        ShowPasswordHint(GetDlgItem(hwnd_, IDC_PASSWORD));
}

void CParaSetting::LoadDeviceSettings(HANDLE device) {
    known = {};
    if (!Unlock(device))
        return;
    // The box shows the pin's present level, not its stored initial value.
    uint8_t levels[4] = {};
    known.pin = BridgeGetGpioValues(device, levels) == E_NO_ERR;
    CheckDlgButton(hwnd_, IDC_GPIO_HIGH, levels[0] ? BST_CHECKED : BST_UNCHECKED);
    uint8_t edge = 0;
    known.edge = BridgeGetInterruptEdgeSetting(device, 0, &edge) == E_NO_ERR;
    SendMessageW(edgeCombo, CB_SETCURSEL, edge, 0);
    for (int i = 0; i < 3; ++i) {
        wchar_t text[64] = {};
        known.descriptor[i] = Descriptors[i].read(device, text) == E_NO_ERR;
        SetDlgItemTextW(hwnd_, Descriptors[i].control, text);
    }
}

void CParaSetting::ApplyDeviceSettings(UINT index) {
    BridgeCloseAll();
    HANDLE device = BridgeOpenByIndex(BRIDGE_VENDOR_ID, BRIDGE_PRODUCT_ID, index);
    if (device == INVALID_HANDLE_VALUE) {
        Tell(L"Invalid Device");
        return;
    }
    if (!Unlock(device))
        return;
    if (known.pin) {
        uint8_t high = IsDlgButtonChecked(hwnd_, IDC_GPIO_HIGH) == BST_CHECKED ? 1 : 0;
        const uint8_t values[4] = {high, 0xFF, 0xFF, 0xFF};
        for (uint8_t runtime : {0, 1}) {
            int r = BridgeSetGpSettings(device, runtime, PinDesignations, PinDirections, values);
            if (runtime == 0)
                JudgeTypedPassword(r);
            if (r != E_NO_ERR) {
                Tell(L"Set GPIO Error!");
                return;
            }
        }
    }
    if (known.edge) {
        // No selection reads as edge 255, which the library refuses.
        uint8_t edge = static_cast<uint8_t>(SendMessageW(edgeCombo, CB_GETCURSEL, 0, 0));
        for (uint8_t runtime : {0, 1}) {
            int r = BridgeSetInterruptEdgeSetting(device, runtime, edge);
            if (runtime == 0)
                JudgeTypedPassword(r);
            if (r != E_NO_ERR) {
                Tell(L"Set interrupt edge style error!");
                return;
            }
        }
    }
    int failed = 0;
    for (int i = 0; i < 3; ++i) {
        HWND edit = GetDlgItem(hwnd_, Descriptors[i].control);
        if (!known.descriptor[i] && !SendMessageW(edit, EM_GETMODIFY, 0, 0))
            continue;
        wchar_t text[256] = {};
        GetWindowTextW(edit, text, 256);
        int r = Descriptors[i].write(device, text);
        JudgeTypedPassword(r);
        if (r == E_NO_ERR)
            known.descriptor[i] = true;
        else
            failed |= Descriptors[i].flag;
    }
    if (failed) {
        wchar_t message[64];
        swprintf(message, 64, L"设置 %ls %ls %ls 错误！", failed & 1 ? Descriptors[0].name : L"",
                 failed & 2 ? Descriptors[1].name : L"", failed & 4 ? Descriptors[2].name : L"");
        ui::AskMessage(hwnd_, message, L"", MB_ICONWARNING | MB_OK);
    }
}

void CParaSetting::OnCbnSelchangeDevice() { LoadSelectedDevice(); }

void CParaSetting::OnCbnSelchangeEdge() {
    known.edge = true;
    ApplyDeviceSettings(SelectedDevice());
}

void CParaSetting::OnBnClickedGpioHigh() {
    known.pin = true;
    ApplyDeviceSettings(SelectedDevice());
}

void CParaSetting::OnBnClickedDefault() {
    CheckDlgButton(hwnd_, IDC_GPIO_HIGH, BST_UNCHECKED);
    SendMessageW(edgeCombo, CB_SETCURSEL, 0, 0);
    SetDlgItemTextW(hwnd_, IDC_NAME, L"Brevolt Bridge");
    SetDlgItemTextW(hwnd_, IDC_MANUFACTURE, DefaultManufacturer);
    SYSTEMTIME t = {};
    Clock(&t);
    wchar_t serial[32];
    swprintf(serial, 32, L"VELTRIX%04d%02d%02d%06d", t.wYear, t.wMonth, t.wDay,
             t.wHour * 3600 + t.wMinute * 60 + t.wSecond);
    SetDlgItemTextW(hwnd_, IDC_SERIAL_NUMBER, serial);
    known.pin = known.edge = true;
    for (bool &descriptor : known.descriptor)
        descriptor = true;
    ApplyDeviceSettings(SelectedDevice());
}

// With nothing loaded or set (a bridge that wanted a password the dialog did not have
// yet) the controls hold values no one has seen: OK loads the bridge's settings, with
// the password just typed, and shows them; the next OK writes.
void CParaSetting::OnBnClickedOk() {
    if (NothingToWrite()) {
        LoadSelectedDevice();
        return;
    }
    ApplyDeviceSettings(SelectedDevice());
    EndDialog(IDOK);
}
