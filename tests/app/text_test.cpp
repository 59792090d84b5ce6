// Text entry without a window: tiles typed onto the nametable (wrapping, Backspace, one undo step
// per typing), the key router's priority and its hold on the shortcut keys, pixel text on the
// nametable (plans, commits, refusals) and on the canvas, and the maths of the text's handles.
#include <cstring>
#include <initializer_list>

#include "tests/app/shell_test_fixture.h"

#include "nes/tileplan.h"

namespace {

struct TextTest : ShellTest {
    nes::Nametable& nt() { return ed->doc.state.nametable; }
    int tileAt(int x, int y) { return nt().tiles[y * 32 + x]; }
    // One frame in which the given keys go down and the characters are typed; the router runs,
    // then the shortcut dispatch, as in the editor's frame. The keys come up in the next frame.
    void keys(std::initializer_list<ImGuiKey> down, const char* chars = "", bool shift = false) {
        ImGuiIO& io = ImGui::GetIO();
        if (shift) io.AddKeyEvent(ImGuiMod_Shift, true);
        for (ImGuiKey k : down) io.AddKeyEvent(k, true);
        io.AddInputCharactersUTF8(chars);
        ui.frame([&] {
            ed->handleTextInput();
            ed->handleShortcuts();
        });
        for (ImGuiKey k : down) io.AddKeyEvent(k, false);
        if (shift) io.AddKeyEvent(ImGuiMod_Shift, false);
        ui.frame([&] {
            ed->handleTextInput();
            ed->handleShortcuts();
        });
    }
    void type(const char* chars) { keys({}, chars); }
    // A tile of bank 0 with one pixel set, so it is not blank.
    void markTile(int t) {
        ed->doc.state.chr.layers[0].tiles[t].pixels[0] = 3;
        ed->doc.state.chr.recomposite(t);
    }
};

}  // namespace

// =============================================================================================
// [Tile typing]

TEST_F(TextTest, TypingWrapsToTheStartColumnAndStopsBelowTheLastRow) {
    ed->startNtText(20, 3);
    EXPECT_EQ(ed->statusText,
              "Type on the nametable. Enter: new line, Backspace: undo a letter, arrows: move, Esc or click: done.");
    type("ABCDEFGHIJKLM");
    for (int x = 20; x < 32; ++x) EXPECT_EQ(tileAt(x, 3), 'A' + x - 20) << x;
    EXPECT_EQ(tileAt(20, 4), 'M') << "the 13th letter goes to the start column of the next row";
    EXPECT_EQ(tileAt(0, 4), 0);
    EXPECT_EQ(ed->ntTextX, 21);
    EXPECT_EQ(ed->ntTextY, 4);

    // On the last row: wrapping leaves the caret on row 30, where letters are ignored.
    ed->startNtText(30, 29);
    type("xyz");
    EXPECT_EQ(tileAt(30, 29), 'X') << "small letters use the capitals' tiles";
    EXPECT_EQ(tileAt(31, 29), 'Y');
    EXPECT_EQ(ed->ntTextY, 30);
    EXPECT_EQ(tileAt(30, 0), 0) << "nothing wraps to the top";
    // Up brings it back; Enter on row 29 stays on row 29 at the start column.
    keys({ImGuiKey_UpArrow});
    EXPECT_EQ(ed->ntTextY, 29);
    keys({ImGuiKey_Enter});
    EXPECT_EQ(ed->ntTextX, 30);
    EXPECT_EQ(ed->ntTextY, 29);
    // Arrows clamp to the screen.
    keys({ImGuiKey_RightArrow});
    keys({ImGuiKey_RightArrow});
    keys({ImGuiKey_DownArrow});
    EXPECT_EQ(ed->ntTextX, 31);
    EXPECT_EQ(ed->ntTextY, 29);

    // A character without a tile says so and places nothing.
    ed->doc.state.textMap.overrides['#' - 32] = -2;
    const int before = tileAt(31, 29);
    type("#");
    EXPECT_EQ(ed->statusText, "No tile is mapped for '#'. Set one in the Text Font window.");
    EXPECT_EQ(tileAt(31, 29), before);
    EXPECT_EQ(ed->ntTextX, 31);

    // Typing from another bank than the screen's says where the tiles come from.
    ed->doc.state.chr.banks = 2;
    ed->doc.state.bgBank = 1;
    ed->startNtText(0, 0);
    EXPECT_EQ(ed->statusText,
              "Typing tiles from the font mapping (bank 0); the nametable shows bank 1. Text > Text Font sets the mapping.");
}

