// The crowded games the frame budget is measured on, shared by the emulator test
// (game_speed_test.cpp) and the benchmark (bench/bench_crowd.cpp): a level with a crowd as users
// make them (six 16x16 walkers and two 16x16 fliers that chase the player, so that all eight stay
// in view while the camera moves, a 16x24 player from the ready-made Player, a top HUD), a song
// whose engine update costs what a real one costs at its peak, and the play each case is run
// through. No test framework here: the benchmark includes it too.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "nes/gameobj.h"
#include "nes/sprite.h"
#include "tests/nes/gamedata_fixtures.h"

namespace crowd {

namespace fs = std::filesystem;

// CPU cycles in an NTSC frame (262 lines of 341 dots, 3 dots a cycle).
constexpr int kFrameCycles = 29780;
// A real FamiStudio engine's update, measured on a real song: a median of 1,370 cycles, a peak of
// 3,562.
constexpr int kSoundPeak = 3600;

struct Case {
    const char* name;
    int mapper;        // 0 NROM (the HUD split by sprite 0's hit), 4 MMC3
    int screens;       // the level's length
    int waveLines;     // 0: no split bands; else parallax, main, and a wavy band of this many lines at the bottom
    int hudFields;     // 3 (Score, Health, Lives) or 8
    int walkers;       // 16x16 walkers (the fliers: 2 with 6 walkers, 1 with fewer)
    float walk;        // the player's walk speed, pixels a frame (the crowd's too)
    int soundBusy;     // cycles the stand-in sound engine's update spends
    bool played;       // coins past the crowd and random play after the walk (randomPlay)
    // Smooth up / down (more than one Map row): the Map's rows, each screen's walkers (on its
    // shelf) and coins (on its floor), and the HUD (1 sprites, 2 the MMC3 status bar).
    int rows = 1;
    int coins = 0;
    int smoothHud = 0;
    // Of the walkers, this many are 24x16 (6 sprites each, a Game Object of their own: Map type
    // "wide", Game Object 4), the rest 16x16.
    int wide = 0;
    // Bosses in the cast besides (addBosses), none placed: their frames make the game's tables too
    // many for the MMC3's RAM, so the sprites' frames are read from a bank of their own. They are
    // 16x24, the player's size, so that the pieces' reach (META_REACH, META_UP) stays the crowd's
    // and the case differs from it in the bank alone.
    int bosses = 0;
};

// The live objects of the case's crowd: its walkers and fliers (smooth up / down: a screen's
// walkers and coins).
inline int objects(const Case& c) { return c.rows > 1 ? c.walkers + c.coins : c.walkers + (c.walkers == 6 ? 2 : 1); }

// The cases the frame budget holds for (see engine.s's header): 8 objects on each cartridge (with
// MMC3 a 60-line wavy band from line 180) walked and played, and a long level with an 8-field HUD
// and as many walked.
inline std::vector<Case> cases() {
    return {
        {"nrom_crowd", 0, 2, 0, 3, 6, 3.0f, kSoundPeak, true},
        {"mmc3_bands_crowd", 4, 2, 60, 3, 6, 3.0f, kSoundPeak, true},
        {"mmc3_long_level", 4, 15, 60, 8, 6, 3.0f, kSoundPeak, false},
    };
}



// The smooth up / down worlds the frame budget holds for (smoothWorld; engine.s's header), walked
// down through their rows and played: MMC3 with the status bar of every field kind, 2 walkers and
// 2 coins a screen on 15x8 screens of 15 designs (the spawn list has no room in the screens' bank:
// a bank of its own); every slot taken on the view's lines (6 walkers and 2 coins a screen, their
// shelf under the status bar); NROM with HUD sprites, 4 walkers and 2 coins a screen.
inline std::vector<Case> smoothCases() {
    return {{"smooth_mmc3_world", 4, 15, 0, 8, 2, 3.0f, kSoundPeak, true, 8, 2, 2},
            {"smooth_mmc3_crowd", 4, 16, 0, 8, 6, 3.0f, kSoundPeak, true, 8, 2, 2},
            {"smooth_nrom_sprites", 0, 6, 0, 3, 4, 3.0f, kSoundPeak, true, 4, 2, 1}};
}

constexpr int kFloorRow = 26;   // the player walks on row 26 (y 208)
constexpr int kShelfRow = 14;   // the walkers on row 14 (y 112), out of the player's way
constexpr int kFlierY = 160;    // the fliers' feet, above the player's head (208 - 22)

// A w x h sprite whose origin is at its bottom middle, `frames` frames of distinct pictures (so
// each frame's pieces are tiles of their own and none is blank).
inline nes::Sprite sprite(const std::string& name, int w, int h, int frames, int seed) {
    nes::Sprite s = nes::Sprite::make(name, w, h);
    s.originX = w / 2;
    s.originY = h;
    while (static_cast<int>(s.frames.size()) < frames) s.addFrame(static_cast<int>(s.frames.size()) - 1, false);
    for (int f = 0; f < frames; ++f) {
        std::vector<uint8_t> px(static_cast<size_t>(w * h));
        for (int i = 0; i < w * h; ++i) px[static_cast<size_t>(i)] = static_cast<uint8_t>(1 + (i * 7 + i / w * 3 + seed + f * 5) % 3);
        s.frames[static_cast<size_t>(f)].pixels[0] = px;
    }
    return s;
}

// A Game Object like Game Object `base` that draws sprite `spriteName` in every direction, and a
// Map type `typeName` that places it (the next Map type); the new object, to change further.
inline nes::GameObject& addObjectDrawing(nes::DocState& d, int base, const std::string& name, const std::string& spriteName,
                                         const std::string& typeName) {
    nes::GameObject object = d.gameObjects[static_cast<size_t>(base)];
    object.name = name;
    for (nes::ObjectDir& cell : object.actions[0].dirs) cell.sprite = spriteName;
    d.gameObjects.push_back(object);
    nes::NtObjType type;
    type.name = typeName;
    type.gameObject = static_cast<int>(d.gameObjects.size()) - 1;
    d.ntObjTypes.push_back(type);
    return d.gameObjects.back();
}

inline void cells(nes::GameObject& o, const char* name) {
    for (nes::ObjectAction& a : o.actions)
        for (nes::ObjectDir& d : a.dirs) d.sprite = name;
}

// A cast of `count` bosses, as a game with many big animated objects has them: each a Game Object
// ("Boss0", "Boss1" ...) standing still, drawn by a sprite of w x h pixels (32x32 unless said) of
// 8 frames (or `frames`), every frame a piece a cell of the boss's own 4 tiles in an order of its
// own (many metasprite pieces, few tiles). A tile's picture marks its boss and its number, and no other
// tile of the cast, nor a mirror of one, is the same. The Map type "boss" places Boss0; its index.
constexpr int kBossFrames = 8;
inline int addBosses(nes::DocState& d, int count, int w = 32, int h = 32, int frames = kBossFrames) {
    const nes::GameObject base = d.gameObjects[1];
    for (int b = 0; b < count; ++b) {
        const std::string name = "Boss" + std::to_string(b);
        nes::Sprite s = nes::Sprite::make(name + "Spr", w, h);
        s.originX = w / 2;
        s.originY = h;
        while (static_cast<int>(s.frames.size()) < frames) s.addFrame(static_cast<int>(s.frames.size()) - 1, false);
        const int across = w / 8, pieces = across * (h / 8);
        for (int f = 0; f < frames; ++f) {
            std::vector<uint8_t> px(static_cast<size_t>(w * h), 1);
            // Past the first 8, a frame's order is the base-4 digits of its number times an odd
            // constant (a different number for every frame).
            const uint32_t order = static_cast<uint32_t>(f) * 2654435761u;
            for (int cell = 0; cell < pieces; ++cell) {
                const int tile = f < kBossFrames ? (cell * (f < 4 ? 1 : 3) + f) % 4  // the frames' orders all differ
                                                 : static_cast<int>(order >> (2 * (cell % 16)) & 3);
                const auto at = [&](int x, int y) -> uint8_t& {
                    return px[static_cast<size_t>((cell / across * 8 + y) * w + cell % across * 8 + x)];
                };
                at(0, 0) = 3;  // no mirror matches: a flip across puts the 2 there, one down a 1
                at(7, 0) = 2;
                at(0, 7) = 3;
                for (int digit = 0, v = b * 4 + tile; digit < 8; ++digit, v /= 3) at(digit, 2) = static_cast<uint8_t>(1 + v % 3);
            }
            s.frames[static_cast<size_t>(f)].pixels[0] = px;
        }
        d.sprites.push_back(s);
        nes::GameObject boss = base;
        boss.name = name;
        boss.bodyX = -w / 2, boss.bodyY = -h, boss.bodyW = w, boss.bodyH = h;
        for (nes::ObjectAction& a : boss.actions) a.move = 0, a.speed = 0;
        cells(boss, (name + "Spr").c_str());
        d.gameObjects.push_back(boss);
    }
    nes::NtObjType type;
    type.name = "boss";
    type.gameObject = static_cast<int>(d.gameObjects.size()) - count;
    d.ntObjTypes.push_back(type);
    return static_cast<int>(d.ntObjTypes.size()) - 1;
}

// The case's project made a smooth up / down world of `screens` x `rows` screens: each screen a
// floor (row kFloorRow) and a shelf from column 16 on (row kHighShelfRow), its walkers patrolling
// the shelf and its coins on the floor. Each row but the last has a hole in its floors at columns
// 0-7, over the gap left of the next row's shelf: the player walking right falls through a row a
// screen, the camera moving down and across, down to the last row. 15 screen designs (7 of the
// rows with holes, 7 of the last row, the start's), as MMC3 holds them.
constexpr int kHighShelfRow = 8;
inline void smoothWorld(fixtures::GameInput& in, const Case& c) {
    nes::DocState& d = in.doc;
    const nes::Nametable base = d.screens[0];
    fixtures::setMap(in, c.screens, c.rows);
    for (int r = 0; r < c.rows; ++r)
        for (int col = 0; col < c.screens; ++col) {
            nes::Nametable& nt = fixtures::mapScreen(in, r * c.screens + col);
            nt = base;
            nt.layerContents.clear();
            const bool holed = r < c.rows - 1;
            const int design = r == 0 && col == 0 ? 14 : col % 7 + (holed ? 0 : 7);
            for (int bit = 0; bit < 4; ++bit) nt.tiles[(kFloorRow + 2) * 32 + bit] = (design >> bit) & 1 ? 3 : 0;
            for (int k = 0; k < 32; ++k) nt.tiles[kShelfRow * 32 + k] = 0;
            for (int k = 16; k < 32; ++k) nt.tiles[kHighShelfRow * 32 + k] = 1;
            for (int k = 0; k < 8 && holed; ++k) nt.tiles[kFloorRow * 32 + k] = 0;
            for (int w = 0; w < c.walkers; ++w) fixtures::place(nt, 1, 136 + w * 20, kHighShelfRow * 8, w % 2 == 1);
            for (int k = 0; k < c.coins; ++k) fixtures::place(nt, 3, 100 + 80 * k, kFloorRow * 8);
        }
    fixtures::place(fixtures::mapScreen(in, 0), 0, 64, kFloorRow * 8);
    d.gameObjects[1].actions[0].move = 4;  // the walkers patrol their shelf, turning at its ends
    d.templateOptions["platformer"]["SCROLL_VERTICAL"] = 2;
    d.templateOptions["platformer"]["SMOOTH_HUD"] = c.smoothHud;
    if (c.smoothHud == 2) d.huds[0].rows = 3;
}

// The case's project: a level of `screens` screens with a floor and a shelf across it, the
// player on the floor, the walkers on the shelf and the fliers between, all from the editor's
// ready-made objects, chasing the player at its speed.
inline fixtures::GameInput project(const Case& c) {
    fixtures::GameInput in = fixtures::baseGame();
    in.type.dataKind = 0;
    fixtures::setMap(in, c.screens, 1);
    nes::DocState& d = in.doc;
    d.chr.tileProps.assign(static_cast<size_t>(d.chr.banks) * 256, 0);
    d.chr.tileProps[1] = 1;  // solid
    for (int p = 0; p < 64; ++p) d.chr.composite[3].pixels[p] = static_cast<uint8_t>(1 + ((p / 8 + p % 8) & 1));
    for (int s = 0; s < c.screens; ++s) {
        nes::Nametable& nt = fixtures::mapScreen(in, s);
        for (int r = 0; r < 30; ++r)
            for (int col = 0; col < 32; ++col) nt.tiles[r * 32 + col] = (col + 3 * r + 5 * s) % 7 == 0 && r < 24 ? 3 : 0;
        for (int col = 0; col < 32; ++col) nt.tiles[kFloorRow * 32 + col] = nt.tiles[kShelfRow * 32 + col] = 1;
        for (int a = 0; a < nes::Nametable::kAreas; ++a) nt.attributes[a] = static_cast<uint8_t>((a + s + 1) % 4);
    }

    d.sprites = {sprite("HeroSpr", 16, 24, 2, 0), sprite("WalkerSpr", 16, 16, 2, 1), sprite("FlierSpr", 16, 16, 2, 2),
                 sprite("CoinSpr", 8, 8, 1, 3)};
    if (c.wide > 0) d.sprites.push_back(sprite("WideSpr", 24, 16, 2, 4));
    d.spriteHw.bank = 1;
    nes::GameObject hero = nes::objectTemplate(0);
    hero.name = "Hero";
    hero.bodyX = -6, hero.bodyY = -22, hero.bodyW = 12, hero.bodyH = 22;
    for (nes::ObjectAction& a : hero.actions) a.speed = c.walk, a.accel = 0.5f, a.friction = 0.5f;
    hero.actions[2].jump = 6.0f;  // up to the shelf: over the fliers, to stomp them
    cells(hero, "HeroSpr");
    nes::GameObject walker = nes::objectTemplate(2);
    walker.bodyX = -8, walker.bodyW = 16;
    walker.actions[0].move = 5;  // chase the player (with gravity)
    walker.actions[0].speed = c.walk;
    cells(walker, "WalkerSpr");
    nes::GameObject flier = nes::objectTemplate(3);
    flier.bodyX = -8, flier.bodyW = 16;
    flier.actions[0].move = 5;  // across after the player, at its own height (no gravity)
    flier.actions[0].speed = c.walk;
    flier.actions[0].transitions = {{13, 0, 2}};  // Health is 0: Die
    cells(flier, "FlierSpr");
    nes::GameObject coin = nes::objectTemplate(4);  // 10 points, a health point back
    cells(coin, "CoinSpr");
    d.gameObjects = {hero, walker, flier, coin};
    if (c.wide > 0) {
        nes::GameObject wide = walker;
        wide.name = "Wide walker";
        wide.bodyX = -12, wide.bodyW = 24;
        cells(wide, "WideSpr");
        d.gameObjects.push_back(wide);
    }
    const int types = static_cast<int>(d.gameObjects.size());
    d.ntObjTypes.resize(static_cast<size_t>(types));
    const char* names[5] = {"hero", "walker", "flier", "coin", "wide"};
    for (int i = 0; i < types; ++i) {
        d.ntObjTypes[static_cast<size_t>(i)] = nes::NtObjType();
        d.ntObjTypes[static_cast<size_t>(i)].name = names[i];
        d.ntObjTypes[static_cast<size_t>(i)].gameObject = i;
    }
    d.palettes.set(4, 1, 0x2A);
    d.palettes.set(4, 2, 0x16);
    d.palettes.set(4, 3, 0x28);
    nes::Nametable& first = fixtures::mapScreen(in, 0);
    fixtures::place(first, 0, 64, kFloorRow * 8);
    for (int i = 0; i < c.walkers; ++i) fixtures::place(first, i < c.wide ? 4 : 1, 24 + i * 36, kShelfRow * 8, i % 2 == 1);
    fixtures::place(first, 2, 100, kFlierY);
    if (c.walkers == 6) fixtures::place(first, 2, 180, kFlierY, true);
    // Coins on the floor past the first screen: with every slot taken by the crowd they wait for
    // one, which a flier stomped frees in play.
    for (int s = 1; s < (c.played ? c.screens : 0); ++s)
        for (int x : {40, 120, 200}) fixtures::place(fixtures::mapScreen(in, s), 3, x, kFloorRow * 8);

    // The HUD: baseGame's "Status" (SCORE, Score, a Health meter, a solid tile for sprite 0) with
    // Lives; with 8 fields also Coins, Time, a high score and two of a module's values.
    nes::Hud& hud = d.huds[0];
    nes::HudElem lives = testhud::part(2, 28, 0);
    lives.name = "Lives";
    lives.digits = 1;
    hud.parts.push_back(lives);
    if (c.hudFields == 8) {
        const char* more[5] = {"Coins", "Time", "High score", "Keys", "Ammo"};
        for (int i = 0; i < 5; ++i) {
            nes::HudElem n = testhud::part(2, 1 + i * 6, 1);
            n.name = more[i];
            n.digits = 3;
            hud.parts.push_back(n);
        }
    }

    if (c.waveLines > 0) {
        // Under the shelf: a parallax band, the main band, and the wavy band down to the
        // screen's bottom.
        nes::DocState::ScrollSplit parallax{40, 0, 0, 2, 0.5f}, main{96, 0, 0, 1, 1.0f},
            wavy{240 - c.waveLines, 0, 0, 3, 0.5f};
        d.scrollSplits = {parallax, main, wavy};
    }
    if (c.bosses > 0) addBosses(d, c.bosses, 16, 24);
    in.option("MAPPER", c.mapper);
    if (c.rows > 1) smoothWorld(in, c);
    fixtures::syncLive(in);
    return in;
}

// The stand-in FamiStudio engine, the song export and the effects beside the project, the
// engine's update made `busy` cycles longer (the stand-in's FS_BUSY), and the level's song on
// every screen. False when a file can't be copied.
inline bool addSong(const fs::path& projectDir, const std::string& testData, fixtures::GameInput& in, int busy) {
    std::error_code ec;
    fs::create_directories(projectDir, ec);
    const fs::path data = fs::path(testData) / "game_music";
    for (const char* f : {"song.s", "sfx.s"})
        if (!fs::copy_file(data / f, projectDir / f, fs::copy_options::overwrite_existing, ec)) return false;
    std::ifstream engine(data / "famistudio_ca65.s");
    std::stringstream text;
    text << engine.rdbuf();
    std::ofstream out(projectDir / "famistudio_ca65.s");
    out << "FS_BUSY = " << busy << "\n" << text.str();
    if (!engine || !out) return false;
    nes::DocState& d = in.doc;
    d.musicFile = "song.s";
    d.sfxFile = "sfx.s";
    nes::SoundDef song;
    song.name = "Cave";
    song.number = 2;
    song.isMusic = true;
    d.soundDefs = {song};
    // The game's events play FamiStudio effects over the song (the names map them).
    int number = 0;
    for (const char* name : {"Jump", "Hurt", "Stomp", "Coin", "Die"}) {
        nes::SoundDef effect;
        effect.name = name;
        effect.number = number++;
        effect.isMusic = false;
        d.soundDefs.push_back(effect);
    }
    for (nes::Nametable& s : d.screens) s.soundIndex = 0;
    fixtures::syncLive(in);
    return true;
}

// The play: `frames` frames with the Lua joypad fields `buttons` held.
struct Stretch {
    int frames;
    const char* buttons;
};

// Standing while the crowd gathers round the player, walking right across the level (short of
// its end, which would end it), back left, and standing again.
inline std::vector<Stretch> plan(const Case& c) {
    const int right = static_cast<int>((c.screens * 256 - 160) / c.walk) - 30;
    return {{90, ""}, {right, "right = true"}, {std::min(right, 240), "left = true"}, {30, ""}};
}

// Random play as a player plays, the same every run (a fixed seed): every 3 to 14 frames a new
// choice of standing, walking, jumping on the spot or jumping while walking (A held for the
// choice's frames: a short press a low jump), the walks right 3 times in 4, so that the player
// goes through the level again and again, under and onto the fliers (hurts, stomps) and over the
// coins; the level's end, or the last life lost, starts a new game with the crowd back. `frames`
// frames in all.
inline std::vector<Stretch> randomPlay(int frames, uint32_t seed = 58) {
    static const char* const kWalk[2] = {"right = true", "left = true"};
    static const char* const kJumpWalk[2] = {"right = true, A = true", "left = true, A = true"};
    std::mt19937 rng(seed);  // its numbers are the same everywhere (a distribution's are not)
    std::vector<Stretch> out;
    for (int left = frames; left > 0;) {
        const int n = std::min(left, 3 + static_cast<int>(rng() % 12));
        left -= n;
        const int dir = rng() % 4 == 0;
        const int pick = static_cast<int>(rng() % 8);
        out.push_back({n, pick == 0 ? "" : pick == 1 ? "A = true" : pick < 5 ? kWalk[dir] : kJumpWalk[dir]});
    }
    return out;
}

}  // namespace crowd
