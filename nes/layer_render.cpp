// Rendering one nametable layer on one screen. Items on the 8-pixel grid whose tiles the screen's
// bank holds become whole tiles; everything else becomes pixels the bake turns into tiles later.
// Terrain paths and terrain fills only mark cells of their set's grid; after every path the grids
// turn into pieces that join the terrain already on the screen and its neighbours.
#include "nes/layer_render.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "nes/document.h"
#include "nes/layer_objects.h"
#include "nes/layer_paths.h"
#include "nes/ntlayer_model.h"
#include "nes/raster.h"
#include "nes/terrain.h"

namespace nes {

bool LayerOut::any() const {
    // Palettes alone don't count: a layer that has set palettes but placed no tile and no pixel is
    // empty.
    for (int t : tiles)
        if (t >= 0) return true;
    for (uint8_t p : pixels)
        if (p) return true;
    return false;
}

namespace {

using raster::Pt;

using DPt = PolyPt;

// a / b rounded down, b > 0: in integers, as the quotient of the two as doubles would round.
int floorDiv(int a, int b) {
    // Division in C++ truncates toward zero, so a negative quotient with a remainder is one too
    // high: -1 / 8 gives 0, corrected to -1.
    const int q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}
// The remainder that goes with floorDiv, in 0 to m - 1 for negative a too: -1 modulo 30 is 29.
int pmod(int a, int m) { return ((a % m) + m) % m; }

// Step lengths indexed by whether x and y change: 0, 1, 1 and the square root of 2. Taking them
// from hypot gives the same doubles as the general branch in stroke.
const double kStep[2][2] = {{std::hypot(0.0, 0.0), std::hypot(0.0, 1.0)}, {std::hypot(1.0, 0.0), std::hypot(1.0, 1.0)}};

// Draws the items of one layer into a LayerOut. Later items overwrite earlier ones, a whole tile
// blanks the pixels of its cell, and pixels drawn afterwards lie over the tile. Terrain is held
// back: paths only mark the grids, and resolveTerrains turns the marks into tiles once all paths
// are in.
struct OutBuilder {
    // One terrain set's cells over the screen, with a border one cell wide on each side so that
    // the eight neighbours of a visible cell can be read without a range check.
    struct TGrid {
        int cellTiles = 1;
        int width = 32, height = 30;
        // In `cells`, 0 is unmarked, 1 marked without a palette, and 2 to 5 marked with palette 0
        // to 3. `solid` flags cells on the solid side of a path.
        std::vector<uint8_t> cells, solid;
        // The piece slot a path insists on for the cell, -1 when the choice is left to the
        // neighbours.
        std::vector<int8_t> forced;
        std::vector<int8_t> bg;  // background terrain test per cell: -1 not yet asked, else 0 or 1

        // Sizes round up, so a cell may hang over the edge: four-tile cells give 8 rows, 32 tiles
        // for a screen of 30. Writers therefore check each tile's position again.
        TGrid(int n) : cellTiles(n), width((32 + n - 1) / n), height((30 + n - 1) / n) {
            const size_t size = (size_t)(width + 2) * (height + 2);
            cells.assign(size, 0);
            solid.assign(size, 0);
            forced.assign(size, -1);
            bg.assign(size, -1);
        }
        bool contains(int cx, int cy) const { return cx >= -1 && cx <= width && cy >= -1 && cy <= height; }
        // Valid only where contains() is true. With one-tile cells a row has 34 entries, so cell
        // (0, 0) is at index 35 and (-1, -1) at 0.
        size_t at(int cx, int cy) const { return (size_t)(cy + 1) * (width + 2) + cx + 1; }
    };

    const DocState* doc = nullptr;
    const Nametable* nt = nullptr;
    int bank = 0;
    LayerOut* out = nullptr;
    // -1 when the layer is rendered on its own; bgTile then looks no further than this screen. The
    // origin is the screen's first tile on the map.
    int screen = -1;
    int originCol = 0, originRow = 0;
    std::map<int, TGrid> grids;
    std::vector<int>* tilesRead = nullptr;  // tiles whose pixels the picture copies, when asked
    std::vector<uint32_t>* sources = nullptr;  // per pixel: where its value came from, when asked

    // To be called whenever a whole tile blanks a cell's pixels. A source left behind would be
    // reported as copied, and a later refresh would paint that pixel over the tile.
    void cleared(int cx, int cy) {
        if (sources)
            for (int j = 0; j < 8; ++j) std::fill_n(&(*sources)[(size_t)(cy * 8 + j) * 256 + cx * 8], 8, 0u);
    }

    int tileCount() const { return doc->chr.banks * 256; }

    void setPalette(int cell, int palette) {
        // A negative palette leaves the cell as it was, so an item without a palette keeps what is
        // already there.
        if (palette >= 0) out->palettes[(size_t)cell] = (int8_t)(palette & 3);
    }

