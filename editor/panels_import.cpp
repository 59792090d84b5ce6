// The Import Image window: the picture's way in (file, drop, command line, clipboard, Aseprite),
// its art size, crop and transform into the working picture, the window's layout with the preview
// and its handles, and the Pixels mode (one four-colour palette for tiles and sprites).
// The Screen mode lives in import_screen.cpp, the Aseprite panel in import_aseprite.cpp.
//
//   [Source]     importOpenFile, importSetImage, importUnscale, importEdits, importFitTransform
//   [Pixels]     the reduction, copy, paste, new sprite, fit palette, place as tiles
//   [Window]     drawImport: the left panel, the "Import as" question, the preview
//   [Handles]    importEditPreview: crop box and transform handles
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>

#include <imgui_internal.h>

#include "app/dialogs.h"
#include "app/editor.h"
#include "app/settings.h"
#include "app/x11_clipboard.h"
#include "editor/import_parts.h"
#include "nes/codegen.h"
#include "nes/colormatch.h"
#include "nes/names.h"
#include "nes/palette.h"
#include "ui/field_label.h"
#include "ui/icons.h"
#include "ui/theme.h"
#include "ui/wrapped_text.h"

namespace {

// Must stay in ascending order. In drawImport, wheel up takes the first step above the current
// scale, while wheel down runs through the whole list and keeps the last step below it.
const float kZoomSteps[] = {0.25f, 0.5f, 1, 2, 3, 4, 6, 8, 12, 16, 24, 32};
constexpr const char* kTimes = "\xc3\x97";  // ×

// A box (l, t)-(r, b) over a w x h picture drawn at origin and scale: the rest veiled in black of
// this alpha, the box outlined.
void veilAround(ImDrawList* dl, ImVec2 origin, float scale, float w, float h, float l, float t, float r, float b,
                int alpha) {
    auto at = [&](float x, float y) { return ImVec2(origin.x + x * scale, origin.y + y * scale); };
    // The veil is four strips that don't overlap: top and bottom span the whole width, left and
    // right fill only the rows between t and b. The fill is translucent, so an overlap would show
    // as a darker patch.
    const ImU32 dark = IM_COL32(0, 0, 0, alpha);
    dl->AddRectFilled(at(0, 0), at(w, t), dark);
    dl->AddRectFilled(at(0, b), at(w, h), dark);
    dl->AddRectFilled(at(0, t), at(l, b), dark);
    dl->AddRectFilled(at(r, t), at(w, b), dark);
    dl->AddRect(at(l, t), at(r, b), IM_COL32(0, 0, 0, 255), 0, 0, 3.0f);
    dl->AddRect(at(l, t), at(r, b), ui::kAccent, 0, 0, 1.5f);
}

}  // namespace

// ---- Shared helpers (plain functions, tested headless).

float importTurn(float angle, float delta) {
    // Wraps the sum into -180 up to but not including 180. The 540 is 180 to shift the range plus
    // a full turn to keep common inputs positive: 170 + 90 gives 800, mod 360 is 80, minus 180 is
    // -100. A result of exactly 180 comes out as -180.
    float r = std::fmod(angle + delta + 540.0f, 360.0f);
    // fmod keeps the sign of its first argument, so a large negative turn needs this step: -180
    // with -400 gives -40, which becomes 320 and then 140.
    if (r < 0) r += 360.0f;
    return r - 180.0f;
}

// Starts from a fresh transform, so angle, flips and offset are lost whichever way is chosen. With
// how at 0, or any value other than 1 and 2, that plain 1:1 transform is the result. Both w and h
// must be above zero because they are divisors; importFitTransform checks that before calling.
void importFitXform(nes::ImageXform& xf, int w, int h, int how) {
    xf = nes::ImageXform();
    if (how == 1) {
        if (w > 256 || h > 240) {
            // The smaller ratio fits both sides: 512x240 gives 0.5 and 1, so both axes use 0.5 and
            // the result is 256x120.
            xf.scaleX = xf.scaleY = std::min(256.0f / w, 240.0f / h);
            xf.smooth = 1;
        } else {
            // Integer division keeps growth to whole steps, so each art pixel stays a square
            // block: 100x50 gives 2 and 4, so the scale is 2. Both quotients are at least 1 here
            // because larger pictures took the other branch.
            xf.scaleX = xf.scaleY = (float)std::min(256 / w, 240 / h);
        }
    } else if (how == 2) {
        xf.scaleX = 256.0f / w;
        xf.scaleY = 240.0f / h;
        // One shrinking axis is enough to turn averaging on: 300x120 is squeezed to about 0.85
        // across and doubled down, and is smoothed.
        xf.smooth = xf.scaleX < 1 || xf.scaleY < 1;
    }
}

// Limits the scale to 0.01 to 32, the same range the drag handles in xformEdit use. Zero or
// negative percentages become 0.01, so a scale taken from here can be divided by when the other
// axis follows it.
float importScaleFromPercent(float percent) {
    if (percent < 1.0f) return 0.01f;
    if (percent > 3200.0f) return 32.0f;
    return percent / 100.0f;
}

void offMark(ImVec2 a, ImVec2 b) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(a, b, IM_COL32(0, 0, 0, 0x96), 3.0f);
    // The hex colour is in ImGui's default packing, alpha first and red last, so this is an opaque
    // red.
    dl->AddLine(ImVec2(a.x + 3, a.y + 3), ImVec2(b.x - 3, b.y - 3), 0xFF4650FF, 2.0f);
    dl->AddLine(ImVec2(b.x - 3, a.y + 3), ImVec2(a.x + 3, b.y - 3), 0xFF4650FF, 2.0f);
}

// ---- [Source]

ImportRead importReadFile(const std::string& path) {
    // Touches no editor state: all it finds goes into the returned value. A failed load returns
    // early with ok still false and the reason in error, which importReadUpdate reports.
    ImportRead read;
    if (nes::isAsepritePath(path)) {
        nes::AseFile file;
        if (!nes::loadAseprite(path, file, read.error)) return read;
        auto doc = std::make_shared<const nes::AseFile>(std::move(file));
        // Flattens frame 0 without hidden layers, the counterpart of aseShowHidden being off in
        // importMakePicture. It has to run before doc is moved into the result below. No pixel
        // grid is looked for on this path, so the grid keeps its default.
        read.picture = nes::aseFlatten(*doc, 0, true, &read.asePastPalette);
        read.ase = std::move(doc);
    } else {
        if (!nes::loadImageFile(path, read.picture, read.error)) return read;
        read.grid = nes::detectPixelGrid(read.picture);
    }
    read.ok = true;
    return read;
}

ImportRead importReadClipboard(const ClipboardAsk& ask) {
    ImportRead read;
    // Clipboard messages go to the status line, not the error popup: an empty clipboard is no fault.
    read.statusOnly = true;
    // A failure leaves ok false and the text in error. Together with statusOnly that makes
    // importReadUpdate use the status line.
    if (!readClipboardPicture(ask, read.picture, read.error)) return read;
    read.grid = nes::detectPixelGrid(read.picture);
    read.ok = true;
    return read;
}

// Starts reading a file and returns at once; importReadUpdate picks up the result on a later
// frame. True means the read was started or queued, not that the file could be read. False comes
// back only when the start itself threw, with the reason in error.
bool Editor::importOpenFile(const std::string& path, std::string& error) {
    ImportState& s = importState;
    s.readQuiet = false;  // a batch of files says so after asking
    s.open = true;
    s.focusNext = true;
    // One read at a time: a file asked for meanwhile waits for it, and only the latest one does.
    if (s.reading.valid()) {
        // There is one waiting slot, and a newer wish replaces the older. If b.png and then c.png
        // are asked for while a.png is being read, only c.png follows. The clipboard wish is
        // cleared for the same reason: the latest request wins.
        s.readNext = path;
        s.readClipboardNext = false;
        return true;
    }
    // Has to be cleared once the read really starts. importReadUpdate calls back in here for a
    // waiting path, and a path left in place would make it read the same file again each time a
    // read ended.
    s.readNext.clear();
    try {
        // startRead is an optional replacement for the normal start; when it is empty,
        // importStartRead does the work.
        s.reading = s.startRead ? s.startRead(path) : importStartRead(path);
    } catch (const std::exception& ex) {
        // An empty future makes reading.valid() false, which the rest of the code takes to mean
        // that no read is running.
        s.reading = std::future<ImportRead>();
        error = "Could not read " + fileName(path) + ": " + ex.what();
        return false;
    }
    s.readingName = fileName(path);
    return true;
}

// Collects a finished read and turns it into the window's picture, an error or the next read. With
// wait set, the readiness check is skipped and get() below blocks until the job ends; without it
// the call returns at once while the job runs.
void Editor::importReadUpdate(bool wait) {
    ImportState& s = importState;
    if (!s.reading.valid() || (!wait && s.reading.wait_for(std::chrono::seconds(0)) != std::future_status::ready))
        return;
    // A new picture waits for the answer to a question (the tiles it would place are asked about).
    if (holdForQuestion()) return;
    ImportRead done;
    try {
        // get() rethrows what the job threw, so a crash while decoding becomes an ordinary failed
        // read. Returning above for an open question happens before this call, so the result stays
        // in the future and is taken later.
        done = s.reading.get();
    } catch (const std::exception& ex) {
        done.error = "Could not read " + s.readingName + ": " + ex.what();
    }
    // Must be emptied before the calls below: importOpenFile and importFromClipboard only queue
    // their request while reading is valid, and with nothing running that request would never
    // start.
    s.reading = std::future<ImportRead>();
    const std::string name = s.readingName;
    s.readingName.clear();
    if (!s.readNext.empty()) {
        // A later file was asked for: it replaces this one.
        const std::string next = s.readNext;
        // The read that just ended is thrown away here, its error included, since nobody is
        // waiting for it any more.
        std::string error;
        if (!importOpenFile(next, error)) showError(error);
        return;
    }
    // importFromClipboard clears the flag itself when it starts the read, so this branch is not
    // taken again for the same wish.
    if (s.readClipboardNext) {
        importFromClipboard();
        return;
    }
    // The quiet mark counts for one read. It is copied and cleared before the outcome is looked
    // at, so a failed quiet read can't silence the next one.
    const bool quiet = s.readQuiet;
    s.readQuiet = false;
    if (!done.ok && done.statusOnly) {
        setStatus(done.error);
    } else if (!done.ok) {
        // A popup not yet shown (the failures of a batch of dropped files) gets the line added.
        if (errorPending && !errorText.empty())
            showError(errorText + (errorText.back() == '\n' ? "" : "\n") + name + ": " + done.error);
        else
            showError(done.error);
    } else {
        // A window closed while its file was read stays closed: the picture waits in it.
        const bool wasOpen = s.open;
        // Tells importLoadStatus how to announce the picture: 1 says nothing, 2 says it waits in a
        // closed window, 0 is the normal line. It is stored in the state because the announcement
        // comes later, when the picture job is done.
        s.loadNote = quiet ? 1 : wasOpen ? 0 : 2;
        if (done.ase)
            importSetAseprite(std::move(done.ase), std::move(done.picture), name, done.asePastPalette);
        else
            importSetImage(std::move(done.picture), name, done.grid);
        // importLoad opens and focuses the window by itself, so a window the user had closed is
        // put back to closed here.
        if (!wasOpen) s.open = s.focusNext = false;
    }
}

void Editor::actionImportImage() {
    const std::vector<dialogs::Filter> filter = {
        {"Images (png, bmp, gif, jpg, tga, aseprite)", "png,bmp,gif,jpg,jpeg,tga,aseprite,ase"}};
    // The callback runs when the dialog gives its answer, not inside this call. An empty list or
    // an empty first path starts nothing, and just the first path is used.
    dialogs::requestOpen("Import Image", filter, false, defaultDir(), [this](const std::vector<std::string>& paths) {
        if (paths.empty() || paths[0].empty()) return;
        std::string error;
        if (!importOpenFile(paths[0], error)) showError(error);
    });
}

void Editor::importSetImage(nes::Image image, const std::string& name) {
    // For pictures that arrive without a known pixel grid: the default grid is a placeholder, and
    // the last argument asks the picture job to detect the real one.
    importLoad(std::move(image), name, nes::PixelGrid(), true);
    // Set after importLoad because that clears it. This is early enough: importLoad can at most
    // start the job for this picture, and its result is taken by a later importPictureUpdate.
    importState.loadedStatus = true;
}

void Editor::importSetImage(nes::Image image, const std::string& name, const nes::PixelGrid& grid) {
    // The read has already detected the grid, so the job gets it as it is and doesn't search
    // again.
    importLoad(std::move(image), name, grid);
    importState.loadedStatus = true;
}

// Replaces the window's picture and resets what belonged to the last one, then starts the job that
// makes art and working picture through importUnscale. The image is moved into a shared, constant
// picture, so jobs can go on reading it while the state moves on to another.
void Editor::importLoad(nes::Image image, const std::string& name, const nes::PixelGrid& grid, bool detectGrid) {
    ImportState& s = importState;
    s.ase.reset();
    s.source = std::make_shared<const nes::Image>(std::move(image));
    s.name = name;
    s.artPixel = grid.scale;
    s.artOffsetX = grid.offsetX;
    s.artOffsetY = grid.offsetY;
    s.cropOn = false;
    s.xform = nes::ImageXform();
    // The last picture's art, working picture and everything made from them go at once: the
    // window shows that this one is being prepared, not the last one under this one's name, and
    // a job still running for the last one is dropped when it ends.
    ++s.pictureSerial;
    s.art = std::make_shared<const nes::Image>();
    // An empty image rather than a null pointer: much of the window code dereferences working and
    // art without a check and tests for a picture with importHasPicture.
    s.working = std::make_shared<const nes::Image>();
    // Both counters go into cache keys (the texture's and, through the origin, the reduction's).
    // Raising them makes whatever was built from the last picture count as out of date.
    ++s.artGen;
    ++s.workingGen;
    s.workingOrigin = ImportOrigin();
    s.pixHeld.reset();
    s.pixPreview.reset();
    s.pixPreviewKey.clear();
    s.hasResult = false;
    s.result = nes::ScreenResult();
    // A wish to compose another Aseprite frame belonged to the last document and must not reach
    // the new picture's job.
    s.pictureCompose = false;
    // A name here means a load is still to be announced. importTakePicture guesses the mode,
    // starts the question and clears it, which keeps later edits of the same picture from being
    // treated as a new arrival.
    s.loadedName = name;
    s.loadedStatus = false;
    s.selDragging = false;
    // A zoom of 0 means fit to the preview area; pan counts only while zoom is above 0.
    s.zoom = s.panX = s.panY = 0;
    s.editMode = 0;
    s.dragHandle = -1;
    s.screenOpts.keepCells.clear();
    s.modeGuess = -1;
    s.askCountdown = 0;
    s.open = true;
    s.focusNext = true;
    // Has to be set before importUnscale, which may start the job at once and copy the flags into
    // its request.
    if (detectGrid) s.pictureDetect = true;
    importUnscale();
}

