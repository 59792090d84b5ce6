// Interchange with the NEXXT tool: its metasprite banks (".msb": two origin bytes, then 256
// metasprites of 64 hardware-sprite entries of 4 bytes) and its session text (".nss": key=value
// entries and hex byte blocks holding CHR, palettes, the map, tile properties and metasprites).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "nes/document.h"
#include "nes/metasprite.h"

namespace nes {

constexpr size_t kMsbBytes = 65538;
constexpr size_t kMetaspriteBytes = 65536;
// The largest session text opened. What this program writes stays far below it (a 16 x 16 screen
// map with 256 CHR banks is under 12 MiB); the cap keeps a hostile file from being read whole.
constexpr unsigned long long kNssMaxBytes = 64ull * 1024 * 1024;

// A metasprite an export could not write whole, or a sprite an import could not draw whole.
struct MetaspriteCut {
    std::string name;
    int pieces = 0;  // its hardware sprites
    int kept = 0;    // of them written (or drawn whole)
};

// Where an export placed the metasprites and what it could not write. One grid point (the x and
// y bytes that stand for the origin) serves every metasprite of a bank or session.
struct MetaspriteFit {
    int gridX = 64, gridY = 64;
    std::vector<MetaspriteCut> cut;  // metasprites not written whole, in slot order
    int framesLeftOut = 0;           // frames past the 256th, which have no slot
    int pieces = 0;                  // the pieces of the metasprites that have a slot, written or not
    // A bank export: of the build's tiles that the pieces of frames built anew name, how many the
    // CHR doesn't hold where the build lays them (a frame written with the entries it was read
    // from draws its picture from the CHR as it is, so it needs none).
    int tilesMissing = 0;
};

// What an export left out, as sentences for the status line, each with a leading space; empty
// when everything was written.
std::string metaspriteFitText(const MetaspriteFit& fit);

// The build's frames, one metasprite slot each (at most 256, 64 entries each), placed around a
// grid point every piece fits: gridX, gridY where they all do, else the nearest point that fits
// the most. With names, each frame's name (id_frame) is added; fit (when given) tells the grid
// point and what was left out. With the state the build was made from, a frame still drawn
// exactly by the entries it was read from (a metasprite the user didn't change) keeps them as
// read: tiles, attributes and places, pieces that draw blank tiles too.
std::vector<uint8_t> exportMsb(const MetaBuild& build, std::vector<std::string>* names, MetaspriteFit* fit = nullptr,
                               int gridX = 64, int gridY = 64, const DocState* state = nullptr);

// Splits a bank file into its origin and its 65536 bytes of metasprite data; false with a message
// for any size but 65538.
bool importMsb(const std::vector<uint8_t>& bytes, std::vector<uint8_t>& data, int& originX, int& originY,
               std::string& error);

// One sprite per metasprite slot with a used entry, painted from the CHR's composite tiles with
// one layer per sprite palette; name i of the list, or "Metasprite i". A sprite's canvas holds
// 128 x 128 pixels: clipped (when given) receives each sprite whose pieces reach past that, with
// how many of them lie wholly inside.
std::vector<Sprite> metaspritesToSprites(const uint8_t* data, int originX, int originY, const Chr& chr, int spriteBank,
                                         bool tall, const std::vector<std::string>& names,
                                         std::vector<MetaspriteCut>* clipped = nullptr);

// The account of sprites an import clipped, for a status line: "1 metasprite is larger than a
// sprite's 128 x 128 pixels and was cut: ..." (no full stop); empty when none was.
std::string metaspriteClipText(const std::vector<MetaspriteCut>& clipped);

// Of a metasprite block's used entries, how many there are and how many draw no opaque pixel
// from the CHR (their tiles blank, or past its end), drawn as metaspritesToSprites draws them.
struct MetaEntryCount {
    int used = 0, blank = 0;
};
MetaEntryCount blankMetaEntries(const uint8_t* data, const Chr& chr, int spriteBank, bool tall);

// The CHR bank a metasprite block's 8x8 entries are drawn from when no file names it: of banks 0
// and 1 and `preferred`, the one that draws the most metasprites with an opaque pixel (then the
// most such entries, then pixels); `preferred` (clamped to the CHR) when they draw alike.
int guessSpriteBank(const uint8_t* data, const Chr& chr, int preferred);

// What a session export could not carry as the document has it, for the status line.
struct NssExportReport {
    int spritePaletteBank = 1;  // the palette bank (0-3: NEXXT's sets A-D) holding the sprite colours
    int spriteColoursLost = 0;  // sprite colours that bank differs in (four palette sets fill the banks)
    int spriteTileBank = 1;     // the CHR bank the metasprites' tiles are in
    int metaspritesLeftOut = 0; // frames left empty: that bank has no tile left that no screen uses
    int tilesWanted = 0;        // new tiles those frames needed
    int tilesFree = 0;          // tiles of that bank left free beside the screens' and the metasprites'
    MetaspriteFit fit;          // the metasprites' grid point and what it could not write
    int nameW = 32, nameH = 30; // the name table written, in tiles
};

// The document as session text; the metasprites come from the build when one is given, also one
// whose own tiles overflow the bank. Their tiles go into the session's copy of the CHR (the state
// is not changed) without touching a tile any screen shows with that bank: a frame still drawn
// exactly by the entries it was read from keeps them, tiles and all; other pieces use a tile that
// already shows their picture, or else take one no screen uses, blank ones first. A frame that
// finds no room is left empty and counted.
// The palette sets take the session's four palette banks (the sprite colours sharing one), and a
// state read from a session keeps that session's name table size while its map still fits it,
// and its metasprite grid point while every piece fits around it.
std::string exportNss(const DocState& state, const MetaBuild* build, NssExportReport* report = nullptr);

// Reads session text into out (replaced only on success); summary (when given) says what was read,
// and what did not fit: a name table larger than a map's 16 x 16 screens, metasprites larger than
// a sprite. Each of a NEXXT session's four palette banks becomes a palette set.
bool importNss(const std::string& text, DocState& out, std::string& error, std::string* summary = nullptr);

// Makes an imported state the whole document as one Tiles undo step: no file paths, everything
// marked changed, the revision raised. Undoing it brings back the files it replaced.
void adoptImportedState(Document& doc, DocState&& state);

// Opens a session file as the whole document (the loader of ".nss").
bool loadNss(Document& doc, const std::string& path, std::string& error);

}  // namespace nes
