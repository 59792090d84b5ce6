// The game data generators' rules, case by case, beside the golden files of whole projects.
#include "nes/gamedata.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "nes/chr.h"
#include "nes/hud_render.h"
#include "tests/nes/gamedata_fixtures.h"

namespace {

using fixtures::GameInput;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The bytes game_data.s puts into one segment, as ca65 assembles it: the file is included under
// RODATA, and each .segment line switches.
int segmentBytes(const std::string& text, const std::string& segment) {
    std::string current = "RODATA", part;
    int bytes = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find(".segment \"");
        if (at != std::string::npos) {
            bytes += current == segment ? nes::sourceDataBytes(part) : 0;
            part.clear();
            current = line.substr(at + 10, line.find('"', at + 10) - at - 10);
            continue;
        }
        part += line + "\n";
    }
    return bytes + (current == segment ? nes::sourceDataBytes(part) : 0);
}

std::string allNotes(const nes::GameFiles& f) {
    std::string s;
    for (const std::string& n : f.notes) s += n + "\n";
    return s;
}

// The notes other than those every bare project gets: no placed player, no Game Over or Ending
// screen.
std::vector<std::string> otherNotes(const nes::GameFiles& f) {
    std::vector<std::string> out;
    for (const std::string& n : f.notes)
        if (n.compare(0, 9, "No player") != 0 && n.compare(0, 16, "No Ending screen") != 0 &&
            n.compare(0, 19, "No Game Over screen") != 0)
            out.push_back(n);
    return out;
}

bool hasNote(const nes::GameFiles& f, const std::string& note) {
    return std::find(f.notes.begin(), f.notes.end(), note) != f.notes.end();
}

bool noteStarting(const nes::GameFiles& f, const std::string& start) {
    for (const std::string& n : f.notes)
        if (n.compare(0, start.size(), start) == 0) return true;
    return false;
}

// The text from `label` up to the next line that starts with a letter (the next label).
std::string block(const std::string& text, const std::string& label) {
    const size_t at = text.find("\n" + label);
    if (at == std::string::npos) return "";
    size_t end = at + 1 + label.size();
    while (true) {
        end = text.find('\n', end);
        if (end == std::string::npos || end + 1 >= text.size()) return text.substr(at + 1);
        const char c = text[end + 1];
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '\n') return text.substr(at + 1, end - at);
        ++end;
    }
}

// A level game without HUDs, objects or sounds: the rules below add what they look at.
GameInput bare() {
    GameInput in = fixtures::baseGame();
    in.doc.huds.clear();
    in.doc.gameObjects.clear();
    in.doc.soundDefs.clear();
    in.build = nes::MetaBuild();
    return in;
}

// --- Helpers

TEST(GameDataHelpers, OptionValuesByExactId) {
    GameInput in = bare();
    in.option("MAPPER", 4);
    EXPECT_EQ(nes::optionValue(in.doc, &in.type, "MAPPER"), 4);
    EXPECT_EQ(nes::optionValue(in.doc, &in.type, "mapper"), 0) << "ids are case-sensitive";
    EXPECT_EQ(nes::optionValue(in.doc, nullptr, "MAPPER"), 0);
    in.type.options.clear();
    EXPECT_EQ(nes::optionValue(in.doc, &in.type, "MAPPER"), 0);
    nes::GameTemplate other = in.type;
    other.folder = "other";
    other.options = {fixtures::numberOption("MAPPER", 255)};
    other.options[0].defaultValue = 7;
    EXPECT_EQ(nes::optionValue(in.doc, &other, "MAPPER"), 7) << "values are kept per Game Type folder";
}

TEST(GameDataHelpers, ByteRows) {
    std::vector<uint8_t> bytes(20);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 13);
    std::string text = "x\n";
    nes::byteRows(text, bytes.data(), bytes.size(), 16);
    EXPECT_EQ(text,
              "x\n  .byte $00,$0D,$1A,$27,$34,$41,$4E,$5B,$68,$75,$82,$8F,$9C,$A9,$B6,$C3\n"
              "  .byte $D0,$DD,$EA,$F7\n");
    std::string none;
    nes::byteRows(none, bytes.data(), 0, 16);
    EXPECT_EQ(none, "");
}

// --- Map, screens and CHR

TEST(GameDataLevels, PaletteSets) {
    GameInput in = bare();
    in.doc.nametable.paletteSetIndex = 3;  // beyond a list of none
    nes::GameFiles f = in.make();
    EXPECT_TRUE(has(f.gameInc, "PALETTE_SETS = 1   ; palette_sets\n"));
    EXPECT_TRUE(has(f.gameData, "palette_sets:  ; 32 bytes each (PALETTE_SETS)\n  ; Palette 1\n"));
    EXPECT_TRUE(has(f.gameData, "world_pal:  ; the palette set of each Map screen, row by row\n  .byte 0\n"));

    in.doc.paletteSets.resize(300);
    in.doc.paletteSets[7].name = "Dusk\r\nlda #1";  // a name never becomes a line of code
    fixtures::setMap(in, 3, 1);
    in.doc.screens[1].paletteSetIndex = 254;
    in.doc.screens[2].paletteSetIndex = 255;
    fixtures::syncLive(in);
    f = in.make();
    EXPECT_TRUE(has(f.gameInc, "PALETTE_SETS = 255   ; palette_sets\n"));
    EXPECT_TRUE(has(f.gameData, "world_pal:  ; the palette set of each Map screen, row by row\n  .byte 0, 254, 0\n"));
    EXPECT_TRUE(has(f.gameData, "  ; Dusk  lda #1\n"));
    EXPECT_FALSE(has(f.gameData, "\nlda #1"));
}

TEST(GameDataLevels, ScreensAreSharedByTilesAndAttributesOnly) {
    GameInput in = bare();
    fixtures::setMap(in, 3, 1);
    in.doc.soundDefs = {{"Theme", 1, 1, ""}};
    in.doc.screens[1].soundIndex = 0;
    in.doc.screens[1].paletteSetIndex = 0;
    in.doc.screens[2].attributes[100] = 1;
    fixtures::syncLive(in);
    const nes::GameFiles f = in.make();
    EXPECT_TRUE(has(f.gameData, "screen_data_1:"));
    EXPECT_FALSE(has(f.gameData, "screen_data_2:"));
    EXPECT_TRUE(has(f.gameData, "level0_screens:\n  .word screen_data_0\n  .word screen_data_0\n  .word screen_data_1\n"));
    EXPECT_EQ(f.dataBytes, 1024 * 2 + 0 + 2 * 3 + 288);
}

TEST(GameDataLevels, SpriteTilesStopAtSlot255) {
    GameInput in = bare();
    in.build.firstTile = 250;
    in.build.tiles.resize(10);
    for (size_t i = 0; i < 10; ++i) in.build.tiles[i].pixels[0] = 1;  // bit 7 of the first plane-0 row
    const nes::GameFiles f = in.make();
    ASSERT_EQ(f.chr.size(), 8192u);
    for (int slot = 240; slot < 256; ++slot) EXPECT_EQ(f.chr[4096 + slot * 16], slot >= 250 ? 0x80 : 0) << slot;
}

TEST(GameDataLevels, Mmc3ChrSizesAndSpriteSlot) {
    GameInput in = bare();
    in.option("MAPPER", 4);
    in.doc.chr.banks = 3;
    in.doc.chr.composite.resize(3 * 256);
    in.doc.chr.composite[2 * 256].pixels[0] = 1;
    in.build.bank = 7;
    in.build.tiles.resize(1);
    in.build.tiles[0].pixels[0] = 2;
    nes::GameFiles f = in.make();
    ASSERT_EQ(f.chr.size(), 16384u);
    EXPECT_EQ(f.chr[2 * 4096], 0x80) << "bank 2 at its place";
    EXPECT_EQ(f.chr[3 * 4096 + 8], 0x80) << "the sprite bank clamped to slot 3";
    EXPECT_TRUE(has(f.gameInc, "CHR_BANKS = 2\n"));

    in.doc.chr.banks = 5;
    in.doc.chr.composite.resize(5 * 256);
    f = in.make();
    EXPECT_EQ(f.chr.size(), 32768u);
    EXPECT_TRUE(has(f.gameInc, "CHR_BANKS = 4\n"));
    in.option("MAPPER", 0);
    EXPECT_TRUE(has(in.make().gameInc, "CHR_BANKS = 1\n"));

    in.option("MAPPER", 4);
    in.doc.chr.banks = 70;
    in.doc.chr.composite.resize(70 * 256);
    f = in.make();
    EXPECT_EQ(f.chr.size(), 64u * 4096);
    EXPECT_TRUE(hasNote(f, "MMC3: only the first 256 KB of CHR (64 banks) go in the cartridge."));
}

// MMC3 runs the game's tables in the cartridge's RAM; when they are more than the build leaves them
// there, the sprites' frames (each frame's end byte, its pieces and its $80) go into a switched bank
// no screens, songs or spawn list take, else bank 14, and the tables pointing at them stay. NROM
// keeps them all in its PRG, and both cartridges count them for the build's messages.
TEST(GameDataLevels, Mmc3SpritesFramesGoToABankWhenTheTablesAreMany) {
    const auto cast = [](int frames) {
        nes::MetaBuild b;
        nes::BuiltSprite sp;
        sp.id = "boss";
        sp.frames.assign(static_cast<size_t>(frames), std::vector<nes::MetaEntry>(16, nes::MetaEntry{0, 0, 1, 0}));
        sp.durations.assign(static_cast<size_t>(frames), 6);
        for (int f = 0; f < frames; ++f) sp.playOrder.push_back(f);
        b.sprites.push_back(sp);
        return b;
    };
    const int frameBytes = 2 + 16 * 4;
    const int many = nes::kRamTables / frameBytes + 1;
    GameInput in = bare();
    in.option("MAPPER", 4);
    in.build = cast(8);
    nes::GameFiles f = in.make();
    EXPECT_EQ(f.rom.spriteBank, -1);
    EXPECT_FALSE(has(f.gameInc, "SPRITE_BANK"));
    EXPECT_EQ(f.rom.frameBytes, 8 * frameBytes);
    EXPECT_LT(f.gameData.find(".segment \"RODATA\""), f.gameData.find("_boss_0:"));

    in.build = cast(many);
    f = in.make();
    ASSERT_TRUE(f.error.empty()) << f.error;
    EXPECT_EQ(f.rom.frameBytes, many * frameBytes);
    EXPECT_GT(f.rom.tables, nes::kRamTables);
    EXPECT_EQ(f.rom.ramTables, f.rom.tables - f.rom.frameBytes);
    EXPECT_EQ(f.rom.spriteBank, 3) << "one bank of screens, then the songs' and the spawn list's";
    EXPECT_TRUE(has(f.gameInc, "SPRITE_BANK = 3 "));
    const size_t bank = f.gameData.find(".segment \"BANK3\"\n\n; ---- boss");
    ASSERT_NE(bank, std::string::npos);
    const size_t first = f.gameData.find("_boss_0:"), last = f.gameData.find("_boss_" + std::to_string(many - 1) + ":");
    const size_t tables = f.gameData.find(".segment \"RODATA\"", bank);
    EXPECT_TRUE(bank < first && last < tables) << "every frame in the bank";
    EXPECT_LT(tables, f.gameData.find("_boss_anim:")) << "the animation in the RAM";
    EXPECT_EQ(f.gameData.find(".segment \"BANK3\"", bank + 1), std::string::npos);
    EXPECT_EQ(f.rom.framesBanked, many * frameBytes);
    // The figures are the text's: what runs in the RAM is RODATA's bytes, the frames' bank's its own.
    EXPECT_EQ(segmentBytes(f.gameData, "RODATA"), f.rom.ramTables);
    EXPECT_EQ(segmentBytes(f.gameData, "BANK3"), f.rom.framesBanked);

    // More frames than the bank's 16 KB: those it has no room for stay in the RAM with the tables.
    const int inBank = nes::kFramesBank / frameBytes, past = 10;
    in.build = cast(inBank + past);
    f = in.make();
    ASSERT_TRUE(f.error.empty()) << f.error;
    EXPECT_EQ(f.rom.spriteBank, 3);
    EXPECT_EQ(f.rom.ramTables, f.rom.tables - f.rom.frameBytes + past * frameBytes);
    const size_t rodata = f.gameData.find(".segment \"RODATA\"", f.gameData.find(".segment \"BANK3\"\n\n; ---- boss"));
    EXPECT_LT(f.gameData.find("_boss_" + std::to_string(inBank - 1) + ":"), rodata) << "the last frame the bank holds";
    EXPECT_GT(f.gameData.find("_boss_" + std::to_string(inBank) + ":"), rodata) << "the first it has no room for";
    EXPECT_EQ(f.rom.framesBanked, inBank * frameBytes);
    EXPECT_EQ(segmentBytes(f.gameData, "RODATA"), f.rom.ramTables);
    EXPECT_EQ(segmentBytes(f.gameData, "BANK3"), f.rom.framesBanked);

    in.build = cast(many);
    fixtures::setMap(in, 1, 12);  // 12 levels: the songs' and spawn list's banks are 12 and 13
    f = in.make();
    ASSERT_TRUE(f.error.empty()) << f.error;
    EXPECT_EQ(f.rom.spriteBank, 14);
    EXPECT_TRUE(has(f.gameData, ".segment \"BANK14\"\n\n; ---- boss"));

    in.option("MAPPER", 0);
    f = in.make();
    EXPECT_EQ(f.rom.spriteBank, -1);
    EXPECT_FALSE(has(f.gameData, ".segment \"BANK"));
    EXPECT_EQ(f.rom.frameBytes, many * frameBytes);
    EXPECT_EQ(f.rom.ramTables, f.rom.tables - f.rom.frameBytes) << "NROM counts what MMC3 would keep in its RAM";
    EXPECT_EQ(f.rom.framesBanked, 0);
    // NROM's RODATA holds the tables, the screens and the objects placed, as measured.
    EXPECT_EQ(segmentBytes(f.gameData, "RODATA"), f.rom.tables + f.rom.screenBytes + f.rom.placedBytes);
}