TEST_F(TextTest, BackspaceTakesLettersBackInReverseOrder) {
    nt().tiles[4 * 32 + 4] = 7;
    nt().tiles[4 * 32 + 5] = 9;
    ed->startNtText(4, 4);
    type("AB");
    keys({ImGuiKey_LeftArrow});
    type("C");  // over the B
    EXPECT_EQ(tileAt(5, 4), 'C');
    keys({ImGuiKey_Backspace});
    EXPECT_EQ(tileAt(5, 4), 'B');
    keys({ImGuiKey_Backspace});
    EXPECT_EQ(tileAt(5, 4), 9) << "the tile the cell had before the typing";
    EXPECT_EQ(ed->ntTextX, 5);
    EXPECT_EQ(ed->ntTextY, 4);
    // After the caret moved away, Backspace still takes back the last letter placed.
    keys({ImGuiKey_DownArrow});
    keys({ImGuiKey_DownArrow});
    keys({ImGuiKey_Backspace});
    EXPECT_EQ(tileAt(4, 4), 7);
    EXPECT_EQ(ed->ntTextX, 4);
    EXPECT_EQ(ed->ntTextY, 4);
    // With nothing left to take back it does nothing.
    const int rev = ed->doc.revision;
    keys({ImGuiKey_Backspace});
    EXPECT_EQ(ed->doc.revision, rev);
    EXPECT_TRUE(ed->textUi.ntTextTyped.empty());
}

TEST_F(TextTest, OneTypingIsOneUndoStep) {
    const size_t steps = ed->doc.undoStack.size();
    // Typing that places nothing records nothing and ends quietly.
    ed->startNtText(2, 2);
    ed->setStatus("before");
    keys({ImGuiKey_Escape});
    EXPECT_FALSE(ed->ntTextActive);
    EXPECT_EQ(ed->doc.undoStack.size(), steps);
    EXPECT_EQ(ed->statusText, "before");

    ed->doc.editContext = "Text";
    ed->startNtText(2, 2);
    type("HI");
    keys({ImGuiKey_Backspace});
    type("!");
    keys({ImGuiKey_Enter});
    type("ok");
    keys({ImGuiKey_Escape});
    EXPECT_FALSE(ed->ntTextActive);
    EXPECT_EQ(ed->statusText, "Placed 4 text tiles.") << "letters taken back are not counted";
    ASSERT_EQ(ed->doc.undoStack.size(), steps + 1);
    EXPECT_EQ(ed->doc.undoLabels.back(), "Text \xC2\xB7 Nametable");
    EXPECT_TRUE(ed->doc.namDirty);
    EXPECT_EQ(tileAt(2, 2), 'H');
    EXPECT_EQ(tileAt(3, 2), '!');
    EXPECT_EQ(tileAt(3, 3), 'K');
    ed->undo();
    for (int i = 0; i < 960; ++i) EXPECT_EQ(nt().tiles[i], 0) << i;

    // An undo in the middle of a typing ends it: letters typed after a new click record a step of
    // their own instead of changing the screen outside the history.
    ed->startNtText(0, 0);
    type("A");
    const size_t withA = ed->doc.undoStack.size();
    ed->undo();
    EXPECT_FALSE(ed->ntTextActive);
    EXPECT_EQ(tileAt(0, 0), 0);
    ed->startNtText(1, 0);
    type("B");
    EXPECT_EQ(ed->doc.undoStack.size(), withA);
    ed->undo();
    EXPECT_EQ(tileAt(1, 0), 0);
}

// =============================================================================================
// [Router]

