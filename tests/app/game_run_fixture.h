// What the tests that play the shipped Game Types in fceux share: building a project through the
// editor's game build with the real ca65 and ld65, running its ROM once under a Lua script that logs,
// frame by frame, the engine's RAM, the sprites (OAM), the HUD's nametable rows, lag frames and where
// the main loop ends, and the small projects and pictures the checks compare that log with.
#pragma once

#include <fnmatch.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <tuple>

#include "app/process.h"
#include "nes/chranim.h"
#include "nes/screens.h"
#include "nes/fileio.h"
#include "nes/gamefolder.h"
#include "nes/gamemusic.h"
#include "nes/gameobj.h"
#include "nes/hud_render.h"
#include "nes/image.h"
#include "nes/palette.h"
#include "nes/render.h"
#include "nes/scroll.h"
#include "tests/app/game_build_fixture.h"
#include "tests/app/fceux_environment.h"
#include "tests/app/game_labels.h"
#include "tests/app/shell_test_fixture.h"
#include "tests/nes/gamedata_fixtures.h"

namespace gamerun {

namespace fs = std::filesystem;


// Debian's package installs it outside the PATH some users (root) have.
inline constexpr char kFceux[] = "/usr/games/fceux";
// How long an fceux run may take before it counts as hung and is ended. A run takes a few seconds;
// the limit is generous so that a heavily loaded machine never decides a test.
constexpr int kFceuxLimitMs = 300000;
constexpr int kFirstLine = 8;  // the emulator's picture shows lines 8-231
constexpr int kShotHeight = 224;

// Tiles of the background bank: 1 solid, 4 platform, 5 ladder, 6 hazard (tile properties bits 0-3).
constexpr int kSolid = 1, kPlatform = 4, kLadder = 5, kHazard = 6;
constexpr int kFloorRow = 26;  // y 208: a player standing on it has its origin (feet) there
// Frames from a value's change to its HUD field showing it in the nametable's log: the engine's
// HUD finds the change, works out the digits and draws the field on three frames running
// (engine_hud.s), and the NMI after the last writes it.
constexpr int kHudLatency = 3;
// And the frames a field can wait while the HUD's other fields (4 in a busy HUD) change and are
// drawn first, one after another.
constexpr size_t kHudCatchUp = 4 * (kHudLatency + 1);

// The RAM the script logs each frame, by the engine's labels (slot 0 is the player).
inline const std::vector<std::string> kWatched = {"o_x",      "o_y",      "o_type",   "o_state",  "game_state", "health",
                                           "lives",    "screen",   "level",    "wscreen",  "screen_mode", "o_type+1",
                                           "o_type+2", "o_type+3", "o_type+4", "o_type+5", "o_type+6",   "o_type+7",
                                           "o_type+8"};

struct Frame {
    bool lag = false;
    std::map<std::string, int> ram;
    std::vector<int> oam;  // 256 bytes
    std::vector<int> hud;  // nametable 0's first 64 bytes (the HUD's rows)
    long endCycles = -1;   // CPU cycles from the NMI to the main loop's end, -1 when it didn't end
};

// One stretch of play: `buttons` (a Lua table's fields) held for up to `frames` frames, ended
// early when RAM `until` compares (op "<", ">", "=" or "!=") with `value`; a picture when `shot`;
// with `film` the picture of every frame of it.
struct Step {
    int frames;
    std::string buttons;
    std::string until, op;
    int value = 0;
    std::string shot;
    bool film = false;
};

// What one run of a ROM gives: per frame the log, and the pictures in step order with the frame
// each was taken on.
struct Played {
    std::vector<Frame> frames;
    std::map<std::string, nes::Image> shots;
    std::map<std::string, int> shotFrame;
    std::vector<int> stepEnd;  // the last frame of each step (1-based frames)
    std::map<int, nes::Image> film;  // the filmed steps' pictures by frame (an index into `frames`)
    double seconds = 0;
    // The sound: each game event (play_sound's A) and each APU register write, with the frame it
    // happened in (an index into `frames`).
    std::vector<std::pair<int, int>> events;         // frame, SND_* id
    std::vector<std::tuple<int, int, int>> apu;      // frame, register $4000-$4017, value
    // Whether fceux ran the whole script: it ended well and its logs reach the script's end
    // marker with every step. Only then may a check read them; play() has failed the test already.
    bool complete = false;
};

// A sprite at (x, y) in OAM that the PPU shows on each of its 8 lines: among the first 8 sprites
// in OAM on every one of them.
inline bool spriteShownAt(const Frame& f, int x, int y) {
    for (int i = 0; i < 64; ++i) {
        if (f.oam[static_cast<size_t>(i * 4 + 3)] != x || f.oam[static_cast<size_t>(i * 4)] != y - 1) continue;
        bool all = true;
        for (int line = y; line < y + 8; ++line) {
            int before = 0;
            for (int j = 0; j < i; ++j) {
                const int top = f.oam[static_cast<size_t>(j * 4)] + 1;
                before += line >= top && line < top + 8;
            }
            all &= before < 8;
        }
        if (all) return true;
    }
    return false;
}

// Whether OAM holds a sprite of this tile with its top left at screen (x, y) (OAM's y is the line
// before the first shown).
inline bool spriteInOam(const Frame& f, int x, int y, int tile) {
    for (int s = 0; s < 64; ++s)
        if (f.oam[static_cast<size_t>(s * 4 + 3)] == x && f.oam[static_cast<size_t>(s * 4)] + 1 == y &&
            f.oam[static_cast<size_t>(s * 4 + 1)] == tile)
            return true;
    return false;
}

inline int address(const std::map<std::string, int>& labels, const std::string& name) {
    const size_t plus = name.find('+');
    const std::string base = name.substr(0, plus);
    const auto it = labels.find(base);
    if (it == labels.end()) {
        ADD_FAILURE() << "no label " << base;
        return 0;
    }
    return it->second + (plus == std::string::npos ? 0 : std::stoi(name.substr(plus + 1)));
}

// Why an fceux run did not give what it should: the cause, then fceux's own output.
inline std::string fceuxFailure(int code, const std::string& cause, const fs::path& log) {
    std::string why = cause;
    if (code == -1) why = std::string("fceux (") + kFceux + ") could not be started";
    else if (code == platform::kProcessTimedOut)
        why = "fceux was still running after " + std::to_string(kFceuxLimitMs / 1000) + " s and was stopped (hung?)";
    else if (code != 0) why = "fceux ended with code " + std::to_string(code);
    const std::string out = readAll(log);
    return why + "; fceux's output:\n" + (out.empty() ? std::string("(none)") : out);
}

// Lua a test adds to the script: `setup` runs before the first frame (it sees the frame number
// n; a write hook it registers on an APU register takes the sound log's place there), `cleanup`
// after the last (it unregisters its write hooks: fceux crashes on exit with one).
struct LuaHooks {
    std::string setup, cleanup;
};

// The end marker the script writes last into each of its logs: a log without it was cut short.
inline constexpr char kLogEnd[] = "end";

// Runs the ROM under the script made of `steps`. A run that fails (fceux did not start or did not
// end well, or a log stops short of the script's end) is a fatal failure of the test whose
// message gives fceux's output; `complete` is false then, and the caller stops
// (ASSERT_TRUE(p.complete)): the frames read so far are no run to check.
inline Played play(const fs::path& folder, const std::string& rom, const std::map<std::string, int>& labels,
                   const std::vector<Step>& steps, const std::vector<std::string>& watched, const LuaHooks& hooks = {}) {
    Played p;
    const fs::path palette = folder / "master.pal";
    EXPECT_TRUE(nes::writeFile(palette.string(), std::vector<unsigned char>(nes::masterPalette(), nes::masterPalette() + 192)));
    const fs::path logFile = folder / "frames.txt";
    std::string lua = "emu.speedmode(\"maximum\")\nlocal out = io.open([[" + logFile.string() + "]], \"w\")\n";
    lua += "local watched = {";
    for (const std::string& w : watched) lua += std::to_string(address(labels, w)) + ",";
    lua += "}\nlocal nmiAt, endAt = -1, -1\n";
    lua += "memory.registerexecute(" + std::to_string(address(labels, "nmi")) +
           ", function() nmiAt = debugger.getcyclescount(); endAt = -1 end)\n";
    lua += "memory.registerwrite(" + std::to_string(address(labels, "frame_end")) + ", function() if nmiAt >= 0 then endAt = debugger.getcyclescount() - nmiAt end end)\n";
    const fs::path soundFile = folder / "sound.txt";
    lua += "local snd = io.open([[" + soundFile.string() + "]], \"w\")\nlocal n = 0\n";
    const fs::path filmFile = folder / "film.bin";
    lua += "local film = io.open([[" + filmFile.string() + "]], \"wb\")\nlocal filming = false\n";
    lua += "memory.registerwrite(0x4000, 0x18, function(a, size, v) snd:write(\"w \", n, \" \", a, \" \", v, \"\\n\") end)\n";
    if (labels.count("play_sound"))
        lua += "memory.registerexecute(" + std::to_string(address(labels, "play_sound")) +
               ", function() snd:write(\"e \", n, \" \", memory.getregister(\"a\"), \"\\n\") end)\n";
    lua += hooks.setup;  // after the sound's hooks: a test's hook on an APU register takes its place
    // A filmed frame's picture: the emulator's own (`true`: without the messages fceux draws over it).
    lua += "local function frame(buttons)\n  joypad.set(1, buttons)\n  emu.frameadvance()\n  n = n + 1\n"
           "  local t = {emu.lagged() and 1 or 0}\n"
           "  for _, a in ipairs(watched) do t[#t + 1] = memory.readbyte(a) end\n"
           "  for a = 0x200, 0x2FF do t[#t + 1] = memory.readbyte(a) end\n"
           "  for a = 0x2000, 0x203F do t[#t + 1] = ppu.readbyte(a) end\n"
           "  t[#t + 1] = endAt\n  out:write(table.concat(t, \" \"), \"\\n\")\n"
           "  if filming then film:write(gui.gdscreenshot(true)) out:write(\"film\\n\") end\nend\n";
    lua += "local function ram(name) return memory.readbyte(name) end\n";
    std::vector<std::string> shots;
    for (const Step& s : steps) {
        lua += std::string("filming = ") + (s.film ? "true" : "false") + "\n";
        lua += "for i = 1, " + std::to_string(s.frames) + " do\n  frame({" + s.buttons + "})\n";
        if (!s.until.empty()) {
            const std::string op = s.op == "=" ? "==" : s.op == "!=" ? "~=" : s.op;
            lua += "  if ram(" + std::to_string(address(labels, s.until)) + ") " + op + " " + std::to_string(s.value) +
                   " then break end\n";
        }
        lua += "end\nout:write(\"step\\n\")\nfilming = false\n";
        if (!s.shot.empty()) {
            shots.push_back(s.shot);
            fs::remove(folder / (s.shot + ".png"));
            lua += "gui.savescreenshotas([[" + (folder / (s.shot + ".png")).string() + "]])\nframe({})\n"
                   "out:write(\"shot\\n\")\n";
        }
    }
    // fceux crashes on exit with a write callback still registered.
    lua += "memory.registerwrite(0x4000, 0x18, nil)\n";
    if (labels.count("play_sound")) lua += "memory.registerexecute(" + std::to_string(address(labels, "play_sound")) + ", nil)\n";
    lua += hooks.cleanup;
    lua += std::string("out:write(\"") + kLogEnd + "\\n\")\nsnd:write(\"" + kLogEnd + "\\n\")\n";
    lua += "out:close()\nsnd:close()\nfilm:close()\nemu.exit()\n";
    const fs::path script = folder / "play.lua";
    std::ofstream(script) << lua;

    const fs::path log = folder / "fceux_log.txt";
    fs::remove(log);
    const auto begin = std::chrono::steady_clock::now();  // wall-clock: printed for a person, never compared
    const int code = platform::runProcess(
        {kFceux, "--no-config", "1", "--sound", "0", "--palette", palette.string(), "--loadlua", script.string(), rom},
        folder.string(), log.string(), kFceuxLimitMs, fceuxEnvironment(folder));
    // wall-clock: printed for a person, never compared
    p.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    // Only a whole run is read: anything else fails the test here, with the cause.
    const auto failed = [&](const std::string& cause) {
        [&] { FAIL() << fceuxFailure(code, cause, log); }();
        p.complete = false;
        return p;
    };
    if (code != 0) return failed("");
    const std::string frameLog = readAll(logFile), soundLog = readAll(soundFile);
    const std::string end = std::string(kLogEnd) + "\n";
    const auto endsWell = [&](const std::string& text) {
        const size_t at = text.size() - std::min(text.size(), end.size());
        return text.compare(at, std::string::npos, end) == 0 && (at == 0 || text[at - 1] == '\n');
    };
    if (!endsWell(frameLog)) return failed("the script's frame log (" + logFile.string() + ") stops before its end marker");
    if (!endsWell(soundLog)) return failed("the script's sound log (" + soundFile.string() + ") stops before its end marker");

    std::istringstream in(frameLog);
    std::ifstream filmIn(filmFile, std::ios::binary);
    std::string line;
    size_t shotIndex = 0;
    while (std::getline(in, line)) {
        if (line == "film") {
            // gd's truecolour picture: an 11-byte header (width and height big-endian at bytes 2
            // and 4), then A, R, G, B a pixel. The lines the screenshots hold are kept.
            unsigned char head[11] = {};
            filmIn.read(reinterpret_cast<char*>(head), sizeof head);
            const int w = head[2] * 256 + head[3], h = head[4] * 256 + head[5];
            std::vector<unsigned char> px(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
            filmIn.read(reinterpret_cast<char*>(px.data()), static_cast<std::streamsize>(px.size()));
            EXPECT_TRUE(filmIn && w == 256 && h >= kFirstLine + kShotHeight) << "film picture " << w << "x" << h;
            nes::Image& image = p.film[static_cast<int>(p.frames.size()) - 1];
            image.width = 256;
            image.height = kShotHeight;
            image.pixels.assign(256 * kShotHeight, 0);
            if (filmIn && w == 256 && h >= kFirstLine + kShotHeight)
                for (int y = 0; y < kShotHeight; ++y)
                    for (int x = 0; x < 256; ++x) {
                        const unsigned char* c = &px[(static_cast<size_t>(y + kFirstLine) * 256 + static_cast<size_t>(x)) * 4];
                        image.pixels[static_cast<size_t>(y * 256 + x)] = 0xFF000000u | c[1] | c[2] << 8 | static_cast<uint32_t>(c[3]) << 16;
                    }
            continue;
        }
        if (line == kLogEnd) break;
        if (line == "step") {
            p.stepEnd.push_back(static_cast<int>(p.frames.size()));
            continue;
        }
        if (line == "shot") {
            // fceux saves the picture of the frame that follows the request.
            if (shotIndex < shots.size()) p.shotFrame[shots[shotIndex++]] = static_cast<int>(p.frames.size()) - 1;
            continue;
        }
        std::istringstream fields(line);
        Frame f;
        long v = 0;
        fields >> v;
        f.lag = v != 0;
        for (const std::string& w : watched) {
            fields >> v;
            f.ram[w] = static_cast<int>(v);
        }
        f.oam.resize(256);
        for (int& b : f.oam) fields >> b;
        f.hud.resize(64);
        for (int& b : f.hud) fields >> b;
        fields >> f.endCycles;
        p.frames.push_back(f);
    }
    std::istringstream sound(soundLog);
    std::string kind;
    int at = 0, a = 0, v = 0;
    while (sound >> kind >> at >> a) {
        if (kind == "e") p.events.emplace_back(at, a);
        if (kind == "w" && sound >> v && a != 0x4014 && a != 0x4016) p.apu.emplace_back(at, a, v);  // not DMA, pad
    }
    if (p.stepEnd.size() != steps.size() || p.shotFrame.size() != shots.size())
        return failed("the frame log has " + std::to_string(p.stepEnd.size()) + " of " + std::to_string(steps.size()) +
                      " steps and " + std::to_string(p.shotFrame.size()) + " of " + std::to_string(shots.size()) + " pictures");
    p.complete = true;
    for (const std::string& n : shots) {
        nes::Image image;
        std::string error;
        EXPECT_TRUE(nes::loadImageFile((folder / (n + ".png")).string(), image, error)) << n << ": " << error;
        if (image.width != 256 || image.height != kShotHeight) image.pixels.assign(256 * kShotHeight, 0);
        p.shots[n] = image;
    }
    return p;
}

// --- Projects.

// An 8 pixels wide sprite of one colour (sprite palette 0 entry `colour`), its origin at the
// bottom middle as the game objects' bodies expect; with two frames, the first has a pixel of
// another colour and the second its top row cleared (so each frame has a tile of its own).
inline nes::Sprite sprite(const std::string& name, int h, int colour, int frames) {
    nes::Sprite s = nes::Sprite::make(name, 8, h);
    s.originX = 4;
    s.originY = h;
    for (auto& px : s.frames[0].pixels[0]) px = static_cast<uint8_t>(colour);
    if (frames == 2) {
        s.addFrame(0, true);
        for (int x = 0; x < 8; ++x) s.frames[1].pixels[0][static_cast<size_t>(x)] = 0;
        s.frames[0].pixels[0][9] = static_cast<uint8_t>(colour % 3 + 1);  // a mark of its own
    }
    return s;
}

inline nes::ObjectAction action(const char* name, int move, int flags, float speed, float jump = 0,
                         std::vector<nes::ObjTransition> rules = {}) {
    nes::ObjectAction a;
    a.name = name;
    a.move = move;
    a.stateFlags = flags;
    a.speed = speed;
    a.accel = 0.25f;
    a.friction = 0.25f;
    a.gravity = 0.25f;
    a.jump = jump;
    a.maxFall = 4.0f;
    a.transitions = rules;
    return a;
}

constexpr int kPressed = 0, kTimer = 4, kLanded = 6;
constexpr int kButtonA = 0;

// The objects every project has: Hero (Player: Walk, and Jump on A with 4.0 up), Slime (Enemy,
// patrols at 0.75, damage 2, 100 points), Coin (Pickup, 50 points), Bolt (the player's shot),
// Post (an Enemy that stands in the air, 20 points), Spit (a Projectile that hurts, flying left),
// Lift (a Solid object patrolling in the air). Top-down the Hero has a "Sword attack" for 10
// frames instead of the jump. Object types on the Map: hero 0, slime 1, coin 2, post 3, spit 4,
// lift 5.
inline void addObjects(nes::DocState& d, bool topdown) {
    d.sprites = {sprite("HeroSpr", 16, 1, 2), sprite("SlimeSpr", 8, 2, 1), sprite("CoinSpr", 8, 3, 1)};
    d.spriteHw.bank = 1;
    auto cells = [](nes::ObjectAction& a, const char* spr) { a.dirs = {{spr, 0}, {spr, 1}}; };
    nes::GameObject hero;
    hero.name = "Hero";
    hero.kind = 0;
    hero.health = 6;
    hero.damage = 1;
    const int move = topdown ? 2 : 1;
    hero.actions = {action("Walk", move, topdown ? 0x06 : 0x07, 1.5f, 0, {{kPressed, kButtonA, 1}}),
                    action("Jump", move, 0x07, 1.5f, 4.0f, {{kLanded, 0, 0}})};
    if (topdown) hero.actions = {action("Walk", move, 0x06, 1.5f), action("Sword attack", 0, 0x02, 0, 0, {{kTimer, 10, 0}})};
    for (auto& a : hero.actions) cells(a, "HeroSpr");
    nes::GameObject slime;
    slime.name = "Slime";
    slime.kind = 1;
    slime.damage = 2;
    slime.points = 100;
    slime.bodyY = -8;
    slime.bodyH = 8;
    slime.actions = {action("Walk", 3, topdown ? 0x06 : 0x07, 0.75f)};
    cells(slime.actions[0], "SlimeSpr");
    nes::GameObject coin;
    coin.name = "Coin";
    coin.kind = 2;
    coin.points = 50;
    coin.health = 0;
    coin.bodyY = -8;
    coin.bodyH = 8;
    coin.actions = {action("Spin", 0, 0x04, 0)};
    cells(coin.actions[0], "CoinSpr");
    nes::GameObject bolt;
    bolt.name = "Bolt";
    bolt.kind = 4;
    bolt.bodyY = -4;
    bolt.bodyH = 4;
    bolt.actions = {action("Fly", 6, 0x04, 3.0f)};
    nes::GameObject post;
    post.name = "Post";
    post.kind = 1;
    post.bodyY = -8;
    post.bodyH = 8;
    post.actions = {action("Stand", 0, 0x06, 0)};
    cells(post.actions[0], "SlimeSpr");
    post.points = 20;
    nes::GameObject spit = post;
    spit.name = "Spit";
    spit.kind = 4;
    spit.flags = 1;
    spit.actions = {action("Fly", 6, 0x04, 1.0f)};
    cells(spit.actions[0], "CoinSpr");
    nes::GameObject lift = post;
    lift.name = "Lift";
    lift.kind = 3;
    lift.bodyX = -8;
    lift.bodyW = 16;
    lift.actions = {action("Glide", 3, 0x06, 0.5f)};
    cells(lift.actions[0], "SlimeSpr");
    d.gameObjects = {hero, slime, coin, bolt, post, spit, lift};
    nes::NtObjType types[6];
    const char* names[6] = {"hero", "slime", "coin", "post", "spit", "lift"};
    const int objects[6] = {0, 1, 2, 4, 5, 6};
    d.ntObjTypes.clear();
    for (int i = 0; i < 6; ++i) {
        types[i].name = names[i];
        types[i].gameObject = objects[i];
        d.ntObjTypes.push_back(types[i]);
    }
    d.palettes.set(4, 1, 0x2A);
    d.palettes.set(4, 2, 0x16);
    d.palettes.set(4, 3, 0x28);
}

// A project on a Map `width` x `height`: every screen a different pattern of tile 3 under the
// top HUD "Status" (Score, a Health meter, Lives), a solid floor on row kFloorRow, its attribute
// areas in varied palettes (so the rows under the HUD differ from the HUD's).
inline fixtures::GameInput project(int width, int height, bool topdown) {
    fixtures::GameInput in = fixtures::baseGame();
    in.type.dataKind = topdown ? 1 : 0;
    fixtures::setMap(in, width, height);
    nes::DocState& d = in.doc;
    d.chr.tileProps.assign(static_cast<size_t>(d.chr.banks) * 256, 0);
    const int props[][2] = {{kSolid, 1}, {kPlatform, 2}, {kLadder, 4}, {kHazard, 8}};
    for (const auto& p : props) {
        d.chr.tileProps[static_cast<size_t>(p[0])] = static_cast<uint8_t>(p[1]);
        for (int i = 0; i < 64; ++i) d.chr.composite[p[0]].pixels[i] = static_cast<uint8_t>(1 + (i + p[0]) % 3);
    }
    for (int p = 0; p < 64; ++p) d.chr.composite[3].pixels[p] = static_cast<uint8_t>(1 + ((p / 8 + p % 8) & 1));
    for (int s = 0; s < width * height; ++s) {
        nes::Nametable& nt = fixtures::mapScreen(in, s);
        for (int r = 0; r < 30; ++r)
            for (int c = 0; c < 32; ++c) nt.tiles[r * 32 + c] = (c + 3 * r + 5 * s) % 7 == 0 && r < 20 ? 3 : 0;
        if (!topdown)
            for (int c = 0; c < 32; ++c) nt.tiles[kFloorRow * 32 + c] = kSolid;
        for (int a = 0; a < nes::Nametable::kAreas; ++a) nt.attributes[a] = static_cast<uint8_t>((a + s + 1) % 4);
    }
    nes::Hud& hud = d.huds[0];
    nes::HudElem lives = testhud::part(2, 28, 0);
    lives.name = "Lives";
    lives.digits = 1;
    hud.parts.push_back(lives);
    hud.parts[2].w = 3;  // Health: 3 cells of 2 (6 health)
    addObjects(d, topdown);
    return in;
}

// `count` different screens (each its number in tiles under the floor) on a Map of `width` x
// `height` whose other screens repeat screen 0.
inline fixtures::GameInput differentScreens(int width, int height, int count) {
    fixtures::GameInput in = project(width, height, false);
    for (int s = 0; s < count; ++s)
        for (int bit = 0; bit < 8; ++bit) fixtures::mapScreen(in, s).tiles[(kFloorRow + 2) * 32 + bit] = (s >> bit) & 1 ? 3 : 0;
    for (int s = count; s < width * height; ++s) in.doc.screens[static_cast<size_t>(s)] = in.doc.screens[0];
    return in;
}

// --- The game's picture as the editor renders it.

// Map screen `screen` (or the still screen `still`) as the game shows it: the top HUD's tiles
// with its numbers at the values given, and of its attributes only the HUD rows' areas.
inline std::vector<uint32_t> expectedPicture(const nes::DocState& d, const nes::Nametable& screen, int palSet, bool withHud,
                                      int score, int health, int lives, int tick = -1) {
    nes::Nametable nt = screen;
    if (withHud) {
        nes::DocState live = d;
        nes::Hud& h = live.huds[0];
        for (nes::HudElem& e : h.parts) {
            if (e.name == "Score") e.preview = score;
            if (e.name == "Health") e.preview = health;
            if (e.name == "Lives") e.preview = lives;
        }
        nes::Nametable hud;
        nes::hudRender(live, h, hud);
        const int rows = std::clamp(h.rows, 1, 8);
        std::memcpy(nt.tiles, hud.tiles, static_cast<size_t>(rows) * 32);
        // A 16x16 area is the HUD's when its top tile row is a HUD row.
        for (int a = 0; a < nes::Nametable::kAreas; ++a)
            if ((a / 16) * 2 < rows) nt.attributes[a] = hud.attributes[a];
    }
    std::vector<unsigned int> out;
    nes::renderScreen(d, nt, d.bgBank, out, tick, &nes::paletteSetAt(d, palSet));
    return std::vector<uint32_t>(out.begin() + kFirstLine * 256, out.begin() + (kFirstLine + kShotHeight) * 256);
}

// Pixels that differ, outside the boxes of the sprites OAM shows (one page, or several pages
// joined: the boxes of each); of the screen lines [from, to)
// only, and with the expected picture scrolled left by `shift` pixels (round the one screen),
// when given.
inline int differences(const nes::Image& shot, const std::vector<uint32_t>& expected, const std::vector<int>& oam,
                int from = kFirstLine, int to = kFirstLine + kShotHeight, int shift = 0) {
    int n = 0;
    for (int y = std::max(from, kFirstLine) - kFirstLine; y < std::min(to, kFirstLine + kShotHeight) - kFirstLine; ++y)
        for (int x = 0; x < 256; ++x) {
            const int line = y + kFirstLine;
            bool covered = false;
            for (size_t s = 0; s + 3 < oam.size() && !covered; s += 4) {
                const int sy = oam[s] + 1, sx = oam[s + 3];
                covered = sy < 240 && line >= sy && line < sy + 8 && x >= sx && x < sx + 8;
            }
            const uint32_t want = expected[static_cast<size_t>(y * 256 + (x + shift) % 256)];
            if (!covered && (shot.pixels[static_cast<size_t>(y * 256 + x)] | 0xFF000000u) != (want | 0xFF000000u)) ++n;
        }
    return n;
}

// The HUD number at column `col` of row 0 as the nametable holds it (digits of the text map's '0').
inline int hudNumber(const nes::DocState& d, const std::vector<int>& hud, int col, int digits) {
    const int zero = d.textMap.tileFor('0');
    int v = 0;
    for (int i = 0; i < digits; ++i) v = v * 10 + (hud[static_cast<size_t>(col + i)] - zero);
    return v;
}

// OAM's sprites whose tile is one of the sprite's tiles: the first one's (x, y + 1).
struct Seen {
    bool shown = false;
    int x = 0, y = 0;
};

class GameRunFixture : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // The pass of app_tests in one process leaves the emulator tests out by their suite's name
        // (they take most of its time, and ctest runs each in a process of its own anyway).
        const char* suite = ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name();
        ASSERT_EQ(::fnmatch(PIXAROON_EMULATOR_SUITES, suite, 0), 0)
            << suite << " plays the emulator, but its name doesn't match " << PIXAROON_EMULATOR_SUITES
            << ", the suites the one-process pass of app_tests leaves out (CMakeLists.txt)";
        ASSERT_TRUE(std::getenv("DISPLAY")) << "DISPLAY is not set: the emulator needs an X display (scripts/test.sh starts one)";
        ASSERT_EQ(::access(kFceux, X_OK), 0) << "fceux is not installed (scripts/setup.sh installs it)";
        ASSERT_TRUE(cc65::installed()) << "cc65 is not installed";
        copyShippedTemplates(dir);
    }

