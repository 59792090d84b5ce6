// The shipped Game Types at the editor's limits: a table of small projects, each built once by the
// game build (real ca65 and ld65) and played once in fceux, then checked against values worked out
// from the project: crowded screens (64 and 255 spawn entries), the largest maps each cartridge
// takes (a top-down world started on screen 200), spawn entries numbered past 255, an object type
// past 127 as the Pickup, a Jump of 10 under a one-tile ceiling, and 30 enemies waiting for a slot
// while the music plays through lag frames. What the engine can't hold, the build refuses with a
// message that names the limit.
#include "tests/app/game_run_fixture.h"

#include <functional>

using namespace gamerun;

namespace {

class GameLimitsTest : public GameRunFixture {
protected:
    // The build's refusal of the project (empty when it builds), with the Game Options given
    // and a module of that source (none when empty).
    std::string refusal(const std::string& name, const fixtures::GameInput& in, const char* type, int mapper,
                        const std::map<std::string, int>& options = {}, const std::string& module = "") {
        ed->errorText.clear();
        ed->doc.state = in.doc;
        ++ed->doc.revision;
        ed->doc.projectPath = (dir / name / "game.pxp").string();
        ed->doc.state.templateId = type;
        ed->doc.state.templateOptions[type]["MAPPER"] = mapper;
        for (const auto& [id, value] : options) ed->doc.state.templateOptions[type][id] = value;
        if (!module.empty()) {
            const fs::path m = fs::u8path(ed->gameFolder()) / "modules" / "big";
            fs::create_directories(m);
            std::ofstream(m / "module.s") << module;
        }
        ed->gameBuild(false);
        finishBuild(*ed);
        return ed->errorText;
    }
};

int word(const Frame& f, const std::string& name) { return f.ram.at(name) + 256 * f.ram.at(name + "+1"); }

// Every Map screen but `keep` a copy of screen 0: the NROM cartridge stores each different
// screen once, so the largest Map fits.
void sameScreens(fixtures::GameInput& in, int keep) {
    for (size_t s = 1; s < in.doc.screens.size(); ++s)
        if (static_cast<int>(s) != keep) in.doc.screens[s] = in.doc.screens[0];
}

// An Ending screen, so a won game stays on it (screen_mode 3).
void addEnding(nes::DocState& d) {
    d.screenItems.resize(2);
    d.curScreenItem = 0;
    d.screenItems[1].name = "The end";
    d.screenItems[1].role = 3;
}

// The frame the step ended on, and the labels watched.
const Frame& stepEnd(const Played& p, size_t step) { return p.frames[static_cast<size_t>(p.stepEnd.at(step) - 1)]; }

// The lines of a shot under the top HUD match Map screen `screen` (the HUD's numbers change as
// coins are collected).
int differencesUnderHud(const nes::DocState& d, const Played& p, const std::string& shot, int screen) {
    const Frame& f = p.frames[static_cast<size_t>(p.shotFrame.at(shot))];
    return differences(p.shots.at(shot), expectedPicture(d, nes::screenAt(d, screen), 0, true, 0, 6, 3), f.oam,
                       std::max(kFirstLine, d.huds[0].rows * 8));
}

struct LimitCase {
    std::string name;
    const char* type;
    int mapper;
    std::function<fixtures::GameInput()> make;
    std::vector<Step> steps;
    std::vector<std::string> watched;
    std::function<void(const nes::DocState&, const Played&)> check;
};

std::vector<std::string> slots(const char* label) {
    std::vector<std::string> out;
    for (int s = 1; s < 9; ++s) out.push_back(std::string(label) + "+" + std::to_string(s));
    return out;
}

std::vector<std::string> joined(std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST_F(GameLimitsTest, ProjectsAtTheLimitsPlay) {
    const int hero = 0, slime = 1, coin = 2, post = 3;
    const std::vector<std::string> pickups = {"pickups_left", "pickups_left+1"};

    // Jump 10 (the editor's most) under a one-tile ceiling: the ceiling's row is the first one the
    // head's path steps over whole in a frame, worked out from the 8.8 jump and gravity (from the
    // floor, the row right over the head).
    const float jump = 10.0f, gravity = 0.25f;
    const int heroHeight = 16, feet = kFloorRow * 8;
    int ceilingRow = -1;
    {
        std::vector<int> ys = {feet};
        for (int y : jumpTrace(feet, jump, gravity, 4.0f, feet)) ys.push_back(y);
        for (size_t i = 1; i < ys.size() && ceilingRow < 0; ++i) {
            const int from = ys[i - 1] - heroHeight, to = ys[i] - heroHeight;  // the head's lines
            if (to < from && (to / 8 + 1) * 8 + 8 <= from && to / 8 + 1 > 3) ceilingRow = to / 8 + 1;
        }
    }
    ASSERT_GT(ceilingRow, 3) << "the jump never steps over a whole row";

    const std::vector<LimitCase> cases = {
        // 1. The largest NROM world, 16x16, started on screen 200, which has 64 entries: 63 coins
        // of object 129 (the high half of the object table) on the player's place and a Post.
        {"nrom256",
         "topdown",
         0,
         [&] {
             fixtures::GameInput in = project(16, 16, true);
             nes::DocState& d = in.doc;
             while (d.gameObjects.size() < 129) d.gameObjects.push_back(d.gameObjects[4]);  // Posts
             d.gameObjects.push_back(d.gameObjects[2]);                                      // the coin: 129
             nes::NtObjType high;
             high.name = "coin129";
             high.gameObject = 129;
             d.ntObjTypes.push_back(high);
             const int coin129 = static_cast<int>(d.ntObjTypes.size()) - 1;
             sameScreens(in, 200);
             nes::Nametable& s = fixtures::mapScreen(in, 200);
             fixtures::place(s, hero, 60, 120);
             for (int i = 0; i < 63; ++i) fixtures::place(s, coin129, 60, 120);
             fixtures::place(s, post, 200, 60);
             addEnding(d);
             fixtures::syncLive(in);
             return in;
         },
         {{60, "", "wscreen", "=", 200}, {3, "", "", "", 0, "start"}, {400, "", "screen_mode", "=", 3}},
         joined({pickups, {"coins"}}),
         [&](const nes::DocState& d, const Played& p) {
             const Frame& start = p.frames[static_cast<size_t>(p.shotFrame.at("start"))];
             EXPECT_EQ(start.ram.at("wscreen"), 200);
             EXPECT_EQ(differencesUnderHud(d, p, "start", 200), 0);
             // The world's 63 pickups, each counted once down to the win.
             int most = 0, last = 0;
             for (size_t i = static_cast<size_t>(p.stepEnd[0]); i < p.frames.size(); ++i) {
                 const int left = word(p.frames[i], "pickups_left");
                 if (most > 0) EXPECT_LE(left, last);
                 most = std::max(most, left);
                 last = left;
             }
             EXPECT_EQ(most, 63);
             EXPECT_EQ(last, 0);
             EXPECT_EQ(stepEnd(p, 2).ram.at("screen_mode"), 3);
             EXPECT_EQ(stepEnd(p, 2).ram.at("coins"), 63);
         }},
        // 2. An MMC3 world of 16x13 (the most 14 banks of 15 screens hold) started on screen 200:
        // 400 coins on the screens before it, then 255 entries on it (254 coins on the player's
        // place and a Post). Every coin there is collected once, and after a walk to screen 201
        // and back none comes back.
        {"mmc3world",
         "topdown",
         4,
         [&] {
             fixtures::GameInput in = project(16, 13, true);
             for (int s = 0; s < 200; ++s)
                 for (int k = 0; k < 2; ++k) fixtures::place(fixtures::mapScreen(in, s), coin, 40 + 100 * k, 150);
             nes::Nametable& s = fixtures::mapScreen(in, 200);
             fixtures::place(s, hero, 60, 120);
             for (int i = 0; i < 254; ++i) fixtures::place(s, coin, 60, 120);
             fixtures::place(s, post, 200, 60);
             fixtures::syncLive(in);
             return in;
         },
         {{60, "", "wscreen", "=", 200},
          {3, "", "", "", 0, "start"},
          {900, "", "pickups_left", "=", 400 % 256},
          {20, "", "", "", 0, "cleared"},
          {400, "right = true", "wscreen", "=", 201},
          {400, "left = true", "wscreen", "=", 200},
          {30, "", "", "", 0, "back"}},  // the screen change's frames, then the player at rest
         joined({pickups, {"coins"}}),
         [&](const nes::DocState& d, const Played& p) {
             int most = 0;
             for (size_t i = static_cast<size_t>(p.stepEnd[0]); i < p.frames.size(); ++i)
                 most = std::max(most, word(p.frames[i], "pickups_left"));
             EXPECT_EQ(most, 654);
             const Frame& start = p.frames[static_cast<size_t>(p.shotFrame.at("start"))];
             EXPECT_EQ(start.ram.at("wscreen"), 200);
             EXPECT_EQ(differencesUnderHud(d, p, "start", 200), 0);
             EXPECT_EQ(word(stepEnd(p, 2), "pickups_left"), 400);
             EXPECT_EQ(stepEnd(p, 4).ram.at("wscreen"), 201);
             EXPECT_EQ(stepEnd(p, 5).ram.at("wscreen"), 200);
             for (const char* shot : {"cleared", "back"}) {
                 const Frame& f = p.frames[static_cast<size_t>(p.shotFrame.at(shot))];
                 EXPECT_EQ(word(f, "pickups_left"), 400) << shot;
                 EXPECT_EQ(f.ram.at("coins"), 254) << shot;
                 EXPECT_FALSE(spriteOf(f, tilesOf(d, "CoinSpr")).shown) << shot;
                 EXPECT_TRUE(spriteOf(f, tilesOf(d, "SlimeSpr")).shown) << shot;  // the Post
             }
             EXPECT_EQ(differencesUnderHud(d, p, "back", 200), 0);
         }},
        // 3. The largest NROM platformer Map (16x16) whose first level numbers 257 entries: entry
        // 0 a Post at x 100, 200 more Posts at x 150 and 55 on screen 1, and entry 256 a coin on
        // screen 2 (level x 712). The camera passes the crowd (its slots free as it leaves them a screen behind) and
        // brings the coin in; collected, it stays gone. Walking back, the Posts nearest the camera
        // come back first, in the list's order (entry 255 and those before it).
        {"entry256",
         "platformer",
         0,
         [&] {
             fixtures::GameInput in = project(16, 16, false);
             sameScreens(in, -1);
             fixtures::place(fixtures::mapScreen(in, 0), hero, 40, feet);
             fixtures::place(fixtures::mapScreen(in, 0), post, 100, 96);
             for (int i = 0; i < 200; ++i) fixtures::place(fixtures::mapScreen(in, 0), post, 150, 96);
             for (int i = 0; i < 55; ++i) fixtures::place(fixtures::mapScreen(in, 1), post, 150, 96);
             fixtures::place(fixtures::mapScreen(in, 2), coin, 200, feet);
             fixtures::syncLive(in);
             return in;
         },
         {{900, "right = true", "screen", "=", 2},
          {300, "right = true", "coins", "=", 1},
          {900, "left = true", "screen", "=", 0},
          {20, "", "", "", 0, "screen0"},
          {900, "right = true", "screen", "=", 2},
          {100, "right = true"},
          {20, "", "", "", 0, "screen2"}},
         joined({{"coins"}, slots("o_spawn"), slots("o_spawn_hi")}),
         [&](const nes::DocState& d, const Played& p) {
             EXPECT_EQ(stepEnd(p, 1).ram.at("coins"), 1);
             // The coin was entry 256.
             const auto live = [&](const Frame& f, int type, int entry) {
                 for (int s = 1; s < 9; ++s)
                     if (f.ram.at("o_type+" + std::to_string(s)) == type &&
                         f.ram.at("o_spawn+" + std::to_string(s)) + 256 * f.ram.at("o_spawn_hi+" + std::to_string(s)) == entry)
                         return true;
                 return false;
             };
             bool seen = false;
             for (const Frame& f : p.frames) seen |= live(f, d.ntObjTypes[coin].gameObject, 256);
             EXPECT_TRUE(seen);
             const Frame& back = p.frames[static_cast<size_t>(p.shotFrame.at("screen0"))];
             EXPECT_EQ(back.ram.at("screen"), 0);
             EXPECT_TRUE(live(back, d.ntObjTypes[post].gameObject, 255)) << "the Posts didn't come back";
             EXPECT_TRUE(spriteOf(back, tilesOf(d, "SlimeSpr")).shown);
             const Frame& again = p.frames[static_cast<size_t>(p.shotFrame.at("screen2"))];
             EXPECT_EQ(again.ram.at("screen"), 2);
             EXPECT_FALSE(spriteOf(again, tilesOf(d, "CoinSpr")).shown) << "the coin came back";
             EXPECT_EQ(again.ram.at("coins"), 1);
         }},
        // 4. Jump 10 under a one-tile ceiling: the head stops under it.
        {"ceiling",
         "platformer",
         0,
         [&] {
             fixtures::GameInput in = project(1, 1, false);
             in.doc.gameObjects[0].actions[1].jump = jump;
             in.doc.gameObjects[0].actions[1].gravity = gravity;
             nes::Nametable& s = fixtures::mapScreen(in, 0);
             for (int c = 0; c < 32; ++c) s.tiles[ceilingRow * 32 + c] = kSolid;
             fixtures::place(s, hero, 60, feet);
             fixtures::syncLive(in);
             return in;
         },
         {{50, ""}, {1, "A = true"}, {90, ""}},
         {"o_by"},
         [&](const nes::DocState&, const Played& p) {
             int highest = 255;
             bool jumped = false;
             for (int f = p.stepEnd[0]; f < p.stepEnd[2]; ++f) {
                 const Frame& fr = p.frames[static_cast<size_t>(f)];
                 highest = std::min(highest, fr.ram.at("o_y") + static_cast<int8_t>(fr.ram.at("o_by")));
                 jumped |= fr.ram.at("o_state") == 1;
             }
             EXPECT_TRUE(jumped);
             EXPECT_EQ(stepEnd(p, 0).ram.at("o_y") + static_cast<int8_t>(stepEnd(p, 0).ram.at("o_by")), feet - heroHeight);
             EXPECT_GE(highest, ceilingRow * 8 + 8) << "the head passed the ceiling at row " << ceilingRow;
             EXPECT_EQ(stepEnd(p, 2).ram.at("o_y"), feet);  // and it came down
         }},
    };

    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string rom = build(c.name, c.make(), c.type, c.mapper);
        if (rom.empty()) continue;
        const Played p = run(c.name, rom, c.steps, c.watched);
        ASSERT_TRUE(p.complete);
        ASSERT_EQ(p.stepEnd.size(), c.steps.size());
        c.check(ed->doc.state, p);
    }
}

// 60 enemies on one screen of the largest MMC3 platformer Map (15x14), with split bands: 8 run
// left off a shelf at a time, the rest wait for their slots at the view's right edge, where each
// spawns as a slot frees (walking the whole wait list each frame made 30 lag). A module makes a
// lag frame every 64 frames; every other frame is on time, and the song's engine updates once a
// vertical blank, lag frames too.
TEST_F(GameLimitsTest, CrowdedScreenNeitherLagsNorSlowsTheMusic) {
    fixtures::GameInput in = project(15, 14, false);
    sameScreens(in, -1);
    nes::DocState& d = in.doc;
    nes::GameObject runner = d.gameObjects[1];
    runner.name = "Runner";
    runner.actions = {action("Run", 6, 0x07, 3.0f)};
    runner.actions[0].dirs = {{"SlimeSpr", 0}, {"SlimeSpr", 1}};
    d.gameObjects.push_back(runner);
    nes::NtObjType type;
    type.name = "runner";
    type.gameObject = static_cast<int>(d.gameObjects.size()) - 1;
    d.ntObjTypes.push_back(type);
    nes::Nametable& s = fixtures::mapScreen(in, 0);
    for (int c = 0; c < 32; ++c) s.tiles[12 * 32 + c] = kSolid;
    fixtures::place(s, 0, 40, kFloorRow * 8);
    // Their place 4 pixels in from the view's right edge: their 8-pixel sprites (reaching 4 either
    // way) at the edge, where an entry spawns (one further in waits until its place crosses an edge).
    for (int i = 0; i < 60; ++i) fixtures::place(s, static_cast<int>(d.ntObjTypes.size()) - 1, 252, 96, true);
    // Split bands under the shelf (a wavy band's IRQ every 2 lines): the busiest screen there is.
    nes::DocState::ScrollSplit parallax{120, 0, 0, 2, 0.5f}, wavy{140, 0, 0, 3, 0.5f}, fixed{196, 0, 0, 0, 0.5f};
    d.scrollSplits = {parallax, wavy, fixed};
    screenSong(d, s, "Crowd", 1);
    fixtures::syncLive(in);
    addMusic(dir / "crowd", d, true);
    const std::string module =
        "; a frame of about 20000 cycles (one lag frame) every 64 frames\n.segment \"BSS\"\ncount_burns: .res 1\ncount_n: .res 1\n"
        ".segment \"CODE\"\ncount_frame:\n  inc count_n\n  lda count_n\n  and #63\n  bne @done\n  inc count_burns\n"
        "  ldy #16\n  ldx #0\n: dex\n  bne :-\n  dey\n  bne :-\n@done:\n  rts\n";
    const std::string rom = build("crowd", in, "platformer", 4, module);
    ASSERT_FALSE(rom.empty());
    const Played p = run("crowd", rom, {{30, ""}, {700, ""}},
                         joined({{"count_burns", "fs_updates", "fs_updates+1", "fs_plays"}, slots("o_spawn"), slots("o_spawn_hi")}));
    ASSERT_TRUE(p.complete);
    ASSERT_EQ(p.stepEnd.size(), 2u);
    const int a = p.stepEnd[0] - 1, b = p.stepEnd[1] - 1;
    const Frame &first = p.frames[static_cast<size_t>(a)], &last = p.frames[static_cast<size_t>(b)];
    EXPECT_GE(last.ram.at("fs_plays"), 1);
    // Every runner came: the last entry (59) had a slot.
    int most = -1, lagged = 0, worst = 0;
    for (int f = a; f <= b; ++f) {
        const Frame& fr = p.frames[static_cast<size_t>(f)];
        for (int slot = 1; slot < 9; ++slot)
            if (fr.ram.at("o_type+" + std::to_string(slot)) == type.gameObject && fr.ram.at("o_spawn_hi+" + std::to_string(slot)) == 0)
                most = std::max(most, fr.ram.at("o_spawn+" + std::to_string(slot)));
        lagged += fr.lag;
        if (!fr.lag && fr.endCycles >= 0) worst = std::max(worst, static_cast<int>(fr.endCycles));
    }
    EXPECT_EQ(most, 59);
    // The module's lag frames only.
    const int burns = last.ram.at("count_burns") - first.ram.at("count_burns");
    EXPECT_GT(burns, 5);
    EXPECT_EQ(lagged, burns);
    // The music engine's update once a frame, lag frames too.
    EXPECT_EQ(word(last, "fs_updates") - word(first, "fs_updates"), b - a);
    const int line = (241 + worst * 3 / 341) % 262;
    std::cout << "60 enemies waiting, 8 running, split bands, music: the main loop ends at most " << worst << " cycles after the NMI (line "
              << line << ")\n";
}

// 2049 objects of type `type` on a 9-screen Map (one level): 228 a screen, fewer on the last.
fixtures::GameInput crowdedMap(bool topdown, int type) {
    fixtures::GameInput in = topdown ? project(3, 3, true) : project(9, 1, false);
    sameScreens(in, -1);
    for (int s = 0; s < 9; ++s)
        for (int i = 0; i < (s == 8 ? 2049 - 8 * 228 : 228); ++i) fixtures::place(fixtures::mapScreen(in, s), type, 60, 60);
    return in;
}

// What the engine can't hold, the build refuses with a message naming the limit and what to
// change: more than 255 objects on a screen, more than 2048 numbered together, a Map too big for
// the cartridge. Each overflow names the cartridge, the area, the bytes over and what to change
// (the advice fits the cartridge: never "choose MMC3" on MMC3, nor NROM where it can't hold the
// Map); the pre-checks agree with what fits: a level bank holds exactly as many objects as its
// bytes allow, and a smooth up / down world of 15 different screens with objects builds.
TEST_F(GameLimitsTest, BuildRefusesWhatTheEngineCantHold) {
    struct Refusal {
        const char* name;
        const char* type;
        int mapper;
        std::function<fixtures::GameInput()> make;
        std::vector<std::string> says;  // parts of the message; none: the project builds
        std::map<std::string, int> options = {};
        std::string module = "";
        int musicBytes = 0;                   // a song export with the effects of this size
        std::vector<std::string> never = {};  // advice that doesn't fit the case
    };
    // A level row of 15 different screens: 15360 bytes of its bank, with 30 of screen words, 60
    // of spawn index and the spawn list's end mark, 932 bytes stay for its objects' 5 each.
    const auto fullRow = [](int objects) {
        fixtures::GameInput in = differentScreens(15, 1, 15);
        fixtures::place(fixtures::mapScreen(in, 0), 0, 40, kFloorRow * 8);
        for (int i = 0; i < objects; ++i) fixtures::place(fixtures::mapScreen(in, 1 + i % 14), 3, 60, 60);
        return in;
    };
    const std::map<std::string, int> smooth = {{"SCROLL_VERTICAL", 2}};
    const std::string bigCode = ".segment \"CODE\"\nbig_code: .res 17000, $EA\n";
    const std::string bigTable = ".segment \"RODATA\"\nbig_table: .res 17000, 1\n";
    const std::string bigRam = ".segment \"BSS\"\nbig_ram: .res 900\n";
    const std::vector<std::string> nrom = {"NROM holds", "choose the MMC3", "Choose the MMC3", "NROM cartridge"};
    const std::vector<Refusal> cases = {
        {"screen256", "topdown", 0,
         [] {
             fixtures::GameInput in = project(1, 1, true);
             for (int i = 0; i < 256; ++i) fixtures::place(fixtures::mapScreen(in, 0), 2, 60, 60);
             return in;
         },
         {"Map screen 0 has 256 objects", "at most 255", "Move some to other screens"}},
        {"level256", "platformer", 0,
         [] {
             fixtures::GameInput in = project(2, 1, false);
             for (int i = 0; i < 256; ++i) fixtures::place(fixtures::mapScreen(in, 1), 3, 60, 60);
             return in;
         },
         {"Map screen 1 has 256 objects", "at most 255"}},
        {"world2049", "topdown", 0, [] { return crowdedMap(true, 2); }, {"The world has 2049 objects", "at most 2048", "Remove some"}},
        {"level2049", "platformer", 0, [] { return crowdedMap(false, 3); },
         {"Level 0 (a Map row) has 2049 objects", "at most 2048"}},
        // MMC3 holds 14 banks of 15 screens: a 16x16 world is beyond it; so is a level row of 16.
        {"mmc3world", "topdown", 4, [] { return project(16, 16, true); }, {"MMC3", "14 banks of 15 screens", "210 at most"}},
        {"mmc3level", "platformer", 4, [] { return project(16, 1, false); }, {"MMC3", "at most 15 screens"}},
        // NROM's 32 KB: 256 different screens don't fit.
        {"nromfull", "topdown", 0, [] { return project(16, 16, true); },
         {"doesn't fit the NROM cartridge", "bytes over", "32 KB", "Choose the MMC3 cartridge"}},
        // MMC3's fixed 16 KB, where the code goes: never advice to choose MMC3. The tables run in
        // the cartridge's RAM, stored in bank 14.
        {"mmc3fixed", "platformer", 4, [] { return project(1, 1, false); },
         {"MMC3 cartridge's fixed 16 KB", "bytes over", "Take out a module"}, {}, bigCode, 0, nrom},
        {"mmc3tables", "platformer", 4, [] { return project(1, 1, false); },
         {"cartridge RAM is", "game's tables", "bank 14 (16 KB)", "bytes over"}, {}, bigTable, 0, nrom},
        // The console's RAM, the same on both cartridges.
        {"ram", "platformer", 4, [] { return project(1, 1, false); },
         {"RAM is ", "bytes over", "take out a module"}, {}, bigRam, 0, {"MMC3", "NROM"}},
        {"ramnrom", "topdown", 0, [] { return project(1, 1, true); }, {"RAM is ", "bytes over"}, {}, bigRam, 0, {"MMC3", "NROM"}},
        // A level's bank: as many objects as its bytes hold build, and one more is refused.
        {"row186", "platformer", 4, [&] { return fullRow(186); }, {}},
        {"row187", "platformer", 4, [&] { return fullRow(187); },
         {"level 0 (Map row 0)", "16 KB bank", "15 different screens", "187 objects", "3 bytes over", "fewer objects"},
         {}, "", 0, nrom},
        // Smooth up / down: the world's 15 different screens fit its bank with many objects (the
        // rows' own spawn lists were dead weight there); 16 and 128 don't, and NROM can't help.
        {"smooth15", "platformer", 4,
         [] {
             fixtures::GameInput in = differentScreens(5, 3, 15);
             fixtures::place(fixtures::mapScreen(in, 0), 0, 40, kFloorRow * 8);
             for (int i = 0; i < 200; ++i) fixtures::place(fixtures::mapScreen(in, i % 15), 3, 60, 60);
             return in;
         },
         {}, smooth},
        {"smooth16", "platformer", 4, [] { return differentScreens(8, 2, 16); },
         {"at most 15 different screens (16 now)", "one 16 KB bank", "Each row a level"}, smooth, "", 0, nrom},
        {"smooth128", "platformer", 4, [] { return differentScreens(16, 8, 128); },
         {"at most 15 different screens (128 now)"}, smooth, "", 0, nrom},
        // The songs and effects: a bank of their own, 16 KB beside the sound engine's code; a
        // byte more is refused.
        {"music16385", "platformer", 4, [] { return differentScreens(15, 1, 15); },
         {"songs and effects", "bank 1", "sound engine's code", "1 bytes over", "fewer or shorter songs"}, {}, "",
         16384 - kSoundEngineBytes + 1, nrom},
        // With every other bank taken (14 levels), they share bank 14 with the still screens.
        {"musicshared", "platformer", 4,
         [] {
             fixtures::GameInput in = project(1, 14, false);
             addEnding(in.doc);
             return in;
         },
         {"songs and effects", "bank 14", "title, game over and ending screens", "bytes over", "fewer Map rows"}, {}, "",
         16384, nrom},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::GameInput in = c.make();
        fixtures::syncLive(in);
        if (c.musicBytes > 0) {
            addBigMusic(dir / c.name, in.doc, c.musicBytes);
            screenSong(in.doc, in.doc.screens[0], "Theme", 0);
            fixtures::syncLive(in);
        }
        const std::string message = refusal(c.name, in, c.type, c.mapper, c.options, c.module);
        if (c.says.empty()) EXPECT_EQ(message, "");
        for (const std::string& part : c.says) EXPECT_NE(message.find(part), std::string::npos) << message;
        for (const std::string& part : c.never) EXPECT_EQ(message.find(part), std::string::npos) << message;
        EXPECT_EQ(message.find("Range error"), std::string::npos) << message;
    }
}

}  // namespace

