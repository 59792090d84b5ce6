// The shipped games keep full speed with a crowd as users make them (tests/app/game_crowd.h): each
// case is built once by the game build (real ca65 and ld65) and played once in fceux, standing and
// walking at the fastest walk, then in random play (jumps, hurts, stomps, coins, their effects over
// the song), with the sound engine's busiest update. Every frame of play ends before the next
// vertical blank with the room engine.s's header gives, no frame lags, the eight objects stay live
// while walking, and the flicker stays even. The figures themselves: bench/bench_crowd.
#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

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

// engine.s's opening comment (the frame budget's figures) as one line of words: the comment
// marks and line breaks out.
std::string headerText(const fs::path& engine) {
    std::ifstream in(engine);
    std::string out;
    for (std::string line; std::getline(in, line) && line.rfind(";", 0) == 0;) {
        std::istringstream words(line.substr(1));
        for (std::string w; words >> w;) out += (out.empty() ? "" : " ") + w;
    }
    return out;
}

// The figure in the header text after `phrase`: the number right before the first `unit` past
// it (as "28500 in play"), or with no unit the number right after it; -1 when there is none.
long headerFigure(const std::string& header, const std::string& phrase, const std::string& unit) {
    const size_t at = header.find(phrase);
    if (at == std::string::npos) return -1;
    size_t start = at + phrase.size(), end = start;
    if (unit.empty()) {
        while (start < header.size() && header[start] == ' ') ++start;
        end = start;
        while (end < header.size() && std::isdigit(static_cast<unsigned char>(header[end]))) ++end;
    } else {
        const size_t u = header.find(" " + unit, start);
        if (u == std::string::npos) return -1;
        start = end = u;
        while (start > at && std::isdigit(static_cast<unsigned char>(header[start - 1]))) --start;
    }
    return start == end ? -1 : std::stol(header.substr(start, end - start));
}

// Where a crowd case's figures stand in the header: the phrase that opens its line.
const std::map<std::string, std::string> kHeaderLine = {
    {"nrom_crowd", "- NROM, the HUD split by sprite 0:"},
    {"mmc3_bands_crowd", "- MMC3 with parallax, main and a 60-line wavy band from line 180:"},
    {"mmc3_long_level", "standing and walking without coins:"},
};
// Frames of random play after the walk, per case.
constexpr int kPlayFrames = 2500;

// Every case: no lag frame while the picture shows, standing, walking or in random play (a life
// or a new game starts with rendering off), each frame's end no later than the header's figures
// for the case (walking; in play) and its budget for every case, the music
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

        // The header's figures for the case and for every case, from the game folder's engine.s.
        const std::string header = headerText(fs::u8path(ed->gameFolder()) / "engine.s");
        const long latestEnd = headerFigure(header, "every frame of play ends by", "");
        const std::string& line = kHeaderLine.at(c.name);
        const long walkingFigure = headerFigure(header, line, c.played ? "walking" : "");
        const long playFigure = c.played ? headerFigure(header, line, "in play") : walkingFigure;
        ASSERT_GT(latestEnd, 0);
        ASSERT_GT(walkingFigure, 0) << line;
        ASSERT_GT(playFigure, 0) << line;
        const auto shown = spriteShownAt;  // among the first 8 sprites in OAM on each of its lines
        const auto word = [](const Frame& f, const std::string& lo, const std::string& hi) { return f.ram.at(lo) + 256 * f.ram.at(hi); };

        // Play begins with the first frame whose main loop ended.
        int first = 0;
        while (first < static_cast<int>(p.frames.size()) && p.frames[static_cast<size_t>(first)].endCycles < 0) ++first;
        ASSERT_LT(first, 30);
        long worst = 0, worstWalked = 0;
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
            if (f < walked) worstWalked = std::max(worstWalked, fr.endCycles);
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
        std::cout << c.name << ": the main loop ends at most " << worstWalked << " cycles after the NMI standing and walking (the "
                  << "header: " << walkingFigure << "), " << worst << " in all (" << playFigure << "), " << lags << " lag frames in "
                  << played << "; random play's jumps " << events[0] << ", hurts " << events[1] << ", stomps " << events[2]
                  << ", coins " << events[3] << "\n";
        SCOPED_TRACE("the first frame that breaks a rule: " + std::to_string(firstBad));
        EXPECT_EQ(lags, 0);
        EXPECT_EQ(unended, 0);
        EXPECT_EQ(fewer, 0);
        EXPECT_EQ(missedUpdates, 0);
        EXPECT_LE(worstWalked, walkingFigure);
        EXPECT_LE(worst, playFigure);
        EXPECT_LE(worst, latestEnd);
        EXPECT_EQ(fastest, static_cast<int>(c.walk));
        EXPECT_GE(camMax, (c.screens - 1) * 256 - 160);
        EXPECT_GT(checkedPieces, 1000);
        EXPECT_EQ(unevenPieces, 0) << "pieces hidden by the line limit two frames running";
        EXPECT_GT(played, static_cast<int>(p.frames.size()) * 9 / 10);
        for (int e = 0; e < 4 && c.played; ++e) EXPECT_GE(events[e], 2) << "game event " << e;
    }
}

