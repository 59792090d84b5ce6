// The room the game build leaves a user's own game: reference projects as users make them at the
// editor's limits, each built once by the game build (real ca65 and ld65), and a table of figures
// read from its linker map. On MMC3 the fixed 16 KB ($C000-$FDFF) must keep at least 1 KB free for
// the user's own modules with the largest Map, a cast that fills the sprite bank's 256 tiles, a
// 3-row status bar, split bands, every shipped module and the FamiStudio engine's hooks (our
// stand-in); on NROM the 32 KB must hold a 6 x 4 smooth world with HUD sprites and a larger level
// game, each with a floor of its own, and the code of an option the project doesn't use (ladders,
// solid objects, the player's shot, Random and Near rules) isn't linked. An engine change that eats
// the room fails here, with the figure.
// The MMC3 reference world is then played once: the player walks, the objects show with the
// sprites of their own Game Objects (the tables read from their bank), and no frame lags.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <tuple>

#include "app/game_build.h"
#include "tests/app/game_crowd.h"
#include "tests/app/game_run_fixture.h"

using namespace gamerun;

namespace {

// A sprite of w x h pixels whose every 8x8 tile is a picture of its own (no other tile of the
// cast, nor a mirror of one, is the same), `frames` frames of them; the origin at its bottom
// middle. `next` counts the cast's tiles.
nes::Sprite uniqueSprite(const std::string& name, int w, int h, int frames, int& next) {
    nes::Sprite s = nes::Sprite::make(name, w, h);
    s.originX = w / 2;
    s.originY = h;
    while (static_cast<int>(s.frames.size()) < frames) s.addFrame(static_cast<int>(s.frames.size()) - 1, false);
    for (int f = 0; f < frames; ++f) {
        std::vector<uint8_t> px(static_cast<size_t>(w * h), 1);
        for (int ty = 0; ty < h / 8; ++ty)
            for (int tx = 0; tx < w / 8; ++tx) {
                const int number = next++;
                const auto at = [&](int x, int y) -> uint8_t& { return px[static_cast<size_t>((ty * 8 + y) * w + tx * 8 + x)]; };
                at(0, 0) = 3;  // marks that no mirror matches: a flip across puts the 2 there, one down a 1
                at(7, 0) = 2;
                for (int d = 0, v = number; d < 8; ++d, v /= 3) at(d, 1) = static_cast<uint8_t>(1 + v % 3);
            }
        s.frames[static_cast<size_t>(f)].pixels[0] = px;
    }
    return s;
}

// The cast of the MMC3 reference: a 16x24 player of 6 actions, each a sprite of 2 frames; 8
// walker kinds of 16x16, 2 frames each; a Coin; and 16x24 walkers of 4 frames and more 16x16
// ones, each kind a sprite of its own, until the sprite bank's 256 tiles are nearly full. Game Objects 0 the
// player, 1 a walker, 2 a flier, 3 the Coin (crowd::project's Map types), the others after.
// The cast's tiles.
int fillSpriteBank(nes::DocState& d) {
    int tiles = 0;
    d.sprites.clear();
    nes::GameObject hero = d.gameObjects[0];
    for (size_t a = 0; a < hero.actions.size() && a < 6; ++a) {
        const std::string name = "Hero" + std::to_string(a);
        d.sprites.push_back(uniqueSprite(name, 16, 24, 2, tiles));
        for (nes::ObjectDir& cell : hero.actions[a].dirs) cell.sprite = name;
    }
    std::vector<nes::GameObject> objects = {hero};
    const nes::GameObject walker = d.gameObjects[1], flier = d.gameObjects[2];
    nes::GameObject coin = d.gameObjects[3];
    const auto kind = [&](nes::GameObject o, const std::string& name, int w, int h, int frames) {
        d.sprites.push_back(uniqueSprite(name + "Spr", w, h, frames, tiles));
        o.name = name;
        crowd::cells(o, (name + "Spr").c_str());
        objects.push_back(o);
    };
    kind(walker, "Walker0", 16, 16, 2);
    kind(flier, "Flier", 16, 16, 2);
    d.sprites.push_back(uniqueSprite("CoinSpr", 8, 8, 1, tiles));
    crowd::cells(coin, "CoinSpr");
    objects.push_back(coin);
    for (int k = 1; k < 7; ++k) kind(walker, "Walker" + std::to_string(k), 16, 16, 2);
    for (int k = 0; tiles + 24 <= 250; ++k) kind(walker, "Big" + std::to_string(k), 16, 24, 4);
    for (int k = 0; tiles + 8 <= 250; ++k) kind(walker, "Small" + std::to_string(k), 16, 16, 2);
    d.gameObjects = objects;
    return tiles;
}

// A reference project and the least free bytes of the fixed PRG it keeps.
struct Room {
    std::string name;
    int mapper;
    int floor;       // the least free bytes the case keeps (-1: it needs only to build)
    std::function<fixtures::GameInput(const fs::path&)> make;
    bool played = false;
    bool everyOption = false;  // ladders, a solid object, the player's shot, Random and Near: their code links
};

// The least free bytes of NROM's 32 KB: what the engine left each reference project when each
// option's code came only with the option (4447 for the 6 x 4 smooth world with HUD sprites, 2538
// for the level game with every option), less room for a small mend.
constexpr int kSmoothSpritesFloor = 4200;
constexpr int kNromLevelFloor = 2300;

// A routine of the code each option of the project brings: the engine assembles it only when the
// project uses the option (NROM has no banks to put it in; MMC3's fixed 16 KB gains the room too).
const char* const kOptionCode[] = {
    "ladder_here",  // a ladder tile
    "touch_solid",  // a Solid / platform Game Object
    "shot_hits",    // the player's shot
    "trig_random",  // a state's Random chance rule
    "trig_near",    // a state's Player is near rule
};

// What a user's level game turns on besides: a ladder tile, a lift (a Solid object), the player's
// shot, and walkers that turn at random and when the player comes near.
void everyOption(nes::DocState& d) {
    d.chr.tileProps[2] = 4;  // a ladder
    nes::GameObject lift = d.gameObjects[1];
    lift.name = "Lift";
    lift.kind = 3;
    d.gameObjects.push_back(lift);
    nes::GameObject shot = nes::objectTemplate(7);
    crowd::cells(shot, "CoinSpr");
    d.gameObjects.push_back(shot);
    nes::ObjectAction& walk = d.gameObjects[1].actions[0];
    walk.transitions.push_back({14, 8, 0});   // Random chance
    walk.transitions.push_back({15, 40, 0});  // Player is near
}

// A level of the NROM crowd's (2 screens, the player and a flier) with a cast of `bosses` bosses
// (crowd::addBosses), boss `placed` standing on the floor in the first screen's view, clear of the
// others.
fixtures::GameInput bossCast(int mapper, int bosses, int placed = 0, int frames = crowd::kBossFrames) {
    crowd::Case c{"bosses", mapper, 2, 0, 3, 0, 3.0f, crowd::kSoundPeak, false};
    fixtures::GameInput in = crowd::project(c);
    const int type = crowd::addBosses(in.doc, bosses, 32, 32, frames);
    in.doc.ntObjTypes[static_cast<size_t>(type)].gameObject += placed;
    fixtures::place(fixtures::mapScreen(in, 0), type, 200, crowd::kFloorRow * 8);
    fixtures::syncLive(in);
    return in;
}

// So many that their frames are more than one 16 KB bank and the cartridge's RAM hold: MMC3 has
// no room for them either.
constexpr int kTooManyBosses = 40;

class GameRoomTest : public GameRunFixture {
protected:
    // Builds the project, which the build refuses: its message (empty when it built).
    std::string refusal(const std::string& name, const fixtures::GameInput& in, int mapper) {
        ed->errorText.clear();
        ed->doc.state = in.doc;
        ++ed->doc.revision;
        ed->doc.projectPath = (dir / name / "game.pxp").string();
        ed->doc.state.templateId = "platformer";
        ed->doc.state.templateOptions["platformer"]["MAPPER"] = mapper;
        ed->gameBuild(false);
        if (ed->errorText.empty()) finishBuild(*ed);
        return ed->errorText;
    }