    // Builds the project through the editor's game build; the ROM's path, or empty on failure.
    std::string build(const std::string& name, const fixtures::GameInput& in, const char* type, int mapper,
                      const std::string& module = "", const std::string& moduleFolder = "count") {
        ed->errorText.clear();
        ed->doc.state = in.doc;
        ++ed->doc.revision;
        const fs::path folder = dir / name;
        ed->doc.projectPath = (folder / "game.pxp").string();
        ed->doc.state.templateId = type;
        ed->doc.state.templateOptions[type]["MAPPER"] = mapper;
        if (!module.empty()) {
            const fs::path m = fs::u8path(ed->gameFolder()) / "modules" / moduleFolder;
            fs::create_directories(m);
            std::ofstream(m / "module.s") << module;
        }
        ed->gameBuild(false);
        EXPECT_TRUE(ed->errorText.empty()) << ed->errorText;
        finishBuild(*ed);
        EXPECT_TRUE(ed->errorText.empty()) << ed->errorText;
        if (!ed->errorText.empty()) return "";
        labels = readLabels(fs::u8path(ed->gameFolder()) / "game.lbl");
        const std::string rom = ed->game.rom;
        EXPECT_EQ(inesMapper(readAll(fs::path(rom))), mapper);  // the Game Type offers the cartridge
        std::cout << name << ": " << fs::file_size(rom) << " bytes of ROM\n";
        return rom;
    }

