// Smooth up / down (the Platformer's Game Options SCROLL_VERTICAL 2 and SMOOTH_HUD) played for
// real: the Map's rows are one tall world the player climbs and falls through, its objects spawn
// at their world place, and the HUD shows with sprites or as a status bar (MMC3, four-screen
// VRAM). One ROM and one fceux run per HUD mode; every expected value comes from the project.
#include "tests/app/game_crowd.h"
#include "tests/app/game_run_fixture.h"

namespace fs = std::filesystem;
using namespace gamerun;

namespace {

class GameSmoothTest : public GameRunFixture {};

// Three rows of two screens (or those screens at the top left of a larger Map): the start on row 1's floor, a ladder at columns 28-29 of the first
// screens from row 1's floor up through row 0's, a hole at columns 0-7 in the floors of rows 0
// and 1 (a fall from row 0 lands on row 2), a Coin on row 2's floor at level x 356 and a Post in
// the air on row 0 at the same x, a Coin in the air on row 0 at x 200, y 100 (over the climb).
// The Score shows no leading zeros. With HUD sprites a 6-digit Coins number with its zeros (one
// cell more than the engine's 5 digits) joins HUD row 0, which then shows 11 or 12 sprites on each
// of its lines; the status bar has 3 rows.
fixtures::GameInput stackedWorld(int hudMode, int width = 2, int height = 3) {
    fixtures::GameInput in = project(width, height, false);
    for (int s = 0; s < width * height; ++s)  // (past the corner, screen 0's design: MMC3 takes 15)
        if (s % width >= 2 || s / width >= 3) in.doc.screens[static_cast<size_t>(s)] = in.doc.screens[0];
    nes::Nametable& top = fixtures::mapScreen(in, 0);
    nes::Nametable& middle = fixtures::mapScreen(in, width);
    for (nes::Nametable* s : {&top, &middle})
        for (int c = 0; c < 8; ++c) s->tiles[kFloorRow * 32 + c] = 0;
    for (int c = 28; c < 30; ++c) {
        for (int r = 0; r < kFloorRow; ++r) middle.tiles[r * 32 + c] = kLadder;
        for (int r = 18; r < 30; ++r) top.tiles[r * 32 + c] = kLadder;
    }
    fixtures::place(middle, 0, 120, kFloorRow * 8);
    fixtures::place(fixtures::mapScreen(in, 2 * width + 1), 2, 100, kFloorRow * 8);
    fixtures::place(fixtures::mapScreen(in, 1), 3, 100, 100);
    fixtures::place(top, 2, 200, 100);  // a Coin the climb brings into view from above
    for (nes::HudElem& e : in.doc.huds[0].parts)
        if (e.name == "Score") e.zeros = false;  // leading spaces: HUD sprites leave them out
    if (hudMode == 2) in.doc.huds[0].rows = 3;
    if (hudMode == 1) {
        in.doc.huds[0].parts.push_back(testhud::number(13, 0, "Coins", 6, true));
    }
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
nes::Nametable hudAt(const nes::DocState& d, int score, int health, int lives, int coins = 0) {
    nes::DocState live = d;
    for (nes::HudElem& e : live.huds[0].parts) {
        if (e.name == "Coins") e.preview = coins;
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
    int address = -1, tile0 = -1, length = 0, half = -1, other = -1;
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
            unsigned t0 = 0, half = 0, other = 0;
            std::sscanf(line.c_str(), "  .byte %d, %d, $%2X, $%2X, $%2X", &kind, &f.length, &t0, &half, &other);
            f.tile0 = static_cast<int>(t0);
            f.half = static_cast<int>(half);
            f.other = static_cast<int>(other);
        }
        previous = line;
    }
    return f;
}

// One HUD sprite: its field, its place in the field and its screen column.
struct Cell {
    std::string name;
    Field field;
    int i = 0, column = 0;
};

TEST_F(GameSmoothTest, RowsStackIntoOneWorldWithTheHudAsSpritesOrAStatusBar) {
    struct Case {
        const char* name;
        int hudMode, mapper;
    };
    for (const Case& c : {Case{"hud_sprites", 1, 0}, Case{"status_bar", 2, 4}}) {
        SCOPED_TRACE(c.name);
        fixtures::GameInput in = stackedWorld(c.hudMode);
        // A hole in the bottom row's floor, right of its Coin: the way out of the world's bottom.
        // The Hero's feet 4 lines above its origin (as a sprite's lowest lines often are): falling
        // out, its origin passes the world's last line a frame or more before its feet do.
        for (int col = 20; col < 28; ++col) fixtures::mapScreen(in, 5).tiles[kFloorRow * 32 + col] = 0;
        in.doc.gameObjects[0].bodyH -= 4;
        fixtures::syncLive(in);
        const int standing = kFloorRow * 8 - (in.doc.gameObjects[0].bodyY + in.doc.gameObjects[0].bodyH);  // its y on a floor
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
                              {300, "up = true", "level", "=", 0, "into_row0", true},
                              {120, "up = true", "", "", 0, "climbed", true},
                              {600, "left = true", "level", "=", 2, "into_row2"},
                              {60, "", "", "", 0, "fallen"},
                              {300, "right = true", "score", ">", 0},
                              {20, "", "", "", 0, "scored"},
                              {300, "right = true", "game_state", "=", 1},
                              {40, ""}},
                             {"score", "coins", "cam_x", "cam_x+1", "cam_y", "cam_y+1"}, hooks);
        ASSERT_TRUE(p.complete);
        ASSERT_EQ(p.stepEnd.size(), 10u);
        const nes::DocState& doc = ed->doc.state;
        const auto frame = [&](const char* shot) { return p.frames[static_cast<size_t>(p.shotFrame.at(shot))]; };
        const auto camera = [](const Frame& f) { return f.ram.at("cam_x") + 256 * f.ram.at("cam_x+1"); };
        const auto cameraY = [](const Frame& f) { return f.ram.at("cam_y") + 256 * f.ram.at("cam_y+1"); };
        const auto worldY = [&](const Frame& f) { return cameraY(f) / 8 * 8 + f.ram.at("o_y"); };