    // One tile's 64 pixels at a pixel position, colour 0 included; each cell a pixel lands in
    // takes the palette.
    void tilePixels(int x, int y, int id, bool flipH, bool flipV, int palette) {
        // Leaves early when no pixel can land on the screen; a tile that overlaps the edge is
        // clipped pixel by pixel below.
        if (id < 0 || id >= tileCount() || x <= -8 || x > 255 || y <= -8 || y > 239) return;
        const Tile& t = doc->chr.composite[(size_t)id];
        // Skips just an immediate repeat, which is cheap; rawLayerOutput sorts the list and
        // removes the other duplicates at the end.
        if (tilesRead && (tilesRead->empty() || tilesRead->back() != id)) tilesRead->push_back(id);
        for (int j = 0; j < 8; ++j)
            for (int i = 0; i < 8; ++i) {
                const int px = x + i, py = y + j;
                if (px < 0 || px > 255 || py < 0 || py > 239) continue;
                const int sx = flipH ? 7 - i : i, sy = flipV ? 7 - j : j;
                // The plus 1 keeps the tile's colour 0 apart from an empty pixel: it is stored as
                // 1 and covers what lies beneath.
                out->pixels[(size_t)py * 256 + px] = (uint8_t)(t.pixels[sy * 8 + sx] + 1);
                // Pixel 10 of tile 5 is recorded as 6 * 64 + 10 = 394. Counting tiles from 1
                // leaves 0 to mean that no tile was copied.
                if (sources) (*sources)[(size_t)py * 256 + px] = (uint32_t)(id + 1) << 6 | (uint32_t)(sy * 8 + sx);
                setPalette((py / 8) * 32 + px / 8, palette);
            }
    }

    void tile(int cx, int cy, int id, int palette, bool flipH, bool flipV) {
        if (cx < 0 || cx > 31 || cy < 0 || cy > 29 || id < 0 || id >= tileCount()) return;
        const int cell = cy * 32 + cx;
        // Background cells have no flip bits, and without mmc5 a cell can only name a tile of the
        // screen's bank. Anything else is copied as pixels.
        if ((id / 256 == bank || doc->mmc5) && !flipH && !flipV) {
            out->tiles[(size_t)cell] = id;
            for (int j = 0; j < 8; ++j) std::fill_n(&out->pixels[(size_t)(cy * 8 + j) * 256 + cx * 8], 8, (uint8_t)0);
            cleared(cx, cy);
        } else {
            // Passes no palette, since the cell's palette is set once below for either branch.
            tilePixels(cx * 8, cy * 8, id, flipH, flipV, -1);
        }
        setPalette(cell, palette);
    }

    void metatile(int x, int y, int index, bool flipH, bool flipV, int palette) {
        if (index < 0 || index >= (int)doc->metatiles.size()) return;
        const Metatile& m = doc->metatiles[(size_t)index];
        const int n = doc->metatileSize == 4 ? 4 : 2;
        const bool onGrid = x % 8 == 0 && y % 8 == 0;
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c) {
                const int id = bank * 256 + m.tiles[r * n + c];
                // Without a palette of its own the item takes the metatile's: one for a 2 x 2
                // metatile, one per quarter for a 4 x 4. Tile row 3, column 2 reads entry 2 + 1 =
                // 3.
                const int pal = palette != -1 ? palette : n == 4 ? m.palettes[(r & ~1) + c / 2] : m.palettes[0];
                // The target position is mirrored while tile and palette are still read at (r, c),
                // so each quarter's palette moves along with its tiles.
                const int col = flipH ? n - 1 - c : c, row = flipV ? n - 1 - r : r;
                if (onGrid) tile(floorDiv(x, 8) + col, floorDiv(y, 8) + row, id, pal, flipH, flipV);
                else tilePixels(x + 8 * col, y + 8 * row, id, flipH, flipV, pal & 3);
            }
    }

    // Each sprite frame's topmost visible pixels (value + 1, 0 transparent), worked out once a
    // render: brushes repeat the same frame many times.
    std::map<std::pair<int, int>, std::vector<uint8_t>> frameTops;

    // The reference stays good as more frames are added, because a std::map doesn't move its
    // entries.
    const std::vector<uint8_t>& frameTop(const Sprite& sp, int index, int frame) {
        auto it = frameTops.find({index, frame});
        if (it != frameTops.end()) return it->second;
        std::vector<uint8_t> top((size_t)sp.width * sp.height, 0);
        const SpriteFrame& f = sp.frames[(size_t)frame];
        for (int y = 0; y < sp.height; ++y)
            for (int x = 0; x < sp.width; ++x) {
                const int layer = sp.topLayerAt(frame, x, y);
                const size_t at = (size_t)y * sp.width + x;
                if (layer >= 0) top[at] = (uint8_t)(f.pixels[(size_t)layer][at] + 1);
            }
        return frameTops.emplace(std::make_pair(index, frame), std::move(top)).first->second;
    }

