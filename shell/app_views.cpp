// Construction of the four application views.
#include "shell/app_views.h"

#include "shell/ids.h"

CAppView *NewAppView(int slot) {
    static const UINT templates[4] = {IDD_VIEW1, IDD_VIEW2, IDD_VIEW34, IDD_VIEW34};
    return new CAppView(slot, templates[slot]);
}
