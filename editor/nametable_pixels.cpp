// Pixel painting on the Nametable: one frame of the mouse, the stroke's picture and tile outlines
// over the screen, the cursor, and the commit. Which pixels a tool paints and which tiles they
// become is decided in nes/ntpaint and nes/ntshape; this file hands them the mouse, the tool
// settings and the pixel canvas's figure and gradient rules, and draws what they return.
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "app/editor.h"
#include "nes/ntshape.h"
#include "ui/theme.h"

using nes::raster::Pt;

namespace {

// The mouse can be far beyond the screen while the button is held, or unknown (-FLT_MAX) when
// the window lost it. Figures reach at most two screens past each edge, so a stray position
// cannot turn a line or a brush into millions of points.
int mousePixel(float mouse, float origin, float scale, int size) {
    const float v = std::floor((mouse - origin) / scale);
    if (!(v >= -2.0f * size)) return -2 * size;
    if (v > 3.0f * size) return 3 * size;
    return (int)v;
}

// The plan's cell outlines keep these colours on every theme: green and orange must stay
// apart from whatever the art and the theme's accent are.
constexpr ImU32 kCellReused = IM_COL32(110, 220, 120, 200);
constexpr ImU32 kCellNew = IM_COL32(255, 160, 60, 220);
constexpr ImU32 kCellNoRoom = IM_COL32(255, 80, 70, 240);
constexpr ImU32 kCursorShadow = IM_COL32(0, 0, 0, 160);

constexpr const char* kBendHint = "Move the mouse to bend the curve, click to place it (Esc or right-click cancels).";

}  // namespace

bool Editor::ntPixelTool() const { return ntPixelToolFor(tool); }

bool Editor::ntPixelToolFor(Tool t) { return canvas::ntPixelToolFor(t); }

void Editor::ntPixelShape(int px, int py, uint8_t colour, int snap, bool centreDrag, std::vector<Pt>& points,
                          std::vector<uint8_t>& colours) const {
    // One canvas context for the whole figure: a gradient asks it for thousands of pixel colours.
    const CanvasCtx c = canvasCtxConst();
    const Tool t = tool;
    nes::NtShapeServices sv;
    sv.buildShape = [&](int x0, int y0, int x1, int y1, std::vector<Pt>& out) {
        canvas::buildShape(c, t, x0, y0, x1, y1, out, 0);
    };
    sv.gradientColor = [&](int sub, int x, int y, float ramp, bool swap) {
        return canvas::gradientColorSub(c, sub, x, y, ramp, swap);
    };
    sv.shapeGradient = [&](const std::function<int(int, int)>& subAt, bool swap, const std::vector<Pt>& pts,
                           const std::function<void(int, int, uint8_t)>& put) {
        canvas::shapeGradientIn(c, 256, 240, subAt, swap, pts, put);
    };
    sv.footprint = canvas::brushFootprint(c);
    sv.gradRadial = canvas.gradRadial;
    sv.shift = c.shift;
    nes::ntPixelShape(ntPaint, t, doc.state.nametable, px, py, colour, snap, centreDrag, sv, points, colours);
}

void Editor::ntPixelCommit(const std::vector<Pt>& shape, const std::vector<uint8_t>& colours) {
    // The commit plans with the same sources as the preview, the sprite build's tiles included,
    // so it lays exactly the tiles the outlines showed and never writes over a sprite tile.
    const std::string status = nes::ntPixelCommit(doc, ntPaint, shape, colours, toolName(tool), &currentBuild());
    if (!status.empty()) setStatus(status);
}

