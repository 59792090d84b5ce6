/*
 * Checks how one layer drawn over a nametable turns into whole tiles, loose pixels and palette
 * choices, how its palettes are settled against the background's, and what colours the overlay
 * shows. Tests build a document with layerDoc, put stamps, paths or objects into a layer through
 * content, then render it and look at cells and pixels of the result. Cells are indexed row * 32 +
 * column, and -1 in tiles or palettes means the layer sets nothing there. The last argument of the
 * render calls is the screen's place in the map, with -1 for a nametable outside it.
 * rawLayerOutput gives the layer before palette clashes are decided, and layerOutput gives it
 * afterwards.
 */
#include "nes/layer_render.h"

#include "nes/layer_clash.h"

#include <gtest/gtest.h>

#include <vector>

#include "nes/document.h"
#include "nes/palette.h"

namespace {

// Bank 0 tile t and bank 1 tile t hold pixel i = (i + t) % 4, so every tile has colour 0
// somewhere and pixel values tell tiles apart.
nes::DocState layerDoc(int mapWidth = 1) {
    nes::DocState s;
    for (int t = 0; t < s.chr.banks * 256; ++t) {
        // The art goes into CHR layer 0, so each tile is recomposited afterwards to bring the
        // combined picture up to date.
        for (int i = 0; i < 64; ++i) s.chr.layers[0].tiles[(size_t)t].pixels[i] = (uint8_t)((i + t) % 4);
        s.chr.recomposite(t);
    }
    // Tile 0 isn't blank (its pixels run 0, 1, 2, 3), so the background has art in every cell. The
    // clash tests depend on that.
    for (int i = 0; i < 960; ++i) s.nametable.tiles[i] = 0;
    s.mapWidth = mapWidth;
    s.mapHeight = 1;
    // The map size has to be set before this call, since the two-screen tests then index
    // screens[1].
    nes::ensureMap(s);
    s.ntLayerDefs.push_back(nes::NtLayerDef{"Bake", 1});
    return s;
}

// Grows the contents list on demand but adds no layer definition; layerDoc defines layer 0 alone.
// Call it again after growing the list instead of keeping the reference.
nes::NtLayerContent& content(nes::Nametable& nt, int layer = 0) {
    if ((int)nt.layerContents.size() <= layer) nt.layerContents.resize((size_t)layer + 1);
    return nt.layerContents[(size_t)layer];
}

// Positions are in pixels, so (8, 16) is column 1, row 2. Palettes 0 to 3 are real choices; the
// default 4 leaves the cell's palette unset.
nes::NtStamp tileStamp(int x, int y, int tile, uint8_t palette = 4) {
    nes::NtStamp st;
    st.kind = 2;
    st.x = x;
    st.y = y;
    st.tile = tile;
    st.width = st.height = 1;
    st.palette = palette;
    return st;
}

// A 2x2 metatile of tiles 1, 2 / 3, 4.
nes::Metatile tiles1to4(uint8_t palette) {
    nes::Metatile m;
    for (int i = 0; i < 4; ++i) m.tiles[i] = (uint8_t)(i + 1);
    m.palettes[0] = palette;
    return m;
}

// A stored 0 means nothing was drawn; a drawn pixel holds its colour plus 1, so colour 0 can be
// told from an empty place.
int pixel(const nes::LayerOut& o, int x, int y) { return o.pixels[(size_t)y * 256 + x]; }

// Counts drawn pixels in one cell. 64 means the cell was filled pixel by pixel, while a cell kept
// as a whole tile counts 0, so tests check tiles as well.
int pixelsIn(const nes::LayerOut& o, int cx, int cy) {
    int n = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) n += pixel(o, cx * 8 + x, cy * 8 + y) != 0;
    return n;
}

// Leaves the brush at its default, which the terrain tests rely on to draw from terrainSets.
nes::NtPath straight(std::vector<std::array<int, 2>> points) {
    nes::NtPath p;
    p.points = std::move(points);
    return p;
}

