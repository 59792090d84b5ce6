// State of the Map panel and of the map neighbours around the Nametable's live screen: the cached
// picture of the whole map and the inputs it was rendered for, the map size typed in the panel,
// the one-screen clipboard, the screen whose palette-set menu is open, and the neighbour pictures.
//
// The map clipboard lives here, not in the document: it is not saved, survives switching screens
// and entries, and undo does not touch it. The panel lives in editor/panels_map.cpp.
#pragma once

#include <climits>
#include <cstdint>
#include <vector>

#include "app/textures.h"
#include "nes/nametable.h"

struct MapState {
    // The whole map rendered, with the palette and animation key, the GUI time and the document
    // revision of that render.
    Texture mapTexture;
    uint64_t mapTexKey = ~0ull;
    double mapTexTime = -1e9;
    int mapTexRevision = INT_MIN;
    std::vector<unsigned int> mapPixels;  // reused between renders

    // Width and height typed in the panel (1-16 each), and the document's map size the panel
    // last saw: the fields follow the document only when its size changes.
    int mapSizeEdit[2] = {1, 1};
    int mapSizeSeen[2] = {0, 0};

    // The screen held by "Copy this screen".
    nes::Nametable mapClip;
    bool mapClipValid = false;
    // The screen whose palette-set menu is open.
    int mapCtxScreen = 0;

    // Neighbour pictures around the Nametable's live screen, by slot (dy + 1) * 3 + (dx + 1); the
    // centre slot stays empty. Each is rendered again only when its key changes.
    Texture nbTextures[9];
    uint64_t nbKeys[9] = {~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull};
    std::vector<unsigned int> nbPixels;
    // Step (-1, 0, 1) of the empty neighbour whose add menu is open.
    int nbAddDx = 0, nbAddDy = 0;
};
