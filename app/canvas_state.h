// State of the pixel canvas shared by the Tile Editor and the Sprite window: the edit
// grid, the tool table, the selection, the floating selection with its transform drag,
// the canvas clipboard and the stroke in progress.
//
// Everything here is plain data. The operations live in editor/canvas_*.cpp as free
// functions over a CanvasCtx, which binds the document, this state and the few
// editor choices the canvas reads (current sprite, colours, tool...); the Editor builds
// one from its own members, tests build one over local values. So the whole pixel
// path runs and is tested without a window.
#pragma once

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "nes/raster.h"

namespace nes {
struct Document;
}

// 0 tiles (Tile Editor), 1 sprite frame (Sprite window).
using CanvasKind = int;
constexpr CanvasKind kCanvasTiles = 0;
constexpr CanvasKind kCanvasSprite = 1;

// ---------------------------------------------------------------------------------------
// Tools

enum Tool : int {
  ToolPencil = 0,
  ToolSpray,
  ToolFill,
  ToolPicker,
  ToolGradient,
  ToolLine,
  ToolCurve,
  ToolRect,
  ToolRectFilled,
  ToolEllipse,
  ToolEllipseFilled,
  ToolContour,
  ToolBlur,
  ToolSmudge,
  ToolSelRect,
  ToolSelEllipse,
  ToolSelLasso,
  ToolSelWand,
  ToolText,
  ToolGradRect,
  ToolGradEllipse,
  ToolCount,             // 21
  ToolNone = ToolCount,  // "no tool" where a tool is remembered
};

struct ToolRow {
  const char* name;
  const char* icon;    // UTF-8 glyph of the icon font, null when the icon is drawn
  const char* action;  // shortcut action id
  int presses;         // position in its shortcut group
  bool usesSize;
};
extern const ToolRow kTools[ToolCount];
extern const char* const kToolHelp[ToolCount];

const char* toolName(Tool t);
const char* toolIcon(Tool t);
bool toolUsesSize(Tool t);
bool isSelectTool(Tool t);
// The shortcut text shown in tooltips; `label` is the key text of the tool's action
// (empty when no key is bound).
std::string toolKey(Tool t, const std::string& label);

// ---------------------------------------------------------------------------------------
// Edit grid: which pixels a canvas shows and where each lives in the document.

struct EditGrid {
  CanvasKind kind = kCanvasTiles;
  int width = 0, height = 0;
  int tilesW = 0, tilesH = 0;  // 1..16 for tile grids, 1 for sprite grids
  int tile[256] = {};          // bank * 256 + index per tile cell, row * 16 + column
  int pal[256] = {};           // sub-palette 0..7 per tile cell
  bool fromNametable = false;
  int ntX = 0, ntY = 0;
  int sprite = -1;
  int frame = 0;

  bool sameAs(const EditGrid& other) const;
};

// ---------------------------------------------------------------------------------------
// Floating selection: a picture over the canvas, re-rendered from its untouched source
// after every transform so repeated transforms never degrade it.

struct Floating {
  uint8_t active = 0;
  uint8_t edited = 0;  // lifting already opened the undo step
  uint8_t lifted = 0;  // 0 for pasted pixels and pixel text
  int srcWidth = 0, srcHeight = 0;
  std::vector<uint8_t> pixels;  // source colour values
  std::vector<uint8_t> mask;    // 1 where the source pixel belongs to it
  int srcX = 0, srcY = 0;
  float centerX = 0, centerY = 0;
  int width = 0, height = 0;
  float angle = 0;  // degrees, clockwise on screen, not normalised
  uint8_t distorted = 0;
  float cornerX[4] = {}, cornerY[4] = {};  // TL, TR, BR, BL
  int outX = 0, outY = 0;
  int outWidth = 0, outHeight = 0;
  std::vector<uint8_t> outPixels;
  std::vector<uint8_t> outMask;
};

