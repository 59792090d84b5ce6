// Text on the Nametable in a real window: a word typed onto the screen becomes its font tiles,
// pixel text is placed, moved and scaled with its handles and added as tiles, and Undo chosen from
// the Edit menu ends a typing so that later letters record their own undo step. Leaves a picture
// of pixel text with its handles in the build folder.
#include <algorithm>
#include <cfloat>

#include "gui_fixture.h"
#include "ui/icons.h"

namespace {

class TextOnScreen : public GuiFixture {
protected:
    void SetUp() override {
        GuiFixture::SetUp();
        if (!startLogged()) return;
        editor->ntWin.ntZoom = 2;  // the whole screen inside the panel of the default layout
        editor->selectTool(ToolText);
        frames(2);
    }
    nes::Nametable& nt() { return editor->doc.state.nametable; }
    // Screen position of a NES screen pixel as last drawn.
    ImVec2 at(float x, float y) const {
        const ImVec2 o = editor->ntWin.screenOrigin;
        const float z = editor->ntWin.cellSize / 8;
        return ImVec2(o.x + x * z, o.y + y * z);
    }
    ImVec2 cell(int x, int y) const { return at(x * 8 + 4.0f, y * 8 + 4.0f); }
    void type(const char* text) {
        ImGui::GetIO().AddInputCharactersUTF8(text);
        frames(1);
    }
};

}  // namespace

TEST_F(TextOnScreen, WordTypedOntoTheScreenBecomesTiles) {
    ASSERT_TRUE(shown("Nametable"));
    ASSERT_EQ(editor->tool, ToolText);
    nt().tiles[5 * 32 + 3] = 0x11;
    click(cell(3, 5).x, cell(3, 5).y);
    ASSERT_TRUE(editor->ntTextActive);
    EXPECT_EQ(editor->ntTextX, 3);
    EXPECT_EQ(editor->ntTextY, 5);
    const size_t steps = editor->doc.undoStack.size();
    type("Hi");
    // T is the Text tool's key: while typing it types.
    ImGui::GetIO().AddKeyEvent(ImGuiKey_T, true);
    type("t");
    ImGui::GetIO().AddKeyEvent(ImGuiKey_T, false);
    frames(1);
    EXPECT_EQ(nt().tiles[5 * 32 + 3], 'H');
    EXPECT_EQ(nt().tiles[5 * 32 + 4], 'I');
    EXPECT_EQ(nt().tiles[5 * 32 + 5], 'T');
    EXPECT_EQ(editor->tool, ToolText);
    key(ImGuiKey_Escape);
    EXPECT_FALSE(editor->ntTextActive);
    EXPECT_EQ(editor->statusText, "Placed 3 text tiles.");
    ASSERT_EQ(editor->doc.undoStack.size(), steps + 1);
    EXPECT_EQ(editor->doc.undoLabels.back(), "Text \xC2\xB7 Nametable");
    // The screen shows the new tiles at once.
    EXPECT_EQ(editor->ntTexKey.revision, editor->doc.revision);
    editor->undo();
    EXPECT_EQ(nt().tiles[5 * 32 + 3], 0x11);
    EXPECT_EQ(nt().tiles[5 * 32 + 4], 0);
}