    Played run(const std::string& name, const std::string& rom, const std::vector<Step>& steps,
               const std::vector<std::string>& extra = {}, const LuaHooks& hooks = {}) {
        const fs::path folder = dir / name / "emulator";
        fs::create_directories(folder);
        std::vector<std::string> watched = kWatched;
        watched.insert(watched.end(), extra.begin(), extra.end());
        Played p = play(folder, rom, labels, steps, watched, hooks);
        std::cout << name << ": " << p.frames.size() << " frames in " << p.seconds << " s\n";
        return p;
    }

    std::map<std::string, int> labels;
};

// Where OAM shows the sprites drawn with these tiles: the top left of their box.
inline Seen spriteOf(const Frame& f, const std::vector<int>& tiles) {
    Seen seen{false, 256, 256};
    for (int s = 0; s < 64; ++s) {
        const int y = f.oam[static_cast<size_t>(s * 4)];
        if (y >= 239) continue;
        if (std::find(tiles.begin(), tiles.end(), f.oam[static_cast<size_t>(s * 4 + 1)]) == tiles.end()) continue;
        seen.shown = true;
        seen.x = std::min(seen.x, f.oam[static_cast<size_t>(s * 4 + 3)]);
        seen.y = std::min(seen.y, y + 1);
    }
    return seen;
}