// Call this when art size or offset changed. It marks the art to be rebuilt from the source, where
// importEdits alone keeps the art and redoes only crop and transform.
void Editor::importUnscale() {
    ImportState& s = importState;
    s.artPixel = std::clamp(s.artPixel, 1, 32);
    // The offset may reach 12 either way, or further right and down when an art pixel is larger
    // than that: size 16 allows up to 15, size 4 allows up to 12. The Offset slider uses the same
    // limits, so the two have to change together.
    const int hi = std::max(12, s.artPixel - 1);
    s.artOffsetX = std::clamp(s.artOffsetX, -12, hi);
    s.artOffsetY = std::clamp(s.artOffsetY, -12, hi);
    s.pictureUnscale = true;
    importEdits();
}

void Editor::importEdits() {
    ImportState& s = importState;
    // Only a wish is noted. If a job is running, its result is taken first and the next one starts
    // with the values of that moment, so many changes during a drag collapse into one follow-up
    // job.
    s.pictureWanted = true;
    // The selection is stored in pixels of the working picture, which is about to change size or
    // content under it.
    s.selOn = false;
    importPictureUpdate(false);
}

namespace {

// The source read back at art size; a negative offset slides the picture right or down, the
// margin repeating the top-left colour.
nes::Image artOf(const nes::Image& source, int artPixel, int offsetX, int offsetY) {
    // Without a negative offset nothing needs padding. The empty picture takes this way out too,
    // because the padding below reads the first pixel.
    if ((offsetX >= 0 && offsetY >= 0) || !importHasPicture(source))
        return nes::downscale(source, (float)artPixel, std::max(0, offsetX), std::max(0, offsetY));
    const int padX = std::max(0, -offsetX), padY = std::max(0, -offsetY);
    nes::Image padded;
    padded.width = source.width + padX;
    padded.height = source.height + padY;
    // Filled with the top-left colour first; the source rows are then copied over it, leaving padY
    // rows and padX columns of that colour. With a 4 pixel wide source, padX 2 and padY 1, the
    // first row lands at index 1 * 6 + 2 = 8.
    padded.pixels.assign((size_t)padded.width * padded.height, source.pixels[0]);
    for (int y = 0; y < source.height; ++y)
        std::copy_n(&source.pixels[(size_t)y * source.width], source.width,
                    &padded.pixels[(size_t)(y + padY) * padded.width + padX]);
    // A mixed offset is split: for 3,-2 the padding adds two rows on top and downscale still
    // starts at column 3.
    return nes::downscale(padded, (float)artPixel, std::max(0, offsetX), std::max(0, offsetY));
}

}  // namespace

bool ImportOrigin::plain() const {
    // The comparisons are exact on purpose: a reset transform and a typed 100% both give exactly
    // 1. The smooth flag isn't looked at, so Crisp or Smooth alone doesn't stop importMakePicture
    // from sharing the art.
    return xform.scaleX == 1.0f && xform.scaleY == 1.0f && xform.angle == 0.0f && !xform.flipH && !xform.flipV &&
           xform.offsetX == 0 && xform.offsetY == 0;
}

std::string ImportOrigin::key() const {
    char text[200];
    // Names one working picture by content. artGen tells apart equal boxes cut from different art,
    // and x, y, w and h are the box after limiting it to the art, not the numbers typed. A new
    // field in the transform has to be added here, or a change to it would find the old reduction
    // still valid.
    std::snprintf(text, sizeof text, "%u|%d,%d,%d,%d|%g,%g,%g,%d,%d,%d,%d,%d", artGen, x, y, w, h, xform.scaleX,
                  xform.scaleY, xform.angle, xform.flipH, xform.flipV, xform.offsetX, xform.offsetY, xform.smooth);
    return text;
}

// importMakePixels and importPixelsUpdate build the same text by hand from origin and options, and
// the three are compared with each other, so the form must stay identical in all of them.
std::string ImportReduction::key() const { return origin.key() + "|" + options; }

// Builds art and working picture from the request alone, with no access to the editor. The art
// comes from one of three places: a composed Aseprite frame, the source picture, or the art
// already there when just crop or transform changed. importTakePicture carries the result into the
// state.
ImportPicture importMakePicture(const ImportPictureRequest& rq) {
    ImportPicture out;
    // Handed back unchanged so that importTakePicture can recognise a result made for a picture
    // since replaced.
    out.serial = rq.serial;
    out.artPixel = rq.artPixel;
    out.artOffsetX = rq.artOffsetX;
    out.artOffsetY = rq.artOffsetY;
    out.origin.xform = rq.xform;
    std::shared_ptr<const nes::Image> source = rq.source;
    if (rq.ase) {
        // out.source is filled only for a composed frame. importTakePicture takes its presence as
        // the sign to replace the source and the palette warning.
        out.source = std::make_shared<const nes::Image>(
            nes::aseFlatten(*rq.ase, rq.aseFrame, !rq.aseShowHidden, &out.asePastPalette));
        source = out.source;
    }
    if (source) {
        if (rq.detectGrid) {
            const nes::PixelGrid grid = nes::detectPixelGrid(*source);
            // The detected size gets the same limits as importUnscale, since this value goes back
            // into the state without passing through there.
            out.artPixel = std::clamp(grid.scale, 1, 32);
            out.artOffsetX = grid.offsetX;
            out.artOffsetY = grid.offsetY;
            out.gridFound = true;
        }
        // Art at the picture's own size is the picture: shared, not copied.
        if (out.artPixel == 1 && out.artOffsetX == 0 && out.artOffsetY == 0)
            out.art = source;
        else
            out.art = std::make_shared<const nes::Image>(artOf(*source, out.artPixel, out.artOffsetX, out.artOffsetY));
        // Tells importTakePicture to raise artGen. It stays false when the old art is reused, so a
        // reduction held for another cut of that art can still serve.
        out.artChanged = true;
    } else {
        // Falls back to an empty picture so that the dereference below is always valid.
        out.art = rq.art ? rq.art : std::make_shared<const nes::Image>();
    }
    const nes::Image& art = *out.art;
    out.cropX = rq.cropX;
    out.cropY = rq.cropY;
    out.cropW = rq.cropW;
    out.cropH = rq.cropH;
    int x = 0, y = 0, w = art.width, h = art.height;
    if (rq.cropOn && importHasPicture(art)) {
        // Position first, then size, because the size limit depends on the final position. With
        // art 100 wide, x 90 and width 30 become 90 and 10; x 120 becomes 99 with width 1. The box
        // therefore never gets smaller than one pixel or leaves the art, and -1 as a position
        // limit is avoided by the check for a picture.
        out.cropX = std::clamp(out.cropX, 0, art.width - 1);
        out.cropY = std::clamp(out.cropY, 0, art.height - 1);
        out.cropW = std::min(std::max(out.cropW, 1), art.width - out.cropX);
        out.cropH = std::min(std::max(out.cropH, 1), art.height - out.cropY);
        x = out.cropX, y = out.cropY, w = out.cropW, h = out.cropH;
    }
    out.origin.x = x, out.origin.y = y, out.origin.w = w, out.origin.h = h;
    // A crop box that covers the whole art counts as no crop here, so it costs no copy either.
    if (out.origin.plain() && x == 0 && y == 0 && w == art.width && h == art.height)
        out.working = out.art;  // nothing cuts or turns it: the art itself
    else if (rq.cropOn && importHasPicture(art))
        out.working = std::make_shared<const nes::Image>(nes::transformImage(nes::cropImage(art, x, y, w, h), rq.xform));
    else
        out.working = std::make_shared<const nes::Image>(nes::transformImage(art, rq.xform));
    return out;
}

