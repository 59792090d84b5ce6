/*
 * Tracks which cells of the 32x30 screen are selected and carries lifted cells as a list with a
 * shared offset, so the document stays untouched while a block moves. Presses and gesture frames
 * shape the mask through combine; a lift copies the masked cells into the list, and drags or
 * nudges then change just the offset. While the block floats the mask keeps its unshifted
 * positions, which is why hit tests subtract the offset. Document writes happen in ntSelCommit and
 * ntSelDelete, and operations that start a new selection commit the float first, because a commit
 * rewrites the mask.
 */
#include "nes/ntsel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "nes/document.h"
#include "nes/raster.h"
#include "nes/render.h"

namespace nes {

namespace {

constexpr int kCells = Nametable::kTiles;
constexpr int kToolSelEllipse = 15, kToolSelLasso = 16, kToolSelWand = 17;

bool onScreen(int x, int y) { return x >= 0 && x < 32 && y >= 0 && y < 30; }

// A cleared selection has an empty mask, so this must run before code indexes it. A mask of the
// right size keeps its contents.
void sizeMask(NtSel& sel) {
    if (sel.mask.size() != (size_t)kCells) sel.mask.assign(kCells, 0);
}

// Replace copies g whole, zeros included. Add and subtract touch just the cells set in g: with
// mask 1,1,0 and g 0,1,1, add gives 1,1,1 and subtract gives 1,0,0.
void combine(NtSel& sel, const std::vector<uint8_t>& g) {
    sizeMask(sel);
    for (int i = 0; i < kCells; ++i) {
        if (sel.combineMode == 0) sel.mask[i] = g[i];
        else if (g[i]) sel.mask[i] = sel.combineMode == 1 ? 1 : 0;
    }
}

// Even-odd test of a cell centre against the closed lasso.
bool inLasso(const std::vector<std::array<float, 2>>& pts, float x, float y) {
    bool in = false;
    const size_t n = pts.size();
    // Starting j at the last point adds the closing edge from the end back to the start.
    // Horizontal edges fail the first test, so the division below it never sees equal y values.
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const auto& a = pts[j];
        const auto& b = pts[i];
        if ((a[1] > y) != (b[1] > y) && x < a[0] + (y - a[1]) * (b[0] - a[0]) / (b[1] - a[1])) in = !in;
    }
    return in;
}

// The live screen is the one the cells were lifted from: the same map screen of the same Screens
// entry (screen 0 of another entry is another screen).
bool liftedHere(const NtSel& sel, const DocState& s) {
    return s.curScreen == sel.liftScreen && s.curScreenItem == sel.liftItem;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Cells

bool NtSel::has() const {
    for (uint8_t m : mask)
        if (m) return true;
    return false;
}

int NtSel::count() const {
    int n = 0;
    for (uint8_t m : mask) n += m != 0;
    return n;
}

// Moves the queried cell back by the offset, since the mask stays at the source: with offset 3,0 a
// click on cell 10,4 tests mask cell 7,4. The size check covers an empty mask.
bool NtSel::inside(int x, int y) const {
    const int sx = x - offsetX, sy = y - offsetY;
    return mask.size() == (size_t)kCells && onScreen(sx, sy) && mask[sy * 32 + sx];
}

int ntCellBank(const Nametable& nt, int i) { return nt.mmc5 ? nt.exBank[i] : -1; }

// ---------------------------------------------------------------------------------------
// Lift, place, put back, clear

void ntSelLift(NtSel& sel, const DocState& s, bool copy) {
    // Lifting again while floating would replace the carried cells with whatever lies under the
    // mask, so a second call does nothing.
    if (sel.floating || !sel.has()) return;
    sel.cells.clear();
    const Nametable& nt = s.nametable;
    // Each cell takes a copy of its tile, palette and bank, so the block keeps its look even if
    // the screen changes before it is placed.
    for (int i = 0; i < kCells; ++i)
        if (sel.mask[i])
            sel.cells.push_back({i % 32, i / 32, nt.tiles[i], (uint8_t)ntCellPalette(nt, i), ntCellBank(nt, i)});
    sel.floating = true;
    ++sel.generation;
    sel.copying = copy;
    sel.offsetX = sel.offsetY = 0;
    sel.liftScreen = s.curScreen;
    sel.liftItem = s.curScreenItem;
}

bool ntSelCommit(NtSel& sel, Document& doc, const NtSelOptions& opt) {
    if (!sel.floating) return false;
    sel.floating = sel.dragging = false;
    // A lifted block dropped where it began changes nothing and records no undo step; its mask is
    // still valid. A paste at offset 0 must go on, because its cells are not in the document yet.
    if (sel.offsetX == 0 && sel.offsetY == 0 && !sel.pasted) return false;
    doc.editContext = sel.copying ? "Copy tiles" : "Move tiles";
    doc.beginEdit(EditNametable);
    DocState& s = doc.state;
    Nametable& nt = s.nametable;
    // A move whose screen was switched meanwhile lands on the live screen and vacates nothing:
    // its source cells belong to another screen now.
    if (!sel.copying && liftedHere(sel, s))
        for (const NtSelCell& c : sel.cells) {
            if (!onScreen(c.x, c.y)) continue;
            const int i = c.y * 32 + c.x;
            nt.tiles[i] = opt.fillTile;
            if (nt.mmc5) nt.exBank[i] = (uint8_t)s.bgBank;
        }
    // Collects the destinations so the selection follows the block. Cells that land off the screen
    // are not written and drop out of the selection.
    std::vector<uint8_t> landed(kCells, 0);
    for (const NtSelCell& c : sel.cells) {
        const int x = c.x + sel.offsetX, y = c.y + sel.offsetY;
        if (!onScreen(x, y)) continue;
        const int i = y * 32 + x;
        landed[i] = 1;
        nt.tiles[i] = c.tile;
        if (nt.mmc5) {
            // A cell lifted from a screen without MMC5 banks carries -1 and takes the current
            // background bank here.
            nt.exBank[i] = (uint8_t)(c.bank < 0 ? s.bgBank : c.bank);
            if (opt.movePalettesToo) nt.exPalette[i] = c.palette & 3;
        } else if (opt.movePalettesToo) {
            // One palette per 2x2 area: the last cell written into an area decides.
            nt.attributes[(y / 2) * 16 + x / 2] = c.palette & 3;
        }
    }
    ++doc.revision;
    sel.mask = landed;
    sel.offsetX = sel.offsetY = 0;
    sel.pasted = false;
    sel.cells.clear();
    return true;
}

// The document was not changed by the lift, so dropping the list is enough to put a block back,
// and the mask still marks its source. A paste has no source cells, hence its mask is emptied.
void ntSelCancel(NtSel& sel) {
    if (!sel.floating) return;
    sel.dragging = sel.floating = false;
    if (sel.pasted) sel.mask.assign(kCells, 0);
    sel.pasted = false;
    sel.offsetX = sel.offsetY = 0;
    sel.cells.clear();
}

bool ntSelDelete(NtSel& sel, Document& doc, const NtSelOptions& opt) {
    if (sel.floating) {
        // Read before the cancel. A floating copy or paste is dropped with no edit, while a
        // floating move returns to its source cells, which are then cleared there.
        const bool copy = sel.copying;
        ntSelCancel(sel);
        if (copy) return false;
    }
    if (!sel.has()) return false;
    doc.editContext = "Clear tiles";
    doc.beginEdit(EditNametable);
    for (int i = 0; i < kCells; ++i)
        if (sel.mask[i]) doc.state.nametable.tiles[i] = opt.fillTile;
    ++doc.revision;
    return true;
}

void ntSelNudge(NtSel& sel, const DocState& s, const NtSelOptions& opt, int dx, int dy) {
    if (!sel.floating) ntSelLift(sel, s, false);
    if (!sel.floating) return;
    // Two cells per key press keep the block aligned to the 2x2 palette areas. The offset is
    // relative, so an even step preserves alignment from the lift onwards.
    const int step = opt.movePalettesToo && opt.moveBy16 && !s.mmc5 ? 2 : 1;
    sel.offsetX += dx * step;
    sel.offsetY += dy * step;
}

// The float is placed rather than lost. Emptying the mask must come second, since the commit fills
// it with the landed cells.
void ntSelClear(NtSel& sel, Document& doc, const NtSelOptions& opt) {
    ntSelCommit(sel, doc, opt);
    sel.mask.clear();
}

void ntSelAll(NtSel& sel, Document& doc, const NtSelOptions& opt) {
    ntSelCommit(sel, doc, opt);
    sel.mask.assign(kCells, 1);
}

// ---------------------------------------------------------------------------------------
// Clipboard

std::string ntSelCopy(const NtSel& sel, const DocState& s, std::vector<NtSelCell>& clip) {
    clip.clear();
    if (sel.floating) {
        // A paste shows the block where it was shown when copied.
        for (NtSelCell c : sel.cells) {
            c.x += sel.offsetX;
            c.y += sel.offsetY;
            clip.push_back(c);
        }
    } else if (sel.mask.size() == (size_t)kCells) {
        const Nametable& nt = s.nametable;
        for (int i = 0; i < kCells; ++i)
            if (sel.mask[i])
                clip.push_back({i % 32, i / 32, nt.tiles[i], (uint8_t)ntCellPalette(nt, i), ntCellBank(nt, i)});
    }
    return std::to_string(clip.size()) + " tiles copied.";
}

std::string ntSelPaste(NtSel& sel, Document& doc, const NtSelOptions& opt, const std::vector<NtSelCell>& clip) {
    if (clip.empty()) return {};
    // Places any earlier float first; otherwise its cells would be overwritten by the clipboard
    // and lost.
    ntSelCommit(sel, doc, opt);
    sel.cells = clip;
    sel.mask.assign(kCells, 0);
    for (const NtSelCell& c : clip)
        if (onScreen(c.x, c.y)) sel.mask[c.y * 32 + c.x] = 1;
    // Marking a paste as a copy keeps the commit from vacating cells at the paste's starting
    // position.
    sel.pasted = sel.floating = sel.copying = true;
    sel.dragging = false;
    ++sel.generation;
    sel.offsetX = sel.offsetY = 0;
    sel.liftScreen = doc.state.curScreen;
    sel.liftItem = doc.state.curScreenItem;
    return std::to_string(clip.size()) + " tiles pasted: drag them, or use the arrow keys. Enter places them.";
}

// ---------------------------------------------------------------------------------------
// Gestures

std::vector<uint8_t> ntSelWandCells(const Nametable& nt, int x, int y) {
    std::vector<uint8_t> g(kCells, 0);
    if (!onScreen(x, y)) return g;
    const uint8_t tile = nt.tiles[y * 32 + x];
    // The tile number was read beforehand and the fill marks g, not the screen. Palettes and banks
    // play no part in the match.
    raster::flood4(
        32, 30, x, y, [&](int cx, int cy) { return nt.tiles[cy * 32 + cx] == tile; },
        [&](int cx, int cy) { g[cy * 32 + cx] = 1; });
    return g;
}

void ntSelPress(NtSel& sel, Document& doc, const NtSelOptions& opt, int tool, int cellX, int cellY, float px,
                float py, bool shift, bool ctrl, bool alt) {
    sizeMask(sel);
    if (!onScreen(cellX, cellY)) return;
    int mode = 0;
    if (ctrl) mode = shift ? 1 : 2;
    else if (shift) mode = 1;
    else if (sel.inside(cellX, cellY)) {
        if (!sel.floating) ntSelLift(sel, doc.state, alt);
        // Remembers the grab point without the offset. Clicking cell 10 at offset 3 stores 7, so
        // hovering cell 12 later gives offset 5 and the block does not jump.
        sel.grabX = cellX - sel.offsetX;
        sel.grabY = cellY - sel.offsetY;
        sel.dragging = true;
        return;
    }
    // Must precede the gesture: add and subtract work on the mask the commit leaves behind, and
    // the wand reads the tiles after placement.
    ntSelCommit(sel, doc, opt);
    sel.combineMode = mode;
    sel.selecting = true;
    sel.startX = cellX;
    sel.startY = cellY;
    sel.lassoPoints = {{std::clamp(px, 0.0f, 32.0f), std::clamp(py, 0.0f, 30.0f)}};
    if (tool == kToolSelWand) {
        combine(sel, ntSelWandCells(doc.state.nametable, cellX, cellY));
        sel.selecting = false;
    }
}

void ntSelGestureFrame(NtSel& sel, int tool, int cx, int cy, float px, float py, bool held,
                       bool ended, std::vector<uint8_t>& shown) {
    shown.assign(kCells, 0);
    if (!sel.selecting) return;
    cx = std::clamp(cx, 0, 31);
    cy = std::clamp(cy, 0, 29);
    px = std::clamp(px, 0.0f, 32.0f);
    py = std::clamp(py, 0.0f, 30.0f);
    if (tool == kToolSelLasso) {
        if (held && !sel.lassoPoints.empty()) {
            const auto& last = sel.lassoPoints.back();
            // Points closer than a quarter cell, or 2 pixels, to the last one are skipped, so a
            // resting pointer does not grow the list.
            if (std::hypot(px - last[0], py - last[1]) > 0.25f) sel.lassoPoints.push_back({px, py});
        }
        // Fewer than three points enclose no area, so a plain click with the lasso selects its
        // start cell.
        if (sel.lassoPoints.size() < 3) {
            shown[sel.startY * 32 + sel.startX] = 1;
        } else {
            for (int i = 0; i < kCells; ++i)
                shown[i] = inLasso(sel.lassoPoints, i % 32 + 0.5f, i / 32 + 0.5f) ? 1 : 0;
        }
    } else {
        const int x0 = std::min(sel.startX, cx), x1 = std::max(sel.startX, cx);
        const int y0 = std::min(sel.startY, cy), y1 = std::max(sel.startY, cy);
        // Radii and centre are measured over whole cells and tested at cell centres. A 4x4 box has
        // radius 2, so its corner gives 0.75² + 0.75² = 1.125 and is left out; a 3x3 box keeps its
        // corners at about 0.89.
        const float rx = (x1 - x0 + 1) / 2.0f, ry = (y1 - y0 + 1) / 2.0f;
        const float mx = (x0 + x1 + 1) / 2.0f, my = (y0 + y1 + 1) / 2.0f;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                if (tool == kToolSelEllipse) {
                    const float ex = (x + 0.5f - mx) / rx, ey = (y + 0.5f - my) / ry;
                    if (ex * ex + ey * ey > 1.0f) continue;
                }
                shown[y * 32 + x] = 1;
            }
    }
    if (ended) {
        combine(sel, shown);
        sel.selecting = false;
    }
}

void ntSelDragFrame(NtSel& sel, const NtSelOptions& opt, bool documentMmc5, int cellX, int cellY, bool held,
                    bool ended) {
    if (!sel.dragging) return;
    if (held) {
        int ox = cellX - sel.grabX, oy = cellY - sel.grabY;
        // Whole attribute areas, so moved palettes stay with their tiles.
        if (opt.movePalettesToo && opt.moveBy16 && !documentMmc5) {
            // Floor rounds towards negative infinity, so -1 becomes -2 and -3 becomes -4. Integer
            // division would turn -1 into 0 and make the steps uneven around the origin.
            ox = 2 * (int)std::floor(ox / 2.0);
            oy = 2 * (int)std::floor(oy / 2.0);
        }
        sel.offsetX = ox;
        sel.offsetY = oy;
    }
    if (ended) sel.dragging = false;
}

// ---------------------------------------------------------------------------------------
// Readouts and the float picture

std::string ntSelStatusInfo(const NtSel& sel, int cellX, int cellY) {
    char buf[160];
    if (sel.floating)
        std::snprintf(buf, sizeof buf, "Tile %d,%d  -  %s %d tiles by %d,%d (Enter places, Esc puts back)", cellX,
                      cellY, sel.copying ? "copying" : "moving", (int)sel.cells.size(), sel.offsetX, sel.offsetY);
    else
        std::snprintf(buf, sizeof buf, "Tile %d,%d  -  %d tiles selected (drag inside to move, Alt+drag copies)",
                      cellX, cellY, sel.count());
    return buf;
}

bool ntSelBounds(const NtSel& sel, int& minX, int& minY, int& maxX, int& maxY) {
    // Sentinels that any selected cell replaces. With none selected they are left in the outputs,
    // so callers must check the result before using the box.
    minX = minY = 1 << 30;
    maxX = maxY = -1;
    for (size_t i = 0; i < sel.mask.size() && i < (size_t)kCells; ++i) {
        if (!sel.mask[i]) continue;
        const int x = (int)i % 32, y = (int)i / 32;
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    return maxX >= 0;
}

std::string ntSelTileEditorStatus(int w, int h) {
    std::string s = "Tile Editor: " + std::to_string(std::min(w, 16)) + "\xC3\x97" + std::to_string(std::min(h, 16)) +
                    " tiles of the nametable";
    // The literals are split after \x97 because a hex escape would otherwise swallow the digits
    // 16.
    if (w > 16 || h > 16) s += " (the first 16\xC3\x97" "16; the Tile Editor shows up to 16\xC3\x97" "16)";
    return s + ". Edits change those tiles everywhere they're used.";
}

void ntSelFloatPicture(const NtSel& sel, const DocState& s, const NtSelOptions& opt, std::vector<uint32_t>& out) {
    out.assign(256 * 240, 0);
    if (!sel.floating) return;
    const Nametable& nt = s.nametable;
    const long long banks = s.chr.banks;
    const long long base = (long long)std::clamp(s.bgBank, 0, s.chr.banks - 1) * 256;
    const PaletteColours colours(s.palettes);
    auto draw = [&](long long tile, int palette, int cx, int cy) {
        drawTile(s.chr.composite[(size_t)tile], colours.c[palette & 7], out.data() + (size_t)cy * 8 * 256 + cx * 8, 256);
    };
    // Vacated cells are drawn first so that the block covers them where source and destination
    // overlap.
    if (!sel.copying && liftedHere(sel, s))
        for (const NtSelCell& c : sel.cells)
            if (onScreen(c.x, c.y)) draw(base + opt.fillTile, ntCellPalette(nt, c.y * 32 + c.x), c.x, c.y);
    for (const NtSelCell& c : sel.cells) {
        const int x = c.x + sel.offsetX, y = c.y + sel.offsetY;
        if (!onScreen(x, y)) continue;
        long long tile = (c.bank < 0 ? base : (long long)c.bank * 256) + c.tile;
        // A bank beyond the loaded CHR falls back to the current one: with 2 banks, bank 2 tile 5
        // is 517, past the limit of 512, and becomes base + 5.
        if (tile >= banks * 256) tile = base + c.tile;
        draw(tile, opt.movePalettesToo ? c.palette & 3 : ntCellPalette(nt, y * 32 + x), x, y);
    }
}

}  // namespace nes
