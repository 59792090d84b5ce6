// The shipped Game Types played for real: each small project is built once by the game build with
// the real ca65 and ld65, and its ROM runs once in fceux (Debian's NES emulator) under a Lua script
// that plays it and logs, frame by frame, the engine's RAM, the sprites (OAM), the HUD's
// nametable rows, lag frames and where the main loop ends. A table of checks then reads that log
// and the pictures. Every expected value comes from the project: jump heights from the action's
// 8.8 values, spawn places from the Map, HUD digits from the text map, pictures from the editor's
// own render.
#include "tests/app/game_run_fixture.h"

namespace fs = std::filesystem;
using namespace gamerun;

namespace {

class GameRunTest : public GameRunFixture {
protected:
    void walkLevel(int mapper);
};

// --- The checks.

// Title, start screen, HUD under the attributes, the level rows and the ending; losing every life
// on a hazard shows the game over screen, then the title.
TEST_F(GameRunTest, PlatformerFlowFromTitleToEnding) {
    fixtures::GameInput in = project(2, 2, false);
    nes::DocState& d = in.doc;
    fixtures::place(fixtures::mapScreen(in, 0), 0, 40, kFloorRow * 8);
    fixtures::place(fixtures::mapScreen(in, 2), 0, 24, kFloorRow * 8);
    for (int s = 0; s < 4; ++s) fixtures::mapScreen(in, s).soundIndex = s < 2 ? 1 : -1;
    fixtures::syncLive(in);
    // Title, Game Over and Ending: one screen each, tiles of their own.
    const int roles[] = {1, 2, 3};
    d.screenItems.resize(4);
    d.screenItems[0].name = "Levels";
    d.curScreenItem = 0;
    for (int k = 0; k < 3; ++k) {
        nes::ScreenItem& it = d.screenItems[static_cast<size_t>(k + 1)];
        it.name = std::string("Still ") + std::to_string(k);
        it.role = roles[k];
        for (int i = 0; i < 960; ++i) it.nametable.tiles[i] = (i * (k + 2)) % 5 == 0 ? 3 : 0;
        for (int a = 0; a < nes::Nametable::kAreas; ++a) it.nametable.attributes[a] = static_cast<uint8_t>(k + 1);
    }
    // Music: the title's song 1, level row 0's song 2, row 1 none, the ending's 3; the level end's
    // effect 4. The song export has DPCM samples.
    auto track = [](const char* name, int number, bool music) {
        nes::SoundDef t;
        t.name = name;
        t.number = number;
        t.isMusic = music;
        return t;
    };
    d.soundDefs = {track("Title theme", 1, true), track("Forest", 2, true), track("Level clear", 4, false),
                   track("Fanfare", 3, true)};
    d.screenItems[1].nametable.soundIndex = 0;
    d.screenItems[3].nametable.soundIndex = 3;
    const std::string dmc = samples(1000);  // at $FA00
    addMusic(dir / "flow", d, true, dmc);
    // A module's sound hook keeps each sound it sees: the event (SND_SONG 7 for a song) and the id.
    const std::string module =
        "; keeps each sound the hook sees\n.segment \"BSS\"\ncount_log: .res 32\ncount_n: .res 1\n.segment \"CODE\"\n"
        "count_sound:\n  ldx count_n\n  cpx #32\n  bcs :+\n  sta count_log + 1, x\n  lda snd_event\n  sta count_log, x\n"
        "  inx\n  inx\n  stx count_n\n: rts\n";
    // The second level's first screen: a hazard under the start would be the game over's path, so
    // it is on a project of its own below.
    const std::string rom = build("flow", in, "platformer", 0, module);
    ASSERT_FALSE(rom.empty());
    expectSamplesInRom(rom, labels, dmc);
    for (const std::string& note : ed->game.notes) EXPECT_EQ(note.find("Music is off"), std::string::npos) << note;
    const Played p = run("flow", rom,
                         {{60, "", "", "", 0, "title"},
                          {1, "start = true"},
                          {20, "", "", "", 0, "start"},
                          {1, "start = true"},
                          {20, "right = true", "", "", 0, "paused"},
                          {1, "start = true"},
                          {900, "right = true", "level", "=", 1, ""},
                          {30, "", "", "", 0, "level1"},
                          {900, "right = true", "screen_mode", "=", 3, ""},
                          {30, "", "", "", 0, "ending"},
                          {1, "start = true"},
                          {30, "", "", "", 0, "again"}},
                         [] {
                             std::vector<std::string> w = kEngineCalls;
                             w.push_back("count_n");
                             for (int i = 0; i < 32; ++i) w.push_back("count_log+" + std::to_string(i));
                             return w;
                         }());
    ASSERT_TRUE(p.complete);
    ASSERT_EQ(p.shots.size(), 6u);
    const nes::DocState& doc = ed->doc.state;
    const auto& nt = [&](int k) { return doc.screenItems[static_cast<size_t>(k)].nametable; };
    const Frame& titleFrame = p.frames[static_cast<size_t>(p.shotFrame.at("title"))];
    for (int s = 0; s < 64; ++s) EXPECT_GE(titleFrame.oam[static_cast<size_t>(s * 4)], 239) << "no sprite on the title";
    EXPECT_EQ(differences(p.shots.at("title"), expectedPicture(doc, nt(1), 0, false, 0, 0, 0), titleFrame.oam), 0);

    const Frame& startFrame = p.frames[static_cast<size_t>(p.shotFrame.at("start"))];
    EXPECT_EQ(startFrame.ram.at("o_x"), 40);
    EXPECT_EQ(startFrame.ram.at("o_y"), kFloorRow * 8);
    EXPECT_EQ(differences(p.shots.at("start"), expectedPicture(doc, nes::screenAt(doc, 0), 0, true, 0, 6, 3), startFrame.oam),
              0);
    // The player's metasprite: its two tiles, the top one at the origin - (4, 16).
    const Seen hero = spriteOf(startFrame, tilesOf(doc, "HeroSpr"));
    EXPECT_TRUE(hero.shown);
    EXPECT_EQ(hero.x, 40 - 4);
    EXPECT_EQ(hero.y, kFloorRow * 8 - 16);

    // Standing, the Walk action's animation shows the sprite's two frames in turn, each for its
    // duration.
    std::vector<int> first = tilesOf(doc, "HeroSpr", 0), second = tilesOf(doc, "HeroSpr", 1);
    const auto only = [](std::vector<int> a, const std::vector<int>& b) {  // the tiles of a not in b
        a.erase(std::remove_if(a.begin(), a.end(), [&](int t) { return std::count(b.begin(), b.end(), t) > 0; }), a.end());
        return a;
    };
    std::tie(first, second) = std::make_pair(only(first, second), only(second, first));
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    std::vector<int> shown;  // 0 or 1 per frame of the "start" step
    for (int f = p.stepEnd[1]; f < p.stepEnd[2]; ++f) {
        const Frame& fr = p.frames[static_cast<size_t>(f)];
        if (fr.lag) continue;  // the level's show (rendering off): no frame of play, the page before
        const bool a = spriteOf(fr, first).shown, b = spriteOf(fr, second).shown;
        EXPECT_NE(a, b) << "frame " << f;
        shown.push_back(b ? 1 : 0);
    }
    const int duration = doc.sprites[0].frames[0].duration;
    int longest = 0, run = 0;
    for (size_t i = 0; i < shown.size(); ++i) {
        run = i > 0 && shown[i] == shown[i - 1] ? run + 1 : 1;
        longest = std::max(longest, run);
    }
    EXPECT_EQ(longest, duration);
    EXPECT_NE(std::count(shown.begin(), shown.end(), 1), 0);

    // Start pauses (the pause module dims the picture) and Right does nothing.
    const Frame& paused = p.frames[static_cast<size_t>(p.shotFrame.at("paused"))];
    EXPECT_EQ(paused.ram.at("o_x"), 40);
    EXPECT_GT(differences(p.shots.at("paused"), expectedPicture(doc, nes::screenAt(doc, 0), 0, true, 0, 6, 3), paused.oam),
              1000);

    // The end of level row 0 leads to row 1's start (screen 2 of the Map).
    const Frame& level1 = p.frames[static_cast<size_t>(p.shotFrame.at("level1"))];
    EXPECT_EQ(level1.ram.at("level"), 1);
    EXPECT_EQ(level1.ram.at("o_x"), 24);
    EXPECT_EQ(differences(p.shots.at("level1"), expectedPicture(doc, nes::screenAt(doc, 2), 0, true, 0, 6, 3), level1.oam), 0);
    // The end of the last row: the Ending screen, then Start: the title.
    const Frame& ending = p.frames[static_cast<size_t>(p.shotFrame.at("ending"))];
    EXPECT_EQ(differences(p.shots.at("ending"), expectedPicture(doc, nt(3), 0, false, 0, 0, 0), ending.oam), 0);
    const Frame& again = p.frames[static_cast<size_t>(p.shotFrame.at("again"))];
    EXPECT_EQ(differences(p.shots.at("again"), expectedPicture(doc, nt(1), 0, false, 0, 0, 0), again.oam), 0);

    // The music, through the engine beside the export: started once with the song export's data,
    // the title's song on the title, the level's on its screens, silence on row 1 (no song), the
    // level end's effect by its number, and the engine's update once a frame.
    const auto call = [&](const Frame& f, const char* n) { return f.ram.at(n); };
    EXPECT_EQ(call(titleFrame, "fs_inits"), 1);
    EXPECT_EQ(call(titleFrame, "fs_data") + 256 * call(titleFrame, "fs_data+1"), labels.at("music_data_test"));
    EXPECT_EQ(call(titleFrame, "fs_song"), 1);
    EXPECT_EQ(call(startFrame, "fs_song"), 2);
    EXPECT_EQ(call(startFrame, "fs_plays"), 2);
    EXPECT_EQ(call(level1, "fs_song"), 2);
    EXPECT_EQ(call(level1, "fs_stops"), 1);
    EXPECT_EQ(call(level1, "fs_sfx"), 4);
    EXPECT_EQ(call(level1, "fs_sfx_plays"), 1);
    EXPECT_EQ(call(level1, "fs_plays"), 2);  // the level's two screens: one song, started once
    EXPECT_EQ(call(again, "fs_song"), 1);
    const auto updates = [&](int f) {
        const Frame& fr = p.frames[static_cast<size_t>(f)];
        return call(fr, "fs_updates") + 256 * call(fr, "fs_updates+1");
    };
    EXPECT_EQ(updates(p.stepEnd[4] - 1) - updates(p.stepEnd[3] - 1), p.stepEnd[4] - p.stepEnd[3]);
    // The engine plays the samples: its DPCM setting names where they are.
    EXPECT_EQ(call(titleFrame, "fs_dpcm") + 256 * call(titleFrame, "fs_dpcm+1"), 0xFA00);

    // The sound hook saw every sound the game started, songs (event 7, the song's number, $FF for
    // silence) and events alike: the title's song, the level's, the level end (its effect 4),
    // row 1's silence, the last level end, the ending's song and the title's again.
    const std::vector<std::pair<int, int>> heard = {{7, 1}, {7, 2}, {5, 4}, {7, 255}, {5, 4}, {7, 3}, {7, 1}};
    std::vector<std::pair<int, int>> seen;
    for (int i = 0; i + 1 < std::min(call(again, "count_n"), 32); i += 2)
        seen.emplace_back(call(again, ("count_log+" + std::to_string(i)).c_str()),
                          call(again, ("count_log+" + std::to_string(i + 1)).c_str()));
    EXPECT_EQ(seen, heard);
}

// A hazard under the start costs a life each time; the last one shows the game over screen, and
// then the title.
TEST_F(GameRunTest, PlatformerHazardsEndInGameOver) {
    fixtures::GameInput in = project(1, 1, false);
    nes::DocState& d = in.doc;
    for (int c = 3; c < 8; ++c) fixtures::mapScreen(in, 0).tiles[(kFloorRow - 1) * 32 + c] = kHazard;
    fixtures::place(fixtures::mapScreen(in, 0), 0, 40, (kFloorRow - 1) * 8);
    fixtures::syncLive(in);
    d.screenItems.resize(3);
    d.curScreenItem = 0;
    d.screenItems[1].role = 1;
    d.screenItems[2].role = 2;
    for (int i = 0; i < 960; ++i) d.screenItems[2].nametable.tiles[i] = i % 3 == 0 ? 3 : 0;
    addMusic(dir / "hazard", d, false);  // no sound engine beside the music
    const std::string rom = build("hazard", in, "platformer", 0);
    ASSERT_FALSE(rom.empty());
    EXPECT_NE(std::find(ed->game.notes.begin(), ed->game.notes.end(), std::string(nes::kMusicOffNote)), ed->game.notes.end());
    EXPECT_FALSE(labels.count("famistudio_update"));
    // Each PPUMASK write while the picture shows (the lives lost, game over, the title again):
    // its value and cycles after the NMI.
    const fs::path side = dir / "hazard" / "emulator" / "mask.txt";
    LuaHooks hooks;
    hooks.setup = "local masks = io.open([[" + side.string() + "]], \"w\")\nlocal showing = false\n"
                  "memory.registerwrite(0x2001, function(a, size, v)\n"
                  "  if showing then masks:write(n, \" \", v, \" \", debugger.getcyclescount() - nmiAt, \"\\n\") end\n"
                  "  showing = math.floor(v / 8) % 4 ~= 0\nend)\n";
    hooks.cleanup = "memory.registerwrite(0x2001, nil)\nmasks:close()\n";
    const Played p = run("hazard", rom,
                         {{30, ""}, {1, "start = true"}, {120, "", "lives", "=", 2}, {120, "", "lives", "=", 1},
                          {120, "", "screen_mode", "=", 2}, {20, "", "", "", 0, "over"}, {300, "", "screen_mode", "=", 1},
                          {20, "", "", "", 0, "title"}},
                         {}, hooks);
    ASSERT_TRUE(p.complete);
    const nes::DocState& doc = ed->doc.state;
    ASSERT_EQ(p.stepEnd.size(), 8u);
    // The picture goes off (each life lost, game over, the title) in a vertical blank: 20 lines
    // of 341 dots, 3 a cycle, after the NMI. Off mid-frame it tears, and can corrupt OAM.
    std::ifstream masks(side);
    int offs = 0;
    for (int frame = 0, value = 0; masks >> frame >> value;) {
        long cycles = 0;
        masks >> cycles;
        EXPECT_LT(cycles, 20 * 341 / 3) << "frame " << frame << ": PPUMASK " << value << " written mid-picture";
        offs += (value & 0x18) == 0;
    }
    EXPECT_GE(offs, 4) << "two lives lost, game over and the title each turn the picture off";
    EXPECT_EQ(p.frames[static_cast<size_t>(p.stepEnd[2] - 1)].ram.at("lives"), 2);
    EXPECT_EQ(p.frames[static_cast<size_t>(p.stepEnd[3] - 1)].ram.at("lives"), 1);
    // Music off: each lost life still sounds, with the game's own effect.
    EXPECT_EQ(p.events.size(), 3u);
    bool audible = false;
    for (const auto& [f, reg, value] : p.apu) audible |= f >= p.events[0].first && reg == 0x4000 && (value & 0x0F) > 0;
    EXPECT_TRUE(audible);
    const Frame& over = p.frames[static_cast<size_t>(p.shotFrame.at("over"))];
    EXPECT_EQ(differences(p.shots.at("over"), expectedPicture(doc, doc.screenItems[2].nametable, 0, false, 0, 0, 0), over.oam), 0);
    const Frame& title = p.frames[static_cast<size_t>(p.shotFrame.at("title"))];
    EXPECT_EQ(differences(p.shots.at("title"), expectedPicture(doc, doc.screenItems[1].nametable, 0, false, 0, 0, 0), title.oam),
              0);
}

// Gravity, the jump's height trace, a platform from below and from above, Down + A through it,
// a ledge and a ladder.
TEST_F(GameRunTest, PlatformerPhysicsFollowTheActions) {
    fixtures::GameInput in = project(1, 1, false);
    nes::Nametable& s = fixtures::mapScreen(in, 0);
    const int platformRow = kFloorRow - 3;  // 24 pixels above the floor: a jump of 4.0 clears it
    for (int c = 10; c < 20; ++c) s.tiles[platformRow * 32 + c] = kPlatform;
    for (int c = 22; c < 32; ++c) s.tiles[kFloorRow * 32 + c] = 0, s.tiles[(kFloorRow + 2) * 32 + c] = kSolid;  // a ledge
    for (int r = 18; r < kFloorRow + 2; ++r) s.tiles[r * 32 + 28] = s.tiles[r * 32 + 29] = kLadder;
    fixtures::place(s, 0, 40, 100);  // in the air: it falls to the floor
    fixtures::syncLive(in);
    const std::string rom = build("physics", in, "platformer", 0);
    ASSERT_FALSE(rom.empty());
    const Played p = run("physics", rom,
                         {{50, ""},
                          {1, "A = true"},
                          {60, ""},
                          {120, "right = true", "o_x", ">", 100},
                          {30, ""},
                          {1, "A = true"},
                          {60, ""},
                          {1, "down = true, A = true"},
                          {40, "down = true"},
                          {200, "right = true", "o_x", ">", 226},
                          {30, ""},
                          {20, "up = true"}});
    ASSERT_TRUE(p.complete);
    ASSERT_EQ(p.stepEnd.size(), 12u);
    const auto y = [&](int frame) { return p.frames[static_cast<size_t>(frame)].ram.at("o_y"); };
    // Fell from the placed y to the floor.
    EXPECT_EQ(y(p.stepEnd[0] - 1), kFloorRow * 8);
    // The jump: frame by frame as the action's 8.8 values give it, back on the floor on time.
    const nes::GameObject& hero = ed->doc.state.gameObjects[0];
    const std::vector<int> trace =
        jumpTrace(kFloorRow * 8, hero.actions[1].jump, hero.actions[1].gravity, hero.actions[1].maxFall, kFloorRow * 8);
    const int jumpFrame = p.stepEnd[1] - 1;
    for (size_t i = 0; i < trace.size(); ++i) {
        const Frame& f = p.frames[static_cast<size_t>(jumpFrame) + i];
        EXPECT_NEAR(f.ram.at("o_y"), trace[i], 1) << "frame " << i << " of the jump";
        const Seen seen = spriteOf(f, tilesOf(ed->doc.state, "HeroSpr"));
        EXPECT_NEAR(seen.y, trace[i] - 16, 1) << "the sprite, frame " << i;
    }
    EXPECT_EQ(y(jumpFrame + static_cast<int>(trace.size()) - 1), kFloorRow * 8);
    EXPECT_EQ(y(jumpFrame + static_cast<int>(trace.size()) - 2) < kFloorRow * 8, true);
    // Under the platform, a jump goes through it from below and lands on it.
    EXPECT_EQ(y(p.stepEnd[6] - 1), platformRow * 8);
    // Down + A drops through it to the floor.
    EXPECT_EQ(y(p.stepEnd[8] - 1), kFloorRow * 8);
    // Walking off the ledge falls to the lower floor, through the lines between.
    EXPECT_EQ(y(p.stepEnd[10] - 1), (kFloorRow + 2) * 8);
    bool between = false;
    for (int f = p.stepEnd[8]; f < p.stepEnd[10]; ++f) between |= y(f) > kFloorRow * 8 && y(f) < (kFloorRow + 2) * 8;
    EXPECT_TRUE(between);
    // On the ladder Up climbs at the action's speed with no gravity.
    EXPECT_LE(y(p.stepEnd[11] - 1), (kFloorRow + 2) * 8 - 20);
}

// Objects: the enemy of screen 1 shows at its spawn place and patrols at its speed; touching it
// lowers the health meter; a pickup adds its points and goes; a stomp defeats an enemy and adds
// its points. The objects run the modules' object and touch hooks.
TEST_F(GameRunTest, PlatformerObjectsAndTouches) {
    fixtures::GameInput in = project(3, 1, false);
    fixtures::place(fixtures::mapScreen(in, 0), 0, 40, kFloorRow * 8);
    fixtures::place(fixtures::mapScreen(in, 1), 1, 128, kFloorRow * 8, true);  // facing left
    fixtures::place(fixtures::mapScreen(in, 1), 2, 100, kFloorRow * 8);
    // Screen 2: the floor ends at column 7 in a pit two columns wide and two rows deep, a wall
    // after it, and a Slime in the pit, which the player falls on.
    nes::Nametable& s2 = fixtures::mapScreen(in, 2);
    for (int c = 0; c < 32; ++c) s2.tiles[(kFloorRow + 1) * 32 + c] = c < 7 ? kSolid : 0;
    for (int c = 7; c < 9; ++c) s2.tiles[kFloorRow * 32 + c] = 0, s2.tiles[(kFloorRow + 2) * 32 + c] = kSolid;
    for (int r = 18; r < kFloorRow + 3; ++r) s2.tiles[r * 32 + 9] = kSolid;
    fixtures::place(s2, 1, 64, (kFloorRow + 2) * 8);
    fixtures::syncLive(in);
    const std::string rom = build("objects", in, "platformer", 0);
    ASSERT_FALSE(rom.empty());
    // The Slime (level x 384) and the coin (356) come in as the camera brings their columns into
    // view; the player stops to let the Slime patrol into it.
    const Played p = run("objects", rom,
                         {{20, ""},
                          {300, "right = true", "o_type+2", "!=", 255},
                          {60, ""},
                          {200, "", "health", "<", 6},
                          {100, "right = true", "o_type+1", "=", 255},
                          {300, "right = true", "screen", "=", 2},
                          {100, "right = true", "o_y", ">", kFloorRow * 8},
                          {80, ""}},
                         {"cam_x", "cam_x+1", "o_x+2", "o_xh+2"});
    ASSERT_TRUE(p.complete);
    ASSERT_EQ(p.stepEnd.size(), 8u);
    const nes::DocState& doc = ed->doc.state;
    const auto camera = [](const Frame& f) { return f.ram.at("cam_x") + 256 * f.ram.at("cam_x+1"); };
    const auto slimeX = [](const Frame& f) { return f.ram.at("o_x+2") + 256 * f.ram.at("o_xh+2"); };
    int inView = -1, spawned = -1;
    for (size_t f = static_cast<size_t>(p.stepEnd[0]); f < p.frames.size() && (inView < 0 || spawned < 0); ++f) {
        if (inView < 0 && 384 - camera(p.frames[f]) < 256) inView = static_cast<int>(f);
        if (spawned < 0 && p.frames[f].ram.at("o_type+2") == 1) spawned = static_cast<int>(f);
    }
    ASSERT_GE(inView, 0);
    ASSERT_GE(spawned, 0);
    // The slime shows within 2 frames of its column coming into view, at its level x - the camera,
    // then patrols left by 0.75 a frame.
    bool appeared = false;
    for (int f = inView; f <= inView + 2 && !appeared; ++f) {
        const Seen s = spriteOf(p.frames[static_cast<size_t>(f)], tilesOf(doc, "SlimeSpr"));
        appeared = s.shown && s.x == slimeX(p.frames[static_cast<size_t>(f)]) - camera(p.frames[static_cast<size_t>(f)]) - 4 &&
                   s.y == kFloorRow * 8 - 8;
    }
    EXPECT_TRUE(appeared);
    EXPECT_EQ(slimeX(p.frames[static_cast<size_t>(spawned)]), 384);
    const int speed = nes::fixed88(0.75f);
    for (int i = 0; i < 60; ++i) {
        const Frame& f = p.frames[static_cast<size_t>(spawned + 1 + i)];
        const int expected = (384 * 256 - speed * (i + 1)) >> 8;
        EXPECT_NEAR(slimeX(f), expected, 1) << "frame " << i;
        // (spawned ahead of the view, it shows once its sprite reaches the screen)
        if (slimeX(f) - camera(f) - 4 > 248) continue;
        const Seen s = spriteOf(f, tilesOf(doc, "SlimeSpr"));
        ASSERT_TRUE(s.shown) << i;
        const std::vector<int> slimeTiles = tilesOf(doc, "SlimeSpr");
        for (int k = 0; k < 64; ++k)  // facing left: its action's left cell, mirrored
            if (f.oam[static_cast<size_t>(k * 4 + 3)] == s.x && f.oam[static_cast<size_t>(k * 4)] + 1 == s.y &&
                std::count(slimeTiles.begin(), slimeTiles.end(), f.oam[static_cast<size_t>(k * 4 + 1)]) > 0)
                EXPECT_EQ(f.oam[static_cast<size_t>(k * 4 + 2)] & 0x40, 0x40) << "frame " << i;
        EXPECT_EQ(s.x + 4, slimeX(f) - camera(f)) << "frame " << i;
    }
    const int shown = p.stepEnd[1] - 1;
    // Its touch: the health meter's cells change (6 health, 2 a cell: damage 2 empties one).
    const Frame& before = p.frames[static_cast<size_t>(shown)];
    const Frame& hurt = p.frames[static_cast<size_t>(p.stepEnd[3] + kHudLatency)];
    EXPECT_EQ(hurt.ram.at("health"), 4);
    EXPECT_NE(std::vector<int>(before.hud.begin() + 20, before.hud.begin() + 23),
              std::vector<int>(hurt.hud.begin() + 20, hurt.hud.begin() + 23));
    EXPECT_EQ(hurt.hud[22], doc.huds[0].parts[2].empty);
    // The coin: 50 points on the score digits, and it is gone.
    const Frame& coin = p.frames[static_cast<size_t>(p.stepEnd[4] + kHudLatency)];
    EXPECT_EQ(hudNumber(doc, coin.hud, 7, 5), 50);
    EXPECT_FALSE(spriteOf(coin, tilesOf(doc, "CoinSpr")).shown);
    // The stomp: the slime of screen 2 goes and its 100 points count.
    const Frame& last = p.frames.back();
    EXPECT_EQ(hudNumber(doc, last.hud, 7, 5), 150);
    EXPECT_EQ(last.ram.at("health"), 4);
    for (int slot = 1; slot < 9; ++slot) EXPECT_EQ(last.ram.at("o_type+" + std::to_string(slot)), 255) << slot;
}

// Walking a level right to its end and back (NROM, the HUD split off by sprite 0): every frame
// the camera moves by no more than the player's speed + 1 and no frame lags or shows blank; at
// sampled frames, across the screens' borders too, the play area is the Map row's screens side by
// side as the editor renders them, at the camera's x. An Enemy at level x 600 shows at 600 -
// camera within 2 frames of coming into view, goes once the camera is a screen past it and comes
// back; a collected coin stays gone; an object that stays off-screen (flag $08) keeps moving.
TEST_F(GameRunTest, PlatformerLevelScrollsWithTheCamera) {
    for (const int mapper : {0, 4}) {  // NROM: sprite 0 splits the HUD off; MMC3: the scanline IRQ
        SCOPED_TRACE("mapper " + std::to_string(mapper));
        ASSERT_NO_FATAL_FAILURE(walkLevel(mapper));
    }
}

void GameRunTest::walkLevel(int mapper) {
    constexpr int kScreens = 5;
    fixtures::GameInput in = project(kScreens, 1, false);
    nes::DocState& d = in.doc;
    fixtures::place(fixtures::mapScreen(in, 0), 0, 40, kFloorRow * 8);
    fixtures::place(fixtures::mapScreen(in, 0), 5, 100, 60);            // a Lift gliding in the air
    d.gameObjects[6].flags |= 0x08;                                      // that stays off-screen
    fixtures::place(fixtures::mapScreen(in, 0), 2, 200, kFloorRow * 8);  // a coin on the way
    fixtures::place(fixtures::mapScreen(in, 2), 3, 600 - 512, 120);      // a Post in the air
    fixtures::syncLive(in);
    const std::string name = "walk" + std::to_string(mapper);
    const std::string rom = build(name, in, "platformer", mapper);
    ASSERT_FALSE(rom.empty());
    std::vector<Step> steps = {{20, ""}};
    for (int k = 0; k < 8; ++k) steps.push_back({90, "right = true", "", "", 0, "right" + std::to_string(k)});
    steps.push_back({120, "right = true", "cam_x+1", "=", kScreens - 1});
    for (int k = 0; k < 8; ++k) steps.push_back({90, "left = true", "", "", 0, "left" + std::to_string(k)});
    const Played p = run(name, rom, steps,
                         {"cam_x", "cam_x+1", "score", "score+1", "o_x+1", "o_xh+1", "o_type+1", "o_type+2", "o_type+3",
                          "o_spawn+2", "o_spawn+3", "o_x+2", "o_xh+2", "o_x+3", "o_xh+3"});
    ASSERT_TRUE(p.complete);
    const nes::DocState& doc = ed->doc.state;
    const auto camera = [](const Frame& f) { return f.ram.at("cam_x") + 256 * f.ram.at("cam_x+1"); };
    const int first = p.stepEnd[0];
    // The camera: smooth, and held at the level's two ends.
    const double speed = nes::fixed88(1.5f) / 256.0;
    int most = 0, least = 1 << 20;
    for (size_t f = static_cast<size_t>(first); f < p.frames.size(); ++f) {
        const Frame& fr = p.frames[f];
        EXPECT_FALSE(fr.lag) << "frame " << f;
        EXPECT_EQ(fr.ram.at("screen_mode"), 0) << "frame " << f;
        EXPECT_LE(std::abs(camera(fr) - camera(p.frames[f - 1])), speed + 1) << "frame " << f;
        most = std::max(most, camera(fr));
        least = std::min(least, camera(fr));
    }
    EXPECT_EQ(most, (kScreens - 1) * 256);
    EXPECT_EQ(least, 0);
    // The level strip as the editor renders it, each screen with the HUD's rows over it.
    const auto strip = [&](const Frame& f) {
        const int score = f.ram.at("score") + 256 * f.ram.at("score+1");
        std::vector<std::vector<uint32_t>> screens;
        for (int s = 0; s < kScreens; ++s)
            screens.push_back(expectedPicture(doc, nes::screenAt(doc, s), 0, true, score, 6, 3));
        return screens;
    };
    const int hudLines = doc.huds[0].rows * 8;
    int sampled = 0, borders = 0;
    for (const auto& [name, at] : p.shotFrame) {
        SCOPED_TRACE(name);
        const Frame& f = p.frames[static_cast<size_t>(at)];
        const Frame& before = p.frames[static_cast<size_t>(at - 1)];
        const int cam = camera(before);  // the scroll the picture shows: the last frame's camera
        const auto screens = strip(f);
        const nes::Image& shot = p.shots.at(name);
        int wrong = 0;
        for (int y = 0; y < kShotHeight; ++y)
            for (int x = 0; x < 256; ++x) {
                const int line = y + kFirstLine;
                bool covered = false;  // under a sprite of this frame's page or the last one's
                for (const Frame* o : {&f, &before})
                    for (int s = 0; s < 64 && !covered; ++s) {
                        const int sy = o->oam[static_cast<size_t>(s * 4)] + 1, sx = o->oam[static_cast<size_t>(s * 4 + 3)];
                        covered = sy < 240 && line >= sy && line < sy + 8 && x >= sx - 2 && x < sx + 10;
                    }
                if (covered) continue;
                const int lx = line < hudLines ? x : x + cam;
                const uint32_t want = screens[static_cast<size_t>(lx / 256)][static_cast<size_t>(y * 256 + lx % 256)];
                wrong += (shot.pixels[static_cast<size_t>(y * 256 + x)] | 0xFF000000u) != (want | 0xFF000000u);
            }
        EXPECT_EQ(wrong, 0) << "camera " << cam;
        ++sampled;
        borders += cam % 256 != 0 && cam / 256 != (cam + 255) / 256;
    }
    EXPECT_GE(sampled, 10);
    EXPECT_GE(borders, 8);
    // The Post (entry 2, level x 600): in OAM at 600 - camera within 2 frames of its column
    // coming into view, going right and again coming back.
    const std::vector<int> postTiles = tilesOf(doc, "SlimeSpr");
    const auto postSlot = [&](const Frame& f) {
        for (int s = 2; s <= 3; ++s)
            if (f.ram.at("o_type+" + std::to_string(s)) == 4 && f.ram.at("o_spawn+" + std::to_string(s)) == 2) return s;
        return -1;
    };
    const auto postShown = [&](const Frame& f) {
        const int cam = camera(f);
        for (int s = 0; s < 64; ++s)
            if (f.oam[static_cast<size_t>(s * 4)] < 239 && f.oam[static_cast<size_t>(s * 4 + 3)] == 600 - cam - 4 &&
                f.oam[static_cast<size_t>(s * 4)] + 1 == 120 - 8 &&
                std::count(postTiles.begin(), postTiles.end(), f.oam[static_cast<size_t>(s * 4 + 1)]) > 0)
                return true;
        return false;
    };
    int inView = -1, gone = -1, back = -1;
    for (size_t f = static_cast<size_t>(first); f < p.frames.size(); ++f) {
        const int cam = camera(p.frames[f]);
        if (inView < 0 && 600 - cam < 256) inView = static_cast<int>(f);
        if (inView >= 0 && gone < 0 && cam - 600 > 256) gone = static_cast<int>(f);
        if (gone >= 0 && back < 0 && cam <= 600 - 4 && f > static_cast<size_t>(gone)) back = static_cast<int>(f);  // its left
    }
    ASSERT_GE(inView, 0);
    ASSERT_GE(gone, 0);
    ASSERT_GE(back, 0);
    const auto within2 = [&](int from) {
        for (int f = from; f <= from + 2; ++f)
            if (postShown(p.frames[static_cast<size_t>(f)])) return true;
        return false;
    };
    EXPECT_TRUE(within2(inView)) << "the Post didn't come into view";
    EXPECT_EQ(postSlot(p.frames[static_cast<size_t>(gone + 9)]), -1) << "the Post stayed a screen behind";
    EXPECT_TRUE(within2(back)) << "the Post didn't come back";
    // The coin was collected and stays gone: no coin on the way back.
    const Frame& last = p.frames.back();
    EXPECT_EQ(last.ram.at("score") + 256 * last.ram.at("score+1"), 50);
    for (size_t f = static_cast<size_t>(back); f < p.frames.size(); ++f)
        EXPECT_FALSE(spriteOf(p.frames[f], tilesOf(doc, "CoinSpr")).shown) << "the coin came back, frame " << f;
    // The Lift (entry 0, slot 1) stays live and glides on while the camera is screens away.
    int away = 0;
    for (size_t f = static_cast<size_t>(first) + 1; f < p.frames.size(); ++f) {
        const Frame& fr = p.frames[f];
        ASSERT_EQ(fr.ram.at("o_type+1"), 6) << "frame " << f;
        const int x = fr.ram.at("o_x+1") + 256 * fr.ram.at("o_xh+1");
        const Frame& prev = p.frames[f - 2];  // (0.5 a frame: a pixel every other frame)
        if (camera(fr) - x > 300 && f >= static_cast<size_t>(first) + 2) {
            ++away;
            EXPECT_NE(x, prev.ram.at("o_x+1") + 256 * prev.ram.at("o_xh+1")) << "frame " << f;
        }
    }
    EXPECT_GT(away, 60);
}

// B fires the player's shot, which defeats the first Enemy it meets; an enemy Projectile costs
// its damage and goes; a Solid object carries the player standing on it.
TEST_F(GameRunTest, PlatformerShotsProjectilesAndLifts) {
    fixtures::GameInput in = project(1, 1, false);
    nes::Nametable& s = fixtures::mapScreen(in, 0);
    fixtures::place(s, 0, 40, 100);                 // falls on the lift
    fixtures::place(s, 5, 40, 120);                 // the lift, its top at line 112
    fixtures::place(s, 3, 200, 108);                // a Post in the shot's way
    fixtures::place(s, 4, 250, 100, true);          // a Spit flying left at the player's height
    fixtures::syncLive(in);
    const std::string rom = build("shots", in, "platformer", 0);
    ASSERT_FALSE(rom.empty());
    const Played p = run("shots", rom, {{30, ""}, {60, ""}, {1, "B = true"}, {90, ""}, {200, "", "health", "<", 6}});
    ASSERT_TRUE(p.complete);
    ASSERT_EQ(p.stepEnd.size(), 5u);
    const auto ram = [&](int f, const char* n) { return p.frames[static_cast<size_t>(f)].ram.at(n); };
    // On the lift: feet on its top, moving right with it by 0.5 a frame.
    const int a = p.stepEnd[0] - 1, b = p.stepEnd[2] - 1;
    EXPECT_EQ(ram(a, "o_y"), 112);
    EXPECT_EQ(ram(b, "o_y"), 112);
    EXPECT_NEAR(ram(b, "o_x") - ram(a, "o_x"), (b - a) * 0.5, 1.5);
    EXPECT_EQ(ram(b, "health"), 6);  // the Spit is still on its way
    // The shot: the Post's 20 points, and no Post left.
    const Frame& shot = p.frames[static_cast<size_t>(p.stepEnd[3] - 1)];
    EXPECT_EQ(hudNumber(ed->doc.state, shot.hud, 7, 5), 20);
    // The Spit: 1 health less, and it is gone.
    const Frame& hit = p.frames[static_cast<size_t>(p.stepEnd[4] - 1)];
    EXPECT_EQ(hit.ram.at("health"), 5);
    EXPECT_FALSE(spriteOf(hit, tilesOf(ed->doc.state, "CoinSpr")).shown);
}

// The top-down world: four directions, screens across the Map, and the end rule: collecting the
// world's last pickup shows the ending. The same with the MMC3 cartridge.
TEST_F(GameRunTest, TopDownWalksAndEndsWhenEveryPickupIsCollected) {
    for (int mapper : {0, 4}) {
        SCOPED_TRACE(mapper);
        fixtures::GameInput in = project(2, 1, true);
        nes::DocState& d = in.doc;
        for (int r = 10; r < 20; ++r) fixtures::mapScreen(in, 0).tiles[r * 32 + 20] = kSolid;  // a wall
        fixtures::place(fixtures::mapScreen(in, 0), 0, 100, 120);
        fixtures::place(fixtures::mapScreen(in, 0), 3, 116, 120);  // a Post within the sword's reach
        fixtures::place(fixtures::mapScreen(in, 1), 2, 40, 186);
        fixtures::syncLive(in);
        d.screenItems.resize(2);
        d.curScreenItem = 0;
        d.screenItems[1].role = 3;
        for (int i = 0; i < 960; ++i) d.screenItems[1].nametable.tiles[i] = i % 4 == 0 ? 3 : 0;
        const std::string name = "topdown" + std::to_string(mapper);
        const std::string rom = build(name, in, "topdown", mapper);
        ASSERT_FALSE(rom.empty());
        const Played p = run(name, rom,
                             {{20, ""},
                              {1, "B = true"},
                              {12, ""},
                              {30, "down = true"},
                              {30, "up = true"},
                              {120, "right = true"},
                              {100, "down = true", "o_y", ">", 180},
                              {200, "right = true", "wscreen", "=", 1},
                              {200, "right = true", "screen_mode", "=", 3},
                              {30, "", "", "", 0, "ending"}});
        ASSERT_TRUE(p.complete);
        ASSERT_EQ(p.stepEnd.size(), 10u);
        const auto ram = [&](int f, const char* n) { return p.frames[static_cast<size_t>(f)].ram.at(n); };
        EXPECT_EQ(ram(p.stepEnd[0] - 1, "o_y"), 120);
        // B: the sword (the attack action for its 10 frames) defeats the Post ahead: its 20 points.
        EXPECT_EQ(ram(p.stepEnd[1] - 1, "o_state"), 1);
        EXPECT_EQ(ram(p.stepEnd[2] - 1, "o_state"), 0);
        EXPECT_EQ(hudNumber(ed->doc.state, p.frames[static_cast<size_t>(p.stepEnd[2] - 1)].hud, 7, 5), 20);
        for (int slot = 1; slot < 9; ++slot) EXPECT_EQ(ram(p.stepEnd[2] - 1, ("o_type+" + std::to_string(slot)).c_str()), 255);
        EXPECT_GT(ram(p.stepEnd[3] - 1, "o_y"), 120 + 20);
        EXPECT_LT(ram(p.stepEnd[4] - 1, "o_y"), ram(p.stepEnd[3] - 1, "o_y") - 20);
        // The wall at column 20 stops the walk right (the body's right edge before x 160); below
        // it the way is free to the next screen, where the world's only coin ends the game.
        int stopped = 0;
        for (int f = p.stepEnd[4]; f < p.stepEnd[5]; ++f) stopped = std::max(stopped, ram(f, "o_x"));
        EXPECT_LT(stopped, 160);
        EXPECT_GT(stopped, 150);
        EXPECT_EQ(ram(p.stepEnd[7] - 1, "wscreen"), 1);
        EXPECT_EQ(ram(p.stepEnd[8] - 1, "screen_mode"), 3);
        // The world's end sounds like a level's: the last coin's pickup, then the level end.
        ASSERT_GE(p.events.size(), 2u);
        EXPECT_EQ(p.events[p.events.size() - 2].second, 3);
        EXPECT_EQ(p.events.back().second, 5);
        EXPECT_EQ(p.events.back().first, p.events[p.events.size() - 2].first);
        const nes::DocState& doc = ed->doc.state;
        const Frame& end = p.frames[static_cast<size_t>(p.shotFrame.at("ending"))];
        EXPECT_EQ(differences(p.shots.at("ending"), expectedPicture(doc, doc.screenItems[1].nametable, 0, false, 0, 0, 0), end.oam),
                  0);
    }
}

// A top-down world of 2x2 screens that differ in tiles, attributes and palette sets, walked across
// its borders right, left, down and up. Every frame of the walk shows a whole screen with its
// HUD: the old one until the change switches at one vertical blank to the new one (its tiles,
// attributes and palette together) within 16 frames, never a blank play area nor the HUD off.
// After each change the old screen's objects are gone and the new one's show. Every PPU write
// lands in a vertical blank, no frame lags, and the music engine steps once a vertical blank.
TEST_F(GameRunTest, TopDownScreenChangesShowNoBlankFrame) {
    const int hero = 0, coin = 2, post = 3;
    struct Screen {
        int palSet, type;  // its palette set; the type (Game Objects index) of its one object
        const char* sprite;
        int x, y;
    };
    const Screen screens[3] = {{0, 4, "SlimeSpr", 40, 100}, {1, 2, "CoinSpr", 128, 120}, {1, 4, "SlimeSpr", 200, 120}};
    for (int mapper : {0, 4}) {
        SCOPED_TRACE(mapper);
        const std::string name = "topdownchange" + std::to_string(mapper);
        fixtures::GameInput in = project(2, 2, true);
        nes::DocState& d = in.doc;
        for (nes::HudElem& e : d.huds[0].parts) e.y = 1;  // on the HUD's second row, which the picture shows
        nes::Palettes night = d.palettes;
        for (int sub = 0; sub < 4; ++sub)
            for (int e = 0; e < 4; ++e) night.set(sub, e, static_cast<uint8_t>(e == 0 ? 0x0C : (0x11 + sub * 0x10 + e) % 0x40));
        d.paletteSets = {{"Day", d.palettes}, {"Night", night}};
        d.curPaletteSet = 0;
        fixtures::place(fixtures::mapScreen(in, 0), hero, 230, 200);
        const int objectType[3] = {post, coin, post};
        for (int s = 0; s < 3; ++s) {
            fixtures::mapScreen(in, s).paletteSetIndex = screens[s].palSet;
            fixtures::place(fixtures::mapScreen(in, s), objectType[s], screens[s].x, screens[s].y);
        }
        screenSong(d, fixtures::mapScreen(in, 0), "Walk", 1);
        for (int s = 1; s < 4; ++s) fixtures::mapScreen(in, s).soundIndex = 0;
        fixtures::syncLive(in);
        addMusic(dir / name, d, true);
        const std::string rom = build(name, in, "topdown", mapper);
        ASSERT_FALSE(rom.empty());
        const fs::path side = dir / name / "emulator" / "ppu.txt";
        LuaHooks hooks;
        hooks.setup = "local ppuWrites = io.open([[" + side.string() + "]], \"w\")\n"
                      "memory.registerwrite(0x2006, 2, function() ppuWrites:write(n, \" \", debugger.getcyclescount() - nmiAt, \"\\n\") end)\n";
        hooks.cleanup = "memory.registerwrite(0x2006, 2, nil)\nppuWrites:close()\n";
        const Played p = run(name, rom,
                             {{30, ""},
                              {60, "right = true", "wscreen", "=", 1, "", true},
                              {30, "", "", "", 0, "", true},
                              {60, "left = true", "wscreen", "=", 0, "", true},
                              {30, "", "", "", 0, "", true},
                              {60, "down = true", "wscreen", "=", 2, "", true},
                              {30, "", "", "", 0, "", true},
                              {60, "up = true", "wscreen", "=", 0, "", true},
                              {30, "", "", "", 0, "", true}},
                             {"fs_updates", "fs_updates+1", "oam_ready"}, hooks);
        ASSERT_TRUE(p.complete);
        ASSERT_EQ(p.stepEnd.size(), 9u);
        // The nametable and palette writes of the walk: within the vertical blank (20 lines of
        // 341 / 3 cycles from the NMI's start, which the handler's first instruction follows by 7).
        std::ifstream ppu(side);
        long latest = -1;
        int writes = 0;
        for (long frame = 0, cycles = 0; ppu >> frame >> cycles;)
            if (frame >= p.stepEnd[0]) {
                latest = std::max(latest, cycles);
                ++writes;
            }
        EXPECT_GT(writes, 4 * 1024);
        EXPECT_LT(latest, 20 * 341 / 3 - 7);
        std::cout << "the last PPU write of a frame: " << latest << " cycles after the NMI\n";
        const nes::DocState& doc = ed->doc.state;
        std::vector<uint32_t> pictures[3];
        for (int s = 0; s < 3; ++s) pictures[s] = expectedPicture(doc, nes::screenAt(doc, s), screens[s].palSet, true, 0, 6, 3);
        const int walk[5] = {0, 1, 0, 2, 0};
        for (int k = 0; k < 4; ++k) {
            SCOPED_TRACE(k);
            const int from = walk[k], to = walk[k + 1];
            int oldFrames = 0, newFrames = 0, mixed = 0;
            for (int f = p.stepEnd[static_cast<size_t>(2 * k)]; f < p.stepEnd[static_cast<size_t>(2 * k + 2)]; ++f) {
                // The sprites' boxes: of the last whole page before the frame (the one the NMI
                // sent), and of this frame's and the one before's pages.
                std::vector<int> boxes;
                int sent = f - 1;
                while (sent > 0 && p.frames[static_cast<size_t>(sent)].ram.at("oam_ready") == 0) --sent;
                for (int g : {sent, f - 1, f}) {
                    const std::vector<int>& oam = p.frames[static_cast<size_t>(g)].oam;
                    for (size_t i = 0; i < oam.size(); i += 4)
                        if (oam[i] < 239) boxes.insert(boxes.end(), oam.begin() + static_cast<long>(i), oam.begin() + static_cast<long>(i) + 4);
                }
                const nes::Image& picture = p.film.at(f);
                const bool isOld = differences(picture, pictures[from], boxes) == 0;
                const bool isNew = differences(picture, pictures[to], boxes) == 0;
                if (isNew) ++newFrames;
                else if (isOld && newFrames == 0) ++oldFrames;
                else ++mixed;
            }
            EXPECT_EQ(mixed, 0) << "frames that show neither the whole old screen nor the whole new one";
            EXPECT_GT(newFrames, 10);
            const int walked = p.stepEnd[static_cast<size_t>(2 * k + 1)] - p.stepEnd[static_cast<size_t>(2 * k)];
            std::cout << "screen " << from << " to " << to << ": the old screen shows " << oldFrames - walked << " frames after the change starts\n";
            EXPECT_LE(oldFrames - walked, 16);
            // The new screen's object only.
            const Frame& after = p.frames[static_cast<size_t>(p.stepEnd[static_cast<size_t>(2 * k + 2)] - 1)];
            std::vector<int> types;
            for (int slot = 1; slot < 9; ++slot)
                if (after.ram.at("o_type+" + std::to_string(slot)) != 255) types.push_back(after.ram.at("o_type+" + std::to_string(slot)));
            EXPECT_EQ(types, std::vector<int>{screens[to].type});
            const Seen seen = spriteOf(after, tilesOf(doc, screens[to].sprite));
            EXPECT_TRUE(seen.shown);
            EXPECT_EQ(seen.x, screens[to].x - 4);
            EXPECT_EQ(seen.y, screens[to].y - 8);
            const char* other = std::string(screens[to].sprite) == "SlimeSpr" ? "CoinSpr" : "SlimeSpr";
            EXPECT_FALSE(spriteOf(after, tilesOf(doc, other)).shown);
        }
        // No lag frame on the whole walk; the music engine's update once a frame.
        int lagged = 0;
        const int a = p.stepEnd[0] - 1, b = p.stepEnd[8] - 1;
        for (int f = a + 1; f <= b; ++f) lagged += p.frames[static_cast<size_t>(f)].lag;
        std::cout << "four screen changes: " << lagged << " lag frames\n";
        EXPECT_EQ(lagged, 0);
        const auto updates = [&](int f) {
            return p.frames[static_cast<size_t>(f)].ram.at("fs_updates") + 256 * p.frames[static_cast<size_t>(f)].ram.at("fs_updates+1");
        };
        EXPECT_EQ(updates(b) - updates(a), b - a);
    }
}

// The APU writes of the first frames after each game event's first sound: its effect.
std::map<int, std::vector<std::pair<int, int>>> effects(const Played& p, int frames) {
    std::map<int, std::vector<std::pair<int, int>>> out;
    for (const auto& [at, id] : p.events) {
        if (out.count(id)) continue;
        auto& writes = out[id];
        for (const auto& [f, reg, value] : p.apu)
            if (f >= at && f < at + frames) writes.emplace_back(reg, value);
    }
    return out;
}

// Every game event sounds with the sfx module's effect for it, triggered by the pad and by placed
// objects: a coin at the start (pickup), a Spit (hurt), A (jump), B (shot), the level row's end,
// a Slime in a pit (stomp) and a hazard (die). A module's sound hook sees each event with the
// project's sound for it. The effects sound over a song of the music engine (our stand-in, which
// writes the channels silently) and give the channels back to it. The same game run with sound on
// (the emulator's channel volumes, frame by frame) is silent until a jump.
TEST_F(GameRunTest, GameEventsPlayTheirEffects) {
    fixtures::GameInput in = project(1, 2, false);
    nes::Nametable& s0 = fixtures::mapScreen(in, 0);
    fixtures::place(s0, 0, 40, kFloorRow * 8);
    fixtures::place(s0, 2, 44, kFloorRow * 8);
    fixtures::place(s0, 4, 250, kFloorRow * 8 - 4, true);
    nes::Nametable& s1 = fixtures::mapScreen(in, 1);
    fixtures::place(s1, 0, 24, kFloorRow * 8);
    for (int c = 0; c < 32; ++c) s1.tiles[(kFloorRow + 1) * 32 + c] = c == 7 || c == 8 ? 0 : kSolid;
    for (int c = 7; c < 9; ++c) s1.tiles[kFloorRow * 32 + c] = 0, s1.tiles[(kFloorRow + 2) * 32 + c] = kSolid;
    fixtures::place(s1, 1, 64, (kFloorRow + 2) * 8);
    for (int c = 16; c < 18; ++c) s1.tiles[(kFloorRow - 1) * 32 + c] = kHazard;
    fixtures::syncLive(in);
    nes::SoundDef jump;
    jump.name = "Big jump";
    jump.number = 5;
    nes::SoundDef tune;
    tune.name = "Tune";
    tune.number = 0;
    tune.isMusic = true;
    in.doc.soundDefs = {jump, tune};
    s0.soundIndex = s1.soundIndex = 1;
    fixtures::syncLive(in);
    // Songs through the stand-in engine; no FamiStudio effects, so every event plays the game's own.
    addMusic(dir / "sounds", in.doc, true);
    in.doc.sfxFile.clear();
    const std::string module =
        "; keeps the sound each game event came with\n.segment \"BSS\"\ncount_ids: .res 7\ncount_sounds: .res 1\n"
        ".segment \"CODE\"\ncount_init:\n  lda #$EE\n  ldx #6\n: sta count_ids, x\n  dex\n  bpl :-\n  rts\n"
        "count_sound:\n  ldx snd_event\n  cpx #7\n  bcs :+  ; a song\n  sta count_ids, x\n  inc count_sounds\n: rts\n";
    const std::string rom = build("sounds", in, "platformer", 0, module);
    ASSERT_FALSE(rom.empty());
    std::vector<std::string> ids;
    for (int e = 0; e < 7; ++e) ids.push_back("count_ids+" + std::to_string(e));
    ids.push_back("count_sounds");
    const Played p = run("sounds", rom,
                         {{20, ""},
                          {300, "", "health", "<", 6},
                          {1, "A = true"},
                          {60, ""},
                          {1, "B = true"},
                          {40, ""},
                          {600, "right = true", "level", "=", 1},
                          {20, ""},
                          {200, "right = true", "o_y", ">", kFloorRow * 8},
                          {60, ""},
                          {1, "right = true, A = true"},
                          {300, "right = true", "lives", "<", 3},
                          {30, ""}},
                         ids);
    ASSERT_TRUE(p.complete);
    ASSERT_EQ(p.stepEnd.size(), 13u);
    const char* const names[7] = {"jump", "hurt", "stomp", "pickup", "die", "level end", "shot"};
    const auto fx = effects(p, 4);
    for (int e = 0; e < 7; ++e) {
        SCOPED_TRACE(names[e]);
        ASSERT_TRUE(fx.count(e)) << "the event never sounded";
        // The effect turns a pulse or the noise channel up (constant volume, not 0).
        bool audible = false;
        for (const auto& [reg, value] : fx.at(e)) audible |= (reg == 0x4000 || reg == 0x400C) && (value & 0x0F) > 0;
        EXPECT_TRUE(audible);
        for (int o = 0; o < e; ++o)
            if (fx.count(o)) EXPECT_NE(fx.at(e), fx.at(o)) << "the same as " << names[o];
    }
    // The hook: the project's sound for the jump (the "Big jump", 5), none for the others.
    const Frame& last = p.frames.back();
    for (int e = 0; e < 7; ++e) EXPECT_EQ(last.ram.at(ids[static_cast<size_t>(e)]), e == 0 ? 5 : 0xFF) << names[e];
    EXPECT_EQ(last.ram.at("count_sounds"), static_cast<int>(p.events.size()) & 0xFF);

    // The jump's effect over the song: at the end of each of its 9 frames pulse 1 holds its values
    // (its duty and volume, its period's high byte 0, which the song never uses, even when the song
    // wrote its own meanwhile). In the 10th it is over: the song's volume stands, not silenced, and
    // from the next frame on its high byte too.
    int jumpAt = -1;
    for (const auto& [at, id] : p.events)
        if (id == 0 && jumpAt < 0) jumpAt = at;
    ASSERT_GE(jumpAt, 0);
    std::map<int, std::map<int, int>> endOf;  // frame: register: the value it ends the frame with
    std::map<int, int> regs;
    size_t w = 0;
    for (int f = 0; f <= jumpAt + 20; ++f) {
        for (; w < p.apu.size() && std::get<0>(p.apu[w]) <= f; ++w) regs[std::get<1>(p.apu[w])] = std::get<2>(p.apu[w]);
        endOf[f] = regs;
    }
    int songHighWrites = 0;
    for (const auto& [f, reg, value] : p.apu) songHighWrites += f > jumpAt && f < jumpAt + 10 && reg == 0x4003 && value != 0;
    EXPECT_GT(songHighWrites, 0) << "the song changed its high byte during the effect";
    for (int f = jumpAt + 1; f < jumpAt + 10; ++f) {
        EXPECT_EQ(endOf[f][0x4000] & 0xC0, 0x80) << "frame " << f;  // the jump's duty
        EXPECT_GT(endOf[f][0x4000] & 0x0F, 0) << "frame " << f;
        EXPECT_EQ(endOf[f][0x4003], 0) << "frame " << f;
    }
    for (int f = jumpAt + 10; f < jumpAt + 16; ++f) {
        EXPECT_EQ(endOf[f][0x4000], 0x70) << "frame " << f;  // the stand-in's song
        if (f == jumpAt + 10) continue;
        EXPECT_EQ(endOf[f][0x4002], 0xAB) << "frame " << f;
        EXPECT_NE(endOf[f][0x4003], 0) << "frame " << f;
    }

    // Sound on, the game's sound each 10 ms of emulated time: no sound for the first second, then
    // the jump's. The emulator's own view of its sound channels (their volumes) is sampled
    // after every frame, so the time is the emulated time whatever the machine's load; a sound
    // device, even SDL's disk driver, runs in real time and fills every buffer the emulator is
    // late for with silence, which on a busy machine moved the jump later by up to a second.
    const fs::path folder = dir / "sounds" / "audio";
    fs::create_directories(folder);
    const fs::path volumes = folder / "volumes.txt", script = folder / "jump.lua", log = folder / "log.txt";
    std::ofstream(script) << "emu.speedmode(\"maximum\")\nlocal out = io.open([[" << volumes.string() << "]], \"w\")\n"
                             "local function frame()\n  emu.frameadvance()\n  local c = sound.get().rp2a03\n"
                             "  out:write(c.square1.volume, \" \", c.square2.volume, \" \", c.triangle.volume, \" \", "
                             "c.noise.volume, \" \", c.dpcm.volume, \"\\n\")\nend\n"
                             "for i = 1, 60 do frame() end\njoypad.set(1, {A = true})\nfor i = 1, 40 do frame() end\n"
                          << "out:write(\"" << kLogEnd << "\\n\")\nout:close()\nemu.exit()\n";
    const int code = platform::runProcess({kFceux, "--no-config", "1", "--sound", "1", "--loadlua", script.string(), rom},
                                          folder.string(), log.string(), kFceuxLimitMs, fceuxEnvironment(folder));
    ASSERT_EQ(code, 0) << fceuxFailure(code, "", log);
    // A frame is loud when a channel plays at a volume above 0; a 10 ms stretch when the frame it
    // starts in is.
    std::vector<bool> loudFrames;
    std::istringstream volumeLog(readAll(volumes));
    std::string line;
    bool ended = false;
    while (std::getline(volumeLog, line) && !ended) {
        ended = line == kLogEnd;
        std::istringstream channels(line);
        double volume = 0;
        bool sounding = false;
        while (channels >> volume) sounding |= volume > 0;
        if (!ended) loudFrames.push_back(sounding);
    }
    ASSERT_TRUE(ended && loudFrames.size() == 100u) << fceuxFailure(code, "the volume log stops short", log);
    std::vector<bool> loud;
    for (size_t frame = 0, ms = 0; (frame = static_cast<size_t>(ms * 60.0988 / 1000)) < loudFrames.size(); ms += 10)
        loud.push_back(loudFrames[frame]);
    // The first sound is the coin's at the start, after the silence of power-on; then silence
    // until the jump, which sounds as many frames later as the script pressed A after the coin.
    const auto first = std::find(loud.begin(), loud.end(), true);
    ASSERT_NE(first, loud.end()) << "no sound at all";
    EXPECT_GE(first - loud.begin(), 3);
    const auto quiet = std::search_n(first, loud.end(), 20, false);
    ASSERT_NE(quiet, loud.end());
    const auto jumped = std::find(quiet, loud.end(), true);
    ASSERT_NE(jumped, loud.end()) << "the jump is silent";
    int coinFrame = -1;
    for (const auto& [at, id] : p.events)
        if (id == 3 && coinFrame < 0) coinFrame = at;
    const double gap = (jumped - first) / 100.0, frames = (61 - coinFrame) / 60.0988;
    std::cout << "sounds: the jump sounds " << gap << " s after the coin, " << frames << " s in frames\n";
    EXPECT_GE(gap, frames - 0.1);
    EXPECT_LE(gap, frames + 0.4);
}

// The split bands follow the camera as the level scrolls (MMC3): the top band at TOP_SPEED, a
// parallax band at speed x camera + its x, a wavy band rippling round the camera's x, a fixed band
// and the bottom HUD still. Both screens are alike (the nametables hold only the columns near the
// camera, so a band far from it shows the level's repeat), and each band's lines equal that
// picture scrolled as the Scroll Preview computes it, at cameras across the level.
TEST_F(GameRunTest, ScrollSplitsShiftTheirBands) {
    fixtures::GameInput in = project(2, 1, false);
    nes::DocState& d = in.doc;
    // Tile 7 (no property) on the rows of the wavy and the fixed band and under the bottom HUD: a
    // pattern each small shift changes.
    for (int i = 0; i < 64; ++i)
        d.chr.composite[7].pixels[i] = static_cast<uint8_t>(1 + ((i % 8) * (i % 8) + i / 8) % 3);
    for (int r = 16; r < 28; ++r)
        for (int c = 0; c < 32; ++c)
            if (r != kFloorRow) fixtures::mapScreen(in, 0).tiles[r * 32 + c] = 7;
    fixtures::mapScreen(in, 1) = fixtures::mapScreen(in, 0);
    fixtures::place(fixtures::mapScreen(in, 0), 0, 40, kFloorRow * 8);
    fixtures::syncLive(in);
    nes::DocState::ScrollSplit parallax{64, 64, 0, 2, 0.5f}, wavy{128, 0, 0, 3, 0.5f}, fixed{184, 20, 0, 0, 0.5f};
    d.scrollSplits = {parallax, wavy, fixed};
    d.topBandSpeed = 0.25f;
    d.huds.push_back(fixtures::itemsBar());
    d.huds[1].bgTile = 7;
    const std::string rom = build("splits", in, "platformer", 4);
    ASSERT_FALSE(rom.empty());
    // Each picture once the player stood still a while: the camera stays (the dead zone).
    const Played p = run("splits", rom,
                         {{40, "", "", "", 0, "at0"},
                          {100, "right = true"},
                          {20, "", "", "", 0, "at1"},
                          {60, "right = true"},
                          {20, "", "", "", 0, "at2"},
                          {120, "right = true"},
                          {20, "", "", "", 0, "at3"}},
                         {"cam_x", "cam_x+1"});
    ASSERT_TRUE(p.complete);
    ASSERT_EQ(p.shots.size(), 4u);
    const nes::DocState& doc = ed->doc.state;
    const auto visible = [](double x) { return ((static_cast<int>(std::floor(x)) % 256) + 256) % 256; };
    const int hudEnd = doc.huds[0].rows * 8, bottomRow = 30 - doc.huds[1].rows;
    // The screen with the bottom HUD's rows, and its attribute areas whose lower row is a HUD row.
    nes::Nametable nt = nes::screenAt(doc, 0), bottom;
    nes::hudRender(doc, doc.huds[1], bottom);
    std::memcpy(nt.tiles + bottomRow * 32, bottom.tiles + bottomRow * 32, static_cast<size_t>(30 - bottomRow) * 32);
    for (int a = 0; a < nes::Nametable::kAreas; ++a)
        if ((a / 16) * 2 + 1 >= bottomRow) nt.attributes[a] = bottom.attributes[a];
    const std::vector<uint32_t> picture = expectedPicture(doc, nt, 0, true, 0, 6, 3);
    std::set<int> cameras;
    for (int k = 0; k < 4; ++k) {
        const std::string name = "at" + std::to_string(k);
        SCOPED_TRACE(name);
        const Frame& f = p.frames[static_cast<size_t>(p.shotFrame.at(name))];
        const Frame& before = p.frames[static_cast<size_t>(p.shotFrame.at(name) - 1)];
        const int camera = f.ram.at("cam_x") + 256 * f.ram.at("cam_x+1");
        ASSERT_EQ(camera, before.ram.at("cam_x") + 256 * before.ram.at("cam_x+1")) << "the camera still moves";
        cameras.insert(camera);
        const nes::Image& shot = p.shots.at(name);
        // The bands as the Scroll Preview cuts them for this camera.
        const std::vector<nes::ScrollBand> bands = nes::scrollBands(doc.scrollSplits, doc.topBandSpeed, camera, camera, 0, 0);
        ASSERT_FALSE(bands.empty());
        EXPECT_EQ(visible(bands[0].sx), visible(doc.topBandSpeed * camera));
        const struct {
            int from, to, shift;
        } checks[] = {{0, hudEnd, 0},
                      {hudEnd, parallax.scanline, visible(doc.topBandSpeed * camera)},
                      {parallax.scanline, wavy.scanline, visible(parallax.scrollX + parallax.speed * camera)},
                      {fixed.scanline, bottomRow * 8, visible(fixed.scrollX)},
                      {bottomRow * 8, 241, 0}};
        for (const auto& b : checks) {
            SCOPED_TRACE("lines " + std::to_string(b.from) + "-" + std::to_string(b.to));
            EXPECT_EQ(differences(shot, picture, f.oam, b.from, b.to, b.shift), 0);
        }
        for (const nes::ScrollBand& b : bands)  // the Preview's own bands say the same
            if (b.y0 >= parallax.scanline && b.y1 <= wavy.scanline)
                EXPECT_EQ(differences(shot, picture, f.oam, b.y0, b.y1, visible(b.sx)), 0);
        // The wavy band: both lines of each 2-line step are the picture at the camera's X moved by
        // the wave at the step's line; the wave's start moves with the frames.
        std::vector<std::set<int>> steps;
        for (int line = wavy.scanline; line < fixed.scanline; line += 2) {
            std::set<int> moved;
            for (int w = -3; w <= 3; ++w)
                if (differences(shot, picture, f.oam, line, line + 2, visible(camera + w)) == 0) moved.insert(w);
            steps.push_back(moved);
        }
        int phases = 0;
        for (int phase = 0; phase < 16; ++phase) {
            bool fits = true;
            for (size_t i = 0; i < steps.size(); ++i)
                fits &= steps[i].count(nes::kWave[(phase + (wavy.scanline + 2 * static_cast<int>(i)) / 2) % 16]) > 0;
            phases += fits;
        }
        EXPECT_EQ(phases, 1) << "the wavy band's steps don't follow the wave";
    }
    // Cameras across the level: its start, two places inside, held at its end.
    EXPECT_EQ(cameras.size(), 4u);
    EXPECT_EQ(*cameras.begin(), 0);
    EXPECT_EQ(*cameras.rbegin(), 256);
    for (size_t f = static_cast<size_t>(p.stepEnd[0]); f < p.frames.size(); ++f) EXPECT_FALSE(p.frames[f].lag) << f;
}

// Eight live objects (patrolling Slimes with gravity), the live HUD and a module: 600 frames
// without a lag frame, with room to spare; the module's counts of its hook calls; a spawn beyond
// 8 (at the view's edge) waits for a free slot.
TEST_F(GameRunTest, HooksAndFrameBudget) {
    fixtures::GameInput in = project(2, 1, false);  // a level of two screens the camera crosses
    nes::Nametable& s = fixtures::mapScreen(in, 0);
    nes::Nametable& next = fixtures::mapScreen(in, 1);
    fixtures::place(s, 0, 40, kFloorRow * 8);
    fixtures::place(s, 2, 44, kFloorRow * 8);  // a coin at the player's feet: one touch
    // Eight Slimes patrolling a shelf (row 12 up to the second screen's column 4, walls at its
    // ends), out of the player's way; the last one's place just past the view's right edge.
    for (int c = 0; c < 32; ++c) s.tiles[12 * 32 + c] = kSolid;
    for (int c = 0; c < 4; ++c) next.tiles[12 * 32 + c] = kSolid;
    for (int r = 9; r < 12; ++r) s.tiles[r * 32] = next.tiles[r * 32 + 4] = kSolid;
    for (int i = 0; i < 8; ++i) fixtures::place(i < 7 ? s : next, 1, i < 7 ? 80 + i * 20 : 8, 96, i % 2 == 1);
    fixtures::syncLive(in);
    // A bank-swap animation of the background's first 128 tiles in 3 frames: bank 0's own, then
    // the first halves of banks 2 and 3, whose tiles 0 and 3 look different.
    nes::DocState& d = in.doc;
    d.chr.setBanks(4);
    d.chr.tileProps.resize(1024, 0);
    for (int b = 2; b < 4; ++b)
        for (int t : {0, 3})
            for (int i = 0; i < 64; ++i)
                d.chr.composite[static_cast<size_t>(b * 256 + t)].pixels[i] = static_cast<uint8_t>((i / (b + t + 1) + b) % 4);
    nes::ChrAnim anim;
    anim.name = "Shimmer";
    anim.regionStart = 0;
    anim.regionSize = 128;
    anim.pages = {0, 4, 6};
    anim.durations = {5, 3, 4};
    d.chrAnims = {anim};
    // Split bands under the shelf, each IRQ while the main loop runs: a parallax band (at this
    // screen no shift), a wavy band of 60 lines (an IRQ every 2 lines) and a fixed band.
    nes::DocState::ScrollSplit parallax{100, 0, 0, 2, 0.5f}, wavy{120, 0, 0, 3, 0.5f}, fixed{180, 0, 0, 0, 0.5f};
    d.scrollSplits = {parallax, wavy, fixed};
    // The screen's song 2, and DPCM samples with the songs (in the MMC3 game's fixed PRG).
    screenSong(d, s, "Cave", 2);
    fixtures::mapScreen(in, 1).soundIndex = 0;  // the song plays across the whole level
    fixtures::syncLive(in);
    const std::string dmc = samples(3072);  // at $F200 (the fixed 16 KB also holds the engine and this game's tables)
    addMusic(dir / "budget", d, true, dmc);
    const std::string module =
        "; counts the engine's calls of each hook\n.segment \"BSS\"\ncount_inits: .res 1\ncount_frames: .res 2\n"
        "count_objects: .res 2\ncount_touches: .res 1\ncount_song: .res 1\n.segment \"CODE\"\n"
        "count_init:\n  inc count_inits\n  rts\n"
        "count_frame:\n  inc count_frames\n  bne :+\n  inc count_frames+1\n: rts\n"
        "count_object:\n  inc count_objects\n  bne :+\n  inc count_objects+1\n: rts\n"
        "count_touch:\n  inc count_touches\n  rts\n"
        "count_sound:\n  ldx snd_event\n  cpx #7\n  bne :+\n  sta count_song  ; the song is the module's own too\n"
        "  beq @own\n: cpx #3\n  bne :+\n@own:\n  lda #$FF  ; the pickup is the module's own: no effect\n"
        "  sta snd_event\n: rts\n";
    const std::string rom = build("budget", in, "platformer", 4, module);
    ASSERT_FALSE(rom.empty());
    expectSamplesInRom(rom, labels, dmc);
    // The player walks right until the camera is held at the level's end (a screen on), then back
    // left to the level's start: the camera moves both ways, across columns and the screens' border.
    std::vector<Step> steps = {{30, ""}, {280, "right = true"}, {330, "left = true"}};
    for (int k = 0; k < 14; ++k) steps.push_back({1, "", "", "", 0, "anim" + std::to_string(k)});
    steps.push_back({1, "A = true"});  // a jump: the game's own effect, with the song taken over
    steps.push_back({40, ""});
    std::vector<std::string> watched = {"count_inits",   "count_frames", "count_frames+1", "count_objects",
                                        "count_objects+1", "count_touches", "fs_updates",   "fs_updates+1",
                                        "count_song",    "fs_plays",     "fs_stops",       "fs_dpcm",
                                        "fs_dpcm+1",    "cam_x",        "cam_x+1"};
    for (int k = 1; k < 9; ++k) watched.push_back("o_spawn+" + std::to_string(k));
    const Played p = run("budget", rom, steps, watched);
    ASSERT_TRUE(p.complete);
    ASSERT_EQ(p.stepEnd.size(), 19u);
    const auto count = [&](int f, const char* n) {
        const Frame& fr = p.frames[static_cast<size_t>(f)];
        return fr.ram.at(n) + (std::string(n) == "count_touches" || std::string(n) == "count_inits"
                                   ? 0
                                   : 256 * fr.ram.at(std::string(n) + "+1"));
    };
    const int a = p.stepEnd[0] - 1, b = p.stepEnd[2] - 1;
    EXPECT_EQ(count(b, "count_inits"), 1);
    EXPECT_EQ(count(b, "count_frames") - count(a, "count_frames"), b - a);
    EXPECT_EQ(count(b, "count_objects") - count(a, "count_objects"), 8 * (b - a));
    EXPECT_EQ(count(b, "count_touches"), 1);  // the coin
    // The module took the screen's song over: its hook saw song 2 and the music engine played none.
    const Frame& end = p.frames[static_cast<size_t>(b)];
    EXPECT_EQ(end.ram.at("count_song"), 2);
    EXPECT_EQ(end.ram.at("fs_plays"), 0);
    EXPECT_GE(end.ram.at("fs_stops"), 1);
    EXPECT_EQ(end.ram.at("fs_dpcm") + 256 * end.ram.at("fs_dpcm+1"), 0xF200);
    // The module took the coin's sound over: the pickup happened and nothing sounded until the jump.
    ASSERT_EQ(p.events.size(), 2u);
    EXPECT_EQ(p.events[0].second, 3);
    EXPECT_EQ(p.events[1].second, 0);
    int pulse = -1;  // pulse 1's volume as the writes leave it
    for (const auto& [f, reg, value] : p.apu) {
        if (f < p.events[1].first)
            EXPECT_FALSE((reg == 0x4000 || reg == 0x400C) && (value & 0x0F) > 0) << "frame " << f;
        if (reg == 0x4000) pulse = value & 0x0F;
    }
    // No song plays (the module has it), so the jump's effect ends in silence.
    EXPECT_EQ(pulse, 0);
    // The ninth spawn (the last Slime, spawn entry 8 after the coin and 7 Slimes) waited for the
    // coin's slot.
    int coinGone = -1, lastPost = -1;
    for (int f = 0; f < b && (coinGone < 0 || lastPost < 0); ++f) {
        const Frame& fr = p.frames[static_cast<size_t>(f)];
        if (coinGone < 0 && fr.ram.at("o_type") != 255 && !spriteOf(fr, tilesOf(ed->doc.state, "CoinSpr")).shown) coinGone = f;
        for (int k = 1; k < 9 && lastPost < 0; ++k)
            if (fr.ram.at("o_type+" + std::to_string(k)) == 1 && fr.ram.at("o_spawn+" + std::to_string(k)) == 8) lastPost = f;
    }
    EXPECT_GE(coinGone, 0);
    EXPECT_GE(lastPost, coinGone);
    const auto camAt = [&](int f) {
        const Frame& fr = p.frames[static_cast<size_t>(f)];
        return fr.ram.at("cam_x") + 256 * fr.ram.at("cam_x+1");
    };
    int worst = 0, camMax = 0, moved = 0;
    for (int f = p.stepEnd[0]; f < p.stepEnd[2]; ++f) {
        const Frame& fr = p.frames[static_cast<size_t>(f)];
        camMax = std::max(camMax, camAt(f));
        moved += camAt(f) != camAt(f - 1);
        EXPECT_FALSE(fr.lag) << "frame " << f;
        int live = 0;
        for (int slot = 1; slot < 9; ++slot) live += fr.ram.at("o_type+" + std::to_string(slot)) != 255;
        EXPECT_EQ(live, 8) << "frame " << f;
        EXPECT_GE(fr.endCycles, 0) << "frame " << f;
        worst = std::max(worst, static_cast<int>(fr.endCycles));
    }
    // The camera went from the level's start to its end (held a screen on) and back.
    EXPECT_EQ(camMax, 256);
    EXPECT_EQ(camAt(b), 0);
    EXPECT_GE(moved, 2 * 256 * 2 / 3);  // at the player's 1.5 pixels a frame
    // Vertical blank starts on line 241; 341 / 3 CPU cycles a line.
    const int line = (241 + static_cast<int>(worst * 3 / 341)) % 262;
    std::cout << "8 objects, the HUD, a module, music, split bands and a scrolling camera: the main loop ends at most " << worst
              << " cycles after the NMI (line " << line << ", " << (100 * worst / 29781) << "% of the frame)\n";
    // The wavy band's IRQ waits for each step's horizontal blank: its 60 lines take most of their
    // CPU time (about 3500 cycles more than a scroll written at once), which leaves little room.
    EXPECT_LT(worst, 29781 - 250);
    // The music engine's update ran each of those frames too.
    const auto updates = [&](int f) {
        const Frame& fr = p.frames[static_cast<size_t>(f)];
        return fr.ram.at("fs_updates") + 256 * fr.ram.at("fs_updates+1");
    };
    EXPECT_EQ(updates(b) - updates(a), b - a);

    // The animation: each picture is the editor's render of the animation at one tick, and the
    // ticks go with the frames (the game's count starts at its first frame of play, an unknown
    // offset from the script's). The lines above the wavy band.
    const nes::DocState& doc = ed->doc.state;
    std::vector<std::vector<uint32_t>> framesShown;
    for (int t : {0, 5, 8}) framesShown.push_back(expectedPicture(doc, nes::screenAt(doc, 0), 0, true, 50, 6, 3, t));
    ASSERT_NE(framesShown[0], framesShown[1]);
    ASSERT_NE(framesShown[1], framesShown[2]);
    std::vector<int> shown, at;
    int waved = 0;
    for (int k = 0; k < 14; ++k) {
        const std::string n = "anim" + std::to_string(k);
        const Frame& f = p.frames[static_cast<size_t>(p.shotFrame.at(n))];
        // The patrolling Slimes move between the logged sprites and the picture: a few pixels at
        // their edges; a frame of the wrong bank differs in tens of thousands.
        int match = -1;
        for (int i = 0; i < 3; ++i) {
            const std::vector<uint32_t>& picture = framesShown[static_cast<size_t>(i)];
            if (differences(p.shots.at(n), picture, f.oam, kFirstLine, wavy.scanline - 1) < 200) match = i;
        }
        EXPECT_GE(match, 0) << n;
        shown.push_back(match);
        at.push_back(p.shotFrame.at(n));
        // Meanwhile the wavy band waves: steps whose line is that picture moved a few pixels.
        if (match >= 0) {
            const std::vector<uint32_t>& picture = framesShown[static_cast<size_t>(match)];
            for (int line = wavy.scanline; line < fixed.scanline - 1; line += 2)
                for (int w : {-3, -2, -1, 1, 2, 3})
                    waved += differences(p.shots.at(n), picture, f.oam, line, line + 1) > 0 &&
                             differences(p.shots.at(n), picture, f.oam, line, line + 1, (256 + w) % 256) == 0;
        }
    }
    EXPECT_GT(waved, 0) << "the split bands didn't play";
    bool fits = false;
    for (int offset = 0; offset < 12 && !fits; ++offset) {
        fits = true;
        for (size_t k = 0; k < shown.size(); ++k) fits &= nes::chrAnimFrame(anim, at[k] + offset) == shown[k];
    }
    EXPECT_TRUE(fits) << "the frames don't follow the durations";
    EXPECT_EQ(std::set<int>(shown.begin(), shown.end()).size(), 3u);
}

// The rules of the real console, which fceux forgives, on one crowded MMC3 screen: eight Posts
// drawn 24x24 (9 sprites each, 74 sprites with the player's), five side by side on one line (15
// sprites) and three on another. Power-on sets the MMC3's bank mode first, from the fixed last 8
// KB; the pad is read twice a frame; no write reaches the cartridge's $4018-$5FFF; every sprite of
// every object shows at least every other frame (flicker); the NMI sends only whole OAM pages,
// also when a module's work (held Select) runs the frame past the vertical blank; the pause
// module's PPUMASK goes in at the vertical blank.
TEST_F(GameRunTest, RealConsoleRules) {
    fixtures::GameInput in = project(1, 1, false);
    nes::DocState& d = in.doc;
    nes::Sprite big = nes::Sprite::make("BigSpr", 24, 24);
    big.originX = 12;
    big.originY = 24;
    for (int i = 0; i < 24 * 24; ++i)
        big.frames[0].pixels[0][static_cast<size_t>(i)] = static_cast<uint8_t>(1 + ((i % 24) / 8 + (i / 24) / 8 * 3 + i) % 3);
    d.sprites.push_back(big);
    d.gameObjects[4].actions[0].dirs = {{"BigSpr", 0}, {"BigSpr", 1}};  // the Post
    nes::Nametable& s = fixtures::mapScreen(in, 0);
    fixtures::place(s, 0, 40, kFloorRow * 8);
    std::vector<std::pair<int, int>> posts;  // origins
    for (int i = 0; i < 5; ++i) posts.push_back({40 + 32 * i, 120});
    for (int i = 0; i < 3; ++i) posts.push_back({80 + 40 * i, 176});
    for (const auto& [x, y] : posts) fixtures::place(s, 3, x, y);
    fixtures::syncLive(in);
    // With Select held, each object's hook waits 0-3 x 1280 cycles, a different amount each frame.
    const std::string module =
        "; makes frames late while Select is held\n.segment \"CODE\"\n"
        "count_object:\n  lda buttons\n  and #$20\n  beq @done\n  stx tmp\n  lda nmi_count\n  asl a\n  asl a\n"
        "  adc nmi_count\n  adc tmp\n  and #3\n  beq @done\n  tay\n@outer:\n  ldx #0\n: dex\n  bne :-\n  dey\n"
        "  bne @outer\n@done:\n  rts\n";
    const std::string rom = build("console", in, "platformer", 4, module);
    ASSERT_FALSE(rom.empty());
    for (const char* entry : {"reset", "nmi", "irq"}) EXPECT_GE(address(labels, entry), 0xE000) << entry;

    const fs::path side = dir / "console" / "emulator" / "rules.txt";
    const std::string ready = std::to_string(address(labels, "oam_ready"));
    LuaHooks hooks;
    hooks.setup =
        "local rules = io.open([[" + side.string() + "]], \"w\")\n"
        "local mapper = false\n"
        "memory.registerwrite(0x8000, 0x8000, function(a, size, v)\n"
        "  if not mapper then mapper = true; rules:write(\"mapper \", a, \" \", v, \" \", debugger.getcyclescount(), \"\\n\") end\n"
        "end)\n"
        "memory.registerwrite(0x4018, 0x1FE8, function(a) rules:write(\"cart \", n, \" \", a, \"\\n\") end)\n"
        "memory.registerwrite(0x2001, function(a, size, v)\n"
        "  rules:write(\"mask \", n, \" \", v, \" \", debugger.getcyclescount() - nmiAt, \"\\n\") end)\n"
        // The page draw_sprites finished last: taken as it says the page is whole (oam_ready 1),
        // which an NMI may follow before draw_sprites has returned.
        "local done = nil\n"
        "memory.registerwrite(" + ready + ", function(a, size, v)\n"
        "  if v == 1 then done = {}; for a = 0x200, 0x2FF do done[#done + 1] = memory.readbyte(a) end end\n"
        "end)\n"
        "memory.registerwrite(0x4014, function()\n"
        "  local whole, hidden = done ~= nil, true\n"
        "  for a = 0x200, 0x2FF do\n"
        "    local b = memory.readbyte(a)\n"
        "    if b ~= 255 then hidden = false end\n"
        "    if done and b ~= done[a - 0x1FF] then whole = false end\n"
        "  end\n"
        "  rules:write(\"dma \", n, \" \", (whole or hidden) and 1 or 0, \"\\n\")\n"
        "end)\n";
    hooks.cleanup =
        "memory.registerwrite(0x8000, 0x8000, nil)\nmemory.registerwrite(0x4018, 0x1FE8, nil)\n"
        "memory.registerwrite(0x2001, nil)\nmemory.registerwrite(0x4014, nil)\n"
        "memory.registerwrite(" + ready + ", nil)\n"
        "rules:close()\n";
    const Played p = run("console", rom,
                         {{30, ""}, {24, ""}, {1, "start = true"}, {12, ""}, {1, "start = true"}, {12, ""},
                          {300, "select = true"}, {10, ""}},
                         {}, hooks);
    ASSERT_TRUE(p.complete);
    ASSERT_EQ(p.stepEnd.size(), 8u);
    std::ifstream log(side);
    std::string kind;
    int mapperAt = -1, mapperValue = -1;
    long mapperCycles = -1;
    std::map<int, int> padReads;  // frame, the pad's reads (each one begins with its strobe: 1 to $4016)
    std::ifstream sound(dir / "console" / "emulator" / "sound.txt");
    for (std::string line; std::getline(sound, line);) {
        std::istringstream f(line);
        int n = 0, a = 0, v = 0;
        if (f >> kind >> n >> a >> v && kind == "w" && a == 0x4016 && v == 1) ++padReads[n];
    }
    std::vector<std::tuple<int, int, long>> masks;  // frame, value, cycles after the NMI
    std::vector<std::pair<int, int>> dmas;          // frame, whole
    int cartWrites = 0;
    for (std::string line; std::getline(log, line);) {
        std::istringstream f(line);
        f >> kind;
        int n = 0, v = 0;
        long c = 0;
        if (kind == "mapper" && f >> mapperAt >> mapperValue >> mapperCycles) continue;
        if (kind == "cart") ++cartWrites;
        if (kind == "mask" && f >> n >> v >> c) masks.emplace_back(n, v, c);
        if (kind == "dma" && f >> n >> v) dmas.emplace_back(n, v);
    }
    // MMC3: the first mapper write sets the bank mode (PRG mode 0), before anything else runs.
    EXPECT_EQ(mapperAt, 0x8000);
    EXPECT_EQ(mapperValue & 0x40, 0);
    EXPECT_GE(mapperCycles, 0);
    EXPECT_LT(mapperCycles, 100) << "the bank mode came late";
    EXPECT_EQ(cartWrites, 0) << "a write to $4018-$5FFF reaches the cartridge (MMC5 decodes $5000 on)";
    // The pad: every frame that reads it reads it twice or more (fceux has no DMC conflict to
    // make two reads differ).
    ASSERT_GT(padReads.size(), 150u);
    for (const auto& [frame, reads] : padReads) EXPECT_GE(reads, 2) << "frame " << frame;

    // Every piece of every Post, where the sprite build puts it, among the 8 sprites the PPU
    // shows on each of its lines (the first ones in OAM): the Posts take turns, so that none is
    // hidden more than 3 frames running.
    const nes::MetaBuild built = nes::buildMetasprites(ed->doc.state.sprites, ed->doc.state.spriteHw);
    std::vector<nes::MetaEntry> pieces;
    for (size_t k = 0; k < built.sprites.size(); ++k)
        if (ed->doc.state.sprites[k].name == "BigSpr") pieces = built.sprites[k].frames[0];
    ASSERT_EQ(pieces.size(), 9u);
    const auto shown = spriteShownAt;  // among the first 8 sprites in OAM on each of its lines
    int hiddenOnce = 0;
    std::vector<int> hiddenRun(posts.size() * pieces.size(), 0);
    for (int fr = p.stepEnd[0]; fr < p.stepEnd[1]; ++fr) {
        const Frame& a = p.frames[static_cast<size_t>(fr)];
        EXPECT_FALSE(a.lag) << "frame " << fr;
        size_t k = 0;
        for (const auto& [ox, oy] : posts)
            for (const nes::MetaEntry& e : pieces) {
                int& run = hiddenRun[k++];
                run = shown(a, ox + e.x, oy + e.y) ? 0 : run + 1;
                EXPECT_LE(run, 3) << "frame " << fr << ": the Post at " << ox << "," << oy << " piece " << e.x << ","
                                  << e.y;
                hiddenOnce += run > 0;
            }
    }
    EXPECT_GT(hiddenOnce, 0) << "nothing flickered";

    // The pause: each PPUMASK write in the vertical blank (20 lines of 341 / 3 cycles after the
    // NMI), the dimmed look among them.
    bool dimmed = false;
    for (const auto& [frame, value, cycles] : masks) {
        if (frame < p.stepEnd[1] || frame > p.stepEnd[5]) continue;
        EXPECT_LT(cycles, 20 * 341 / 3) << "frame " << frame << ": PPUMASK " << value << " written mid-picture";
        dimmed |= (value & 0xE0) == 0xE0;
    }
    EXPECT_TRUE(dimmed);

    // The late frames: some lag, and every page the NMI sends is one draw_sprites finished.
    int late = 0, sent = 0;
    for (int fr = p.stepEnd[5]; fr < p.stepEnd[6]; ++fr) late += p.frames[static_cast<size_t>(fr)].lag;
    for (const auto& [frame, whole] : dmas) {
        if (frame < p.stepEnd[0]) continue;
        ++sent;
        EXPECT_EQ(whole, 1) << "frame " << frame << ": the NMI sent a half-written OAM page";
    }
    EXPECT_GT(late, 30);
    EXPECT_GT(sent, 200);
}

}  // namespace