TEST(LayerRender, MissingLayerGivesTheFreshOutput) {
    nes::DocState s = layerDoc();
    content(s.nametable).stamps.push_back(tileStamp(0, 0, 3));
    const nes::LayerOut o = nes::rawLayerOutput(s, s.nametable, 0, 1, -1);
    EXPECT_FALSE(o.any());
    EXPECT_EQ(o.tiles, std::vector<int>(960, -1));
    // The same document does draw through layer 0, so the empty result above comes from the layer
    // index and not from the stamp.
    EXPECT_TRUE(nes::rawLayerOutput(s, s.nametable, 0, 0, -1).any());
}

TEST(LayerRender, TilesOnTheGridAreWholeElsePixels) {
    nes::DocState s = layerDoc();
    auto render = [&](nes::NtStamp st) {
        // Replaces the whole list, so each render shows one stamp with nothing left from the one
        // before.
        content(s.nametable).stamps = {st};
        return nes::rawLayerOutput(s, s.nametable, 0, 0, -1);
    };
    nes::LayerOut o = render(tileStamp(8, 16, 5));
    EXPECT_EQ(o.tiles[2 * 32 + 1], 5);
    EXPECT_EQ(o.palettes[2 * 32 + 1], -1) << "palette 4 sets none";
    EXPECT_EQ(pixelsIn(o, 1, 2), 0);

    o = render(tileStamp(9, 16, 5, 2));
    EXPECT_EQ(o.tiles[2 * 32 + 1], -1);
    // At x = 9 the tile puts 7 pixel columns in cell 1 and 1 in cell 2: 56 + 8 = 64.
    EXPECT_EQ(pixelsIn(o, 1, 2) + pixelsIn(o, 2, 2), 64);
    EXPECT_EQ(pixel(o, 9, 16), (0 + 5) % 4 + 1);
    EXPECT_EQ(pixel(o, 12, 16), 1) << "colour 0 is written as 1";
    EXPECT_EQ(o.palettes[2 * 32 + 1], 2);
    EXPECT_EQ(o.palettes[2 * 32 + 2], 2);

    nes::NtStamp flipped = tileStamp(8, 16, 5);
    flipped.flipH = 1;
    o = render(flipped);
    EXPECT_EQ(o.tiles[2 * 32 + 1], -1);
    // Tile 5's first pixel is colour 1, stored as 2, and lands at the right end. Unmirrored, x =
    // 15 would hold (7 + 5) % 4 = 0, stored as 1, so the check tells the two apart.
    EXPECT_EQ(pixel(o, 15, 16), (0 + 5) % 4 + 1) << "mirrored";

    o = render(tileStamp(8, 16, 256 + 5));
    EXPECT_EQ(o.tiles[2 * 32 + 1], -1) << "another bank becomes pixels";
    EXPECT_EQ(pixelsIn(o, 1, 2), 64);
    s.mmc5 = 1;
    o = render(tileStamp(8, 16, 256 + 5));
    EXPECT_EQ(o.tiles[2 * 32 + 1], 256 + 5) << "MMC5 cells take any bank";
}

TEST(LayerRender, SpritesAddOpaquePixelsOverATile) {
    nes::DocState s = layerDoc();
    nes::Sprite sp = nes::Sprite::make("dot", 2, 1);
    // The sprite's one opaque pixel is at (1, 0), so a stamp at (8, 16) draws it at (9, 16) as 3 +
    // 1 = 4. The sprite's colour 0 pixels stay undrawn, unlike a tile's.
    sp.frames[0].pixels[0][1] = 3;
    s.sprites.push_back(sp);
    nes::NtStamp spr;
    spr.kind = 0;
    spr.x = 8;
    spr.y = 16;
    spr.index = 0;
    spr.palette = 4;
    content(s.nametable).stamps = {tileStamp(8, 16, 5), spr};
    const nes::LayerOut o = nes::rawLayerOutput(s, s.nametable, 0, 0, -1);
    EXPECT_EQ(o.tiles[2 * 32 + 1], 5);
    EXPECT_EQ(pixelsIn(o, 1, 2), 1);
    EXPECT_EQ(pixel(o, 9, 16), 4);
    EXPECT_EQ(o.palettes[2 * 32 + 1], -1);
}

