// The Scroll Preview and the Undo History in a real window: split edits through the window's own
// controls are one undo step per gesture, and a restored checkpoint is a row of the history that
// the window's clicks move across. Each leaves a picture of its window next to the test binary.
#include <GL/gl.h>

#include <cfloat>
#include <functional>
#include <utility>
#include <vector>

#include "gui_fixture.h"
#include "nes/screens.h"
#include "nes/sprite.h"

class FxWindows : public GuiFixture {
protected:
    void SetUp() override {
        GuiFixture::SetUp();
        if (!startLogged()) return;
    }
    void clickItem(const std::string& key) {
        const ImVec2 c = centre(key);
        click(c.x, c.y);
        frames(1);
    }
    // The window alone from the last frame, as a PNG beside the test binary.
    void keepPicture(const std::string& id, const std::string& file) {
        ImGui::GetIO().AddMousePosEvent(-FLT_MAX, -FLT_MAX);
        frames(2);
        EXPECT_TRUE(saveWindowShot(id, file)) << file;
    }
};

TEST_F(FxWindows, ScrollSplitEditsAreOneUndoStepPerGestureAndMarkTheProject) {
    editor->showScroll = true;
    frames(3);
    ASSERT_TRUE(shown("Scroll"));
    nes::Document& doc = editor->doc;
    doc.projectDirty = 0;
    const size_t steps = doc.undoStack.size();

    clickItem("Scroll/addSplit");
    ASSERT_EQ(doc.state.scrollSplits.size(), 1u);
    EXPECT_EQ(doc.state.scrollSplits[0].scanline, 200);
    EXPECT_EQ(doc.undoStack.size(), steps + 1);
    EXPECT_EQ(doc.undoLabels.back(), "Scroll splits \xc2\xb7 Sprite");
    EXPECT_TRUE(doc.projectDirty);

    // One drag of the line slider, however many frames it changes the line in, is one step.
    const ImVec4 r = item("Scroll/line0");
    drag(ImVec2(r.x + 4, (r.y + r.w) * 0.5f), ImVec2(r.z - 4, (r.y + r.w) * 0.5f), 8);
    const int dragged = doc.state.scrollSplits[0].scanline;
    EXPECT_GT(dragged, 200);
    EXPECT_EQ(doc.undoStack.size(), steps + 2);
    // The same slider dragged again is a new gesture.
    drag(ImVec2(r.z - 4, (r.y + r.w) * 0.5f), ImVec2(r.x + 4, (r.y + r.w) * 0.5f), 8);
    EXPECT_LT(doc.state.scrollSplits[0].scanline, dragged);
    EXPECT_EQ(doc.undoStack.size(), steps + 3);

    editor->undo();
    EXPECT_EQ(doc.state.scrollSplits[0].scanline, dragged);
    editor->undo();
    EXPECT_EQ(doc.state.scrollSplits[0].scanline, 200);
    editor->undo();
    EXPECT_TRUE(doc.state.scrollSplits.empty());
    frames(2);  // the split rows are gone: the buttons move up

    // The preset, with a screen that shows something, kept for review.
    for (int i = 0; i < nes::Nametable::kTiles; ++i) doc.state.nametable.tiles[i] = (uint8_t)(i % 7);
    for (int t = 0; t < 7; ++t)
        for (int p = 0; p < 64; ++p)
            doc.state.chr.composite[t].pixels[p] = (uint8_t)(((p % 8) + (p / 8) + t) % 4);
    ++doc.revision;
    clickItem("Scroll/parallax");
    EXPECT_EQ(doc.state.scrollSplits.size(), 2u);
    EXPECT_FLOAT_EQ(doc.state.topBandSpeed, 0.25f);
    EXPECT_FLOAT_EQ(editor->scroll.autoScrollX, 1);
    frames(20);
    EXPECT_NE(editor->scroll.quadrantTextures[0].id, 0u);
    EXPECT_GT(editor->scroll.scrollCameraX, 0);
    keepPicture("Scroll", "scroll_preview.png");
}

