// The Import Image window's logic without a window: the picture's way in and its art size, the
// transform presets and fields, the Pixels mode's actions, and the Screen mode's request, collect
// and start logic driven by a task the test finishes by hand.
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <future>
#include <system_error>
#include <thread>

#include "editor/import_parts.h"
#include "nes/nexxt.h"
#include "tests/waits.h"
#include "nes/palette.h"
#include "nes/project.h"
#include "nes/render.h"
#include "nes/screens.h"
#include "nes/screens_io.h"
#include "tests/app/shell_test_fixture.h"
#include "tests/nes/aseprite_writer.h"

namespace {

// Vertical stripes of two colours, each `band` pixels wide: no pixel grid above 1 when band is 1.
nes::Image stripes(int w, int h, int band, uint32_t a, uint32_t b) {
    nes::Image img = solid(w, h, a);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if ((x / band) % 2) img.pixels[(size_t)y * w + x] = b;
    return img;
}

constexpr uint32_t kRed = 0xFF0000FF, kBlue = 0xFFFF0000, kWhite = 0xFFFFFFFF;

}  // namespace

using ImportWindow = ShellTest;

// The window's jobs run on threads nobody joins: a job's future left behind (the window or the
// program going mid-job) never waits for the job, which ends on its own.
TEST(ImportWorker, AFutureLeftBehindNeverWaitsForItsJob) {
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    auto done = std::make_shared<std::atomic<bool>>(false);
    // The gate opens when the test's thread has left the future behind, or once it is seen
    // sleeping on the job (a future that waited for it), however long the machine takes: a future
    // that waited is seen, not a hang.
    const pid_t self = currentThreadId();
    std::atomic<bool> leaving{false}, left{false}, waited{false};
    std::thread opener([&] {
        waitUntil([&] { return left || (leaving && (waited = waitsOnAnotherThread(self))); });
        gate.set_value();
    });
    std::optional<std::future<int>> job = importRunDetached([opened, done] {
        opened.wait();
        done->store(true);
        return 1;
    });
    leaving = true;
    job.reset();
    EXPECT_FALSE(done->load());
    left = true;
    opener.join();
    EXPECT_FALSE(waited);
    waitUntil([&] { return done->load(); });
    EXPECT_TRUE(done->load());
}

TEST_F(ImportWindow, PictureInArtSizeStatusAndModeGuess) {
    ed->importSetImage(stripes(256, 240, 1, kRed, kBlue), "shot.png");
    ed->importPictureUpdate(true);
    const ImportState& s = ed->importState;
    EXPECT_EQ(s.artPixel, 1);
    EXPECT_EQ(ed->statusText, "Opened shot.png in Import Image: 256x240.");
    EXPECT_EQ(s.modeGuess, 1);
    EXPECT_EQ(s.askCountdown, 3);
    EXPECT_TRUE(s.open);
    // Pixel art scaled up four times is read back at its art size.
    ed->importSetImage(stripes(64, 64, 4, kRed, kBlue), "sheet.png");
    ed->importPictureUpdate(true);
    EXPECT_EQ(s.artPixel, 4);
    EXPECT_EQ(s.working->width, 16);
    EXPECT_EQ(ed->statusText, "Opened sheet.png in Import Image: 64x64, scaled up 4x, so it was read as 16x16.");
    EXPECT_EQ(s.modeGuess, 0);
    // The guess needs both sides: wider than 199 and taller than 159.
    EXPECT_EQ(importModeGuess(200, 160), 1);
    EXPECT_EQ(importModeGuess(199, 240), 0);
    EXPECT_EQ(importModeGuess(256, 159), 0);
    // "Don't ask again": no question, and the setting is saved as 0.
    ed->importAskAs = false;
    ed->importSetImage(solid(8, 8, kRed), "a.png");
    ed->importPictureUpdate(true);
    EXPECT_EQ(s.askCountdown, 0);
    std::string text;
    ed->writePanelFlags(text);
    EXPECT_NE(text.find("ImportAskAs=0\n"), std::string::npos);
}

TEST_F(ImportWindow, OpenFileRoutesPicturesAndKeepsTheWindowOnFailure) {
    std::vector<unsigned char> png;
    std::string pngError;
    ASSERT_TRUE(nes::encodePng(3, 2, std::vector<unsigned int>(6, kWhite), png, pngError));
    writeBytes("hero.walk.png", png);
    std::string error;
    ASSERT_TRUE(ed->importOpenFile(path("hero.walk.png"), error)) << error;
    ed->importReadUpdate(true);
    ed->importPictureUpdate(true);
    EXPECT_EQ(ed->importState.name, "hero.walk.png");
    // The reader's message comes when the read is taken, and the window keeps its picture.
    writeBytes("bad.png", {1, 2, 3});
    EXPECT_TRUE(ed->importOpenFile(path("bad.png"), error));
    EXPECT_TRUE(ed->errorText.empty());
    ed->importReadUpdate(true);
    ed->importPictureUpdate(true);
    EXPECT_EQ(ed->errorText.rfind("Could not read the image (", 0), 0u) << ed->errorText;
    EXPECT_EQ(ed->importState.name, "hero.walk.png");
    EXPECT_EQ(ed->importState.source->width, 3);
    // A file asked for while another is read replaces it once that read is done.
    ed->errorText.clear();
    ASSERT_TRUE(ed->importOpenFile(path("bad.png"), error));
    ASSERT_TRUE(ed->importOpenFile(path("hero.walk.png"), error));
    ed->importReadUpdate(true);
    ed->importPictureUpdate(true);
    ed->importReadUpdate(true);
    ed->importPictureUpdate(true);
    EXPECT_TRUE(ed->errorText.empty()) << ed->errorText;
    EXPECT_FALSE(ed->importState.reading.valid());
    // A dropped picture goes to the window instead of being refused.
    ed->openPaths({path("hero.walk.png")});
    ed->importReadUpdate(true);
    ed->importPictureUpdate(true);
    EXPECT_TRUE(ed->errorText.empty()) << ed->errorText;
    EXPECT_TRUE(ed->actionAvailable("file.import", nullptr));
    EXPECT_TRUE(ed->actionAvailable("window.import", nullptr));
}

