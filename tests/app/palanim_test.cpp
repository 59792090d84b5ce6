// The live palette preview in the Editor without a window: the clock, the colours it writes and
// puts back, and everything that stores, exports or snapshots the palettes while a cycle plays
// holding the true colours. Also the two palette-effect exports' dialogs, names and reports.
#include <algorithm>
#include <cstring>
#include <future>

#include "editor/import_parts.h"
#include "nes/fileio.h"
#include "nes/image.h"
#include "nes/palanim.h"
#include "nes/palette_text.h"
#include "nes/project.h"
#include "tests/app/shell_test_fixture.h"
#include "tests/nes/aseprite_writer.h"

namespace {

struct PalettePreviewTest : ShellTest {
    nes::Palettes truth;
    void SetUp() override {
        ShellTest::SetUp();
        nes::setDisplayMask(0);
        nes::DocState& s = ed->doc.state;
        // Sub-palette 0 holds $0F $01 $11 $21; "Water" rotates its entries every 8 frames.
        s.palettes.set(0, 0, 0x0F);
        s.palettes.set(0, 1, 0x01);
        s.palettes.set(0, 2, 0x11);
        s.palettes.set(0, 3, 0x21);
        nes::ColorCycle water;
        water.name = "Water";
        water.palette = 0;
        water.mask = 0x0E;
        water.frames = 8;
        s.colorCycles = {water};
        truth = s.palettes;
        // Tile 0, the whole screen, shows colour 1 of sub-palette 0.
        for (auto& px : s.chr.layers[0].tiles[0].pixels) px = 1;
        s.chr.recomposite(0);
    }
    // One frame's preview step after `seconds` of GUI time.
    void previewFrame(float seconds) {
        ImGui::GetIO().DeltaTime = seconds;
        ed->palPreviewBegin();
    }
    // Plays until the colours differ from the true ones: 8 frames of 60 Hz is one step.
    void playOneStep() {
        ed->palAnim.palAnimPlay = true;
        ed->palAnim.palAnimTime = 0;
        previewFrame(9.0f / 60.0f);
        ASSERT_NE(ed->doc.previewBackup, nullptr);
        ASSERT_EQ(ed->doc.state.palettes.get(0, 1), 0x21);  // step 1: 21 01 11
    }
    std::vector<unsigned char> bytes(const std::string& name) const {
        std::vector<unsigned char> b;
        nes::readFile(path(name), b);
        return b;
    }
};

}  // namespace

TEST_F(PalettePreviewTest, ClockColoursAndTheirReturn) {
    // Stopped: nothing changes, the hash still follows the palettes.
    previewFrame(0.5f);
    EXPECT_EQ(ed->doc.previewBackup, nullptr);
    EXPECT_EQ(ed->palAnim.palAnimTime, 0);
    const uint64_t still = ed->paletteHash();
    EXPECT_NE(still, 0u);

    // Playing at double speed: 4.5 frames of time give frame 9, step 1.
    ed->palAnim.palAnimPlay = true;
    ed->palAnim.palAnimSpeed = 2.0f;
    previewFrame(4.5f / 60.0f);
    EXPECT_NEAR(ed->palAnim.palAnimTime, 9.0 / 60.0, 1e-6);
    EXPECT_EQ(ed->doc.state.palettes.get(0, 1), 0x21);
    EXPECT_EQ(ed->doc.previewBackup, &ed->palAnim.palPreviewReal);
    EXPECT_EQ(ed->realPalette(), truth);
    EXPECT_EQ(ed->palAnim.palPreviewShown, ed->doc.state.palettes);
    EXPECT_NE(ed->paletteHash(), still);
    ed->palPreviewEnd();
    EXPECT_EQ(ed->doc.state.palettes, truth);
    EXPECT_EQ(ed->doc.previewBackup, nullptr);

    // Palettes replaced during the frame without an undo step stay as they were put.
    previewFrame(0);
    nes::Palettes other;
    other.set(3, 3, 0x2A);
    ed->doc.state.palettes = other;
    ed->palPreviewEnd();
    EXPECT_EQ(ed->doc.state.palettes, other);

    // Without cycles or swaps the clock stays and the document is untouched.
    ed->doc.state.colorCycles.clear();
    ed->palAnim.palAnimTime = 0;
    previewFrame(1.0f);
    EXPECT_EQ(ed->palAnim.palAnimTime, 0);
    EXPECT_EQ(ed->doc.previewBackup, nullptr);
}