TEST_F(TextTest, RouterGivesTheKeysToOneTextEntryAndNoneToTheShortcuts) {
    ed->rebuildGrid();
    // Canvas text first, then nametable pixel text, then tile typing: each start would end the
    // others, so the flags are set directly to see the priority.
    ed->startPixelText(ed->grid, 0, 0);
    ASSERT_TRUE(ed->canvasTextActive);
    ed->ntPixelText.active = true;
    ed->ntTextActive = true;
    ed->ntTextX = ed->ntTextY = 0;
    type("A");
    EXPECT_EQ(tileAt(0, 0), 'A');
    EXPECT_EQ(ed->ntPixelText.text, "");
    EXPECT_EQ(ed->textUi.canvasText, "");
    ed->endNtText();
    type("B");
    EXPECT_EQ(ed->ntPixelText.text, "B");
    EXPECT_EQ(ed->textUi.canvasText, "");
    ed->cancelNtPixelText();
    type("C");
    EXPECT_EQ(ed->textUi.canvasText, "C");
    ed->endPixelText(false);

    // A key bound to a shortcut types its character while text has the keys.
    ed->tool = ToolPencil;
    ed->startNtText(6, 6);
    keys({ImGuiKey_F}, "f");
    EXPECT_EQ(tileAt(6, 6), 'F');
    EXPECT_EQ(ed->tool, ToolPencil);
    EXPECT_TRUE(ed->textUi.textOwnsKeys);
    keys({ImGuiKey_Escape});
    EXPECT_FALSE(ed->ntTextActive);
    keys({ImGuiKey_F}, "f");
    EXPECT_EQ(ed->tool, ToolFill) << "with the typing over the key is the tool's again";
    EXPECT_EQ(tileAt(7, 6), 0);

    // An open popup keeps the keys and the characters.
    ed->startNtText(8, 8);
    ImGui::GetIO().AddInputCharactersUTF8("Z");
    ui.frame([&] {
        ImGui::OpenPopup("menu under test");
        ASSERT_TRUE(ImGui::BeginPopup("menu under test"));
        ed->handleTextInput();
        EXPECT_FALSE(ed->textUi.textOwnsKeys);
        EXPECT_EQ(ImGui::GetIO().InputQueueCharacters.Size, 1);
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    });
    EXPECT_EQ(tileAt(8, 8), 0);

    // A click on a canvas ends the typing with its count; a click elsewhere does not.
    type("QR");
    ImGui::GetIO().AddMouseButtonEvent(ImGuiMouseButton_Left, true);
    ui.frame([&] { ed->handleTextInput(); });
    ImGui::GetIO().AddMouseButtonEvent(ImGuiMouseButton_Left, false);
    ui.frame();
    EXPECT_TRUE(ed->ntTextActive);
    ImGui::GetIO().AddMouseButtonEvent(ImGuiMouseButton_Left, true);
    ui.frame([&] {
        ed->canvasHovered = true;
        ed->handleTextInput();
    });
    ImGui::GetIO().AddMouseButtonEvent(ImGuiMouseButton_Left, false);
    ui.frame();
    EXPECT_FALSE(ed->ntTextActive);
    EXPECT_EQ(ed->statusText, "Placed 2 text tiles.");
}

// =============================================================================================
// [Pixel text on the nametable]