    void sprite(int x, int y, int index, int frame, int palette, bool flipH, bool flipV) {
        if (index < 0 || index >= (int)doc->sprites.size()) return;
        const Sprite& sp = doc->sprites[(size_t)index];
        if (sp.frames.empty() || sp.height < 1) return;
        // A frame number past the end shows the last frame, a negative one the first.
        frame = std::clamp(frame, 0, (int)sp.frames.size() - 1);
        if (sp.width < 1) return;
        const std::vector<uint8_t>& top = frameTop(sp, index, frame);
        // Only the part on the screen: repeated brushes of neighbours' paths mostly lie off it.
        const int i0 = std::max(0, -y), i1 = std::min(sp.height, 240 - y);
        const int j0 = std::max(0, -x), j1 = std::min(sp.width, 256 - x);
        for (int i = i0; i < i1; ++i) {
            const int ty = y + i;
            const int sy = flipV ? sp.height - 1 - i : i;
            const uint8_t* row = &top[(size_t)sy * sp.width];
            for (int j = j0; j < j1; ++j) {
                const uint8_t v = row[flipH ? sp.width - 1 - j : j];
                if (!v) continue;
                const int tx = x + j;
                out->pixels[(size_t)ty * 256 + tx] = v;
                // The value now comes from a sprite, so the record of a tile pixel drawn here
                // earlier has to go.
                if (sources) (*sources)[(size_t)ty * 256 + tx] = 0;
                if (palette != -1) setPalette((ty / 8) * 32 + tx / 8, palette);
            }
        }
    }

    // A block of the bank's 16 x 16 tile sheet starting at `first`, wrapping within the sheet.
    static int sheetTile(int first, int r, int c) {
        // Row and column wrap separately and the bank stays: tile 271 is the last one in the first
        // row of bank 1, so the next column is 256, not 272.
        const int t = pmod(first, 256);
        return floorDiv(first, 256) * 256 + ((t / 16 + r) % 16) * 16 + (t % 16 + c) % 16;
    }

    // All paths and fills of one set share a grid, which is what lets them join into one piece of
    // terrain. The grid is made at first use; an unknown set gives null, and the caller draws
    // nothing.
    TGrid* grid(int set) {
        if (set < 0 || set >= (int)doc->terrainSets.size()) return nullptr;
        auto it = grids.find(set);
        if (it == grids.end())
            it = grids.emplace(set, TGrid(terrainCellTiles(*doc, doc->terrainSets[(size_t)set]))).first;
        return &it->second;
    }

    // Even-odd test of each cell centre. The centres of one grid row share their crossings: each
    // edge adds its crossing to the few rows it spans, and a centre is inside when an odd number
    // of its row's crossings lie to its right.
    static std::vector<uint8_t> insideCells(const std::vector<DPt>& poly, const TGrid& g) {
        std::vector<uint8_t> mask(g.cells.size(), 0);
        const size_t k = poly.size();
        if (k < 3) return mask;
        const int rows = g.height + 2;
        const double S = g.cellTiles * 8;
        std::vector<std::vector<double>> xs((size_t)rows);
        for (size_t j = 0; j < k; ++j) {
            const DPt& a = poly[j];
            const DPt& b = poly[(j + k - 1) % k];
            // A horizontal edge never crosses a row's centre line at one point, and the division
            // below would be by zero.
            if (a.y == b.y) continue;
            const double lo = std::min(a.y, b.y), hi = std::max(a.y, b.y);
            // The range is one row wider than needed at each end to absorb rounding; the exact
            // test in the loop decides. Clamping it to the grid keeps edges far off the screen
            // cheap.
            const int from = std::max(-1, (int)std::floor(lo / S - 0.5) - 1);
            const int to = std::min(g.height, (int)std::ceil(hi / S - 0.5) + 1);
            for (int cy = from; cy <= to; ++cy) {
                const double py = (cy + 0.5) * S;
                // The half-open comparison counts a vertex lying on a centre line for one of its
                // edges only. With 8-pixel cells, an edge from y 3 to y 20 crosses the centres at
                // 4 and 12 but not the one at 20.
                if ((py < a.y) != (py < b.y)) xs[(size_t)(cy + 1)].push_back(a.x + (py - a.y) * (b.x - a.x) / (b.y - a.y));
            }
        }
        for (int cy = -1; cy <= g.height; ++cy) {
            std::vector<double>& row = xs[(size_t)(cy + 1)];
            if (row.empty()) continue;
            std::sort(row.begin(), row.end());
            for (int cx = -1; cx <= g.width; ++cx) {
                const double px = (cx + 0.5) * S;
                // With crossings at 10 and 50, a centre at 20 has one to its right and is inside;
                // centres at 4 and 60 have two and none and are outside.
                const size_t right = (size_t)(row.end() - std::upper_bound(row.begin(), row.end(), px));
                mask[g.at(cx, cy)] = (uint8_t)(right & 1);
            }
        }
        return mask;
    }