TEST(GameDataLevels, StopsWithTheirErrors) {
    struct Case {
        const char* what;
        int mapper, scroll, world, w, h;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"world 210", 4, 0, 1, 14, 15, ""},
        {"world 211", 4, 0, 1, 16, 14,
         "MMC3: a world of 224 screens doesn't fit: the cartridge holds 14 banks of 15 screens (210 at most). Use a smaller Map."},
        {"level 15x15", 4, 0, 0, 15, 15, "MMC3: at most 14 levels (Map rows), one 16 KB bank each (15 now). Use fewer Map rows."},
        {"level 16 across", 4, 0, 0, 16, 1,
         "MMC3: a level (a Map row) can have at most 15 screens (16 now): each level has one 16 KB bank. Make the Map narrower."},
        {"smooth 9 rows", 0, 2, 0, 1, 9, "Smooth up / down scrolling: at most 8 Map rows (9 now)."},
        {"NROM takes any size", 0, 0, 0, 16, 16, ""},
    };
    for (const Case& c : cases) {
        GameInput in = bare();
        in.option("MAPPER", c.mapper);
        in.option("SCROLL_VERTICAL", c.scroll);
        in.type.dataKind = c.world;
        fixtures::setMap(in, c.w, c.h);
        fixtures::syncLive(in);
        EXPECT_EQ(in.make().error, c.error) << c.what;
    }
    // 211 screens: the world's 210 are accepted above; here one more row of the same width.
    GameInput smooth = bare();
    smooth.option("MAPPER", 4);
    smooth.option("SCROLL_VERTICAL", 2);
    fixtures::setMap(smooth, 4, 4);
    for (int i = 0; i < 16; ++i) smooth.doc.screens[static_cast<size_t>(i)].tiles[0] = static_cast<uint8_t>(i);
    fixtures::syncLive(smooth);
    EXPECT_EQ(smooth.make().error,
              "MMC3 with smooth up / down scrolling: at most 15 different screens (16 now): the whole world is in one 16 KB bank. Reuse "
              "screens (identical screens are stored once), or choose \"Each row a level\" (Game Options: Up and down), where each Map "
              "row has a bank of its own.");

    GameInput sprites = bare();
    sprites.build.error = "Too many tiles.";
    sprites.doc.mmc5 = 1;
    const nes::GameFiles f = sprites.make();
    EXPECT_EQ(f.error, "The sprites don't build: Too many tiles.");
    EXPECT_TRUE(f.notes.empty()) << allNotes(f) << "the error comes before every note";
}

TEST(GameDataLevels, NotesOfTheFrame) {
    GameInput in = bare();
    in.doc.mmc5 = 1;
    in.build.tall = 1;
    in.build.bank = 0;
    in.doc.mapWidth = 0;  // counts as 1
    fixtures::setMap(in, 16, 2);
    for (int i = 0; i < 32; ++i) in.doc.screens[static_cast<size_t>(i)].tiles[0] = static_cast<uint8_t>(i);
    fixtures::syncLive(in);
    nes::GameFiles f = in.make();
    ASSERT_EQ(f.notes.size(), 7u) << allNotes(f);
    EXPECT_EQ(f.notes[0], "MMC5 mode: the template uses plain nametables (per-tile palettes and banks are left out).");
    EXPECT_EQ(f.notes[1],
              "8x16 sprites read their tiles from the bank's pattern table: use an odd sprite bank (1, 3...) so they come from the sprite half.");
    EXPECT_EQ(f.notes[2], "No player object (Game Objects: make one with the type Player).");
    EXPECT_EQ(f.notes[3], "No player shot (a Projectile game object that doesn't hurt the player): the player can't fire.");
    EXPECT_EQ(f.notes[4],
              "The map is big for NROM (32 KB): 32 different screens. The build may run out of room (identical screens are stored once).");
    EXPECT_EQ(f.notes[5], "No Game Over screen (Screens: In the Game > Game Over screen): losing the last life starts a new game at once, with score 0.")
        << "the game files' notes after the level data's";
    EXPECT_EQ(f.notes[6], "No Ending screen (Screens: In the Game > Ending screen): finishing the last level starts a new game at once, with score 0.");
    in.option("MAPPER", 4);
    fixtures::setMap(in, 15, 2);
    for (int i = 0; i < 30; ++i) in.doc.screens[static_cast<size_t>(i)].tiles[0] = static_cast<uint8_t>(i);
    fixtures::syncLive(in);
    f = in.make();
    EXPECT_EQ(f.error, "");
    EXPECT_FALSE(noteStarting(f, "The map is big")) << "never with MMC3";

    GameInput zero = bare();
    zero.doc.mapWidth = 0;
    zero.doc.mapHeight = -2;
    f = zero.make();
    EXPECT_EQ(f.screenCount, 1);
    EXPECT_TRUE(has(f.gameInc, "LEVEL_SCREENS = 1 "));
    EXPECT_TRUE(has(f.gameInc, "LEVEL_COUNT = 1 "));
}

// --- Objects, spawns and start positions

TEST(GameDataObjects, WorldStartIsTheFirstPlayerInScreenOrder) {
    GameInput in = fixtures::worldGame();
    fixtures::place(in.doc.screens[3], 0, 10, 10);
    in.doc.gameObjects.push_back(in.doc.gameObjects[0]);  // a second Player object
    in.doc.ntObjTypes[0].gameObject = 0;
    fixtures::syncLive(in);
    const nes::GameFiles f = in.make();
    EXPECT_TRUE(has(f.gameInc, "START_SCREEN = 1\nSTART_X = 100\nSTART_Y = 90\nPLAYER_TYPE = $00\n"));
    EXPECT_TRUE(has(f.gameInc, "PLAYER2_TYPE = $03 "));
    EXPECT_FALSE(has(f.gameData, "  .byte 10, 10, 0, 0\n")) << "later players are neither spawned nor the start";
    EXPECT_EQ(f.spawnCount, 2);
}

TEST(GameDataObjects, LevelSpawnsSortedAndPlayersTaken) {
    GameInput in = bare();
    in.doc.gameObjects = fixtures::baseGame().doc.gameObjects;
    fixtures::setMap(in, 2, 2);
    fixtures::place(in.doc.screens[0], 1, 300, 50);  // level x 300
    fixtures::place(in.doc.screens[1], 1, 10, 60);   // level x 266, written first
    fixtures::place(in.doc.screens[1], 0, 80, 170);  // a player at level x 336
    fixtures::place(in.doc.screens[0], 0, 200, 120); // the smaller x: the start
    fixtures::place(in.doc.screens[0], 1, -1, 70);   // left of the first screen: kept at 0
    fixtures::place(in.doc.screens[3], 1, 600, 70);  // right of the last: kept at 511
    fixtures::syncLive(in);
    const nes::GameFiles f = in.make();
    EXPECT_TRUE(has(f.gameData,
                    "level0_spawns:  ; .word x, .byte y, object, flags (bit 0 = facing left); ends with .word $FFFF\n"
                    "  .word 0\n  .byte 70, 1, 0\n  .word 266\n  .byte 60, 1, 0\n  .word 300\n  .byte 50, 1, 0\n  .word $FFFF\n"));
    EXPECT_TRUE(has(f.gameData, "  .word level0_screens, level0_spawn_index, 200\n  .byte 120, 0\n"));
    EXPECT_TRUE(has(f.gameData, "  .word level1_screens, level1_spawn_index, 32\n  .byte 160, 0\n"));
    // Each screen's first entry (sorted by x, a screen's entries lie together) and its number.
    EXPECT_TRUE(has(f.gameData, "level0_spawn_index:  ; per screen: .word its first spawn entry, that entry's number\n"
                                "  .word level0_spawns + 0, 0\n  .word level0_spawns + 5, 1\n"));
    EXPECT_TRUE(has(f.gameData, "level1_spawn_index:  ; per screen: .word its first spawn entry, that entry's number\n"
                                "  .word level1_spawns + 0, 0\n  .word level1_spawns + 0, 0\n"));
    EXPECT_TRUE(has(f.gameInc, "SPAWN_ENTRIES = 3 "));
    EXPECT_TRUE(has(f.gameData, "level1_spawns:  ; .word x, .byte y, object, flags (bit 0 = facing left); ends with .word $FFFF\n"
                                "  .word 511\n  .byte 70, 1, 0\n  .word $FFFF\n"));
    EXPECT_EQ(f.spawnCount, 4);
    EXPECT_FALSE(has(f.gameData, ".word -1\n"));
}

TEST(GameDataObjects, PlayerNotesShotAndNoObjects) {
    GameInput in = bare();
    in.doc.gameObjects = fixtures::baseGame().doc.gameObjects;
    in.doc.gameObjects[2].flags = 1;  // the only projectile hurts the player
    nes::GameFiles f = in.make();
    EXPECT_TRUE(hasNote(f, "No player on an Object layer: \"Hero\" starts at the left of each level."));
    EXPECT_TRUE(hasNote(f, "No player shot (a Projectile game object that doesn't hurt the player): the player can't fire."));
    EXPECT_TRUE(has(f.gameInc, "SHOT_TYPE = $FF "));
    in.withType = false;
    EXPECT_FALSE(noteStarting(in.make(), "No player shot"));
    in.withType = true;
    in.type.dataKind = 1;
    EXPECT_TRUE(hasNote(in.make(), "No player on an Object layer: \"Hero\" starts in the middle of the first screen."));

    GameInput none = bare();
    f = none.make();
    EXPECT_TRUE(has(f.gameData, ".segment \"RODATA\"\n\nOBJECT_TYPE_COUNT = 0\n_object_types:\n  .word 0\n"));
    EXPECT_TRUE(has(f.gameInc, "PLAYER_TYPE = $FF\n"));
    EXPECT_TRUE(has(f.gameInc, "PLAYER2_TYPE = $FF "));
    EXPECT_TRUE(hasNote(f, "No player object (Game Objects: make one with the type Player)."));

    GameInput many = bare();
    many.doc.gameObjects.resize(256);
    EXPECT_EQ(many.make().error, "Too many game objects (255 at most).");
}

