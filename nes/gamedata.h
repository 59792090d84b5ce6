// The generated data of an NES game: "game_data.s", "game_data.inc", "modules.s" and "chr.bin",
// made from the project's map, screens, palettes, objects, HUDs, scroll splits, CHR animations,
// music and sound effects. The Game Type's own sources read every label and symbol written here.
#pragma once
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "nes/gamemodules.h"
#include "nes/gamemusic.h"
#include "nes/gametemplate.h"

namespace nes {

struct DocState;
struct MetaBuild;

// Where an MMC3 game's data goes, for the build's messages: banks 0 .. screenBanks - 1 hold the
// screens (a level's bank also its objects), bank 14 the title, game over and ending screens,
// musicBank the songs and effects (bank 14 too when the screens leave no bank free), spawnBank the
// smooth up / down world's spawn list when the screens' bank has no room for it.
struct RomLayout {
    bool mmc3 = false;
    int layout = 0;        // 0 a level a Map row, 1 the world (top-down), 2 smooth up / down
    int screenBanks = 0;
    int musicBank = -1;    // -1: the songs aren't in a bank of their own (NROM, or no music)
    int spawnBank = -1;    // -1: the spawn list is beside the screens (or not banked)
    int dpcmBytes = 0;     // the DPCM samples' room at the top of the PRG below $FE00
    int spriteBank = -1;   // MMC3: the bank of the sprites' frames (-1: they run in the RAM with the tables)
    // The game's tables (game_data.s's RODATA on MMC3: no screens or spawn lists of a level), the
    // sprites' frames among them (pieces, 4 bytes each), and the rest, which runs in the MMC3's RAM
    // when the frames are banked, with the frames the bank has no room for. Counted from the
    // generated text, on both cartridges, so a cast's figures are the same on either.
    int tables = 0, frameBytes = 0, ramTables = 0;
    int framesBanked = 0;  // MMC3: the frames spriteBank holds (0: none banked)
    // The other parts of the game's data, measured the same way, for the notes and for the advice
    // of a game too big: the screens (the levels' and the title, game over and ending screens), the
    // objects placed on the Map (the levels' lists; among the tables in the top-down world, where
    // placedInTables), the Game Objects' own tables (among the tables), and the songs and effects
    // (the music exports' bytes, when they play).
    int screenBytes = 0, placedBytes = 0, objectBytes = 0, songBytes = 0;
    bool placedInTables = false;
};

// A count of bytes as every note of the build writes it: "19,325".
std::string byteCount(long long n);
// The bytes a ca65 source's .byte and .word lines hold (comments and labels aside).
int sourceDataBytes(const std::string& text);

// MMC3: the most bytes of tables the build leaves in the cartridge's 8 KB of RAM with every frame of
// the sprites there; past it the frames go into a bank of their own (RomLayout::spriteBank). The
// engine's variables there (the gone bits, the scrolling level's and the smooth world's tables, the
// FamiStudio engine's) take up to about 1.4 KB, so the tables left keep the room they need.
constexpr int kRamTables = 4096;
// MMC3: the most the tables that stay in the RAM beside the banked frames can take.
constexpr int kRamTablesMost = 6656;
// MMC3: the sprites' frames' bank holds this many bytes of them; the others stay in the RAM.
constexpr int kFramesBank = 16384;

// One run of the game data generators. When `error` is set the texts are incomplete; notes and
// "chr.bin" bytes gathered before the error stay.
struct GameFiles {
    std::string gameData;             // "game_data.s"
    std::string gameInc;              // "game_data.inc"
    std::string modules;              // "modules.s"
    std::vector<uint8_t> chr;         // "chr.bin"
    std::vector<std::string> notes;   // for the user, in the order added
    std::string error;                // why the data cannot be made; empty on success
    int screenCount = 0;              // map screens of the level entry
    int spawnCount = 0;               // spawn entries written
    int dataBytes = 0;                // estimated bytes of level and role-screen data
    RomLayout rom;
};

// Game Option `id` (exact, case-sensitive) of t for the project; 0 without a Game Type or when t
// declares no such option.
int optionValue(const DocState& doc, const GameTemplate* t, const char* id);
// How the game shows a top HUD with the project's Game Options: kHudInPlace (in the nametable,
// at its rows), kHudSprites (the fields drawn as sprites over a smooth up / down world),
// kHudStatusBar (a bar above the smooth world, its rows clear of the picture's edges), or
// kHudLeftOut (a smooth world without a HUD).
enum GameHudMode { kHudLeftOut = -1, kHudInPlace = 0, kHudSprites = 1, kHudStatusBar = 2 };
GameHudMode gameHudMode(const DocState& doc, const GameTemplate* t);
// The project's stored Game Option values of the Game Type in `folder`, or none.
const std::map<std::string, int>* storedOptionValues(const DocState& doc, const std::string& folder);

// Appends `size` bytes as "  .byte $XX,$XX,..." rows of at most perRow values; nothing for none.
void byteRows(std::string& text, const uint8_t* data, size_t size, size_t perRow);

// The game value a HUD field of this name shows: 0 score, 1 health, 2 coins, 3 lives, 4 time,
// 13 high score; -1 for a name the engine doesn't know, whose field shows a module's byte
// (hud_var + n, n counting such fields in the HUD's field order).
int hudFieldSource(const std::string& name);
// What a field of that source shows, "the coin count"; empty for a module's byte.
std::string hudFieldValue(int source);
// The words that give a field its value, for the docs the program writes: "the high score:
// \"high\", ..., \"best\"; the score: \"score\" and \"point\"; ...".
std::string hudFieldWordsText();

// The "game_data.inc" symbol naming such a field's byte: "hud_var_" and the name as an identifier
// (lower case, "_" for other characters; "field" when nothing is left), with "_2", "_3"... where
// `taken` holds it already. The symbol joins `taken`.
std::string hudVarSymbol(const std::string& name, std::set<std::string>& taken);

// Everything the build writes into the game folder. t and music may be null. Reads only.
GameFiles makeGameFiles(const DocState& doc, const MetaBuild& build, const std::vector<GameModule>& modules,
                        const GameTemplate* t, const MusicBuild* music);

// makeGameFiles in two steps, for the build, which reads the music files off the window's thread:
// the files without the music's part, then that part added (the music section that ends
// "game_data.inc" and the music's notes after the others). music may be null: no music.
GameFiles makeGameFilesWithoutMusic(const DocState& doc, const MetaBuild& build,
                                    const std::vector<GameModule>& modules, const GameTemplate* t);
void addGameMusic(GameFiles& files, const MusicBuild* music);

}  // namespace nes
