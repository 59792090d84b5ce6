// The layer canvas on the real Nametable: dragging a stamp with snapping, drawing a path and moving
// its point, the palette brush and the clash menu, dropping a sprite row from the Sprites list,
// and picking an item on a map neighbour. A picture of the Nametable with layer pictures, handles,
// ticks and clash outlines is kept for review.
#include <cstring>

#include "gui_fixture.h"
#include "nes/screens.h"
#include "nes/ntlayer_model.h"
#include "tests/layer_art.h"

namespace {

class LayerCanvasGui : public GuiFixture {
protected:
    void SetUp() override {
        GuiFixture::SetUp();
        if (!startLogged()) return;
        editor->openPaths({writeStripesChr()});
        front("Nametable");
        editor->ntWin.ntZoom = 2;
        frames(3);
    }
    nes::DocState& st() { return editor->doc.state; }
    void front(const char* tab) {
        editor->dock.selectTab(tab);
        frames(3);
    }
    int bakeLayer() {
        editor->curNtLayer = nes::addNtLayer(st(), 1, "Bake 1");
        ++editor->doc.revision;
        frames(2);
        return editor->curNtLayer;
    }
    nes::NtLayerContent& content() { return nes::layerContent(st().nametable, editor->curNtLayer); }
    // The window position of screen pixel (x, y)'s centre, neighbours and map gaps included.
    ImVec2 pixel(int x, int y) const {
        const float z = (float)editor->ntWin.ntZoom;
        const float gap = layercanvas::gapFor(z, editor->ntWin.ntMapMode, editor->mapSeamless);
        const ImVec2 o = editor->ntWin.screenOrigin;
        return ImVec2(o.x + layercanvas::toCanvas(x + 0.5, z, gap, 256), o.y + layercanvas::toCanvas(y + 0.5, z, gap, 240));
    }
    void clickPixel(int x, int y) {
        const ImVec2 p = pixel(x, y);
        click(p.x, p.y);
    }
    size_t steps() const { return editor->doc.undoStack.size(); }
    // A menu entry a popup logged under `name`.
    ImVec2 menuEntry(const std::string& name) {
        for (const auto& [k, r] : editor->tileWin.items)
            if (k.size() > name.size() && k.compare(k.size() - name.size() - 1, std::string::npos, "/" + name) == 0)
                return ImVec2((r.x + r.z) * 0.5f, (r.y + r.w) * 0.5f);
        ADD_FAILURE() << name;
        return ImVec2(0, 0);
    }
};

nes::NtStamp tiles(int x, int y, int tile, int w, int h, int palette) {
    return layerart::tileStamp(x, y, tile, (uint8_t)palette, w, h);
}

}  // namespace

TEST_F(LayerCanvasGui, StampDragSnapsInOneStepAndTheMenuActs) {
    ASSERT_TRUE(shown("Nametable"));
    bakeLayer();
    content().stamps.push_back(tiles(3, 5, 0x21, 2, 2, 1));
    ++editor->doc.revision;
    editor->ntlWin.ntlTool = 0;
    editor->ntlWin.ntlSnap = 2;
    frames(2);
    const size_t before = steps();
    const nes::Nametable screen = st().nametable;
    drag(pixel(6, 8), pixel(14, 8));
    EXPECT_EQ(content().stamps[0].x, 8);
    EXPECT_EQ(content().stamps[0].y, 8);
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(editor->ntlWin.ntlSelIndex, 0);
    // The item menu opens on a right click and names what it does.
    rightClick(pixel(12, 12));
    const ImVec2 flip = menuEntry("Flip vertically");
    click(flip.x, flip.y);
    frames(2);
    EXPECT_TRUE(content().stamps[0].flipV);
    // The Nametable's own painting never ran: the cells are as they were.
    EXPECT_EQ(std::memcmp(screen.tiles, st().nametable.tiles, sizeof screen.tiles), 0);
}

TEST_F(LayerCanvasGui, PathDrawnPointByPointThenAPointMoved) {
    bakeLayer();
    NtLayersState& w = editor->ntlWin;
    w.ntlTool = 2;
    w.ntlPathBrush = 2;
    w.ntlPathFillKind = 0;
    frames(1);
    const size_t before = steps();
    clickPixel(16, 16);
    clickPixel(80, 16);
    clickPixel(80, 64);
    clickPixel(80, 64);  // a double-click ends it
    ASSERT_EQ(content().paths.size(), 1u);
    EXPECT_EQ(content().paths[0].points.size(), 3u);
    EXPECT_EQ(steps(), before + 1);
    w.ntlTool = 0;
    frames(1);
    drag(pixel(80, 64), pixel(120, 100));
    EXPECT_EQ(content().paths[0].points[2], (std::array<int, 2>{120, 104}));
    EXPECT_EQ(steps(), before + 2);
}

