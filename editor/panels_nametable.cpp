// The Nametable window: the live screen as a zoomable picture, the toolbar of every nametable
// feature, the overlays over the picture, and the routing of the mouse to exactly one editor per
// frame; with it the painting branch, which lays the Tileset's block of tiles onto the screen or
// paints attribute areas, picks, fills and drags shapes.
//
// Sections:
//   [View maths]     zoom steps, the screen's place in the scrolled content, wheel-zoom scroll
//   [Readouts]       hover text, clash list, free-tile count
//   [Screens]        screen and bank switches, the extras modes
//   [Painting]       geometry of blocks and areas, stamping, fills, shapes, one frame of a stroke
//   [Toolbar]
//   [Overlays]       grids, clash marks, palette numbers, frames, hover preview
//   [Window]         drawNametable: canvas, wheel zoom, scrolling, input dispatch
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "app/editor.h"
#include "editor/flow_layout.h"
#include "nes/screens.h"
#include "nes/palette.h"
#include "nes/render.h"
#include "ui/icons.h"
#include "ui/shortcuts.h"
#include "ui/theme.h"
#include "ui/tooltip.h"

using nes::raster::Pt;

namespace {

int floorDiv(int a, int b) { return (int)std::floor((double)a / b); }
int modPos(int a, int m) { return ((a % m) + m) % m; }
bool onScreen(int x, int y) { return x >= 0 && x < 32 && y >= 0 && y < 30; }
int banksOf(const nes::DocState& s) { return std::max(1, s.chr.banks); }
// The background bank as the screen shows it; a project may carry one past the CHR.
int bgBankOf(const nes::DocState& s) { return std::clamp(s.bgBank, 0, banksOf(s) - 1); }
// Every cell is its own attribute area, with its own palette and CHR bank.
bool perTile(const nes::DocState& s) { return s.mmc5 && s.nametable.mmc5; }
int areaSize(const nes::DocState& s) { return perTile(s) ? 1 : 2; }

// The different 4 KB CHR banks the bank-swap frames of all tile animations show.
int chrAnimBankCount(const nes::DocState& s) {
    std::set<long long> banks;
    for (const nes::ChrAnim& a : s.chrAnims)
        for (int page : a.pages) banks.insert((long long)a.regionSize * page / 256);
    return (int)banks.size();
}

bool isShapeTool(Tool t) {
    return t == ToolLine || t == ToolRect || t == ToolRectFilled || t == ToolEllipse || t == ToolEllipseFilled ||
           t == ToolGradRect || t == ToolGradEllipse;
}

}  // namespace

// =============================================================================================
// [View maths]

int Editor::ntZoomStep(int zoom, int direction) {
    using ntview::kZooms;
    if (direction > 0) {
        for (int f : kZooms)
            if (f > zoom) return f;
        return kZooms[ntview::kZoomCount - 1];
    }
    for (int i = ntview::kZoomCount - 1; i >= 0; --i)
        if (kZooms[i] < zoom) return kZooms[i];
    return kZooms[0];
}

namespace ntview {

float mapMargin(float f, bool seamless) { return seamless ? 0.0f : std::max(2.0f * f, 4.0f); }

ImVec2 contentSize(float f, bool mapMode, bool seamless) {
    if (!mapMode) return ImVec2(256 * f, 240 * f);
    const float m = mapMargin(f, seamless);
    return ImVec2(3 * 256 * f + 2 * m, 3 * 240 * f + 2 * m);
}

ImVec2 viewArea(float f, bool mapMode, bool seamless, ImVec2 region, float scrollbar) {
    bool horizontal = false, vertical = false;
    return canvasview::scrollbars(contentSize(f, mapMode, seamless), region, scrollbar, horizontal, vertical);
}

ImVec2 screenOffset(float f, bool mapMode, bool seamless, ImVec2 area) {
    if (mapMode) {
        const float m = mapMargin(f, seamless);
        return ImVec2(256 * f + m, 240 * f + m);
    }
    return ImVec2(std::max(0.0f, std::floor((area.x - 256 * f) / 2)), std::max(0.0f, std::floor((area.y - 240 * f) / 2)));
}

ImVec2 zoomScroll(ImVec2 childPos, ImVec2 scroll, ImVec2 region, float scrollbar, ImVec2 mouse, int z, int nz,
                  bool mapMode, bool seamless) {
    const ImVec2 o = screenOffset((float)z, mapMode, seamless, viewArea((float)z, mapMode, seamless, region, scrollbar));
    const ImVec2 no = screenOffset((float)nz, mapMode, seamless, viewArea((float)nz, mapMode, seamless, region, scrollbar));
    const float loX = mapMode ? -256.0f : 0.0f, hiX = mapMode ? 512.0f : 256.0f;
    const float loY = mapMode ? -240.0f : 0.0f, hiY = mapMode ? 480.0f : 240.0f;
    const float px = std::clamp((mouse.x - (childPos.x - scroll.x + o.x)) / z, loX, hiX);
    const float py = std::clamp((mouse.y - (childPos.y - scroll.y + o.y)) / z, loY, hiY);
    return ImVec2(std::max(0.0f, no.x + childPos.x + px * nz - mouse.x), std::max(0.0f, no.y + childPos.y + py * nz - mouse.y));
}

}  // namespace ntview

// =============================================================================================
// [Readouts]

std::string Editor::ntHoverReadout(const nes::DocState& s, int x, int y, const std::vector<nes::AttrClash>* clashes) {
    x = std::clamp(x, 0, 31);
    y = std::clamp(y, 0, 29);
    const nes::Nametable& nt = s.nametable;
    const int i = y * 32 + x;
    char buf[96];
    std::snprintf(buf, sizeof buf, "X %d  Y %d   tile $%02X   pal %d   $%04X", x, y, nt.tiles[i], nes::ntCellPalette(nt, i),
                  0x2000 + i);
    std::string out = buf;
    if (perTile(s)) out += "   bank " + std::to_string(nt.exBank[i]);
    if (clashes) {
        for (const nes::AttrClash& c : *clashes) {
            if (c.x != x || c.y != y) continue;
            if (c.allZero)
                std::snprintf(buf, sizeof buf, "   CLASH: its colors all match color 0 in palette %d", c.palette);
            else
                std::snprintf(buf, sizeof buf, "   CLASH: palette %d here, tile is mostly used with palette %d", c.palette,
                              c.usualPalette);
            out += buf;
        }
    }
    return out;
}

const std::vector<nes::AttrClash>& Editor::ntClashes() {
    if (ntWin.attrClashRevision != doc.revision) {
        ntWin.attrClashes = nes::attributeClashes(doc.state, doc.state.nametable, doc.state.bgBank);
        ntWin.attrClashRevision = doc.revision;
    }
    return ntWin.attrClashes;
}

