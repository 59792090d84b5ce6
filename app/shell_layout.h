// The built-in dock layout of the editor, as a tree (no window needed to build it).
#pragma once
#include "app/dock.h"

namespace shell {

// Nodes of the default layout that callers and tests look up.
struct DefaultNodes {
    int toolbar = -1, centre = -1, timeline = -1, right = -1, tileEditor = -1, layers = -1, palettes = -1;
};

// Builds the default tree into `t`: tool bar on top (fixed at `toolbarHeight` pixels), a left
// column (tile editor and layers over the palettes), the centre tabs over the timeline, and a right
// column of tabs.
DefaultNodes buildDefaultTree(dock::Tree& t, float toolbarHeight);

}  // namespace shell