TEST_F(LayerCanvasGui, PaletteBrushAndClashMenu) {
    bakeLayer();
    NtLayersState& w = editor->ntlWin;
    w.ntlTool = 3;
    w.ntlPaintPalette = 2;
    frames(1);
    drag(pixel(20, 20), pixel(60, 20));
    ASSERT_EQ(content().paintedPalettes.size(), 960u);
    EXPECT_EQ(content().paintedPalettes[2 * 32 + 7], 2);
    // A stamp in palette 1 over background art in palette 0 clashes in its 16 x 16 area.
    content().paintedPalettes.clear();
    content().stamps.push_back(tiles(128, 128, 0x05, 1, 1, 1));
    ++editor->doc.revision;
    frames(2);
    ASSERT_FALSE(w.ntlClashes.empty());
    const int area = w.ntlClashes[0].area;
    rightClick(pixel(area % 16 * 16 + 12, area / 16 * 16 + 12));
    const ImVec2 entry = menuEntry("The background's palette wins");
    click(entry.x, entry.y);
    frames(2);
    ASSERT_EQ(content().clashOverrides.size(), 240u);
    EXPECT_EQ(content().clashOverrides[(size_t)area], 1);
}

TEST_F(LayerCanvasGui, ReviewPictureOfLayersHandlesTicksAndClashes) {
    bakeLayer();
    content().stamps.push_back(tiles(128, 128, 0x05, 2, 2, 1));
    content().stamps.push_back(tiles(40, 150, 0x30, 4, 2, 2));
    nes::NtPath p;
    p.brush = 0;
    p.solidSide = 5;
    p.points = {{24, 40}, {96, 40}, {150, 80}, {220, 60}};
    content().paths.push_back(p);
    const int objects = nes::addNtLayer(st(), 2, "Objects 2");
    nes::NtObjType t;
    t.name = "Coin";
    t.color = 0xFF30D0FFu;
    st().ntObjTypes.push_back(t);
    nes::NtObject o;
    o.x = 200, o.y = 200;
    nes::layerContent(st().nametable, objects).objects.push_back(o);
    // A dark background, so the white ticks read.
    for (int e = 1; e < 4; ++e) st().palettes.set(0, e, (uint8_t)(0x0C + e * 0x10 - 0x10));
    ++editor->doc.revision;
    editor->ntlWin.ntlTool = 0;
    editor->ntlWin.ntlSelKind = 1;
    editor->ntlWin.ntlSelIndex = 0;
    editor->ntlWin.ntlSelPoint = 1;
    frames(3);
    EXPECT_FALSE(editor->ntlWin.ntlClashes.empty());
    const ImVec2 away = pixel(250, 230);
    mouseTo(away.x, away.y);
    frames(2);
    EXPECT_TRUE(saveWindowShot("Nametable", "layer_canvas_nametable.png"));
}

TEST_F(LayerCanvasGui, SpriteRowDroppedMakesLayerTypeAndObjectInOneStep) {
    nes::Sprite s = nes::Sprite::make("Hero", 16, 24);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 16; ++x) s.frames[0].pixels[0][(size_t)(y * 16 + x)] = (uint8_t)(1 + (x + y) % 3);
    s.originX = 8;
    s.originY = 23;
    st().sprites.push_back(s);
    editor->curSpriteIndex = 0;
    ++editor->doc.revision;
    front("SpriteMgr");
    frames(2);
    ASSERT_TRUE(shown("SpriteMgr"));
    ASSERT_TRUE(shown("Nametable"));
    const ImVec4 r = item("SpriteMgr/row0");
    const ImVec2 from(r.z - 20, (r.y + r.w) / 2);
    const size_t before = steps();
    drag(from, pixel(100, 100), 12);
    ASSERT_EQ(st().ntLayerDefs.size(), 1u);
    EXPECT_EQ(st().ntLayerDefs[0].name, "Objects");
    ASSERT_EQ(st().ntObjTypes.size(), 1u);
    EXPECT_EQ(st().ntObjTypes[0].name, "Hero");
    ASSERT_EQ(content().objects.size(), 1u);
    EXPECT_EQ(content().objects[0].x, 100);
    EXPECT_EQ(content().objects[0].y, 100);
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(editor->doc.undoLabels.back().substr(0, 10), "Place Hero");
    EXPECT_EQ(editor->statusText, "Placed Hero on Objects. Made an Object layer, \"Objects\". Made the object type \"Hero\".");
    EXPECT_TRUE(editor->showNametableLayers);
    EXPECT_EQ(editor->ntlWin.ntlTool, 0);
    // A second drag from the same row as soon as the first ended, however fast the frames come:
    // a press there within the double-click time is a drag, not a double click.
    ImGui::GetIO().MouseDoubleClickTime = 1000.0f;
    drag(from, pixel(150, 120), 12);
    EXPECT_FALSE(shown("Sprite")) << "the Sprite editor did not open";
    EXPECT_EQ(st().ntObjTypes.size(), 1u);
    EXPECT_EQ(content().objects.size(), 2u);
    EXPECT_EQ(editor->statusText, "Placed Hero on Objects.");
}

