// Pixel painting on the Nametable: which tools paint pixels there, and one frame of a stroke.
// Temporary: the stroke itself is not wired in yet, so the hook takes the mouse and paints nothing.
#include "app/editor.h"

bool Editor::ntPixelTool() const { return ntPixelToolFor(tool); }

bool Editor::ntPixelToolFor(Tool t) { return canvas::ntPixelToolFor(t); }

void Editor::ntPixelPaint(ImDrawList*, ImVec2, float, bool, bool, bool, bool) {}
