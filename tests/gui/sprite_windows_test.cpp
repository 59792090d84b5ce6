// The Sprite window, the Timeline and the sprite layers in a real window: the New Sprite request
// from the menu, deleting from the toolbar, hand-placing hardware sprites, layer edits, playback
// with nothing to play, the status line's warning, the Timeline's thumbnails, and a picture of the
// windows for review.
#include <functional>

#include "gui_fixture.h"
#include "nes/palette.h"
#include "ui/icons.h"
#include "ui/theme.h"

namespace {

class SpriteWindows : public GuiFixture {
protected:
    void SetUp() override {
        GuiFixture::SetUp();
        if (HasFatalFailure()) return;  // no window: the test body is skipped
        editor->tileWin.logItems = true;
        frames(10);  // past the start-up's own choice of front tabs
        for (const char* id : {"Sprite", "Timeline", "Layers"}) editor->dock.selectTab(id);
        frames(2);
    }
    // A sprite of the given size with one opaque rectangle of colour 1 on its first frame.
    int addSprite(const std::string& name, int w, int h, int rx, int ry, int rw, int rh) {
        nes::Sprite s = nes::Sprite::make(name, w, h);
        for (int y = ry; y < ry + rh; ++y)
            for (int x = rx; x < rx + rw; ++x) s.frames[0].pixels[0][(size_t)(y * w + x)] = 1;
        editor->doc.state.sprites.push_back(s);
        ++editor->doc.revision;
        return (int)editor->doc.state.sprites.size() - 1;
    }
    void pick(int index) {
        editor->curSpriteIndex = index;
        editor->curFrame = 0;
        editor->curSpriteLayer = (int)editor->doc.state.sprites[(size_t)index].layers.size() - 1;
        editor->activateCanvas(kCanvasSprite);
        frames(2);
    }
    // Screen position of sprite-canvas pixel (x, y) as last drawn.
    ImVec2 canvasAt(float x, float y) const {
        const SpriteWindowsState& w = editor->sprWin;
        return ImVec2(w.canvasX + x * w.canvasZoom, w.canvasY + y * w.canvasZoom);
    }
};

}  // namespace

TEST_F(SpriteWindows, NewSpriteFromTheMenuOpensInTheFourthFrameAndCreates) {
    editor->subPalette = 6;
    editor->spriteDlgHeight = 24;
    ASSERT_TRUE(menuItem("Sprite", ICON_PLUS "  New Sprite..."));
    frames(1);  // the item's click: the request is set and the countdown starts in this frame
    EXPECT_TRUE(editor->showSprite);
    frames(2);
    EXPECT_FALSE(popupOpen("New Sprite"));
    frames(1);
    EXPECT_TRUE(popupOpen("New Sprite"));
    // Each field reads with its label before it: "Width 16", "Height 24".
    frames(2);
    const std::string text = drawnText(window("New Sprite"));
    for (const char* pair : {"NameSprite1", "Width16", "Height24"})
        EXPECT_NE(text.find(pair), std::string::npos) << pair << " in " << text;
    EXPECT_STREQ(editor->spriteDlgName, "Sprite 1");
    frames(1);
    const size_t steps = editor->doc.undoStack.size();
    click(centre("New Sprite/Create").x, centre("New Sprite/Create").y);
    frames(1);
    ASSERT_EQ(editor->doc.state.sprites.size(), 1u);
    const nes::Sprite& s = editor->doc.state.sprites[0];
    EXPECT_EQ(s.name, "Sprite 1");
    EXPECT_EQ(s.width, 16);
    EXPECT_EQ(s.layers[0].palette, 2);  // sub-palette 6 is sprite palette 2
    // A game object's body is measured up from its feet: the sprite hangs from its bottom middle.
    EXPECT_EQ(s.height, 24);
    EXPECT_EQ(s.originX, 8);
    EXPECT_EQ(s.originY, 24);
    EXPECT_EQ(editor->curSpriteIndex, 0);
    EXPECT_EQ(editor->doc.undoStack.size(), steps + 1);
    EXPECT_FALSE(popupOpen("New Sprite"));
}

