// The standard-font functions under their first name, for code inside the core.
// Code outside it includes fonts_standard.h: the program has a fonts.h of its own
// (its interface fonts) that comes first on its include path.
#pragma once

#include "fonts_standard.h"
