// The Editor's pixel-canvas methods: each binds the editor's members into a CanvasCtx
// and runs the canvas operation of editor/canvas_*.cpp, so the same code is what the
// windows call and what the tests drive without a window.
#include <imgui.h>

#include "app/editor.h"

// Gathers the editor's state for a single canvas call. The wrappers below each build a fresh
// context, so nothing kept only in the context lasts from one call to the next. Whatever a stroke
// must remember between press, drag and release has to live in the bound members, chiefly canvas,
// which the operations see as c.cs.
CanvasCtx Editor::canvasCtx() {
  // The initialisers are matched by position, so this list must keep the order CanvasCtx expects.
  // Swapping two members of the same type would still compile and would bind the wrong ones.
  CanvasCtx c{doc,           canvas,         grid,           floating,       tool,           primaryColor,
              secondaryColor, brushSizes,    smudgeStrength, blurStrength,   activeCanvas,   curSpriteIndex,
              curFrame,       curSpriteLayer, curTile,       tilesetPalette, editTilesW,     editTilesH,
              editFromNametable, ntAreaX,    ntAreaY,        ntAreaW,        ntAreaH};
  // ImGui::GetIO() needs a live ImGui context, and a test without a window has none. In that case
  // the three modifier keys keep the values CanvasCtx starts with.
  if (ImGui::GetCurrentContext()) {
    const ImGuiIO& io = ImGui::GetIO();
    c.shift = io.KeyShift;
    c.ctrl = io.KeyCtrl;
    c.alt = io.KeyAlt;
  }
  // The callbacks capture this, so a context must not outlive the editor it came from. They let
  // the canvas code reach editor methods without knowing the Editor class.
  c.setStatus = [this](const std::string& text) { setStatus(text); };
  // Going back through Editor::toolSupported rather than canvas::toolSupportedIn means the canvas
  // code also gets the check for actions that are not available.
  c.toolSupported = [this](Tool t, std::string* reason) { return toolSupported(t, reason); };
  c.ntSelCommit = [this] { ntSelCommit(); };
  c.endPixelTextKeep = [this] { endPixelText(true); };
  // The caller places what floats on the old grid right after: the text only stops taking keys.
  c.endCanvasText = [this] { canvasTextActive = false; };
  c.endNtText = [this] { endNtText(); };
  c.startPixelText = [this](const EditGrid& g, int x, int y) { startPixelText(g, x, y); };
  return c;
}

// The readers only look, but the context binds references to the editor's members.
CanvasCtx Editor::canvasCtxConst() const { return const_cast<Editor*>(this)->canvasCtx(); }

