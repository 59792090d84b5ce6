// HUD / UI Boxes window: the selected HUD's parts, their list and the editor of one part.
#include "app/editor.h"

void Editor::hudPartsEditor(nes::Hud&) {}
