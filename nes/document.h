// The document: one copyable state value that holds every piece of data the user edits, the
// document-wide accessors that reach screens and palette sets through the live-copy rule, and
// the open document with its whole-state undo history.
#pragma once
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "nes/boss.h"
#include "nes/chr.h"
#include "nes/docfiles.h"
#include "nes/screens.h"
#include "nes/gameobj.h"
#include "nes/hud.h"
#include "nes/nametable.h"
#include "nes/ntlayers.h"
#include "nes/palette.h"
#include "nes/particles.h"
#include "nes/sounds.h"
#include "nes/sprite.h"
#include "nes/terrain.h"
#include "nes/textfont.h"

namespace nes {

// The whole document as one value. A default-constructed state is a new document. Copies share
// only the big pixel pieces (CHR layers, the composite, sprite frames), and those are copied
// before either copy writes to them, so a snapshot in the undo history can never be changed
// through the live state.
//
// Live copies: the current map screen lives in `nametable` (its slot in `screens` is stale), the
// current palette set's colours in `palettes`, and the current screens-list entry's bank, map,
// screens and layer definitions in the fields of the same names. Read arbitrary screens and sets
// through the accessors below.
struct DocState {
    // A reference picture to trace over; index 0 the Nametable view, 1 the sprite editor, 2 the
    // tile editor. Saved with the project: each change is an undo step of its own.
    struct RefImage {
        std::string path;       // relative to the project's folder unless absolute; empty none
        uint8_t visible = 1;
        uint8_t underArt = 0;
        uint8_t gray = 0;
        uint8_t smooth = 1;
        uint8_t locked = 0;
        uint8_t flipH = 0;
        uint8_t flipV = 0;
        uint8_t placed = 0;     // keeps its own centre, scale and rotation
        float centerX = 0;
        float centerY = 0;
        float scale = 1.0f;
        float rotation = 0;     // degrees
        float opacity = 0.5f;   // 0-1
    };

    // One band of the scroll preview, from a scanline down to the next split or line 240.
    struct ScrollSplit {
        int scanline = 1;       // 1-239
        float scrollX = 0;      // 0-511
        float scrollY = 0;      // 0-479
        int mode = 0;           // 0 Fixed, 1 Main scroll, 2 Parallax, 3 Wavy
        float speed = 0.5f;     // parallax speed relative to the camera, 0-2
    };

