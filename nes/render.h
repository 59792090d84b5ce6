// Rendering of the live screen and of CHR banks to 32-bit RGBA pictures (red in the low byte,
// alpha in the high byte; pixels no tile covers stay 0), and PNG output of such pictures.
#pragma once
#include <string>
#include <vector>

namespace nes {

struct DocState;

constexpr int kScreenWidth = 256;
constexpr int kScreenHeight = 240;
constexpr int kSheetWidth = 128;
constexpr int kSheetBankHeight = 128;

// The live nametable as 256x240 pixels through the current display mask.
void renderNametable(const DocState& state, std::vector<unsigned int>& out);

// Banks firstBank .. firstBank + bankCount - 1 as a sheet 128 pixels wide and 128 rows per bank,
// all drawn with sub-palette palette (low three bits). Banks past the last one stay transparent.
void renderChrSheet(const DocState& state, int palette, int firstBank, int bankCount, std::vector<unsigned int>& out);

// All banks with one sub-palette as a PNG of 128 x (banks x 128) pixels.
bool exportChrPng(const DocState& state, int palette, const std::string& path, std::string& message);

// The live nametable as a 256x240 PNG.
bool exportNametablePng(const DocState& state, const std::string& path, std::string& message);

// Writes width x height pixels as an 8-bit RGBA PNG through writeFile. False with a message when
// the buffer does not hold that many pixels, encoding fails or the file cannot be written.
bool savePng(const std::string& path, int width, int height, const std::vector<unsigned int>& pixels,
             std::string& message);

}  // namespace nes
