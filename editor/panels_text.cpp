// Text font window and typed text: tiles typed onto the nametable at a caret, and the frame's
// keyboard router that hands the typed characters and editing keys to the one text entry that is
// active (tile typing, nametable pixel text, canvas pixel text), away from the shortcuts and the
// GUI. Pixel text itself lives in editor/pixel_text.cpp.
#include <imgui.h>

#include <algorithm>
#include <cstdio>

#include "app/editor.h"

// ======================================================================================}
