// Paths on the layer canvas: the Path tool builds a new path point by point (or one curve from a
// drag and a click) outside the document until it is finished; the Select tool drags the points
// of the current path, pulls new points out of its ends, inserts points on its line and joins its
// ends into a loop.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "editor/layer_canvas_internal.h"
#include "nes/layer_paths.h"
#include "ui/theme.h"

namespace layercanvas {

namespace {

// Where the Path tool puts a point: sprite paths take free pixels under Auto snapping, the others
// the tile grid.
std::array<int, 2> pointPosition(const Editor& e, const Frame& f) {
    const int s = e.ntlWin.ntlPathBrush == 3 ? e.ntlSnapFor(0) : e.ntlSnapFor(2);
    return {roundAway(f.ix, s), roundAway(f.iy, s)};
}

// Copies the picks for every brush kind, not just the chosen one. It runs after each press that
// leaves the draft open, so a setting changed between two clicks applies to the whole path. A
// press that finishes the path returns earlier and keeps the settings taken with the last point.
void takeSettings(Editor& e, nes::NtPath& d) {
    const NtLayersState& w = e.ntlWin;
    static std::mt19937 random{std::random_device{}()};
    d.brush = (uint8_t)std::clamp(w.ntlPathBrush, 0, 3);
    d.terrain = std::max(e.curTerrainSet, 0);
    d.brushMetatile = e.curMetatile;
    d.brushIndex = e.curSpriteIndex;
    d.brushFrame = e.curFrame;
    d.brushTile = e.curTile;
    d.brushWidth = e.editTilesW;
    d.brushHeight = e.editTilesH;
    // Reads d.brush, so the brush has to be set first.
    d.palette = (uint8_t)e.ntlNewPalette(d.brush == 1);
    d.spacing = w.ntlPathSpacing;
    d.widthCells = w.ntlPathWidth;
    d.randomFlips = w.ntlPathRandomFlips ? 1 : 0;
    d.solidSide = (uint8_t)std::clamp(w.ntlPathSolidSide, 0, 5);
    // The low bit is forced on, so the seed is never 0.
    d.seed = (uint32_t)random() | 1u;
    // Must come last: it reads the path's terrain and brush set above.
    e.ntlSetFillFromPicks(d, w.ntlPathFillKind);
}

// Needs at least one point in the draft. The snapped position counts as well as the distance,
// because with a coarse grid the mouse can be beyond the hit radius while its click would still
// land on the first point. The 0.5 measures from the pixel's centre, and zoom turns the distance
// into canvas pixels: 2 pixels at zoom 4 are 8.
bool nearFirst(const Frame& f, const nes::NtPath& d, const std::array<int, 2>& pos) {
    const auto& first = d.points.front();
    if (first == pos) return true;
    return std::fabs(first[0] + 0.5 - f.px) * f.zoom <= kHitRadius && std::fabs(first[1] + 0.5 - f.py) * f.zoom <= kHitRadius;
}

nes::NtPath* currentPath(Editor& e, const Frame& f) {
    if (!selectedPath(e, f.layer)) return nullptr;
    return &editContent(e, f.layer).paths[(size_t)e.ntlWin.ntlSelIndex];
}

}  // namespace

// Moves the draft into the layer and selects it there. A draft with fewer than two points is
// dropped without touching the document or opening an undo step.
void finishDraftPath(Editor& e, const Frame& f) {
    NtLayersState& w = e.ntlWin;
    nes::NtPath& d = w.ntlDraftPath;
    if (d.points.size() >= 2) {
        openGestureStep(e, f);
        nes::NtLayerContent& c = editContent(e, f.layer);
        c.paths.push_back(d);
        w.ntlSelItems.clear();
        w.ntlSelKind = 1;
        w.ntlSelIndex = (int)c.paths.size() - 1;
        w.ntlSelPoint = -1;
        e.ntLayerEdited(f.layer);
        w.ntlGestureEdited = false;
    }
    // Only the points are cleared, which is what marks the draft as empty. Its other fields stay
    // until the next press starts from a fresh NtPath.
    d.points.clear();
    w.ntlCurveStage = 0;
}

void pathToolPress(Editor& e, const Frame& f) {
    NtLayersState& w = e.ntlWin;
    nes::NtPath& d = w.ntlDraftPath;
    if (f.right) {
        finishDraftPath(e, f);
        return;
    }
    const std::array<int, 2> pos = pointPosition(e, f);
    if (!w.ntlPathCurve) {
        if (d.points.empty()) {
            d = nes::NtPath();
            d.points.push_back(pos);
        } else if (d.points.size() >= 3 && nearFirst(f, d, pos)) {
            d.closed = 1;
            if (d.fillKind == 0)
                e.setStatus("Closed the loop. Its inside isn't filled: set Fill loops (or Selected path > Fill inside).");
            finishDraftPath(e, f);
            return;
        } else if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
            // The double-click's first click already added its point.
            finishDraftPath(e, f);
            return;
        } else {
            d.points.push_back(pos);
        }
    } else {
        if (w.ntlCurveStage == 1 && d.points.size() == 2) {
            // The second click supplies the middle point: ends A and B become A, click, B.
            d.points.insert(d.points.begin() + 1, pos);
            finishDraftPath(e, f);
            return;
        }
        d = nes::NtPath();
        d.curve = 1;
        // Both ends start at the press; pathToolFrame moves the second while the button is held.
        d.points = {pos, pos};
        w.ntlCurveStage = 0;
    }
    takeSettings(e, d);
}