TEST(GameDataObjects, SmoothWorldSpawnsCarryTheirRow) {
    GameInput in = fixtures::smoothGame(0);
    fixtures::setMap(in, 1, 3);
    fixtures::place(in.doc.screens[2], 1, 40, 100);
    fixtures::syncLive(in);
    const nes::GameFiles f = in.make();
    EXPECT_TRUE(has(f.gameData, "world_spawns:  ; .word x, .byte y, object, flags, y high (y in world pixels)\n"
                                "  .word 40\n  .byte 68, 1, 0, 2\n  .word $FFFF\n"));
}

// MMC3: a smooth world's spawn list goes in the world's bank beside its screens (the bank is mapped
// while the spawn walk reads it) when it fits there, else in a bank of its own after the music's
// (SPAWN_BANK), never in the fixed 16 KB: 1 screen and 2047 objects fit the world's bank; 15
// different screens and 200 objects (1,202 bytes past their 15 KB) don't.
TEST(GameDataObjects, SmoothWorldSpawnsGoBesideTheScreensWhenTheyFit) {
    const auto segmentOf = [](const std::string& text, const std::string& label) {
        const size_t at = text.find("\n" + label + ":");
        const size_t seg = at == std::string::npos ? at : text.rfind(".segment ", at);
        return seg == std::string::npos ? std::string("(none)") : text.substr(seg, text.find('\n', seg) - seg);
    };
    for (const auto& [designs, objects, segment] :
         std::vector<std::tuple<int, int, std::string>>{{1, 1800, ".segment \"BANK0\""}, {15, 200, ".segment \"BANK2\""}}) {
        GameInput in = fixtures::smoothGame(0);
        fixtures::setMap(in, 16, 1);
        for (int s = 1; s < designs; ++s) in.doc.screens[static_cast<size_t>(s)].tiles[s] = 1;  // the others plain
        for (int i = 0; i < objects; ++i) fixtures::place(in.doc.screens[static_cast<size_t>(i % 16)], 1, 40, 100);
        fixtures::syncLive(in);
        const nes::GameFiles f = in.make();
        ASSERT_EQ(f.error, "") << designs;
        EXPECT_EQ(segmentOf(f.gameData, "world_spawns"), segment) << designs << " designs, " << objects << " objects";
        EXPECT_EQ(has(f.gameInc, "SPAWN_BANK = 2 "), designs == 15) << designs << " designs";
    }
    // The most a world may have, 2048, with their list by rows: a byte more than a bank holds.
    GameInput in = fixtures::smoothGame(0);
    fixtures::setMap(in, 16, 1);
    for (int i = 0; i < 2048; ++i) fixtures::place(in.doc.screens[static_cast<size_t>(i % 16)], 1, 40, 100);
    fixtures::syncLive(in);
    EXPECT_NE(in.make().error.find("the world's 2048 objects take 16388 bytes, more than their 16 KB bank holds"), std::string::npos);
}

// Smooth up / down: world_rows gives the spawn walk's top and bottom edges the world's entries
// in the order of their world y, by their numbers (their places in world_spawns, by x).
TEST(GameDataObjects, SmoothWorldRowsListTheEntriesByTheirWorldY) {
    GameInput in = fixtures::smoothGame(0);  // a Slime at world (256 + 50, 240 + 100)
    fixtures::place(fixtures::mapScreen(in, 0), 1, 200, 150);
    fixtures::place(fixtures::mapScreen(in, 1), 1, 10, 20);
    fixtures::place(fixtures::mapScreen(in, 2), 1, 100, 50);
    fixtures::syncLive(in);
    // By x: (100, 290) 0, (200, 150) 1, (266, 20) 2, (306, 340) 3; by y: 2, 1, 0, 3.
    const nes::GameFiles f = in.make();
    ASSERT_EQ(f.error, "");
    EXPECT_TRUE(has(f.gameData, "world_rows:  ; the entries' numbers by world y\n  .word 2\n  .word 1\n  .word 0\n  .word 3\n"
                                "  .word $FFFF\n"))
        << f.gameData.substr(f.gameData.find("world_spawns:"), 400);
}

// The line `symbol` = $state the build writes when the player's Game Object has actions `names`.
static void expectActionState(GameInput in, const std::vector<std::string>& names, const char* symbol, int state,
                              const char* layout) {
    in.doc.gameObjects[0].actions.clear();
    for (const std::string& n : names) {
        nes::ObjectAction a;
        a.name = n;
        in.doc.gameObjects[0].actions.push_back(a);
    }
    char line[64];
    std::snprintf(line, sizeof line, "%s = $%02X ", symbol, state);
    EXPECT_TRUE(has(in.make().gameInc, line)) << line << " (" << layout << ")";
}

struct ActionNamesCase {
    std::vector<std::string> names;
    int state;
};

TEST(GameDataObjects, AttackStateFromTheActionNames) {
    for (const ActionNamesCase& c :
         std::vector<ActionNamesCase>{{{"Walk", "Big SLASH"}, 1}, {{"hit", "Swing"}, 0}, {{"Hitting"}, 255}, {{}, 255}})
        expectActionState(fixtures::worldGame(), c.names, "ATTACK_STATE", c.state, "world");
}

// The player's action a lost life shows: one named die, death or dead first, else hurt, else none;
// in both layouts.
TEST(GameDataObjects, DieStateFromTheActionNames) {
    for (const ActionNamesCase& c : std::vector<ActionNamesCase>{{{"Walk", "Hurt", "Die"}, 2},
                                                                 {{"Walk", "Hurt", "Falling to DEATH"}, 2},
                                                                 {{"Walk", "Got hurt"}, 1},
                                                                 {{"Dead", "Hurt"}, 0},
                                                                 {{"Walk", "Jump"}, 255},
                                                                 {{}, 255}}) {
        expectActionState(fixtures::baseGame(), c.names, "DIE_STATE", c.state, "level");
        expectActionState(fixtures::worldGame(), c.names, "DIE_STATE", c.state, "world");
    }
}

// Notes that say why the game doesn't look like the project: a hero drawn off its feet, actions
// left without a sprite, a side view without ground. The Hero's two actions show the sprite
// "Runner" (16 x 16, origin at its bottom middle, cell 1 mirrored) unless a case changes that.
TEST(GameDataObjects, NotesOfSpritesAndGround) {
    using Change = std::function<void(GameInput&)>;
    auto cell = [](GameInput& in, int action, int dir) -> nes::ObjectDir& {
        return in.doc.gameObjects[0].actions[static_cast<size_t>(action)].dirs[static_cast<size_t>(dir)];
    };
    const std::string spriteless = "\"Hero\": no sprite for ";
    const std::string offFeet = "\"Hero\" is drawn below its body: the origin of its sprite \"Runner\" is at (0, 0) and the "
                                "body is measured from it, up from the feet. Set the origin at the sprite's bottom middle "
                                "(Sprite > Set Origin...).";
    const std::string noGround =
        "No tile is Solid or Platform (Properties panel): the player falls out of the level. Mark the ground's tiles Solid.";
    struct Case {
        const char* what;
        Change change;
        std::vector<std::string> notes;  // besides the player's placement notes
        std::string table;               // a part of the object tables, when the case looks at them
    } cases[] = {
        {"every cell drawn, origin at the feet", [](GameInput&) {}, {}, ""},
        {"origin at the top-left", [](GameInput& in) { in.doc.sprites[0].originX = in.doc.sprites[0].originY = 0; }, {offFeet}, ""},
        {"origin in the middle still meets the body", [](GameInput& in) { in.doc.sprites[0].originY = 8; }, {}, ""},
        {"a body measured down from a top-left origin",
         [](GameInput& in) {
             in.doc.sprites[0].originX = in.doc.sprites[0].originY = 0;
             in.doc.gameObjects[0].bodyY = 0;
         },
         {}, ""},
        {"a later action without a sprite takes the first one's",
         [&](GameInput& in) { cell(in, 1, 0).sprite = cell(in, 1, 1).sprite = ""; },
         {spriteless + "Sword attack: the game shows the sprite of Walk there (pick theirs in Game Objects > Animations)."},
         "  .word _runner_anim\n  .byte $00  ; Sword attack, Right\n  .word _runner_anim\n  .byte $40  ; Sword attack, Left\n"},
        {"the first action without a sprite takes a later one's, a missing sprite's name counts as none",
         [&](GameInput& in) {
             cell(in, 0, 0).sprite = "";
             cell(in, 0, 1).sprite = "Gone";
         },
         {spriteless + "Walk: the game shows the sprite of Sword attack there (pick theirs in Game Objects > Animations)."},
         "  .word _runner_anim\n  .byte $00  ; Walk, Right\n  .word _runner_anim\n  .byte $40  ; Walk, Left\n"},
        {"one direction without a sprite keeps its own mirroring",
         [&](GameInput& in) {
             cell(in, 0, 1).sprite = cell(in, 1, 1).sprite = "";
             cell(in, 0, 1).mirrored = cell(in, 1, 1).mirrored = 0;
         },
         {spriteless + "Walk / Left, Sword attack / Left: the game shows the sprite of Walk there (pick theirs in Game "
                       "Objects > Animations)."},
         "  .word _runner_anim\n  .byte $00  ; Sword attack, Left\n"},
        {"a mirrored direction without a sprite shows its own action's other side flipped, and asks for nothing",
         [&](GameInput& in) {
             nes::Sprite slash = in.doc.sprites[0];
             slash.name = "Slash";
             in.doc.sprites.push_back(slash);
             cell(in, 1, 0).sprite = "Slash";
             cell(in, 0, 1).sprite = cell(in, 1, 1).sprite = "";
         },
         {}, "  .word _slash_anim\n  .byte $40  ; Sword attack, Left\n"},
        {"an object without any sprite has nothing to borrow",
         [&](GameInput& in) {
             for (int a = 0; a < 2; ++a) cell(in, a, 0).sprite = cell(in, a, 1).sprite = "";
         },
         {}, "  .word 0\n  .byte $40  ; Sword attack, Left\n"},
        {"no Solid tile", [](GameInput& in) { in.doc.chr.tileProps[1] = 0; }, {noGround}, ""},
        {"a Platform tile is ground", [](GameInput& in) { in.doc.chr.tileProps[1] = 2; }, {}, ""},
        {"no ground in a top-down world",
         [](GameInput& in) {
             in.doc.chr.tileProps[1] = 0;
             in.type.dataKind = 1;
         },
         {}, ""},
        {"no ground without a player",
         [](GameInput& in) {
             in.doc.chr.tileProps[1] = 0;
             in.doc.gameObjects[0].kind = 1;
         },
         {}, ""},
    };
    for (const Case& c : cases) {
        GameInput in = bare();
        in.doc.gameObjects = fixtures::baseGame().doc.gameObjects;
        in.doc.gameObjects[2].flags = 0;
        nes::Sprite runner = nes::Sprite::make("Runner", 16, 16);
        runner.frames[0].pixels[0][0] = 1;
        runner.originX = 8;
        runner.originY = 16;
        in.doc.sprites = {runner};
        for (nes::ObjectAction& a : in.doc.gameObjects[0].actions) {
            a.dirs.resize(2);
            a.dirs[0].sprite = a.dirs[1].sprite = "Runner";
            a.dirs[1].mirrored = 1;
        }
        c.change(in);
        in.build = nes::buildMetasprites(in.doc.sprites, nes::SpriteHwSettings());
        in.build.bank = 1;
        const nes::GameFiles f = in.make();
        ASSERT_EQ(f.error, "") << c.what;
        EXPECT_EQ(otherNotes(f), c.notes) << c.what;
        EXPECT_TRUE(has(f.gameData, c.table)) << c.what << "\n" << block(f.gameData, "_hero_actions");
    }
}

