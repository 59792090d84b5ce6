// The Nametable Layers and Auto-tile Terrains windows in a real window, driven with the mouse: the
// layer list, the options of a selected path, bake and take back, the clash list, object types and
// the object exports through the dialog seam, and terrain slots filled from Tileset clicks. A
// picture of each window is kept for review.
#include <imgui_internal.h>

#include <cstring>

#include "app/dialogs.h"
#include "gui_fixture.h"
#include "nes/gameobj.h"
#include "nes/screens.h"
#include "nes/ntlayer_model.h"
#include "tests/cc65_tools.h"
#include "tests/layer_art.h"

namespace {

class NtLayersGui : public GuiFixture {
protected:
    void SetUp() override {
        GuiFixture::SetUp();
        if (HasFatalFailure()) return;
        editor->tileWin.logItems = true;
        editor->showNametableLayers = true;
        frames(8);
    }
    void TearDown() override {
        dialogs::setResponderForTests({});
        GuiFixture::TearDown();
    }
    nes::DocState& st() { return editor->doc.state; }
    void press(const std::string& key) {
        const ImVec2 c = centre(key);
        click(c.x, c.y);
        frames(2);
    }
    // Bank 0 full of distinct art but for tile 0 and the last `free` tiles; the screen all tile 0.
    void artBank(int free) {
        layerart::fill(st(), 255 - free);
        ++editor->doc.revision;
    }
    // A tall window over a bank with 40 free tiles, and a new Bake layer "Ground" made current.
    int groundLayer() {
        ImGui::SetWindowSize("###NtLayers", ImVec2(420, std::min(ImGui::GetIO().DisplaySize.y - 40, 1000.0f)));
        artBank(40);
        const int layer = nes::addNtLayer(st(), 1, "Ground");
        editor->curNtLayer = layer;
        return layer;
    }
};

}  // namespace

TEST_F(NtLayersGui, LayerList) {
    ASSERT_TRUE(shown("NtLayers"));
    EXPECT_NE(drawnText("NtLayers").find(withoutSpaces("The Tiles layer is the real nametable")), std::string::npos);
    press("NtLayers/addobject");
    press("NtLayers/addbake");
    ASSERT_EQ(st().ntLayerDefs.size(), 2u);
    EXPECT_EQ(st().ntLayerDefs[0].name, "Objects 1");
    EXPECT_EQ(st().ntLayerDefs[1].name, "Bake 2");
    EXPECT_EQ(editor->curNtLayer, 1);
    // The last layer is drawn on top.
    EXPECT_LT(item("NtLayers/row1").y, item("NtLayers/row0").y);

    // Moving the top layer down swaps it with the one below; the current layer follows.
    press("NtLayers/down1");
    EXPECT_EQ(st().ntLayerDefs[0].name, "Bake 2");
    EXPECT_EQ(editor->curNtLayer, 0);
    EXPECT_EQ(editor->doc.undoLabels.back(), "Move layer · Nametable");
    // "Move up" of the top row is disabled: pressing it changes nothing.
    press("NtLayers/up1");
    EXPECT_EQ(st().ntLayerDefs[1].name, "Objects 1");

    press("NtLayers/eye0");
    EXPECT_EQ(st().ntLayerDefs[0].visible, 0);
    EXPECT_NE(drawnText("NtLayers").find(withoutSpaces("Hidden: show it to edit on the Nametable.")), std::string::npos);
    press("NtLayers/eye0");

    // Opacity: the project changed, as one undo step of its own for the gesture.
    const size_t steps = editor->doc.undoStack.size();
    editor->doc.projectDirty = 0;
    const ImVec4 slider = item("NtLayers/opacity");
    click(slider.x + 4, (slider.y + slider.w) * 0.5f);
    frames(2);
    EXPECT_LT(st().ntLayerDefs[0].opacity, 0.5f);
    EXPECT_EQ(editor->doc.undoStack.size(), steps + 1);
    EXPECT_EQ(editor->doc.projectDirty, 1);
    saveWindowShot("NtLayers", "review_ntlayers_list.png");

    // Renaming from a double-click; an empty name changes nothing.
    // A loaded machine draws slowly: the two clicks still count as one double-click.
    ImGui::GetIO().MouseDoubleClickTime = 5.0f;
    const ImVec2 row = centre("NtLayers/row1");
    mouseTo(row.x, row.y);
    mouseButton(true);
    mouseButton(false);
    mouseButton(true);
    mouseButton(false);
    frames(2);
    EXPECT_EQ(editor->ntlWin.ntlRenaming, 1);
    frames(2);
    for (char ch : std::string("Enemies")) {
        ImGui::GetIO().AddInputCharacter((unsigned)ch);
        frames(1);
    }
    EXPECT_STREQ(editor->ntlWin.ntlRenameBuf, "Enemies");
    key(ImGuiKey_Enter);
    frames(1);
    EXPECT_EQ(st().ntLayerDefs[1].name, "Enemies");
    EXPECT_EQ(editor->ntlWin.ntlRenaming, -1);

    // Deleting the current layer from the row's menu returns to the Tiles row.
    rightClick(centre("NtLayers/row1"));
    ImGuiContext& g = *GImGui;
    ASSERT_GT(g.OpenPopupStack.Size, 0);
    ImGuiWindow* menu = g.OpenPopupStack.back().Window;
    const float line = ImGui::GetTextLineHeightWithSpacing();
    click(menu->Pos.x + menu->Size.x * 0.5f, menu->Pos.y + menu->WindowPadding.y + 1.5f * line);
    frames(2);
    EXPECT_EQ(st().ntLayerDefs.size(), 1u);
    EXPECT_EQ(editor->curNtLayer, -1);
}