// The sprite tiles the sprite named `name` is drawn with (the same build the game build makes),
// of all its frames or of frame `only`.
inline std::vector<int> tilesOf(const nes::DocState& d, const std::string& name, int only = -1) {
    const nes::MetaBuild b = nes::buildMetasprites(d.sprites, d.spriteHw);
    std::vector<int> tiles;
    for (size_t k = 0; k < b.sprites.size() && k < d.sprites.size(); ++k)
        if (d.sprites[k].name == name)
            for (size_t f = 0; f < b.sprites[k].frames.size(); ++f)
                if (only < 0 || static_cast<int>(f) == only)
                    for (const nes::MetaEntry& e : b.sprites[k].frames[f]) tiles.push_back(e.tile);
    return tiles;
}

// The height trace of a jump from the ground: each frame the speed down gains the gravity (up to
// the maximum fall), then moves the 8.8 place; the feet stop on the floor line.
inline std::vector<int> jumpTrace(int y0, float jump, float gravity, float maxFall, int floorY) {
    int v = -nes::fixed88(jump), g = nes::fixed88(gravity), maxF = nes::fixed88(maxFall);
    v = static_cast<int16_t>(v);
    long pos = static_cast<long>(y0) * 256;
    std::vector<int> ys;
    for (int i = 0; i < 200; ++i) {
        v = std::min(v + g, maxF);
        pos += v;
        if (pos / 256 >= floorY) {
            ys.push_back(floorY);
            break;
        }
        ys.push_back(static_cast<int>(std::floor(pos / 256.0)));
    }
    return ys;
}