// =============================================================================================
// [Screens]

void Editor::setScreen(int index) {
    nes::DocState& s = doc.state;
    // A map or current screen straight from a project file is brought into range first.
    nes::ensureMap(s);
    if (index < 0 || index >= nes::screenCount(s) || index == s.curScreen) return;
    if (ntTextActive) endNtText();
    // Cells floating over the screen belong to it: they are placed before it stops being live.
    ntSelCommit();
    // The model stores the live copy, makes the new screen live and applies its palette set.
    if (!nes::switchScreen(doc, index)) return;
    const int w = std::max(1, s.mapWidth);
    setStatus("Editing screen " + std::to_string(index) + " (" + std::to_string(index % w) + ", " +
              std::to_string(index / w) + ").");
}

void Editor::setBgBank(int bank) {
    nes::DocState& s = doc.state;
    if (bank < 0 || bank >= s.chr.banks || bank == s.bgBank) return;
    // Floating cells show their tiles from the bank they were lifted in: place them there.
    ntSelCommit();
    doc.beginEdit(nes::EditNametable);
    s.bgBank = bank;
    ++doc.revision;
}

// =============================================================================================
// [Painting]

namespace {

// The Tileset block the tools lay down: its size and first tile within the bank's 16 x 16 page.
struct Block {
    int w = 1, h = 1;
    int first = 0;
    // The tile at row i, column j; the block wraps inside its page in both directions.
    int tile(int i, int j) const { return (first % 16 + j) % 16 + 16 * ((first / 16 + i) % 16); }
    // The tile a cell shows when the block repeats over the screen from the anchor.
    int pattern(int x, int y, int ax, int ay) const { return tile(modPos(y - ay, h), modPos(x - ax, w)); }
    bool single() const { return w == 1 && h == 1; }
};

Block blockOf(const Editor& e) {
    Block b;
    b.first = modPos(e.curTile, 256);
    if (e.editFromNametable != 1) {
        b.w = std::clamp(e.editTilesW, 1, 16);
        b.h = std::clamp(e.editTilesH, 1, 16);
    }
    return b;
}

// The bank stamped cells show: the background bank, or per tile the bank the tile was picked in.
int stampBank(const Editor& e) {
    const nes::DocState& s = e.doc.state;
    return perTile(s) ? std::clamp(e.curTile / 256, 0, banksOf(s) - 1) : bgBankOf(s);
}

// The cell the block's top left goes to for a hovered cell.
Pt snapCell(const Editor& e, const Block& b, int x, int y) {
    if (b.single()) return {x, y};
    const NametableState& w = e.ntWin;
    if (w.snapBlocksToAttr) return {2 * floorDiv(x, 2), 2 * floorDiv(y, 2)};
    if (w.ntStrokeActive && w.ntStrokeLast.x >= 0) {
        const Pt o = w.ntStrokeOrigin;
        return {o.x + b.w * floorDiv(x - o.x, b.w), o.y + b.h * floorDiv(y - o.y, b.h)};
    }
    return {x, y};
}

// The first real change of a stroke, fill or shape records its undo step.
void openStep(Editor& e) {
    if (e.ntWin.ntStrokeEdited) return;
    e.doc.beginEdit(nes::EditNametable);
    e.ntWin.ntStrokeEdited = true;
}

// Writes a tile (and per tile its bank) into a cell where it differs; true when it changed.
bool putTile(Editor& e, int x, int y, int tile, int bank) {
    if (!onScreen(x, y)) return false;
    const int i = y * 32 + x;
    const nes::Nametable& cur = e.doc.state.nametable;
    if (cur.tiles[i] == tile && (!perTile(e.doc.state) || cur.exBank[i] == bank)) return false;
    openStep(e);
    nes::Nametable& nt = e.doc.state.nametable;
    nt.tiles[i] = (uint8_t)tile;
    if (nt.mmc5) nt.exBank[i] = (uint8_t)bank;
    return true;
}

int areaPalette(const nes::DocState& s, int ax, int ay) {
    return (perTile(s) ? s.nametable.exPalette[ay * 32 + ax] : s.nametable.attributes[ay * 16 + ax]) & 3;
}

bool putPalette(Editor& e, int ax, int ay, int palette) {
    const bool one = perTile(e.doc.state);
    if (ax < 0 || ay < 0 || ax >= (one ? 32 : 16) || ay >= (one ? 30 : 15)) return false;
    if (areaPalette(e.doc.state, ax, ay) == palette) return false;
    openStep(e);
    nes::Nametable& nt = e.doc.state.nametable;
    (one ? nt.exPalette[ay * 32 + ax] : nt.attributes[ay * 16 + ax]) = (uint8_t)palette;
    return true;
}

bool stampBlock(Editor& e, const Block& b, int x, int y, int bank) {
    bool changed = false;
    for (int i = 0; i < b.h; ++i)
        for (int j = 0; j < b.w; ++j) changed |= putTile(e, x + j, y + i, b.tile(i, j), bank);
    return changed;
}

// The cells of a w x h grid that match the start cell: 4-connected to it, or anywhere.
std::vector<uint8_t> region(int w, int h, int sx, int sy, bool contiguous, const std::function<bool(int, int)>& match) {
    std::vector<uint8_t> in((size_t)w * h, 0);
    if (!contiguous) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) in[(size_t)y * w + x] = match(x, y);
        return in;
    }
    nes::raster::flood4(w, h, sx, sy, match, [&](int x, int y) { in[(size_t)y * w + x] = 1; });
    return in;
}

void pickCell(Editor& e, int x, int y) {
    const nes::DocState& s = e.doc.state;
    const nes::Nametable& nt = s.nametable;
    const int i = y * 32 + x;
    const long long bank = nt.mmc5 ? nt.exBank[i] : bgBankOf(s);
    const int picked = (int)std::min(bank * 256 + nt.tiles[i], (long long)banksOf(s) * 256 - 1);
    e.curTile = picked;
    e.curBank = picked / 256;
    if (e.ntPaintMode == 1 || e.subPalette < 4) e.subPalette = nes::ntCellPalette(nt, i);
    if (e.editFromNametable == 1) {
        e.ntAreaW = std::clamp(e.ntAreaW, 1, 32);
        e.ntAreaH = std::clamp(e.ntAreaH, 1, 30);
        e.ntAreaX = std::clamp(x - (e.ntAreaW - 1) / 2, 0, 32 - e.ntAreaW);
        e.ntAreaY = std::clamp(y - (e.ntAreaH - 1) / 2, 0, 30 - e.ntAreaH);
    }
}