    Chr chr;                    // two banks, one blank layer "Layer 1"
    Palettes palettes;          // live colours of the current palette set
    Nametable nametable;        // live screen: current map screen of the current entry
    int bgBank = 0;             // CHR bank the live screen's tiles come from
    std::vector<Sprite> sprites;
    SpriteHwSettings spriteHw;
    TextMap textMap;
    std::string tilePropNames[8] = {"Solid", "Platform", "Ladder", "Hazard",
                                    "Water", "Item",     "Door",   "Special"};
    int metatileSize = 2;       // 2 or 4
    std::vector<Metatile> metatiles;
    int mapWidth = 1;           // in screens
    int mapHeight = 1;
    int curScreen = 0;
    std::vector<Nametable> screens;  // row-major map screens; may be empty for a 1 x 1 map
    uint8_t ppuMask = 0;        // display mask: bit 0 greyscale, bits 5-7 emphasis
    std::vector<ChrAnim> chrAnims;
    std::vector<TerrainSet> terrainSets;
    std::vector<ScreenItem> screenItems;
    int curScreenItem = 0;
    // The map screen the nametable file holds: its screens-list entry and its place in that entry's
    // map, renumbered as screens are added, moved and deleted; namItem -1 once it was deleted.
    int namItem = 0, namScreen = 0;
    std::vector<PaletteSet> paletteSets;
    int curPaletteSet = 0;
    // The palette set the palette file holds: the one it was opened into or last saved from,
    // whichever set is on show, renumbered as sets are added, moved and deleted; -1 once it was
    // deleted. With no sets it is 0, the live colours.
    int palSet = 0;
    std::vector<GameObject> gameObjects;
    std::vector<ColorCycle> colorCycles;
    std::vector<PalSwapAnim> palSwapAnims;
    std::vector<BossSetup> bossSetups;
    uint8_t mmc5 = 0;           // MMC5 mode; every nametable's own flag follows it
    std::vector<NtLayerDef> ntLayerDefs;
    std::vector<NtObjType> ntObjTypes;
    std::vector<ParticleEffect> particleEffects;
    std::vector<SoundDef> soundDefs;
    std::vector<GameState> gameStates;
    std::vector<FrameSound> frameSounds;
    RefImage refImages[3];
    std::vector<Hud> huds;
    std::vector<HudBoxStyle> hudBoxStyles;
    std::string templateId = "platformer";  // game type: a template folder name
    std::map<std::string, std::map<std::string, int>> templateOptions;  // by folder, then option id
    std::string musicFile;      // music export file; empty none
    std::string sfxFile;        // sound-effects export file; empty none
    std::vector<ScrollSplit> scrollSplits;
    float topBandSpeed = 1.0f;  // band above the first scroll split
    // The name table size in tiles of the NEXXT session this state was read from (0: none); the
    // session export writes that size again while the map holds nothing outside it.
    int nssWidth = 0, nssHeight = 0;
    // That session's metasprite grid point (the place in NEXXT's metasprite editor that stands for
    // the origin); the exports keep it while every piece fits around it.
    int nssGridX = 64, nssGridY = 64;
};

// --- Screens and map.

// mapWidth * mapHeight, or 1 when that is 0 or less.
int screenCount(const DocState& s);
// Map screen i: the stored slot when it exists and is not the current one, else the live
// nametable (also for every index out of range).
const Nametable& screenAt(const DocState& s, int i);
// Map screen `screen` of screens-list entry `item`.
const Nametable& itemScreen(const DocState& s, int item, int screen);
// The screen the nametable file holds (namItem, namScreen); null when it was deleted.
const Nametable* namFileScreen(const DocState& s);
Nametable* namFileScreen(DocState& s);
// Makes the screen on show the one the nametable file holds.
void bindNamFileToLiveScreen(DocState& s);
// Map size and CHR bank of entry `item`.
void itemInfo(const DocState& s, int item, int& width, int& height, int& bank);
// Calls fn for every nametable with the bank it is shown with: the live nametable, the map
// screens, then each entry's own nametable and its map screens. Stale copies are visited too, so
// a rewrite of all nametables keeps every copy consistent; the project file uses this order.
void forEachNametable(DocState& s, const std::function<void(Nametable&, int)>& fn);
void forEachNametable(const DocState& s, const std::function<void(const Nametable&, int)>& fn);

// --- Palette sets. Index v is valid when 0 <= v < max(1, set count): with no sets the live
// palettes serve as set 0.

const Palettes& paletteSetAt(const DocState& s, int i);
int itemPalSet(const DocState& s, int item);
int screenPalSet(const DocState& s, int item, int screen);
int resolvedPalSet(const DocState& s, int item, int screen);
// The colours of the set the palette file holds (palSet): the live ones while it is on show; null
// when it was deleted.
const Palettes* palFileSet(const DocState& s);
// Whether the set on show is the one the palette file holds: only then does a colour edit change
// what the file should hold.
bool palFileIsLive(const DocState& s);
// Makes the set on show the one the palette file holds.
void bindPalFileToLiveSet(DocState& s);

// --- Game objects.

// Name of direction `direction` of an object with `directionCount` directions.
const char* objectDirName(int directionCount, int direction);

// --- The open document and its undo history.

// What an edit changes: picks the undo label word and the dirty flag.
// EditProject changes what only the project file holds (game options, display settings).
enum EditTarget : int { EditTiles = 0, EditPalette = 1, EditNametable = 2, EditSprite = 3, EditProject = 4 };
// The target of an edit of layer `layer`'s content: an Object layer's objects are in no side file
// (the project alone holds them), a Bake layer's items may bake into the screen's tiles.
EditTarget layerEditTarget(const DocState& s, int layer);

// `into` with the files `parts` names (bits by DocFile) taken from `from`: each one's path, flags,
// stamp and form. What the project file names of them is about the project file as it is now, and
// stays; all four parts take `from` whole.
DocFiles takeFiles(DocFiles into, const DocFiles& from, uint8_t parts);

// Undo keeps whole copies of the state, bounded by count and by a memory estimate.
struct Document {
    static constexpr size_t kMaxUndo = 256;
    static constexpr size_t kMaxUndoBytes = 0xC000000;  // 192 MiB

