// Small described projects for the game data tests: each builds the document, the sprite build
// and the Game Type a game build would pass. Described in tests/data/README.md beside their
// golden outputs in tests/data/gamedata/.
#pragma once
#include <string>

#include "nes/document.h"
#include "nes/gamedata.h"
#include "nes/metasprite.h"
#include "tests/hud_part.h"

namespace fixtures {

struct GameInput {
    nes::DocState doc;
    nes::MetaBuild build;
    nes::GameTemplate type;
    bool withType = true;

    nes::GameFiles make() const { return nes::makeGameFiles(doc, build, {}, withType ? &type : nullptr, nullptr); }
    void option(const std::string& id, int value) { doc.templateOptions[type.folder][id] = value; }
};

inline nes::TemplateOption numberOption(const std::string& id, int max) {
    nes::TemplateOption o;
    o.id = id;
    o.label = id;
    o.type = 3;
    o.min = 0;
    o.max = max;
    return o;
}

// Places an object of type `type` on the Object layer (layer 1) of nametable nt.
inline void place(nes::Nametable& nt, int type, int x, int y, bool flipped = false) {
    nt.layerContents.resize(2);
    nes::NtObject o;
    o.type = type;
    o.x = x;
    o.y = y;
    o.flipped = flipped ? 1 : 0;
    nt.layerContents[1].objects.push_back(o);
}

// The map's screens: screen i of a W x H map, the live one kept in step.
inline nes::Nametable& mapScreen(GameInput& in, int i) { return in.doc.screens[static_cast<size_t>(i)]; }
inline void setMap(GameInput& in, int w, int h) {
    in.doc.mapWidth = w;
    in.doc.mapHeight = h;
    in.doc.screens.assign(static_cast<size_t>(w * h), nes::Nametable());
    in.doc.curScreen = 0;
}
inline void syncLive(GameInput& in) { in.doc.nametable = in.doc.screens[0]; }

// Common to every fixture: bank 0 tile 1 a diagonal of colours 1-3 (solid for tile properties),
// tile 2 one colour-2 pixel at its bottom right; objects Hero (Player, actions Walk and Sword
// attack), Slime (Enemy), Bolt (Projectile that doesn't hurt); object types hero, slime and
// flower (a decoration without a game object); layer 0 Bake, layer 1 Object; sounds Theme (music
// 3), Coin get (effect 5), Jump (effect 200); a top HUD "Status" of 2 rows with SCORE, a 5-digit
// Score, a 4-cell Health meter and tile 1 at column 30 of its second row; two built sprite tiles
// in bank 1 from tile 0.
inline GameInput baseGame() {
    GameInput in;
    in.type.folder = "testgame";
    in.type.name = "Test game";
    in.type.needsPlayerShot = true;
    in.type.options = {numberOption("MAPPER", 255), numberOption("SCROLL_VERTICAL", 2), numberOption("SMOOTH_HUD", 2)};
    nes::DocState& d = in.doc;
    for (int i = 0; i < 8; ++i) d.chr.composite[1].pixels[i * 8 + i] = static_cast<uint8_t>(1 + i % 3);
    d.chr.composite[2].pixels[63] = 2;
    d.chr.tileProps.assign(static_cast<size_t>(d.chr.banks) * 256, 0);
    d.chr.tileProps[1] = 1;
    nes::GameObject hero;
    hero.name = "Hero";
    hero.kind = 0;
    hero.actions.resize(2);
    hero.actions[0].name = "Walk";
    hero.actions[1].name = "Sword attack";
    nes::GameObject slime;
    slime.name = "Slime";
    slime.kind = 1;
    nes::GameObject bolt;
    bolt.name = "Bolt";
    bolt.kind = 4;
    d.gameObjects = {hero, slime, bolt};
    nes::NtObjType heroType, slimeType, flower;
    heroType.name = "hero";
    heroType.gameObject = 0;
    slimeType.name = "slime";
    slimeType.gameObject = 1;
    flower.name = "flower";
    d.ntObjTypes = {heroType, slimeType, flower};
    nes::NtLayerDef bake, objects;
    bake.name = "Bake";
    objects.name = "Objects";
    objects.kind = 2;
    d.ntLayerDefs = {bake, objects};
    d.soundDefs = {{"Theme", 1, 3, ""}, {"Coin get", 0, 5, ""}, {"Jump", 0, 200, ""}};
    nes::Hud hud;
    hud.name = "Status";
    hud.rows = 2;
    nes::HudElem text = testhud::part(1, 1, 0);
    text.text = "SCORE";
    nes::HudElem score = testhud::part(2, 7, 0);
    score.name = "Score";
    score.preview = 1230;
    nes::HudElem health = testhud::part(3, 20, 0);
    health.name = "Health";
    health.w = 4;
    health.full = 1;
    health.half = 2;
    health.empty = 3;
    health.preview = 3;
    health.palette = 1;
    nes::HudElem mark = testhud::part(4, 30, 1);
    mark.tile = 1;
    hud.parts = {text, score, health, mark};
    d.huds = {hud};
    in.build.bank = 1;
    in.build.tiles.resize(2);
    in.build.tiles[0].pixels[0] = 3;
    in.build.tiles[1].pixels[9] = 1;
    return in;
}

// NROM level layout, a 2x1 map: screen 0 has row 20 of tile 1 with the Hero at (40, 160), a
// flower and Theme as its music; screen 1 has row 20 of tile 2, palette 1 in its top-left area,
// a Slime at (10, 150) facing left and the effect Coin get as its "music".
inline GameInput nromLevel() {
    GameInput in = baseGame();
    setMap(in, 2, 1);
    for (int c = 0; c < 32; ++c) {
        mapScreen(in, 0).tiles[20 * 32 + c] = 1;
        mapScreen(in, 1).tiles[20 * 32 + c] = 2;
    }
    mapScreen(in, 1).attributes[0] = 1;
    place(mapScreen(in, 0), 0, 40, 160);
    place(mapScreen(in, 0), 2, 80, 160);
    place(mapScreen(in, 1), 1, 10, 150, true);
    mapScreen(in, 0).soundIndex = 0;
    mapScreen(in, 1).soundIndex = 1;
    syncLive(in);
    return in;
}

// Top-down world layout, a 2x2 map of two different screens (0 and 3 plain, 1 and 2 with tile 1
// in their first row); the Hero on screen 1 at (100, 90), Slimes on screen 3 at (300, -5) and
// (20, 30).
inline GameInput worldGame() {
    GameInput in = baseGame();
    in.type.dataKind = 1;
    setMap(in, 2, 2);
    for (int c = 0; c < 32; ++c) mapScreen(in, 1).tiles[c] = mapScreen(in, 2).tiles[c] = 1;
    place(mapScreen(in, 1), 0, 100, 90);
    place(mapScreen(in, 3), 1, 300, -5);
    place(mapScreen(in, 3), 1, 20, 30);
    syncLive(in);
    return in;
}

// A bottom strip "Items" of 2 rows with a 2-digit Coins number at column 4.
inline nes::Hud itemsBar() {
    nes::Hud bottom;
    bottom.name = "Items";
    bottom.where = 1;
    bottom.rows = 2;
    nes::HudElem coins = testhud::part(2, 4, 0);
    coins.name = "Coins";
    coins.digits = 2;
    bottom.parts = {coins};
    return bottom;
}

// MMC3 level layout, a 3x2 map with 3 CHR banks: screens 0-2 blank, 3-5 with tile 2 in row 10;
// the Hero at (64, 160) in level 1; a bottom HUD "Items" of 2 rows with a 2-digit Coins number;
// two palette sets (Day, Night) with screen 4 on Night; splits: parallax at line 60 (speed 0.5,
// x -8, y 10) and wavy at line 101.
inline GameInput mmc3Map() {
    GameInput in = baseGame();
    in.option("MAPPER", 4);
    in.doc.chr.banks = 3;
    in.doc.chr.composite.resize(3 * 256);
    setMap(in, 3, 2);
    for (int i = 3; i < 6; ++i)
        for (int c = 0; c < 32; ++c) mapScreen(in, i).tiles[10 * 32 + c] = 2;
    place(mapScreen(in, 4), 0, 64, 160);
    place(mapScreen(in, 5), 1, 16, 100);
    in.doc.paletteSets.resize(2);
    in.doc.paletteSets[0].name = "Day";
    in.doc.paletteSets[1].name = "Night";
    mapScreen(in, 4).paletteSetIndex = 1;
    in.doc.huds.push_back(itemsBar());
    nes::DocState::ScrollSplit parallax;
    parallax.scanline = 60;
    parallax.mode = 2;
    parallax.speed = 0.5f;
    parallax.scrollX = -8;
    parallax.scrollY = 10;
    nes::DocState::ScrollSplit wavy;
    wavy.scanline = 101;
    wavy.mode = 3;
    in.doc.scrollSplits = {parallax, wavy};
    syncLive(in);
    return in;
}

// Smooth up / down scrolling (MMC3) on a 2x2 map with the HUD shown in the given mode
// ("SMOOTH_HUD" 0, 1 sprites or 2 status bar): screens 0 and 3 blank, 1 and 2 with tile 1 in
// row 5; the Hero at (30, 100) on screen 2 and a Slime at (50, 100) on screen 3.
inline GameInput smoothGame(int hudMode) {
    GameInput in = baseGame();
    in.option("MAPPER", 4);
    in.option("SCROLL_VERTICAL", 2);
    in.option("SMOOTH_HUD", hudMode);
    setMap(in, 2, 2);
    for (int c = 0; c < 32; ++c) mapScreen(in, 1).tiles[5 * 32 + c] = mapScreen(in, 2).tiles[5 * 32 + c] = 1;
    place(mapScreen(in, 2), 0, 30, 100);
    place(mapScreen(in, 3), 1, 50, 100);
    syncLive(in);
    return in;
}

}  // namespace fixtures
