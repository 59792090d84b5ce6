// The Import Image window's Screen mode: the working picture converted into a whole background
// screen on a worker task of its own, the kind of task that also reads the window's picture
// files. The frame never waits for it: it asks the task's future for readiness with a zero wait,
// takes every result that arrives, starts the next conversion only when the running one has been
// collected (so inputs changed meanwhile start one follow-up, not one per change), and places the
// held result into the chosen bank every frame. Writing it is one undo step.
//
//   [Task]      importStartRead, importStartPicture, importScreenSource, importScreenUpdate (keys, collect, start, place)
//   [Write]     importApplyScreen, the "Overwrite tiles?" question
//   [Sections]  the left panel's Screen sections and "Common shapes"
//   [Preview]   the preview's texture, overlays and clicks
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <numeric>

#include "app/editor.h"
#include "editor/import_parts.h"
#include "nes/palette.h"
#include "ui/field_label.h"
#include "ui/icons.h"
#include "ui/theme.h"
#include "ui/wrapped_text.h"

namespace {

// Default starter for a conversion, used by importScreenUpdate when no startTask is set. All
// arguments come by value and are moved or copied into the closure, so the thread shares nothing
// with the window's state, which keeps changing while it runs.
std::future<ImportConversion> startOnThread(uint32_t generation, nes::Image picture, nes::ScreenOptions options,
                                            bool reuse, nes::ScreenPalettes palettes) {
    return importRunDetached([generation, picture = std::move(picture), options = std::move(options), reuse,
                              palettes]() {
        // The pointer leads to the closure's own copy of the palettes, which lives until the call
        // returns. A null pointer stands for "no palettes to reuse".
        return ImportConversion(generation, nes::convertScreen(picture, options, reuse ? &palettes : nullptr));
    });
}

}  // namespace

// Reading a picture, and making the art and working pictures from it, are the worker's too: one
// task at a time on a thread of its own, collected by the window's frame without waiting, the way
// a conversion is.
std::future<ImportRead> importStartRead(const std::string& path) {
    // The path is captured as a copy: the caller's string may be gone before the thread gets to
    // read it.
    return importRunDetached([path]() { return importReadFile(path); });
}

// The request is moved through to the closure, so a large picture inside it need not be copied
// again on the way to the thread.
std::future<ImportPicture> importStartPicture(ImportPictureRequest request) {
    return importRunDetached([request = std::move(request)]() { return importMakePicture(request); });
}

std::future<ImportPixels> importStartPixels(ImportPixelsRequest request) {
    return importRunDetached([request = std::move(request)]() { return importMakePixels(request); });
}

namespace {

// The palette of nametable cell (cx, cy) of a result.
int cellPalette(const nes::ScreenResult& r, int cx, int cy) {
    // An attribute entry covers a square of attrCell cells. With attrCell 2 and attrW 16, cell (5,
    // 3) lies in column 2 of row 1, so entry 18. The max keeps an attrCell of 0 from dividing by
    // zero, a cell beyond the list gets palette 0, and the mask holds the result in 0-3 for
    // indexing palettes.
    const int a = std::max(1, r.attrCell);
    const size_t k = (size_t)(cy / a) * r.attrW + cx / a;
    return k < r.attrs.size() ? r.attrs[k] & 3 : 0;
}

}  // namespace

// ---- Shared helpers (plain functions, tested headless).

std::string importPaletteKey(uint32_t srcGen, const nes::ScreenOptions& request) {
    // Names the inputs under which a result's palettes may be used again: the picture, the
    // background request, the keep flags and the current colours. Dither, merging and budget are
    // left out, so changing only those keeps the key equal and lets the next conversion start from
    // the palettes already found.
    std::string key = std::to_string(srcGen) + "|" + std::to_string(request.bgColor);
    for (int p = 0; p < 4; ++p) {
        key += request.keepPalette[p] ? "L" : "-";
        // The comma keeps neighbouring numbers apart: without it, colours 1, 23 and 12, 3 would
        // give the same key.
        for (int c = 0; c < 4; ++c) key += std::to_string(request.currentPalettes[p][c]) + ",";
    }
    return key;
}

