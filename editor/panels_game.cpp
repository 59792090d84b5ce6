// Game menu, game options, music files and the game build.
//
// The game panels come with their own subsystem; until then each method keeps its place in the
// frame.
#include "app/editor.h"

void Editor::menuGame() {
    ImGui::TextDisabled("No game templates yet");
}

void Editor::drawGameOptions() {}
void Editor::drawMusicFiles() {}
void Editor::gamePoll() {}