        // Play starts on the start's row; the climb goes up into row 0, the fall down through row 1
        // into row 2, where the player lands on the floor (the player's world line: its y counts
        // from the top of the view's top tile row).
        EXPECT_EQ(frame("start").ram.at("level"), 1);
        EXPECT_EQ(worldY(frame("start")), 240 + standing);
        EXPECT_EQ(frame("climbed").ram.at("level"), 0);
        EXPECT_EQ(frame("fallen").ram.at("level"), 2);
        EXPECT_EQ(worldY(frame("fallen")), 480 + standing);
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
        // The walk on through the hole out of the world's bottom loses a life: while the player
        // falls and its moment shows, its row stays the world's last (level indexes tables of
        // the Map's rows).
        EXPECT_EQ(p.frames[static_cast<size_t>(p.stepEnd[8] - 1)].ram.at("game_state"), 1) << "no fall out of the world";
        EXPECT_EQ(p.frames.back().ram.at("game_state"), 1);
        const int rowCount = doc.mapHeight;
        for (size_t i = static_cast<size_t>(p.stepEnd[7]); i < p.frames.size(); ++i)
            EXPECT_LT(p.frames[i].ram.at("level"), rowCount) << "frame " << i;

        // The Coin over the climb spawns as the camera's top passes its place going up: in OAM
        // within 2 frames of its sprite's top line coming into view, at its place minus the camera.
        const std::vector<int> coinTiles = tilesOf(doc, "CoinSpr");
        // (Under the status bar: as its top line comes under the bar's last.)
        const int barLines = c.hudMode == 2 ? (std::clamp(doc.huds[0].rows, 1, 8) + 3) * 8 : 0;
        int reached = -1;
        for (int i = p.shotFrame.at("start"); i < p.shotFrame.at("climbed") && reached < 0; ++i)
            if (cameraY(p.frames[static_cast<size_t>(i)]) <= 100 - 8 - barLines) reached = i;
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

        // Every frame of the climb (over 240 lines, so the view's top crosses each nametable line,
        // the world's wrap at line 239 among them, under the status bar too): the stacked world at
        // the camera the frame before, line for line.
        int filmed = 0, climbed = 0, wrapAtBar = 0;
        for (const auto& [i, shot] : p.film) {
            const Frame& shown = p.frames[static_cast<size_t>(i - 1)];
            climbed += std::abs(cameraY(p.frames[static_cast<size_t>(i)]) - cameraY(shown));
            ++filmed;
            const auto world = worldPicture(doc, camera(shown), cameraY(shown));
            std::vector<int> pages = shown.oam;  // the page sent at its NMI, and the frame's own
            pages.insert(pages.end(), p.frames[static_cast<size_t>(i)].oam.begin(), p.frames[static_cast<size_t>(i)].oam.end());
            const int diff = differences(shot, world, pages, std::max(barLines, kFirstLine), 240 - 16);
            EXPECT_EQ(diff, 0) << "filmed frame " << i << ", camera y " << cameraY(shown);
            wrapAtBar += (cameraY(shown) + barLines) % 240 == 239;
        }
        EXPECT_GT(filmed, 160);
        EXPECT_GT(climbed, 240);
        // (The camera climbs 1 and 2 lines a frame in turn: the status bar's 3 rows make it stop
        // where the world's nametable line 239 is the first under the bar.)
        if (c.hudMode == 2) EXPECT_GT(wrapAtBar, 0) << "no frame with the world's line 239 right under the status bar";
        if (c.hudMode == 2)
            // No sprite on the status bar's lines, on any frame of play.
            for (size_t i = static_cast<size_t>(p.shotFrame.at("start")); i < p.frames.size(); ++i)
                for (int e = 0; e < 64; ++e) {
                    const int y = p.frames[i].oam[static_cast<size_t>(e * 4)];
                    EXPECT_TRUE(y >= 239 || y + 1 >= barLines) << "frame " << i << " sprite " << e << " at line " << y + 1;
                }

