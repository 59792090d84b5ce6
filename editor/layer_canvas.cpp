// The layer canvas: the Nametable's mouse while a Bake or Object layer is edited. One call per
// frame turns the mouse into selecting (click, Ctrl+click, rectangle), dragging with snapping,
// placing stamps and objects, the item menu and picking on map neighbours; the Path tool and the
// palette brush run inside the same gesture model (layer_canvas_paths.cpp,
// layer_canvas_palette.cpp). Each press-drag-release is one gesture and at most one undo step.
//
// Sections:
//   [Shared]     content access, the gesture's undo step, boxes and hit tests, path drawing
//   [Snapping]
//   [Press]      placing, selecting, neighbour picking
//   [Drag]       drag steps and the selection rectangle
//   [Menus]      the item menu
//   [Overlays]
//   [Frame]      ntLayerInput
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "editor/layer_canvas_internal.h"
#include "nes/layer_objects.h"
#include "nes/layer_paths.h"
#include "nes/ntlayer_model.h"
#include "ui/icons.h"
#include "ui/theme.h"

namespace layercanvas {

// =============================================================================================
// [Shared]

const nes::NtLayerContent* liveContent(const Editor& e, int layer) {
    // A negative layer yields null, so callers test one pointer for both "no layer" and "no
    // content".
    return layer < 0 ? nullptr : nes::layerContentIf(e.doc.state.nametable, layer);
}

// Resolves the current selection to a path, and to null unless the selection kind is 1 and the
// index still exists in the layer. The index can outlive its item, so callers that need a path go
// through this check instead of indexing paths directly.
const nes::NtPath* selectedPath(const Editor& e, int layer) {
    const NtLayersState& w = e.ntlWin;
    const nes::NtLayerContent* c = liveContent(e, layer);
    if (!c || w.ntlSelKind != 1 || !ntlayers::itemExists(*c, 1, w.ntlSelIndex)) return nullptr;
    return &c->paths[(size_t)w.ntlSelIndex];
}

// Writable access to a layer's content. Callers here begin an edit first, through openGestureStep
// or beginEdit, so that the change belongs to an undo step.
nes::NtLayerContent& editContent(Editor& e, int layer) { return nes::layerContent(e.doc.state.nametable, layer); }

// Idempotent within a gesture: the first real change begins the edit and sets ntlGestureEdited,
// and later calls return at once. The release code in ntLayerInput reads that flag and then clears
// it, so the next gesture gets its own step.
void openGestureStep(Editor& e, const Frame& f) {
    if (e.ntlWin.ntlGestureEdited) return;
    e.doc.editContext = f.bake ? "Bake layer" : "Objects";
    e.doc.beginEdit(nes::layerEditTarget(e.doc.state, f.layer));
    e.ntlWin.ntlGestureEdited = true;
}

Box stampRect(const nes::DocState& s, const nes::NtStamp& stamp) {
    Box b;
    nes::stampBox(s, stamp, b.x0, b.y0, b.x1, b.y1);
    return b;
}

Box objRect(const nes::DocState& s, const nes::NtObject& object) {
    Box b;
    nes::objectBox(s, object, b.x0, b.y0, b.x1, b.y1);
    return b;
}

namespace {
// Half-open on both axes: a box from 8 to 16 takes x = 8 but not x = 16, so two boxes that share
// an edge never both claim a pixel.
bool inBox(const Box& b, double x, double y) { return b.x0 <= x && x < b.x1 && b.y0 <= y && y < b.y1; }
}  // namespace

// Path points are whole pixels whose centres lie half a pixel further on, hence the 0.5 taken off
// the mouse. Multiplying by zoom turns the distance into screen pixels, so the grab area feels the
// same at each zoom.
bool pathNear(const nes::NtPath& path, double x, double y, float zoom) {
    if (path.points.empty()) return false;
    return nes::pathDistance(path, x - 0.5, y - 0.5, nullptr, nullptr) * zoom <= kHitRadius;
}

// Finds the item at a point given in the layer's own screen coordinates. The kinds are 0 for a
// stamp, 1 for a path and 2 for an object, the same numbers the selection uses. On a miss, kind
// and index are left as they were.
bool hitTest(const nes::DocState& s, const nes::NtLayerContent& c, bool bake, double x, double y, float zoom, int& kind,
             int& index) {
    if (!bake) {
        // Walks backwards so that the item later in the list wins where several overlap; newly
        // placed items are appended and are therefore found first.
        for (int i = (int)c.objects.size() - 1; i >= 0; --i)
            if (inBox(objRect(s, c.objects[(size_t)i]), x, y)) {
                kind = 2, index = i;
                return true;
            }
        return false;
    }
    for (int i = (int)c.stamps.size() - 1; i >= 0; --i)
        if (inBox(stampRect(s, c.stamps[(size_t)i]), x, y)) {
            kind = 0, index = i;
            return true;
        }
    // Paths are tried only after every stamp has missed, so a stamp covering a path takes the
    // click.
    for (int i = (int)c.paths.size() - 1; i >= 0; --i)
        if (pathNear(c.paths[(size_t)i], x, y, zoom)) {
            kind = 1, index = i;
            return true;
        }
    return false;
}

// Returns the index of the path point whose handle the mouse is on, or -1. The test is a square of
// kHitRadius screen pixels to each side, and the later point wins when two coincide.
int pointUnderMouse(const Frame& f, const nes::NtPath& path) {
    for (int i = (int)path.points.size() - 1; i >= 0; --i) {
        const auto& p = path.points[(size_t)i];
        if (std::fabs(p[0] + 0.5 - f.px) * f.zoom <= kHitRadius && std::fabs(p[1] + 0.5 - f.py) * f.zoom <= kHitRadius)
            return i;
    }
    return -1;
}

void drawPathRaster(const Frame& f, const nes::NtPath& path, ImU32 colour, int dx, int dy) {
    // Each raster point becomes a square two map pixels wide but never under two screen pixels: at
    // zoom 0.5 the width would be 1 and is raised to 2, so half is 1.
    const float half = std::max(2 * f.zoom, 2.0f) / 2;
    for (const nes::raster::Pt& p : nes::pathPoints(path)) {
        const ImVec2 c = f.centre(p.x + dx, p.y + dy);
        f.dl->AddRectFilled(ImVec2(c.x - half, c.y - half), ImVec2(c.x + half, c.y + half), colour);
    }
}

// Draws short ticks along the path on its solid side. Side 1 draws none, 4 points up, 5 points
// down, 2 and 3 point left and right of the direction of travel, and 6 is resolved to 2 or 3 from
// the winding.
void drawSolidTicks(const Frame& f, const nes::NtPath& path, int dx, int dy) {
    int side = nes::pathSolidSide(path);
    if (side == 1) return;
    const std::vector<nes::raster::Pt> r = nes::pathPoints(path);
    const int n = (int)r.size();
    if (n <= 3) return;
    if (side == 6) {
        // The shoelace sum over the raster, closed back to its first point, gives the winding.
        // With y growing downwards a positive sum is clockwise on the screen, so the inside is to
        // the right of travel (side 3); otherwise it is to the left (side 2). Ticks of a loop thus
        // point inwards.
        double sum = 0;
        for (int i = 0; i < n; ++i) {
            const nes::raster::Pt& a = r[(size_t)i];
            const nes::raster::Pt& b = r[(size_t)((i + 1) % n)];
            sum += (double)a.x * b.y - (double)b.x * a.y;
        }
        side = sum > 0 ? 3 : 2;
    }
    const float len = std::max(3 * f.zoom, 7.0f);
    // Spaces the ticks about 24 screen pixels apart, counted in raster points: zoom 2 gives every
    // 12th point. At zoom 8 the division gives 3, which the minimum raises to 4.
    const int step = std::max((int)std::floor(24 / f.zoom), 4);
    for (int i = 3; i < n; i += step) {
        const ImVec2 c = f.centre(r[(size_t)i].x + dx, r[(size_t)i].y + dy);
        ImVec2 d(0, 0);
        if (side == 4) d = ImVec2(0, -len);
        else if (side == 5) d = ImVec2(0, len);
        else {
            // The direction is taken from six points back to six points ahead, clamped to the
            // ends, because neighbouring raster points only step by whole pixels and would make
            // the ticks jump between a few angles.
            const nes::raster::Pt& a = r[(size_t)std::max(i - 6, 0)];
            const nes::raster::Pt& b = r[(size_t)std::min(i + 6, n - 1)];
            const float cx = (float)(b.x - a.x), cy = (float)(b.y - a.y);
            // The lower limit avoids a division by zero when both samples fall on the same pixel;
            // the tick then simply has no length.
            const float l = std::max(std::sqrt(cx * cx + cy * cy), 0.001f);
            // Turns the direction by a quarter and scales it to len. For travel to the right (cx >
            // 0, cy = 0), side 2 gives an upward tick and side 3 a downward one.
            d = side == 2 ? ImVec2(cy / l * len, -cx / l * len) : ImVec2(-cy / l * len, cx / l * len);
        }
        f.dl->AddLine(c, ImVec2(c.x + d.x, c.y + d.y), 0x96FFFFFFu, 2.0f);
    }
}

// Draws the editable points at a fixed screen size whatever the zoom. Points the curve passes
// through as anchors are squares; the others are circles, tied by lines to the points before and
// after them to show what they pull on.
void drawPointHandles(const Editor& e, const Frame& f, const nes::NtPath& path) {
    const int n = (int)path.points.size();
    for (int i = 0; i < n; ++i) {
        const auto& p = path.points[(size_t)i];
        const ImVec2 c = f.centre(p[0], p[1]);
        if (nes::pathIsCurveAnchor(path, i)) {
            f.dl->AddRectFilled(ImVec2(c.x - 12, c.y - 12), ImVec2(c.x + 12, c.y + 12), 0xE6FFFFFFu);
            f.dl->AddRect(ImVec2(c.x - 12, c.y - 12), ImVec2(c.x + 12, c.y + 12), 0xFF000000u, 0, 0, 2.0f);
        } else {
            if (i > 0) {
                const auto& q = path.points[(size_t)i - 1];
                f.dl->AddLine(c, f.centre(q[0], q[1]), 0x78FFFFFFu, 2.0f);
            }
            if (i + 1 < n) {
                const auto& q = path.points[(size_t)i + 1];
                f.dl->AddLine(c, f.centre(q[0], q[1]), 0x78FFFFFFu, 2.0f);
            }
            f.dl->AddCircleFilled(c, 12, 0xE6FFFFFFu, 24);
            f.dl->AddCircle(c, 12, 0xFF000000u, 24, 2.0f);
        }
        // Marks the selected point with a larger frame around its handle. With ntlSelPoint at -1
        // no index matches and nothing is framed.
        if (i == e.ntlWin.ntlSelPoint)
            f.dl->AddRect(ImVec2(c.x - 17, c.y - 17), ImVec2(c.x + 17, c.y + 17), ui::kAccent, 0, 0, 3.0f);
    }
}

// =============================================================================================
// [Snapping]

namespace {

// The snap step of the current item while it is dragged (1 when free).
int dragStep(const Editor& e, const nes::NtLayerContent& c) {
    // Unlike ntlSnapFor this never returns 0, since the drag code uses the result as a rounding
    // step even when dragging is free.
    const NtLayersState& w = e.ntlWin;
    const bool alt = ImGui::GetIO().KeyAlt;
    int s = 1;
    if (w.ntlSelItems.size() >= 2) {
        // A group can mix kinds, so it uses one step for all: 1 with Alt or snapping off, 16 for
        // the coarse grid, and 8 otherwise, which includes the automatic setting.
        s = alt || w.ntlSnap == 1 ? 1 : w.ntlSnap == 3 ? 16 : 8;
    } else if (w.ntlSelKind == 0) {
        const int i = w.ntlSelIndex;
        // The stamp's own kind picks the grid. An index past the end falls back to kind 2 rather
        // than reading outside the list.
        s = e.ntlSnapFor(i < (int)c.stamps.size() ? c.stamps[(size_t)i].kind : 2);
    } else if (w.ntlSelKind == 1) {
        s = e.ntlSnapFor(2);
    } else {
        // Objects move freely under the automatic setting as well, which is why everything up to 1
        // gives a step of 1.
        s = alt || w.ntlSnap <= 1 ? 1 : w.ntlSnap == 2 ? 8 : 16;
    }
    return s <= 0 ? 1 : s;
}

// A group of two or more counts as existing without checking its members; only a single selection
// is checked against the content.
bool selectionExists(const Editor& e, const nes::NtLayerContent& c) {
    const NtLayersState& w = e.ntlWin;
    return w.ntlSelItems.size() >= 2 || ntlayers::itemExists(c, w.ntlSelKind, w.ntlSelIndex);
}

// Makes one item the whole selection. A single selection is held in ntlSelKind and ntlSelIndex
// with the group list empty; the list matters once it has two or more entries, and the same two
// fields then name its current member.
void selectOnly(Editor& e, int kind, int index) {
    NtLayersState& w = e.ntlWin;
    w.ntlSelItems.clear();
    w.ntlSelKind = kind;
    w.ntlSelIndex = index;
    w.ntlSelPoint = -1;
}

// An index of -1 is what marks "nothing selected"; the kind is left at its last value and means
// nothing by itself.
void clearSelection(Editor& e) {
    e.ntlWin.ntlSelItems.clear();
    e.ntlWin.ntlSelIndex = -1;
    e.ntlWin.ntlSelPoint = -1;
}

void startDrag(Editor& e, const Frame& f) {
    // The start is kept in unrounded map pixels; dragStep measures from it and moves it along as
    // the item moves.
    e.ntlCanvas.ntlDragging = true;
    e.ntlCanvas.ntlDragFrom = {(float)f.px, (float)f.py};
}

// Keeps the canvas still on the screen when the live screen moved by (dx, dy) map screens.
void followScreen(const Frame& f, int dx, int dy) {
    // Scrolls the current ImGui window by whole screens including the gap between them. At zoom 2
    // with a gap of 4, moving one screen right takes 256 * 2 + 4 = 516 off the horizontal scroll.
    ImGui::SetScrollX(ImGui::GetScrollX() - (256 * f.zoom + f.gap) * dx);
    ImGui::SetScrollY(ImGui::GetScrollY() - (240 * f.zoom + f.gap) * dy);
}

// =============================================================================================
// [Press]

// The stamp a Stamp-tool click would place: the current picks, centred on the mouse and snapped.
nes::NtStamp stampFromPicks(const Editor& e, const Frame& f) {
    nes::NtStamp st;
    // Clamped because the kind selects both the palette rule and the snap step below.
    st.kind = (uint8_t)std::clamp(e.ntlWin.ntlStampKind, 0, 2);
    st.index = e.curSpriteIndex;
    st.frame = e.curFrame;
    st.metatile = e.curMetatile;
    st.tile = e.curTile;
    st.width = e.editTilesW;
    st.height = e.editTilesH;
    st.palette = (uint8_t)e.ntlNewPalette(st.kind == 1);
    // Only the width and height of this box are used, so it does not matter that the stamp has no
    // position yet. A box 16 pixels wide with the mouse at x = 40 starts from 40 - 8 = 32 before
    // snapping.
    const Box b = stampRect(e.doc.state, st);
    const int step = e.ntlSnapFor(st.kind);
    st.x = roundUp(f.ix - (b.x1 - b.x0) / 2, step);
    st.y = roundUp(f.iy - (b.y1 - b.y0) / 2, step);
    return st;
}

// Places an item under the mouse and at once starts dragging it, so it can be adjusted until the
// button is let go. Placing and that first drag share one undo step. The refusals all come before
// openGestureStep, so a refused press records no edit.
void placePress(Editor& e, const Frame& f) {
    if (f.right) return;
    nes::DocState& s = e.doc.state;
    NtLayersState& w = e.ntlWin;
    if (!f.bake) {
        if (s.ntObjTypes.empty()) {
            e.setStatus("Make an object type first (the + under Object types in the Nametable Layers panel).");
            return;
        }
        nes::NtObject o;
        // Keeps the remembered type inside the list, which may have become shorter; the list is
        // known not to be empty here.
        o.type = std::clamp(w.ntlObjType, 0, (int)s.ntObjTypes.size() - 1);
        int step = e.ntlSnapFor(0);
        // Alt frees dragging, not placing: objects still land on the chosen grid.
        if (step == 0 && (w.ntlSnap == 2 || w.ntlSnap == 3)) step = w.ntlSnap == 2 ? 8 : 16;
        // A step of 0 means free placing and skips the rounding.
        o.x = step ? roundAway(f.ix, step) : f.ix;
        o.y = step ? roundAway(f.iy, step) : f.iy;
        openGestureStep(e, f);
        nes::NtLayerContent& c = editContent(e, f.layer);
        c.objects.push_back(o);
        selectOnly(e, 2, (int)c.objects.size() - 1);
    } else {
        nes::NtStamp st = stampFromPicks(e, f);
        // The pick is checked against the list it indexes, since it may be unset or out of range.
        // Kind 2 uses no sprite or metatile index and passes on.
        if (st.kind == 0 && (st.index < 0 || st.index >= (int)s.sprites.size())) {
            e.setStatus("Pick a sprite in the Sprite window first.");
            return;
        }
        if (st.kind == 1 && (st.metatile < 0 || st.metatile >= (int)s.metatiles.size())) {
            e.setStatus("Pick a metatile in the Metatiles panel first.");
            return;
        }
        openGestureStep(e, f);
        nes::NtLayerContent& c = editContent(e, f.layer);
        c.stamps.push_back(st);
        selectOnly(e, 0, (int)c.stamps.size() - 1);
    }
    // Reported after the item is in the list and selected, and before the drag that may move it in
    // later frames.
    e.ntLayerEdited(f.layer);
    startDrag(e, f);
}

// Ctrl+click: the item joins or leaves the group.
void toggleInGroup(Editor& e, int kind, int index) {
    NtLayersState& w = e.ntlWin;
    // Turns a single selection into a group of one first. With stamp 3 selected, Ctrl+click on
    // stamp 5 then gives a group of both, with 5 as the current item.
    if (w.ntlSelItems.empty() && w.ntlSelIndex >= 0) w.ntlSelItems.push_back({w.ntlSelKind, w.ntlSelIndex});
    const std::pair<int, int> item{kind, index};
    const auto at = std::find(w.ntlSelItems.begin(), w.ntlSelItems.end(), item);
    const bool current = w.ntlSelIndex >= 0 && w.ntlSelKind == kind && w.ntlSelIndex == index;
    if (at != w.ntlSelItems.end() || current) {
        if (at != w.ntlSelItems.end()) w.ntlSelItems.erase(at);
        // Removing the current item hands that role to the last one left, or leaves nothing
        // selected. Removing another member keeps the current item as it is.
        if (current) {
            if (w.ntlSelItems.empty()) w.ntlSelIndex = -1;
            else w.ntlSelKind = w.ntlSelItems.back().first, w.ntlSelIndex = w.ntlSelItems.back().second;
        }
    } else {
        w.ntlSelItems.push_back(item);
        w.ntlSelKind = kind;
        w.ntlSelIndex = index;
    }
    w.ntlSelPoint = -1;
}

// A miss on the edited screen in Map mode: the item under the mouse on a neighbour. Found, the
// view switches to that screen and the press drags the item there.
bool pickOnNeighbour(Editor& e, const Frame& f) {
    // Searches the up to eight screens around the live one and takes the first hit, row by row
    // from the upper left.
    nes::DocState& s = e.doc.state;
    const int mw = std::max(1, s.mapWidth), mh = std::max(1, s.mapHeight);
    const int col = s.curScreen % mw, row = s.curScreen / mw;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            if (dx == 0 && dy == 0) continue;
            const int c = col + dx, r = row + dy;
            // Columns are checked separately from rows because the index is row * width + column:
            // without this, a step past the right edge would land on the first screen of the next
            // row.
            if (c < 0 || c >= mw || r < 0 || r >= mh) continue;
            const int index = r * mw + c;
            const nes::NtLayerContent* content = nes::layerContentIf(nes::screenAt(s, index), f.layer);
            int kind = 0, item = -1;
            // Shifts the mouse into the neighbour's own coordinates: x = 300 tested against the
            // screen to the right (dx = 1) becomes 44.
            if (!content || !hitTest(s, *content, f.bake, f.px - dx * 256, f.py - dy * 240, f.zoom, kind, item)) continue;
            e.setScreen(index);
            e.ntlForgetOthersSelection();  // what was selected belongs to the screen left
            followScreen(f, dx, dy);
            // Comes after the screen change, because the index refers to the content of the screen
            // just entered.
            selectOnly(e, kind, item);
            e.ntlCanvas.ntlGrabPoint = -1;
            e.ntlCanvas.ntlDragging = true;
            // The mouse position in f still belongs to the screen left, so no drag start can be
            // set here. The next frame takes it in the new coordinates.
            e.ntlCanvas.ntlDragRebase = true;
            return true;
        }
    return false;
}

// The Select tool's press; true when the rest of the frame is to be skipped (the screen changed).
bool selectPress(Editor& e, const Frame& f) {
    // Tries targets in a fixed order: a point of the selected path, an item on this screen, an
    // item on a neighbour, and last the start of a rectangle. Points come first so that they stay
    // reachable when another item lies over them.
    NtLayersState& w = e.ntlWin;
    LayerCanvasState& c = e.ntlCanvas;
    const nes::DocState& s = e.doc.state;
    c.ntlGrabPoint = -1;
    if (const nes::NtPath* path = selectedPath(e, f.layer)) c.ntlGrabPoint = pointUnderMouse(f, *path);
    if (!f.right && f.shift) pathShiftPress(e, f);
    if (c.ntlGrabPoint >= 0) {
        w.ntlSelPoint = c.ntlGrabPoint;
        if (f.right) ImGui::OpenPopup("##ntlitem");
        else startDrag(e, f);
        return false;
    }
    const nes::NtLayerContent* content = liveContent(e, f.layer);
    int kind = 0, index = -1;
    if (content && hitTest(s, *content, f.bake, f.px, f.py, f.zoom, kind, index)) {
        // Ctrl only changes the group and starts no drag, so the group cannot shift by accident
        // while it is being put together.
        if (!f.right && f.ctrl) {
            toggleInGroup(e, kind, index);
            return false;
        }
        // Pressing a member of a group keeps the group and only makes that member current;
        // otherwise a group could never be dragged by one of its items. Pressing anything else
        // reduces the selection to that item.
        if (w.ntlSelItems.size() >= 2 &&
            std::find(w.ntlSelItems.begin(), w.ntlSelItems.end(), std::make_pair(kind, index)) != w.ntlSelItems.end()) {
            w.ntlSelKind = kind;
            w.ntlSelIndex = index;
            w.ntlSelPoint = -1;
        } else {
            selectOnly(e, kind, index);
        }
        if (f.right) ImGui::OpenPopup("##ntlitem");
        else startDrag(e, f);
        return false;
    }
    if (f.right) {
        clearSelection(e);
        openClashMenu(e, f);
        return false;
    }
    // With Shift the selection is kept, since the rectangle that may follow adds to it.
    if (!f.shift) clearSelection(e);
    if (f.map && pickOnNeighbour(e, f)) return true;
    // Whether this is a click or a rectangle is not known yet; marqueeFrame decides when the
    // button is released.
    c.ntlMarquee = true;
    c.ntlMarqueeAdd = f.shift;
    c.ntlMarqueeFrom = {(float)f.px, (float)f.py};
    return false;
}

// =============================================================================================
// [Drag]

void dragStep(Editor& e, const Frame& f) {
    // Moves the selection by whole snap steps measured from ntlDragFrom. It runs each frame while
    // the button is held, so one drag is a series of small moves within the same undo step.
    NtLayersState& w = e.ntlWin;
    LayerCanvasState& c = e.ntlCanvas;
    const nes::NtLayerContent* live = liveContent(e, f.layer);
    if (!live || w.ntlSelIndex < 0 || !selectionExists(e, *live)) return;
    const int s = dragStep(e, *live);
    const int dx = roundAway(f.px - c.ntlDragFrom[0], s), dy = roundAway(f.py - c.ntlDragFrom[1], s);
    // Leaves before openGestureStep, so a press that never moves the item far enough records no
    // edit.
    if (dx == 0 && dy == 0) return;
    openGestureStep(e, f);
    nes::NtLayerContent& content = editContent(e, f.layer);
    const size_t i = (size_t)w.ntlSelIndex;
    if (w.ntlSelItems.size() >= 2) {
        // All members get the same offset, which keeps the arrangement of the group.
        e.ntlMoveSelected(dx, dy);
    } else if (w.ntlSelKind == 0) {
        nes::NtStamp& st = content.stamps[i];
        st.x += dx;
        st.y += dy;
        // Rounds the position as well as the offset: a stamp that started off the grid joins it on
        // its first move instead of keeping its old remainder.
        const int snap = e.ntlSnapFor(st.kind);
        if (snap) st.x = roundAway(st.x, snap), st.y = roundAway(st.y, snap);
    } else if (w.ntlSelKind == 1) {
        nes::NtPath& path = content.paths[i];
        const int g = c.ntlGrabPoint;
        if (g >= 0 && g < (int)path.points.size()) {
            const int snap = e.ntlSnapFor(2);
            // A grabbed point goes to the mouse itself rather than moving by the offset, so it
            // sits under the pointer even when it was picked up at the rim of its handle.
            path.points[(size_t)g] = {roundAway(f.ix, snap), roundAway(f.iy, snap)};
        } else {
            // The whole path moves by the offset without rounding its points one by one, which
            // would change its shape.
            for (auto& p : path.points) p[0] += dx, p[1] += dy;
        }
    } else {
        nes::NtObject& o = content.objects[i];
        o.x += dx;
        o.y += dy;
        // Outside Map mode an object may leave the 256 x 240 screen by 64 pixels at most (320 =
        // 256 + 64, 304 = 240 + 64). The limits are multiples of both 8 and 16, so the rounding
        // below cannot push it past them.
        if (!f.map) o.x = std::clamp(o.x, -64, 320), o.y = std::clamp(o.y, -64, 304);
        if (s == 8 || s == 16) o.x = roundAway(o.x, s), o.y = roundAway(o.y, s);
    }
    // Advances by the distance applied, not to the mouse position. What the rounding left over
    // stays in the difference and counts in the next frame, so slow drags are not lost.
    c.ntlDragFrom[0] += (float)dx;
    c.ntlDragFrom[1] += (float)dy;
    e.ntLayerEdited(f.layer);
}

// Turns the finished rectangle, given in map pixels with ordered corners, into a selection. Only
// items of the live screen are considered, even if the rectangle reaches over a neighbour.
void marqueeSelect(Editor& e, const Frame& f, double minX, double minY, double maxX, double maxY) {
    NtLayersState& w = e.ntlWin;
    const nes::DocState& s = e.doc.state;
    if (e.ntlCanvas.ntlMarqueeAdd) {
        // In adding mode a single selection has to enter the list first, or it would be dropped
        // when the rectangle's items take over.
        if (w.ntlSelItems.empty() && w.ntlSelIndex >= 0) w.ntlSelItems.push_back({w.ntlSelKind, w.ntlSelIndex});
    } else {
        w.ntlSelItems.clear();
    }
    auto add = [&](int kind, int index) {
        if (!e.ntlIsSel(kind, index)) w.ntlSelItems.push_back({kind, index});
    };
    // Strict comparisons: a box that only touches the rectangle's edge is not selected, but any
    // real overlap is enough.
    auto meets = [&](const Box& b) { return b.x0 < maxX && b.y0 < maxY && b.x1 > minX && b.y1 > minY; };
    if (const nes::NtLayerContent* c = liveContent(e, f.layer)) {
        if (!f.bake) {
            for (size_t i = 0; i < c->objects.size(); ++i)
                if (meets(objRect(s, c->objects[i]))) add(2, (int)i);
        } else {
            for (size_t i = 0; i < c->stamps.size(); ++i)
                if (meets(stampRect(s, c->stamps[i]))) add(0, (int)i);
            // A path is selected when at least one of its drawn pixels lies inside. Its bounding
            // box is not used, so a rectangle in the empty middle of a loop does not catch it.
            for (size_t i = 0; i < c->paths.size(); ++i)
                for (const nes::raster::Pt& p : nes::pathPoints(c->paths[i]))
                    if (p.x >= minX && p.x < maxX && p.y >= minY && p.y < maxY) {
                        add(1, (int)i);
                        break;
                    }
        }
    }
    w.ntlSelPoint = -1;
    if (w.ntlSelItems.empty()) {
        w.ntlSelIndex = -1;
        return;
    }
    // The last item found becomes the current one. If it is the only one, the list is emptied
    // again so that it is held as an ordinary single selection.
    w.ntlSelKind = w.ntlSelItems.back().first;
    w.ntlSelIndex = w.ntlSelItems.back().second;
    if (w.ntlSelItems.size() == 1) {
        w.ntlSelItems.clear();
        return;
    }
    e.setStatus(std::to_string(w.ntlSelItems.size()) +
                " selected: drag to move them, Del deletes, Ctrl+C copies, Ctrl+click adds / removes.");
}

void marqueeFrame(Editor& e, const Frame& f) {
    LayerCanvasState& c = e.ntlCanvas;
    if (!c.ntlMarquee) return;
    // The first corner is stored in map pixels and converted each frame, so it stays on the same
    // spot of the picture if the canvas scrolls meanwhile.
    const ImVec2 a = f.at(c.ntlMarqueeFrom[0], c.ntlMarqueeFrom[1]), b = f.at(f.px, f.py);
    if (f.held) {
        const ImVec2 lo(std::min(a.x, b.x), std::min(a.y, b.y)), hi(std::max(a.x, b.x), std::max(a.y, b.y));
        f.dl->AddRectFilled(lo, hi, withAlpha(ui::kAccent, 0x1E));
        f.dl->AddRect(lo, hi, ui::kAccent, 0, 0, 1.5f);
        return;
    }
    // Reached in the first frame without the button held; clearing the flag ensures the rectangle
    // is evaluated once.
    c.ntlMarquee = false;
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    // Four screen pixels along either axis make it a rectangle. Measuring on the screen keeps the
    // limit independent of the zoom.
    if (std::fabs(mouse.x - a.x) >= 4 || std::fabs(mouse.y - a.y) >= 4) {
        marqueeSelect(e, f, std::min<double>(c.ntlMarqueeFrom[0], f.px), std::min<double>(c.ntlMarqueeFrom[1], f.py),
                      std::max<double>(c.ntlMarqueeFrom[0], f.px), std::max<double>(c.ntlMarqueeFrom[1], f.py));
        return;
    }
    // A click: deselects, and on a neighbour works on that screen.
    if (!c.ntlMarqueeAdd) clearSelection(e);
    if (!f.map) return;
    // The press position decides which screen was clicked. A press at x = 300, y = 100 gives dx =
    // 1 and dy = 0, the screen to the right.
    const int sx = (int)std::floor(c.ntlMarqueeFrom[0]), sy = (int)std::floor(c.ntlMarqueeFrom[1]);
    const int dx = sx < 0 ? -1 : sx > 255 ? 1 : 0, dy = sy < 0 ? -1 : sy > 239 ? 1 : 0;
    if (dx == 0 && dy == 0) return;
    const nes::DocState& s = e.doc.state;
    const int mw = std::max(1, s.mapWidth), mh = std::max(1, s.mapHeight);
    const int col = s.curScreen % mw + dx, row = s.curScreen / mw + dy;
    if (col < 0 || col >= mw || row < 0 || row >= mh) return;
    // On a map 4 screens wide, clicking right of screen 5 (column 1, row 1) gives 1 * 4 + 2 = 6.
    e.setScreen(row * mw + col);
    followScreen(f, dx, dy);
}

// =============================================================================================
// [Menus]

void itemMenu(Editor& e, const Frame& f) {
    // Runs every frame but does nothing until a right press in selectPress has opened the popup.
    // That press has already selected the item, so the entries act on the current selection.
    if (!ImGui::BeginPopup("##ntlitem")) return;
    NtLayersState& w = e.ntlWin;
    const nes::NtPath* path = selectedPath(e, f.layer);
    if (path && w.ntlSelPoint >= 0) {
        const bool chosen = ImGui::MenuItem(ICON_TRASH "  Delete this point", "Del");
        logItem(e, "Delete this point");
        if (chosen) e.ntlDeleteSelected();
    }
    if (path) {
        bool closed = path->closed != 0;
        const bool changed = ImGui::MenuItem("Closed (loop)", nullptr, &closed);
        logItem(e, "Closed (loop)");
        if (changed) {
            // A menu choice is not part of a mouse gesture, so it begins its own undo step instead
            // of using openGestureStep.
            e.doc.editContext = "Path";
            e.doc.beginEdit(nes::layerEditTarget(e.doc.state, f.layer));
            editContent(e, f.layer).paths[(size_t)w.ntlSelIndex].closed = closed ? 1 : 0;
            e.ntLayerEdited(f.layer);
        }
    }
    // The actions run after the menu is drawn, so each sees the selection the menu was opened on.
    int action = 0;
    if (ImGui::MenuItem(ICON_DUPLICATE "  Duplicate")) action = 1;
    logItem(e, "Duplicate");
    if (ImGui::MenuItem(ICON_FLIP_H "  Flip horizontally")) action = 2;
    logItem(e, "Flip horizontally");
    if (w.ntlSelKind == 0) {
        if (ImGui::MenuItem(ICON_FLIP_V "  Flip vertically")) action = 3;
        logItem(e, "Flip vertically");
    }
    if (ImGui::MenuItem(ICON_ARROW_UP "  Bring to front")) action = 4;
    logItem(e, "Bring to front");
    ImGui::Separator();
    // The Del shortcut is shown beside the entry it would trigger: the point while one is
    // selected, otherwise the item.
    if (ImGui::MenuItem(ICON_TRASH "  Delete", w.ntlSelPoint >= 0 ? nullptr : "Del")) action = 5;
    logItem(e, "Delete");
    switch (action) {
        case 1: e.ntlDuplicate(); break;
        case 2: e.ntlFlip(true); break;
        case 3: e.ntlFlip(false); break;
        case 4: e.ntlToFront(); break;
        case 5:
            // ntlDeleteSelected also serves the point entry above; dropping the point first makes
            // it delete the whole item.
            w.ntlSelPoint = -1;
            e.ntlDeleteSelected();
            break;
        default: break;
    }
    ImGui::EndPopup();
}

// =============================================================================================
// [Overlays]

void outlineBox(const Frame& f, const Box& b) {
    // The far corner is exclusive, so the frame closes around the last pixel. The wider dark line
    // beneath keeps the accent line visible on bright and coloured tiles.
    const ImVec2 a = f.at(b.x0, b.y0), z = f.at(b.x1, b.y1);
    f.dl->AddRect(a, z, 0xDC000000u, 0, 0, 3.0f);
    f.dl->AddRect(a, z, ui::kAccent, 0, 0, 1.5f);
}

// Indices are checked against the lists before use, since the group is not validated elsewhere in
// drawing. Only the current path gets handles and ticks, which keeps a large group readable.
void drawItem(const Editor& e, const Frame& f, const nes::NtLayerContent& c, int kind, int index, bool current) {
    const nes::DocState& s = e.doc.state;
    if (index < 0) return;
    if (kind == 0 && index < (int)c.stamps.size()) outlineBox(f, stampRect(s, c.stamps[(size_t)index]));
    else if (kind == 2 && index < (int)c.objects.size()) outlineBox(f, objRect(s, c.objects[(size_t)index]));
    else if (kind == 1 && index < (int)c.paths.size()) {
        const nes::NtPath& p = c.paths[(size_t)index];
        drawPathRaster(f, p, withAlpha(ui::kAccent, 0x96));
        if (current) {
            drawPointHandles(e, f, p);
            if (p.brush == 0) drawSolidTicks(f, p);
        }
    }
}

// The path the Select tool would take: on the edited screen first, then on the neighbours.
void drawHoveredPath(Editor& e, const Frame& f) {
    const nes::DocState& s = e.doc.state;
    const NtLayersState& w = e.ntlWin;
    if (const nes::NtLayerContent* c = liveContent(e, f.layer)) {
        for (int i = (int)c->paths.size() - 1; i >= 0; --i) {
            // The current path already has its own, stronger highlight. The search goes on, so
            // another path beneath it can still light up.
            if (w.ntlSelKind == 1 && w.ntlSelIndex == i) continue;
            const nes::NtPath& p = c->paths[(size_t)i];
            if (!pathNear(p, f.px, f.py, f.zoom)) continue;
            drawPathRaster(f, p, withAlpha(ui::kAccent, 0x4D));
            if (p.brush == 0) drawSolidTicks(f, p);
            return;
        }
    }
    if (!f.map) return;
    const int mw = std::max(1, s.mapWidth), mh = std::max(1, s.mapHeight);
    const int col = s.curScreen % mw, row = s.curScreen / mw;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            if ((dx == 0 && dy == 0) || col + dx < 0 || col + dx >= mw || row + dy < 0 || row + dy >= mh) continue;
            const nes::NtLayerContent* c = nes::layerContentIf(nes::screenAt(s, (row + dy) * mw + col + dx), f.layer);
            if (!c) continue;
            for (const nes::NtPath& p : c->paths) {
                // The mouse is shifted into the neighbour's coordinates for the test, and the
                // drawing is shifted back by the same screens.
                if (!pathNear(p, f.px - dx * 256, f.py - dy * 240, f.zoom)) continue;
                drawPathRaster(f, p, withAlpha(ui::kAccent, 0x4D), dx * 256, dy * 240);
                if (p.brush == 0) drawSolidTicks(f, p, dx * 256, dy * 240);
                return;
            }
        }
}