TEST_F(ImportWindow, NegativeArtOffsetPadsWithTheTopLeftColour) {
    nes::Image img = solid(8, 8, kBlue);
    for (int y = 0; y < 8; ++y) img.pixels[(size_t)y * 8] = kRed;
    ed->importSetImage(img, "p.png");
    ed->importPictureUpdate(true);
    ImportState& s = ed->importState;
    s.artPixel = 4;
    s.artOffsetX = -3;
    s.artOffsetY = 0;
    ed->importUnscale();
    ed->importPictureUpdate(true);
    // 11 pixels wide after padding: two art pixels; the first covers 3 padded + 1 red column, the
    // second only blue.
    ASSERT_EQ(s.art->width, 2);
    EXPECT_EQ(s.art->pixels[0], kRed);
    EXPECT_EQ(s.art->pixels[1], kBlue);
    // The offset's range grows with the art pixel: -12..12 for 4, -12..19 for 20.
    s.artOffsetX = 30;
    ed->importUnscale();
    ed->importPictureUpdate(true);
    EXPECT_EQ(s.artOffsetX, 12);
    s.artPixel = 20;
    s.artOffsetX = 30;
    s.artOffsetY = -30;
    ed->importUnscale();
    ed->importPictureUpdate(true);
    EXPECT_EQ(s.artOffsetX, 19);
    EXPECT_EQ(s.artOffsetY, -12);
}

TEST_F(ImportWindow, TransformPresetsTurnsScalesAndCrop) {
    struct Case { int w, h, how; float sx, sy; uint8_t smooth; };
    const Case cases[] = {{100, 50, 1, 2, 2, 0}, {512, 300, 1, 0.5f, 0.5f, 1}, {128, 120, 2, 2, 2, 0},
                          {512, 480, 2, 0.5f, 0.5f, 1}, {40, 40, 0, 1, 1, 0}};
    for (const Case& c : cases) {
        ed->importSetImage(stripes(c.w, c.h, 1, kRed, kBlue), "p.png");
        ed->importPictureUpdate(true);
        ed->importState.xform.angle = 30;
        ed->importFitTransform(c.how);
        ed->importPictureUpdate(true);
        const nes::ImageXform& x = ed->importState.xform;
        EXPECT_FLOAT_EQ(x.scaleX, c.sx) << c.w << "x" << c.h << " how " << c.how;
        EXPECT_FLOAT_EQ(x.scaleY, c.sy) << c.w << "x" << c.h << " how " << c.how;
        EXPECT_EQ(x.smooth, c.smooth) << c.w << "x" << c.h;
        EXPECT_EQ(x.angle, 0.0f);
    }
    EXPECT_FLOAT_EQ(importTurn(170, 90), -100);
    EXPECT_FLOAT_EQ(importTurn(-170, -90), 100);
    EXPECT_FLOAT_EQ(importTurn(0, 90), 90);
    EXPECT_FLOAT_EQ(importScaleFromPercent(5000), 32);
    EXPECT_FLOAT_EQ(importScaleFromPercent(0.5f), 0.01f);
    EXPECT_FLOAT_EQ(importScaleFromPercent(250), 2.5f);
    // A crop typed as width 0 becomes 1; one beyond the picture is pulled back inside.
    ImportState& s = ed->importState;
    ed->importSetImage(stripes(20, 10, 1, kRed, kBlue), "p.png");
    ed->importPictureUpdate(true);
    s.cropOn = true;
    s.cropX = 25;
    s.cropY = 3;
    s.cropW = 0;
    s.cropH = 50;
    ed->importEdits();
    ed->importPictureUpdate(true);
    EXPECT_EQ(s.cropX, 19);
    EXPECT_EQ(s.cropW, 1);
    EXPECT_EQ(s.cropH, 7);
    EXPECT_EQ(s.working->width, 1);
    EXPECT_EQ(s.working->height, 7);
    int x, y;
    importNtPos(31, 29, x, y);
    EXPECT_EQ(x, 30);
    EXPECT_EQ(y, 28);
    importNtPos(5, 7, x, y);
    EXPECT_EQ(x, 4);
    EXPECT_EQ(y, 6);
}

TEST_F(ImportWindow, PlaceAsTilesSkipsWhatLeavesTheBankAndRefusesALockedLayer) {
    ed->doc.state.chr.setBanks(2);
    ed->importSetImage(solid(40, 20, kWhite), "p.png");
    ed->importPictureUpdate(true);
    ed->curTile = 256 + 0x0E;
    ed->importPixelsUpdate(true);
    const size_t undoBefore = ed->doc.undoStack.size();
    ed->importPlaceTiles();
    EXPECT_EQ(ed->statusText, "Placed 6 tiles at $0E in bank 1 (5x3 tiles).");
    EXPECT_EQ(ed->doc.undoStack.size(), undoBefore + 1);
    ed->doc.state.chr.layers[ed->doc.state.chr.activeLayer].locked = 1;
    ed->importPlaceTiles();
    EXPECT_EQ(ed->errorText, "The active layer is hidden or locked.");
    EXPECT_EQ(ed->doc.undoStack.size(), undoBefore + 1);
}