// Runs the picture jobs one at a time: takes a finished one, then starts the next if something
// changed meanwhile. Without wait it returns as soon as a job is running. With wait it goes round
// until nothing is wanted, so the state is fully up to date on return, unless a start failed.
void Editor::importPictureUpdate(bool wait) {
    ImportState& s = importState;
    for (;;) {
        if (s.picturing.valid()) {
            if (!wait && s.picturing.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
            ImportPicture done;
            bool ok = true;
            try {
                done = s.picturing.get();
            } catch (const std::exception& ex) {
                ok = false;
                showError("Could not prepare the picture " + s.name + ": " + ex.what());
            }
            // Cleared also after an exception, so the loop can start the next job instead of
            // asking the same future again.
            s.picturing = std::future<ImportPicture>();
            if (ok) importTakePicture(std::move(done));
        }
        if (!s.pictureWanted) return;
        ImportPictureRequest rq;
        rq.serial = s.pictureSerial;
        // A frame to compose outranks a rebuild from the source, because composing makes a new
        // source and rebuilds the art from it anyway. With neither flag set the request carries no
        // source and importMakePicture works from rq.art.
        if (s.pictureCompose && s.ase) {
            rq.ase = s.ase;
            rq.aseFrame = s.aseFrame;
            rq.aseShowHidden = s.aseShowHidden;
        } else if (s.pictureUnscale) {
            rq.source = s.source;
        }
        rq.detectGrid = s.pictureDetect;
        rq.artPixel = s.artPixel;
        rq.artOffsetX = s.artOffsetX;
        rq.artOffsetY = s.artOffsetY;
        // Passed each time, though it is used only when the request has no source. Pointers to
        // constant pictures are shared here, not pixels copied.
        rq.art = s.art;
        rq.cropOn = s.cropOn;
        rq.cropX = s.cropX;
        rq.cropY = s.cropY;
        rq.cropW = s.cropW;
        rq.cropH = s.cropH;
        rq.xform = s.xform;
        // Cleared after the values were copied and before the job starts, so a change made while
        // it runs sets them again and is noticed. It also means a start that throws is not tried
        // again until the next change.
        s.pictureWanted = s.pictureUnscale = s.pictureDetect = s.pictureCompose = false;
        try {
            s.picturing = s.startPicture ? s.startPicture(std::move(rq)) : importStartPicture(std::move(rq));
        } catch (const std::exception& ex) {
            s.picturing = std::future<ImportPicture>();
            showError("Could not prepare the picture " + s.name + ": " + ex.what());
            return;
        }
        if (!wait) return;
    }
}

// The one place where a picture job's result enters the state. The order matters: source, art and
// its generation, then the working picture and its origin, and last the steps that finish a load.
void Editor::importTakePicture(ImportPicture done) {
    ImportState& s = importState;
    // Made for a picture since replaced: the new one's own job is on its way.
    if (done.serial != s.pictureSerial) return;
    // Null for jobs that didn't compose a frame; the source then stays as it is.
    if (done.source) {
        s.source = std::move(done.source);
        s.asePastPalette = done.asePastPalette;  // only a composed frame brings a source
    }
    if (done.artChanged) {
        s.art = std::move(done.art);
        // The grid found is taken unless the art size was set again meanwhile: the newer value
        // is the one the next job works with.
        if (done.gridFound && !s.pictureUnscale) {
            s.artPixel = done.artPixel;
            s.artOffsetX = done.artOffsetX;
            s.artOffsetY = done.artOffsetY;
        }
        ++s.artGen;
    }
    s.working = std::move(done.working);
    ++s.workingGen;
    s.workingOrigin = done.origin;
    // The job doesn't know the generation, so it is stamped here, after artGen may have gone up.
    // importPixelsUpdate compares the two and refuses to reduce a working picture that isn't from
    // the current art.
    s.workingOrigin.artGen = s.artGen;
    // A newer change is on its way: it keeps the crop box within its own art and ends the load.
    if (s.pictureWanted) return;
    // Brings the box as limited by importMakePicture back into the fields, so out-of-range numbers
    // typed into the crop inputs correct themselves once the job is done.
    if (s.cropOn) {
        s.cropX = done.cropX;
        s.cropY = done.cropY;
        s.cropW = done.cropW;
        s.cropH = done.cropH;
    }
    // No name means an ordinary edit of a picture already announced: mode, question and status
    // line are left alone.
    if (s.loadedName.empty()) return;
    s.modeGuess = importModeGuess(s.working->width, s.working->height);
    // askImportAs counts this down, one step a frame, and opens the question when it reaches 0.
    s.askCountdown = importAskAs ? 3 : 0;
    if (s.loadedStatus) {
        char text[160];
        // Nothing is in the project yet: the line says the picture is open in the window.
        if (s.artPixel < 2)
            std::snprintf(text, sizeof text, "Opened %s in Import Image: %dx%d.", s.loadedName.c_str(), s.source->width,
                          s.source->height);
        else
            std::snprintf(text, sizeof text,
                          "Opened %s in Import Image: %dx%d, scaled up %dx, so it was read as %dx%d.",
                          s.loadedName.c_str(), s.source->width, s.source->height, s.artPixel, s.working->width,
                          s.working->height);
        importLoadStatus(text);
    }
    s.loadedName.clear();
}

void Editor::importLoadStatus(const std::string& text) {
    ImportState& s = importState;
    const int note = s.loadNote;
    // The note is used up by the first status line, so it can't change how the next picture is
    // announced.
    s.loadNote = 0;
    if (note == 1) return;
    // "Opened in Import Image" would point at a window nobody sees.
    if (note == 2 || !s.open) {
        setStatus(s.name + " waits in the closed Import Image window: nothing was imported.");
        return;
    }
    // Kept to recognise the line later: when the window closes, drawImport replaces the status
    // only if it still shows exactly this text, not something newer.
    s.loadStatusText = text;
    setStatus(text);
}

void Editor::importFitTransform(int how) {
    ImportState& s = importState;
    // The transform is applied to the cropped picture, so the crop box, not the whole art, is what
    // has to fit the screen. Without a picture the art is 0x0 and the next line returns before
    // anything is divided by it.
    const int w = s.cropOn ? s.cropW : s.art->width, h = s.cropOn ? s.cropH : s.art->height;
    if (w <= 0 || h <= 0) return;
    importFitXform(s.xform, w, h, how);
    importEdits();
}

// Gives the part of the working picture to use: the selection, or everything when none is drawn.
// When it returns false the four values must not be used; some may have been written already.
bool Editor::importSelection(int& x, int& y, int& w, int& h) {
    const ImportState& s = importState;
    if (!importHasPicture(*s.working)) return false;
    if (!s.selOn) {
        x = y = 0;
        w = s.working->width;
        h = s.working->height;
        return true;
    }
    // The two corners are stored as drawn and may be in any order, so the box is put in order
    // here.
    x = std::min(s.selX0, s.selX1);
    w = std::abs(s.selX1 - s.selX0);
    y = std::min(s.selY0, s.selY1);
    h = std::abs(s.selY1 - s.selY0);
    // Limits the box to the picture, position before size. In a picture 50 wide, a selection from
    // 40 to 70 becomes x 40 and width 10; one that starts at 60 ends up with width 0 and the
    // result is false.
    x = std::clamp(x, 0, s.working->width);
    y = std::clamp(y, 0, s.working->height);
    w = std::min(w, s.working->width - x);
    h = std::min(h, s.working->height - y);
    return w > 0 && h > 0;
}

// ---- [Pixels]

namespace {

// The four colours of palette pixSub as the window draws them: the document's colours through the
// display mask.
void shownColours(const Editor& e, uint32_t out[4]) {
    for (int i = 0; i < 4; ++i) out[i] = nes::masterColorU32(e.doc.state.palettes.get(e.importState.pixSub, i));
}

// Kept apart from the reduction's own key, so a change of the colours on screen repaints the
// preview without running the reduction again.
std::string colourKeyOf(const uint32_t colours[4]) {
    char key[40];
    std::snprintf(key, sizeof key, "%08X%08X%08X%08X", colours[0], colours[1], colours[2], colours[3]);
    return key;
}

// A held reduction of a picture that contains this one, cut from the same art with no transform,
// gives this one's pixels by cropping, when no pixel depends on its neighbours (no dither) or on
// where it sits other than through the 4 x 4 dither pattern (ordered dither, moved by whole
// patterns).
bool croppable(const ImportReduction& held, const ImportPixelsRequest& rq) {
    const ImportOrigin& a = held.origin;
    const ImportOrigin& b = rq.origin;
    // Both must be untransformed cuts of the same art made with the same options; then a pixel's
    // place in the art is simply its place in the picture plus the box's corner.
    if (held.options != rq.options || a.artGen != b.artGen || !a.plain() || !b.plain()) return false;
    if (!held.indices || !held.opaque || held.width != a.w || held.height != a.h) return false;
    // The requested box has to lie entirely inside the held one; sharing an edge is fine.
    if (b.x < a.x || b.y < a.y || b.x + b.w > a.x + a.w || b.y + b.h > a.y + a.h) return false;
    // Example for ordered dither: a box at 8,4 inside one at 0,0 is moved by whole patterns and
    // can be copied, one at 6,4 can't because 6 is no multiple of 4. Any other dither mode always
    // needs a new reduction.
    const int dx = b.x - a.x, dy = b.y - a.y;
    return rq.quantize.dither == 0 || (rq.quantize.dither == 1 && dx % 4 == 0 && dy % 4 == 0);
}

}  // namespace

// Finds the reduction in the cheapest way that gives the right result: the held one if its key
// matches, a cut out of it if croppable agrees, else a full run of quantizeImage. The preview
// colours are then laid over the indices in each case.
ImportPixels importMakePixels(const ImportPixelsRequest& rq) {
    ImportPixels out;
    const std::string key = rq.origin.key() + "|" + rq.options;
    if (rq.held && rq.held->key() == key) {
        out.reduction = rq.held;  // only the colours changed
    } else {
        // Always a new object: the held reduction may be in use by the window while this runs, so
        // it is read but never changed.
        auto r = std::make_shared<ImportReduction>();
        r->origin = rq.origin;
        r->options = rq.options;
        const nes::Image& img = *rq.working;
        r->width = std::max(img.width, 0);
        r->height = std::max(img.height, 0);
        auto indices = std::make_shared<std::vector<uint8_t>>();
        auto opaque = std::make_shared<std::vector<uint8_t>>();
        if (rq.held && croppable(*rq.held, rq)) {
            const ImportReduction& h = *rq.held;
            const int dx = rq.origin.x - h.origin.x, dy = rq.origin.y - h.origin.y;
            indices->resize((size_t)r->width * r->height);
            opaque->resize(indices->size());
            for (int y = 0; y < r->height; ++y) {
                // The rows are cut out of the wider held picture: with a held width of 64 and a
                // shift of 8,4 the first row starts at 4 * 64 + 8 = 264. Both arrays use the same
                // positions, so colour and opacity stay together.
                const size_t from = (size_t)(y + dy) * h.width + dx, to = (size_t)y * r->width;
                std::copy_n(h.indices->begin() + from, r->width, indices->begin() + to);
                std::copy_n(h.opaque->begin() + from, r->width, opaque->begin() + to);
            }
        } else {
            nes::quantizeImage(img, rq.quantize, *indices, *opaque);
        }
        r->indices = std::move(indices);
        r->opaque = std::move(opaque);
        out.reduction = std::move(r);
    }
    out.colourKey = rq.colourKey;
    const ImportReduction& r = *out.reduction;
    // Starts as 0, fully transparent, and only opaque pixels get a colour. The loop stops at the
    // shortest of the three arrays, so it can't read past the end if their sizes ever differ.
    auto preview = std::make_shared<std::vector<uint32_t>>((size_t)r.width * r.height, 0u);
    for (size_t k = 0; k < preview->size() && k < r.indices->size() && k < r.opaque->size(); ++k)
        if ((*r.opaque)[k]) (*preview)[k] = rq.colours[(*r.indices)[k] & 3];
    out.preview = std::move(preview);
    return out;
}

// True means no job is left running, because there was none or its result was just taken. False
// means it still runs or has failed, and importPixelsUpdate then stops for this call.
bool Editor::importPixelsTake(bool wait) {
    ImportState& s = importState;
    if (!s.reducing.valid()) return true;
    if (!wait && s.reducing.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return false;
    // Its result is held whatever came since; a follow-up starts for what changed.
    try {
        ImportPixels done = s.reducing.get();
        s.pixHeld = done.reduction;
        s.pixPreview = std::move(done.preview);
        // Records what this preview was made from, not what is wanted now. Comparing it with
        // pixWantedPreview tells whether it is still current.
        s.pixPreviewKey = s.pixHeld->key() + "|" + done.colourKey;
    } catch (const std::exception& ex) {
        s.reducing = std::future<ImportPixels>();
        showError(std::string("Could not reduce the picture: ") + ex.what());
        return false;
    }
    s.reducing = std::future<ImportPixels>();
    return true;
}

// Works out which reduction and preview the settings call for and starts a job if the present ones
// differ. Returns true only when the preview matches. With wait it blocks and repeats until that
// is so or something fails.
bool Editor::importPixelsUpdate(bool wait) {
    ImportState& s = importState;
    // The reduction works on the true colours: the indices it gives are written into the document,
    // and a playing colour cycle's colours would put other entries there. The preview shows them
    // in the colours on screen.
    uint8_t entries[4];
    for (int i = 0; i < 4; ++i) entries[i] = realPalette().get(s.pixSub, i);
    char options[160];
    // This text has to hold every setting that can change the reduction. One left out would let an
    // old result pass as current, both here and in croppable. The colours on screen are left out
    // on purpose; they have a key of their own.
    std::snprintf(options, sizeof options, "%d|%02X%02X%02X%02X|%d|%.3f|%d|%08X|%d%d%d%d", s.pixSub, entries[0],
                  entries[1], entries[2], entries[3], s.pixDither, s.pixStrength, (int)s.pixTransparentOn,
                  s.pixTransparent, (int)s.pixColorOff[0], (int)s.pixColorOff[1], (int)s.pixColorOff[2],
                  (int)s.pixColorOff[3]);
    const std::string key = s.workingOrigin.key() + "|" + options;
    uint32_t colours[4];
    shownColours(*this, colours);
    const std::string colourKey = colourKeyOf(colours);
    // Two targets are noted: importReduced compares the first, since the indices are enough for
    // copying, and the window's texture waits for the second, which includes the colours on
    // screen.
    s.pixWanted = key;
    s.pixWantedPreview = key + "|" + colourKey;
    for (;;) {
        // A job still running: the next one waits for it.
        if (!importPixelsTake(wait)) return false;
        if (s.pixPreviewKey == s.pixWantedPreview) return true;
        // The working picture is empty while a new one is prepared, and can briefly belong to
        // older art. Reducing it then would be wasted or wrong; the call on a later frame tries
        // again.
        if (!importHasPicture(*s.working) || s.workingOrigin.artGen != s.artGen) return false;
        ImportPixelsRequest rq;
        rq.working = s.working;
        rq.origin = s.workingOrigin;
        rq.options = options;
        for (int i = 0; i < 4; ++i) rq.quantize.colors[i] = entries[i];
        // Entry 0 of a sprite palette is transparent, so no pixel may be matched to it; -1 takes
        // an entry out of the choice.
        if (s.pixSub >= 4) rq.quantize.colors[0] = -1;
        bool anyLeft = false;
        // If every usable colour is switched off, the switches are ignored so that quantizing
        // still has colours to choose from. With a sprite palette and entries 1 to 3 off, all
        // three are used; with a BG palette where only entry 0 is on, just that one is.
        for (int i = 0; i < 4; ++i) anyLeft |= rq.quantize.colors[i] >= 0 && !s.pixColorOff[i];
        if (anyLeft)
            for (int i = 0; i < 4; ++i)
                if (s.pixColorOff[i]) rq.quantize.colors[i] = -1;
        rq.quantize.dither = s.pixDither;
        rq.quantize.strength = s.pixStrength;
        rq.quantize.useTransparent = s.pixTransparentOn;
        rq.quantize.transparentColor = s.pixTransparent;
        // Handed along so the job can reuse it or cut from it.
        rq.held = s.pixHeld;
        std::copy(colours, colours + 4, rq.colours);
        rq.colourKey = colourKey;
        try {
            s.reducing = s.startPixels ? s.startPixels(std::move(rq)) : importStartPixels(std::move(rq));
        } catch (const std::exception& ex) {
            s.reducing = std::future<ImportPixels>();
            showError(std::string("Could not reduce the picture: ") + ex.what());
            return false;
        }
        // The job has only been started; a later call collects it.
        if (!wait) return false;
    }
}

namespace {
// The reduced value of a working pixel: its palette entry where it received a colour, else 0.
uint8_t reducedAt(const ImportState& s, int x, int y) {
    // The position is worked out with the working picture's width, which fits the held arrays only
    // because importReduced has checked that both sizes agree. Call that first.
    const size_t k = (size_t)y * s.working->width + x;
    if (!s.pixHeld) return 0;
    const std::vector<uint8_t>& indices = *s.pixHeld->indices;
    const std::vector<uint8_t>& opaque = *s.pixHeld->opaque;
    if (k >= indices.size() || k >= opaque.size()) return 0;
    return opaque[k] ? (uint8_t)(indices[k] & 3) : 0;
}
}  // namespace

// The gate in front of copy, paste, new sprite and placing tiles: they read the held indices,
// which must belong to the settings shown now. The update runs first so that pixWanted is fresh,
// and starts the job if one is needed, which is why trying again a moment later works.
bool Editor::importReduced() {
    ImportState& s = importState;
    importPixelsUpdate(false);
    const bool ready = s.pixHeld && s.pixHeld->key() == s.pixWanted && s.pixHeld->width == s.working->width &&
                       s.pixHeld->height == s.working->height;
    if (!ready && importHasPicture(*s.working)) setStatus("Still reducing the picture; try again in a moment.");
    return ready;
}

// Copies the selection as palette indices into the canvas clipboard. Returns false without
// touching that clipboard when the reduction isn't ready or the selection is empty, so callers can
// simply stop.
bool Editor::importToClip() {
    if (!importReduced()) return false;
    ImportState& s = importState;
    int x, y, w, h;
    if (!importSelection(x, y, w, h)) return false;
    canvas.clipWidth = w;
    canvas.clipHeight = h;
    canvas.clipPixels.assign((size_t)w * h, 0);
    canvas.clipMask.assign((size_t)w * h, 0);
    const std::vector<uint8_t>& indices = *s.pixHeld->indices;
    const std::vector<uint8_t>& opaque = *s.pixHeld->opaque;
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            // The arrays cover the whole working picture, so the selection's corner is added to
            // both coordinates before the row width is applied. The mask takes the opaque flag,
            // which keeps a transparent pixel distinct from a coloured one with index 0.
            const size_t k = (size_t)(y + j) * s.working->width + (x + i);
            canvas.clipPixels[(size_t)j * w + i] = k < indices.size() ? indices[k] : 0;
            canvas.clipMask[(size_t)j * w + i] = k < opaque.size() ? opaque[k] : 0;
        }
    setStatus("Copied " + std::to_string(w) + kTimes + std::to_string(h) +
              " pixels from the image. Paste with Ctrl+V in the Tile Editor or the Sprite window.");
    return true;
}

void Editor::importPasteTo(CanvasKind kind) {
    if (!importToClip()) return;
    // With no sprite to paste into, a new one is made instead; it is built from the reduction
    // itself, not from the clipboard filled above.
    if (kind == kCanvasSprite && !curSprite()) {
        importNewSprite();
        return;
    }
    // The target canvas is made the active one before opPaste runs on its grid.
    activateCanvas(kind);
    if (kind == kCanvasSprite) {
        showSprite = true;
        ImGui::SetWindowFocus("###Sprite");
        opPaste(spriteGrid(), true);
    } else {
        showTileEditor = true;
        ImGui::SetWindowFocus("###TileEditor");
        // The editor switches to the BG palette the picture was reduced to, so the pasted pixels
        // keep their colours there. Sprite palettes have no place in this setting and leave it
        // unchanged.
        if (importState.pixSub < 4) subPalette = importState.pixSub;
        opPaste(tileGrid(), true);
    }
}

// Builds a sprite from the selection, as one frame or, with split on, as one frame per cell. The
// sprite is completed in a local object and the document is changed only at the end, so the early
// returns leave the project as it was.
void Editor::importNewSprite() {
    if (!importReduced()) return;
    ImportState& s = importState;
    int x, y, w, h;
    if (!importSelection(x, y, w, h)) return;
    int cw = w, ch = h, cols = 1, frames = 1;
    if (s.split) {
        cw = std::clamp(s.cellW, 1, 128);
        ch = std::clamp(s.cellH, 1, 128);
        // Whole cells count: a 100x40 selection with 32x16 cells gives 3 columns and 2 rows, so 6
        // frames, and the last 4 columns and 8 rows of pixels are left out. A selection smaller
        // than a cell still gives one frame, and 256 is the upper limit.
        cols = std::max(1, w / cw);
        frames = std::min(256, cols * std::max(1, h / ch));
    } else if (w > 128 || h > 128) {
        showError("Sprites can be at most 128" + std::string(kTimes) +
                  "128 pixels. Select a smaller part, or split it into frames.");
        return;
    }
    const std::string name = s.name.empty() ? "Imported" : nes::withoutExtension(s.name);
    // A picture imported again is told apart in the sprite pickers: "hero", "hero 2", ...
    nes::Sprite sp = nes::Sprite::make(nes::uniqueName(doc.state.sprites, name.empty() ? "Imported" : name), cw, ch);
    // Palettes 4 to 7 here are the sprite's own 0 to 3. A picture reduced to a BG palette gets
    // sprite palette 0, which is why the status line adds a tip in that case.
    sp.layers[0].palette = (uint8_t)(s.pixSub >= 4 ? s.pixSub - 4 : 0);
    // Puts the origin at the middle of the bottom edge.
    sp.originX = cw / 2;
    sp.originY = ch;
    while ((int)sp.frames.size() < frames) sp.addFrame((int)sp.frames.size() - 1, false);
    for (int f = 0; f < frames; ++f) {
        // Cells are taken row by row: with 3 columns, frame 4 is column 1 of row 1.
        const int cx = x + (f % cols) * cw, cy = y + (f / cols) * ch;
        std::vector<uint8_t>& px = sp.frames[f].pixels[0];
        for (int j = 0; j < ch; ++j)
            for (int i = 0; i < cw; ++i) {
                const int sx = cx + i, sy = cy + j;
                // A cell may reach past the picture when the selection is smaller than a cell;
                // those pixels keep what the new frame came with.
                if (sx < s.working->width && sy < s.working->height) px[(size_t)j * cw + i] = reducedAt(s, sx, sy);
            }
    }
    doc.beginEdit(nes::EditSprite);
    doc.state.sprites.push_back(std::move(sp));
    ++doc.revision;
    showSprite = true;
    // Taken after the push, so it names the sprite just added; frame and layer go back to 0
    // because the previous values may not exist in it.
    curSpriteIndex = (int)doc.state.sprites.size() - 1;
    curFrame = 0;
    curSpriteLayer = 0;
    ImGui::SetWindowFocus("###Sprite");
    activateCanvas(kCanvasSprite);
    std::string status = "New sprite \"" + doc.state.sprites.back().name + "\": " + std::to_string(cw) + kTimes +
                         std::to_string(ch) + ", " + std::to_string(frames) + " frame" + (frames == 1 ? "" : "s") + ".";
    if (s.pixSub < 4) status += " Tip: reduce to a Sprite palette in the Import window so the colors match.";
    setStatus(status);
}

namespace {
// What a fit of the palette depends on: the picture and the palette's entries that are on.
std::string fittingKeyOf(const ImportState& s) {
    // Built once when the fit starts and again when its result arrives; a difference means the
    // result no longer fits the window. Dither and strength are left out because bestNesColors
    // doesn't get them.
    return s.workingOrigin.key() + "|" + std::to_string(s.pixSub) + "|" + std::to_string(s.pixColorOff[0]) +
           std::to_string(s.pixColorOff[1]) + std::to_string(s.pixColorOff[2]) + std::to_string(s.pixColorOff[3]) +
           "|" + std::to_string(s.pixTransparentOn) + "|" + std::to_string(s.pixTransparent);
}
}  // namespace

// Starts a search for the palette colours that suit the working picture; importPaletteUpdate
// writes them into the document later. Does nothing without a picture, while another fit is
// running, or when entries 1 to 3 are all switched off.
void Editor::importPalette() {
    ImportState& s = importState;
    if (!importHasPicture(*s.working) || s.fitting.valid()) return;
    std::vector<int> fixed;
    // For a BG palette the shared background colour is passed as already present, so the search
    // can count on it and spend its picks on other colours. It is left out when entry 0 is
    // switched off, and for sprite palettes, where that entry is transparent.
    if (s.pixSub < 4 && !s.pixColorOff[0]) fixed.push_back(realPalette().get(0, 0));
    int n = 0;
    for (int i = 1; i < 4; ++i) n += !s.pixColorOff[i];
    if (n == 0) return;
    // Counting a large picture's colours takes a while: the worker does it.
    const std::shared_ptr<const nes::Image> picture = s.working;
    const bool transparentOn = s.pixTransparentOn;
    const uint32_t transparent = s.pixTransparent;
    try {
        s.fitting = importRunDetached([picture, n, fixed, transparentOn, transparent] {
            return nes::bestNesColors(*picture, n, fixed, transparentOn, transparent);
        });
    } catch (const std::exception& ex) {
        showError(std::string("Could not fit the palette: ") + ex.what());
        return;
    }
    // Notes what the fit was asked for, once it is really running: picture and choices, the state
    // of the document, and the palette set.
    s.fittingKey = fittingKeyOf(s);
    s.fittingIn = AskedIn::now(doc);
    s.fittingSet = doc.state.curPaletteSet;
}

// Collects a finished fit and writes it only if it still applies. The checks go from the project
// to the document, the palette set and the picture, and a result that fails one of them is
// dropped, never applied in part.
void Editor::importPaletteUpdate(bool wait) {
    ImportState& s = importState;
    if (!s.fitting.valid() || (!wait && s.fitting.wait_for(std::chrono::seconds(0)) != std::future_status::ready))
        return;
    if (holdForQuestion()) return;  // its colours would change the document a question is about
    std::vector<int> colours;
    try {
        colours = s.fitting.get();
    } catch (const std::exception& ex) {
        s.fitting = std::future<std::vector<int>>();
        showError(std::string("Could not fit the palette: ") + ex.what());
        return;
    }
    // The result is out of the future now, so from here on a new fit can be started whichever way
    // this one ends.
    s.fitting = std::future<std::vector<int>>();
    // Asked in a project that is no longer the open one: its colours are not for this one.
    if (!s.fittingIn.sameProject(doc)) {
        setResultStatus(droppedResultText("the palette fit", "asked in"));
        return;
    }
    // The document moved on meanwhile (a palette file opened, an edit, an undo).
    if (!s.fittingIn.sameState(doc)) {
        setResultStatus("Dropped the palette fit: the document changed while it ran. Fit again to use it.");
        return;
    }
    // Another palette set clicked meanwhile: the colours were found for the set asked in (its
    // background colour held fixed), not for the one on show now.
    if (s.fittingSet != doc.state.curPaletteSet) {
        setResultStatus("Dropped the palette fit: another palette set is on show since it was asked for. Fit again to use it.");
        return;
    }
    // Found for a picture or a choice of entries since changed: they would not fit what is there.
    if (s.fittingKey != fittingKeyOf(s)) return;
    doc.beginEdit(nes::EditPalette);
    // The colours go to the entries that are switched on, in order: with entry 2 off, the first
    // goes to entry 1 and the second to entry 3. Fewer colours than entries leave the remaining
    // ones as they were.
    size_t next = 0;
    for (int i = 1; i < 4 && next < colours.size(); ++i)
        if (!s.pixColorOff[i]) doc.state.palettes.set(s.pixSub, i, (uint8_t)colours[next++]);
    ++doc.revision;
    char text[128];
    std::snprintf(text, sizeof text, "%s %d set to $%02X $%02X $%02X from the image.",
                  s.pixSub < 4 ? "BG palette" : "Sprite palette", s.pixSub % 4, doc.state.palettes.get(s.pixSub, 1),
                  doc.state.palettes.get(s.pixSub, 2), doc.state.palettes.get(s.pixSub, 3));
    setResultStatus(text);
}

// Writes the selection as tiles into the active layer, starting at the current tile. The tiles are
// written directly, so each one touched has its former content in that layer replaced.
void Editor::importPlaceTiles() {
    if (!importReduced()) return;
    ImportState& s = importState;
    int x, y, w, h;
    if (!importSelection(x, y, w, h)) return;
    nes::Chr& chr = doc.state.chr;
    // The index is checked before it is used below; without a valid active layer nothing happens.
    if (chr.activeLayer < 0 || chr.activeLayer >= (int)chr.layers.size()) return;
    const nes::Layer& active = chr.layers[chr.activeLayer];
    if (!active.visible || active.locked) {
        showError("The active layer is hidden or locked.");
        return;
    }
    // A bank is 256 tiles in rows of 16. Tile 421 is number 165 of bank 1, so column 5 of row 10.
    const int bank = curTile / 256, column = (curTile % 256) % 16, row = (curTile % 256) / 16;
    // Rounded up so that a partly filled tile counts: 20x9 pixels need 3x2 tiles.
    const int tilesW = (w + 7) / 8, tilesH = (h + 7) / 8;
    doc.beginEdit(nes::EditTiles);
    int count = 0;
    for (int ty = 0; ty < tilesH; ++ty)
        for (int tx = 0; tx < tilesW; ++tx) {
            // Tiles past the right or bottom edge of the bank are left out. Without this, a wide
            // picture would run on into the start of the next row, or into the next bank.
            if (column + tx > 15 || row + ty > 15) continue;
            const int tile = bank * 256 + (row + ty) * 16 + column + tx;
            if (tile >= (int)chr.layers[chr.activeLayer].tiles.size()) continue;
            nes::Tile& t = chr.layers[chr.activeLayer].tiles[tile];
            for (int py = 0; py < 8; ++py)
                for (int px = 0; px < 8; ++px) {
                    // Where the selection ends inside a tile, the rest of it is set to 0, not left
                    // as it was.
                    const bool inside = tx * 8 + px < w && ty * 8 + py < h;
                    t.pixels[py * 8 + px] = inside ? reducedAt(s, x + tx * 8 + px, y + ty * 8 + py) : 0;
                }
            // The write went into one layer only, so the combined tile has to be made again from
            // the layers.
            chr.recomposite(tile);
            ++count;
        }
    ++doc.revision;
    char text[128];
    // The count is what was really written; the size in brackets is that of the selection, so the
    // two differ when tiles were cut off at the edge.
    std::snprintf(text, sizeof text, "Placed %d tile%s at $%02X in bank %d (%dx%d tiles).", count, count == 1 ? "" : "s",
                  curTile % 256, bank, tilesW, tilesH);
    setStatus(text);
}

namespace {

// The Pixels mode's sections of the left panel.
void pixelSections(Editor& e) {
    ImportState& s = e.importState;
    const float f = ImGui::GetFrameHeight();
    const bool sprite = s.pixSub >= 4;
    ImGui::SeparatorText("Colors");
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Palette");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(3.6f * f);
    char preview[32];
    std::snprintf(preview, sizeof preview, "%s %d", sprite ? "Sprite" : "BG", s.pixSub % 4);
    if (ImGui::BeginCombo("##impsub", preview)) {
        for (int p = 0; p < 8; ++p) {
            char item[32];
            std::snprintf(item, sizeof item, "%s %d", p >= 4 ? "Sprite" : "BG", p % 4);
            if (ImGui::Selectable(item, p == s.pixSub)) s.pixSub = p;
        }
        ImGui::EndCombo();
    }
    for (int i = 0; i < 4; ++i) {
        ImGui::SameLine(0, i == 0 ? -1.0f : 4.0f);
        char id[8];
        std::snprintf(id, sizeof id, "##is%d", i);
        bool clicked = false;
        // Taken before the swatch is drawn, because drawing moves the cursor on; the cross is laid
        // over the swatch at this spot.
        const ImVec2 a = ImGui::GetCursorScreenPos();
        e.paletteSwatch(id, e.doc.state.palettes.get(s.pixSub, i), f, false, &clicked, false, nullptr);
        // Color 0 of a sprite palette is always transparent, so a click on it changes nothing and
        // it never shows as switched off.
        const bool fixedZero = sprite && i == 0;
        if (clicked && !fixedZero) s.pixColorOff[i] = !s.pixColorOff[i];
        if (s.pixColorOff[i] && !fixedZero) offMark(a, ImVec2(a.x + f, a.y + f));
        if (ImGui::IsItemHovered())
            ImGui::SetTooltip("%s", fixedZero ? "Color 0: transparent" : "Click to switch this color off (never used) or on");
    }
    // How many entries are on: 0-3 for a BG palette, 1-3 for a sprite palette.
    const int first = sprite ? 1 : 0;
    int on = 0;
    for (int i = first; i < 4; ++i) on += !s.pixColorOff[i];
    if (ImGui::SliderInt(ui::labelFirst("Colors##npix", 3.0f * f).c_str(), &on, 1, 4 - first, "%d colors")) {
        // The slider keeps the first entries and switches off the rest: a value of 2 leaves
        // entries 1 and 2 on for a sprite palette, and 0 and 1 for a BG palette. A hand-made
        // choice of single colours is replaced by that.
        for (int i = first; i < 4; ++i) s.pixColorOff[i] = i - first >= on;
    }
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("How many of the palette's colors the picture may use.\nOr click single colors to switch them off.");
    // The button names the palette it rewrites: a BG palette's new colours show in the level's
    // background at once, which a user making a sprite would not expect from "fit palette".
    char fit[96];
    // ImGui takes the part from ### on as the button's identity, so it stays the same button while
    // the palette name in its text changes.
    if (sprite)
        std::snprintf(fit, sizeof fit, ICON_PALETTE "  Fit Sprite palette %d to image###impFit", s.pixSub % 4);
    else
        std::snprintf(fit, sizeof fit, ICON_PALETTE "  Fit BG palette %d to image\n(changes the background's colors)###impFit",
                      s.pixSub % 4);
    if (ImGui::Button(fit)) e.importPalette();
    logItem(e, "fitPalette");
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip(
            "Pick the 3 NES colors that match the image best and put them in this palette (undoable).\n%s",
            sprite ? "Color 0 stays transparent."
                   : "Color 0 stays the shared background color.\nThis is a background palette: the "
                     "level's tiles that use it change color too.");
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Dither");
    for (int d = 0; d < 3; ++d) {
        ImGui::SameLine();
        ImGui::RadioButton(kImportDitherNames[d], &s.pixDither, d);
    }
    if (s.pixDither != 0) {
        ImGui::SliderFloat(ui::labelFirst("Strength", 4 * f).c_str(), &s.pixStrength, 0.1f, 1.0f, "%.2f");
    }
    ImGui::Checkbox("Transparent color", &s.pixTransparentOn);
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("Pixels of this color become color 0 (transparent). Pixels that are already transparent always do.");
    ImGui::SameLine();
    {
        const ImVec2 a = ImGui::GetCursorScreenPos();
        ImGui::Dummy(ImVec2(f, f));
        ImDrawList* dl = ImGui::GetWindowDrawList();
        // The stored colour has no alpha, so full opacity is added for drawing; without it the
        // swatch would be invisible.
        dl->AddRectFilled(a, ImVec2(a.x + f, a.y + f), s.pixTransparent | 0xFF000000u, 3.0f);
        dl->AddRect(a, ImVec2(a.x + f, a.y + f), IM_COL32(0, 0, 0, 255), 3.0f);
    }
    ImGui::SameLine();
    if (e.iconButton(ICON_PICKER, "Pick the transparent color: click it in the preview", s.pickTransparent, true))
        s.pickTransparent = !s.pickTransparent;

    ImGui::SeparatorText("Selection");
    ImGui::TextDisabled("Drag in the preview to select a part.");
    ImGui::Checkbox("Snap to 8\xc3\x97" "8", &s.snap8);
    ImGui::SameLine();
    if (ImGui::Button("All")) s.selOn = false;
    int x, y, w, h;
    // Kept for the frame count further down, which may use w and h only when this is true.
    const bool rect = e.importSelection(x, y, w, h);
    if (rect) ImGui::TextDisabled("%s%d\xc3\x97%d at %d,%d", s.selOn ? "" : "all: ", w, h, x, y);

    ImGui::SeparatorText("Use it");
    if (ImGui::Button(ICON_COPY "  Copy")) e.importToClip();
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("Ctrl+C here. Then Ctrl+V in the Tile Editor or the Sprite window pastes it as floating pixels.");
    ImGui::SameLine();
    if (ImGui::Button("Paste into Tile Editor")) e.importPasteTo(kCanvasTiles);
    if (ImGui::Button(ICON_SPRITE "  Paste into Sprite")) e.importPasteTo(kCanvasSprite);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Into the current frame and layer of the open sprite");
    ImGui::SameLine();
    if (ImGui::Button(ICON_PLUS "  New sprite")) e.importNewSprite();
    ImGui::Checkbox("Split into frames of", &s.split);
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("For sprite sheets: each cell (left to right, top to bottom) becomes one frame of the new sprite.");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(3.6f * f);
    int cell[2] = {s.cellW, s.cellH};
    if (ImGui::InputInt2("##cell", cell)) {
        s.cellW = std::clamp(cell[0], 1, 128);
        s.cellH = std::clamp(cell[1], 1, 128);
    }
    if (s.split && rect) {
        // The frame count shown while splitting, before anything is made. A selection narrower or
        // lower than a cell still counts as one column or row.
        const int cols = w / s.cellW, rows = h / s.cellH;
        const int count = rows > 1 ? std::max(1, cols) * rows : std::max(1, cols);
        ImGui::TextDisabled("%d frame%s of %d\xc3\x97%d", count, cols < 2 && rows < 2 ? "" : "s", s.cellW, s.cellH);
    }
    char place[64];
    std::snprintf(place, sizeof place, ICON_TILES "  Place as tiles at $%02X (bank %d)", e.curTile % 256, e.curTile / 256);
    if (ImGui::Button(place)) e.importPlaceTiles();
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("Writes the selection as tiles into the active CHR layer, starting at the tile selected in the "
                          "Tileset\nand keeping its 2D layout (rows of 16 tiles). Undoable.");
    // Comes after the controls so that a change made this frame is acted on at once. It also sets
    // pixWantedPreview, which drawImport uses right after this to decide which texture to show.
    e.importPixelsUpdate(false);
}

// The Pixels mode's mouse in the preview (no crop or transform editing): picking the transparent
// colour, drawing the selection, and their overlays.
void pixelPreview(Editor& e, ImDrawList* dl, ImVec2 origin, float scale, bool hovered) {
    ImportState& s = e.importState;
    const int w = s.working->width, h = s.working->height;
    const ImVec2 m = ImGui::GetIO().MousePos;
    const float fx = (m.x - origin.x) / scale, fy = (m.y - origin.y) / scale;
    // Floor, not a plain cast: a cast rounds towards zero, so a mouse just left of or above the
    // picture would count as pixel 0.
    const int px = (int)std::floor(fx), py = (int)std::floor(fy);
    const bool over = px >= 0 && py >= 0 && px < w && py < h;
    if (over && hovered) e.statusInfo = "Import: " + std::to_string(px) + "," + std::to_string(py);
    if (s.pickTransparent) {
        if (over && hovered) {
            ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
            if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
                // Drops the alpha, since the transparent colour is kept as 24 bits. Picking
                // switches the option on and ends after one click.
                s.pixTransparent = s.working->pixels[(size_t)py * w + px] & 0xFFFFFFu;
                s.pixTransparentOn = true;
                s.pickTransparent = false;
            }
        }
    } else {
        // The selection runs along the edges between pixels, so w and h themselves are valid
        // values and the mouse is rounded to the nearest edge. Being limited to the picture, a
        // drag may go on outside it.
        auto edge = [](float v, int hi) { return std::clamp((int)std::lround(v), 0, hi); };
        if (hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
            s.selDragging = true;
            s.selAnchorX = edge(fx, w);
            s.selAnchorY = edge(fy, h);
        }
        if (s.selDragging) {
            const int cx = edge(fx, w), cy = edge(fy, h);
            int x0 = std::min(s.selAnchorX, cx), x1 = std::max(s.selAnchorX, cx);
            int y0 = std::min(s.selAnchorY, cy), y1 = std::max(s.selAnchorY, cy);
            if (s.snap8) {
                // Snapping grows the box outwards to whole tiles: 5 to 18 becomes 0 to 24, cut at
                // the picture's edge. It works on the anchor and the mouse anew each frame, so the
                // box can shrink again during the drag.
                x0 = x0 / 8 * 8;
                y0 = y0 / 8 * 8;
                x1 = std::min(w, (x1 + 7) / 8 * 8);
                y1 = std::min(h, (y1 + 7) / 8 * 8);
            }
            s.selX0 = x0;
            s.selY0 = y0;
            s.selX1 = x1;
            s.selY1 = y1;
            // A plain click without snapping gives an empty box and so clears the selection. With
            // snapping, a click inside a tile selects that tile: 5 to 5 becomes 0 to 8.
            s.selOn = x1 > x0 && y1 > y0;
            // Looked at after the box was updated, so the position at release still counts.
            if (!ImGui::IsMouseDown(ImGuiMouseButton_Left)) s.selDragging = false;
        }
    }
    if (!s.selOn) return;
    auto at = [&](float x, float y) { return ImVec2(origin.x + x * scale, origin.y + y * scale); };
    const int x0 = std::min(s.selX0, s.selX1), x1 = std::max(s.selX0, s.selX1);
    const int y0 = std::min(s.selY0, s.selY1), y1 = std::max(s.selY0, s.selY1);
    veilAround(dl, origin, scale, (float)w, (float)h, (float)x0, (float)y0, (float)x1, (float)y1, 0x5A);
    if (s.split && s.cellW > 0 && s.cellH > 0) {
        const ImU32 line = (ui::kAccent & 0x00FFFFFFu) | 0x8C000000u;
        // The cell lines are counted from the selection's corner, as importNewSprite cuts them,
        // but drawn across the whole picture. The box's own edges are left out because the outline
        // marks them.
        for (int x = x0 + s.cellW; x < x1; x += s.cellW) dl->AddLine(at((float)x, 0), at((float)x, (float)h), line);
        for (int y = y0 + s.cellH; y < y1; y += s.cellH) dl->AddLine(at(0, (float)y), at((float)w, (float)y), line);
    }
}

// The "Import as" question, on the third frame after a picture arrived.
void askImportAs(Editor& e) {
    ImportState& s = e.importState;
    // The guess is used up at once; otherwise it would overwrite the user's own choice on each
    // following frame.
    if (s.modeGuess >= 0) {
        s.mode = s.modeGuess;
        s.modeGuess = -1;
    }
    // The countdown pauses while focusCountdown is running, so the question doesn't open before
    // that has finished.
    if (s.askCountdown >= 1 && e.focusCountdown == 0) {
        --s.askCountdown;
        if (s.askCountdown == 0 && importHasPicture(*s.source)) ImGui::OpenPopup("Import as###impAskAs");
    }
    if (!ImGui::BeginPopupModal("Import as###impAskAs", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    ImGui::Text("%s  (%d\xc3\x97%d)", s.name.c_str(), s.working->width, s.working->height);
    ImGui::TextDisabled("What is this image for?");
    const ImVec2 size(ImGui::GetFontSize() * 13, ImGui::GetFrameHeight() * 2.2f);
    const char* labels[2] = {ICON_SPRITE "  Sprite\n(pixels, frames, tiles)", ICON_MAP "  Nametable\n(convert to a screen)"};
    for (int m = 0; m < 2; ++m) {
        if (m) ImGui::SameLine();
        // Remembered before the button, which may change the mode: the style pushed for the
        // highlighted button must be popped under the same condition, or ImGui's style stack gets
        // out of balance.
        const bool guess = s.mode == m;
        if (guess) {
            const ImVec4 a = ImGui::ColorConvertU32ToFloat4(ui::kAccent);
            ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(a.x, a.y, a.z, 0.6f));
        }
        if (m == 1 && ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
        if (ImGui::Button(labels[m], size)) {
            s.mode = m;
            ImGui::CloseCurrentPopup();
        }
        logItem(e, m ? "askNametable" : "askSprite");
        if (guess) ImGui::PopStyleColor();
    }
    s.dontAsk = !e.importAskAs;
    if (ImGui::Checkbox("Don't ask again (use the size guess)", &s.dontAsk)) e.importAskAs = !s.dontAsk;
    ImGui::TextDisabled("Highlighted: the guess from the size. You can switch any time at the top of the window.");
    // Both keys close the question without touching the mode, so the highlighted guess is what
    // stays.
    if (ImGui::IsKeyPressed(ImGuiKey_Enter) || ImGui::IsKeyPressed(ImGuiKey_Escape)) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

// The source, art size, crop and transform sections of the left panel.
void sourceSections(Editor& e) {
    ImportState& s = e.importState;
    const float f = ImGui::GetFrameHeight();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Import as");
    ImGui::SameLine();
    const float bw = (ImGui::GetContentRegionAvail().x - ImGui::GetStyle().ItemSpacing.x) / 2;
    const char* labels[2] = {ICON_SPRITE "  Sprite", ICON_MAP "  Nametable"};
    const char* tips[2] = {"Reduce to 4 colors: copy / paste, new sprite (sprite-sheet frames), place as tiles.",
                           "Convert to a screen: palettes, tiles and attributes."};
    for (int m = 0; m < 2; ++m) {
        if (m) ImGui::SameLine();
        // Held in a variable because the click below can change the mode between pushing the three
        // colours and popping them.
        const bool cur = s.mode == m;
        if (cur) {
            const ImVec4 a = ImGui::ColorConvertU32ToFloat4(ui::kAccent);
            ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(a.x, a.y, a.z, 0.85f));
            ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(1.0f, 0.62f, 0.32f, 0.95f));
            ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.08f, 0.08f, 0.10f, 1.0f));
        }
        if (ImGui::Button(labels[m], ImVec2(bw, 0))) s.mode = m;
        logItem(e, m ? "modeNametable" : "modeSprite");
        if (cur) ImGui::PopStyleColor(3);
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tips[m]);
    }
    ImGui::Separator();
    if (s.ase) e.drawImportAseprite();

    ImGui::SeparatorText("Pixel size");
    bool unscale = false;
    unscale |= ImGui::SliderInt(ui::labelFirst("Art pixel", 4 * f).c_str(), &s.artPixel, 1, 32, "%d px");
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("How many image pixels make one art pixel (for pixel art that was scaled up).");
    ImGui::SameLine();
    if (ImGui::Button("Detect")) {
        // Only asks the job to detect the grid; the slider shows the found size once
        // importTakePicture has taken the result.
        s.pictureDetect = true;
        unscale = true;
    }
    int offset[2] = {s.artOffsetX, s.artOffsetY};
    if (ImGui::SliderInt2(ui::labelFirst("Offset", 4 * f).c_str(), offset, -12, std::max(12, s.artPixel - 1), "%d")) {
        s.artOffsetX = offset[0];
        s.artOffsetY = offset[1];
        unscale = true;
    }
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("Slides the picture by image pixels (negative: right / down) to line the art up with the 8x8 "
                          "tiles.\nCtrl+click to type a value.");
    // Called once after all controls of the section, however many of them changed. It limits the
    // values again, as Ctrl+click lets a slider take numbers outside its range.
    if (unscale) e.importUnscale();
    // The same line in both modes: a screen takes the working picture's top-left 256x240, cut and
    // not scaled, and the Screen sections' warning says so when the picture is larger.
    ui::textDisabledWrapped("Working size: %d\xc3\x97%d (%d\xc3\x97%d tiles)", s.working->width, s.working->height,
                            (s.working->width + 7) / 8, (s.working->height + 7) / 8);
    logItem(e, "workingSize");

    ImGui::SeparatorText("Crop and transform");
    bool edits = false;
    if (e.iconButton(ICON_SEL_RECT,
                     "Crop: drag a box in the preview (handles resize it, Shift keeps it square).\nClick again when done.",
                     s.editMode == 1, true)) {
        // Back to fit: the crop view shows the whole art and the other views the working picture,
        // so a zoom and pan set for one would be off in the other.
        s.zoom = 0;
        s.editMode = s.editMode == 1 ? 0 : 1;
        // The first crop starts as the whole art, so the handles have a box to hold on to and the
        // picture doesn't change yet.
        if (s.editMode == 1 && !s.cropOn) {
            s.cropX = s.cropY = 0;
            s.cropW = s.art->width;
            s.cropH = s.art->height;
            s.cropOn = true;
            edits = true;
        }
    }
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Crop");
    ImGui::SameLine();
    if (s.cropOn) {
        int crop[4] = {s.cropX, s.cropY, s.cropW, s.cropH};
        ImGui::SetNextItemWidth(7 * f);
        if (ImGui::InputInt4("##crop", crop)) {
            // The position is taken as typed; importMakePicture moves the box into the art and
            // importTakePicture writes the corrected numbers back.
            s.cropX = crop[0];
            s.cropY = crop[1];
            s.cropW = std::max(1, crop[2]);
            s.cropH = std::max(1, crop[3]);
            edits = true;
        }
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("X, Y, width, height in art pixels");
        ImGui::SameLine();
        if (ImGui::SmallButton("Reset##crop")) {
            s.cropOn = false;
            if (s.editMode == 1) s.editMode = 0;
            edits = true;
        }
    } else {
        ImGui::TextDisabled("whole picture");
    }
    if (e.iconButton(ICON_ROTATE,
                     "Transform: drag the handles in the preview to scale (corners keep the shape,\nShift frees them), "
                     "the knob to rotate (Shift: 15\xc2\xb0 steps), inside to move. Click again when done.",
                     s.editMode == 2, true)) {
        s.zoom = 0;
        s.editMode = s.editMode == 2 ? 0 : 2;
    }
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Transform");
    ImGui::SameLine();
    if (ImGui::SmallButton("Reset##xf")) {
        s.xform = nes::ImageXform();
        edits = true;
    }
    float pct[2] = {s.xform.scaleX * 100, s.xform.scaleY * 100};
    ImGui::SetNextItemWidth(4.4f * f);
    if (ImGui::InputFloat2("##scale", pct, "%.1f")) {
        const float nx = importScaleFromPercent(pct[0]), ny = importScaleFromPercent(pct[1]);
        const float ox = s.xform.scaleX, oy = s.xform.scaleY;
        // With the shape kept, the axis that wasn't typed follows by the same ratio. At 100% by
        // 50%, typing 200 for the width gives 0.5 * 2 / 1, so the height becomes 100%. If the
        // limit of 0.01 to 32 is hit, the proportions change.
        if (s.keepShape && nx != ox) {
            s.xform.scaleX = nx;
            s.xform.scaleY = std::clamp(oy * nx / ox, 0.01f, 32.0f);
        } else if (s.keepShape && ny != oy) {
            s.xform.scaleY = ny;
            s.xform.scaleX = std::clamp(ox * ny / oy, 0.01f, 32.0f);
        } else {
            s.xform.scaleX = nx;
            s.xform.scaleY = ny;
        }
        edits = true;
    }
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Width and height in percent");
    ImGui::SameLine();
    if (e.iconButton(s.keepShape ? ICON_LOCK : ICON_UNLOCK, "Keep the shape: width and height change together", false, true))
        s.keepShape = !s.keepShape;
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Scale %");
    edits |= ImGui::SliderFloat(ui::labelFirst("Angle", 4.4f * f + f + 2).c_str(), &s.xform.angle, -180, 180,
                                "%.1f\xc2\xb0");
    if (e.iconButton(ICON_ROTATE, "Rotate 90\xc2\xb0 clockwise", false, true)) {
        // Goes through importTurn so the angle stays within the slider's range: 135 turned by 90
        // becomes -135.
        s.xform.angle = importTurn(s.xform.angle, 90);
        edits = true;
    }
    ImGui::SameLine();
    if (ImGui::Button("-90\xc2\xb0")) {
        s.xform.angle = importTurn(s.xform.angle, -90);
        edits = true;
    }
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Rotate 90\xc2\xb0 counter-clockwise");
    ImGui::SameLine();
    if (e.iconButton(ICON_FLIP_H, "Flip horizontal", s.xform.flipH, true)) {
        s.xform.flipH = !s.xform.flipH;
        edits = true;
    }
    ImGui::SameLine();
    if (e.iconButton(ICON_FLIP_V, "Flip vertical", s.xform.flipV, true)) {
        s.xform.flipV = !s.xform.flipV;
        edits = true;
    }
    int move[2] = {s.xform.offsetX, s.xform.offsetY};
    if (ImGui::InputInt2(ui::labelFirst("Move", 4.4f * f + f + 2).c_str(), move)) {
        // The same limits as moving the picture by hand in xformEdit.
        s.xform.offsetX = std::clamp(move[0], -256, 256);
        s.xform.offsetY = std::clamp(move[1], -256, 256);
        edits = true;
    }
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("Slides the picture inside its box (in pixels) to line it up with the 8x8 tiles.\nPositive adds "
                          "room on the left / top, negative trims.");
    // The radio buttons need an int while the transform stores a byte, so the value goes through a
    // local and is written back below, before importEdits can copy the transform into a job.
    int smooth = s.xform.smooth ? 1 : 0;
    if (ImGui::RadioButton("Crisp", &smooth, 0)) edits = true;
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Nearest pixel: keeps pixel art sharp");
    ImGui::SameLine();
    if (ImGui::RadioButton("Smooth", &smooth, 1)) edits = true;
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Averages pixels: better for photos and shrinking");
    s.xform.smooth = (uint8_t)smooth;
    // Offered for screens only, as the target is 256x240. These buttons start the job themselves
    // and don't set edits.
    if (s.mode == 1) {
        if (ImGui::Button("1:1")) e.importFitTransform(0);
        ImGui::SameLine();
        if (ImGui::Button("Fit 256\xc3\x97" "240")) e.importFitTransform(1);
        if (ImGui::IsItemHovered())
            ImGui::SetTooltip("Scale it to fit inside the screen (small pictures grow by whole steps to stay crisp)");
        ImGui::SameLine();
        if (ImGui::Button("Stretch")) e.importFitTransform(2);
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("Scale it to fill the whole screen");
    }
    // One request for the whole section: importEdits also drops the selection, so it must run only
    // when something changed.
    if (edits) e.importEdits();
}

}  // namespace