void pathToolFrame(Editor& e, const Frame& f) {
    NtLayersState& w = e.ntlWin;
    nes::NtPath& d = w.ntlDraftPath;
    if (d.curve && w.ntlCurveStage == 0 && d.points.size() == 2) {
        if (f.held) d.points[1] = pointPosition(e, f);
        if (f.released) {
            // A press released where it began has no length, so the curve is dropped. Otherwise
            // stage 1 waits for the click that bends it.
            if (d.points[0] == d.points[1]) d.points.clear();
            else w.ntlCurveStage = 1;
        }
    }
    // Return typed into a field, or into another panel, is not the path's.
    if (!d.curve && !d.points.empty() && ImGui::IsKeyPressed(ImGuiKey_Enter, true) && !e.shortcutsBlocked() &&
        e.nametableHasKeys())
        finishDraftPath(e, f);
}

void drawDraftPath(Editor& e, const Frame& f) {
    const NtLayersState& w = e.ntlWin;
    const nes::NtPath& d = w.ntlDraftPath;
    if (d.points.empty()) return;
    const std::array<int, 2> pos = pointPosition(e, f);
    // The point under the mouse goes into a copy, so hovering never adds to the draft itself.
    nes::NtPath copy = d;
    if (!copy.curve) copy.points.push_back(pos);
    else if (w.ntlCurveStage == 1 && copy.points.size() == 2) copy.points.insert(copy.points.begin() + 1, pos);
    drawPathRaster(f, copy, ui::kAccent);
    for (const auto& p : copy.points) f.dl->AddCircle(f.centre(p[0], p[1]), 12, ui::kAccent, 20, 2.0f);
    if (d.points.size() >= 3 && f.hovered && nearFirst(f, d, pos)) {
        f.dl->AddCircle(f.centre(d.points[0][0], d.points[0][1]), 17, ui::kHover, 24, 3.0f);
        ImGui::SetTooltip("Click to close the loop");
    }
}

// With no point grabbed, inserts one on the line under the mouse; with an end of an open path
// grabbed, pulls a new point out of it. Either way ntlGrabPoint is left on the new point so the
// same drag moves it.
bool pathShiftPress(Editor& e, const Frame& f) {
    NtLayersState& w = e.ntlWin;
    LayerCanvasState& c = e.ntlCanvas;
    if (!f.bake) return false;
    if (c.ntlGrabPoint < 0) {
        const nes::NtLayerContent* live = liveContent(e, f.layer);
        int kind = 0, index = -1;
        if (!live || !hitTest(e.doc.state, *live, true, f.px, f.py, f.zoom, kind, index) || kind != 1) return false;
        openGestureStep(e, f);
        w.ntlSelItems.clear();
        w.ntlSelKind = 1;
        w.ntlSelIndex = index;
        // The mouse counts from pixel corners, path points from pixel centres: 10.5 is the middle
        // of pixel 10, hence the half taken off.
        c.ntlGrabPoint = nes::pathInsertPoint(editContent(e, f.layer).paths[(size_t)index], f.px - 0.5, f.py - 0.5);
        e.ntLayerEdited(f.layer);
        return c.ntlGrabPoint >= 0;
    }
    nes::NtPath* path = currentPath(e, f);
    if (!path || path->closed) return false;
    const int last = (int)path->points.size() - 1;
    if (c.ntlGrabPoint != 0 && c.ntlGrabPoint != last) return false;
    openGestureStep(e, f);
    path = currentPath(e, f);
    const bool atEnd = c.ntlGrabPoint == last;
    const auto p = path->points[(size_t)c.ntlGrabPoint];
    nes::pathExtend(*path, atEnd, p[0], p[1]);
    // With 5 points and the last (4) grabbed, the new one is 5. At the start, the new point takes
    // index 0 and the others move up.
    c.ntlGrabPoint = atEnd ? (int)path->points.size() - 1 : 0;
    e.ntLayerEdited(f.layer);
    return true;
}

