// The shipped Game Types played for real: a project is built by the game build with the real ca65
// and ld65, and the ROM runs in fceux (Debian's NES emulator that runs a Lua script) through the
// process helper. The emulator's pictures must equal the editor's render of the start screen with
// its top HUD, and the d-pad must walk the player right, on to the next screen and up to a wall.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "app/process.h"
#include "nes/fileio.h"
#include "tests/app/game_build_fixture.h"
#include "nes/hud_render.h"
#include "nes/image.h"
#include "nes/palette.h"
#include "nes/render.h"
#include "tests/app/shell_test_fixture.h"
#include "tests/nes/gamedata_fixtures.h"

namespace fs = std::filesystem;

namespace {

// Debian's package installs it outside the PATH some users (root) have.
const char kFceux[] = "/usr/games/fceux";

constexpr uint8_t kPlayerColour = 0x2A;  // in no background palette, so the player's pixels stand out
constexpr int kStartX = 200, kStartY = 96;
constexpr int kWallColumn = 10;          // of the level's second screen
constexpr int kFloorRow = 26;
constexpr int kFirstLine = 8;            // the emulator's picture shows lines 8-231
constexpr int kShotHeight = 224;

// A project on a Map `width` x `height` for a Game Type: every screen a different pattern of a
// checked tile with varied palettes under the top HUD "Status"; a floor of solid tiles with a gap
// under the start on the first screen; a wall of them at kWallColumn of the second screen; the Hero at (kStartX, kStartY) on the first screen,
// drawn as one 8x8 sprite tile in a colour of its own.
nes::DocState gameProject(int width, int height) {
    fixtures::GameInput in = fixtures::baseGame();
    fixtures::setMap(in, width, height);
    nes::DocState& d = in.doc;
    for (int p = 0; p < 64; ++p) d.chr.composite[3].pixels[p] = static_cast<uint8_t>(1 + ((p / 8 + p % 8) & 1));
    for (int s = 0; s < width * height; ++s) {
        nes::Nametable& nt = fixtures::mapScreen(in, s);
        for (int r = 0; r < 30; ++r)
            for (int c = 0; c < 32; ++c) nt.tiles[r * 32 + c] = (c + 3 * r + 5 * s) % 7 == 0 ? 3 : (c + r) % 11 == 0 ? 2 : 0;
        for (int c = 0; c < 32; ++c) nt.tiles[kFloorRow * 32 + c] = s == 0 && c >= kStartX / 8 - 1 && c <= kStartX / 8 + 1 ? 0 : 1;
        for (int a = 0; a < nes::Nametable::kAreas; ++a) nt.attributes[a] = static_cast<uint8_t>((a + s) % 4);
    }
    for (int r = 0; r < 30; ++r) fixtures::mapScreen(in, 1).tiles[r * 32 + kWallColumn] = 1;
    fixtures::place(fixtures::mapScreen(in, 0), 0, kStartX, kStartY);
    fixtures::syncLive(in);
    d.spriteHw.bank = 1;
    std::fill(d.chr.composite[256].pixels, d.chr.composite[256].pixels + 64, uint8_t(1));
    d.palettes.set(4, 1, kPlayerColour);
    return in.doc;
}

// Map screen `screen` as the game shows it: the top HUD's tile rows and their attribute bytes
// written over the screen, lines 8-231 of the render.
std::vector<uint32_t> expectedPicture(const nes::DocState& d, int screen) {
    nes::Nametable nt = nes::screenAt(d, screen);
    nes::Nametable hud;
    nes::hudRender(d, d.huds.at(0), hud);
    const int rows = std::clamp(d.huds[0].rows, 1, 8);
    std::memcpy(nt.tiles, hud.tiles, static_cast<size_t>(rows) * 32);
    auto packed = nt.packAttributes();
    const auto hudPacked = hud.packAttributes();
    std::copy(hudPacked.begin(), hudPacked.begin() + (rows + 3) / 4 * 8, packed.begin());
    nt.unpackAttributes(packed.data());
    std::vector<unsigned int> out;
    nes::renderScreen(d, nt, d.bgBank, out, -1, &nes::paletteSetAt(d, nes::resolvedPalSet(d, d.curScreenItem, screen)));
    return std::vector<uint32_t>(out.begin() + kFirstLine * 256, out.begin() + (kFirstLine + kShotHeight) * 256);
}

struct Box {
    int x0 = 256, y0 = 256, x1 = -1, y1 = -1, pixels = 0;
};

// Where the player's colour shows in a 256 x 224 picture, in screen lines.
Box playerBox(const nes::Image& shot) {
    const uint8_t* rgb = nes::masterPalette() + kPlayerColour * 3;
    const uint32_t colour = 0xFF000000u | rgb[0] | (rgb[1] << 8) | (rgb[2] << 16);
    Box b;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x)
            if (shot.pixels[static_cast<size_t>(y * shot.width + x)] == colour) {
                b.x0 = std::min(b.x0, x);
                b.x1 = std::max(b.x1, x);
                b.y0 = std::min(b.y0, y + kFirstLine);
                b.y1 = std::max(b.y1, y + kFirstLine);
                ++b.pixels;
            }
    return b;
}