// --- HUD tables

TEST(GameDataHuds, NoHuds) {
    const nes::GameFiles f = bare().make();
    EXPECT_TRUE(has(f.gameData, "hud_tiles:\nhud_attr:\nhud_spr_x:  ; HUD sprites (Game Options: HUD with smooth scrolling)\nhud_spr_y:\n"
                                "hud_spr_a:\nhudb_tiles:\nhudb_attr:\nsplit_line:"));
    EXPECT_TRUE(has(f.gameData, "band_waves:\n  .byte 0\nhud_fields:\n  .word $0000\n\n"));
    EXPECT_TRUE(has(f.gameInc, "HUD_ROWS = 0 "));
    EXPECT_TRUE(has(f.gameInc, "HUD_FIELDS = 0\nTIME_START = 0\n"));
    EXPECT_TRUE(has(f.gameInc, "SPLIT_COUNT = 0\nTOP_SPEED = 16\nHUD_BOTTOM_ROWS = 0\n"));
}

TEST(GameDataHuds, TopHudSizes) {
    struct Case {
        int rows;
        size_t tileRows, attrRows;
    };
    for (const Case& c : std::vector<Case>{{12, 8, 16}, {3, 3, 8}, {1, 1, 8}}) {
        GameInput in = bare();
        nes::Hud h;
        h.rows = c.rows;
        in.doc.huds = {h};
        const nes::GameFiles f = in.make();
        const std::string tiles = block(f.gameData, "hud_tiles:");
        const std::string attr = block(f.gameData, "hud_attr:");
        EXPECT_EQ(std::count(tiles.begin(), tiles.end(), '$'), static_cast<long>(c.tileRows * 32)) << c.rows;
        EXPECT_EQ(std::count(attr.begin(), attr.end(), '$'), static_cast<long>(c.attrRows)) << c.rows;
        EXPECT_TRUE(has(f.gameInc, "HUD_ROWS = " + std::to_string(std::min(c.rows, 8)) + " "));
    }
}

TEST(GameDataHuds, WhichHudsAreUsed) {
    GameInput in = bare();
    nes::Hud first, second, window;
    first.name = "First";
    second.name = "Second";
    window.name = "Window";
    window.where = 2;
    window.fromRow = 10;
    in.doc.huds = {first, second, window};
    nes::GameFiles f = in.make();
    EXPECT_TRUE(hasNote(f, "HUD \"Window\" isn't used: the game shows a top HUD, and a bottom one with the MMC3 cartridge."));
    EXPECT_FALSE(noteStarting(f, "HUD \"Second\""));

    nes::Hud bottom;
    bottom.name = "Bar";
    bottom.where = 1;
    bottom.rows = 2;
    in.doc.huds = {first, bottom};
    EXPECT_TRUE(hasNote(in.make(), "HUD \"Bar\" isn't used: the game shows a top HUD, and a bottom one with the MMC3 cartridge.")) << "NROM";
    in.type.dataKind = 1;
    in.option("MAPPER", 4);
    EXPECT_TRUE(hasNote(in.make(), "HUD \"Bar\" isn't used: the game shows a top HUD.")) << "world layout";
    in.type.dataKind = 0;
    f = in.make();
    EXPECT_FALSE(noteStarting(f, "HUD \"Bar\" isn't used"));
    EXPECT_TRUE(has(f.gameData, "hudb_attr:  ; its attribute rows (from row 7)\n"));
}

TEST(GameDataHuds, BottomHudAttributeNote) {
    for (int rows = 1; rows <= 8; ++rows) {
        GameInput in = bare();
        in.option("MAPPER", 4);
        nes::Hud bottom;
        bottom.name = "Bar";
        bottom.where = 1;
        bottom.rows = rows;
        in.doc.huds = {bottom};
        const nes::GameFiles f = in.make();
        const bool noted = hasNote(f, "Bottom HUD \"Bar\": with " + std::to_string(rows) +
                                          " rows its top shares attribute bytes with the level (use 2 or 6 rows).");
        EXPECT_EQ(noted, rows != 2 && rows != 6) << rows;
        EXPECT_TRUE(has(f.gameInc, "HUD_BOTTOM_ROWS = " + std::to_string(rows) + "\n"));
        const std::string tiles = block(f.gameData, "hudb_tiles:");
        EXPECT_EQ(std::count(tiles.begin(), tiles.end(), '$'), rows * 32);
    }
}

// A top HUD of an odd number of rows ends half way down a 16x16 colour area, so the level's first
// row shows the HUD's palettes; both layouts say so, an even number of rows says nothing.
TEST(GameDataHuds, TopHudAttributeNote) {
    for (int kind = 0; kind <= 1; ++kind)
        for (int rows = 1; rows <= 8; ++rows) {
            GameInput in = bare();
            in.type.dataKind = kind;
            nes::Hud top;
            top.name = "Top";
            top.rows = rows;
            in.doc.huds = {top};
            const bool noted = hasNote(in.make(), "Top HUD \"Top\": with " + std::to_string(rows) +
                                                      " rows its last row shares 16x16 colour areas with the level's "
                                                      "first row, which shows the HUD's palettes there (use an even "
                                                      "number of rows).");
            EXPECT_EQ(noted, rows % 2 != 0) << "rows " << rows << ", layout " << kind;
        }
}

TEST(GameDataHuds, SpriteZeroSplit) {
    GameInput in = bare();
    nes::Hud h;
    h.name = "Top";
    h.rows = 2;
    in.doc.huds = {h};
    nes::GameFiles f = in.make();
    EXPECT_TRUE(hasNote(f, "HUD \"Top\" has no solid pixel right of its left 8 pixels to split on (sprite 0 hit): it scrolls with the level."));
    EXPECT_TRUE(has(f.gameInc, "HUD_SPLIT = 0\n"));

    // Tile 5 has one pixel at its column 2: at HUD column 31 that is x 250, past the search.
    in.doc.chr.composite[5].pixels[3 * 8 + 2] = 1;
    nes::HudElem t;
    t.kind = 4;
    t.tile = 5;
    t.x = 31;
    in.doc.huds[0].parts = {t};
    EXPECT_TRUE(has(in.make().gameInc, "HUD_SPLIT = 0\n"));
    in.doc.huds[0].parts[0].x = 3;
    in.doc.huds[0].parts[0].y = 1;
    f = in.make();
    EXPECT_TRUE(has(f.gameInc, "HUD_SPLIT = 1\nHUD_SPR0_X = 26\nHUD_SPR0_Y = 11\n"));
    EXPECT_EQ(f.chr[4096 + 4080], 0x80);
    in.build.tiles.resize(256);
    f = in.make();
    EXPECT_TRUE(hasNote(f, "The sprite bank is full up to tile $FF: the HUD split needs tile $FF for sprite 0."));
    EXPECT_TRUE(has(f.gameInc, "HUD_SPLIT = 0\n"));
}