void drawOverlays(Editor& e, const Frame& f, int tool) {
    const NtLayersState& w = e.ntlWin;
    const LayerCanvasState& c = e.ntlCanvas;
    if (f.bake) {
        drawClashes(e, f);
        drawPaintedPalettes(e, f);
        if (tool == 2) drawDraftPath(e, f);
        // The hover hint appears only while the mouse is idle; during a press or drag it would
        // compete with the selection's own drawing.
        if (tool == 0 && f.hovered && !c.ntlDragging && !c.ntlMarquee && !ImGui::IsMouseDown(ImGuiMouseButton_Left) &&
            !ImGui::IsMouseDown(ImGuiMouseButton_Right))
            drawHoveredPath(e, f);
    }
    if (const nes::NtLayerContent* content = liveContent(e, f.layer)) {
        // The current item is left out here and drawn last, above the others and with its handles.
        // For a single selection the list is normally empty and only the final call draws.
        for (const auto& item : w.ntlSelItems)
            if (!(item.first == w.ntlSelKind && item.second == w.ntlSelIndex))
                drawItem(e, f, *content, item.first, item.second, false);
        drawItem(e, f, *content, w.ntlSelKind, w.ntlSelIndex, true);
    }
    if (!f.hovered) return;
    if (tool == 1 && f.bake) {
        // The preview comes from the same function that placePress uses, so the frame shows
        // exactly where the stamp will land.
        const nes::NtStamp st = stampFromPicks(e, f);
        const Box b = stampRect(e.doc.state, st);
        f.dl->AddRect(f.at(b.x0, b.y0), f.at(b.x1, b.y1), ui::kHover, 0, 0, 1.5f);
    } else if (tool == 1) {
        f.dl->AddCircle(f.centre(f.ix, f.iy), 5, ui::kHover, 12, 1.5f);
    } else if (tool == 3) {
        drawPaletteCursor(e, f);
    }
}

}  // namespace

}  // namespace layercanvas