TEST_F(NtLayersGui, PathOptionsBakeTakeBackAndClashes) {
    const int layer = groundLayer();
    nes::NtLayerContent& c = nes::layerContent(st().nametable, layer);
    nes::NtPath path;
    path.brush = 0;
    path.points = {{0, 100}, {120, 100}};
    c.paths.push_back(path);
    nes::NtStamp stamp;
    stamp.kind = 2;
    stamp.x = 32;
    stamp.y = 36;  // off the grid: two cells to plan, in the left column of area (2, 2)
    stamp.tile = 5;
    stamp.width = stamp.height = 1;
    stamp.palette = 1;
    c.stamps.push_back(stamp);
    // Background art in the same area, palette 0: a clash.
    st().nametable.tiles[4 * 32 + 5] = 7;
    editor->ntlWin.ntlSelKind = 1;
    editor->ntlWin.ntlSelIndex = 0;
    ++editor->doc.revision;
    frames(3);

    // The selected path's options: closing it, then flipping its solid side.
    press("NtLayers/closed");
    EXPECT_EQ(st().nametable.layerContents[(size_t)layer].paths[0].closed, 1);
    EXPECT_EQ(editor->doc.undoLabels.back(), "Path · Nametable");
    press("NtLayers/closed");
    press("NtLayers/flip");
    EXPECT_EQ(st().nametable.layerContents[(size_t)layer].paths[0].solidSide, 4);
    EXPECT_EQ(editor->statusText, "Solid side: above.");

    const std::string text = drawnText("NtLayers");
    EXPECT_NE(text.find(withoutSpaces("Baking adds 2 new tiles (38 free after), reuses")), std::string::npos) << text;
    EXPECT_NE(text.find(withoutSpaces("Palette clashes (")), std::string::npos);
    saveWindowShot("NtLayers", "review_ntlayers_bake.png");

    // Settling the clash for the background makes the area's override.
    press("NtLayers/clash0bg");
    ASSERT_EQ(st().nametable.layerContents[(size_t)layer].clashOverrides.size(), 240u);
    EXPECT_EQ(editor->doc.undoLabels.back(), "Palette clash · Nametable");

    const std::vector<uint8_t> before(st().nametable.tiles, st().nametable.tiles + 960);
    press("NtLayers/bake");
    EXPECT_EQ(editor->statusText.rfind("Baked \"Ground\": ", 0), 0u) << editor->statusText;
    EXPECT_FALSE(st().nametable.layerContents[(size_t)layer].bakeCells.empty());
    EXPECT_NE(std::vector<uint8_t>(st().nametable.tiles, st().nametable.tiles + 960), before);
    press("NtLayers/takeback");
    EXPECT_EQ(std::vector<uint8_t>(st().nametable.tiles, st().nametable.tiles + 960), before);
    EXPECT_EQ(editor->doc.undoLabels.back(), "Unbake layer · Nametable");
}