TEST_F(TextTest, NametableTextPlansCommitsAndRefuses) {
    // A click at (13, 21) starts there, or with the snap at its cell's corner.
    ed->startNtPixelText(13, 21);
    EXPECT_EQ(ed->ntPixelText.x, 13);
    EXPECT_EQ(ed->ntPixelText.y, 21);
    ed->textUi.ntTextSnap = true;
    type("AA");
    ed->startNtPixelText(13, 21);
    EXPECT_EQ(ed->ntPixelText.x, 8);
    EXPECT_EQ(ed->ntPixelText.y, 16);
    EXPECT_EQ(ed->ntPixelText.text, "AA") << "a click elsewhere moves the text, keeping it";

    // Snapped basic-font AA on blank cells: two cells, one new tile for both.
    ed->textStyle.font = 1;
    ed->primaryColor = 3;
    ed->rebuildNtPixelText();
    EXPECT_EQ(ed->ntPixelText.width, 16);
    EXPECT_EQ(ed->ntPixelText.height, 8);
    EXPECT_EQ(ed->ntPixelText.pixels[2], 4) << "colour + 1";
    const nes::TextTilePlan plan = ed->ntPixelText.plan;
    ASSERT_EQ(plan.cells.size(), 2u);
    EXPECT_EQ(plan.newTiles, 1);
    EXPECT_EQ(plan.reused, 0);
    ed->doc.chrDirty = ed->doc.namDirty = 0;
    const size_t steps = ed->doc.undoStack.size();
    keys({ImGuiKey_Enter});
    EXPECT_EQ(ed->statusText, "Text added: 2 tiles (1 new, 0 reused from the tileset).");
    EXPECT_FALSE(ed->ntPixelText.active);
    ASSERT_EQ(ed->doc.undoStack.size(), steps + 1);
    EXPECT_EQ(ed->doc.undoLabels.back(), "Pixel text \xC2\xB7 Nametable");
    const int t = tileAt(1, 2);
    EXPECT_EQ(tileAt(2, 2), t);
    EXPECT_NE(t, 0);
    EXPECT_EQ(ed->doc.state.chr.composite[t].pixels[2], 3);
    // New tiles change the CHR: both files are marked.
    EXPECT_TRUE(ed->doc.namDirty);
    EXPECT_TRUE(ed->doc.chrDirty);

    // The same text elsewhere finds its tile in the bank: no CHR change, but still one undo step.
    ed->doc.chrDirty = ed->doc.namDirty = 0;
    ed->startNtPixelText(40, 80);
    type("A");
    keys({ImGuiKey_Enter});
    EXPECT_EQ(ed->statusText, "Text added: 1 tiles (0 new, 1 reused from the tileset).");
    EXPECT_EQ(tileAt(5, 10), t);
    EXPECT_TRUE(ed->doc.namDirty);
    EXPECT_FALSE(ed->doc.chrDirty);
    ed->undo();
    EXPECT_EQ(tileAt(5, 10), 0);

    // No free tile left: refused, nothing written, the text stays.
    for (int i = 0; i < 256; ++i)
        if (i != t) markTile(i);
    ++ed->doc.revision;
    ed->startNtPixelText(80, 80);
    type("B");
    const nes::Nametable before = nt();
    const size_t steps2 = ed->doc.undoStack.size();
    keys({ImGuiKey_Enter});
    EXPECT_EQ(ed->statusText,
              "Not enough free tiles in bank 0: the text needs 1 new tiles and there are 0 free. Make it smaller, snap it "
              "to the grid, or free tiles with Tile Cleanup.");
    EXPECT_TRUE(ed->ntPixelText.active);
    EXPECT_FALSE(ed->ntPixelText.plan.ok);
    EXPECT_EQ(ed->doc.undoStack.size(), steps2);
    EXPECT_EQ(std::memcmp(before.tiles, nt().tiles, sizeof before.tiles), 0);

    // Moved wholly off the screen with the arrows (8 at a time with the snap), the commit cancels.
    for (int i = 0; i < 23; ++i) keys({ImGuiKey_RightArrow});
    EXPECT_EQ(ed->ntPixelText.x, 80 + 23 * 8);
    EXPECT_TRUE(ed->ntPixelText.plan.cells.empty());
    keys({ImGuiKey_Enter});
    EXPECT_EQ(ed->statusText, "Text cancelled.");
    EXPECT_FALSE(ed->ntPixelText.active);
    EXPECT_EQ(ed->doc.undoStack.size(), steps2);

    // Shift+Enter starts a line; Backspace removes the last byte; Escape drops the text.
    ed->startNtPixelText(0, 0);
    type("X");
    keys({ImGuiKey_Enter}, "", true);
    type("Y");
    EXPECT_EQ(ed->ntPixelText.text, "X\nY");
    EXPECT_EQ(ed->ntPixelText.height, 17) << "two basic-font lines with a line gap of 1";
    keys({ImGuiKey_Backspace});
    EXPECT_EQ(ed->ntPixelText.text, "X\n");
    keys({ImGuiKey_Escape});
    EXPECT_FALSE(ed->ntPixelText.active);
    EXPECT_EQ(ed->statusText, "Text cancelled.");
}

// =============================================================================================
// [Pixel text on the canvas]

