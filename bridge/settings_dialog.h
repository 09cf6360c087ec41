// The bridge's non-volatile settings dialog: the level of pin 0 at power-up, the
// interrupt edge and the three USB string descriptors of a chosen bridge. It opens the
// bridge itself through the library and never touches BridgeHandle or the board's flag.
#pragma once
#include <windows.h>

#include <string>

#include "ui/window.h"

class CParaSetting : public ui::Dialog {
public:
    CParaSetting();
    ~CParaSetting() override;

    // Where Default reads the time (UTC); tests put a clock of their own here.
    static void (*Clock)(SYSTEMTIME *utc);
    // The manufacturer text that Default puts in.
    static const wchar_t DefaultManufacturer[];

    void OnCbnSelchangeDevice();
    void OnCbnSelchangeEdge();
    void OnBnClickedGpioHigh();
    void OnBnClickedDefault();
    void OnBnClickedOk();
    // Reads the bridge's settings into the controls.
    void LoadDeviceSettings(HANDLE device);
    // Opens bridge `index` and writes the controls' values to it.
    void ApplyDeviceSettings(UINT index);

protected:
    INT_PTR DialogProc(UINT msg, WPARAM wp, LPARAM lp) override;

private:
    BOOL OnInitDialog();
    UINT SelectedDevice() const;
    // Opens the selected bridge and loads its settings; the values the controls held
    // before belong to no bridge any more.
    void LoadSelectedDevice();
    // True when no control holds a value that an apply may write.
    bool NothingToWrite() const;
    // Sends the access password when the bridge asks for one; false (after the box)
    // when there is none or the bridge refused it.
    bool Unlock(HANDLE device);
    // Takes a password typed into the masked field (emptying it) as this dialog's.
    bool TakeTypedPassword();
    void ForgetTypedPassword();
    // The first non-volatile write after a typed password tells whether the bridge
    // took it: kept (encrypted) when the write went through, forgotten when refused.
    void JudgeTypedPassword(int writeResult);
    void Tell(const wchar_t *text);

    HWND edgeCombo = nullptr;
    HWND deviceCombo = nullptr;
    // A value is written only when it was read from the bridge, set by Default, or
    // changed by the user (a descriptor edit also counts when it is modified): a read
    // that failed or never happened leaves a control whose value no one has seen, and
    // writing it would overwrite the bridge's stored setting.
    struct Known {
        bool pin, edge, descriptor[3];
    } known = {};
    // A password the user typed in this dialog. A bridge answers a wrong password as
    // it answers the right one (only its last attempt is refused), so the typed one is
    // kept for good only once a non-volatile write under it has gone through.
    char typedPassword[9] = {};
    bool unlockedByTyped = false;
};