// ---- [Window]

void Editor::drawImport() {
    // Cleared before any early return, so a closed or hidden window never keeps the focus from an
    // earlier frame.
    importFocused = false;
    // The jobs' results are collected whether the window shows or not.
    importReadUpdate(false);
    // Follows the way of the data: a read taken above may have started a picture job. Reducing is
    // only collected here; new reductions are started from the Pixels sections.
    importPictureUpdate(false);
    importPixelsTake(false);
    importPaletteUpdate(false);
    importAseSpriteUpdate(false);
    ImportState& s = importState;
    if (!s.open) {
        // Closed, however it was: a status line still saying what came in would claim it went
        // into the project.
        if (s.shownOpen && !s.loadStatusText.empty() && statusText == s.loadStatusText)
            setStatus("Closed Import Image: nothing from " + s.name + " was imported.");
        // Remembers that the closing was dealt with, so the status line is checked on the first
        // closed frame only.
        s.shownOpen = false;
        return;
    }
    s.shownOpen = true;
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowSize(ImVec2(980, 680), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + vp->WorkSize.x / 2, vp->WorkPos.y + vp->WorkSize.y / 2),
                            ImGuiCond_FirstUseEver, ImVec2(0.5f, 0.5f));
    if (s.focusNext) {
        ImGui::SetNextWindowFocus();
        s.focusNext = false;
    }
    if (!dock.beginFloating(ICON_IMPORT "  Import Image###Import", &s.open)) {
        // ImGui wants End for each begun window, even when its contents are not drawn, so each
        // early return from here on calls it.
        ImGui::End();
        return;
    }
    importFocused = ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows);
    askImportAs(*this);

    if (ImGui::Button(ICON_OPEN "  Open...")) actionImportImage();
    ImGui::SameLine();
    if (ImGui::Button(ICON_PASTE "  Paste image")) importFromClipboard();
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Image from the clipboard (Ctrl+V in this window)");
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    if (s.reading.valid()) {
        ImGui::TextDisabled("Reading %s...", s.readingName.c_str());
        // While a file is being read, an earlier picture stays usable; only a window without one
        // stops here.
        if (!importHasPicture(*s.source)) {
            ImGui::End();
            return;
        }
    }
    if (!importHasPicture(*s.source)) {
        ImGui::TextDisabled("No image yet.");
        ImGui::TextWrapped(
            "Open a PNG, BMP, GIF, JPEG, TGA or Aseprite file, drag one onto Pixaroon%s.\n\nPixels: reduce it to one "
            "4-color palette, then copy and paste a part into the Tile Editor or a sprite, make a sprite (or a whole "
            "animation from a sheet), or place it as tiles.\nScreen: turn it into a nametable with palettes, attributes "
            "and tiles.",
            ", or paste one (Ctrl+V here)");
        ImGui::End();
        return;
    }
    if (!s.reading.valid())
        ImGui::TextDisabled("%s  \xc2\xb7  %d\xc3\x97%d", s.name.c_str(), s.source->width, s.source->height);
    // A new picture's first working picture is still being made: the window goes on drawing.
    if (!importHasPicture(*s.working) && s.picturing.valid()) {
        ImGui::TextDisabled("Preparing %s...", s.name.c_str());
        ImGui::End();
        return;
    }

    // At most 360 wide, and less in a narrow window so that the preview keeps more than half of
    // it.
    const float leftW = std::min(360.0f, ImGui::GetContentRegionAvail().x * 0.45f);
    ImGui::BeginChild("##impLeft", ImVec2(leftW, 0), ImGuiChildFlags_None);
    sourceSections(*this);
    if (s.mode == 0)
        pixelSections(*this);
    else
        importScreenSections(*this);
    ImGui::EndChild();
    ImGui::SameLine();

    ImGui::BeginGroup();
    if (iconButton(ICON_IMAGE, "Show the original picture", s.showOriginal, true)) s.showOriginal = !s.showOriginal;
    ImGui::SameLine();
    if (iconButton(ICON_GRID, "8\xc3\x97" "8 grid", s.grid8, true)) s.grid8 = !s.grid8;
    ImGui::SameLine();
    if (iconButton(ICON_FIT, "Fit (or double-click with the middle mouse button)\nMouse wheel zooms, middle-drag pans",
                   s.zoom <= 0, true))
        s.zoom = 0;
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    ImGui::TextDisabled("%s", s.showOriginal ? "original" : s.mode == 1 ? "as it will look on the NES" : "reduced to 4 colors");

    // The texture: art while cropping, else what the mode shows. Its pixels are shared with the
    // picture or the job that made them; only the screen's 256 x 240 are made here. Until a new
    // content is ready the last one stays.
    std::string key;
    int tw = 0, th = 0;
    std::shared_ptr<const std::vector<uint32_t>> content;
    // Cropping shows the uncropped art, since the box is drawn on it and could not be enlarged
    // over a picture already cut.
    const bool cropView = s.editMode == 1 && importHasPicture(*s.art);
    const char* view = cropView ? "crop" : s.mode == 1 ? "screen" : s.showOriginal ? "original" : "reduced";
    if (cropView) {
        key = "crop|" + std::to_string(s.artGen);
        tw = s.art->width;
        th = s.art->height;
        // Points at the pixels but shares ownership of the whole image, so the data stays alive
        // while it is uploaded even if the state moves on to other art.
        content = std::shared_ptr<const std::vector<uint32_t>>(s.art, &s.art->pixels);
    } else if (s.mode == 0 && s.showOriginal) {
        key = "original|" + std::to_string(s.workingGen);
        tw = s.working->width;
        th = s.working->height;
        content = std::shared_ptr<const std::vector<uint32_t>>(s.working, &s.working->pixels);
    } else if (s.mode == 0) {
        key = "reduced|" + s.pixWantedPreview;
        tw = s.working->width;
        th = s.working->height;
        // Until the wanted preview exists, content stays empty and the block below is skipped,
        // which leaves the last texture in place.
        if (s.pixPreviewKey == s.pixWantedPreview) content = s.pixPreview;
    } else {
        key = importScreenTexKey(*this);
        tw = importHasPicture(s.screenSrc) ? 256 : 0;
        th = importHasPicture(s.screenSrc) ? 240 : 0;
        // The screen's pixels are computed here on the spot, so this is done only when the key has
        // changed.
        if (key != s.texKey && tw > 0) {
            auto px = std::make_shared<std::vector<uint32_t>>();
            if (importScreenTexture(*this, tw, th, *px)) content = std::move(px);
        }
    }
    // The size is compared with the content because the upload reads tw * th pixels from it. The
    // key is stored only when a content is accepted, so one that isn't ready is tried again on the
    // next frame.
    if (key != s.texKey && tw > 0 && th > 0 && content && content->size() == (size_t)tw * th) {
        s.texKey = key;
        s.texPixels = std::move(content);
        s.texWidth = tw;
        s.texHeight = th;
        s.texSerial = s.pictureSerial;
        s.texView = view;
        // Only sets the new size up; the rows follow in portions through importUploadRows, one
        // call a frame, so a large picture doesn't hold up a single frame.
        importTexture.begin(tw, th, kImportUploadPixels);
    }
    importUploadRows();

    // The preview area.
    ImVec2 area = ImGui::GetContentRegionAvail();
    // InvisibleButton must not get a size of zero, and a very small window could leave no room.
    area.x = std::max(area.x, 64.0f);
    area.y = std::max(area.y, 64.0f);
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    ImGui::InvisibleButton("##imppv", area, ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonMiddle);
    logItem(*this, "preview");
    const bool hovered = ImGui::IsItemHovered(), held = ImGui::IsItemActive();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->PushClipRect(pos, ImVec2(pos.x + area.x, pos.y + area.y), true);
    dl->AddRectFilled(pos, ImVec2(pos.x + area.x, pos.y + area.y), ui::kCanvasBg);
    // The texture is drawn for its own picture and view only; while a new content of another size
    // is on its way the last one is stretched over the new size. Slices of a texture made anew
    // show once their rows came; a content of the last one's size shows the last one's rows until
    // its own replace them.
    const bool haveTex = tw > 0 && th > 0 && s.texSerial == s.pictureSerial && s.texView == view &&
                         importTexture.width == s.texWidth && importTexture.height == s.texHeight &&
                         !importTexture.slices.empty() && importTexture.slices[0].id != 0;
    if (tw > 0 && th > 0) {
        float fit = std::min(area.y / th, area.x / tw);
        // From 1 up the fit uses whole steps, so each pixel gets the same size on screen: 2.7
        // becomes 2. Below 1 the exact value is kept, or the picture would vanish.
        if (fit >= 1) fit = std::floor(fit);
        float scale = s.zoom > 0 ? s.zoom : fit;
        const float panX = s.zoom > 0 ? s.panX : 0, panY = s.zoom > 0 ? s.panY : 0;
        // Rounded down to a whole screen position, so the pixel edges and the grid stay sharp.
        ImVec2 origin(std::floor(pos.x + (area.x - tw * scale) / 2 + panX),
                      std::floor(pos.y + (area.y - th * scale) / 2 + panY));
        ImGuiIO& io = ImGui::GetIO();
        if (hovered && io.MouseWheel != 0) {
            float next = scale;
            if (io.MouseWheel > 0) {
                // The 0.01 margin keeps the present step from being chosen again through rounding.
                for (float z : kZoomSteps)
                    if (z > scale + 0.01f) {
                        next = z;
                        break;
                    }
            } else {
                for (float z : kZoomSteps)
                    if (z < scale - 0.01f) next = z;
            }
            if (next != scale) {
                // Keep the picture point under the mouse in place.
                const float px = (io.MousePos.x - origin.x) / scale, py = (io.MousePos.y - origin.y) / scale;
                // Finds where the origin must go so that the point stays put, then takes the
                // centred position off to get the pan. Going from scale 2 to 3 with the origin at
                // 100 and the mouse at 140, the point is 20, and 140 - 20 * 3 puts the new origin
                // at 80.
                const float ox = io.MousePos.x - px * next, oy = io.MousePos.y - py * next;
                s.panX = ox - (pos.x + (area.x - tw * next) / 2);
                s.panY = oy - (pos.y + (area.y - th * next) / 2);
                s.zoom = next;
            }
        }
        if (hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Middle)) s.zoom = 0;
        if (held && ImGui::IsMouseDragging(ImGuiMouseButton_Middle, 0.0f)) {
            // Panning out of the fit view first fixes the zoom at the fitted scale, because pan is
            // ignored while zoom is 0.
            if (s.zoom <= 0) {
                s.zoom = scale;
                s.panX = s.panY = 0;
            }
            s.panX += io.MouseDelta.x;
            s.panY += io.MouseDelta.y;
        }
        // Worked out again because the wheel or a drag may have changed zoom and pan since;
        // otherwise the picture and the handles would be a frame behind.
        if (s.zoom > 0) {
            scale = s.zoom;
            origin = ImVec2(std::floor(pos.x + (area.x - tw * scale) / 2 + s.panX),
                            std::floor(pos.y + (area.y - th * scale) / 2 + s.panY));
        }
        // Checkerboard under the picture, then the picture and its grid.
        const ImVec2 end(origin.x + tw * scale, origin.y + th * scale);
        // The part of the picture inside the preview area. The checkerboard is drawn for that part
        // alone, so a strong zoom doesn't add squares far outside the view.
        const ImVec2 c0(std::max(origin.x, pos.x), std::max(origin.y, pos.y));
        const ImVec2 c1(std::min(end.x, pos.x + area.x), std::min(end.y, pos.y + area.y));
        if (c1.x > c0.x && c1.y > c0.y) {
            dl->AddRectFilled(c0, c1, 0xFF423C3A);
            // The squares are 8 screen pixels whatever the zoom. Each second row starts 8 further
            // right, which makes the pattern.
            for (float y = c0.y; y < c1.y; y += 8)
                for (float x = c0.x + (((int)((y - c0.y) / 8)) % 2) * 8; x < c1.x; x += 16)
                    dl->AddRectFilled(ImVec2(x, y), ImVec2(std::min(x + 8, c1.x), std::min(y + 8, c1.y)), 0xFF332E2C);
        }
        for (int i = 0; haveTex && i < (int)importTexture.slices.size(); ++i) {
            const unsigned int id = importTexture.slices[(size_t)i].id;
            // A slice's place comes from its share of the texture's height, not from pixels, so an
            // older texture of another size is stretched over the present one. In a texture 960
            // high, a slice that starts at 480 begins halfway down.
            const float top = origin.y + (end.y - origin.y) * importTexture.sliceTop(i) / importTexture.height;
            const float bottom = origin.y + (end.y - origin.y) * importTexture.sliceEnd(i) / importTexture.height;
            if (id != 0 && bottom > c0.y && top < c1.y)
                addPixelImage(dl, id, ImVec2(origin.x, top), ImVec2(end.x, bottom), scale < 1, IM_COL32_WHITE,
                              ImVec2(0, 0), ImVec2(1, 1));
        }
        // The grid is left out when its cells would be under 6 screen pixels and cover the
        // picture. Each second line is stronger, marking blocks of 16.
        if (s.grid8 && 8 * scale >= 6) {
            for (int x = 8; x < tw; x += 8)
                dl->AddLine(ImVec2(origin.x + x * scale, origin.y), ImVec2(origin.x + x * scale, end.y),
                            x % 16 == 0 ? 0x38FFFFFFu : 0x1CFFFFFFu);
            for (int y = 8; y < th; y += 8)
                dl->AddLine(ImVec2(origin.x, origin.y + y * scale), ImVec2(end.x, origin.y + y * scale),
                            y % 16 == 0 ? 0x38FFFFFFu : 0x1CFFFFFFu);
        }
        if (s.editMode != 0) {
            ImVec2 o = origin;
            // On a screen the picture sits at a tile position, so the transform handles move along
            // by 8 pixels a tile. Cropping isn't moved, because it shows the art alone.
            if (s.mode == 1 && s.editMode == 2) {
                o.x += s.ntX * 8 * scale;
                o.y += s.ntY * 8 * scale;
            }
            // While crop or transform is on, it gets the mouse alone; the selection or the
            // screen's own tools are not run, so one drag can't do two things.
            importEditPreview(dl, o, scale, hovered, held);
        } else if (s.mode == 0) {
            pixelPreview(*this, dl, origin, scale, hovered);
        } else {
            importScreenPreview(*this, dl, origin, scale, hovered);
        }
        if (s.zoom > 0) {
            char z[32];
            std::snprintf(z, sizeof z, "%gx", s.zoom);
            dl->AddText(ImVec2(pos.x + 6, pos.y + area.y - ImGui::GetTextLineHeight() - 4), 0xC8D2C8C8, z);
        }
    }
    if (!haveTex) dl->AddText(ImVec2(pos.x + 10, pos.y + 10), 0xFFB9AFAA, s.mode == 1 ? "Converting..." : "Reducing...");
    dl->PopClipRect();
    ImGui::EndGroup();
    importOverwriteQuestion(*this);
    ImGui::End();
}