TEST_F(SpriteWindows, RequestsForTheSpriteWindowBringItInFrontOfItsTabs) {
    pick(addSprite("Hero", 16, 16, 0, 0, 4, 4));
    struct Case {
        const char* label;  // of the Sprite menu; empty: the Sprite Manager's New button
        const char* popup;  // the dialog it opens; none: the origin pick
    } cases[] = {
        {ICON_PLUS "  New Sprite...", "New Sprite"},
        {ICON_SCALING "  Name and Canvas Size...", "Sprite Settings"},
        {ICON_ORIGIN "  Set Origin...", nullptr},
        {"", "New Sprite"},
    };
    for (const Case& c : cases) {
        editor->dock.selectTab("Nametable");  // the Sprite window is a tab behind it
        frames(2);
        ASSERT_TRUE(editor->dock.behindTab("Sprite"));
        if (*c.label) {
            ASSERT_TRUE(menuItem("Sprite", c.label)) << c.label;
        } else {
            editor->dock.selectTab("SpriteMgr");
            frames(2);
            const ImVec2 at = centre("SpriteMgr/New sprite...");
            click(at.x, at.y);
        }
        frames(6);
        EXPECT_FALSE(editor->dock.behindTab("Sprite")) << c.label;
        if (c.popup) {
            EXPECT_TRUE(popupOpen(c.popup)) << c.label;
            key(ImGuiKey_Escape);
            frames(1);
            EXPECT_FALSE(popupOpen(c.popup));
        } else {
            EXPECT_TRUE(editor->setOriginMode);
            editor->setOriginMode = false;
        }
    }
}

TEST_F(SpriteWindows, DeletingFromTheToolbarSelectsTheFollowingSprite) {
    for (const char* n : {"A", "B", "C"}) addSprite(n, 8, 8, 0, 0, 2, 2);
    // A stamp on the live screen shows C; it keeps showing C after B goes.
    editor->doc.state.nametable.layerContents.resize(1);
    nes::NtStamp st;
    st.index = 2;
    editor->doc.state.nametable.layerContents[0].stamps.push_back(st);
    pick(1);
    const ImVec2 del = centre("Sprite/Delete sprite (undo with Ctrl+Z)");
    click(del.x, del.y);
    ASSERT_EQ(editor->doc.state.sprites.size(), 2u);
    EXPECT_EQ(editor->curSpriteIndex, 1);
    EXPECT_EQ(editor->doc.state.sprites[1].name, "C");
    EXPECT_EQ(editor->doc.state.nametable.layerContents[0].stamps[0].index, 1);
    // The last one: the new last becomes current; the only one: none, and the empty state shows.
    click(del.x, del.y);
    EXPECT_EQ(editor->curSpriteIndex, 0);
    click(del.x, del.y);
    EXPECT_EQ(editor->curSpriteIndex, -1);
    frames(1);
    EXPECT_NE(drawnText("Sprite").find("Nospritesyet."), std::string::npos);
    // Duplicating moves references after the copy up one.
    addSprite("D", 8, 8, 0, 0, 2, 2);
    addSprite("E", 8, 8, 0, 0, 2, 2);
    editor->doc.state.nametable.layerContents[0].stamps[0].index = 1;
    pick(0);
    const ImVec2 dup = centre("Sprite/Duplicate sprite");
    click(dup.x, dup.y);
    EXPECT_EQ(editor->doc.state.sprites[1].name, "D copy");
    EXPECT_EQ(editor->curSpriteIndex, 1);
    EXPECT_EQ(editor->doc.state.nametable.layerContents[0].stamps[0].index, 2);
}

TEST_F(SpriteWindows, TheFirstHandPlacingClickStartsFromTheAutomaticCutInOneStep) {
    pick(addSprite("Hero", 16, 16, 0, 0, 16, 16));
    const ImVec2 hand = centre("Sprite/Hand-place hardware sprites on this frame (click to add, drag to move,\nright-click to remove)");
    click(hand.x, hand.y);
    ASSERT_TRUE(editor->handPlace);
    frames(1);
    const std::vector<nes::HwPiece> autoCut = editor->currentCut().pieces;
    ASSERT_EQ(autoCut.size(), 4u);
    const size_t steps = editor->doc.undoStack.size();
    const ImVec2 p = canvasAt(3.5f, 3.5f);
    click(p.x, p.y);
    const nes::SpriteFrame& f = editor->doc.state.sprites[0].frames[0];
    ASSERT_TRUE(f.handPlaced);
    ASSERT_EQ(f.handPieces.size(), 4u);  // the click landed on a piece of the cut: grabbed, none added
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(f.handPieces[i].x, autoCut[i].x);
        EXPECT_EQ(f.handPieces[i].y, autoCut[i].y);
    }
    EXPECT_EQ(editor->sprWin.handSel, 0);
    EXPECT_EQ(editor->doc.undoStack.size(), steps + 1);
    EXPECT_EQ(editor->sprWin.cursorAsked, (int)ImGuiMouseCursor_ResizeAll);
    // Dragging the piece is part of one more press's step; undo takes each back whole.
    drag(canvasAt(3.5f, 3.5f), canvasAt(-20.0f, 3.5f));
    EXPECT_EQ(editor->doc.state.sprites[0].frames[0].handPieces[0].x, -7);
    EXPECT_EQ(editor->doc.undoStack.size(), steps + 2);
    ASSERT_TRUE(editor->doc.undo());
    ASSERT_TRUE(editor->doc.undo());
    EXPECT_FALSE(editor->doc.state.sprites[0].frames[0].handPlaced);
}

