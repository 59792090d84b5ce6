/*
 * Works out which parts of the 512 x 480 nametable field appear where in the 256 x 240 picture.
 * The caller owns a camera in doubles, and scrollCameraFrame and scrollCameraDrag move it and
 * derive the scroll position from it. scrollBands then cuts the picture at the splits and gives
 * each band its scroll, and scrollPieces breaks a band into rectangles that do not cross the
 * field's edges. The split list has to be in scanline order, which addScrollSplit restores after
 * each insertion.
 */
#include "nes/scroll.h"

#include <algorithm>
#include <cmath>

namespace nes {

const char* const kSlotNames[4] = {"$2000", "$2400", "$2800", "$2C00"};
const char* const kScrollModeNames[4] = {"Fixed", "Main scroll", "Parallax", "Wavy"};
const char* const kMirroringNames[4] = {"Horizontal (scrolls up / down)", "Vertical (scrolls left / right)",
                                        "Four-screen", "Single screen"};
const char* const kMirroringStatus[4] = {"horizontal mirroring", "vertical mirroring", "four-screen",
                                         "single screen"};

namespace {

// Both are 64 times the field size, so wrapping the camera does not make the main scroll jump. A
// band at speed 0.25 also stays continuous: 32768 * 0.25 = 8192 = 16 * 512.
constexpr double kCameraWidth = 32768, kCameraHeight = 30720;  // 64 nametables each way
// Row: mirroring mode; column: quadrant; value: slot. Horizontal shows slot 0 in both top
// quadrants and slot 1 in both bottom ones.
const int kQuadrants[4][4] = {{0, 0, 1, 1}, {0, 1, 0, 1}, {0, 1, 2, 3}, {0, 0, 0, 0}};

double wrapCamera(double v, double range) {
    // fmod keeps the sign of v, so -10 becomes range - 10.
    if (v < 0) return range + std::fmod(v, range);
    if (v > range) return std::fmod(v, range);
    return v;
}

}  // namespace

// The second fmod brings negatives into range: -10 gives 502. The cast to float can round a value
// just below 512 up to 512 itself.
float wrap512(double v) { return (float)std::fmod(std::fmod(v, 512.0) + 512.0, 512.0); }

int scrollSlotCount(int mirroring) {
    static const int counts[4] = {2, 2, 4, 1};
    return counts[std::clamp(mirroring, 0, 3)];
}

int scrollQuadrantSlot(int mirroring, int quadrant) { return kQuadrants[std::clamp(mirroring, 0, 3)][quadrant & 3]; }

const char* scrollSlotLabel(int mirroring, int slot) {
    // With horizontal mirroring the second slot is the lower pair of quadrants, which starts at
    // $2800, not $2400.
    if (mirroring == 0 && slot == 1) return kSlotNames[2];
    return kSlotNames[slot & 3];
}

void scrollCameraFrame(double& camX, double& camY, float& posX, float& posY, float autoX, float autoY, double seconds) {
    // The previous call left posX equal to camX modulo 512, so a larger gap means the caller
    // changed posX; the tolerance absorbs float rounding. With camX 1000 and posX moved from 488
    // to 100, the camera restarts at 100.
    if (std::fabs(std::fmod(camX, 512.0) - posX) > 0.01) camX = posX;
    if (std::fabs(std::fmod(camY, 480.0) - posY) > 0.01) camY = posY;
    camX = wrapCamera(camX + autoX * seconds * 60, kCameraWidth);
    camY = wrapCamera(camY + autoY * seconds * 60, kCameraHeight);
    posX = (float)std::fmod(camX, 512.0);
    posY = (float)std::fmod(camY, 480.0);
}

void scrollCameraDrag(double& camX, double& camY, float& posX, float& posY, float dx, float dy, float scale) {
    camX -= dx / scale;
    camY -= dy / scale;
    // One addition is enough for a drag shorter than the whole range. Going past the upper end is
    // left to the wrap in scrollCameraFrame.
    if (camX < 0) camX += kCameraWidth;
    if (camY < 0) camY += kCameraHeight;
    posX = (float)std::fmod(camX, 512.0);
    posY = (float)std::fmod(camY, 480.0);
}

std::vector<ScrollBand> scrollBands(const std::vector<ScrollSplit>& splits, float topSpeed, double camX, float posX,
                                    float posY, int phase) {
    std::vector<ScrollBand> out;
    auto emit = [&](ScrollBand b, bool wavy) {
        if (!wavy) {
            out.push_back(b);
            return;
        }
        for (int n = b.y0; n < b.y1; n += 2) {
            ScrollBand piece = b;
            piece.y0 = n;
            piece.y1 = std::min(n + 2, b.y1);
            piece.sx = wrap512(kWave[(phase + n / 2) & 15] + b.sx);
            out.push_back(piece);
        }
    };
    if (splits.empty()) {
        out.push_back(ScrollBand{0, 240, posX, posY});
        return out;
    }
    ScrollBand cur{0, 240, wrap512(topSpeed * camX), posY};
    bool wavy = false;
    for (const ScrollSplit& sp : splits) {
        if (sp.scanline <= cur.y0) continue;
        ScrollBand done = cur;
        done.y1 = std::min(sp.scanline, 240);
        emit(done, wavy);
        if (sp.scanline >= 240) return out;
        cur.y0 = sp.scanline;
        switch (sp.mode) {
        case 0: cur.sx = sp.scrollX, cur.sy = sp.scrollY; break;
        // Uses the camera, not posX, which falls back to 0 every 512 pixels: at speed 0.5 and camX
        // 512 the band stands at 256, where posX would throw it back to 0.
        case 2: cur.sx = wrap512(sp.speed * camX + sp.scrollX), cur.sy = sp.scrollY; break;
        default: cur.sx = posX, cur.sy = posY; break;
        }
        // Set only after the band above has been emitted, because the flag belongs to `cur`.
        wavy = sp.mode == 3;
    }
    cur.y1 = 240;
    emit(cur, wavy);
    return out;
}

std::vector<ScrollPiece> scrollPieces(const ScrollBand& band) {
    std::vector<ScrollPiece> out;
    int ty = (int)std::fmod(std::fmod((double)band.sy + band.y0, 480.0) + 480.0, 480.0);
    const int sx = (int)wrap512(band.sx);
    int line = band.y0;
    while (line < band.y1) {
        const int lines = std::min(480 - ty, band.y1 - line);
        for (int col = 0, x = sx; col < 256;) {
            const int w = std::min(512 - x, 256 - col);
            out.push_back(ScrollPiece{x, ty, w, lines, col, line});
            col += w;
            x = 0;
        }
        line += lines;
        ty = 0;
    }
    return out;
}

void addScrollSplit(std::vector<ScrollSplit>& splits) {
    ScrollSplit s;
    s.scanline = splits.empty() ? 200 : std::min(splits.back().scanline + 16, 239);
    splits.push_back(s);
    // Stable, so a new split on an occupied line, as happens at 239, stays behind the older one
    // and scrollBands skips it.
    std::stable_sort(splits.begin(), splits.end(),
                     [](const ScrollSplit& a, const ScrollSplit& b) { return a.scanline < b.scanline; });
}

void parallaxPreset(DocState& state, float& autoScrollX) {
    ScrollSplit mid, low;
    mid.scanline = 80;
    mid.mode = 2;
    low.scanline = 160;
    low.mode = 1;
    state.scrollSplits = {mid, low};
    state.topBandSpeed = 0.25f;
    if (autoScrollX == 0) autoScrollX = 1;
}

}  // namespace nes
