// Command ids of the menu "MYMENU", the icon resource and the icon's callback
// message. The resource script uses the same numbers.
#pragma once

#include "platform/win32.h"

UINT const IDM_SELECT_SEED = 40005;
UINT const IDM_CREATE_SEED = 40006;
UINT const IDM_USE_SYMBOLS = 40009;
UINT const IDM_RANDOM_SHIFT = 40011;
UINT const IDM_EXIT = 2353;

WORD const IDI_APP = 101;

UINT const WM_TRAY_NOTIFY = WM_APP + 100;