TEST_F(SpriteWindows, LayerEditsInTheLayersWindow) {
    const int i = addSprite("Hero", 8, 8, 0, 0, 4, 4);
    nes::Sprite& s = editor->doc.state.sprites[(size_t)i];
    s.addLayer("Layer 2", 1, 0);
    s.addLayer("Layer 3", 2, 1);
    pick(i);
    editor->tileWin.layersMode = 2;
    editor->curSpriteLayer = 0;
    frames(2);
    const ImVec2 add = centre("Layers/New layer (same palette as this one)");
    click(add.x, add.y);
    const nes::Sprite& t = editor->doc.state.sprites[(size_t)i];
    ASSERT_EQ(t.layers.size(), 4u);
    EXPECT_EQ(t.layers[1].name, "Layer 4");  // directly above the current layer, not on top
    EXPECT_EQ(editor->curSpriteLayer, 1);

    // A hidden layer merged down takes its pixels with it.
    editor->doc.state.sprites[(size_t)i].frames[0].pixels[1][63] = 3;
    editor->doc.state.sprites[(size_t)i].layers[1].visible = 0;
    ++editor->doc.revision;
    const std::vector<uint8_t> below = editor->doc.state.sprites[(size_t)i].frames[0].pixels[0];
    frames(1);
    const ImVec2 merge = centre("Layers/Merge down (keeps the lower layer's palette)");
    click(merge.x, merge.y);
    const nes::Sprite& u = editor->doc.state.sprites[(size_t)i];
    ASSERT_EQ(u.layers.size(), 3u);
    EXPECT_EQ(u.frames[0].pixels[0], below);
    EXPECT_EQ(editor->curSpriteLayer, 0);
}

TEST_F(SpriteWindows, PlayWithEveryFrameDisabledSaysSo) {
    const int i = addSprite("Hero", 8, 8, 0, 0, 4, 4);
    editor->doc.state.sprites[(size_t)i].addFrame(0, true);
    for (nes::SpriteFrame& f : editor->doc.state.sprites[(size_t)i].frames) f.disabled = 1;
    pick(i);
    const ImVec2 play = centre("Timeline/Play (Space)");
    click(play.x, play.y);
    frames(1);  // playback runs at the start of the frame after the click
    EXPECT_FALSE(editor->playing);
    EXPECT_EQ(editor->statusText, "Every frame is disabled: nothing to play.");
}

TEST_F(SpriteWindows, TooManyHardwareSpritesShowTheStatusInTheWarningColour) {
    struct Case {
        int w, h;
        bool warn;
    };
    // 10 pieces on one scanline; 65 pieces in all (8 x 9 cells, at most 8 a line); a small one.
    const Case cases[] = {{80, 8, true}, {64, 72, true}, {16, 16, false}};
    for (const Case& c : cases) {
        pick(addSprite("S", c.w, c.h, 0, 0, c.w, c.h));
        frames(1);
        const nes::FrameCut& cut = editor->currentCut();
        EXPECT_EQ(cut.pieces.size() > 64 || cut.maxPerLine > 8, c.warn);
        const ImVec4 r = item("Sprite/status");
        bool warningColour = false;
        for (const ImDrawVert& v : window("Sprite")->DrawList->VtxBuffer)
            if (v.pos.x >= r.x && v.pos.x <= r.z && v.pos.y >= r.y && v.pos.y <= r.w && v.col == ui::kWarning)
                warningColour = true;
        EXPECT_EQ(warningColour, c.warn) << c.w << "x" << c.h;
        EXPECT_EQ(drawnText("Sprite").find(ICON_WARNING) != std::string::npos, c.warn) << c.w << "x" << c.h;
    }
}