void Editor::importUploadRows() {
    ImportState& s = importState;
    // The sizes must agree before uploading: the texture takes its rows from texPixels by its own
    // dimensions.
    if (s.texPixels && importTexture.width == s.texWidth && importTexture.height == s.texHeight)
        importTexture.uploadNext(s.texPixels->data());
}

bool Editor::importWantsFrames() const {
    const ImportState& s = importState;
    // A worker that ends wakes the loop itself (wake::post), so a running job needs no frames.
    if (!s.open) return false;
    // The question's countdown runs a step a frame; a preview still receiving rows goes on.
    return s.askCountdown > 0 || (s.texPixels && !importTexture.complete());
}

bool Editor::importQuestionSettled() const {
    // Asked without an ImGui context, it answers false instead of reading a context that isn't
    // there.
    if (!ImGui::GetCurrentContext()) return false;
    const ImGuiWindow* modal = ImGui::GetTopMostPopupModal();
    // The question is the topmost modal, sized and no longer fading in: it needs no more frames
    // until input comes.
    return modal && std::strstr(modal->Name, "###impAskAs") != nullptr && !modal->Appearing &&
           modal->HiddenFramesCannotSkipItems == 0 && modal->HiddenFramesCanSkipItems == 0 &&
           ImGui::GetCurrentContext()->DimBgRatio >= 1.0f;
}