    // The most such bosses NROM holds, by building (the next one is over its 32 KB): their frames,
    // 528 bytes a boss, are the largest metasprite tables the NROM game has room for.
    int mostNromBosses() {
        for (int n = 16; n < kTooManyBosses; ++n) {
            const std::string refused = refusal("nrom_bosses_" + std::to_string(n), bossCast(0, n), 0);
            if (refused.empty()) continue;
            EXPECT_NE(refused.find("bytes over its 32 KB"), std::string::npos) << refused;
            EXPECT_GT(n, 16) << "NROM doesn't hold 16 bosses";
            std::cout << "NROM holds " << n - 1 << " bosses\n";
            return n - 1;
        }
        ADD_FAILURE() << "NROM holds " << kTooManyBosses << " bosses";
        return kTooManyBosses - 1;
    }

    // The reference world walked right: the player walks (the camera follows), no frame lags, and
    // every sprite in OAM is drawn with tiles of a live object's own sprite (each sprite of the
    // cast has tiles of its own, so a table read wrong shows as a tile of another), the walkers and
    // Coins among them.
    void playReference(const std::string& name, const std::string& rom) {
        const nes::DocState& d = ed->doc.state;
        std::vector<std::string> watched = {"cam_x", "cam_x+1"};
        const Played p = run(name, rom, {{60, "", "", "", 0, "start"}, {400, "right = true"}}, watched);
        ASSERT_TRUE(p.complete);
        // Each Game Object's tiles: those of the sprites its actions draw.
        std::vector<std::set<int>> tilesOfType(d.gameObjects.size());
        for (size_t t = 0; t < d.gameObjects.size(); ++t)
            for (const nes::ObjectAction& a : d.gameObjects[t].actions)
                for (const nes::ObjectDir& cell : a.dirs)
                    for (int tile : tilesOf(d, cell.sprite)) tilesOfType[t].insert(tile);
        const int first = p.shotFrame.at("start");
        std::set<int> shownTypes;
        int lags = 0;
        for (size_t f = static_cast<size_t>(first); f < p.frames.size(); ++f) {
            const Frame& fr = p.frames[f];
            lags += fr.lag;
            std::set<int> live;
            for (int slot = 0; slot < 9; ++slot) {
                const int type = fr.ram.at(slot == 0 ? "o_type" : "o_type+" + std::to_string(slot));
                if (type != 255 && type < static_cast<int>(tilesOfType.size())) live.insert(type);
            }
            for (int s = 0; s < 64; ++s) {
                if (fr.oam[static_cast<size_t>(s * 4)] >= 239) continue;
                const int tile = fr.oam[static_cast<size_t>(s * 4 + 1)];
                int owner = -1;
                for (int type : live)
                    if (tilesOfType[static_cast<size_t>(type)].count(tile)) owner = type;
                ASSERT_GE(owner, 0) << "frame " << f << ": OAM sprite " << s << " shows tile " << tile
                                    << ", of no live object's sprite";
                shownTypes.insert(owner);
            }
        }
        EXPECT_EQ(lags, 0) << "lag frames in the walk";
        EXPECT_TRUE(shownTypes.count(0)) << "the player never showed";
        EXPECT_TRUE(shownTypes.count(1)) << "no walker showed";
        EXPECT_TRUE(shownTypes.count(3)) << "no Coin showed";
        const auto cam = [&](const Frame& f) { return f.ram.at("cam_x") + 256 * f.ram.at("cam_x+1"); };
        EXPECT_GT(cam(p.frames.back()), cam(p.frames[static_cast<size_t>(first)]) + 256) << "the player didn't walk";
    }

