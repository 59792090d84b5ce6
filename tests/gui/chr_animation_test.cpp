// The CHR Animation window in a real window, driven with the mouse: adding an animation, the
// type and region-size combos, the frames' tile pictures, the write budget warning, scrolling tiles
// as one undo step, Play changing the Nametable's picture, and a picture of the Tileset overlay
// kept for review.
#include <imgui_internal.h>

#include <functional>

#include "gui_fixture.h"
#include "nes/chranim.h"
#include "nes/palette.h"
#include "nes/screens.h"
#include "ui/icons.h"

namespace {

class ChrAnimation : public GuiFixture {
protected:
    void SetUp() override {
        GuiFixture::SetUp();
        if (HasFatalFailure()) return;
        editor->tileWin.logItems = true;
        editor->showChrAnimation = true;
        frames(6);
    }
    nes::DocState& st() { return editor->doc.state; }
    // The text of the editor side of the window (a child region with a draw list of its own).
    std::string editorText() {
        for (ImGuiWindow* w : GImGui->Windows)
            if (w->Active && std::string(w->Name).find("###ChrAnim/##aedit") != std::string::npos) return drawnText(w->Name);
        return std::string();
    }
    // Opens a combo and clicks its entry k.
    void pickCombo(const std::string& key, int k) {
        click(centre(key).x, centre(key).y);
        frames(1);
        ImGuiContext& g = *GImGui;
        ASSERT_GT(g.OpenPopupStack.Size, 0);
        ImGuiWindow* popup = g.OpenPopupStack.back().Window;
        ASSERT_NE(popup, nullptr);
        const float line = ImGui::GetTextLineHeightWithSpacing();
        click(popup->Pos.x + popup->Size.x * 0.5f, popup->Pos.y + popup->WindowPadding.y + (k + 0.5f) * line);
        frames(2);
    }
};

}  // namespace

TEST_F(ChrAnimation, AddTypeAndRegionSize) {
    ASSERT_TRUE(shown("ChrAnim"));
    click(centre("ChrAnim/add").x, centre("ChrAnim/add").y);
    frames(2);
    ASSERT_EQ(st().chrAnims.size(), 1u);
    const nes::ChrAnim& a = st().chrAnims[0];
    EXPECT_EQ(a.name, "Anim 1");
    EXPECT_EQ(a.regionStart, 0xC0);
    EXPECT_EQ(a.pages, (std::vector<int>{3, 7}));

    // 64 -> 256 tiles keeps each frame's place in the CHR.
    st().chrAnims[0].pages = {7, 11};
    frames(2);
    pickCombo("ChrAnim/regionSize", 2);
    EXPECT_EQ(st().chrAnims[0].regionSize, 256);
    EXPECT_EQ(st().chrAnims[0].pages, (std::vector<int>{1, 2}));
    EXPECT_EQ(st().chrAnims[0].regionStart, 0);

    // A fresh animation switched to cells takes the live screen and a budget of 32.
    st().mapWidth = 4;
    nes::ensureMap(st());
    editor->setScreen(3);
    click(centre("ChrAnim/add").x, centre("ChrAnim/add").y);
    frames(2);
    ASSERT_EQ(editor->chrAnimUi.curChrAnim, 1);
    pickCombo("ChrAnim/type", 2);
    EXPECT_EQ(st().chrAnims[1].kind, 2);
    EXPECT_EQ(st().chrAnims[1].screen, 3);
    EXPECT_EQ(st().chrAnims[1].frameLimit, 32);
}

TEST_F(ChrAnimation, FrameRowsShowTheirTilesAfterEdits) {
    ASSERT_TRUE(shown("ChrAnim"));
    click(centre("ChrAnim/add").x, centre("ChrAnim/add").y);
    frames(2);
    ASSERT_EQ(st().chrAnims.size(), 1u);
    for (int t = 0; t < 64 * 8; t += 7) st().chr.layers[0].tiles[(size_t)t].pixels[t % 64] = (uint8_t)(1 + t % 3);
    st().chr.recompositeAll();
    ++editor->doc.revision;
    editor->subPalette = 2;  // the Tileset follows the chosen background palette
    // Row i of a bank swap shows tiles page * 64 .. + 7 in the Tileset's palette, side by side.
    const auto expectRows = [&](const char* what) {
        const nes::ChrAnim& a = st().chrAnims[0];
        ASSERT_GE(editor->chrAnimUi.frameTiles.size(), a.pages.size()) << what;
        for (size_t i = 0; i < a.pages.size(); ++i) {
            const std::vector<uint32_t> px = texturePixels(editor->chrAnimUi.frameTiles[i].texture);
            ASSERT_EQ(px.size(), 64u * 8) << what;
            for (int k = 0; k < 8; ++k) {
                const nes::Tile& tile = st().chr.composite[(size_t)(a.pages[i] * 64 + k)];
                for (int p = 0; p < 64; ++p)
                    ASSERT_EQ(px[(size_t)(p / 8) * 64 + k * 8 + p % 8], nes::masterColorU32(st().palettes.get(2, tile.pixels[p] & 3)))
                        << what << ", row " << i << " tile " << k << " pixel " << p;
            }
        }
    };
    struct Edit {
        const char* what;
        std::function<void()> apply;
    };
    const Edit edits[] = {
        {"as made", [] {}},
        {"a pixel of a shown tile",
         [&] {
             const int t = st().chrAnims[0].pages[1] * 64 + 5;
             st().chr.layers[0].tiles[(size_t)t].pixels[10] ^= 3;
             st().chr.recomposite(t);
         }},
        {"a frame moved to other tiles", [&] { st().chrAnims[0].pages[0] = 1; }},
        {"a colour of the palette", [&] { st().palettes.set(2, 1, st().palettes.get(2, 1) ^ 0x10); }},
    };
    for (const Edit& e : edits) {
        e.apply();
        ++editor->doc.revision;
        frames(1);
        expectRows(e.what);
    }
}

