// State of the Import Image window: the picture as it came in, read back at its art size, cropped
// and transformed into the working picture; the Pixels mode's reduction and selection; the Screen
// mode's conversion task, its keys and its held result; the preview's view; and the Aseprite
// document the picture may come from. Kept for the whole run, never saved (the open flag and the
// "Import as" question's setting are panel flags of the Editor).
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/asked_in.h"
#include "nes/aseprite.h"
#include "nes/aseprite_sprites.h"
#include "nes/colormatch.h"
#include "nes/convert.h"
#include "nes/document.h"
#include "nes/image.h"
#include "nes/picture.h"

// What a screen conversion gives back: the generation it was started with and its result.
using ImportConversion = std::pair<uint32_t, nes::ScreenResult>;
// Starts one conversion and hands back its future. Empty: a thread of its own (std::async with
// the asynchronous policy only); tests put a task of their own here.
using ImportTaskStarter = std::function<std::future<ImportConversion>(
    uint32_t generation, nes::Image picture, nes::ScreenOptions options, bool reusePalettes, nes::ScreenPalettes palettes)>;

// What reading a picture file gives back: the picture and its pixel grid, or an Aseprite document
// with its first frame composed, or the reader's message.
struct ImportRead {
    bool ok = false;
    std::string error;
    nes::Image picture;
    nes::PixelGrid grid;
    std::shared_ptr<const nes::AseFile> ase;  // null for a plain picture
    uint64_t asePastPalette = 0;  // pixels of the first frame's picture past the file's palette
    bool statusOnly = false;  // the message goes to the status line (the clipboard's: no fault)
};
// Reads, decodes and prepares the file at path: the work the conversion's worker does for the
// window, so a large or hostile file never holds the frame.
ImportRead importReadFile(const std::string& path);
struct ClipboardAsk;
// Reads the clipboard's picture and finds its pixel grid; its message goes to the status line.
ImportRead importReadClipboard(const ClipboardAsk& ask);
// Starts one read and hands back its future. Empty: a thread of its own, as for conversions;
// tests put a task of their own here.
using ImportReadStarter = std::function<std::future<ImportRead>(const std::string& path)>;

// Where a working picture came from: its art, the box of the art it shows, and its transform.
// Two working pictures of the same origin hold the same pixels, so the Pixels reduction is kept
// for the origin, not for each picture made.
struct ImportOrigin {
    uint32_t artGen = 0;
    int x = 0, y = 0, w = 0, h = 0;  // art pixels
    nes::ImageXform xform;
    bool plain() const;  // the transform is the identity: the picture is the box of the art
    std::string key() const;
};

// What the picture job works from: the source composed again from the Aseprite document (when
// ase is set), the picture read back at art size again from the source (when source is set; a
// found pixel grid first when detectGrid), else art as it is; then cropped and transformed into
// the working picture. Pictures are shared, never copied, with the window.
struct ImportPictureRequest {
    uint32_t serial = 0;  // the picture it is made for (ImportState::pictureSerial)
    std::shared_ptr<const nes::AseFile> ase;  // set: the source is this document's frame aseFrame
    int aseFrame = 0;
    bool aseShowHidden = false;
    std::shared_ptr<const nes::Image> source;  // null: art stays
    bool detectGrid = false;
    int artPixel = 1, artOffsetX = 0, artOffsetY = 0;
    std::shared_ptr<const nes::Image> art;
    bool cropOn = false;
    int cropX = 0, cropY = 0, cropW = 0, cropH = 0;
    nes::ImageXform xform;
};
// What it gives back: the composed source (null when none was asked for), the art (the request's
// own when it kept it), the grid it used, the crop box kept within the art, and the working
// picture, which is the art itself when nothing cuts or transforms it.
struct ImportPicture {
    uint32_t serial = 0;
    std::shared_ptr<const nes::Image> source;
    std::shared_ptr<const nes::Image> art;
    bool artChanged = false;
    uint64_t asePastPalette = 0;  // of the composed source: its pixels past the file's palette
    ImportOrigin origin;  // the box of the art the working picture shows and its transform (artGen unset)
    bool gridFound = false;  // artPixel and the offsets come from the grid found
    int artPixel = 1, artOffsetX = 0, artOffsetY = 0;
    int cropX = 0, cropY = 0, cropW = 0, cropH = 0;
    std::shared_ptr<const nes::Image> working;
};
// Makes the picture a request asks for; runs on the worker.
ImportPicture importMakePicture(const ImportPictureRequest& request);
// Starts one picture job and hands back its future. Empty: a thread of its own; tests put a task
// of their own here.
using ImportPictureStarter = std::function<std::future<ImportPicture>(ImportPictureRequest request)>;