    // `pts` is pathPoints(p): each path is rasterised once a render.
    void fill(const NtPath& p, const std::vector<Pt>& pts) {
        if (!p.closed || p.fillKind == 0 || p.points.size() < 3) return;
        const std::vector<DPt> poly = pathPolygon(pts);
        // A palette above 3 stands for no palette, and the item then sets none or takes the one of
        // its metatile.
        const int pal = p.fillPalette > 3 ? -1 : p.fillPalette;
        if (p.fillKind == 1) {
            TGrid* g = grid(p.fillTerrain);
            if (!g) return;
            // The mask has the grid's own layout, border included, so it can be copied index by
            // index. Marking the border lets the fill connect to what lies across the screen's
            // edge.
            const std::vector<uint8_t> in = insideCells(poly, *g);
            for (size_t i = 0; i < in.size(); ++i)
                if (in[i]) g->cells[i] = (uint8_t)(pal >= 0 ? pal + 2 : 1);
            return;
        }
        if (p.fillKind != 2 && p.fillKind != 3) return;
        // A throwaway grid of single tiles, used just for its shape when testing tile centres.
        const TGrid cellsGrid(1);
        const std::vector<uint8_t> in = insideCells(poly, cellsGrid);
        const bool metatileFill = p.fillKind == 3;
        if (metatileFill && (p.fillMetatile < 0 || p.fillMetatile >= (int)doc->metatiles.size())) return;
        const int n = doc->metatileSize == 4 ? 4 : 2;
        for (int row = 0; row < 30; ++row)
            for (int col = 0; col < 32; ++col) {
                if (!in[cellsGrid.at(col, row)]) continue;
                // The pattern follows the map, so a fill runs on across screens without a seam.
                const int C = col + originCol, R = row + originRow;
                if (!metatileFill) {
                    // At least 1, since pmod divides by these.
                    const int w = std::max(1, p.fillWidth), h = std::max(1, p.fillHeight);
                    tile(col, row, sheetTile(p.fillTile, pmod(R, h), pmod(C, w)), pal, false, false);
                } else {
                    const Metatile& m = doc->metatiles[(size_t)p.fillMetatile];
                    const int r = pmod(R, n), c = pmod(C, n);
                    const int quad = n == 4 ? m.palettes[(r & ~1) + c / 2] : m.palettes[0];
                    tile(col, row, bank * 256 + m.tiles[r * n + c], pal >= 0 ? pal : quad, false, false);
                }
            }
    }

    void stroke(const NtPath& p, const std::vector<Pt>& pts) {
        if (pts.empty()) return;
        if (p.brush == 0) {
            terrainPath(p, pts);
            return;
        }
        // s is the brush's width, used to centre it on the line and as the spacing when the path
        // sets none; a is the offset from the line up to the brush's top.
        int s = 8, a = -4;
        if (p.brush == 1) {
            s = doc->metatileSize == 4 ? 32 : 16;
            a = -s / 2;
        } else if (p.brush == 2) {
            s = p.brushWidth * 8;
            a = -((p.brushHeight * 8) / 2);
        } else if (p.brush == 3 && p.brushIndex >= 0 && p.brushIndex < (int)doc->sprites.size()) {
            s = doc->sprites[(size_t)p.brushIndex].width;
            a = -(doc->sprites[(size_t)p.brushIndex].height / 2);
        }
        // The outer max covers a brush of width 0, which would otherwise never move the mark on.
        const int spacing = std::max(1, p.spacing < 1 ? s : p.spacing);
        const int pal = p.palette > 3 ? -1 : p.palette;
        double travelled = 0, mark = 0;
        int k = 0;
        for (size_t i = 0; i < pts.size(); ++i) {
            if (i > 0) {
                // Neighbouring raster pixels are nearly always one step apart: the two lengths of
                // such a step are taken once.
                const int dx = pts[i].x - pts[i - 1].x, dy = pts[i].y - pts[i - 1].y;
                travelled += dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1 ? kStep[dx != 0][dy != 0]
                                                                      : std::hypot(double(dx), double(dy));
            }
            // `mark` is the distance at which the next stamp is due, starting at 0 so the first
            // pixel gets one. The small slack absorbs rounding in the summed diagonal steps, which
            // could otherwise delay a stamp by a pixel.
            if (mark > travelled + 0.000001) continue;
            mark += spacing;
            int x = pts[i].x - s / 2, y = pts[i].y + a;
            // Tile and metatile brushes snap to the nearest tile position so they can become whole
            // tiles; sprites keep their exact pixel place.
            if (p.brush != 3) {
                x = (int)std::round(x / 8.0) * 8;
                y = (int)std::round(y / 8.0) * 8;
            }
            // The flip depends on just the seed and the stamp's number, so rendering again repeats
            // it. With seed 0, stamps 0 and 1 give 185 and 240 and flip, while stamp 2 gives 39
            // and doesn't.
            const unsigned bits = ((p.seed * 177u) % 256u) ^ (((unsigned)k * 55u + 185u) % 256u);
            const bool flip = p.randomFlips && (bits & 0x80);
            ++k;
            if (p.brush == 1) {
                metatile(x, y, p.brushMetatile, flip, false, pal);
            } else if (p.brush == 2) {
                if (p.brushWidth <= 0 || p.brushHeight <= 0) continue;
                for (int r = 0; r < p.brushHeight; ++r)
                    for (int c = 0; c < p.brushWidth; ++c) {
                        // A flipped block mirrors the columns as well as each tile; the flipped
                        // tiles then end up as pixels.
                        const int col = flip ? p.brushWidth - 1 - c : c;
                        tile(floorDiv(x, 8) + col, floorDiv(y, 8) + r, sheetTile(p.brushTile, r, c), pal, flip, false);
                    }
            } else if (p.brush == 3) {
                sprite(x, y, p.brushIndex, p.brushFrame, pal, flip, false);
            }
        }
    }

