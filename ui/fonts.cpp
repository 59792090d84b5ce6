#include "ui/fonts.h"

#include <cmath>
#include <filesystem>
#include <system_error>
#include <vector>

#include "imgui.h"
#include "ui/icon_overrides.h"
#include "ui/icon_ttf.h"
#include "ui/icons.h"
#include "ui/look_io.h"

namespace fs = std::filesystem;

namespace ui {
namespace {

constexpr float kFontPixels = 15.0f;
const char* const kUiFonts[] = {"C:/Windows/Fonts/segoeui.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                "/System/Library/Fonts/SFNS.ttf"};
const ImWchar kIconRange[] = {(ImWchar)kIconFirst, (ImWchar)kIconLast, 0};
// Every block a label draws from: Basic Latin and Latin-1 (the "×" of sizes, "·", "°"), General
// Punctuation ("–") and Arrows ("↔", "↕", "→"). Outside them the atlas has no glyph and the
// text shows a box.
const ImWchar kUiRanges[] = {0x0020, 0x00FF, 0x2000, 0x206F, 0x2190, 0x21FF, 0};

std::string g_exeDir;
float g_scale = 1.0f;
float g_emAscent = 0.875f;

// Area-averaged resample of a picture to n x n: colour weighted by opacity, alpha the mean
// opacity of the covered area.
void resample(const IconPicture& pic, int n, std::vector<uint32_t>& out) {
    out.assign((size_t)n * n, 0);
    const int W = pic.width, H = pic.height;
    for (int i = 0; i < n; ++i) {
        float top = (float)i * H / n, bottom = (float)(i + 1) * H / n;
        for (int j = 0; j < n; ++j) {
            float left = (float)j * W / n, right = (float)(j + 1) * W / n;
            double wsum = 0, rs = 0, gs = 0, bs = 0, asum = 0;
            for (int k = (int)top; k < (int)std::ceil(bottom) && k < H; ++k) {
                for (int l = (int)left; l < (int)std::ceil(right) && l < W; ++l) {
                    float a = (std::min((float)k + 1, bottom) - std::max((float)k, top)) *
                              (std::min((float)l + 1, right) - std::max((float)l, left));
                    if (a <= 0) continue;
                    uint32_t p = pic.pixels[(size_t)k * W + l];
                    double w = (double)(p >> 24) / 255.0 * a;
                    wsum += w;
                    rs += (p & 0xFF) * w;
                    gs += ((p >> 8) & 0xFF) * w;
                    bs += ((p >> 16) & 0xFF) * w;
                    asum += a;
                }
            }
            if (wsum > 0 && asum > 0) {
                uint32_t r = (uint32_t)(rs / wsum + 0.5), g = (uint32_t)(gs / wsum + 0.5),
                         b = (uint32_t)(bs / wsum + 0.5);
                uint32_t al = std::min<uint32_t>(255, (uint32_t)(wsum / asum * 255 + 0.5));
                out[(size_t)i * n + j] = r | (g << 8) | (b << 16) | (al << 24);
            }
        }
    }
}

struct PendingIcon {
    uint32_t codepoint;
    int rect;
};

// Fonts are read through the program's file layer and checked before the atlas sees them: the
// library's own file loader would wait forever on a named pipe, and its rasteriser trusts the
// font's offsets. Null when the file cannot be read or is no sound font.
ImFont* addFontFile(ImFontAtlas* atlas, const std::string& path, ImFontConfig& cfg, const ImWchar* ranges,
                    std::vector<unsigned char>& bytes) {
    if (!readFileBytes(path, bytes) || !ttfLooksSound(bytes.data(), bytes.size())) return nullptr;
    cfg.FontDataOwnedByAtlas = true;
    void* data = IM_ALLOC(bytes.size());
    memcpy(data, bytes.data(), bytes.size());
    return atlas->AddFontFromMemoryTTF(data, (int)bytes.size(), kFontPixels, &cfg, ranges);
}

bool buildAtlas() {
    ImGuiIO& io = ImGui::GetIO();
    ImFontAtlas* atlas = io.Fonts;
    atlas->Clear();
    const float density = g_scale > 0 ? g_scale : 1.0f;

    ImFont* uiFont = nullptr;
    for (const char* path : kUiFonts) {
        std::error_code ec;
        if (!fs::exists(fsPathU8(path), ec)) continue;
        ImFontConfig cfg;
        cfg.RasterizerDensity = density;
        std::vector<unsigned char> bytes;
        uiFont = addFontFile(atlas, path, cfg, kUiRanges, bytes);
        if (uiFont) break;
    }
    if (!uiFont) {
        ImFontConfig cfg;
        cfg.SizePixels = kFontPixels;
        cfg.RasterizerDensity = density;
        uiFont = atlas->AddFontDefault(&cfg);
    }

    std::string iconPath = u8(fsPathU8(g_exeDir) / "assets" / "lucide.ttf");
    std::error_code ec;
    if (!fs::exists(fsPathU8(iconPath), ec)) return false;
    ImFontConfig cfg;
    cfg.MergeMode = true;
    cfg.PixelSnapH = true;
    cfg.GlyphRanges = kIconRange;
    cfg.GlyphOffset = ImVec2(0, 2);
    cfg.GlyphMinAdvanceX = kFontPixels;
    cfg.RasterizerDensity = density;
    std::vector<unsigned char> bytes;
    ImFont* merged = addFontFile(atlas, iconPath, cfg, kIconRange, bytes);
    if (!merged) return false;
    g_emAscent = ttfEmAscent(bytes, g_emAscent);

    // This library version has no per-glyph loader hook: replaced icons are extra glyph
    // rectangles in the atlas, added after the font's glyphs so they win the code point, and
    // filled from the pictures once the atlas is built.
    const int n = std::max(1, (int)std::lround(density * kFontPixels));
    std::vector<PendingIcon> pending;
    for (const auto& entry : g_byCodepoint) {
        if (!ttfHasGlyph(bytes, entry.first)) continue;  // no glyph: nothing to replace
        int rect = atlas->AddCustomRectFontGlyph(merged, (ImWchar)entry.first, n, n, kFontPixels);
        pending.push_back({entry.first, rect});
    }
    unsigned char* pixels = nullptr;
    int texW = 0, texH = 0;
    atlas->GetTexDataAsRGBA32(&pixels, &texW, &texH);
    if (!pixels) return true;

    std::vector<uint32_t> square;
    const float size = kFontPixels;
    const float offY = std::floor(cfg.GlyphOffset.y + 0.5f), offX = std::floor(cfg.GlyphOffset.x + 0.5f);
    for (const PendingIcon& p : pending) {
        const ImFontAtlasCustomRect* r = atlas->GetCustomRectByIndex(p.rect);
        if (!r->IsPacked()) continue;
        resample(g_byCodepoint[p.codepoint], n, square);
        for (int y = 0; y < n && r->Y + y < texH; ++y)
            memcpy(pixels + ((size_t)(r->Y + y) * texW + r->X) * 4, &square[(size_t)y * n], (size_t)n * 4);
        // The font's own glyph comes first in the list, the picture's last; the picture takes the
        // glyph's advance so layout never changes, and sits in the glyph's em square.
        ImFontGlyph* fontGlyph = nullptr;
        ImFontGlyph* picture = nullptr;
        for (ImFontGlyph& g : merged->Glyphs) {
            if (g.Codepoint != p.codepoint) continue;
            if (!fontGlyph) fontGlyph = &g;
            picture = &g;
        }
        if (!fontGlyph || picture == fontGlyph) continue;
        float advance = fontGlyph->AdvanceX;
        float x0 = std::floor((advance - size) * 0.5f) + offX;
        float y0 = (float)std::lround(merged->Ascent) + offY - (float)std::lround(g_emAscent * size);
        picture->X0 = x0;
        picture->Y0 = y0;
        picture->X1 = x0 + size;
        picture->Y1 = y0 + size;
        picture->AdvanceX = advance;
        picture->Colored = g_byCodepoint[p.codepoint].colored;
        picture->Visible = true;
    }
    merged->BuildLookupTable();
    return true;
}

}  // namespace

float iconEmAscent() { return g_emAscent; }

bool loadFonts(const std::string& exeDir, float scale) {
    g_exeDir = exeDir;
    g_scale = scale > 0 ? scale : 1.0f;
    std::error_code ec;
    if (fs::exists(fsPathU8(exeDir) / "assets" / "lucide.ttf", ec)) {
        loadIconOverrides(exeDir);
    }
    return buildAtlas();
}

bool rebuildFontAtlas() { return buildAtlas(); }

}  // namespace ui