// The split's pixel stays solid whatever the live fields show: a field's cell counts only where its
// preview and every tile it can show are solid (a Meter's full, half and empty; a Number's digits,
// and its space where a leading zero blanks, which the last digit never does); none on line 0,
// where no sprite shows, nor in the screen's left 8 pixels. NROM without such a pixel: a note,
// and the HUD scrolls with the level.
// 8x16 sprites: the pixel in the top tile of the pair $FE / $FF that tile number $FF draws.
TEST(GameDataHuds, SpriteZeroPixelSolidWhateverTheFieldsShow) {
    // Tile 1: a diagonal, so (7, 7) solid; tile 2: only (7, 7); tile 0 blank.
    GameInput base = bare();
    nes::Hud h;
    h.name = "Top";
    h.rows = 2;
    nes::HudElem mark;  // never rewritten: its pixel at (20 * 8 + 7, 7)
    mark.kind = 4;
    mark.tile = 2;
    mark.x = 20;
    nes::HudElem coins;  // drawn full: the lowest solid pixels as drawn, (2 * 8 + 7, 15) first
    coins.kind = 3;
    coins.name = "Coins";
    coins.x = 2;
    coins.y = 1;
    coins.w = 3;
    coins.full = 1;
    coins.half = -1;
    coins.empty = 0;
    coins.preview = 3;
    h.parts = {mark, coins};
    base.doc.huds = {h};
    const std::string onMark = "HUD_SPLIT = 1\nHUD_SPR0_X = 167\nHUD_SPR0_Y = 7\n", inMeter = "HUD_SPLIT = 1\nHUD_SPR0_X = 23\nHUD_SPR0_Y = 15\n";
    const std::string unsure = "HUD \"Top\" has no pixel that stays solid whatever its numbers and meters show (sprite 0 hit): it "
                               "scrolls with the level. Put a tile with a solid pixel in the HUD, outside its fields and its left 8 pixels.";
    const auto meter = [](GameInput& in) -> nes::HudElem& { return in.doc.huds[0].parts[1]; };
    struct Case {
        const char* what;
        std::function<void(GameInput&)> change;
        std::string inc;  // the split's lines ("" none)
        bool noted;       // the note on a pixel no field value can be sure of
    };
    const std::vector<Case> cases = {
        {"a meter's empty tile blank", [](GameInput&) {}, onMark, false},
        {"full and empty both solid there", [&](GameInput& in) { meter(in).empty = 2; }, inMeter, false},
        {"its half tile blank", [&](GameInput& in) { meter(in).empty = 2, meter(in).half = 0; }, onMark, false},
        {"the meter at the left edge: its first cell's pixel in the left 8 pixels, which a game may hide",
         [&](GameInput& in) { meter(in).empty = 2, meter(in).x = 0; }, "HUD_SPLIT = 1\nHUD_SPR0_X = 15\nHUD_SPR0_Y = 15\n", false},
        {"a number's digits all solid there",
         [&](GameInput& in) {
             meter(in).kind = 2, meter(in).digits = 2, meter(in).zeros = true;
             for (int d = 0; d < 10; ++d) in.doc.chr.composite[static_cast<size_t>(in.doc.textMap.tileFor('0') + d)].pixels[63] = 1;
         },
         inMeter, false},
        {"a number's leading cell can be a space",
         [&](GameInput& in) {
             meter(in).kind = 2, meter(in).digits = 2, meter(in).zeros = false;
             for (int d = 0; d < 10; ++d) in.doc.chr.composite[static_cast<size_t>(in.doc.textMap.tileFor('0') + d)].pixels[63] = 1;
         },
         "HUD_SPLIT = 1\nHUD_SPR0_X = 31\nHUD_SPR0_Y = 15\n", false},
        {"only the meter's pixels", [](GameInput& in) { in.doc.huds[0].parts.erase(in.doc.huds[0].parts.begin()); }, "HUD_SPLIT = 0\n", true},
        {"only line 0",
         [](GameInput& in) {
             in.doc.huds[0].parts.pop_back();
             in.doc.chr.composite[5].pixels[3] = 1;
             in.doc.huds[0].parts[0].tile = 5;
         },
         "HUD_SPLIT = 0\n", true},
        {"only the meter's pixels, MMC3 (its IRQ splits)",
         [](GameInput& in) {
             in.doc.huds[0].parts.erase(in.doc.huds[0].parts.begin());
             in.option("MAPPER", 4);
         },
         "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameInput in = base;
        c.change(in);
        const nes::GameFiles f = in.make();
        if (!c.inc.empty()) EXPECT_TRUE(has(f.gameInc, c.inc)) << f.gameInc;
        EXPECT_EQ(hasNote(f, unsure), c.noted);
    }

    // 8x16: tile number $FF draws $FE over $FF, so the pixel goes in $FE's top left.
    GameInput tall = base;
    tall.build.tall = 1;
    tall.build.bank = 1;
    nes::GameFiles f = tall.make();
    EXPECT_TRUE(has(f.gameInc, onMark));
    EXPECT_EQ(f.chr[4096 + 254 * 16], 0x80);
    for (int i = 1; i < 32; ++i) EXPECT_EQ(f.chr[static_cast<size_t>(4096 + 254 * 16 + i)], 0) << i;
    tall.build.tiles.resize(255);  // up to $FE
    f = tall.make();
    EXPECT_TRUE(hasNote(f, "The sprite bank is full up to tile $FE: the HUD split needs tiles $FE and $FF for sprite 0 (8x16 sprites)."));
    EXPECT_TRUE(has(f.gameInc, "HUD_SPLIT = 0\n"));
}

TEST(GameDataHuds, FieldSourcesLengthsAndLimit) {
    GameInput in = bare();
    nes::Hud h;
    struct Case {
        std::string name;
        int kind, size;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"Hi Score", 2, 8, "  .byte 0, 8, $30, $FF, $20, 13, 1  ; Hi Score\n"},
        {"score", 2, 3, "  .byte 0, 3, $30, $FF, $20, 0, 1  ; score\n"},
        {"Lives", 2, 1, "  .byte 0, 1, $30, $FF, $20, 3, 1  ; Lives\n"},
        {"Ammo", 2, 2, "  .byte 0, 2, $30, $FF, $20, 5, 1  ; Ammo\n"},
        {"timer", 2, 3, "  .byte 0, 3, $30, $FF, $20, 4, 1  ; timer\n"},
        {"Gems", 3, 20, "  .byte 1, 10, $00, $FF, $00, 2, 1  ; Gems\n"},
        {"HP", 3, 2, "  .byte 1, 2, $00, $FF, $00, 1, 1  ; HP\n"},
        {"Extra", 2, 2, "  .byte 0, 2, $30, $FF, $20, 6, 1  ; Extra\n"},
        {"Ninth", 2, 2, "Ninth"},
    };
    for (const Case& c : cases) {
        nes::HudElem p;
        p.kind = c.kind;
        p.name = c.name;
        p.digits = c.size;
        p.w = c.size;
        h.parts.push_back(p);
    }
    in.doc.huds = {h};
    const nes::GameFiles f = in.make();
    for (size_t i = 0; i + 1 < cases.size(); ++i) EXPECT_TRUE(has(f.gameData, cases[i].line)) << cases[i].name;
    EXPECT_FALSE(has(f.gameData, "; Ninth")) << "eight fields at most";
    EXPECT_TRUE(has(f.gameInc, "HUD_FIELDS = 8\nTIME_START = 300\n"));
    EXPECT_TRUE(hasNote(f, "HUD fields: at most 8 in a game (field \"Ninth\" left out)."));

    // Eight in the top HUD leave none for a bottom one (MMC3): the engine keeps 8 in all.
    in.doc.huds[0].parts.pop_back();
    nes::Hud bottom;
    bottom.name = "Bar";
    bottom.where = 1;
    bottom.rows = 2;
    nes::HudElem gems;
    gems.kind = 3;
    gems.name = "Bottom gems";
    gems.w = 4;
    bottom.parts = {gems};
    in.doc.huds.push_back(bottom);
    in.option("MAPPER", 4);
    const nes::GameFiles both = in.make();
    EXPECT_TRUE(has(both.gameInc, "HUD_FIELDS = 8\n"));
    EXPECT_FALSE(has(both.gameData, "; Bottom gems"));
    EXPECT_TRUE(hasNote(both, "HUD fields: at most 8 in a game (field \"Bottom gems\" left out)."));

    in.doc.huds[0].parts.resize(1);
    in.doc.huds[0].parts[0].name = "Lives\r\nlda #3";
    EXPECT_TRUE(has(in.make().gameData, "  ; Lives  lda #3\n")) << "a part's name never becomes a line of code";
}

// A field of a name the engine doesn't know shows a module's byte: the first such field hud_var + 0,
// the next hud_var + 1, in field order across the top and the bottom HUD (the field count before
// them doesn't matter), each byte named in game_data.inc by the field's name as a symbol of its own.
TEST(GameDataHuds, ModuleFieldsTakeHudVarBytesInOrderAndAreNamed) {
    GameInput in = bare();
    in.option("MAPPER", 4);
    nes::Hud top, bottom;
    bottom.where = 1;
    bottom.rows = 2;
    const struct {
        nes::Hud* hud;
        const char* name;
        int source;           // in the field table
        const char* symbol;   // its line in game_data.inc; empty: none
    } cases[] = {
        {&top, "Score", 0, ""},
        {&top, "Ammo", 5, "hud_var_ammo = hud_var + 0   ; HUD field \"Ammo\"\n"},
        {&top, "Lives", 3, ""},
        {&top, "ammo!", 6, "hud_var_ammo_2 = hud_var + 1   ; HUD field \"ammo!\"\n"},
        {&top, "", 7, "hud_var_field = hud_var + 2   ; HUD field \"\"\n"},
        {&top, "2nd Key", 8, "hud_var_2nd_key = hud_var + 3   ; HUD field \"2nd Key\"\n"},
        {&bottom, "Keys\r\nlda #3", 9, "hud_var_keys_lda_3 = hud_var + 4   ; HUD field \"Keys  lda #3\"\n"},
    };
    for (const auto& c : cases) {
        nes::HudElem p;
        p.kind = 2;
        p.name = c.name;
        p.digits = 2;
        c.hud->parts.push_back(p);
    }
    in.doc.huds = {top, bottom};
    const nes::GameFiles f = in.make();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string comment = std::string(c.name) == "Keys\r\nlda #3" ? "Keys  lda #3" : c.name;
        EXPECT_TRUE(has(f.gameData, ", " + std::to_string(c.source) + ", 1  ; " + comment + "\n")) << f.gameData;
        if (*c.symbol) EXPECT_TRUE(has(f.gameInc, c.symbol)) << f.gameInc;
    }
    EXPECT_FALSE(has(f.gameInc, "hud_var_score")) << "the engine's own values have no module byte";
    in.doc.huds.clear();
    EXPECT_FALSE(has(in.make().gameInc, "hud_var_")) << "no module bytes, no symbols";
}

// HUD sprites: a Meter with only a full tile and a Number, in 8x8 and 8x16 sprite mode.
TEST(GameDataHuds, HudSpriteSlotsFromTheTop) {
    for (int tall : {0, 1}) {
        GameInput in = fixtures::smoothGame(1);
        in.build.tall = static_cast<uint8_t>(tall);
        in.build.bank = 1;
        in.doc.chr.composite[7].pixels[8] = 3;  // its line 1 (row 0's sprites start there)
        nes::Hud h;
        nes::HudElem meter;
        meter.kind = 3;
        meter.name = "Power";
        meter.w = 2;
        meter.full = meter.empty = 7;
        nes::HudElem number;
        number.kind = 2;
        number.name = "Score";
        number.digits = 2;
        number.y = 1;
        h.parts = {meter, number};
        in.doc.huds = {h};
        const nes::GameFiles f = in.make();
        const size_t table = 4096;
        if (!tall) {
            EXPECT_EQ(f.chr[table + 254 * 16], 0x80) << "the first single tile in slot 254, its line 1 on its first";
            EXPECT_EQ(f.chr[table + 254 * 16 + 1], 0);
            EXPECT_TRUE(has(f.gameData, "  .byte 1, 2, $FE, $FF, $FE, 5, 1  ; Power\n"));
            EXPECT_TRUE(has(f.gameData, "  .word $0002\n  .byte 0, 2, $F4, $FF, $FF, 0, 1  ; Score\n")) << "digits in 244-253";
            EXPECT_TRUE(has(f.gameData, "hud_spr_y:\n  .byte 0\n  .byte 0\n  .byte 7\n  .byte 7\n"));
        } else {
            EXPECT_EQ(f.chr[table + 252 * 16], 0x80) << "8x16: slot 252";
            EXPECT_EQ(f.chr[table + 253 * 16], 0) << "its lower half cleared";
            EXPECT_TRUE(has(f.gameData, "  .byte 1, 2, $FD, $FF, $FD, 5, 1  ; Power\n")) << "the sprite bank's low bit in bit 0";
            EXPECT_TRUE(has(f.gameData, "  .byte 0, 2, $E9, $FF, $FF, 0, 1  ; Score\n"));
        }
        EXPECT_TRUE(has(f.gameInc, "HUD_SPR_COUNT = 4 "));
        EXPECT_TRUE(has(f.gameInc, "HUD_SPR_TURNS = 0 ")) << "no line holds more than 8";
        EXPECT_TRUE(has(f.gameInc, "HUD_ROWS = 0 "));
    }
}

TEST(GameDataHuds, HudSpriteLimits) {
    GameInput in = fixtures::smoothGame(1);
    nes::Hud h;
    for (int i = 0; i < 3; ++i) {
        nes::HudElem n;
        n.kind = 2;
        n.name = "Score";
        h.parts.push_back(n);
    }
    for (int i = 0; i < 2; ++i) {
        nes::HudElem m;
        m.kind = 3;
        m.name = "Bar" + std::to_string(i);
        m.w = 10;
        m.full = 1 + i;
        h.parts.push_back(m);
    }
    in.doc.huds = {h};
    nes::GameFiles f = in.make();
    EXPECT_TRUE(hasNote(f, "HUD sprites: at most 32 (field \"Bar1\" left out)."));
    EXPECT_TRUE(has(f.gameInc, "HUD_SPR_COUNT = 25 "));
    EXPECT_TRUE(hasNote(f, "HUD sprites: 25 on line 1 (HUD row 0: the NES shows 8 on a line, so they take turns, each one "
                           "flickering, and no object shows on that line)."));
    EXPECT_TRUE(has(f.gameInc, "HUD_SPR_TURNS = 1 "));

    in.build.tiles.resize(250);  // the digit block would need slots 245-254
    f = in.make();
    EXPECT_TRUE(hasNote(f, "HUD sprites: the sprite bank has no room for the HUD's tiles (field \"Score\" left out)."));
}

