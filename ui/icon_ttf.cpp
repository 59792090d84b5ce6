#include "ui/icon_ttf.h"

#include <cmath>

// A private, static copy of stb_truetype: the GUI library compiles its own static copy too, so
// the two never meet at link time.
#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>

namespace ui {
namespace {

uint32_t be32(const unsigned char* p) { return ((uint32_t)p[0] << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }
uint16_t be16(const unsigned char* p) { return (uint16_t)((p[0] << 8) | p[1]); }

// Checks one font's table directory at offset: every table inside the file.
bool tablesInside(const unsigned char* font, size_t size, size_t offset) {
    if (offset > size || size - offset < 12) return false;
    size_t tables = be16(font + offset + 4);
    if (tables == 0 || (size - offset - 12) / 16 < tables) return false;
    for (size_t i = 0; i < tables; ++i) {
        const unsigned char* rec = font + offset + 12 + i * 16;
        uint64_t at = be32(rec + 8), len = be32(rec + 12);
        if (at > size || len > size - at) return false;
    }
    return true;
}

// The first font of the data, as stb_truetype finds it, or -1.
int firstFont(const unsigned char* font, size_t size) {
    if (!font || size < 16) return -1;
    int offset = stbtt_GetFontOffsetForIndex(font, 0);
    if (offset < 0) return -1;
    if (!tablesInside(font, size, (size_t)offset)) return -1;
    return offset;
}

bool initFont(stbtt_fontinfo& info, const unsigned char* font, size_t size) {
    int offset = firstFont(font, size);
    if (offset < 0) return false;
    if (!stbtt_InitFont(&info, font, offset)) return false;
    // Glyph offsets come from loca and must point into glyf; stb does not check them.
    return info.glyf == 0 || (size_t)info.glyf <= size;
}

// The glyph's outline lies within the file (loca entries are checked for simple TrueType fonts).
bool glyphInside(const stbtt_fontinfo& info, size_t size, int glyph) {
    if (info.glyf == 0) return true;  // CFF outlines: stb bounds-checks its CFF buffers
    if (glyph >= info.numGlyphs) return false;
    size_t g1, g2;
    if (info.indexToLocFormat == 0) {
        size_t at = (size_t)info.loca + glyph * 2;
        if (at + 4 > size) return false;
        g1 = (size_t)info.glyf + be16(info.data + at) * 2;
        g2 = (size_t)info.glyf + be16(info.data + at + 2) * 2;
    } else {
        size_t at = (size_t)info.loca + glyph * 4;
        if (at + 8 > size) return false;
        g1 = (size_t)info.glyf + be32(info.data + at);
        g2 = (size_t)info.glyf + be32(info.data + at + 4);
    }
    return g1 <= g2 && g2 <= size;
}

}  // namespace

bool ttfLooksSound(const unsigned char* font, size_t size) { return firstFont(font, size) >= 0; }

float ttfEmAscent(const unsigned char* font, size_t size, float fallback) {
    stbtt_fontinfo info;
    if (!initFont(info, font, size)) return fallback;
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
    if (ascent - descent <= 0) return fallback;
    return (float)ascent / (float)(ascent - descent);
}

float ttfEmAscent(const std::vector<unsigned char>& font, float fallback) {
    return ttfEmAscent(font.empty() ? nullptr : font.data(), font.size(), fallback);
}

bool ttfRenderIcon(const unsigned char* font, size_t fontSize, unsigned int codepoint, int size,
                   std::vector<uint32_t>& out) {
    if (size < 0) size = 0;
    out.assign((size_t)size * (size_t)size, 0);
    stbtt_fontinfo info;
    if (!initFont(info, font, fontSize)) return false;
    int glyph = stbtt_FindGlyphIndex(&info, (int)codepoint);
    if (glyph == 0) return false;
    if (!glyphInside(info, fontSize, glyph)) return false;
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
    // A font with no height gives no scale: treat its glyphs as empty.
    if (ascent - descent <= 0 || size == 0) return true;
    float scale = stbtt_ScaleForPixelHeight(&info, (float)size);
    int advance = 0, bearing = 0;
    stbtt_GetGlyphHMetrics(&info, glyph, &advance, &bearing);
    int x0, y0, x1, y1;
    stbtt_GetGlyphBitmapBox(&info, glyph, scale, scale, &x0, &y0, &x1, &y1);
    int w = x1 - x0, h = y1 - y0;
    if (stbtt_IsGlyphEmpty(&info, glyph) || w <= 0 || h <= 0) return true;
    // Guard against absurd boxes from broken outlines before allocating.
    if (w > 4 * size + 64 || h > 4 * size + 64) return true;
    std::vector<unsigned char> bitmap((size_t)w * (size_t)h, 0);
    stbtt_MakeGlyphBitmap(&info, bitmap.data(), w, h, w, scale, scale, glyph);
    int ox = (int)std::lround((size - advance * scale) * 0.5f);
    int oy = (int)std::lround(ascent * scale);
    for (int j = 0; j < h; ++j) {
        int y = y0 + oy + j;
        if (y < 0 || y >= size) continue;
        for (int i = 0; i < w; ++i) {
            int x = x0 + ox + i;
            if (x < 0 || x >= size) continue;
            out[(size_t)y * size + x] = ((uint32_t)bitmap[(size_t)j * w + i] << 24) | 0xFFFFFF;
        }
    }
    return true;
}

bool ttfRenderIcon(const std::vector<unsigned char>& font, unsigned int codepoint, int size,
                   std::vector<uint32_t>& out) {
    return ttfRenderIcon(font.empty() ? nullptr : font.data(), font.size(), codepoint, size, out);
}

bool ttfHasGlyph(const std::vector<unsigned char>& font, unsigned int codepoint) {
    stbtt_fontinfo info;
    if (!initFont(info, font.empty() ? nullptr : font.data(), font.size())) return false;
    int glyph = stbtt_FindGlyphIndex(&info, (int)codepoint);
    return glyph != 0 && glyphInside(info, font.size(), glyph);
}

}  // namespace ui