TEST_F(PalettePreviewTest, UndoSavesAndExportsHoldTheTrueColoursWhileACyclePlays) {
    // An edit: the snapshot and the edited state hold the true colours.
    playOneStep();
    ed->doc.beginEdit(nes::EditPalette);
    EXPECT_EQ(ed->doc.undoStack.back().palettes, truth);
    EXPECT_EQ(ed->doc.state.palettes, truth);
    ed->doc.state.palettes.set(2, 1, 0x16);
    ed->palPreviewEnd();
    EXPECT_EQ(ed->doc.state.palettes.get(2, 1), 0x16);  // the edit stays
    truth = ed->doc.state.palettes;

    // Saves.
    playOneStep();
    ASSERT_TRUE(ed->saveTarget(SavePalette, path("game.pal")));
    EXPECT_EQ(bytes("game.pal"), std::vector<unsigned char>(truth.colors, truth.colors + 32));
    ASSERT_TRUE(ed->saveTarget(SaveProject, path("game.pxp")));
    nes::Document reopened;
    std::string message;
    ASSERT_TRUE(nes::loadProject(reopened, path("game.pxp"), message)) << message;
    EXPECT_EQ(reopened.state.palettes, truth);

    // The palette effects' own exports.
    answers = {{path("cycles.s")}, {path("fades.s")}};
    ed->actionExportColorCycles();
    nes::DocState trueState = ed->doc.state;
    trueState.palettes = truth;
    EXPECT_EQ(readText("cycles.s"), nes::colorCyclesAsm(trueState));
    ed->actionExportFades();
    EXPECT_EQ(readText("fades.s"), nes::fadesAsm(truth, 4, 4, "fades"));

    // A picture export: the screen in the true colour 1 ($01), not the previewed $21.
    answers = {{path("screen.png")}};
    ed->actionExportNametablePng();
    nes::Image image;
    std::string error;
    ASSERT_TRUE(nes::loadImageFile(path("screen.png"), image, error)) << error;
    const uint32_t want = nes::masterColorU32(0x01);
    uint32_t got = 0;
    std::memcpy(&got, image.pixels.data(), 4);
    EXPECT_EQ(got, want);

    // Copied palettes are the true ones too.
    ed->copyAllPalettes();
    EXPECT_EQ(std::string(ImGui::GetClipboardText()), nes::allPalettesText(truth));

    // Still previewing after all of them.
    EXPECT_EQ(ed->doc.state.palettes.get(0, 1), 0x21);
    ed->palPreviewEnd();
    EXPECT_EQ(ed->doc.state.palettes, truth);
}

// The Import window's Screen mode keeping BG palette 0 and the background colour while the cycle
// plays: the conversion is asked for the true colours, and the written screen holds them.
TEST_F(PalettePreviewTest, AScreenImportKeepingAPaletteWritesTheTrueColours) {
    ImportState& s = ed->importState;
    std::vector<nes::ScreenOptions> sent;
    s.startTask = [&sent](uint32_t gen, nes::Image picture, nes::ScreenOptions options, bool reuse,
                          nes::ScreenPalettes palettes) {
        sent.push_back(options);
        std::promise<ImportConversion> done;
        done.set_value(ImportConversion(gen, nes::convertScreen(picture, options, reuse ? &palettes : nullptr)));
        return done.get_future();
    };
    s.pickBg = false;
    s.screenOpts.keepPalette[0] = 1;
    s.screenOpts.paletteCount = 1;
    nes::Image picture;
    picture.width = picture.height = 16;
    picture.pixels.assign(256, nes::masterColorU32(0x11));
    ed->importSetImage(picture, "p.png");
    ed->importPictureUpdate(true);
    playOneStep();
    ed->importScreenUpdate();  // starts the conversion
    ed->importScreenUpdate();  // takes its result
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].bgColor, 0x0F);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(sent[0].currentPalettes[0][c], truth.get(0, c)) << c;
    ed->importApplyScreen(true);
    ed->palPreviewEnd();
    ASSERT_EQ(ed->statusText.rfind("Screen written:", 0), 0u) << ed->statusText << ed->errorText;
    for (int c = 0; c < 4; ++c) EXPECT_EQ(ed->doc.state.palettes.get(0, c), truth.get(0, c)) << c;
    ASSERT_TRUE(importWaitForJobs(60000));
}