    // Plays the boss cast's ROM: boss `placed` shows each of its frames, every piece where the
    // project's sprite puts it (place, tile and attributes, against the top left of the frame's
    // pieces), the player's pieces are its sprite's, and no frame lags. Its last frame's label
    // lies in [`from`, `to`).
    void expectBossDrawn(const std::string& name, const fixtures::GameInput& in, int placed, int from, int to) {
        const std::string rom = build(name, in, "platformer", 4);
        ASSERT_FALSE(rom.empty()) << ed->errorText;
        const std::string sprite = "Boss" + std::to_string(placed) + "Spr";
        const std::string label = "_boss" + std::to_string(placed) + "spr_" + std::to_string(crowd::kBossFrames - 1);
        ASSERT_TRUE(labels.count(label));
        EXPECT_GE(labels.at(label), from) << "the boss's frames aren't where the build puts them";
        EXPECT_LT(labels.at(label), to) << "the boss's frames aren't where the build puts them";
        const nes::DocState& d = in.doc;
        const nes::MetaBuild b = nes::buildMetasprites(d.sprites, d.spriteHw);
        // Each frame's pieces as OAM shows them, from the top left of their box: x, y, tile, attribute.
        using Shape = std::set<std::tuple<int, int, int, int>>;
        const auto shape = [](std::vector<std::tuple<int, int, int, int>> pieces) {
            int left = 999, top = 999;
            for (const auto& [x, y, tile, attr] : pieces) left = std::min(left, x), top = std::min(top, y);
            Shape out;
            for (const auto& [x, y, tile, attr] : pieces) out.insert({x - left, y - top, tile, attr});
            return out;
        };
        const auto framesOf = [&](const std::string& name) {
            std::vector<Shape> frames;
            for (size_t k = 0; k < b.sprites.size(); ++k)
                if (d.sprites[k].name == name)
                    for (const std::vector<nes::MetaEntry>& f : b.sprites[k].frames) {
                        std::vector<std::tuple<int, int, int, int>> pieces;
                        for (const nes::MetaEntry& e : f) pieces.emplace_back(e.x, e.y, e.tile, e.attr);
                        frames.push_back(shape(pieces));
                    }
            return frames;
        };
        const std::vector<Shape> bossFrames = framesOf(sprite);
        ASSERT_EQ(bossFrames.size(), static_cast<size_t>(crowd::kBossFrames));
        std::vector<Shape> heroFrames = framesOf("HeroSpr");
        const std::vector<int> bossTiles = tilesOf(d, sprite), heroTiles = tilesOf(d, "HeroSpr");
        const size_t heroPieces = heroFrames.front().size();
        // The animation shows each frame 6 frames: 3 rounds of the 8.
        const Played p = run(name, rom, {{60, "", "", "", 0, "start"}, {3 * 6 * crowd::kBossFrames, ""}});
        ASSERT_TRUE(p.complete);
        std::set<size_t> shown;
        int lags = 0;
        for (size_t f = static_cast<size_t>(p.shotFrame.at("start")); f < p.frames.size(); ++f) {
            const Frame& fr = p.frames[f];
            lags += fr.lag;
            std::vector<std::tuple<int, int, int, int>> boss, hero;
            for (int s = 0; s < 64; ++s) {
                const int y = fr.oam[static_cast<size_t>(s * 4)], tile = fr.oam[static_cast<size_t>(s * 4 + 1)];
                if (y >= 239) continue;
                const auto piece = std::make_tuple(fr.oam[static_cast<size_t>(s * 4 + 3)], y + 1, tile, fr.oam[static_cast<size_t>(s * 4 + 2)]);
                if (std::count(bossTiles.begin(), bossTiles.end(), tile)) boss.push_back(piece);
                // The player is drawn first of the objects, and the fliers share its tiles: its pieces
                // are the first of them.
                if (hero.size() < heroPieces && std::count(heroTiles.begin(), heroTiles.end(), tile)) hero.push_back(piece);
            }
            ASSERT_EQ(boss.size(), 16u) << "frame " << f << ": the boss shows " << boss.size() << " of its 16 pieces";
            const auto at = std::find(bossFrames.begin(), bossFrames.end(), shape(boss));
            ASSERT_NE(at, bossFrames.end()) << "frame " << f << ": the boss's pieces are no frame of its sprite";
            shown.insert(static_cast<size_t>(at - bossFrames.begin()));
            if (!hero.empty())  // (not in a blink)
                ASSERT_NE(std::find(heroFrames.begin(), heroFrames.end(), shape(hero)), heroFrames.end())
                    << "frame " << f << ": the player's pieces are no frame of its sprite";
        }
        EXPECT_EQ(shown.size(), bossFrames.size()) << "the boss's animation didn't show every frame";
        EXPECT_EQ(lags, 0);
    }
};

fixtures::GameInput smoothCrowd(const char* name, int mapper, int screens, int rows, int walkers, int coins, int hud) {
    crowd::Case c{name, mapper, screens, 0, 8, walkers, 3.0f, crowd::kSoundPeak, true, rows, coins, hud};
    return crowd::project(c);
}

// Every field kind on the status bar's 3 rows (or the sprites' 2).
void busyHud(nes::DocState& d, int rows) {
    nes::Hud& hud = d.huds[0];
    hud.rows = rows;
    const char* names[5] = {"Coins", "Time", "High score", "Keys", "Ammo"};
    for (int i = 0; i < 5; ++i) {
        nes::HudElem n = testhud::part(2, 1 + i * 6, rows - 1);
        n.name = names[i];
        n.digits = i == 2 ? 5 : 3;
        hud.parts.push_back(n);
    }
}

TEST_F(GameRoomTest, ReferenceProjectsLeaveTheUsersRoom) {
    const int bosses = mostNromBosses();
    const std::vector<Room> cases = {
        // MMC3 at the editor's limits: the largest smooth Map (16 x 8 of 15 designs), the sprite
        // bank full, a 3-row status bar of every field kind, split bands, the songs and effects
        // through the FamiStudio engine's hooks, every shipped module.
        {"mmc3_reference", 4, 1024,
         [](const fs::path& dir) {
             fixtures::GameInput in = smoothCrowd("mmc3_reference", 4, 16, 8, 2, 2, 2);
             nes::DocState& d = in.doc;
             EXPECT_GE(fillSpriteBank(d), 248);
             busyHud(d, 3);
             nes::DocState::ScrollSplit parallax{40, 0, 0, 2, 0.5f}, main{96, 0, 0, 1, 1.0f}, wavy{180, 0, 0, 3, 0.5f};
             d.scrollSplits = {parallax, main, wavy};
             EXPECT_TRUE(crowd::addSong(dir / "mmc3_reference", PIXAROON_TEST_DATA, in, 0));
             fixtures::syncLive(in);
             return in;
         },
         true},
        // The smooth worlds that built last version: 16 x 8 with a 2-row status bar, 8 walker
        // kinds; its 4 x 2 with a third row; HUD sprites on MMC3.
        {"mmc3_world_bar2", 4, 0,
         [](const fs::path&) {
             fixtures::GameInput in = smoothCrowd("mmc3_world_bar2", 4, 16, 8, 2, 2, 2);
             in.doc.huds[0].rows = 2;
             int tiles = 0;
             for (int k = 2; k < 9; ++k) {
                 in.doc.sprites.push_back(uniqueSprite("Kind" + std::to_string(k), 16, 16, 2, tiles));
                 crowd::addObjectDrawing(in.doc, 1, "Kind" + std::to_string(k), "Kind" + std::to_string(k), "kind" + std::to_string(k));
             }
             fixtures::syncLive(in);
             return in;
         }},
        {"mmc3_world_4x2_bar3", 4, 0,
         [](const fs::path&) {
             fixtures::GameInput in = smoothCrowd("mmc3_world_4x2_bar3", 4, 4, 2, 2, 2, 2);
             busyHud(in.doc, 3);
             fixtures::syncLive(in);
             return in;
         }},
        {"mmc3_world_sprites", 4, 0,
         [](const fs::path&) {
             fixtures::GameInput in = smoothCrowd("mmc3_world_sprites", 4, 16, 8, 2, 2, 1);
             fixtures::syncLive(in);
             return in;
         }},
        // NROM: the 6 x 4 smooth world with HUD sprites (no ladders, solid objects, shots, Random
        // or Near: none of their code), and a level game a user makes for it (14 screens, each of
        // its own design, a crowd, a song through the hooks, and every option above).
        {"nrom_smooth_6x4_sprites", 0, kSmoothSpritesFloor,
         [](const fs::path&) {
             fixtures::GameInput in = smoothCrowd("nrom_smooth_6x4_sprites", 0, 6, 4, 4, 2, 1);
             fixtures::syncLive(in);
             return in;
         }},
        // The boss-heavy cast NROM holds at its most, on both cartridges: on MMC3 the sprites'
        // frames go into a bank of their own, the rest of the tables into the cartridge's RAM.
        {"nrom_bosses", 0, -1, [bosses](const fs::path&) { return bossCast(0, bosses); }},
        {"mmc3_bosses", 4, 1024, [bosses](const fs::path&) { return bossCast(4, bosses); }},
        {"nrom_reference", 0, kNromLevelFloor,
         [](const fs::path& dir) {
             crowd::Case c = crowd::cases()[0];
             c.name = "nrom_reference";
             c.screens = 14;
             fixtures::GameInput in = crowd::project(c);
             for (int s = 0; s < c.screens; ++s)  // each screen a design of its own
                 for (int bit = 0; bit < 4; ++bit) fixtures::mapScreen(in, s).tiles[28 * 32 + bit] = (s >> bit) & 1 ? 3 : 0;
             EXPECT_TRUE(crowd::addSong(dir / "nrom_reference", PIXAROON_TEST_DATA, in, 0));
             everyOption(in.doc);
             fixtures::syncLive(in);
             return in;
         },
         false, true},
    };
    std::string table = "\ncase                        free  tables  RAM free  cold  bank 14 free\n";
    for (const Room& c : cases) {
        SCOPED_TRACE(c.name);
        const fixtures::GameInput in = c.make(dir);
        const std::string rom = build(c.name, in, "platformer", c.mapper);
        ASSERT_FALSE(rom.empty()) << c.name << " doesn't build: " << ed->errorText;
        const std::string map = readAll(fs::u8path(ed->gameFolder()) / "game.map");
        const FixedRoom room = fixedRoom(map, c.mapper == 4);
        ASSERT_TRUE(room.known) << c.name << ": no fixed PRG in the map";
        char row[120];
        std::snprintf(row, sizeof row, "%-26s %5d  %5d%s  %5d  %4d  %5d\n", c.name.c_str(), room.free, room.tables,
                      room.tablesInRam ? " (RAM)" : "      ", room.ramFree, room.coldCode, room.bank14Free);
        table += row;
        if (c.floor >= 0)
            EXPECT_GE(room.free, c.floor) << c.name << ": the fixed PRG has " << room.free << " bytes free, under its floor of "
                                          << c.floor << " (" << -std::min(0, room.free - c.floor) << " short)";
        // The build's notes say the same figure.
        const std::string freeWords = (c.mapper == 4 ? "The fixed 16 KB ($C000-$FDFF) has " : "The NROM cartridge's 32 KB has ") +
                                      nes::byteCount(room.free) + " bytes free";
        EXPECT_TRUE(std::any_of(ed->game.notes.begin(), ed->game.notes.end(),
                                [&](const std::string& n) { return n.rfind(freeWords, 0) == 0; }))
            << c.name << ": the build's notes don't give the free bytes " << room.free;
        if (c.mapper == 4) {
            EXPECT_TRUE(room.tablesInRam) << c.name << ": the game's tables in the fixed 16 KB";
            EXPECT_GT(room.coldCode, 0) << c.name << ": the engine's cold code in the fixed 16 KB";
        }
        for (const char* code : kOptionCode)
            EXPECT_EQ(labels.count(code), c.everyOption ? 1u : 0u)
                << c.name << ": " << code << (c.everyOption ? " isn't linked, though the project uses it" : " is linked, unused");
        if (c.played) playReference(c.name, rom);
    }
    std::cout << table;
}

// The boss-heavy cast NROM holds at its most, played on MMC3, whose draw reads the sprites' frames
// from their bank: the frames' labels lie in the switched bank, not the cartridge's RAM.
TEST_F(GameRoomTest, BossCastOfNromIsDrawnFromItsBankOnMmc3) {
    expectBossDrawn("mmc3_bosses_played", bossCast(4, mostNromBosses()), 0, 0x8000, 0xC000);
}

// One boss more than NROM holds: NROM sends the game to MMC3, which builds and draws it, the frames
// past their bank's 16 KB from the cartridge's RAM. So many that their frames are more than the
// bank and the RAM hold: neither cartridge builds it, and NROM's message says what to cut, not to
// choose MMC3.
TEST_F(GameRoomTest, BossCastTooBigForNromGetsTrueAdvice) {
    const int over = mostNromBosses() + 1;
    const std::string refused = refusal("nrom_bosses_over", bossCast(0, over), 0);
    EXPECT_NE(refused.find("Choose the MMC3 cartridge"), std::string::npos) << refused;
    EXPECT_NE(refused.find("the sprites' frames take the most room"), std::string::npos) << refused;
    // MMC3 holds it, and more: a cast whose frames pass the bank's 16 KB (528 bytes a boss) has its
    // last boss's frames, the last ones, run in the cartridge's RAM.
    const int pastTheBank = std::max(over, 16 * 1024 / 528 + 1);
    expectBossDrawn("mmc3_bosses_over", bossCast(4, pastTheBank, pastTheBank - 1), pastTheBank - 1, 0x6000, 0x8000);
    const std::string tooMany = refusal("nrom_bosses_too_many", bossCast(0, kTooManyBosses), 0);
    EXPECT_NE(tooMany.find("bytes over its 32 KB"), std::string::npos) << tooMany;
    EXPECT_EQ(tooMany.find("Choose the MMC3"), std::string::npos) << tooMany;
    EXPECT_NE(tooMany.find("wouldn't hold it either"), std::string::npos) << tooMany;
    EXPECT_NE(tooMany.find("the sprites' frames take the most room"), std::string::npos) << tooMany;
    const std::string mmc3 = refusal("mmc3_bosses_too_many", bossCast(4, kTooManyBosses), 4);
    EXPECT_NE(mmc3.find("cartridge RAM is"), std::string::npos) << mmc3;
    EXPECT_NE(mmc3.find("Use fewer sprite frames"), std::string::npos) << mmc3;
}

// The size of a segment in ld65's map (its segment list: name, start, end, size in hex), read
// here on its own; -1 when the map doesn't list it. inRam: the bytes of the segments that run
// in the cartridge's RAM ($6000-$7FFF).
int segmentSize(const std::string& map, const std::string& name, int* inRam = nullptr) {
    std::istringstream lines(map.substr(map.find("Segment list:")));
    int size = -1, ram = 0;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string segment;
        unsigned long start = 0, end = 0, bytes = 0;
        if (!(fields >> segment >> std::hex >> start >> end >> bytes)) continue;
        if (segment == name) size = static_cast<int>(bytes);
        if (start >= 0x6000 && start < 0x8000) ram += static_cast<int>(bytes);
    }
    if (inRam) *inRam = ram;
    return size;
}

