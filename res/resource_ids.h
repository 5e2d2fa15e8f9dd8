// Ids of the menu "MYMENU", its commands and the icon, shared by the resource
// script and the code. windres defines RC_INVOKED and sees only the plain
// numbers; the code gets typed constants made from the same macros.
#pragma once

#define ZAV_MENU_NAME MYMENU
#define ZAV_IDM_SELECT_SEED 40005
#define ZAV_IDM_CREATE_SEED 40006
#define ZAV_IDM_USE_SYMBOLS 40009
#define ZAV_IDM_RANDOM_SHIFT 40011
#define ZAV_IDM_EXIT 2353
#define ZAV_IDI_APP 101

#ifndef RC_INVOKED

#include "platform/win32.h"

#define ZAV_TEXT_OF(name) #name
#define ZAV_TEXT(name) ZAV_TEXT_OF(name)

char const tray_menu_name[] = ZAV_TEXT(ZAV_MENU_NAME);

UINT const IDM_SELECT_SEED = ZAV_IDM_SELECT_SEED;
UINT const IDM_CREATE_SEED = ZAV_IDM_CREATE_SEED;
UINT const IDM_USE_SYMBOLS = ZAV_IDM_USE_SYMBOLS;
UINT const IDM_RANDOM_SHIFT = ZAV_IDM_RANDOM_SHIFT;
UINT const IDM_EXIT = ZAV_IDM_EXIT;

WORD const IDI_APP = ZAV_IDI_APP;

#undef ZAV_TEXT
#undef ZAV_TEXT_OF

#endif
