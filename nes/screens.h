// Records of the screens list, palette sets, metatiles, palette animations and CHR animations,
// and the operations on the screens list, the map and the palette sets. Convention shared by all
// of them: the item being edited lives in the document state's own fields and the stored copy of
// it in its list is stale; readers go through the accessors of document.h, which pick the live
// fields for the current item.
#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "nes/names.h"
#include "nes/nametable.h"
#include "nes/ntlayers.h"
#include "nes/palette.h"

namespace nes {

struct DocState;
struct Document;

// One entry of the screens list: a map of up to 16 x 16 screens that share one CHR bank, its
// own layer definitions, a game role and an optional palette set. While the entry is current its
// bank, map, screens and layer definitions live in DocState and these fields are stale; name,
// paletteSetIndex and role are always read and written here.
struct ScreenItem {
    std::string name;
    int bgBank = 0;
    int mapWidth = 1;                 // 1-16
    int mapHeight = 1;                // 1-16
    int curScreen = 0;                // the map screen held in `nametable`
    Nametable nametable;              // the entry's live screen
    std::vector<Nametable> screens;   // row-major; empty for a 1 x 1 map; slot curScreen stale
    std::vector<NtLayerDef> ntLayerDefs;
    int paletteSetIndex = -1;         // -1 none
    int role = 0;                     // index into kScreenRoleNames
};

// A named set of the 32 palette bytes; stale while it is the current set.
struct PaletteSet {
    std::string name;
    Palettes palettes;
};

// A 2x2 or 4x4 block of background tiles with quadrant palettes (20 bytes, no bank: the tiles
// are always those of DocState::bgBank).
struct Metatile {
    uint8_t tiles[16] = {};    // row by row; a 2x2 metatile uses entries 0-3
    uint8_t palettes[4] = {};  // quadrants TL, TR, BL, BR; a 2x2 metatile uses entry 0
};

// A colour cycle of one sub-palette: rotate mode (entries in `mask` rotate) or, when `colors`
// is not empty, list mode (the entry in `listSlot` steps through the colours).
struct ColorCycle {
    std::string name;
    uint8_t palette = 0;     // sub-palette 0-7 (4-7 sprites); above 7 plays as 7
    uint8_t mask = 0x0E;     // bit n: entry n takes part in the rotation
    uint8_t reverse = 0;
    int frames = 8;          // 60 Hz frames per step; below 1 counts as 1
    uint8_t enabled = 1;
    uint8_t listSlot = 1;    // entry 1-3 the list drives, 0 none
    std::vector<uint8_t> colors;
};

// One step of a palette swap: a palette set shown for a number of frames.
struct PalSwapStep {
    int paletteSet = 0;
    int duration = 1;        // 60 Hz frames; below 1 counts as 1
};

// A palette swap: palette sets shown one after another. Only the first enabled swap with steps plays.
struct PalSwapAnim {
    std::string name;
    uint8_t enabled = 1;
    uint8_t loop = 1;        // off: stay on the last step
    std::vector<PalSwapStep> steps;
};

// A CHR animation: a bank swap of a pattern-table region, a tile copy for CHR-RAM games, or
// nametable cells rewritten during vblank. Frame count = the shorter of `durations` and
// `pages` (bank swap) or `sources` (the other kinds).
struct ChrAnim {
    std::string name;
    int kind = 0;            // 0 bank swap, 1 tile copy, 2 nametable cells
    int regionStart = 0;     // bank swap: first tile of the region, a multiple of regionSize
    int regionSize = 64;     // bank swap: 64, 128 or 256 tiles
    std::vector<int> pages;  // bank swap: per frame, the CHR block shown, in units of regionSize
    std::vector<int> durations;  // per frame, 60 Hz ticks; below 1 counts as 1
    std::vector<int> targets;    // tile copy: tiles 0-255; cells: y * 32 + x
    std::vector<std::vector<int>> sources;  // per frame, one value per target; negative: as drawn
    int screen = 0;          // cells: the map screen animated
    int frameLimit = 8;      // writes the game affords in one vblank; only warnings use it
};

// --- The operations below keep the live copies and the stored ones in step. They take the state
// first, record no undo step and raise no revision: the callers do both.

// --- Palette sets. Every palette-set link (entries, every nametable with stale copies, and the
// steps of palette swaps) follows a set that is deleted or moved.

// With no sets, appends "Palette 1" holding the live colours; then clamps curPaletteSet.
void ensurePaletteSets(DocState& state);
// Ensures the sets and copies the live colours into the current one.
void storeLivePaletteSet(DocState& state);
// Stores the live colours into the current set and makes set `index` live; ignores an index out
// of range or already current.
void switchPaletteSet(DocState& state, int index);
// Inserts a set after the current one and makes it current: `colours` when given, else the live
// colours when `copy`, else the default ones. An empty name becomes the current name + " copy"
// (copy) or "Palette " + the new count; a taken name gets " 2", " 3", ... Returns its index.
int addPaletteSet(DocState& state, const std::string& name, bool copy, const Palettes* colours);
// False for the last set or an index out of range. Links to the set become -1, later ones move
// down. Deleting the current set drops its live colours and the set now at its place turns live.
bool deletePaletteSet(DocState& state, int index);
// Moves a set to position `to` (counted after taking it out); links and curPaletteSet follow.
void movePaletteSet(DocState& state, int from, int to);
// Switches to the set the current map screen links (its own, else its entry's); nothing without one.
void applyScreenPalette(DocState& state);

// --- The map of the current entry.

// Clamps the map to 1-16 screens each way and sizes DocState::screens to match (a 1 x 1 map
// keeps an empty list); clamps curScreen into the list. The live nametable is not touched.
void ensureMap(DocState& state);
// The map size clamped to 1-16 each way, whatever a project file stored.
void mapSize(const DocState& state, int& width, int& height);
// Stores the live screen into its slot and makes map screen `index` live, then applies its
// palette set. Nothing on a 1 x 1 map without a list, for the current index or one out of range.
void switchScreen(DocState& state, int index);
// Whether a screen may go at step (dx, dy) from screen `from`: false with "The map is at its
// largest (16 × 16 screens)" in *message when the map would pass 16 screens either way.
bool mapHasRoom(const DocState& state, int from, int dx, int dy, std::string* message);
// Adds a screen (a copy of screen `from`, or blank) at step (dx, dy) from it, each -1..1, growing
// the map; left and up shift every screen index (curScreen and the CHR animations' screens
// follow). Returns the new screen's index, -1 with nothing changed when there is no room.
int addMapScreen(DocState& state, int from, int dx, int dy, bool copy);
// Resizes the grid, anchored top left, to width x height clamped into 1..16. The current screen
// keeps its place, moved in when cut away; screen indices follow.
void resizeMap(DocState& state, int width, int height);
// The whole map as one grid of tile numbers ((width * 32) x (height * 30)) and one of attribute
// values ((width * 16) x (height * 15)), row-major; MMC5 bytes are left out.
void mapTiles(const DocState& state, std::vector<uint8_t>& tiles, std::vector<uint8_t>& attributes);

// --- Screens entries.

// With no entries, appends the default "Screen 1" (only the stored copy: the live fields keep the
// document's data); then clamps curScreenItem.
void ensureScreenItems(DocState& state);
// Ensures the entries and copies the live bank, map, screens and layer definitions into the
// current one.
void storeLiveItem(DocState& state);
// Stores the current entry and loads entry `index`, with the palette set its screen links;
// ignores an index out of range or already current.
void switchScreenItem(DocState& state, int index);
// Inserts an entry after the current one (a copy of it, or a blank 1 x 1 map on the current bank)
// and makes it current. An empty name becomes the current name + " copy" or "Screen " + the new
// count; a taken name gets " 2", " 3", ... Returns its index.
int addScreenItem(DocState& state, const std::string& name, bool copy);
// False for the last entry or an index out of range; the current one is dropped with its live
// data and the entry now at its place (or the new last one) is loaded.
bool deleteScreenItem(DocState& state, int index);
// Moves an entry to position `to` (counted after taking it out); curScreenItem follows.
void moveScreenItem(DocState& state, int from, int to);

// --- The same switches and map edits on the open document, as the panels make them. Switches
// first put back colours a palette preview wrote into the live palettes, so a preview never ends
// up stored in a set; each returns whether the current index changed and then raises the revision.
bool switchPaletteSet(Document& doc, int index);
bool switchScreen(Document& doc, int index);
bool switchScreenItem(Document& doc, int index);
// Map growth and resizing as one undo step each (target Nametable). Refused with the message,
// before any undo step is recorded, when the map would pass 16 screens either way.
int addMapScreen(Document& doc, int from, int dx, int dy, bool copy, std::string& message);
bool resizeMap(Document& doc, int width, int height, std::string& message);

// --- List names and indices.

// Where index i lands when the element at `from` moves to `to` (counted after taking it out).
int movedIndex(int i, int from, int to);

}  // namespace nes
