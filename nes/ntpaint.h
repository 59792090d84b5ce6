// Painting pixels straight onto a screen: the stroke picture over the 256x240 screen, the tools'
// effect on it (brush, spray, fill, gradient region, contour, smudge), snapping, the tile plan of
// the stroke and its commit as reused and new tiles of the background bank. The Nametable window
// feeds these with the mouse and draws the preview; everything that decides pixels is here.
#pragma once
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "nes/raster.h"
#include "nes/tileplan.h"

namespace nes {

struct DocState;
struct Document;
struct MetaBuild;
struct Nametable;

// Tool numbers in the order of the canvas's tool table (Pencil 0 ... Gradient Ellipse 20).
enum NtTool : int {
    NtPencil = 0,
    NtSpray = 1,
    NtFill = 2,
    NtPicker = 3,
    NtGradient = 4,
    NtLine = 5,
    NtCurve = 6,
    NtRect = 7,
    NtRectFilled = 8,
    NtEllipse = 9,
    NtEllipseFilled = 10,
    NtContour = 11,
    NtBlur = 12,
    NtSmudge = 13,
    NtGradRect = 19,
    NtGradEllipse = 20,
};

constexpr int kStrokeBytes = 256 * 240;

// One stroke.
struct NtPaintState {
    bool active = false;   // a stroke is in progress
    bool changed = false;  // the stroke picture has received a pixel
    int button = 0;        // 1: the last press (stroke or pick) was the right button
    int startX = 0, startY = 0;
    int lastX = 0, lastY = 0;
    double sprayTime = 0;  // seconds of spraying not yet thrown
    std::vector<uint8_t> pixels;  // 256 x 240, 0 untouched, c + 1 colour c; empty between strokes
    TextTilePlan plan;
    int curveStage = 0;    // 1 while the bend of a curve is being placed
    int curveX0 = 0, curveY0 = 0, curveX1 = 0, curveY1 = 0;
    std::vector<raster::Pt> region;   // pixels a Gradient (dithered) stroke fills
    std::vector<raster::Pt> contour;  // the Contour stroke's points
    std::vector<uint8_t> smudgeBuf;   // colours the Smudge brush carries, one per brush offset
};

// The colour 0-3 the user sees at (x, y) while painting: 0 off the screen, the stroke's colour
// where it painted, else the document's pixel from the cell's bank (its MMC5 bank where set; an
// index past the CHR reads the last tile).
uint8_t screenPixel(const DocState& state, const std::vector<uint8_t>& stroke, int x, int y);
// The sub-palette 0-3 a pixel of the screen is shown with (clamped onto the screen): its cell's
// MMC5 palette where the screen has them, else its 16x16 area's.
int screenPalette(const Nametable& nt, int x, int y);
// "Pixel %d,%d  color %d  tile %d,%d"
std::string ntPixelReadout(const DocState& state, const std::vector<uint8_t>& stroke, int x, int y);

// The nearest point of a snap-pixel grid (halves away from zero), kept on the screen.
raster::Pt ntSnapPoint(int x, int y, int snap);
// Rectangles and ellipses: both corners onto the grid so the figure covers every grid cell that
// holds a corner (the larger corner goes to the last pixel of its cell).
void ntCoverSnap(raster::Pt& a, raster::Pt& b, int grid);

// Deposit and pickup chances of Smudge in thousandths, for a strength 1-100.
void smudgeChances(int strength, int& deposit, int& pickup);

// The drawing-tool settings a stroke reads.
struct NtBrush {
    int tool = NtPencil;
    uint8_t colour = 0;               // 0-3
    std::vector<raster::Pt> footprint;  // the brush offsets (the canvas's brush footprint)
    bool fillContiguous = true;
    int smudgeStrength = 50;
    int spraySize = 1;                // the Spray tool's brush size
};

// A random number 0 to 32767, the range the dot rules of Spray, Blur and Smudge are written for;
// every canvas draws them through this from a generator of its own.
inline int randomDot(std::mt19937& rng) { return std::uniform_int_distribution<int>(0, 32767)(rng); }

// The press that starts a stroke at screen pixel (px, py) (on the screen, not picking). dt is
// the frame's time in seconds, for Spray, which throws at once. Random numbers 0..32767 come from
// rng, so a seeded generator repeats a stroke exactly.
void ntStrokeBegin(NtPaintState& st, const DocState& state, const NtBrush& brush, int px, int py, double dt,
                   std::mt19937& rng);
// A frame in which the button is held with the mouse at (px, py) (anywhere): the Pencil's line,
// the Contour's next point, the Smudge and, except in the press frame, the Spray.
void ntStrokeDrag(NtPaintState& st, const DocState& state, const NtBrush& brush, int px, int py, double dt,
                  bool pressFrame, std::mt19937& rng);

// The stroke picture with the live shape's on-screen points laid over it, later points over
// earlier ones: what the screen will show once the stroke ends. An empty stroke counts as blank.
std::vector<uint8_t> ntComposeStroke(const std::vector<uint8_t>& stroke, const std::vector<raster::Pt>& shape,
                                     const std::vector<uint8_t>& shapeColours);
// The stroke picture as drawn over the screen: 256 x 240 packed colours (red in the low byte),
// each painted pixel in its NES colour through the sub-palette that covers it on the live
// screen (so colour 0 shows the universal background), untouched pixels fully transparent.
void ntStrokeImage(const DocState& state, const std::vector<uint8_t>& picture, std::vector<uint32_t>& out);

// The plan of a stroke picture (ntComposeStroke's) over the live screen, against the background
// bank's usage with every usage source; callers keep that analysis while the document is unchanged.
TextTilePlan ntPlanStroke(const DocState& state, const std::vector<uint8_t>& picture, const BankUsage& usage);

// Ends a stroke: writes the live shape into the stroke picture, plans it and, when every cell
// found a tile, applies it as one undo step labelled with the tool's name. Returns the status
// line: empty when the stroke touched nothing, the shortage (nothing changed) or the result.
// Always empties the stroke picture, region, contour and smudge brush and resets the plan.
std::string ntPixelCommit(Document& doc, NtPaintState& st, const std::vector<raster::Pt>& shape,
                          const std::vector<uint8_t>& shapeColours, const std::string& toolName,
                          const MetaBuild* build);

}  // namespace nes