    DocState state;
    std::string chrPath, palPath, namPath, projectPath;  // empty: none
    uint8_t chrDirty = 0, palDirty = 0, namDirty = 0, projectDirty = 0;
    // How the palette and nametable files were laid out when last read or written, so a save, also
    // one after the project is opened again, writes them the same way.
    SideFileLayout sideFiles;
    int revision = 1;  // views rebuild when it differs from the one they were built for
    // Set while the palette preview writes animated colours into state.palettes: the true
    // colours, restored before any snapshot or restore so no history entry holds preview colours.
    Palettes* previewBackup = nullptr;
    std::string editContext;  // first word of the next undo label; the document never changes it
    std::deque<DocState> undoStack;  // oldest first
    std::deque<DocState> redoStack;  // most recent last
    std::deque<std::string> undoLabels, redoLabels;
    // Beside each step, the files it replaced when it made the document another one (a session
    // import); none for every other step. Undo and redo swap them back in with the state.
    std::deque<std::optional<DocFiles>> undoFiles, redoFiles;
    // The number of the current state and of each state in the history (parallel to the stacks):
    // a file saved from a state is clean again when undo or redo brings that state back.
    uint64_t stateId = 1;
    std::deque<uint64_t> undoIds, redoIds;
    uint64_t savedState[4] = {1, 1, 1, 1};  // see DocFiles
    uint64_t savedWrite[4] = {};
    uint8_t spriteColorsOnFile[16] = {};
    uint8_t attributesOnFile[Nametable::kAreas] = {};
    uint64_t identity = 1;
    FileBindings bound;  // see DocFiles
    // Side files whose content differed from the project's copy when the project was opened, in
    // DocFile order: the editor offers to take the file's content or keep the project's copy.
    uint8_t sideDiffersOnOpen[3] = {};
    // The number of the last read or write of each path through this document; never forgotten,
    // so a state whose file was written over since is not taken for saved.
    std::map<std::string, uint64_t> fileWrites;
    // What the editor last wrote at each path for this document, kept through its undo and redo: a
    // file that still holds that was not changed outside, whichever state's binding is back. A new
    // document or a project opened (a history of its own) starts with none.
    std::map<std::string, FileStamp> lastWritten;
    uint64_t serial = 1;  // gives the numbers above

    // `now`, what the file at path holds, is what this editor last wrote there for this document.
    bool holdsLastWrite(const std::string& path, const FileStamp& now) const {
        const auto seen = lastWritten.find(path);
        return seen != lastWritten.end() && now.sameFile(seen->second) && now.sameContent(seen->second);
    }

    Document();

    // Records one undo step before the first change of a stroke, gesture or button press.
    void beginEdit(EditTarget target);
    // Records one undo step before the whole document is replaced by one bound to no file: undoing
    // it brings back the files too (names, forms and what was saved), redoing it unbinds them.
    void beginReplace();
    // Records one undo step before a file is opened into the document: undoing it brings back the
    // file the part was bound to before (path, form and what it held), redoing it the new one.
    // `parts` names the files the step takes (bits by DocFile); 0: the target's own file.
    void beginRebind(EditTarget target, uint8_t parts = 0);
    DocFiles files() const;
    // The one way the document's content is replaced: with the files that go with that content
    // (paths, forms, stamps, what holds it and what this editor wrote for it). Undo and redo, a
    // ROM's tiles, a checkpoint, New and a project opened all come through here, so none of them
    // leaves a file bound to content it never held. The history is the caller's.
    void replace(DocState content, const DocFiles& files);
    const std::string& path(DocFile file) const;
    // The side file the project file names for a part: its path, but none for a nametable file whose
    // screen was deleted, which holds nothing of the document any more.
    const std::string& pathOnProject(DocFile file) const;
    uint8_t& dirty(DocFile file);  // chrDirty .. projectDirty
    uint8_t dirty(DocFile file) const;
    // A file of the document was read or written at path: it becomes the file's path, and it holds
    // the current state unless `holdsState` is false (a short side file that left an edit out),
    // in which case the file stays unsaved. Also takes what the file holds of the parts short side
    // files leave out.
    // `stamp` is what the file holds now. A side file bound under another path or form than the
    // project file names leaves the project unsaved.
    void fileMatches(DocFile file, const std::string& path, bool holdsState = true, const FileStamp& stamp = {});
    // The side paths or forms differ from what the project file holds of them (false without a project).
    bool bindingsOffProject() const;
    // The sprite colours, or the attributes, differ from what a file holds of them.
    bool spriteColorsInNoFile() const;
    bool attributesInNoFile() const;
    bool attributesInNoFile(const Nametable& screen) const;  // the attributes of that screen
    bool undo();
    bool redo();
    // A new empty document: default state, no paths, clean, empty history.
    void reset();
    // Sets the dirty flags for what differs between a and b; never clears one.
    void markDiff(const DocState& a, const DocState& b);
    // Marks the palette file unsaved when the set it holds, or its colours, differ between a and b.
    void markPalFileDiff(const DocState& a, const DocState& b);
    // The live colours were changed outside an undo step's own marking (a swap, a ROM's colours):
    // the palette file is unsaved when it holds the set on show.
    void liveColoursChanged();
    // Drops the oldest undo states beyond the limits; at least one always stays.
    void trimUndo();

    // The undo-budget estimate of one state, from counts and sizes only.
    static size_t stateBytes(const DocState& s);
};

// Puts the true colours back into the live palettes while a palette preview has replaced them,
// and ends the preview; nothing otherwise. Anything that copies the live palettes elsewhere calls
// it first.
void restorePreview(Document& doc);

// palFileSet with the true colours while a palette preview has replaced the live ones.
const Palettes* palFileColours(const Document& doc);

}  // namespace nes
