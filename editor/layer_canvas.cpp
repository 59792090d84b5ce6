// The layer canvas: the Nametable's mouse while a Bake or Object layer is edited.
#include <imgui.h>

#include "app/editor.h"

void Editor::ntLayerInput(ImDrawList*, ImVec2, float, bool, bool, bool, bool) {}
void Editor::ntlSpriteDropTarget(ImDrawList*, ImVec2, float) {}