TEST_F(SpriteWindows, TimelineThumbnailsFollowPixelsLayersAndColours) {
    const int i = addSprite("Hero", 16, 8, 2, 1, 6, 5);
    nes::DocState& st = editor->doc.state;
    auto sprite = [&]() -> nes::Sprite& { return st.sprites[(size_t)i]; };
    sprite().addLayer("Top", 1, 0);
    sprite().frames[0].pixels[1][(size_t)(2 * 16 + 4)] = 3;
    sprite().addFrame(0, true);  // the second frame shares the first one's pixels
    pick(i);
    // Each thumbnail is its frame as the sprite shows it: the top visible layer's colour, else clear.
    const auto expected = [&](int f) {
        const nes::Sprite& s = sprite();
        std::vector<uint32_t> px((size_t)s.width * s.height, 0u);
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x) {
                const int top = s.topLayerAt(f, x, y);
                if (top < 0) continue;
                const int v = s.frames[(size_t)f].pixels[(size_t)top][(size_t)(y * s.width + x)] & 3;
                px[(size_t)(y * s.width + x)] = nes::masterColorU32(st.palettes.get((s.layers[(size_t)top].palette & 3) + 4, v));
            }
        return px;
    };
    struct Edit {
        const char* what;
        std::function<void()> apply;
    };
    const Edit edits[] = {
        {"as made", [] {}},
        {"a pixel of the second frame", [&] { sprite().frames[1].pixels[1][(size_t)(3 * 16 + 9)] = 2; }},
        {"the top layer hidden", [&] { sprite().layers[1].visible = 0; }},
        {"a colour of the bottom layer's palette", [&] {
             const int p = 4 + sprite().layers[0].palette;
             st.palettes.set(p, 1, st.palettes.get(p, 1) ^ 0x10);
         }},
    };
    for (const Edit& e : edits) {
        e.apply();
        ++editor->doc.revision;
        frames(1);
        ASSERT_EQ(editor->sprWin.thumbs.size(), 2u) << e.what;
        for (int f = 0; f < 2; ++f) EXPECT_EQ(texturePixels(editor->sprWin.thumbs[(size_t)f]), expected(f)) << e.what << ", frame " << f;
    }
}

TEST_F(SpriteWindows, PictureOfTheSpriteWindows) {
    const int i = addSprite("Hero", 24, 24, 4, 2, 12, 20);
    nes::Sprite& s = editor->doc.state.sprites[(size_t)i];
    s.addFrame(0, true);
    for (int y = 4; y < 22; ++y)
        for (int x = 8; x < 20; ++x) s.frames[1].pixels[0][(size_t)(y * 24 + x)] = 2;
    s.addMarker("Hand", nes::MarkerType::Point);
    s.addMarker("Hit", nes::MarkerType::Box);
    s.markRef(1, 0) = nes::Mark{1, 18, 10, 8, 8};
    s.markRef(1, 1) = nes::Mark{1, 6, 4, 12, 16};
    s.markRef(0, 0) = nes::Mark{1, 14, 12, 8, 8};
    pick(i);
    editor->curFrame = 1;
    editor->sprWin.markerSel = 0;
    editor->tileWin.layersMode = 2;
    frames(3);
    EXPECT_TRUE(saveWindowShot("Sprite", "sprite_editor.png"));
    EXPECT_TRUE(saveWindowShot("Timeline", "sprite_timeline.png"));
    EXPECT_TRUE(saveWindowShot("Layers", "sprite_layers.png"));
}

TEST_F(SpriteWindows, ABoxMarkerIsDraggedOnTheCanvas) {
    pick(addSprite("Hero", 24, 24, 0, 0, 4, 4));
    editor->tileWin.layersMode = 2;
    frames(2);
    const ImVec2 box = centre("Layers/New box (hitbox, hurtbox...)");
    click(box.x, box.y);
    const nes::Sprite& s = editor->doc.state.sprites[0];
    ASSERT_EQ(s.markers.size(), 1u);
    EXPECT_EQ(s.markers[0].name, "Box 1");
    EXPECT_TRUE(editor->markerPlace);
    EXPECT_FALSE(editor->handPlace);
    frames(1);
    const size_t steps = editor->doc.undoStack.size();
    drag(canvasAt(10.0f, 10.0f), canvasAt(4.0f, 14.0f));
    const nes::Mark m = editor->doc.state.sprites[0].mark(0, 0);
    EXPECT_TRUE(m.set);
    EXPECT_EQ((std::vector<int>{m.x, m.y, m.w, m.h}), (std::vector<int>{4, 10, 6, 4}));
    EXPECT_EQ(editor->doc.undoStack.size(), steps + 1);  // the press opened the one step of the drag
    // A right click hides it on this frame only.
    editor->doc.state.sprites[0].addFrame(0, true);
    ++editor->doc.revision;
    frames(1);
    rightClick(canvasAt(6.0f, 6.0f));
    EXPECT_FALSE(editor->doc.state.sprites[0].mark(0, 0).set);
    EXPECT_TRUE(editor->doc.state.sprites[0].mark(1, 0).set);
}

TEST_F(SpriteWindows, SpriteSettingsWithAnEmptyNameResizesAndKeepsTheName) {
    pick(addSprite("Hero", 16, 16, 0, 0, 4, 4));
    editor->spriteDlgWidth = 24;
    editor->spriteDlgHeight = 300;  // clamped to 128 while the dialog is open
    editor->spriteDlgName[0] = 0;
    editor->spriteSettingsDelay = 1;
    frames(2);
    click(centre("Sprite Settings/Apply").x, centre("Sprite Settings/Apply").y);
    const nes::Sprite& s = editor->doc.state.sprites[0];
    EXPECT_EQ(s.name, "Hero");
    EXPECT_EQ(s.width, 24);
    EXPECT_EQ(s.height, 128);
}
