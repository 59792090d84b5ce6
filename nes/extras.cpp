#include "nes/extras.h"

#include <algorithm>

#include "nes/document.h"

namespace nes {

void ensureMap(DocState& s) {
    s.mapWidth = std::clamp(s.mapWidth, 1, 16);
    s.mapHeight = std::clamp(s.mapHeight, 1, 16);
    int n = s.mapWidth * s.mapHeight;
    // A one-screen map may keep no list at all: the live nametable is then its only screen.
    if (n == 1 && s.screens.empty()) {
        s.curScreen = 0;
        return;
    }
    // Slots keep their list index, not their grid place: resizing the grid is resizeMap's job.
    s.screens.resize((size_t)n);
    s.curScreen = std::clamp(s.curScreen, 0, n - 1);
}

}  // namespace nes