// The FamiStudio exports of tests/data/game_music (a song export, an effects export and, with
// `engine`, our stand-in for the FamiStudio sound engine, which keeps its calls in RAM) beside
// the project `name`, picked as its music files; `samples` not empty: the song export's DPCM
// samples (song.dmc beside it).
inline void addMusic(const fs::path& project, nes::DocState& d, bool engine, const std::string& samples = "") {
    fs::create_directories(project);
    const fs::path data = fs::path(PIXAROON_TEST_DATA) / "game_music";
    for (const char* f : {"song.s", "sfx.s", "famistudio_ca65.s"})
        if (engine || std::string(f) != "famistudio_ca65.s")
            fs::copy_file(data / f, project / f, fs::copy_options::overwrite_existing);
    if (!samples.empty()) std::ofstream(project / "song.dmc", std::ios::binary) << samples;
    d.musicFile = "song.s";
    d.sfxFile = "sfx.s";
}

// The code our stand-in sound engine takes (its FS_CODE_BYTES): what the real one takes in a built game.
constexpr int kSoundEngineBytes = 2910;

// A song export of `bytes` bytes with the effects export (3 bytes: tests/data/game_music/sfx.s)
// and our stand-in engine beside the project, picked as its music files: the stand-in's mark, one
// song whose stream lies at the data's end (past filler), so reading it takes the whole 16 KB
// when `bytes` is 16384. The stream's notes, in order.
inline std::vector<int> addBigMusic(const fs::path& project, nes::DocState& d, int bytes) {
    addMusic(project, d, true);
    const int stream[] = {0x21, 0x82, 0x0F, 0x22, 0x23, 0x85, 0x03, 0x24, 0x00};
    const int songBytes = bytes - 3, header = 5, streamBytes = static_cast<int>(std::size(stream));
    std::string text = "; a song export of " + std::to_string(songBytes) + " bytes\nmusic_data_big:\n  .byte \"FS\", 1\n"
                       "  .word song_big\n  .res " + std::to_string(songBytes - header - streamBytes) + ", $55\nsong_big:\n  .byte ";
    for (int i = 0; i < streamBytes; ++i) text += (i ? ", " : "") + std::to_string(stream[i]);
    std::ofstream(project / "song.s") << text << "\n";
    return {0x21, 0x22, 0x23, 0x24};
}

