// Smooth up / down (the Platformer's Game Options SCROLL_VERTICAL 2 and SMOOTH_HUD) played for
// real: the Map's rows are one tall world the player climbs and falls through, its objects spawn
// at their world place, and the HUD shows with sprites or as a status bar (MMC3, four-screen
// VRAM). One ROM and one fceux run per HUD mode; every expected value comes from the project.
#include "tests/app/game_run_fixture.h"

namespace fs = std::filesystem;
using namespace gamerun;

namespace {

class GameSmoothTest : public GameRunFixture {};

// Three rows of two screens: the start on row 1's floor, a ladder at columns 28-29 of the first
// screens from row 1's floor up through row 0's, a hole at columns 0-7 in the floors of rows 0
// and 1 (a fall from row 0 lands on row 2), a Coin on row 2's floor at level x 356 and a Post in
// the air on row 0 at the same x, a Coin in the air on row 0 at x 200, y 100 (over the climb).
// The Score shows no leading zeros.
fixtures::GameInput stackedWorld(int hudMode) {
    fixtures::GameInput in = project(2, 3, false);
    nes::Nametable& top = fixtures::mapScreen(in, 0);
    nes::Nametable& middle = fixtures::mapScreen(in, 2);
    for (nes::Nametable* s : {&top, &middle})
        for (int c = 0; c < 8; ++c) s->tiles[kFloorRow * 32 + c] = 0;
    for (int c = 28; c < 30; ++c) {
        for (int r = 0; r < kFloorRow; ++r) middle.tiles[r * 32 + c] = kLadder;
        for (int r = 18; r < 30; ++r) top.tiles[r * 32 + c] = kLadder;
    }
    fixtures::place(middle, 0, 120, kFloorRow * 8);
    fixtures::place(fixtures::mapScreen(in, 5), 2, 100, kFloorRow * 8);
    fixtures::place(fixtures::mapScreen(in, 1), 3, 100, 100);
    fixtures::place(top, 2, 200, 100);  // a Coin the climb brings into view from above
    for (nes::HudElem& e : in.doc.huds[0].parts)
        if (e.name == "Score") e.zeros = false;  // leading spaces: HUD sprites leave them out
    fixtures::syncLive(in);
    in.doc.templateOptions["platformer"]["SCROLL_VERTICAL"] = 2;
    in.doc.templateOptions["platformer"]["SMOOTH_HUD"] = hudMode;
    return in;
}

// The stacked world (each Map row's two screens side by side, the rows one under another) as
// a camera at world (x, y) shows it: the emulator picture's lines, as expectedPicture gives them.
std::vector<uint32_t> worldPicture(const nes::DocState& d, int cameraX, int cameraY) {
    std::vector<std::vector<unsigned int>> screens(6);
    for (int s = 0; s < 6; ++s) nes::renderScreen(d, nes::screenAt(d, s), d.bgBank, screens[static_cast<size_t>(s)], -1, &nes::paletteSetAt(d, 0));
    std::vector<uint32_t> out(static_cast<size_t>(kShotHeight) * 256);
    for (int y = 0; y < kShotHeight; ++y) {
        const int wy = cameraY + kFirstLine + y;
        for (int x = 0; x < 256; ++x) {
            const int wx = cameraX + x;
            const auto& screen = screens[static_cast<size_t>(std::min(wy / 240, 2) * 2 + std::min(wx / 256, 1))];
            out[static_cast<size_t>(y * 256 + x)] = screen[static_cast<size_t>((wy % 240) * 256 + wx % 256)];
        }
    }
    return out;
}

// The HUD with these values rendered as the game data gives it.
nes::Nametable hudAt(const nes::DocState& d, int score, int health, int lives) {
    nes::DocState live = d;
    for (nes::HudElem& e : live.huds[0].parts) {
        if (e.name == "Score") e.preview = score;
        if (e.name == "Health") e.preview = health;
        if (e.name == "Lives") e.preview = lives;
    }
    nes::Nametable hud;
    nes::hudRender(live, live.huds[0], hud);
    return hud;
}

// The status bar's picture: two rows of the HUD's background tile, its rows, one more row of the
// background tile, its attribute areas one area row down.
std::vector<uint32_t> statusBarPicture(const nes::DocState& d, int score, int health, int lives) {
    const nes::Hud& h = d.huds[0];
    const int rows = std::clamp(h.rows, 1, 8);
    const nes::Nametable hud = hudAt(d, score, health, lives);
    nes::Nametable bar;
    std::fill(bar.tiles, bar.tiles + 960, static_cast<uint8_t>(std::max(h.bgTile, 0) & 0xFF));
    std::memcpy(bar.tiles + 64, hud.tiles, static_cast<size_t>(rows) * 32);
    std::fill(bar.attributes, bar.attributes + nes::Nametable::kAreas, 0);
    for (int k = 0; k < (rows + 1) / 2; ++k)
        for (int c = 0; c < 16; ++c) bar.attributes[(k + 1) * 16 + c] = hud.attributes[k * 16 + c] & 3;
    return expectedPicture(d, bar, 0, false, 0, 0, 0);
}

// A HUD field of the generated hud_fields by its name: its address (with HUD sprites its first
// sprite) and its tile 0.
struct Field {
    int address = -1, tile0 = -1, length = 0;
};
Field hudField(const std::string& gameData, const std::string& name) {
    std::istringstream in(gameData);
    std::string line, previous;
    Field f;
    while (std::getline(in, line)) {
        const std::string end = "  ; " + name;
        if (line.size() > end.size() && line.compare(line.size() - end.size(), std::string::npos, end) == 0) {
            // ".word $XXXX" then ".byte kind, length, tile 0, ..."
            f.address = std::stoi(previous.substr(previous.find('$') + 1), nullptr, 16);
            int kind = 0;
            char t0[8] = {};
            std::sscanf(line.c_str(), "  .byte %d, %d, $%2s", &kind, &f.length, t0);
            f.tile0 = std::stoi(t0, nullptr, 16);
        }
        previous = line;
    }
    return f;
}

TEST_F(GameSmoothTest, RowsStackIntoOneWorldWithTheHudAsSpritesOrAStatusBar) {
    struct Case {
        const char* name;
        int hudMode, mapper;
    };
    for (const Case& c : {Case{"hud_sprites", 1, 0}, Case{"status_bar", 2, 4}}) {
        SCOPED_TRACE(c.name);
        const fixtures::GameInput in = stackedWorld(c.hudMode);
        const std::string rom = build(c.name, in, "platformer", c.mapper);
        ASSERT_FALSE(rom.empty());
        const std::string header = readAll(fs::path(rom)).substr(0, 16);
        EXPECT_EQ((static_cast<uint8_t>(header[6]) & 8) != 0, c.hudMode == 2) << "the four-screen bit";
        const std::string gameData = readAll(fs::u8path(ed->gameFolder()) / "game_data.s");
        // The PPU's work in each vertical blank once play shows: how long after the NMI each
        // nametable write comes, and the scroll's (top_scroll, after the sprite DMA; the vertical
        // blank's 20 lines end 2273 cycles after the NMI).
        const fs::path writes = dir / c.name / "emulator" / "vram.txt";
        LuaHooks hooks;
        const std::string scroll = std::to_string(address(labels, "top_scroll"));
        hooks.setup = "local vram = io.open([[" + writes.string() + "]], \"w\")\n"
                      "local function at() vram:write(n, \" \", debugger.getcyclescount() - nmiAt, \"\\n\") end\n"
                      "memory.registerwrite(0x2007, at)\n"
                      "memory.registerexecute(" + scroll + ", at)\n";
        hooks.cleanup = "memory.registerwrite(0x2007, nil)\nmemory.registerexecute(" + scroll + ", nil)\nvram:close()\n";
        const Played p = run(c.name, rom,
                             {{40, "", "", "", 0, "start"},
                              {300, "right = true", "o_x", ">", 229},
                              {300, "up = true", "level", "=", 0, "into_row0"},
                              {120, "up = true", "", "", 0, "climbed"},
                              {600, "left = true", "level", "=", 2, "into_row2"},
                              {60, "", "", "", 0, "fallen"},
                              {300, "right = true", "score", ">", 0},
                              {20, "", "", "", 0, "scored"}},
                             {"score", "cam_x", "cam_x+1", "cam_y", "cam_y+1"}, hooks);
        ASSERT_TRUE(p.complete);
        ASSERT_EQ(p.stepEnd.size(), 8u);
        const nes::DocState& doc = ed->doc.state;
        const auto frame = [&](const char* shot) { return p.frames[static_cast<size_t>(p.shotFrame.at(shot))]; };
        const auto camera = [](const Frame& f) { return f.ram.at("cam_x") + 256 * f.ram.at("cam_x+1"); };
        const auto cameraY = [](const Frame& f) { return f.ram.at("cam_y") + 256 * f.ram.at("cam_y+1"); };
        const auto worldY = [&](const Frame& f) { return cameraY(f) / 8 * 8 + f.ram.at("o_y"); };

        // Play starts on the start's row; the climb goes up into row 0, the fall down through row 1
        // into row 2, where the player lands on the floor (the player's world line: its y counts
        // from the top of the view's top tile row).
        EXPECT_EQ(frame("start").ram.at("level"), 1);
        EXPECT_EQ(worldY(frame("start")), 240 + kFloorRow * 8);
        EXPECT_EQ(frame("climbed").ram.at("level"), 0);
        EXPECT_EQ(frame("fallen").ram.at("level"), 2);
        EXPECT_EQ(worldY(frame("fallen")), 480 + kFloorRow * 8);
        EXPECT_EQ(cameraY(frame("fallen")), 480) << "held at the world's bottom";
        // The camera follows up and down: never more than the player's fastest climb or fall + 1
        // lines a frame, and no frame of play lags; the worst frame's work, recorded.
        float fastest = 0;
        for (const nes::ObjectAction& a : doc.gameObjects[0].actions) fastest = std::max({fastest, a.speed, a.maxFall});
        const int step = static_cast<int>(std::ceil(fastest)) + 1;
        long worst = 0;
        int moved = 0;
        for (size_t i = static_cast<size_t>(p.shotFrame.at("start")); i < p.frames.size(); ++i) {
            EXPECT_FALSE(p.frames[i].lag) << "frame " << i;
            worst = std::max(worst, p.frames[i].endCycles);
            const int dy = cameraY(p.frames[i]) - cameraY(p.frames[i - 1]);
            EXPECT_LE(std::abs(dy), step) << "frame " << i;
            moved += std::abs(dy);
        }
        EXPECT_GT(moved, 240) << "the camera went up and down";
        std::ifstream vram(writes);
        ASSERT_TRUE(vram.good());
        long latest = 0;
        for (long n = 0, cycles = 0; vram >> n >> cycles;)
            if (n > p.shotFrame.at("start")) latest = std::max(latest, cycles);
        EXPECT_LT(latest, 2273 - 20) << "PPU work after the vertical blank";
        std::cout << c.name << ": the vertical blank's PPU work ends " << latest << " cycles after the NMI\n";
        EXPECT_LT(worst, 29781 - 250);
        std::cout << c.name << ": the main loop ends at most " << worst << " cycles after the NMI\n";
        std::vector<int> rows;
        for (size_t i = static_cast<size_t>(p.shotFrame.at("start")); i < p.frames.size(); ++i)
            if (rows.empty() || rows.back() != p.frames[i].ram.at("level")) rows.push_back(p.frames[i].ram.at("level"));
        EXPECT_EQ(rows, (std::vector<int>{1, 0, 1, 2}));

        // The Coin over the climb spawns as the camera's top passes its place going up: in OAM
        // within 2 frames of its sprite's top line coming into view, at its place minus the camera.
        const std::vector<int> coinTiles = tilesOf(doc, "CoinSpr");
        int reached = -1;
        for (int i = p.shotFrame.at("start"); i < p.shotFrame.at("climbed") && reached < 0; ++i)
            if (cameraY(p.frames[static_cast<size_t>(i)]) <= 100 - 8) reached = i;
        ASSERT_GE(reached, 0);
        int spawned = -1;
        for (int i = reached; i <= reached + 2 && spawned < 0; ++i)
            if (spriteOf(p.frames[static_cast<size_t>(i)], coinTiles).shown) spawned = i;
        ASSERT_GE(spawned, 0) << "the coin over the climb";
        const Seen high = spriteOf(p.frames[static_cast<size_t>(spawned)], coinTiles);
        EXPECT_EQ(high.x, 200 - 4 - camera(p.frames[static_cast<size_t>(spawned)]));
        EXPECT_EQ(high.y, 100 - 8 - cameraY(p.frames[static_cast<size_t>(spawned)]));

        // Row 2 scrolls right; the Coin spawns at its world place as the camera brings it into
        // view, the Post at the same x on row 0 never shows there, and the coin scores 50.
        const std::vector<int> coin = tilesOf(doc, "CoinSpr"), post = tilesOf(doc, "SlimeSpr");
        int coinSeen = 0;
        for (int i = p.shotFrame.at("fallen"); i < p.stepEnd[6]; ++i) {
            const Frame& f = p.frames[static_cast<size_t>(i)];
            EXPECT_FALSE(spriteOf(f, post).shown) << "frame " << i;
            const Seen seen = spriteOf(f, coin);
            if (!seen.shown) continue;
            ++coinSeen;
            EXPECT_EQ(seen.x, 356 - 4 - camera(f)) << "frame " << i;
            EXPECT_EQ(seen.y, kFloorRow * 8 - 8);
        }
        EXPECT_GT(coinSeen, 0);
        EXPECT_GT(camera(frame("scored")), 100);
        EXPECT_EQ(frame("scored").ram.at("score"), 50);

        // Each picture is the stacked world at the game's camera, also with the camera between two
        // rows (the start's, the frames the player enters rows 0 and 2), down to 16 lines above
        // the screen's bottom: the view's last tile row and colour half may still show the row
        // the nametable held there (under the status bar: the bar, steady).
        const int barLines = c.hudMode == 2 ? (std::clamp(doc.huds[0].rows, 1, 8) + 3) * 8 : 0;
        const struct {
            const char* shot;
            int score;
        } pictures[] = {{"start", 0}, {"into_row0", 0}, {"climbed", 0}, {"into_row2", 0}, {"fallen", 0}, {"scored", 50}};
        int between = 0;
        for (const auto& pic : pictures) {
            // The picture shows the camera the frame before published (the NMI takes it).
            const Frame& f = frame(pic.shot);
            const Frame& shown = p.frames[static_cast<size_t>(p.shotFrame.at(pic.shot) - 1)];
            between += cameraY(shown) % 240 != 0;
            const auto world = worldPicture(doc, camera(shown), cameraY(shown));
            EXPECT_EQ(differences(p.shots.at(pic.shot), world, f.oam, std::max(barLines, kFirstLine), 240 - 16), 0) << pic.shot;
            if (c.hudMode == 2)
                EXPECT_EQ(differences(p.shots.at(pic.shot), statusBarPicture(doc, pic.score, 6, 3), f.oam, 0, barLines), 0)
                    << pic.shot;
        }
        EXPECT_GE(between, 3);

        if (c.hudMode == 1) {
            // The HUD's numbers as sprites: Lives 3 at its cell, Score's last two digits 5 and 0
            // once the coin is collected, the leading spaces hidden.
            const Field lives = hudField(gameData, "Lives"), score = hudField(gameData, "Score");
            ASSERT_GE(lives.address, 0);
            ASSERT_GE(score.address, 0);
            ASSERT_EQ(score.length, 5);
            const auto sprite = [&](const Frame& f, int i) {
                return std::vector<int>(f.oam.begin() + i * 4, f.oam.begin() + i * 4 + 4);
            };
            for (const char* shot : {"start", "fallen", "scored"}) {
                const Frame& f = frame(shot);
                EXPECT_EQ(sprite(f, lives.address), (std::vector<int>{0, lives.tile0 + 3, 0, 28 * 8})) << shot;
                const int value = f.ram.at("score");
                for (int i = 0; i < 5; ++i) {
                    const int digit = (value / (i == 3 ? 10 : i == 4 ? 1 : 10000)) % 10;
                    const bool shown = i == 4 || (i == 3 && value >= 10);
                    const std::vector<int> s = sprite(f, score.address + i);
                    EXPECT_EQ(s[0] < 239, shown) << shot << " digit " << i;
                    if (shown) EXPECT_EQ(s[1], score.tile0 + digit) << shot << " digit " << i;
                    EXPECT_EQ(s[3], (7 + i) * 8) << shot << " digit " << i;
                }
            }
        }
    }
}

}  // namespace