TEST(LayerRender, MetatileStampsKeepTheirQuadrantPalettes) {
    nes::DocState s = layerDoc();
    s.metatiles = {tiles1to4(3)};
    nes::NtStamp st;
    st.kind = 1;
    st.x = 16;
    st.y = 8;
    st.metatile = 0;
    // With no palette of its own, the stamp lets the metatile's palette 3 through.
    st.palette = 4;
    st.flipH = 0;
    content(s.nametable).stamps = {st};
    nes::LayerOut o = nes::rawLayerOutput(s, s.nametable, 0, 0, -1);
    EXPECT_EQ(o.tiles[1 * 32 + 2], 1);
    EXPECT_EQ(o.tiles[2 * 32 + 3], 4);
    EXPECT_EQ(o.palettes[1 * 32 + 2], 3);

    // Painted palettes win over every item.
    content(s.nametable).paintedPalettes.assign(960, -1);
    content(s.nametable).paintedPalettes[1 * 32 + 2] = 1;
    o = nes::rawLayerOutput(s, s.nametable, 0, 0, -1);
    EXPECT_EQ(o.palettes[1 * 32 + 2], 1);
    // Painting works cell by cell: the neighbour still holds -1 in the painted list and keeps the
    // metatile's palette.
    EXPECT_EQ(o.palettes[1 * 32 + 3], 3);
}

TEST(LayerRender, FillsFollowTheMapSoTheyHaveNoSeam) {
    nes::DocState s = layerDoc(2);
    // The outline reaches map x = 300, which is 44 pixels into screen 1. Column 4 there lies
    // wholly inside and column 6 wholly outside.
    nes::NtPath p = straight({{-8, -8}, {300, -8}, {300, 248}, {-8, 248}});
    p.closed = 1;
    p.fillKind = 2;
    p.fillTile = 0x21;
    p.fillWidth = p.fillHeight = 3;
    p.brush = 2;
    p.brushWidth = 0;  // draws no stroke
    content(s.nametable).paths = {p};
    const nes::LayerOut left = nes::rawLayerOutput(s, s.nametable, 0, 0, 0);
    const nes::LayerOut right = nes::rawLayerOutput(s, s.screens[1], 0, 0, 1);
    // The pattern is 3 tiles wide and 32 isn't a multiple of 3, so restarting it on each screen
    // would show. Map column 32, row 13 gives 0x21 + 16 + 2 = 0x33; counting from screen 1's own
    // column 0 would give 0x31.
    auto expected = [](int mapCol, int row) { return 0x21 + (row % 3) * 16 + mapCol % 3; };
    // These rows leave remainders 0, 1 and 2, so each row of the pattern is checked.
    for (int row : {0, 13, 29}) {
        EXPECT_EQ(left.tiles[(size_t)row * 32 + 0], expected(0, row));
        EXPECT_EQ(left.tiles[(size_t)row * 32 + 31], expected(31, row));
        EXPECT_EQ(right.tiles[(size_t)row * 32 + 0], expected(32, row)) << "the fill overhangs into screen 1";
        EXPECT_EQ(right.tiles[(size_t)row * 32 + 4], expected(36, row));
    }
    EXPECT_EQ(right.tiles[6], -1) << "beyond the outline";

    p.points.pop_back();
    p.points.pop_back();
    // The list holds a copy of the path, so the shortened one has to be stored again.
    content(s.nametable).paths = {p};
    EXPECT_FALSE(nes::rawLayerOutput(s, s.nametable, 0, 0, 0).any()) << "two points fill nothing";
}