// ---- [Handles]

namespace {

void handleSquare(ImDrawList* dl, ImVec2 c, bool hot) {
    // The size is in screen pixels, so the handles look the same at any zoom.
    dl->AddRectFilled(ImVec2(c.x - 4, c.y - 4), ImVec2(c.x + 4, c.y + 4), hot ? ui::kAccent : IM_COL32_WHITE);
    dl->AddRect(ImVec2(c.x - 4, c.y - 4), ImVec2(c.x + 4, c.y + 4), IM_COL32(0, 0, 0, 255));
}

// A square reach of t on each side, in the same units as the points; callers pass 5 screen pixels
// divided by the scale.
bool near(float x, float y, float px, float py, float t) { return std::fabs(x - px) <= t && std::fabs(y - py) <= t; }

// Even-odd crossing test of a point against a closed polygon.
bool insidePolygon(const float* xs, const float* ys, int n, float x, float y) {
    // An edge counts only if its ends lie on different sides of the point's height, which also
    // rules out a division by zero for level edges. An odd number of crossings means inside. The
    // transform box needs this because it may be rotated.
    bool in = false;
    for (int i = 0, j = n - 1; i < n; j = i++)
        if ((ys[i] > y) != (ys[j] > y) && x < (xs[j] - xs[i]) * (y - ys[i]) / (ys[j] - ys[i]) + xs[i]) in = !in;
    return in;
}

// Finds the crop handle under the mouse, applies a running drag and draws the box. All positions
// are in art pixels; scale and origin are used just to convert from and to the screen.
void cropEdit(Editor& e, ImDrawList* dl, ImVec2 origin, float scale, bool hovered, bool held) {
    ImportState& s = e.importState;
    const int W = s.art->width, H = s.art->height;
    if (W <= 0 || H <= 0) return;
    const ImGuiIO& io = ImGui::GetIO();
    const float mx = (io.MousePos.x - origin.x) / scale, my = (io.MousePos.y - origin.y) / scale;
    const float t = 5.0f / scale;
    const float L = (float)s.cropX, T = (float)s.cropY, R = (float)(s.cropX + s.cropW), B = (float)(s.cropY + s.cropH);
    // Handles 0 to 3 are the corners, clockwise from the top left, and 4 to 7 the middles of the
    // top, right, bottom and left edges. The cursors, the edge tests and the drawing below rely on
    // this order.
    const float hx[8] = {L, R, R, L, (L + R) / 2, R, (L + R) / 2, L};
    const float hy[8] = {T, T, B, B, T, (T + B) / 2, B, (T + B) / 2};
    // 9 stands for no handle, which in a drag means drawing a new box, and 8 for the inside, which
    // moves it. Corners are tested first and so win where handles of a small box overlap.
    int hit = 9;
    for (int i = 0; i < 8 && hit == 9; ++i)
        if (near(mx, my, hx[i], hy[i], t)) hit = i;
    if (hit == 9 && s.cropOn && mx >= L && mx <= R && my >= T && my <= B) hit = 8;
    // During a drag the handle taken at the start counts, even if the mouse passes over another
    // one.
    const int shown = s.dragHandle >= 0 ? s.dragHandle : hit;
    static const ImGuiMouseCursor cursors[9] = {ImGuiMouseCursor_ResizeNWSE, ImGuiMouseCursor_ResizeNESW,
                                                ImGuiMouseCursor_ResizeNWSE, ImGuiMouseCursor_ResizeNESW,
                                                ImGuiMouseCursor_ResizeNS,   ImGuiMouseCursor_ResizeEW,
                                                ImGuiMouseCursor_ResizeNS,   ImGuiMouseCursor_ResizeEW,
                                                ImGuiMouseCursor_ResizeAll};
    if ((hovered || held) && shown < 9) ImGui::SetMouseCursor(cursors[shown]);
    if (hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
        s.dragHandle = hit;
        s.dragStartX = mx;
        s.dragStartY = my;
        // The reference holds the four edges, not position and size. Each frame works from these
        // and the mouse, so rounding doesn't add up.
        s.dragRef[0] = s.cropX;
        s.dragRef[1] = s.cropY;
        s.dragRef[2] = s.cropX + s.cropW;
        s.dragRef[3] = s.cropY + s.cropH;
    }
    if (held && s.dragHandle >= 0 && ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
        const float cx = std::clamp(mx, 0.0f, (float)W), cy = std::clamp(my, 0.0f, (float)H);
        const int px = (int)std::lround(cx), py = (int)std::lround(cy);
        const int dx = (int)std::lround(cx - s.dragStartX), dy = (int)std::lround(cy - s.dragStartY);
        int l = s.dragRef[0], tp = s.dragRef[1], r = s.dragRef[2], b = s.dragRef[3];
        const int hnd = s.dragHandle;
        if (hnd == 8) {
            const int bw = r - l, bh = b - tp;
            // The limits leave room for the box, so it stops at the art's edge with its size
            // unchanged.
            l = std::clamp(l + dx, 0, W - bw);
            tp = std::clamp(tp + dy, 0, H - bh);
            r = l + bw;
            b = tp + bh;
        } else if (hnd == 9) {
            l = (int)std::lround(s.dragStartX);
            tp = (int)std::lround(s.dragStartY);
            r = px;
            b = py;
        } else {
            // A corner belongs to two of these groups and an edge middle to one: handle 0 moves
            // left and top, handle 5 only the right edge.
            if (hnd == 0 || hnd == 3 || hnd == 7) l = px;
            if (hnd == 1 || hnd == 2 || hnd == 5) r = px;
            if (hnd == 0 || hnd == 1 || hnd == 4) tp = py;
            if (hnd == 2 || hnd == 3 || hnd == 6) b = py;
        }
        if (io.KeyShift && (hnd <= 3 || hnd == 9)) {
            // Square with the larger side, growing away from the fixed corner.
            const int side = std::max(std::abs(r - l), std::abs(b - tp));
            const bool moveLeft = hnd == 0 || hnd == 3, moveTop = hnd == 0 || hnd == 1;
            if (moveLeft) l = r + (l <= r ? -side : side); else r = l + (r >= l ? side : -side);
            if (moveTop) tp = b + (tp <= b ? -side : side); else b = tp + (b >= tp ? side : -side);
        }
        // An edge pulled past its opposite one turns the box over; swapping keeps width and height
        // positive.
        if (l > r) std::swap(l, r);
        if (tp > b) std::swap(tp, b);
        // The near edge is limited first, and the far one then to at least one pixel beyond it, so
        // the box never becomes empty.
        l = std::clamp(l, 0, W - 1);
        r = std::clamp(r, l + 1, W);
        tp = std::clamp(tp, 0, H - 1);
        b = std::clamp(b, tp + 1, H);
        // Only a real change goes on, because importEdits starts a picture job; holding the mouse
        // still costs nothing.
        if (l != s.cropX || tp != s.cropY || r - l != s.cropW || b - tp != s.cropH || !s.cropOn) {
            s.cropOn = true;
            s.cropX = l;
            s.cropY = tp;
            s.cropW = r - l;
            s.cropH = b - tp;
            e.importEdits();
        }
    }
    if (!ImGui::IsMouseDown(ImGuiMouseButton_Left)) s.dragHandle = -1;
    if (!s.cropOn) return;
    auto at = [&](float x, float y) { return ImVec2(origin.x + x * scale, origin.y + y * scale); };
    // Read again from the state, since the drag above may have changed it; the box drawn is the
    // one of this frame.
    const float l = (float)s.cropX, tp = (float)s.cropY, r = (float)(s.cropX + s.cropW), b = (float)(s.cropY + s.cropH);
    veilAround(dl, origin, scale, (float)W, (float)H, l, tp, r, b, 0x8C);
    const float qx[8] = {l, r, r, l, (l + r) / 2, r, (l + r) / 2, l};
    const float qy[8] = {tp, tp, b, b, tp, (tp + b) / 2, b, (tp + b) / 2};
    for (int i = 0; i < 8; ++i) handleSquare(dl, at(qx[i], qy[i]), shown == i);
    char text[64];
    std::snprintf(text, sizeof text, "%d\xc3\x97%d at %d,%d", s.cropW, s.cropH, s.cropX, s.cropY);
    const ImVec2 p = at(l, b);
    dl->AddText(ImVec2(p.x + 1, p.y + 5), IM_COL32(0, 0, 0, 255), text);
    dl->AddText(ImVec2(p.x, p.y + 4), ui::kAccent, text);
}

// Shows the transformed outline with its handles and turns a drag into scale, angle or offset.
// Positions are in pixels of the working picture, and scale and rotation are measured from the
// outline's centre.
void xformEdit(Editor& e, ImDrawList* dl, ImVec2 origin, float scale, bool hovered, bool held) {
    ImportState& s = e.importState;
    const int w = s.cropOn ? s.cropW : s.art->width, h = s.cropOn ? s.cropH : s.art->height;
    if (w <= 0 || h <= 0) return;
    const ImGuiIO& io = ImGui::GetIO();
    float xs[4], ys[4];
    nes::xformCorners(w, h, s.xform, xs, ys);
    // Opposite corners average to the centre, whatever the rotation.
    const float cx = (xs[0] + xs[2]) / 2, cy = (ys[0] + ys[2]) / 2;
    const float tx = (xs[0] + xs[1]) / 2, ty = (ys[0] + ys[1]) / 2;
    float dx = tx - cx, dy = ty - cy;
    // The floor guards the divisions below when the picture is scaled to almost no height.
    const float len = std::max(0.001f, std::sqrt(dx * dx + dy * dy));
    // The knob sits beyond the middle of the top edge, away from the centre. Its 22 are divided by
    // scale so that the distance is the same on screen at any zoom.
    const float kx = tx + dx / len * 22 / scale, ky = ty + dy / len * 22 / scale;
    const float mx = (io.MousePos.x - origin.x) / scale, my = (io.MousePos.y - origin.y) / scale;
    const float t = 5.0f / scale;
    // Handles 0-3 corners, 4-7 edge middles (top, right, bottom, left).
    float hx[8], hy[8];
    for (int i = 0; i < 4; ++i) {
        hx[i] = xs[i];
        hy[i] = ys[i];
        hx[4 + i] = (xs[i] + xs[(i + 1) % 4]) / 2;
        hy[4 + i] = (ys[i] + ys[(i + 1) % 4]) / 2;
    }
    int hit = -1;
    if (near(mx, my, kx, ky, t)) hit = 8;
    // Tested from 7 down, so the edge middles come before the corners and win when a small picture
    // brings them together. The knob comes before both.
    const int order[8] = {7, 6, 5, 4, 3, 2, 1, 0};
    for (int k = 0; k < 8 && hit < 0; ++k)
        if (near(mx, my, hx[order[k]], hy[order[k]], t)) hit = order[k];
    if (hit < 0 && insidePolygon(xs, ys, 4, mx, my)) hit = 9;
    const int shown = s.dragHandle >= 0 ? s.dragHandle : hit;
    if ((hovered || held) && shown >= 0)
        ImGui::SetMouseCursor(shown == 8 ? ImGuiMouseCursor_Hand : ImGuiMouseCursor_ResizeAll);
    if (hovered && hit >= 0 && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
        s.dragHandle = hit;
        s.dragStartX = mx - cx;
        s.dragStartY = my - cy;
        s.dragXform = s.xform;
        // The reference fields are whole numbers, so the centre is kept in thousandths of a pixel:
        // 12.345 becomes 12345 and is divided again below.
        s.dragRef[0] = (int)std::lround(cx * 1000);
        s.dragRef[1] = (int)std::lround(cy * 1000);
        s.dragRef[2] = (int)std::lround(origin.x);
        s.dragRef[3] = (int)std::lround(origin.y);
        // Scaling changes the working picture's size, and a fitted view would rescale and recentre
        // under the mouse with each step. So the zoom is fixed at the present scale for the drag,
        // and the drag measures from the screen origin noted above.
        s.dragZoomWasFit = s.zoom <= 0;
        if (s.dragZoomWasFit) {
            s.panX = s.panY = 0;
            s.zoom = scale;
        }
    }
    if (s.dragHandle >= 0 && ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
        const float ox = (float)s.dragRef[2], oy = (float)s.dragRef[3];
        const float rmx = (io.MousePos.x - ox) / scale - s.dragRef[0] / 1000.0f;
        const float rmy = (io.MousePos.y - oy) / scale - s.dragRef[1] / 1000.0f;
        const float sx = s.dragStartX, sy = s.dragStartY;
        // Each frame starts from the transform at the beginning of the drag, so the result depends
        // on the mouse position alone and small errors don't add up.
        nes::ImageXform x = s.dragXform;
        const int hnd = s.dragHandle;
        if (hnd == 9) {
            x.offsetX = std::clamp(s.dragXform.offsetX + (int)std::lround(rmx - sx), -256, 256);
            x.offsetY = std::clamp(s.dragXform.offsetY + (int)std::lround(rmy - sy), -256, 256);
        } else if (hnd == 8) {
            // The turn is the difference between the mouse's direction from the centre now and at
            // the start, so taking the knob a little off its middle causes no jump.
            float a = s.dragXform.angle + (std::atan2(rmy, rmx) - std::atan2(sy, sx)) * 180.0f / 3.14159265f;
            // Snaps the whole angle, not the change: 52 degrees becomes 45. importTurn with a turn
            // of 0 then brings the sum back into its range.
            if (io.KeyShift) a = std::round(a / 15.0f) * 15.0f;
            x.angle = importTurn(a, 0);
        } else {
            const float rad = s.dragXform.angle * 3.14159265f / 180.0f;
            // Turns the mouse position back by the picture's angle, so lx and ly run along its own
            // width and height even when it is rotated.
            const float lx = rmx * std::cos(rad) + rmy * std::sin(rad), ly = -rmx * std::sin(rad) + rmy * std::cos(rad);
            // The handle is half a side away from the centre, hence the doubling: with w 64 and lx
            // 48 the scale is 96 / 64 = 1.5. The absolute value means that pulling across the
            // centre makes the picture grow again rather than mirror it.
            if (hnd == 5 || hnd == 7 || (hnd <= 3 && io.KeyShift)) x.scaleX = std::fabs(lx) * 2 / w;
            if (hnd == 4 || hnd == 6 || (hnd <= 3 && io.KeyShift)) x.scaleY = std::fabs(ly) * 2 / h;
            if (hnd <= 3 && !io.KeyShift) {
                // Corners scale both axes by how much further the mouse is from the centre than at
                // the start: from 20 to 30 pixels is 1.5 times. The floor avoids dividing by zero
                // if the drag began at the centre.
                const float k = std::sqrt(rmx * rmx + rmy * rmy) / std::max(0.001f, std::sqrt(sx * sx + sy * sy));
                x.scaleX = s.dragXform.scaleX * k;
                x.scaleY = s.dragXform.scaleY * k;
            }
            x.scaleX = std::clamp(x.scaleX, 0.01f, 32.0f);
            x.scaleY = std::clamp(x.scaleY, 0.01f, 32.0f);
        }
        if (std::memcmp(&x, &s.xform, sizeof x) != 0) {
            s.xform = x;
            e.importEdits();
        }
    } else if (s.dragHandle >= 0) {
        s.dragHandle = -1;
        // The view was fitted before the drag, so it goes back to fit now that the size is
        // settled.
        if (s.dragZoomWasFit) s.zoom = 0;
    }
    auto at = [&](float x, float y) { return ImVec2(origin.x + x * scale, origin.y + y * scale); };
    ImVec2 poly[4];
    for (int i = 0; i < 4; ++i) poly[i] = at(xs[i], ys[i]);
    dl->AddPolyline(poly, 4, IM_COL32(0, 0, 0, 255), ImDrawFlags_Closed, 3.0f);
    dl->AddPolyline(poly, 4, ui::kAccent, ImDrawFlags_Closed, 1.5f);
    dl->AddLine(at(tx, ty), at(kx, ky), ui::kAccent);
    for (int i = 0; i < 8; ++i) handleSquare(dl, at(hx[i], hy[i]), shown == i);
    const ImVec2 knob = at(kx, ky);
    dl->AddCircleFilled(knob, 5, shown == 8 ? ui::kAccent : IM_COL32_WHITE);
    dl->AddCircle(knob, 5, IM_COL32(0, 0, 0, 255));
    char text[64];
    std::snprintf(text, sizeof text, "%.0f%% \xc3\x97 %.0f%%  %.1f\xc2\xb0", s.xform.scaleX * 100, s.xform.scaleY * 100,
                  s.xform.angle);
    dl->AddText(ImVec2(knob.x + 9, knob.y - 7), ui::kAccent, text);
}

}  // namespace