// Decides whether a new conversion is due, so an option missing from this list would change
// without any effect on the result. The two-dimensional arrays are compared as 16 consecutive
// values. The vectors compare by order too: the same kept cells in another order count as a
// change.
bool importOptionsDiffer(const nes::ScreenOptions& a, const nes::ScreenOptions& b) {
    return a.bgColor != b.bgColor || !std::equal(a.keepPalette, a.keepPalette + 4, b.keepPalette) ||
           !std::equal(&a.currentPalettes[0][0], &a.currentPalettes[0][0] + 16, &b.currentPalettes[0][0]) ||
           a.dither != b.dither || a.strength != b.strength || a.mergePixels != b.mergePixels ||
           a.tileBudget != b.tileBudget || a.fitBudget != b.fitBudget || a.keepCells != b.keepCells ||
           a.bankTiles != b.bankTiles || a.exram != b.exram || a.paletteCount != b.paletteCount ||
           !std::equal(&a.colorOff[0][0], &a.colorOff[0][0] + 16, &b.colorOff[0][0]) || a.noBackground != b.noBackground;
}

// ---- [Task]

nes::Image Editor::importScreenSource() {
    // Only the top-left part that fits the screen is converted: 512x200 becomes 256x200, and a
    // smaller picture keeps its size. An empty picture returns an empty image, which stops
    // importScreenUpdate from starting a conversion.
    const nes::Image& w = *importState.working;
    if (!importHasPicture(w)) return nes::Image();
    return nes::cropImage(w, 0, 0, std::min(w.width, 256), std::min(w.height, 240));
}

// Runs from importScreenSections after the controls have changed the options. Collecting comes
// before starting, so one frame can take a finished result and launch the follow-up, and placing
// comes last so that it sees a result collected in this same frame.
void Editor::importScreenUpdate() {
    ImportState& s = importState;
    // Copied from the document every time, so a change there shows up as an option difference and
    // leads to a new conversion.
    s.screenOpts.exram = doc.state.mmc5;
    // 1. The conversion input follows the working picture.
    if (s.srcWorkingGen != s.workingGen) {
        // The crop is made once per working picture, not per frame. srcGen counts these crops; the
        // start test, the palette key and the original view's texture key all rely on it to notice
        // a new input.
        s.srcWorkingGen = s.workingGen;
        s.screenSrc = importScreenSource();
        ++s.srcGen;
    }
    // 2. The request.
    // Kept colours are the true ones: a playing colour cycle's must never reach the written screen.
    nes::ScreenOptions request = s.screenOpts;
    const nes::Palettes& current = realPalette();
    // -1 asks the converter to pick the colour. Editing the document's background colour then
    // leaves this field alone and starts no conversion through it.
    request.bgColor = s.pickBg ? -1 : current.get(0, 0);
    bool keepAny = false;
    for (int p = 0; p < 4; ++p) keepAny |= request.keepPalette[p] != 0;
    // Without a kept palette the colours are sent as zeros, so editing the document's palettes
    // does not look like a changed request. With even one kept, all 16 go in, and an edit to any
    // of them starts a new conversion.
    for (int p = 0; p < 4; ++p)
        for (int c = 0; c < 4; ++c) request.currentPalettes[p][c] = keepAny ? current.get(p, c) : 0;
    // The bank chosen earlier may lie past the end once the document has fewer banks. With 4 banks
    // the range is 0-3; with 0 banks the inner max still gives clamp a valid range, and the bank
    // becomes 0.
    s.bank = std::clamp(s.bank, 0, std::max(0, doc.state.chr.banks - 1));
    request.bankTiles.clear();
    if (s.reuseBank) {
        const size_t first = (size_t)s.bank * 256;
        const std::vector<nes::Tile>& comp = doc.state.chr.composite;
        // Bank 3 takes tiles 768-1023 and needs at least 1024 in the list. If the bank is not
        // completely there, bankTiles stays empty and nothing is offered for reuse. Because the
        // tiles are part of the request, drawing in this bank also triggers a new conversion.
        if (first + 256 <= comp.size()) request.bankTiles.assign(comp.begin() + first, comp.begin() + first + 256);
    }
    // A failure never ends the program: the message shows, the old result stays.
    auto failed = [&](const std::string& why) {
        // sentOpts and sentSrcGen are left as they were sent, so a failed request is not repeated
        // on every frame; a changed input is what starts the next attempt.
        s.future = std::future<ImportConversion>();
        s.converting = false;
        showError("The conversion failed: " + why);
    };
    // 3. Collect a finished conversion without waiting.
    if (s.converting) {
        if (!s.future.valid()) {
            // The flag without a future behind it would block step 4 for good, so it is cleared.
            s.converting = false;
        } else if (s.future.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
            try {
                // get() rethrows whatever the worker threw, which lands in the handlers below
                // before the held result has been touched. It may be called only once per future,
                // hence the reset right after it.
                ImportConversion done = s.future.get();
                s.future = std::future<ImportConversion>();
                s.converting = false;
                // Started for a picture since replaced: nothing of it is kept; the new picture's
                // own input starts its conversion.
                if (s.sentPicture == s.pictureSerial) {
                    s.result = std::move(done.second);
                    s.hasResult = true;
                    s.resultGen = done.first;
                    // The palettes are kept together with the key they were made under, ready to
                    // be handed to a later conversion. The key is the one stored at the start,
                    // since the inputs may have moved on while the worker ran.
                    s.resultPalettes.bgColor = s.result.bgColor;
                    std::copy(&s.result.palettes[0][0], &s.result.palettes[0][0] + 16, &s.resultPalettes.colors[0][0]);
                    s.resultPalKey = s.sentPalKey;
                }
            } catch (const std::exception& ex) {
                failed(ex.what());
            } catch (...) {
                failed("unknown error");
            }
        }
    }
    // 4. Start the next one when the inputs changed and none runs.
    if (!s.converting && importHasPicture(s.screenSrc) && (importOptionsDiffer(request, s.sentOpts) || s.srcGen != s.sentSrcGen)) {
        // What was sent is recorded before the start is tried. The comparison above then turns
        // false until an input changes again, whether the start succeeds or not.
        s.sentOpts = request;
        s.sentSrcGen = s.srcGen;
        // The number travels with the task and comes back as resultGen. importApplyScreen compares
        // the two to tell whether the held result answers the latest request.
        ++s.requestGen;
        s.sentPalKey = importPaletteKey(s.srcGen, request);
        const bool reuse = s.hasResult && s.sentPalKey == s.resultPalKey;
        // Remembered so that the collecting step can recognise a result whose picture was replaced
        // in the meantime.
        s.sentPicture = s.pictureSerial;
        try {
            // A startTask, when set, takes the place of the thread. Its future must become ready
            // on its own: a deferred one would not report ready to the zero wait above and would
            // never be collected.
            s.future = s.startTask ? s.startTask(s.requestGen, s.screenSrc, request, reuse, s.resultPalettes)
                                   : startOnThread(s.requestGen, s.screenSrc, request, reuse, s.resultPalettes);
            // A starter may hand back an empty future instead of throwing; that is reported as a
            // failure too.
            s.converting = s.future.valid();
            if (!s.converting) failed("the task did not start");
        } catch (const std::exception& ex) {
            failed(ex.what());
        } catch (...) {
            failed("unknown error");
        }
    }
    // 5. Place the held result for this frame's display.
    s.placeError.clear();
    s.newTiles = s.bankTilesReused = 0;
    s.replacedTiles = 0;
    if (s.hasResult) {
        std::vector<int> numbers;
        // Placement runs against the tiles as they are now, so changing the bank, the first tile
        // or the art updates the counts and the error without a new conversion. The tile numbers
        // themselves are dropped here; importApplyScreen works them out again.
        nes::placeScreenTiles(s.result, {s.bank, s.firstTile, s.ntX, s.ntY}, doc.state.chr, numbers, s.replacedTiles,
                              s.placeError);
        // A match of 0 or more is a tile already in the bank, a negative one needs a new slot:
        // matches 5, -1, -1 count as 1 reused and 2 new.
        for (int m : s.result.bankMatch) (m >= 0 ? s.bankTilesReused : s.newTiles)++;
    }
}