// The Pixels mode's reduction to one four-colour palette and the preview drawn from it. `options`
// names everything but the picture that the reduction depends on.
struct ImportReduction {
    ImportOrigin origin;
    std::string options;
    std::string key() const;  // the origin's key and the options
    int width = 0, height = 0;
    std::shared_ptr<const std::vector<uint8_t>> indices, opaque;  // per pixel, row by row
};
// One reduction job: the working picture reduced (or a held reduction of a picture that contains
// it, cropped, where that gives the same pixels), then drawn in the four colours as shown.
struct ImportPixelsRequest {
    std::shared_ptr<const nes::Image> working;
    ImportOrigin origin;
    std::string options;
    nes::QuantizeOptions quantize;
    std::shared_ptr<const ImportReduction> held;  // may be reused or cropped; null none
    uint32_t colours[4] = {};  // RGBA of the palette entries as drawn
    std::string colourKey;
};
struct ImportPixels {
    std::shared_ptr<const ImportReduction> reduction;
    std::string colourKey;
    std::shared_ptr<const std::vector<uint32_t>> preview;  // RGBA
};
// Makes a reduction job's result; runs on the worker.
ImportPixels importMakePixels(const ImportPixelsRequest& request);
using ImportPixelsStarter = std::function<std::future<ImportPixels>(ImportPixelsRequest request)>;

struct ImportState {
    bool open = false;
    bool focusNext = false;
    std::string name;   // the file name of the picture's path, or "Clipboard"
    // The pictures are shared with the picture job, so handing them over copies nothing; never null.
    std::shared_ptr<const nes::Image> source = std::make_shared<const nes::Image>();  // as decoded
    int artPixel = 1;   // image pixels per art pixel, 1-32
    int artOffsetX = 0, artOffsetY = 0;
    std::shared_ptr<const nes::Image> art = std::make_shared<const nes::Image>();  // source read back at art size
    // art cropped and transformed: what the modes use
    std::shared_ptr<const nes::Image> working = std::make_shared<const nes::Image>();
    uint32_t workingGen = 1;
    ImportOrigin workingOrigin;
    // Raised by every new picture: a job's result counts only for the picture it was started for.
    uint32_t pictureSerial = 1;
    // ---- The picture job: art and working are made on the worker, one job at a time; a change
    // made meanwhile starts one follow-up when the running job has been collected.
    std::future<ImportPicture> picturing;  // the running job; invalid when none runs
    bool pictureWanted = false;            // a change waits for the running job
    bool pictureUnscale = false;           // ... and it needs the art made again
    bool pictureDetect = false;            // ... with the pixel grid found first
    bool pictureCompose = false;           // ... from the Aseprite frame aseFrame
    std::string loadedName;  // a new picture whose status line waits for its first result; empty none
    bool loadedStatus = false;  // that status line is the plain "Opened <name> in Import Image: ..." one
    // How the loaded picture's status line speaks: 0 it says what came in; 1 not at all, as the
    // picture came with other files whose "Opened ..." line speaks for the batch; 2 it says the
    // picture waits in the closed window. Set for each read, used once.
    int loadNote = 0;
    std::string loadStatusText;  // the "Opened ..." line last shown; closing the window unused replaces it
    bool shownOpen = false;      // the window was drawn open: the next frame it is not, it was closed
    ImportPictureStarter startPicture;
    bool cropOn = false;
    int cropX = 0, cropY = 0, cropW = 0, cropH = 0;  // art pixels
    nes::ImageXform xform;
    bool keepShape = true;
    int editMode = 0;     // 0 none, 1 crop box, 2 transform handles
    int dragHandle = -1;  // handle being dragged in the preview, -1 none
    float dragStartX = 0, dragStartY = 0;
    int dragRef[4] = {};  // crop: the box's edges at the press; transform: centre x1000 and origin
    nes::ImageXform dragXform;
    uint32_t artGen = 1;
    bool dragZoomWasFit = false;
    int mode = 0;        // 0 Sprite (pixels), 1 Nametable (screen)
    int modeGuess = -1;  // applied at the window's next frame; -1 none
    int askCountdown = 0;
    bool dontAsk = false;  // the question's "Don't ask again": the inverse of Editor::importAskAs