        if (c.hudMode == 1) {
            // The HUD's fields as sprites, the first HUD_SPR_COUNT of the OAM page, each cell found
            // by its column: Score without leading zeros (its spaces hidden), the Health meter,
            // Lives, Coins with its zeros, at the values the game has.
            std::vector<Cell> cells;
            int count = 0;
            for (const nes::HudElem& e : doc.huds[0].parts) {
                const Field field = hudField(gameData, e.name);
                if (field.address < 0) continue;
                for (int i = 0; i < field.length; ++i) cells.push_back({e.name, field, i, e.x + i});
                count += field.length;
            }
            ASSERT_EQ(cells.size(), 15u) << "every cell of each field";
            const auto tileOf = [&](const Cell& cell, const Frame& f) {
                if (cell.name == "Health") {
                    const int v = f.ram.at("health");
                    return v >= 2 * cell.i + 2 ? cell.field.tile0 : v == 2 * cell.i + 1 ? cell.field.half : cell.field.other;
                }
                static const int kTens[] = {1, 10, 100, 1000, 10000, 100000};
                const int value = f.ram.at(cell.name == "Score" ? "score" : cell.name == "Lives" ? "lives" : "coins");
                const int place = kTens[cell.field.length - 1 - cell.i];
                const bool space = cell.name == "Score" && place > 1 && value < place;  // no leading zeros
                return space ? -1 : cell.field.tile0 + value / place % 10;
            };
            const auto entryOf = [&](const Frame& f, const Cell& cell) {
                int found = -1;
                for (int e = 0; e < count; ++e)
                    if (f.oam[static_cast<size_t>(e * 4 + 3)] == cell.column * 8) {
                        EXPECT_LT(found, 0) << "two HUD sprites at column " << cell.column;
                        found = e;
                    }
                return found;
            };
            // The PPU shows the first 8 sprites OAM has on a line: a cell shows on a frame when it
            // is among them on each of its 8 lines. Every cell shows, and in every run of
            // HUD_SPR_COUNT frames (a whole turn of the order) at least once.
            std::vector<int> shownFrames(cells.size()), lastShown(cells.size(), p.shotFrame.at("start"));
            int frames = 0, visible = 0;
            for (size_t n = static_cast<size_t>(p.shotFrame.at("start")); n < p.frames.size(); ++n) {
                const Frame& f = p.frames[n];
                ++frames;
                std::vector<int> onLine(240, 0);
                std::vector<bool> dropped(64, false);
                for (int e = 0; e < 64; ++e) {
                    const int y = f.oam[static_cast<size_t>(e * 4)];
                    if (y >= 239) continue;
                    for (int line = y + 1; line < std::min(y + 9, 240); ++line)
                        if (++onLine[static_cast<size_t>(line)] > 8) dropped[static_cast<size_t>(e)] = true;
                }
                int lineZero = 0;
                for (size_t k = 0; k < cells.size(); ++k) {
                    const int e = entryOf(f, cells[k]);
                    ASSERT_GE(e, 0) << "frame " << n << " column " << cells[k].column;
                    const int* s = &f.oam[static_cast<size_t>(e * 4)];
                    // The HUD finds, works out and draws one changed field at a time (kHudLatency
                    // frames each), so a cell may show a value its field held a few frames before.
                    int tile = tileOf(cells[k], f);
                    for (size_t back = 1; back <= kHudCatchUp && back <= n && s[1] != tile; ++back) {
                        const int then = tileOf(cells[k], p.frames[n - back]);
                        if (then == s[1] || (then < 0 && s[0] >= 239)) tile = then;
                    }
                    EXPECT_EQ(s[0] < 239, tile >= 0) << "frame " << n << " " << cells[k].name << " " << cells[k].i;
                    if (tile < 0 || s[0] >= 239) {
                        lastShown[k] = static_cast<int>(n);  // a space: nothing to show
                        continue;
                    }
                    EXPECT_EQ(s[1], tile) << "frame " << n << " " << cells[k].name << " " << cells[k].i;
                    EXPECT_EQ(s[0], 0) << "HUD row 0: from line 1";
                    ++lineZero;
                    if (dropped[static_cast<size_t>(e)]) continue;
                    ++shownFrames[k];
                    EXPECT_LE(static_cast<int>(n) - lastShown[k], count) << "frame " << n << " " << cells[k].name << " " << cells[k].i;
                    lastShown[k] = static_cast<int>(n);
                }
                visible = std::max(visible, lineZero);
            }
            EXPECT_GT(visible, 8) << "HUD row 0 holds more sprites than a line shows";
            for (size_t k = 0; k < cells.size(); ++k) {
                if (cells[k].name == "Score" && cells[k].i < 3) continue;  // spaces
                EXPECT_GT(shownFrames[k], 0) << cells[k].name << " " << cells[k].i;
                std::cout << cells[k].name << " " << cells[k].i << ": shown on " << shownFrames[k] << " of " << frames << " frames\n";
            }

            // HUD row 0 starts on line 1 (OAM y 0), the first a sprite can show on: each cell's
            // sprite tile holds the editor's HUD cell's lines 1-7, and its last line (the screen's
            // line 8, row 1's first) none, so the world shows there in the picture.
            const std::string chr = readAll(fs::u8path(ed->gameFolder()) / "chr.bin");
            ASSERT_GE(chr.size(), 8192u);
            for (const char* shot : {"start", "fallen", "scored"}) {
                const Frame& f = frame(shot);
                const Frame& shown = p.frames[static_cast<size_t>(p.shotFrame.at(shot) - 1)];
                const nes::Nametable hud = hudAt(doc, f.ram.at("score"), f.ram.at("health"), f.ram.at("lives"), f.ram.at("coins"));
                const auto world = worldPicture(doc, camera(shown), cameraY(shown));
                for (const Cell& cell : cells) {
                    const int e = entryOf(f, cell);
                    if (e < 0 || f.oam[static_cast<size_t>(e * 4)] >= 239) continue;
                    nes::Tile sprite, editor = doc.chr.composite[static_cast<size_t>(hud.tiles[cell.column])];
                    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(chr.data()) + 4096 + f.oam[static_cast<size_t>(e * 4 + 1)] * 16;
                    nes::Chr::decodeTile(bytes, sprite);
                    for (int y = 0; y < 8; ++y)
                        for (int x = 0; x < 8; ++x)
                            EXPECT_EQ(sprite.pixels[static_cast<size_t>(y * 8 + x)], y < 7 ? editor.pixels[static_cast<size_t>((y + 1) * 8 + x)] : 0)
                                << shot << " " << cell.name << " " << cell.i << " line " << y + 1;
                    for (int x = cell.column * 8; x < cell.column * 8 + 8; ++x) {
                        bool object = false;  // an object's sprite over it (after the HUD's), either page
                        for (const Frame* page : {&f, &shown})
                            for (int o = count; o < 64 && !object; ++o) {
                                const int oy = page->oam[static_cast<size_t>(o * 4)], ox = page->oam[static_cast<size_t>(o * 4 + 3)];
                                object = oy < 239 && oy + 1 <= kFirstLine && kFirstLine < oy + 9 && x >= ox && x < ox + 8;
                            }
                        if (!object)
                            EXPECT_EQ(p.shots.at(shot).pixels[static_cast<size_t>(x)] | 0xFF000000u, world[static_cast<size_t>(x)] | 0xFF000000u)
                                << shot << " line 8, x " << x;
                    }
                }
            }
        }
    }
}

