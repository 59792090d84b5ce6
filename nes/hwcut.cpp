/*
 * Turns one frame of a layered sprite into 8-pixel-wide pieces, visible layers from the highest
 * index down. Frames marked hand-placed go through handCut, which copies the user's pieces and
 * counts the opaque pixels they miss. Other frames go through autoCutFrame, which reduces each
 * layer to row masks, tries every vertical strip offset and keeps the cheapest layout. Both paths
 * build pieces with makePiece and end in finish, which needs the complete piece list to work out
 * the busiest row.
 */
#include "nes/hwcut.h"

#include <algorithm>

namespace nes {

namespace {

int pieceHeight(bool tall) { return tall ? 16 : 8; }

bool validFrame(const Sprite& s, int frame) { return frame >= 0 && frame < (int)s.frames.size(); }

// A layer's pixel buffer on a frame, or nullptr when the frame lacks it (a damaged document).
const std::vector<uint8_t>* layerPixels(const Sprite& s, int frame, int layer) {
    const SpriteFrame& f = s.frames[(size_t)frame];
    if (layer < 0 || layer >= (int)f.pixels.size()) return nullptr;
    const std::vector<uint8_t>& buf = f.pixels[(size_t)layer];
    // The size check here is what lets pixelAt index the buffer after testing only x and y.
    return buf.size() >= (size_t)s.width * (size_t)s.height ? &buf : nullptr;
}

// Gives 0, the transparent value, for a null buffer or a position off the canvas, so pieces may
// hang over any edge.
uint8_t pixelAt(const Sprite& s, const std::vector<uint8_t>* buf, int x, int y) {
    if (!buf || x < 0 || y < 0 || x >= s.width || y >= s.height) return 0;
    return (*buf)[(size_t)y * (size_t)s.width + (size_t)x] & 3;
}

// Rows from h on keep their zero default, so an 8-row piece leaves rows 8-15 blank.
HwPiece makePiece(const Sprite& s, const std::vector<uint8_t>* buf, int layer, int x, int y, int h) {
    HwPiece p;
    p.x = x;
    p.y = y;
    p.layer = layer;
    p.palette = s.layers[(size_t)layer].palette & 3;
    p.behind = s.layers[(size_t)layer].behindBg ? 1 : 0;
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < 8; ++c) p.pixels[r][c] = pixelAt(s, buf, x + c, y + r);
    return p;
}

// Pieces covering each canvas row, for pieces given by their top rows.
template <class TopOf, class Range>
std::vector<int> rowCountsOf(const Range& items, TopOf top, int height, int h) {
    std::vector<int> rows((size_t)std::max(height, 0), 0);
    // Clipping to the canvas: a piece with top -3 and h 8 adds to rows 0-4 only.
    for (const auto& item : items)
        for (int r = std::max(top(item), 0); r < std::min(height, top(item) + h); ++r) ++rows[(size_t)r];
    return rows;
}

template <class TopOf, class Range>
int busiestRowOf(const Range& items, TopOf top, int height, int h) {
    const std::vector<int> rows = rowCountsOf(items, top, height, h);
    return rows.empty() ? 0 : *std::max_element(rows.begin(), rows.end());
}

int pieceTop(const HwPiece& p) { return p.y; }

// Opaque columns of each canvas row of one layer, as a 128-bit mask.
struct RowMask {
    // Column x is bit x & 63 of word x >> 6, so column 70 is bit 6 of bits[1].
    uint64_t bits[2] = {0, 0};
    bool any() const { return bits[0] | bits[1]; }
    bool test(int x) const { return x >= 0 && x < 128 && ((bits[x >> 6] >> (x & 63)) & 1); }
    void operator|=(const RowMask& o) { bits[0] |= o.bits[0], bits[1] |= o.bits[1]; }
};

std::vector<RowMask> rowMasks(const Sprite& s, const std::vector<uint8_t>* buf) {
    std::vector<RowMask> rows((size_t)s.height);
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width && x < 128; ++x)
            if (pixelAt(s, buf, x, y)) rows[(size_t)y].bits[x >> 6] |= 1ull << (x & 63);
    return rows;
}

struct Place {
    int x, y;
};

// Where the pieces go for one strip layout (strips start at rows phase, phase + h, ...): each strip
// walks its occupied columns and starts a piece at the first one it meets.
std::vector<Place> placesAtPhase(const Sprite& s, const std::vector<RowMask>& rows, int phase, int h) {
    std::vector<Place> places;
    // With phase -3, h 8 and height 16 the strips start at -3, 5 and 13; the first and last are
    // clipped to the canvas.
    for (int y0 = phase; y0 < s.height; y0 += h) {
        RowMask occupied;
        for (int r = std::max(y0, 0); r < std::min(y0 + h, s.height); ++r) occupied |= rows[(size_t)r];
        if (!occupied.any()) continue;
        for (int x = 0; x < s.width;) {
            if (!occupied.test(x)) {
                ++x;
                continue;
            }
            places.push_back({x, y0});
            // The new piece covers x to x + 7. With columns 2, 9 and 10 occupied, the piece at 2
            // takes 9 as well and a second starts at 10.
            x += 8;
        }
    }
    return places;
}

