// The Nametable in Map mode with nametable layers and the Nametable Layers window open: after each
// kind of edit, the layer pictures on the screen and its eight neighbours (read back from their
// textures), the neighbours' screen pictures, the clash list and the bake preview must equal a
// render from scratch. The pictures are kept between frames and made again only when what they
// draw from changed, so a picture kept too long shows here.
#include <GL/gl.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "gui_fixture.h"
#include "nes/screens.h"
#include "nes/layer_bake.h"
#include "nes/layer_clash.h"
#include "nes/ntlayer_model.h"
#include "nes/render.h"
#include "tests/layer_art.h"

namespace {

using layerart::tileStamp;

// SetUp builds a three by three map whose screens all differ. A test then edits the state
// directly, raises doc.revision, runs frames and calls expectFresh, which renders everything again
// and compares. Without those frames the textures would still show the state before the edit.
class LayerPicturesGui : public GuiFixture {
protected:
    void SetUp() override {
        GuiFixture::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so without this check
        // the code below would go on with a half-made fixture.
        if (HasFatalFailure()) return;
        nes::DocState& s = editor->doc.state;
        layerart::fill(s, 200);
        layerart::addWalkerAndTerrain(s);
        nes::addNtLayer(s, 1, "Bake");
        nes::addNtLayer(s, 1, "Rule");
        s.ntLayerDefs[1].clashRule = 1;
        s.mapWidth = s.mapHeight = 3;
        nes::ensureMap(s);
        for (int k = 0; k < 9; ++k) {
            // The current screen lives in s.nametable, not in its s.screens entry, so that is the
            // one to fill when k reaches it.
            nes::Nametable& nt = k == s.curScreen ? s.nametable : s.screens[(size_t)k];
            // The screen number k shifts the tiles, so a picture of the wrong screen does not
            // match. Row 20 gets tiles 100 to 115, the other rows 0 to 89: on screen 4, cell 640
            // gets 100 + 644 % 16 = 104 and cell 40 gets 284 % 90 = 14, the tile a later edit
            // makes blank.
            for (int c = 0; c < 960; ++c)
                nt.tiles[c] = (uint8_t)((c / 32 == 20) ? 100 + (c + k) % 16 : (c * 7 + k) % 90);
            for (int a = 0; a < 240; ++a) nt.attributes[a] = (uint8_t)((a + k) % 4);
            nes::NtLayerContent& c = nes::layerContent(nt, 0);
            // The second stamp starts at x 250 on a screen 256 pixels wide, so it hangs over the
            // right edge. The first uses tile 30 + k: tile 34 on screen 4, which a later edit
            // draws on.
            c.stamps = {tileStamp(8 * k, 16, 30 + k, 1, 2, 2), tileStamp(250, 100 + k, 40, 2, 2, 1)};
            nes::NtStamp walker;
            walker.kind = 0, walker.x = 100 + k, walker.y = 230, walker.palette = 1;
            c.stamps.push_back(walker);
            nes::NtPath brush;
            brush.brush = 2, brush.brushTile = 50, brush.brushWidth = 2, brush.palette = 0;
            // The points run from x -20 to x 270, past both sides of the screen, so the stroke is
            // cut at each edge.
            brush.points = {{-20, 40 + k}, {120, 70}, {270, 50}};
            nes::NtPath terrain;
            terrain.brush = 0, terrain.widthCells = 2;
            terrain.points = {{0, 150}, {128, 130 + k}, {260, 150}};
            c.paths = {brush, terrain};
            // x 33 is no multiple of 8, which puts tile 71 off the tile grid for the edit that
            // draws on it.
            nes::layerContent(nt, 1).stamps = {tileStamp(16, 16, 70 + k, 3, 4, 4), tileStamp(33, 80, 71, 1, 2, 2)};
        }
        // Screen 4 is the middle of the map, the only one with all eight neighbours. From here on
        // s.nametable stands for screen 4.
        nes::switchScreen(s, 4);
        editor->curNtLayer = 0;
        editor->ntWin.ntMapMode = true;
        editor->ntWin.mapRecentre = true;
        editor->ntWin.ntZoom = 1;  // the view holds all eight neighbours: those out of view wait
        editor->showNametableLayers = true;
        editor->dock.selectTab("Nametable");
        ++editor->doc.revision;
        frames(6);
    }

