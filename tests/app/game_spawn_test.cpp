// Objects coming into play and a life's end, played for real (the editor's build, ca65 / ld65,
// fceux): a level's objects spawn ahead of the view and slide in from its edges both ways, and
// slots held by objects out of view behind the camera go to the entries coming in; in busy worlds
// (a smooth up / down one too) an object never pops in inside the view; a lost life
// shows (its sound at once, the player's Die action or a blink) before the restart. Every
// expected place comes from the project: the spawn entries, the sprites' pieces, the camera.
#include "tests/app/game_crowd.h"
#include "tests/app/game_run_fixture.h"

namespace fs = std::filesystem;
using namespace gamerun;

namespace {

class GameSpawnTest : public GameRunFixture {};

constexpr int kCoinType = 2, kPostType = 4, kCrateType = 7;  // Game Objects (addObjects, + the Crate)

// A piece of an object's frame as the game draws it: x from the origin (mirrored when the
// object's cell says so), y from the origin, its tile.
struct Piece {
    int dx, dy, tile;
};

// The pieces of the first frame of Game Object `object`'s first action, facing `face`.
std::vector<Piece> piecesOf(const nes::DocState& d, int object, int face) {
    const nes::ObjectAction& a = d.gameObjects[static_cast<size_t>(object)].actions[0];
    const nes::ObjectDir& cell = a.dirs[static_cast<size_t>(std::min<int>(face, static_cast<int>(a.dirs.size()) - 1))];
    const nes::MetaBuild b = nes::buildMetasprites(d.sprites, d.spriteHw);
    std::vector<Piece> out;
    for (size_t k = 0; k < d.sprites.size() && k < b.sprites.size(); ++k)
        if (d.sprites[k].name == cell.sprite)
            for (const nes::MetaEntry& e : b.sprites[k].frames[0]) out.push_back({cell.mirrored ? -e.x - 8 : e.x, e.y, e.tile});
    return out;
}

// Slot k's object as the log shows it.
struct Live {
    bool live = false;
    int type = 0, entry = 0, x = 0, y = 0, face = 0;
    bool same(const Live& o) const { return live && o.live && type == o.type && entry == o.entry; }
};

Live slotOf(const Frame& f, int k) {
    const std::string n = "+" + std::to_string(k);
    Live s;
    s.type = f.ram.at("o_type" + n);
    s.live = s.type != 255;
    s.entry = f.ram.at("o_spawn" + n);
    s.x = f.ram.at("o_x" + n) + 256 * f.ram.at("o_xh" + n);
    s.y = f.ram.at("o_y" + n);
    s.face = f.ram.at("o_face" + n);
    return s;
}

int cameraOf(const Frame& f) { return f.ram.at("cam_x") + 256 * f.ram.at("cam_x+1"); }

// How many slots hold each placed entry in a frame (read with o_spawn+k and o_spawn_hi+k).
std::vector<int> liveEntries(const Frame& f, size_t entries) {
    std::vector<int> live(entries, 0);
    for (int k = 1; k < 9; ++k) {
        const std::string n = "+" + std::to_string(k);
        if (f.ram.at("o_type" + n) == 255) continue;
        const int entry = f.ram.at("o_spawn" + n) + 256 * f.ram.at("o_spawn_hi" + n);
        if (entry >= 0 && entry < static_cast<int>(entries)) ++live[static_cast<size_t>(entry)];
        else ADD_FAILURE() << "slot " << k << " holds entry " << entry << ", which was never placed";
    }
    return live;
}

// A level of 5 screens walked right to its end and back. In the air over the player's way: a
// Post (an Enemy) at x 96, Coins every 56 pixels from x 130, one at x 600, and 24 pixels wide
// Crates (Enemies) at x 450 and 900; on the floor a Coin at x 200 the player collects. The view
// (and the band ahead of it) never holds more than 8 of them, but a screen behind the camera
// does: the slots must come from objects out of view. Checked, both ways: every object shows
// first at the view's edge, spawned before (wholly out of view the frame before) and drawn
// where its level x and the camera put it; the Coin at x 600 comes in at the right edge; every
// slot an object gives up it gives up out of view, some of them less than a screen behind (the
// camera doesn't wait to leave them a screen behind); the Post, given up, comes back as the
// camera returns; the collected Coin never does. No frame lags.
TEST_F(GameSpawnTest, ObjectsSlideInFromTheEdgesAndSlotsGoToThoseComingIn) {
    constexpr int kScreens = 5;
    fixtures::GameInput in = project(kScreens, 1, false);
    nes::DocState& d = in.doc;
    d.sprites.push_back(crowd::sprite("WideSpr", 24, 16, 1, 3));
    nes::GameObject& crate = crowd::addObjectDrawing(d, 4, "Crate", "WideSpr", "crate");  // the Post, 24 pixels wide: Map type 6
    crate.bodyX = -12, crate.bodyW = 24;
    ASSERT_EQ(static_cast<int>(d.gameObjects.size()) - 1, kCrateType);
    std::vector<std::tuple<int, int, int>> placed = {{0, 40, kFloorRow * 8}, {3, 96, 120}, {2, 200, kFloorRow * 8},
                                                     {2, 600, 140},          {6, 450, 160}, {6, 900, 160}};
    for (int x = 130; x < kScreens * 256 - 40; x += 56) placed.emplace_back(2, x, 100);
    for (const auto& [type, x, y] : placed) fixtures::place(fixtures::mapScreen(in, x / 256), type, x % 256, y);
    fixtures::syncLive(in);
    const std::string rom = build("slide", in, "platformer", 0);
    ASSERT_FALSE(rom.empty());
    std::vector<std::string> extra = {"cam_x", "cam_x+1", "score", "score+1"};
    for (int k = 1; k < 9; ++k)
        for (const char* n : {"o_x+", "o_xh+", "o_y+", "o_spawn+", "o_face+"}) extra.push_back(n + std::to_string(k));
    const Played p = run("slide", rom,
                         {{20, ""},
                          {900, "right = true", "cam_x+1", "=", kScreens - 1},
                          {900, "left = true", "cam_x+1", "=", 0},
                          {200, "left = true", "cam_x", "=", 0},
                          {10, ""}},
                         extra);
    ASSERT_TRUE(p.complete);
    ASSERT_EQ(p.stepEnd.size(), 5u);
    const nes::DocState& doc = ed->doc.state;
    const int first = p.stepEnd[0], turn = p.stepEnd[1];
    ASSERT_EQ(cameraOf(p.frames[static_cast<size_t>(turn - 1)]), (kScreens - 1) * 256);
    ASSERT_EQ(cameraOf(p.frames.back()), 0);

    // Where an object's pieces are on the screen, and whether any of it shows.
    const auto screenX = [&](const Live& s, const Frame& f) { return s.x - cameraOf(f); };
    const auto shows = [&](const Live& s, const Frame& f) {
        for (const Piece& pc : piecesOf(doc, s.type, s.face))
            if (screenX(s, f) + pc.dx > -8 && screenX(s, f) + pc.dx < 256) return true;
        return false;
    };
    int appearances = 0, fromRight = 0, fromLeft = 0, coin600 = -1, givenUp = 0, nearBehind = 0;
    for (size_t f = static_cast<size_t>(first); f < p.frames.size(); ++f) {
        const Frame& now = p.frames[f];
        const Frame& before = p.frames[f - 1];
        EXPECT_FALSE(now.lag) << "frame " << f;
        for (int k = 1; k < 9; ++k) {
            const Live s = slotOf(now, k), was = slotOf(before, k);
            // A slot given up (not by the collected Coin): its object was wholly out of view.
            if (was.live && !was.same(s) && !(was.type == kCoinType && was.y == kFloorRow * 8)) {
                ++givenUp;
                EXPECT_FALSE(shows(was, before)) << "frame " << f << ": slot " << k << " given up in view, screen x "
                                                 << screenX(was, before);
                const int behind = f < static_cast<size_t>(turn) ? -screenX(was, before) : screenX(was, before) - 256;
                nearBehind += behind < 256;
            }
            if (!s.live || !shows(s, now)) continue;
            if (was.same(s) && shows(was, before)) continue;
            // It shows from this frame on: it was live the frame before, wholly out of view.
            ++appearances;
            (f < static_cast<size_t>(turn) ? fromRight : fromLeft) += 1;
            EXPECT_TRUE(was.same(s)) << "frame " << f << ": object " << s.type << " (entry " << s.entry
                                     << ") popped in at screen x " << screenX(s, now);
            // Drawn where its level x and the camera put it: each of its pieces on the screen.
            for (const Piece& pc : piecesOf(doc, s.type, s.face)) {
                const int x = screenX(s, now) + pc.dx;
                if (x >= 0 && x < 256)
                    EXPECT_TRUE(spriteInOam(now, x, s.y + pc.dy, pc.tile))
                        << "frame " << f << ": object " << s.type << " not at screen x " << x;
            }
            if (s.type == kCoinType && s.x == 600 && coin600 < 0) coin600 = static_cast<int>(f);
        }
    }
    EXPECT_GE(fromRight, 20);
    EXPECT_GE(fromLeft, 10);
    long worst = 0;
    for (size_t f = static_cast<size_t>(first); f < p.frames.size(); ++f) worst = std::max(worst, p.frames[f].endCycles);
    std::cout << appearances << " objects came into view, " << givenUp << " slots given up (" << nearBehind
              << " less than a screen behind); the main loop ends at most " << worst << " cycles after the NMI\n";
    // The Coin at x 600 comes in at the right edge: its piece 600 - 4 - camera within the camera's
    // step of the screen's right end.
    ASSERT_GE(coin600, 0) << "the Coin at x 600 never showed";
    EXPECT_GE(600 - 4 - cameraOf(p.frames[static_cast<size_t>(coin600)]), 256 - 8);
    EXPECT_GT(givenUp, 0);
    EXPECT_GT(nearBehind, 0) << "every slot waited for its object to be a screen behind";
    // The Post (Enemy, x 96), given up on the way right, is back at the end; the collected Coin
    // (score 50) never came back.
    bool postGone = false;
    for (size_t f = static_cast<size_t>(first); f < static_cast<size_t>(turn); ++f) {
        bool held = false;
        for (int k = 1; k < 9; ++k) held |= slotOf(p.frames[f], k).type == kPostType;
        postGone |= !held;
    }
    EXPECT_TRUE(postGone);
    const Frame& last = p.frames.back();
    EXPECT_EQ(last.ram.at("score") + 256 * last.ram.at("score+1"), 50);
    bool postBack = false;
    for (int k = 1; k < 9; ++k) postBack |= slotOf(last, k).type == kPostType && slotOf(last, k).x == 96;
    EXPECT_TRUE(postBack);
    EXPECT_TRUE(spriteOf(last, tilesOf(doc, "SlimeSpr")).shown);
    int collected = -1;
    for (size_t f = static_cast<size_t>(first); f < p.frames.size(); ++f) {
        const Frame& fr = p.frames[f];
        if (collected < 0 && fr.ram.at("score") == 50) collected = static_cast<int>(f);
        if (collected < 0) continue;
        for (int k = 1; k < 9; ++k) {
            const Live s = slotOf(fr, k);
            EXPECT_FALSE(s.live && s.type == kCoinType && s.x == 200 && s.y == kFloorRow * 8) << "the collected coin came back, frame " << f;
        }
    }
    EXPECT_GE(collected, 0);
}

// A life lost on the hazard tiles the player walks into: the die sound at once (the first APU
// write of its effect in the frame of the death, its tone from the next vertical blank), then for
// 60 frames the player where it died, in its Die action (which animates) or, without one,
// blinking (4 frames off in 8), then the restart at the level's start with a life less. A table
// of three projects: the Hero with a Die action and without, and the top-down Hero (without).
// With the Die action the Hero loses all three lives, each time just after a Post's hit (its
// blink going): on the hazard tiles, falling into a hole at the floor's left end, and jumping
// into a Spike (a Post that takes all its health) over its start; the Die action shows whole
// through each moment. Four still objects two sprites wide stand on the floor to the right, on
// the Hero's lines: with the Hero's, more sprites than a line shows. The Hero's sprites show on
// every frame (but the blink's off frames), and sprite 0's pixel is right of the screen's left
// 8 pixels, which a game may hide.
TEST_F(GameSpawnTest, ALostLifeShowsBeforeTheRestart) {
    const struct {
        bool withDie, topdown;
    } cases[] = {{true, false}, {false, false}, {false, true}};
    for (const auto& [withDie, topdown] : cases) {
        SCOPED_TRACE(std::string(withDie ? "a Die action" : "no Die action") + (topdown ? ", top-down" : ""));
        fixtures::GameInput in = project(1, 1, topdown);
        nes::DocState& d = in.doc;
        nes::Nametable& screen = fixtures::mapScreen(in, 0);
        for (int c = 12; c < 14; ++c)
            for (int r = kFloorRow - 4; r < kFloorRow; ++r) screen.tiles[r * 32 + c] = kHazard;
        fixtures::place(screen, 0, 40, kFloorRow * 8);
        if (withDie) {
            nes::Sprite die = sprite("DieSpr", 16, 2, 2);
            for (nes::SpriteFrame& fr : die.frames)  // stripes down: tiles no other sprite has, flipped or not
                for (size_t i = 0; i < fr.pixels[0].size(); ++i)
                    if (fr.pixels[0][i] == 2) fr.pixels[0][i] = static_cast<uint8_t>(1 + i % 2);
            d.sprites.push_back(die);
            nes::ObjectAction act = action("Die", 0, 0x04, 0);
            act.dirs = {{"DieSpr", 0}, {"DieSpr", 1}};
            d.gameObjects[0].actions.push_back(act);
            d.sprites.push_back(crowd::sprite("WideSpr", 16, 16, 1, 3));
            crowd::addObjectDrawing(d, kPostType, "Spike", "SlimeSpr", "spike").damage = 255;  // Map type 6
            nes::GameObject& still = crowd::addObjectDrawing(d, kPostType, "Still", "WideSpr", "still");  // Map type 7
            still.kind = 5;  // Other: touches do nothing
            still.bodyX = -8, still.bodyW = 16;
            for (int c = 0; c < 2; ++c) screen.tiles[kFloorRow * 32 + c] = 0;
            const int placed[][3] = {{3, 80, kFloorRow * 8}, {3, 16, kFloorRow * 8}, {6, 40, kFloorRow * 8 - 32},
                                     {7, 150, kFloorRow * 8}, {7, 176, kFloorRow * 8}, {7, 202, kFloorRow * 8},
                                     {7, 228, kFloorRow * 8}};
            for (const auto& o : placed) fixtures::place(screen, o[0], o[1], o[2]);
            nes::HudElem edge = testhud::part(4, 0, 1);  // a solid tile at the HUD's bottom left
            edge.tile = kSolid;
            d.huds[0].parts.push_back(edge);
        }
        fixtures::syncLive(in);
        const std::string name = withDie ? "die" : topdown ? "blink_topdown" : "blink";
        const std::string rom = build(name, in, topdown ? "topdown" : "platformer", 0);
        ASSERT_FALSE(rom.empty());
        std::vector<Step> steps = {{20, ""}, {400, "right = true", "lives", "<", 3}, {60, ""}};
        if (withDie) {
            steps.push_back({400, "left = true", "lives", "<", 2});
            steps.push_back({60, ""});
            steps.push_back({200, "A = true", "lives", "!=", 1});  // (after the last, a new game)
        }
        const Played p = run(name, rom, steps, {"cam_x", "cam_x+1", "blink"});
        ASSERT_TRUE(p.complete);
        ASSERT_EQ(p.stepEnd.size(), steps.size());
        const nes::DocState& doc = ed->doc.state;
        // The deaths: the frames the die event comes, the first the game is at a lost life.
        std::vector<int> deaths;
        for (const auto& [at, id] : p.events)
            if (id == 4) deaths.push_back(at);
        ASSERT_EQ(deaths.size(), withDie ? 3u : 1u) << "die sounds";
        const int death = deaths[0];
        ASSERT_LT(deaths.back() + 60, static_cast<int>(p.frames.size()));
        // The sound: its effect's first APU write in the frame of the death, and its tone (the
        // die's duty, full volume) from the next vertical blank on, every frame of the show: the
        // effect's steps come from the NMI, which the restart's screen building would hold off.
        int firstWrite = -1;
        std::set<int> tone;
        for (const auto& [f, reg, value] : p.apu) {
            if (f < death) continue;
            if (firstWrite < 0) firstWrite = f;
            if (reg == 0x4000 && (value & 0xC0) == 0x80 && (value & 0x0F) == 15) tone.insert(f);
        }
        EXPECT_EQ(firstWrite, death);
        ASSERT_FALSE(tone.empty());
        EXPECT_EQ(*tone.begin(), death + 1) << "the die sound's tone starts " << *tone.begin() - death << " frames after the death";
        for (int f = death + 1; f <= death + 30; ++f) EXPECT_TRUE(tone.count(f)) << "no die tone in frame " << f - death;
        const std::vector<int> shown = tilesOf(doc, withDie ? "DieSpr" : "HeroSpr");
        std::vector<int> firstOnly;  // the tiles of the Die sprite's first frame its second lacks
        for (const int t : tilesOf(doc, "DieSpr", 0)) {
            const std::vector<int> second = tilesOf(doc, "DieSpr", 1);
            if (std::find(second.begin(), second.end(), t) == second.end()) firstOnly.push_back(t);
        }
        // Whether every sprite of these tiles that OAM has on the screen is among the 8 its
        // lines show.
        const auto allShown = [](const Frame& fr, const std::vector<int>& tiles) {
            for (int s = 0; s < 64; ++s) {
                const int* e = &fr.oam[static_cast<size_t>(s * 4)];
                if (e[0] < 239 && std::find(tiles.begin(), tiles.end(), e[1]) != tiles.end() && !spriteShownAt(fr, e[3], e[0] + 1))
                    return false;
            }
            return true;
        };
        for (size_t k = 0; k < deaths.size(); ++k) {
            const int at = deaths[k];
            SCOPED_TRACE("death " + std::to_string(k + 1));
            EXPECT_EQ(p.frames[static_cast<size_t>(at)].ram.at("game_state"), 1);
            EXPECT_EQ(p.frames[static_cast<size_t>(at - 1)].ram.at("game_state"), 0);
            const int lives = p.frames[static_cast<size_t>(at)].ram.at("lives");
            const int x = p.frames[static_cast<size_t>(at)].ram.at("o_x"), y = p.frames[static_cast<size_t>(at)].ram.at("o_y");
            if (withDie && k < 2)  // (the Spike's hit starts the blink as it ends the life)
                EXPECT_GT(p.frames[static_cast<size_t>(at - 1)].ram.at("blink"), 0) << "no Post's hit just before";
            // The restart about a second on, with a life less (after the last, the game's end and
            // a new game): the player back at its start.
            int restart = -1;
            for (size_t f = static_cast<size_t>(at); f < p.frames.size() && restart < 0; ++f)
                if (p.frames[f].ram.at("lives") != lives) restart = static_cast<int>(f);
            ASSERT_GE(restart, 0);
            EXPECT_GE(restart - at, 59);
            EXPECT_LE(restart - at, 62);
            if (lives > 1) {
                const Frame& back = p.frames[static_cast<size_t>(p.stepEnd[2 * k + 2] - 1)];
                EXPECT_EQ(back.ram.at("o_x"), 40);
                EXPECT_EQ(back.ram.at("o_y"), kFloorRow * 8);
            }
            // Meanwhile the player stays where it died, drawn there or blinking.
            int on = 0, frameChanges = 0, lastTiles = -1;
            for (int f = at + 1; f < at + 59; ++f) {
                const Frame& fr = p.frames[static_cast<size_t>(f)];
                EXPECT_EQ(fr.ram.at("o_x"), x) << "frame " << f - at;
                EXPECT_EQ(fr.ram.at("screen_mode"), 0) << "frame " << f - at;
                EXPECT_FALSE(fr.lag) << "frame " << f - at;
                const Seen s = spriteOf(fr, shown);
                if (!s.shown) continue;
                ++on;
                EXPECT_TRUE(allShown(fr, shown)) << "frame " << f - at << ": a piece beyond the 8 sprites of a line";
                EXPECT_EQ(s.x, x - (fr.ram.at("cam_x") + 256 * fr.ram.at("cam_x+1")) - 4) << "frame " << f - at;
                EXPECT_EQ(s.y, y - 16) << "frame " << f - at;
                const int tiles = spriteOf(fr, firstOnly).shown ? 0 : 1;  // which of its frames
                frameChanges += lastTiles >= 0 && tiles != lastTiles;
                lastTiles = tiles;
            }
            if (withDie) {
                EXPECT_EQ(on, 58) << "the Die action didn't show every frame";
                EXPECT_GE(frameChanges, 8) << "the Die action didn't animate (2 frames of 6)";
            } else {
                EXPECT_GE(on, 26) << "the player didn't show while it blinked";
                EXPECT_LE(on, 32) << "the player didn't blink";
            }
        }
        // Every frame of play after one (its work ended, the player not in a blink's off frame;
        // not a restart's first, whose page is the moment's): the Hero's sprites all among the 8
        // its lines show, and sprite 0 (the HUD's split) right of the left 8 pixels.
        const std::vector<int> hero = tilesOf(doc, "HeroSpr");
        const auto playing = [](const Frame& at) {
            return at.endCycles >= 0 && at.ram.at("screen_mode") == 0 && at.ram.at("game_state") == 0;
        };
        int played = 0, heroCut = 0, spr0Left = 0;
        for (size_t f = static_cast<size_t>(p.stepEnd[0]); f < p.frames.size(); ++f) {
            const Frame& fr = p.frames[f];
            if (!playing(fr) || !playing(p.frames[f - 1])) continue;
            spr0Left += !topdown && fr.oam[3] < 8;  // (the top-down world's HUD isn't split off)
            if (fr.ram.at("blink") & 4) continue;
            ++played;
            heroCut += !spriteOf(fr, hero).shown || !allShown(fr, hero);
        }
        EXPECT_GT(played, 50);
        EXPECT_EQ(heroCut, 0) << "frames where the Hero's sprites didn't all show, of " << played;
        EXPECT_EQ(spr0Left, 0) << "frames with sprite 0 in the left 8 pixels";
    }
}

// A placed Coin: its place in the level (smooth up / down: in the world) and its spawn entry's
// number, as the build numbers them: the placements (the player's left out) sorted by x, those of
// a Map row in screen order before the next row's.
struct Placed {
    int x, y, entry;
};

std::vector<Placed> numbered(std::vector<std::pair<int, int>> places) {
    std::stable_sort(places.begin(), places.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Placed> out;
    for (size_t k = 0; k < places.size(); ++k) out.push_back({places[k].first, places[k].second, static_cast<int>(k)});
    return out;
}

// Levels walked both ways and fallen through, every object a Coin that stays at its place (its
// spin starts anew every 200 frames: a state with a rule, as most objects' are): a plain NROM
// level of 5 screens walked from its right end (the player's start) to its left end and back,
// collecting a Coin on the floor on the way left; and a smooth up / down world of 8x3 screens
// walked east and back west, then fallen through holes at its west end two rows down, past Coins
// at several heights, the camera falling 8 lines a frame (its fastest). Never more than 8 Coins
// in the spawn band, so a slot is always free. Checked every frame of play: every Coin whose place
// is well inside the view (24 pixels or more from its edges) is live (but the one collected),
// each live Coin is at the place of its entry's number, no place has two, and the collected Coin
// never comes back.
TEST_F(GameSpawnTest, ObjectsComeBackAtTheirPlacesWhicheverWayTheViewGoes) {
    struct Case {
        const char* name;
        bool smooth;
        int width, height;
    };
    for (const Case& c : {Case{"walk_left", false, 5, 1}, Case{"smooth_back_and_down", true, 8, 3}}) {
        SCOPED_TRACE(c.name);
        fixtures::GameInput in = project(c.width, c.height, false);
        in.doc.gameObjects[kCoinType].actions[0].transitions = {{kTimer, 200, 0}};  // a rule, as most objects have
        std::vector<std::pair<int, int>> coins;  // world x, y
        const auto coin = [&](int x, int y) {
            coins.emplace_back(x, y);
            fixtures::place(fixtures::mapScreen(in, (y / 240) * c.width + x / 256), 2, x % 256, y % 240);
        };
        int collectedX = -1, collectedY = -1;
        std::vector<Step> steps = {{20, ""}};
        if (!c.smooth) {
            fixtures::place(fixtures::mapScreen(in, 4), 0, 256 - 40, kFloorRow * 8);  // the start: the right end
            for (int x = 30; x < c.width * 256 - 20; x += 56) coin(x, 100);
            collectedX = 700, collectedY = kFloorRow * 8;
            coin(collectedX, collectedY);
            steps.push_back({1000, "left = true", "cam_x+1", "=", 0});
            steps.push_back({200, "left = true", "cam_x", "=", 0});
            steps.push_back({1000, "right = true", "cam_x+1", "=", c.width - 1});
            steps.push_back({30, ""});
        } else {
            for (int k = 1; k < c.width * c.height; ++k) {  // one design (NROM has room for few)
                std::copy(std::begin(fixtures::mapScreen(in, 0).tiles), std::end(fixtures::mapScreen(in, 0).tiles),
                          std::begin(fixtures::mapScreen(in, k).tiles));
                std::copy(std::begin(fixtures::mapScreen(in, 0).attributes), std::end(fixtures::mapScreen(in, 0).attributes),
                          std::begin(fixtures::mapScreen(in, k).attributes));
            }
            for (int row = 0; row < 2; ++row)  // the holes down to the bottom row
                for (int col = 0; col < 6; ++col) fixtures::mapScreen(in, row * c.width).tiles[kFloorRow * 32 + col] = 0;
            fixtures::place(fixtures::mapScreen(in, 0), 0, 200, kFloorRow * 8);
            for (int x = 80; x < c.width * 256 - 40; x += 64) coin(x, 160);
            for (int y = 270; y < 3 * 240 - 40; y += 45) coin(100 + (y * 7) % 160, y);
            steps.push_back({1200, "right = true", "cam_x+1", "=", 5});
            steps.push_back({1200, "left = true", "cam_x+1", "=", 0});
            steps.push_back({300, "left = true"});
            steps.push_back({60, ""});
            in.doc.templateOptions["platformer"]["SCROLL_VERTICAL"] = 2;
            in.doc.templateOptions["platformer"]["SMOOTH_HUD"] = 0;
            for (nes::ObjectAction& a : in.doc.gameObjects[0].actions) a.maxFall = 8.0f;  // the camera's fastest fall
        }
        fixtures::syncLive(in);
        const std::vector<Placed> placed = numbered(coins);
        const std::string rom = build(c.name, in, "platformer", 0);
        ASSERT_FALSE(rom.empty());
        std::vector<std::string> extra = {"cam_x", "cam_x+1", "score", "score+1"};
        if (c.smooth) extra.insert(extra.end(), {"cam_y", "cam_y+1", "cam_fine"});
        for (int k = 1; k < 9; ++k)
            for (const char* n : {"o_x+", "o_xh+", "o_y+", "o_yh+", "o_spawn+", "o_spawn_hi+"})
                if (c.smooth || std::string(n) != "o_yh+") extra.push_back(n + std::to_string(k));
        const Played p = run(c.name, rom, steps, extra);
        ASSERT_TRUE(p.complete);
        ASSERT_EQ(p.stepEnd.size(), steps.size());
        const auto camY = [&](const Frame& f) { return c.smooth ? f.ram.at("cam_y") + 256 * f.ram.at("cam_y+1") : 0; };
        // The walks went where they should: to the far end and back, and (smooth) down a row.
        if (c.smooth) {
            EXPECT_GE(cameraOf(p.frames[static_cast<size_t>(p.stepEnd[1] - 1)]), 5 * 256);
            EXPECT_EQ(camY(p.frames.back()), 2 * 240);
        } else {
            EXPECT_EQ(cameraOf(p.frames[static_cast<size_t>(p.stepEnd[2] - 1)]), 0);
        }
        int fastest = 0;  // the camera's fastest fall in a frame
        for (size_t f = static_cast<size_t>(p.stepEnd[0]); c.smooth && f < p.frames.size(); ++f) fastest = std::max(fastest, camY(p.frames[f]) - camY(p.frames[f - 1]));
        if (c.smooth) EXPECT_EQ(fastest, 8);
        int collectedAt = -1, checks = 0, missing = 0, wrong = 0;
        std::set<int> shown, inView;
        for (size_t f = static_cast<size_t>(p.stepEnd[0]); f < p.frames.size(); ++f) {
            const Frame& fr = p.frames[f];
            if (collectedAt < 0 && fr.ram.at("score") + 256 * fr.ram.at("score+1") > 0) collectedAt = static_cast<int>(f);
            std::map<int, int> liveAt;  // entry -> slots holding it
            std::set<std::pair<int, int>> places;
            for (int k = 1; k < 9; ++k) {
                const std::string n = "+" + std::to_string(k);
                if (fr.ram.at("o_type" + n) != kCoinType) continue;
                const int entry = fr.ram.at("o_spawn" + n) + 256 * fr.ram.at("o_spawn_hi" + n);
                const int x = fr.ram.at("o_x" + n) + 256 * fr.ram.at("o_xh" + n);
                const int y = c.smooth ? static_cast<int8_t>(fr.ram.at("o_yh" + n)) * 256 + fr.ram.at("o_y" + n) + camY(fr) - fr.ram.at("cam_fine")
                                       : fr.ram.at("o_y" + n);
                ++liveAt[entry];
                EXPECT_TRUE(places.insert({x, y}).second) << "frame " << f << ": two Coins at (" << x << ", " << y << ")";
                const bool right = entry < static_cast<int>(placed.size()) && placed[static_cast<size_t>(entry)].x == x &&
                                   placed[static_cast<size_t>(entry)].y == y;
                wrong += !right;
                EXPECT_TRUE(right) << "frame " << f << ": slot " << k << " holds entry " << entry << " at (" << x << ", " << y << ")";
                if (collectedAt >= 0 && x == collectedX && y == collectedY)
                    ADD_FAILURE() << "frame " << f << ": the collected Coin is back";
            }
            for (const Placed& e : placed) {
                const int sx = e.x - cameraOf(fr), sy = e.y - camY(fr);
                if (sx < 24 || sx >= 256 - 24 || sy < 24 || sy >= 240 - 24) continue;
                if (e.x == collectedX && e.y == collectedY && collectedAt >= 0) continue;
                ++checks;
                inView.insert(e.entry);
                if (liveAt.count(e.entry)) {
                    shown.insert(e.entry);
                } else if (++missing <= 10) {
                    ADD_FAILURE() << "frame " << f << ": the Coin at (" << e.x << ", " << e.y << "), entry " << e.entry
                                  << ", is in view and not shown";
                }
            }
        }
        std::cout << c.name << ": " << placed.size() << " Coins, " << shown.size() << " shown, " << checks << " checks, "
                  << missing << " missing, " << wrong << " wrong\n";
        EXPECT_EQ(missing, 0);
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(shown, inView);
        EXPECT_GE(inView.size(), c.smooth ? 25u : 20u);
        if (!c.smooth) EXPECT_GE(collectedAt, 0) << "the Coin on the floor was never collected";
    }
}

// A dense level walked end to end at 4 pixels a frame: two Keepers (Posts that stay when
// off-screen, so they keep their slots) at its start, then 8 screens of Posts standing in the air
// 30 to 84 pixels apart, so the spawn band (the view and less than 26 pixels either side: the
// sprites' reach and a frame's move) never holds more than 6 of their places, but the 6 other
// slots are always taken, by Posts less than a screen behind the camera among them: each Post
// coming in must take the slot of one out of view behind, within the few frames its place takes
// to cross the band's edge. Every Post whose place is well inside the view (24 pixels or more
// from its edges) is live, at its place, on every frame of the walk, the last screen's too.
TEST_F(GameSpawnTest, ObjectsComingIntoViewTakeTheSlotsOfThoseOutOfIt) {
    constexpr int kScreens = 8, kKeeperType = 7;
    constexpr int kGaps[] = {36, 80, 44, 72, 30, 84, 48, 64};  // any 6 running: more than the band's width
    fixtures::GameInput in = project(kScreens, 1, false);
    in.doc.gameObjects[0].actions[0].speed = 4.0f;
    crowd::addObjectDrawing(in.doc, kPostType, "Keeper", "SlimeSpr", "keeper").flags |= 0x08;  // Map type 6
    ASSERT_EQ(static_cast<int>(in.doc.gameObjects.size()) - 1, kKeeperType);
    fixtures::place(fixtures::mapScreen(in, 0), 0, 40, kFloorRow * 8);
    for (const int x : {20, 50}) fixtures::place(fixtures::mapScreen(in, 0), 6, x, 60);
    std::vector<std::pair<int, int>> posts = {{20, 60}, {50, 60}};  // (numbered with the Posts)
    for (int x = 70, k = 0; x < kScreens * 256 - 40; x += kGaps[k++ % 8]) {
        posts.emplace_back(x, 80);
        fixtures::place(fixtures::mapScreen(in, x / 256), 3, x % 256, 80);
    }
    fixtures::syncLive(in);
    const std::vector<Placed> placed = numbered(posts);
    const std::string rom = build("dense", in, "platformer", 0);
    ASSERT_FALSE(rom.empty());
    std::vector<std::string> extra = {"cam_x", "cam_x+1"};
    for (int k = 1; k < 9; ++k)
        for (const char* n : {"o_x+", "o_xh+", "o_y+", "o_spawn+", "o_spawn_hi+", "o_face+"}) extra.push_back(n + std::to_string(k));
    const Played p = run("dense", rom, {{20, ""}, {1200, "right = true", "cam_x+1", "=", kScreens - 1}, {30, ""}}, extra);
    ASSERT_TRUE(p.complete);
    ASSERT_EQ(cameraOf(p.frames.back()), (kScreens - 1) * 256);
    int missing = 0, behind = 0;
    std::set<int> inView, shown;
    for (size_t f = static_cast<size_t>(p.stepEnd[0]); f < p.frames.size(); ++f) {
        const Frame& fr = p.frames[f];
        std::set<int> live;
        int busy = 0;
        for (int k = 1; k < 9; ++k) {
            const Live s = slotOf(fr, k);
            if (!s.live) continue;
            ++busy;
            const int entry = s.entry + 256 * fr.ram.at("o_spawn_hi+" + std::to_string(k));
            live.insert(entry);
            behind += s.type == kPostType && s.x < cameraOf(fr) - 64;
            ASSERT_LT(entry, static_cast<int>(placed.size()));
            EXPECT_EQ(placed[static_cast<size_t>(entry)].x, s.x) << "frame " << f << ": slot " << k << ", entry " << entry;
        }
        for (const Placed& e : placed) {
            const int sx = e.x - cameraOf(fr);
            if (sx < 24 || sx >= 256 - 24 || e.y != 80) continue;  // (the Keepers stay live)
            inView.insert(e.entry);
            if (live.count(e.entry)) shown.insert(e.entry);
            else if (++missing <= 10)
                ADD_FAILURE() << "frame " << f << ": the Post at x " << e.x << " (entry " << e.entry << ") is in view and not shown, "
                              << busy << " slots busy";
        }
    }
    std::cout << placed.size() - 2 << " Posts, " << inView.size() << " came into view, " << shown.size() << " shown; " << behind
              << " slot-frames held behind the band\n";
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(shown, inView);
    EXPECT_EQ(inView.size(), placed.size() - 2);
    EXPECT_GT(behind, 0) << "no slot was ever held behind the camera: the level doesn't test taking one";
}

// A smooth up / down world of 2x2 screens: the player on row 0's floor, the camera held with it
// in the middle of the view (the player's y - 120); eight Posts (Enemies standing in the air) just
// under the view, wholly out of it (their sprites' highest piece under its last line) but inside
// the spawn band, so they take every slot at the start, frozen; a Coin on the floor right of the
// view. The player walks right: the Coin comes into view and must show within a few frames
// though the Posts hold every slot (one of them, out of view, gives its place); the player
// collects it, walks on over a hole in the floor and falls to row 1, the camera following down
// (to the world's bottom)
// over the Posts, which must all be live, at their places, while their places are well inside
// the view (the one that gave its place comes back as its place comes in).
TEST_F(GameSpawnTest, ObjectsFrozenOutOfViewGiveTheirSlotsToOnesComingIntoIt) {
    constexpr int kWidth = 2, kPlayerX = 40, kCoinX = 300, kHoleCol = 44;  // the hole: columns 44-47 (x 352-383)
    fixtures::GameInput in = project(kWidth, 2, false);
    for (int k = 1; k < kWidth * 2; ++k) {  // one design, the hole's screen another
        std::copy(std::begin(fixtures::mapScreen(in, 0).tiles), std::end(fixtures::mapScreen(in, 0).tiles),
                  std::begin(fixtures::mapScreen(in, k).tiles));
        std::copy(std::begin(fixtures::mapScreen(in, 0).attributes), std::end(fixtures::mapScreen(in, 0).attributes),
                  std::begin(fixtures::mapScreen(in, k).attributes));
    }
    for (int col = kHoleCol; col < kHoleCol + 4; ++col) fixtures::mapScreen(in, col / 32).tiles[kFloorRow * 32 + col % 32] = 0;
    in.doc.templateOptions["platformer"]["SCROLL_VERTICAL"] = 2;
    in.doc.templateOptions["platformer"]["SMOOTH_HUD"] = 0;
    // The sprites' highest reach over an origin (the engine's band and view are built from it).
    const nes::MetaBuild built = nes::buildMetasprites(in.doc.sprites, in.doc.spriteHw);
    int reachUp = 0;
    for (const nes::BuiltSprite& sp : built.sprites)
        for (const auto& frame : sp.frames)
            for (const nes::MetaEntry& e : frame) reachUp = std::max(reachUp, -e.y);
    const int playerY = kFloorRow * 8, camY = playerY - 120;
    // The Posts 2 lines into the band's last 8 under the view, where even the highest piece is out of it.
    const int postY = camY + 240 + reachUp + 2;
    fixtures::place(fixtures::mapScreen(in, 0), 0, kPlayerX, playerY);
    std::vector<std::pair<int, int>> places;
    for (int k = 0; k < 8; ++k) {
        // In the band across from the start (the view and more), and well inside the view after the fall (the
        // camera keeps the player's x at most 136 right of its left edge: at most 352 - 136 = 216 + a step)
        const int x = 250 + 2 * k;
        places.emplace_back(x, postY);
        fixtures::place(fixtures::mapScreen(in, kWidth + x / 256), 3, x % 256, postY - 240);
    }
    places.emplace_back(kCoinX, playerY);
    fixtures::place(fixtures::mapScreen(in, kCoinX / 256), 2, kCoinX % 256, playerY);
    fixtures::syncLive(in);
    const std::vector<Placed> placed = numbered(places);
    const std::string rom = build("frozen_posts", in, "platformer", 0);
    ASSERT_FALSE(rom.empty());
    std::vector<std::string> extra = {"cam_x", "cam_x+1", "cam_y", "cam_y+1", "cam_fine", "score", "score+1"};
    for (int k = 1; k < 9; ++k)
        for (const char* n : {"o_x+", "o_xh+", "o_y+", "o_yh+", "o_spawn+", "o_spawn_hi+", "o_face+"}) extra.push_back(n + std::to_string(k));
    // Right until the player is over the hole's 4th pixel (x 356), then no button: it falls.
    const std::vector<Step> steps = {{20, ""}, {900, "right = true", "o_xh", "=", 1}, {200, "right = true", "o_x", ">", kHoleCol * 8 - 256 + 3}, {240, ""}};
    const Played p = run("frozen_posts", rom, steps, extra);
    ASSERT_TRUE(p.complete);
    ASSERT_EQ(p.stepEnd.size(), steps.size());
    const auto camYOf = [](const Frame& f) { return f.ram.at("cam_y") + 256 * f.ram.at("cam_y+1"); };
    // At the start every slot holds a Post, frozen under the view.
    const Frame& start = p.frames[static_cast<size_t>(p.stepEnd[0] - 1)];
    ASSERT_EQ(camYOf(start), camY);
    for (int k = 1; k < 9; ++k) EXPECT_EQ(slotOf(start, k).type, kPostType) << "slot " << k;
    int coinInView = -1, coinShown = -1, collected = -1, fell = -1, missing = 0, checks = 0;
    std::set<int> postsInView;
    for (size_t f = static_cast<size_t>(p.stepEnd[0]); f < p.frames.size(); ++f) {
        const Frame& fr = p.frames[f];
        std::set<int> live;
        for (int k = 1; k < 9; ++k) {
            const Live s = slotOf(fr, k);
            if (!s.live) continue;
            const int entry = s.entry + 256 * fr.ram.at("o_spawn_hi+" + std::to_string(k));
            const int y = static_cast<int8_t>(fr.ram.at("o_yh+" + std::to_string(k))) * 256 + s.y + camYOf(fr) - fr.ram.at("cam_fine");
            live.insert(entry);
            ASSERT_LT(entry, static_cast<int>(placed.size()));
            EXPECT_EQ(placed[static_cast<size_t>(entry)].x, s.x) << "frame " << f << ": slot " << k << ", entry " << entry;
            EXPECT_EQ(placed[static_cast<size_t>(entry)].y, y) << "frame " << f << ": slot " << k << ", entry " << entry;
        }
        if (collected < 0 && fr.ram.at("score") + 256 * fr.ram.at("score+1") > 0) collected = static_cast<int>(f);
        if (fell < 0 && camYOf(fr) > camY) fell = static_cast<int>(f);
        for (const Placed& e : placed) {
            const int sx = e.x - cameraOf(fr), sy = e.y - camYOf(fr);
            const bool well = sx >= 24 && sx < 256 - 24 && sy >= 24 && sy < 240 - 24;
            if (e.x == kCoinX) {
                if (collected >= 0) continue;
                if (coinInView < 0 && sx < 256 - 8) coinInView = static_cast<int>(f);  // its right half in view
                if (coinShown < 0 && live.count(e.entry)) coinShown = static_cast<int>(f);
                if (well && !live.count(e.entry) && ++missing <= 10)
                    ADD_FAILURE() << "frame " << f << ": the Coin is well in view and not shown";
                continue;
            }
            if (!well) continue;
            ++checks;
            postsInView.insert(e.entry);
            if (!live.count(e.entry) && ++missing <= 10)
                ADD_FAILURE() << "frame " << f << ": the Post at (" << e.x << ", " << e.y << ") is in view and not shown";
        }
    }
    std::cout << "the Coin came into view on frame " << coinInView << ", shown from " << coinShown << ", collected on " << collected
              << "; the camera fell from " << fell << ", " << checks << " checks of Posts in view\n";
    ASSERT_GE(coinInView, 0);
    EXPECT_GE(coinShown, 0) << "the Coin never showed";
    EXPECT_LE(coinShown, coinInView + 4);
    EXPECT_GE(collected, 0) << "the Coin was never collected";
    ASSERT_GE(fell, 0) << "the player never fell";
    EXPECT_GT(fell, collected);
    EXPECT_EQ(postsInView.size(), 8u) << "not every Post came well into view";
    EXPECT_GT(checks, 8 * 40) << "the Posts weren't in view long enough to tell";
    EXPECT_EQ(missing, 0);
}

// A 16-screen level with 18 Slimes patrolling a shelf on each screen but the first, walked from
// the start of its 15th screen into its last: as the camera reaches the last screen, every slot
// is held by Slimes placed before it, some of them behind the camera, out of view; the last
// screen's first Slime takes the slot of one of those and shows.
TEST_F(GameSpawnTest, TheLastScreensFirstEnemyShowsAfterACrowd) {
    constexpr int kScreens = 16, kPerScreen = 18;
    fixtures::GameInput in = project(kScreens, 1, false);
    std::vector<std::pair<int, int>> slimes;
    for (int s = 0; s < kScreens; ++s) {
        nes::Nametable& nt = fixtures::mapScreen(in, s);
        for (int c = 0; c < 32; ++c) nt.tiles[12 * 32 + c] = kSolid;
        for (int i = 0; i < kPerScreen && s > 0; ++i) {
            fixtures::place(nt, 1, 6 + i * 14, 96, i % 2 == 1);
            slimes.emplace_back(s * 256 + 6 + i * 14, 96);
        }
    }
    fixtures::place(fixtures::mapScreen(in, kScreens - 2), 0, 16, kFloorRow * 8);
    fixtures::syncLive(in);
    const std::vector<Placed> placed = numbered(slimes);
    const int firstOfLast = (kScreens - 2) * kPerScreen;  // screens 1 .. 14's before it
    ASSERT_EQ(placed[static_cast<size_t>(firstOfLast)].x, (kScreens - 1) * 256 + 6);
    const std::string rom = build("crowd_end", in, "platformer", 0);
    ASSERT_FALSE(rom.empty());
    std::vector<std::string> extra = {"cam_x", "cam_x+1"};
    for (int k = 1; k < 9; ++k)
        for (const char* n : {"o_spawn+", "o_spawn_hi+", "o_x+", "o_xh+"}) extra.push_back(n + std::to_string(k));
    const Played p = run("crowd_end", rom, {{20, ""}, {600, "right = true", "cam_x+1", "=", kScreens - 1}, {60, ""}}, extra);
    ASSERT_TRUE(p.complete);
    ASSERT_EQ(cameraOf(p.frames.back()), (kScreens - 1) * 256);
    int shownAt = -1, screenX = 0;
    for (size_t f = static_cast<size_t>(p.stepEnd[0]); f < p.frames.size() && shownAt < 0; ++f)
        for (int k = 1; k < 9; ++k) {
            const std::string n = std::to_string(k);
            const Frame& fr = p.frames[f];
            if (fr.ram.at("o_type+" + n) != 255 && fr.ram.at("o_spawn+" + n) + 256 * fr.ram.at("o_spawn_hi+" + n) == firstOfLast) {
                shownAt = static_cast<int>(f);
                screenX = fr.ram.at("o_x+" + n) + 256 * fr.ram.at("o_xh+" + n) - cameraOf(fr);
            }
        }
    EXPECT_GE(shownAt, 0) << "entry " << firstOfLast << ", the last screen's first Slime, never showed";
    EXPECT_GE(screenX, 256) << "it came into play inside the view";  // (its place, right of the view: its sprite slides in)
    std::cout << "entry " << firstOfLast << " live from frame " << shownAt << "\n";
}

// A level of 6 screens, each with 8 Slimes patrolling a shelf over the floor (every slot taken
// as the camera comes), the player on the floor at the start.
fixtures::GameInput shelfLevel() {
    fixtures::GameInput in = project(6, 1, false);
    for (int s = 0; s < 6; ++s) {
        nes::Nametable& nt = fixtures::mapScreen(in, s);
        for (int c = 0; c < 32; ++c) nt.tiles[12 * 32 + c] = kSolid;
        for (int i = 0; i < 8; ++i) fixtures::place(nt, 1, 12 + i * 30, 96, i % 2 == 1);
    }
    fixtures::place(fixtures::mapScreen(in, 0), 0, 40, kFloorRow * 8);
    fixtures::syncLive(in);
    return in;
}

// Busy worlds walked through: a smooth up / down one (16x8 screens, 2 walkers and 2 coins a
// screen, the player falling a row a screen) and a level of patrolling Slimes walked right and
// back. Every object spawned in play first shows at an edge of the view (its box from the
// project's sprites, at most a frame's slide in from it), also when every slot is taken and a
// slot changes hands; inside it only when it came late: its place was in view (its box on the
// screen) with every slot taken, on a frame of the stay in view that its spawn ended.
TEST_F(GameSpawnTest, ObjectsFirstShowAtAnEdgeOfTheView) {
    const crowd::Case busy{"smooth_busy", 4, 16, 0, 3, 2, 3.0f, 0, false, 8, 2, 0};
    std::vector<Step> busyPlan = {{30, ""}};
    for (const crowd::Stretch& s : crowd::plan(busy)) busyPlan.push_back({s.frames, s.buttons});
    struct Case {
        const char* name;
        int mapper;
        bool smooth;
        fixtures::GameInput in;
        std::vector<Step> steps;
        int atLeast;  // objects that come into view
    };
    const Case cases[] = {{"smooth_busy", 4, true, crowd::project(busy), busyPlan, 40},
                          {"slime_level", 0, false, shelfLevel(), {{30, ""}, {900, "right = true"}, {500, "left = true"}}, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string rom = build(c.name, c.in, "platformer", c.mapper);
        ASSERT_FALSE(rom.empty());
        std::vector<std::string> watched = {"cam_x", "cam_x+1"};
        if (c.smooth) watched.insert(watched.end(), {"cam_fine", "cam_y", "cam_y+1"});
        for (int k = 1; k < 9; ++k)
            for (const char* n : {"o_x+", "o_xh+", "o_y+", "o_yh+", "o_spawn+", "o_spawn_hi+"})
                if (c.smooth || std::string(n) != "o_yh+") watched.push_back(n + std::to_string(k));
        const Played p = run(c.name, rom, c.steps, watched);
        ASSERT_TRUE(p.complete);
        const nes::DocState& doc = ed->doc.state;
        // Each Game Object's box around its origin, from its sprite's size and origin.
        std::map<int, std::array<int, 4>> box;  // o_type: left, top, right, bottom from the origin
        for (size_t o = 0; o < doc.gameObjects.size(); ++o) {
            const std::string spr = doc.gameObjects[o].actions.empty() || doc.gameObjects[o].actions[0].dirs.empty()
                                        ? ""
                                        : doc.gameObjects[o].actions[0].dirs[0].sprite;
            for (const nes::Sprite& s : doc.sprites)
                if (s.name == spr) box[static_cast<int>(o)] = {-s.originX, -s.originY, s.width - s.originX, s.height - s.originY};
        }
        const int margin = 3 + 3 + 8;  // the camera's and the object's moves in a frame, and the camera's fall
        const auto camX = [](const Frame& fr) { return fr.ram.at("cam_x") + 256 * fr.ram.at("cam_x+1"); };
        const auto camY = [&](const Frame& fr) { return c.smooth ? fr.ram.at("cam_y") + 256 * fr.ram.at("cam_y+1") : 0; };
        const auto everySlotTaken = [](const Frame& fr) {
            for (int k = 1; k < 9; ++k)
                if (fr.ram.at("o_type+" + std::to_string(k)) == 255) return false;
            return true;
        };
        int spawns = 0, checked = 0, late = 0;
        std::vector<int> pending(9, 0);  // 1: a spawn in play not yet in view
        std::vector<std::array<int, 3>> spawnedAt(9);  // its frame and world place (x, y)
        for (size_t f = 1; f < p.frames.size(); ++f) {
            const Frame& now = p.frames[f];
            const Frame& before = p.frames[f - 1];
            if (now.lag) continue;
            for (int k = 1; k < 9; ++k) {
                const std::string n = std::to_string(k);
                const int type = now.ram.at("o_type+" + n);
                if (type == 255) {
                    pending[static_cast<size_t>(k)] = 0;
                    continue;
                }
                const auto entry = [&](const Frame& fr) { return fr.ram.at("o_spawn+" + n) + 256 * fr.ram.at("o_spawn_hi+" + n); };
                const bool fresh = before.ram.at("o_type+" + n) == 255 || entry(before) != entry(now);
                const int y = c.smooth ? static_cast<int8_t>(now.ram.at("o_yh+" + n)) * 256 + now.ram.at("o_y+" + n) - now.ram.at("cam_fine")
                                     : now.ram.at("o_y+" + n);
                if (fresh && f > 40 && !before.lag) {
                    pending[static_cast<size_t>(k)] = 1;
                    spawnedAt[static_cast<size_t>(k)] = {static_cast<int>(f), now.ram.at("o_x+" + n) + 256 * now.ram.at("o_xh+" + n),
                                                         y + camY(now)};
                    ++spawns;
                }
                if (!pending[static_cast<size_t>(k)] || !box.count(type)) continue;
                const int x = now.ram.at("o_x+" + n) + 256 * now.ram.at("o_xh+" + n) - camX(now);
                const auto& b = box[type];
                const auto inView = [&](int sx, int sy) { return sx + b[2] > 0 && sx + b[0] < 256 && sy + b[3] > 0 && sy + b[1] < 240; };
                if (!inView(x, y)) continue;  // not in view yet
                pending[static_cast<size_t>(k)] = 0;
                ++checked;
                const int l = x + b[0], t = y + b[1], r = x + b[2], btm = y + b[3];
                const bool atEdge = r <= margin || l >= 256 - margin || btm <= margin || t >= 240 - margin;
                if (atEdge) continue;
                // Inside the view: its place was in view before its spawn, on a frame with every slot taken.
                const auto& [at, wx, wy] = spawnedAt[static_cast<size_t>(k)];
                bool cameLate = false;
                for (int g = at - 1; g > 0 && !cameLate && inView(wx - camX(p.frames[static_cast<size_t>(g)]), wy - camY(p.frames[static_cast<size_t>(g)])); --g)
                    cameLate = everySlotTaken(p.frames[static_cast<size_t>(g)]);
                late += cameLate;
                EXPECT_TRUE(cameLate) << "frame " << f << ": slot " << k << " (entry " << entry(now) << ") first shows at (" << l << ", "
                                      << t << ") - (" << r << ", " << btm << "), inside the view, though a slot was free while its place was in view";
            }
        }
        std::cout << c.name << ": " << spawns << " objects spawned in play, " << checked << " came into view, " << late
                  << " of them late, inside it\n";
        EXPECT_GE(checked, c.atLeast);
    }
}

// A smooth up / down world of `width` x `rows` screens with a shaft down its last column of
// screens: a hole in every floor but the bottom row's at columns 28-31, where the player, placed in
// the air over the top one, falls to the bottom row; a ladder at columns 20-21 from the bottom
// row's floor up through every floor above; on each row a line of `line` Coins in the air at y 140
// from x 8 (24 pixels apart, 12 for a line of more than 6: x 8-128), clear of both ways. As the
// view passes from one row to the next, two lines lie in the spawn band: every slot is taken as
// the next line comes into view, and frees as the last line leaves. The other screens: 2 Slimes
// and 2 Coins each. `places` gets every placement, the player's left out, in the build's order
// before numbering (Map row by row, screen by screen).
fixtures::GameInput lateShaft(int width, int rows, int hudMode, std::vector<std::pair<int, int>>& places, int line = 6) {
    fixtures::GameInput in = differentScreens(width, rows, 1);
    for (int row = 0; row < rows; ++row)
        for (int col = 0; col < width; ++col) {
            nes::Nametable& s = fixtures::mapScreen(in, row * width + col);
            if (col + 1 < width) {
                for (int k = 0; k < 4 && col + 2 < width; ++k) {
                    fixtures::place(s, k < 2 ? 1 : 2, 40 + 50 * k, 60 + 40 * k);
                    places.emplace_back(col * 256 + 40 + 50 * k, row * 240 + 60 + 40 * k);
                }
                continue;
            }
            if (row + 1 < rows)
                for (int c = 28; c < 32; ++c) s.tiles[kFloorRow * 32 + c] = 0;
            for (int c = 20; c < 22; ++c)
                for (int r = row == 0 ? 10 : 0; r < (row + 1 < rows ? 30 : kFloorRow); ++r) s.tiles[r * 32 + c] = kLadder;
            const int apart = line > 6 ? 12 : 24;
            for (int k = 0; k < line; ++k) {
                fixtures::place(s, 2, 8 + apart * k, 140);
                places.emplace_back(col * 256 + 8 + apart * k, row * 240 + 140);
            }
        }
    fixtures::place(fixtures::mapScreen(in, width - 1), 0, 240, 64);
    in.doc.huds[0].rows = 3;
    fixtures::syncLive(in);
    in.doc.templateOptions["platformer"]["SCROLL_VERTICAL"] = 2;
    in.doc.templateOptions["platformer"]["SMOOTH_HUD"] = hudMode;
    return in;
}

// A level of 4 screens, the player walking right at 3 pixels a frame from x 40: a crowd of 8
// Coins on the floor close together (x 230-265), in the spawn band from the start, holds every
// slot while the 4 Posts standing in the air at x 300-390 come into view past the band's right
// edge; the player collects the Coins with the Posts in plain view.
fixtures::GameInput lateCrowdLevel(std::vector<std::pair<int, int>>& places) {
    fixtures::GameInput in = project(4, 1, false);
    in.doc.gameObjects[0].actions[0].speed = 3.0f;
    fixtures::place(fixtures::mapScreen(in, 0), 0, 40, kFloorRow * 8);
    for (int k = 0; k < 8; ++k) {
        fixtures::place(fixtures::mapScreen(in, 0), 2, 230 + 5 * k, kFloorRow * 8);
        places.emplace_back(230 + 5 * k, kFloorRow * 8);
    }
    for (int k = 0; k < 4; ++k) {
        const int x = 300 + 30 * k;
        fixtures::place(fixtures::mapScreen(in, x / 256), 3, x % 256, 80);
        places.emplace_back(x, 80);
    }
    fixtures::syncLive(in);
    return in;
}

// Objects an edge of the spawn band passed over because their place was in view already while
// every slot was taken (the last row's line, a crowd in view): as slots free, with their places
// still in plain view, they show there, however the view moves. Smooth up / down worlds fallen
// through down a shaft and climbed up a ladder (NROM 6 x 4 with HUD sprites; MMC3 16 x 8 with a
// 3-row status bar; and both with lines of 11 Coins, more than the view's slots, on MMC3 6 x 5),
// and a left / right level walked right and back on both cartridges. Counted per placed object,
// every frame of play, from the project's placements and the camera in RAM: no object stays
// kShowWithin frames running with its place well in view (24 pixels or more inside the view's
// edges, under the status bar), a slot free and itself not live; each live one is at its place.
// Each run must have objects that waited in view with every slot taken and then had a slot free.
TEST_F(GameSpawnTest, ObjectsPassedInViewForWantOfASlotShowAsOneFrees) {
    // (A view falling 4 lines a frame crosses a tile row every other frame, and such a frame
    // spawns nothing: 8 slots that free at once under a line of 11 take 16 frames to fill.)
    constexpr int kShowWithin = 30;
    struct Case {
        std::string name;
        int mapper;
        bool smooth;
        int width, rows, hudMode;
        std::vector<Step> steps;
        int line = 6;  // the Coins in each of the shaft's lines
    };
    const std::vector<Case> cases = {
        {"late_shaft_nrom", 0, true, 6, 4, 1,
         {{30, ""}, {400, "", "level", "=", 3}, {60, ""}, {300, "left = true", "o_x", "<", 170}, {900, "up = true", "level", "=", 0}, {60, "up = true"}}},
        {"late_shaft_mmc3", 4, true, 16, 8, 2,
         {{30, ""}, {600, "", "level", "=", 7}, {60, ""}, {300, "left = true", "o_x", "<", 170}, {900, "up = true", "level", "=", 4}, {60, "up = true"}}},
        {"long_lines_nrom", 0, true, 6, 4, 1,
         {{30, ""}, {400, "", "level", "=", 3}, {60, ""}, {300, "left = true", "o_x", "<", 170}, {900, "up = true", "level", "=", 0}, {60, "up = true"}},
         11},
        {"long_lines_mmc3", 4, true, 6, 5, 2,
         {{30, ""}, {500, "", "level", "=", 4}, {60, ""}, {300, "left = true", "o_x", "<", 170}, {900, "up = true", "level", "=", 1}, {60, "up = true"}},
         11},
        {"late_level_nrom", 0, false, 4, 1, 0,
         {{20, ""}, {600, "right = true", "cam_x+1", "=", 3}, {600, "left = true", "cam_x+1", "=", 0}, {200, "left = true", "cam_x", "=", 0}}},
        {"late_level_mmc3", 4, false, 4, 1, 0,
         {{20, ""}, {600, "right = true", "cam_x+1", "=", 3}, {600, "left = true", "cam_x+1", "=", 0}, {200, "left = true", "cam_x", "=", 0}}},
    };
    int totalWaited = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<int, int>> places;
        const fixtures::GameInput in = c.smooth ? lateShaft(c.width, c.rows, c.hudMode, places, c.line) : lateCrowdLevel(places);
        const std::vector<Placed> placed = numbered(places);
        const std::string rom = build(c.name, in, "platformer", c.mapper);
        ASSERT_FALSE(rom.empty());
        std::vector<std::string> extra = {"cam_x", "cam_x+1"};
        if (c.smooth) extra.insert(extra.end(), {"cam_y", "cam_y+1", "cam_fine"});
        for (int k = 1; k < 9; ++k)
            for (const char* n : {"o_x+", "o_xh+", "o_y+", "o_yh+", "o_spawn+", "o_spawn_hi+"})
                if (c.smooth || std::string(n) != "o_yh+") extra.push_back(n + std::to_string(k));
        const Played p = run(c.name, rom, c.steps, extra);
        ASSERT_TRUE(p.complete);
        ASSERT_EQ(p.stepEnd.size(), c.steps.size());
        // The world's lines under the status bar (with HUD sprites, or none, the picture's top).
        const int top = c.smooth && c.hudMode == 2 ? (std::clamp(ed->doc.state.huds[0].rows, 1, 8) + 3) * 8 : 0;
        const auto camY = [&](const Frame& f) { return c.smooth ? f.ram.at("cam_y") + 256 * f.ram.at("cam_y+1") : 0; };
        std::vector<int> waiting(placed.size(), 0);   // frames running in view, a slot free, not live
        std::vector<int> stay(placed.size(), 0);      // 1: waited in view with every slot taken; 2: then a slot was free
        std::vector<bool> reported(placed.size(), false);
        // Gone for good: collected (live, then not, its place well in view both frames).
        std::vector<bool> gone(placed.size(), false), wellBefore(placed.size(), false);
        std::set<int> liveBefore;
        int waited = 0, lateShown = 0, checks = 0, misplaced = 0;
        for (size_t f = static_cast<size_t>(p.stepEnd[0]); f < p.frames.size(); ++f) {
            const Frame& fr = p.frames[f];
            ASSERT_EQ(fr.ram.at("game_state"), 0) << "frame " << f << ": play ended";
            std::set<int> live;
            int free = 0;
            for (int k = 1; k < 9; ++k) {
                const std::string n = "+" + std::to_string(k);
                if (fr.ram.at("o_type" + n) == 255) {
                    ++free;
                    continue;
                }
                const int entry = fr.ram.at("o_spawn" + n) + 256 * fr.ram.at("o_spawn_hi" + n);
                live.insert(entry);
                ASSERT_LT(entry, static_cast<int>(placed.size())) << "frame " << f;
                if (fr.ram.at("o_type" + n) == kPostType || fr.ram.at("o_type" + n) == kCoinType) {  // (they stay at their places)
                    const int x = fr.ram.at("o_x" + n) + 256 * fr.ram.at("o_xh" + n);
                    const int y = c.smooth ? static_cast<int8_t>(fr.ram.at("o_yh" + n)) * 256 + fr.ram.at("o_y" + n) + camY(fr) - fr.ram.at("cam_fine")
                                           : fr.ram.at("o_y" + n);
                    const Placed& e = placed[static_cast<size_t>(entry)];
                    if ((x != e.x || y != e.y) && ++misplaced <= 10)
                        ADD_FAILURE() << "frame " << f << ": slot " << k << " holds entry " << entry << " at (" << x << ", " << y
                                      << "), placed at (" << e.x << ", " << e.y << ")";
                }
            }
            for (const Placed& e : placed) {
                const size_t i = static_cast<size_t>(e.entry);
                const int sx = e.x - cameraOf(fr), sy = e.y - camY(fr);
                const bool well = sx >= 24 && sx < 256 - 24 && (!c.smooth || (sy >= top + 24 && sy < 240 - 24));
                gone[i] = gone[i] || (well && wellBefore[i] && liveBefore.count(e.entry) && !live.count(e.entry));
                wellBefore[i] = well;
                if (!well || gone[i]) {
                    waiting[i] = 0, stay[i] = 0, reported[i] = false;
                    continue;
                }
                ++checks;
                if (live.count(e.entry)) {
                    lateShown += stay[i] == 2;
                    waiting[i] = 0, stay[i] = 0;
                    continue;
                }
                if (free == 0) {
                    stay[i] = std::max(stay[i], 1);
                    waiting[i] = 0;
                    continue;
                }
                if (stay[i] == 1) stay[i] = 2, ++waited;
                if (++waiting[i] >= kShowWithin && !reported[i]) {
                    reported[i] = true;
                    ADD_FAILURE() << "frame " << f << ": the object placed at (" << e.x << ", " << e.y << "), entry " << e.entry
                                  << ", has been in view with a slot free for " << kShowWithin << " frames and doesn't show ("
                                  << free << " slots free)";
                }
            }
            liveBefore = live;
        }
        std::cout << c.name << ": " << placed.size() << " objects placed, " << checks << " checks in view, " << waited
                  << " waited in view with every slot taken until one freed, " << lateShown << " of them shown\n";
        totalWaited += waited;
        EXPECT_EQ(misplaced, 0);
        if (!c.smooth) EXPECT_GE(waited, 1) << "no Post waited in view while the Coins held every slot";
    }
    EXPECT_GE(totalWaited, 3) << "too few objects waited in view for a slot: the runs don't test the late look";
}


// A level of 4 screens, the player standing on the floor at x 40 all along, the camera still: 8
// Coins (x 40-180, the first under the player) hold every slot from the start, and a Slime placed
// in view at x 236, y 184 waits for a slot over a pit that runs from the floor down to the
// screen's bottom (columns 28-31). The Coin under the player is collected at once; then the Slime
// comes in, falls into the pit and is removed, and no edge of the spawn band ever comes to its
// place again, so it never comes back. Counted per appearance from the project's placements
// (each entry's number), every frame: the Slime shows exactly once, no collected Coin comes back,
// no entry is in two slots.
TEST_F(GameSpawnTest, AnObjectThatCameInLateAndFellIntoAPitStaysAway) {
    constexpr int kSlimeX = 236, kSlimeY = 184, kFrames = 1350;
    constexpr std::array<int, 8> kSlots = {1, 2, 3, 4, 5, 6, 7, 8};
    fixtures::GameInput in = project(4, 1, false);
    nes::Nametable& first = fixtures::mapScreen(in, 0);
    for (int c = kSlimeX / 8 - 1; c < 32; ++c) first.tiles[kFloorRow * 32 + c] = 0;
    fixtures::place(first, 0, 40, kFloorRow * 8);
    std::vector<std::pair<int, int>> places;
    for (int k = 0; k < 8; ++k) {
        fixtures::place(first, 2, 40 + 20 * k, kFloorRow * 8);
        places.emplace_back(40 + 20 * k, kFloorRow * 8);
    }
    fixtures::place(first, 1, kSlimeX, kSlimeY);
    places.emplace_back(kSlimeX, kSlimeY);
    fixtures::syncLive(in);
    const std::vector<Placed> placed = numbered(places);
    int slime = -1;
    for (const Placed& e : placed)
        if (e.x == kSlimeX) slime = e.entry;
    const std::string rom = build("pit_late", in, "platformer", 0);
    ASSERT_FALSE(rom.empty());
    std::vector<std::string> extra = {"cam_x", "cam_x+1"};
    for (int k = 1; k < 9; ++k)
        for (const char* n : {"o_spawn+", "o_spawn_hi+"}) extra.push_back(n + std::to_string(k));
    const Played p = run("pit_late", rom, {{kFrames, ""}}, extra);
    ASSERT_TRUE(p.complete);
    std::vector<int> shows(placed.size(), 0);
    std::vector<bool> wasLive(placed.size(), false), left(placed.size(), false);
    int returned = 0, twice = 0, slimeFirst = -1;
    // From the level's start: its first frame, the 8 Coins in every slot.
    size_t start = 0;
    while (start < p.frames.size() && !std::all_of(kSlots.begin(), kSlots.end(), [&](int k) {
               return p.frames[start].ram.at("o_type+" + std::to_string(k)) == kCoinType;
           }))
        ++start;
    ASSERT_LT(start, 60u) << "the Coins never held every slot";
    for (size_t f = start; f < p.frames.size(); ++f) {
        const Frame& fr = p.frames[f];
        ASSERT_EQ(fr.ram.at("game_state"), 0) << "frame " << f << ": play ended";
        ASSERT_EQ(cameraOf(fr), 0) << "frame " << f << ": the camera moved";
        const std::vector<int> live = liveEntries(fr, placed.size());
        for (size_t i = 0; i < placed.size(); ++i) {
            if (live[i] > 1 && ++twice <= 5) ADD_FAILURE() << "frame " << f << ": entry " << i << " is in " << live[i] << " slots";
            if (live[i] && !wasLive[i]) {
                ++shows[i];
                if (static_cast<int>(i) == slime && slimeFirst < 0) slimeFirst = static_cast<int>(f);
                if (left[i] && static_cast<int>(i) != slime && ++returned <= 5)
                    ADD_FAILURE() << "frame " << f << ": the Coin placed at x " << placed[i].x << " came back after it was collected";
            }
            if (!live[i] && wasLive[i]) left[i] = true;
            wasLive[i] = live[i] > 0;
        }
    }
    std::cout << "the Slime came in at frame " << slimeFirst << " and showed " << shows[static_cast<size_t>(slime)] << " times in "
              << p.frames.size() - start << " frames of play\n";
    EXPECT_EQ(shows[static_cast<size_t>(slime)], 1) << "the Slime that came in late should show once: it fell into the pit, and "
                                                      "no edge of the view came to its place again";
    EXPECT_TRUE(left[static_cast<size_t>(slime)]) << "the Slime never fell into the pit";
    EXPECT_TRUE(left[static_cast<size_t>(placed[0].entry)]) << "the Coin under the player was never collected";
}



// The pit's Slime passed over twice while it waits beside a full crowd: the view walks right
// until its place (x 330, over a pit) is in view with every slot taken, so it waits in the late
// list; back left until its place has left the spawn band, and right again, so it is listed a
// second time while the first listing still waits. Then the player takes the Coin on the floor
// ahead (7 Coins high up, out of reach, hold the other slots), a slot frees, the Slime comes in,
// falls into the pit and is removed; with the camera coming to rest and standing still, neither
// listing may bring it back. Counted per appearance from the project's placements.
TEST_F(GameSpawnTest, AnObjectListedTwiceWhileItWaitedComesInOnce) {
    constexpr int kSlimeX = 330, kSlimeY = 184, kCoinX = 280, kStill = 600;
    fixtures::GameInput in = project(4, 1, false);
    in.doc.gameObjects[0].actions[0].speed = 3.0f;
    nes::Nametable& first = fixtures::mapScreen(in, 0);
    nes::Nametable& second = fixtures::mapScreen(in, 1);
    for (int c = (kSlimeX - 256) / 8 - 1; c < (kSlimeX - 256) / 8 + 3; ++c)
        for (int r = kFloorRow; r < 30; ++r) second.tiles[r * 32 + c] = 0;
    fixtures::place(first, 0, 40, kFloorRow * 8);
    std::vector<std::pair<int, int>> places;
    for (int k = 0; k < 7; ++k) {
        fixtures::place(first, 2, 196 + 8 * k, 24);
        places.emplace_back(196 + 8 * k, 24);
    }
    fixtures::place(first, 2, kCoinX, kFloorRow * 8);
    places.emplace_back(kCoinX, kFloorRow * 8);
    fixtures::place(second, 1, kSlimeX - 256, kSlimeY);
    places.emplace_back(kSlimeX, kSlimeY);
    fixtures::syncLive(in);
    const std::vector<Placed> placed = numbered(places);
    size_t slime = placed.size(), coin = placed.size();
    for (const Placed& e : placed) {
        if (e.x == kSlimeX) slime = static_cast<size_t>(e.entry);
        if (e.x == kCoinX) coin = static_cast<size_t>(e.entry);
    }
    ASSERT_LT(slime, placed.size());
    ASSERT_LT(coin, placed.size());
    const std::string rom = build("pit_twice", in, "platformer", 0);
    ASSERT_FALSE(rom.empty());
    std::vector<std::string> extra = {"cam_x", "cam_x+1", "late_c"};
    for (int k = 1; k < 9; ++k)
        for (const char* n : {"o_spawn+", "o_spawn_hi+"}) extra.push_back(n + std::to_string(k));
    const std::vector<Step> steps = {{20, ""},
                                     {300, "right = true", "cam_x", ">", 100},
                                     {300, "left = true", "cam_x", "=", 0},
                                     {300, "right = true", "cam_x", ">", 100},
                                     {200, "right = true", "o_xh", "=", 1},
                                     {10, "right = true"},
                                     {kStill, ""}};
    const Played p = run("pit_twice", rom, steps, extra);
    ASSERT_TRUE(p.complete);
    ASSERT_EQ(p.stepEnd.size(), steps.size());
    // Before the slot freed: the Slime never came in, and was listed more than once at a time.
    const size_t walked = static_cast<size_t>(p.stepEnd[3]), still = static_cast<size_t>(p.stepEnd[5]);
    int listed = 0;
    for (size_t f = 20; f < walked; ++f) {
        ASSERT_EQ(liveEntries(p.frames[f], placed.size())[slime], 0) << "frame " << f << ": the Slime came in with every slot taken";
        listed = std::max(listed, p.frames[f].ram.at("late_c"));
    }
    EXPECT_GE(listed, 2) << "the Slime was never listed twice while it waited: the case doesn't test that";
    std::vector<int> shows(placed.size(), 0);
    std::vector<bool> wasLive(placed.size(), false), left(placed.size(), false);
    int twice = 0;
    for (size_t f = walked; f < p.frames.size(); ++f) {
        const Frame& fr = p.frames[f];
        ASSERT_EQ(fr.ram.at("game_state"), 0) << "frame " << f << ": play ended";
        if (f > still + 60) ASSERT_EQ(cameraOf(fr), cameraOf(p.frames.back())) << "frame " << f << ": the camera moved";
        const std::vector<int> live = liveEntries(fr, placed.size());
        for (size_t i = 0; i < placed.size(); ++i) {
            if (live[i] > 1 && ++twice <= 5) ADD_FAILURE() << "frame " << f << ": entry " << i << " is in " << live[i] << " slots";
            if (live[i] && !wasLive[i]) ++shows[i];
            if (!live[i] && wasLive[i]) left[i] = true;
            wasLive[i] = live[i] > 0;
        }
    }
    EXPECT_TRUE(left[coin]) << "the Coin on the floor was never collected";
    EXPECT_TRUE(left[slime]) << "the Slime never fell into the pit";
    EXPECT_EQ(shows[slime], 1) << "the Slime listed twice should show once: it fell into the pit, and no edge of the view came to its place again";
    for (size_t i = 0; i < placed.size(); ++i)
        if (i != slime) EXPECT_LE(shows[i], 1) << "the Coin placed at x " << placed[i].x << " came back";
}

}  // namespace
