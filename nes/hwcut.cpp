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
    return buf.size() >= (size_t)s.width * (size_t)s.height ? &buf : nullptr;
}

uint8_t pixelAt(const Sprite& s, const std::vector<uint8_t>* buf, int x, int y) {
    if (!buf || x < 0 || y < 0 || x >= s.width || y >= s.height) return 0;
    return (*buf)[(size_t)y * (size_t)s.width + (size_t)x] & 3;
}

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

std::vector<int> rowCounts(const std::vector<HwPiece>& pieces, int height, int h) {
    std::vector<int> rows((size_t)std::max(height, 0), 0);
    for (const HwPiece& p : pieces)
        for (int r = std::max(p.y, 0); r < std::min(height, p.y + h); ++r) ++rows[(size_t)r];
    return rows;
}

int busiestRow(const std::vector<HwPiece>& pieces, int height, int h) {
    const std::vector<int> rows = rowCounts(pieces, height, h);
    return rows.empty() ? 0 : *std::max_element(rows.begin(), rows.end());
}

// The pieces of one strip layout (strips start at rows phase, phase + h, ...) over one layer.
std::vector<HwPiece> cutLayerAtPhase(const Sprite& s, const std::vector<uint8_t>* buf, int layer, int phase, int h) {
    std::vector<HwPiece> pieces;
    std::vector<uint8_t> occupied((size_t)s.width);
    for (int y0 = phase; y0 < s.height; y0 += h) {
        bool any = false;
        for (int x = 0; x < s.width; ++x) {
            occupied[(size_t)x] = 0;
            for (int r = std::max(y0, 0); r < std::min(y0 + h, s.height); ++r)
                if (pixelAt(s, buf, x, r)) {
                    occupied[(size_t)x] = 1;
                    any = true;
                    break;
                }
        }
        if (!any) continue;
        for (int x = 0; x < s.width;) {
            if (!occupied[(size_t)x]) {
                ++x;
                continue;
            }
            pieces.push_back(makePiece(s, buf, layer, x, y0, h));
            x += 8;
        }
    }
    return pieces;
}

void finish(FrameCut& cut, const Sprite& s, bool tall) { cut.maxPerLine = busiestRow(cut.pieces, s.height, pieceHeight(tall)); }

FrameCut handCut(const Sprite& s, int frame, bool tall) {
    const int h = pieceHeight(tall);
    const SpriteFrame& f = s.frames[(size_t)frame];
    const size_t area = (size_t)s.width * (size_t)s.height;
    std::vector<std::vector<uint8_t>> covered(s.layers.size(), std::vector<uint8_t>(area, 0));
    FrameCut cut;
    for (int layer = (int)s.layers.size() - 1; layer >= 0; --layer) {
        if (!s.layers[(size_t)layer].visible) continue;
        const std::vector<uint8_t>* buf = layerPixels(s, frame, layer);
        for (size_t i = 0; i < f.handPieces.size(); ++i) {
            const HandPiece& hp = f.handPieces[i];
            if (hp.layer != layer) continue;
            HwPiece p = makePiece(s, buf, layer, hp.x, hp.y, h);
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
    if (!validFrame(s, frame) || s.width <= 0 || s.height <= 0) return cut;
    const int h = pieceHeight(tall);
    for (int layer = (int)s.layers.size() - 1; layer >= 0; --layer) {
        if (!s.layers[(size_t)layer].visible) continue;
        const std::vector<uint8_t>* buf = layerPixels(s, frame, layer);
        if (!buf) continue;
        std::vector<HwPiece> best = cutLayerAtPhase(s, buf, layer, 0, h);
        int bestBusiest = busiestRow(best, s.height, h);
        for (int phase = -1; phase > -h; --phase) {
            std::vector<HwPiece> pieces = cutLayerAtPhase(s, buf, layer, phase, h);
            if (pieces.size() > best.size()) continue;
            const int busiest = busiestRow(pieces, s.height, h);
            if (pieces.size() < best.size() || busiest < bestBusiest) {
                best = std::move(pieces);
                bestBusiest = busiest;
            }
        }
        cut.pieces.insert(cut.pieces.end(), best.begin(), best.end());
    }
    finish(cut, s, tall);
    return cut;
}

FrameCut cutFrame(const Sprite& s, int frame, bool tall) {
    if (!validFrame(s, frame)) return FrameCut();
    return s.frames[(size_t)frame].handPlaced ? handCut(s, frame, tall) : autoCutFrame(s, frame, tall);
}

std::vector<int> scanlineCounts(const FrameCut& cut, int height, bool tall) {
    return rowCounts(cut.pieces, height, pieceHeight(tall));
}

}  // namespace nes