// ---- [Write]

void Editor::importApplyScreen(bool force) {
    ImportState& s = importState;
    // An idle worker is not enough. After a failed or dropped conversion requestGen is ahead of
    // resultGen, and the held result belongs to older inputs, so it must not be written.
    if (!s.hasResult || s.converting || s.requestGen != s.resultGen) {
        setStatus("Still converting; try again in a moment.");
        return;
    }
    const nes::ScreenPlacement place{s.bank, s.firstTile, s.ntX, s.ntY};
    std::vector<int> numbers;
    int replaced = 0;
    std::string error;
    // Worked out afresh because the write needs the tile numbers. A failure returns here, before
    // the document is touched.
    if (!nes::placeScreenTiles(s.result, place, doc.state.chr, numbers, replaced, error)) {
        showError(error);
        return;
    }
    // The first call only leaves the count and a flag for importOverwriteQuestion. Its Replace
    // button calls this method again with force set, which repeats the checks above on the state
    // of that moment.
    if (replaced > 0 && !force) {
        importOverwriteCount = replaced;
        importOverwriteAsk = true;
        return;
    }
    // The edit is opened after every refusal and before applyScreen changes the document, so a
    // refused write opens no edit.
    doc.beginEdit(nes::EditTiles);
    doc.liveColoursChanged();
    doc.namDirty = 1;
    nes::applyScreen(doc.state, s.result, place, numbers);
    showNametable = true;
    ++doc.revision;
    // Finds the lowest and highest slot given to new tiles; reused ones are skipped. Numbers 64,
    // 3, 87 with matches -1, 3, -1 give $40-$57, a span that may also contain slots not written.
    // If there is no new tile, hi stays -1 and the text leaves the range out.
    int lo = 256, hi = -1;
    for (size_t i = 0; i < numbers.size() && i < s.result.bankMatch.size(); ++i)
        if (s.result.bankMatch[i] < 0 && numbers[i] >= 0) {
            lo = std::min(lo, numbers[i]);
            hi = std::max(hi, numbers[i]);
        }
    char range[32] = "";
    if (hi >= 0) std::snprintf(range, sizeof range, " at $%02X-$%02X", lo, hi);
    char text[220];
    std::snprintf(text, sizeof text,
                  "Screen written: %d tiles (%d new%s in bank %d), nametable at %d,%d, 4 palettes. Undo with Ctrl+Z.",
                  (int)s.result.tiles.size(), s.newTiles, range, s.bank, s.ntX, s.ntY);
    setStatus(text);
}