// Every frame from `from` on: the stand-in engine kept its place (it never read another bank than
// its own), no lag, its update once a frame, and song `song` playing.
inline void expectSongEveryFrame(const Played& p, int from, int song) {
    const auto updates = [](const Frame& f) { return f.ram.at("fs_updates") + 256 * f.ram.at("fs_updates+1"); };
    for (int f = std::max(from, 1); f < static_cast<int>(p.frames.size()); ++f) {
        const Frame& fr = p.frames[static_cast<size_t>(f)];
        if (fr.ram.at("fs_lost") != 0) {
            ADD_FAILURE() << "frame " << f << ": the sound engine read another bank";
            return;
        }
        EXPECT_FALSE(fr.lag) << "frame " << f;
        EXPECT_EQ(updates(fr) - updates(p.frames[static_cast<size_t>(f - 1)]), 1) << "frame " << f;
        EXPECT_EQ(fr.ram.at("fs_song"), song) << "frame " << f;
    }
}

// The project's one sound: song `number`, played on the Map screen `screen`.
inline void screenSong(nes::DocState& d, nes::Nametable& screen, const char* name, int number) {
    nes::SoundDef song;
    song.name = name;
    song.number = number;
    song.isMusic = true;
    d.soundDefs = {song};
    screen.soundIndex = 0;
}