TEST_F(TextOnScreen, PixelTextIsMovedAndScaledWithItsHandlesAndAdded) {
    editor->ntTextPixels = true;
    editor->textStyle.font = 1;  // the basic 8x8 font
    editor->primaryColor = 1;
    editor->secondaryColor = 3;
    editor->textStyle.outline = 1;
    frames(1);
    // A click on the screen starts the text at the pixel under the pointer.
    click(at(20.5f, 30.5f).x, at(20.5f, 30.5f).y);
    NtPixelTextSession& p = editor->ntPixelText;
    ASSERT_TRUE(p.active);
    EXPECT_EQ(p.x, 20);
    EXPECT_EQ(p.y, 30);
    type("OK");
    EXPECT_EQ(p.width, 18);
    EXPECT_EQ(p.height, 10);
    EXPECT_FALSE(p.plan.cells.empty());

    // The move: a drag from inside the box moves it by the pointer's offset.
    drag(at(25, 34), at(45, 46));
    EXPECT_EQ(p.x, 40);
    EXPECT_EQ(p.y, 42);
    EXPECT_EQ(p.drag, 0);
    // The right handle doubles the width scale; the bottom one follows it (stored as "same").
    drag(at(40 + 18, 42 + 5), at(40 + 2 + 32, 42 + 5));
    EXPECT_EQ(editor->textStyle.scaleX, 2);
    EXPECT_EQ(editor->textStyle.scaleY, 1);
    EXPECT_EQ(p.width, 34);
    drag(at(40 + 17, 42 + 10), at(40 + 17, 42 + 2 + 16));
    EXPECT_EQ(editor->textStyle.scaleY, 0);
    EXPECT_EQ(p.height, 18);
    EXPECT_TRUE(p.active) << "presses on the box and handles start no new text";
    EXPECT_EQ(p.x, 40);

    // Kept for review: the text with its handles, boxes and count on the Nametable.
    mouseTo(at(40 + 17, 42 + 9).x, at(40 + 17, 42 + 9).y);
    frames(1);
    std::string label;
    for (ImGuiWindow* c : ImGui::GetCurrentContext()->Windows)
        if (c->ParentWindow == window("Nametable") && std::string(c->Name).find("##ntscroll") != std::string::npos)
            label = drawnText(c->Name);
    EXPECT_NE(label.find("new\xC2\xB7"), std::string::npos) << label;
    EXPECT_NE(label.find("intileset"), std::string::npos) << label;
    EXPECT_TRUE(saveWindowShot("Nametable", "pixel_text.png"));

    // Enter adds it: the planned tiles land on the screen in one undo step.
    const nes::TextTilePlan plan = p.plan;
    ASSERT_TRUE(plan.ok);
    const size_t steps = editor->doc.undoStack.size();
    key(ImGuiKey_Enter);
    EXPECT_FALSE(editor->ntPixelText.active);
    ASSERT_EQ(editor->doc.undoStack.size(), steps + 1);
    EXPECT_EQ(editor->doc.undoLabels.back(), "Pixel text \xC2\xB7 Nametable");
    for (const nes::TextTilePlan::Cell& c : plan.cells) EXPECT_EQ(nt().tiles[c.y * 32 + c.x], c.tile) << c.x << "," << c.y;
    char status[96];
    std::snprintf(status, sizeof status, "Text added: %d tiles (%d new, %d reused from the tileset).", (int)plan.cells.size(),
                  plan.newTiles, plan.reused);
    EXPECT_EQ(editor->statusText, status);
    EXPECT_TRUE(editor->doc.chrDirty);
}

TEST_F(TextOnScreen, UndoFromTheEditMenuEndsTheTyping) {
    click(cell(2, 2).x, cell(2, 2).y);
    ASSERT_TRUE(editor->ntTextActive);
    const size_t steps = editor->doc.undoStack.size();
    type("AB");
    ASSERT_EQ(editor->doc.undoStack.size(), steps + 1);
    ASSERT_TRUE(openMenu("Edit"));
    const ImVec2 undo = centre("##Menu_00/" ICON_UNDO "  Undo");
    click(undo.x, undo.y);
    frames(1);
    EXPECT_FALSE(editor->ntTextActive);
    EXPECT_EQ(nt().tiles[2 * 32 + 2], 0);
    EXPECT_EQ(nt().tiles[2 * 32 + 3], 0);
    EXPECT_EQ(editor->doc.undoStack.size(), steps);
    // Letters now reach no cell until a click starts a new typing, which records its own step.
    type("C");
    EXPECT_EQ(nt().tiles[2 * 32 + 2], 0);
    click(cell(2, 2).x, cell(2, 2).y);
    type("C");
    EXPECT_EQ(nt().tiles[2 * 32 + 2], 'C');
    EXPECT_EQ(editor->doc.undoStack.size(), steps + 1);
    EXPECT_EQ(editor->doc.redoStack.size(), 0u);
    editor->undo();
    EXPECT_EQ(nt().tiles[2 * 32 + 2], 0);
}