    // Works in three steps: the path's pixels become a chain of cells, each diagonal run in the
    // chain gets slope pieces or square corners, and the result is marked in the set's grid at the
    // path's width. Nothing is drawn here.
    void terrainPath(const NtPath& p, const std::vector<Pt>& points) {
        TGrid* gp = grid(p.terrain);
        if (!gp) return;
        TGrid& g = *gp;
        const TerrainSet& set = doc->terrainSets[(size_t)p.terrain];
        const int s = g.cellTiles * 8;
        // The ground band reaches six cells deep. It tells which side of a slope is solid and
        // later tells the piece choice which empty neighbours are ground.
        const std::vector<uint8_t> solid = insideCells(pathSolidRegion(p, points, 6.0 * s), g);
        // The chain may run far off the screen, so the range check has to come before the lookup.
        auto solidAt = [&](int cx, int cy) { return g.contains(cx, cy) && solid[g.at(cx, cy)]; };

        std::vector<Pt> cells;
        for (const Pt& q : points) {
            const Pt c{floorDiv(q.x, s), floorDiv(q.y, s)};
            if (!cells.empty() && cells.back() == c) continue;
            // A staircase of single steps becomes a clean diagonal.
            if (cells.size() >= 2) {
                const Pt& b = cells[cells.size() - 2];
                // (0, 0), (1, 0), (1, 1) becomes (0, 0), (1, 1): the middle cell is dropped once
                // the next one turns out to be diagonal to the one before it.
                if (std::abs(c.x - b.x) == 1 && std::abs(c.y - b.y) == 1) cells.pop_back();
            }
            cells.push_back(c);
        }

        std::vector<int> forced(cells.size(), -1);
        std::vector<Pt> corners;
        std::vector<std::pair<Pt, int>> fills;
        size_t i = 0;
        while (i + 1 < cells.size()) {
            const int dx = cells[i + 1].x - cells[i].x, dy = cells[i + 1].y - cells[i].y;
            // Only diagonal steps need help; cells that touch by an edge already join.
            if (std::abs(dx) != 1 || std::abs(dy) != 1) {
                ++i;
                continue;
            }
            size_t b = i + 1;
            while (b + 1 < cells.size() && cells[b + 1].x - cells[b].x == dx && cells[b + 1].y - cells[b].y == dy) ++b;
            // The run's middle cell speaks for the whole run, as the ends may already touch ground
            // of the next stretch.
            const Pt m = cells[(i + b) / 2];
            const bool below = solidAt(m.x, m.y + 1), above = solidAt(m.x, m.y - 1);
            // Two diagonal steps, so three cells, are the least for a slope; a single step gets a
            // corner.
            const bool longRun = b - i >= 2;
            int d = -1;
            // y points down, so dx * dy == -1 means the line rises to the right. Solid below picks
            // 25 when rising and 27 when falling; solid above picks 26 and 28.
            if (below && !above && longRun) d = dx * dy == -1 ? 25 : 27;
            else if (above && !below && longRun) d = dx * dy == -1 ? 26 : 28;
            // No clear solid side, too short a run or a set without that slope: a corner cell per
            // step turns the diagonal into a staircase whose cells touch by their edges.
            if (d < 0 || terrainSlot(set, d) < 0) {
                for (size_t j = i; j < b; ++j) {
                    const Pt c1 = cells[j], c2 = cells[j + 1];
                    // For the step (4, 4) to (5, 5) the candidates are (4, 5) and (5, 4). The
                    // first is taken when it alone is solid, so the added cell thickens the ground
                    // side.
                    corners.push_back(solidAt(c1.x, c2.y) && !solidAt(c2.x, c1.y) ? Pt{c1.x, c2.y} : Pt{c2.x, c1.y});
                }
            } else {
                for (size_t j = i; j <= b; ++j) forced[j] = d;
                // The slope's companion piece is four slots further on. It fills the cell beside
                // each step on the solid side, the lower of the two for ground and the upper for a
                // ceiling.
                if (terrainSlot(set, d + 4) >= 0)
                    for (size_t j = i; j < b; ++j) {
                        const Pt c1 = cells[j], c2 = cells[j + 1];
                        const bool solidBelow = d == 25 || d == 27;
                        Pt f;
                        if (solidBelow) f = c1.y < c2.y ? Pt{c1.x, c2.y} : Pt{c2.x, c1.y};
                        else f = c1.y < c2.y ? Pt{c2.x, c1.y} : Pt{c1.x, c2.y};
                        fills.push_back({f, d + 4});
                    }
            }
            // The run's last cell is looked at again, because the next run may start there.
            i = b;
        }

        // An even width reaches one cell further right and down: width 2 covers offsets 0 to 1,
        // width 3 covers -1 to 1, width 4 covers -1 to 2.
        const int n = std::max(1, p.widthCells), h = (n - 1) / 2;
        const uint8_t value = (uint8_t)(p.palette > 3 ? 1 : p.palette + 2);
        auto markSquare = [&](Pt c, int slot) {
            for (int oy = -h; oy <= n - 1 - h; ++oy)
                for (int ox = -h; ox <= n - 1 - h; ++ox) {
                    if (!g.contains(c.x + ox, c.y + oy)) continue;
                    const size_t at = g.at(c.x + ox, c.y + oy);
                    g.cells[at] = value;
                    // Without a slot the cell keeps a slot forced earlier, so corners and plain
                    // cells don't wipe out slopes.
                    if (slot >= 0) g.forced[at] = (int8_t)slot;
                }
        };
        for (size_t j = 0; j < cells.size(); ++j) markSquare(cells[j], forced[j]);
        for (const Pt& c : corners) markSquare(c, -1);
        // Last, so that where wide squares overlap, the companion pieces win over the slots of the
        // line itself.
        for (const auto& f : fills) markSquare(f.first, f.second);
        for (size_t j = 0; j < solid.size(); ++j)
            if (solid[j]) g.solid[j] = 1;
    }

