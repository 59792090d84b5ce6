// The Nametable Layers and Auto-tile Terrains windows' actions and rules, without a window.
#include <cstring>

#include "nes/screens.h"
#include "nes/ntlayer_model.h"
#include "nes/terrain.h"
#include "tests/layer_art.h"
#include "ui/icons.h"
#include "tests/app/shell_test_fixture.h"

namespace {

// Checks the actions behind the layer and terrain windows by calling the ntlayers and terrains
// functions directly. The layer tests work on the fixture's editor and read results from its
// document, undo labels, status text and error text; successes show up in the status and failures
// in the error text. The terrain tests need no editor and run on a bare TerrainSet or DocState.
// Much of what is checked is index upkeep: deleting an object type or a terrain set has to
// renumber what refers to it.
struct NtLayersWindow : ShellTest {
    nes::DocState& s() { return ed->doc.state; }
    // Places the stamp exactly where it is told, so coordinates that are multiples of 8, such as
    // 8, 16, do land on the grid.
    nes::NtStamp offGrid(int x, int y, int tile) { return layerart::tileStamp(x, y, tile); }
    // Bank 0 full of distinct art but for tile 0 and the last `free` tiles.
    void artBank(int free) { layerart::fill(s(), 255 - free); }
};

// The number in a default name is the total of layers, so the first object layer after one Bake
// layer is "Objects 2". Adding a layer also makes it current.
TEST_F(NtLayersWindow, NewLayersAreNamedAfterTheCountOfBothKinds) {
    ntlayers::addLayer(*ed, 1);
    EXPECT_EQ(s().ntLayerDefs[0].name, "Bake 1");
    ntlayers::addLayer(*ed, 2);
    EXPECT_EQ(s().ntLayerDefs[1].name, "Objects 2");
    EXPECT_EQ(s().ntLayerDefs[1].kind, 2);
    EXPECT_EQ(ed->curNtLayer, 1);
    EXPECT_EQ(ed->doc.undoLabels.back(), "Add object layer · Project");
}

TEST_F(NtLayersWindow, DeletingAnObjectTypeReachesEveryScreensEntry) {
    const int layer = nes::addNtLayer(s(), 2, "Objects");
    s().ntObjTypes.resize(3);
    auto fill = [&](nes::Nametable& nt) {
        auto& list = nes::layerContent(nt, layer).objects;
        for (int t = 0; t < 3; ++t) {
            nes::NtObject o;
            o.type = t;
            list.push_back(o);
        }
    };
    fill(s().nametable);
    nes::addScreenItem(s(), "Other", false);  // the first entry is stored away with its objects
    // Adding the screen made a new nametable current, so this fills a second one with the same
    // types 0, 1 and 2.
    fill(s().nametable);
    ed->ntlWin.ntlObjType = 1;
    ed->ntlWin.ntlSelIndex = 2;
    // Objects of type 1 are removed and those of type 2 become type 1, in the current nametable
    // and in the stored ones alike. Without the renumbering they would point past the two
    // remaining types.
    ntlayers::deleteObjType(*ed, 1);
    EXPECT_EQ(s().ntObjTypes.size(), 2u);
    int seen = 0;
    nes::forEachNametable(s(), [&](const nes::Nametable& nt, int) {
        const nes::NtLayerContent* c = nes::layerContentIf(nt, layer);
        // Nametables without objects are skipped, and the count of the others at the end proves
        // that the checks in here really ran on both filled screens.
        if (!c || c->objects.empty()) return;
        ++seen;
        ASSERT_EQ(c->objects.size(), 2u);
        EXPECT_EQ(c->objects[0].type, 0);
        EXPECT_EQ(c->objects[1].type, 1);
    });
    EXPECT_GE(seen, 2);
    EXPECT_EQ(ed->ntlWin.ntlObjType, 0);
    // Removing objects shifts the list, so the old index could name a different object; the
    // selection is dropped instead.
    EXPECT_EQ(ed->ntlWin.ntlSelIndex, -1);
}

TEST_F(NtLayersWindow, HeaderPathReplacesOnlyTheFileNamesExtension) {
    EXPECT_EQ(ntlayers::headerPathFor("/tmp/out/objects.s"), "/tmp/out/objects.h");
    EXPECT_EQ(ntlayers::headerPathFor("/tmp/out/objects"), "/tmp/out/objects.h");
    // The dot belongs to the folder, so the file name has no extension and .h is appended. In the
    // next case only the last extension, .asm, is replaced and lvl.1 stays whole.
    EXPECT_EQ(ntlayers::headerPathFor("/tmp/my.game/objects"), "/tmp/my.game/objects.h");
    EXPECT_EQ(ntlayers::headerPathFor("/tmp/my.game/lvl.1.asm"), "/tmp/my.game/lvl.1.h");
}

TEST_F(NtLayersWindow, BakeTexts) {
    EXPECT_EQ(ntlayers::bakeStatus("L", 4, 2, 1), "Baked \"L\": 4 tiles changed, 2 new.");
    // The screen count is mentioned once a bake touches more than one screen.
    EXPECT_EQ(ntlayers::bakeStatus("L", 4, 2, 2), "Baked \"L\": 4 tiles changed, 2 new, on 2 screens.");
    EXPECT_EQ(ntlayers::reachedLine({3}), "Also reaches map screen 3 (baked there too).");
    EXPECT_EQ(ntlayers::reachedLine({1, 3}), "Also reaches map screens 1, 3 (baked there too).");
    EXPECT_EQ(ntlayers::strayLine(1), ICON_WARNING " 1 path sits mostly on another map screen.");
    EXPECT_EQ(ntlayers::strayLine(2), ICON_WARNING " 2 paths sit mostly on another map screen.");
}

TEST_F(NtLayersWindow, BakeAndBakeAllReport) {
    ntlayers::bakeAll(*ed);
    // With no layers this is still a status message and not an error.
    EXPECT_EQ(ed->statusText, "Baked 0 layers.");

    artBank(2);
    const int a = nes::addNtLayer(s(), 1, "A"), b = nes::addNtLayer(s(), 1, "B"), c = nes::addNtLayer(s(), 1, "C");
    // Shifted by 4 pixels on both axes, the stamp overlaps four cells, and each needs a tile of
    // its own. At 4, 40 below, only x is off the grid, so two cells are covered and the two free
    // tiles are enough.
    nes::layerContent(s().nametable, a).stamps.push_back(offGrid(4, 4, 1));   // 4 new: too many
    nes::layerContent(s().nametable, b).stamps.push_back(offGrid(8, 16, 2));  // whole tile
    nes::layerContent(s().nametable, c).stamps.push_back(offGrid(4, 40, 3));  // 2 new: they fit
    ntlayers::bake(*ed, b, false);
    EXPECT_EQ(ed->statusText, "Baked \"B\": 1 tiles changed, 0 new.");

    // Cleared so that the text checked next can come only from bakeAll.
    ed->errorText.clear();
    ntlayers::bakeAll(*ed);
    // The failing layer's name leads the message. The failure takes none of the free tiles and
    // does not stop the loop, which is why layer C can still bake.
    EXPECT_EQ(ed->errorText, "A: Not enough free tiles: the layer needs 4 new tiles and bank 0 has 2 free.");
    EXPECT_EQ(ed->doc.undoLabels.back(), "Bake all layers · Nametable");
    EXPECT_FALSE(nes::layerContent(s().nametable, c).bakeCells.empty());  // the later layers baked

    // Hidden layers are passed over and not counted, so B alone is baked and the text uses the
    // singular.
    s().ntLayerDefs[(size_t)a].visible = 0;
    s().ntLayerDefs[(size_t)c].visible = 0;
    ntlayers::bakeAll(*ed);
    EXPECT_EQ(ed->statusText, "Baked 1 layer.");
}

TEST_F(NtLayersWindow, SwitchingAutoBakeOnKeepsTheLayerAndBakes) {
    const int l = nes::addNtLayer(s(), 1, "L");
    s().ntLayerDefs[(size_t)l].consumeOnBake = 1;
    nes::layerContent(s().nametable, l).stamps.push_back(offGrid(8, 8, 0));
    ntlayers::setAutoBake(*ed, l, true);
    // Switching auto-bake on also clears consumeOnBake, so the two settings are not left on
    // together.
    EXPECT_EQ(s().ntLayerDefs[(size_t)l].consumeOnBake, 0);
    EXPECT_EQ(s().ntLayerDefs[(size_t)l].autoBake, 1);
    EXPECT_EQ(ed->doc.undoLabels.back(), "Auto-bake · Nametable");
}

TEST_F(NtLayersWindow, ObjectExportsWriteBothFilesOrSayWhichFailed) {
    const int layer = nes::addNtLayer(s(), 2, "Objects");
    s().ntObjTypes.resize(1);
    s().ntObjTypes[0].name = "walker";
    nes::NtObject o;
    o.x = 10;
    o.y = 20;
    nes::layerContent(s().nametable, layer).objects.push_back(o);
    // One call writes two files: the assembly at the given path and a header beside it with the
    // extension changed to .h.
    ntlayers::exportObjectsAsm(*ed, path("objects.s"));
    EXPECT_EQ(ed->statusText, "Exported the objects of every map screen.");
    EXPECT_TRUE(exists("objects.h"));
    EXPECT_NE(readText("objects.s").find(".word"), std::string::npos);

    // Only the header can't be written: a folder sits where it would go.
    std::filesystem::create_directory(dir / "blocked.h");
    ntlayers::exportObjectsAsm(*ed, path("blocked.s"));
    // The error names the header's path and not the one that was asked for, so the user can see
    // which of the two failed.
    EXPECT_EQ(ed->errorText, "Could not write " + path("blocked.h") + ".");

    // A screen with more objects than its count byte holds.
    auto& list = nes::layerContent(s().nametable, layer).objects;
    // One byte counts up to 255, so 256 objects is the first size that can't be exported. The
    // refusal comes before any output, and many.s is not created.
    list.assign(256, o);
    ntlayers::exportObjectsAsm(*ed, path("many.s"));
    EXPECT_NE(ed->errorText.find("255"), std::string::npos) << ed->errorText;
    EXPECT_FALSE(exists("many.s"));

    // The same 256 objects go out as JSON, where that limit does not apply.
    ntlayers::exportObjectsJson(*ed, path("objects.json"));
    EXPECT_EQ(ed->statusText, "Exported " + path("objects.json") + ".");
}

// ---- Terrains

TEST(TerrainsWindow, TilesetClicksFillTheSlotsInWindowOrder) {
    nes::TerrainSet set;
    // takePick updates both variables: slot is the next slot to fill, and seen is the last tileset
    // value it was shown, with -1 meaning none yet.
    int slot = 1, seen = -1;
    // The first value seen only primes the window.
    EXPECT_FALSE(terrains::takePick(set, slot, 40, seen, 40, false, false));
    int tiles[3] = {41, 42, 43};
    for (int t : tiles) EXPECT_TRUE(terrains::takePick(set, slot, t, seen, t, false, false));
    // Slots fill in the order they are laid out in the window, which is not numeric: after 1 and 2
    // comes 4, and the selection then waits on 8.
    EXPECT_EQ(set.slots[1], 41);
    EXPECT_EQ(set.slots[2], 42);
    EXPECT_EQ(set.slots[4], 43);
    EXPECT_EQ(slot, 8);
    // Focus in the window itself, or a tile of another bank, fills nothing.
    EXPECT_FALSE(terrains::takePick(set, slot, 44, seen, 44, false, true));
    EXPECT_FALSE(terrains::takePick(set, slot, 300, seen, terrains::bankTile(300, 0), false, false));
    EXPECT_EQ(slot, 8);
    // The last slot in window order keeps the selection.
    slot = 32;
    EXPECT_TRUE(terrains::takePick(set, slot, 45, seen, 45, false, false));
    EXPECT_EQ(slot, 32);
}

TEST(TerrainsWindow, FillAllSixteen) {
    nes::TerrainSet set;
    // The value 7 marks slots that the fill must leave alone.
    for (int n = 8; n < 16; ++n) set.slots[n] = 7;
    EXPECT_TRUE(terrains::fill16(set, 0xF8, 0));
    // Starting at 0xF8, eight tiles remain up to 0xFF. The fill stops there instead of wrapping to
    // tile 0, and slots 8 to 15 keep what they had.
    for (int n = 0; n < 8; ++n) EXPECT_EQ(set.slots[n], 0xF8 + n);
    for (int n = 8; n < 16; ++n) EXPECT_EQ(set.slots[n], 7);

    nes::TerrainSet blocks;
    blocks.pieceKind = 1;
    terrains::fill16(blocks, 0x0C, 0);
    EXPECT_EQ(blocks.slots[0], 0x0C);
    // Pieces of kind 1 are two tiles wide and two high, so the tile number advances by 2 for each
    // slot.
    EXPECT_EQ(blocks.slots[1], 0x0E);
    EXPECT_EQ(blocks.slots[2], 0x00);  // wraps within the row
    // Eight blocks span a row of 16 tiles, so slot 8 starts again at the first column, two tile
    // rows down: 0x0C + 0x20 = 0x2C.
    EXPECT_EQ(blocks.slots[8], 0x2C);

    nes::TerrainSet metas;
    metas.pieceKind = 2;
    terrains::fill16(metas, 3, 10);
    // With 10 metatiles starting from 3, slot 6 gets the last one, 9. Slot 7 would need number 10,
    // which does not exist, so it becomes -1.
    EXPECT_EQ(metas.slots[6], 9);
    EXPECT_EQ(metas.slots[7], -1);
    EXPECT_EQ(terrains::clampEraseTile(300), 255);
    EXPECT_EQ(terrains::clampEraseTile(-4), 0);
}

TEST(TerrainsWindow, DeletingASetRenumbersEveryPath) {
    nes::DocState s;
    for (int k = 0; k < 3; ++k) terrains::addSet(s);
    EXPECT_EQ(s.terrainSets[2].name, "Terrain 3");
    nes::addNtLayer(s, 1, "L");
    auto& paths = nes::layerContent(s.nametable, 0).paths;
    for (int k = 0; k < 3; ++k) {
        nes::NtPath p;
        p.terrain = k;
        // The fill numbers run opposite to the outline numbers, so the two fields of a path have
        // to be renumbered independently.
        p.fillTerrain = 2 - k;
        paths.push_back(p);
    }
    // References to set 1 become -1, higher ones drop by one and lower ones stay. Path 0 keeps
    // terrain 0 while its fill goes from 2 to 1.
    terrains::deleteSet(s, 1);
    ASSERT_EQ(s.terrainSets.size(), 2u);
    // The remaining set keeps its name although its index is now 1; names are not renumbered.
    EXPECT_EQ(s.terrainSets[1].name, "Terrain 3");
    EXPECT_EQ(paths[0].terrain, 0);
    EXPECT_EQ(paths[0].fillTerrain, 1);
    EXPECT_EQ(paths[1].terrain, -1);
    EXPECT_EQ(paths[1].fillTerrain, -1);
    EXPECT_EQ(paths[2].terrain, 1);
    EXPECT_EQ(paths[2].fillTerrain, 0);
}

}  // namespace