TEST(LayerRender, BrushesRepeatAlongThePath) {
    nes::DocState s = layerDoc();
    s.metatiles = {tiles1to4(0)};
    nes::NtPath p = straight({{8, 40}, {72, 40}});
    p.brush = 1;
    p.brushMetatile = 0;
    content(s.nametable).paths = {p};
    const nes::LayerOut o = nes::rawLayerOutput(s, s.nametable, 0, 0, -1);
    // Stamps at travelled lengths 0, 16, 32, 48 and 64: x 0 to 64, y 40 - 8.
    for (int col = 0; col < 10; ++col) {
        // Each 16-pixel stamp covers two columns, so even columns show the metatile's left half
        // and odd ones its right half.
        EXPECT_EQ(o.tiles[4 * 32 + col], col % 2 ? 2 : 1) << col;
        EXPECT_EQ(o.tiles[5 * 32 + col], col % 2 ? 4 : 3) << col;
    }
    EXPECT_EQ(o.tiles[4 * 32 + 10], -1);
    EXPECT_EQ(o.tiles[3 * 32 + 0], -1);

    // Random flips depend only on the seed.
    p.brush = 2;
    p.brushTile = 7;
    p.brushWidth = p.brushHeight = 1;
    p.spacing = 8;
    p.randomFlips = 1;
    p.seed = 3;
    content(s.nametable).paths = {p};
    const nes::LayerOut a = nes::rawLayerOutput(s, s.nametable, 0, 0, -1);
    EXPECT_EQ(a.pixels, nes::rawLayerOutput(s, s.nametable, 0, 0, -1).pixels);
    // A flipped tile turns into 64 pixels and an unflipped one stays whole, so these counts tell
    // them apart. The seed has to give at least one of each.
    int mirrored = 0, whole = 0;
    for (int col = 0; col < 32; ++col) {
        mirrored += pixelsIn(a, col, 5) == 64;
        whole += a.tiles[5 * 32 + col] == 7;
    }
    EXPECT_GT(mirrored, 0);
    EXPECT_GT(whole, 0);
}

TEST(LayerRender, NeighbouringScreensOverhang) {
    nes::DocState s = layerDoc(2);
    // Screen 1 starts at map x = 256, so this tile covers 252 to 259 and its left four columns
    // fall on screen 0.
    content(s.screens[1]).stamps = {tileStamp(-4, 16, 5)};
    const nes::LayerOut o = nes::rawLayerOutput(s, s.nametable, 0, 0, 0);
    EXPECT_EQ(pixel(o, 251, 16), 0);
    EXPECT_EQ(pixel(o, 252, 16), (0 + 5) % 4 + 1);
    // The corner is the tile's column 3, row 7: pixel 7 * 8 + 3 = 59.
    EXPECT_EQ(pixel(o, 255, 23), (59 + 5) % 4 + 1);
    EXPECT_EQ(nes::rawLayerOutput(s, s.nametable, 0, 0, -1).any(), false) << "no screen, no neighbours";

    // The same screen in a single-screen document draws nothing of the others.
    nes::DocState one = layerDoc();
    // Both screens are copied, stamp included, but the map stays one screen wide. The map size,
    // not the length of the list, decides what counts as a neighbour.
    one.screens = s.screens;
    EXPECT_FALSE(nes::rawLayerOutput(one, one.nametable, 0, 0, 0).any());
}

// Slots 0-15 hold tiles 100 + mask.
nes::TerrainSet maskSet() {
    nes::TerrainSet t;
    // The slot is the sum of the joined sides: 1 above, 2 right, 4 below, 8 left. A cell joined
    // left and right therefore shows 100 + 2 + 8 = 110.
    for (int i = 0; i < 16; ++i) t.slots[i] = (int16_t)(100 + i);
    t.edgeConnects = 0;
    return t;
}

