// The user-interface font with the icon font merged into it.
#pragma once

#include <string>

namespace ui {

// Adds the user-interface font at 15 pixels (the first system font that exists, else the GUI
// library's own) and merges assets/lucide.ttf from exeDir, with user pictures in place of
// replaced icons. True only when the icon font was added.
bool loadFonts(const std::string& exeDir, float scale);

// Builds the font atlas again from the fonts of the last loadFonts, taking the icon pictures
// loaded since (ui::loadIconOverrides). Call between frames; the renderer's font texture must
// then be made again (ImGui_ImplOpenGL3_DestroyFontsTexture / CreateFontsTexture).
bool rebuildFontAtlas();

// The icon font's ascent as a fraction of its height, as last read from the font.
float iconEmAscent();

}  // namespace ui
