// Cell selections on the live screen: a mask of selected cells, lifted into a floating block
// that is moved (or copied with Alt) and placed, put back, cleared, copied to the program's own
// cell clipboard and pasted. Tiles travel with their palette when asked, and in MMC5 mode with
// their own CHR bank. The selection, the float and the clipboard belong to the editor, not the
// document: they are never undone or saved; only placing and clearing change the document, one
// undo step each.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace nes {

struct DocState;
struct Document;
struct Nametable;

// One lifted, pasted or copied cell.
struct NtSelCell {
    int x = 0, y = 0;     // where it came from; clipboard cells may lie off the screen
    uint8_t tile = 0;
    uint8_t palette = 0;  // the palette it showed
    int bank = -1;        // its MMC5 bank, -1 when the screen had none
};

struct NtSel {
    std::vector<uint8_t> mask;  // 960 bytes, 1 = selected; empty after a clear
    bool selecting = false;     // a rectangle, ellipse or lasso drag is in progress
    int combineMode = 0;        // 0 replace, 1 add, 2 subtract
    int startX = 0, startY = 0; // cell where the gesture started
    int grabX = 0, grabY = 0;   // the clicked cell of a drag minus the offset
    std::vector<std::array<float, 2>> lassoPoints;  // in cell units, x 0-32, y 0-30
    bool floating = false;
    bool copying = false;       // the source cells stay
    bool dragging = false;
    bool pasted = false;
    int offsetX = 0, offsetY = 0;
    int liftScreen = 0;         // the map screen the cells were lifted or pasted on
    int liftItem = 0;           // and the Screens entry it belongs to
    unsigned generation = 0;    // raised by every lift and paste
    std::vector<NtSelCell> cells;  // the floating cells, row-major by source

    bool has() const;
    int count() const;
    // Whether cell (x, y) is selected where the selection is shown (shifted by the offset).
    bool inside(int x, int y) const;
};

struct NtSelOptions {
    bool movePalettesToo = true;  // moved and pasted cells keep their palette
    bool moveBy16 = false;        // with movePalettesToo, moves go in 2-cell steps (not in MMC5 mode)
    uint8_t fillTile = 0;         // written into vacated and cleared cells
};

// The palette 0-3 and the MMC5 bank (-1 none) of cell i of a screen.
int ntCellBank(const Nametable& nt, int i);

// --- Changes of the selection. Those taking a Document change it only as described.

void ntSelLift(NtSel& sel, const DocState& state, bool copy);
// Places the float ("Enter"). True when it recorded an undo step ("Move tiles" or "Copy tiles").
bool ntSelCommit(NtSel& sel, Document& doc, const NtSelOptions& opt);
// Puts the float back ("Esc"); a cancelled paste leaves no selection.
void ntSelCancel(NtSel& sel);
// Clears the selected cells to the fill tile ("Clear tiles"); a floating copy is only dropped.
bool ntSelDelete(NtSel& sel, Document& doc, const NtSelOptions& opt);
void ntSelNudge(NtSel& sel, const DocState& state, const NtSelOptions& opt, int dx, int dy);
void ntSelClear(NtSel& sel, Document& doc, const NtSelOptions& opt);
void ntSelAll(NtSel& sel, Document& doc, const NtSelOptions& opt);
// Fills the clipboard; returns the status line.
std::string ntSelCopy(const NtSel& sel, const DocState& state, std::vector<NtSelCell>& clipboard);
// Makes the clipboard a floating copy; returns the status line, empty when there is nothing.
std::string ntSelPaste(NtSel& sel, Document& doc, const NtSelOptions& opt, const std::vector<NtSelCell>& clipboard);

// --- Mouse gestures. Tool numbers are those of the canvas's tool table (14-17 select).

// A left click on cell (cellX, cellY) of the screen, p the pointer in cell units. Grabs the
// selection (lifting it, a copy with Alt) when the click lands inside it without Shift or Ctrl;
// otherwise places any float and starts a gesture (Shift adds, Ctrl subtracts, Ctrl+Shift adds),
// which the Magic Wand finishes at once.
void ntSelPress(NtSel& sel, Document& doc, const NtSelOptions& opt, int tool, int cellX, int cellY, float px,
                float py, bool shift, bool ctrl, bool alt);
// One frame of a gesture: (cx, cy) the hovered cell clamped to the screen, p the pointer in cell
// units. Fills `shown` with the gesture's cells (960 bytes); when `ended`, combines them into the
// mask and ends the gesture.
void ntSelGestureFrame(NtSel& sel, int tool, int cx, int cy, float px, float py, bool held,
                       bool ended, std::vector<uint8_t>& shown);
// One frame of dragging the float with the mouse over cell (cellX, cellY), possibly off the screen.
void ntSelDragFrame(NtSel& sel, const NtSelOptions& opt, bool documentMmc5, int cellX, int cellY, bool held,
                    bool ended);
// The 4-connected cells showing the same tile number as the start cell.
std::vector<uint8_t> ntSelWandCells(const Nametable& nt, int x, int y);

// The hover readout of the selection tools.
std::string ntSelStatusInfo(const NtSel& sel, int cellX, int cellY);
// The bounding box of the selected cells; false with none.
bool ntSelBounds(const NtSel& sel, int& minX, int& minY, int& maxX, int& maxY);
// The status line of opening a w x h box in the Tile Editor (which takes at most 16 x 16).
std::string ntSelTileEditorStatus(int w, int h);

// The float as a 256x240 picture (packed colours, red low; transparent where nothing floats):
// the vacated source cells of a move on the screen it was lifted from, then every cell at its
// destination, in the live palettes.
void ntSelFloatPicture(const NtSel& sel, const DocState& state, const NtSelOptions& opt, std::vector<uint32_t>& out);

}  // namespace nes
