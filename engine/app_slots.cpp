// Storage of the application slots.
#include "engine/app_slots.h"

AppSlot AppSlots[4];
CRITICAL_SECTION AppSlotsLock;