TEST_F(TextTest, CanvasTextFloatsUntilPlaced) {
    ed->rebuildGrid();
    ed->tool = ToolText;
    ed->primaryColor = 2;
    ed->startPixelText(ed->grid, 1, 2);
    ASSERT_TRUE(ed->canvasTextActive);
    EXPECT_EQ(ed->statusText,
              "Type your text. Enter: done (then move or scale it, Enter again places it). Shift+Enter: new line. Esc: "
              "cancel.");
    type("A");
    ASSERT_TRUE(ed->floating.active);
    EXPECT_FALSE(ed->floating.lifted);
    EXPECT_EQ(ed->floating.srcWidth, 3);
    EXPECT_EQ(ed->floating.srcHeight, 5);
    EXPECT_EQ(ed->floating.outX, 1);
    EXPECT_EQ(ed->floating.outY, 2);
    EXPECT_EQ(ed->floating.pixels[1], 2) << "the letter in the primary colour";
    EXPECT_EQ(ed->textUi.canvasTextCaretX, 1 + 3 + 1);
    EXPECT_EQ(ed->textUi.canvasTextCaretY, 2);
    // Enter: done typing, the text floats under the select tool's handles.
    keys({ImGuiKey_Enter});
    EXPECT_FALSE(ed->canvasTextActive);
    EXPECT_TRUE(ed->floating.active);
    EXPECT_EQ(ed->tool, ToolSelRect);
    EXPECT_EQ(ed->statusText, "Text is floating: drag to move, handles scale / rotate. Enter places it, Esc drops it.");
    ed->discardFloating();

    // Escape drops the text and writes nothing.
    const size_t steps = ed->doc.undoStack.size();
    ed->tool = ToolText;
    ed->startPixelText(ed->grid, 0, 0);
    type("HI");
    keys({ImGuiKey_Escape});
    EXPECT_FALSE(ed->canvasTextActive);
    EXPECT_FALSE(ed->floating.active);
    EXPECT_EQ(ed->doc.undoStack.size(), steps);

    // Only spaces: an active float with no set pixels, kept floating by Enter.
    ed->tool = ToolText;
    ed->startPixelText(ed->grid, 0, 0);
    type("  ");
    ASSERT_TRUE(ed->floating.active);
    for (uint8_t m : ed->floating.mask) EXPECT_EQ(m, 0);
    keys({ImGuiKey_Enter});
    EXPECT_TRUE(ed->floating.active);
}

// =============================================================================================
// [Handle maths]

