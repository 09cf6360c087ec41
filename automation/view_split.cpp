// The split of the application views, half and half until window.SetView changes it.
#include "automation/view_split.h"

volatile BYTE ViewSplitRowPercent = 50;
volatile BYTE ViewSplitColumnPercent = 50;