TEST_F(ImportWindow, NewSpriteFromSheetSizeAndName) {
    ImportState& s = ed->importState;
    ed->importSetImage(stripes(64, 32, 1, kRed, kBlue), "hero.walk.png");
    ed->importPictureUpdate(true);
    s.split = true;
    ed->importPixelsUpdate(true);
    ed->importNewSprite();
    ASSERT_EQ(ed->doc.state.sprites.size(), 1u);
    const nes::Sprite& sp = ed->doc.state.sprites.back();
    EXPECT_EQ(sp.name, "hero.walk");
    EXPECT_EQ(sp.width, 16);
    EXPECT_EQ(sp.frames.size(), 8u);
    EXPECT_EQ(sp.originX, 8);
    EXPECT_EQ(sp.originY, 16);
    EXPECT_EQ(ed->curSpriteIndex, 0);
    // 20x16 with 16x16 cells: one frame, "1 frame".
    ed->importSetImage(stripes(20, 16, 1, kRed, kBlue), ".png");
    ed->importPictureUpdate(true);
    s.split = true;
    ed->importPixelsUpdate(true);
    ed->importNewSprite();
    EXPECT_EQ(ed->doc.state.sprites.back().name, ".png");
    EXPECT_NE(ed->statusText.find(", 1 frame."), std::string::npos) << ed->statusText;
    // Unsplit: 129 wide is refused, 128x128 is made.
    s.split = false;
    ed->importSetImage(solid(129, 10, kRed), "wide.png");
    ed->importPictureUpdate(true);
    ed->importPixelsUpdate(true);
    ed->importNewSprite();
    EXPECT_EQ(ed->errorText, "Sprites can be at most 128\xc3\x97" "128 pixels. Select a smaller part, or split it into frames.");
    EXPECT_EQ(ed->doc.state.sprites.size(), 2u);
    ed->importSetImage(solid(128, 128, kRed), "big.png");
    ed->importPictureUpdate(true);
    ed->importPixelsUpdate(true);
    ed->importNewSprite();
    EXPECT_EQ(ed->doc.state.sprites.size(), 3u);
    // One picture imported three times: three names in the sprite pickers, counted as copies are.
    for (int i = 0; i < 3; ++i) ed->importNewSprite();
    ASSERT_EQ(ed->doc.state.sprites.size(), 6u);
    EXPECT_EQ(ed->doc.state.sprites[2].name, "big");
    EXPECT_EQ(ed->doc.state.sprites[3].name, "big 2");
    EXPECT_EQ(ed->doc.state.sprites[4].name, "big 3");
    EXPECT_EQ(ed->doc.state.sprites[5].name, "big 4");
    EXPECT_EQ(ed->statusText.rfind("New sprite \"big 4\": ", 0), 0u) << ed->statusText;
}

TEST_F(ImportWindow, PixelsReductionHonoursSwitchedOffColoursAndCopies) {
    ImportState& s = ed->importState;
    ed->importSetImage(stripes(8, 4, 1, kRed, kBlue), "p.png");
    ed->importPictureUpdate(true);
    // Every BG entry off: the picture is still reduced with all four.
    for (bool& off : s.pixColorOff) off = true;
    ed->importPixelsUpdate(true);
    ASSERT_EQ(s.pixHeld->indices->size(), 32u);
    // A sprite palette never uses colour 0.
    for (bool& off : s.pixColorOff) off = false;
    s.pixSub = 5;
    ed->importPixelsUpdate(true);
    for (uint8_t v : *s.pixHeld->indices) EXPECT_NE(v, 0);
    s.selOn = true;
    s.selX0 = 6;
    s.selY0 = 1;
    s.selX1 = 2;
    s.selY1 = 9;
    ASSERT_TRUE(ed->importToClip());
    EXPECT_EQ(ed->canvas.clipWidth, 4);
    EXPECT_EQ(ed->canvas.clipHeight, 3);
    EXPECT_EQ(ed->statusText,
              "Copied 4\xc3\x97" "3 pixels from the image. Paste with Ctrl+V in the Tile Editor or the Sprite window.");
    // A change not yet reduced: the actions wait for it rather than use the last one.
    s.pixSub = 6;
    EXPECT_FALSE(ed->importToClip());
    EXPECT_EQ(ed->statusText, "Still reducing the picture; try again in a moment.");
    // "Fit palette to image" counts the colours on the worker; the palette changes when they come.
    const nes::Palettes before = ed->doc.state.palettes;
    ed->importPalette();
    EXPECT_TRUE(s.fitting.valid());
    EXPECT_TRUE(ed->doc.state.palettes == before);
    ed->importPaletteUpdate(true);
    EXPECT_FALSE(ed->doc.state.palettes == before);
    EXPECT_EQ(ed->statusText.rfind("Sprite palette 2 set to ", 0), 0u) << ed->statusText;
}