// A transform can make the box, and so the rendered result, as large as the mouse can
// reach; the result is held to this many pixels per side and the box to
// kMaxFloatingBox, so a drag can never allocate without bound.
constexpr int kMaxFloatingBox = 4096;
constexpr int kMaxFloatingOut = 6144;

// Handle signs along the box's local axes: corners 0-3, edge midpoints 4-7.
extern const int kHandleSign[8][2];

// ---------------------------------------------------------------------------------------
// The canvas's own state, held by value in the Editor.

struct CanvasState {
  // Spray, Blur and Smudge dots on every canvas and on the Nametable; tests seed it to repeat a stroke.
  std::mt19937 random;
  // Selection: one mask byte per pixel of the grid it was made for.
  bool hasSelection = false;
  int selWidth = 0, selHeight = 0;
  std::vector<uint8_t> selMask;
  int selMode = 0;  // 0 replace, 1 add, 2 subtract

  // Transform drag.
  int xformHandle = -1;
  float xformStartX = 0, xformStartY = 0;
  float xformStartCenterX = 0, xformStartCenterY = 0;
  float xformStartAngle = 0;
  int xformStartWidth = 0, xformStartHeight = 0;
  float xformStartCornerX[4] = {}, xformStartCornerY[4] = {};
  bool distortMode = false;

  // Canvas clipboard (kept inside the program, survives undo and new documents).
  int clipWidth = 0, clipHeight = 0;
  std::vector<uint8_t> clipPixels;
  std::vector<uint8_t> clipMask;

  // Stroke in progress.
  bool toolDragging = false;
  bool editOpened = false;  // the current operation has opened its undo step
  bool strokePicks = false;
  int strokeButton = 0;
  nes::raster::Pt strokeStart, strokeCur, strokeLast{-1, -1};
  std::vector<nes::raster::Pt> toolPath;
  int curveStage = 0;
  nes::raster::Pt curveStart, curveEnd;
  std::vector<uint8_t> smudgeCarry;

  // Set only while the Tile Editor's canvas is drawn with the tiled preview on.
  bool tiledWrap = false;

  // Tool settings kept beside the Editor's tool and colours.
  bool brushRound = true;
  int gradRamp = 2;
  bool gradRadial = false;
  bool gradDither = true;
  int gradDirection = 0;  // 0 down, 1 across, 2 45 degrees
  bool gradRampFlip = false;
  bool fillContiguous = true;

  // Tool choice.
  Tool toolBeforeSwitch = ToolNone;
  bool layerSyncActive = false, layerSyncAttr = false;
  int layerSyncTool = 0, layerSyncNtlTool = 0, layerSyncPaintMode = 0;
};

// ---------------------------------------------------------------------------------------
// What the canvas operations reach: the document, the canvas state and the Editor's
// members they read or set. Built by Editor::canvasCtx() or by a test.

struct CanvasCtx {
  nes::Document& doc;
  CanvasState& cs;
  EditGrid& grid;       // the grid of the active canvas this frame
  Floating& floating;
  Tool& tool;
  int& primaryColor;
  int& secondaryColor;
  int* brushSizes;      // ToolCount entries
  int& smudgeStrength;
  int& blurStrength;
  int& activeCanvas;
  int& curSpriteIndex;
  int& curFrame;
  int& curSpriteLayer;
  // What picks the Tile Editor's grid.
  int& curTile;
  int& tilesetPalette;
  int& editTilesW;
  int& editTilesH;
  int& editFromNametable;
  int& ntAreaX;
  int& ntAreaY;
  int& ntAreaW;
  int& ntAreaH;
  // Modifier keys as the tools read them at each call.
  bool shift = false, ctrl = false, alt = false;
  std::function<void(const std::string&)> setStatus;
  // Services of the nametable and text editors; empty ones do nothing.
  std::function<void()> endPixelTextKeep;  // end canvas pixel text, keeping it floating
  std::function<void()> endCanvasText;     // end canvas pixel text (the grid or canvas changed)
  std::function<void()> endNtText;
  std::function<void()> ntSelCommit;
  std::function<void(const EditGrid&, int, int)> startPixelText;
  // Whether a tool works in the focused view; empty means every tool does.
  std::function<bool(Tool, std::string*)> toolSupported;
};