using namespace layercanvas;

// =============================================================================================
// [Frame]

int Editor::ntlSnapFor(int kind) const {
    // The result 0 means no snapping. The kind is a stamp kind, not a selection kind: the
    // automatic setting leaves kind 0 free, puts kind 1 on 16 and the rest on 8. Callers pass 2
    // for paths and 0 for objects.
    if (ImGui::GetIO().KeyAlt) return 0;
    switch (ntlWin.ntlSnap) {
        case 1: return 0;
        case 2: return 8;
        case 3: return 16;
        default: return kind == 0 ? 0 : kind == 1 ? 16 : 8;
    }
}

bool Editor::ntlIsSel(int kind, int index) const {
    // Looks only in the group list, so a single selection, which is not kept there, gives false.
    return std::find(ntlWin.ntlSelItems.begin(), ntlWin.ntlSelItems.end(), std::make_pair(kind, index)) !=
           ntlWin.ntlSelItems.end();
}

void Editor::ntLayerInput(ImDrawList* dl, ImVec2 origin, float zoom, bool hovered, bool pressed, bool held,
                          bool released) {
    // One call per frame. The order below matters: view corrections and stale selections are
    // settled before the press, the press before the drag, and drawing comes last so that it shows
    // this frame's result.
    if (!ntLayerEditing()) return;
    nes::DocState& s = doc.state;
    NtLayersState& w = ntlWin;
    LayerCanvasState& c = ntlCanvas;
    const nes::NtLayerDef& def = s.ntLayerDefs[(size_t)curNtLayer];
    const ImGuiIO& io = ImGui::GetIO();

    // 1-2. The mouse in screen pixels and the canvas's reach.
    Frame f;
    f.dl = dl;
    f.origin = origin;
    f.zoom = zoom;
    f.map = ntWin.ntMapMode;
    f.gap = gapFor(zoom, f.map, mapSeamless);
    // Screen positions become map pixels relative to the live screen; they turn negative to the
    // left and above, and pass 255 or 239 on the neighbours.
    f.px = fromCanvas(io.MousePos.x - origin.x, zoom, f.gap, 256);
    f.py = fromCanvas(io.MousePos.y - origin.y, zoom, f.gap, 240);
    f.ix = (int)std::floor(f.px);
    f.iy = (int)std::floor(f.py);
    f.onScreen = f.ix >= 0 && f.ix < 256 && f.iy >= 0 && f.iy < 240;
    // In Map mode the tools reach one screen in each direction, x from -256 to 511 and y from -240
    // to 479. Otherwise they stop at the edge of the live screen.
    const bool reach = f.map ? f.ix >= -256 && f.ix < 512 && f.iy >= -240 && f.iy < 480 : f.onScreen;
    f.hovered = hovered && reach;
    f.pressed = pressed && reach;
    // Held and released are not limited to the reach, so a drag that leaves the canvas goes on and
    // still ends properly.
    f.held = held;
    f.released = released;
    // Remembers which button began the press. If both are clicked in the same frame, it counts as
    // a left press.
    if (pressed) c.rightHeld = ImGui::IsMouseClicked(ImGuiMouseButton_Right) && !ImGui::IsMouseClicked(ImGuiMouseButton_Left);
    f.right = pressed && c.rightHeld;
    f.shift = io.KeyShift;
    f.ctrl = io.KeyCtrl;
    f.alt = io.KeyAlt;
    f.layer = curNtLayer;
    f.bake = def.kind == 1;
    // Tools 2 and 3 are for Bake layers; anything else selects.
    int tool = w.ntlTool;
    if (tool < 0 || tool > 3 || (!f.bake && tool > 1)) tool = 0;

    // 3. A re-homing moved the live screen: the canvas stays where it was on the screen.
    if (w.ntlRehomeDx || w.ntlRehomeDy) {
        followScreen(f, w.ntlRehomeDx, w.ntlRehomeDy);
        // Cleared once applied, or the canvas would scroll on by a screen every frame.
        w.ntlRehomeDx = w.ntlRehomeDy = 0;
    }
    // 4. Another layer or screen: the selection belongs to the old one.
    ntlForgetOthersSelection();
    // 5. Readout.
    if (f.hovered) {
        char buf[96];
        std::snprintf(buf, sizeof buf, f.onScreen ? "%s: %d,%d" : "%s: %d,%d (off this screen)", def.name.c_str(), f.ix, f.iy);
        statusInfo = buf;
    }
    // 6. Clashes.
    if (f.bake) ntlayers::refreshClashes(*this, curNtLayer);
    // 7. Press.
    if (f.pressed) {
        bool skip = false;
        if (tool == 1) placePress(*this, f);
        else if (tool == 2) pathToolPress(*this, f);
        else if (tool == 3) paletteBrushPress(*this, f);
        else skip = selectPress(*this, f);
        // The screen changed during the press, so the coordinates in f belong to the old one.
        // Dragging or drawing with them now would be off by a whole screen.
        if (skip) return;
    }
    // 8-11. Drag, rectangle, release.
    if (c.ntlDragRebase) {
        c.ntlDragRebase = false;
        c.ntlDragFrom = {(float)f.px, (float)f.py};
    }
    if (c.ntlDragging && held) dragStep(*this, f);
    if (tool == 3) paletteBrushFrame(*this, f);
    marqueeFrame(*this, f);
    if (released) {
        if (c.ntlDragging) {
            pathCloseOnRelease(*this, f);
            // Reads ntlGestureEdited before it is cleared below. A plain click changed nothing and
            // a group is left where it is, so only an edited single item is re-homed.
            if (w.ntlGestureEdited && w.ntlSelItems.size() < 2) ntlRehome();
        }
        // Everything belonging to the gesture is reset together, whichever tool was active, so
        // nothing leaks into the next press.
        c.ntlGrabPoint = -1;
        c.ntlPaintStroke = false;
        c.ntlDragging = false;
        w.ntlGestureEdited = false;
    }
    // 12. Path keys and the curve being dragged; hints on the current path.
    if (tool == 2) pathToolFrame(*this, f);
    if (tool == 0 && f.bake) pathShiftHints(*this, f);
    // 13. Menus.
    itemMenu(*this, f);
    if (f.bake) clashMenu(*this, f);
    // 14. Overlays.
    drawOverlays(*this, f, tool);
}

// Backs out one level per call and returns true if there was something to leave: a draft path,
// then a selected point, then the selection, then the tool. With a path point selected and tool 1
// active, three calls succeed and the fourth returns false.
bool Editor::ntlCancel() {
    NtLayersState& w = ntlWin;
    if (!w.ntlDraftPath.points.empty()) {
        w.ntlDraftPath.points.clear();
        // The curve stage belongs to the draft, so it goes back to the start together with the
        // points.
        w.ntlCurveStage = 0;
        setStatus("Cancelled the path.");
    } else if (w.ntlSelPoint >= 0 && w.ntlSelIndex >= 0 && w.ntlSelKind == 1 && w.ntlSelItems.size() < 2) {
        w.ntlSelPoint = -1;
        setStatus("Deselected.");
    } else if (w.ntlSelItems.size() >= 2 || w.ntlSelIndex >= 0) {
        w.ntlSelItems.clear();
        w.ntlSelIndex = -1;
        w.ntlSelPoint = -1;
        setStatus("Deselected.");
    } else if (w.ntlTool != 0) {
        w.ntlTool = 0;
        setStatus("Bake / Object layer: Select tool.");
    } else {
        return false;
    }
    return true;
}
