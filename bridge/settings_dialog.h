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
    // Sends the access password when the bridge asks for one; false (after the box)
    // when there is none or the bridge refused it.
    bool Unlock(HANDLE device);
    // Takes a password typed into the masked field (emptying it) as this dialog's.
    bool TakeTypedPassword();
    void ForgetTypedPassword();
    void Tell(const wchar_t *text);

    HWND edgeCombo = nullptr;
    HWND deviceCombo = nullptr;
    // A descriptor is written back only when it was read from the bridge, set by
    // Default, or edited by the user: a failed read never erases the bridge's text.
    bool descriptorKnown[3] = {};
    // A password the user typed in this dialog. A bridge answers a wrong password as
    // it answers the right one (only its last attempt is refused), so the typed one is
    // kept for good only once a non-volatile write under it has gone through.
    char typedPassword[9] = {};
    bool unlockedByTyped = false;
};
