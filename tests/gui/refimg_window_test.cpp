// Reference pictures in a real window: the Nametable's button loads a picture through the file
// dialog, the picture fits the screen, the Reference Image window's place mode hands the mouse to
// the picture (the screen is not painted), and the placement survives saving and reopening.
#include <cfloat>
#include <cstring>

#include "app/dialogs.h"
#include "gui_fixture.h"
#include "nes/project.h"
#include "ui/shortcuts.h"

namespace {

struct RefImageWindow : GuiFixture {
    std::string picture = (std::filesystem::path(dir) / "trace.png").string();
    std::string project = (std::filesystem::path(dir) / "level.pxp").string();

    void SetUp() override {
        GuiFixture::SetUp();
        if (!startLogged()) return;
        // A 512 x 480 picture in four coloured quarters, so its placement shows in the shot.
        std::vector<unsigned int> px(512 * 480);
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 512; ++x)
                px[(size_t)y * 512 + x] = (x < 256) == (y < 240) ? 0xFF2040E0u : 0xFFE0D040u;
        std::string msg;
        ASSERT_TRUE(nes::savePng(picture, 512, 480, px, msg)) << msg;
        dialogs::setResponderForTests([this](const dialogs::Request&) { return std::vector<std::string>{picture}; });
    }
    void TearDown() override {
        dialogs::setResponderForTests({});
        GuiFixture::TearDown();
    }
    static std::string buttonKey(bool has) {
        return std::string("Nametable/Reference image (") + keys::label("view.refImage", false) + "): " +
               (has ? "click to show / hide" : "click to load a picture to trace over") +
               "\nRight-click: settings (opacity, move / scale / rotate, flip...)";
    }
};

TEST_F(RefImageWindow, PictureLoadedPlacedWithTheMouseAndKeptWithTheProject) {
    ASSERT_TRUE(shown("Nametable"));
    editor->doc.projectPath = project;
    const ImVec2 button = centre(buttonKey(false));
    click(button.x, button.y);
    frames(2);
    nes::DocState::RefImage& r = editor->doc.state.refImages[0];
    ASSERT_EQ(r.path, "trace.png");
    EXPECT_EQ(editor->statusText, "Reference image loaded on the Nametable.");
    // Fitted on its first drawing: half size, centred on the screen.
    EXPECT_EQ(r.placed, 1);
    EXPECT_FLOAT_EQ(r.scale, 0.5f);
    EXPECT_FLOAT_EQ(r.centerX, 128);
    EXPECT_FLOAT_EQ(r.centerY, 120);

    // Right-click opens the window on this view; its check box starts place mode.
    rightClick(centre(buttonKey(true)));
    ASSERT_TRUE(shown("RefImage"));
    EXPECT_EQ(editor->refImg.refWindowView, 0);
    ImGuiWindow* win = window("RefImage");
    const ImGuiID placeId = ImHashStr("Move / scale / rotate on the canvas", 0, win->ID);
    ASSERT_TRUE(hoverAlong(placeId, ImVec2(win->Pos.x + 16, win->Pos.y), ImVec2(win->Pos.x + 16, win->Pos.y + win->Size.y)));
    mouseButton(true);
    mouseButton(false);
    ASSERT_EQ(editor->refImg.refPlaceView, 0);

    // A drag on the screen moves the picture and paints nothing.
    const nes::Nametable before = editor->doc.state.nametable;
    const size_t steps = editor->doc.undoStack.size();
    const float zoom = editor->ntWin.cellSize / 8;
    const ImVec2 from = cell(10, 10);
    drag(from, ImVec2(from.x + 16 * zoom, from.y + 8 * zoom));
    EXPECT_NEAR(r.centerX, 144, 0.01);
    EXPECT_NEAR(r.centerY, 128, 0.01);
    EXPECT_EQ(std::memcmp(editor->doc.state.nametable.tiles, before.tiles, sizeof before.tiles), 0);
    EXPECT_EQ(editor->doc.undoStack.size(), steps + 1);  // the move is one step of its own
    EXPECT_EQ(editor->doc.projectDirty, 1);
    frames(2);
    EXPECT_TRUE(saveWindowShot("Nametable", "refimg_nametable.png"));
    EXPECT_TRUE(saveWindowShot("RefImage", "refimg_window.png"));

    // K over the Nametable hides it and ends place mode.
    mouseTo(from.x, from.y);
    key(ImGuiKey_K);
    EXPECT_EQ(r.visible, 0);
    EXPECT_EQ(editor->refImg.refPlaceView, -1);
    EXPECT_EQ(editor->statusText, "Reference image off (Nametable).");
    key(ImGuiKey_K);
    EXPECT_EQ(r.visible, 1);

    std::string msg;
    ASSERT_TRUE(nes::saveProject(editor->doc, project, msg)) << msg;
    ASSERT_NO_FATAL_FAILURE(restart({project}));
    startLogged();
    const nes::DocState::RefImage& back = editor->doc.state.refImages[0];
    EXPECT_EQ(back.path, "trace.png");
    EXPECT_EQ(back.placed, 1);
    EXPECT_NEAR(back.centerX, 144, 0.01);
    EXPECT_NEAR(back.centerY, 128, 0.01);
    EXPECT_FLOAT_EQ(back.scale, 0.5f);
    EXPECT_TRUE(editor->refReady(0));
}