TEST(LayerRender, TerrainRunsBecomeSlopesOrStaircases) {
    nes::DocState s = layerDoc();
    s.terrainSets = {maskSet()};
    // Tile 125 lies outside the 100 to 115 used by the masks, so a slope can't be mistaken for a
    // joined piece.
    s.terrainSets[0].slopes[0] = 25 + 100;
    // Three 45-degree steps rising to the right, ground below.
    nes::NtPath p = straight({{0, 40}, {24, 16}});
    p.solidSide = 5;
    content(s.nametable).paths = {p};
    nes::LayerOut o = nes::rawLayerOutput(s, s.nametable, 0, 0, -1);
    for (auto c : {std::array<int, 2>{0, 5}, {1, 4}, {2, 3}, {3, 2}})
        EXPECT_EQ(o.tiles[(size_t)c[1] * 32 + c[0]], 125) << c[0] << "," << c[1];
    EXPECT_EQ(o.tiles[6 * 32 + 0], -1) << "solid cells get no tiles";

    // With no slope tile to use, the same path has to fall back to mask tiles.
    s.terrainSets[0].slopes[0] = -1;
    o = nes::rawLayerOutput(s, s.nametable, 0, 0, -1);
    // A staircase: each step gains its corner on the solid side, below the upper cell.
    for (auto c : {std::array<int, 2>{0, 5}, {1, 4}, {2, 3}, {3, 2}, {1, 5}, {2, 4}, {3, 3}})
        EXPECT_GE(o.tiles[(size_t)c[1] * 32 + c[0]], 100) << c[0] << "," << c[1];
    // The step from (0, 5) to (1, 4) gains (1, 5) below the line, not this cell above it.
    EXPECT_EQ(o.tiles[4 * 32 + 0], -1);
}

TEST(LayerRender, TerrainPathsJoinAcrossScreensAndBackground) {
    nes::DocState s = layerDoc(2);
    s.terrainSets = {maskSet()};
    // In cells this is row 12, columns 25 to 31, ending at the border with screen 1.
    nes::NtPath p = straight({{200, 100}, {255, 100}});
    p.solidSide = 1;
    content(s.nametable).paths = {p};
    nes::LayerOut o = nes::rawLayerOutput(s, s.nametable, 0, 0, 0);
    EXPECT_EQ(o.tiles[12 * 32 + 31], 100 + 8) << "alone the edge cell ends the line";
    EXPECT_EQ(o.tiles[12 * 32 + 25], 100 + 2);
    EXPECT_EQ(o.tiles[12 * 32 + 28], 100 + 10);

    // x = 40 is column 5, so columns 0 to 4 of screen 1 stay free and nothing touches the border.
    content(s.screens[1]).paths = {straight({{40, 100}, {100, 100}})};
    content(s.screens[1]).paths[0].solidSide = 1;
    o = nes::rawLayerOutput(s, s.nametable, 0, 0, 0);
    EXPECT_EQ(o.tiles[12 * 32 + 31], 100 + 8) << "taken, but it doesn't reach the border cell";
    content(s.screens[1]).paths[0].points[0] = {0, 100};
    o = nes::rawLayerOutput(s, s.nametable, 0, 0, 0);
    EXPECT_EQ(o.tiles[12 * 32 + 31], 100 + 10) << "the neighbour's path continues the line";

    // Background terrain next to the layer's is re-shaped to join it; matching terrain is left.
    content(s.screens[1]).paths.clear();
    // Tile 100 is the piece with no joins, so a change of its shape shows that it was joined.
    s.nametable.tiles[13 * 32 + 31] = 100;  // a single piece under the line's end
    s.nametable.tiles[20 * 32 + 5] = 100;   // far from the layer: untouched
    o = nes::rawLayerOutput(s, s.nametable, 0, 0, 0);
    // The layer's output now holds a cell that its path doesn't cover: the background piece,
    // redrawn with a join above. Its palette stays unset, so only the shape changes.
    EXPECT_EQ(o.tiles[13 * 32 + 31], 100 + 1);
    EXPECT_EQ(o.palettes[13 * 32 + 31], -1);
    // Joined left and below: 8 + 4.
    EXPECT_EQ(o.tiles[12 * 32 + 31], 100 + 12);
    EXPECT_EQ(o.tiles[20 * 32 + 5], -1);
}