// A long clash list draws the rows in view; scrolled to its end, the last area's row takes a click.
TEST_F(NtLayersGui, TheLastRowOfALongClashListTakesAClick) {
    const int layer = groundLayer();
    nes::NtLayerContent& c = nes::layerContent(st().nametable, layer);
    // 20 areas, each a stamp in palette 1 beside background art in palette 0.
    for (int area = 0; area < 20; ++area) {
        nes::NtStamp stamp;
        stamp.kind = 2;
        stamp.x = (area % 16) * 16;
        stamp.y = (area / 16) * 32;
        stamp.tile = 5;
        stamp.width = stamp.height = 1;
        stamp.palette = 1;
        c.stamps.push_back(stamp);
        st().nametable.tiles[(area / 16) * 4 * 32 + (area % 16) * 2 + 1] = 7;
    }
    ++editor->doc.revision;
    frames(3);
    const std::vector<nes::LayerClash>& clashes = editor->ntlWin.ntlClashes;
    ASSERT_EQ(clashes.size(), 20u);
    ImGuiWindow* list = nullptr;
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
        if (std::string(w->Name).find("##clashes") != std::string::npos) list = w;
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(wheelToEnd(list));
    frames(1);
    press("NtLayers/clash19bg");
    const std::vector<int8_t>& overrides = st().nametable.layerContents[(size_t)layer].clashOverrides;
    ASSERT_EQ(overrides.size(), 240u);
    EXPECT_EQ(overrides[(size_t)clashes[19].area], 1);
}

TEST_F(NtLayersGui, ObjectTypesAndExports) {
    nes::addNtLayer(st(), 2, "Objects");
    editor->curNtLayer = 0;
    frames(2);
    press("NtLayers/addtype");
    press("NtLayers/addtype");
    ASSERT_EQ(st().ntObjTypes.size(), 2u);
    EXPECT_EQ(st().ntObjTypes[1].name, "Type 2");
    EXPECT_EQ(st().ntObjTypes[1].color, 0xFF5AD27Au);
    EXPECT_EQ(editor->ntlWin.ntlObjType, 1);
    for (int k = 0; k < 3; ++k) {
        nes::NtObject o;
        o.type = k % 2;
        o.x = 20 + 40 * k;
        o.y = 100;
        nes::layerContent(st().nametable, 0).objects.push_back(o);
    }
    ++editor->doc.revision;
    frames(2);
    // A decoration object brings the bake section.
    EXPECT_EQ(drawnText("NtLayers").find(withoutSpaces("Bake decorations")), std::string::npos);
    press("NtLayers/decoration");
    EXPECT_EQ(st().ntObjTypes[1].decoration, 1);
    EXPECT_EQ(editor->doc.undoLabels.back(), "Object type · Project");
    EXPECT_NE(drawnText("NtLayers").find(withoutSpaces("Bake decorations")), std::string::npos);
    saveWindowShot("NtLayers", "review_ntlayers_objects.png");

    std::vector<std::string> titles;
    dialogs::setResponderForTests([&](const dialogs::Request& r) {
        titles.push_back(r.title);
        return std::vector<std::string>{dir + (r.title == "Export Objects" ? "/objects.s" : "/objects.json")};
    });
    press("NtLayers/exportasm");
    frames(2);
    EXPECT_EQ(editor->statusText, "Exported the objects of every map screen.");
    press("NtLayers/exportjson");
    frames(2);
    EXPECT_EQ(editor->statusText, "Exported " + dir + "/objects.json.");
    EXPECT_EQ(titles, (std::vector<std::string>{"Export Objects", "Export Objects (JSON)"}));
    // The real consumers: ca65 assembles the tables, gcc compiles the header.
    EXPECT_TRUE(cc65::assemble(temp, dir + "/objects.s"));
    ASSERT_TRUE(cc65::haveGcc()) << "gcc is not installed (scripts/setup.sh installs it)";
    EXPECT_TRUE(cc65::compileC(temp, "#include \"objects.h\"\nint main(void) { return 0; }\n"));
}