// A field's value goes by words inside its name, and the notes say which value each field shows.
// A field of a name the engine doesn't know takes the module's next byte in the HUD's order of
// fields, in every HUD mode: one the build leaves out keeps its byte and its name, so the next
// one's never shifts and a module that writes it still builds.
TEST(GameDataHuds, FieldsShowTheirValueByTheirNamesAndKeepTheirBytes) {
    const auto field = [](int kind, const char* name, int cells) {
        nes::HudElem p;
        p.kind = kind;
        p.name = name;
        p.digits = cells;
        p.w = cells;
        p.full = 1;
        return p;
    };
    // HUD sprites: "Power" doesn't fit the 32 sprites, "Ammo" after it does.
    {
        GameInput in = fixtures::smoothGame(1);
        nes::Hud h;
        h.parts = {field(2, "Points", 10), field(2, "1UP", 10), field(2, "Gems", 5), field(3, "Power", 10),
                   field(3, "Ammo", 4)};
        in.doc.huds = {h};
        const nes::GameFiles f = in.make();
        EXPECT_TRUE(hasNote(f, "HUD sprites: at most 32 (field \"Power\" left out)."));
        EXPECT_TRUE(has(f.gameInc, "hud_var_power = hud_var + 0 ")) << f.gameInc;
        EXPECT_TRUE(has(f.gameInc, "hud_var_ammo = hud_var + 1 ")) << f.gameInc;
        EXPECT_TRUE(hasNote(f, "HUD fields: \"Points\" shows the score, \"1UP\" the lives, \"Gems\" the coin count and "
                               "\"Ammo\" hud_var_ammo (hud_var + 1, a module's byte)."));
    }
    // In the nametable: a ninth field is left out, and keeps its byte all the same.
    {
        GameInput in = bare();
        nes::Hud h;
        h.rows = 4;
        const char* names[] = {"Best", "Hearts", "Rings", "Timer", "Keys", "HP", "Coins", "Lives", "Bombs"};
        for (int i = 0; i < 9; ++i) {
            h.parts.push_back(field(2, names[i], 2));
            h.parts.back().x = (i % 4) * 8;
            h.parts.back().y = 1 + i / 4;
        }
        in.doc.huds = {h};
        const nes::GameFiles f = in.make();
        EXPECT_TRUE(hasNote(f, "HUD fields: at most 8 in a game (field \"Bombs\" left out)."));
        EXPECT_TRUE(has(f.gameInc, "hud_var_keys = hud_var + 0 ")) << f.gameInc;
        EXPECT_TRUE(has(f.gameInc, "hud_var_bombs = hud_var + 1 ")) << f.gameInc;
        EXPECT_TRUE(hasNote(f, "HUD fields: \"Best\" shows the high score, \"Hearts\" the health, \"Rings\" the coin "
                               "count, \"Timer\" the time, \"Keys\" hud_var_keys (hud_var + 0, a module's byte), \"HP\" "
                               "the health, \"Coins\" the coin count and \"Lives\" the lives."));
    }
    // One field: said the way a single one reads.
    {
        GameInput in = bare();
        nes::Hud h;
        h.parts = {field(2, "Gems", 3)};
        h.parts[0].y = 1;
        in.doc.huds = {h};
        EXPECT_TRUE(hasNote(in.make(), "HUD field \"Gems\" shows the coin count."));
    }
}

// Parts in the screen's first or last tile row are outside the picture most TVs and the emulator
// show: the build names them, top HUD and bottom HUD, and leaves boxes and parts a row in alone.
TEST(GameDataHuds, PartsInThePicturesHiddenEdgesAreNoted) {
    const std::string hidden = ", the picture's top 8 lines, which most TVs and the emulator's usual picture (lines 8-231) don't show: ";
    const struct {
        int where, rows;
        std::vector<nes::HudElem> parts;
        std::string note;  // empty: none
    } cases[] = {
        {0, 2, {testhud::part(2, 4, 0)}, "HUD \"HUD\": Number \"Score\" is in the screen's row 0" + hidden + "move it down a row."},
        {0, 2, {testhud::part(1, 1, 0), testhud::part(3, 8, 0), testhud::part(4, 30, 0), testhud::part(2, 4, 1)},
         "HUD \"HUD\": Text \"SCORE\", Meter \"Score\" and Tile \"Score\" are in the screen's row 0" + hidden +
             "move them down a row."},
        {0, 2, {testhud::part(0, 0, 0), testhud::part(2, 4, 1)}, ""},
        {1, 2, {testhud::part(2, 4, 1)},
         "HUD \"HUD\": Number \"Score\" is in the screen's row 29, the picture's bottom 8 lines, which most TVs and the "
         "emulator's usual picture (lines 8-231) don't show: move it up a row."},
        {1, 2, {testhud::part(2, 4, 0)}, ""},
    };
    // A HUD drawn with sprites shows its fields alone: they are named, and nothing else. A status
    // bar is written below the picture's top lines, its split under it: its row 0 shows, and the
    // HUD window says no more than the build.
    {
        GameInput in = fixtures::smoothGame(1);
        nes::Hud h;
        h.parts = {testhud::part(1, 1, 0), testhud::part(2, 8, 0)};
        h.parts[0].text = "SCORE";
        h.parts[1].name = "Score";
        in.doc.huds = {h};
        EXPECT_TRUE(hasNote(in.make(), "HUD \"HUD\": Number \"Score\" is in the screen's row 0" + hidden + "move it down a row."));
        EXPECT_EQ(nes::gameHudMode(in.doc, &in.type), nes::kHudSprites);
        in.option("SMOOTH_HUD", 2);
        EXPECT_EQ(nes::gameHudMode(in.doc, &in.type), nes::kHudStatusBar);
        for (const std::string& n : in.make().notes) EXPECT_EQ(n.find("row 0"), std::string::npos) << n;
        EXPECT_EQ(nes::hudHiddenEdgeParts(h, nes::kHudStatusBar), "");
        EXPECT_NE(nes::hudHiddenEdgeParts(h, nes::kHudInPlace), "");
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        GameInput in = bare();
        in.option("MAPPER", 4);
        nes::Hud h;
        h.where = c.where;
        h.rows = c.rows;
        h.parts = c.parts;
        for (nes::HudElem& p : h.parts) {
            p.name = "Score";
            p.text = "SCORE";
        }
        in.doc.huds = {h};
        const nes::GameFiles f = in.make();
        std::string noted;
        for (const std::string& n : f.notes)
            if (n.find("the picture's") != std::string::npos) noted += n;
        EXPECT_EQ(noted, c.note);
    }
}

// HUD row 0's sprites start on line 1 and so end on line 8, row 1's first: the note counts every
// sprite on the busiest line and names the rows they stand on. 5 sprites on row 0 and 4 on row 1
// are 9 on line 8; 17 and 11 are 28 there, though row 0 alone holds 17; 4 on row 2 share no line
// with row 0's; 8x16 sprites of rows 0, 1 and 2 meet on line 16.
TEST(GameDataHuds, HudSpriteTurnsCountEveryLine) {
    const struct {
        int tall;
        std::vector<std::array<int, 2>> rowAndDigits;
        std::string note;  // empty: none, and no turns
    } cases[] = {
        {0, {{0, 5}, {1, 4}}, "HUD sprites: 9 on line 8 (HUD rows 0 and 1: "},
        {0, {{0, 5}, {2, 4}}, ""},
        {0, {{0, 10}, {0, 7}, {1, 10}, {1, 1}}, "HUD sprites: 28 on line 8 (HUD rows 0 and 1: "},
        {0, {{0, 10}}, "HUD sprites: 10 on line 1 (HUD row 0: "},
        {1, {{0, 3}, {1, 3}, {2, 3}}, "HUD sprites: 9 on line 16 (HUD rows 0, 1 and 2: "},
    };
    for (const auto& c : cases) {
        GameInput in = fixtures::smoothGame(1);
        in.build.tall = static_cast<uint8_t>(c.tall);
        in.build.bank = 1;
        nes::Hud h;
        int x = 0;
        for (const auto& [row, digits] : c.rowAndDigits) {
            nes::HudElem n = testhud::part(2, x, row);
            n.name = "Score";
            n.digits = digits;
            h.parts.push_back(n);
            x += digits;
        }
        in.doc.huds = {h};
        const nes::GameFiles f = in.make();
        SCOPED_TRACE(c.note);
        EXPECT_TRUE(has(f.gameInc, c.note.empty() ? "HUD_SPR_TURNS = 0 " : "HUD_SPR_TURNS = 1 "));
        std::string noted;
        for (const std::string& n : f.notes)
            if (n.rfind("HUD sprites: ", 0) == 0) noted += n;
        if (c.note.empty()) EXPECT_EQ(noted, "");
        else EXPECT_EQ(noted, c.note + "the NES shows 8 on a line, so they take turns, each one flickering, and no object shows on that line).");
    }
}

// A Number narrower than the widest value its source reaches is noted (a module's own value is
// the module's to bound); one wide enough, or wider, shows the whole value in its cells.
TEST(GameDataHuds, NumbersNarrowerThanTheirValueAreNoted) {
    struct Case {
        std::string name;
        int digits, playerHealth;
        std::string note;  // empty: none
    };
    const std::vector<Case> cases = {
        {"Score", 4, 6, "HUD number \"Score\" has 4 digits, but the score can reach 65535: the game shows only its last 4 (give the field 5 digits)."},
        {"Score", 5, 6, ""},
        {"Score", 6, 6, ""},
        {"Hi Score", 1, 6, "HUD number \"Hi Score\" has 1 digit, but the high score can reach 65535: the game shows only its last 1 (give the field 5 digits)."},
        {"Time", 2, 6, "HUD number \"Time\" has 2 digits, but the time can reach 300: the game shows only its last 2 (give the field 3 digits)."},
        {"Time", 3, 6, ""},
        {"Coins", 2, 6, "HUD number \"Coins\" has 2 digits, but the coin count can reach 255: the game shows only its last 2 (give the field 3 digits)."},
        {"Health", 1, 12, "HUD number \"Health\" has 1 digit, but health can reach 12: the game shows only its last 1 (give the field 2 digits)."},
        {"Health", 1, 9, ""},
        {"Lives", 1, 6, ""},
        {"Keys", 1, 6, ""},
    };
    for (const Case& c : cases) {
        GameInput in = fixtures::nromLevel();
        in.doc.gameObjects[0].health = c.playerHealth;
        nes::HudElem n = testhud::part(2, 8, 1);
        n.name = c.name;
        n.digits = c.digits;
        in.doc.huds[0].parts = {n};
        const nes::GameFiles f = in.make();
        std::string noted;
        for (const std::string& note : f.notes)
            if (note.rfind("HUD number ", 0) == 0) noted += note;
        EXPECT_EQ(noted, c.note) << c.name << " " << c.digits;
        const std::string length = "  .byte 0, " + std::to_string(c.digits) + ", $30, $FF, $20, ";
        EXPECT_TRUE(has(f.gameData, length)) << c.name << " " << c.digits << ": every cell is the field's";
    }
}

// Digits the font hasn't drawn yet leave the numbers blank: the note names the tiles and the way
// out, before the HUD's other notes (the status line shows the first); with the Text Font in
// another bank it says to set it; drawn digits, or a HUD without numbers, give none.
TEST(GameDataHuds, BlankDigitsAreNotedWithTheWayOut) {
    const std::string way = "write the font with View > Text Font > \"Write font into CHR\"";
    const auto noteOf = [](const nes::GameFiles& f) {
        for (const std::string& n : f.notes)
            if (n.find("the numbers' digit") != std::string::npos) return n;
        return std::string();
    };
    GameInput in = fixtures::nromLevel();
    in.doc.huds[0].parts.resize(2);  // SCORE and the Score: nothing solid, so the sprite-0 note too
    nes::GameFiles f = in.make();
    EXPECT_EQ(noteOf(f), "HUD \"Status\": the numbers' digits 0-9 (the Text Font's tiles $30-$39 of bank 0) are blank, so the game "
                         "shows nothing there: " + way + ", or draw the digits.");
    ASSERT_FALSE(f.notes.empty());
    const auto font = std::find(f.notes.begin(), f.notes.end(), noteOf(f));
    const auto split = std::find(f.notes.begin(), f.notes.end(), "HUD \"Status\" has no solid pixel right of its left 8 pixels to split on (sprite 0 hit): it scrolls with the level.");
    EXPECT_NE(split, f.notes.end());
    EXPECT_LT(font, split);

    for (int d = 0; d < 10; ++d)
        if (d != 4 && d != 7) in.doc.chr.composite[static_cast<size_t>(0x30 + d)].pixels[d] = 1;
    EXPECT_EQ(noteOf(in.make()), "HUD \"Status\": the numbers' digits 4, 7 (the Text Font's tiles $30-$39 of bank 0) are blank, so the game "
                                 "shows nothing there: " + way + ", or draw the digits.");
    in.doc.chr.composite[0x34].pixels[0] = 2;
    in.doc.textMap.bank = 1;
    EXPECT_EQ(noteOf(in.make()), "HUD \"Status\": the numbers' digit 7 (the Text Font's tiles $30-$39 of bank 0) is blank, so the game "
                                 "shows nothing there: " + way + " (with its Bank set to 0), or draw the digits.");
    in.doc.chr.composite[0x37].pixels[0] = 3;
    EXPECT_EQ(noteOf(in.make()), "");
    in.doc.chr.composite[0x37].pixels[0] = 0;
    in.doc.huds[0].parts.erase(in.doc.huds[0].parts.begin() + 1);  // the Score: no Number left
    EXPECT_EQ(noteOf(in.make()), "");
}