// The notes a song of tests/data/game_music/song.s plays, in order: its stream (".byte" lines
// after its label) without the feature commands ($81 and up) and their parameters, up to $00.
std::vector<int> songNotes(const std::string& label) {
    std::ifstream in(fs::path(PIXAROON_TEST_DATA) / "game_music" / "song.s");
    std::string line;
    bool inSong = false;
    std::vector<int> bytes;
    while (std::getline(in, line)) {
        if (line.rfind(label + ":", 0) == 0) inSong = true;
        else if (inSong && line.find(".byte") == std::string::npos) break;
        else if (inSong)
            for (size_t at = line.find('$'); at != std::string::npos; at = line.find('$', at + 1))
                bytes.push_back(std::stoi(line.substr(at + 1, 2), nullptr, 16));
    }
    std::vector<int> notes;
    for (size_t i = 0; i < bytes.size() && bytes[i] != 0; ++i) {
        if (bytes[i] >= 0x80) ++i;
        else notes.push_back(bytes[i]);
    }
    return notes;
}

// A player's project as users have them: FamiStudio music played by the user's own copy of the
// sound engine, configured in its own config section (our stand-in, which freezes on a song that
// uses a feature it has off), with a song export that carries no settings comments; the
// ready-made Player saved before its Idle listed Pressed A first, with a body wider than a tile;
// a two-tile ladder up through a ledge; and a patrol that turns at ledges on a shelf that runs to
// the screen's right edge. One build, one run: the title plays its song's notes with no lag and
// Start starts; a jump pressed with Left from standing follows the Jump action's 8.8 values; a
// climb lines the body up with the ladder, ends standing on its top and walks off onto the ledge;
// the patrol turns at the screen's edge and stays.
TEST_F(GameRunTest, RealMusicJumpsLaddersAndPatrols) {
    fixtures::GameInput in = project(1, 1, false);
    nes::DocState& d = in.doc;
    nes::Nametable& s = fixtures::mapScreen(in, 0);
    const int ledgeRow = 20, ladderCol = 22, shelfRow = 10, shelfCol = 26;
    for (int c = 16; c < 32; ++c) s.tiles[ledgeRow * 32 + c] = kSolid;
    for (int r = ledgeRow; r < kFloorRow; ++r) s.tiles[r * 32 + ladderCol] = s.tiles[r * 32 + ladderCol + 1] = kLadder;
    for (int c = shelfCol; c < 32; ++c) s.tiles[shelfRow * 32 + c] = kSolid;
    fixtures::place(s, 0, 40, kFloorRow * 8);
    fixtures::place(s, 6, 232, shelfRow * 8);  // facing right, toward the screen's edge
    s.soundIndex = 1;

    nes::GameObject& hero = d.gameObjects[0];
    hero.bodyX = -8;
    hero.bodyW = 16;
    hero.actions = nes::objectTemplate(0).actions;
    const int held = 1, pressed = 0, inAir = 7, hurt = 12, dead = 13, left = 6, right = 7;
    hero.actions[0].transitions = {{held, left, 1}, {held, right, 1}, {pressed, kButtonA, 2},
                                   {inAir, 0, 3},   {hurt, 0, 4},     {dead, 0, 5}};
    for (nes::ObjectAction& a : hero.actions) a.dirs = {{"HeroSpr", 0}, {"HeroSpr", 1}};
    nes::GameObject walker = d.gameObjects[1];
    walker.name = "Walker";
    walker.actions = {action("Patrol", 4, 0x07, 0.75f)};  // Patrol (turn at walls and ledges)
    walker.actions[0].dirs = {{"SlimeSpr", 0}, {"SlimeSpr", 1}};
    d.gameObjects.push_back(walker);
    nes::NtObjType walkerType;
    walkerType.name = "walker";
    walkerType.gameObject = static_cast<int>(d.gameObjects.size()) - 1;
    d.ntObjTypes.push_back(walkerType);
    fixtures::syncLive(in);

    d.screenItems.resize(2);
    d.curScreenItem = 0;
    d.screenItems[1].role = 1;  // the title
    for (int i = 0; i < 960; ++i) d.screenItems[1].nametable.tiles[i] = i % 4 == 0 ? 3 : 0;
    nes::SoundDef title, level;
    title.name = "Title theme";
    title.number = 1;
    level.name = "Forest";
    level.number = 2;
    title.isMusic = level.isMusic = true;
    d.soundDefs = {title, level};
    d.screenItems[1].nametable.soundIndex = 0;
    for (int t = 0x30; t < 0x3A; ++t) d.chr.composite[static_cast<size_t>(t)].pixels[t - 0x30] = 1;  // the font's digits
    addMusic(dir / "real", d, true);
    const std::string rom = build("real", in, "platformer", 0);
    ASSERT_FALSE(rom.empty());
    // The notes this game earns (its HUD starts on row 0, it has no Game Over or Ending screen,
    // what its HUD fields show, the room it leaves); no other.
    for (const std::string& note : ed->game.notes)
        if (note.rfind("No Ending screen", 0) != 0 && note.rfind("No Game Over screen", 0) != 0 &&
            note.find("are in the screen's row 0") == std::string::npos && note.rfind("The NROM cartridge's 32 KB has ", 0) != 0 &&
            note != "HUD fields: \"Score\" shows the score, \"Health\" the health and \"Lives\" the lives.")
            ADD_FAILURE() << note;

    const Played p = run("real", rom,
                         {{60, ""},
                          {1, "start = true"},
                          {30, ""},
                          {1, "left = true, A = true"},
                          {60, "left = true, A = true"},
                          {250, "right = true", "o_x", ">", ladderCol * 8},
                          {80, "up = true"},
                          {40, "right = true"}},
                         {"fs_song", "fs_note", "fs_feats", "o_x+1"});
    ASSERT_TRUE(p.complete);
    ASSERT_EQ(p.stepEnd.size(), 8u);
    const auto at = [&](int frame, const char* name) { return p.frames[static_cast<size_t>(frame)].ram.at(name); };

    // The title: its song's notes one an update, in order, round and round, past every feature
    // command; no frame lags and Start starts the game.
    const std::vector<int> titleNotes = songNotes("song_title");
    ASSERT_FALSE(titleNotes.empty());
    std::vector<int> heard;
    for (int f = 10; f < p.stepEnd[0]; ++f) {
        EXPECT_FALSE(p.frames[static_cast<size_t>(f)].lag) << "frame " << f;
        if (at(f, "fs_song") == 1 && (heard.empty() || at(f, "fs_note") != heard.back())) heard.push_back(at(f, "fs_note"));
    }
    ASSERT_GE(heard.size(), titleNotes.size() * 2);
    const auto first = std::find(heard.begin(), heard.end(), titleNotes[0]);
    ASSERT_NE(first, heard.end());
    for (size_t i = 0; first + static_cast<long>(i) != heard.end(); ++i)
        EXPECT_EQ(first[static_cast<long>(i)], titleNotes[i % titleNotes.size()]) << "note " << i;
    EXPECT_GT(at(p.stepEnd[0] - 1, "fs_feats"), 0);
    EXPECT_EQ(at(p.stepEnd[2] - 1, "screen_mode"), 0);
    EXPECT_EQ(at(p.stepEnd[2] - 1, "fs_song"), 2);
    int lagged = 0;
    for (int f = p.stepEnd[2]; f < static_cast<int>(p.frames.size()); ++f) lagged += p.frames[static_cast<size_t>(f)].lag;
    EXPECT_EQ(lagged, 0);

    // The jump pressed on the same frame as Left, from standing: the Jump action's height trace.
    const nes::ObjectAction& jump = ed->doc.state.gameObjects[0].actions[2];
    const std::vector<int> trace = jumpTrace(kFloorRow * 8, jump.jump, jump.gravity, jump.maxFall, kFloorRow * 8);
    const int jumpFrame = p.stepEnd[3] - 1;
    for (size_t i = 0; i < trace.size(); ++i)
        EXPECT_NEAR(at(jumpFrame + static_cast<int>(i), "o_y"), trace[i], 1) << "frame " << i << " of the jump";

    // The climb: the body's middle on the ladder's middle from its first frame, up to the ladder's
    // top, where the player stands (Up still held), then walks off onto the ledge.
    const int ladderMiddle = ladderCol * 8 + 8 - (hero.bodyX + hero.bodyW / 2);
    const int climbStart = p.stepEnd[5];
    EXPECT_EQ(at(climbStart, "o_x"), ladderMiddle);
    EXPECT_LT(at(climbStart + 10, "o_y"), kFloorRow * 8);
    EXPECT_EQ(at(p.stepEnd[6] - 1, "o_x"), ladderMiddle);
    for (int f = p.stepEnd[6] - 20; f < p.stepEnd[6]; ++f) EXPECT_EQ(at(f, "o_y"), ledgeRow * 8) << "frame " << f;
    EXPECT_EQ(at(p.stepEnd[7] - 1, "o_y"), ledgeRow * 8);
    EXPECT_GT(at(p.stepEnd[7] - 1, "o_x"), (ladderCol + 3) * 8);

    // The patrol: walks to the screen's edge (its body's right edge on the last pixel), turns,
    // and is there to the end.
    const nes::GameObject& w = ed->doc.state.gameObjects.back();
    int spawned = -1, furthest = 0, turned = 0;
    for (int f = p.stepEnd[1]; f < static_cast<int>(p.frames.size()); ++f) {
        if (spawned < 0 && at(f, "o_type+1") != 255) spawned = f;
        if (spawned < 0) continue;
        EXPECT_NE(at(f, "o_type+1"), 255) << "frame " << f;
        furthest = std::max(furthest, at(f, "o_x+1"));
        turned += f > spawned && at(f, "o_x+1") < at(f - 1, "o_x+1");
    }
    ASSERT_GE(spawned, 0);
    EXPECT_EQ(furthest, 255 - (w.bodyX + w.bodyW - 1));
    EXPECT_GT(turned, 0);
}