// Where a smooth world's figures stand in engine.s's header: the phrase that opens its line.
const std::map<std::string, std::string> kSmoothHeaderLine = {
    {"smooth_mmc3_world", "- MMC3, 15x8 screens of 15 designs,"},
    {"smooth_mmc3_crowd", "- every slot taken on the view's lines"},
    {"smooth_nrom_sprites", "- NROM with HUD sprites of 3 fields,"},
};
// The latest a frame of play may end, whatever the header says: 180 cycles before the next NMI.
constexpr long kLatestSmoothEnd = 29600;

// Smooth up / down worlds (crowd::smoothCases) walked right, falling a row a screen down to the
// last, and played at random: no lag frame while the picture shows, each frame's end no later
// than the case's figures in engine.s's header (walking; in play), which end well before the
// next NMI, the music stepped once a frame, the walk down every row with the world's objects
// coming into play, and the random play's jumps and coins.
TEST_F(GameSpeedTest, SmoothWorldsPlayWithoutLag) {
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
        const std::string header = headerText(fs::u8path(ed->gameFolder()) / "engine.s");
        const std::string& line = kSmoothHeaderLine.at(c.name);
        const long walkingFigure = headerFigure(header, line, "walking");
        const long playFigure = headerFigure(header, line, "in play");
        ASSERT_GT(walkingFigure, 0) << line;
        ASSERT_GT(playFigure, 0) << line;
        EXPECT_LE(walkingFigure, kLatestSmoothEnd);
        EXPECT_LE(playFigure, kLatestSmoothEnd);
        int first = 0;
        while (first < static_cast<int>(p.frames.size()) && p.frames[static_cast<size_t>(first)].endCycles < 0) ++first;
        ASSERT_LT(first, 30);
        long worstPlayed = 0, worstWalked = 0;
        int lags = 0, missedUpdates = 0, played = 0, deepest = 0, mostLive = 0;
        for (int f = first + 1; f < static_cast<int>(p.frames.size()); ++f) {
            const Frame& fr = p.frames[static_cast<size_t>(f)];
            const Frame& before = p.frames[static_cast<size_t>(f - 1)];
            if (f >= walked) worstPlayed = std::max(worstPlayed, fr.endCycles);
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
        std::cout << c.name << ": the main loop ends at most " << worstWalked << " cycles after the NMI walking (the header: "
                  << walkingFigure << "), " << worstPlayed << " in play (" << playFigure << "), " << lags << " lag frames in "
                  << played << "; random play's jumps " << events[0] << ", coins " << events[3] << "\n";
        EXPECT_EQ(lags, 0);
        EXPECT_EQ(missedUpdates, 0);
        EXPECT_LE(worstWalked, walkingFigure);
        EXPECT_LE(worstPlayed, playFigure);
        EXPECT_EQ(deepest, c.rows - 1) << "the walk fell through every row";
        EXPECT_GE(mostLive, std::min(8, crowd::objects(c)));
        EXPECT_GT(played, static_cast<int>(p.frames.size()) * 9 / 10);
        EXPECT_GE(events[0], 2) << "jumps";
        EXPECT_GE(events[3], 2) << "coins";
    }
}

