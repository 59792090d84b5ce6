// Placing and drawing HUDs: the one placement rule, the renderer that draws a HUD into a
// nametable, the tile sequences of text, numbers and meters, box styles from a tile block, and
// the live fields a game rewrites with their PPU addresses and identifiers. The HUD window's
// preview, the HUD export and the game's level data all draw through these, so they agree cell
// for cell.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "nes/hud.h"

namespace nes {

struct DocState;
struct Nametable;

// rows clamped to 1..30: the height every placement uses.
int hudRowCount(const Hud& hud);

// Draws the HUD into `nt`: its rows filled with bgTile (unless negative), then the parts in list
// order. Every cell a part covers inside the HUD also sets the palette of its 2x2 attribute area.
void hudRender(const DocState& doc, const Hud& hud, Nametable& nt);

// One tile per byte of `text` through the document's text map; -1 where a character has none.
std::vector<int> hudTextTiles(const DocState& doc, const std::string& text);

// The tiles a Number draws with, as the game does: digit d with hudZeroTile + d, a blank cell with
// hudSpaceTile (the Text Font's "0" and " "; tile 0 where the font has none).
int hudZeroTile(const DocState& doc);
int hudSpaceTile(const DocState& doc);

// The tiles of a Number or Meter part at its preview value; empty for every other kind.
std::vector<int> hudFieldTiles(const DocState& doc, const HudElem& part);

// Why the HUD's numbers would show nothing: the tiles their digits are drawn with (the Text
// Font's "0" and the nine after it, in the Nametable's bank) have no pixel. The reason and the
// way out, "the numbers' digits 0-9 (...) are blank, ..."; empty when the HUD has no Number or
// every digit tile has pixels.
std::string hudBlankDigits(const DocState& doc, const Hud& hud);

// The parts that stand in the screen's first or last tile row, the picture's top or bottom 8
// lines, which most TVs and an emulator's usual picture (lines 8-231) don't show: which parts,
// where, and the way out, "Text \"SCORE\" and Number \"Score\" are in the screen's row 0, ...";
// empty when none does. Boxes are left out: a frame round the edge may lose its outer line. `mode`
// is a GameHudMode (gamedata.h): with HUD sprites only Numbers and Meters count (they draw nothing
// else); a status bar stands clear of the edges (its rows are written below the top row, its split
// comes under them), so none of its parts does.
std::string hudHiddenEdgeParts(const Hud& hud, int mode = 0);

// The box style of the 3x3 tile block whose top-left is `tile` (16 tiles a row, wrapping at 256).
HudBoxStyle hudStyleFromBlock(int tile, const std::string& name);

// One live field of a HUD: a Number or Meter part whose tiles the game rewrites.
struct HudField {
    int part = 0;        // index into Hud::parts
    int ppuAddress = 0;  // PPU address of the first tile
    int length = 0;      // tiles, left to right
};

std::vector<HudField> hudFields(const Hud& hud);

// HUD name and part base (its name, else kind name and index) as one upper-case identifier:
// "Status bar" and "Lives" give STATUS_BAR_LIVES. Not made unique.
std::string fieldName(const Hud& hud, const HudElem& part, uint64_t index);

}  // namespace nes