TEST_F(ChrAnimation, BudgetWarning) {
    nes::ChrAnim a;
    a.name = "Copy";
    a.kind = 1;
    for (int t = 0; t < 9; ++t) a.targets.push_back(t);
    a.sources = {std::vector<int>(9, 0x100)};
    a.durations = {8};
    st().chrAnims = {a};
    ++editor->doc.revision;
    frames(3);
    EXPECT_NE(editorText().find(ICON_WARNING "9"), std::string::npos);
    st().chrAnims[0].frameLimit = 9;
    frames(2);
    EXPECT_EQ(editorText().find(ICON_WARNING), std::string::npos);
    EXPECT_NE(editorText().find("9"), std::string::npos);
}

TEST_F(ChrAnimation, ScrollingTilesIsOneTilesStep) {
    editor->curTile = 0x44;
    editor->editTilesW = editor->editTilesH = 2;
    click(centre("ChrAnim/scrolling").x, centre("ChrAnim/scrolling").y);
    frames(2);
    const size_t before = editor->doc.undoLabels.size();
    click(centre("ChrAnim/makeIt").x, centre("ChrAnim/makeIt").y);
    frames(2);
    ASSERT_EQ(st().chrAnims.size(), 1u);
    EXPECT_EQ(st().chrAnims[0].pages.size(), 16u);
    EXPECT_EQ(editor->doc.undoLabels.size(), before + 1);
    EXPECT_EQ(editor->doc.undoLabels.back(), "Scrolling tiles \xc2\xb7 Tiles");
    EXPECT_EQ(editor->statusText, "Made \"Scrolling 1\": 16 frames in new banks. Press Play to see it.");
}

TEST_F(ChrAnimation, PlayChangesTheNametableAndTheTilesetShowsTheRegion) {
    nes::DocState& s = st();
    // Tile $C0 of bank 0 in colour 1, the same place of bank 1 in colour 2.
    for (auto& p : s.chr.layers[0].tiles[0xC0].pixels) p = 1;
    for (auto& p : s.chr.layers[0].tiles[256 + 0xC0].pixels) p = 2;
    for (int t = 0; t < 16; ++t)
        for (int i = 0; i < 64; ++i) s.chr.layers[0].tiles[(size_t)t].pixels[i] = (uint8_t)((i / 8 + t) % 4);
    s.chr.recompositeAll();
    for (auto& t : s.nametable.tiles) t = 0xC0;
    click(centre("ChrAnim/add").x, centre("ChrAnim/add").y);
    frames(2);
    editor->dock.selectTab("Nametable");
    frames(3);
    auto pixelAtCell = [&]() {
        int w = 0, h = 0;
        const std::vector<uint32_t> shot = grab(w, h);
        const ImVec2 p = cell(4, 4);
        return shot[(size_t)p.y * w + (size_t)p.x];
    };
    // Frames long enough that the time a frame of the test takes does not cross one.
    st().chrAnims[0].durations = {200, 200};
    click(centre("ChrAnim/play").x, centre("ChrAnim/play").y);
    ASSERT_TRUE(editor->chrAnimPlay);
    // The window would cover the screen; the animations play on without it.
    editor->showChrAnimation = false;
    editor->chrAnimTime = 0;
    frames(1);
    const uint32_t still = pixelAtCell();  // frame 0 shows page 3: tile $C0 of bank 0
    editor->chrAnimTime = 200.0 / 60;
    frames(1);
    EXPECT_NE(pixelAtCell(), still) << "frame 1 shows page 7: tile $C0 of bank 1";

    // For review: the region and the frames' blocks over the Tileset, with tile numbers.
    editor->chrAnimPlay = false;
    editor->showChrAnimation = true;
    editor->showTileNumbers = true;
    editor->tileset.tilesetZoom = 3;
    editor->dock.selectTab("Tileset");
    frames(4);
    EXPECT_TRUE(saveWindowShot("Tileset", "chr_animation.png"));
}
