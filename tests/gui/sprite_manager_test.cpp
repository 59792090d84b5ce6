// The Sprites manager and the Game Objects window in a real window: rows dragged to new places,
// deleting from the toolbar and from a row's menu, the question before sprite tiles replace other
// art, and the state graph's nodes. Pictures of both windows are kept for review.
#include <cstring>

#include "gui_fixture.h"
#include "nes/document.h"
#include "nes/sprite_export.h"

namespace {

class SpriteManager : public GuiFixture {
protected:
    void SetUp() override {
        GuiFixture::SetUp();
        if (HasFatalFailure()) return;
        editor->tileWin.logItems = true;
        editor->showDrawingToolbar = false;
        frames(8);
        ASSERT_TRUE(editor->dock.selectTab("SpriteMgr"));
        frames(3);
    }
    nes::DocState& st() { return editor->doc.state; }
    // Sprites "a", "b", ... each with a block of its own colour and a hand of pixels in a second layer.
    void addSprites(int n) {
        for (int i = 0; i < n; ++i) {
            nes::Sprite s = nes::Sprite::make(std::string(1, (char)('a' + i)), 16 + 8 * (i % 2), 24);
            s.addLayer("Eyes", 1, 0);
            for (int y = 2; y < 22; ++y)
                for (int x = 2; x < s.width - 2; ++x) s.frames[0].pixels[0][(size_t)(y * s.width + x)] = (uint8_t)(1 + (x + y + i) % 3);
            for (int x = 4; x < 8; ++x) s.frames[0].pixels[1][(size_t)(5 * s.width + x)] = 2;
            s.originX = s.width / 2;
            s.originY = 23;
            st().sprites.push_back(s);
        }
        editor->curSpriteIndex = 0;
        ++editor->doc.revision;
        frames(3);
    }
    std::string order() {
        std::string out;
        for (const nes::Sprite& s : st().sprites) out += s.name;
        return out;
    }
    ImVec2 rowPoint(int row, int half) const {
        const ImVec4 r = item("SpriteMgr/row" + std::to_string(row));
        return ImVec2(r.z - 20, r.y + (r.w - r.y) * (half ? 0.75f : 0.25f));
    }
    void clickAt(ImVec2 p) { click(p.x, p.y); }
    // The text drawn by a window and every child region in it.
    static std::string allText(const std::string& windowId) {
        std::string out;
        for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
            if (w->RootWindow == window(windowId)) out += drawnText(w->Name);
        return out;
    }
    // A logged item whose key ends in `suffix`.
    ImVec2 find(const std::string& suffix) {
        for (const auto& [k, r] : editor->tileWin.items)
            if (k.size() >= suffix.size() && k.compare(k.size() - suffix.size(), std::string::npos, suffix) == 0)
                return ImVec2((r.x + r.z) * 0.5f, (r.y + r.w) * 0.5f);
        ADD_FAILURE() << suffix;
        return ImVec2(0, 0);
    }
};

}  // namespace

TEST_F(SpriteManager, RowsReorderByDragInOneStep) {
    ASSERT_TRUE(shown("SpriteMgr"));
    addSprites(5);
    const std::string text = allText("SpriteMgr");
    EXPECT_NE(text.find("16\xC3\x97" "24\xC2\xB7" "1frame\xC2\xB7"), std::string::npos) << text;
    const size_t steps = editor->doc.undoStack.size();
    drag(rowPoint(0, 0), rowPoint(2, 1));
    EXPECT_EQ(order(), "bcade");
    EXPECT_EQ(editor->curSpriteIndex, 2) << "the current sprite follows";
    EXPECT_EQ(editor->doc.undoStack.size(), steps + 1);
    // A drop in place changes nothing.
    drag(rowPoint(1, 0), rowPoint(1, 1));
    EXPECT_EQ(order(), "bcade");
    EXPECT_EQ(editor->doc.undoStack.size(), steps + 1);
    editor->undo();
    frames(2);
    EXPECT_EQ(order(), "abcde");
}

TEST_F(SpriteManager, DeletingFromToolbarAndMenu) {
    addSprites(4);
    clickAt(rowPoint(1, 0));
    ASSERT_EQ(editor->curSpriteIndex, 1);
    clickAt(centre("SpriteMgr/Delete sprite (undo with Ctrl+Z)"));
    EXPECT_EQ(order(), "acd");
    EXPECT_EQ(editor->curSpriteIndex, 1) << "the toolbar selects the sprite that followed";
    // The row's menu selects the one before.
    const ImVec2 p = rowPoint(1, 0);
    editor->tileWin.items.clear();
    rightClick(p);
    clickAt(find("menu/Delete"));
    frames(2);
    EXPECT_EQ(order(), "ad");
    EXPECT_EQ(editor->curSpriteIndex, 0);
}

