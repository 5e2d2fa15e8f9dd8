// The command ids, the icon id and the icon's callback message live beside
// the resource script, which uses the same numbers.
#pragma once

#include "res/resource_ids.h"
