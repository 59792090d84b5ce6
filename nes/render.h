// Rendering of screens, maps, CHR banks and sprite frames to 32-bit RGBA pictures (red in the low
// byte, alpha in the high byte; pixels nothing covers stay 0), and the PNG and GIF output of them.
// Every colour goes through the current display mask.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace nes {

struct DocState;
struct Nametable;
struct Palettes;
struct Sprite;
struct Tile;

// The four colours of every sub-palette under the current display mask, looked up once per picture
// instead of once per pixel.
struct PaletteColours {
    uint32_t c[8][4];
    explicit PaletteColours(const Palettes& pal);
};
// One 8x8 tile in four colours into a picture `stride` pixels wide at dst.
void drawTile(const Tile& tile, const uint32_t* colours, unsigned int* dst, int stride);

constexpr int kScreenWidth = 256;
constexpr int kScreenHeight = 240;
constexpr int kSheetWidth = 128;
constexpr int kSheetBankHeight = 128;

// The live nametable as 256x240 pixels through the current display mask, with the CHR animations
// at `tick` (-1 none).
void renderNametable(const DocState& state, std::vector<unsigned int>& out, int tick = -1);

// Banks firstBank .. firstBank + bankCount - 1 as a sheet 128 pixels wide and 128 rows per bank,
// all drawn with sub-palette palette (low three bits). Banks past the last one stay transparent.
void renderChrSheet(const DocState& state, int palette, int firstBank, int bankCount, std::vector<unsigned int>& out);

// All banks with one sub-palette as a PNG of 128 x (banks x 128) pixels.
bool exportChrPng(const DocState& state, int palette, const std::string& path, std::string& message);

// The live nametable as a 256x240 PNG.
bool exportNametablePng(const DocState& state, const std::string& path, std::string& message);

// One nametable as 256x240 opaque pixels from `bank` (clamped into the CHR), with the MMC5 bytes
// when its flag is set, the CHR animations at `tick` (-1 none) and `palettes` (null: the live
// ones). A cell whose tile lies outside the CHR draws the tile of the same number in `bank`.
void renderScreen(const DocState& state, const Nametable& nt, int bank, std::vector<unsigned int>& out, int tick,
                  const Palettes* palettes);

// Every screen of the current entry's map side by side, each with the palette set it resolves to,
// (width * 256) x (height * 240) pixels with the map size clamped into 1..16. A cell whose tile
// lies outside the CHR draws tile 0.
void renderMap(const DocState& state, std::vector<unsigned int>& out, int& width, int& height, int tick);

// The whole map (no animation) or the live screen, each pixel `scale` x `scale` (clamped 1..8).
// False with "PNG encoding failed", before anything is allocated, for a picture too large for a PNG.
bool screenPicture(const DocState& state, bool wholeMap, int scale, std::vector<unsigned int>& out, int& width,
                   int& height, std::string& error);
bool exportScreenPng(const DocState& state, bool wholeMap, int scale, const std::string& path, std::string& error);

// One sprite frame, (width * scale) x (height * scale) with scale clamped 1..16: each pixel the
// colour of the topmost visible layer drawn there in its sprite sub-palette, 0 (transparent) where
// no layer is drawn and everywhere for a frame index out of range.
std::vector<unsigned int> renderSpriteFrame(const Sprite& sprite, const Palettes& palettes, int frame, int scale);

// The frames in play order side by side (a frame once per place it takes); false with "Every
// frame is disabled." when there are none.
bool spriteStrip(const Sprite& sprite, const Palettes& palettes, int scale, std::vector<unsigned int>& out,
                 int& width, int& height, std::string& error);
bool exportSpriteStrip(const Sprite& sprite, const Palettes& palettes, int scale, const std::string& path,
                       std::string& error);

// The frames in play order as an animated GIF, each shown for its duration (hundredths of a
// second, rounded, at least 2); colour 0 transparent.
bool spriteGif(const Sprite& sprite, const Palettes& palettes, int scale, std::vector<uint8_t>& out,
               std::string& error);
bool exportSpriteGif(const Sprite& sprite, const Palettes& palettes, int scale, const std::string& path,
                     std::string& error);

// The 8-bit RGBA PNG of width x height pixels. False with "PNG encoding failed" when the buffer
// does not hold that many pixels or the picture is too large to encode.
bool encodePng(int width, int height, const std::vector<unsigned int>& pixels, std::vector<unsigned char>& out,
               std::string& message);

// Writes width x height pixels as an 8-bit RGBA PNG through writeFile. False with a message when
// the buffer does not hold that many pixels, encoding fails or the file cannot be written.
bool savePng(const std::string& path, int width, int height, const std::vector<unsigned int>& pixels,
             std::string& message);

}  // namespace nes