// The MODULES.txt example a module author copies (the camera: the player's screen x in
// hud_var + 0): its indented lines after the line that names modules/where/module.s.
std::string modulesExample() {
    std::ifstream in(fs::path(PIXAROON_TEST_DATA) / ".." / ".." / "templates" / "platformer" / "MODULES.txt");
    std::string line, code;
    bool in_example = false;
    while (std::getline(in, line)) {
        if (line.find("modules/where/module.s") != std::string::npos) {
            in_example = true;
            continue;
        }
        if (!in_example) continue;
        if (line.rfind("  ", 0) == 0) code += line.substr(2) + "\n";
        else if (!code.empty()) break;
    }
    return code;
}

// Songs and effects that fill their bank (16 KB with the sound engine's code, which starts it) beside
// a level of 15 different screens with split bands, on MMC3: the stand-in engine reads its data,
// whose song stream ends the bank, through the bank the engine maps for it (a wrong bank there and it loses its
// place for good), in the NMI's update and in the main loop's song start and jump effect, while
// the main loop walks the level, whose bank the NMI puts back: the song's notes in order and its
// APU writes every frame, no lag, the player on the floor, and the band above the first split
// the level's screens at the camera. The MODULES.txt camera example, as written there, keeps the
// player's screen x each frame. A second module plays the jump's effect on Select inside a lock
// of its own (inc snd_lock): the engine still maps the songs' bank for it, and the level's after.
TEST_F(GameLimitsTest, SixteenKilobytesOfSongsBesideAFifteenScreenLevelWithBands) {
    fixtures::GameInput in = differentScreens(15, 1, 15);
    nes::DocState& d = in.doc;
    fixtures::place(fixtures::mapScreen(in, 0), 0, 40, kFloorRow * 8);
    nes::DocState::ScrollSplit parallax{150, 0, 0, 2, 0.5f}, wavy{170, 0, 0, 3, 0.5f}, fixed{200, 0, 0, 0, 0.5f};
    d.scrollSplits = {parallax, wavy, fixed};
    screenSong(d, fixtures::mapScreen(in, 0), "Theme", 0);
    for (int s = 1; s < 15; ++s) fixtures::mapScreen(in, s).soundIndex = 0;
    nes::SoundDef jump;
    jump.name = "Jump";
    jump.number = 2;
    d.soundDefs.push_back(jump);
    fixtures::syncLive(in);
    const std::vector<int> notes = addBigMusic(dir / "music16k", d, 16384 - kSoundEngineBytes);
    const std::string example = modulesExample();
    ASSERT_NE(example.find("where_frame:"), std::string::npos) << "no example in MODULES.txt";
    ed->doc.projectPath = (dir / "music16k" / "game.pxp").string();
    ed->doc.state.templateId = "platformer";
    const fs::path ownLock = fs::u8path(ed->gameFolder()) / "modules" / "ownlock";
    fs::create_directories(ownLock);
    std::ofstream(ownLock / "module.s") << ".segment \"CODE\"\nownlock_frame:\n  lda pressed\n  and #BTN_SELECT\n  beq :+\n"
                                           "  inc snd_lock\n  lda #SND_JUMP\n  jsr play_sound\n  dec snd_lock\n: rts\n";
    const std::string rom = build("music16k", in, "platformer", 4, example, "where");
    ASSERT_FALSE(rom.empty());
    // The engine's code and the data fill the bank after the level's (bank 1): the code at $8000,
    // the data's mark after it, its stream's end at the bank's last bytes before the effects.
    EXPECT_EQ(labels.at("famistudio_init") & 0xE000, 0x8000);
    EXPECT_EQ(labels.at("music_data_big"), 0x8000 + kSoundEngineBytes);
    EXPECT_EQ(labels.at("song_big"), 0xC000 - 3 - 9);
    EXPECT_EQ(labels.at("sounds"), 0xC000 - 3);
    EXPECT_EQ(readAll(fs::path(rom)).substr(16 + 16384 + kSoundEngineBytes, 2), "FS");

    std::vector<Step> steps = {{30, ""}, {1, "select = true"}};
    for (int k = 0; k < 6; ++k) steps.push_back({110, "right = true", "", "", 0, "walk" + std::to_string(k)});
    steps.push_back({1, "A = true"});
    steps.push_back({40, ""});
    const Played p = run("music16k", rom, steps,
                         {"cam_x", "cam_x+1", "o_xh", "fs_lost", "fs_updates", "fs_updates+1", "fs_note", "fs_song",
                          "fs_sfx_plays", "fs_sfx", "hud_var"});
    ASSERT_TRUE(p.complete);
    ASSERT_EQ(p.stepEnd.size(), steps.size());
    const nes::DocState& doc = ed->doc.state;
    const auto camera = [](const Frame& f) { return f.ram.at("cam_x") + 256 * f.ram.at("cam_x+1"); };
    const int first = p.stepEnd[0], walked = p.stepEnd[7];
    expectSongEveryFrame(p, first, 0);
    std::vector<int> heard;
    for (int f = first; f < static_cast<int>(p.frames.size()); ++f) {
        const Frame& fr = p.frames[static_cast<size_t>(f)];
        if (heard.empty() || fr.ram.at("fs_note") != heard.back()) heard.push_back(fr.ram.at("fs_note"));
        if (f < walked) EXPECT_EQ(fr.ram.at("o_y"), kFloorRow * 8) << "frame " << f << ": the player left the floor";
        // The example module's screen x: the player's x less the camera, it is always in view.
        EXPECT_EQ(fr.ram.at("hud_var"), fr.ram.at("o_x") + 256 * fr.ram.at("o_xh") - camera(fr)) << "frame " << f;
    }
    // The song's notes, one an update, in order round and round; its APU writes every frame.
    ASSERT_GE(heard.size(), 3 * notes.size());
    const auto start = std::find(heard.begin(), heard.end(), notes[0]);
    ASSERT_NE(start, heard.end());
    for (size_t i = 0; start + static_cast<long>(i) != heard.end(); ++i)
        EXPECT_EQ(start[static_cast<long>(i)], notes[i % notes.size()]) << "note " << i;
    std::set<int> written;
    for (const auto& [f, reg, value] : p.apu)
        if (reg == 0x4002 && value == 0xAB) written.insert(f);
    for (int f = first; f < static_cast<int>(p.frames.size()); ++f) EXPECT_EQ(written.count(f), 1u) << "frame " << f;
    // The jump's effect (the module's and the jump's) went through the engine, its data read
    // from the bank too.
    EXPECT_EQ(p.frames.back().ram.at("fs_sfx_plays"), 2);
    EXPECT_EQ(p.frames.back().ram.at("fs_sfx"), 2);
    // The camera crossed screens; the band above the first split is the level at the camera
    // (the picture shows the camera of the frame before).
    EXPECT_GE(camera(p.frames[static_cast<size_t>(walked - 1)]), 3 * 256);
    std::vector<std::vector<uint32_t>> screens;
    for (int s = 0; s < 15; ++s) screens.push_back(expectedPicture(doc, nes::screenAt(doc, s), 0, true, 0, 6, 3));
    const int hudLines = doc.huds[0].rows * 8;
    for (int k = 0; k < 6; ++k) {
        const std::string name = "walk" + std::to_string(k);
        const int at = p.shotFrame.at(name);
        const Frame &f = p.frames[static_cast<size_t>(at)], &before = p.frames[static_cast<size_t>(at - 1)];
        const int cam = camera(before);
        int wrong = 0;
        for (int line = std::max(hudLines, kFirstLine); line < parallax.scanline - 1; ++line)
            for (int x = 0; x < 256; ++x) {
                bool covered = false;
                for (const Frame* o : {&f, &before})
                    for (int s = 0; s < 64 && !covered; ++s) {
                        const int sy = o->oam[static_cast<size_t>(s * 4)] + 1, sx = o->oam[static_cast<size_t>(s * 4 + 3)];
                        covered = sy < 240 && line >= sy && line < sy + 8 && x >= sx - 2 && x < sx + 10;
                    }
                const int lx = x + cam, y = line - kFirstLine;
                const uint32_t want = screens[static_cast<size_t>(lx / 256)][static_cast<size_t>(y * 256 + lx % 256)];
                wrong += !covered && (p.shots.at(name).pixels[static_cast<size_t>(y * 256 + x)] | 0xFF000000u) != (want | 0xFF000000u);
            }
        EXPECT_EQ(wrong, 0) << name << ", camera " << cam;
    }
}
