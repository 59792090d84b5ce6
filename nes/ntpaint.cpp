/*
 * Builds a stroke as a 256 x 240 picture in NtPaintState and turns it into background tiles when
 * it ends. ntStrokeBegin resets the picture and applies the press, ntStrokeDrag extends the stroke
 * while it is active, and ntPixelCommit adds the final shape, plans the tiles and changes the
 * document if they fit. Until then the document is only read, with the stroke's pixels taking
 * precedence wherever screenPixel is used. Gradient and Contour only collect points here; their
 * colours arrive as the shape given to the commit.
 */
#include "nes/ntpaint.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "nes/document.h"
#include "nes/palette.h"

namespace nes {

using raster::Pt;

namespace {

bool onScreen(int x, int y) { return x >= 0 && x < 256 && y >= 0 && y < 240; }

// The document's pixel, ignoring any stroke.
uint8_t docPixel(const DocState& s, int x, int y) {
    // Cells run 32 to a row: pixel (100, 50) is in cell 6 * 32 + 12 = 204, at 2 * 8 + 4 = 20
    // within its tile.
    const int i = (y / 8) * 32 + x / 8;
    const Nametable& nt = s.nametable;
    // The clamp needs a CHR of at least one bank. An MMC5 cell's bank isn't clamped here; the
    // limit on the tile index below catches it: with 2 banks, bank 5 tile 3 is 1283 and reads tile
    // 511.
    const long long bank = nt.mmc5 ? nt.exBank[i] : std::clamp(s.bgBank, 0, s.chr.banks - 1);
    const long long last = (long long)s.chr.banks * 256 - 1;
    const long long tile = std::min(bank * 256 + nt.tiles[i], last);
    return s.chr.composite[(size_t)tile].pixels[(y % 8) * 8 + x % 8];
}

// The picture is empty between strokes, so the first pixel put by a commit without a started
// stroke must allocate it.
void ensureStroke(NtPaintState& st) {
    if (st.pixels.size() != (size_t)kStrokeBytes) st.pixels.assign(kStrokeBytes, 0);
}

void put(NtPaintState& st, int x, int y, uint8_t colour) {
    // Brushes, sprays and shapes may hang over the edge; what falls outside is dropped here,
    // before the index is formed.
    if (!onScreen(x, y)) return;
    ensureStroke(st);
    st.pixels[(size_t)y * 256 + x] = (uint8_t)((colour & 3) + 1);
    st.changed = true;
}

void stampBrush(NtPaintState& st, const NtBrush& b, int x, int y) {
    for (const Pt& o : b.footprint) put(st, x + o.x, y + o.y, b.colour);
}

// The pixels of the target colour a Fill or Gradient press takes: 4-connected from the press
// point, or the whole screen; in the order the fill finds them.
std::vector<Pt> gatherColour(const DocState& s, int px, int py, uint8_t target, bool contiguous) {
    // Tests the document's pixels and returns a finished list, so painting the result can't
    // disturb the search. The contiguous case starts from the press point, which the caller has
    // checked is on the screen.
    std::vector<Pt> out;
    if (!contiguous) {
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 256; ++x)
                if (docPixel(s, x, y) == target) out.push_back({x, y});
        return out;
    }
    raster::flood4(
        256, 240, px, py, [&](int x, int y) { return docPixel(s, x, y) == target; },
        [&](int x, int y) { out.push_back({x, y}); });
    return out;
}

constexpr double kTwoPi = 6.283185307179586;

// Three dots per 1/120 s held, around the mouse pixel (also when that is off the screen).
void spray(NtPaintState& st, const NtBrush& b, int px, int py, double dt, std::mt19937& rng) {
    // Time is saved up so the dot rate doesn't depend on the frame rate: dt = 0.02 gives two
    // rounds, six dots, and carries about 0.0033 s into the next frame.
    const double radius = std::max(0.5 * b.spraySize, 1.0);
    st.sprayTime += dt;
    while (st.sprayTime > 1.0 / 120) {
        st.sprayTime -= 1.0 / 120;
        for (int i = 0; i < 3; ++i) {
            const int r1 = randomDot(rng), r2 = randomDot(rng);
            // The square root spreads the dots evenly over the disc; without it they would crowd
            // at the centre. An r2 a quarter of the way up its range lands at half the radius.
            const double a = r1 / 32767.0 * kTwoPi, d = std::sqrt(r2 / 32767.0) * radius;
            put(st, px + (int)std::lround(std::cos(a) * d), py + (int)std::lround(std::sin(a) * d), b.colour);
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Reading the screen

uint8_t screenPixel(const DocState& s, const std::vector<uint8_t>& stroke, int x, int y) {
    if (!onScreen(x, y)) return 0;
    // A picture of another size, such as the empty one between strokes, is ignored and the
    // document's pixel is read.
    if (stroke.size() == (size_t)kStrokeBytes) {
        const uint8_t v = stroke[(size_t)y * 256 + x];
        if (v) return (uint8_t)((v - 1) & 3);
    }
    return docPixel(s, x, y);
}

int screenPalette(const Nametable& nt, int x, int y) {
    x = std::clamp(x, 0, 255);
    y = std::clamp(y, 0, 239);
    return ntCellPalette(nt, (y / 8) * 32 + x / 8);
}

std::string ntPixelReadout(const DocState& s, const std::vector<uint8_t>& stroke, int x, int y) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "Pixel %d,%d  color %d  tile %d,%d", x, y, screenPixel(s, stroke, x, y), x / 8,
                  y / 8);
    return buf;
}

// ---------------------------------------------------------------------------------------
// Snapping

Pt ntSnapPoint(int x, int y, int snap) {
    if (snap <= 0) return {x, y};
    // With snap 8, x = 12 goes to 16, and x = 255 rounds to 256, which the clamp brings back to
    // 255.
    const long gx = std::lround((double)x / snap) * snap, gy = std::lround((double)y / snap) * snap;
    return {(int)std::clamp<long>(gx, 0, 255), (int)std::clamp<long>(gy, 0, 239)};
}

void ntCoverSnap(Pt& a, Pt& b, int g) {
    if (g <= 0) return;
    auto axis = [g](int& va, int& vb, int size) {
        va = std::clamp(va, 0, size - 1);
        vb = std::clamp(vb, 0, size - 1);
        va -= va % g;
        vb -= vb % g;
        // With g = 8, corners 3 and 12 become 0 and 15. Equal corners at 5 become 0 and 7, a whole
        // cell, because a tie moves the second one. The min cuts a cell that runs over the edge:
        // with g = 32, y = 235 ends at 239.
        int& hi = va > vb ? va : vb;
        hi = std::min(hi + g, size) - 1;
    };
    axis(a.x, b.x, 256);
    axis(a.y, b.y, 240);
}

void smudgeChances(int strength, int& deposit, int& pickup) {
    // In whole numbers: s = k / 100, so 1.5 s < 1 is 3k < 200 and 1 - s > 0.02 is k < 98.
    const int k = std::clamp(strength, 1, 100);
    // Strength 50 gives 750 and 500. Deposit reaches 1000 from strength 67 on, while pickup never
    // falls below 20, so even the strongest smudge slowly takes on new colours.
    deposit = 3 * k < 200 ? 15 * k : 1000;
    pickup = k < 98 ? 1000 - 10 * k : 20;
}

// ---------------------------------------------------------------------------------------
// Strokes

void ntStrokeBegin(NtPaintState& st, const DocState& s, const NtBrush& b, int px, int py, double dt,
                   std::mt19937& rng) {
    st.pixels.assign(kStrokeBytes, 0);
    st.active = true;
    st.changed = false;
    st.startX = st.lastX = px;
    st.startY = st.lastY = py;
    st.region.clear();
    switch (b.tool) {
        case NtPencil: stampBrush(st, b, px, py); break;
        case NtSpray:
            // Drops time left from an earlier stroke, which would otherwise throw extra dots.
            st.sprayTime = 0;
            spray(st, b, px, py, dt, rng);
            break;
        case NtFill:
        case NtGradient: {
            if (!onScreen(px, py)) break;
            const uint8_t target = screenPixel(s, st.pixels, px, py);
            if (b.tool == NtGradient) {
                // Even onto its own colour: the ramp recolours the region whatever it holds.
                st.region = gatherColour(s, px, py, target, b.fillContiguous);
            } else if ((b.colour & 3) != target) {
                for (const Pt& p : gatherColour(s, px, py, target, b.fillContiguous)) put(st, p.x, p.y, b.colour);
            }
            break;
        }
        case NtContour: st.contour = {Pt{px, py}}; break;
        case NtSmudge:
            st.smudgeBuf.clear();
            // Positions past the edge read the nearest edge pixel, so the buffer gets one colour
            // for each footprint offset. The press only loads the brush; nothing is painted until
            // it moves.
            for (const Pt& o : b.footprint)
                st.smudgeBuf.push_back(
                    screenPixel(s, st.pixels, std::clamp(px + o.x, 0, 255), std::clamp(py + o.y, 0, 239)));
            break;
        default: break;
    }
}

void ntStrokeDrag(NtPaintState& st, const DocState& s, const NtBrush& b, int px, int py, double dt,
                  bool pressFrame, std::mt19937& rng) {
    if (!st.active) return;
    switch (b.tool) {
        case NtPencil:
            if (px == st.lastX && py == st.lastY) break;
            // Joins the last position to this one, so a fast mouse leaves no gaps between frames.
            raster::line(st.lastX, st.lastY, px, py, [&](int x, int y) { stampBrush(st, b, x, y); });
            st.lastX = px;
            st.lastY = py;
            break;
        case NtContour:
            // A mouse at rest would otherwise add the same point every frame.
            if (st.contour.empty() || st.contour.back() != Pt{px, py}) st.contour.push_back({px, py});
            break;
        case NtSmudge: {
            if (px == st.lastX && py == st.lastY) break;
            int deposit, pickup;
            smudgeChances(b.smudgeStrength, deposit, pickup);
            bool first = true;
            raster::line(st.lastX, st.lastY, px, py, [&](int x0, int y0) {
                // The line begins at the previous position, which the press or the last drag has
                // already handled; smudging it again would apply the chances twice there.
                if (first) {
                    first = false;
                    return;
                }
                // Buffer and footprint are paired by index, so a brush that changed size during
                // the stroke smudges nothing.
                if (st.smudgeBuf.size() != b.footprint.size()) return;
                for (size_t i = 0; i < b.footprint.size(); ++i) {
                    const int x = x0 + b.footprint[i].x, y = y0 + b.footprint[i].y;
                    if (!onScreen(x, y)) continue;
                    // Read before the deposit, so the brush picks up what was there and not the
                    // colour it just laid down. It includes pixels this stroke has painted, which
                    // lets a smear travel along.
                    const uint8_t under = screenPixel(s, st.pixels, x, y);
                    // A draw of 0 to 749 deposits at strength 50, about three times in four. Both
                    // draws are made for each on-screen pixel whatever the first decides, so the
                    // random sequence stays the same for a seeded stroke.
                    if (randomDot(rng) % 1000 < deposit) put(st, x, y, st.smudgeBuf[i]);
                    if (randomDot(rng) % 1000 < pickup) st.smudgeBuf[i] = under;
                }
            });
            st.lastX = px;
            st.lastY = py;
            break;
        }
        case NtSpray:
            // ntStrokeBegin has already sprayed for the press frame's dt; spraying here too would
            // count that time twice.
            if (!pressFrame) spray(st, b, px, py, dt, rng);
            break;
        default: break;
    }
}

// ---------------------------------------------------------------------------------------
// Planning and commit

std::vector<uint8_t> ntComposeStroke(const std::vector<uint8_t>& stroke, const std::vector<Pt>& shape,
                                     const std::vector<uint8_t>& shapeColours) {
    // Works on a copy, so a live shape can change every frame without leaving marks in the stroke.
    // Points and colours pair by index, and the shorter list ends the loop.
    std::vector<uint8_t> pic = stroke;
    if (pic.size() != (size_t)kStrokeBytes) pic.assign(kStrokeBytes, 0);
    for (size_t i = 0; i < shape.size() && i < shapeColours.size(); ++i)
        if (onScreen(shape[i].x, shape[i].y)) pic[(size_t)shape[i].y * 256 + shape[i].x] = (uint8_t)((shapeColours[i] & 3) + 1);
    return pic;
}

void ntStrokeImage(const DocState& s, const std::vector<uint8_t>& picture, std::vector<uint32_t>& out) {
    out.assign(kStrokeBytes, 0);
    if (picture.size() != (size_t)kStrokeBytes) return;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 256; ++x) {
            const uint8_t v = picture[(size_t)y * 256 + x];
            // Stored values are colour + 1, so 1 is deduced again; a painted colour 0 is thus
            // drawn, and only untouched pixels stay 0.
            if (v) out[(size_t)y * 256 + x] = masterColorU32(s.palettes.get(screenPalette(s.nametable, x, y), (v - 1) & 3));
        }
}

TextTilePlan ntPlanStroke(const DocState& s, const std::vector<uint8_t>& picture, const BankUsage& usage) {
    return planTextTiles(s, s.nametable, s.bgBank, picture, 256, 240, 0, 0, usage);
}

std::string ntPixelCommit(Document& doc, NtPaintState& st, const std::vector<Pt>& shape,
                          const std::vector<uint8_t>& shapeColours, const std::string& toolName,
                          const MetaBuild* build) {
    // Here the shape goes into the stroke itself, by the same rule as ntComposeStroke, so the
    // committed picture matches the previewed one.
    for (size_t i = 0; i < shape.size() && i < shapeColours.size(); ++i) put(st, shape[i].x, shape[i].y, shapeColours[i]);
    const DocState& s = doc.state;
    const TextTilePlan plan = ntPlanStroke(s, st.pixels, analyzeBank(s, s.bgBank, UsageSources{}, build));
    std::string status;
    // No cells means nothing was touched and the status stays empty. Cells without an ok plan
    // report the shortage and leave the document as it was.
    if (!plan.cells.empty() && !plan.ok) {
        status = "Not enough free tiles in bank " + std::to_string(s.bgBank) + ": this stroke needs " +
                 std::to_string(plan.newTiles) + " new tiles, " + std::to_string(plan.freeSlots) +
                 " are free. Undo some art or free tiles with Tile Cleanup.";
    } else if (!plan.cells.empty()) {
        // Copied first because s refers to the document that the commit changes.
        const int bank = s.bgBank;
        commitTextTiles(doc, plan, bank, toolName);
        // The figures come from the plan made before the commit: with 10 slots free and 3 new
        // tiles, 7 are left.
        status = std::to_string(plan.cells.size()) + " tiles painted: " + std::to_string(plan.newTiles) + " new, " +
                 std::to_string(plan.reused) + " reused, " + std::to_string(plan.freeSlots - plan.newTiles) +
                 " free tiles left.";
    }
    // Reached on every outcome, so a stroke refused for lack of tiles is dropped as well and can't
    // leak into the next one.
    st.pixels.clear();
    st.region.clear();
    st.contour.clear();
    st.smudgeBuf.clear();
    st.plan = TextTilePlan{};
    return status;
}

}  // namespace nes