// The stacked world climbed and descended with objects in the air that the camera brings in from
// the view's top (the climb) and bottom (the fall): Coins, Posts and 16x32 Totems (a Post drawn
// 32 lines tall, so the sprites reach 32 lines up from their origin). Every frame of play, each
// such object any of whose pieces lies on the screen (its place and pieces from the project,
// the camera's x and y) has each of those pieces in OAM where they belong: it never pops in
// part-drawn as its place crosses the view's edge, but spawns out of view and slides in, piece
// by piece, under a status bar too. No frame lags.
TEST_F(GameSmoothTest, ObjectsSlideInFromTheTopAndBottomEdges) {
    constexpr int kCoin = 2, kPost = 4, kTotem = 7;  // Game Objects (addObjects, + the Totem)
    struct Case {
        const char* name;
        int hudMode, mapper, width, height;
    };
    // (The largest Map too: its rows' walk goes through the entries of 16 screens a row.)
    for (const Case& c : {Case{"edges_plain", 0, 0, 2, 3}, Case{"edges_status_bar", 2, 4, 2, 3}, Case{"edges_16x8", 2, 4, 16, 8}}) {
        SCOPED_TRACE(c.name);
        fixtures::GameInput in = stackedWorld(c.hudMode, c.width, c.height);
        nes::DocState& d = in.doc;
        d.sprites.push_back(crowd::sprite("TotemSpr", 16, 32, 1, 5));
        crowd::addObjectDrawing(d, kPost, "Totem", "TotemSpr", "totem");  // Map type 6
        ASSERT_EQ(static_cast<int>(d.gameObjects.size()) - 1, kTotem);
        // (Map type, world x, world y): over the climb on row 0; under the fall on rows 1 and 2,
        // clear of the player's way down the holes (x < 64) and along row 2's floor.
        const struct {
            int mapType, object, x, y;
        } placed[] = {{6, kTotem, 150, 128}, {2, kCoin, 176, 60},  {6, kTotem, 160, 240 + 200},
                      {3, kPost, 100, 240 + 100}, {2, kCoin, 120, 480 + 150}, {6, kTotem, 200, 480 + 120}};
        for (const auto& o : placed)
            fixtures::place(fixtures::mapScreen(in, o.y / 240 * c.width + o.x / 256), o.mapType, o.x % 256, o.y % 240);
        // The other screens of a larger Map: 2 Slimes and 2 Coins each, in every row's entries.
        for (int row = 0; row < c.height; ++row)
            for (int col = 2; col < c.width; ++col)
                for (int k = 0; k < 4; ++k) fixtures::place(fixtures::mapScreen(in, row * c.width + col), k < 2 ? 1 : 2, 40 + 50 * k, 60 + 40 * k);
        fixtures::syncLive(in);
        const std::string rom = build(c.name, in, "platformer", c.mapper);
        ASSERT_FALSE(rom.empty());
        const Played p = run(c.name, rom,
                             {{40, ""},
                              {300, "right = true", "o_x", ">", 229},
                              {300, "up = true", "level", "=", 0},
                              {120, "up = true"},
                              {600, "left = true", "level", "=", 2},
                              {60, ""}},
                             {"cam_x", "cam_x+1", "cam_y", "cam_y+1"});
        ASSERT_TRUE(p.complete);
        ASSERT_EQ(p.stepEnd.size(), 6u);
        const nes::DocState& doc = ed->doc.state;
        const nes::MetaBuild built = nes::buildMetasprites(doc.sprites, doc.spriteHw);
        const auto piecesOf = [&](int object) {
            const std::string& name = doc.gameObjects[static_cast<size_t>(object)].actions[0].dirs[0].sprite;
            for (size_t k = 0; k < doc.sprites.size() && k < built.sprites.size(); ++k)
                if (doc.sprites[k].name == name) return built.sprites[k].frames[0];
            return std::vector<nes::MetaEntry>{};
        };
        // Sprites show from the line under the status bar (line 1 without one: OAM y 255 hides).
        const int top = c.hudMode == 2 ? (std::clamp(doc.huds[0].rows, 1, 8) + 3) * 8 : 1;
        int fromAbove = 0, fromBelow = 0, checked = 0;
        long worst = 0;
        for (size_t i = static_cast<size_t>(p.stepEnd[0]); i < p.frames.size(); ++i) {
            const Frame& f = p.frames[i];
            EXPECT_FALSE(f.lag) << "frame " << i;
            worst = std::max(worst, f.endCycles);
            const int camX = f.ram.at("cam_x") + 256 * f.ram.at("cam_x+1"), camY = f.ram.at("cam_y") + 256 * f.ram.at("cam_y+1");
            const int lastY = p.frames[i - 1].ram.at("cam_y") + 256 * p.frames[i - 1].ram.at("cam_y+1");
            for (const auto& o : placed) {
                bool wasShown = false;
                for (const nes::MetaEntry& e : piecesOf(o.object)) {
                    const int x = o.x + e.x - camX, y = o.y + e.y - camY, yBefore = o.y + e.y - lastY;
                    wasShown |= yBefore >= top && yBefore < 240 && x >= 0 && x < 256;
                    if (y < top || y >= 240 || x < 0 || x >= 256) continue;
                    ++checked;
                    EXPECT_TRUE(spriteInOam(f, x, y, e.tile)) << "frame " << i << ": object " << o.object << " at world (" << o.x << ", "
                                                        << o.y << ") lacks its piece at screen (" << x << ", " << y << "), camera y " << camY;
                }
                if (!wasShown && camY != lastY)
                    for (const nes::MetaEntry& e : piecesOf(o.object)) {
                        const int x = o.x + e.x - camX, y = o.y + e.y - camY;
                        if (y >= top && y < 240 && x >= 0 && x < 256) {
                            (camY < lastY ? fromAbove : fromBelow) += 1;
                            break;
                        }
                    }
            }
        }
        EXPECT_GE(fromAbove, 2) << "objects the climb brings in from the top";
        EXPECT_GE(fromBelow, 3) << "objects the fall brings in from the bottom";
        std::cout << c.name << ": " << fromAbove << " objects came in from the top, " << fromBelow << " from the bottom, "
                  << checked << " pieces checked; the main loop ends at most " << worst << " cycles after the NMI\n";
    }
}

