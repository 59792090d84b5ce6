// Picture exports: proposed names, default extensions, status lines, and the pictures decoded back.
#include <stb_image.h>

#include <cstring>

#include "nes/image.h"
#include "nes/palette.h"
#include "tests/app/shell_test_fixture.h"

namespace {

struct Picture {
    int w = 0, h = 0, frames = 0;
    std::vector<unsigned char> rgba;
};

Picture decode(const std::string& path) {
    Picture p;
    nes::Image image;
    std::string error;
    if (nes::loadImageFile(path, image, error)) {
        p.w = image.width;
        p.h = image.height;
        p.rgba.resize(image.pixels.size() * 4);
        std::memcpy(p.rgba.data(), image.pixels.data(), p.rgba.size());
    }
    return p;
}

Picture decodeGif(const std::string& path) {
    Picture p;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return p;
    std::vector<unsigned char> bytes;
    unsigned char buf[4096];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + got);
    std::fclose(f);
    int* delays = nullptr;
    int n = 0;
    unsigned char* d = stbi_load_gif_from_memory(bytes.data(), (int)bytes.size(), &delays, &p.w, &p.h, &p.frames, &n, 4);
    if (d) {
        p.rgba.assign(d, d + (size_t)p.w * p.h * 4 * p.frames);
        stbi_image_free(d);
    }
    stbi_image_free(delays);
    return p;
}

struct ExportTest : ShellTest {
    void SetUp() override {
        ShellTest::SetUp();
        nes::setDisplayMask(0);
        // Tile 0: colour 1 everywhere, so a sheet's first tile shows sub-palette colour 1.
        for (auto& px : ed->doc.state.chr.layers[0].tiles[0].pixels) px = 1;
        ed->doc.state.chr.recomposite(0);
    }
    void addSprite(int frames) {
        nes::Sprite s = nes::Sprite::make("Hero", 8, 8);
        while ((int)s.frames.size() < frames) s.addFrame((int)s.frames.size() - 1, false);
        for (size_t f = 0; f < s.frames.size(); ++f) s.frames[f].pixels[0][0] = (uint8_t)(1 + f % 3);
        ed->doc.state.sprites.push_back(s);
        ed->curSpriteIndex = 0;
    }
};

TEST_F(ExportTest, ChrSheetUsesTheCurrentSubPalette) {
    answers.push_back({path("sheet0")});
    ed->subPalette = 0;
    ed->actionExportChrPng();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "Export CHR Sheet PNG");
    EXPECT_EQ(asked[0].defaultName, "untitled.png");
    EXPECT_EQ(ed->statusText, "Exported sheet0.png");
    answers.push_back({path("sheet5.png")});
    ed->subPalette = 5;
    ed->actionExportChrPng();
    const Picture a = decode(path("sheet0.png")), b = decode(path("sheet5.png"));
    ASSERT_EQ(a.w, 128);
    ASSERT_EQ(a.h, 256);  // two banks
    ASSERT_EQ(b.w, 128);
    const uint32_t c0 = nes::masterColorU32(ed->doc.state.palettes.get(0, 1));
    EXPECT_EQ(a.rgba[0], c0 & 0xFF);
    EXPECT_NE(std::vector<unsigned char>(a.rgba.begin(), a.rgba.begin() + 4),
              std::vector<unsigned char>(b.rgba.begin(), b.rgba.begin() + 4));
}

TEST_F(ExportTest, NametableAndChrProposeTheSameNameAndCancelIsSilent) {
    ed->actionExportNametablePng();  // cancelled
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].defaultName, "untitled.png");
    EXPECT_FALSE(ed->errorPending);
    ed->doc.namPath = path("level.nam");
    answers.push_back({path("level.png")});
    ed->actionExportNametablePng();
    EXPECT_EQ(asked[1].defaultName, "level.png");
    EXPECT_EQ(asked[1].defaultFolder, dir.string());
    const Picture p = decode(path("level.png"));
    EXPECT_EQ(p.w, 256);
    EXPECT_EQ(p.h, 240);
}

// An export that proposes a bare file name ("color_cycles.s") starts in the project's folder, not in
// the folder the program was started from.
TEST_F(ExportTest, ABareProposedNameStartsInTheProjectsFolder) {
    ed->doc.state.colorCycles.resize(1);
    ed->doc.projectPath = path("hero.pxp");
    ed->actionExportColorCycles();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].defaultName, "color_cycles.s");
    EXPECT_EQ(asked[0].defaultFolder, dir.string());
}

TEST_F(ExportTest, MapPngAtScale) {
    ed->doc.state.mapWidth = 2;
    ed->doc.state.mapHeight = 1;
    ed->doc.namPath = path("level.nam");
    ed->exportScale = 3;
    answers.push_back({path("map")});
    ed->actionExportImage(1);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "Export Map PNG");
    EXPECT_EQ(asked[0].defaultName, "map.png");
    EXPECT_EQ(asked[0].defaultFolder, dir.string());
    EXPECT_EQ(ed->statusText, "Exported map.png (3x).");
    const Picture p = decode(path("map.png"));
    EXPECT_EQ(p.w, 2 * 256 * 3);
    EXPECT_EQ(p.h, 240 * 3);
}

TEST_F(ExportTest, SpriteGifAndStrip) {
    ed->actionExportImage(2);
    EXPECT_TRUE(asked.empty());  // no current sprite: no dialog
    addSprite(3);
    ed->doc.state.sprites[0].frames[1].disabled = 1;  // left out of the play order
    ed->exportScale = 2;
    answers.push_back({path("hero")});
    ed->actionExportImage(2);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "Export Sprite GIF");
    EXPECT_EQ(asked[0].defaultName, "Hero.gif");
    EXPECT_EQ(ed->statusText, "Exported hero.gif (2x).");
    const Picture g = decodeGif(path("hero.gif"));
    EXPECT_EQ(g.w, 16);
    EXPECT_EQ(g.h, 16);
    EXPECT_EQ(g.frames, 2);
    // Top-left pixel: frame 0 drawn in sprite colour 1, the rest transparent.
    const uint32_t c1 = nes::masterColorU32(ed->doc.state.palettes.get(4, 1));
    ASSERT_FALSE(g.rgba.empty());
    EXPECT_EQ(g.rgba[0], c1 & 0xFF);
    EXPECT_EQ(g.rgba[3], 255);
    EXPECT_EQ(g.rgba[(2 * 16 + 2) * 4 + 3], 0);

    ed->exportScale = 8;
    answers.push_back({path("strip.png")});
    ed->actionExportImage(3);
    EXPECT_EQ(asked[1].defaultName, "Hero_strip.png");
    const Picture s = decode(path("strip.png"));
    EXPECT_EQ(s.w, 2 * 8 * 8);
    EXPECT_EQ(s.h, 8 * 8);

    for (auto& f : ed->doc.state.sprites[0].frames) f.disabled = 1;
    answers.push_back({path("none.gif")});
    ed->actionExportImage(2);
    EXPECT_TRUE(ed->errorPending);
    EXPECT_EQ(ed->errorText, "Every frame is disabled.");
}

}  // namespace
