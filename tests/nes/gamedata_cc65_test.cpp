// The generated game files as a game's sources use them: a small main.s includes game_data.inc,
// game_data.s and modules.s, reads the labels a game needs and takes chr.bin as its CHR, and the
// real ca65 and ld65 build it with an NROM and an MMC3 linker configuration. A dropped, repeated
// or misspelt label fails the build.
#include <gtest/gtest.h>

#include <string>

#include "tests/cc65_tools.h"
#include "tests/nes/gamedata_fixtures.h"

namespace {

// Checks that generated game data assembles and links as part of a whole cartridge; only the
// success of the build counts. buildGame turns a fixture into files in a temporary folder, adds
// this source and the linker configuration for the fixture's mapper, and runs the tools there. The
// loads and asserts in the source are there to name symbols, so a missing one stops the build.
// WORLD_W picks the world's labels over the level's, and HAS_TITLE adds title_data.
const char* const kMain = R"(.include "game_data.inc"

.segment "HEADER"
  .byte "NES", $1A, 2, CHR_BANKS

.segment "CODE"
reset:
  lda level_palette
  lda palette_sets
  lda world_pal
  lda level_pals
  lda world_song
  lda level_songs
  lda tile_props
  lda hud_tiles
  lda hud_attr
  lda hud_spr_x
  lda hud_spr_y
  lda hud_spr_a
  lda hudb_tiles
  lda hudb_attr
  lda split_line
  lda band_mode
  lda band_speed
  lda band_offl
  lda band_offh
  lda split_gap
  lda band_waves
  lda hud_fields
  lda sfx_map
  lda chr_anims
  lda _object_types
.ifdef WORLD_W
  lda world_screens
  lda screen_spawns
  lda screen_spawn_num
  lda world_bank
  .assert WORLD_W * WORLD_H + START_SCREEN + START_X + START_Y + ATTACK_STATE + ATTACK_REACH >= 0, error, "symbols"
  .assert WORLD_PICKUPS >= 0, error, "symbols"
.else
  lda level_table
  .assert LEVEL_SCREENS + LEVEL_COUNT + HUD_SPLIT + HUD_SPR0_X + HUD_SPR0_Y >= 0, error, "symbols"
.endif
.if HAS_TITLE
  lda title_data
.endif
  .assert PLAYER_TYPE + PLAYER2_TYPE + SHOT_TYPE + DIE_STATE + SPRITES_TALL + HUD_ROWS + HUD_FIELDS + SPAWN_ENTRIES >= 0, error, "symbols"
  .assert <TIME_START >= 0, error, "symbols"
  .assert PALETTE_SETS + SPLIT_COUNT + TOP_SPEED + HUD_BOTTOM_ROWS + START_ROW >= 0, error, "symbols"
  .assert HUD_NT2_ROWS + <HUD_NT2_TILES + HUD_NT2_ATTR + HUD_SPR_COUNT + HUD_SPR_TURNS >= 0, error, "symbols"
  .assert TITLE_SONG + GAMEOVER_SONG + ENDING_SONG + HAS_GAMEOVER + HAS_ENDING + TITLE_PAL >= 0, error, "symbols"
  .assert STILL_BANK + LEVEL_CHR + SPR_CHR + CHR_ANIM_COUNT >= 0, error, "symbols"
  .assert HAS_MUSIC + HAS_FS_SFX + HAS_DPCM + MAPPER + SCROLL_VERTICAL + SMOOTH_HUD >= 0, error, "symbols"
  jsr modules_init
  jsr modules_frame
  jsr modules_object
  jsr modules_touch
  jsr modules_sound
  rts

.include "modules.s"

.segment "RODATA"
.include "game_data.s"

.segment "CHARS"
.incbin "chr.bin"
)";

// ld65 writes the areas in this order: 16 header bytes, 32 KB of PRG to match the header's count
// of 2, then 8 KB of CHR. A segment too big for its area fails the link.
const char* const kNromCfg = R"(MEMORY {
  HDR: start = 0, size = 16, file = %O, fill = yes;
  PRG: start = $8000, size = $8000, file = %O, fill = yes;
  CHR: start = 0, size = $2000, file = %O, fill = yes;
}
SEGMENTS {
  HEADER: load = HDR, type = ro;
  CODE: load = PRG, type = ro;
  RODATA: load = PRG, type = ro;
  CHARS: load = CHR, type = ro;
}
)";

