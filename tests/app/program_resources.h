// The program's own resources as the tests script them into the stand-in:
// the menu "MYMENU" as the resource script builds it, and icon 101.
#pragma once

#include "platform/host/recording.h"
#include "res/resource_ids.h"

inline void script_program_resources() {
  recording::script().class_menu = recording::MenuResource{tray_menu_name,
                                                           {{IDM_SELECT_SEED, false},
                                                            {IDM_CREATE_SEED, false},
                                                            {IDM_USE_SYMBOLS, true},
                                                            {IDM_RANDOM_SHIFT, true},
                                                            {IDM_EXIT, false}}};
  recording::script().icon_resource = IDI_APP;
}
