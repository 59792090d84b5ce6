// The five built-in themes.
#pragma once

#include <vector>

#include "ui/theme.h"

namespace ui {

// Theme text of the Grey theme without its header and name lines.
extern const char* const kGreyTheme;

// Grey, Dark, Light, NES Blue, High Contrast; built afresh on every call.
std::vector<Theme> builtinThemes();
// A theme derived from the dark palette: near-neutral dark greys tinted, the orange turned to accent.
Theme tinted(const std::string& name, const ImVec4& tint, uint32_t accentPacked);

}  // namespace ui