    // ---- Pixels mode.
    // 0-3 BG palettes, 4-7 sprite palettes. Sprite palette 0 first: what the mode makes most is
    // sprites, and a fit of a BG palette recolours the level's background.
    int pixSub = 4;
    int pixDither = 0;
    float pixStrength = 1.0f;
    bool pixTransparentOn = false;
    bool pixColorOff[4] = {};
    uint32_t pixTransparent = 0;  // RGB, red low
    bool pickTransparent = false;
    // The held reduction (made on the worker, one job at a time, like the picture job): per pixel
    // of working, valid for pixHeld->key; and its preview in the colours of pixPreviewKey.
    std::shared_ptr<const ImportReduction> pixHeld;
    std::shared_ptr<const std::vector<uint32_t>> pixPreview;
    std::string pixPreviewKey;
    std::string pixWanted, pixWantedPreview;  // the reduction, and it in its colours, the window asks for now
    std::future<ImportPixels> reducing;  // the running job; invalid when none runs
    ImportPixelsStarter startPixels;
    // "Fit palette to image" finds its colours on the worker too; they are applied when they come,
    // if the picture and the palette choice are still the ones they were found for, and the
    // document is still where it was asked in, with the same palette set on show (clicking another
    // set changes the live palettes with no undo step).
    std::future<std::vector<int>> fitting;
    std::string fittingKey;
    AskedIn fittingIn;
    int fittingSet = 0;
    int cellW = 16, cellH = 16;
    bool selOn = false;
    int selX0 = 0, selY0 = 0, selX1 = 0, selY1 = 0;  // right and bottom exclusive
    bool selDragging = false;
    int selAnchorX = 0, selAnchorY = 0;
    bool snap8 = false;

    // ---- Screen mode.
    int ntX = 0, ntY = 0;  // even; 0-30 and 0-28
    int bank = 0;
    int firstTile = 0;
    bool reuseBank = true;
    bool pickBg = true;
    nes::ScreenOptions screenOpts;
    nes::ScreenResult result;  // the last result received
    bool hasResult = false;
    uint32_t requestGen = 1;
    uint32_t resultGen = 0;
    std::future<ImportConversion> future;  // the running conversion; invalid when none runs
    bool converting = false;
    int hoverShape = -1;
    bool showMerged = true;
    nes::Image screenSrc;  // the top-left 256x240 of working
    uint32_t srcWorkingGen = 0;  // the workingGen screenSrc was cut from
    nes::ScreenOptions sentOpts;  // bgColor -1 by default
    uint32_t sentSrcGen = 0;
    std::string sentPalKey, resultPalKey;
    uint32_t sentPicture = 0;  // the picture the running conversion is for
    nes::ScreenPalettes resultPalettes = {0x0F, {}};
    uint32_t srcGen = 0;
    std::string placeError;
    int replacedTiles = 0, newTiles = 0, bankTilesReused = 0;
    ImportTaskStarter startTask;