// A module named "hide" (run before the pause module, by folder name) hides the sprites each frame
// through ppu_mask: they stay hidden while playing, through a pause (dimmed) and after it.
TEST_F(GameRunTest, APausedGameGivesModulesTheirPpuMaskBack) {
    fixtures::GameInput in = project(1, 1, false);
    fixtures::place(fixtures::mapScreen(in, 0), 0, 40, kFloorRow * 8);
    fixtures::syncLive(in);
    const std::string module = ".segment \"CODE\"\nhide_frame:\n  lda ppu_mask\n  and #%11101111\n  sta ppu_mask\n  rts\n";
    const std::string rom = build("hide", in, "platformer", 0, module, "hide");
    ASSERT_FALSE(rom.empty());
    const Played p = run("hide", rom,
                         {{60, ""}, {1, "start = true"}, {40, ""}, {1, "start = true"}, {20, ""}, {1, "start = true"},
                          {40, "right = true"}},
                         {"ppu_mask", "paused"});
    ASSERT_TRUE(p.complete);
    ASSERT_EQ(p.stepEnd.size(), 7u);
    // From the module's first frame hook on, in the level's first stretch of play, to the end.
    size_t first = static_cast<size_t>(p.stepEnd[1]);
    while (first < p.frames.size() && (p.frames[first].ram.at("ppu_mask") & 0x10)) ++first;
    EXPECT_LT(first, static_cast<size_t>(p.stepEnd[2]));
    int hidden = 0, pausedFrames = 0;
    for (size_t i = first; i < p.frames.size(); ++i) {
        const Frame& f = p.frames[i];
        const int mask = f.ram.at("ppu_mask");
        EXPECT_EQ(mask & 0x10, 0) << "frame " << i << ": the sprites show again";
        hidden += (mask & 0x10) == 0;
        if (f.ram.at("paused")) {
            ++pausedFrames;
            EXPECT_EQ(mask & 0xE0, 0xE0) << "frame " << i << ": paused without the dim look";
        } else {
            EXPECT_EQ(mask & 0xE0, 0) << "frame " << i << ": the dim look outlasts the pause";
        }
    }
    EXPECT_GT(hidden, 80);
    EXPECT_GE(pausedFrames, 18);
}