    // The background's tile byte at a tile position: this screen, then the neighbouring map
    // screens; -1 where there is none.
    int bgTile(int tx, int ty) const {
        // This screen is read from `nt`, the nametable being rendered on, and not through the
        // document.
        if (tx >= 0 && tx < 32 && ty >= 0 && ty < 30) return nt->tiles[ty * 32 + tx];
        if (screen < 0) return -1;
        const int W = std::max(1, doc->mapWidth), H = std::max(1, doc->mapHeight);
        // Tile -1 on a screen in map column 1 gives column 1 - 1 = 0 and, through pmod, tile
        // column 31 there.
        const int mc = originCol / 32 + floorDiv(tx, 32), mr = originRow / 30 + floorDiv(ty, 30);
        if (mc < 0 || mc >= W || mr < 0 || mr >= H) return -1;
        return screenAt(*doc, mr * W + mc).tiles[pmod(ty, 30) * 32 + pmod(tx, 32)];
    }

    void resolveTerrains() {
        const std::function<int(int, int)> tileAt = [this](int tx, int ty) { return bgTile(tx, ty); };
        for (auto& entry : grids) {
            // Named, not a structured binding: the lambdas below capture it.
            auto& g = entry.second;
            const TerrainSet& set = doc->terrainSets[(size_t)entry.first];
            const int n = g.cellTiles;
            auto bg = [&](int cx, int cy) -> bool {
                int8_t& memo = g.bg[g.at(cx, cy)];
                // Neighbouring cells ask about the same background cell again and again, so each
                // answer is kept in the grid.
                if (memo < 0) {
                    bool anyTile = false;
                    for (int j = 0; j < n && !anyTile; ++j)
                        for (int i = 0; i < n && !anyTile; ++i) anyTile = bgTile(cx * n + i, cy * n + j) >= 0;
                    // A cell with no tile at all lies off the map, or on a screen rendered alone;
                    // there the set itself says whether terrain carries on past the edge.
                    memo = anyTile ? terrainCellIs(*doc, set, bank, tileAt, cx, cy) : set.edgeConnects != 0;
                }
                return memo != 0;
            };
            for (int cy = 0; cy < g.height; ++cy)
                for (int cx = 0; cx < g.width; ++cx) {
                    const uint8_t v = g.cells[g.at(cx, cy)];
                    // An unmarked cell is touched only when it has a marked neighbour and already
                    // shows this terrain: its edge must be redrawn to join the new cells.
                    if (v == 0) {
                        bool near = false;
                        for (int j = -1; j <= 1 && !near; ++j)
                            for (int i = -1; i <= 1 && !near; ++i)
                                near = (i || j) && g.cells[g.at(cx + i, cy + j)] != 0;
                        if (!near || !bg(cx, cy)) continue;
                    }
                    TerrainHood hood;
                    for (int j = -1; j <= 1; ++j)
                        for (int i = -1; i <= 1; ++i) {
                            const size_t at = g.at(cx + i, cy + j);
                            const int k = (j + 1) * 3 + i + 1;
                            hood.terrain[k] = g.cells[at] != 0 || bg(cx + i, cy + j);
                            // Solid ground counts just where there is no terrain, marked or in the
                            // background.
                            hood.solid[k] = g.solid[at] && g.cells[at] == 0 && !bg(cx + i, cy + j);
                        }
                    hood.forced = g.forced[g.at(cx, cy)];
                    const int slot = terrainPick(set, hood);
                    // No fitting piece leaves the cell as it is; the same goes for a slot that
                    // terrainPiece can't supply.
                    if (slot < 0) continue;
                    uint8_t tiles[16];
                    int8_t pals[16];
                    if (!terrainPiece(*doc, set, slot, bank, tiles, pals)) continue;
                    // A neighbour whose piece is already on the screen is left out, so the layer
                    // doesn't claim cells it wouldn't change.
                    if (v == 0) {
                        bool same = true;
                        for (int ty = 0; ty < n && same; ++ty)
                            for (int tx = 0; tx < n && same; ++tx) {
                                const int col = cx * n + tx, row = cy * n + ty;
                                if (col < 32 && row < 30) same = nt->tiles[row * 32 + col] == tiles[ty * n + tx];
                            }
                        if (same) continue;
                    }
                    for (int ty = 0; ty < n; ++ty)
                        for (int tx = 0; tx < n; ++tx) {
                            const int col = cx * n + tx, row = cy * n + ty;
                            // The part of a cell that hangs over the right or bottom edge is
                            // dropped.
                            if (col >= 32 || row >= 30) continue;
                            const int id = bank * 256 + tiles[ty * n + tx];
                            if (id >= tileCount()) continue;
                            const int cell = row * 32 + col;
                            // The piece is a whole tile, so pixels that fills and brushes left in
                            // the cell are wiped.
                            out->tiles[(size_t)cell] = id;
                            for (int r = 0; r < 8; ++r)
                                std::fill_n(&out->pixels[(size_t)(row * 8 + r) * 256 + col * 8], 8, (uint8_t)0);
                            cleared(col, row);
                            // The piece's own palette comes first, then the one the path marked,
                            // value 4 being palette 2. With neither, the cell's palette stays.
                            if (pals[ty * n + tx] >= 0) out->palettes[(size_t)cell] = pals[ty * n + tx];
                            else if (v >= 2) out->palettes[(size_t)cell] = (int8_t)(v - 2);
                        }
                }
        }
    }

