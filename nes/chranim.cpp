/*
 * Plays, costs and edits animations of three kinds: 0 swaps a region of tiles between pages, 1
 * copies tiles over target tiles, and 2 changes nametable cells. A tick is turned into a frame
 * number, which then picks a page or a list of values parallel to the targets. The views use that
 * to look up tiles and cells, while the write functions compare a frame's list with the previous
 * one. The edits keep durations, pages and lists in step, because a frame exists only where both
 * its duration and its content do.
 */
#include "nes/chranim.h"

#include <algorithm>
#include <limits>
#include <cstdlib>
#include <set>

#include "nes/document.h"

namespace nes {

int chrAnimFrameCount(const ChrAnim& a) {
    // Bank swaps keep their content in pages, the other kinds in sources. Taking the shorter
    // length lets callers index both lists with any frame below the count.
    const size_t other = a.kind == 0 ? a.pages.size() : a.sources.size();
    return (int)std::min(a.durations.size(), other);
}

int chrAnimFrame(const ChrAnim& a, int tick) {
    const int n = chrAnimFrameCount(a);
    if (n == 0) return -1;
    long long total = 0;
    for (int i = 0; i < n; ++i) total += std::max(1, a.durations[(size_t)i]);
    // The second modulo brings negative ticks into range. With durations 8 and 8, tick -1 becomes
    // 15 and tick 20 becomes 4.
    long long t = ((long long)tick % total + total) % total;
    for (int i = 0; i < n; ++i) {
        // Subtracts durations until the remainder goes negative: for 8 and 8, tick 9 leaves 1,
        // then -7, so frame 1 plays.
        t -= std::max(1, a.durations[(size_t)i]);
        if (t < 0) return i;
    }
    return n - 1;
}

int chrAnimTile(const DocState& s, int bank, int tile, int tick) {
    const long long limit = (long long)std::max(0, s.chr.banks) * 256;
    for (const ChrAnim& a : s.chrAnims) {
        long long result = -1;
        if (a.kind == 0) {
            if (tile < a.regionStart || tile >= (long long)a.regionStart + a.regionSize) continue;
            const int f = chrAnimFrame(a, tick);
            if (f < 0) continue;
            // Pages count in units of the region size over the whole CHR. For a 64-tile region at
            // 0xC0 on page 7, tile 0xC5 gives 5 + 448 = 453, which is tile 0xC5 of bank 1.
            result = (long long)tile - a.regionStart + (long long)a.regionSize * a.pages[(size_t)f];
        } else if (a.kind == 1) {
            auto it = std::find(a.targets.begin(), a.targets.end(), tile);
            if (it == a.targets.end()) continue;
            const int f = chrAnimFrame(a, tick);
            const size_t j = (size_t)(it - a.targets.begin());
            if (f < 0 || j >= a.sources[(size_t)f].size()) continue;
            result = a.sources[(size_t)f][j];
        } else {
            continue;
        }
        // A result outside the CHR, such as a source of -1, does not end the search; a later
        // animation can still supply the tile.
        if (result >= 0 && result < limit) return (int)result;
    }
    // Summed wide: a bank number read from a damaged project must not overflow.
    const long long plain = (long long)bank * 256 + tile;
    return (int)std::clamp<long long>(plain, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
}

const Nametable& chrAnimScreen(const DocState& s, const ChrAnim& a) {
    // The live nametable is returned for the current screen, not its slot in the list.
    // chrAnimCells compares addresses, so it depends on this choice.
    if (a.screen == s.curScreen || a.screen < 0 || a.screen >= (int)s.screens.size()) return s.nametable;
    return s.screens[(size_t)a.screen];
}

bool chrAnimCells(const DocState& s, const Nametable& nt, int tick, std::vector<int>& tiles,
                  std::vector<int>& palettes) {
    bool found = false;
    for (const ChrAnim& a : s.chrAnims) {
        if (a.kind != 2 || a.targets.empty() || &chrAnimScreen(s, a) != &nt) continue;
        const int f = chrAnimFrame(a, tick);
        if (f < 0) continue;
        // The lists are filled once, at the first animation that has a frame. Later animations
        // write over earlier ones where they share a cell.
        if (!found) {
            tiles.assign(Nametable::kTiles, -1);
            palettes.assign(Nametable::kTiles, -1);
            found = true;
        }
        const std::vector<int>& values = a.sources[(size_t)f];
        const size_t n = std::min(a.targets.size(), values.size());
        for (size_t i = 0; i < n; ++i) {
            const int v = values[i], c = a.targets[i];
            if (v < 0 || c < 0 || c >= Nametable::kTiles) continue;
            // The low byte is the tile and the part above it is the palette plus one: 0x2A5 means
            // tile 0xA5 with palette 1, while 0xA5 alone leaves the palette as drawn.
            tiles[(size_t)c] = v & 0xFF;
            if (v < 256) continue;
            const int p = (v >> 8) - 1;
            if (nt.mmc5) {
                palettes[(size_t)c] = p;
                continue;
            }
            // Without per-tile palettes the attribute covers the 2x2 cells of its 16x16 area.
            const int x = (c % 32) & ~1, y = (c / 32) & ~1;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) palettes[(size_t)((y + dy) * 32 + x + dx)] = p;
        }
    }
    return found;
}

// ---------------------------------------------------------------------------------------------
// Vblank writes
// ---------------------------------------------------------------------------------------------

namespace {

// Value of target i in a frame's list: -1 where the list is too short.
int valueAt(const std::vector<int>& list, size_t i) { return i < list.size() ? list[i] : -1; }

// Whether target i of the animation names something the game can write.
bool targetInRange(const ChrAnim& a, size_t i) {
    // Tile copies target a pattern tile and are limited to 256; cells are limited by the
    // nametable.
    const int t = a.targets[i];
    return t >= 0 && t < (a.kind == 1 ? 256 : Nametable::kTiles);
}

// The palette part of a cells value: -1 for as drawn or none.
int palettePart(int v) { return v < 0 ? -1 : (v >> 8) - 1; }

// The attribute byte that holds a cell's palette (0-63).
int attrIndex(int cell) { return (cell % 32) / 4 + (cell / 128) * 8; }

}  // namespace

// Tile writes are counted directly, while palette writes are gathered in a set, so that cells
// sharing an attribute byte cost one write between them. Cells 0 and 3 share byte 0; cell 4 falls
// in byte 1.
int chrAnimWrites(const DocState& s, const ChrAnim& a, int frame) {
    const int n = chrAnimFrameCount(a);
    if (a.kind == 0 || frame < 0 || frame >= n || a.targets.empty()) return 0;
    const bool mmc5 = chrAnimScreen(s, a).mmc5 != 0;
    auto key = [&](int cell) { return mmc5 ? cell + 1000 : attrIndex(cell); };
    std::set<int> keys;
    int count = 0;
    const std::vector<int>& cur = a.sources[(size_t)frame];
    if (n == 1) {
        for (size_t i = 0; i < a.targets.size(); ++i) {
            const int v = valueAt(cur, i);
            if (v == -2 || !targetInRange(a, i)) continue;
            ++count;
            if (a.kind == 2 && v >= 256) keys.insert(key(a.targets[i]));
        }
        return count + (int)keys.size();
    }
    // The cycle wraps, so frame 0 is compared with the last frame.
    const std::vector<int>& old = a.sources[(size_t)((frame + n - 1) % n)];
    for (size_t i = 0; i < a.targets.size(); ++i) {
        if ((i >= cur.size() && i >= old.size()) || !targetInRange(a, i)) continue;
        const int c = valueAt(cur, i), o = valueAt(old, i);
        if (c == o) continue;
        if (a.kind == 1) {
            ++count;
            continue;
        }
        // Negative values need their own test: -1 masks to 0xFF and would look the same as tile
        // 255.
        if ((c & 0xFF) != (o & 0xFF) || c < 0 || o < 0) ++count;
        if (c < 0 && o < 0) continue;
        // Going from 0x1A5 to -1 also counts, since the drawn palette has to be put back.
        if (palettePart(c) != palettePart(o)) keys.insert(key(a.targets[i]));
    }
    return count + (int)keys.size();
}

std::vector<std::pair<int, int>> animFrameWrites(const DocState& s, const ChrAnim& a, int frame) {
    std::vector<std::pair<int, int>> out;
    const int n = chrAnimFrameCount(a);
    if (a.kind == 0 || frame < 0 || frame >= n || a.targets.empty()) return out;
    // A tile copy with a negative source restores the target's own tile from the background bank;
    // the clamp keeps that bank inside the CHR.
    const int base = std::clamp(s.bgBank, 0, std::max(0, s.chr.banks - 1)) * 256;
    const Nametable& nt = chrAnimScreen(s, a);
    const std::vector<int>& cur = a.sources[(size_t)frame];
    const std::vector<int>& old = a.sources[(size_t)((frame + n - 1) % n)];
    std::set<int> attrs;
    for (size_t i = 0; i < a.targets.size(); ++i) {
        if (!targetInRange(a, i)) continue;
        const int t = a.targets[i];
        const int c = valueAt(cur, i);
        if (n == 1) {
            if (c == -2) continue;
            if (a.kind == 1) {
                out.emplace_back(t, c < 0 ? t + base : c);
            } else {
                out.emplace_back(0x2000 + t, c < 0 ? nt.tiles[t] : c & 0xFF);
                // Attribute bytes are just noted here and built after the loop, when each can be
                // packed once from all its targets.
                if (c >= 256 && !nt.mmc5) attrs.insert(attrIndex(t));
            }
            continue;
        }
        if (i >= cur.size() && i >= old.size()) continue;
        const int o = valueAt(old, i);
        if (c == o) continue;
        if (a.kind == 1) {
            out.emplace_back(t, c < 0 ? t + base : c);
            continue;
        }
        if (c < 0 && o < 0) continue;
        // A negative value stands for the tile drawn on the screen. If the cell is drawn as 0x24
        // and goes from 0x130 to -1, 0x24 is written back.
        const int newTile = c < 0 ? nt.tiles[t] : c & 0xFF, oldTile = o < 0 ? nt.tiles[t] : o & 0xFF;
        if (newTile != oldTile) out.emplace_back(0x2000 + t, newTile);
        if (palettePart(c) != palettePart(o) && !nt.mmc5) attrs.insert(attrIndex(t));
    }
    // Each attribute byte packs four 16x16 areas: this frame's palette where one of its targets
    // sets one (the last in target order), else the area's drawn palette.
    for (int k : attrs) {
        const int q = k % 8, r = k / 8;
        int value = 0;
        for (int part = 0; part < 4; ++part) {
            // Bit 0 of the part selects the right half and bit 1 the lower half of the byte's
            // 32x32 pixel block.
            const int ax = 2 * q + (part & 1), ay = 2 * r + (part >> 1);
            // The screen has 15 rows of areas, so the lower half of the last attribute row has no
            // data and packs as 0.
            int p = ay < 15 ? nt.attributes[ay * 16 + ax] & 3 : 0;
            // Goes through all targets, not just the changed ones: the byte is written whole, so
            // an unchanged animated neighbour must keep its palette too.
            for (size_t i = 0; i < std::min(a.targets.size(), cur.size()); ++i) {
                const int cell = a.targets[i];
                if (cur[i] < 256 || cell < 0 || cell >= Nametable::kTiles) continue;
                if ((cell % 32) / 2 == ax && (cell / 32) / 2 == ay) p = ((cur[i] >> 8) - 1) & 3;
            }
            // Two bits per area, top left lowest: palettes 1, 0, 2 and 3 give 1 + 0 + 32 + 192 =
            // 0xE1.
            value |= p << (2 * part);
        }
        out.emplace_back(0x23C0 + k, value);
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Edits
// ---------------------------------------------------------------------------------------------

int addChrAnim(DocState& s) {
    const int bank = s.bgBank;
    ChrAnim a;
    a.name = "Anim " + std::to_string(s.chrAnims.size() + 1);
    a.kind = 0;
    a.regionStart = 0xC0;
    a.regionSize = 64;
    a.durations = {8, 8};
    // Four 64-tile pages make a bank, so page bank * 4 + 3 is its tiles 0xC0-0xFF. With bank 0 of
    // two banks the pages are 3 and 7; with a single bank both are 3.
    a.pages = {bank * 4 + 3, std::min(bank * 4 + 7, s.chr.banks * 4 - 1)};
    a.screen = 0;
    a.frameLimit = 8;
    s.chrAnims.push_back(std::move(a));
    return (int)s.chrAnims.size() - 1;
}

// The durations decide the frame count and the content is fitted to them. Content of the kind
// being left is not cleared, so switching back finds it again.
void setChrAnimKind(ChrAnim& a, int kind, int liveScreen) {
    a.kind = std::clamp(kind, 0, 2);
    if (a.durations.empty()) a.durations = {8};
    const size_t n = a.durations.size();
    if (a.kind == 0) {
        const int last = a.pages.empty() ? 0 : a.pages.back();
        a.pages.resize(n, last);
        return;
    }
    a.sources.resize(n);
    for (std::vector<int>& list : a.sources) list.resize(a.targets.size(), -1);
    // Only a record without targets takes the live screen; one that already has cells keeps the
    // screen they were chosen on.
    if (a.kind == 2 && a.targets.empty()) {
        a.screen = liveScreen;
        a.frameLimit = std::max(a.frameLimit, 32);
    }
}

void setChrAnimRegionSize(ChrAnim& a, int size) {
    if (size != 64 && size != 128 && size != 256) return;
    const int old = a.regionSize > 0 ? a.regionSize : 64;
    // Going from 64 to 128 tiles turns page 3 into 3 * 64 / 128 = 1, which still contains the old
    // tiles. The product is made wide to avoid overflow.
    for (int& p : a.pages) p = (int)((long long)p * old / size);
    a.regionSize = size;
    // Integer division drops the remainder: a start of 0xC0 becomes 0x80 at size 128 and 0 at size
    // 256.
    a.regionStart = std::max(0, a.regionStart) / size * size;
}

void addChrAnimFrame(ChrAnim& a, int lastPage) {
    const int duration = a.durations.empty() ? 8 : a.durations.back();
    if (a.kind == 0) {
        const int size = a.regionSize > 0 ? a.regionSize : 64;
        // Evens the pages up with the durations first, so that the new page and the new duration
        // land at the same index.
        a.pages.resize(a.durations.size(), a.pages.empty() ? 0 : a.pages.back());
        // One bank is 256 / size pages: 4 for a 64-tile region, 1 for a full bank.
        a.pages.push_back(a.pages.empty() ? 0 : std::min(a.pages.back() + 256 / size, lastPage));
    } else {
        a.sources.resize(a.durations.size());
        a.sources.push_back(a.sources.empty() ? std::vector<int>(a.targets.size(), -1) : a.sources.back());
    }
    a.durations.push_back(duration);
}

bool deleteChrAnimFrame(ChrAnim& a, int frame) {
    if (chrAnimFrameCount(a) < 2 || frame < 0 || frame >= chrAnimFrameCount(a)) return false;
    // The count is the shorter of the two lists, so a frame that passed the check exists in both.
    if (a.kind == 0) a.pages.erase(a.pages.begin() + frame);
    else a.sources.erase(a.sources.begin() + frame);
    a.durations.erase(a.durations.begin() + frame);
    return true;
}

bool setChrAnimTarget(ChrAnim& a, int target, bool add) {
    auto it = std::find(a.targets.begin(), a.targets.end(), target);
    if (add) {
        if (it != a.targets.end()) return false;
        a.targets.push_back(target);
        // Lists and targets are matched by position, so the new target needs an entry in every
        // frame; -1 leaves it as drawn.
        for (std::vector<int>& list : a.sources) list.resize(a.targets.size(), -1);
        return true;
    }
    if (it == a.targets.end()) return false;
    const size_t at = (size_t)(it - a.targets.begin());
    a.targets.erase(it);
    for (std::vector<int>& list : a.sources)
        if (at < list.size()) list.erase(list.begin() + (std::ptrdiff_t)at);
    // Removing the same position from each list keeps the later values with their own targets.
    return true;
}

// ---------------------------------------------------------------------------------------------
// Scrolling tiles
// ---------------------------------------------------------------------------------------------

int makeScrollingTiles(DocState& s, int bank, int tile, int width, int height, int dx, int dy, int framesPerStep,
                       std::string& error) {
    Chr& chr = s.chr;
    // The old count is kept because chr.banks grows below, and the frames start right after the
    // old banks.
    const int banks = chr.banks;
    const int row = (tile & 0xFF) / 16, column = (tile & 0xFF) % 16;
    if (width < 1 || height < 1 || column + width > 16 || row + height > 16) {
        error = "The block has to fit in the tileset without wrapping.";
        return -1;
    }
    // Equal results mean both are zero or both are set; past this test exactly one direction is
    // left, so the step is not zero.
    if ((dx == 0) == (dy == 0)) {
        error = "Pick one direction (left, right, up or down).";
        return -1;
    }
    const int lastRow = row + height - 1;
    int size = 256, first = 0;
    // Picks the smallest aligned region that holds all the block's rows: row 3 alone fits in 64
    // tiles, rows 3-4 need 128, and rows 7-8 need all 256.
    if (row / 4 == lastRow / 4) {
        size = 64;
        first = 64 * (row / 4);
    } else if (row / 8 == lastRow / 8) {
        size = 128;
        first = 128 * (row / 8);
    }
    const int length = dx != 0 ? width * 8 : height * 8;
    const int step = std::abs(dx != 0 ? dx : dy);
    // Without an even division the last frame would not lead back into the first, and the loop
    // would jump.
    if (length % step != 0) {
        error = "The step has to divide the block's size in pixels (" + std::to_string(length) + ").";
        return -1;
    }
    const int frames = length / step;
    // Rounded up to whole banks. A block 16 pixels long with a step of 2 has 8 frames; at 64 tiles
    // each that is 512 tiles, or 2 banks.
    const int needed = (frames * size + 255) / 256;
    if (banks + needed > Chr::kMaxBanks) {
        error = "Not enough room: this needs " + std::to_string(needed) + " more banks (" + std::to_string(frames) +
                " frames of " + std::to_string(size) + " tiles); the CHR can have " + std::to_string(Chr::kMaxBanks) + ".";
        return -1;
    }
    // The first change to the state, made after all the checks so that a refusal leaves it
    // untouched.
    chr.setBanks(banks + needed);
    const int src = std::clamp(bank, 0, banks - 1) * 256 + first;
    const int w = width * 8, h = height * 8;
    // Pixel (x, y) of the block lives in tile `blockTile` of a region copy starting at `at`.
    auto pixelRef = [&](Layer& l, int at, int x, int y) -> uint8_t& {
        // Tile number relative to the region: with row 5, column 2 and first 64, pixel (9, 0) is
        // in tile 80 + 2 + 1 - 64 = 19.
        const int t = (row + y / 8) * 16 + column + x / 8 - first;
        return l.tiles[(size_t)(at + t)].pixels[(y % 8) * 8 + x % 8];
    };
    for (int i = 0; i < frames; ++i) {
        const int dest = banks * 256 + i * size;
        // Copies the whole region, because the bank swap replaces all of it and tiles around the
        // block must look unchanged.
        for (int k = 0; k < size; ++k) chr.copyTile(src + k, dest + k);
        for (Layer& l : chr.layers)
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    // Reads from the untouched source each time, so shifts do not add up. With dx
                    // = 1 and a width of 16, frame 1 takes x = 0 from x = 15, which moves the art
                    // right; adding w fixes the negative remainder.
                    const int sx = (((x - i * dx) % w) + w) % w, sy = (((y - i * dy) % h) + h) % h;
                    pixelRef(l, dest, x, y) = pixelRef(l, src, sx, sy);
                }
    }
    // The shifted pixels went straight into the layers, so the composite still shows the plain
    // copies until this call.
    chr.recompositeAll();
    ChrAnim a;
    a.name = "Scrolling " + std::to_string(s.chrAnims.size() + 1);
    a.kind = 0;
    a.regionStart = first;
    a.regionSize = size;
    for (int i = 0; i < frames; ++i) {
        // The first new page follows all the old ones: 2 old banks at size 64 give page 8. The old
        // banks always divide evenly, as the size is 64, 128 or 256.
        a.pages.push_back(banks * 256 / size + i);
        a.durations.push_back(std::clamp(framesPerStep, 1, 255));
    }
    s.chrAnims.push_back(std::move(a));
    return (int)s.chrAnims.size() - 1;
}

}  // namespace nes