TEST_F(SpriteManager, OverwriteQuestionThenReplaceWrites) {
    addSprites(2);
    // Other art where the sprite tiles go.
    nes::Chr& chr = st().chr;
    const int bank = st().spriteHw.bank;
    chr.layers[0].tiles[(size_t)(bank * 256)].pixels[0] = 3;
    chr.recompositeAll();
    ++editor->doc.revision;
    frames(2);
    clickAt(centre("SpriteMgr/build"));
    frames(2);
    ASSERT_TRUE(shown("Overwrite tiles?"));
    const std::string text = drawnText("Overwrite tiles?");
    EXPECT_NE(text.find("Buildingwillreplace1tileinbank1thatalreadyhaveotherart."), std::string::npos) << text;
    const size_t steps = editor->doc.undoStack.size();
    clickAt(centre("Overwrite tiles?/replace"));
    frames(2);
    EXPECT_FALSE(shown("Overwrite tiles?"));
    EXPECT_EQ(editor->doc.undoStack.size(), steps + 1);
    EXPECT_EQ(nes::countOverwrites(editor->currentBuild(), st().chr), 0);
    EXPECT_EQ(nes::countMissingTiles(editor->currentBuild(), st().chr), 0);
}

TEST_F(SpriteManager, PictureForReview) {
    addSprites(6);
    editor->dock.floatWindow("SpriteMgr", 60, 40);
    frames(2);
    ImGui::SetWindowSize(window("SpriteMgr")->Name, ImVec2(460, 900));
    editor->spriteMgr.previewZoom = 6;
    frames(4);
    EXPECT_TRUE(saveWindowShot("SpriteMgr", "sprites_manager.png"));
}

TEST_F(SpriteManager, GameObjectsStateNodeClickMakesItCurrent) {
    editor->showGameObjects = true;
    frames(3);
    ASSERT_TRUE(shown("Objects"));
    EXPECT_NE(allText("Objects").find("Selectoraddanobject."), std::string::npos);
    addSprites(2);
    st().gameObjects.push_back(gameobj::newObject(st().gameObjects, 0));  // the platformer player: six states
    st().gameObjects[0].actions[0].dirs[0].sprite = "a";
    editor->gameObjWin.curGameObject = 0;
    ImGui::SetWindowSize(window("Objects")->Name, ImVec2(1100, 640));
    frames(4);
    const std::vector<float>& nodes = editor->gameObjWin.graphNodes;
    ASSERT_EQ(nodes.size(), 12u);
    EXPECT_EQ(editor->gameObjWin.curObjAction, 0);
    EXPECT_NE(allText("Objects").find("Idle(thestateitstartsin)"), std::string::npos);
    clickAt(ImVec2(nodes[4], nodes[5]));
    EXPECT_EQ(editor->gameObjWin.curObjAction, 2);
    frames(2);
    EXPECT_EQ(allText("Objects").find("(thestateitstartsin)"), std::string::npos);
    EXPECT_TRUE(saveWindowShot("Objects", "game_objects.png"));
    // Adding a rule from the tab is one step under its label; the state with no rules says so.
    int quiet = 0;
    for (int i = 0; i < 6; ++i)
        if (st().gameObjects[0].actions[(size_t)i].transitions.empty()) quiet = i;
    st().gameObjects[0].actions[(size_t)quiet].transitions.clear();
    clickAt(ImVec2(nodes[(size_t)quiet * 2], nodes[(size_t)quiet * 2 + 1]));
    frames(2);
    EXPECT_EQ(editor->gameObjWin.curObjAction, quiet);
    EXPECT_NE(allText("Objects").find("(staysinthisstate)"), std::string::npos);
    const size_t steps = editor->doc.undoStack.size();
    clickAt(centre("Objects/addRule"));
    EXPECT_EQ(editor->doc.undoStack.size(), steps + 1);
    EXPECT_EQ(editor->doc.undoLabels.back(), "Add transition \xC2\xB7 Sprite");
    EXPECT_EQ(st().gameObjects[0].actions[(size_t)quiet].transitions.size(), 1u);
    // The Animations tab previews the current cell's sprite.
    clickAt(centre("Objects/tabAnimations"));
    editor->gameObjWin.curObjAction = 0;
    editor->gameObjWin.curObjDir = 0;
    frames(3);
    EXPECT_NE(allText("Objects").find("a,frame1/1"), std::string::npos) << allText("Objects");
    editor->gameObjWin.curObjDir = 1;
    frames(2);
    EXPECT_NE(allText("Objects").find("PickaspriteforIdle/Left."), std::string::npos);
    saveWindowShot("Objects", "game_objects_anim.png");
}