void Editor::importEditPreview(ImDrawList* list, ImVec2 origin, float scale, bool hovered, bool held) {
    if (importState.editMode == 1)
        cropEdit(*this, list, origin, scale, hovered, held);
    else if (importState.editMode == 2)
        xformEdit(*this, list, origin, scale, hovered, held);
}

// The clipboard is read on the worker too, on a connection of its own, so a slow owner never
// holds the frame.
bool Editor::importFromClipboard() {
    ImportState& s = importState;
    s.open = true;
    s.focusNext = true;
    if (s.reading.valid()) {
        // Mirrors importOpenFile: the clipboard waits for the running read and replaces a file
        // that was waiting.
        s.readClipboardNext = true;
        s.readNext.clear();
        return true;
    }
    // Cleared before the start, or importReadUpdate would read the clipboard again after this read
    // ends.
    s.readClipboardNext = false;
    // What the job needs is gathered here and copied into the lambda, so it doesn't use the
    // editor's state from the worker.
    const ClipboardAsk ask = clipboardAsk(s.clipboardCancel);
    try {
        s.reading = importRunDetached([ask] { return importReadClipboard(ask); });
    } catch (const std::exception& ex) {
        s.reading = std::future<ImportRead>();
        setStatus(std::string("Could not open the clipboard: ") + ex.what());
        return false;
    }
    // Shown while reading, and then passed on as the picture's name, so a sprite made from it is
    // called Clipboard as well.
    s.readingName = "Clipboard";
    return true;
}