    // The pixels a texture shows.
    static std::vector<uint32_t> shown(const Texture& t) { return texturePixels(t); }

    // The text in `after` is added to each failure message. A failed ASSERT leaves only this
    // function, so the caller's loop still goes on to the next edit.
    void expectFresh(const std::string& after) {
        SCOPED_TRACE(after);
        const nes::DocState& s = editor->doc.state;
        const int W = s.mapWidth, col = s.curScreen % W, row = s.curScreen / W;
        std::vector<uint32_t> fresh;
        for (int ring = 0; ring < 9; ++ring) {
            // The ring counts the block of nine row by row, with the current screen at 4: ring 5
            // gives dx 1, dy 0, the screen to the right. With screen 0 current, only rings 4, 5, 7
            // and 8 lie on the map.
            const int dx = ring % 3 - 1, dy = ring / 3 - 1, c = col + dx, r = row + dy;
            if (c < 0 || c >= W || r < 0 || r >= s.mapHeight) continue;
            const int index = r * W + c;
            const nes::Nametable& nt = nes::screenAt(s, index);
            // The cache entries put the current screen first: ring 4 is slot 0, rings 0 to 3 are
            // slots 1 to 4, and rings 5 to 8 keep their number.
            const int slot = ring == 4 ? 0 : ring < 4 ? ring + 1 : ring;
            for (int layer = 0; layer < 2; ++layer) {
                nes::renderLayerOverlay(s, nt, s.bgBank, layer, fresh, index);
                EXPECT_TRUE(shown(editor->ntlCanvas.ntlOverlayTex[layercanvas::cacheEntry(slot, layer)]) == fresh)
                    << "layer " << layer << " on screen " << index;
            }
            if (ring == 4) continue;
            // The palette set is looked up for the neighbour's own index, not taken over from the
            // current screen.
            const nes::Palettes& pal = nes::paletteSetAt(s, nes::resolvedPalSet(s, s.curScreenItem, index));
            nes::renderScreen(s, nt, s.bgBank, fresh, -1, &pal);
            EXPECT_TRUE(shown(editor->mapWin.nbTextures[ring]) == fresh) << "neighbour screen " << index;
        }
        const NtLayersState& w = editor->ntlWin;
        // Lists left from an older revision could match by chance, so their revisions are checked
        // before their contents.
        ASSERT_EQ(w.ntlClashRevision, editor->doc.revision) << "the clash list was not made";
        ASSERT_EQ(w.ntlPreviewRevision, editor->doc.revision) << "the bake preview was not made";
        const std::vector<nes::LayerClash> clashes = nes::layerClashes(s, s.nametable, s.bgBank, editor->curNtLayer, s.curScreen);
        // This must stop on a mismatch, because the loop below uses one index for both lists.
        ASSERT_EQ(w.ntlClashes.size(), clashes.size());
        for (size_t i = 0; i < clashes.size(); ++i) {
            const nes::LayerClash &a = w.ntlClashes[i], &b = clashes[i];
            EXPECT_TRUE(a.area == b.area && a.layerPalette == b.layerPalette && a.bgPalette == b.bgPalette &&
                        a.mixed == b.mixed && a.bgClash == b.bgClash && a.bgWins == b.bgWins && a.overridden == b.overridden)
                << "clash " << i;
        }
        const nes::BakeResult a = w.ntlBakePreview, b = nes::bakePreview(s, editor->curNtLayer, &editor->currentBuild());
        EXPECT_TRUE(a.ok == b.ok && a.message == b.message && a.cells == b.cells && a.newTiles == b.newTiles &&
                    a.reusedTiles == b.reusedTiles && a.freeAfter == b.freeAfter)
            << a.newTiles << " new, " << a.reusedTiles << " reused against " << b.newTiles << ", " << b.reusedTiles;
    }
};

}  // namespace