// A crowd takes fair turns: 8 walkers standing in a row either side of the player (16x24), each a
// Game Object of its own with a sprite of its own, so that OAM's tiles tell them apart. A line
// holds 8 sprites, fewer than the walkers'. Per frame, standing and in random play (jumps, hurts,
// stomps and new games), each walker whose sprites are in OAM shows when one of them is among the
// 8 the PPU shows on one of its lines. No walker stays hidden more than 3 frames running, and the
// player's sprites all show every frame they are drawn. Two games: a level with 2x2-sprite
// walkers on the player's floor (jumps put the player's sprites across their lines) under a top
// HUD; and a smooth up / down world whose HUD is 16 sprites on lines 8-15, taking turns of their
// own at the page's start, with walkers of mixed sizes (8x8 to 24x16, 8 of 16 lines, 16x24) on a
// shelf whose tops reach the HUD's lines, where no object can show (an object there mustn't take
// the crowd's turns), and every HUD sprite shows at least every other frame.
TEST_F(GameSpeedTest, CrowdOnThePlayersLinesTakesTurns) {
    struct TurnsCase {
        const char* name;
        bool hudSprites;           // smooth up / down with the HUD as 16 sprites on lines 8-15
        int playerRow, row;        // the player and the walkers stand on these tile rows
        int sizes[8][2];           // each walker's sprite, w x h
    };
    const TurnsCase turnsCases[] = {
        {"walkers_on_the_floor", false, crowd::kFloorRow, crowd::kFloorRow,
         {{16, 16}, {16, 16}, {16, 16}, {16, 16}, {16, 16}, {16, 16}, {16, 16}, {16, 16}}},
        // the walkers on a shelf up under the HUD, their tops on its lines, where no object shows;
        // the player under them (the camera at the world's top)
        {"hud_sprites_and_crowd", true, crowd::kShelfRow, 3,
         {{16, 16}, {24, 16}, {8, 16}, {16, 24}, {24, 16}, {16, 16}, {8, 8}, {16, 24}}},
    };
    for (const TurnsCase& tc : turnsCases) {
        SCOPED_TRACE(tc.name);
        crowd::Case c{tc.name, 0, 1, 0, 3, 6, 1.5f, crowd::kSoundPeak, true};
        fixtures::GameInput in = crowd::project(c);
        nes::DocState& d = in.doc;
        if (tc.hudSprites) {
            // A world of two Map rows, the player's on top (the camera at the world's top, the
            // HUD's sprites over it); its HUD on row 1 (lines 8-15): 6 + 4 + 4 + 2 cells, every
            // digit drawn.
            for (int col = 0; col < 32; ++col) fixtures::mapScreen(in, 0).tiles[tc.row * 32 + col] = 1;
            const nes::Nametable top = fixtures::mapScreen(in, 0);
            fixtures::setMap(in, 1, 2);
            fixtures::mapScreen(in, 0) = top;
            fixtures::mapScreen(in, 1) = top;
            fixtures::mapScreen(in, 1).layerContents.clear();
            d.templateOptions["platformer"]["SCROLL_VERTICAL"] = 2;
            d.templateOptions["platformer"]["SMOOTH_HUD"] = 1;
            nes::HudElem health;
            for (const nes::HudElem& e : d.huds[0].parts)
                if (e.name == "Health") health = e;
            health.y = 1;
            d.huds[0].parts = {testhud::number(1, 1, "Score", 6, true), health, testhud::number(12, 1, "Coins", 4, true),
                               testhud::number(28, 1, "Lives", 2, true)};
        }
        nes::Nametable& screen = fixtures::mapScreen(in, 0);
        screen.layerContents[1].objects.clear();
        fixtures::place(screen, 0, 128, tc.playerRow * 8);
        // Walker k's sprite: 2 frames, pixels of a pattern of its own.
        constexpr int kWalkers = 8;
        for (int k = 0; k < kWalkers; ++k) {
            const std::string name = "Walker" + std::to_string(k);
            const int w = tc.sizes[k][0], h = tc.sizes[k][1];
            nes::Sprite spr = crowd::sprite(name + "Spr", w, h, 2, k);
            for (int f = 0; f < 2; ++f)
                for (int i = 0; i < w * h; ++i) {
                    const uint32_t hash = (static_cast<uint32_t>(k * 2 + f) * 2654435761u) ^ (static_cast<uint32_t>(i) * 40503u);
                    spr.frames[static_cast<size_t>(f)].pixels[0][static_cast<size_t>(i)] = static_cast<uint8_t>(1 + (hash >> 7) % 3);
                }
            d.sprites.push_back(spr);
            nes::GameObject& walker = crowd::addObjectDrawing(d, 1, name, name + "Spr", "w" + std::to_string(k));
            crowd::cells(walker, (name + "Spr").c_str());
            walker.bodyX = -w / 2, walker.bodyW = w;
            for (nes::ObjectAction& a : walker.actions) a.move = 0, a.speed = 0;
            const int x = k < 4 ? 12 + 28 * k : 160 + 28 * (k - 4);  // the player at 128
            fixtures::place(screen, static_cast<int>(d.ntObjTypes.size()) - 1, x, tc.row * 8, k % 2 == 1);
        }
        fixtures::syncLive(in);
        ASSERT_TRUE(crowd::addSong(dir / c.name, PIXAROON_TEST_DATA, in, c.soundBusy));
        const std::string rom = build(c.name, in, "platformer", 0);
        ASSERT_FALSE(rom.empty());
        std::vector<int> hudX, hudY;  // the HUD's sprites: each one's x and OAM y
        if (tc.hudSprites) {
            bool noted = false;
            std::string notes;
            for (const std::string& n : ed->game.notes) noted |= n.rfind("HUD sprites: 16 on line 8 ", 0) == 0, notes += n + "\n";
            EXPECT_TRUE(noted) << "the build's note of the HUD's 16 sprites on line 8; the notes:\n" << notes;
            const std::string gameData = readAll(fs::u8path(ed->gameFolder()) / "game_data.s");
            hudX = dataTable(gameData, "hud_spr_x"), hudY = dataTable(gameData, "hud_spr_y");
            ASSERT_EQ(hudX.size(), 16u);
            ASSERT_EQ(hudY.size(), 16u);
        }
        std::vector<Step> steps = {{150, ""}};
        for (const crowd::Stretch& s : crowd::randomPlay(2500, 62)) steps.push_back({s.frames, s.buttons});
        std::vector<std::string> watched;
        for (int s = 0; s < 9; ++s) watched.push_back("o_type+" + std::to_string(s));
        watched.push_back("blink");
        watched.push_back("picture_on");
        const Played p = run(c.name, rom, steps, watched);
        ASSERT_TRUE(p.complete);
        const int standing = p.stepEnd[0];  // the standing's frames end here, random play follows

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
        std::vector<int> hudRun(hudX.size(), 0);
        int longest[2] = {}, longestAt[2] = {-1, -1};  // standing, in random play
        int crowdedFrames = 0, hiddenFrames = 0, playerCut = 0, firstBad = -1, hudLongest = 0, hudLongestAt = -1, hudFrames = 0;
        for (int f = 20; f < static_cast<int>(p.frames.size()); ++f) {
            const Frame& fr = p.frames[static_cast<size_t>(f)];
            // A frame's page shows in the next picture: not while a new life's screen is drawn with
            // rendering off (that picture is black, and the page is drawn again before it comes on).
            // Such frames neither hide a walker nor end its run.
            const bool nextOn = f + 1 < static_cast<int>(p.frames.size()) && p.frames[static_cast<size_t>(f + 1)].ram.at("picture_on");
            if (!fr.ram.at("picture_on") && !nextOn) continue;
            const int part = f < standing ? 0 : 1;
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
                    if (++run[slot] > longest[part]) longest[part] = run[slot], longestAt[part] = f;
                } else {
                    run[slot] = 0;
                }
            }
            crowdedFrames += crowded;
            // (a frame whose main loop drew no page, as when a life is lost, shows the last one
            // again; a black picture between lives ends every run)
            if (!fr.ram.at("picture_on")) std::fill(hudRun.begin(), hudRun.end(), 0);
            if (!fr.ram.at("picture_on") || fr.endCycles < 0) continue;
            ++hudFrames;
            for (size_t i = 0; i < hudX.size(); ++i) {
                hudRun[i] = spriteShownAt(fr, hudX[i], hudY[i] + 1) ? 0 : hudRun[i] + 1;
                if (hudRun[i] > hudLongest) hudLongest = hudRun[i], hudLongestAt = f;
            }
        }
        std::cout << c.name << ": " << crowdedFrames << " frames with a walker's sprite cut by the line limit, " << hiddenFrames
                  << " walker-frames hidden, at most " << longest[0] << " running standing (frame " << longestAt[0] << "), "
                  << longest[1] << " in random play (frame " << longestAt[1] << ")";
        if (tc.hudSprites) std::cout << "; HUD sprites hidden at most " << hudLongest << " running (frame " << hudLongestAt << ")";
        std::cout << "\n";
        EXPECT_GT(crowdedFrames, 1000);
        EXPECT_LE(longest[0], 3) << "a walker hidden longer than 3 frames running, standing";
        EXPECT_LE(longest[1], 3) << "a walker hidden longer than 3 frames running, in random play";
        EXPECT_EQ(playerCut, 0) << "frames with a player's sprite cut, the first " << firstBad;
        if (tc.hudSprites) {
            EXPECT_GT(hudFrames, 2000);
            EXPECT_LE(hudLongest, 1) << "a HUD sprite hidden more than every other frame";
        }
    }
}

}  // namespace