void pathCloseOnRelease(Editor& e, const Frame& f) {
    NtLayersState& w = e.ntlWin;
    const int g = e.ntlCanvas.ntlGrabPoint;
    if (g < 0) return;
    nes::NtPath* path = currentPath(e, f);
    if (!path || path->closed) return;
    const int n = (int)path->points.size();
    // A straight path loses the dropped point below, so four are needed to leave a loop of three.
    // A curve keeps all its points and needs five.
    if ((g != 0 && g != n - 1) || n < (path->curve ? 5 : 4)) return;
    const int other = g == 0 ? n - 1 : 0;
    const auto a = path->points[(size_t)g], b = path->points[(size_t)other];
    if (std::abs(a[0] - b[0]) * f.zoom > kHitRadius || std::abs(a[1] - b[1]) * f.zoom > kHitRadius) return;
    openGestureStep(e, f);
    path = currentPath(e, f);
    // The dropped end lands exactly on the other. A straight path then drops the duplicate, while
    // a curve keeps both coinciding ends.
    path->points[(size_t)g] = b;
    if (!path->curve) path->points.erase(path->points.begin() + g);
    path->closed = 1;
    w.ntlSelPoint = -1;
    e.ntLayerEdited(f.layer);
    e.setStatus(path->fillKind != 0 ? "Closed the path into a loop."
                                    : "Closed the path into a loop. To fill its inside: Selected path > Fill inside (or "
                                      "set Fill loops for new paths).");
}

void pathShiftHints(Editor& e, const Frame& f) {
    if (!f.hovered || !f.shift || e.ntlCanvas.ntlDragging) return;
    const nes::NtPath* selected = selectedPath(e, f.layer);
    if (!selected) return;
    const nes::NtPath& path = *selected;
    const int point = pointUnderMouse(f, path);
    // A point takes precedence over the line it lies on. Inner points, and those of a closed path,
    // get no hint.
    if (point >= 0) {
        if (!path.closed && (point == 0 || point == (int)path.points.size() - 1))
            ImGui::SetTooltip("Shift+drag: pull a new point out of this end");
        return;
    }
    if (pathNear(path, f.px, f.py, f.zoom)) {
        f.dl->AddCircle(ImGui::GetIO().MousePos, 7.2f, ui::kHover, 16, 2.0f);
        ImGui::SetTooltip("Shift+click: add a point here");
    }
}

}  // namespace layercanvas

// The path's terrain and brush must already be set, since the fill can fall back on them. Picks
// outside 0 to 3 are clamped.
void Editor::ntlSetFillFromPicks(nes::NtPath& path, int fillPick) const {
    const NtLayersState& w = ntlWin;
    int kind = fillPick < 0 ? 0 : fillPick > 3 ? 3 : fillPick;
    path.fillTerrain = w.ntlPathFillTerrain >= 0 ? w.ntlPathFillTerrain : std::max(path.terrain, 0);
    // A Terrain fill needs a terrain: the path's own only when it paints one.
    if (kind == 1 && w.ntlPathFillTerrain < 0 && path.brush != 0) kind = 0;
    path.fillKind = (uint8_t)kind;
    path.fillMetatile = curMetatile;
    path.fillTile = curTile;
    path.fillWidth = editTilesW;
    path.fillHeight = editTilesH;
    // With a choice of -1, picks 1 and 3 store 4 and the others store the current sub-palette, 0
    // to 3.
    if (w.ntlPaletteChoice == -1) path.fillPalette = (uint8_t)(fillPick == 1 || fillPick == 3 ? 4 : subPalette & 3);
    else path.fillPalette = (uint8_t)std::clamp(w.ntlPaletteChoice, 0, 4);
}
