// The Import Image window in a real window: a picture made by ImageMagick given on the command
// line opens it with the "Import as" question; Screen mode converts on its worker task and writes
// the screen as one undo step; Pixels mode crops with the handles and pastes into the Tile Editor;
// an Aseprite file on the command line shows its panel and becomes sprites. Keeps pictures of the
// window in both modes and of the Aseprite panel for review.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>

#include <GL/gl.h>

#include "gui_fixture.h"
#include "nes/palette.h"
#include "nes/render.h"
#include "tests/nes/aseprite_writer.h"

namespace {

// What holds a worker's job back: it opens only when the test says so, or when the test ends, never
// by itself after a while, so however long the machine stalls the job is held while the test looks.
// A frame that waited for a held job would hang, which ctest's time limit ends as a failure.
struct Gate {
    std::promise<void> promise;
    std::shared_future<void> opened = promise.get_future().share();
    bool done = false;
    void open() {
        if (!done) promise.set_value();
        done = true;
    }
    ~Gate() { open(); }
};

class ImportWindowGui : public GuiFixture {
protected:
    std::string picture(const std::string& name, const std::string& magick) {
        const std::string p = (std::filesystem::path(dir) / name).string();
        const std::string cmd = "convert " + magick + " '" + p + "' 2>/dev/null";
        return std::system(cmd.c_str()) == 0 ? p : std::string();
    }
    // The text the window and its child windows drew in the last frame.
    static std::string importText() {
        std::string out;
        ImGuiWindow* root = window("Import");
        if (!root) return out;
        for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
            if (w->RootWindow == root && w->Active) out += drawnText(w->Name);
        return out;
    }
    // A w x h picture of many colours saved as `name` and opened in the window, with no question.
    void openPicture(const std::string& name, int w, int h) {
        editor->importAskAs = false;
        std::vector<unsigned int> pixels(size_t(w) * h);
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xFF000000u | (unsigned)(i * 0x010307u);
        const std::string pic = (std::filesystem::path(dir) / name).string();
        std::string error;
        ASSERT_TRUE(nes::savePng(pic, w, h, pixels, error)) << error;
        ASSERT_TRUE(editor->importOpenFile(pic, error)) << error;
        ASSERT_TRUE(waitForPicture());
    }
    // Frames until the file asked for has been read and made into the working picture (on threads
    // of their own) and taken.
    bool waitForPicture() {
        const ImportState& s = editor->importState;
        return framesUntil([&] { return !s.reading.valid() && !s.picturing.valid() && !s.pictureWanted; });
    }
    // A picture of w x h with no two neighbours alike.
    static nes::Image noise(int w, int h) {
        nes::Image img;
        img.width = w;
        img.height = h;
        img.pixels.resize(size_t(w) * h);
        for (size_t i = 0; i < img.pixels.size(); ++i) img.pixels[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
        return img;
    }
    // Frames until the conversion's result has arrived (it runs on a thread of its own).
    bool waitForResult() {
        const ImportState& s = editor->importState;
        return framesUntil([&] { return s.hasResult && !s.converting && s.requestGen == s.resultGen; });
    }
    // The preview's fit scale and where a w x h picture's top-left sits in it, as last drawn.
    void previewFit(int w, int h, float& scale, float& x, float& y) {
        const ImVec4 p = item("Import/preview");
        scale = std::floor(std::min((p.w - p.y) / h, (p.z - p.x) / w));
        x = std::floor(p.x + ((p.z - p.x) - w * scale) / 2);
        y = std::floor(p.y + ((p.w - p.y) - h * scale) / 2);
    }
    // A click with the mouse resting on the spot for a frame first.
    void press(ImVec2 p) {
        mouseTo(p.x, p.y);
        click(p.x, p.y);
    }
    // Scrolls the left panel to its end, where the Screen mode's write button is.
    void scrollLeftPanelDown() {
        for (int pass = 0; pass < 2; ++pass) {
            for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
                if (std::string(w->Name).find("###Import/##impLeft") != std::string::npos) ImGui::SetScrollY(w, w->ScrollMax.y);
            frames(2);
        }
    }
    void answer(const char* which) {
        for (int i = 0; i < 30 && !ImGui::IsPopupOpen("Import as###impAskAs", ImGuiPopupFlags_AnyPopupId); ++i) frames(1);
        ASSERT_TRUE(ImGui::IsPopupOpen("Import as###impAskAs", ImGuiPopupFlags_AnyPopupId));
        frames(1);
        press(centre(std::string("impAskAs/") + which));
        frames(2);
    }
};

TEST_F(ImportWindowGui, CommandLinePictureConvertsToAScreenInOneUndoStep) {
    const std::string pic = picture("photo.png", "-size 256x240 plasma:fractal -seed 7");
    ASSERT_FALSE(pic.empty()) << "ImageMagick's convert is needed";
    ASSERT_NO_FATAL_FAILURE(restart({pic}));
    editor->tileWin.logItems = true;
    ASSERT_TRUE(waitForPicture());
    ASSERT_TRUE(editor->importState.open);
    EXPECT_EQ(editor->importState.name, "photo.png");
    EXPECT_EQ(editor->importState.modeGuess >= 0 ? editor->importState.modeGuess : editor->importState.mode, 1);
    // The question comes on the third frame once the layout settled; Nametable is the guess.
    answer("askNametable");
    EXPECT_EQ(editor->importState.mode, 1);
    ASSERT_TRUE(waitForResult());
    frames(2);
    ASSERT_TRUE(saveWindowShot("Import", "import_screen_mode.png"));
    scrollLeftPanelDown();
    EXPECT_NE(importText().find(withoutSpaces("Write to nametable")), std::string::npos);
    ASSERT_TRUE(saveWindowShot("Import", "import_screen_mode_result.png"));

    const size_t undoBefore = editor->doc.undoStack.size();
    const nes::DocState before = editor->doc.state;
    press(centre("Import/Write to nametable"));
    frames(2);
    if (ImGui::IsPopupOpen("Overwrite tiles?##imp", ImGuiPopupFlags_AnyPopupId)) {
        press(centre("Overwrite tiles?##imp/Replace"));
        frames(2);
    }
    EXPECT_EQ(editor->doc.undoStack.size(), undoBefore + 1);
    EXPECT_EQ(editor->statusText.rfind("Screen written: ", 0), 0u) << editor->statusText;
    EXPECT_NE(0, std::memcmp(editor->doc.state.nametable.tiles, before.nametable.tiles, 960));
    bool tilesChanged = false, palettesChanged = false;
    for (int t = 0; t < 256; ++t) tilesChanged |= !(editor->doc.state.chr.composite[t] == before.chr.composite[t]);
    for (int p = 0; p < 4; ++p)
        for (int c = 0; c < 4; ++c) palettesChanged |= editor->doc.state.palettes.get(p, c) != before.palettes.get(p, c);
    EXPECT_TRUE(tilesChanged);
    EXPECT_TRUE(palettesChanged);
    ASSERT_TRUE(editor->doc.undo());
    EXPECT_EQ(0, std::memcmp(editor->doc.state.nametable.tiles, before.nametable.tiles, 960));
    EXPECT_EQ(0, std::memcmp(editor->doc.state.nametable.attributes, before.nametable.attributes,
                             sizeof before.nametable.attributes));
    for (int t = 0; t < 256; ++t) EXPECT_TRUE(editor->doc.state.chr.composite[t] == before.chr.composite[t]);
}

// A picture taken in as a Sprite is reduced to a sprite palette, not to the level's background
// colours; the fit button names the palette it rewrites, and says so when that palette colours
// the background.
TEST_F(ImportWindowGui, SpriteStartsOnASpritePaletteAndTheFitNamesItsPalette) {
    ASSERT_NO_FATAL_FAILURE(openPicture("hero.png", 16, 16));
    frames(2);
    ImportState& s = editor->importState;
    EXPECT_EQ(s.mode, 0);  // the guess for a 16x16 picture: Sprite
    EXPECT_EQ(s.pixSub, 4);
    EXPECT_NE(importText().find(withoutSpaces("Fit Sprite palette 0 to image")), std::string::npos) << importText();
    s.pixSub = 1;
    frames(2);
    EXPECT_NE(importText().find(withoutSpaces("Fit BG palette 1 to image(changes the background's colors)")), std::string::npos)
        << importText();
}

// The window closed without taking anything from its picture: the status line says so instead of
// still reading "Opened ...". A picture used before the window closes keeps its own line.
TEST_F(ImportWindowGui, ClosingUnusedSaysNothingWasImported) {
    ASSERT_NO_FATAL_FAILURE(openPicture("pic.png", 32, 24));
    EXPECT_EQ(editor->statusText, "Opened pic.png in Import Image: 32x24.");
    editor->importState.open = false;  // the close box, the View menu or the shortcut
    frames(2);
    EXPECT_EQ(editor->statusText, "Closed Import Image: nothing from pic.png was imported.");

    editor->importState.open = true;
    editor->importState.mode = 0;
    frames(2);
    ASSERT_TRUE(editor->importPixelsUpdate(true));
    ASSERT_TRUE(editor->importToClip());
    const std::string copied = editor->statusText;
    editor->importState.open = false;
    frames(2);
    EXPECT_EQ(editor->statusText, copied);
}

// A picture larger than a screen: the working size line gives its size in pixels and tiles, within
// the left panel, and nothing that reads as a scale (the screen is its top-left 256x240, cut, as
// the warning says).
TEST_F(ImportWindowGui, AWorkingPictureLargerThanAScreenSaysWhatIsLeftOut) {
    const std::string pic = picture("wide.png", "-size 320x260 plasma:fractal -seed 3");
    ASSERT_FALSE(pic.empty()) << "ImageMagick's convert is needed";
    restart({pic});
    editor->tileWin.logItems = true;
    ASSERT_TRUE(waitForPicture());
    answer("askNametable");
    frames(3);
    const std::string text = importText();
    EXPECT_NE(text.find(withoutSpaces("Working size: 320\xc3\x97" "260 (40\xc3\x97" "33 tiles)")), std::string::npos) << text;
    EXPECT_EQ(text.find("onscreen"), std::string::npos) << text;
    EXPECT_NE(text.find(withoutSpaces("only the top-left 256\xc3\x97" "240 is used")), std::string::npos) << text;
    ImGuiWindow* left = nullptr;
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
        if (std::string(w->Name).find("###Import/##impLeft") != std::string::npos) left = w;
    ASSERT_NE(left, nullptr);
    EXPECT_LE(item("Import/workingSize").z, left->InnerClipRect.Max.x);
    EXPECT_TRUE(saveWindowShot("Import", "import_working_size.png"));
}

// A picture file is read and decoded on the worker: the window opens at once with "Reading
// <file>...", the frame keeps running while the read is held back, and the picture comes in once
// it is done.
TEST_F(ImportWindowGui, PictureIsReadOnTheWorkerWhileTheWindowSaysSo) {
    const std::string pic = picture("slow.png", "-size 64x48 xc:red");
    ASSERT_FALSE(pic.empty()) << "ImageMagick's convert is needed";
    editor->importAskAs = false;
    // The read waits for the gate.
    Gate gate;
    std::shared_future<void> opened = gate.opened;
    editor->importState.startRead = [opened](const std::string& path) {
        return std::async(std::launch::async, [opened, path] {
            opened.wait();
            return importReadFile(path);
        });
    };
    std::string error;
    ASSERT_TRUE(editor->importOpenFile(pic, error)) << error;
    frames(6);
    const ImportState& s = editor->importState;
    ASSERT_TRUE(shown("Import"));
    EXPECT_TRUE(s.reading.valid());
    EXPECT_NE(importText().find(withoutSpaces("Reading slow.png...")), std::string::npos) << importText();
    EXPECT_EQ(s.source->width, 0);

    gate.open();
    ASSERT_TRUE(waitForPicture());
    frames(2);
    EXPECT_EQ(s.name, "slow.png");
    EXPECT_EQ(s.source->width, 64);
    EXPECT_EQ(s.source->pixels.at(0), 0xFF0000FFu);
    EXPECT_EQ(importText().find("Reading"), std::string::npos);
    EXPECT_NE(importText().find(withoutSpaces("slow.png \xc2\xb7 64\xc3\x97" "48")), std::string::npos) << importText();
}

// A big picture is read back at art size and transformed on the worker: while that job is held
// back the window goes on drawing frames and says so, a change made meanwhile waits for the
// running job and then starts one follow-up, and the last result is the one the window keeps.
TEST_F(ImportWindowGui, BigPictureIsPreparedOnTheWorkerWhileFramesGoOn) {
    if (!startLogged()) return;
    // The job waits for the gate.
    Gate gate;
    std::shared_future<void> opened = gate.opened;
    std::atomic<int> jobs{0};
    ImportState& s = editor->importState;
    s.startPicture = [opened, &jobs](ImportPictureRequest request) {
        ++jobs;
        return std::async(std::launch::async, [opened, request = std::move(request)] {
            opened.wait();
            return importMakePicture(request);
        });
    };
    nes::Image big;
    big.width = big.height = 1024;
    big.pixels.resize(size_t(1024) * 1024);
    for (size_t i = 0; i < big.pixels.size(); ++i) big.pixels[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
    const nes::Image expect = nes::transformImage(big, [] {
        nes::ImageXform x;
        x.flipH = true;
        return x;
    }());
    const int frameBefore = ImGui::GetFrameCount();
    editor->importSetImage(big, "big.png");
    frames(5);
    EXPECT_EQ(ImGui::GetFrameCount(), frameBefore + 5);
    EXPECT_TRUE(s.picturing.valid());
    EXPECT_EQ(s.working->width, 0);
    EXPECT_NE(importText().find(withoutSpaces("Preparing big.png...")), std::string::npos) << importText();
    EXPECT_EQ(editor->statusText.find("Opened big.png in Import Image"), std::string::npos);

    // Flipped while the first job runs: it waits, then one job makes the flipped picture.
    s.xform.flipH = true;
    editor->importEdits();
    frames(2);
    EXPECT_EQ(jobs.load(), 1);
    EXPECT_TRUE(s.pictureWanted);
    gate.open();
    framesUntil([&] { return !s.picturing.valid() && !s.pictureWanted; });
    EXPECT_EQ(jobs.load(), 2);
    ASSERT_EQ(s.working->width, 1024);
    EXPECT_TRUE(s.working->pixels == expect.pixels);
    EXPECT_EQ(editor->statusText, "Opened big.png in Import Image: 1024x1024.");
    frames(2);
    EXPECT_EQ(importText().find("Preparing"), std::string::npos);
}

// The preview is drawn through the display mask: with greyscale or emphasis switched on, the
// texture kept is the one made afresh, in Pixels mode and in Screen mode.
TEST_F(ImportWindowGui, PreviewFollowsTheDisplayMask) {
    if (!startLogged()) return;
    editor->importAskAs = false;
    ImportState& s = editor->importState;
    nes::Image img;
    img.width = 64;
    img.height = 48;
    for (int i = 0; i < 64 * 48; ++i)
        img.pixels.push_back(0xFF000000u | uint32_t((i % 64) * 4) | uint32_t((i / 64) * 5) << 8 | 0x800000u);
    editor->importSetImage(img, "mask.png");
    ASSERT_TRUE(waitForPicture());
    s.mode = 0;
    // Frames until the preview in the window holds what it asks for, all of it uploaded.
    auto settle = [&] {
        const bool settled = framesUntil([&] {
            const bool reduced = s.mode == 1 || s.pixPreviewKey == s.pixWantedPreview;
            const bool converted = s.mode == 0 || (!s.converting && s.hasResult);
            return reduced && converted && !s.reducing.valid() && s.texPixels && editor->importTexture.complete();
        });
        frames(1);
        return settled;
    };
    for (const uint8_t mask : {0x00, 0x01, 0xE0, 0x21}) {
        editor->doc.state.ppuMask = mask;
        ASSERT_TRUE(settle()) << int(mask);
        ASSERT_EQ(nes::displayMask(), mask);
        std::vector<uint32_t> fresh(s.pixHeld->indices->size(), 0);
        for (size_t k = 0; k < fresh.size(); ++k)
            if ((*s.pixHeld->opaque)[k])
                fresh[k] = nes::masterColorU32(editor->doc.state.palettes.get(s.pixSub, (*s.pixHeld->indices)[k]));
        EXPECT_TRUE(*s.texPixels == fresh) << "Pixels mode, mask " << int(mask);
    }
    s.mode = 1;
    for (const uint8_t mask : {0x00, 0x01, 0x40}) {
        editor->doc.state.ppuMask = mask;
        ASSERT_TRUE(settle()) << int(mask);
        int w = 0, h = 0;
        std::vector<uint32_t> fresh;
        ASSERT_TRUE(importScreenTexture(*editor, w, h, fresh));
        EXPECT_TRUE(*s.texPixels == fresh) << "Screen mode, mask " << int(mask);
    }
    editor->doc.state.ppuMask = 0;
}

// A large picture's work runs off the window's thread: the Pixels reduction and an Aseprite frame
// are made on the worker while the frames go on, and the preview's texture takes a band of rows a
// frame, never all of a large picture in one.
TEST_F(ImportWindowGui, LargePictureWorkStaysOffTheFrame) {
    if (!startLogged()) return;
    editor->importAskAs = false;
    ImportState& s = editor->importState;
    Gate gate;
    std::shared_future<void> opened = gate.opened;
    s.startPixels = [opened](ImportPixelsRequest rq) {
        return std::async(std::launch::async, [opened, rq = std::move(rq)] {
            opened.wait();
            return importMakePixels(rq);
        });
    };
    editor->importSetImage(noise(4096, 2048), "big.png");
    ASSERT_TRUE(waitForPicture());
    s.mode = 0;
    const int frameBefore = ImGui::GetFrameCount();
    frames(5);
    EXPECT_EQ(ImGui::GetFrameCount(), frameBefore + 5);
    EXPECT_TRUE(s.reducing.valid());
    EXPECT_FALSE(s.pixHeld);  // nothing was reduced on the frame
    EXPECT_NE(importText().find("Reducing..."), std::string::npos) << importText();
    gate.open();
    framesUntil([&] { return s.pixPreviewKey == s.pixWantedPreview; });
    ASSERT_EQ(s.pixPreviewKey, s.pixWantedPreview);
    // The reduced preview arrives in bands of kImportUploadPixels.
    // The frame that took the reduction began the upload; each later frame adds one band.
    const int band = kImportUploadPixels / 4096;
    std::vector<int> rows = {editor->importTexture.rowsDone};
    for (int i = 0; i < 6 && rows.back() < 2048; ++i) {
        frames(1);
        rows.push_back(editor->importTexture.rowsDone);
    }
    ASSERT_EQ(s.texHeight, 2048);
    EXPECT_EQ(rows.back(), 2048);
    EXPECT_GE(rows.size(), 2u);
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_LE(rows[i] - (i ? rows[i - 1] : 0), band) << i;
    EXPECT_EQ(editor->importTexture.width, 4096);
}

// Choosing Sprite for a large picture shown in Screen mode: the reduced preview's texture is made
// over frames, no frame allocating or filling more than one slice of it. Counted on the GPU's own
// textures, so however the texture is kept.
TEST_F(ImportWindowGui, ChoosingSpriteForALargePictureMakesItsTextureASliceAFrame) {
    if (!startLogged()) return;
    editor->importAskAs = false;
    ImportState& s = editor->importState;
    // Pixels of every texture the GL context holds.
    auto texturePixels = [] {
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        long long total = 0;
        for (GLuint id = 1; id < 16384; ++id) {
            if (!glIsTexture(id)) continue;
            GLint w = 0, h = 0;
            glBindTexture(GL_TEXTURE_2D, id);
            glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
            glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
            total += (long long)w * h;
        }
        glBindTexture(GL_TEXTURE_2D, (GLuint)bound);
        return total;
    };
    editor->importSetImage(noise(4096, 2048), "big.png");
    ASSERT_TRUE(waitForPicture());
    s.mode = 1;
    ASSERT_TRUE(framesUntil([&] { return s.hasResult && !s.converting && !editor->importWantsFrames() && s.texWidth == 256; }));
    s.mode = 0;  // Sprite
    long long most = 0, before = texturePixels();
    ASSERT_TRUE(framesUntil([&] {
        const long long now = texturePixels();
        most = std::max(most, now - before);
        before = now;
        return s.pixPreviewKey == s.pixWantedPreview && s.texWidth == 4096 && !editor->importWantsFrames();
    }));
    // One slice, and room for a small texture another window makes in the same frame.
    EXPECT_LE(most, kImportUploadPixels + 256 * 256);
    EXPECT_GT(most, 0);
}

TEST_F(ImportWindowGui, PixelsModeCropsWithHandlesAndPastesIntoTheTileEditor) {
    // Pixel art scaled up 3x: read back at 32x24.
    const std::string pic = picture("art.png", "-size 32x24 xc: -seed 3 +noise Random -scale 300%");
    ASSERT_FALSE(pic.empty()) << "ImageMagick's convert is needed";
    editor->importAskAs = false;
    ASSERT_NO_FATAL_FAILURE(restart({pic}));
    editor->tileWin.logItems = true;
    ASSERT_TRUE(waitForPicture());
    frames(3);
    ImportState& s = editor->importState;
    ASSERT_TRUE(s.open);
    EXPECT_EQ(s.mode, 0);
    EXPECT_EQ(s.artPixel, 3);
    EXPECT_EQ(s.art->width, 32);
    EXPECT_FALSE(ImGui::IsPopupOpen("Import as###impAskAs", ImGuiPopupFlags_AnyPopupId));

    // Crop editing starts with the whole picture; the right edge dragged past the left flips the box.
    const ImVec2 cropBtn = centre("Import/Crop: drag a box in the preview (handles resize it, Shift keeps it square).\nClick again when done.");
    press(cropBtn);
    frames(2);
    ASSERT_EQ(s.editMode, 1);
    ASSERT_TRUE(s.cropOn);
    float scale, ox, oy;
    previewFit(32, 24, scale, ox, oy);
    // With the box at 16..32 across, its right edge's middle (handle 5) dragged to 8 passes the
    // left edge: the edges are reordered into 8..16.
    s.cropX = 16;
    s.cropW = 16;
    editor->importEdits();
    editor->importPictureUpdate(true);
    frames(2);
    drag(ImVec2(ox + 32 * scale, oy + 12 * scale), ImVec2(ox + 8 * scale, oy + 12 * scale), 8);
    frames(1);
    EXPECT_EQ(s.cropX, 8);
    EXPECT_EQ(s.cropW, 8);
    // Dragged far past the left edge it never gets thinner than one art pixel.
    drag(ImVec2(ox + 8 * scale, oy + 12 * scale), ImVec2(ox - 20 * scale, oy + 12 * scale), 8);
    frames(1);
    EXPECT_EQ(s.cropX, 0);
    EXPECT_GE(s.cropW, 1);
    // Bottom-right corner back out to (16, 16): the box is 16 wide and tall from the left.
    s.cropX = 0;
    s.cropY = 0;
    s.cropW = 32;
    s.cropH = 24;
    editor->importEdits();
    editor->importPictureUpdate(true);
    frames(2);
    drag(ImVec2(ox + 32 * scale, oy + 24 * scale), ImVec2(ox + 16 * scale, oy + 16 * scale), 8);
    frames(1);
    EXPECT_EQ(s.cropW, 16);
    EXPECT_EQ(s.cropH, 16);
    editor->importPictureUpdate(true);
    EXPECT_EQ(s.working->width, 16);
    press(cropBtn);
    frames(2);
    EXPECT_EQ(s.editMode, 0);

    // Transform editing: the bottom-right corner dragged from (16,16) to (24,24) doubles the size
    // about the centre (8,8); the fit view stays still during the drag and refits on release.
    const ImVec2 xfBtn = centre("Import/Transform: drag the handles in the preview to scale (corners keep the shape,\nShift "
                                "frees them), the knob to rotate (Shift: 15\xc2\xb0 steps), inside to move. Click again when done.");
    press(xfBtn);
    frames(2);
    ASSERT_EQ(s.editMode, 2);
    {
        float sc, x0, y0;
        previewFit(16, 16, sc, x0, y0);
        drag(ImVec2(x0 + 16 * sc, y0 + 16 * sc), ImVec2(x0 + 24 * sc, y0 + 24 * sc), 8);
    }
    EXPECT_NEAR(s.xform.scaleX, 2.0f, 0.1f);
    EXPECT_NEAR(s.xform.scaleY, 2.0f, 0.1f);
    EXPECT_EQ(s.zoom, 0.0f);
    ASSERT_TRUE(saveWindowShot("Import", "import_transform_handles.png"));
    s.xform = nes::ImageXform();
    editor->importEdits();
    editor->importPictureUpdate(true);
    press(xfBtn);
    frames(2);
    EXPECT_EQ(s.editMode, 0);

    // A selection dragged in the preview, then pasted into the Tile Editor.
    frames(2);
    float sc2, ox2, oy2;
    previewFit(16, 16, sc2, ox2, oy2);
    drag(ImVec2(ox2 + 0.1f, oy2 + 0.1f), ImVec2(ox2 + 8 * sc2, oy2 + 8 * sc2), 6);
    frames(1);
    ASSERT_TRUE(s.selOn);
    EXPECT_EQ(std::abs(s.selX1 - s.selX0), 8);
    ASSERT_TRUE(saveWindowShot("Import", "import_pixels_mode.png"));
    const nes::Tile before = editor->doc.state.chr.composite[editor->curTile];
    editor->importToClip();
    EXPECT_EQ(editor->canvas.clipWidth, 8);
    editor->importPasteTo(kCanvasTiles);
    frames(3);
    EXPECT_FALSE(editor->doc.state.chr.composite[editor->curTile] == before);
}

TEST_F(ImportWindowGui, AsepriteOnTheCommandLineShowsItsPanelAndMakesSpritesPerTag) {
    // 8 frames of a 16x16 canvas, two layers (one hidden), three tags.
    std::vector<asew::Frame> fr(8);
    fr[0].chunks.push_back(asew::layer("body"));
    fr[0].chunks.push_back(asew::layer("shadow", 0));
    fr[0].chunks.push_back(asew::tags({{0, 2, 0, "idle"}, {3, 6, 2, "run"}, {7, 7, 1, "jump"}}));
    for (int f = 0; f < 8; ++f) {
        std::vector<uint32_t> px(36, 0xFF2020E0u + (uint32_t)f * 0x1000);
        fr[f].chunks.push_back(asew::rawCel(0, 4 + f % 3, 5, 6, 6, asew::rgbaBytes(px)));
        fr[f].chunks.push_back(asew::rawCel(1, 0, 12, 4, 2, asew::rgbaBytes(std::vector<uint32_t>(8, 0xFF000000u))));
        fr[f].duration = 100;
    }
    const std::string path = (std::filesystem::path(dir) / "hero.v2.aseprite").string();
    writeBytes(path, asew::file(asew::Header(), fr));
    editor->importAskAs = false;
    ASSERT_NO_FATAL_FAILURE(restart({path}));
    editor->tileWin.logItems = true;
    ASSERT_TRUE(waitForPicture());
    frames(3);
    ImportState& s = editor->importState;
    ASSERT_TRUE(s.open);
    ASSERT_TRUE(s.ase);
    EXPECT_EQ(s.aseFrameChoice, 1);
    EXPECT_EQ(editor->statusText, "Opened hero.v2.aseprite in Import Image: 16x16, 8 frames, 1 visible layer, 3 tags.");
    const std::string text = importText();
    EXPECT_NE(text.find(withoutSpaces("Frame 1")), std::string::npos) << text;
    EXPECT_NE(text.find(withoutSpaces("of 8 \xc2\xb7 100 ms \xc2\xb7 idle")), std::string::npos) << text;
    EXPECT_NE(text.find(withoutSpaces("16\xc3\x97" "16 \xc2\xb7 1 layer (+1 hidden) \xc2\xb7 3 tags")), std::string::npos) << text;
    EXPECT_NE(text.find(withoutSpaces("One sprite per tag")), std::string::npos) << text;
    ASSERT_TRUE(saveWindowShot("Import", "import_aseprite_panel.png"));

    // The frames combo lists each tag with its range and direction.
    const ImVec2 combo = centre("Import/aseframes");
    mouseTo(combo.x, combo.y);  // the panel under the mouse for a frame before the press
    click(combo.x, combo.y);
    frames(2);
    std::string listed;
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
        if (w->Active && std::string(w->Name).find("##Combo") != std::string::npos) listed += drawnText(w->Name);
    }
    EXPECT_NE(listed.find(withoutSpaces("Tag: run  4\xe2\x80\x93" "7 (ping-pong)")), std::string::npos) << listed;
    key(ImGuiKey_Escape);
    frames(2);

    // One sprite per tag: three sprites, the first selected; one undo takes them and the palettes back.
    s.asePaletteMode = 2;
    const nes::DocState before = editor->doc.state;
    const size_t undoBefore = editor->doc.undoStack.size();
    press(centre("Import/New sprite from Aseprite"));
    // They are made on the worker; the frame adds them when they come.
    frames(2);
    framesUntil([&] { return !s.aseSpriting.valid(); });
    ASSERT_EQ(editor->doc.state.sprites.size(), before.sprites.size() + 3) << editor->errorText;
    EXPECT_EQ(editor->statusText.rfind("3 new sprites (one per tag), ", 0), 0u) << editor->statusText;
    EXPECT_EQ(editor->curSpriteIndex, (int)before.sprites.size());
    EXPECT_EQ(editor->doc.state.sprites[before.sprites.size()].name, "hero.v2 idle");
    EXPECT_EQ(editor->doc.undoStack.size(), undoBefore + 1);
    ASSERT_TRUE(editor->doc.undo());
    EXPECT_EQ(editor->doc.state.sprites.size(), before.sprites.size());
    for (int p = 0; p < 8; ++p)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(editor->doc.state.palettes.get(p, c), before.palettes.get(p, c));

    // Stepping frames keeps the window's picture the current frame. The frame is composed on the
    // worker: while that job is held back the window goes on with the last frame.
    Gate gate;
    std::shared_future<void> opened = gate.opened;
    std::vector<ImportPictureRequest> asked;
    s.startPicture = [opened, &asked](ImportPictureRequest request) {
        asked.push_back(request);
        return std::async(std::launch::async, [opened, request = std::move(request)] {
            opened.wait();
            return importMakePicture(request);
        });
    };
    const std::shared_ptr<const nes::Image> firstFrame = s.source;
    press(centre("Import/Next frame"));
    frames(3);
    EXPECT_EQ(s.aseFrame, 1);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].ase, s.ase);
    EXPECT_EQ(asked[0].aseFrame, 1);
    EXPECT_EQ(s.source, firstFrame);
    gate.open();
    ASSERT_TRUE(waitForPicture());
    EXPECT_NE(s.source, firstFrame);
    EXPECT_EQ(s.source->pixels[5 * 16 + 5], 0xFF2020E0u + 0x1000);  // frame 2's cel starts at x 5
    s.startPicture = nullptr;