void fillAt(Editor& e, int x, int y) {
    const nes::DocState& s = e.doc.state;
    const nes::Nametable& nt = s.nametable;
    const bool contiguous = e.canvas.fillContiguous;
    bool changed = false;
    if (e.ntPaintMode == 1) {
        const int a = areaSize(s), ax = x / a, ay = y / a;
        const int target = areaPalette(s, ax, ay), palette = e.subPalette & 3;
        if (target == palette) return;
        const int w = 32 / a, h = 30 / a;
        const std::vector<uint8_t> in =
            region(w, h, ax, ay, contiguous, [&](int cx, int cy) { return areaPalette(s, cx, cy) == target; });
        for (int i = 0; i < w * h; ++i)
            if (in[i]) changed |= putPalette(e, i % w, i / w, palette);
    } else {
        const Block b = blockOf(e);
        const int bank = stampBank(e);
        const bool pt = perTile(s);
        const int i0 = y * 32 + x;
        const int target = nt.tiles[i0], targetBank = nt.exBank[i0];
        if (b.single() && target == b.pattern(x, y, x, y) && (!pt || targetBank == bank)) return;
        const std::vector<uint8_t> in = region(32, 30, x, y, contiguous, [&](int cx, int cy) {
            const int i = cy * 32 + cx;
            return nt.tiles[i] == target && (!pt || nt.exBank[i] == targetBank);
        });
        for (int i = 0; i < 960; ++i)
            if (in[i]) changed |= putTile(e, i % 32, i / 32, b.pattern(i % 32, i / 32, x, y), bank);
    }
    if (changed) ++e.doc.revision;
}

// The cells (areas in Attributes mode) of the shape being dragged from the anchor to the pointer.
std::vector<Pt> shapePoints(const Editor& e, const NtMouse& m) {
    const NametableState& w = e.ntWin;
    const int a = e.ntPaintMode == 1 ? areaSize(e.doc.state) : 1;
    const Pt s = w.ntStrokeAnchor;
    int ex = std::clamp(m.cellX, 0, 31) / a, ey = std::clamp(m.cellY, 0, 29) / a;
    if (m.shift && e.tool != ToolLine) {
        const int d = std::max(std::abs(ex - s.x), std::abs(ey - s.y));
        ex = ex < s.x ? s.x - d : s.x + d;
        ey = ey < s.y ? s.y - d : s.y + d;
    }
    std::vector<Pt> pts;
    auto add = [&](int x, int y) { pts.push_back({x, y}); };
    switch (e.tool) {
        case ToolLine: nes::raster::line(s.x, s.y, ex, ey, add); break;
        case ToolRect: nes::raster::rect(s.x, s.y, ex, ey, false, add); break;
        case ToolRectFilled:
        case ToolGradRect: nes::raster::rect(s.x, s.y, ex, ey, true, add); break;
        case ToolEllipse: nes::raster::ellipse(s.x, s.y, ex, ey, false, add); break;
        case ToolEllipseFilled:
        case ToolGradEllipse: nes::raster::ellipse(s.x, s.y, ex, ey, true, add); break;
        default: break;
    }
    return pts;
}

void applyShape(Editor& e, const NtMouse& m) {
    const std::vector<Pt> pts = shapePoints(e, m);
    bool changed = false;
    if (e.ntPaintMode == 1) {
        for (const Pt& p : pts) changed |= putPalette(e, p.x, p.y, e.subPalette & 3);
    } else {
        const Block b = blockOf(e);
        const int bank = stampBank(e);
        const Pt s = e.ntWin.ntStrokeAnchor;
        for (const Pt& p : pts) changed |= putTile(e, p.x, p.y, b.pattern(p.x, p.y, s.x, s.y), bank);
    }
    if (changed) ++e.doc.revision;
}

// The Pencil (and any tool that lays the block): a block at the snapped cell, then blocks along
// the line from the last one, so a fast drag leaves no gaps.
void pencilAt(Editor& e, const NtMouse& m) {
    NametableState& w = e.ntWin;
    bool changed = false;
    if (e.ntPaintMode == 1) {
        const int a = areaSize(e.doc.state);
        const Pt p{m.cellX / a, m.cellY / a};
        const int palette = e.subPalette & 3;
        if (w.ntStrokeLast.x < 0) changed = putPalette(e, p.x, p.y, palette);
        else nes::raster::line(w.ntStrokeLast.x, w.ntStrokeLast.y, p.x, p.y, [&](int x, int y) { changed |= putPalette(e, x, y, palette); });
        w.ntStrokeLast = p;
    } else {
        const Block b = blockOf(e);
        const int bank = stampBank(e);
        const Pt p = snapCell(e, b, m.cellX, m.cellY);
        if (w.ntStrokeLast.x < 0) {
            w.ntStrokeOrigin = p;
            changed = stampBlock(e, b, p.x, p.y, bank);
        } else if (!b.single()) {
            const Pt base = w.snapBlocksToAttr ? Pt{0, 0} : w.ntStrokeOrigin;
            const Pt last = w.ntStrokeLast;
            nes::raster::line(floorDiv(last.x - base.x, b.w), floorDiv(last.y - base.y, b.h), floorDiv(p.x - base.x, b.w),
                              floorDiv(p.y - base.y, b.h),
                              [&](int k, int l) { changed |= stampBlock(e, b, base.x + k * b.w, base.y + l * b.h, bank); });
        } else {
            nes::raster::line(w.ntStrokeLast.x, w.ntStrokeLast.y, p.x, p.y,
                              [&](int x, int y) { changed |= putTile(e, x, y, b.tile(0, 0), bank); });
        }
        w.ntStrokeLast = p;
    }
    if (changed) ++e.doc.revision;
}

}  // namespace

void Editor::ntPaintStroke(const NtMouse& m, bool input) {
    NametableState& w = ntWin;
    const bool pick = tool == ToolPicker || m.alt;
    const int a = ntPaintMode == 1 ? areaSize(doc.state) : 1;
    // Stroke start, with either button. A cell shape is dragged only when the cells take the
    // mouse: under pixel painting or an extras mode the same tool belongs to them.
    if (m.pressed) {
        w.ntStrokeActive = true;
        w.ntStrokeEdited = false;
        w.ntStrokeRight = m.right ? 1 : 0;
        w.ntShapeDrag = input && !m.right && !pick && isShapeTool(tool) && m.inside;
        w.ntStrokeAnchor = {std::clamp(m.cellX, 0, 31) / a, std::clamp(m.cellY, 0, 29) / a};
        w.ntStrokeLast = {-1, -1};
    }
    // The Text tool types; on the screen it only picks.
    if (input && w.ntStrokeActive && (tool != ToolText || w.ntStrokeRight || pick)) {
        if (w.ntShapeDrag) {
            if (m.released) applyShape(*this, m);
        } else if (m.active && m.inside) {
            if (pick || w.ntStrokeRight) pickCell(*this, m.cellX, m.cellY);
            else if (tool == ToolFill) {
                if (m.pressed) fillAt(*this, m.cellX, m.cellY);
            } else {
                pencilAt(*this, m);
            }
        }
    }
    if (m.released) {
        w.ntStrokeActive = false;
        w.ntShapeDrag = false;
        w.ntStrokeLast = {-1, -1};
    }
}