// A module named "tint" (run after the pause module) turns greyscale on while the game is paused,
// after the pause has dimmed the picture: unpausing takes back the dim look alone, and greyscale
// stays, in ppu_mask and in what the NMI writes to PPUMASK.
TEST_F(GameRunTest, APpuMaskChangeMadeWhilePausedOutlastsThePause) {
    fixtures::GameInput in = project(1, 1, false);
    fixtures::place(fixtures::mapScreen(in, 0), 0, 40, kFloorRow * 8);
    fixtures::syncLive(in);
    const std::string module = ".segment \"CODE\"\ntint_frame:\n  lda paused\n  beq :+\n  lda ppu_mask\n"
                               "  ora #%00000001\n  sta ppu_mask\n: rts\n";
    const std::string rom = build("tint", in, "platformer", 0, module, "tint");
    ASSERT_FALSE(rom.empty());
    const fs::path side = dir / "tint" / "emulator" / "mask.txt";
    LuaHooks hooks;
    hooks.setup = "local masks = io.open([[" + side.string() + "]], \"w\")\n"
                  "memory.registerwrite(0x2001, function(a, size, v) masks:write(n, \" \", v, \"\\n\") end)\n";
    hooks.cleanup = "memory.registerwrite(0x2001, nil)\nmasks:close()\n";
    const Played p = run("tint", rom, {{60, ""}, {1, "start = true"}, {30, ""}, {1, "start = true"}, {40, ""}},
                         {"ppu_mask", "paused"}, hooks);
    ASSERT_TRUE(p.complete);
    ASSERT_EQ(p.stepEnd.size(), 5u);
    const int before = p.frames[static_cast<size_t>(p.stepEnd[1] - 2)].ram.at("ppu_mask");  // play, before the pause
    EXPECT_EQ(before & 0xE1, 0);
    const int paused = p.frames[static_cast<size_t>(p.stepEnd[2] - 1)].ram.at("ppu_mask");
    EXPECT_EQ(paused, before | 0xE1) << "dimmed, and greyscale";
    // From the second frame after the unpausing Start on (the frame hooks of that frame run
    // before the flag is read again), play: greyscale without the dim look.
    for (int f = p.stepEnd[3] + 1; f < p.stepEnd[4]; ++f) {
        const Frame& fr = p.frames[static_cast<size_t>(f)];
        ASSERT_EQ(fr.ram.at("paused"), 0) << "frame " << f;
        EXPECT_EQ(fr.ram.at("ppu_mask"), before | 0x01) << "frame " << f;
    }
    std::ifstream masks(side);
    int last = -1, lastFrame = 0;
    for (int frame = 0, value = 0; masks >> frame >> value;) last = value, lastFrame = frame;
    EXPECT_GT(lastFrame, p.stepEnd[3] + 10);
    EXPECT_EQ(last, before | 0x01) << "PPUMASK as the NMI writes it in play after the pause";
}