// Import works on the true colours while a cycle plays: the Pixels reduction, the background
// colour a palette fit keeps, and both of the Aseprite panel's palette modes, which write back
// only the entries they fitted.
TEST_F(PalettePreviewTest, ImportWorksOnTheTrueColours) {
    nes::DocState& st = ed->doc.state;
    ImportState& s = ed->importState;
    // A list cycle holding entry `slot` of sub-palette `palette` at one colour.
    auto holding = [](int palette, int slot, uint8_t colour) {
        nes::ColorCycle c;
        c.palette = (uint8_t)palette;
        c.mask = 0;
        c.listSlot = (uint8_t)slot;
        c.colors = {colour, colour};
        return c;
    };
    auto play = [&](std::vector<nes::ColorCycle> cycles) {
        ed->palPreviewEnd();
        st.colorCycles = std::move(cycles);
        truth = ed->realPalette();
        ed->palAnim.palAnimPlay = true;
        ed->palAnim.palAnimTime = 0;
        previewFrame(9.0f / 60.0f);
        ASSERT_NE(ed->doc.previewBackup, nullptr);
    };

    // Pixels: entry 1 plays as $30; a picture in entry 1's true colour ($01) is entry 1.
    play({holding(0, 1, 0x30)});
    ASSERT_EQ(st.palettes.get(0, 1), 0x30);
    ed->importSetImage(solid(16, 8, nes::masterColorU32(0x01)), "blue.png");
    ed->importPictureUpdate(true);
    s.mode = 0;
    s.pixSub = 0;
    ASSERT_TRUE(ed->importPixelsUpdate(true));
    ASSERT_TRUE(ed->importToClip());
    EXPECT_EQ(std::count(ed->canvas.clipPixels.begin(), ed->canvas.clipPixels.end(), 1), 128);

    // A palette fit keeps the true background colour ($0F) while a palette swap shows a set with
    // a white one: the picture's black needs no entry of its own.
    ed->palPreviewEnd();
    nes::Palettes bright = st.palettes;
    bright.set(0, 0, 0x30);
    nes::addPaletteSet(st, "Bright", false, &bright);
    nes::switchPaletteSet(st, 0);
    nes::PalSwapAnim flash;
    flash.steps = {{1, 100}};
    st.palSwapAnims = {flash};
    play({});
    ASSERT_EQ(st.palettes.get(0, 0), 0x30);
    nes::Image four = solid(16, 4, nes::masterColorU32(0x0F));
    const uint8_t fitted[3] = {0x16, 0x2A, 0x12};
    for (int row = 1; row < 4; ++row)
        std::fill_n(four.pixels.begin() + row * 16, 16, nes::masterColorU32(fitted[row - 1]));
    ed->importSetImage(four, "four.png");
    ed->importPictureUpdate(true);
    ed->importPalette();
    ed->importPaletteUpdate(true);
    std::vector<int> got = {ed->realPalette().get(0, 1), ed->realPalette().get(0, 2), ed->realPalette().get(0, 3)};
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<int>{0x12, 0x16, 0x2A})) << ed->statusText;
    EXPECT_EQ(ed->realPalette().get(0, 0), 0x0F);

    // The Aseprite panel: one layer in $16 $2A $12 on a 3x1 canvas.
    asew::Frame frame;
    frame.chunks.push_back(asew::layer("ink"));
    std::vector<uint32_t> ink;
    for (uint8_t c : fitted) ink.push_back(nes::masterColorU32(c));
    frame.chunks.push_back(asew::rawCel(0, 0, 0, 3, 1, asew::rgbaBytes(ink)));
    asew::Header h;
    h.width = 3;
    h.height = 1;
    nes::AseFile ase;
    std::string error;
    const std::vector<unsigned char> bytes = asew::file(h, {frame});
    ASSERT_TRUE(nes::parseAseprite(bytes.data(), bytes.size(), ase, error)) << error;
    auto makeSprite = [&](int mode) {
        ed->importSetAseprite(ase, "ink.ase");
        ed->importPictureUpdate(true);
        s.asePaletteMode = mode;
        ed->importAseSprite();
        ed->importAseSpriteUpdate(true);
        ASSERT_FALSE(st.sprites.empty()) << ed->errorText;
    };
    // Fit new colours: sprite palette 0 takes them; sprite palette 1, cycling, keeps its true ones.
    st.palSwapAnims.clear();
    play({holding(5, 1, 0x30)});
    makeSprite(2);
    for (int e = 1; e < 4; ++e) EXPECT_EQ(ed->realPalette().get(5, e), truth.get(5, e)) << e;
    got = {ed->realPalette().get(4, 1), ed->realPalette().get(4, 2), ed->realPalette().get(4, 3)};
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<int>{0x12, 0x16, 0x2A}));
    // Best match per layer: sprite palette 2 holds the colours; palette 0 only looks so while it plays.
    ed->palPreviewEnd();
    for (int e = 1; e < 4; ++e) {
        st.palettes.set(4, e, (uint8_t)e);
        st.palettes.set(6, e, fitted[e - 1]);
    }
    play({holding(4, 1, 0x16), holding(4, 2, 0x2A), holding(4, 3, 0x12)});
    ASSERT_EQ(st.palettes.get(4, 1), 0x16);
    st.sprites.clear();
    makeSprite(0);
    EXPECT_EQ(st.sprites.back().layers[0].palette, 2);
    ed->palPreviewEnd();
    ASSERT_TRUE(importWaitForJobs(60000));
}

