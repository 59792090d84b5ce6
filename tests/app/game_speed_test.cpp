// The shipped games keep full speed with a crowd as users make them (tests/app/game_crowd.h): each
// case is built once by the game build (real ca65 and ld65) and played once in fceux, standing and
// walking at the fastest walk, then in random play (jumps, hurts, stomps, coins, their effects over
// the song), with the sound engine's busiest update. Every frame of play ends before the next
// vertical blank with the room engine.s's header gives, no frame lags, the eight objects stay live
// while walking, and the flicker stays even. The figures themselves: bench/bench_crowd.
#include <map>
#include <set>

#include "tests/app/game_crowd.h"
#include "tests/app/game_run_fixture.h"

using namespace gamerun;

namespace {

class GameSpeedTest : public GameRunFixture {
protected:
    // A crowd case's ROM with its song, built by the game build; empty (and the test failed) when
    // it doesn't build.
    std::string buildCase(const crowd::Case& c) {
        fixtures::GameInput in = crowd::project(c);
        if (!crowd::addSong(dir / c.name, PIXAROON_TEST_DATA, in, c.soundBusy)) {
            ADD_FAILURE() << "no song for " << c.name;
            return std::string();
        }
        return build(c.name, in, "platformer", c.mapper);
    }
};

// A case's walk, then `playFrames` of random play.
std::vector<Step> walkThenPlay(const crowd::Case& c, int playFrames) {
    std::vector<Step> steps;
    for (const crowd::Stretch& s : crowd::plan(c)) steps.push_back({s.frames, s.buttons});
    for (const crowd::Stretch& s : crowd::randomPlay(playFrames)) steps.push_back({s.frames, s.buttons});
    return steps;
}

// The latest a frame of play may end, in CPU cycles after the NMI, the sound engine's busiest
// update included (engine.s's header: the frame budget). The rest of the frame is left
// for modules' hooks.
constexpr long kLatestEnd = 28800;
// Frames of random play after the walk, per case.
constexpr int kPlayFrames = 2500;

// Every case: no lag frame while the picture shows, standing, walking or in random play (a life
// or a new game starts with rendering off), each frame's end no later than kLatestEnd, the music
// stepped once a frame; while standing and walking all the crowd live, the player at its full walk
// speed and the camera across the level, and each piece of every object in view among the 8
// sprites the PPU shows on its lines (the first in OAM) in one of any two frames; and the random
// play (the cases played) jumps, gets hurt, stomps and collects.
TEST_F(GameSpeedTest, CrowdsPlayWithoutLagStandingAndWalking) {
    std::vector<std::string> watched = {"cam_x", "cam_x+1", "o_xh", "fs_updates", "fs_updates+1", "picture_on"};
    for (int s = 1; s < 9; ++s)
        for (const char* n : {"o_x+", "o_xh+", "o_y+", "o_face+"}) watched.push_back(n + std::to_string(s));
    for (const crowd::Case& c : crowd::cases()) {
        SCOPED_TRACE(c.name);
        const std::string rom = buildCase(c);
        ASSERT_FALSE(rom.empty());
        const size_t walkSteps = crowd::plan(c).size();
        const std::vector<Step> steps = walkThenPlay(c, c.played ? kPlayFrames : 0);
        const Played p = run(c.name, rom, steps, watched);
        ASSERT_TRUE(p.complete);
        ASSERT_EQ(p.stepEnd.size(), steps.size());
        const int walked = p.stepEnd[walkSteps - 1];  // the walk's frames end here, random play follows

        // The pieces each object type is drawn with, from the sprite build (the same the game
        // build makes): origin-relative places.
        const nes::DocState& d = ed->doc.state;
        const nes::MetaBuild built = nes::buildMetasprites(d.sprites, d.spriteHw);
        std::map<std::string, std::vector<nes::MetaEntry>> pieces;
        for (size_t k = 0; k < built.sprites.size() && k < d.sprites.size(); ++k)
            pieces[d.sprites[k].name] = built.sprites[k].frames[0];
        ASSERT_EQ(pieces["WalkerSpr"].size(), 4u);
        ASSERT_EQ(pieces["FlierSpr"].size(), 4u);
        ASSERT_EQ(pieces["HeroSpr"].size(), 6u);
        const auto shown = spriteShownAt;  // among the first 8 sprites in OAM on each of its lines
        const auto word = [](const Frame& f, const std::string& lo, const std::string& hi) { return f.ram.at(lo) + 256 * f.ram.at(hi); };

        // Play begins with the first frame whose main loop ended.
        int first = 0;
        while (first < static_cast<int>(p.frames.size()) && p.frames[static_cast<size_t>(first)].endCycles < 0) ++first;
        ASSERT_LT(first, 30);
        long worst = 0;
        int lags = 0, unended = 0, fewer = 0, missedUpdates = 0, fastest = 0, camMax = 0, unevenPieces = 0, checkedPieces = 0,
            played = 0;
        int firstBad = -1;  // the first frame that breaks a rule, for the message
        const auto bad = [&](bool broken, int& count, int f) {
            count += broken;
            if (broken && firstBad < 0) firstBad = f;
        };
        for (int f = first + 1; f < static_cast<int>(p.frames.size()); ++f) {
            const Frame& fr = p.frames[static_cast<size_t>(f)];
            const Frame& before = p.frames[static_cast<size_t>(f - 1)];
            worst = std::max(worst, fr.endCycles);
            if (fr.ram.at("picture_on") && before.ram.at("picture_on")) {
                ++played;
                bad(fr.lag, lags, f);
                // (a frame that loses a life or ends the level goes on to show it)
                bad(fr.endCycles < 0 && fr.ram.at("game_state") == 0, unended, f);
                bad(word(fr, "fs_updates", "fs_updates+1") - word(before, "fs_updates", "fs_updates+1") != 1, missedUpdates, f);
            }
            if (f >= walked) continue;
            int live = 0;  // the crowd: walkers and fliers
            for (int slot = 1; slot < 9; ++slot) {
                const int type = fr.ram.at("o_type+" + std::to_string(slot));
                live += type == 1 || type == 2;
            }
            bad(live != crowd::objects(c), fewer, f);
            fastest = std::max(fastest, std::abs(word(fr, "o_x", "o_xh") - word(before, "o_x", "o_xh")));
            camMax = std::max(camMax, word(fr, "cam_x", "cam_x+1"));
            // Flicker: a piece hidden by the line limit on one frame shows on the next.
            for (int slot = 1; slot < 9; ++slot) {
                const std::string k = std::to_string(slot);
                const int type = fr.ram.at("o_type+" + k);
                if (type == 255) continue;
                const std::vector<nes::MetaEntry>& list = pieces[type == 1 ? "WalkerSpr" : type == 2 ? "FlierSpr" : "CoinSpr"];
                const auto place = [&](const Frame& at, const nes::MetaEntry& e, int& x, int& y) {
                    const int sx = word(at, "o_x+" + k, "o_xh+" + k) - word(at, "cam_x", "cam_x+1");
                    x = at.ram.at("o_face+" + k) ? sx - e.x - 8 : sx + e.x;
                    y = at.ram.at("o_y+" + k) + e.y;
                    return x >= 0 && x <= 248 && y >= 24 && y <= 224;
                };
                if (f + 1 >= walked) break;
                const Frame& next = p.frames[static_cast<size_t>(f + 1)];
                for (const nes::MetaEntry& e : list) {
                    int x = 0, y = 0, nx = 0, ny = 0;
                    if (!place(fr, e, x, y) || !place(next, e, nx, ny)) continue;
                    ++checkedPieces;
                    bad(!shown(fr, x, y) && !shown(next, nx, ny), unevenPieces, f);
                }
            }
        }
        // The random play's game events (play_sound's A: SND_JUMP, HURT, STOMP, PICKUP).
        int events[4] = {};
        for (const auto& [at, id] : p.events)
            if (at >= walked && id < 4) ++events[id];
        std::cout << c.name << ": the main loop ends at most " << worst << " cycles after the NMI, " << lags << " lag frames in "
                  << played << "; random play's jumps " << events[0] << ", hurts " << events[1] << ", stomps " << events[2]
                  << ", coins " << events[3] << "\n";
        SCOPED_TRACE("the first frame that breaks a rule: " + std::to_string(firstBad));
        EXPECT_EQ(lags, 0);
        EXPECT_EQ(unended, 0);
        EXPECT_EQ(fewer, 0);
        EXPECT_EQ(missedUpdates, 0);
        EXPECT_LE(worst, kLatestEnd);
        EXPECT_EQ(fastest, static_cast<int>(c.walk));
        EXPECT_GE(camMax, (c.screens - 1) * 256 - 160);
        EXPECT_GT(checkedPieces, 1000);
        EXPECT_EQ(unevenPieces, 0) << "pieces hidden by the line limit two frames running";
        EXPECT_GT(played, static_cast<int>(p.frames.size()) * 9 / 10);
        for (int e = 0; e < 4 && c.played; ++e) EXPECT_GE(events[e], 2) << "game event " << e;
    }
}

// Smooth up / down worlds (crowd::smoothCases) walked right, falling a row a screen down to the
// last, and played at random: no lag frame while the picture shows, each frame's end no later
// than the case's figure in engine.s's header, the music stepped once a frame, the walk down
// every row with the world's objects coming into play, and the random play's jumps and coins.
TEST_F(GameSpeedTest, SmoothWorldsPlayWithoutLag) {
    const std::map<std::string, long> latestEnd = {{"smooth_mmc3_world", 26100}, {"smooth_mmc3_crowd", 29100}, {"smooth_nrom_sprites", 29600}};
    std::vector<std::string> watched = {"fs_updates", "fs_updates+1", "picture_on", "level"};
    for (int s = 1; s < 9; ++s) watched.push_back("o_type+" + std::to_string(s));
    for (const crowd::Case& c : crowd::smoothCases()) {
        SCOPED_TRACE(c.name);
        const std::string rom = buildCase(c);
        ASSERT_FALSE(rom.empty());
        const size_t walkSteps = crowd::plan(c).size();
        const std::vector<Step> steps = walkThenPlay(c, kPlayFrames);
        const Played p = run(c.name, rom, steps, watched);
        ASSERT_TRUE(p.complete);
        ASSERT_EQ(p.stepEnd.size(), steps.size());
        const int walked = p.stepEnd[walkSteps - 1];
        const auto word = [](const Frame& f, const std::string& lo, const std::string& hi) { return f.ram.at(lo) + 256 * f.ram.at(hi); };
        int first = 0;
        while (first < static_cast<int>(p.frames.size()) && p.frames[static_cast<size_t>(first)].endCycles < 0) ++first;
        ASSERT_LT(first, 30);
        long worst = 0, worstWalked = 0;
        int lags = 0, missedUpdates = 0, played = 0, deepest = 0, mostLive = 0;
        for (int f = first + 1; f < static_cast<int>(p.frames.size()); ++f) {
            const Frame& fr = p.frames[static_cast<size_t>(f)];
            const Frame& before = p.frames[static_cast<size_t>(f - 1)];
            worst = std::max(worst, fr.endCycles);
            if (f < walked) {
                worstWalked = std::max(worstWalked, fr.endCycles);
                deepest = std::max(deepest, fr.ram.at("level"));
                int live = 0;
                for (int slot = 1; slot < 9; ++slot) live += fr.ram.at("o_type+" + std::to_string(slot)) != 255;
                mostLive = std::max(mostLive, live);
            }
            if (fr.ram.at("picture_on") && before.ram.at("picture_on")) {
                ++played;
                lags += fr.lag;
                missedUpdates += word(fr, "fs_updates", "fs_updates+1") - word(before, "fs_updates", "fs_updates+1") != 1;
            }
        }
        int events[4] = {};
        for (const auto& [at, id] : p.events)
            if (at >= walked && id < 4) ++events[id];
        std::cout << c.name << ": the main loop ends at most " << worstWalked << " cycles after the NMI walking, " << worst
                  << " in all, " << lags << " lag frames in " << played << "; random play's jumps " << events[0] << ", coins "
                  << events[3] << "\n";
        EXPECT_EQ(lags, 0);
        EXPECT_EQ(missedUpdates, 0);
        EXPECT_LE(worst, latestEnd.at(c.name));
        EXPECT_EQ(deepest, c.rows - 1) << "the walk fell through every row";
        EXPECT_GE(mostLive, std::min(8, crowd::objects(c)));
        EXPECT_GT(played, static_cast<int>(p.frames.size()) * 9 / 10);
        EXPECT_GE(events[0], 2) << "jumps";
        EXPECT_GE(events[3], 2) << "coins";
    }
}

// A crowd on the player's lines takes fair turns: 8 walkers of 2x2 sprites standing on the floor
// either side of the player (16x24), each a Game Object of its own with a sprite of its own, so
// that OAM's tiles tell them apart. A line holds 8 sprites: the player's 2 and 3 walkers. Per
// frame, standing and in random play (jumps put the player's sprites across the walkers' lines
// at any height; hurts, stomps and new games), each walker whose sprites are in OAM shows when one
// of them is among the 8 the PPU shows on one of its lines. No walker stays hidden more than 3
// frames running, and the player's sprites all show every frame they are drawn.
TEST_F(GameSpeedTest, CrowdOnThePlayersLinesTakesTurns) {
    crowd::Case c{"walkers_on_the_floor", 0, 1, 0, 3, 6, 1.5f, crowd::kSoundPeak, true};
    fixtures::GameInput in = crowd::project(c);
    nes::DocState& d = in.doc;
    nes::Nametable& screen = fixtures::mapScreen(in, 0);
    screen.layerContents[1].objects.clear();
    fixtures::place(screen, 0, 128, crowd::kFloorRow * 8);
    // Walker k's sprite: 16x16, 2 frames, pixels of a pattern of its own.
    constexpr int kWalkers = 8;
    for (int k = 0; k < kWalkers; ++k) {
        const std::string name = "Walker" + std::to_string(k);
        nes::Sprite spr = crowd::sprite(name + "Spr", 16, 16, 2, k);
        for (int f = 0; f < 2; ++f)
            for (int i = 0; i < 256; ++i) {
                const uint32_t h = (static_cast<uint32_t>(k * 2 + f) * 2654435761u) ^ (static_cast<uint32_t>(i) * 40503u);
                spr.frames[static_cast<size_t>(f)].pixels[0][static_cast<size_t>(i)] = static_cast<uint8_t>(1 + (h >> 7) % 3);
            }
        d.sprites.push_back(spr);
        nes::GameObject& walker = crowd::addObjectDrawing(d, 1, name, name + "Spr", "w" + std::to_string(k));
        crowd::cells(walker, (name + "Spr").c_str());
        for (nes::ObjectAction& a : walker.actions) a.move = 0, a.speed = 0;
        const int x = k < 4 ? 12 + 28 * k : 160 + 28 * (k - 4);  // the player at 128
        fixtures::place(screen, static_cast<int>(d.ntObjTypes.size()) - 1, x, crowd::kFloorRow * 8, k % 2 == 1);
    }
    fixtures::syncLive(in);
    ASSERT_TRUE(crowd::addSong(dir / c.name, PIXAROON_TEST_DATA, in, c.soundBusy));
    const std::string rom = build(c.name, in, "platformer", 0);
    ASSERT_FALSE(rom.empty());
    std::vector<Step> steps = {{150, ""}};
    for (const crowd::Stretch& s : crowd::randomPlay(2500, 62)) steps.push_back({s.frames, s.buttons});
    std::vector<std::string> watched;
    for (int s = 0; s < 9; ++s) watched.push_back("o_type+" + std::to_string(s));
    watched.push_back("blink");
    watched.push_back("picture_on");
    const Played p = run(c.name, rom, steps, watched);
    ASSERT_TRUE(p.complete);

    // Each Game Object's tiles, from the sprite build: the walkers' sets apart from each other
    // and from the player's.
    const nes::DocState& doc = ed->doc.state;
    std::map<int, std::set<int>> tilesOfType;  // Game Object: its tiles
    for (size_t g = 0; g < doc.gameObjects.size(); ++g) {
        const std::string spr = doc.gameObjects[g].actions[0].dirs[0].sprite;
        for (int t : tilesOf(doc, spr)) tilesOfType[static_cast<int>(g)].insert(t);
    }
    const int firstWalker = static_cast<int>(doc.gameObjects.size()) - kWalkers;
    std::set<int> all;
    size_t total = 0;
    for (int g = firstWalker; g < firstWalker + kWalkers; ++g) total += tilesOfType[g].size(), all.insert(tilesOfType[g].begin(), tilesOfType[g].end());
    total += tilesOfType[0].size();
    all.insert(tilesOfType[0].begin(), tilesOfType[0].end());
    ASSERT_EQ(all.size(), total) << "the walkers' and the player's tiles must differ";

    // Per OAM entry: on each of its lines, among the first 8 sprites that cover it.
    const auto shownLines = [](const Frame& f, int i) {
        const int top = f.oam[static_cast<size_t>(i * 4)] + 1;
        int shown = 0;
        for (int line = top; line < top + 8; ++line) {
            int before = 0;
            for (int j = 0; j < i; ++j) {
                const int t = f.oam[static_cast<size_t>(j * 4)] + 1;
                before += line >= t && line < t + 8;
            }
            shown += before < 8;
        }
        return shown;  // of its 8 lines
    };
    std::map<int, int> run;  // slot: frames hidden running
    int longest = 0, crowdedFrames = 0, hiddenFrames = 0, playerCut = 0, firstBad = -1, longestAt = -1;
    for (int f = 20; f < static_cast<int>(p.frames.size()); ++f) {
        const Frame& fr = p.frames[static_cast<size_t>(f)];
        // A frame's page shows in the next picture: not while a new life's screen is drawn with
        // rendering off (that picture is black, and the page is drawn again before it comes on).
        // Such frames neither hide a walker nor end its run.
        const bool nextOn = f + 1 < static_cast<int>(p.frames.size()) && p.frames[static_cast<size_t>(f + 1)].ram.at("picture_on");
        if (!fr.ram.at("picture_on") && !nextOn) continue;
        bool crowded = false;
        for (int slot = 0; slot < 9; ++slot) {
            const int type = fr.ram.at("o_type+" + std::to_string(slot));
            if (type == 255 || (slot > 0 && type < firstWalker)) {
                run[slot] = 0;
                continue;
            }
            int inOam = 0, shown = 0, whole = 0;
            for (int i = 0; i < 64; ++i) {
                if (fr.oam[static_cast<size_t>(i * 4)] >= 239 || !tilesOfType[type].count(fr.oam[static_cast<size_t>(i * 4 + 1)])) continue;
                ++inOam;
                const int lines = shownLines(fr, i);
                shown += lines > 0;
                whole += lines == 8;
            }
            if (slot == 0) {
                if (inOam > 0 && whole != inOam) {
                    ++playerCut;
                    if (firstBad < 0) firstBad = f;
                }
                continue;
            }
            crowded |= inOam > shown;
            if (inOam == 0) {
                run[slot] = 0;
            } else if (shown == 0) {
                ++hiddenFrames;
                if (++run[slot] > longest) longest = run[slot], longestAt = f;
            } else {
                run[slot] = 0;
            }
        }
        crowdedFrames += crowded;
    }
    std::cout << c.name << ": " << crowdedFrames << " frames with a walker's sprite cut by the line limit, " << hiddenFrames
              << " walker-frames hidden, at most " << longest << " running (frame " << longestAt << ")\n";
    EXPECT_GT(crowdedFrames, 1000);
    EXPECT_LE(longest, 3) << "a walker hidden longer than 3 frames running";
    EXPECT_EQ(playerCut, 0) << "frames with a player's sprite cut, the first " << firstBad;
}

}  // namespace