// A palette fit that ends after another project took the open one's place (New, a project
// opened, a session imported, the import undone) writes nothing into it and says it was dropped.
TEST_F(ImportWindow, APaletteFitEndingInAnotherProjectIsDropped) {
    ImportState& s = ed->importState;
    nes::Document other;
    std::string msg;
    ASSERT_TRUE(nes::saveProject(other, path("other.pxp"), msg)) << msg;
    const std::vector<std::pair<const char*, std::function<void()>>> replacements = {
        {"File > New", [&] { ed->actionNew(); }},
        {"a project opened", [&] { ed->openPaths({path("other.pxp")}); }},
        {"a session imported", [&] { nes::adoptImportedState(ed->doc, nes::DocState()); }},
        {"the import undone", [&] { ed->undo(); }},
    };
    for (const auto& r : replacements) {
        SCOPED_TRACE(r.first);
        ed->importSetImage(solid(16, 16, kRed), "red.png");
        ed->importPictureUpdate(true);
        ed->importPalette();
        ASSERT_TRUE(s.fitting.valid());
        ed->doc.chrDirty = ed->doc.palDirty = ed->doc.namDirty = ed->doc.projectDirty = 0;  // nothing to ask about
        r.second();
        const nes::Palettes before = ed->doc.state.palettes;
        const size_t steps = ed->doc.undoStack.size();
        ed->importPaletteUpdate(true);
        EXPECT_FALSE(s.fitting.valid());
        EXPECT_TRUE(ed->doc.state.palettes == before);
        EXPECT_EQ(ed->doc.undoStack.size(), steps);
        EXPECT_EQ(ed->statusText, "Dropped the palette fit: the project it was asked in is no longer the open one.");
    }
    // In the project it was asked in, it is applied (in a later frame, so its status is its own).
    ed->statusText.clear();
    ed->importPalette();
    ed->importPaletteUpdate(true);
    // The last drop ended in this same frame, so its line stays before the fit's.
    const std::string dropped = "Dropped the palette fit: the project it was asked in is no longer the open one. ";
    const std::string shown = ed->statusText.rfind(dropped, 0) == 0 ? ed->statusText.substr(dropped.size()) : ed->statusText;
    EXPECT_EQ(shown.rfind("Sprite palette 0 set to ", 0), 0u) << ed->statusText;
}

// A fit lands only in the document state, palette file and palette set it was asked in: one
// collected after another palette file was opened, an edit, an undo, a Save Palette As to another
// file or a click on another set would put colours found for one palette over another (and Save
// All would write them into that file).
TEST_F(ImportWindow, APaletteFitEndingAfterTheDocumentChangedIsDropped) {
    ImportState& s = ed->importState;
    std::vector<unsigned char> bytes(32, 0x0F);
    for (int i = 1; i < 32; ++i) bytes[(size_t)i] = (unsigned char)(i % 4 ? 0x10 + i : 0x0F);
    writeBytes("a.pal", bytes);
    bytes[1] = 0x21;
    writeBytes("c.pal", bytes);
    // Two palette sets: clicking the other one changes the live palettes with no undo step, and a
    // fit landing then would put colours found for one set (its background colour held fixed) over
    // the other's.
    nes::editPaletteSets(ed->doc, "New palette set", [&] { nes::addPaletteSet(ed->doc.state, "", false, nullptr); });
    const std::string changed = "Dropped the palette fit: the document changed while it ran. Fit again to use it.";
    struct Change {
        const char* name;
        std::function<void()> make;
        std::string status;
    };
    const std::vector<Change> changes = {
        {"another palette file opened", [&] {
             ed->openPaths({path("c.pal")});
             ASSERT_TRUE(ed->unsavedPending);  // over the edit below, in no file: the user drops it
             ed->answerUnsaved(1);
         }, changed},
        {"a colour edited", [&] {
             ed->doc.beginEdit(nes::EditPalette);
             ed->doc.state.palettes.set(0, 1, 0x2A);
         }, changed},
        {"an undo", [&] { ed->undo(); }, changed},
        {"the palette saved as another file", [&] { ASSERT_TRUE(ed->saveTarget(SavePalette, path("b.pal"))); }, changed},
        {"another palette set clicked", [&] { ASSERT_TRUE(nes::switchPaletteSet(ed->doc, 1 - ed->doc.state.curPaletteSet)); },
         "Dropped the palette fit: another palette set is on show since it was asked for. Fit again to use it."},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        ed->openPaths({path("a.pal")});
        // Over the last round's edit, where it was not undone or saved: the user drops it.
        if (ed->unsavedPending) ed->answerUnsaved(1);
        ed->doc.beginEdit(nes::EditPalette);  // a step for the undo to take back
        ed->doc.state.palettes.set(1, 2, 0x16);
        ed->importSetImage(solid(16, 16, kRed), "red.png");
        ed->importPictureUpdate(true);
        ed->importPalette();
        ASSERT_TRUE(s.fitting.valid());
        c.make();
        const nes::Palettes before = ed->doc.state.palettes;
        const std::string file = ed->doc.palPath;
        const size_t steps = ed->doc.undoStack.size();
        ed->statusText.clear();
        ed->importPaletteUpdate(true);  // waits for the worker: the change came first whatever its speed
        EXPECT_FALSE(s.fitting.valid());
        EXPECT_TRUE(ed->doc.state.palettes == before);
        EXPECT_EQ(ed->doc.palPath, file);
        EXPECT_EQ(ed->doc.undoStack.size(), steps);
        EXPECT_EQ(ed->statusText, c.status);
    }
    // Unchanged meanwhile, it lands as one step.
    const size_t steps = ed->doc.undoStack.size();
    ed->importPalette();
    ed->importPaletteUpdate(true);
    EXPECT_EQ(ed->doc.undoStack.size(), steps + 1);
    EXPECT_NE(ed->statusText.find("Sprite palette 0 set to "), std::string::npos) << ed->statusText;
}