// A picture larger than the screen lies on it like the HUD: clipped to the screen, and drawn
// before the grid, the layers and the editors' marks.
TEST_F(RefImageWindow, PictureLiesUnderTheGridAndInsideTheScreen) {
    ASSERT_TRUE(shown("Nametable"));
    editor->doc.projectPath = project;
    const ImVec2 button = centre(buttonKey(false));
    click(button.x, button.y);
    frames(2);
    nes::DocState::RefImage& r = editor->doc.state.refImages[0];
    ASSERT_TRUE(editor->refReady(0));
    r.scale = 1.0f;  // 512 x 480 about the screen's centre: half of it lies off the screen
    editor->showAttrGrid = true;
    editor->ntWin.ntZoom = 1;  // the whole screen inside the view, with room around it
    ImGui::GetIO().AddMousePosEvent(-FLT_MAX, -FLT_MAX);
    frames(2);

    ImGuiWindow* view = nullptr;
    for (ImGuiWindow* c : GImGui->Windows)
        if (c->ParentWindow == window("Nametable") && std::strstr(c->Name, "##ntscroll")) view = c;
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(editor->ntWin.cellSize, 8.0f);
    const ImVec2 o = editor->ntWin.screenOrigin;
    const float z = editor->ntWin.cellSize / 8;
    const ImVec4 screenRect(o.x, o.y, o.x + 256 * z, o.y + 240 * z);
    const ImTextureID screenTex = editor->ntTexture.imguiId();
    const ImTextureID pictureTex = editor->refImg.refCache[0].texture.imguiId();
    int screenCmd = -1, pictureCmd = -1;
    const ImVector<ImDrawCmd>& cmds = view->DrawList->CmdBuffer;
    for (int i = 0; i < cmds.Size; ++i) {
        if (cmds[i].UserCallback || cmds[i].ElemCount == 0) continue;
        if (cmds[i].TextureId == screenTex && screenCmd < 0) screenCmd = i;
        if (cmds[i].TextureId == pictureTex && pictureCmd < 0) pictureCmd = i;
    }
    ASSERT_GE(screenCmd, 0);
    ASSERT_GT(pictureCmd, screenCmd);
    for (int i = screenCmd + 1; i < pictureCmd; ++i)
        EXPECT_TRUE(cmds[i].UserCallback || cmds[i].ElemCount == 0) << "drawn between the screen and the picture: " << i;
    const ImVec4 clip = cmds[pictureCmd].ClipRect;
    EXPECT_NEAR(clip.x, screenRect.x, 0.5f);
    EXPECT_NEAR(clip.y, screenRect.y, 0.5f);
    EXPECT_NEAR(clip.z, screenRect.z, 0.5f);
    EXPECT_NEAR(clip.w, screenRect.w, 0.5f);
}

}  // namespace