    // Kind 0 is a sprite, 1 a metatile and 2 a block of sheet tiles; other kinds draw nothing.
    void stamp(const NtStamp& st) {
        const int pal = st.palette > 3 ? -1 : st.palette;
        if (st.kind == 1) {
            metatile(st.x, st.y, st.metatile, st.flipH, st.flipV, pal);
        } else if (st.kind == 2) {
            if (st.width <= 0 || st.height <= 0) return;
            const bool onGrid = st.x % 8 == 0 && st.y % 8 == 0;
            for (int r = 0; r < st.height; ++r)
                for (int c = 0; c < st.width; ++c) {
                    const int id = sheetTile(st.tile, r, c);
                    // Flipping mirrors the block as a whole: each tile is flipped and also moved
                    // to the mirrored place.
                    const int col = st.flipH ? st.width - 1 - c : c, row = st.flipV ? st.height - 1 - r : r;
                    if (onGrid) tile(floorDiv(st.x, 8) + col, floorDiv(st.y, 8) + row, id, pal, st.flipH, st.flipV);
                    else tilePixels(st.x + 8 * col, st.y + 8 * row, id, st.flipH, st.flipV, pal);
                }
        } else if (st.kind == 0) {
            sprite(st.x, st.y, st.index, st.frame, pal, st.flipH, st.flipV);
        }
    }
};

}  // namespace

// Passes `take` either a path or a stamp, the other pointer null, plus the shift into this
// screen's pixels. The pointers lead into the other screen's content and the shift is not yet
// applied. Screens come in index order, each with its paths before its stamps.
void forEachOverhang(const DocState& s, int layer, int screen,
                     const std::function<void(const NtPath*, const NtStamp*, int, int)>& take) {
    if (screen < 0 || screenCount(s) < 2 || layer < 0) return;
    const int W = std::max(1, s.mapWidth);
    const int col = screen % W, row = screen / W;
    for (int k = 0; k < screenCount(s); ++k) {
        // Without a stored slot the index would read the live screen a second time.
        if (k == screen || (k >= (int)s.screens.size() && k != s.curScreen)) continue;
        const NtLayerContent* other = layerContentIf(screenAt(s, k), layer);
        if (!other) continue;
        // Seen from map column 1, an item of column 2 shifts by 256: at x -10 on its own screen it
        // appears here at 246.
        const int dx = (k % W - col) * 256, dy = (k / W - row) * 240;
        for (const NtPath& p : other->paths) {
            if (p.points.empty()) continue;
            // The box of the points bounds a curve as well, since a quadratic curve stays within
            // the triangle of its anchors and control.
            int x0 = p.points[0][0], x1 = x0, y0 = p.points[0][1], y1 = y0;
            for (const auto& q : p.points) {
                x0 = std::min(x0, q[0]);
                x1 = std::max(x1, q[0]);
                y0 = std::min(y0, q[1]);
                y1 = std::max(y1, q[1]);
            }
            // The box knows nothing of the brush, so 64 pixels of slack let a path just off the
            // screen still draw its edge here.
            if (x1 + 64 + dx < 0 || y1 + 64 + dy < 0 || x0 - 64 + dx > 256 || y0 - 64 + dy > 240) continue;
            take(&p, nullptr, dx, dy);
        }
        for (const NtStamp& st : other->stamps) {
            int x0, y0, x1, y1;
            stampBox(s, st, x0, y0, x1, y1);
            // A stamp's box is its full extent, so no slack is needed; x1 and y1 are exclusive.
            if (x1 + dx <= 0 || y1 + dy <= 0 || x0 + dx > 255 || y0 + dy > 239) continue;
            take(nullptr, &st, dx, dy);
        }
    }
}

LayerOut rawLayerOutput(const DocState& s, const Nametable& nt, int bank, int layer, int screen) {
    return rawLayerOutput(s, nt, bank, layer, screen, nullptr);
}