// A shaft the player falls through, MMC3 with a 3-row status bar: the Map's last column of
// screens (every screen of one design), a hole in each floor at its right end (columns 28-31), the player dropped into it from
// row 0, and 6 Coins on one line in the air of each Map row, clear of the fall (x 16-176, y 140).
// The camera stops at the world's right end, so the view shows the whole line as it falls onto
// it. A Coin whose place comes into the view while a slot is free, which stays free (and the
// place in view) until it shows, shows within kShowWithin frames: a line of objects comes in one
// spawn a frame at most, and a frame that leans spawns none. As wide as the Map's 16 screens (with
// objects on the others), the same fall brings them in from the bottom of the largest world.
TEST_F(GameSmoothTest, ObjectsOnOneLineShowAsTheViewFallsOntoThem) {
    constexpr int kCoin = 2, kRows = 8, kPerLine = 6, kLineY = 140, kShowWithin = 20;
    for (const int width : {2, 16}) {
        const std::string name = "shaft_" + std::to_string(width) + "x8";
        SCOPED_TRACE(name);
        fixtures::GameInput in = differentScreens(width, kRows, 1);
        struct Place {
            int x, y;
        };
        std::vector<Place> coins;
        for (int row = 0; row < kRows; ++row) {
            nes::Nametable& s = fixtures::mapScreen(in, row * width + width - 1);
            if (row + 1 < kRows)
                for (int c = 28; c < 32; ++c) s.tiles[kFloorRow * 32 + c] = 0;
            for (int k = 0; k < kPerLine; ++k) {
                fixtures::place(s, 2, 16 + 32 * k, kLineY);
                coins.push_back({(width - 1) * 256 + 16 + 32 * k, row * 240 + kLineY});
            }
            // The screens the camera never comes near: 2 Slimes and 2 Coins each, entries the rows'
            // walk goes past on every line.
            for (int col = 0; col + 2 < width; ++col)
                for (int k = 0; k < 4; ++k) fixtures::place(fixtures::mapScreen(in, row * width + col), k < 2 ? 1 : 2, 40 + 50 * k, 60 + 40 * k);
        }
        fixtures::place(fixtures::mapScreen(in, width - 1), 0, 240, 64);
        in.doc.huds[0].rows = 3;
        fixtures::syncLive(in);
        in.doc.templateOptions["platformer"]["SCROLL_VERTICAL"] = 2;
        in.doc.templateOptions["platformer"]["SMOOTH_HUD"] = 2;
        const std::string rom = build(name, in, "platformer", 4);
        ASSERT_FALSE(rom.empty());
        const Played p = run(name, rom, {{40, ""}, {720, ""}}, {"cam_x", "cam_x+1", "cam_y", "cam_y+1"});
        ASSERT_TRUE(p.complete);
        const nes::DocState& doc = ed->doc.state;
        const nes::MetaBuild built = nes::buildMetasprites(doc.sprites, doc.spriteHw);
        std::vector<nes::MetaEntry> pieces;
        for (size_t k = 0; k < doc.sprites.size() && k < built.sprites.size(); ++k)
            if (doc.sprites[k].name == doc.gameObjects[kCoin].actions[0].dirs[0].sprite) pieces = built.sprites[k].frames[0];
        ASSERT_FALSE(pieces.empty());
        const int top = (std::clamp(doc.huds[0].rows, 1, 8) + 3) * 8;  // the first line under the status bar
        const auto camera = [&](size_t i, int& x, int& y) {
            x = p.frames[i].ram.at("cam_x") + 256 * p.frames[i].ram.at("cam_x+1");
            y = p.frames[i].ram.at("cam_y") + 256 * p.frames[i].ram.at("cam_y+1");
        };
        const auto inView = [&](size_t i, const Place& c) {
            int cx, cy;
            camera(i, cx, cy);
            return c.x - cx >= 0 && c.x - cx < 256 && c.y - cy >= top && c.y - cy < 240;
        };
        const auto slotFree = [&](size_t i) {
            for (int k = 1; k <= 8; ++k)
                if (p.frames[i].ram.at("o_type+" + std::to_string(k)) == 0xFF) return true;
            return false;
        };
        const auto shown = [&](size_t i, const Place& c) {
            int cx, cy;
            camera(i, cx, cy);
            for (const nes::MetaEntry& e : pieces) {
                const int x = c.x + e.x - cx, y = c.y + e.y - cy;
                if (y >= top && y < 240 && x >= 0 && x < 256 && !spriteInOam(p.frames[i], x, y, e.tile)) return false;
            }
            return true;
        };
        int cameIn = 0, withSlot = 0, lastRow = 0;
        for (size_t k = 0; k < coins.size(); ++k) {
            const Place& c = coins[k];
            size_t at = static_cast<size_t>(p.stepEnd[0]);
            while (at < p.frames.size() && !inView(at, c)) ++at;
            if (at + kShowWithin >= p.frames.size()) continue;
            ++cameIn;
            lastRow = std::max(lastRow, c.y / 240);
            bool free = true, seen = false;  // (free until it shows: it may take the last slot)
            for (size_t i = at; i <= at + kShowWithin && !seen; ++i) {
                seen = shown(i, c);
                free &= seen || (slotFree(i) && inView(i, c));
            }
            if (!free) continue;
            ++withSlot;
            EXPECT_TRUE(seen) << "the Coin at world (" << c.x << ", " << c.y << ") came into view on frame " << at
                              << " with a slot free, and didn't show in " << kShowWithin << " frames";
        }
        EXPECT_EQ(lastRow, kRows - 1) << "the fall reaches the last Map row";
        EXPECT_GE(withSlot, 3 * kPerLine) << "Coins that came in with a slot free";
        long worst = 0;
        for (size_t i = static_cast<size_t>(p.stepEnd[0]); i < p.frames.size(); ++i) {
            EXPECT_FALSE(p.frames[i].lag) << "frame " << i;
            worst = std::max(worst, p.frames[i].endCycles);
        }
        std::cout << name << ": " << cameIn << " Coins came into view, " << withSlot << " with a slot free; the main loop ends at most "
                  << worst << " cycles after the NMI\n";
    }
}