// ---- Edit grid and pixel access.
EditGrid Editor::tilesetGrid(int startTile, int tilesW, int tilesH) const {
  // The const on this local selects the read-only canvas functions. It does not freeze the editor
  // members behind the references, so the const methods here stay read-only only by passing the
  // context to functions that take it as const.
  const CanvasCtx c = canvasCtxConst();
  return canvas::tilesetGrid(c, startTile, tilesW, tilesH);
}
EditGrid Editor::tileGrid() const {
  const CanvasCtx c = canvasCtxConst();
  return canvas::tileGrid(c);
}
EditGrid Editor::spriteGrid() const {
  const CanvasCtx c = canvasCtxConst();
  return canvas::spriteGrid(c);
}
EditGrid Editor::buildGrid() const {
  const CanvasCtx c = canvasCtxConst();
  return canvas::buildGrid(c);
}
bool Editor::gridValid(const EditGrid& g) const {
  const CanvasCtx c = canvasCtxConst();
  return canvas::gridValid(c, g);
}
// Brings the grid member up to date for the editor's present state. gridBuilt is not part of the
// context, so it is handed over separately.
void Editor::rebuildGrid() {
  CanvasCtx c = canvasCtx();
  canvas::refreshGrid(c, gridBuilt);
}
// Refreshes first and then returns a reference to the grid member, not a copy. A caller that holds
// on to it sees the member change at the next rebuild.
const EditGrid& Editor::currentGrid() {
  rebuildGrid();
  return grid;
}
int Editor::pxLayer(const EditGrid& g, int x, int y) const {
  const CanvasCtx c = canvasCtxConst();
  return canvas::pxLayer(c, g, x, y);
}
int Editor::pxComp(const EditGrid& g, int x, int y) const {
  const CanvasCtx c = canvasCtxConst();
  return canvas::pxComp(c, g, x, y);
}
int Editor::compSub(const EditGrid& g, int x, int y) const {
  const CanvasCtx c = canvasCtxConst();
  return canvas::compSub(c, g, x, y);
}
int Editor::paintSub(const EditGrid& g, int x, int y) const {
  const CanvasCtx c = canvasCtxConst();
  return canvas::paintSub(c, g, x, y);
}
// The result and the clipping are decided by canvas::pxSet. Strokes, fills and shapes in
// canvas_paint.cpp pass true for clipToSelection, so they ask to be held to the selection.
bool Editor::pxSet(const EditGrid& g, int x, int y, uint8_t colour, bool clipToSelection) {
  CanvasCtx c = canvasCtx();
  return canvas::pxSet(c, g, x, y, colour, clipToSelection);
}
void Editor::touchOp(nes::EditTarget target) {
  CanvasCtx c = canvasCtx();
  canvas::touchOp(c, target);
}
bool Editor::canPaint() {
  CanvasCtx c = canvasCtx();
  return canvas::canPaint(c);
}
void Editor::activateCanvas(CanvasKind kind) {
  CanvasCtx c = canvasCtx();
  canvas::activateCanvas(c, kind);
}
int Editor::usageCount(int tile) const {
  const CanvasCtx c = canvasCtxConst();
  return canvas::usageCount(c, tile);
}

// ---- Tools.
bool Editor::toolSupported(Tool t, std::string* reason) const {
  // A tool not built yet is never chosen: its buttons are disabled and say so.
  std::string why;
  // The range test comes first because t indexes kTools. A value outside the table skips the
  // availability check and goes on to toolSupportedIn.
  if (t >= 0 && t < ToolCount && !actionAvailable(kTools[t].action, &why)) {
    // reason may be null when the caller wants only the yes or no. The text starts with two line
    // breaks, which set it apart from anything put in front of it.
    if (reason) *reason = "\n\n" + why;
    return false;
  }
  // An available tool can still be refused here, depending on the view that has the focus and the
  // nametable paint settings.
  return canvas::toolSupportedIn(toolView(), t, reason);
}
canvas::ToolView Editor::toolView() const {
  // Nametable layer editing comes with the Nametable Layers window.
  canvas::ToolView v;
  // Only these three settings are copied. The other fields of ToolView, if it has some, keep their
  // initial values.
  v.focusedView = focusedView;
  v.ntPaintMode = ntPaintMode;
  v.ntPaintPixels = ntPaintPixels;
  return v;
}
void Editor::selectTool(Tool t) {
  CanvasCtx c = canvasCtx();
  canvas::selectTool(c, t);
}
void Editor::updateToolAvailability() {
  CanvasCtx c = canvasCtx();
  canvas::updateToolAvailability(c);
}
void Editor::changeBrushSize(int delta) {
  CanvasCtx c = canvasCtx();
  canvas::changeBrushSize(c, delta);
}