// The preview is drawn again when what it shows changed (a cell of a shown screen, a pixel of a
// tile it shows, a colour) and only then: after each edit it equals the picture
// built from scratch, and an edit of something it does not show keeps it.
TEST_F(FxWindows, ScrollPreviewFollowsWhatItShows) {
    nes::DocState& s = editor->doc.state;
    for (int i = 0; i < nes::Nametable::kTiles; ++i) s.nametable.tiles[i] = (uint8_t)(i % 7);
    for (int t = 0; t < 8; ++t) {
        for (int p = 0; p < 64; ++p) s.chr.layers[0].tiles[(size_t)t].pixels[p] = (uint8_t)(((p % 8) + (p / 8) + t) % 4);
        s.chr.recomposite(t);
    }
    s.sprites.push_back(nes::Sprite::make("unshown", 8, 8));
    editor->showScroll = true;
    ++editor->doc.revision;
    frames(3);
    ASSERT_TRUE(shown("Scroll"));
    // The 512 x 480 field as the window draws it: each quadrant from the picture it shows.
    const auto pixels = [&] {
        std::vector<uint32_t> field((size_t)512 * 480);
        for (int q = 0; q < 4; ++q) {
            const std::vector<uint32_t> picture =
                texturePixels(editor->scroll.quadrantTextures[editor->scroll.quadrantShows[q]]);
            if (picture.size() != (size_t)256 * 240) return std::vector<uint32_t>();
            for (int y = 0; y < 240; ++y)
                std::copy_n(picture.begin() + (size_t)y * 256, 256,
                            field.begin() + (size_t)(240 * (q / 2) + y) * 512 + 256 * (q % 2));
        }
        return field;
    };
    const auto expectFresh = [&](const std::string& after) {
        SCOPED_TRACE(after);
        const std::vector<uint32_t> kept = pixels();
        for (Texture& t : editor->scroll.quadrantTextures) t = Texture();  // every picture drawn anew
        frames(1);
        EXPECT_EQ(kept, pixels());
        return kept;
    };
    std::vector<uint32_t> before = expectFresh("start");
    ASSERT_FALSE(before.empty());
    const auto keys = [&] {
        const uint64_t* k = editor->scroll.quadrantKeys;
        return std::vector<uint64_t>(k, k + 4);
    };
    const std::vector<uint64_t> key = keys();
    s.sprites[0].frames[0].pixels[0][3] = 2;
    s.chr.layers[0].tiles[200].pixels[0] ^= 1;  // a tile no cell shows
    s.chr.recomposite(200);
    ++editor->doc.revision;
    frames(2);
    EXPECT_EQ(keys(), key) << "an edit of what it does not show keeps the picture";
    const std::vector<std::pair<std::string, std::function<void()>>> edits = {
        {"a cell", [&] { s.nametable.tiles[40] = 6; }},
        {"a pixel of a tile it shows", [&] {
             s.chr.layers[0].tiles[3].pixels[9] ^= 3;
             s.chr.recomposite(3);
         }},
        {"a colour", [&] { s.palettes.set(0, 1, (uint8_t)(s.palettes.get(0, 1) ^ 0x10)); }},
        {"an attribute", [&] { s.nametable.attributes[3] ^= 2; }},
        // Quadrants of different screens, then a cell of the screen only the second slot shows.
        {"another screen in a slot", [&] {
             const int other = nes::addScreenItem(s, "Other", false);
             nes::switchScreenItem(s, 0);
             s.screenItems[(size_t)other].nametable.tiles[0] = 5;
             editor->scroll.scrollSlots[1] = other;
         }},
        {"a cell of that screen",
         [&] { s.screenItems[(size_t)editor->scroll.scrollSlots[1]].nametable.tiles[7] = 3; }},
    };
    for (const auto& [what, edit] : edits) {
        edit();
        ++editor->doc.revision;
        frames(2);
        const std::vector<uint32_t> now = expectFresh(what);
        EXPECT_NE(now, before) << what;
        before = now;
    }
    // Scrolled across the quadrants' edges, the view shows the field wrapped around: each NES
    // pixel of the view, read back from the screen, is the field's pixel under it.
    s.scrollSplits.clear();
    editor->scroll.autoScrollX = editor->scroll.autoScrollY = 0;
    editor->scroll.scrollPosX = 400;
    editor->scroll.scrollPosY = 330;
    frames(3);
    const int px = (int)editor->scroll.scrollPosX, py = (int)editor->scroll.scrollPosY;
    const ImVec4 view = item("Scroll/tv");
    const float m = (view.z - view.x) / 256.0f;
    int w = 0, h = 0;
    const std::vector<uint32_t> shot = grab(w, h);
    int compared = 0, differing = 0;
    for (int y = 0; y < 240; y += 5)
        for (int x = 0; x < 256; x += 5) {
            const int sx = (int)(view.x + (x + 0.5f) * m), sy = (int)(view.y + (y + 0.5f) * m);
            if (sx < 0 || sy < 0 || sx >= w || sy >= h) continue;
            ++compared;
            const uint32_t want = before[(size_t)((py + y) % 480) * 512 + (size_t)((px + x) % 512)];
            differing += (shot[(size_t)sy * w + sx] & 0xFFFFFFu) != (want & 0xFFFFFFu);
        }
    EXPECT_GT(compared, 1000);
    EXPECT_EQ(differing, 0);
}