TEST(LayerRender, WideTerrainPathsAndPalettes) {
    nes::DocState s = layerDoc();
    s.terrainSets = {maskSet()};
    // Two equal points make a path of no length, which still marks the single cell (10, 10).
    nes::NtPath p = straight({{80, 80}, {80, 80}});
    p.solidSide = 1;
    p.widthCells = 2;
    p.palette = 2;
    content(s.nametable).paths = {p};
    nes::LayerOut o = nes::rawLayerOutput(s, s.nametable, 0, 0, -1);
    // Width 2 grows right and down, to cells 10 and 11 both ways. The top-left cell joins right
    // and below (2 + 4), the bottom-right one above and left (1 + 8).
    EXPECT_EQ(o.tiles[10 * 32 + 10], 100 + 6);
    EXPECT_EQ(o.tiles[11 * 32 + 11], 100 + 9);
    EXPECT_EQ(o.tiles[9 * 32 + 9], -1);
    EXPECT_EQ(o.palettes[10 * 32 + 10], 2);
    content(s.nametable).paths[0].widthCells = 3;
    o = nes::rawLayerOutput(s, s.nametable, 0, 0, -1);
    // Width 3 is centred, covering 9 to 11, so cell (10, 10) has neighbours on all four sides: 15.
    EXPECT_EQ(o.tiles[9 * 32 + 9], 100 + 6);
    EXPECT_EQ(o.tiles[10 * 32 + 10], 100 + 15);
}

TEST(LayerRender, ObjectLayersDrawOnlyDecorations) {
    nes::DocState s = layerDoc();
    s.ntLayerDefs[0].kind = 2;
    nes::Sprite sp = nes::Sprite::make("tree", 4, 2);
    // The origin is the sprite pixel that sits on the object's position, so an object at (20, 30)
    // has its top-left corner at (19, 28).
    sp.originX = 1;
    sp.originY = 2;
    sp.frames[0].pixels[0][0] = 2;  // top-left
    s.sprites.push_back(sp);
    nes::NtObjType deco;
    deco.sprite = 0;
    deco.decoration = 1;
    // Differs from deco in the decoration flag alone, so that flag must be what keeps object c
    // from being drawn.
    nes::NtObjType enemy = deco;
    enemy.decoration = 0;
    s.ntObjTypes = {deco, enemy};
    nes::NtObject a;
    a.type = 0;
    a.x = 20;
    a.y = 30;
    nes::NtObject b = a;
    b.flipped = 1;
    b.y = 60;
    nes::NtObject c = a;
    c.type = 1;
    c.y = 90;
    nes::NtObject d = a;
    // There are just two object types, so type 7 has no definition to look up.
    d.type = 7;
    content(s.nametable).objects = {a, b, c, d};
    content(s.nametable).paintedPalettes.assign(960, 1);
    const nes::LayerOut o = nes::rawLayerOutput(s, s.nametable, 0, 0, -1);
    EXPECT_EQ(pixel(o, 19, 28), 3);
    // Mirrored about the anchor: left edge 20 + 1 - 4, the pixel at its right end.
    EXPECT_EQ(pixel(o, 20, 58), 3);
    // Counting the whole screen also catches stray pixels, such as any drawn by the enemy at y =
    // 90.
    int drawn = 0;
    for (uint8_t v : o.pixels) drawn += v != 0;
    EXPECT_EQ(drawn, 2);
    EXPECT_EQ(o.palettes[3 * 32 + 2], 0) << "decorations take palette 0; painted palettes don't apply";
    EXPECT_EQ(o.palettes[0], -1);
}