// Every kind of field a HUD can have, 8 in all (the most a game has): the project's Score, Health
// meter and Lives, then Coins, Time, a high score and two of a module's values.
void everyField(nes::Hud& hud) {
    const char* more[5] = {"Coins", "Time", "High score", "Keys", "Ammo"};
    for (int i = 0; i < 5; ++i) {
        nes::HudElem n = testhud::part(2, 1 + i * 6, 1);
        n.name = more[i];
        n.digits = i == 2 ? 5 : 3;
        hud.parts.push_back(n);
    }
}

// Smooth up / down worlds as big as the editor takes them on MMC3, with the FamiStudio pair (the
// stand-in engine, as big and as slow as the real one) or without, and the crowd game with split
// bands and the songs: each builds. A world whose spawn list has no room beside its 15 designs
// (15x8, 2 Posts and 2 Coins a screen, every field kind, the songs and effects) goes in a bank of
// its own and plays in fceux, the player walking right under the Posts and past the Coins without
// a hurt (a lost life's restart draws the world with rendering and the NMI off: lag frames without
// a song step, which are no fault of the walk): no frame lags, the song is stepped and heard (its
// APU writes) every frame from its bank, the objects come into play at their places from the
// list's own bank, and the cartridge's RAM, where the level's tables and the sound engine's are,
// is turned on ($A001) before the game writes it.
TEST_F(GameSmoothTest, BigWorldsFitMmc3WithASoundEngine) {
    {
        crowd::Case bands = crowd::cases()[1];
        ASSERT_EQ(bands.mapper, 4);
        ASSERT_GT(bands.waveLines, 0);
        fixtures::GameInput in = crowd::project(bands);
        ASSERT_TRUE(crowd::addSong(dir / "crowd_bands", PIXAROON_TEST_DATA, in, 0));
        EXPECT_FALSE(build("crowd_bands", in, "platformer", 4).empty()) << "the crowd game with split bands and the songs";
    }
    struct Fit {
        const char* name;
        int width, height, designs, objects, hudMode;
        bool fields, music;
        int perScreen;  // Posts and Coins on every screen, each
    };
    const Fit fits[] = {
        {"w15x8_bar_music", 15, 8, 15, 0, 2, true, true, 0},        // the console's RAM was 31 bytes over
        {"w8x8_music", 8, 8, 8, 0, 2, false, true, 0},              // the fixed 16 KB 1,804 bytes over
        {"w16x8_fields", 16, 8, 15, 0, 1, true, false, 0},          // 1,132 bytes over
        {"w16x8_sprites_music", 16, 8, 15, 120, 1, true, true, 0},  // HUD sprites
        {"w16x8_2047", 16, 8, 1, 2047, 2, true, true, 0},           // the most objects a world numbers
        {"w16x8_bar_music", 16, 8, 15, 120, 2, true, true, 0},
        {"w16x8_15_designs_2047", 16, 8, 15, 2047 - 16 * 8 * 4, 2, true, true, 2},  // and 15 designs
        {"w15x8_objects_bar_music", 15, 8, 15, 0, 2, true, true, 2},  // the last: played below (59 bytes over)
    };
    // The Posts' and Coins' places on each screen (screen x, y), in the air over the walk.
    const int posts[2][2] = {{90, 100}, {170, 100}}, coins[2][2] = {{130, 150}, {210, 150}};
    std::string rom;
    for (const Fit& c : fits) {
        SCOPED_TRACE(c.name);
        fixtures::GameInput in = differentScreens(c.width, c.height, c.designs);
        nes::DocState& d = in.doc;
        fixtures::place(fixtures::mapScreen(in, 0), 0, 40, kFloorRow * 8);
        for (int i = 0; i < c.objects; ++i)
            fixtures::place(fixtures::mapScreen(in, 1 + i % (c.width * c.height - 1)), 2, 60 + i % 7 * 20, 120);
        for (int s = 0; s < c.width * c.height; ++s)
            for (int k = 0; k < c.perScreen; ++k) {
                fixtures::place(fixtures::mapScreen(in, s), 3, posts[k][0], posts[k][1]);
                fixtures::place(fixtures::mapScreen(in, s), 2, coins[k][0], coins[k][1]);
            }
        if (c.fields) everyField(d.huds[0]);
        if (c.hudMode == 2) d.huds[0].rows = 3;
        if (c.music) {
            addMusic(dir / c.name, d, true);
            screenSong(d, fixtures::mapScreen(in, 0), "Theme", 0);
            for (int s = 1; s < c.width * c.height; ++s) fixtures::mapScreen(in, s).soundIndex = 0;
            int number = 0;  // the game's events play the effects over the song
            for (const char* effectName : {"Jump", "Hurt", "Stomp", "Coin", "Die"}) {
                nes::SoundDef effect;
                effect.name = effectName;
                effect.number = number++;
                d.soundDefs.push_back(effect);
            }
        }
        fixtures::syncLive(in);
        in.doc.templateOptions["platformer"]["SCROLL_VERTICAL"] = 2;
        in.doc.templateOptions["platformer"]["SMOOTH_HUD"] = c.hudMode;
        rom = build(c.name, in, "platformer", 4);
        EXPECT_FALSE(rom.empty());
    }
    ASSERT_FALSE(rom.empty());

    // The cartridge's RAM: each $A001 write, and the first write to $6000-$7FFF.
    const std::string name = fits[std::size(fits) - 1].name;
    const fs::path side = dir / name / "emulator" / "wram.txt";
    LuaHooks hooks;
    hooks.setup = "local wram = io.open([[" + side.string() + "]], \"w\")\nlocal written = false\n"
                  "memory.registerwrite(0xA001, function(a, size, v) wram:write(\"a001 \", v, \" \", debugger.getcyclescount(), \"\\n\") end)\n"
                  "memory.registerwrite(0x6000, 0x2000, function(a)\n"
                  "  if not written then written = true; wram:write(\"wram \", a, \" \", debugger.getcyclescount(), \"\\n\") end\n"
                  "end)\n";
    hooks.cleanup = "memory.registerwrite(0xA001, nil)\nmemory.registerwrite(0x6000, 0x2000, nil)\nwram:close()\n";
    std::vector<std::string> watched = {"cam_x", "cam_x+1", "fs_lost", "fs_updates", "fs_updates+1", "fs_song"};
    for (int slot = 1; slot < 9; ++slot)
        for (const char* n : {"o_type+", "o_x+", "o_xh+"}) watched.push_back(n + std::to_string(slot));
    EXPECT_NE(readAll(fs::u8path(ed->gameFolder()) / "game_data.inc").find("SPAWN_BANK ="), std::string::npos)
        << "the spawn list in a bank of its own";
    const Played p = run(name, rom, {{40, "", "", "", 0, "start"}, {500, "right = true"}}, watched, hooks);
    ASSERT_TRUE(p.complete);
    const int first = p.shotFrame.at("start");
    for (int f = first; f < static_cast<int>(p.frames.size()); ++f) {
        const Frame& fr = p.frames[static_cast<size_t>(f)];
        ASSERT_EQ(fr.ram.at("health"), p.frames[static_cast<size_t>(first)].ram.at("health")) << "frame " << f << ": the player was hurt";
        ASSERT_EQ(fr.ram.at("lives"), p.frames[static_cast<size_t>(first)].ram.at("lives")) << "frame " << f;
    }
    // The objects that came into play are the project's, at their places across the world.
    const nes::DocState& doc = ed->doc.state;
    const int postType = 4, coinType = 2;  // Game Objects (addObjects)
    ASSERT_EQ(doc.gameObjects[static_cast<size_t>(postType)].name, "Post");
    ASSERT_EQ(doc.gameObjects[static_cast<size_t>(coinType)].name, "Coin");
    int livePosts = 0, liveCoins = 0;
    for (int f = first; f < static_cast<int>(p.frames.size()); ++f)
        for (int slot = 1; slot < 9; ++slot) {
            const Frame& fr = p.frames[static_cast<size_t>(f)];
            const std::string k = std::to_string(slot);
            const int type = fr.ram.at("o_type+" + k), x = fr.ram.at("o_x+" + k) + 256 * fr.ram.at("o_xh+" + k);
            if (type == coinType) {
                ++liveCoins;
                EXPECT_TRUE(x % 256 == coins[0][0] || x % 256 == coins[1][0]) << "frame " << f << ": a Coin at x " << x;
            }
            if (type == postType) {
                ++livePosts;
                EXPECT_TRUE(x % 256 == posts[0][0] || x % 256 == posts[1][0]) << "frame " << f << ": a Post at x " << x;
            }
            EXPECT_TRUE(type == 255 || type == postType || type == coinType) << "frame " << f << ": object type " << type;
        }
    EXPECT_GT(liveCoins, 100) << "the Coins of the screens walked through";
    EXPECT_GT(livePosts, 100) << "the Posts of the screens walked through";
    const auto word = [](const Frame& f, const std::string& n) { return f.ram.at(n) + 256 * f.ram.at(n + "+1"); };
    std::set<int> heard;
    for (const auto& [f, reg, value] : p.apu)
        if (reg == 0x4002 && value == 0xAB) heard.insert(f);
    expectSongEveryFrame(p, first, 0);
    long worst = 0;
    for (int f = first; f < static_cast<int>(p.frames.size()); ++f) {
        EXPECT_EQ(heard.count(f), 1u) << "frame " << f << ": no song heard";
        worst = std::max(worst, p.frames[static_cast<size_t>(f)].endCycles);
    }
    EXPECT_GT(word(p.frames.back(), "cam_x"), 2 * 256) << "the camera followed the walk";
    EXPECT_LT(worst, 29781 - 250);
    std::cout << name << ": the main loop ends at most " << worst << " cycles after the NMI\n";
    std::ifstream log(side);
    std::string kind;
    long enabledAt = -1, firstWrite = -1;
    for (long v = 0, cycles = 0; log >> kind >> v >> cycles;) {
        if (kind == "a001" && v == 0x80 && enabledAt < 0) enabledAt = cycles;
        if (kind == "wram") firstWrite = cycles;
    }
    ASSERT_GE(firstWrite, 0) << "the game never wrote the cartridge's RAM";
    ASSERT_GE(enabledAt, 0) << "the cartridge's RAM never turned on ($A001 = $80)";
    EXPECT_LT(enabledAt, firstWrite) << "the cartridge's RAM written before it was turned on";
}