TEST_F(PalettePreviewTest, CheckpointsHoldTheTrueColours) {
    playOneStep();
    ed->actionSaveCheckpoint();
    if (ed->checkpointCount() == 0) GTEST_SKIP() << "this build keeps no checkpoints";
    ed->palPreviewEnd();
    ed->doc.beginEdit(nes::EditPalette);
    ed->doc.state.palettes.set(1, 1, 0x30);
    ed->actionRestoreCheckpoint(0);
    EXPECT_EQ(ed->doc.state.palettes, truth);
}

TEST_F(PalettePreviewTest, ExportDialogsNamesAndReports) {
    // The cycles export: nothing to export asks nothing.
    ed->doc.state.colorCycles.clear();
    ed->actionExportColorCycles();
    EXPECT_TRUE(asked.empty());
    ed->doc.state.palSwapAnims.resize(1);
    answers = {{path("anim")}};
    ed->actionExportColorCycles();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "Export Color Cycles");
    EXPECT_EQ(asked[0].defaultName, "color_cycles.s");
    ASSERT_EQ(asked[0].filters.size(), 1u);
    EXPECT_STREQ(asked[0].filters[0].name, "ca65 source");
    EXPECT_EQ(ed->statusText, "Exported " + path("anim") + ".");
    EXPECT_TRUE(exists("anim"));
    ed->actionExportColorCycles();  // cancelled
    EXPECT_EQ(asked.size(), 2u);
    answers = {{path("missing/anim.s")}};
    ed->actionExportColorCycles();
    EXPECT_TRUE(ed->errorPending);
    EXPECT_EQ(ed->errorText, "Could not write " + path("missing/anim.s") + ".");
    ed->errorPending = false;

    // The fades export: ".s" goes on a file name without an extension, never after a dotted
    // folder's name, and the labels come from the file name.
    std::filesystem::create_directories(dir / "game.v2");
    ed->palAnim.fadeToBlack = 1;
    ed->palAnim.fadeToWhite = 2;
    answers = {{path("game.v2/Title Fades")}};
    asked.clear();
    ed->actionExportFades();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "Export Palette Fades");
    EXPECT_EQ(asked[0].defaultName, "fades.s");
    EXPECT_STREQ(asked[0].filters[0].name, "ca65 assembly");
    EXPECT_EQ(readText("game.v2/Title Fades.s"), nes::fadesAsm(ed->doc.state.palettes, 1, 2, "title_fades"));
    EXPECT_EQ(ed->statusText, "Exported Title Fades.s.");
    answers = {{path("game.v2/plain.asm")}};
    ed->actionExportFades();
    EXPECT_TRUE(exists("game.v2/plain.asm"));
    // A project's folder is where the dialog starts.
    ed->doc.projectPath = path("game.v2/game.pxp");
    ed->actionExportFades();
    EXPECT_EQ(asked.back().defaultFolder, path("game.v2"));
    answers = {{path("missing/fades")}};
    ed->actionExportFades();
    EXPECT_EQ(ed->errorText, "Could not write " + path("missing/fades.s"));
}
