/*
 * Keeps palettes as small raw files whose length, 16 or 32 bytes, is the only format check. Names
 * typed by the user and names of imported files pass through the same cleaning before they become
 * paths in the preset folder. Listing reads the files into memory, and applying works on those
 * bytes alone, without touching the disk again. Failures are returned as flags, messages or
 * shorter lists.
 */
#include "nes/presets.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "nes/fileio.h"

namespace nes {

namespace fs = std::filesystem;

// Every path of the presets goes through these two: paths are UTF-8 text throughout the program,
// and the standard library's own encoding (UTF-16 on some systems) stays inside this file.
static fs::path u8path(const std::string& s) { return fs::u8path(s); }
static std::string fromPath(const fs::path& p) { return p.u8string(); }

static const uint8_t kStarterDefault[16] = {0x0F, 0x00, 0x10, 0x30, 0x0F, 0x01, 0x21, 0x31,
                                            0x0F, 0x06, 0x16, 0x26, 0x0F, 0x09, 0x19, 0x29};
static const uint8_t kStarterGrey[4] = {0x0F, 0x00, 0x10, 0x30};

std::string presetSafeFileName(const std::string& name) {
    std::string out;
    // The unsigned type is needed for the 0x80 test: as signed char, the bytes of non-ASCII
    // letters would be negative and dropped. "Sky: day/2 " becomes "Sky day2".
    for (unsigned char c : name) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
                          c == '(' || c == ')' || c == '-' || c == '_' || c >= 0x80;
        if (keep) out += (char)c;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    if (out.empty()) out = "Palette";
    if (out.size() > 40) out.resize(40);
    return out;
}

std::string presetFolder(const std::string& exeDir) {
    const fs::path dir = u8path(exeDir) / "presets" / "palettes";
    std::error_code ec;
    const fs::file_status st = fs::status(dir, ec);
    // A missing folder may be reported through the error code or through the status, so either one
    // leads to creating it.
    if (ec || !fs::exists(st)) {
        std::error_code ec2;
        fs::create_directories(dir, ec2);
        std::vector<uint8_t> def(kStarterDefault, kStarterDefault + 16);
        // The background half is repeated as the sprite half, giving 32 bytes; the grey preset
        // reaches the same length with eight groups of four.
        def.insert(def.end(), kStarterDefault, kStarterDefault + 16);
        std::vector<uint8_t> grey;
        for (int i = 0; i < 8; ++i) grey.insert(grey.end(), kStarterGrey, kStarterGrey + 4);
        writeFile(fromPath(dir / "Pixaroo Default.pal"), def);
        writeFile(fromPath(dir / "Greys.pal"), grey);
    }
    return fromPath(dir);
}

std::vector<PalettePreset> listPresets(const std::string& folder) {
    std::vector<PalettePreset> list;
    std::error_code ec;
    fs::directory_iterator it(u8path(folder), ec), end;
    // An error while opening or advancing ends the loop, and the presets found so far are still
    // sorted and returned.
    for (; !ec && it != end; it.increment(ec)) {
        const fs::path p = it->path();
        const std::string path = fromPath(p);
        if (lowerExt(path) != ".pal") continue;
        std::vector<uint8_t> bytes;
        // A preset is at most 32 bytes: the limit keeps a stray huge file from being read whole.
        if (!readFile(path, bytes, 4096)) continue;
        if (bytes.size() != 16 && bytes.size() != 32) continue;
        list.push_back({fromPath(p.stem()), path, std::move(bytes)});
    }
    std::sort(list.begin(), list.end(), [](const PalettePreset& a, const PalettePreset& b) { return a.name < b.name; });
    return list;
}

bool applyPresetBytes(Palettes& p, const std::vector<uint8_t>& b, int mode) {
    const size_t n = b.size();
    // Checked before the first write, so a refused preset leaves the palettes as they were.
    if (n != 16 && n != 32) return false;
    if (mode == PresetSprites) {
        // Entry 2 of sprite sub-palette 1 goes to colour 22, taken from byte 22 of a 32-byte file
        // or byte 6 of a 16-byte one. Entry 0 is skipped because it belongs to the universal
        // colour.
        const size_t o = n == 32 ? 16 : 0;
        for (int k = 0; k < 4; ++k)
            for (int e = 1; e < 4; ++e) p.colors[16 + 4 * k + e] = b[o + 4 * k + e] & 63;
    } else {
        // Modes other than the sprite one load the background; a 16-byte file in the "all" mode
        // leaves sprite colours 1-3 alone.
        for (int i = 0; i < 16; ++i) p.colors[i] = b[i] & 63;
        if (mode == PresetAll && n == 32)
            for (int i = 16; i < 32; ++i) p.colors[i] = b[i] & 63;
    }
    // Has to follow the loops, which may have written differing entry 0 bytes from the file.
    p.syncUniversal();
    return true;
}

bool savePreset(const std::string& folder, const std::string& name, const Palettes& p, std::string& path,
                std::string& message) {
    // Different typed names can clean to the same file: "A/B" and "AB" both become "AB.pal".
    path = fromPath(u8path(folder) / u8path(presetSafeFileName(name) + ".pal"));
    return writeFile(path, std::vector<uint8_t>(p.colors, p.colors + 32), message);
}

PresetImport importPresets(const std::string& folder, const std::vector<std::string>& files) {
    PresetImport r;
    for (const std::string& f : files) {
        const fs::path src = u8path(f);
        std::vector<uint8_t> bytes;
        // Unreadable files and wrong lengths are rejected alike, and the remaining files are still
        // tried.
        if (!readFile(f, bytes, 4096) || (bytes.size() != 16 && bytes.size() != 32)) {
            r.rejected += fromPath(src.filename()) + " ";
            continue;
        }
        const std::string dst = fromPath(u8path(folder) / u8path(presetSafeFileName(fromPath(src.stem())) + ".pal"));
        std::string message;
        if (writeFile(dst, bytes, message)) ++r.imported;
        else r.failedWrites.push_back(message);
    }
    return r;
}

bool deletePreset(const std::string& path, std::string& message) {
    std::error_code ec;
    // The removal's own error isn't consulted; what stands at the path afterwards decides.
    fs::remove(u8path(path), ec);
    std::error_code ec2;
    // Looks at the link itself rather than its target, so a leftover dangling link still counts as
    // not deleted. A failed look also reports failure.
    if (fs::symlink_status(u8path(path), ec2).type() != fs::file_type::not_found) {
        message = "Could not delete " + path;
        return false;
    }
    return true;
}

bool exportPreset(const std::string& path, const std::vector<uint8_t>& bytes, std::string& written,
                  std::string& message) {
    written = path;
    // "sky" is written as "sky.pal", while "sky.bin" keeps its extension.
    if (lowerExt(path).empty()) written += ".pal";
    return writeFile(written, bytes, message);
}

}  // namespace nes
