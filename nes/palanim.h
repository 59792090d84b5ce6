// Palette animation the way NES games do it: colour cycles of one sub-palette, palette swaps that
// show whole palette sets in turn, and fades one brightness row at a time. The live preview writes
// animated colours into the document's palettes for the span of a frame; everything that stores,
// exports or snapshots the palettes reads the true ones through realPalette.
#pragma once
#include <cstdint>
#include <string>

#include "nes/document.h"

namespace nes {

// --- The true colours.

// The palettes a preview stands in for, else the live ones.
const Palettes& realPalette(const Document& doc);
// A copy of the state holding the true colours, for writers that take a whole state.
DocState realState(const Document& doc);

// --- Colour cycles and palette swaps.

// Steps of one period: the list's length in list mode, else the set bits among mask bits 0-3;
// never below 1.
int colorCycleLength(const ColorCycle& cycle);
// The step shown at a 60 Hz frame (0 for fewer than two steps or a negative frame).
int colorCycleStep(const ColorCycle& cycle, int frame);
// The palettes at a frame: the first enabled swap with steps picks its set, then every enabled
// cycle is applied in list order. `base` stands for the current set's colours.
Palettes animatedPalettes(const DocState& state, const Palettes& base, int frame);
// The ca65 tables of every cycle and swap, each step starting from the state's palettes.
std::string colorCyclesAsm(const DocState& state);
// Records the Color Cycling window adds: names "Cycle n" / "Swap n" from the new count up, the
// first one no record has yet.
ColorCycle newColorCycle(const DocState& state, int subPalette);
PalSwapAnim newPalSwap(const DocState& state);

// --- Fades.

// The colour moved n brightness rows (n < 0 darker); columns $D-$F count as black.
uint8_t fadeColor(uint8_t colour, int n);
Palettes fadePalettes(const Palettes& palettes, int n);
// ca65 tables "_<name>_out" (1..out steps darker) and "_<name>_in" (1..in steps brighter), 32
// bytes a step. `name` must already be an identifier.
std::string fadesAsm(const Palettes& palettes, int out, int in, const std::string& name);
// The label name of a fades export written to `path`: its file name without the extension.
std::string fadesExportName(const std::string& path);

}  // namespace nes
