// Reads the icon font's bytes directly (outside the GUI's font atlas): its vertical metrics and
// square white-with-alpha renderings of single glyphs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ui {

// True when the bytes hold a font whose table directory and tables lie within size bytes; the
// rasteriser trusts offsets, so every function below checks this first.
bool ttfLooksSound(const unsigned char* font, size_t size);

// ascent / (ascent - descent), or fallback when the font cannot be used.
float ttfEmAscent(const unsigned char* font, size_t size, float fallback);
float ttfEmAscent(const std::vector<unsigned char>& font, float fallback);

// Draws one glyph into a size x size picture ((coverage << 24) | 0xFFFFFF); out is always resized
// and cleared first. False for an unusable font or a code point the font does not map.
bool ttfRenderIcon(const unsigned char* font, size_t fontSize, unsigned int codepoint, int size,
                   std::vector<uint32_t>& out);
bool ttfRenderIcon(const std::vector<unsigned char>& font, unsigned int codepoint, int size,
                   std::vector<uint32_t>& out);

bool ttfHasGlyph(const std::vector<unsigned char>& font, unsigned int codepoint);

}  // namespace ui