// A module writes the bytes of two HUD fields of names the engine doesn't know by the names
// game_data.inc gives them, after three fields the engine fills itself: the first such field
// shows hud_var + 0 and the second hud_var + 1, drawn in the nametable as the editor draws them.
TEST_F(GameRunTest, AModulesHudBytesShowInTheirFieldsByName) {
    fixtures::GameInput in = project(1, 1, false);
    nes::DocState& d = in.doc;
    nes::HudElem keys = testhud::part(2, 1, 1);
    keys.name = "Keys";
    keys.digits = 3;
    nes::HudElem ammo = testhud::part(3, 10, 1);
    ammo.name = "Ammo";
    ammo.w = 4;
    ammo.full = 3;
    ammo.empty = 0;
    d.huds[0].parts.push_back(keys);
    d.huds[0].parts.push_back(ammo);
    fixtures::syncLive(in);
    const std::string module = ".segment \"CODE\"\nbytes_frame:\n  lda #42\n  sta hud_var_keys\n  lda #3\n  sta hud_var_ammo\n  rts\n";
    const std::string rom = build("hud_bytes", in, "platformer", 0, module, "bytes");
    ASSERT_FALSE(rom.empty());
    const std::string inc = readAll(fs::u8path(ed->gameFolder()) / "game_data.inc");
    EXPECT_NE(inc.find("hud_var_keys = hud_var + 0 "), std::string::npos) << inc;
    EXPECT_NE(inc.find("hud_var_ammo = hud_var + 1 "), std::string::npos) << inc;
    const Played p = run("hud_bytes", rom, {{60, ""}}, {"hud_var", "hud_var+1"});
    ASSERT_TRUE(p.complete);
    const Frame& last = p.frames.back();
    EXPECT_EQ(last.ram.at("hud_var"), 42);
    EXPECT_EQ(last.ram.at("hud_var+1"), 3);
    for (const nes::HudElem* e : {&keys, &ammo}) {
        nes::HudElem shown = *e;
        shown.preview = e == &keys ? 42 : 3;
        const std::vector<int> want = nes::hudFieldTiles(ed->doc.state, shown);
        ASSERT_FALSE(want.empty());
        const size_t at = static_cast<size_t>(e->y * 32 + e->x);
        const std::vector<int> drawn(last.hud.begin() + static_cast<long>(at), last.hud.begin() + static_cast<long>(at + want.size()));
        EXPECT_EQ(drawn, want) << e->name;
    }
}

