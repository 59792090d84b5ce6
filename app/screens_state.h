// State of the Screens panel and the palette-set list of the Palettes window: the rename edits,
// the thumbnail cache of the Screens rows, and the row maths both lists share.
//
// The row maths and the texts of a Screens row are free functions without the GUI library's
// context, so they are tested headless; the panel and the list live in editor/panels_screens.cpp.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/textures.h"

namespace nes {
struct DocState;
struct Nametable;
}  // namespace nes

namespace screensview {

// Every cell shows tile 0's tile in tile 0's palette (the MMC5 palette byte when the screen's
// MMC5 flag is set, else the attribute of the cell's 16 x 16 area): nothing worth a thumbnail.
bool uniformScreen(const nes::Nametable& nt);
// The map screen the thumbnail of entry `item` shows: the first that is not uniform, else 0.
int shownScreen(const nes::DocState& s, int item);
// "1 screen · bank 0", or for a map "map 3×2 · bank 0 · shows 4 (1,1)".
std::string factsLine(const nes::DocState& s, int item, int shown);
// The game role (none for a Level) and the palette set of entry `item`, each after its glyph;
// empty when there is neither.
std::string roleSetLine(const nes::DocState& s, int item);
// Thumbnail size and row height for a list region `width` wide.
void thumbLayout(float width, ImVec2& thumb, float& rowHeight);
// Where a row dragged from index `from` lands when dropped on row `row`, in the lower half of it
// or not; positions count after the row is taken out.
int dropIndex(int from, int row, bool lowerHalf);

}  // namespace screensview

struct ScreensState {
    // Screens panel.
    int screenRenaming = -1;  // entry whose name is being edited, -1 none
    char screenRenameBuf[64] = {};
    std::vector<Texture> screenThumbs;   // one 256 x 240 picture per entry
    std::vector<int> screenThumbShown;   // the map screen each thumbnail shows
    int screenThumbRevision = 0;         // document revision they were made for, 0 none
    uint64_t screenThumbPalettes = 0;    // palette hash they were made with (a cycle changes it alone)
    double screenThumbTime = 0;          // GUI time of the last rebuild
    // GUI time when stale thumbnails held back by the rebuild limit are made; below 0 none. Set
    // only by a frame that drew the panel, so the loop wakes for them with no input.
    double screenThumbDue = -1;
    // Palette-set list.
    int palSetRenaming = -1;  // set whose name is being edited, -1 none
    char palSetRenameBuf[64] = {};
};