TEST_F(LayerCanvasGui, MapModePicksAnItemOnANeighbour) {
    nes::DocState& s = st();
    s.mapWidth = 2;
    s.mapHeight = 1;
    s.screens.assign(2, s.nametable);
    s.curScreen = 0;
    ++editor->doc.revision;
    frames(2);
    bakeLayer();
    nes::layerContent(s.screens[1], 0).stamps.push_back(tiles(16, 40, 0x10, 2, 2, 0));
    editor->ntlWin.ntlTool = 0;
    editor->ntWin.ntMapMode = true;
    ++editor->doc.revision;
    frames(2);
    // A zoom at which a screen is over half the view wide, scrolled so the border between the live
    // screen and its right neighbour is mid-view: the view has room to follow the switch.
    ImGuiWindow* view = nullptr;
    for (ImGuiWindow* c : GImGui->Windows)
        if (c->ParentWindow == window("Nametable") && std::strstr(c->Name, "##ntscroll")) view = c;
    ASSERT_NE(view, nullptr);
    const float width = view->InnerClipRect.GetWidth();
    int z = 1;
    while (256.0f * z < 0.6f * width) ++z;
    editor->ntWin.ntZoom = z;
    frames(2);
    const float W = 256.0f * z, m = layercanvas::gapFor((float)z, true, false);
    ImGui::SetScrollX(view, 2 * W + 1.5f * m - width / 2);
    ImGui::SetScrollY(view, 240.0f * z + m);
    frames(2);
    ImGuiIO& io = ImGui::GetIO();
    const ImVec2 p = pixel(256 + 20, 44);
    mouseTo(p.x, p.y);
    io.AddMouseButtonEvent(ImGuiMouseButton_Left, true);
    frames(1);
    EXPECT_EQ(s.curScreen, 1);
    EXPECT_EQ(editor->ntlWin.ntlSelKind, 0);
    EXPECT_EQ(editor->ntlWin.ntlSelIndex, 0);
    // The view kept still: the picked item is still under the mouse, and the drag moves it.
    frames(1);
    const ImVec2 q = pixel(20 + 8, 44);
    mouseTo(q.x, q.y);
    io.AddMouseButtonEvent(ImGuiMouseButton_Left, false);
    frames(2);
    EXPECT_EQ(nes::layerContent(s.nametable, 0).stamps[0].x, 24);
}

TEST_F(LayerCanvasGui, SpriteDropLeavesLockedAndHiddenObjectLayersAlone) {
    st().sprites.push_back(nes::Sprite::make("Coin", 8, 8));
    const int locked = nes::addNtLayer(st(), 2, "Locked");
    st().ntLayerDefs[(size_t)locked].locked = 1;
    const int hidden = nes::addNtLayer(st(), 2, "Hidden");
    st().ntLayerDefs[(size_t)hidden].visible = 0;
    editor->curNtLayer = hidden;
    ++editor->doc.revision;
    front("SpriteMgr");
    frames(2);
    const ImVec4 r = item("SpriteMgr/row0");
    drag(ImVec2(r.z - 20, (r.y + r.w) / 2), pixel(60, 60), 12);
    ASSERT_EQ(st().ntLayerDefs.size(), 3u);
    EXPECT_EQ(st().ntLayerDefs[2].name, "Objects");
    EXPECT_EQ(editor->curNtLayer, 2);
    EXPECT_TRUE(nes::layerContent(st().nametable, locked).objects.empty());
    EXPECT_TRUE(nes::layerContent(st().nametable, hidden).objects.empty());
    EXPECT_EQ(content().objects.size(), 1u);
}