// =============================================================================================
// [Toolbar]

namespace {

struct Toolbar : FlowLayout {
    Editor& e;
    explicit Toolbar(Editor& editor) : e(editor) {}

    bool icon(const char* glyph, const char* tip, bool selected, bool enabled, float gap = -1) {
        next(ImGui::GetFrameHeight(), gap);
        return e.iconButton(glyph, tip, selected, enabled);
    }
    void bar() {
        next(ImGui::CalcTextSize("|").x);
        ImGui::AlignTextToFramePadding();
        ImGui::TextDisabled("|");
    }
    void text(const char* s, const ImVec4* colour = nullptr, float gap = -1, bool disabled = false) {
        next(ImGui::CalcTextSize(s).x, gap);
        ImGui::AlignTextToFramePadding();
        if (colour) ImGui::TextColored(*colour, "%s", s);
        else if (disabled) ImGui::TextDisabled("%s", s);
        else ImGui::TextUnformatted(s);
    }
};

const char* const kPaintPixelsTip =
    "Paint pixels: the drawing tools paint the screen as one picture.\nEach stroke turns into tiles: identical "
    "tiles are reused, new ones take free slots.";
const char* const kClashTip =
    "Attribute clash check: mark tiles that sit in an area with a different palette\nthan the one they're used with "
    "elsewhere, or whose colors all vanish into color 0.";
const char* const kMmc5Tip =
    "MMC5 mode (extended attributes): every tile has its own palette (Attributes mode paints\nsingle tiles) and its own "
    "CHR bank (tiles come from the bank you pick them in), up to 256 banks.\nNametable > MMC5 exports the ExRAM. Click "
    "again to turn it off.";

void drawNtToolbar(Editor& e) {
    NametableState& w = e.ntWin;
    nes::DocState& s = e.doc.state;
    Toolbar t(e);
    // 1-2. Mode, grids and numbers.
    if (t.icon(ICON_BRUSH, "Tiles mode (A)", e.ntPaintMode == 0, true)) e.ntPaintMode = 0;
    if (t.icon(ICON_ATTR, "Attributes mode (A)", e.ntPaintMode == 1, true)) e.ntPaintMode = 1;
    t.bar();
    if (t.icon(ICON_GRID, "Tile grid (G)", e.showTileGrid, true)) e.showTileGrid = !e.showTileGrid;
    if (t.icon(ICON_GRID_2X2, "Attribute grid", e.showAttrGrid, true)) e.showAttrGrid = !e.showAttrGrid;
    if (t.icon(ICON_SNAP, "Snap 16\xC3\x97" "16 blocks to the attribute grid", w.snapBlocksToAttr, true))
        w.snapBlocksToAttr = !w.snapBlocksToAttr;
    if (t.textButton("$", e.showTileNumbers, "Tile numbers: each cell's tile number in hex (2x zoom and up)"))
        e.showTileNumbers = !e.showTileNumbers;
    if (e.ntPaintMode == 1 &&
        t.icon(ICON_PALETTE, "Palette numbers: each area's palette (0-3) and its grid, in Attributes mode",
               e.showPaletteNumbers, true))
        e.showPaletteNumbers = !e.showPaletteNumbers;
    t.bar();
    // 3-6. Zoom, smoothing, reference picture, clash check.
    if (t.icon(ICON_ZOOM_OUT, "Zoom out (mouse wheel)", false, w.ntZoom > 1)) w.ntZoom = Editor::ntZoomStep(w.ntZoom, -1);
    char zoom[16];
    std::snprintf(zoom, sizeof zoom, "%dx", w.ntZoom);
    t.text(zoom);
    if (t.icon(ICON_ZOOM_IN, "Zoom in (mouse wheel)", false, w.ntZoom < 32)) w.ntZoom = Editor::ntZoomStep(w.ntZoom, 1);
    if (t.icon(ICON_SMOOTH, "Smooth (anti-aliased) display. Off shows crisp pixels.", e.smoothNametable, true))
        e.smoothNametable = !e.smoothNametable;
    t.next(ImGui::GetFrameHeight());
    e.refButton(0);
    if (t.icon(ICON_WARNING, kClashTip, w.attrClashCheck, true)) w.attrClashCheck = !w.attrClashCheck;
    // 7. The selection's own buttons.
    if (isSelectTool(e.tool)) {
        if (w.ntSel.has()) {
            const std::string tip = "Open the selection in the Tile Editor (" + keys::label("nt.selToTileEditor", false) + ")";
            if (t.icon(ICON_PENCIL, tip.c_str(), false, true)) e.ntSelToTileEditor();
        }
        if (e.ntPaintMode == 0) {
            if (t.icon(ICON_PALETTE,
                       "Move palettes too: moved / pasted tiles keep their palette,\nand moves snap to the 2x2 palette "
                       "(attribute) grid.\nOff: only tiles move; they take the palette where they land.",
                       w.movePalettesToo, true))
                w.movePalettesToo = !w.movePalettesToo;
            if (w.movePalettesToo && !s.mmc5) {
                const bool on = e.ntMoveBy16;
                if (t.icon(on ? ICON_GRID_2X2 : ICON_GRID,
                           on ? "Moves snap to 16\xC3\x97" "16 (the palette grid), so each tile keeps its palette.\nClick for "
                                "8\xC3\x97" "8 steps."
                              : "Moves go in 8\xC3\x97" "8 steps. Tiles still take their palette along, but a 16\xC3\x97"
                                "16 palette area\nshared by moved and unmoved tiles gets one palette (the Attribute clash "
                                "check shows where).\nClick for 16\xC3\x97" "16 steps.",
                           on, true))
                    e.ntMoveBy16 = !on;
            }
        }
    }
    // 8. Pixel painting and its options.
    if (t.icon(ICON_PENCIL, kPaintPixelsTip, e.ntPaintPixels, true)) e.ntPaintPixels = !e.ntPaintPixels;
    if (e.ntPaintPixels) {
        if (t.icon(ICON_GRID, "Show which tiles a stroke reuses (green) and adds (orange)", e.showStrokeTiles, true, 2))
            e.showStrokeTiles = !e.showStrokeTiles;
        char snapTip[320];
        std::snprintf(snapTip, sizeof snapTip,
                      "Snap to grid (%d px): rectangles, ellipses, gradients, lines and curves snap to the %s grid,\nso "
                      "shapes line up with tile edges. Alt while dragging: no snap. Right-click: 8 or 16 px.",
                      e.paintSnapSize, e.paintSnapSize == 16 ? "16x16 (attribute)" : "8x8 (tile)");
        if (t.icon(ICON_SNAP, snapTip, e.paintSnap > 0, true, 2)) e.paintSnap = e.paintSnap > 0 ? 0 : e.paintSnapSize;
        ImGui::PushID(snapTip);
        ImGui::OpenPopupOnItemClick("##pxsnap", ImGuiPopupFlags_MouseButtonRight);
        if (ImGui::BeginPopup("##pxsnap")) {
            if (ImGui::MenuItem("8 \xC3\x97 8 (tiles)", nullptr, e.paintSnapSize == 8)) e.paintSnap = e.paintSnapSize = 8;
            if (ImGui::MenuItem("16 \xC3\x97 16 (attribute areas)", nullptr, e.paintSnapSize == 16))
                e.paintSnap = e.paintSnapSize = 16;
            if (ImGui::MenuItem("Off", nullptr, e.paintSnap == 0)) e.paintSnap = 0;
            ImGui::EndPopup();
        }
        ImGui::PopID();
        char count[48];
        if (e.ntPaint.active) {
            std::snprintf(count, sizeof count, "+%d new / %d free", e.ntPaint.plan.newTiles, e.ntPaint.plan.freeSlots);
            const ImVec4 c = e.ntPaint.plan.ok ? ImVec4(0.70f, 0.72f, 0.78f, 1.0f) : ImVec4(1.0f, 0.45f, 0.40f, 1.0f);
            t.text(count, &c, 2);
        } else {
            std::snprintf(count, sizeof count, "%d free tiles", e.bankUsage(e.doc.state.bgBank).freeSlots());
            t.text(count, nullptr, 2, true);
        }
    }
    // 9. Nametable layers.
    if (t.icon(ICON_LAYERS,
               "Nametable Layers: Bake layers (stamps and paths baked into tiles) and\nObject layers (enemies, "
               "items... exported as tables)",
               e.showNametableLayers, true))
        e.showNametableLayers = !e.showNametableLayers;
    // 10. MMC5 mode, its button tinted while on.
    t.next(ImGui::CalcTextSize("MMC5").x + 2 * ImGui::GetStyle().FramePadding.x);
    const bool mmc5 = s.mmc5;
    if (mmc5) {
        ImVec4 c = ImGui::ColorConvertU32ToFloat4(ui::kAccent);
        c.w = 0.75f;
        ImGui::PushStyleColor(ImGuiCol_Button, c);
    }
    const bool mmc5Clicked = ImGui::Button("MMC5");
    if (mmc5) ImGui::PopStyleColor();
    ui::hoverTip(kMmc5Tip);
    if (mmc5Clicked) e.setMmc5(!mmc5, false);
    // 11. Map mode.
    if (t.icon(ICON_MAP,
               "Map mode: show the neighbouring screens of the map around this one.\nClick a neighbour to work on "
               "it; click + to add a screen there.",
               w.ntMapMode, true))
        w.mapRecentre = w.ntMapMode = !w.ntMapMode;
    if (w.ntMapMode &&
        t.icon(ICON_GRID_2X2, "Seamless map: no gaps, dimming, outline or labels, so the screens read as one map",
               e.mapSeamless, true, 2)) {
        e.mapSeamless = !e.mapSeamless;
        w.mapRecentre = true;
    }
    // 12. One switch for the tile animations and the colour cycles: it shows pause while either
    // plays, and then stops both.
    const bool hasChrAnims = !s.chrAnims.empty();
    const bool hasPalAnims = !s.colorCycles.empty() || !s.palSwapAnims.empty();
    if (hasChrAnims || hasPalAnims) {
        const bool playing = e.chrAnimPlay || e.palAnim.palAnimPlay;
        if (t.icon(playing ? ICON_PAUSE : ICON_PLAY,
                   "Play the animations here and on the Map: tile animations (CHR Animation window)\nand color "
                   "cycling / palette swaps (Color Cycling window)",
                   playing, true)) {
            e.chrAnimPlay = !playing && hasChrAnims;
            e.palAnim.palAnimPlay = !playing && hasPalAnims;
            e.chrAnimTime = 0;
            e.palAnim.palAnimTime = 0;
        }
        if (e.chrAnimPlay) {
            const int banks = chrAnimBankCount(s);
            char label[32], tip[96];
            std::snprintf(label, sizeof label, "%d bank%s", banks, banks == 1 ? "" : "s");
            std::snprintf(tip, sizeof tip, "The tile animations use frames from %d different 4 KB CHR banks.", banks);
            t.text(label, nullptr, 2);
            ui::hoverTip(tip);
            logItem(e, "animBanks");
        }
    }
    // 13. The clash count.
    if (w.attrClashCheck && !e.ntClashes().empty()) {
        char n[16];
        std::snprintf(n, sizeof n, "%d", (int)e.ntClashes().size());
        const ImVec4 red(1.0f, 0.45f, 0.40f, 1.0f);
        t.text(n, &red, 2);
    }
    // 14. The background bank.
    t.bar();
    t.text("BG bank");
    const float comboW = 2.8f * ImGui::GetFrameHeight();
    t.next(comboW);
    ImGui::SetNextItemWidth(comboW);
    char bank[16];
    std::snprintf(bank, sizeof bank, "%d", s.bgBank);
    if (ImGui::BeginCombo("##bgbank", bank, ImGuiComboFlags_HeightLarge)) {
        for (int b = 0; b < s.chr.banks; ++b) {
            char item[16];
            std::snprintf(item, sizeof item, "%d", b);
            if (ImGui::Selectable(item, b == s.bgBank)) e.setBgBank(b);
            if (b == s.bgBank) ImGui::SetItemDefaultFocus();
        }
        ImGui::EndCombo();
    }
    // 15. Map screens.
    const int screens = nes::screenCount(s);
    if (screens > 1) {
        t.bar();
        const int cur = s.curScreen;
        if (t.icon(ICON_ARROW_LEFT, "Previous screen of the map", false, cur > 0)) e.setScreen(cur - 1);
        char label[32];
        std::snprintf(label, sizeof label, "screen %d/%d", s.curScreen, screens);
        t.text(label);
        if (t.icon(ICON_ARROW_RIGHT, "Next screen of the map", false, s.curScreen + 1 < screens)) e.setScreen(s.curScreen + 1);
    }
    // 16. The extras mode that holds the mouse (the one a click works in, whatever else is on), and
    // the way out of it.
    if (e.ntExtrasActive()) {
        static const char* const kModeNames[] = {"", "Painting terrain", "Painting properties", "Capturing metatiles",
                                                 "Stamping metatiles"};
        const ImVec4 orange(1.0f, 0.57f, 0.25f, 1.0f);
        t.text(kModeNames[(int)e.ntExtrasMode()], &orange);
        t.next(ImGui::CalcTextSize("Stop").x + 2 * ImGui::GetStyle().FramePadding.x);
        if (ImGui::SmallButton("Stop")) e.propPaint = e.metatileStamp = e.metatileCapture = e.terrainPaint = false;
    }
}

// =============================================================================================
// [Overlays]

void drawOverlays(Editor& e, ImDrawList* dl, ImVec2 o, float z) {
    const NametableState& w = e.ntWin;
    const nes::DocState& s = e.doc.state;
    const nes::Nametable& nt = s.nametable;
    const float cell = 8 * z, W = 256 * z, H = 240 * z;
    // Map view frame around the live screen.
    if (w.ntMapMode && !e.mapSeamless) {
        dl->AddRect(ImVec2(o.x - 3, o.y - 3), ImVec2(o.x + W + 3, o.y + H + 3), IM_COL32(0, 0, 0, 200), 0, 0, 3.0f);
        dl->AddRect(ImVec2(o.x - 2, o.y - 2), ImVec2(o.x + W + 2, o.y + H + 2), ui::kAccent, 0, 0, 2.0f);
    }
    if (e.showTileGrid && z >= 2) drawGrid(dl, o, W, H, cell, ui::kGridMinor);
    const bool attrMode = e.ntPaintMode == 1;
    if (e.showAttrGrid || (attrMode && e.showPaletteNumbers)) {
        drawGrid(dl, o, W, H, 2 * cell, ui::kGridMajor);
        drawGrid(dl, o, W, H, 4 * cell, (ui::kAccent & 0x00FFFFFFu) | (0x6Eu << 24));
    }
    // Clash marks: blue where the colours vanish into colour 0, red for an unusual palette.
    if (w.attrClashCheck) {
        const float thick = std::max(1.0f, z / 2);
        for (const nes::AttrClash& c : e.ntClashes()) {
            const ImU32 col = c.allZero ? IM_COL32(90, 170, 255, 230) : IM_COL32(255, 70, 60, 230);
            const ImVec2 a(o.x + c.x * cell, o.y + c.y * cell);
            dl->AddRect(ImVec2(a.x + 0.5f, a.y + 0.5f), ImVec2(a.x + cell - 0.5f, a.y + cell - 0.5f), col, 0, 0, thick);
            dl->AddLine(ImVec2(a.x + 1, a.y + cell - 1), ImVec2(a.x + cell - 1, a.y + 1), col);
        }
    }
    // Palette numbers.
    const int area = areaSize(s);
    if (attrMode && e.showPaletteNumbers && z >= (area == 1 ? 3 : 2)) {
        const int cols = 32 / area, rows = 30 / area;
        for (int ay = 0; ay < rows; ++ay)
            for (int ax = 0; ax < cols; ++ax) {
                const char digit[2] = {(char)('0' + areaPalette(s, ax, ay)), 0};
                const ImVec2 p(o.x + ax * area * cell + 3, o.y + ay * area * cell + 1);
                dl->AddText(ImVec2(p.x + 1, p.y + 1), IM_COL32(0, 0, 0, 220), digit);
                dl->AddText(p, IM_COL32(255, 255, 255, 230), digit);
            }
    }
    // The area the Tile Editor edits.
    if (e.editFromNametable == 1) {
        const int aw = std::clamp(e.ntAreaW, 1, 32), ah = std::clamp(e.ntAreaH, 1, 30);
        const int ax = std::clamp(e.ntAreaX, 0, 32 - aw), ay = std::clamp(e.ntAreaY, 0, 30 - ah);
        const ImVec2 a(o.x + ax * cell, o.y + ay * cell), b(a.x + aw * cell, a.y + ah * cell);
        dl->AddRect(ImVec2(a.x - 1, a.y - 1), ImVec2(b.x + 1, b.y + 1), IM_COL32(0, 0, 0, 200), 0, 0, 3.0f);
        dl->AddRect(a, b, ui::kAccent, 0, 0, 2.0f);
    }
    // Property flags of each cell's tile.
    if (e.propsOnNametable || e.propPaint) {
        const size_t base = (size_t)std::max(0, s.bgBank) * 256;
        for (int i = 0; i < nes::Nametable::kTiles; ++i) {
            const size_t t = base + nt.tiles[i];
            if (t < s.chr.tileProps.size())
                e.drawPropsOverlay(dl, ImVec2(o.x + (i % 32) * cell, o.y + (i / 32) * cell), cell, s.chr.tileProps[t]);
        }
    }
    e.chrAnimNtOverlay(dl, o, cell);
    if (e.showTileNumbers)
        e.drawTileNumbers(dl, o, cell, 32, 30, [&](int x, int y) { return (int)nt.tiles[y * 32 + x]; });
}

void outlineCells(ImDrawList* dl, ImVec2 o, float cell, int x, int y, int w, int h, ImU32 col) {
    dl->AddRect(ImVec2(o.x + x * cell, o.y + y * cell), ImVec2(o.x + (x + w) * cell, o.y + (y + h) * cell), col, 0, 0, 1.5f);
}

// The painting branch's hover preview.
void drawHoverPreview(Editor& e, ImDrawList* dl, ImVec2 o, float z, const NtMouse& m, bool pixelTool) {
    const nes::DocState& s = e.doc.state;
    const float cell = 8 * z;
    if (e.ntPaintMode == 1) {
        const int a = areaSize(s);
        outlineCells(dl, o, cell, m.cellX / a * a, m.cellY / a * a, a, a, ui::kHover);
        return;
    }
    if (e.ntExtrasActive() || pixelTool) return;
    const Block b = blockOf(e);
    const Pt p = snapCell(e, b, m.cellX, m.cellY);
    const bool pick = e.tool == ToolPicker || m.alt;
    if (pick || e.tool == ToolFill || isShapeTool(e.tool)) {
        outlineCells(dl, o, cell, p.x, p.y, 1, 1, ui::kHover);
    } else if (e.tool == ToolText) {
        outlineCells(dl, o, cell, p.x, p.y, b.w, b.h, ui::kHover);
    } else if (e.tool == ToolPencil) {
        NametableState& w = e.ntWin;
        if (!(w.ntStrokeActive && w.ntStrokeRight)) {
            // A ghost of the block in the palettes of the cells it would land on, as one picture
            // rendered again only when the block, the cells under it or the document change.
            const int base = stampBank(e) * 256;
            PictureKey key;
            for (uint64_t v : {(uint64_t)(uint32_t)e.doc.revision, (uint64_t)base, (uint64_t)b.tile(0, 0), (uint64_t)b.w,
                               (uint64_t)b.h, (uint64_t)(uint32_t)p.x, (uint64_t)(uint32_t)p.y, e.paletteHash()})
                key.mix(v);
            if (key.value != w.ghostKey) {
                w.ghostKey = key.value;
                const int pw = b.w * 8;
                w.ghostPixels.assign((size_t)pw * b.h * 8, 0);
                const nes::PaletteColours colours(s.palettes);
                for (int i = 0; i < b.h; ++i)
                    for (int j = 0; j < b.w; ++j) {
                        const int cx = p.x + j, cy = p.y + i;
                        if (!onScreen(cx, cy)) continue;
                        const size_t t = (size_t)(base + b.tile(i, j));
                        if (t >= s.chr.composite.size()) continue;
                        const int pal = nes::ntCellPalette(s.nametable, cy * 32 + cx);
                        nes::drawTile(s.chr.composite[t], colours.c[pal], w.ghostPixels.data() + (size_t)i * 8 * pw + j * 8, pw);
                    }
                for (uint32_t& px : w.ghostPixels)
                    if (px) px = (px & 0x00FFFFFFu) | (180u << 24);
                w.ghostTexture.upload(pw, b.h * 8, w.ghostPixels.data());
            }
            const ImVec2 a(o.x + p.x * cell, o.y + p.y * cell);
            e.addPixelImage(dl, w.ghostTexture.id, a, ImVec2(a.x + b.w * cell, a.y + b.h * cell), false, IM_COL32_WHITE);
        }
        outlineCells(dl, o, cell, p.x, p.y, b.w, b.h, ui::kHover);
    }
}

// The painting branch: preview and readout, then the stroke; pixel painting takes the mouse
// first when its tool is on.
void paintingBranch(Editor& e, ImDrawList* dl, ImVec2 o, float z, const NtMouse& m) {
    const bool extras = e.ntExtrasActive();
    const bool pixelTool = e.ntPaintMode == 0 && e.ntPaintPixels && !extras && e.ntPixelTool();
    if (m.hover && m.inside) {
        drawHoverPreview(e, dl, o, z, m, pixelTool);
        e.statusInfo = Editor::ntHoverReadout(e.doc.state, m.cellX, m.cellY, e.ntWin.attrClashCheck ? &e.ntClashes() : nullptr);
    }
    if (extras) e.ntExtrasInput(m.cellX, m.cellY, m.inside, m.hover, m.pressed, dl, o, 8 * z);
    // The text tool: a left click starts typing tiles or pixel text, unless the pixel text's
    // handles took it. Pixel text stays only while the tool writes pixels.
    if (e.ntPaintMode == 0 && e.tool == ToolText && !extras) {
        const bool took = e.ntTextPixels && e.ntPixelTextView(dl, o, z, m.hover, m.pressed, m.active);
        if (m.pressed && !m.right && !took && !(m.alt || e.tool == ToolPicker)) {
            if (e.ntTextPixels) {
                if (m.inside)
                    e.startNtPixelText((int)((ImGui::GetIO().MousePos.x - o.x) / z), (int)((ImGui::GetIO().MousePos.y - o.y) / z));
            } else if (m.inside) {
                e.startNtText(m.cellX, m.cellY);
            } else {
                e.endNtText();
            }
        }
        if (!e.ntTextPixels) e.cancelNtPixelText();
    } else {
        e.cancelNtPixelText();
    }
    // The typing caret: the cell outlined, and a bar across its bottom in the first 0.6 s of every second.
    if (e.ntTextActive && e.ntTextY < 30) {
        const float cell = 8 * z;
        const ImVec2 a(o.x + e.ntTextX * cell, o.y + e.ntTextY * cell);
        dl->AddRect(a, ImVec2(a.x + cell, a.y + cell), ui::kAccent, 0, 0, 1.0f);
        if (std::fmod(ImGui::GetTime(), 1.0) < 0.6)
            dl->AddRectFilled(ImVec2(a.x, a.y + cell - std::max(z, 2.0f)), ImVec2(a.x + cell, a.y + cell), ui::kAccent);
    }
    const bool cellInput = !extras && !pixelTool;
    if (pixelTool) e.ntPixelPaint(dl, o, z, m.hover, m.pressed, m.active, m.released);
    e.ntPaintStroke(m, cellInput);
    // The shape being dragged, one square per cell or area.
    const NametableState& w = e.ntWin;
    if (cellInput && w.ntStrokeActive && w.ntShapeDrag) {
        const float size = 8 * z * (e.ntPaintMode == 1 ? areaSize(e.doc.state) : 1);
        for (const Pt& p : shapePoints(e, m))
            dl->AddRectFilled(ImVec2(o.x + p.x * size, o.y + p.y * size), ImVec2(o.x + (p.x + 1) * size, o.y + (p.y + 1) * size),
                              ui::kAccentSoft);
    }
}

}  // namespace

