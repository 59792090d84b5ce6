// The five built-in themes.
#pragma once

#include <vector>

#include "ui/theme.h"

namespace ui {

// Theme text of the Grey theme without its header and name lines.
extern const char* const kGreyTheme;

// Grey, Dark, Light, NES Blue, High Contrast; built on the first call, the same list afterwards.
const std::vector<Theme>& builtinThemes();
// A theme derived from the dark palette: near-neutral dark greys tinted, the orange turned to accent.
Theme tinted(const std::string& name, const ImVec4& tint, uint32_t accentPacked);

}  // namespace ui

namespace ui {

// Makes the named theme current: a built-in of that exact name, else themeDir/name.pxtheme, else
// Grey with status set to the not-found message. Returns the name now current (the name asked
// for, or "Grey"). Editor::setTheme records it and clears its dirty flag.
std::string switchTheme(const std::string& name, const std::string& themeDir, std::string& status);

}  // namespace ui