// Keys reach the layer items only from the Nametable. A stamp selected there is neither deleted by
// BackSpace typed into the HUD window (into its Digits field, or with the window merely clicked),
// nor, once another screen is live, does its index name that screen's stamp.
TEST_F(LayerCanvasGui, KeysTypedElsewhereOrAfterAScreenChangeNeverDeleteAnItem) {
    ASSERT_TRUE(shown("Nametable"));
    bakeLayer();
    std::string message;
    const int second = nes::addMapScreen(editor->doc, st().curScreen, 1, 0, false, message);
    ASSERT_GE(second, 0) << message;
    const int first = st().curScreen;
    editor->setScreen(second);
    content().stamps.push_back(tiles(20, 20, 0x22, 2, 2, 2));
    editor->setScreen(first);
    content().stamps.push_back(tiles(3, 5, 0x21, 2, 2, 1));
    ++editor->doc.revision;
    editor->ntlWin.ntlTool = 0;
    frames(2);
    auto stampsOn = [&](int screen) {
        editor->setScreen(screen);
        frames(1);
        return content().stamps.size();
    };
    auto noDelete = [&] {
        for (const std::string& label : editor->doc.undoLabels) EXPECT_EQ(label.find("Delete"), std::string::npos) << label;
    };
    auto selectFirstStamp = [&] {
        editor->setScreen(first);
        frames(2);
        clickPixel(6, 8);
        frames(1);
        ASSERT_EQ(editor->ntlWin.ntlSelIndex, 0);
        ASSERT_EQ(editor->focusedView, 2);
    };

    // 1. The live screen changes under the selection (as the Screens window or the map does it).
    ASSERT_NO_FATAL_FAILURE(selectFirstStamp());
    editor->setScreen(second);
    frames(2);
    key(ImGuiKey_Backspace);
    key(ImGuiKey_Delete);
    noDelete();
    EXPECT_EQ(stampsOn(second), 1u);
    EXPECT_EQ(stampsOn(first), 1u);

    // 2. The keyboard moves to the HUD window: into a Number part's Digits field, then beside it.
    editor->showHudMaker = true;
    frames(3);
    // Below the stamp, so a click on the stamp reaches the Nametable.
    ImGuiWindow* hud = window("HudMaker");
    ASSERT_NE(hud, nullptr);
    ImGui::SetWindowPos(hud, ImVec2(0, ImGui::GetIO().DisplaySize.y - hud->Size.y));
    frames(2);
    ASSERT_GT(hud->Pos.y, pixel(6, 8).y);
    const ImVec2 add = centre("HudMaker/New HUD / UI screen area");
    click(add.x, add.y);
    frames(2);
    const ImVec2 number = centre("HudMaker/part/add Number");
    click(number.x, number.y);
    frames(2);
    ASSERT_EQ(st().huds.size(), 1u);
    ASSERT_EQ(st().huds[0].parts.size(), 1u);
    ASSERT_NO_FATAL_FAILURE(selectFirstStamp());
    const ImVec4 digits = item("HudMaker/part/digits");
    click((digits.x + digits.z) * 0.5f, (digits.y + digits.w) * 0.5f);
    frames(1);
    key(ImGuiKey_Backspace);
    typeText("2");
    key(ImGuiKey_Enter);
    frames(2);
    EXPECT_EQ(st().huds[0].parts[0].digits, 2);
    ASSERT_NO_FATAL_FAILURE(selectFirstStamp());
    click(digits.x - 3, (digits.y + digits.w) * 0.5f);  // between the label and the field: no field
    frames(1);
    EXPECT_FALSE(ImGui::GetIO().WantTextInput);
    const std::vector<nes::Layer> art = st().chr.layers;
    key(ImGuiKey_Backspace);
    key(ImGuiKey_2);
    key(ImGuiKey_Enter);
    key(ImGuiKey_Delete);
    noDelete();
    // Nor does Delete there clear the Tile Editor's tile.
    ASSERT_EQ(st().chr.layers.size(), art.size());
    for (size_t l = 0; l < art.size(); ++l)
        for (size_t t = 0; t < art[l].tiles.size(); ++t)
            EXPECT_EQ(std::memcmp(st().chr.layers[l].tiles[t].pixels, art[l].tiles[t].pixels, 64), 0) << "tile " << t;
    EXPECT_EQ(stampsOn(second), 1u);
    EXPECT_EQ(stampsOn(first), 1u);
}