TEST(TextView, RoundingSnapAndCaret) {
    struct Case {
        double v;
        int round, snap;
    };
    const Case cases[] = {{13, 13, 16}, {21, 21, 24}, {12, 12, 16}, {11.9, 12, 8}, {-4, -4, -8},
                          {-3.9, -4, 0}, {2.5, 3, 0}, {-2.5, -3, 0}, {0, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(textview::roundAway(c.v), c.round) << c.v;
        EXPECT_EQ(textview::snap8(c.v), c.snap) << c.v;
    }
    nes::TextStyle st;
    st.font = 1;
    st.lineGap = 1;
    textview::Caret c = textview::caretOf("", st, nullptr, nullptr);
    EXPECT_EQ(c.x, 0);
    EXPECT_EQ(c.h, 8);
    st.outline = 1;
    c = textview::caretOf("", st, nullptr, nullptr);
    EXPECT_EQ(c.x, 1) << "with the outline the caret starts one pixel right and below";
    EXPECT_EQ(c.y, 1);
    st.outline = 0;
    st.scaleX = 2;
    c = textview::caretOf("AB\nA", st, nullptr, nullptr);
    EXPECT_EQ(c.x, 16 + 2);
    EXPECT_EQ(c.y, 9 * 2);
    EXPECT_EQ(c.h, 16);
}

TEST(TextView, HandlesCatchThePointerNearThem) {
    // A box from (100, 100) to (160, 140): corner (160, 140), right (160, 120), bottom (130, 140).
    struct Case {
        float x, y;
        int want;
    };
    const Case cases[] = {{160, 140, 2}, {166, 145, 2}, {160, 120, 3}, {167, 120, 3}, {130, 140, 4},
                          {130, 148, 4}, {130, 149, 0}, {170, 120, 0}, {110, 105, 0}};
    for (const Case& c : cases) EXPECT_EQ(textview::hitHandle(100, 100, 160, 140, c.x, c.y), c.want) << c.x << "," << c.y;
}

TEST(TextView, MoveDragRoundsSnapsAndKeepsAPixelOnTheScreen) {
    NtPixelTextSession t;
    t.width = 20;
    t.height = 9;
    t.pressX = 50;
    t.pressY = 60;
    t.pressMouseX = 10.25f;
    t.pressMouseY = 10.0f;
    int x = 0, y = 0;
    textview::moveDrag(t, 13.75f, 4.5f, false, x, y);
    EXPECT_EQ(x, 54);
    EXPECT_EQ(y, 54) << "-5.5 rounds away from zero to -6";
    textview::moveDrag(t, 13.75f, 4.5f, true, x, y);
    EXPECT_EQ(x, 56);
    EXPECT_EQ(y, 56);
    textview::moveDrag(t, -1000, -1000, false, x, y);
    EXPECT_EQ(x, -19);
    EXPECT_EQ(y, -8);
    textview::moveDrag(t, 1000, 1000, false, x, y);
    EXPECT_EQ(x, 255);
    EXPECT_EQ(y, 239);
    // A text still empty keeps its own corner on the screen.
    t.width = t.height = 0;
    textview::moveDrag(t, -1000, -1000, false, x, y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
}

TEST(TextView, ScaleDragsFollowThePointer) {
    NtPixelTextSession t;
    t.x = 10;
    t.y = 20;
    t.width = 16;  // two basic-font letters at scale 1
    t.height = 8;
    nes::TextStyle st;
    st.font = 1;
    // The corner with Shift at twice the width and three times the height: uniform scale 3.
    EXPECT_TRUE(textview::scaleDrag(t, 2, 10 + 32, 20 + 24, true, st));
    EXPECT_EQ(st.scaleX, 3);
    EXPECT_EQ(st.scaleY, 0);
    // Without Shift each way follows on its own; equal scales are stored as 0.
    st = nes::TextStyle();
    EXPECT_TRUE(textview::scaleDrag(t, 2, 10 + 32, 20 + 24, false, st));
    EXPECT_EQ(st.scaleX, 2);
    EXPECT_EQ(st.scaleY, 3);
    t.width = 32;  // the picture at 2 x 3: the same pointer asks the same scales
    t.height = 24;
    EXPECT_FALSE(textview::scaleDrag(t, 2, 10 + 32, 20 + 24, false, st));
    t.width = 16;
    t.height = 8;
    st = nes::TextStyle();
    EXPECT_TRUE(textview::scaleDrag(t, 2, 10 + 48, 20 + 24, false, st));
    EXPECT_EQ(st.scaleX, 3);
    EXPECT_EQ(st.scaleY, 0);
    // The right edge keeps the height; stored as 0 when it equals the new width scale.
    st = nes::TextStyle();
    st.scaleY = 2;
    t.height = 16;
    EXPECT_TRUE(textview::scaleDrag(t, 3, 10 + 32, 0, false, st));
    EXPECT_EQ(st.scaleX, 2);
    EXPECT_EQ(st.scaleY, 0);
    t.width = 32;
    EXPECT_FALSE(textview::scaleDrag(t, 3, 10 + 32, 0, false, st));
    // The bottom edge back to the width scale stores 0 as well; clamped to 1..8.
    st = nes::TextStyle();
    st.scaleX = 2;
    st.scaleY = 5;
    t.width = 32;
    t.height = 40;
    EXPECT_TRUE(textview::scaleDrag(t, 4, 0, 20 + 16, false, st));
    EXPECT_EQ(st.scaleY, 0);
    EXPECT_TRUE(textview::scaleDrag(t, 4, 0, 20 + 10000, false, st));
    EXPECT_EQ(st.scaleY, 8);
    EXPECT_TRUE(textview::scaleDrag(t, 3, -500, 0, false, st));
    EXPECT_EQ(st.scaleX, 1);
    // The outline's two pixels are not the font's.
    st = nes::TextStyle();
    st.outline = 1;
    t.width = 18;
    t.height = 10;
    EXPECT_TRUE(textview::scaleDrag(t, 3, 10 + 2 + 32, 0, false, st));
    EXPECT_EQ(st.scaleX, 2);
}
