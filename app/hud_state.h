// State of the HUD / UI Boxes window: its selections and the undo step of the interaction under
// way. None of it is saved; the HUDs and box styles themselves are document data. The window
// lives in editor/panels_hud.cpp.
#pragma once

struct HudState {
    int hudSel = 0;              // selected HUD, an invalid index selects none
    int hudPartSel = -1;         // selected part of the selected HUD, -1 none
    int hudStyleSel = 0;         // selected box style
    bool hudShowScreen = true;   // the preview shows the live screen behind the HUD
    bool hudEditOpened = false;  // the undo step of the current interaction is recorded
};