// ---- Strokes.
std::vector<nes::raster::Pt> Editor::brushFootprint() const {
  // The offsets depend on the current tool, since each tool has its own entry in brushSizes.
  const CanvasCtx c = canvasCtxConst();
  return canvas::brushFootprint(c);
}
void Editor::stamp(const EditGrid& g, int x, int y, uint8_t colour) {
  CanvasCtx c = canvasCtx();
  canvas::stamp(c, g, x, y, colour);
}
// A stroke is a toolPress, then toolDrag calls as the mouse moves, then a toolRelease. toolFrame
// runs alongside for painting that goes on while the mouse stands still. Drag, frame and release
// do nothing unless a press has left toolDragging set.
void Editor::toolPress(const EditGrid& g, int x, int y, int button) {
  CanvasCtx c = canvasCtx();
  canvas::toolPress(c, g, x, y, button);
}
void Editor::toolDrag(const EditGrid& g, int x, int y) {
  CanvasCtx c = canvasCtx();
  canvas::toolDrag(c, g, x, y);
}
// The last parameter is unnamed and ignored, so passing true or false makes no difference.
void Editor::toolFrame(const EditGrid& g, int x, int y, bool) {
  CanvasCtx c = canvasCtx();
  canvas::toolFrame(c, g, x, y);
}
void Editor::toolRelease(const EditGrid& g, int x, int y) {
  CanvasCtx c = canvasCtx();
  canvas::toolRelease(c, g, x, y);
}
// Ends the stroke's bookkeeping only. Pixels the stroke has already painted stay as they are.
void Editor::cancelTool() {
  CanvasCtx c = canvasCtx();
  canvas::cancelTool(c);
}

// ---- Fill, blur, smudge, shapes, gradients.
void Editor::fillCanvas(const EditGrid& g, int x, int y, uint8_t colour) {
  CanvasCtx c = canvasCtx();
  canvas::fillCanvas(c, g, x, y, colour);
}
void Editor::blurAt(const EditGrid& g, int x, int y) {
  CanvasCtx c = canvasCtx();
  canvas::blurAt(c, g, x, y);
}
void Editor::smudgeStep(const EditGrid& g, int x, int y) {
  CanvasCtx c = canvasCtx();
  canvas::smudgeStep(c, g, x, y);
}
// A negative alt follows the live Alt key, 0 forces it off and a positive value forces it on. out
// is emptied before the new points go in.
void Editor::buildShape(Tool t, int x0, int y0, int x1, int y1, std::vector<nes::raster::Pt>& out, int alt) const {
  const CanvasCtx c = canvasCtxConst();
  canvas::buildShape(c, t, x0, y0, x1, y1, out, alt);
}
void Editor::finishCurve(const EditGrid& g, int x, int y) {
  CanvasCtx c = canvasCtx();
  canvas::finishCurve(c, g, x, y);
}
int Editor::gradientColorSub(int sub, int x, int y, float t, bool reverse) const {
  const CanvasCtx c = canvasCtxConst();
  return canvas::gradientColorSub(c, sub, x, y, t, reverse);
}
// This can be const because it writes no pixels itself: each result goes to plot. It takes a plain
// size and a subAt lookup in place of an EditGrid, so it also works for surfaces that have no
// grid.
void Editor::shapeGradientIn(int w, int h, const std::function<int(int, int)>& subAt, bool reverse,
                             const std::vector<nes::raster::Pt>& pts,
                             const std::function<void(int, int, uint8_t)>& plot) const {
  const CanvasCtx c = canvasCtxConst();
  canvas::shapeGradientIn(c, w, h, subAt, reverse, pts, plot);
}
// The grid supplies the size and the sub-palettes, and the mouse button that started the stroke
// decides whether the ramp is reversed.
void Editor::shapeGradient(const EditGrid& g, const std::vector<nes::raster::Pt>& pts,
                           const std::function<void(int, int, uint8_t)>& plot) {
  CanvasCtx c = canvasCtx();
  canvas::shapeGradient(c, g, pts, plot);
}

// ---- Selections.
bool Editor::selAt(int x, int y) const {
  const CanvasCtx c = canvasCtxConst();
  return canvas::selAt(c, x, y);
}
bool Editor::selectionBounds(int& x0, int& y0, int& x1, int& y1) const {
  const CanvasCtx c = canvasCtxConst();
  return canvas::selectionBounds(c, x0, y0, x1, y1);
}
bool Editor::selApply(const std::vector<uint8_t>& mask, int mode) {
  CanvasCtx c = canvasCtx();
  return canvas::selApply(c, mask, mode);
}
void Editor::selectAll(const EditGrid& g) {
  CanvasCtx c = canvasCtx();
  canvas::selectAll(c, g);
}
void Editor::clearSelection() {
  CanvasCtx c = canvasCtx();
  canvas::clearSelection(c);
}