    // ---- Reading a file: one read at a time, like the conversion.
    std::future<ImportRead> reading;  // the running read; invalid when none runs
    std::string readingName;          // its file name, for "Reading <file>..."
    std::string readNext;             // a path asked for while a read ran: read next
    bool readClipboardNext = false;   // the clipboard was asked for while a read ran: read it next
    bool readQuiet = false;           // the file read last came in a batch whose status line speaks for it
    ImportReadStarter startRead;

    // ---- Preview. The texture (Editor::importTexture) is made a slice of rows a frame, so a large
    // picture never holds a frame with one allocation or upload; it is drawn only for the picture
    // it was made from.
    bool showOriginal = false;
    bool grid8 = true;
    float zoom = 0;  // screen pixels per picture pixel; 0 fit
    float panX = 0, panY = 0;
    std::string texKey;
    std::shared_ptr<const std::vector<uint32_t>> texPixels;  // what the texture shows, RGBA
    int texWidth = 0, texHeight = 0;
    uint32_t texSerial = 0;  // the picture they belong to
    std::string texView;     // and what they show of it: "crop", "original", "reduced" or "screen"
    bool split = false;

    // ---- Aseprite document (null for a plain picture) and its panel's options.
    std::shared_ptr<const nes::AseFile> ase;
    int aseFrame = 0;
    bool aseShowHidden = false;
    uint64_t asePastPalette = 0;  // pixels of the frame shown whose colour is past the file's palette
    bool aseKeepLayers = true;
    bool aseTrim = true;
    int asePaletteMode = 0;  // 0 best match per layer, 1 one palette, 2 fit new colours
    int asePalette = 0;
    int aseFrameChoice = 0;  // 0 all frames, 1 one sprite per tag, 2 + t the tag t
    // "New sprite from Aseprite" composes and reduces every frame on the worker.
    struct AseSprites {
        bool ok = false;
        std::string error;
        nes::AseSpriteResult result;
        nes::Palettes palettes;
    };
    std::future<AseSprites> aseSpriting;
    // Like the palette fit's: the sprites, their colours and the palettes they were reduced to land
    // only where they were asked in.
    AskedIn aseSpritingIn;

    ImportState() { sentOpts.bgColor = -1; }
    // The workers' threads are never joined: a running job is left to end on its own (it holds only
    // its own copies), and a clipboard read is told to stop.
    ~ImportState() { clipboardCancel->store(true); }
    std::shared_ptr<std::atomic<bool>> clipboardCancel = std::make_shared<std::atomic<bool>>(false);
    ImportState(const ImportState&) = delete;
    ImportState& operator=(const ImportState&) = delete;
};

// An angle after a quarter turn: ((angle + delta + 540) mod 360) - 180, within -180..180.
float importTurn(float angle, float delta);
// "Fit 256x240" and the other transform presets: how 0 1:1, 1 fit, 2 stretch sets xf for a
// w x h picture (angle, flips, offsets reset).
void importFitXform(nes::ImageXform& xf, int w, int h, int how);
// The two scale fields' entry in percent: below 1 % gives 0.01, above 3200 % gives 32.
float importScaleFromPercent(float percent);
// The palette key of a conversion request: which palettes may be reused.
std::string importPaletteKey(uint32_t srcGen, const nes::ScreenOptions& request);
// Whether two conversion requests differ in anything (vectors element by element, tiles by pixels).
bool importOptionsDiffer(const nes::ScreenOptions& a, const nes::ScreenOptions& b);
// The mode a picture of this size suggests: 1 Nametable when wider than 199 and taller than 159.
inline int importModeGuess(int w, int h) { return w > 199 && h > 159 ? 1 : 0; }
// "Nametable X, Y" as typed: made even and kept within 0..30 across and 0..28 down.
inline void importNtPos(int x, int y, int& ntX, int& ntY) {
    ntX = (x < 0 ? 0 : x) / 2 * 2;
    ntY = (y < 0 ? 0 : y) / 2 * 2;
    if (ntX > 30) ntX = 30;
    if (ntY > 28) ntY = 28;
}