// About 20 HUD sprites on one line: HUD row 0 with its numbers (all digits shown, zeros) and its
// meter. Each one takes its turn out as the crowd does, starting each frame where the last
// frame's shown sprites ended: standing and walking, none is hidden for more than 3 frames
// running, and each one shows on about its share of the frames.
TEST_F(GameSmoothTest, HudSpritesOnOneLineTakeFairTurns) {
    fixtures::GameInput in = stackedWorld(1);
    for (nes::HudElem& e : in.doc.huds[0].parts) {
        e.zeros = true;  // every digit a sprite
        if (e.name == "Lives") e.digits = 2;
    }
    in.doc.huds[0].parts.push_back(testhud::number(23, 0, "High score", 4, true));
    fixtures::syncLive(in);
    const std::string rom = build("hud_turns", in, "platformer", 0);
    ASSERT_FALSE(rom.empty());
    const std::string gameData = readAll(fs::u8path(ed->gameFolder()) / "game_data.s");
    const std::vector<int> xs = dataTable(gameData, "hud_spr_x"), ys = dataTable(gameData, "hud_spr_y");
    ASSERT_EQ(xs.size(), ys.size());
    // The HUD's cells on row 0: every number's digits and the meter's cells, each a sprite.
    int cells = 0;
    for (const nes::HudElem& e : ed->doc.state.huds[0].parts)
        if (e.y == 0 && (e.kind == 2 || e.kind == 3)) cells += e.kind == 2 ? e.digits : e.w;
    int onRow0 = 0;
    for (int y : ys) onRow0 += y == 0;
    EXPECT_EQ(onRow0, cells);
    ASSERT_GE(cells, 18);
    const Played p = run("hud_turns", rom, {{300, ""}, {200, "right = true"}, {100, ""}});
    ASSERT_TRUE(p.complete);
    const int from = 60;  // play shows
    std::vector<int> hidden(xs.size(), 0), longest(xs.size(), 0), shown(xs.size(), 0);
    for (size_t f = from; f < p.frames.size(); ++f) {
        if (p.frames[f].lag) continue;
        for (size_t i = 0; i < xs.size(); ++i) {
            if (ys[i] != 0) continue;
            if (spriteShownAt(p.frames[f], xs[i], ys[i] + 1)) {
                ++shown[i];
                hidden[i] = 0;
            } else {
                longest[i] = std::max(longest[i], ++hidden[i]);
            }
        }
    }
    // Line 8, the busiest: row 0's sprites (lines 1-8) and any of row 1's share it; each one's
    // share of the frames is 8 of them.
    int busy = 0;
    for (int y : ys) busy += y + 1 <= 8 && 8 <= y + 8;
    int frames = 0;
    for (size_t f = from; f < p.frames.size(); ++f) frames += !p.frames[f].lag;
    for (size_t i = 0; i < xs.size(); ++i) {
        if (ys[i] != 0) continue;
        EXPECT_LE(longest[i], 3) << "HUD sprite " << i << " at x " << xs[i] << ": hidden " << longest[i] << " frames running";
        EXPECT_GE(shown[i] * busy, frames * 8 * 9 / 10) << "HUD sprite " << i << " shown on " << shown[i] << " of " << frames;
    }
}

}  // namespace
