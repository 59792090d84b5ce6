// The game's whole flow played and timed, screen by screen, on both cartridges: the title waits
// for Start, a level's end leads to the next level at once, a lost life shows for its second,
// Game Over for its seconds (with a crowd on the level, whose turns the frame's wait works out),
// then the title again, and the last level's end the Ending until Start. The times come from the
// Game Type's own README; each cartridge's ROM is built and played once for the table of checks.
#include <functional>
#include <regex>

#include "tests/app/game_run_fixture.h"

namespace fs = std::filesystem;
using namespace gamerun;

namespace {

class GameFlowTest : public GameRunFixture {};

// The seconds the Game Type's README gives a screen: the number word before "second(s)" in the
// sentence matched by `pattern` (its group 1; "a" is one).
int readmeSeconds(const std::string& pattern) {
    std::string text = readAll(fs::path(PIXAROON_TEST_DATA) / ".." / ".." / "templates" / "platformer" / "README.txt");
    text = std::regex_replace(text, std::regex("\\s+"), " ");
    std::smatch m;
    if (!std::regex_search(text, m, std::regex(pattern))) {
        ADD_FAILURE() << "the README has no sentence like \"" << pattern << "\"";
        return -1;
    }
    const char* const words[] = {"a", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten"};
    for (int i = 0; i < 10; ++i)
        if (m[1] == words[i]) return i + 1;
    ADD_FAILURE() << "not a number: " << m[1];
    return -1;
}

constexpr int kFps = 60;

// Two levels of two screens; the player starts on each level's first screen. Level 1's floor row
// has hazard tiles left of the start (walking left costs a life). Posts stand in the air over
// both levels (a crowd in view, out of the player's reach). Title, Game Over and Ending screens.
fixtures::GameInput flowProject() {
    fixtures::GameInput in = project(2, 2, false);
    nes::DocState& d = in.doc;
    fixtures::place(fixtures::mapScreen(in, 0), 0, 40, kFloorRow * 8);
    fixtures::place(fixtures::mapScreen(in, 2), 0, 72, kFloorRow * 8);
    for (int c = 2; c < 4; ++c) fixtures::mapScreen(in, 2).tiles[(kFloorRow - 1) * 32 + c] = kHazard;
    for (int s : {0, 2})
        for (int k = 0; k < 6; ++k) fixtures::place(fixtures::mapScreen(in, s), 3, 100 + 24 * k, 96 + (k % 2) * 4);
    fixtures::syncLive(in);
    d.screenItems.resize(4);
    d.screenItems[0].name = "Levels";
    d.curScreenItem = 0;
    for (int k = 1; k <= 3; ++k) {
        nes::ScreenItem& it = d.screenItems[static_cast<size_t>(k)];
        it.name = "Still " + std::to_string(k);
        it.role = k;  // title, game over, ending
        for (int i = 0; i < 960; ++i) it.nametable.tiles[i] = (i * (k + 2)) % 5 == 0 ? 3 : 0;
    }
    return in;
}

TEST_F(GameFlowTest, EachScreenShowsForTheGameTypesTime) {
    const int dieFrames = readmeSeconds("for (a|\\w+) seconds? the player shows") * kFps;
    const int gameOverFrames = readmeSeconds("the Game Over screen shows for about (\\w+) seconds") * kFps;
    ASSERT_GT(dieFrames, 0);
    ASSERT_GT(gameOverFrames, 0);
    const int levelEnd = 2 * 256;  // the levels' right end: two screens
    for (const int mapper : {0, 4}) {
        SCOPED_TRACE(mapper ? "MMC3" : "NROM");
        const std::string name = mapper ? "flow_mmc3" : "flow_nrom";
        fixtures::GameInput in = flowProject();
        in.doc.templateOptions["platformer"]["LIVES"] = 3;
        const std::string rom = build(name, in, "platformer", mapper);
        ASSERT_FALSE(rom.empty());
        const Played p = run(name, rom,
                             {{120, ""},                                       // 0 the title, no Start
                              {1, "start = true"},                             // 1
                              {900, "right = true", "level", "=", 1},          // 2 level 0 to its end
                              {30, ""},                                        // 3 level 1
                              {900, "left = true", "screen_mode", "=", 2},     // 4 three lives lost
                              {600, "", "screen_mode", "=", 1},                // 5 Game Over
                              {120, ""},                                       // 6 the title again
                              {1, "start = true"},                             // 7
                              {900, "right = true", "level", "=", 1},          // 8
                              {900, "right = true", "screen_mode", "=", 3},    // 9 level 1 to the Ending
                              {120, ""},                                       // 10 the Ending, no Start
                              {1, "start = true"},                             // 11
                              {30, ""}},                                       // 12 the title
                             {"o_xh"});
        ASSERT_TRUE(p.complete);
        const auto at = [&](int f) -> const Frame& { return p.frames[static_cast<size_t>(f)]; };
        const auto mode = [&](int f) { return at(f).ram.at("screen_mode"); };
        const auto x = [&](int f) { return at(f).ram.at("o_x") + 256 * at(f).ram.at("o_xh"); };
        const auto stepFrom = [&](int s) { return s == 0 ? 0 : p.stepEnd[static_cast<size_t>(s - 1)]; };
        // The first frame at or after `from` (before `to`) for which `is` holds, -1 none.
        const auto first = [&](int from, int to, const std::function<bool(int)>& is) {
            for (int f = from; f < to; ++f)
                if (is(f)) return f;
            return -1;
        };
        // The frame of play after a screen is put up with rendering off: the first not lagging.
        const auto play = [&](int from, int to, int level) {
            return first(from, to, [&](int f) { return !at(f).lag && mode(f) == 0 && at(f).ram.at("level") == level; });
        };
        const int total = static_cast<int>(p.frames.size());

        // The title waits for Start, and only Start leaves it (twice: at power-on and after Game Over).
        for (const int s : {0, 6}) {
            const int shown = first(stepFrom(s), p.stepEnd[static_cast<size_t>(s)], [&](int f) { return mode(f) == 1; });
            ASSERT_GE(shown, 0) << "step " << s << ": no title";
            for (int f = shown; f < p.stepEnd[static_cast<size_t>(s)]; ++f) EXPECT_EQ(mode(f), 1) << "frame " << f;
            const int started = play(p.stepEnd[static_cast<size_t>(s)], total, 0);
            EXPECT_GE(started, 0);
            EXPECT_LE(started - p.stepEnd[static_cast<size_t>(s + 1)], 8) << "Start puts level 0 up at once";
        }

        // A level's end: the player's body at the level's right end, and the next level (or the
        // Ending) at once.
        for (const int s : {2, 8}) {
            const int end = p.stepEnd[static_cast<size_t>(s)] - 1;  // level 1's first frame
            int lastPlayed = end - 1;
            while (lastPlayed > 0 && (at(lastPlayed).lag || at(lastPlayed).ram.at("level") != 0)) --lastPlayed;
            EXPECT_GE(x(lastPlayed), levelEnd - 16) << "step " << s << ": the level ended short of its right end";
            const int next = play(end, total, 1);
            EXPECT_GE(next, 0);
            EXPECT_LE(next - lastPlayed, 8) << "step " << s << ": the next level comes at once";
        }
        {
            const int ending = p.stepEnd[9] - 1;
            ASSERT_EQ(mode(ending), 3);
            int lastPlayed = ending - 1;
            while (lastPlayed > 0 && (at(lastPlayed).lag || mode(lastPlayed) != 0)) --lastPlayed;
            EXPECT_GE(x(lastPlayed), levelEnd - 16) << "the last level ended short of its right end";
            EXPECT_LE(ending - lastPlayed, 8) << "the Ending comes at once";
            // The Ending waits for Start, then the title.
            for (int f = ending; f < p.stepEnd[10]; ++f) EXPECT_EQ(mode(f), 3) << "frame " << f;
            const int title = first(p.stepEnd[11], total, [&](int f) { return mode(f) == 1; });
            EXPECT_GE(title, 0);
            EXPECT_LE(title - p.stepEnd[11], 8);
        }

        // Each lost life: from the frame it is lost, the death shows for its second, then the
        // restart (lives one less) or, after the last, Game Over.
        int lost = 0;
        for (int f = stepFrom(4); f < p.stepEnd[4]; ++f) {
            if (at(f).ram.at("game_state") != 1 || at(f - 1).ram.at("game_state") == 1) continue;
            ++lost;
            const int lives = at(f).ram.at("lives");
            const int after = first(f, total, [&](int g) { return at(g).ram.at("lives") != lives || mode(g) == 2; });
            ASSERT_GE(after, 0);
            EXPECT_NEAR(after - f, dieFrames, 2) << "life lost on frame " << f;
        }
        EXPECT_EQ(lost, 3);

        // Game Over, reached with the crowd in view, shows for its seconds without Start.
        const int over = first(stepFrom(4), total, [&](int f) { return mode(f) == 2; });
        ASSERT_GE(over, 1);
        int crowd = 0;
        for (int s = 1; s <= 8; ++s) crowd += at(over - 1).ram.at("o_type+" + std::to_string(s)) != 255;
        EXPECT_GE(crowd, 4) << "Game Over came without the crowd in view";
        const int titleAgain = first(over, total, [&](int f) { return mode(f) == 1; });
        ASSERT_GE(titleAgain, 0);
        EXPECT_NEAR(titleAgain - over, gameOverFrames, 3) << "Game Over from frame " << over;
    }
}

}  // namespace