// The document is not reset between edits, so each one starts from what the earlier ones left and
// their order matters.
TEST_F(LayerPicturesGui, PicturesClashesAndBakePreviewMatchARenderFromScratchAfterEveryEdit) {
    nes::DocState& s = editor->doc.state;
    expectFresh("the first frames");
    // The lambdas refer to s.nametable as it is when they run: screen 4 at first, screen 0 after
    // the switch. The first stamp goes from x 32 to 41 and then to 248, where its two tiles reach
    // 264, past the edge at 256.
    const std::vector<std::pair<std::string, std::function<void()>>> edits = {
        {"a stamp moved", [&] { nes::layerContent(s.nametable, 0).stamps[0].x += 9; }},
        {"a stamp moved over the edge", [&] { nes::layerContent(s.nametable, 0).stamps[0].x = 248; }},
        {"a neighbour's stamp moved", [&] { nes::layerContent(s.screens[3], 0).stamps[1].x = 230; }},
        {"a path point moved", [&] { nes::layerContent(s.nametable, 0).paths[1].points[1][1] += 40; }},
        {"a palette changed", [&] { s.palettes.set(0, 1, (uint8_t)(s.palettes.get(0, 1) ^ 0x11)); }},
        {"a background palette changed", [&] { s.nametable.attributes[40] ^= 1; }},
        {"a CHR tile drawn on", [&] { layerart::drawOn(s, 34, 3, 3); }},
        {"a tile drawn off the grid drawn on", [&] { layerart::drawOn(s, 71, 10, 3); }},
        {"a background tile made blank", [&] { layerart::makeBlank(s, 14); }},
        {"a sprite frame drawn on", [&] { s.sprites[0].frames[0].pixels[0][20] ^= 2; }},
        {"a terrain piece changed", [&] { s.terrainSets[0].slots[10] = 150; }},
        {"a terrain piece on a neighbour's edge", [&] {
             // Screen 5 lies to the right of the middle one, and row * 32 is its column 0, the
             // column that touches the middle screen.
             for (int row = 14; row < 24; ++row) s.screens[5].tiles[row * 32] = 110;
         }},
        {"the layer switched", [&] { editor->curNtLayer = 1; }},
        {"the screen switched", [&] { editor->setScreen(0); }},
        {"an edit on the new screen", [&] { nes::layerContent(s.nametable, 1).stamps[1].y += 16; }},
        {"back to the middle", [&] { editor->setScreen(4); }},
        // At zoom 3 the view holds the middle screen alone: the neighbours wait, then catch up
        // the frame they come back into view.
        {"edits while the neighbours are out of view", [&] {
             editor->ntWin.ntZoom = 3;
             editor->ntWin.mapRecentre = true;
             // These frames put the neighbours out of view before their content changes.
             frames(2);
             for (int c = 0; c < 64; ++c) s.screens[0].tiles[c] = 7;
             nes::layerContent(s.screens[8], 0).stamps[0].y += 24;
             layerart::drawOn(s, 35, 0, 1);
             // This revision is drawn while the neighbours are hidden, so they have to catch up
             // later on an edit from an earlier revision.
             ++editor->doc.revision;
             frames(2);
             editor->ntWin.ntZoom = 1;
             editor->ntWin.mapRecentre = true;
         }},
    };
    for (const auto& [what, edit] : edits) {
        edit();
        // Writing to the state does not raise the revision by itself, and expectFresh compares the
        // lists against it.
        ++editor->doc.revision;
        frames(2);
        expectFresh(what);
    }
}

TEST_F(LayerPicturesGui, AnEditRendersOnlyWhatItChanged) {
    nes::DocState& s = editor->doc.state;
    // Read after the frames of SetUp, so the first render of each picture is not counted.
    const long long before = editor->ntlCanvas.pictures.renders;
    ++editor->doc.revision;
    frames(2);
    EXPECT_EQ(editor->ntlCanvas.pictures.renders, before) << "a revision that changed nothing renders nothing";
    // One stamp in the middle of the live screen: its one layer picture, which the overlay, the
    // clash list and the bake preview share.
    nes::layerContent(s.nametable, 0).stamps[0].x += 8;
    ++editor->doc.revision;
    frames(2);
    // The stamp went from x 32 to 40, far from both side edges. A higher count would mean that a
    // picture was rendered twice or an unchanged one made again.
    EXPECT_EQ(editor->ntlCanvas.pictures.renders, before + 1);
    EXPECT_EQ(editor->ntlWin.ntlPreviewRevision, editor->doc.revision);
    EXPECT_EQ(editor->ntlWin.ntlClashRevision, editor->doc.revision);
}