namespace {
// Jobs the test finishes by hand, in any order, each with the result `make` gives its request.
template <class Request, class Result, Result (*make)(const Request&)>
struct HeldJobs {
    std::vector<Request> requests;
    std::vector<std::promise<Result>> running;
    std::function<std::future<Result>(Request)> starter() {
        return [this](Request rq) {
            requests.push_back(rq);
            running.emplace_back();
            return running.back().get_future();
        };
    }
    void finish(size_t i) { running[i].set_value(make(requests[i])); }
};
// Reduction jobs.
using HeldPixelsJobs = HeldJobs<ImportPixelsRequest, ImportPixels, importMakePixels>;
// Picture and read jobs.
using HeldPictureJobs = HeldJobs<ImportPictureRequest, ImportPicture, importMakePicture>;
}  // namespace

// Starting crop editing sets the box to the whole picture: the same pixels, so nothing is reduced
// again; a box inside it is then cut from the reduction held.
TEST_F(ImportWindow, CropEditingOnTheWholePictureReducesNothingAgain) {
    HeldPixelsJobs jobs;
    ImportState& s = ed->importState;
    s.startPixels = jobs.starter();
    ed->importSetImage(stripes(40, 24, 1, kRed, kBlue), "p.png");
    ed->importPictureUpdate(true);
    EXPECT_FALSE(ed->importPixelsUpdate(false));
    ASSERT_EQ(jobs.requests.size(), 1u);
    jobs.finish(0);
    EXPECT_TRUE(ed->importPixelsUpdate(false));
    s.cropOn = true;
    s.cropX = s.cropY = 0;
    s.cropW = 40;
    s.cropH = 24;
    ed->importEdits();
    ed->importPictureUpdate(true);
    EXPECT_TRUE(ed->importPixelsUpdate(false));
    EXPECT_EQ(jobs.requests.size(), 1u);
    s.cropX = 8;
    s.cropW = 16;
    ed->importEdits();
    ed->importPictureUpdate(true);
    ed->importPixelsUpdate(false);
    ASSERT_EQ(jobs.requests.size(), 2u);
    EXPECT_EQ(jobs.requests[1].held, s.pixHeld);
    EXPECT_EQ(jobs.requests[1].origin.x, 8);
}

// ---- Screen mode with a task the test finishes.

namespace {
struct FakeTasks {
    std::vector<std::promise<ImportConversion>> running;
    std::vector<nes::ScreenOptions> requests;
    std::vector<bool> reused;
    ImportTaskStarter starter() {
        return [this](uint32_t gen, nes::Image, nes::ScreenOptions o, bool reuse, nes::ScreenPalettes) {
            running.emplace_back();
            requests.push_back(o);
            reused.push_back(reuse);
            gens.push_back(gen);
            return running.back().get_future();
        };
    }
    std::vector<uint32_t> gens;
    // Finishes task i with a one-tile result of value v everywhere.
    void finish(size_t i, const nes::ScreenResult& r) { running[i].set_value({gens[i], r}); }
};

// A 16x16 picture's result: four cells, all showing one final tile of colour 1.
nes::ScreenResult oneTileResult() {
    nes::ScreenResult r;
    r.width = r.height = 16;
    r.tilesW = r.tilesH = 2;
    r.attrW = r.attrH = 1;
    r.attrs = {0};
    r.pixels.assign(256, 1);
    r.cells = {0, 0, 0, 0};
    nes::Tile t;
    for (uint8_t& p : t.pixels) p = 1;
    r.tiles = {t};
    r.useCount = {4};
    r.mergedCount = {0};
    r.bankMatch = {-1};
    r.merged = {0, 0, 0, 0};
    r.distinctTiles = 1;
    r.bgColor = 0x0F;
    for (int p = 0; p < 4; ++p) r.palettes[p][0] = 0x0F, r.palettes[p][1] = 0x16;
    return r;
}

// A 16x16 picture in the window, its first conversion started and finished with r.
void convertOnce(Editor& ed, FakeTasks& tasks, const nes::ScreenResult& r) {
    ed.importSetImage(stripes(16, 16, 1, kRed, kBlue), "p.png");
    ed.importPictureUpdate(true);
    ed.importScreenUpdate();
    tasks.finish(0, r);
    ed.importScreenUpdate();
}
}  // namespace

TEST_F(ImportWindow, AChangeMidRunStartsOneFollowUpAndWritingWaitsForIt) {
    FakeTasks tasks;
    ImportState& s = ed->importState;
    s.startTask = tasks.starter();
    ed->importSetImage(stripes(16, 16, 1, kRed, kBlue), "p.png");
    ed->importPictureUpdate(true);
    ed->importScreenUpdate();
    ASSERT_EQ(tasks.running.size(), 1u);
    EXPECT_TRUE(s.converting);
    // Two changes while it runs start nothing yet.
    s.screenOpts.mergePixels = 2;
    ed->importScreenUpdate();
    s.screenOpts.mergePixels = 4;
    ed->importScreenUpdate();
    EXPECT_EQ(tasks.running.size(), 1u);
    tasks.finish(0, oneTileResult());
    ed->importScreenUpdate();
    // The first result is shown, the follow-up with the last value started in the same frame.
    EXPECT_TRUE(s.hasResult);
    ASSERT_EQ(tasks.running.size(), 2u);
    EXPECT_EQ(tasks.requests[1].mergePixels, 4);
    EXPECT_TRUE(tasks.reused[1]);  // only a tile option changed: the palettes are reused
    ed->importApplyScreen(false);
    EXPECT_EQ(ed->statusText, "Still converting; try again in a moment.");
    tasks.finish(1, oneTileResult());
    ed->importScreenUpdate();
    EXPECT_EQ(tasks.running.size(), 2u);
    EXPECT_FALSE(s.converting);
    const size_t undoBefore = ed->doc.undoStack.size();
    ed->importApplyScreen(false);
    EXPECT_EQ(ed->doc.undoStack.size(), undoBefore + 1);
    EXPECT_EQ(ed->statusText.rfind("Screen written: 1 tiles (1 new at $00-$00 in bank 0), nametable at 0,0", 0), 0u)
        << ed->statusText;
}

