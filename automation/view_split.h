// How the main window splits its area among the four application views: the shares in
// percent of the top row and the left column. window.SetView sets them; the main
// window lays its views out by them.
#pragma once
#include <windows.h>

extern volatile BYTE ViewSplitRowPercent;
extern volatile BYTE ViewSplitColumnPercent;
