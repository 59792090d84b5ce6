// The shell's menus and popups take their icon glyphs from the one icon table of the look code.
#pragma once

#include "ui/icons.h"
