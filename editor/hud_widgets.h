// Fields the HUD / UI Boxes window's files share: a name field with a byte limit, a tile number as
// two hexadecimal digits, and the tile field that also takes the Tileset's current tile. They write
// straight into the value they are given; the window turns each interaction into one undo step.
#pragma once
#include <string>

#include "nes/document.h"

namespace hudui {

// A text field holding at most `maxBytes` bytes of `name`; every change is stored at once.
void nameField(const char* id, std::string& name, float width, int maxBytes = 63);

// One tile number as two hexadecimal digits (0-255); true when changed.
bool hexTile(const char* id, int& value, float width);

// A tile number: its field (or "none" when -1 is allowed and set), a button taking the Tileset's
// current tile `current` (low 8 bits), and with -1 allowed a button clearing it, after `label`,
// which also scopes the ids. The three controls stand in one group, so the caller can note its
// rectangle as the last item.
void tileField(const char* label, int& value, int current, bool allowNone);

// What the player won't see of the HUD, as warnings: blank digits draw an empty strip, and parts in
// the screen's first or last row are outside most TVs' picture where the HUD's mode (a GameHudMode)
// puts them there. Drawn last in the window, so a warning that comes with a new part moves none of
// the controls the user clicks again.
void unseenWarnings(const nes::DocState& doc, const nes::Hud& hud, int hudMode);

}  // namespace hudui
