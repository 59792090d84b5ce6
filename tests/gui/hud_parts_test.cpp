// The parts of a HUD in the real HUD / UI Boxes window: the add buttons' new parts, the list's
// labels, the order and delete buttons, the clamped drag fields, the meter's preview limit and the
// tile fields, each interaction one undo step; and a HUD made here reaching the next real game
// build's tables. Leaves a picture of the window next to the test binary.
#include <cfloat>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "hud_fixture.h"
#include "ui/icons.h"

namespace {

class HudParts : public HudFixture {
protected:
    void SetUp() override {
        HudFixture::SetUp();
        if (HasFatalFailure()) return;
        // Tall enough that the part editor stands whole below the preview.
        if (ImGuiWindow* w = window("HudMaker"))
            ImGui::SetWindowSize(w, ImVec2(w->Size.x, std::max(w->Size.y, ImGui::GetIO().DisplaySize.y - w->Pos.y - 8)));
        frames(2);
        clickItem("New HUD / UI screen area");
    }
    void add(const char* kind) { clickItem(std::string("part/add ") + kind); }
    // Press on an item's left end and drag `dx` pixels to the side.
    void dragItem(const std::string& key, float dx) {
        const ImVec4 r = item("HudMaker/" + key);
        const ImVec2 from(dx > 0 ? r.x + 3 : r.z - 3, (r.y + r.w) * 0.5f);
        drag(from, ImVec2(from.x + dx, from.y), 16);
    }
    nes::Hud& hud() { return editor->doc.state.huds[0]; }
    size_t steps() const { return editor->doc.undoLabels.size(); }
    // The part list ("##hudelems") or the part editor ("##hudelem") of the window.
    static ImGuiWindow* child(const char* name) {
        ImGuiWindow* root = window("HudMaker");
        for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
            if (w->Active && w->RootWindow == root && std::string(w->Name).find(std::string("/") + name + "_") != std::string::npos)
                return w;
        return nullptr;
    }
    static std::string childText(const char* name) {
        ImGuiWindow* w = child(name);
        return w ? drawnText(w->Name) : std::string();
    }
    // Presses a button of a tile field in the part editor: "none", the arrow or "x".
    bool pressInTileField(const char* label, const char* button) {
        ImGuiWindow* w = child("##hudelem");
        if (!w) return false;
        const ImGuiID id = ImHashStr(button, 0, ImHashStr(label, 0, w->ID));
        const std::string key = std::string("HudMaker/part/") +
                                (std::string(label) == "Full" ? "full" : std::string(label) == "Empty" ? "empty" : "half");
        const ImVec4 r = item(key);
        if (!hoverAlong(id, ImVec2(r.x, (r.y + r.w) * 0.5f), ImVec2(r.z, (r.y + r.w) * 0.5f), 2.0f)) return false;
        mouseButton(true);
        mouseButton(false);
        frames(2);
        return true;
    }
};

TEST_F(HudParts, AddButtonsStartEachKindWhereItBelongsAsOneStepEach) {
    // The Tileset's current tile counts within its bank.
    editor->curTile = 0x135;
    struct Case {
        int rows;
        const char* kind;
        int x, y, w, h;
    };
    const Case cases[] = {
        {4, "Box", 0, 0, 32, 4}, {4, "Text", 1, 1, 6, 3},  {4, "Number", 8, 1, 6, 3},
        {4, "Meter", 20, 1, 4, 3}, {4, "Tile", 1, 1, 6, 3}, {1, "Number", 8, 0, 6, 3},
        {1, "Box", 0, 0, 32, 1},  {1, "Tile", 1, 0, 6, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " in rows " + std::to_string(c.rows));
        hud().rows = c.rows;
        hud().parts.clear();
        frames(2);
        const size_t before = steps();
        add(c.kind);
        ASSERT_EQ(hud().parts.size(), 1u);
        EXPECT_EQ(steps(), before + 1);
        EXPECT_EQ(editor->hudWin.hudPartSel, 0);
        const nes::HudElem& p = hud().parts[0];
        EXPECT_STREQ(nes::kHudKindNames[p.kind], c.kind);
        EXPECT_EQ(p.x, c.x);
        EXPECT_EQ(p.y, c.y);
        EXPECT_EQ(p.w, c.w);
        EXPECT_EQ(p.h, c.h);
    }
    hud().rows = 4;
    hud().parts.clear();
    frames(2);
    add("Text");
    add("Number");
    add("Meter");
    add("Tile");
    const std::vector<nes::HudElem>& parts = hud().parts;
    EXPECT_EQ(parts[0].text, "SCORE");
    EXPECT_EQ(parts[0].name, "");
    EXPECT_EQ(parts[1].name, "Score");
    EXPECT_EQ(parts[1].preview, 1230);
    EXPECT_EQ(parts[1].digits, 5);
    EXPECT_TRUE(parts[1].zeros);
    EXPECT_EQ(parts[2].name, "Health");
    EXPECT_EQ(parts[2].preview, 3);
    EXPECT_EQ(parts[2].full, 0x35);
    EXPECT_EQ(parts[2].half, -1);
    EXPECT_EQ(parts[2].empty, 0x35);
    EXPECT_EQ(parts[3].tile, 0x35);
    EXPECT_EQ(childText("##hudelems"), withoutSpaces("Text: SCORENumber: ScoreMeter: HealthTile"));
}

TEST_F(HudParts, ANewBoxTakesTheSelectedStyleAndNamesAMissingOne) {
    // No styles at all: style 0, which names none.
    add("Box");
    EXPECT_EQ(hud().parts[0].style, 0);
    EXPECT_NE(childText("##hudelem").find(withoutSpaces("(make a box style)")), std::string::npos) << childText("##hudelem");

    clickItem("New box style from the 3\xc3\x97" "3 tiles starting at the Tileset's current tile\n"
              "(top-left, top, top-right / left, fill, right / bottom-left, bottom, bottom-right)");
    clickItem("New box style from the 3\xc3\x97" "3 tiles starting at the Tileset's current tile\n"
              "(top-left, top, top-right / left, fill, right / bottom-left, bottom, bottom-right)");
    ASSERT_EQ(editor->doc.state.hudBoxStyles.size(), 2u);
    ASSERT_EQ(editor->hudWin.hudStyleSel, 1);
    clickItem("part/row0");
    EXPECT_NE(childText("##hudelem").find("Box1"), std::string::npos);
    EXPECT_EQ(childText("##hudelem").find("makeabox"), std::string::npos);
    add("Box");
    EXPECT_EQ(hud().parts[1].style, 1);
    editor->hudWin.hudStyleSel = -1;  // none selected
    add("Box");
    EXPECT_EQ(hud().parts[2].style, 0);

    // Choosing from the Style list stores the index, one step.
    const size_t before = steps();
    clickItem("part/style");
    ImGuiWindow* popup = nullptr;
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
        if (w->Active && (w->Flags & ImGuiWindowFlags_Popup)) popup = w;
    ASSERT_NE(popup, nullptr);
    const int index = 1;
    const ImGuiID second = ImHashStr("Box 2", 0, ImHashData(&index, sizeof index, popup->ID));
    ASSERT_TRUE(hoverAlong(second, ImVec2(popup->Pos.x + 20, popup->Pos.y + 1),
                           ImVec2(popup->Pos.x + 20, popup->Pos.y + popup->Size.y), 2.0f));
    mouseButton(true);
    mouseButton(false);
    frames(2);
    EXPECT_EQ(hud().parts[2].style, 1);
    EXPECT_EQ(steps(), before + 1);
}

TEST_F(HudParts, OrderButtonsStopAtTheEndsAndTheSelectionFollows) {
    add("Box");
    add("Text");
    add("Number");
    auto kinds = [&] {
        std::string k;
        for (const nes::HudElem& p : hud().parts) k += std::to_string(p.kind);
        return k;
    };
    ASSERT_EQ(kinds(), "012");
    const size_t before = steps();
    clickItem("Draw later (on top)");  // the last part: disabled
    EXPECT_EQ(kinds(), "012");
    clickItem("part/row0");
    clickItem("Draw earlier (under)");  // the first part: disabled
    EXPECT_EQ(kinds(), "012");
    EXPECT_EQ(steps(), before);

    clickItem("Draw later (on top)");
    EXPECT_EQ(kinds(), "102");
    EXPECT_EQ(editor->hudWin.hudPartSel, 1);
    clickItem("Draw earlier (under)");
    EXPECT_EQ(kinds(), "012");
    EXPECT_EQ(editor->hudWin.hudPartSel, 0);
    clickItem("part/row2");
    clickItem("Draw earlier (under)");
    EXPECT_EQ(kinds(), "021");
    EXPECT_EQ(editor->hudWin.hudPartSel, 1);
    clickItem("Draw later (on top)");
    EXPECT_EQ(kinds(), "012");
    EXPECT_EQ(editor->hudWin.hudPartSel, 2);
    EXPECT_EQ(steps(), before + 4);  // a step a click
    ASSERT_TRUE(editor->doc.undo());
    EXPECT_EQ(kinds(), "021");
}

TEST_F(HudParts, PositionAndSizeDragsClampAndEachDragIsOneStep) {
    add("Box");
    struct Case {
        const char* field;
        float dx;
        int nes::HudElem::*value;
        int expected;
    };
    // A 4-row HUD: x stops at 31 and y at the last row; a box is 2x2 to 32x30.
    const Case cases[] = {
        {"part/xy0", 900, &nes::HudElem::x, 31},     {"part/xy1", 900, &nes::HudElem::y, 3},
        {"part/xy0", -900, &nes::HudElem::x, 0},     {"part/size0", -900, &nes::HudElem::w, 2},
        {"part/size1", -900, &nes::HudElem::h, 2},   {"part/size0", 900, &nes::HudElem::w, 32},
        {"part/size1", 900, &nes::HudElem::h, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " by " + std::to_string((int)c.dx));
        const size_t before = steps();
        dragItem(c.field, c.dx);
        EXPECT_EQ(hud().parts[0].*c.value, c.expected);
        EXPECT_EQ(steps(), before + 1);
    }
    // Lowering the rows leaves the part where it is; the next drag brings it back inside.
    hud().rows = 2;
    frames(2);
    EXPECT_EQ(hud().parts[0].y, 3);
    dragItem("part/xy0", 20);
    EXPECT_EQ(hud().parts[0].y, 1);
}

// A new project's font tiles are blank, so a Number shows nothing in the preview (or the game):
// the window says why under the part's fields, and how to mend it, until the font is written.
TEST_F(HudParts, BlankDigitsAreNamedUntilTheFontIsWritten) {
    const std::string warning = withoutSpaces("The numbers' digits 0-9 (the Text Font's tiles $30-$39 of bank 0) are blank, so the game "
                                              "shows nothing there: write the font with View > Text Font > \"Write font into CHR\", or "
                                              "draw the digits.");
    add("Text");
    EXPECT_EQ(childText("##hudelem").find(warning), std::string::npos) << "no numbers, nothing to say";
    add("Number");
    EXPECT_NE(childText("##hudelem").find(warning), std::string::npos) << childText("##hudelem");
    editor->actionWriteBuiltinFont(false);
    frames(2);
    EXPECT_EQ(childText("##hudelem").find(withoutSpaces("are blank")), std::string::npos);
}

TEST_F(HudParts, MeterPreviewLimitFollowsItsHalfTile) {
    editor->curTile = 0x21;
    add("Meter");
    const nes::HudElem& p = hud().parts[0];
    ASSERT_EQ(p.w, 4);
    dragItem("part/preview", 600);
    EXPECT_EQ(p.preview, 4);  // whole steps: one a cell

    // The arrow takes the Tileset's current tile as it is now, not as it was at the click on + Meter.
    editor->curTile = 0x22;
    frames(2);
    EXPECT_EQ(p.full, 0x21);
    ASSERT_TRUE(pressInTileField("Full", ICON_ARROW_LEFT));
    EXPECT_EQ(p.full, 0x22);

    size_t before = steps();
    ASSERT_TRUE(pressInTileField("Half (none = whole steps)", "none"));
    EXPECT_EQ(p.half, 0x22);
    EXPECT_EQ(steps(), before + 1);
    dragItem("part/preview", 600);
    EXPECT_EQ(p.preview, 8);  // two steps a cell

    // Without the half tile again the stored value stays until the slider is dragged.
    before = steps();
    ASSERT_TRUE(pressInTileField("Half (none = whole steps)", "x"));
    EXPECT_EQ(p.half, -1);
    EXPECT_EQ(p.preview, 8);
    EXPECT_EQ(steps(), before + 1);
    dragItem("part/preview", 600);
    EXPECT_EQ(p.preview, 4);
}

TEST_F(HudParts, EmptyTextIsListedAndDeletingClearsTheSelection) {
    add("Text");
    add("Number");
    clickItem("part/row0");
    size_t before = steps();
    clickItem("part/text");
    chord(ImGuiMod_Ctrl | ImGuiKey_A);
    key(ImGuiKey_Backspace);
    typeText("HI");
    key(ImGuiKey_Backspace);
    key(ImGuiKey_Backspace);
    EXPECT_EQ(hud().parts[0].text, "");
    ImGui::GetIO().AddMousePosEvent(-FLT_MAX, -FLT_MAX);
    clickItem("part/row1");  // lets go of the field
    EXPECT_EQ(steps(), before + 1);  // the whole typing is one step
    EXPECT_EQ(childText("##hudelems"), withoutSpaces("Text: Number: Score"));

    before = steps();
    clickItem("Delete this part");
    ASSERT_EQ(hud().parts.size(), 1u);
    EXPECT_EQ(hud().parts[0].kind, 1);
    EXPECT_EQ(editor->hudWin.hudPartSel, -1);
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(childText("##hudelem"),
              withoutSpaces("Click a part in the preview or the list.Drag parts in the preview to move them."));
    ASSERT_TRUE(editor->doc.undo());
    EXPECT_EQ(hud().parts.size(), 2u);
}

// A second part of a kind lands beside the first, not on its cells; a box still frames the band.
TEST_F(HudParts, ASecondNumberLandsInFreeCells) {
    add("Number");
    add("Number");
    add("Tile");
    add("Box");
    const std::vector<nes::HudElem>& parts = hud().parts;
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_EQ(parts[0].x, 8);
    EXPECT_EQ(parts[1].x, 13) << "right after the first number's five digits";
    EXPECT_EQ(parts[1].y, 1);
    EXPECT_EQ(parts[2].x, 1);
    EXPECT_EQ(parts[3].x, 0);
    EXPECT_EQ(parts[3].y, 0);
}

// A number field takes typing after a plain click, as a text field does, and the digits typed
// there never reach the canvas's shortcuts (1-4 choose the drawing colour). Each typing is one
// step.
TEST_F(HudParts, NumberFieldsTakeTypingOnAPlainClickAndKeepTheKeys) {
    add("Number");
    const struct {
        const char* field;
        const char* typed;
        int nes::HudElem::*value;
        int expected;
    } cases[] = {
        {"part/xy0", "12", &nes::HudElem::x, 12},
        {"part/xy1", "3", &nes::HudElem::y, 3},
        {"part/digits", "3", &nes::HudElem::digits, 3},
        {"part/value", "4321", &nes::HudElem::preview, 4321},
        {"part/palette", "2", &nes::HudElem::palette, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        editor->primaryColor = 0;
        const int mode = editor->ntPaintMode;
        const size_t before = steps();
        clickItem(c.field);
        // As a keyboard types: each key's press with its character, then its release.
        for (const char* k = c.typed; *k; ++k) {
            ImGui::GetIO().AddKeyEvent(static_cast<ImGuiKey>(ImGuiKey_0 + (*k - '0')), true);
            ImGui::GetIO().AddInputCharacter(static_cast<unsigned>(*k));
            frames(1);
            ImGui::GetIO().AddKeyEvent(static_cast<ImGuiKey>(ImGuiKey_0 + (*k - '0')), false);
            frames(1);
        }
        key(ImGuiKey_Enter);
        frames(2);
        EXPECT_EQ(hud().parts[0].*c.value, c.expected);
        EXPECT_EQ(editor->primaryColor, 0) << "a typed digit chose a colour";
        EXPECT_EQ(editor->ntPaintMode, mode);
        EXPECT_EQ(steps(), before + 1);
    }
}

// Labels stand before their fields, as everywhere: "Digits 5", never "5 Digits".
TEST_F(HudParts, LabelsComeBeforeTheirFields) {
    editor->curTile = 0x35;
    add("Number");
    add("Meter");
    clickItem("part/row0");
    for (const char* pair : {"Tilex,y81", "Palette0", "Name(gamevalue)Score", "Digits5", "Previewvalue1230"})
        EXPECT_NE(childText("##hudelem").find(pair), std::string::npos) << pair << " in " << childText("##hudelem");
    clickItem("part/row1");
    for (const char* pair : {"Tilex,y201", "Name(gamevalue)Health", "Tiles4", "Preview3", "Full35", "Empty35"})
        EXPECT_NE(childText("##hudelem").find(pair), std::string::npos) << pair << " in " << childText("##hudelem");
    // The HUD's own settings too: "Where [Top strip] Rows [4]".
    for (const char* pair : {"WhereTopstripRows4", "SplitSprite0hitNametable$2000"})
        EXPECT_NE(childText("##hudright").find(pair), std::string::npos) << pair << " in " << childText("##hudright");
}

// Parts in the screen's first or last row are outside most TVs' picture: the window says so under
// the part's fields, as the build does, until they move in.
TEST_F(HudParts, PartsInTheScreensEdgeRowsAreNamed) {
    const std::string warning = withoutSpaces("Number \"Score\" is in the screen's row 0, the picture's top 8 lines");
    add("Number");
    EXPECT_EQ(childText("##hudelem").find(warning), std::string::npos) << "row 1 shows";
    hud().parts[0].y = 0;
    frames(2);
    EXPECT_NE(childText("##hudelem").find(warning), std::string::npos) << childText("##hudelem");
    hud().where = 1;  // a bottom strip of 4 rows: its row 3 is the screen's last
    hud().parts[0].y = 3;
    frames(2);
    EXPECT_NE(childText("##hudelem").find(withoutSpaces("is in the screen's row 29, the picture's bottom 8 lines")), std::string::npos)
        << childText("##hudelem");
    // With no part selected the warning still shows.
    editor->hudWin.hudPartSel = -1;
    frames(2);
    EXPECT_NE(childText("##hudelem").find(withoutSpaces("is in the screen's row 29")), std::string::npos)
        << childText("##hudelem");
}

// The first number brings the warning that the font's digits are blank; it comes below the
// controls, so a second click where the first "+ Number" was adds a second number.
TEST_F(HudParts, TheBlankDigitsWarningMovesNoButton) {
    const char* kinds[] = {"Box", "Text", "Number", "Meter", "Tile"};
    std::vector<ImVec2> before;
    for (const char* k : kinds) before.push_back(centre(std::string("HudMaker/part/add ") + k));
    const ImVec2 at = before[2];
    click(at.x, at.y);
    frames(2);
    ASSERT_EQ(hud().parts.size(), 1u);
    EXPECT_NE(childText("##hudelem").find(withoutSpaces("blank, so the game shows nothing there")), std::string::npos)
        << childText("##hudelem");
    for (size_t i = 0; i < before.size(); ++i) {
        const ImVec2 now = centre(std::string("HudMaker/part/add ") + kinds[i]);
        EXPECT_EQ(now.x, before[i].x) << kinds[i];
        EXPECT_EQ(now.y, before[i].y) << kinds[i];
    }
    click(at.x, at.y);
    frames(2);
    ASSERT_EQ(hud().parts.size(), 2u);
    EXPECT_EQ(hud().parts[1].kind, 2);
}

TEST_F(HudParts, WindowWithAFewPartsForReview) {
    editor->curTile = 0x10;
    clickItem("New box style from the 3\xc3\x97" "3 tiles starting at the Tileset's current tile\n"
              "(top-left, top, top-right / left, fill, right / bottom-left, bottom, bottom-right)");
    add("Box");
    add("Text");
    add("Number");
    add("Meter");
    add("Tile");
    clickItem("part/row3");
    ImGui::GetIO().AddMousePosEvent(-FLT_MAX, -FLT_MAX);
    frames(2);
    EXPECT_EQ(hud().parts.size(), 5u);
    EXPECT_NE(childText("##hudelem").find("Full"), std::string::npos);
    EXPECT_TRUE(saveWindowShot("HudMaker", "hud_parts.png"));
}

// A status bar made in the window lands in the generated level data of the next Build ROM, run
// with the shipped platformer Game Type and the real ca65 and ld65.
TEST_F(HudParts, AHudMadeHereIsInTheNextGameBuildsHudTiles) {
    ASSERT_EQ(std::system("ca65 --version >/dev/null 2>&1 && ld65 --version >/dev/null 2>&1"), 0)
        << "cc65 is not installed (scripts/setup.sh installs it)";
    namespace fs = std::filesystem;
    installShippedGameType(dir, "platformer");
    editor->game.templateTime = -100.0;  // rescan on the next look
    editor->doc.projectPath = (fs::path(dir) / "hero.pxp").string();

    editor->curTile = 0x41;
    add("Tile");     // column 1 of row 1
    add("Meter");    // columns 20 to 23 of row 1, full and empty cells both the current tile
    ASSERT_EQ(hud().parts.size(), 2u);
    ASSERT_EQ(hud().where, 0);

    ASSERT_TRUE(openMenu("Game"));
    ImGuiWindow* menu = window("##Menu_00");
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(hoverAlong(ImHashStr("Build ROM", 0, menu->ID), ImVec2(menu->Pos.x + 30, menu->Pos.y + 2),
                           ImVec2(menu->Pos.x + 30, menu->Pos.y + menu->Size.y), 3.0f));
    mouseButton(true);
    mouseButton(false);
    framesUntilBuilt();
    ASSERT_EQ(editor->statusText.rfind("Built hero.nes (", 0), 0u) << editor->statusText << editor->errorText;

    // The rows after hud_tiles: are the HUD's four rows of 32 tiles.
    std::istringstream in(readAll(fs::path(dir) / "hero_game" / "game_data.s"));
    std::string line;
    while (std::getline(in, line) && line.rfind("hud_tiles:", 0) != 0) {
    }
    ASSERT_EQ(line.rfind("hud_tiles:", 0), 0u);
    std::string row(32 * 4 - 1, ',');
    for (int c = 0; c < 32; ++c) row.replace((size_t)c * 4, 3, "$00");
    std::string marked = row;
    for (int c : {1, 20, 21, 22, 23}) marked.replace((size_t)c * 4, 3, "$41");
    const std::string expected[] = {row, marked, row, row};
    for (const std::string& e : expected) {
        ASSERT_TRUE(std::getline(in, line));
        EXPECT_EQ(line, "  .byte " + e);
    }
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(line.rfind("hud_attr:", 0), 0u) << line;
}

}  // namespace
