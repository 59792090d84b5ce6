// State of the Text Font window (editor/panels_textfont.cpp) and the checks of its font write that
// need no GUI: how many tiles the built-in font would paint over, and the question that names them.
#pragma once
#include <string>
#include <vector>

#include "app/textures.h"
#include "nes/chr.h"
#include "nes/textfont.h"

struct TextFontState {
    char textBytesBuf[128] = "HELLO WORLD";  // the "Text to bytes" field; not saved
    bool fontOverwriteAsk = false;           // open the overwrite question in this frame's window
    int fontOverwriteCount = 0;              // tiles the font would replace, as the question shows
    TileStrip glyphs;                        // each character's tile, slot = character code - 32
};

// A font tile conflicts when any layer, hidden ones included, holds art there other than the
// glyph: the write would lose it. Empty tiles and tiles that already show the glyph never count.
bool fontTileConflicts(const nes::Chr& chr, int bank, const nes::FontTile& tile);
// How many of the font's tiles conflict; 0 for a bank outside the CHR.
int fontConflicts(const nes::Chr& chr, int bank, const std::vector<nes::FontTile>& tiles);
// "Writing the font replaces N tile(s) in bank B that already have other art."
std::string fontOverwriteQuestion(int count, int bank);

// Two maps are the same when every member is: bank, layout, both tile numbers, case folding and
// all 96 overrides. A control records an undo step only when the map it leaves differs.
bool sameTextMap(const nes::TextMap& a, const nes::TextMap& b);