// Has to run each frame for the question to stay visible. The popup is opened here and not at the
// button because ImGui derives a popup's id from the id stack, so OpenPopup and BeginPopupModal
// must be called at the same level.
void importOverwriteQuestion(Editor& e) {
    if (e.importOverwriteAsk) {
        // Cleared at once, so that one request opens the popup once and it does not return after
        // being cancelled.
        e.importOverwriteAsk = false;
        ImGui::OpenPopup("Overwrite tiles?##imp");
    }
    if (!ImGui::BeginPopupModal("Overwrite tiles?##imp", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    const int n = e.importOverwriteCount;
    ImGui::Text("Writing the screen replaces %d tile%s in bank %d that already have other art.", n, n == 1 ? "" : "s",
                e.importState.bank);
    ImGui::TextDisabled("You can undo it with Ctrl+Z.");
    const bool replace = ImGui::Button("Replace", ImVec2(110, 0));
    logItem(e, "Replace");
    ImGui::SameLine();
    const bool cancel = ImGui::Button("Cancel", ImVec2(110, 0));
    if (replace || cancel || ImGui::IsKeyPressed(ImGuiKey_Escape)) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    // The write waits until the popup has been ended, so anything it shows is not submitted inside
    // the modal.
    if (replace) e.importApplyScreen(true);
}

// ---- [Sections]

void importScreenSections(Editor& e) {
    // The upper sections edit the options, then importScreenUpdate acts on them, and the sections
    // below show the state it leaves behind.
    ImportState& s = e.importState;
    nes::ScreenOptions& o = s.screenOpts;
    const float f = ImGui::GetFrameHeight();
    // The same limits as the crop in importScreenSource, tested on the uncropped picture.
    if (s.working->width > 256 || s.working->height > 240)
        ui::textWrappedColored(kImportWarn,
                               ICON_WARNING " %d\xc3\x97%d is bigger than the screen: only the top-left 256\xc3\x97" "240 is "
                               "used.\nCrop, or Transform > Fit.",
                               s.working->width, s.working->height);
    ImGui::SeparatorText("Palettes");
    ImGui::Checkbox("Pick the background color", &s.pickBg);
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("On: the most common color becomes the shared background color.\nOff: keep the current one.");
    if (!s.pickBg) {
        ImGui::SameLine();
        e.paletteSwatch("##bgc", e.doc.state.palettes.get(0, 0), f, false, nullptr, false, nullptr);
    }
    ImGui::SliderInt(ui::labelFirst("Palettes##npal", 4 * f).c_str(), &o.paletteCount, 1, 4, "%d used");
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("How many of the 4 background palettes the picture may use.");
    bool useBg = !o.noBackground;
    if (ImGui::Checkbox("Use the background color", &useBg)) o.noBackground = !useBg;
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("Off: no pixel of the picture uses the shared background color (color 0).");
    const float sw = 0.85f * f;
    for (int p = 0; p < 4; ++p) {
        ImGui::PushID(p);
        // With 2 palettes in use, BG 0 and BG 1 are active and the other two are greyed out; their
        // keep and colour settings stay stored.
        const bool used = p < o.paletteCount;
        if (!used) ImGui::BeginDisabled();
        bool keep = o.keepPalette[p] != 0;
        if (ImGui::Checkbox("##lock", &keep)) o.keepPalette[p] = keep;
        if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
            ImGui::SetTooltip("Keep BG palette %d as it is (the picture adapts to it).", p);
        ImGui::SameLine();
        ImGui::AlignTextToFramePadding();
        ImGui::Text("BG %d", p);
        // Starts at 1 because entry 0 is the shared background colour, which is handled by the
        // controls above.
        for (int c = 1; c < 4; ++c) {
            ImGui::SameLine();
            char id[8];
            std::snprintf(id, sizeof id, "##rp%d", c);
            // A kept palette shows the document's colours, as does every palette before the first
            // result; otherwise the converted ones are shown.
            const uint8_t colour = keep || !s.hasResult ? e.doc.state.palettes.get(p, c) : s.result.palettes[p][c];
            // Taken before the swatch is drawn, since drawing it moves the cursor and the mark has
            // to cover the swatch.
            const ImVec2 a = ImGui::GetCursorScreenPos();
            bool clicked = false;
            e.paletteSwatch(id, colour, sw, false, &clicked, false, nullptr);
            if (clicked && used) o.colorOff[p][c] = !o.colorOff[p][c];
            if (o.colorOff[p][c]) offMark(a, ImVec2(a.x + sw, a.y + sw));
            if (ImGui::IsItemHovered()) ImGui::SetTooltip("Click to switch this color off (never used) or on");
        }
        ImGui::SameLine();
        ImGui::TextDisabled("%s", !used ? "not used" : keep ? "kept" : "from picture");
        if (!used) ImGui::EndDisabled();
        ImGui::PopID();
    }
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Dither");
    // The loop index is the stored option value, so the order of the names must match the values
    // the converter expects.
    for (int d = 0; d < 3; ++d) {
        ImGui::SameLine();
        char id[24];
        std::snprintf(id, sizeof id, "%s##sd", kImportDitherNames[d]);
        ImGui::RadioButton(id, &o.dither, d);
    }
    if (o.dither != 0) {
        ImGui::SliderFloat(ui::labelFirst("Strength##sd", 4 * f).c_str(), &o.strength, 0.1f, 1.0f, "%.2f");
    }

    ImGui::SeparatorText("Tiles");
    ImGui::SliderInt(ui::labelFirst("Merge similar", 4 * f).c_str(), &o.mergePixels, 0, 24, "%d px");
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("Tiles that differ in this many pixels or fewer become one tile (the most used one).");
    bool fit = o.fitBudget != 0;
    if (ImGui::Checkbox("Fit in", &fit)) o.fitBudget = fit;
    ImGui::SameLine();
    ImGui::SetNextItemWidth(3.5f * f);
    ImGui::SliderInt("tiles##budget", &o.tileBudget, 1, 256);
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("Keep merging the most similar tiles until the screen uses at most this many.");
    ImGui::Checkbox("Reuse identical tiles already in the bank", &s.reuseBank);

    ImGui::SeparatorText("Write to");
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Bank");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(2.6f * f);
    if (ImGui::BeginCombo("##ibank", std::to_string(s.bank).c_str())) {
        for (int b = 0; b < e.doc.state.chr.banks; ++b)
            if (ImGui::Selectable(std::to_string(b).c_str(), b == s.bank)) s.bank = b;
        ImGui::EndCombo();
    }
    ImGui::SameLine();
    ImGui::TextUnformatted("new tiles from $");
    ImGui::SameLine(0, 0);
    ImGui::SetNextItemWidth(2.2f * f);
    // Clamped after each edit, as three typed digits can exceed a bank: 1FF becomes FF.
    if (ImGui::InputScalar("##istart", ImGuiDataType_S32, &s.firstTile, nullptr, nullptr, "%02X",
                           ImGuiInputTextFlags_CharsHexadecimal))
        s.firstTile = std::clamp(s.firstTile, 0, 255);
    // The slider edits a copy, and importNtPos alone writes the position back, so the raw slider
    // values do not reach the state.
    int pos[2] = {s.ntX, s.ntY};
    if (ImGui::SliderInt2(ui::labelFirst("Nametable X, Y", 5 * f).c_str(), pos, 0, 30)) {
        importNtPos(pos[0], pos[1], s.ntX, s.ntY);
    }
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Top-left tile on the nametable (even, to line up with the attribute grid)");

    // Placed after the last option control and before the results, so this frame's edits are
    // already in the request and the texts below match the placement just computed.
    e.importScreenUpdate();

    ImGui::SeparatorText("Result");
    if (s.converting) ImGui::TextDisabled("Converting...");
    const nes::ScreenResult& r = s.result;
    if (s.hasResult) {
        const int n = (int)r.tiles.size();
        ImGui::Text("%d tile%s", n, n == 1 ? "" : "s");
        // The difference is the number of tiles merged away: 300 distinct tiles brought down to
        // 256 read as 44 merged.
        ImGui::TextDisabled("(%d distinct, %d merged)  \xc2\xb7  %d new, %d already in bank %d", r.distinctTiles,
                            r.distinctTiles - n, s.newTiles, s.bankTilesReused, s.bank);
        ImGui::TextDisabled("%d\xc3\x97%d tiles at %d,%d  \xc2\xb7  background $%02X", r.tilesW, r.tilesH, s.ntX, s.ntY,
                            r.bgColor);
        if (r.overBudget)
            ImGui::TextColored(kImportWarn, ICON_WARNING " Kept-exact tiles stop it fitting in %d tiles.", o.tileBudget);
        if (!s.placeError.empty())
            ImGui::TextColored(kImportError, ICON_WARNING "%s", s.placeError.c_str());
        else if (s.replacedTiles >= 1)
            ImGui::TextColored(kImportWarn, ICON_WARNING " Replaces %d tile%s with other art in bank %d.", s.replacedTiles,
                               s.replacedTiles == 1 ? "" : "s", s.bank);
    }
    // Held in a constant so that BeginDisabled and EndDisabled stay paired even though the click
    // between them runs the write. With no result and no error the button stays enabled, and
    // importApplyScreen turns the click down.
    const bool disabled = !s.placeError.empty() || s.converting;
    if (disabled) ImGui::BeginDisabled();
    if (ImGui::Button(ICON_BUILD "  Write to nametable")) e.importApplyScreen(false);
    if (disabled) ImGui::EndDisabled();
    logItem(e, "Write to nametable");
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("Writes the tiles, the nametable area, attributes and BG palettes, and shows bank %d on the "
                          "Nametable.\nOne undo step.",
                          s.bank);
    ImGui::SameLine();
    ImGui::Checkbox("Show merged", &s.showMerged);

    ImGui::SeparatorText(ICON_SHAPES "  Common shapes");
    ImGui::TextDisabled("Click a tile in the preview to keep it exact. Hover a shape to see where it's used.");
    if (!o.keepCells.empty()) {
        ImGui::Text("%d kept exact", (int)o.keepCells.size());
        ImGui::SameLine();
        if (ImGui::SmallButton("Release all")) o.keepCells.clear();
    }
    // Reset each frame, before the early return, and set again below by the shape under the mouse.
    // importScreenPreview reads it to outline the cells using that shape; -1 means none.
    s.hoverShape = -1;
    if (!s.hasResult) return;
    const int n = (int)r.tiles.size();
    std::vector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    // Most used first, with ties left in tile order: counts 3, 9, 3 list tiles 1, 0, 2. A tile
    // without a count is treated as unused.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const int ua = a < (int)r.useCount.size() ? r.useCount[a] : 0, ub = b < (int)r.useCount.size() ? r.useCount[b] : 0;
        return ua > ub;
    });
    // The first cell showing each tile gives the palette it is drawn with.
    std::vector<int> firstCell(n, -1);
    for (size_t c = 0; c < r.cells.size(); ++c)
        if (r.cells[c] >= 0 && r.cells[c] < n && firstCell[r.cells[c]] < 0) firstCell[r.cells[c]] = (int)c;
    const float height = std::max(120.0f, ImGui::GetContentRegionAvail().y);
    ImGui::BeginChild("##shapes", ImVec2(0, height), ImGuiChildFlags_Border);
    // A shape is 44 wide with a gap of 4, and the last one in a row needs no gap, hence the added
    // 4: a width of 236 holds 5. At least 1 keeps the modulo below from dividing by zero.
    const int perRow = std::max(1, (int)((ImGui::GetContentRegionAvail().x + 4) / 48));
    int listed = 0;
    for (int t : order) {
        if (listed >= 96) break;
        const int uses = t < (int)r.useCount.size() ? r.useCount[t] : 0;
        const int merged = t < (int)r.mergedCount.size() ? r.mergedCount[t] : 0;
        // A shape used once with nothing merged into it is not common, so it is left out and does
        // not count towards the 96 listed.
        if (uses <= 1 && merged <= 0) continue;
        // Rows follow the number listed, not the tile number, because skipped tiles would
        // otherwise break them unevenly.
        if (listed % perRow != 0) ImGui::SameLine(0, 4);
        ++listed;
        ImGui::PushID(t);
        const ImVec2 a = ImGui::GetCursorScreenPos();
        ImGui::InvisibleButton("##sh", ImVec2(44, 58));
        ImDrawList* dl = ImGui::GetWindowDrawList();
        const int fc = firstCell[t];
        // Turns the cell index into coordinates: cell 70 in a grid 32 wide is column 6 of row 2. A
        // tile without a cell is drawn with palette 0.
        const int pal = fc >= 0 && r.tilesW > 0 ? cellPalette(r, fc % r.tilesW, fc / r.tilesW) : 0;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                // Each pixel becomes a 4x4 square, 32x32 in total, starting 6 right and 2 down in
                // the button. The hover frame lies 1 outside that, and the use count goes below.
                const ImVec2 p(a.x + 6 + x * 4, a.y + 2 + y * 4);
                dl->AddRectFilled(p, ImVec2(p.x + 4, p.y + 4),
                                  nes::masterColorU32(r.palettes[pal][r.tiles[t].pixels[y * 8 + x] & 3]));
            }
        if (ImGui::IsItemHovered()) {
            s.hoverShape = t;
            char extra[64] = "";
            if (merged > 0) std::snprintf(extra, sizeof extra, ", %d similar tiles merged in", merged);
            const bool inBank = t < (int)r.bankMatch.size() && r.bankMatch[t] >= 0;
            ImGui::SetTooltip("Used %d times%s%s", uses, extra, inBank ? "\nAlready in the bank" : "");
        }
        if (s.hoverShape == t) dl->AddRect(ImVec2(a.x + 5, a.y + 1), ImVec2(a.x + 39, a.y + 35), ui::kAccent, 0, 0, 2.0f);
        char count[16];
        std::snprintf(count, sizeof count, "\xc3\x97%d", uses);
        dl->AddText(ImVec2(a.x + 4, a.y + 35), merged > 0 ? ui::kAccent : 0xFFB9AFAAu, count);
        if (ImGui::BeginPopupContextItem("##shctx")) {
            if (ImGui::MenuItem("Keep merged tiles exact", nullptr, false, merged > 0)) {
                // Adds the cells where another tile was replaced by this one. Cells already listed
                // are skipped: a click in the preview erases a single entry, so a duplicate would
                // keep the cell exact after its release. The longer list makes the next
                // importScreenUpdate start a conversion.
                for (size_t c = 0; c < r.cells.size(); ++c)
                    if (r.cells[c] == t && c < r.merged.size() && r.merged[c] &&
                        std::find(o.keepCells.begin(), o.keepCells.end(), (int)c) == o.keepCells.end())
                        o.keepCells.push_back((int)c);
            }
            ImGui::EndPopup();
        }
        ImGui::PopID();
    }
    if (listed == 0) ImGui::TextDisabled("No repeated tiles.");
    ImGui::EndChild();
}

