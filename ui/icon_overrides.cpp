#include "ui/icon_overrides.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "nes/image.h"
#include "ui/icon_ttf.h"
#include "ui/look_io.h"

namespace fs = std::filesystem;

namespace ui {
namespace {

// Raised by every load of the pictures.
unsigned g_generation = 0;

// Icons are drawn at most a few dozen pixels wide and every accepted one is kept twice, so a
// larger picture buys nothing and could take gigabytes across the whole folder.
constexpr uint64_t kIconMaxPixels = 1024 * 1024;

// Decodes dir/stem.png and prepares it; false when there is nothing usable or it is unedited.
bool loadPictureFor(const fs::path& dir, const char* stem, const std::vector<uint32_t>* reference,
                    IconPicture& out) {
    fs::path path = dir / fsPathU8(std::string(stem) + ".png");
    std::error_code ec;
    if (!fs::exists(fs::status(path, ec))) return false;
    nes::Image image;
    std::string error;
    if (!nes::loadImageFile(u8(path), image, error, kIconMaxPixels)) return false;
    IconPicture pic;
    pic.width = image.width;
    pic.height = image.height;
    pic.pixels = std::move(image.pixels);
    // Still exactly the exported picture: the user has not edited it, so it changes nothing.
    if (reference && pic.width == 64 && pic.height == 64 && pic.pixels == *reference) return false;
    if (pic.width <= 0 || pic.height <= 0) return false;

    bool transparent = false;
    for (uint32_t p : pic.pixels) {
        int r = p & 0xFF, g = (p >> 8) & 0xFF, b = (p >> 16) & 0xFF, a = p >> 24;
        if (a < 250) transparent = true;
        if (a >= 16) {
            int hi = std::max(r, std::max(g, b)), lo = std::min(r, std::min(g, b));
            if (hi - lo > 24) pic.colored = true;
        }
    }
    if (!pic.colored) {
        // Grey pictures become white with alpha, so they take the text colour like glyphs do.
        for (uint32_t& p : pic.pixels) {
            uint32_t r = p & 0xFF, g = (p >> 8) & 0xFF, b = (p >> 16) & 0xFF, a = p >> 24;
            uint32_t l = 3 * r + 6 * g + b;
            uint32_t na = transparent ? (l <= 79 ? a : a * (l / 10) / 255) : l / 10;
            p = (na << 24) | 0xFFFFFF;
        }
    }
    out = std::move(pic);
    return true;
}

bool writePicture(const fs::path& dir, const char* stem, const std::vector<uint32_t>& pixels, int& written,
                  int& found, std::string& error) {
    fs::path path = dir / fsPathU8(std::string(stem) + ".png");
    std::error_code ec;
    if (fs::exists(fs::symlink_status(path, ec))) {
        ++found;
        return true;
    }
    std::string message;
    if (!savePngFile(u8(path), 64, 64, pixels, message)) {
        error = message;
        return false;
    }
    ++written;
    return true;
}

void appendRow(std::string& text, const std::string& file, const std::string& usedFor, const char* fontName) {
    char line[256];
    std::snprintf(line, sizeof line, "%-24s %-35s %s\n", file.c_str(), usedFor.c_str(),
                  fontName && *fontName ? fontName : "-");
    text += line;
}

}  // namespace

unsigned iconOverridesGeneration() { return g_generation; }

int loadIconOverrides(const std::string& exeDir) {
    ++g_generation;
    g_byCodepoint.clear();
    g_byFile.clear();
    fs::path dir = fsPathU8(exeDir) / "icons";
    std::error_code ec;
    if (!fs::is_directory(fs::status(dir, ec))) return 0;

    std::vector<unsigned char> font;
    bool haveFont = readFileBytes(u8(fsPathU8(exeDir) / "assets" / "lucide.ttf"), font) && !font.empty();
    int count = 0;
    std::vector<uint32_t> reference;
    for (const IconListEntry& row : kIconList) {
        bool useRef = haveFont && ttfRenderIcon(font, row.codepoint, 64, reference);
        IconPicture pic;
        if (!loadPictureFor(dir, row.stem, useRef ? &reference : nullptr, pic)) continue;
        g_byCodepoint[row.codepoint] = pic;
        g_byFile[row.stem] = std::move(pic);
        ++count;
    }
    for (int kind = 0; kind < kDrawnIconCount; ++kind) {
        drawnIcon(kind, reference);
        IconPicture pic;
        if (!loadPictureFor(dir, kDrawnIcons[kind], &reference, pic)) continue;
        g_byFile[kDrawnIcons[kind]] = std::move(pic);
        ++count;
    }
    return count;
}

const IconPicture* iconOverride(const std::string& stem) {
    auto it = g_byFile.find(stem);
    return it == g_byFile.end() ? nullptr : &it->second;
}

std::string iconUsedFor(const char* constant) {
    std::string s = constant ? constant : "";
    for (size_t at; (at = s.find("ICON_")) != std::string::npos;) s.erase(at, 5);
    for (char& ch : s) ch = ch == '_' ? ' ' : (char)std::tolower((unsigned char)ch);
    return s;
}

int exportIcons(const std::string& iconsDir, const std::string& fontPath, std::string& error, int* kept) {
    std::vector<unsigned char> font;
    if (!readFileBytes(fontPath, font)) {
        error = "Could not read the icon font (" + fontPath + ").";
        return 0;
    }
    if (font.empty() || ttfEmAscent(font, -1.0f) < 0) {
        error = "The icon font could not be read.";
        return 0;
    }
    fs::path dir = fsPathU8(iconsDir);
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (!fs::is_directory(fs::status(dir, ec))) {
        error = "Could not create the folder " + iconsDir + ".";
        return 0;
    }
    std::string text =
        "Pixaroon icons\n"
        "=============\n"
        "\n"
        "Replace any of these PNGs (keep the file name) and restart Pixaroon, or use\n"
        "View > Icons > Reload Icons. Delete a file to get the built-in icon back.\n"
        "\n"
        "- Black / white / grey pictures are tinted like text (white = icon, transparent = background;\n"
        "  without transparency, brightness is used). Pictures with any color keep their own colors.\n"
        "- Any size works; square pictures look best. They are drawn in the same square as the built-in icons\n"
        "  (64x64 here, with the same padding).\n"
        "\n"
        "Built-in icons: Lucide (https://lucide.dev), ISC license.\n"
        "\n";
    appendRow(text, "File", "Used for", "Lucide name");
    int written = 0, found = 0;
    std::vector<uint32_t> pixels;
    for (const IconListEntry& row : kIconList) {
        if (!ttfRenderIcon(font, row.codepoint, 64, pixels)) continue;
        if (!writePicture(dir, row.stem, pixels, written, found, error)) return written;
        appendRow(text, std::string(row.stem) + ".png", iconUsedFor(row.constant), row.fontName);
    }
    for (int kind = 0; kind < kDrawnIconCount; ++kind) {
        drawnIcon(kind, pixels);
        if (!writePicture(dir, kDrawnIcons[kind], pixels, written, found, error)) return written;
        appendRow(text, std::string(kDrawnIcons[kind]) + ".png", "tool button (drawn by Pixaroon)", "");
    }
    writeFileAtomic(u8(dir / "icons.txt"), text);
    if (kept) *kept = found;
    return written;
}

}  // namespace ui