    // With the question switched back on, it opens on the third frame after a picture arrives and
    // Escape keeps the guessed mode. Its countdown asks for those frames without any input.
    framesUntil([&] { return !editor->importWantsFrames(); });
    ASSERT_FALSE(editor->importWantsFrames());
    editor->importAskAs = true;
    nes::Image wide;
    wide.width = 256;
    wide.height = 240;
    wide.pixels.assign(256 * 240, 0xFF336699u);
    editor->importSetImage(wide, "wide.png");
    editor->importPictureUpdate(true);
    EXPECT_TRUE(editor->wantsContinuousFrames());
    frames(2);
    EXPECT_FALSE(ImGui::IsPopupOpen("Import as###impAskAs", ImGuiPopupFlags_AnyPopupId));
    frames(1);
    EXPECT_TRUE(ImGui::IsPopupOpen("Import as###impAskAs", ImGuiPopupFlags_AnyPopupId));
    EXPECT_EQ(s.mode, 1);
    // Once the question has appeared and its conversion is done, it needs no more frames until
    // input comes: the window is not drawn again and again.
    EXPECT_TRUE(framesUntil([&] { return !editor->wantsContinuousFrames(); }));
    EXPECT_TRUE(ImGui::IsPopupOpen("Import as###impAskAs", ImGuiPopupFlags_AnyPopupId));
    key(ImGuiKey_Escape);
    frames(2);
    EXPECT_FALSE(ImGui::IsPopupOpen("Import as###impAskAs", ImGuiPopupFlags_AnyPopupId));
    EXPECT_EQ(s.mode, 1);
}

}  // namespace
