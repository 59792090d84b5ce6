// Long hints and warnings wrap inside their windows at the window's default 1600x960: every word of
// them is drawn, where a line that runs past the window's edge is cut off.
#include <unistd.h>

#include <cstdlib>
#include <functional>

#include "gui_fixture.h"

namespace {

class WrappedText : public GuiFixture {
protected:
    // The text a window and its child windows drew in the last frame (without spaces).
    static std::string textIn(const std::string& id) {
        std::string out;
        ImGuiWindow* root = window(id);
        for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
            if (root && w->RootWindow == root && w->Active) out += drawnText(w);
        return out;
    }
};

TEST_F(WrappedText, LongHintsAndWarningsWrapInsideTheirWindows) {
    ASSERT_TRUE(startLogged());
    int width = 0, height = 0;
    glfwGetWindowSize(app.window, &width, &height);
    ASSERT_EQ(width, 1600);
    ASSERT_EQ(height, 960);
    struct Case {
        const char* window;
        std::function<void()> open, close;
        std::vector<std::string> texts;
    };
    const std::string picture = (std::filesystem::path(dir) / "wide.png").string();
    const Case cases[] = {
        // A picture bigger than the screen, converted as a screen.
        {"Import",
         [&] {
             ASSERT_EQ(std::system(("convert -size 320x260 xc:red '" + picture + "' 2>/dev/null").c_str()), 0)
                 << "ImageMagick's convert is needed";
             editor->importAskAs = false;
             std::string error;
             ASSERT_TRUE(editor->importOpenFile(picture, error)) << error;
             framesUntil([&] { return !editor->importState.reading.valid(); });
             editor->importState.mode = 1;
         },
         [&] { editor->importState.open = false; },
         {"320\xc3\x97" "260 is bigger than the screen: only the top-left 256\xc3\x97" "240 is used.",
          "Crop, or Transform > Fit."}},
        // An object without actions, on its Behavior tab.
        {"Objects",
         [&] {
             nes::GameObject hero;
             hero.name = "Hero";
             editor->doc.state.gameObjects = {hero};
             editor->gameObjWin.curGameObject = 0;
             ++editor->doc.revision;
             editor->showGameObjects = true;
         },
         [&] { editor->showGameObjects = false; },
         {"No states yet: add actions in the Animations tab (each action is a state).",
          "Exported with the metasprites (Sprite Manager > Export .s): object types, states and rules for your game code "
          "or the Pixaroon game template."}},
        {"Map", [&] { editor->dock.selectTab("Map"); }, [] {},
         {"Click a screen to edit it on the Nametable (double-click jumps there); right-click for its palette set."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        c.open();
        if (HasFatalFailure()) return;
        frames(4);
        ASSERT_TRUE(shown(c.window));
        const std::string drawn = textIn(c.window);
        for (const std::string& text : c.texts) EXPECT_NE(drawn.find(withoutSpaces(text)), std::string::npos) << text << "\n" << drawn;
        c.close();
        frames(2);
    }
}

}  // namespace
