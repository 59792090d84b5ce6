// The NROM HUD split by sprite 0's hit (engine_nmi.s's sprite0_split): a platformer with the top
// HUD "Status" (2 rows) and a song whose engine update costs a real song's peak, walked right and
// back, built once per case and played once in fceux. Every frame of play shows the HUD still and
// the level under it at the camera, the split's X write lands in the horizontal blank after the
// HUD's last line, and no frame lags: with the busy song, with a Coins meter at 0 whose empty tile
// is blank (the HUD's lowest solid pixel as drawn lies in that meter), with 8x16 sprites (the
// sprite-0 tile is a pair there), with an 8-row HUD whose pixels lie on its first row (the wait
// from the hit to the HUD's last line is 56 lines long), and with a 6-row HUD whose pixels lie on
// its last row (the hit comes after the busiest sound update, which the NMI then does first).
// The level's first picture, which show_screen splits before the first NMI, is checked too.
#include "tests/app/game_crowd.h"
#include "tests/app/game_run_fixture.h"

using namespace gamerun;

namespace {

class GameSplitTest : public GameRunFixture {};

// Lua hooks that log each PPUSCROLL write into `file`: its frame, its cycles after the NMI's
// first instruction, its value.
LuaHooks scrollWriteLog(const fs::path& file) {
    LuaHooks hooks;
    hooks.setup = "local scrollWrites = io.open([[" + file.string() + "]], \"w\")\n"
                  "memory.registerwrite(0x2005, 1, function(a, size, v) scrollWrites:write(n, \" \", "
                  "debugger.getcyclescount() - nmiAt, \" \", v, \"\\n\") end)\n";
    hooks.cleanup = "memory.registerwrite(0x2005, 1, nil)\nscrollWrites:close()\n";
    return hooks;
}

// Each frame's last PPUSCROLL write in scrollWriteLog's file: frame, (cycles after the NMI, value).
std::map<int, std::pair<long, int>> lastScrollWrites(const fs::path& file) {
    std::map<int, std::pair<long, int>> last;
    std::ifstream scroll(file);
    for (long frame = 0, cycles = 0, value = 0; scroll >> frame >> cycles >> value;)
        last[static_cast<int>(frame)] = {cycles, static_cast<int>(value)};
    return last;
}

TEST_F(GameSplitTest, HudSplitLandsOnItsLineEveryFrame) {
    struct Case {
        const char* name;
        bool coinsMeter;  // a Coins meter left on the HUD's last row: full tile solid, empty tile blank
        bool tall;        // 8x16 sprites
        int rows;         // the HUD's rows
        int partsRow;     // -1: as they are; -2: only a mark at column 30 of row 0, its tile solid on its line 1; else the row all its parts go on
    };
    const Case cases[] = {{"split_song", false, false, 2, -1},
                          {"split_coins", true, false, 2, -1},
                          {"split_tall", false, true, 2, -1},
                          {"split_high", false, false, 8, 0},  // the hit 56 lines above the HUD's last line
                          {"split_low", false, false, 6, 5},   // the hit after the busiest sound update
                          {"split_top", false, false, 8, -2}};  // only a mark solid on line 1: the longest wait
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        constexpr int kScreens = 3;
        fixtures::GameInput in = project(kScreens, 1, false);
        nes::DocState& d = in.doc;
        fixtures::place(fixtures::mapScreen(in, 1), 0, 40, kFloorRow * 8);  // the first picture with the camera off 0
        if (c.coinsMeter) {
            nes::HudElem coins = testhud::part(3, 2, 1);
            coins.name = "Coins";
            coins.w = 4;
            coins.full = kSolid;
            coins.half = -1;
            coins.empty = 0;
            coins.preview = 4;  // drawn full in the editor: its pixels are the lowest solid ones as drawn
            d.huds[0].parts.push_back(coins);
        }
        if (c.tall) d.spriteHw.tall = 1;
        d.huds[0].rows = c.rows;
        if (c.partsRow >= 0)
            for (nes::HudElem& e : d.huds[0].parts) e.y = c.partsRow;
        if (c.partsRow == -2) {
            constexpr int kLineOne = 7;
            for (int x = 0; x < 8; ++x) d.chr.composite[kLineOne].pixels[static_cast<size_t>(8 + x)] = 1;
            nes::HudElem mark = testhud::part(4, 30, 0);
            mark.tile = kLineOne;
            d.huds[0].parts = {mark};
        }
        fixtures::syncLive(in);
        ASSERT_TRUE(crowd::addSong(dir / c.name, PIXAROON_TEST_DATA, in, crowd::kSoundPeak));
        const std::string rom = build(c.name, in, "platformer", 0);
        ASSERT_FALSE(rom.empty());
        ASSERT_EQ(labels.count("sprite0_split"), 1u) << "the build didn't split the HUD";

        const fs::path side = dir / c.name / "emulator" / "scroll.txt";
        const LuaHooks hooks = scrollWriteLog(side);
        const Played p = run(c.name, rom,
                             {{20, "", "", "", 0, "", true}, {300, "right = true", "", "", 0, "", true}, {150, "left = true", "", "", 0, "", true}},
                             {"cam_x", "cam_x+1", "score", "score+1", "coins", "fs_updates", "fs_updates+1"}, hooks);
        ASSERT_TRUE(p.complete);
        ASSERT_EQ(p.stepEnd.size(), 3u);
        const nes::DocState& doc = ed->doc.state;
        const int hudLines = std::clamp(doc.huds[0].rows, 1, 8) * 8;
        const auto camera = [](const Frame& f) { return f.ram.at("cam_x") + 256 * f.ram.at("cam_x+1"); };

        // Each frame's last scroll write is the split's X (the camera's low byte), in the HUD's
        // last line's horizontal blank (dots 257-340): from the NMI's first instruction (fceux
        // runs it about 21 lines before line 0) the line's dot 180 at the earliest (the NMI's
        // own start in its line) and the next line's start at the latest.
        const std::map<int, std::pair<long, int>> lastWrite = lastScrollWrites(side);  // frame: cycles after the NMI, value
        const long lineStart = (21L + hudLines - 1) * 341;
        const long earliest = (lineStart + 180) / 3, latest = (lineStart + 341) / 3;

        // The picture: the HUD's rows as the editor renders them at the game's values (coins 0),
        // over the Map row's screens side by side at the camera the frame shows (the last one's).
        nes::DocState live = doc;
        for (nes::HudElem& e : live.huds[0].parts)
            if (e.name == "Coins") e.preview = 0;
        const int spriteLines = c.tall ? 16 : 8;
        int frames = 0, lags = 0, offLine = 0, wrongValue = 0, wrongPictures = 0, missedUpdates = 0, firstBad = -1;
        const auto bad = [&](bool broken, int& count, int f) {
            count += broken;
            if (broken && firstBad < 0) firstBad = f;
        };
        long earliestSeen = 1 << 30, latestSeen = -1;
        int most = 0;
        int shown = 0;
        const auto word = [&](const Frame& g, const char* lo, const char* hi) { return g.ram.at(lo) + 256 * g.ram.at(hi); };
        for (int f = 1; f < static_cast<int>(p.frames.size()); ++f) {
            const Frame& fr = p.frames[static_cast<size_t>(f)];
            const Frame& before = p.frames[static_cast<size_t>(f - 1)];
            const auto filmed = p.film.find(f);
            // The level's start: its first picture (the one show_screen splits) on, not the
            // frames drawn with rendering off (one colour under the HUD's place); the NMI's
            // splits, the song and the pad from the first frame of play on.
            if (f <= p.stepEnd[0]) {
                if (filmed == p.film.end()) continue;
                const std::vector<uint32_t>& px = filmed->second.pixels;
                const auto under = px.begin() + (hudLines + 8 - kFirstLine) * 256;
                if (std::all_of(under, px.end(), [&](uint32_t v) { return v == *under; })) continue;
            } else {
                ++frames;
                bad(fr.lag, lags, f);
                bad(word(fr, "fs_updates", "fs_updates+1") - word(before, "fs_updates", "fs_updates+1") != 1, missedUpdates, f);
                const auto w = lastWrite.find(f);
                const bool onLine = w != lastWrite.end() && w->second.first >= earliest && w->second.first <= latest;
                bad(!onLine, offLine, f);
                if (w != lastWrite.end()) {
                    earliestSeen = std::min(earliestSeen, w->second.first);
                    latestSeen = std::max(latestSeen, w->second.first);
                }
                bad(w == lastWrite.end() || w->second.second != (camera(before) & 255), wrongValue, f);
            }
            const int cam = camera(before);
            most = std::max(most, cam);
            if (filmed == p.film.end()) continue;
            ++shown;
            const int score = word(fr, "score", "score+1");
            std::vector<std::vector<uint32_t>> screens;
            for (int s = 0; s < kScreens; ++s) screens.push_back(expectedPicture(live, nes::screenAt(doc, s), 0, true, score, 6, 3));
            int wrong = 0;
            for (int y = 0; y < kShotHeight; ++y)
                for (int x = 0; x < 256; ++x) {
                    const int line = y + kFirstLine;
                    bool covered = false;  // under a sprite of this frame's page or the last one's
                    for (const Frame* o : {&fr, &before})
                        for (int s = 0; s < 64 && !covered; ++s) {
                            const int sy = o->oam[static_cast<size_t>(s * 4)] + 1, sx = o->oam[static_cast<size_t>(s * 4 + 3)];
                            covered = sy < 240 && line >= sy && line < sy + spriteLines && x >= sx - 2 && x < sx + 10;
                        }
                    if (covered) continue;
                    const int lx = line < hudLines ? x : x + cam;
                    const uint32_t want = screens[static_cast<size_t>(lx / 256)][static_cast<size_t>(y * 256 + lx % 256)];
                    wrong += (filmed->second.pixels[static_cast<size_t>(y * 256 + x)] | 0xFF000000u) != (want | 0xFF000000u);
                }
            bad(wrong > 0, wrongPictures, f);
        }
        std::cout << c.name << ": the split's X written " << earliestSeen << "-" << latestSeen << " cycles after the NMI (window "
                  << earliest << "-" << latest << "), " << lags << " lag frames of " << frames << "\n";
        SCOPED_TRACE("the first frame that breaks a rule: " + std::to_string(firstBad));
        EXPECT_EQ(p.frames.back().ram.at("coins"), 0);
        EXPECT_GT(most, 256) << "the camera didn't move";
        EXPECT_GT(shown, 400) << "filmed frames with a picture";
        EXPECT_EQ(lags, 0);
        EXPECT_EQ(missedUpdates, 0);
        EXPECT_EQ(offLine, 0) << "frames whose split isn't in the HUD's last line's horizontal blank";
        EXPECT_EQ(wrongValue, 0) << "frames whose split isn't the camera's X";
        EXPECT_EQ(wrongPictures, 0) << "filmed frames unlike the HUD over the level at the camera";
    }
}

