// HUD / UI Boxes window: the preview of the selected HUD over a whole screen.
#include "app/editor.h"

void Editor::hudPreview(nes::Hud&) {}
