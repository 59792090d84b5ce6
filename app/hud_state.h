// State of the HUD / UI Boxes window: its selections and the undo step of the interaction under
// way, the pictures of the selected HUD and a drag in the preview. None of it is saved; the HUDs
// and box styles themselves are document data. The window lives in editor/panels_hud.cpp, its
// preview and the Nametable overlay in editor/hud_preview.cpp.
#pragma once
#include <imgui.h>

#include <string>
#include <vector>

#include "app/textures.h"

struct HudState {
    int hudSel = 0;              // selected HUD, an invalid index selects none
    int hudPartSel = -1;         // selected part of the selected HUD, -1 none
    int hudStyleSel = 0;         // selected box style
    bool hudShowScreen = true;   // the preview shows the live screen behind the HUD
    bool hudEditOpened = false;  // the undo step of the current interaction is recorded

    // The preview's picture and the overlay's are separate textures, each with the key of what it
    // holds ("revision|HUD|behind|screen|palettes|mask"): with one shared picture, a preview without
    // the screen behind would make the overlay show the blank screen, and both re-render each frame.
    Texture hudTexture;
    std::string hudTextureKey;
    Texture hudOverlayTexture;
    std::string hudOverlayKey;
    // Reused by both pictures (a fresh one costs its page faults), with the key of what it holds:
    // when the preview shows the screen behind, the overlay's picture is the same and only uploads.
    std::vector<unsigned int> hudPixels;
    std::string hudPixelsKey;

    // A part pressed in the preview: its column and row then, and the mouse position then.
    int hudDragStartX = 0, hudDragStartY = 0;
    ImVec2 hudDragMouse;
};