// The 15 switched banks share the window at $8000, so each needs an area and a segment of its own;
// with the fixed 16 KB at $C000 that makes 16 x 16 KB = 256 KB of PRG.
std::string mmc3Cfg() {
    std::string memory = "MEMORY {\n  HDR: start = 0, size = 16, file = %O, fill = yes;\n";
    std::string segments = "SEGMENTS {\n  HEADER: load = HDR, type = ro;\n";
    for (int b = 0; b < 15; ++b) {
        const std::string n = std::to_string(b);
        memory += "  B" + n + ": start = $8000, size = $4000, file = %O, fill = yes;\n";
        // A game fills only some of the banks; optional keeps ld65 from warning about a segment
        // that no source defines.
        segments += "  BANK" + n + ": load = B" + n + ", type = ro, optional = yes;\n";
    }
    // CHR has no fill, so the output ends with chr.bin's own bytes; $40000 leaves room for 64
    // banks of 4 KB.
    memory += "  FIX: start = $C000, size = $4000, file = %O, fill = yes;\n  CHR: start = 0, size = $40000, file = %O;\n}\n";
    segments += "  CODE: load = FIX, type = ro;\n  RODATA: load = FIX, type = ro;\n  CHARS: load = CHR, type = ro;\n}\n";
    return memory + segments;
}

// A failed ASSERT returns from this helper alone, so the caller still goes on to its next fixture.
void buildGame(const std::string& what, const fixtures::GameInput& in) {
    const nes::GameFiles f = in.make();
    ASSERT_EQ(f.error, "") << what;
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    dir.write("game_data.inc", f.gameInc);
    dir.write("game_data.s", f.gameData);
    dir.write("modules.s", f.modules);
    // The iterator pair copies the full length, zero bytes included.
    dir.write("chr.bin", std::string(f.chr.begin(), f.chr.end()));
    dir.write("main.s", kMain);
    // Read from the same options the generator gets, so data with BANK segments meets the
    // configuration that defines them.
    const bool mmc3 = nes::optionValue(in.doc, &in.type, "MAPPER") == 4;
    dir.write("game.cfg", mmc3 ? mmc3Cfg() : std::string(kNromCfg));
    EXPECT_TRUE(cc65::buildWithConfig(dir, "main.s", "game.cfg")) << what;
}

TEST(GameDataCc65, EveryFixtureAssemblesAndLinks) {
    ASSERT_TRUE(cc65::installed()) << "cc65 is not installed (scripts/setup.sh installs it)";
    buildGame("nrom_level", fixtures::nromLevel());
    buildGame("world", fixtures::worldGame());
    buildGame("mmc3_map", fixtures::mmc3Map());
    for (int mode = 0; mode <= 2; ++mode) buildGame("smooth " + std::to_string(mode), fixtures::smoothGame(mode));
}

TEST(GameDataCc65, RoleScreensAndChrAnimationsLink) {
    ASSERT_TRUE(cc65::installed()) << "cc65 is not installed (scripts/setup.sh installs it)";
    for (int mapper : {0, 4}) {
        fixtures::GameInput in = fixtures::nromLevel();
        in.option("MAPPER", mapper);
        in.doc.screenItems.resize(2);
        in.doc.screenItems[0].name = "Levels";
        in.doc.screenItems[1].name = "Title\nscreen";  // a line feed must not break the comment
        // Role 1 makes this entry the title screen: HAS_TITLE becomes 1 and main.s loads
        // title_data, which MMC3 keeps in BANK14.
        in.doc.screenItems[1].role = 1;
        nes::ChrAnim anim;
        anim.name = "Water";
        // A 64-tile region would be left out of the tables; 128 tiles is a size they take.
        anim.regionSize = 128;
        anim.pages = {0, 1};
        in.doc.chrAnims = {anim};
        buildGame(mapper == 4 ? "mmc3 roles" : "nrom roles", in);
    }
}

}  // namespace