// ---------------------------------------------------------------------------------------
// Byte pictures (w x h bytes, row by row).

// 90 degrees clockwise; the picture becomes h wide and w high.
void rotateBuf(std::vector<uint8_t>& pic, int w, int h);
void flipBuf(std::vector<uint8_t>& pic, int w, int h, bool horizontal);

// ---------------------------------------------------------------------------------------
// Operations (editor/canvas_*.cpp). Names follow the Editor methods they back.

namespace canvas {

// Edit grid and pixel access.
EditGrid tilesetGrid(const CanvasCtx& c, int startTile, int tilesW, int tilesH);
EditGrid tileGrid(const CanvasCtx& c);
EditGrid spriteGrid(const CanvasCtx& c);
EditGrid buildGrid(const CanvasCtx& c);
bool gridValid(const CanvasCtx& c, const EditGrid& g);
// Rebuilds c.grid; when it is not the same grid as before, first ends canvas text,
// places the floating selection on the old grid, drops the selection and the stroke.
void refreshGrid(CanvasCtx& c, bool& gridBuilt);
int pxLayer(const CanvasCtx& c, const EditGrid& g, int x, int y);
int pxComp(const CanvasCtx& c, const EditGrid& g, int x, int y);
int compSub(const CanvasCtx& c, const EditGrid& g, int x, int y);
int paintSub(const CanvasCtx& c, const EditGrid& g, int x, int y);
bool pxSet(CanvasCtx& c, const EditGrid& g, int x, int y, uint8_t colour, bool clipToSelection);
void touchOp(CanvasCtx& c, int target);
bool canPaint(CanvasCtx& c);
bool targetLayerWritable(const CanvasCtx& c, const EditGrid& g);
void activateCanvas(CanvasCtx& c, CanvasKind kind);
int usageCount(const CanvasCtx& c, int tile);

// Tool choice.
void selectTool(CanvasCtx& c, Tool t);
void changeBrushSize(CanvasCtx& c, int delta);

// What decides which tools the focused view supports.
struct ToolView {
  int focusedView = 0;  // 0 Tile Editor, 1 Sprite editor, 2 Nametable
  int ntPaintMode = 0;  // 0 Tiles, 1 Attributes
  bool ntPaintPixels = false;
  bool layerEditing = false;  // a visible, unlocked nametable layer is being edited
  bool layerIsBake = false;
};
// Tools that can paint pixels on the Nametable: every painting tool but Blur.
bool ntPixelToolFor(Tool t);
bool toolSupportedIn(const ToolView& v, Tool t, std::string* reason);
// The per-frame check: restores a tool the focused view took away, or replaces an
// unsupported one by the Pencil, placing what floats first.
void updateToolAvailability(CanvasCtx& c);
// Keeps the canvas tool and the Nametable Layers tool one choice while a layer is being
// edited on the focused Nametable.
struct LayerToolSync {
  bool ntFocused = false;
  bool layerEditing = false;
  bool layerIsBake = false;
  int* ntlTool = nullptr;      // 0 Select, 1 Stamp or Place, 2 Path, 3 Palette brush
  int* ntPaintMode = nullptr;  // 0 Tiles, 1 Attributes
};
void syncLayerTool(CanvasCtx& c, const LayerToolSync& s);

// Strokes and brushes.
std::vector<nes::raster::Pt> brushFootprint(const CanvasCtx& c);
std::vector<nes::raster::Pt> brushFootprintOf(int size, bool round);
void stamp(CanvasCtx& c, const EditGrid& g, int x, int y, uint8_t colour);
void toolPress(CanvasCtx& c, const EditGrid& g, int x, int y, int button);
void toolDrag(CanvasCtx& c, const EditGrid& g, int x, int y);
void toolFrame(CanvasCtx& c, const EditGrid& g, int x, int y);
void toolRelease(CanvasCtx& c, const EditGrid& g, int x, int y);
void cancelTool(CanvasCtx& c);
// The mouse position the canvas hands over while the window has no valid mouse: tools,
// frames and transform drags skip it, so no stroke walks a line to or from it.
constexpr int kNoMouse = -1000000;
bool mouseValid(int x, int y);
// Pixels of a closed path (Contour, Lasso); the nametable painter shares it.
using nes::raster::pathPixels;

// Fill, blur, smudge.
void fillCanvas(CanvasCtx& c, const EditGrid& g, int x, int y, uint8_t colour);
void blurAt(CanvasCtx& c, const EditGrid& g, int x, int y);
void smudgeLoad(CanvasCtx& c, const EditGrid& g, int x, int y);
void smudgeStep(CanvasCtx& c, const EditGrid& g, int x, int y);
float brightness(uint8_t nesColour);

// Shapes, curves, gradients.
void buildShape(const CanvasCtx& c, Tool t, int x0, int y0, int x1, int y1,
                std::vector<nes::raster::Pt>& out, int alt);
nes::raster::Pt clampCurveBend(nes::raster::Pt p, int w, int h);
void finishCurve(CanvasCtx& c, const EditGrid& g, int x, int y);
int gradientColorSub(const CanvasCtx& c, int sub, int x, int y, float t, bool reverse);
void shapeGradientIn(const CanvasCtx& c, int w, int h, const std::function<int(int, int)>& subAt,
                     bool reverse, const std::vector<nes::raster::Pt>& pts,
                     const std::function<void(int, int, uint8_t)>& plot);
void shapeGradient(CanvasCtx& c, const EditGrid& g, const std::vector<nes::raster::Pt>& pts,
                   const std::function<void(int, int, uint8_t)>& plot);
void dragGradient(CanvasCtx& c, const EditGrid& g, int x0, int y0, int x1, int y1, bool reverse);

// Selections.
bool selAt(const CanvasCtx& c, int x, int y);
bool selectionBounds(const CanvasCtx& c, int& x0, int& y0, int& x1, int& y1);
bool selApply(CanvasCtx& c, const std::vector<uint8_t>& mask, int mode);
void selectAll(CanvasCtx& c, const EditGrid& g);
void clearSelection(CanvasCtx& c);

// Floating selection and transforms.
void liftSelection(CanvasCtx& c, const EditGrid& g);
bool transformBox(const CanvasCtx& c, float& cx, float& cy, float& w, float& h, float& angle);
bool transformCorners(const CanvasCtx& c, float* xs, float* ys);
void rotateKnob(const float* xs, const float* ys, float dist, float& kx, float& ky);
int hitHandle(const CanvasCtx& c, float x, float y, float zoom);
void beginTransform(CanvasCtx& c, const EditGrid& g, int handle, float x, float y);
void dragTransform(CanvasCtx& c, float x, float y);
void renderFloating(Floating& f);
void commitFloating(CanvasCtx& c, const EditGrid& g);
void cancelFloating(CanvasCtx& c, const EditGrid& g);
void discardFloating(CanvasCtx& c);
// Undo and redo with a floating selection in play.
void undo(CanvasCtx& c);
void redo(CanvasCtx& c);

// Clipboard and edit operations.
void opCopy(CanvasCtx& c, const EditGrid& g, bool useSelection, bool merged);
void opPaste(CanvasCtx& c, const EditGrid& g, bool asFloating);
void opClear(CanvasCtx& c, const EditGrid& g, bool useSelection);
void opFlip(CanvasCtx& c, const EditGrid& g, bool horizontal, bool useSelection);
void opRotate(CanvasCtx& c, const EditGrid& g, bool useSelection);

}  // namespace canvas