// Cell 0 of area 0 gets a palette-1 tile over background art in palette 0.
nes::DocState clashDoc() {
    nes::DocState s = layerDoc();
    // An area is 2x2 cells sharing one background palette. This stamp fills one cell of area 0,
    // which is enough for a clash.
    content(s.nametable).stamps = {tileStamp(0, 0, 9, 1)};
    return s;
}

TEST(LayerClashes, OneRecordAndTheRuleThatDecidesIt) {
    nes::DocState s = clashDoc();
    std::vector<nes::LayerClash> list = nes::layerClashes(s, s.nametable, 0, 0, -1);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].area, 0);
    EXPECT_EQ(list[0].layerPalette, 1);
    EXPECT_EQ(list[0].bgPalette, 0);
    EXPECT_EQ(list[0].bgClash, 1);
    EXPECT_EQ(list[0].mixed, 0);
    EXPECT_EQ(list[0].bgWins, 0);
    EXPECT_EQ(nes::layerOutput(s, s.nametable, 0, 0, -1).palettes[0], 1) << "the layer wins by default";

    s.ntLayerDefs[0].clashRule = 1;
    list = nes::layerClashes(s, s.nametable, 0, 0, -1);
    EXPECT_EQ(list[0].bgWins, 1);
    EXPECT_EQ(list[0].overridden, 0);
    const nes::LayerOut o = nes::layerOutput(s, s.nametable, 0, 0, -1);
    // These four cells make up area 0. Losing the clash clears the layer's palette there but keeps
    // its tiles.
    for (int c : {0, 1, 32, 33}) EXPECT_EQ(o.palettes[(size_t)c], -1) << c;
    EXPECT_EQ(o.tiles[0], 9);

    // Per-area overrides: 0 gives the area back to the layer, -1 falls back to the rule, and a
    // list too short for the area counts as none.
    content(s.nametable).clashOverrides.assign(240, -1);
    content(s.nametable).clashOverrides[0] = 0;
    list = nes::layerClashes(s, s.nametable, 0, 0, -1);
    EXPECT_EQ(list[0].overridden, 1);
    EXPECT_EQ(list[0].bgWins, 0);
    EXPECT_EQ(nes::layerOutput(s, s.nametable, 0, 0, -1).palettes[0], 1);
    content(s.nametable).clashOverrides[0] = -1;
    EXPECT_EQ(nes::layerClashes(s, s.nametable, 0, 0, -1)[0].bgWins, 1);
    s.ntLayerDefs[0].clashRule = 0;
    // Column 5, row 2 is area column 2, area row 1, and with 16 areas to a row that is 16 + 2 =
    // 18.
    content(s.nametable).stamps = {tileStamp(40, 16, 9, 1)};  // area 18
    // Each of the ten entries says the background wins, so reading one for area 18 by mistake
    // would show up in bgWins.
    content(s.nametable).clashOverrides.assign(10, 1);
    list = nes::layerClashes(s, s.nametable, 0, 0, -1);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].area, 18);
    EXPECT_EQ(list[0].overridden, 0);
    EXPECT_EQ(list[0].bgWins, 0);
}