// The HUD's numbers show every value a module writes, exactly as the editor draws them: a 5-digit
// Score with leading zeros, a 5-digit field with leading spaces and a 2-digit one (the lowest
// digits of larger values) of a module's bytes (hud_var), and the score also in fields wider and
// narrower than its 5 digits (6 with zeros, 10 with spaces, 3 with spaces: 1000 shows "000"),
// through steps of one up and down across every carry, the byte and word edges (255 / 256, a
// change of the high byte alone, 65535 / 0 both ways) and jumps, often several fields at once;
// and while the score changes every frame, a field changed once still shows within the same
// bound. Every frame each field shows a value it held within the last kSettle frames, and a value
// held that long shows.
TEST_F(GameRunTest, HudNumbersShowEveryValueAModuleWrites) {
    fixtures::GameInput in = project(1, 1, false);
    nes::DocState& d = in.doc;
    nes::HudElem keys = testhud::part(2, 1, 1);
    keys.name = "Keys";
    keys.digits = 5;
    keys.zeros = false;
    nes::HudElem ammo = testhud::part(2, 8, 1);
    ammo.name = "Ammo";
    ammo.digits = 2;
    d.huds[0].parts.push_back(keys);
    d.huds[0].parts.push_back(ammo);
    // The score in cells of its own widths: as many as 8 fields in all, the most the engine keeps.
    const struct {
        const char* name;
        int x, y, digits;
        bool zeros;
    } scores[] = {{"Points", 11, 1, 6, true}, {"Score wide", 18, 1, 10, false}, {"Score low", 24, 0, 3, false}};
    for (const auto& w : scores) d.huds[0].parts.push_back(testhud::number(w.x, w.y, w.name, w.digits, w.zeros));
    fixtures::syncLive(in);
    const std::string rom = build("hud_numbers", in, "platformer", 4);
    ASSERT_FALSE(rom.empty());
    const nes::Hud& hud = ed->doc.state.huds[0];
    // The module's bytes of unknown names: hud_var + 0, 1... in the HUD's order of fields.
    struct Field {
        std::string name, lo, hi;
        const nes::HudElem* part = nullptr;
    };
    std::vector<Field> fields;
    int moduleByte = 0;
    for (const nes::HudElem& e : hud.parts) {
        if (e.kind != 2 && e.kind != 3) continue;
        if (e.name == "Keys" || e.name == "Ammo") fields.push_back({e.name, "hud_var+" + std::to_string(moduleByte++), "", &e});
        else if (e.name != "Health" && e.name != "Lives") fields.push_back({e.name, "score", "score+1", &e});
    }
    ASSERT_EQ(fields.size(), 6u);

    // Score, Keys, Ammo: each row held kHold frames of play.
    const std::vector<std::array<int, 3>> rows = {
        {0, 0, 0},         {1, 1, 1},         {9, 0, 9},          {10, 255, 10},     {9, 0, 99},       {99, 9, 100},
        {100, 10, 123},    {99, 99, 255},     {999, 100, 0},      {1000, 42, 7},     {999, 7, 8},      {255, 254, 99},
        {256, 255, 100},   {512, 0, 101},     {255, 1, 100},      {9999, 200, 42},   {10000, 199, 43}, {9999, 9, 42},
        {59999, 10, 19},   {60000, 11, 20},   {65535, 12, 21},    {0, 13, 22},       {65535, 14, 23},  {12345, 128, 64},
        {54321, 127, 63},  {40000, 3, 2},     {39999, 2, 1},      {0, 0, 0}};
    constexpr int kHold = 40, kStart = 30, kBusy = 60;
    // The module's writes, at each call of the modules' frame hook: the rows, then the score
    // going up every frame while Keys changes once.
    std::string lua = "local put = {\n";
    int call = kStart;
    for (const auto& r : rows)
        for (int k = 0; k < kHold; ++k)
            lua += "[" + std::to_string(call++) + "] = {" + std::to_string(r[0] & 255) + "," + std::to_string(r[0] >> 8) + "," +
                   std::to_string(r[1]) + "," + std::to_string(r[2]) + "},\n";
    for (int k = 0; k < kBusy; ++k)
        lua += "[" + std::to_string(call++) + "] = {" + std::to_string((3000 + k) & 255) + "," + std::to_string((3000 + k) >> 8) +
               ",77,5},\n";
    const int calls = call;
    const std::string hook = std::to_string(address(labels, "modules_frame"));
    LuaHooks hooks;
    hooks.setup = lua + "}\nlocal calls = 0\nlocal function module()\n  calls = calls + 1\n  local v = put[calls]\n"
                        "  if v then\n    memory.writebyte(" + std::to_string(address(labels, "score")) + ", v[1])\n"
                        "    memory.writebyte(" + std::to_string(address(labels, "score+1")) + ", v[2])\n"
                        "    memory.writebyte(" + std::to_string(address(labels, fields[1].lo)) + ", v[3])\n"
                        "    memory.writebyte(" + std::to_string(address(labels, fields[2].lo)) + ", v[4])\n  end\nend\n"
                        "memory.registerexecute(" + hook + ", module)\n";
    hooks.cleanup = "memory.registerexecute(" + hook + ", nil)\n";
    const Played p = run("hud_numbers", rom, {{calls + 20, ""}}, {"score", "score+1", fields[1].lo, fields[2].lo}, hooks);
    ASSERT_TRUE(p.complete);

    // The tiles the editor draws for a field at a value.
    const auto drawn = [&](const Field& f, int value) {
        nes::HudElem part = *f.part;
        part.preview = value;
        return nes::hudFieldTiles(ed->doc.state, part);
    };
    const auto shows = [&](const Frame& fr, const Field& f, int value) {
        const std::vector<int> want = drawn(f, value);
        const size_t at = static_cast<size_t>(f.part->y * 32 + f.part->x);
        return !want.empty() && std::equal(want.begin(), want.end(), fr.hud.begin() + static_cast<long>(at));
    };
    const auto valueAt = [&](const Frame& fr, const Field& f) { return fr.ram.at(f.lo) + (f.hi.empty() ? 0 : 256 * fr.ram.at(f.hi)); };
    // A change shows kHudLatency frames on (one more for a value of 1000 or more, whose digits
    // take two frames); a field changed while five others are (the four of the score, Keys and
    // Ammo) waits for their turns too (a look, the digits and the draw, a frame each) and the
    // look after its own.
    const int settle = 6 * 4 + kHudLatency + 1;
    std::map<std::string, int> checked, wrong, late, values;
    for (size_t f = static_cast<size_t>(settle); f < p.frames.size(); ++f) {
        const Frame& fr = p.frames[f];
        for (const Field& field : fields) {
            const int now = valueAt(fr, field);
            bool held = true, recent = false;
            for (size_t k = f - static_cast<size_t>(settle); k <= f; ++k) {
                const int v = valueAt(p.frames[k], field);
                held = held && v == now;
                recent = recent || shows(fr, field, v);
            }
            ++checked[field.name];
            if (!recent && ++wrong[field.name] == 1) {
                std::string seen;
                for (size_t k = f - static_cast<size_t>(settle); k <= f + 3 && k < p.frames.size(); ++k) {
                    seen += " " + std::to_string(valueAt(p.frames[k], field)) + ":";
                    for (int c = 0; c < static_cast<int>(drawn(field, 0).size()); ++c) seen += std::to_string(p.frames[k].hud[static_cast<size_t>(field.part->y * 32 + field.part->x + c)]) + ",";
                }
                ADD_FAILURE() << field.name << " shows no value it held lately, frame " << f << seen;
            }
            if (held && !shows(fr, field, now) && ++late[field.name] == 1)
                ADD_FAILURE() << field.name << " doesn't show " << now << ", held since frame " << f - static_cast<size_t>(settle);
            if (held) values[field.name + " " + std::to_string(now)] = 1;
        }
    }
    // Every row's values were held long enough to be checked.
    for (const auto& r : rows)
        for (const Field& field : fields) {
            const int v = field.name == "Keys" ? r[1] : field.name == "Ammo" ? r[2] : r[0];
            EXPECT_TRUE(values.count(field.name + " " + std::to_string(v))) << field.name << " " << v;
        }
    EXPECT_TRUE(values.count("Keys 77"));
    for (const Field& field : fields) EXPECT_GT(checked[field.name], calls - kStart) << field.name;
}
