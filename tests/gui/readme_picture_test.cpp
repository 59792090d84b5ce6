// The README's picture of the program, made from the real window: a small level on the Nametable,
// its tiles in the Tileset and a hero sprite, in the default layout. The picture is checked here and
// kept in the build folder; with PIXAROON_README_PICTURE=1 in the environment it also replaces
// docs/pixaroon.png in the source tree, reduced to a small palette so the repository stays light.
#include <cstdlib>

#include "gui_fixture.h"
#include "nes/fileio.h"
#include "nes/palette.h"
#include "tests/imagemagick.h"

namespace {

// 8x8 tiles as rows of colour digits.
const char* const kTiles[][8] = {
    {"00000000", "00000000", "00000000", "00000000", "00000000", "00000000", "00000000", "00000000"},  // sky
    {"33333333", "12222221", "12222221", "33333333", "22213222", "22213222", "22213222", "33333333"},  // brick
    {"11111111", "11211121", "21222212", "22222222", "22232222", "22222322", "23222222", "22222222"},  // grass
    {"22222222", "22322222", "22222232", "22222222", "32222222", "22222322", "22232222", "22222222"},  // dirt
    {"00000111", "00011111", "00111111", "01111111", "11111121", "11111122", "01111222", "00122220"},  // cloud, left
    {"11100000", "11111000", "11111100", "11111110", "12111111", "22111111", "22211110", "02222100"},  // cloud, right
};

// The hero, 16x16: colour 1 outline, 2 body, 3 face.
const char* const kHero[16] = {
    "0000011111100000", "0000122222210000", "0001222222221000", "0001233333321000",
    "0001231331321000", "0001233333321000", "0000123333210000", "0000012222100000",
    "0001122222211000", "0012212222122100", "0012212222122100", "0000122222210000",
    "0000122112210000", "0001221001221000", "0001110000111000", "0000000000000000",
};

}  // namespace

TEST_F(GuiFixture, ReadmePictureShowsTheMainWindows) {
    // A window of a laptop's size, so the picture stays readable when the README shows it small.
    stop();
    shell::StartOptions options;
    options.visible = false;
    options.width = 1280;
    options.height = 720;
    ASSERT_TRUE(shell::startUp(app, dir, options));
    editor = std::make_unique<Editor>(app.window);
    shell::attach(app, *editor, {});
    frames(8);

    nes::DocState& s = editor->doc.state;
    const uint8_t colours[32] = {0x21, 0x30, 0x31, 0x0F, 0x21, 0x17, 0x27, 0x0F, 0x21, 0x1A, 0x2A, 0x08,
                                 0x21, 0x00, 0x10, 0x30, 0x21, 0x0F, 0x16, 0x36, 0x21, 0x0F, 0x12, 0x22,
                                 0x21, 0x0F, 0x19, 0x29, 0x21, 0x0F, 0x06, 0x26};
    std::copy(colours, colours + 32, s.palettes.colors);
    nes::Layer& layer = s.chr.layers[0];
    for (int t = 0; t < 6; ++t)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) layer.tiles[(size_t)t].pixels[(size_t)(y * 8 + x)] = (uint8_t)(kTiles[t][y][x] - '0');
    s.chr.recompositeAll();
    auto put = [&](int col, int row, int tile, int palette) {
        s.nametable.tiles[(size_t)(row * 32 + col)] = (uint8_t)tile;
        s.nametable.attributes[(size_t)((row / 2) * 16 + col / 2)] = (uint8_t)palette;
    };
    for (int row = 0; row < 30; ++row)
        for (int col = 0; col < 32; ++col) put(col, row, row < 24 ? 0 : row == 24 ? 2 : 3, row < 24 ? 0 : 2);
    for (int c : {4, 18, 26}) {
        const int row = c == 18 ? 6 : 4;
        put(c, row, 4, 0);
        put(c + 1, row, 5, 0);
    }
    for (int col = 10; col < 16; ++col) put(col, 16, 1, 1);
    for (int col = 20; col < 24; ++col) put(col, 20, 1, 1);
    nes::Sprite hero = nes::Sprite::make("Hero", 16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) hero.frames[0].pixels[0][(size_t)(y * 16 + x)] = (uint8_t)(kHero[y][x] - '0');
    s.sprites.push_back(hero);
    editor->curSpriteIndex = 0;
    editor->curTile = 1;       // the brick in the Tile Editor
    editor->subPalette = 1;    // the bricks' colours in the Tileset
    editor->ntWin.ntZoom = 1;  // the whole screen in view
    editor->showDrawingToolbar = false;
    ++editor->doc.revision;
    editor->setStatus("Opened castle.pxp");
    frames(6);

    int w = 0, h = 0;
    const std::vector<uint32_t> shot = grab(w, h);
    ASSERT_EQ(w, 1280);
    ASSERT_EQ(h, 720);
    // The level's sky fills most of the Nametable view: the picture shows the real document.
    const ImVec2 at = cell(16, 10);
    const uint32_t sky = shot[(size_t)((int)at.y * w + (int)at.x)];
    const uint32_t skyRgb = nes::masterColorU32(0x21);
    EXPECT_EQ(sky & 0xFFFFFF, skyRgb & 0xFFFFFF) << std::hex << sky;

    const std::string full = buildFolder() + "/readme_full.png", small = buildFolder() + "/pixaroon.png";
    std::string error;
    ASSERT_TRUE(ui::savePngFile(full, w, h, shot, error)) << error;
    ASSERT_TRUE(haveImageMagick()) << "ImageMagick's convert is needed to reduce the picture";
    ASSERT_TRUE(runCommand("convert " + full + " -dither None -colors 96 -strip PNG8:" + small));
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(nes::readFile(small, bytes));
    EXPECT_LT(bytes.size(), 160u * 1024) << "the README's picture should stay small";
    const char* keep = std::getenv("PIXAROON_README_PICTURE");
    if (keep && std::string(keep) == "1")
        ASSERT_TRUE(nes::writeFile(std::string(PIXAROON_TEST_DATA) + "/../../docs/pixaroon.png", bytes));
}