TEST_F(FxWindows, ACheckpointRestoredIsAHistoryRowTheWindowMovesAcross) {
    editor->showUndoHistory = true;
    frames(1);
    editor->dock.selectTab("History");
    frames(3);
    ASSERT_TRUE(shown("History"));
    nes::Document& doc = editor->doc;
    auto edit = [&](int bank) {
        doc.editContext = "Edit";
        doc.beginEdit(nes::EditNametable);
        doc.state.nametable.tiles[0] = (uint8_t)bank;
        ++doc.revision;
    };
    edit(1);
    editor->actionSaveCheckpoint();
    edit(2);
    edit(3);
    key(ImGuiKey_F9);  // the newest checkpoint: tile 0 is 1 again
    frames(2);
    EXPECT_EQ(doc.state.nametable.tiles[0], 1);
    ASSERT_EQ(doc.undoStack.size(), 4u);
    EXPECT_EQ(doc.undoLabels.back(), "Edit \xc2\xb7 Tiles");
    EXPECT_NE(drawnText("History").find("4stepsback,0forward"), std::string::npos) << drawnText("History");

    // Row 3 is the state before the restore; row 4 restores it again; Start goes to the beginning.
    clickItem("History/row3");
    EXPECT_EQ(doc.state.nametable.tiles[0], 3);
    EXPECT_EQ(doc.redoStack.size(), 1u);
    EXPECT_NE(drawnText("History").find("3stepsback,1forward"), std::string::npos);
    clickItem("History/row4");
    EXPECT_EQ(doc.state.nametable.tiles[0], 1);
    EXPECT_TRUE(doc.redoStack.empty());
    clickItem("History/row1");
    EXPECT_EQ(doc.state.nametable.tiles[0], 1);
    EXPECT_EQ(doc.undoStack.size(), 1u);
    clickItem("History/row0");
    EXPECT_EQ(doc.state.nametable.tiles[0], 0);
    EXPECT_TRUE(doc.undoStack.empty());
    clickItem("History/row4");  // a greyed row ahead: redone up to it
    EXPECT_EQ(doc.undoStack.size(), 4u);
    EXPECT_EQ(doc.state.nametable.tiles[0], 1);
    clickItem("History/row3");
    keepPicture("History", "undo_history.png");
}