// ---- [Preview]

std::string importScreenTexKey(Editor& e) {
    const ImportState& s = e.importState;
    // Same choice as in importScreenTexture. Whatever that function reads must be reflected in
    // this key, or the preview would go on showing an old texture.
    const int bg = s.hasResult ? s.result.bgColor : e.doc.state.palettes.get(0, 0);
    // The colours are drawn through the display mask: greyscale and emphasis are part of the key.
    char key[128];
    std::snprintf(key, sizeof key, "%d|%d|%u|%s|%d|%d,%d|%d|%02X", 1, (int)s.showOriginal,
                  s.showOriginal ? s.srcGen : s.resultGen, "", (int)s.hasResult, s.ntX, s.ntY, bg, nes::displayMask());
    return key;
}

bool importScreenTexture(Editor& e, int& w, int& h, std::vector<uint32_t>& px) {
    const ImportState& s = e.importState;
    // With no input the size and the pixels are left untouched.
    if (!importHasPicture(s.screenSrc)) return false;
    w = 256;
    h = 240;
    const int bg = s.hasResult ? s.result.bgColor : e.doc.state.palettes.get(0, 0);
    // The whole screen starts in the background colour, so the area around the picture needs no
    // drawing of its own.
    px.assign((size_t)w * h, nes::masterColorU32((uint8_t)bg));
    const int ox = s.ntX * 8, oy = s.ntY * 8;
    if (s.showOriginal) {
        // The picture is shifted by the nametable position and cut at the right and bottom edges:
        // at ntX 30 it starts at pixel 240, leaving room for 16 columns.
        for (int y = 0; y < s.screenSrc.height && oy + y < h; ++y)
            for (int x = 0; x < s.screenSrc.width && ox + x < w; ++x)
                px[(size_t)(oy + y) * w + ox + x] = s.screenSrc.pixels[(size_t)y * s.screenSrc.width + x];
    } else if (s.hasResult) {
        const nes::ScreenResult& r = s.result;
        const int aw = r.tilesW * 8, ah = r.tilesH * 8;
        for (int y = 0; y < ah && oy + y < h; ++y)
            for (int x = 0; x < aw && ox + x < w; ++x) {
                const size_t k = (size_t)y * aw + x;
                // A pixel missing from the result keeps the background colour.
                if (k >= r.pixels.size()) continue;
                const int pal = cellPalette(r, x / 8, y / 8);
                // The pixel holds only a colour number from 0 to 3; the palette of its 8x8 cell
                // turns it into a real colour.
                px[(size_t)(oy + y) * w + ox + x] = nes::masterColorU32(r.palettes[pal][r.pixels[k] & 3]);
            }
    }
    return true;
}