TEST(GameDataHuds, SmoothModesWithoutAHud) {
    GameInput in = fixtures::smoothGame(2);
    in.option("MAPPER", 0);
    nes::GameFiles f = in.make();
    EXPECT_TRUE(hasNote(f, "The status bar HUD with smooth up / down scrolling needs the MMC3 cartridge: the HUD is left out."));
    EXPECT_TRUE(has(f.gameData, "hud_tiles:\nhud_attr:\n"));
    in.doc.huds.clear();
    EXPECT_TRUE(otherNotes(in.make()).empty());

    // Split bands can't cut a world that scrolls up and down: left out, with a note.
    in.option("MAPPER", 4);
    in.doc.scrollSplits.push_back({});
    in.doc.scrollSplits.back().scanline = 120;
    f = in.make();
    EXPECT_TRUE(hasNote(f, "Smooth up / down scrolling: the Scroll Preview's split bands are left out (the world scrolls up and down whole)."));
    EXPECT_TRUE(has(f.gameInc, "SPLIT_COUNT = 0\n"));
}

// --- Scroll split tables

struct SplitCase {
    const char* what;
    std::vector<std::vector<float>> splits;  // scanline, mode, speed, x, y
    int bottomRows;
    std::vector<std::string> tables;  // split_line, band_speed, band_waves rows
    std::string note;
};

TEST(GameDataSplits, Bands) {
    const std::vector<SplitCase> cases = {
        {"inside the top HUD", {{20, 0, 1, 0, 0}}, 0, {"  .byte 0\n", "  .byte 16\n", "  .byte 0\n"},
         "A split at line 20 is inside the top HUD: left out."},
        {"wavy lines are even", {{101, 3, 1, 0, 0}, {131, 0, 1, 0, 0}}, 0, {"  .byte 0, 100, 130\n", "  .byte 16, 16, 16\n", "  .byte 0, 15, 0\n"}, ""},
        {"wavy last band", {{238, 3, 1, 0, 0}}, 0, {"  .byte 0, 238\n", "  .byte 16, 16\n", "  .byte 0, 1\n"}, ""},
        {"a wavy band past the frame's budget", {{120, 3, 1, 0, 0}}, 0, {"  .byte 0, 120\n", "  .byte 16, 16\n", "  .byte 0, 60\n"},
         "Wavy split bands: 120 lines take about 9000 CPU cycles of every frame (a scroll step each 2 lines). Above 60 lines a "
         "screen with 8 objects and a busy song runs late: make the wavy bands shorter, or keep fewer objects on their screens."},
        {"same line: the earlier", {{80, 0, 0.25f, 0, 0}, {80, 2, 3, 0, 0}}, 0, {"  .byte 0, 80\n", "  .byte 16, 4\n", "  .byte 0, 0\n"}, ""},
        {"speed 3 is 32", {{90, 2, 3, 0, 0}}, 0, {"  .byte 0, 90\n", "  .byte 16, 32\n", "  .byte 0, 0\n"}, ""},
        {"six and a bottom HUD",
         {{40, 0, 1, 0, 0}, {60, 0, 1, 0, 0}, {80, 0, 1, 0, 0}, {100, 0, 1, 0, 0}, {120, 0, 1, 0, 0}, {140, 0, 1, 0, 0}},
         2,
         {"  .byte 0, 40, 60, 80, 100, 120, 140\n", "  .byte 16, 16, 16, 16, 16, 16, 16\n", "  .byte 0, 0, 0, 0, 0, 0, 0\n"},
         "At most 6 splits in the game: the rest are left out."},
        {"at or under the bottom HUD", {{224, 0, 1, 0, 0}, {150, 1, 1, 0, 0}}, 2,
         {"  .byte 0, 150, 224\n", "  .byte 16, 16, 16\n", "  .byte 0, 0, 0\n"}, ""},
        {"Y scroll", {{150, 2, 1, 0, 12}}, 0, {"  .byte 0, 150\n", "  .byte 16, 16\n", "  .byte 0, 0\n"},
         "Split at line 150: the game changes only the X scroll mid-screen (its Y is left out)."},
    };
    for (const SplitCase& c : cases) {
        GameInput in = bare();
        in.option("MAPPER", 4);
        nes::Hud top;
        top.rows = 2;  // splits at line 24 or above lie inside it
        in.doc.huds = {top};
        if (c.bottomRows) {
            nes::Hud bottom;
            bottom.where = 1;
            bottom.rows = c.bottomRows;
            in.doc.huds.push_back(bottom);
        }
        for (const auto& s : c.splits) {
            nes::DocState::ScrollSplit split;
            split.scanline = static_cast<int>(s[0]);
            split.mode = static_cast<int>(s[1]);
            split.speed = s[2];
            split.scrollX = s[3];
            split.scrollY = s[4];
            in.doc.scrollSplits.push_back(split);
        }
        const nes::GameFiles f = in.make();
        EXPECT_TRUE(has(f.gameData, "(0 fixed, 1 main, 2 parallax, 3 wavy), speed / 16, x\n" + c.tables[0])) << c.what << "\n" << f.gameData;
        EXPECT_TRUE(has(f.gameData, "band_speed:\n" + c.tables[1])) << c.what;
        EXPECT_TRUE(has(f.gameData, "band_waves:\n" + c.tables[2])) << c.what;
        if (!c.note.empty()) EXPECT_TRUE(hasNote(f, c.note)) << c.what << "\n" << allNotes(f);
        const bool longWave = !c.note.empty() && c.note.rfind("Wavy split bands", 0) == 0;
        EXPECT_EQ(allNotes(f).find("Wavy split bands") != std::string::npos, longWave) << c.what;
        const long bands = std::count(c.tables[0].begin(), c.tables[0].end(), ',');
        EXPECT_TRUE(has(f.gameInc, "SPLIT_COUNT = " + std::to_string(bands) + "\n")) << c.what;
    }
}

// Beside a wavy band the frame budget holds a crowd of 38 sprites: a level's 8 biggest objects
// (its slots; a 9th doesn't count) and the player. A bigger one is noted with the level and its
// count, where a wavy band is played: not without one, nor on NROM.
TEST(GameDataSplits, BigCrowdBesideAWavyBand) {
    struct Case {
        const char* what;
        int wide, small;  // 24x16 and 16x16 enemies placed on the level
        bool wavy;
        int mapper;
        int noted;  // the sprites the note counts (0: no note)
    };
    const Case cases[] = {
        {"38: the budget's crowd", 0, 8, true, 4, 0},
        {"40", 1, 7, true, 4, 40},
        {"46", 4, 4, true, 4, 46},
        {"9 wide: 8 count", 9, 0, true, 4, 54},
        {"46 without a wavy band", 4, 4, false, 4, 0},
        {"46 on NROM", 4, 4, true, 0, 0},
    };
    const auto filled = [](const char* name, int w, int h) {
        nes::Sprite s = nes::Sprite::make(name, w, h);
        for (uint8_t& p : s.frames[0].pixels[0]) p = 1;
        s.originX = w / 2;
        s.originY = h;
        return s;
    };
    for (const Case& c : cases) {
        GameInput in = fixtures::baseGame();
        in.doc.huds.clear();
        in.option("MAPPER", c.mapper);
        fixtures::setMap(in, 2, 1);
        nes::DocState& d = in.doc;
        d.sprites = {filled("HeroSpr", 16, 24), filled("WideSpr", 24, 16), filled("SmallSpr", 16, 16)};
        nes::GameObject wide = d.gameObjects[1], small = d.gameObjects[1];
        wide.name = "Wide", small.name = "Small";
        d.gameObjects = {d.gameObjects[0], wide, small};
        const char* sprites[3] = {"HeroSpr", "WideSpr", "SmallSpr"};
        for (int g = 0; g < 3; ++g) {
            d.gameObjects[static_cast<size_t>(g)].actions.resize(1);
            d.gameObjects[static_cast<size_t>(g)].actions[0].dirs.resize(1);
            d.gameObjects[static_cast<size_t>(g)].actions[0].dirs[0].sprite = sprites[g];
            d.ntObjTypes[static_cast<size_t>(g)].gameObject = g;
        }
        fixtures::place(fixtures::mapScreen(in, 0), 0, 32, 200);
        for (int k = 0; k < c.wide + c.small; ++k) fixtures::place(fixtures::mapScreen(in, k % 2), k < c.wide ? 1 : 2, 40 + k * 20, 200);
        nes::DocState::ScrollSplit parallax{40, 0, 0, 2, 0.5f}, main{96, 0, 0, 1, 1.0f}, wavy{180, 0, 0, 3, 0.5f};
        d.scrollSplits = {parallax, main};
        if (c.wavy) d.scrollSplits.push_back(wavy);
        fixtures::syncLive(in);
        in.build = nes::buildMetasprites(d.sprites, nes::SpriteHwSettings());
        in.build.bank = 1;
        const nes::GameFiles f = in.make();
        ASSERT_EQ(f.error, "") << c.what;
        const std::string note = "Big objects beside a wavy split band: level 0's 8 biggest objects and the player are drawn with " +
                                 std::to_string(c.noted) +
                                 " sprites, each one about 80 CPU cycles of a busy frame. Beside a wavy band a frame holds 38 (8 objects "
                                 "up to 16x16 and a 16x24 player): with more on the screen and a busy song it can run late. Use smaller "
                                 "objects in that level, or no wavy band.";
        if (c.noted) EXPECT_TRUE(hasNote(f, note)) << c.what << "\n" << allNotes(f);
        EXPECT_EQ(allNotes(f).find("Big objects") != std::string::npos, c.noted > 0) << c.what << "\n" << allNotes(f);
    }
}

TEST(GameDataSplits, CartridgeAndLayoutLimits) {
    GameInput in = bare();
    nes::DocState::ScrollSplit split;
    split.scanline = 100;
    in.doc.scrollSplits = {split};
    in.doc.topBandSpeed = 0.5f;
    nes::GameFiles f = in.make();
    EXPECT_TRUE(hasNote(f, "The scroll splits play with the MMC3 cartridge only (Game Options)."));
    EXPECT_TRUE(has(f.gameInc, "SPLIT_COUNT = 0\nTOP_SPEED = 8\n"));
    in.type.dataKind = 1;
    in.option("MAPPER", 4);
    f = in.make();
    EXPECT_TRUE(otherNotes(f).empty()) << allNotes(f) << "world layout: no splits, no notes";
    EXPECT_TRUE(has(f.gameInc, "SPLIT_COUNT = 0\n"));

    in.type.dataKind = 0;
    in.build.tall = 1;
    in.build.bank = 1;
    f = in.make();
    EXPECT_TRUE(hasNote(f, "8x16 sprites confuse the MMC3's line counter: the splits may jump. Use 8x8 sprites with splits."));
    EXPECT_TRUE(has(f.gameInc, "SPLIT_COUNT = 1\n"));

    GameInput bar = fixtures::smoothGame(2);
    bar.doc.scrollSplits = {split};
    f = bar.make();
    EXPECT_TRUE(hasNote(f, "The status bar HUD uses the MMC3's IRQ: the splits are left out."));
    EXPECT_TRUE(has(f.gameInc, "SPLIT_COUNT = 0\n"));
}

