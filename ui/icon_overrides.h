// User pictures that replace icons, and the export of the built-in icons as a starting point.
#pragma once

#include <string>

#include "ui/icons.h"

namespace ui {

// (Re)loads the pictures in exeDir/icons; returns how many replace an icon. Pictures identical to
// the exported built-in ones are ignored.
int loadIconOverrides(const std::string& exeDir);
// The picture stored under a stem (font icon or drawn icon), or null; valid until the next load.
const IconPicture* iconOverride(const std::string& stem);
// Raised by every load: a texture made from a picture above is made again when it differs.
unsigned iconOverridesGeneration();

// Writes every icon as a 64x64 PNG and "icons.txt" into iconsDir, keeping pictures already there
// (counted in *kept). Returns the number of pictures written.
int exportIcons(const std::string& iconsDir, const std::string& fontPath, std::string& error, int* kept);
inline int exportIcons(const std::string& iconsDir, const std::string& fontPath, std::string& error, int& kept) {
    return exportIcons(iconsDir, fontPath, error, &kept);
}

// The "Used for" words of an icon constant: ICON_SAVE_ALL gives "save all".
std::string iconUsedFor(const char* constant);

}  // namespace ui
