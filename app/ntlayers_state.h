// Window state of the Nametable Layers window and of the operations on selected layer items: the
// tool settings for new stamps and paths, the item selection, the layer clipboard, and the caches
// of the bake preview and the clash list. Lives as long as the Editor; nothing here is saved or
// undone (undo may leave selection indices naming missing items, which every reader skips).
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "nes/layer_bake.h"
#include "nes/layer_clash.h"
#include "nes/nametable.h"

struct NtLayersState {
    // ---- Tool settings (the window sets them, the canvas input reads them).
    int ntlTool = 1;             // 0 select and move, 1 place, 2 path, 3 palette brush (2 and 3 Bake layers only)
    int ntlSnap = 0;             // 0 Auto, 1 Off, 2 8 x 8, 3 16 x 16
    int ntlStampKind = 2;        // 0 sprite (current frame), 1 metatile, 2 tiles (Tileset selection)
    int ntlPathBrush = 0;        // 0 Terrain, 1 Metatile, 2 Tiles, 3 Sprite
    bool ntlPathCurve = false;
    int ntlPathSpacing = 0;      // 0-64 pixels; 0 the brush's own size
    bool ntlPathRandomFlips = false;
    int ntlPathWidth = 1;        // cells, 1-6
    int ntlPathSolidSide = 0;    // 0 Auto .. 5 Below
    int ntlPathFillKind = 1;     // 0 Nothing, 1 Terrain, 2 Tiles, 3 Metatile
    int ntlPathFillTerrain = -1; // -1 the path's own terrain
    int ntlPaletteChoice = -1;   // -1 Current, 0-3 BG 0-3, 4 Auto
    int ntlPaintPalette = 0;     // the palette the palette brush paints
    bool ntlShowPainted = true;
    int ntlObjType = 0;          // the object type placed and edited
    int ntlRenaming = -1;        // layer whose name is being edited, -1 none
    char ntlRenameBuf[48] = {};
    bool ntlRenameFocus = false; // the rename field takes the keyboard focus at its next draw

    // ---- Selection: a single item, or a group of two or more {kind, index} entries.
    int ntlSelKind = -1;   // 0 stamp, 1 path, 2 object
    int ntlSelIndex = -1;  // in the list of its kind on the live screen; -1 nothing selected
    std::vector<std::pair<int, int>> ntlSelItems;
    int ntlSelPoint = -1;  // selected point of a single selected path

    // ---- Layer clipboard: kept across layers and screens, so it pastes anywhere.
    int ntlClipKind = -1;  // -1 empty; single: 0 stamp, 1 path, 2 object; group: 0 from a Bake layer, 2 from an Object layer
    nes::NtStamp ntlClipStamp;
    nes::NtPath ntlClipPath;
    nes::NtObject ntlClipObject;
    std::vector<nes::NtLayerContent> ntlClipGroup;  // empty, or one content holding the copied group

    // Screens across and down the last re-homing moved the live screen; the canvas shifts its view
    // by them and clears them.
    int ntlRehomeDx = 0, ntlRehomeDy = 0;

    // ---- The canvas input's gesture and path draft (the window only drops the draft).
    bool ntlGestureEdited = false;  // the current canvas gesture has opened its undo step
    int ntlSelOwner = -1;           // curNtLayer * 4096 + map screen of the last frame
    nes::NtPath ntlDraftPath;       // the path being drawn; no points: none
    int ntlCurveStage = 0;          // 1 while a new curve waits for its control point

    // ---- Caches keyed by the document revision and the layer.
    nes::BakeResult ntlBakePreview;
    int ntlPreviewRevision = -1, ntlPreviewLayer = -1;
    int ntlStrayPaths = 0;
    std::vector<nes::LayerClash> ntlClashes;
    int ntlClashRevision = -1, ntlClashLayer = -1;
};

// The window's actions that change the document, pulled out of the drawing so they can be run
// without a window (editor/panels_ntlayers.cpp). Each opens its own undo step.
class Editor;
namespace ntlayers {

// Adds a Bake (kind 1) or Object (kind 2) layer named after the count of layers, and makes it current.
void addLayer(Editor& e, int kind);
// Deletes object type t, the objects of that type on every nametable, and renumbers the types above.
void deleteObjType(Editor& e, int t);
// "Bake" (allScreens false) or "Bake map": the status line or the error popup tells how it went.
void bake(Editor& e, int layer, bool allScreens);
// Every visible layer, each with its own keep flag, in one undo step.
void bakeAll(Editor& e);
// Switches Auto-bake; switching it on keeps the layer and bakes it at once.
void setAutoBake(Editor& e, int layer, bool on);
// "Tidy paths": moves stray paths to the map screen each sits on.
void tidyPaths(Editor& e, int layer);
// The header beside an exported ".s": the file name's extension replaced by ".h", or ".h" added.
std::string headerPathFor(const std::string& path);
// The two object exports, as their save dialogs' callbacks run them.
void exportObjectsAsm(Editor& e, const std::string& path);
void exportObjectsJson(Editor& e, const std::string& path);
// Whether `index` names an item of `kind` (0 stamp, 1 path, 2 object) in the content.
bool itemExists(const nes::NtLayerContent& c, int kind, int index);
// The clash list of the layer on the live screen, cached in NtLayersState against the document
// revision; the canvas and the window share it (editor/layer_canvas_palette.cpp).
void refreshClashes(Editor& e, int layer);
// Texts of the bake section.
std::string bakeStatus(const std::string& layerName, int cells, int newTiles, int screens);
std::string reachedLine(const std::vector<int>& screens);
std::string strayLine(int n);

}  // namespace ntlayers