TEST_F(NtLayersGui, ATypeTakesTheNameOfWhatItLooksLikeUntilNamed) {
    nes::addNtLayer(st(), 2, "Objects");
    editor->curNtLayer = 0;
    st().gameObjects = {nes::objectTemplate(0), nes::objectTemplate(2)};  // Player, Walker
    ++editor->doc.revision;
    frames(2);
    press("NtLayers/addtype");
    ASSERT_EQ(st().ntObjTypes.size(), 1u);
    EXPECT_EQ(st().ntObjTypes[0].name, "Type 1");
    press("NtLayers/looks");
    press("##Combo_00/looks0");
    EXPECT_EQ(st().ntObjTypes[0].gameObject, 0);
    EXPECT_EQ(st().ntObjTypes[0].name, "Player");
    press("NtLayers/looks");
    press("##Combo_00/looks1");
    EXPECT_EQ(st().ntObjTypes[0].gameObject, 1);
    EXPECT_EQ(st().ntObjTypes[0].name, "Player") << "a name given once is the user's";
    // A type made while a sprite is current looks like that sprite and takes its name.
    st().sprites = {nes::Sprite::make("Coin", 8, 8)};
    ++editor->doc.revision;
    editor->curSpriteIndex = 0;
    frames(2);
    press("NtLayers/addtype");
    ASSERT_EQ(st().ntObjTypes.size(), 2u);
    EXPECT_EQ(st().ntObjTypes[1].sprite, 0);
    EXPECT_EQ(st().ntObjTypes[1].name, "Coin");
    // That name came from the sprite that happened to be current, not from the user: the game
    // object picked next names it, so types made one after another keep names of their own.
    press("NtLayers/looks");
    press("##Combo_00/looks1");
    EXPECT_EQ(st().ntObjTypes[1].gameObject, 1);
    EXPECT_EQ(st().ntObjTypes[1].name, "Walker");
    press("NtLayers/addtype");
    ASSERT_EQ(st().ntObjTypes.size(), 3u);
    EXPECT_EQ(st().ntObjTypes[2].name, "Coin");
    press("NtLayers/looks");
    press("##Combo_00/looks0");
    EXPECT_EQ(st().ntObjTypes[2].name, "Player");
}

// The layer's and the object type's fields read with their labels before them.
TEST_F(NtLayersGui, LabelsComeBeforeTheirFields) {
    nes::addNtLayer(st(), 2, "Objects");
    editor->curNtLayer = 0;
    ++editor->doc.revision;
    frames(2);
    press("NtLayers/addtype");
    ASSERT_EQ(st().ntObjTypes.size(), 1u);
    frames(2);
    const std::string text = drawnText("NtLayers");
    for (const char* pair : {"Opacity80%", "NameType1", "Lookslike(marker)"})
        EXPECT_NE(text.find(pair), std::string::npos) << pair << " in " << text;
    // The Snap combo shows "Auto (tiles 8, ...)" after its label.
    const size_t snap = text.find("Snap"), choice = text.find("(tiles8,");
    ASSERT_NE(choice, std::string::npos) << text;
    EXPECT_LT(snap, choice) << text;
    EXPECT_LT(choice - snap, 8u) << text;
}