// =============================================================================================
// [Window]

void Editor::drawNametable() {
    if (!showNametable) return;
    if (!dock.begin("Nametable", ICON_MAP "  Nametable", &showNametable)) {
        ImGui::End();
        return;
    }
    NametableState& w = ntWin;
    if (ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows)) {
        activateCanvas(kCanvasTiles);
        focusedView = 2;
    }
    drawNtToolbar(*this);

    // ---- The scrolled canvas; a wheel zoom of the last frame applies before it opens. Its
    // scrollbars and content size are set up front, so a scroll meant for a larger zoom is not cut
    // to last frame's size.
    if (w.ntZoomPending) {
        w.ntZoom = w.ntZoomNext;
        ImGui::SetNextWindowScroll(w.ntScrollNext);
        w.ntZoomPending = false;
    }
    ImGuiIO& io = ImGui::GetIO();
    w.ntZoom = std::clamp(w.ntZoom, 1, 32);
    const int z = w.ntZoom;
    const float zf = (float)z, cell = 8 * zf, W = 256 * zf, H = 240 * zf;
    const bool mapMode = w.ntMapMode;
    const ImVec2 region = ImGui::GetContentRegionAvail();
    const float scrollbar = ImGui::GetStyle().ScrollbarSize;
    bool horizontal = false, vertical = false;
    const ImVec2 avail = canvasview::scrollbars(ntview::contentSize(zf, mapMode, mapSeamless), region, scrollbar, horizontal,
                                                vertical);
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_HorizontalScrollbar;
    if (horizontal) flags |= ImGuiWindowFlags_AlwaysHorizontalScrollbar;
    if (vertical) flags |= ImGuiWindowFlags_AlwaysVerticalScrollbar;
    if (!horizontal && !vertical) flags |= ImGuiWindowFlags_NoScrollbar;
    ImGui::SetNextWindowContentSize(ntview::contentSize(zf, mapMode, mapSeamless));
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImGui::ColorConvertU32ToFloat4(ui::kCanvasBg));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::BeginChild("##ntscroll", ImVec2(0, 0), false, flags);
    ImGui::PopStyleVar();
    ImGui::PopStyleColor();
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const ImVec2 scroll(ImGui::GetScrollX(), ImGui::GetScrollY());
    if (mapMode) {
        const float m = ntview::mapMargin(zf, mapSeamless);
        if (w.mapRecentre) {
            ImGui::SetScrollX(std::max(0.0f, W + m - std::floor((avail.x - W) / 2)));
            ImGui::SetScrollY(std::max(0.0f, H + m - std::floor((avail.y - H) / 2)));
            w.mapRecentre = false;
        }
        ImGui::Dummy(ImVec2(3 * W + 2 * m, 3 * H + 2 * m));
    }
    const ImVec2 off = ntview::screenOffset(zf, mapMode, mapSeamless, avail);
    const ImVec2 origin(start.x + off.x, start.y + off.y);
    w.screenOrigin = origin;
    w.cellSize = cell;

    // ---- The canvas item: left and right buttons.
    // In Map mode the layer canvas reaches the neighbours too, so its item covers all nine screens.
    const bool layerEditing = ntLayerEditing();
    if (mapMode && layerEditing) {
        const float m = ntview::mapMargin(zf, mapSeamless);
        ImGui::SetCursorScreenPos(ImVec2(origin.x - W - m, origin.y - H - m));
        ImGui::InvisibleButton("##ntcanvas", ImVec2(3 * W + 2 * m, 3 * H + 2 * m),
                               ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
    } else {
        ImGui::SetCursorScreenPos(origin);
        ImGui::InvisibleButton("##ntcanvas", ImVec2(W, H), ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
    }
    logItem(*this, "canvas");
    const ImVec2 canvasMin = ImGui::GetItemRectMin(), canvasMax = ImGui::GetItemRectMax();
    ntlSpriteDropTarget(ImGui::GetForegroundDrawList(), origin, zf);
    NtMouse m;
    m.hover = ImGui::IsItemHovered();
    m.pressed = ImGui::IsItemActivated();
    m.active = ImGui::IsItemActive();
    m.released = ImGui::IsItemDeactivated();
    m.right = m.pressed && GImGui->ActiveIdMouseButton == ImGuiMouseButton_Right;
    m.alt = io.KeyAlt;
    m.shift = io.KeyShift;
    m.cellX = (int)std::floor((io.MousePos.x - origin.x) / cell);
    m.cellY = (int)std::floor((io.MousePos.y - origin.y) / cell);
    m.inside = onScreen(m.cellX, m.cellY);
    if (m.hover) {
        ntHovered = true;
        hoverView = 0;
    }
    const bool refTook = refInput(0, origin, zf, m.hover, m.pressed, m.active, m.released);

    // ---- Wheel zoom about the pointer, and middle-drag scrolling.
    if (ImGui::IsWindowHovered() && io.MouseWheel != 0) {
        const int nz = ntZoomStep(z, io.MouseWheel > 0 ? 1 : -1);
        if (nz != z) {
            w.ntScrollNext = ntview::zoomScroll(ImVec2(start.x + scroll.x, start.y + scroll.y), scroll, region, scrollbar,
                                                io.MousePos, z, nz, mapMode, mapSeamless);
            w.ntZoomNext = nz;
            w.ntZoomPending = true;
        }
    }
    if (ImGui::IsWindowHovered() && ImGui::IsMouseDown(ImGuiMouseButton_Middle)) {
        ImGui::SetScrollX(ImGui::GetScrollX() - io.MouseDelta.x);
        ImGui::SetScrollY(ImGui::GetScrollY() - io.MouseDelta.y);
    }

    // ---- The screen and its overlays. The HUD and the reference picture lie on the screen, under
    // the grids, the layers and every editor's marks, and never spill past the canvas item.
    ImDrawList* dl = ImGui::GetWindowDrawList();
    addPixelImage(dl, ntTexture.id, origin, ImVec2(origin.x + W, origin.y + H), smoothNametable, IM_COL32_WHITE);
    dl->PushClipRect(canvasMin, canvasMax, true);
    drawHudOnNametable(dl, origin, zf);
    drawRefOverlay(dl, 0, origin, zf, 256, 240);
    dl->PopClipRect();
    if (mapMode) ntMapNeighbors(dl, origin, ImVec2(W, H), ntview::mapMargin(zf, mapSeamless));
    drawOverlays(*this, dl, origin, zf);
    const nes::ChrAnim* picking = chrAnimPick == 5 ? chrAnimSelected() : nullptr;
    if (!(picking && picking->kind == 2))
        ntDrawLayers(dl, origin, zf, doc.state.nametable, bgBankOf(doc.state), 0, doc.state.curScreen);

    // ---- Input: one editor takes the mouse; the reference picture's placement first, then
    // CHR-animation picking, then the layer canvas.
    if (refTook) {
        // Placing the reference picture: no painting under it.
    } else if (chrAnimNtInput(m.cellX, m.cellY, m.inside, m.hover, m.active)) {
        // Picking cells for the CHR Animation window: no painting under it.
    } else if (layerEditing) {
        ntSelCommit();
        cancelNtPixelText();
        ntLayerInput(dl, origin, zf, m.hover, m.pressed, m.active, m.released);
    } else if (isSelectTool(tool) && ntPaintMode == 0 && !ntExtrasActive()) {
        // Pixel text stays only under the Text tool.
        cancelNtPixelText();
        ntSelectionFrame(dl, origin, cell, m.cellX, m.cellY, m.inside, m.hover, m.pressed, m.active, m.released);
    } else {
        ntSelCommit();
        paintingBranch(*this, dl, origin, zf, m);
    }
    ImGui::EndChild();
    ImGui::End();
}
