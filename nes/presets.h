// Palette presets: palettes kept outside any project, one ".pal" file each (16 bytes: the four
// background sub-palettes; 32 bytes: background then sprites) in "presets/palettes" next to the
// executable, so a set of colours can be reused in every project.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "nes/palette.h"

namespace nes {

// One listed preset.
struct PalettePreset {
    std::string name;             // the file's stem, UTF-8
    std::string path;             // full path, UTF-8
    std::vector<uint8_t> colors;  // the file's bytes, 16 or 32
};

// How a preset is loaded into the live palettes.
enum PresetMode : int { PresetAll = 0, PresetBackground = 1, PresetSprites = 2 };

// The file stem made from a typed name: ASCII letters and digits, space, "(", ")", "-", "_" and
// every byte from 0x80 up are kept, trailing spaces dropped, "Palette" when nothing is left,
// cut to 40 bytes.
std::string presetSafeFileName(const std::string& name);

// "presets/palettes" inside exeDir. When it does not exist it is created and the two starter
// presets ("Pixaroo Default.pal", "Greys.pal") are written into it; an existing folder is used as
// it is, so deleted starters stay deleted. Failures here surface later as an empty list or a
// failed save.
std::string presetFolder(const std::string& exeDir);

// Every ".pal" file (extension in any case) of the folder that reads as 16 or 32 bytes, sorted by
// name in byte order. Unreadable files and files of other lengths are left out silently.
std::vector<PalettePreset> listPresets(const std::string& folder);

// Loads preset bytes into p: all, background only (colours 0-15) or colours 1-3 of the sprite
// sub-palettes only (taken from the file's sprite half, or from its background half for a
// 16-byte file). Bytes are masked to 0-63 and the universal colour is copied into every entry 0.
// False, with p untouched, when there are not 16 or 32 bytes.
bool applyPresetBytes(Palettes& p, const std::vector<uint8_t>& bytes, int mode);

// Writes the 32 palette bytes as presetSafeFileName(name) + ".pal" in the folder, replacing a
// preset of the same name. `path` receives the full path either way; `message` the writeFile
// message on failure.
bool savePreset(const std::string& folder, const std::string& name, const Palettes& p, std::string& path,
                std::string& message);

// Copies palette files into the folder under presetSafeFileName(stem) + ".pal".
struct PresetImport {
    int imported = 0;
    std::string rejected;                   // "name name " of files that are no 16/32-byte palette
    std::vector<std::string> failedWrites;  // the writeFile message of each file that could not be written
};
PresetImport importPresets(const std::string& folder, const std::vector<std::string>& files);

// Removes a preset's file. False with a message ("Could not delete " and the path) when the file
// is still there afterwards; a file already gone counts as deleted.
bool deletePreset(const std::string& path, std::string& message);

// Writes preset bytes unchanged to a path, appending ".pal" when the path has no extension at all.
// `written` receives the path used; `message` the writeFile message on failure.
bool exportPreset(const std::string& path, const std::vector<uint8_t>& bytes, std::string& written,
                  std::string& message);

}  // namespace nes