TEST_F(ImportWindow, AnEditedKeptPaletteGivesANewPaletteKey) {
    FakeTasks tasks;
    ImportState& s = ed->importState;
    s.startTask = tasks.starter();
    s.pickBg = false;
    s.screenOpts.keepPalette[1] = 1;
    convertOnce(*ed, tasks, oneTileResult());
    const std::string first = s.resultPalKey;
    ed->doc.state.palettes.set(1, 2, 0x2A);
    ed->importScreenUpdate();
    ASSERT_EQ(tasks.running.size(), 2u);
    EXPECT_NE(s.sentPalKey, first);
    EXPECT_FALSE(tasks.reused[1]);
}

TEST_F(ImportWindow, AFailedConversionKeepsTheOldResultAndTheProgram) {
    FakeTasks tasks;
    ImportState& s = ed->importState;
    s.startTask = tasks.starter();
    convertOnce(*ed, tasks, oneTileResult());
    s.screenOpts.mergePixels = 3;
    ed->importScreenUpdate();
    ASSERT_EQ(tasks.running.size(), 2u);
    tasks.running[1].set_exception(std::make_exception_ptr(std::bad_alloc()));
    ed->importScreenUpdate();
    EXPECT_FALSE(s.converting);
    EXPECT_TRUE(s.hasResult);
    EXPECT_EQ(ed->errorText.rfind("The conversion failed: ", 0), 0u) << ed->errorText;
    // A task that cannot start is reported the same way.
    s.startTask = [](uint32_t, nes::Image, nes::ScreenOptions, bool, nes::ScreenPalettes) -> std::future<ImportConversion> {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    };
    ed->errorText.clear();
    s.screenOpts.mergePixels = 5;
    ed->importScreenUpdate();
    EXPECT_FALSE(s.converting);
    EXPECT_EQ(ed->errorText.rfind("The conversion failed: ", 0), 0u) << ed->errorText;
}

TEST_F(ImportWindow, OverwritingTilesAsksFirstAndOneUndoRestoresEverything) {
    FakeTasks tasks;
    ImportState& s = ed->importState;
    s.startTask = tasks.starter();
    s.reuseBank = false;
    // Three bank tiles with other art where the new tiles would go.
    nes::Chr& chr = ed->doc.state.chr;
    for (int t = 0; t < 3; ++t) {
        chr.layers[0].tiles[t].pixels[0] = 3;
        chr.recomposite(t);
    }
    nes::ScreenResult r = oneTileResult();
    nes::Tile t2, t3;
    for (uint8_t& p : t2.pixels) p = 2;
    t3.pixels[5] = 1;
    r.tiles = {r.tiles[0], t2, t3};
    r.cells = {0, 1, 2, 0};
    r.useCount = {2, 1, 1};
    r.mergedCount = {0, 0, 0};
    r.bankMatch = {-1, -1, -1};
    r.distinctTiles = 3;
    convertOnce(*ed, tasks, r);
    const nes::DocState before = ed->doc.state;
    ed->importApplyScreen(false);
    EXPECT_TRUE(ed->importOverwriteAsk);
    EXPECT_EQ(ed->importOverwriteCount, 3);
    EXPECT_TRUE(ed->doc.state.chr.composite[0] == before.chr.composite[0]);
    ed->importApplyScreen(true);
    EXPECT_FALSE(ed->doc.state.chr.composite[1] == before.chr.composite[1]);
    ASSERT_TRUE(ed->doc.undo());
    for (int t = 0; t < 3; ++t) EXPECT_TRUE(ed->doc.state.chr.composite[t] == before.chr.composite[t]);
    EXPECT_EQ(0, std::memcmp(ed->doc.state.nametable.tiles, before.nametable.tiles, sizeof before.nametable.tiles));
    EXPECT_EQ(0, std::memcmp(ed->doc.state.nametable.attributes, before.nametable.attributes,
                             sizeof before.nametable.attributes));
    for (int p = 0; p < 4; ++p)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(ed->doc.state.palettes.get(p, c), before.palettes.get(p, c));
}

// A job's result counts only for the picture it was started for: a picture chosen while the last
// one's jobs run is not shown the last one's art, art size or screen.
TEST_F(ImportWindow, ResultsCountOnlyForThePictureTheyWereStartedFor) {
    HeldPictureJobs jobs;
    FakeTasks tasks;
    ImportState& s = ed->importState;
    s.startPicture = jobs.starter();
    s.startTask = tasks.starter();
    // Pixel art scaled up 4x, then a plain picture while its job runs.
    ed->importSetImage(stripes(64, 64, 4, kRed, kBlue), "a.png");
    ASSERT_EQ(jobs.requests.size(), 1u);
    ed->importSetImage(stripes(48, 40, 1, kRed, kBlue), "b.png");
    jobs.finish(0);
    ed->importPictureUpdate(false);
    EXPECT_FALSE(importHasPicture(*s.working));  // a's picture never shows under b's name
    ASSERT_EQ(jobs.requests.size(), 2u);
    EXPECT_EQ(jobs.requests[1].artPixel, 1);
    jobs.finish(1);
    ed->importPictureUpdate(false);
    EXPECT_EQ(s.artPixel, 1);
    EXPECT_EQ(s.working->width, 48);
    EXPECT_EQ(ed->statusText, "Opened b.png in Import Image: 48x40.");

    // A conversion started for b and finished after c came is not c's screen.
    s.mode = 1;
    ed->importScreenUpdate();
    ASSERT_EQ(tasks.running.size(), 1u);
    ed->importSetImage(stripes(16, 16, 1, kRed, kBlue), "c.png");
    tasks.finish(0, oneTileResult());
    ed->importScreenUpdate();
    EXPECT_FALSE(s.hasResult);
    jobs.finish(2);
    ed->importPictureUpdate(false);
    ed->importScreenUpdate();
    ASSERT_EQ(tasks.running.size(), 2u);  // c's own conversion
    tasks.finish(1, oneTileResult());
    ed->importScreenUpdate();
    EXPECT_TRUE(s.hasResult);
}