void finish(FrameCut& cut, const Sprite& s, bool tall) {
    cut.maxPerLine = busiestRowOf(cut.pieces, pieceTop, s.height, pieceHeight(tall));
}

FrameCut handCut(const Sprite& s, int frame, bool tall) {
    const int h = pieceHeight(tall);
    const SpriteFrame& f = s.frames[(size_t)frame];
    const size_t area = (size_t)s.width * (size_t)s.height;
    // Coverage is kept per layer, since a piece shows only its own layer's pixels and cannot cover
    // those of another.
    std::vector<std::vector<uint8_t>> covered(s.layers.size(), std::vector<uint8_t>(area, 0));
    FrameCut cut;
    for (int layer = (int)s.layers.size() - 1; layer >= 0; --layer) {
        if (!s.layers[(size_t)layer].visible) continue;
        const std::vector<uint8_t>* buf = layerPixels(s, frame, layer);
        for (size_t i = 0; i < f.handPieces.size(); ++i) {
            const HandPiece& hp = f.handPieces[i];
            if (hp.layer != layer) continue;
            HwPiece p = makePiece(s, buf, layer, hp.x, hp.y, h);
            // The hand piece's own flag replaces the layer's setting that makePiece filled in.
            p.behind = hp.behind ? 1 : 0;
            p.handIndex = (int)i;
            for (int r = 0; r < h; ++r)
                for (int c = 0; c < 8; ++c) {
                    const int x = hp.x + c, y = hp.y + r;
                    if (x >= 0 && y >= 0 && x < s.width && y < s.height)
                        covered[(size_t)layer][(size_t)y * (size_t)s.width + (size_t)x] = 1;
                }
            cut.pieces.push_back(p);
        }
    }
    for (int layer = 0; layer < (int)s.layers.size(); ++layer) {
        if (!s.layers[(size_t)layer].visible) continue;
        const std::vector<uint8_t>* buf = layerPixels(s, frame, layer);
        // A layer without a usable buffer adds nothing to uncovered, though its hand pieces were
        // still added above, with blank pixels.
        if (!buf) continue;
        for (size_t i = 0; i < area; ++i)
            if (((*buf)[i] & 3) && !covered[(size_t)layer][i]) ++cut.uncovered;
    }
    finish(cut, s, tall);
    return cut;
}

}  // namespace

FrameCut autoCutFrame(const Sprite& s, int frame, bool tall) {
    FrameCut cut;
    // The size must be positive before rowMasks casts the height to size_t for its vector.
    if (!validFrame(s, frame) || s.width <= 0 || s.height <= 0) return cut;
    const int h = pieceHeight(tall);
    for (int layer = (int)s.layers.size() - 1; layer >= 0; --layer) {
        if (!s.layers[(size_t)layer].visible) continue;
        const std::vector<uint8_t>* buf = layerPixels(s, frame, layer);
        if (!buf) continue;
        const std::vector<RowMask> rows = rowMasks(s, buf);
        auto top = [](const Place& p) { return p.y; };
        std::vector<Place> best = placesAtPhase(s, rows, 0, h);
        int bestBusiest = busiestRowOf(best, top, s.height, h);
        // Offsets stop at -(h - 1), because -h would put the strips back on the rows of phase 0.
        for (int phase = -1; phase > -h; --phase) {
            std::vector<Place> places = placesAtPhase(s, rows, phase, h);
            if (places.size() > best.size()) continue;
            const int busiest = busiestRowOf(places, top, s.height, h);
            // Fewer pieces wins first, then a lower busiest row within this layer. A full tie
            // keeps the earlier layout, so phase 0 is preferred.
            if (places.size() < best.size() || busiest < bestBusiest) {
                best = std::move(places);
                bestBusiest = busiest;
            }
        }
        for (const Place& p : best) cut.pieces.push_back(makePiece(s, buf, layer, p.x, p.y, h));
    }
    finish(cut, s, tall);
    return cut;
}

FrameCut cutFrame(const Sprite& s, int frame, bool tall) {
    // handCut does not check the index itself, so this must come before either path.
    if (!validFrame(s, frame)) return FrameCut();
    return s.frames[(size_t)frame].handPlaced ? handCut(s, frame, tall) : autoCutFrame(s, frame, tall);
}

// Pieces do not store their height, so tall must be the value the cut was made with.
std::vector<int> scanlineCounts(const FrameCut& cut, int height, bool tall) {
    return rowCountsOf(cut.pieces, pieceTop, height, pieceHeight(tall));
}

}  // namespace nes