// A sprite and a game object both named Coin: the combo, open or closed, says which is which.
TEST_F(NtLayersGui, LooksLikeSaysSpriteOrGameObject) {
    nes::addNtLayer(st(), 2, "Objects");
    editor->curNtLayer = 0;
    st().gameObjects = {nes::objectTemplate(0)};
    st().gameObjects[0].name = "Coin";
    st().sprites = {nes::Sprite::make("Coin", 8, 8)};
    editor->curSpriteIndex = 0;
    ++editor->doc.revision;
    frames(2);
    press("NtLayers/addtype");
    ASSERT_EQ(st().ntObjTypes.size(), 1u);
    ASSERT_EQ(st().ntObjTypes[0].sprite, 0);
    const std::string sprite = withoutSpaces("Sprite: Coin"), object = withoutSpaces("Game object: Coin");
    std::string text = drawnText("NtLayers");
    EXPECT_NE(text.find(sprite), std::string::npos) << text;
    EXPECT_EQ(text.find(object), std::string::npos) << text;
    press("NtLayers/looks");
    const std::string list = drawnText("##Combo_00");
    EXPECT_NE(list.find(sprite), std::string::npos) << list;
    EXPECT_NE(list.find(object), std::string::npos) << list;
    press("##Combo_00/looks0");
    ASSERT_EQ(st().ntObjTypes[0].gameObject, 0);
    frames(2);
    text = drawnText("NtLayers");
    EXPECT_NE(text.find(object), std::string::npos) << text;
    EXPECT_EQ(text.find(sprite), std::string::npos) << text;
}

// The Auto-tile Terrains window's hint wraps at its edge instead of running off it.
TEST_F(NtLayersGui, TerrainHintWrapsInsideTheWindow) {
    editor->showNametableLayers = false;
    editor->showTerrains = true;
    frames(4);
    press("Terrain/add");
    ImGui::SetWindowSize("###Terrain", ImVec2(360, 600));
    frames(3);
    ImGuiWindow* w = window("Terrain");
    ASSERT_TRUE(shown("Terrain"));
    EXPECT_LE(item("Terrain/hint").z, w->InnerClipRect.Max.x);
    EXPECT_NE(drawnText("Terrain").find(withoutSpaces("Click empty space to deselect.")), std::string::npos)
        << drawnText("Terrain");
    EXPECT_TRUE(saveWindowShot("Terrain", "terrain_hint.png"));
}

TEST_F(NtLayersGui, TerrainSlotsFromTilesetClicks) {
    editor->showNametableLayers = false;
    editor->showTerrains = true;
    frames(4);
    ASSERT_TRUE(shown("Terrain"));
    press("Terrain/add");
    ASSERT_EQ(st().terrainSets.size(), 1u);
    // Out of the Tileset's way.
    const TilesetState& ts = editor->tileset;
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const float right = ts.sheetPos.x + 16 * ts.sheetTile + 10;
    const float x = ts.sheetPos.x > 580 ? ts.sheetPos.x - 580 : right;
    ASSERT_LT(x + 560, display.x + 1) << "no room beside the Tileset";
    ImGui::SetWindowPos("###Terrain", ImVec2(x, 30));
    ImGui::SetWindowSize("###Terrain", ImVec2(560, std::min(display.y - 40, 900.0f)));
    frames(3);
    press("Terrain/slot1");
    EXPECT_EQ(editor->terrainSlot, 1);
    auto tile = [&](int index) {
        return ImVec2(ts.sheetPos.x + (index % 16 + 0.5f) * ts.sheetTile, ts.sheetPos.y + (index / 16 + 0.5f) * ts.sheetTile);
    };
    for (int t : {0x31, 0x32, 0x33}) {
        click(tile(t).x, tile(t).y);
        frames(2);
    }
    const nes::TerrainSet& set = st().terrainSets[0];
    EXPECT_EQ(set.slots[1], 0x31);
    EXPECT_EQ(set.slots[2], 0x32);
    EXPECT_EQ(set.slots[4], 0x33);
    EXPECT_EQ(editor->terrainSlot, 8);
    press("Terrain/paint");
    EXPECT_TRUE(editor->terrainPaint);
    saveWindowShot("Terrain", "review_terrains.png");
    editor->showTerrains = false;
    frames(2);
    EXPECT_FALSE(editor->terrainPaint);
}