// DPCM samples of n bytes that differ from the $FF the linker fills the PRG with.
inline std::string samples(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + 3) % 251);
    return s;
}

// The samples sit in the ROM at the CPU address the build gives them (the highest 64-byte
// boundary that leaves them room below $FE00, the games' fixed last page), where the build's
// labels put dpcm_samples. Both cartridges keep the PRG's last 16 KB at $C000 (MMC3 in PRG mode
// 0), where they go.
inline void expectSamplesInRom(const std::string& romPath, const std::map<std::string, int>& labels, const std::string& dmc) {
    const int start = static_cast<int>((nes::kDpcmEnd - dmc.size()) & ~size_t{63});
    EXPECT_EQ(labels.count("dpcm_samples") ? labels.at("dpcm_samples") : -1, start);
    const std::string rom = readAll(fs::path(romPath));
    ASSERT_GT(rom.size(), 16u);
    const size_t prg = static_cast<uint8_t>(rom[4]) * size_t{16384};
    const size_t at = 16 + prg - 0x4000 + static_cast<size_t>(start - 0xC000);
    ASSERT_GE(rom.size(), at + dmc.size());
    EXPECT_TRUE(rom.compare(at, dmc.size(), dmc) == 0) << "the samples are not at " << start;
}

// What the stand-in engine keeps.
inline const std::vector<std::string> kEngineCalls = {"fs_inits", "fs_data",      "fs_data+1",    "fs_song",    "fs_plays",
                                               "fs_stops", "fs_sfx",       "fs_sfx_plays", "fs_updates", "fs_updates+1",
                                               "fs_dpcm",  "fs_dpcm+1"};

// The generated table `name` of game_data.s (".byte" lines after its label), as numbers.
inline std::vector<int> dataTable(const std::string& gameData, const std::string& name) {
    std::istringstream in(gameData);
    std::string line;
    std::vector<int> out;
    bool on = false;
    while (std::getline(in, line)) {
        if (line.rfind(name + ":", 0) == 0) {
            on = true;
            continue;
        }
        if (!on) continue;
        const size_t at = line.find(".byte");
        if (at == std::string::npos) break;
        std::string list = line.substr(at + 5);
        list = list.substr(0, list.find(';'));
        std::istringstream items(list);
        for (std::string item; std::getline(items, item, ',');) {
            item.erase(0, item.find_first_not_of(" \t"));
            out.push_back(item[0] == '$' ? std::stoi(item.substr(1), nullptr, 16) : std::stoi(item));
        }
    }
    return out;
}

}  // namespace gamerun