// ---- Floating selection.
void Editor::liftSelection(const EditGrid& g) {
  CanvasCtx c = canvasCtx();
  canvas::liftSelection(c, g);
}
bool Editor::transformBox(float& cx, float& cy, float& w, float& h, float& angle) const {
  const CanvasCtx c = canvasCtxConst();
  return canvas::transformBox(c, cx, cy, w, h, angle);
}
bool Editor::transformCorners(float* xs, float* ys) const {
  const CanvasCtx c = canvasCtxConst();
  return canvas::transformCorners(c, xs, ys);
}
int Editor::hitHandle(float x, float y, float zoom) const {
  const CanvasCtx c = canvasCtxConst();
  return canvas::hitHandle(c, x, y, zoom);
}
void Editor::beginTransform(const EditGrid& g, int handle, float x, float y) {
  CanvasCtx c = canvasCtx();
  canvas::beginTransform(c, g, handle, x, y);
}
void Editor::dragTransform(float x, float y) {
  CanvasCtx c = canvasCtx();
  canvas::dragTransform(c, x, y);
}
// Needs nothing but the floating selection, so no context is built.
void Editor::renderFloating() { canvas::renderFloating(floating); }
void Editor::commitFloating(const EditGrid& g) {
  CanvasCtx c = canvasCtx();
  canvas::commitFloating(c, g);
}
void Editor::cancelFloating(const EditGrid& g) {
  CanvasCtx c = canvasCtx();
  canvas::cancelFloating(c, g);
}
void Editor::discardFloating() {
  CanvasCtx c = canvasCtx();
  canvas::discardFloating(c);
}

// ---- Clipboard and edit operations.
void Editor::opCopy(const EditGrid& g, bool useSelection, bool merged) {
  CanvasCtx c = canvasCtx();
  canvas::opCopy(c, g, useSelection, merged);
}
void Editor::opPaste(const EditGrid& g, bool asFloating) {
  CanvasCtx c = canvasCtx();
  canvas::opPaste(c, g, asFloating);
}
void Editor::opClear(const EditGrid& g, bool useSelection) {
  CanvasCtx c = canvasCtx();
  canvas::opClear(c, g, useSelection);
}
void Editor::opFlip(const EditGrid& g, bool horizontal, bool useSelection) {
  CanvasCtx c = canvasCtx();
  canvas::opFlip(c, g, horizontal, useSelection);
}
void Editor::opRotate(const EditGrid& g, bool useSelection) {
  CanvasCtx c = canvasCtx();
  canvas::opRotate(c, g, useSelection);
}

// ---- The Edit menu's canvas items and undo and redo around a floating selection.
bool Editor::canvasHasFloating() const { return floating.active; }
bool Editor::canvasHasSelection() const { return canvas.hasSelection; }
// A clipboard width above zero is the sign that something has been copied.
bool Editor::canvasClipboardFull() const { return canvas.clipWidth > 0; }
// The menu acts on the grid of the current state, as the shortcuts do.
void Editor::canvasCopy(bool merged) { opCopy(currentGrid(), true, merged); }
// The true asks for the paste to float, where it can still be moved before it is committed to the
// grid.
void Editor::canvasPaste() { opPaste(currentGrid(), true); }
void Editor::canvasClear() { opClear(currentGrid(), true); }
void Editor::canvasSelectAll() { selectAll(currentGrid()); }
// The float is committed before the selection is cleared, so the commit still sees the selection
// as it stood. Both steps follow one grid refresh.
void Editor::canvasDeselect() {
  const EditGrid& g = currentGrid();
  commitFloating(g);
  clearSelection();
}
void Editor::canvasFlip(bool horizontal) { opFlip(currentGrid(), horizontal, true); }
void Editor::canvasRotate() { opRotate(currentGrid(), true); }
// Unlike the menu items above, undo and redo take no grid and do not call currentGrid() first.
void Editor::canvasUndo() {
  CanvasCtx c = canvasCtx();
  canvas::undo(c);
}
void Editor::canvasRedo() {
  CanvasCtx c = canvasCtx();
  canvas::redo(c);
}