void Editor::ntPixelPaint(ImDrawList* dl, ImVec2 origin, float scale, bool hovered, bool pressed, bool held,
                          bool released) {
    nes::NtPaintState& st = ntPaint;
    const nes::DocState& s = doc.state;
    const ImGuiIO& io = ImGui::GetIO();
    scale = std::max(scale, 0.01f);

    // Mouse pixel.
    const int px = mousePixel(io.MousePos.x, origin.x, scale, 256);
    const int py = mousePixel(io.MousePos.y, origin.y, scale, 240);
    const bool inside = px >= 0 && px < 256 && py >= 0 && py < 240;
    const bool hoverInside = inside && hovered;

    // Modifiers and colour. Alt turns every tool into the picker before a stroke; during one
    // it draws rectangles and ellipses from their centre and keeps the snap.
    const bool alt = io.KeyAlt;
    const bool picking = tool == ToolPicker || alt;
    if (tool != ToolCurve) st.curveStage = 0;
    auto strokeColour = [&] { return (uint8_t)((st.button == 1 ? secondaryColor : primaryColor) & 3); };
    uint8_t colour = strokeColour();
    const bool centreDrag = st.active && tool != ToolLine && alt;
    const int snap = std::max(0, centreDrag || !alt ? paintSnap : 0);

    if (hoverInside) statusInfo = nes::ntPixelReadout(s, st.pixels, px, py);

    // Curve bend: a press places it, Escape or a right click on the screen drops it.
    const bool bending = st.curveStage == 1;
    bool placeCurve = false;
    if (bending) {
        if (ImGui::IsKeyPressed(ImGuiKey_Escape, true) || (hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right))) {
            st.curveStage = 0;
            st.pixels.clear();
            st.plan = nes::TextTilePlan{};
        } else if (pressed) {
            placeCurve = true;
        }
    }

    auto brush = [&] {
        nes::NtBrush b;
        b.tool = tool;
        b.colour = colour;
        b.footprint = brushFootprint();
        b.fillContiguous = canvas.fillContiguous;
        b.smudgeStrength = smudgeStrength;
        b.spraySize = brushSizes[ToolSpray];
        return b;
    };

    // Press: a pick, or the start of a stroke.
    bool pressFrame = false;
    if (!bending && pressed && inside) {
        st.button = ImGui::IsMouseClicked(ImGuiMouseButton_Right) ? 1 : 0;
        colour = strokeColour();
        if (picking) {
            primaryColor = nes::screenPixel(s, st.pixels, px, py);
            subPalette = nes::screenPalette(s.nametable, px, py);
        } else {
            nes::ntStrokeBegin(st, s, brush(), px, py, io.DeltaTime, canvas.random);
            pressFrame = true;
        }
    }

    // Drag: the freehand tools write straight into the stroke picture.
    if (!bending && st.active && held) nes::ntStrokeDrag(st, s, brush(), px, py, io.DeltaTime, pressFrame, canvas.random);

    // The live figure, and the plan of everything the stroke would paint now.
    std::vector<Pt> shape;
    std::vector<uint8_t> shapeColours;
    ntPixelShape(px, py, colour, snap, centreDrag, shape, shapeColours);
    std::vector<uint8_t> picture;
    if ((st.active || st.curveStage == 1) && (st.changed || !shape.empty())) {
        picture = nes::ntComposeStroke(st.pixels, shape, shapeColours);
        st.plan = nes::ntPlanStroke(s, picture, bankUsage(doc.state.bgBank));
    }

    // End of a stroke. The tool in use now decides how it ends and names the undo step.
    bool committed = false;
    if (placeCurve) {
        ntPixelCommit(shape, shapeColours);
        st.active = false;
        st.curveStage = 0;
        committed = true;
    } else if (released && st.active) {
        st.active = false;
        if (tool != ToolCurve) {
            ntPixelCommit(shape, shapeColours);
            committed = true;
        } else if (px == st.startX && py == st.startY) {
            st.pixels.clear();
        } else {
            Pt a{st.startX, st.startY}, b{px, py};
            if (snap) {
                a = nes::ntSnapPoint(a.x, a.y, snap);
                b = nes::ntSnapPoint(b.x, b.y, snap);
            }
            st.curveX0 = a.x;
            st.curveY0 = a.y;
            st.curveX1 = b.x;
            st.curveY1 = b.y;
            st.curveStage = 1;
            setStatus(kBendHint);
        }
    }
    if (committed) {
        shape.clear();
        shapeColours.clear();
    }

    auto at = [&](float x, float y) { return ImVec2(origin.x + x * scale, origin.y + y * scale); };
    auto centreOf = [&](int x, int y) { return at(x + 0.5f, y + 0.5f); };

    // Preview. The painted pixels go up as one picture: a whole-screen fill or dithered gradient
    // drawn as squares would be more vertices than a draw list can index.
    if (st.active || st.curveStage == 1) {
        if (!picture.empty()) {
            nes::ntStrokeImage(s, picture, ntStrokePixels);
            ntStrokeTexture.upload(256, 240, ntStrokePixels.data());
            addPixelImage(dl, ntStrokeTexture.id, origin, at(256, 240), false, IM_COL32_WHITE);
        }
        if (showStrokeTiles)
            for (const nes::TextTilePlan::Cell& cell : st.plan.cells) {
                const ImU32 col = cell.tile < 0 ? kCellNoRoom : cell.isNew ? kCellNew : kCellReused;
                const ImVec2 a = at(8.0f * cell.x, 8.0f * cell.y);
                dl->AddRect(ImVec2(a.x + 0.5f, a.y + 0.5f), ImVec2(a.x + 8 * scale - 0.5f, a.y + 8 * scale - 0.5f), col,
                            0, 0, 1.0f);
            }
        if (st.curveStage == 1) {
            const float r = std::max(0.7f * scale, 3.0f);
            dl->AddCircle(centreOf(st.curveX0, st.curveY0), r, ui::kAccent, 12, 1.5f);
            dl->AddCircle(centreOf(st.curveX1, st.curveY1), r, ui::kAccent, 12, 1.5f);
        }
        if (st.active && tool == ToolContour && st.contour.size() >= 2)
            dl->AddLine(centreOf(st.contour.back().x, st.contour.back().y),
                        centreOf(st.contour.front().x, st.contour.front().y), IM_COL32(255, 255, 255, 90),
                        std::max(0.12f * scale, 1.0f));
        if (st.active && tool == ToolGradient)
            dl->AddLine(centreOf(st.startX, st.startY), centreOf(px, py), ui::kAccent, 1.5f);
    }

    // Cursor: the brush outline, or the pixel's square, and the grid point a figure snaps to.
    if (hoverInside && !st.active) {
        auto side = [&](ImVec2 a, ImVec2 b) {
            dl->AddLine(ImVec2(a.x + 1, a.y + 1), ImVec2(b.x + 1, b.y + 1), kCursorShadow, 1.0f);
            dl->AddLine(a, b, ui::kHover, 1.0f);
        };
        if (toolUsesSize(tool) && !picking) {
            // Brushes are at most 64 wide, their offsets within -32..32: a bitmap answers
            // "is the neighbour in the brush" without searching the footprint.
            constexpr int kSpan = 67, kMid = 33;
            const std::vector<Pt> fp = brushFootprint();
            std::vector<uint8_t> in((size_t)kSpan * kSpan, 0);
            auto inBrush = [&](int x, int y) {
                x += kMid;
                y += kMid;
                return x >= 0 && y >= 0 && x < kSpan && y < kSpan && in[(size_t)y * kSpan + x];
            };
            for (const Pt& o : fp)
                if (o.x + kMid >= 0 && o.y + kMid >= 0 && o.x + kMid < kSpan && o.y + kMid < kSpan)
                    in[(size_t)(o.y + kMid) * kSpan + o.x + kMid] = 1;
            for (const Pt& o : fp) {
                const ImVec2 a = at((float)(px + o.x), (float)(py + o.y)), b(a.x + scale, a.y + scale);
                if (!inBrush(o.x, o.y - 1)) side(a, ImVec2(b.x, a.y));
                if (!inBrush(o.x, o.y + 1)) side(ImVec2(a.x, b.y), b);
                if (!inBrush(o.x - 1, o.y)) side(a, ImVec2(a.x, b.y));
                if (!inBrush(o.x + 1, o.y)) side(ImVec2(b.x, a.y), b);
            }
        } else {
            const ImVec2 a = at((float)px, (float)py), b(a.x + scale, a.y + scale);
            dl->AddRect(ImVec2(a.x - 1, a.y - 1), ImVec2(b.x + 1, b.y + 1), kCursorShadow, 0, 0, 1.0f);
            dl->AddRect(a, b, ui::kHover, 0, 0, 1.0f);
        }
        if (snap && !picking && tool > ToolPicker) {
            const Pt g = nes::ntSnapPoint(px, py, snap);
            dl->AddCircle(at((float)g.x, (float)g.y), std::max(0.6f * scale, 3.0f), ui::kAccent, 12, 1.5f);
        }
    }
}