void importScreenPreview(Editor& e, ImDrawList* dl, ImVec2 origin, float scale, bool hovered) {
    ImportState& s = e.importState;
    if (!s.hasResult || s.showOriginal) return;
    const nes::ScreenResult& r = s.result;
    const float ox = origin.x + s.ntX * 8 * scale, oy = origin.y + s.ntY * 8 * scale;
    auto cellMin = [&](int cx, int cy) { return ImVec2(ox + cx * 8 * scale, oy + cy * 8 * scale); };
    auto outline = [&](int c, ImU32 colour, float thick) {
        const ImVec2 a = cellMin(c % r.tilesW, c / r.tilesW);
        dl->AddRect(ImVec2(a.x + 0.5f, a.y + 0.5f), ImVec2(a.x + 8 * scale - 0.5f, a.y + 8 * scale - 0.5f), colour, 0, 0, thick);
    };
    // Must stay ahead of every outline call, since the lambda divides by tilesW.
    if (r.tilesW <= 0 || r.tilesH <= 0) return;
    // Keeps the accent's red, green and blue and swaps in another alpha, which is the top byte.
    dl->AddRect(cellMin(0, 0), cellMin(r.tilesW, r.tilesH), (ui::kAccent & 0x00FFFFFFu) | 0x96000000u);
    // The smaller of the list and the grid, so each index below is valid in r.cells and also lies
    // inside the grid.
    const int cells = (int)std::min(r.cells.size(), (size_t)r.tilesW * r.tilesH);
    for (int c = 0; c < cells; ++c) {
        if (s.showMerged && c < (int)r.merged.size() && r.merged[c]) outline(c, (ui::kAccent & 0x00FFFFFFu) | 0xAA000000u, 1);
        if (std::find(s.screenOpts.keepCells.begin(), s.screenOpts.keepCells.end(), c) != s.screenOpts.keepCells.end())
            outline(c, 0xE678E678u, 2);
        // Drawn last of the three, so the hovered shape's outline covers a merged or kept one on
        // the same cell.
        if (s.hoverShape >= 0 && r.cells[c] == s.hoverShape) outline(c, IM_COL32_WHITE, 2);
    }
    if (!hovered) return;
    const ImVec2 m = ImGui::GetIO().MousePos;
    // floor is needed because a cast rounds towards zero. At scale 2 a cell is 16 wide, and a
    // mouse 8 left of the picture gives -0.5: floor makes it -1, which is rejected, while a plain
    // cast would pick column 0.
    const int cx = (int)std::floor((m.x - ox) / (8 * scale)), cy = (int)std::floor((m.y - oy) / (8 * scale));
    if (cx < 0 || cy < 0 || cx >= r.tilesW || cy >= r.tilesH) return;
    const int c = cy * r.tilesW + cx;
    if (c >= cells) return;
    const int tile = r.cells[c];
    // The other cells with this shape get a faint outline; the hovered cell is left out here and
    // gets its stronger one afterwards.
    for (int o = 0; o < cells; ++o)
        if (o != c && r.cells[o] == tile) outline(o, 0x6EFFFFFFu, 1);
    outline(c, ui::kAccent, 2);
    std::vector<int>& keep = s.screenOpts.keepCells;
    const auto kept = std::find(keep.begin(), keep.end(), c);
    const int uses = tile >= 0 && tile < (int)r.useCount.size() ? r.useCount[tile] : 0;
    const bool merged = c < (int)r.merged.size() && r.merged[c];
    ImGui::SetTooltip("Tile %d,%d  \xc2\xb7  BG palette %d\nThis shape is used %d time%s%s\nClick: %s", cx, cy,
                      cellPalette(r, cx, cy), uses, uses == 1 ? "" : "s", merged ? "\nMerged with a similar tile" : "",
                      kept == keep.end() ? "keep this tile exact" : "allow merging again");
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
        // Toggles the cell. The changed list differs from the one last sent, so importScreenUpdate
        // starts a new conversion once none is running.
        if (kept == keep.end())
            keep.push_back(c);
        else
            keep.erase(kept);
    }
}