// --- Game files

nes::ScreenItem entry(const std::string& name, int role, int bank = 0) {
    nes::ScreenItem item;
    item.name = name;
    item.role = role;
    item.bgBank = bank;
    return item;
}

TEST(GameFiles, LevelsFromAnotherEntryLeaveTheDocumentAlone) {
    GameInput in = bare();
    in.doc.nametable.tiles[0] = 0x11;  // the current entry: a title screen
    in.doc.screenItems = {entry("Title", 1), entry("World 1", 0)};
    in.doc.screenItems[1].nametable.tiles[0] = 0x22;
    in.doc.curScreenItem = 0;
    const nes::DocState before = in.doc;
    nes::GameFiles f = in.make();
    EXPECT_EQ(in.doc.curScreenItem, before.curScreenItem);
    EXPECT_TRUE(has(f.gameData, "screen_data_0:\n  .byte $22,"));
    EXPECT_TRUE(has(f.gameData, "title_data:  ; \"Title\" (Title screen)\n  .byte $11,"));
    EXPECT_TRUE(has(f.gameInc, "HAS_TITLE = 1\nTITLE_PAL = 0\n"));
    EXPECT_TRUE(otherNotes(f).empty()) << allNotes(f);

    in.doc.screenItems[1].role = 4;
    f = in.make();
    EXPECT_TRUE(hasNote(f, "No Screens entry is a Level: \"Title\" is used for the levels."));
    EXPECT_TRUE(has(f.gameData, "screen_data_0:\n  .byte $11,"));
    EXPECT_TRUE(has(f.gameData, "title_data:  ; \"Title\" (Title screen)\n  .byte $11,"));
}

// Every new Screens entry is a Level and the selected one is built: with more than one, the build
// says which it took and how large it is, so a screen selected only to look at it is not built
// silently in place of the level.
TEST(GameFiles, WhichOfSeveralLevelEntriesIsBuiltIsNoted) {
    GameInput in = bare();
    in.doc.screenItems = {entry("Level 1", 0), entry("Screen 1", 0), entry("Title", 1)};
    in.doc.screenItems[0].mapWidth = 3;
    in.doc.screenItems[0].screens.resize(3);
    in.doc.curScreenItem = 1;
    nes::GameFiles f = in.make();
    EXPECT_TRUE(hasNote(f, "Built the levels of \"Screen 1\" (1x1 screens), the selected one of 2 Level entries in Screens: "
                           "select the one to build there first."))
        << allNotes(f);
    // The title selected: the first Level entry is built, and named.
    in.doc.curScreenItem = 2;
    f = in.make();
    EXPECT_TRUE(hasNote(f, "Built the levels of \"Level 1\" (3x1 screens), the selected one of 2 Level entries in Screens: "
                           "select the one to build there first."))
        << allNotes(f);
    // One Level entry leaves nothing to choose.
    in.doc.screenItems[1].role = 2;
    f = in.make();
    EXPECT_TRUE(otherNotes(f).empty()) << allNotes(f);
}

TEST(GameFiles, RoleScreenBanksSongsAndNames) {
    GameInput in = bare();
    in.doc.chr.banks = 3;
    in.doc.chr.composite.resize(3 * 256);
    in.doc.screenItems = {entry("Levels", 0), entry("Logo\r\nlda #2", 1, 2)};
    in.doc.soundDefs = {{"Over theme", 1, 9, ""}, {"Fanfare", 1, 300, ""}, {"Title Theme", 1, 4, ""}};
    in.doc.gameStates = {{"Game Over", 0}, {"Ending", 1}, {"Title", 2}};
    in.doc.screenItems[1].nametable.soundIndex = 2;
    nes::GameFiles f = in.make();
    EXPECT_TRUE(has(f.gameInc, "TITLE_SONG = $04\nTITLE_CHR = 8\nHAS_TITLE = 1\nTITLE_PAL = 0\n"));
    EXPECT_TRUE(has(f.gameInc, "GAMEOVER_SONG = $09\nHAS_GAMEOVER = 0\nGAMEOVER_PAL = 0\n"));
    EXPECT_TRUE(has(f.gameInc, "ENDING_SONG = $FE\nHAS_ENDING = 0\n"));
    EXPECT_TRUE(hasNote(f, "\"Logo\r\nlda #2\" uses CHR bank 2 but the levels use bank 0: the game has only the levels' tiles (one 8 KB set)."));
    EXPECT_TRUE(has(f.gameData, "title_data:  ; \"Logo  lda #2\" (Title screen)\n"));
    EXPECT_EQ(f.dataBytes, 1024 + 0 + 2 + 288 + 1024);
    in.option("MAPPER", 4);
    f = in.make();
    EXPECT_FALSE(noteStarting(f, "\"Logo"));
    EXPECT_TRUE(has(f.gameData, ".segment \"BANK14\"\ntitle_data:"));
}

// A lost game without a Game Over screen, and a won one without an Ending screen, show nothing of
// it: the build says what follows instead (the won game in each layout's words), and says nothing
// once there is one.
TEST(GameFiles, AGameWithoutItsGameOverOrEndingScreenIsNoted) {
    const std::string over = "No Game Over screen (Screens: In the Game > Game Over screen): losing the last life ";
    const std::string end = "No Ending screen (Screens: In the Game > Ending screen): ";
    const std::string newGame = "starts a new game at once, with score 0.", toTitle = "goes straight back to the title screen.";
    const struct {
        int layout;  // 0 levels, 1 top-down, 2 smooth up / down
        std::vector<int> roles;
        std::string notes;  // the two, one after the other; empty: none
    } cases[] = {
        {0, {0}, over + newGame + end + "finishing the last level " + newGame},
        {0, {0, 1}, over + toTitle + end + "finishing the last level " + toTitle},
        {0, {0, 2}, end + "finishing the last level " + newGame},
        {0, {0, 3}, over + newGame},
        {0, {0, 1, 3}, over + toTitle},
        {0, {0, 2, 3}, ""},
        {1, {0, 2}, end + "collecting the last Pickup " + newGame},
        {2, {0, 1, 2}, end + "reaching the world's right end " + toTitle},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.notes);
        GameInput in = c.layout == 2 ? fixtures::smoothGame(0) : bare();
        if (c.layout == 1) in.type.dataKind = 1;
        in.doc.screenItems.clear();
        for (int role : c.roles) in.doc.screenItems.push_back(entry("Entry " + std::to_string(role), role));
        in.doc.curScreenItem = 0;
        const nes::GameFiles f = in.make();
        ASSERT_EQ(f.error, "");
        std::string noted;
        for (const std::string& n : f.notes)
            if (n.rfind("No Ending", 0) == 0 || n.rfind("No Game Over", 0) == 0) noted += n;
        EXPECT_EQ(noted, c.notes);
    }
}

TEST(GameFiles, ChrAnimations) {
    GameInput in = bare();
    auto anim = [](const std::string& name, int size, int start, std::vector<int> pages, std::vector<int> durations) {
        nes::ChrAnim a;
        a.name = name;
        a.regionSize = size;
        a.regionStart = start;
        a.pages = std::move(pages);
        a.durations = std::move(durations);
        return a;
    };
    nes::ChrAnim copy = anim("Copy", 256, 0, {1}, {});
    copy.kind = 1;
    in.doc.chrAnims = {anim("Small", 64, 0, {1}, {}),   copy,  anim("Empty", 256, 0, {}, {}),
                       anim("A", 256, 0, {0, 1, 90}, {10}), anim("B", 128, 0, {1}, {0}), anim("C", 128, 128, {2}, {999}),
                       anim("D", 256, 0, {1}, {}),          anim("E", 256, 0, {1}, {})};
    nes::GameFiles f = in.make();
    EXPECT_TRUE(has(f.gameData, "  .byte 3, 3\n  .word chr_anim0\n  .byte 1, 1\n  .word chr_anim1\n  .byte 2, 1\n  .word chr_anim2\n"
                                "  .byte 3, 1\n  .word chr_anim3\nchr_anim0:\n  .byte 0, 10\n  .byte 4, 8\n  .byte 255, 8\n"
                                "chr_anim1:\n  .byte 2, 1\nchr_anim2:\n  .byte 4, 255\nchr_anim3:\n"));
    EXPECT_TRUE(has(f.gameInc, "CHR_ANIM_COUNT = 4\n"));
    EXPECT_TRUE(otherNotes(f).empty()) << allNotes(f) << "64-tile regions pass silently with NROM";
    in.option("MAPPER", 4);
    EXPECT_TRUE(hasNote(in.make(), "Tile animation \"Small\": the game swaps 2 KB (128 tiles) or 4 KB (256 tiles) at a time; 64-tile regions are left out."));
}

TEST(GameFiles, SoundEffectMapAndMusic) {
    GameInput in = bare();
    in.doc.soundDefs = {{"jump", 1, 1, ""}, {"Coin", 0, 3, ""}, {"Player hit", 0, 200, ""}, {"Big jump", 0, 6, ""}, {"Shot", 0, -4, ""}};
    nes::GameFiles f = in.make();
    EXPECT_TRUE(has(f.gameData, "sfx_map:  ; SND_JUMP, HURT, STOMP, PICKUP, DIE, LEVEL / DOOR, SHOOT: the FamiStudio effect ($FF = the sfx module)\n"
                                "  .byte $06, $7F, $FF, $03, $FF, $FF, $00\n"));
    const std::string last = "  .byte $06, $7F, $FF, $03, $FF, $FF, $00\n";
    EXPECT_EQ(f.gameData.substr(f.gameData.size() - last.size()), last) << "the last block";
    EXPECT_TRUE(has(f.gameInc, "; Music (Game > Music Files)\nHAS_MUSIC = 0\nHAS_FS_SFX = 0\nHAS_DPCM = 0\n"));

    nes::MusicBuild music;
    music.includeText = "HAS_MUSIC = 1\n";
    music.notes = {"A music note."};
    in.doc.chrAnims = {nes::ChrAnim()};
    in.option("MAPPER", 4);
    in.doc.chrAnims[0].name = "Tiny";
    in.doc.chrAnims[0].pages = {1};
    f = nes::makeGameFiles(in.doc, in.build, {}, &in.type, &music);
    EXPECT_TRUE(has(f.gameInc, "; Music (Game > Music Files)\nHAS_MUSIC = 1\n"));
    ASSERT_GE(f.notes.size(), 2u);
    EXPECT_EQ(f.notes.back(), "A music note.");
    EXPECT_TRUE(noteStarting(f, "Tile animation"));
}

TEST(GameFiles, ModulesAndTheLevelErrorPassThrough) {
    GameInput in = bare();
    const nes::GameFiles f = nes::makeGameFiles(in.doc, in.build, {{"dash", "dash"}}, &in.type, nullptr);
    EXPECT_TRUE(has(f.modules, ".include \"modules/dash/module.s\"\n"));
    in.doc.gameObjects.resize(300);
    in.doc.screenItems = {entry("Title", 1)};
    const nes::GameFiles bad = in.make();
    EXPECT_EQ(bad.error, "Too many game objects (255 at most).");
    EXPECT_FALSE(has(bad.gameData, "sfx_map"));
    EXPECT_TRUE(bad.notes.empty()) << "no note of the game files after the level data's error";
}

}  // namespace