// Pixels that differ from the expected picture outside the box.
int differences(const nes::Image& shot, const std::vector<uint32_t>& expected, const Box& box) {
    int n = 0;
    for (int y = 0; y < kShotHeight; ++y)
        for (int x = 0; x < 256; ++x) {
            const bool inBox = x >= box.x0 && x <= box.x1 && y + kFirstLine >= box.y0 && y + kFirstLine <= box.y1;
            const size_t i = static_cast<size_t>(y * 256 + x);
            if (!inBox && (shot.pixels[i] | 0xFF000000u) != (expected[i] | 0xFF000000u)) ++n;
        }
    return n;
}

// One stretch of a script: `frames` frames with the buttons held (a Lua table's fields, like
// "right = true"), then a picture saved as `shot` + ".png" when it is named.
struct Step {
    int frames;
    std::string buttons;
    std::string shot;
};

struct Emulator {
    fs::path folder;
    std::string log;
    double seconds = 0;

    // Runs the ROM in fceux with a script of the steps; the pictures they took, in order.
    std::vector<nes::Image> run(const std::string& rom, const std::vector<Step>& steps) {
        const fs::path home = folder / "home";
        fs::create_directories(home);
        const fs::path palette = folder / "master.pal";
        EXPECT_TRUE(nes::writeFile(palette.string(), std::vector<unsigned char>(nes::masterPalette(), nes::masterPalette() + 192)));
        std::vector<std::string> names;
        std::string lua = "emu.speedmode(\"maximum\")\n";
        for (const Step& step : steps) {
            lua += "for i = 1, " + std::to_string(step.frames) + " do\n  joypad.set(1, {" + step.buttons +
                   "})\n  emu.frameadvance()\nend\n";
            if (step.shot.empty()) continue;
            names.push_back(step.shot);
            fs::remove(folder / (step.shot + ".png"));
            lua += "gui.savescreenshotas([[" + (folder / (step.shot + ".png")).string() + "]])\nemu.frameadvance()\n";
        }
        lua += "emu.exit()\n";
        const fs::path script = folder / "shots.lua";
        std::ofstream(script) << lua;

    const auto begin = std::chrono::steady_clock::now();
        const int code = platform::runProcess(
            {kFceux, "--no-config", "1", "--sound", "0", "--palette", palette.string(), "--loadlua", script.string(), rom},
            folder.string(), log, 30000,
            {"SDL_AUDIODRIVER=dummy", "HOME=" + home.string(), "QT_QPA_PLATFORM=xcb"});
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        EXPECT_EQ(code, 0) << readAll(log);
        std::vector<nes::Image> shots;
        for (const std::string& n : names) {
            nes::Image image;
            std::string error;
            EXPECT_TRUE(nes::loadImageFile((folder / (n + ".png")).string(), image, error)) << n << ": " << error << "\n" << readAll(log);
            EXPECT_EQ(image.width, 256);
            EXPECT_EQ(image.height, kShotHeight);
            if (image.width != 256 || image.height != kShotHeight) image.pixels.assign(256 * kShotHeight, 0);
            shots.push_back(image);
        }
        return shots;
    }
};