// The build's notes of the room the game's tables take, for boss-heavy casts on both cartridges
// (many 32x32 frames: on MMC3 they go into a bank of their own) and a small cast: one note gives
// the tables, its figures ld65's map's (what runs in the cartridge's RAM and what it has free,
// the frames' bank and its free bytes, NROM's data in its 32 KB), the tables in all the same on
// either cartridge, every count written one way. A game too big for NROM is told what takes the
// most room: the sprites' frames of a cast, the screens of a Map of many designs.
TEST_F(GameRoomTest, NotesOfTheTablesAgreeWithTheMap) {
    struct Cast {
        const char* name;
        int mapper, bosses, frames;
        bool banked;
    };
    const Cast casts[] = {
        {"mmc3_6x43", 4, 6, 43, true},
        {"nrom_6x43", 0, 6, 43, false},
        {"mmc3_5x43", 4, 5, 43, true},
        {"mmc3_2x8", 4, 2, 8, false},
        {"nrom_2x8", 0, 2, 8, false},
    };
    std::map<std::string, std::string> inAll;  // per cast: the tables' figure each cartridge gave
    for (const Cast& c : casts) {
        SCOPED_TRACE(c.name);
        const std::string rom = build(c.name, bossCast(c.mapper, c.bosses, 0, c.frames), "platformer", c.mapper);
        ASSERT_FALSE(rom.empty()) << ed->errorText;
        const std::string map = readAll(fs::u8path(ed->gameFolder()) / "game.map");
        int ram = 0;
        const int rodata = segmentSize(map, "RODATA", &ram);
        ASSERT_GT(rodata, 0);
        std::vector<std::string> tableNotes;
        for (const std::string& n : ed->game.notes) {
            if (n.find("tables") != std::string::npos) tableNotes.push_back(n);
            // Every count of bytes one way: 1,234, never 1234.
            for (size_t at = n.find_first_of("0123456789"); at != std::string::npos; at = n.find_first_of("0123456789", at)) {
                const size_t end = n.find_first_not_of("0123456789", at);
                const std::string digits = n.substr(at, end == std::string::npos ? std::string::npos : end - at);
                EXPECT_FALSE(digits.size() > 3 && (at == 0 || n[at - 1] != '$')) << "a count without its commas: " << n;
                at = end;
            }
        }
        ASSERT_EQ(tableNotes.size(), 1u) << "one note gives the tables; the notes:\n"
                                         << ::testing::PrintToString(ed->game.notes);
        const std::string& note = tableNotes[0];
        const auto says = [&](const std::string& part) { EXPECT_NE(note.find(part), std::string::npos) << part << "\n" << note; };
        std::string total;
        if (c.mapper == 4) {
            const int bank = segmentSize(map, "BANK3");
            EXPECT_EQ(bank > 0, c.banked) << map;
            total = nes::byteCount(rodata + std::max(bank, 0));
            says("take " + total + " bytes in all");
            const std::string ramFree = nes::byteCount(0x2000 - ram) + " bytes free";
            if (c.banked) {
                // The frames in their bank; those past its 16 KB, if any, run in the RAM with the others.
                says(nes::byteCount(bank));
                says("bank 3, which has " + nes::byteCount(0x4000 - bank) + " bytes free");
                says("the other " + nes::byteCount(rodata) + " bytes");
                says("run in the cartridge's RAM (stored in bank 14), which has " + ramFree);
            } else {
                says("run in the cartridge's RAM (stored in bank 14), which has " + ramFree);
            }
        } else {
            says("the game's data take " + nes::byteCount(rodata) + " bytes of the cartridge's 32 KB");
            const size_t at = note.find(") take ") + 7;
            total = note.substr(at, note.find(" bytes", at) - at);
        }
        const std::string cast = std::to_string(c.bosses) + "x" + std::to_string(c.frames);
        std::cout << c.name << ": " << note << "\n";
        if (inAll.count(cast)) EXPECT_EQ(total, inAll[cast]) << "the same cast's tables differ between the cartridges";
        inAll[cast] = total;
    }

    // Too big for NROM: a boss more (MMC3 holds it), 10 of them (nor does MMC3), and a Map of 28
    // screens of designs of their own.
    for (int bosses : {7, 10}) {
        const std::string frames = refusal("nrom_" + std::to_string(bosses) + "x43", bossCast(0, bosses, 0, 43), 0);
        EXPECT_NE(frames.find("bytes over its 32 KB"), std::string::npos) << frames;
        EXPECT_EQ(frames.find("Choose the MMC3") == std::string::npos, bosses == 10) << frames;
        EXPECT_NE(frames.find("the sprites' frames take the most room"), std::string::npos) << frames;
    }
    crowd::Case wide = crowd::cases()[0];
    wide.name = "nrom_screens";
    wide.screens = 28;
    fixtures::GameInput screens = crowd::project(wide);
    for (int s = 0; s < wide.screens; ++s)
        for (int bit = 0; bit < 5; ++bit) fixtures::mapScreen(screens, s).tiles[28 * 32 + bit] = (s >> bit) & 1 ? 3 : 0;
    fixtures::syncLive(screens);
    const std::string designs = refusal("nrom_screens", screens, 0);
    EXPECT_NE(designs.find("bytes over its 32 KB"), std::string::npos) << designs;
    EXPECT_NE(designs.find("the screens take the most room"), std::string::npos) << designs;
}

}  // namespace