TEST(LayerClashes, WhatNeverClashes) {
    nes::DocState blank = clashDoc();
    // Every background cell uses tile 0, so blanking this one tile empties the whole background.
    blank.chr.layers[0].tiles[0] = nes::Tile();
    blank.chr.recomposite(0);
    EXPECT_TRUE(nes::layerClashes(blank, blank.nametable, 0, 0, -1).empty()) << "blank background";

    nes::DocState mixed = blank;
    // Together with clashDoc's stamp, area 0 ends up with two cells of palette 1 and two of
    // palette 2. The layer disagrees with itself, so a record is made even over a blank
    // background.
    content(mixed.nametable).stamps.push_back(tileStamp(8, 8, 9, 2));
    content(mixed.nametable).stamps.push_back(tileStamp(0, 8, 9, 2));
    content(mixed.nametable).stamps.push_back(tileStamp(0, 0, 9, 1));
    content(mixed.nametable).stamps.push_back(tileStamp(8, 0, 9, 1));
    std::vector<nes::LayerClash> list = nes::layerClashes(mixed, mixed.nametable, 0, 0, -1);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].layerPalette, 1) << "a tie goes to the lowest palette";
    EXPECT_EQ(list[0].mixed, 1);
    EXPECT_EQ(list[0].bgClash, 0);

    nes::DocState painted = clashDoc();
    content(painted.nametable).paintedPalettes.assign(960, -1);
    // Cell 33 is the lower right cell of area 0. One painted cell takes the whole area out of the
    // clash list.
    content(painted.nametable).paintedPalettes[33] = 2;
    EXPECT_TRUE(nes::layerClashes(painted, painted.nametable, 0, 0, -1).empty());

    nes::DocState automatic = clashDoc();
    // A stamp that sets no palette has nothing to disagree with.
    content(automatic.nametable).stamps[0].palette = 4;
    EXPECT_TRUE(nes::layerClashes(automatic, automatic.nametable, 0, 0, -1).empty());

    nes::DocState five = clashDoc();
    five.mmc5 = 1;
    EXPECT_TRUE(nes::layerClashes(five, five.nametable, 0, 0, -1).empty());
}

TEST(LayerOverlay, BakedColoursWithTransparencyWhereNothingIsDrawn) {
    nes::DocState s = clashDoc();
    s.palettes = nes::Palettes();
    // Starts with the wrong size and stale values, so the call has to resize it to 256 * 240
    // pixels and overwrite what was there.
    std::vector<uint32_t> rgba{1, 2, 3};
    nes::renderLayerOverlay(s, s.nametable, 0, 0, rgba, -1);
    ASSERT_EQ(rgba.size(), 61440u);
    auto colour = [&](int p, int v) { return nes::masterColorU32(s.palettes.get(p, v)); };
    // Guards the checks below: if these palettes shared a colour, a match wouldn't show which
    // palette was used.
    ASSERT_NE(colour(1, 1), colour(2, 1));
    ASSERT_NE(colour(3, 1), colour(0, 1));
    // Tile 9 pixel i is (i + 9) % 4: pixel 3 is colour 0, painted opaque.
    EXPECT_EQ(rgba[0], colour(1, 1));
    EXPECT_EQ(rgba[3], colour(1, 0));
    EXPECT_NE(rgba[3], 0u);
    EXPECT_EQ(rgba[8], 0u) << "nothing drawn there";

    // With the background winning, the layer shows in the area's own palette; in MMC5 mode each
    // cell shows its own.
    s.ntLayerDefs[0].clashRule = 1;
    // The stamp asks for palette 1, so giving the area palette 2 shows which of them the overlay
    // used.
    s.nametable.attributes[0] = 2;
    nes::renderLayerOverlay(s, s.nametable, 0, 0, rgba, -1);
    EXPECT_EQ(rgba[0], colour(2, 1));
    s.mmc5 = s.nametable.mmc5 = 1;
    s.nametable.exPalette[1] = 3;
    // This stamp sets no palette, so cell 1 must take palette 3 from exPalette.
    content(s.nametable).stamps.push_back(tileStamp(8, 0, 9));
    nes::renderLayerOverlay(s, s.nametable, 0, 0, rgba, -1);
    // The clash rule still favours the background, but areas don't clash in MMC5 mode, so the
    // stamp's palette 1 is back.
    EXPECT_EQ(rgba[0], colour(1, 1));
    EXPECT_EQ(rgba[8], colour(3, (0 + 9) % 4));
}

}  // namespace