// Closing the window while its file is read: the picture comes in and waits, the window stays shut.
TEST_F(ImportWindow, AWindowClosedDuringItsReadStaysClosed) {
    std::vector<unsigned char> png;
    std::string error;
    ASSERT_TRUE(nes::encodePng(3, 2, std::vector<unsigned int>(6, kWhite), png, error));
    writeBytes("late.png", png);
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    ImportState& s = ed->importState;
    s.startRead = [opened](const std::string& path) {
        return std::async(std::launch::async, [opened, path] {
            opened.wait();
            return importReadFile(path);
        });
    };
    ASSERT_TRUE(ed->importOpenFile(path("late.png"), error)) << error;
    EXPECT_TRUE(s.open);
    s.open = false;  // the close button
    gate.set_value();
    ed->importReadUpdate(true);
    ed->importPictureUpdate(true);
    EXPECT_FALSE(s.open);
    EXPECT_FALSE(s.focusNext);
    EXPECT_EQ(s.name, "late.png");
    EXPECT_EQ(s.source->width, 3);
    // Nothing went into the project, and the status line says where the picture is.
    EXPECT_EQ(ed->statusText, "late.png waits in the closed Import Image window: nothing was imported.");
}

// The Pixels reduction reuses what it can: a held reduction of the same picture in other colours
// is only drawn again, and one of a picture that holds the new one, cut from the same art with no
// transform, is cropped where that gives the same pixels (no dither, or ordered dither moved by
// whole 4 x 4 patterns). The held reduction here is made up, so a result equal to its crop shows
// that nothing was reduced again.
TEST(ImportPixels, ACropOfAHeldReductionIsCutFromItWhereThatIsExact) {
    const nes::Image art = stripes(16, 12, 1, kRed, kBlue);
    auto held = std::make_shared<ImportReduction>();
    held->origin.artGen = 7;
    held->origin.w = 16, held->origin.h = 12;
    held->options = "opts";
    held->width = 16, held->height = 12;
    std::vector<uint8_t> made(16 * 12);
    for (size_t k = 0; k < made.size(); ++k) made[k] = uint8_t(k % 3 + 1);
    held->indices = std::make_shared<std::vector<uint8_t>>(made);
    held->opaque = std::make_shared<std::vector<uint8_t>>(made.size(), 1);
    struct Case {
        const char* what;
        int x, y, w, h, dither;
        const char* options;
        bool cut;
    } cases[] = {
        {"same box, same options: drawn again only", 0, 0, 16, 12, 0, "opts", true},
        {"inside, no dither", 3, 5, 6, 4, 0, "opts", true},
        {"inside, ordered dither by whole patterns", 4, 8, 8, 4, 1, "opts", true},
        {"inside, ordered dither moved by 2", 2, 0, 8, 4, 1, "opts", false},
        {"inside, diffusion", 4, 4, 8, 4, 2, "opts", false},
        {"other options", 3, 5, 6, 4, 0, "other", false},
        {"reaching outside", 12, 0, 8, 4, 0, "opts", false},
    };
    for (const Case& c : cases) {
        ImportPixelsRequest rq;
        rq.working = std::make_shared<const nes::Image>(nes::cropImage(art, c.x, c.y, c.w, c.h));
        rq.origin.artGen = 7;
        rq.origin.x = c.x, rq.origin.y = c.y, rq.origin.w = c.w, rq.origin.h = c.h;
        rq.options = c.options;
        rq.quantize.colors[0] = 0x0F, rq.quantize.colors[1] = 0x16, rq.quantize.colors[2] = 0x12;
        rq.quantize.dither = c.dither;
        rq.held = held;
        rq.colours[1] = 0xFF0000FFu, rq.colours[2] = 0xFF00FF00u, rq.colours[3] = 0xFFFF0000u;
        const ImportPixels out = importMakePixels(rq);
        ASSERT_TRUE(out.reduction && out.reduction->indices) << c.what;
        std::vector<uint8_t> cut;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) cut.push_back(made[(size_t)(c.y + y) * 16 + c.x + x]);
        EXPECT_EQ(*out.reduction->indices == cut, c.cut) << c.what;
        ASSERT_EQ(out.preview->size(), cut.size()) << c.what;
        EXPECT_EQ((*out.preview)[0], rq.colours[(*out.reduction->indices)[0] & 3]) << c.what;
    }
}

// ---- The Aseprite panel's logic.