LayerOut rawLayerOutput(const DocState& s, const Nametable& nt, int bank, int layer, int screen,
                        std::vector<int>* tilesRead, std::vector<uint64_t>* copied) {
    if (tilesRead) tilesRead->clear();
    // Where each pixel's value came from while items draw over each other: 0 elsewhere, else
    // (tile + 1) << 6 | the tile's pixel. Kept between calls: a fresh one costs its page faults.
    thread_local std::vector<uint32_t> sources;
    // One entry for each of the 256 x 240 pixels, zeroed because the buffer still holds the last
    // call's values.
    if (copied) sources.assign(61440, 0);
    LayerOut out;
    if (layer < 0 || layer >= (int)s.ntLayerDefs.size()) return out;
    static const NtLayerContent kEmpty;
    const NtLayerContent* found = layerContentIf(nt, layer);
    // A screen without content for this layer still goes through the render, since neighbours may
    // reach into it.
    const NtLayerContent& content = found ? *found : kEmpty;

    OutBuilder b;
    b.doc = &s;
    b.nt = &nt;
    // An out-of-range bank becomes the nearest valid one, and 0 when there are no banks.
    b.bank = std::clamp(bank, 0, std::max(1, s.chr.banks) - 1);
    b.out = &out;
    b.tilesRead = tilesRead;
    b.sources = copied ? &sources : nullptr;
    const int W = std::max(1, s.mapWidth);
    // The neighbours count only when the caller names a screen on a map of at least two; otherwise
    // the builder keeps screen -1 and origin 0.
    if (screen >= 0 && screenCount(s) >= 2) {
        b.screen = screen;
        b.originCol = (screen % W) * 32;
        b.originRow = (screen / W) * 30;
    }

    if (s.ntLayerDefs[(size_t)layer].kind == 2) {
        for (const NtObject& o : content.objects) {
            // Decorations are drawn into the picture; other objects are game data and go out
            // through the export.
            if (o.type < 0 || o.type >= (int)s.ntObjTypes.size() || !s.ntObjTypes[(size_t)o.type].decoration) continue;
            const int si = objTypeSprite(s, o.type);
            if (si < 0) continue;
            const Sprite& sp = s.sprites[(size_t)si];
            // The same placement as objectBox, so the drawn sprite fills the box computed there.
            const int x = o.flipped ? o.x + sp.originX - sp.width : o.x - sp.originX;
            b.sprite(x, o.y - sp.originY, si, 0, 0, o.flipped, false);
        }
        return out;
    }

    // Copies, because the neighbours' items are shifted and appended. They come after the screen's
    // own and so draw over them.
    std::vector<NtPath> paths = content.paths;
    std::vector<NtStamp> stamps = content.stamps;
    if (b.screen >= 0)
        forEachOverhang(s, layer, screen, [&](const NtPath* p, const NtStamp* st, int dx, int dy) {
            if (p) {
                NtPath moved = *p;
                for (auto& q : moved.points) {
                    q[0] += dx;
                    q[1] += dy;
                }
                paths.push_back(std::move(moved));
            } else {
                NtStamp moved = *st;
                moved.x += dx;
                moved.y += dy;
                stamps.push_back(moved);
            }
        });

    for (const NtPath& p : paths) {
        const std::vector<Pt> pts = pathPoints(p);
        // The fill goes first so that the path's own brush lies on top of it.
        b.fill(p, pts);
        b.stroke(p, pts);
    }
    // Has to wait for all paths, as a piece depends on its marked neighbours, and has to precede
    // the stamps, as it wipes the pixels of its cells.
    b.resolveTerrains();
    b.grids.clear();
    for (const NtStamp& st : stamps) b.stamp(st);
    // Hand-painted palettes come last and override what the items set; a negative entry keeps the
    // item's palette. 960 is 32 x 30 cells, and a list of another size is ignored.
    if (content.paintedPalettes.size() == 960)
        for (size_t i = 0; i < 960; ++i)
            if (content.paintedPalettes[i] >= 0) out.palettes[i] = (int8_t)(content.paintedPalettes[i] & 3);
    if (tilesRead) {
        // Leaves the tiles ascending and without repeats. Tiles placed whole are not among them,
        // since the output names those by number and copies no pixels.
        std::sort(tilesRead->begin(), tilesRead->end());
        tilesRead->erase(std::unique(tilesRead->begin(), tilesRead->end()), tilesRead->end());
    }
    if (copied) {
        copied->clear();
        // If no tile was read, no pixel can have come from one, and the scan is skipped. Otherwise
        // an entry holds the source in its upper 32 bits and the pixel's index in the lower 32.
        if (!tilesRead || !tilesRead->empty())
            for (size_t p = 0; p < sources.size(); ++p)
                if (sources[p]) copied->push_back((uint64_t)sources[p] << 32 | p);
    }
    return out;
}

// Brings a finished render up to date after tiles were edited, without drawing the layer again. It
// changes the copied pixels' colours only. `changed` must be sorted ascending, as it is searched
// by halving.
void layerPixelsFromTiles(const DocState& s, LayerOut& out, const std::vector<uint64_t>& copied,
                          const std::vector<int>& changed) {
    const int tileCount = std::min(s.chr.banks * 256, (int)s.chr.composite.size());
    for (uint64_t c : copied) {
        // Undoes the packing: bits 38 and up hold the tile plus 1, bits 32 to 37 the pixel in the
        // tile. Source 394 gives tile 5, pixel 10.
        const int id = (int)(c >> 38) - 1;
        if (id < 0 || id >= tileCount || !std::binary_search(changed.begin(), changed.end(), id)) continue;
        const size_t p = (size_t)(c & 0xFFFFFFFFu);
        // Stored plus 1 as in tilePixels, so a refreshed colour 0 still covers what is below it.
        if (p < out.pixels.size()) out.pixels[p] = (uint8_t)(s.chr.composite[(size_t)id].pixels[(c >> 32) & 63] + 1);
    }
}

}  // namespace nes