// Without sprite 0's hit (a module moves sprite 0 off its pixel, or hides the sprites) the split
// times out; its X write still lands on the HUD's last line or up to 2 lines under it, whether the
// hit stopped on the frame before (the pre-render line marked by that hit) or frames ago (the
// vertical blank's budget times it), with the HUD's pixel high on an 8-row HUD (a long wait to the
// last line), and low on a 6-row HUD (where the split with the hit comes after the sound update).
// The modules move it on alternate stretches of 32 frames, or always; the frames with the hit keep
// their split in the last line's horizontal blank.
TEST_F(GameSplitTest, SplitWithoutTheHitLandsWithinTwoLines) {
    const std::string away = "  lda #$F0\n  sta oam\n";  // sprite 0 under the picture
    const std::string toggle = "count_frame:\n  lda nmi_count\n  and #32\n  bne :+\n";
    struct Case {
        const char* name;
        int rows;      // the HUD's rows
        int partsRow;  // -1: as they are; else the row all its parts go on
        std::string module;
        bool always;  // no frame has the hit
    };
    const Case cases[] = {
        {"nohit_always", 2, -1, "count_frame:\n" + away + "  rts\n", true},
        {"nohit_away", 2, -1, toggle + away + ": rts\n", false},
        {"nohit_high", 8, 0, toggle + away + ": rts\n", false},
        {"nohit_low", 6, 5, toggle + away + ": rts\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        constexpr int kScreens = 3;
        fixtures::GameInput in = project(kScreens, 1, false);
        nes::DocState& d = in.doc;
        d.huds[0].rows = c.rows;
        if (c.partsRow >= 0)
            for (nes::HudElem& e : d.huds[0].parts) e.y = c.partsRow;
        fixtures::syncLive(in);
        ASSERT_TRUE(crowd::addSong(dir / c.name, PIXAROON_TEST_DATA, in, crowd::kSoundPeak));
        const std::string rom = build(c.name, in, "platformer", 0, c.module);
        ASSERT_FALSE(rom.empty());
        ASSERT_EQ(labels.count("sprite0_split"), 1u) << "the build didn't split the HUD";

        const fs::path side = dir / c.name / "emulator" / "scroll.txt";
        const LuaHooks hooks = scrollWriteLog(side);
        const Played p = run(c.name, rom, {{20, ""}, {300, "right = true"}, {150, "left = true"}},
                             {"cam_x", "cam_x+1", "spr0_seen"}, hooks);
        ASSERT_TRUE(p.complete);
        ASSERT_EQ(p.stepEnd.size(), 3u);
        const int last = std::clamp(ed->doc.state.huds[0].rows, 1, 8) * 8 - 1;  // the HUD's last line
        const std::map<int, std::pair<long, int>> lastWrite = lastScrollWrites(side);  // frame: cycles after the NMI, value
        // Line L starts (21 + L) * 341 / 3 cycles after the NMI's first instruction (fceux).
        const auto lineStart = [](int line) { return (21L + line) * 341 / 3; };
        int timedOut = 0, justStopped = 0, hits = 0, offLine = 0, wrongValue = 0, firstBad = -1;
        long latestTimeOut = -1;
        for (int f = p.stepEnd[0] + 1; f < static_cast<int>(p.frames.size()); ++f) {
            const Frame& fr = p.frames[static_cast<size_t>(f)];
            const Frame& before = p.frames[static_cast<size_t>(f - 1)];
            const auto w = lastWrite.find(f);
            const bool hit = fr.ram.at("spr0_seen") != 0;
            hits += hit;
            timedOut += !hit;
            justStopped += !hit && before.ram.at("spr0_seen") != 0;
            // With the hit: the last line's horizontal blank; without it: the last line or 2 under.
            const long earliest = lineStart(last) + (hit ? 60 : 0), latest = lineStart(last + (hit ? 1 : 3));
            const bool onLine = w != lastWrite.end() && w->second.first >= earliest && w->second.first < latest;
            if (!onLine && firstBad < 0) firstBad = f;
            offLine += !onLine;
            if (!hit && w != lastWrite.end()) latestTimeOut = std::max(latestTimeOut, w->second.first);
            wrongValue += w == lastWrite.end() || w->second.second != ((before.ram.at("cam_x") + 256 * before.ram.at("cam_x+1")) & 255);
        }
        std::cout << c.name << ": " << timedOut << " frames without the hit (" << justStopped << " just after one with it), "
                  << hits << " with it; the latest X write without it " << latestTimeOut << " cycles after the NMI (line "
                  << last << " starts at " << lineStart(last) << ")\n";
        SCOPED_TRACE("the first frame off its line: " + std::to_string(firstBad));
        EXPECT_GT(timedOut, 100);
        if (!c.always) {
            EXPECT_GE(justStopped, 5) << "frames whose hit stopped after one with it";
            EXPECT_GT(hits, 100);
        }
        EXPECT_EQ(offLine, 0) << "frames whose split lands more than 2 lines under the HUD's last line";
        EXPECT_EQ(wrongValue, 0) << "frames whose split isn't the camera's X";
    }
}

}  // namespace