TEST_F(ImportWindow, AsepriteDocumentStepsFramesAndBecomesOneSprite) {
    // Two frames without tags, one visible layer with a 4x4 cel at (2, 3) of a 12x10 canvas.
    std::vector<asew::Frame> fr(2);
    fr[0].chunks.push_back(asew::layer("ink"));
    for (int f = 0; f < 2; ++f) {
        fr[f].chunks.push_back(asew::rawCel(0, 2 + f, 3, 4, 4, asew::rgbaBytes(std::vector<uint32_t>(16, kRed))));
        fr[f].duration = 50;
    }
    asew::Header h;
    h.width = 12;
    h.height = 10;
    writeBytes("hero.big.ase", asew::file(h, fr));
    std::string error;
    ASSERT_TRUE(ed->importOpenFile(path("hero.big.ase"), error)) << error;
    ed->importReadUpdate(true);
    ed->importPictureUpdate(true);
    ImportState& s = ed->importState;
    ASSERT_TRUE(s.ase);
    EXPECT_EQ(s.aseFrameChoice, 0);  // no tags: all frames
    EXPECT_EQ(ed->statusText, "Opened hero.big.ase in Import Image: 12x10, 2 frames, 1 visible layer, 0 tags.");
    EXPECT_EQ(s.source->width, 12);
    EXPECT_EQ(s.source->pixels[3 * 12 + 2], kRed);
    // Stepping keeps the selection and clamps the index; the frame is composed on the worker, and
    // the window keeps the last one until it comes.
    s.selOn = true;
    s.selX1 = s.selY1 = 4;
    ed->importAseFrame(7);
    EXPECT_EQ(s.source->pixels[3 * 12 + 2], kRed);
    ed->importPictureUpdate(true);
    EXPECT_EQ(s.aseFrame, 1);
    EXPECT_TRUE(s.selOn);
    EXPECT_EQ(s.source->pixels[3 * 12 + 2], 0u);
    EXPECT_EQ(s.source->pixels[3 * 12 + 3], kRed);

    // The sprites are made on the worker and added when they come.
    s.asePaletteMode = 1;
    ed->importAseSprite();
    EXPECT_TRUE(s.aseSpriting.valid());
    EXPECT_TRUE(ed->doc.state.sprites.empty());
    ed->importAseSpriteUpdate(true);
    ASSERT_EQ(ed->doc.state.sprites.size(), 1u);
    const nes::Sprite& sp = ed->doc.state.sprites[0];
    EXPECT_EQ(sp.name, "hero.big");
    EXPECT_EQ(ed->statusText.rfind("New sprite \"hero.big\": " + std::to_string(sp.width) + "\xc3\x97" +
                                       std::to_string(sp.height) + ", 1 layer, 2 frames.",
                                   0),
              0u)
        << ed->statusText;
    EXPECT_EQ(ed->curSpriteIndex, 0);
    // The same file made into sprites again: the copy is numbered.
    ed->importAseSprite();
    ed->importAseSpriteUpdate(true);
    ASSERT_EQ(ed->doc.state.sprites.size(), 2u);
    EXPECT_EQ(ed->doc.state.sprites[1].name, "hero.big 2");
    // Made for a state since left (another palette file opened meanwhile), or asked in another
    // project: dropped, and said so.
    std::vector<unsigned char> pal(32, 0x0F);
    pal[5] = 0x27;
    writeBytes("c.pal", pal);
    ed->importAseSprite();
    ed->openPaths({path("c.pal")});
    ed->importAseSpriteUpdate(true);
    EXPECT_EQ(ed->doc.state.sprites.size(), 2u);
    EXPECT_EQ(ed->statusText, "Dropped the sprites from hero.big.ase: the document changed while they were made. "
                              "Make them again to use them.");
    ed->importAseSprite();
    ed->doc.chrDirty = ed->doc.palDirty = ed->doc.namDirty = ed->doc.projectDirty = 0;  // nothing to ask about
    ed->actionNew();
    ed->importAseSpriteUpdate(true);
    EXPECT_TRUE(ed->doc.state.sprites.empty());
    EXPECT_EQ(ed->statusText, "Dropped the sprites from hero.big.ase: the project it was asked in is no longer the open one.");
    // A plain picture drops the document.
    ed->importSetImage(solid(4, 4, kRed), "p.png");
    ed->importPictureUpdate(true);
    EXPECT_FALSE(s.ase);
}

// Pixels past an indexed file's palette would vanish from the picture unexplained: opening says how
// many of the first frame's there are, and the panel's count follows the frame shown.
TEST_F(ImportWindow, AsepritePixelsPastThePaletteAreSaid) {
    asew::Header h;
    h.width = 4;
    h.height = 2;
    h.depth = 8;
    h.colours = 4;
    std::vector<asew::Frame> fr(2);
    fr[0].chunks = {asew::palette(4, 0, {kRed, kRed, kRed, kRed}), asew::layer("ink"),
                    asew::rawCel(0, 0, 0, 4, 1, {1, 5, 6, 200})};
    fr[1].chunks = {asew::rawCel(0, 0, 0, 4, 1, {1, 2, 3, 1})};
    writeBytes("art.aseprite", asew::file(h, fr));
    std::string error;
    ASSERT_TRUE(ed->importOpenFile(path("art.aseprite"), error)) << error;
    ed->importReadUpdate(true);
    ed->importPictureUpdate(true);
    ImportState& s = ed->importState;
    ASSERT_TRUE(s.ase);
    EXPECT_EQ(ed->statusText,
              "Opened art.aseprite in Import Image: 4x2, 2 frames, 1 visible layer, 0 tags. 3 of 8 pixels use colors past the file's "
              "4-color palette; they show as transparent.");
    EXPECT_EQ(s.asePastPalette, 3u);
    ed->importAseFrame(1);
    ed->importPictureUpdate(true);
    EXPECT_EQ(s.asePastPalette, 0u);
    ed->importAseFrame(0);
    ed->importPictureUpdate(true);
    EXPECT_EQ(s.asePastPalette, 3u);
}