TEST_F(ShellTest, ShippedGameTypesPlayInTheEmulator) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "the emulator needs an X display";
    if (::access(kFceux, X_OK) != 0) GTEST_SKIP() << "fceux is not installed (scripts/setup.sh installs it)";
    if (!cc65::installed()) GTEST_SKIP() << "cc65 is not installed";
    copyShippedTemplates(dir);
    if (HasFatalFailure()) return;

    struct Case {
        const char* type;
        int mapper;
        int width, height;
        bool walksDown;  // on to the screen below (a Map of more than one row)
    };
    const Case cases[] = {{"platformer", 0, 2, 1, false}, {"platformer", 4, 2, 1, false}, {"topdown", 0, 2, 2, true}};
    for (const Case& c : cases) {
        const std::string what = std::string(c.type) + " mapper " + std::to_string(c.mapper);
        SCOPED_TRACE(what);
        ed->errorText.clear();
        ed->doc.state = gameProject(c.width, c.height);
        ++ed->doc.revision;
        const fs::path folder = dir / (std::string(c.type) + std::to_string(c.mapper));
        ed->doc.projectPath = (folder / "hero.pxp").string();
        ed->doc.state.templateId = c.type;
        ed->doc.state.templateOptions[c.type]["MAPPER"] = c.mapper;
        ed->gameBuild(false);
        ASSERT_TRUE(ed->errorText.empty()) << ed->errorText;
        finishBuild(*ed);
        ASSERT_TRUE(ed->errorText.empty()) << ed->errorText;

        // The header against the ROM's size and the size the status gives.
        const std::string rom = readAll(fs::path(ed->game.rom));
        EXPECT_EQ(inesMapper(rom), c.mapper);
        ASSERT_GT(rom.size(), 16u);
        EXPECT_EQ(static_cast<uint8_t>(rom[4]), c.mapper == 4 ? 16 : 2);  // PRG: 256 KB or 32 KB
        EXPECT_EQ(static_cast<uint8_t>(rom[5]), 1);                      // CHR: one 8 KB set
        EXPECT_EQ(ed->statusText.rfind("Built hero.nes (" + std::to_string(rom.size()) + " bytes).", 0), 0u) << ed->statusText;

        Emulator emulator{folder / "emulator", (folder / "emulator" / "fceux_log.txt").string()};
        fs::create_directories(emulator.folder);
        const nes::DocState& d = ed->doc.state;

        // The start: the first screen under the HUD, the player where the Map puts it.
        const std::vector<nes::Image> start =
            emulator.run(ed->game.rom, {{60, "", "start"}, {1, "start = true", ""}, {20, "right = true", "paused"},
                                        {1, "start = true", ""}, {2, "", "resumed"}});
        const double startSeconds = emulator.seconds;
        const Box at = playerBox(start[0]);
        EXPECT_EQ(at.pixels, 64);
        EXPECT_EQ(at.x0, kStartX);
        EXPECT_EQ(at.y0, kStartY);
        EXPECT_EQ(at.x1 - at.x0, 7);
        EXPECT_EQ(differences(start[0], expectedPicture(d, 0), at), 0);
        // Start pauses (the pause module dims the picture) and Right does nothing; Start again
        // resumes with the player where it was.
        EXPECT_GT(differences(start[1], expectedPicture(d, 0), at), 1000);
        const Box resumed = playerBox(start[2]);
        EXPECT_EQ(resumed.x0, kStartX);
        EXPECT_EQ(resumed.pixels, 64);
        EXPECT_EQ(differences(start[2], expectedPicture(d, 0), resumed), 0);

        // Holding Right: further right on the same screen, then on the next one, stopped by its wall.
        const std::vector<nes::Image> walk = emulator.run(ed->game.rom, {{20, "right = true", "right"}, {220, "right = true", "wall"}});
        const double walkSeconds = emulator.seconds;
        const Box right = playerBox(walk[0]);
        EXPECT_EQ(right.pixels, 64);
        EXPECT_GT(right.x0, kStartX);
        EXPECT_EQ(right.y0, kStartY);
        EXPECT_EQ(differences(walk[0], expectedPicture(d, 0), right), 0);
        const Box wall = playerBox(walk[1]);
        EXPECT_EQ(wall.pixels, 64);
        EXPECT_LT(wall.x0 + 4, kWallColumn * 8);
        EXPECT_GE(wall.x0 + 4, kWallColumn * 8 - 4);
        EXPECT_EQ(differences(walk[1], expectedPicture(d, 1), wall), 0);
        if (c.walksDown) {
            // Down through the floor's gap on to the screen below, down to its floor.
            const std::vector<nes::Image> down = emulator.run(ed->game.rom, {{200, "down = true", "below"}});
            const Box below = playerBox(down[0]);
            EXPECT_EQ(below.pixels, 64);
            EXPECT_EQ(below.x0, kStartX);
            EXPECT_LT(below.y0 + 4, kFloorRow * 8);
            EXPECT_GE(below.y0 + 4, kFloorRow * 8 - 4);
            EXPECT_EQ(differences(down[0], expectedPicture(d, c.width), below), 0);
        }
        // The emulator's pictures stay beside the test program for review.
        const fs::path review = fs::canonical("/proc/self/exe").parent_path();
        std::error_code reviewError;
        for (const char* n : {"start", "paused", "right", "wall", "below"})
            fs::copy_file(emulator.folder / (std::string(n) + ".png"),
                          review / ("game_" + std::string(c.type) + std::to_string(c.mapper) + "_" + n + ".png"),
                          fs::copy_options::overwrite_existing, reviewError);
        std::cout << what << ": the emulator ran " << startSeconds << " s and " << walkSeconds << " s\n";
    }
}

}  // namespace
