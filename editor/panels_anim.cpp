// CHR animations: the CHR Animation window, its exports and scrolling-tiles popup, the picking it
// starts in the Tileset and on the Nametable, and the overlays both views draw while it is open.
//
// Sections:
//   [Helpers]   pick buttons, tile previews, labels on a backdrop
//   [Window]    drawChrAnim, actionExportChrAnims
//   [Picking]   chrAnimSelected, chrAnimTilesetInput, chrAnimNtInput
//   [Overlays]  chrAnimTilesetOverlay, chrAnimNtOverlay
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "app/dialogs.h"
#include "app/editor.h"
#include "nes/chranim.h"
#include "nes/chranim_export.h"
#include "nes/codegen.h"
#include "nes/screens.h"
#include "nes/fileio.h"
#include "ui/field_label.h"
#include "ui/icons.h"
#include "ui/theme.h"
#include "ui/tooltip.h"
#include "ui/wrapped_text.h"

// =============================================================================================
// [Helpers]

namespace {

// In the Tileset overlay this marks the tiles a frame takes its graphics from; the accent colour
// marks the tiles being animated.
const ImU32 kSlotColour = IM_COL32(255, 170, 40, 230);
const ImVec4 kWarnColour(1.0f, 0.4f, 0.35f, 1.0f);

// The mask keeps the three colour bytes and clears the top one, where ImGui's default packing has
// the alpha. `alpha` must be 0 to 255: 0xE6123456 with 45 (0x2D) gives 0x2D123456.
ImU32 withAlpha(ImU32 colour, int alpha) { return (colour & 0x00FFFFFFu) | ((ImU32)alpha << 24); }

// Tests the last item submitted, so it has to follow its control directly. The "%s" keeps percent
// signs in the text from being read as format codes.
void tip(const char* text) {
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_ForTooltip)) ImGui::SetTooltip("%s", text);
}

// A button whose face is the accent while its picking mode is on.
bool pickFace(const char* label, bool on, bool small) {
    // The push here and the pop below both depend on `on`, which stays the same in between, so the
    // style stack is balanced whatever the click does.
    if (on) {
        ImVec4 c = ImGui::ColorConvertU32ToFloat4(ui::kAccent);
        c.w = 0.55f;
        ImGui::PushStyleColor(ImGuiCol_Button, c);
    }
    const bool clicked = small ? ImGui::SmallButton(label) : ImGui::Button(label);
    if (on) ImGui::PopStyleColor();
    return clicked;
}

// A button that starts a picking mode, or ends it while it is on.
void pickButton(Editor& e, const char* label, int mode, const char* text) {
    const bool on = e.chrAnimPick == mode;
    const bool clicked = pickFace(label, on, false);
    tip(text);
    if (!clicked) return;
    // chrAnimPick holds a single mode, so starting one ends another. 0 is none, 1 moves the bank
    // swap region, 2 picks a block for each frame, 3 adds or removes tiles, 4 fills the slots of a
    // tile copy, 5 adds or removes cells and 6 fills the slots of cells. Modes 2, 4 and 6 are
    // started elsewhere, at a given frame or slot.
    e.chrAnimPick = on ? 0 : mode;
    e.chrAnimUi.chrAnimPickFrame = 0;
    e.chrAnimUi.chrAnimPickSlot = 0;
}

// The tiles of one frame's row put into its strip: `tiles[i]` a CHR tile number shown in
// background sub-palette `pals[i]`; `inChr[i]` says whether that tile exists.
void fillStrip(TileStrip& strip, const nes::DocState& s, const std::vector<int>& tiles, const std::vector<int>& pals,
               std::vector<char>& inChr) {
    // Stands in for a tile number outside the CHR, so every entry of `pixels` is a valid pointer.
    // stripTile goes by `inChr` and doesn't draw this one.
    static const nes::Tile kNone;
    const size_t n = tiles.size();
    std::vector<const uint8_t*> pixels(n);
    std::vector<uint32_t> colours(n * 4);
    inChr.assign(n, 0);
    for (size_t i = 0; i < n; ++i) {
        const int t = tiles[i];
        // The number has to pass both the bank count and the size of the composite list. With 2
        // banks, 511 is the highest that can pass.
        inChr[i] = t >= 0 && t < s.chr.banks * 256 && t < (int)s.chr.composite.size();
        pixels[i] = inChr[i] ? s.chr.composite[(size_t)t].pixels : kNone.pixels;
        const int pal = std::clamp(pals[i], 0, 3);
        // Four colours per tile, end to end: colour 3 of tile 2 is entry 11. The cast below hands
        // this flat list over as rows of four.
        for (int j = 0; j < 4; ++j) colours[i * 4 + (size_t)j] = nes::masterColorU32(s.palettes.get(pal, j));
    }
    strip.show((int)n, pixels.data(), reinterpret_cast<const uint32_t(*)[4]>(colours.data()));
}

// Slot `k` of a strip as a square of `size`; a tile outside the CHR is a dark square, a dimmed one
// has black over it.
void stripTile(Editor& e, ImDrawList* dl, const TileStrip& strip, int k, bool inChr, ImVec2 at, float size, bool dimmed) {
    const ImVec2 end(at.x + size, at.y + size);
    if (!inChr) {
        dl->AddRectFilled(at, end, IM_COL32(40, 40, 40, 255));
        return;
    }
    // The tiles lie side by side in one texture, so slot `k` differs from the others only in its
    // horizontal range.
    e.addPixelImage(dl, strip.texture.id, at, end, false, IM_COL32_WHITE, ImVec2(strip.u0(k), 0), ImVec2(strip.u1(k), 1));
    if (dimmed) dl->AddRectFilled(at, end, IM_COL32(0, 0, 0, 120));
}

// A label on a rounded black backdrop 6 wider and 2 higher than the text; `at` is its corner.
void backdropText(ImDrawList* dl, ImVec2 at, ImU32 colour, const char* text) {
    const ImVec2 size = ImGui::CalcTextSize(text);
    dl->AddRectFilled(at, ImVec2(at.x + size.x + 6, at.y + size.y + 2), IM_COL32(0, 0, 0, 200), 3.0f);
    dl->AddText(ImVec2(at.x + 3, at.y + 1), colour, text);
}

// With 2 banks a bgBank of 5 gives 1. The inner max matters when there are no banks: std::clamp
// must not get an upper bound below the lower one.
int bgBankOf(const nes::DocState& s) { return std::clamp(s.bgBank, 0, std::max(0, s.chr.banks - 1)); }

// The drawn palette of a cell of a screen: its own on an MMC5 screen, else its area's.
int drawnPalette(const nes::Nametable& nt, int cell) {
    // One attribute entry covers 2x2 cells, 16 entries to a row. Cell 70 is column 6 of row 2, so
    // it reads entry 1 * 16 + 3 = 19, as do cells 71, 102 and 103.
    return nt.mmc5 ? nt.exPalette[cell] & 3 : nt.attributes[(cell / 64) * 16 + (cell % 32) / 2] & 3;
}

// An integer field with steps 1 and 4, kept in lo..hi; true when it changed.
bool stepField(const char* id, int& value, int lo, int hi, float width) {
    // The field edits a copy that is clamped before it is compared, so typing 300 into a 1..255
    // field that holds 255 counts as no change and starts no edit. A stored value outside the
    // range is pulled in and reported as changed when the field is drawn.
    int v = value;
    ImGui::InputInt(ui::labelFirst(id, width).c_str(), &v, 1, 4);
    v = std::clamp(v, lo, hi);
    if (v == value) return false;
    value = v;
    return true;
}

}  // namespace

// =============================================================================================
// [Window]

void Editor::actionExportChrAnims(bool header) {
    const char* ext = header ? "h" : "s";
    const std::string name = header ? "chr_anims.h" : "chr_anims.s";
    const std::string folder = defaultDir();
    const std::string proposed = folder.empty() ? name : folder + "/" + name;
    // The export itself runs when the callback is called and reads doc.state as it is then.
    // `header` and `ext` are captured by copy because this function may have returned; `ext`
    // points to a string literal, which stays valid.
    dialogs::requestSave(header ? "Export CHR Animations (C)" : "Export CHR Animations",
                         {{header ? "C header" : "ca65 source", ext}}, proposed, [this, header, ext](const std::string& chosen) {
                             if (chosen.empty()) return;
                             const std::string path = nes::withDefaultExtension(chosen, ext);
                             std::string text, error;
                             // The whole text is made before the file is opened, so an animation
                             // that can't be exported leaves an existing file as it was.
                             const bool made = header ? nes::chrAnimsC(doc.state, text, error)
                                                      : nes::chrAnimsAsm(doc.state, text, error);
                             if (!made) {
                                 showError(error);
                                 return;
                             }
                             if (nes::writeFile(path, std::vector<unsigned char>(text.begin(), text.end())))
                                 setStatus("Exported " + path + ".");
                             else
                                 showError("Could not write " + path + ".");
                         });
}

namespace {

// The controls of a tile copy or cells animation; `changed` set when the working copy changed.
void listControls(Editor& e, nes::ChrAnim& a, bool& changed, int pal, int playing) {
    // `a` is the caller's working copy, while `s` is the live document. Changes to `a` only set
    // `changed`; drawChrAnim puts the copy back. The picks made in the Tileset and on the
    // Nametable go to the document directly and show up here on the next frame.
    nes::DocState& s = e.doc.state;
    const bool cells = a.kind == 2;
    const float fs = ImGui::GetFontSize(), fh = ImGui::GetFrameHeight();
    if (cells) {
        pickButton(e, ICON_MAP "  Pick cells on the Nametable", 5,
                   "Click cells on the Nametable to add or remove them (drag to do several).\nOnly these spots change; "
                   "other places using the same tiles don't.");
        ImGui::SameLine();
        const int n = (int)a.targets.size();
        ImGui::TextDisabled("%d cell%s on screen %d", n, n == 1 ? "" : "s", a.screen);
        // All cells of an animation lie on one screen. Switching acts on the live state, not on
        // the copy, so the revision is raised here.
        if (n > 0 && a.screen != s.curScreen) {
            ImGui::SameLine();
            if (ImGui::SmallButton("Go to it")) nes::switchScreen(s, a.screen), ++e.doc.revision;
        }
    } else {
        pickButton(e, ICON_TILES "  Pick tiles in the Tileset", 3,
                   "Click tiles in the Tileset to add or remove them. These pattern-table tiles get new graphics each "
                   "frame,\neverywhere they're used.");
        ImGui::SameLine();
        std::string list;
        for (size_t i = 0; i < a.targets.size() && i < 10; ++i) {
            char b[8];
            std::snprintf(b, sizeof b, "$%02X ", a.targets[i] & 0xFF);
            list += b;
        }
        if (a.targets.size() > 10) list += "...";
        const int n = (int)a.targets.size();
        ImGui::TextDisabled("%d tile%s %s", n, n == 1 ? "" : "s", list.c_str());
    }
    ImGui::TextUnformatted(cells ? "Most bytes per frame" : "Most tiles per frame");
    ImGui::SameLine();
    if (stepField("##limit", a.frameLimit, 1, 512, 6.5f * fs)) changed = true;
    tip(cells ? "What your game can write to the nametable in one vblank, besides its other updates.\nEach changed tile "
                "is 1 byte; a palette change rewrites that area's attribute byte."
              : "What your game can copy in one vblank (16 bytes per tile), besides its other updates.\nAbout 8 is "
                "typical; less if you also update the nametable or palettes then.");
    ImGui::SeparatorText("Frames");
    if (a.targets.empty()) ImGui::TextDisabled(cells ? "Pick some cells first." : "Pick some tiles first.");
    // The animation's own screen, which need not be the one on show, so "as drawn" slots preview
    // the right cells.
    const nes::Nametable& nt = nes::screenAt(s, a.screen);
    const int base = bgBankOf(s) * 256;
    const int n = nes::chrAnimFrameCount(a);
    // The frame is deleted only after the loop, so `n` and the indexes stay valid while the rows
    // are drawn.
    int del = -1;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    std::vector<TileStrip>& strips = e.chrAnimUi.frameTiles;
    // Each frame has its own strip because ImGui draws its lists after the window code has run: a
    // single strip refilled for each row would show the last row's tiles everywhere. The list is
    // grown here and not shrunk, so strips may be left over after a delete.
    if ((int)strips.size() < n) strips.resize((size_t)n);
    std::vector<int> tiles, pals;
    std::vector<char> inChr;
    for (int o = 0; o < n; ++o) {
        ImGui::PushID(o);
        if (o == playing) ImGui::TextColored(ImGui::ColorConvertU32ToFloat4(withAlpha(ui::kAccent, 255)), "%d", o + 1);
        else ImGui::Text("%d", o + 1);
        ImGui::SameLine();
        if (stepField("##dur", a.durations[(size_t)o], 1, 255, 6.5f * fs)) changed = true;
        tip("Duration in 60 Hz frames");
        ImGui::SameLine();
        const int w = nes::chrAnimWrites(s, a, o);
        // The limit is only compared for the warning; nothing here stops a frame from going over
        // it.
        const bool over = w > a.frameLimit;
        if (over) ImGui::TextColored(kWarnColour, ICON_WARNING " %d", w);
        else ImGui::TextDisabled("%d", w);
        if (ImGui::IsItemHovered(ImGuiHoveredFlags_ForTooltip))
            ImGui::SetTooltip(cells ? "%d bytes to write going into this frame (limit %d)%s"
                                    : "%d tiles to copy going into this frame (limit %d)%s",
                              w, a.frameLimit, over ? ": too many for one vblank. Spread the changes over more frames." : "");
        ImGui::SameLine();
        if (ImGui::SmallButton(ICON_TRASH)) del = o;
        std::vector<int>& list = a.sources[(size_t)o];
        // Fills a short list with -1 (as drawn), so every target has an entry to index. This
        // touches the copy only and reaches the document with the next real change.
        if (list.size() < a.targets.size()) list.resize(a.targets.size(), -1);
        tiles.assign(a.targets.size(), 0);
        pals.assign(a.targets.size(), pal);
        for (size_t j = 0; j < a.targets.size(); ++j) {
            const int v = list[j], target = a.targets[j];
            // A cell's source packs a tile and a palette. -1 keeps what the screen has, 0 to 255
            // is a tile in the screen's palette, and from 256 up the part above the low byte is
            // the palette plus one. 0x305 is tile $05 in palette 2, since (0x305 >> 8) - 1 = 2. A
            // tile copy's source is instead a plain tile number across all banks: 0x1C0 is tile
            // $C0 of bank 1.
            if (cells) {
                const int c = std::clamp(target, 0, nes::Nametable::kTiles - 1);
                tiles[j] = base + (v < 0 ? nt.tiles[c] : v & 0xFF);
                pals[j] = v >= 256 ? (v >> 8) - 1 : drawnPalette(nt, c);
            } else {
                tiles[j] = v < 0 ? base + (target & 0xFF) : v;
            }
        }
        fillStrip(strips[(size_t)o], s, tiles, pals, inChr);
        const float avail = ImGui::GetContentRegionAvail().x;
        // A slot takes its own width plus a gap of 3, and one slot's width is held back for the
        // indent. With fh 20 and 250 available, 230 / 23 gives 10 per row. The minimum of 1 keeps
        // the remainders below from dividing by zero in a narrow window.
        const int perRow = std::max(1, (int)((avail - fh) / (fh + 3)));
        for (int j = 0; j < (int)a.targets.size(); ++j) {
            if (j % perRow == 0) ImGui::Indent(0.6f * fh);
            else ImGui::SameLine(0, 3);
            ImGui::PushID(j);
            const int v = list[(size_t)j], target = a.targets[(size_t)j];
            ImGui::InvisibleButton("##slot", ImVec2(fh, fh), ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
            const ImVec2 p = ImGui::GetItemRectMin();
            // Slots left as drawn are dimmed, so those with a source of their own stand out.
            stripTile(e, dl, strips[(size_t)o], j, inChr[(size_t)j], p, fh, v < 0);
            const bool waiting = (e.chrAnimPick == 4 || e.chrAnimPick == 6) && e.chrAnimUi.chrAnimPickFrame == o &&
                                 e.chrAnimUi.chrAnimPickSlot == j;
            if (waiting) dl->AddRect(p, ImVec2(p.x + fh, p.y + fh), ui::kAccent, 0, 0, 2.0f);
            else dl->AddRect(p, ImVec2(p.x + fh, p.y + fh), IM_COL32(0, 0, 0, 200), 0, 0, 1.0f);
            // Only aims the picking mode at this slot. The tile is written by chrAnimTilesetInput
            // at the next click in the Tileset, which then moves on to the next slot.
            if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) {
                e.chrAnimPick = cells ? 6 : 4;
                e.chrAnimUi.chrAnimPickFrame = o;
                e.chrAnimUi.chrAnimPickSlot = j;
            }
            if (ImGui::IsItemHovered(ImGuiHoveredFlags_ForTooltip)) {
                char what[48] = "as drawn";
                if (cells) {
                    if (v >= 0) {
                        if (v >= 256) std::snprintf(what, sizeof what, "tile $%02X, palette %d", v & 0xFF, (v >> 8) - 1);
                        else std::snprintf(what, sizeof what, "tile $%02X", v & 0xFF);
                    }
                    ImGui::SetTooltip("Cell %d,%d: %s\nClick, then click a tile in the Tileset. Right-click: palette / as drawn.",
                                      target % 32, target / 32, what);
                } else {
                    if (v >= 0) std::snprintf(what, sizeof what, "from CHR tile $%X", v);
                    ImGui::SetTooltip("Tile $%02X: %s\nClick, then click its new graphics in the Tileset. Right-click: as drawn.",
                                      target & 0xFF, what);
                }
            }
            if (ImGui::BeginPopupContextItem("##slotctx")) {
                if (ImGui::MenuItem("As drawn")) list[(size_t)j] = -1, changed = true;
                if (cells) {
                    ImGui::Separator();
                    // Dropping the upper part keeps the tile: 0x305 becomes 0x05. The item is
                    // ticked below 256 and enabled from 0 up, because an as-drawn slot already
                    // follows the screen's palette.
                    if (ImGui::MenuItem("Palette: the screen's", nullptr, v < 256, v >= 0))
                        list[(size_t)j] = v & 0xFF, changed = true;
                    for (int q = 0; q < 4; ++q) {
                        char label[16];
                        std::snprintf(label, sizeof label, "Palette %d", q);
                        if (ImGui::MenuItem(label, nullptr, v >= 256 && (v >> 8) - 1 == q)) {
                            const int c = std::clamp(target, 0, nes::Nametable::kTiles - 1);
                            // A palette can't be stored without a tile, so an as-drawn slot takes
                            // the tile the screen has now: tile $05 with palette 2 becomes 0x05 +
                            // 256 * 3 = 0x305. From then on the slot no longer follows edits to
                            // that cell's tile.
                            list[(size_t)j] = (v < 0 ? nt.tiles[c] : v & 0xFF) + 256 * (q + 1);
                            changed = true;
                        }
                    }
                    ImGui::TextDisabled("(a palette covers the cell's 16x16 area)");
                }
                ImGui::EndPopup();
            }
            ImGui::PopID();
            // Closes the indent opened at the row's first slot, both for a full row and for the
            // short last one. With 10 per row and 12 targets this happens after slots 9 and 11.
            if (j % perRow == perRow - 1 || j + 1 == (int)a.targets.size()) ImGui::Unindent(0.6f * fh);
        }
        ImGui::PopID();
    }
    // deleteChrAnimFrame can refuse, and then nothing counts as changed.
    if (del >= 0 && nes::deleteChrAnimFrame(a, del)) changed = true;
    if (ImGui::Button(ICON_PLUS "  Frame")) {
        nes::addChrAnimFrame(a, 0);
        changed = true;
    }
    ImGui::SameLine();
    ImGui::TextDisabled(cells ? "Click a slot, then a tile in the Tileset (it moves on to the next slot)."
                              : "Click a slot, then its new graphics in the Tileset (it moves on to the next slot).");
}

// The controls of a bank swap.
void swapControls(Editor& e, nes::ChrAnim& a, bool& changed, int pal, int playing) {
    nes::DocState& s = e.doc.state;
    const float fs = ImGui::GetFontSize(), fh = ImGui::GetFrameHeight();
    static const char* const kSizes[] = {"64 tiles (1 KB)", "128 tiles (2 KB)", "256 tiles (4 KB)"};
    // Any stored size falls into one of the three choices, and the choice maps back as 64 << 0, 1
    // or 2, that is 64, 128 or 256.
    const int sizeIndex = a.regionSize >= 256 ? 2 : a.regionSize >= 128 ? 1 : 0;
    int choice = sizeIndex;
    const bool sized = ImGui::Combo(ui::labelFirst("Region size", 8 * fs).c_str(), &choice, kSizes, 3);
    logItem(e, "regionSize");
    if (sized && choice != sizeIndex) {
        nes::setChrAnimRegionSize(a, 64 << choice);
        changed = true;
    }
    // Anything but 128 and 256 counts as 64, so `size` is never zero and always divides 256
    // evenly.
    const int size = a.regionSize == 128 || a.regionSize == 256 ? a.regionSize : 64;
    // The region moves in whole blocks: at 64 tiles the index runs from 0 to 3, and 3 stands for
    // $C0-$FF. A start that isn't on a block boundary is shown rounded down and is rewritten only
    // when the slider is moved.
    int index = std::clamp(a.regionStart / size, 0, 256 / size - 1);
    char shown[32];
    std::snprintf(shown, sizeof shown, "tiles $%02X-$%02X", index * size, index * size + size - 1);
    if (ImGui::SliderInt(ui::labelFirst("Region", 8 * fs).c_str(), &index, 0, 256 / size - 1, shown) &&
        index * size != a.regionStart) {
        a.regionStart = index * size;
        changed = true;
    }
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_ForTooltip))
        ImGui::SetTooltip("The part of the background pattern table (bank %d) that animates.", s.bgBank);
    ImGui::SameLine();
    pickButton(e, ICON_TILES "  Place in Tileset", 1,
               "Click or drag in the Tileset to move the region (it snaps to the block size).\nThe region is outlined in "
               "the Tileset while this window is open.");
    ImGui::SeparatorText("Frames");
    // Pages count blocks of `size` through the whole CHR. Two banks in blocks of 64 make 512 / 64
    // = 8 pages, so the last is 7. With no banks it stays at 0, a valid slider range.
    const int lastPage = std::max(0, s.chr.banks * 256 / size - 1);
    const int n = nes::chrAnimFrameCount(a);
    int del = -1;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    std::vector<TileStrip>& strips = e.chrAnimUi.frameTiles;
    if ((int)strips.size() < n) strips.resize((size_t)n);
    // The preview shows just the first eight tiles of a block, whatever its size.
    std::vector<int> tiles(8);
    const std::vector<int> pals(8, pal);
    std::vector<char> inChr;
    for (int i = 0; i < n; ++i) {
        ImGui::PushID(i);
        // The number lights up both for the frame that is playing and for the one waiting for a
        // block, so the user sees where the next Tileset click goes.
        const bool waiting = e.chrAnimPick == 2 && e.chrAnimUi.chrAnimPickFrame == i;
        if (i == playing || waiting) ImGui::TextColored(ImGui::ColorConvertU32ToFloat4(withAlpha(ui::kAccent, 255)), "%d", i + 1);
        else ImGui::Text("%d", i + 1);
        int& page = a.pages[(size_t)i];
        for (int k = 0; k < 8; ++k) tiles[(size_t)k] = page * size + k;
        fillStrip(strips[(size_t)i], s, tiles, pals, inChr);
        for (int k = 0; k < 8; ++k) {
            // -1 asks for the normal spacing after the number; the tiles that follow are 1 pixel
            // apart.
            ImGui::SameLine(0, k ? 1.0f : -1.0f);
            ImGui::Dummy(ImVec2(fh, fh));
            stripTile(e, dl, strips[(size_t)i], k, inChr[(size_t)k], ImGui::GetItemRectMin(), fh, false);
        }
        ImGui::SameLine();
        char label[40];
        // This finished text is the slider's format. It has no format code left, so the slider
        // shows the tile and bank instead of the page: page 5 at size 64 reads "tiles $140 (bank
        // 1)".
        std::snprintf(label, sizeof label, "tiles $%X (bank %d)", page * size, page * size / 256);
        ImGui::SetNextItemWidth(7 * fs);
        int p = page;
        if (ImGui::SliderInt("##chunk", &p, 0, lastPage, label) && p != page) {
            page = p;
            changed = true;
        }
        if (ImGui::IsItemHovered(ImGuiHoveredFlags_ForTooltip))
            ImGui::SetTooltip("Which part of the CHR this frame shows (in steps of %d tiles).", size);
        ImGui::SameLine();
        const bool pick = pickFace(ICON_PICKER, waiting, true);
        tip("Pick this frame's block in the Tileset (each click moves on to the next frame).");
        if (pick) {
            // Picking can start at any frame. Pressing the button of the waiting frame ends the
            // mode, while another frame's button moves the mode there.
            e.chrAnimPick = waiting ? 0 : 2;
            e.chrAnimUi.chrAnimPickFrame = i;
        }
        ImGui::SameLine();
        if (stepField("##dur", a.durations[(size_t)i], 1, 255, 6.5f * fs)) changed = true;
        tip("Duration in 60 Hz frames");
        ImGui::SameLine();
        if (ImGui::SmallButton(ICON_TRASH)) del = i;
        ImGui::PopID();
    }
    if (del >= 0 && nes::deleteChrAnimFrame(a, del)) changed = true;
    if (ImGui::Button(ICON_PLUS "  Frame")) {
        nes::addChrAnimFrame(a, lastPage);
        changed = true;
    }
    ImGui::SameLine();
    ImGui::TextDisabled("Each frame's chunk replaces tiles $%02X-$%02X while it plays.", a.regionStart,
                        a.regionStart + size - 1);
}

// The "##scrolltiles" popup: makes a scrolling-tiles animation from the Tile Editor's block.
void scrollingTilesPopup(Editor& e) {
    // EndPopup may be called only when BeginPopup returned true. The popup is found by its id
    // within the current window, so this has to be called in the same window and id scope as the
    // OpenPopup in drawChrAnim.
    if (!ImGui::BeginPopup("##scrolltiles")) return;
    ChrAnimState& u = e.chrAnimUi;
    const float fs = ImGui::GetFontSize();
    // curTile counts through all banks: 300 is tile 44 ($2C) of bank 1.
    const int bank = e.curTile / 256, tile = e.curTile % 256;
    // A tile that was opened from the nametable is a block of one, whatever size was last selected
    // in the Tileset.
    const int w = e.editFromNametable ? 1 : e.editTilesW, h = e.editFromNametable ? 1 : e.editTilesH;
    ImGui::Text("Block: %d\xC3\x97%d tiles at $%02X in bank %d", w, h, tile, bank);
    ImGui::TextDisabled("(select it in the Tileset: drag for a bigger block)");
    static const char* const kDirs[] = {"Left", "Right", "Up", "Down"};
    static const char* const kSteps[] = {"1", "2", "4", "8"};
    ImGui::Combo(ui::labelFirst("Direction", 8 * fs).c_str(), &u.scrollTilesDir, kDirs, 4);
    ImGui::Combo(ui::labelFirst("Pixels per step", 8 * fs).c_str(), &u.scrollTilesStep, kSteps, 4);
    ImGui::SliderInt(ui::labelFirst("Frames per step", 8 * fs).c_str(), &u.scrollTilesFrames, 1, 30, "%d");
    // A slider accepts typed values outside its range, so the settings are brought back into range
    // before they are used as a shift count and passed on.
    u.scrollTilesDir = std::clamp(u.scrollTilesDir, 0, 3);
    u.scrollTilesStep = std::clamp(u.scrollTilesStep, 0, 3);
    u.scrollTilesFrames = std::clamp(u.scrollTilesFrames, 1, 30);
    const int step = 1 << u.scrollTilesStep;
    // The art is back where it began after travelling the block's length along the direction of
    // movement. A block 2 tiles wide going left by 4 pixels needs 16 / 4 = 4 frames.
    const int length = u.scrollTilesDir < 2 ? w * 8 : h * 8;
    if (length % step == 0 && length / step != 0)
        ImGui::TextDisabled("%d frames; each needs a copy of its 64-256 tile region in new banks.", length / step);
    const bool make = ImGui::Button(ICON_BUILD "  Make it", ImVec2(8 * fs, 0));
    // A popup is a window of its own: the item goes under the window that opened it.
    if (e.tileWin.logItems)
        e.tileWin.items["ChrAnim/makeIt"] = ImVec4(ImGui::GetItemRectMin().x, ImGui::GetItemRectMin().y,
                                                   ImGui::GetItemRectMax().x, ImGui::GetItemRectMax().y);
    if (make) {
        // At most one of the two is nonzero. Left and up are negative, as in screen coordinates.
        const int dx = u.scrollTilesDir == 0 ? -step : u.scrollTilesDir == 1 ? step : 0;
        const int dy = u.scrollTilesDir == 2 ? -step : u.scrollTilesDir == 3 ? step : 0;
        // The work is done on a full copy, so a failure leaves the document untouched and starts
        // no edit. On success beginEdit comes before the state is replaced and the revision is
        // raised afterwards, the order the other edits in this window keep too.
        nes::DocState copy = e.doc.state;
        std::string error;
        const int at = nes::makeScrollingTiles(copy, bank, tile, w, h, dx, dy, u.scrollTilesFrames, error);
        if (at < 0) {
            e.showError(error);
        } else {
            e.doc.editContext = "Scrolling tiles";
            e.doc.beginEdit(nes::EditTiles);
            e.doc.state = std::move(copy);
            ++e.doc.revision;
            u.curChrAnim = at;
            // Looked up only after the move, since replacing the state replaces the list this
            // refers to.
            const nes::ChrAnim& a = e.doc.state.chrAnims[(size_t)at];
            if (bank == e.doc.state.bgBank)
                e.setStatus("Made \"" + a.name + "\": " + std::to_string(a.pages.size()) +
                            " frames in new banks. Press Play to see it.");
            else
                e.setStatus("Made it. The animation shows when the nametable uses bank " + std::to_string(bank) + ".");
            ImGui::CloseCurrentPopup();
        }
    }
    ImGui::EndPopup();
}

}  // namespace

// Draws the toolbar, the list of animations on the left and the editor of the selected one on the
// right. The editor part hands a working copy to swapControls or listControls, by kind, and stores
// it at the end if anything changed. Every path after beginFloating has to reach ImGui::End, so
// the early returns call it themselves.
void Editor::drawChrAnim() {
    if (!showChrAnimation) return;
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + vp->WorkSize.x * 0.5f, vp->WorkPos.y + vp->WorkSize.y * 0.5f),
                            ImGuiCond_FirstUseEver, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(620, 440), ImGuiCond_FirstUseEver);
    if (!dock.beginFloating(ICON_TILES "  CHR Animation###ChrAnim", &showChrAnimation)) {
        ImGui::End();
        return;
    }
    nes::DocState& s = doc.state;
    ChrAnimState& u = chrAnimUi;
    const float fs = ImGui::GetFontSize();
    if (ImGui::Button(chrAnimPlay ? ICON_PAUSE "  Stop" : ICON_PLAY "  Play on the nametable")) {
        chrAnimPlay = !chrAnimPlay;
        // Reset on both starting and stopping, so playing begins at the first frame.
        chrAnimTime = 0;
    }
    logItem(*this, "play");
    ImGui::SameLine();
    if (ImGui::Button(ICON_PLUS "  Animation")) {
        doc.beginEdit(nes::EditNametable);
        u.curChrAnim = nes::addChrAnim(s);
        ++doc.revision;
    }
    logItem(*this, "add");
    ImGui::SameLine();
    if (ImGui::Button(ICON_ARROW_RIGHT "  Scrolling tiles...")) ImGui::OpenPopup("##scrolltiles");
    logItem(*this, "scrolling");
    tip("Make an animation where the art inside a block of tiles slides along and wraps around:\na far-off wall, "
        "clouds or water that seems to scroll behind the scenery.");
    scrollingTilesPopup(*this);
    ImGui::SameLine();
    if (ImGui::Button("Export .s...") && !s.chrAnims.empty()) actionExportChrAnims(false);
    logItem(*this, "exportS");
    ImGui::SameLine();
    if (ImGui::Button("Export .h...") && !s.chrAnims.empty()) actionExportChrAnims(true);
    logItem(*this, "exportH");

    if (s.chrAnims.empty()) {
        ui::textDisabledWrapped(
            "Animated tiles (water, conveyors, flickering torches). Three kinds (pick one after adding an animation):\n"
            "- Bank swap: a region of the background pattern table (64, 128 or 256 tiles) shows a different block of "
            "your CHR each frame, the way MMC3 and similar mappers swap CHR banks.\n- Tile copy (CHR-RAM games): tiles "
            "you pick get new graphics each frame, copied in vblank (about 8 per frame).\n- Nametable cells: chosen "
            "spots on one screen show other tiles (and palettes) each frame.");
        ImGui::End();
        return;
    }
    // The list may have become shorter since the last frame; a delete below, for one, leaves
    // curChrAnim as it was. This has to come after the empty check, because an empty list would
    // give an upper bound of -1.
    u.curChrAnim = std::clamp(u.curChrAnim, 0, (int)s.chrAnims.size() - 1);
    ImGui::BeginChild("##alist", ImVec2(10 * fs, 0), ImGuiChildFlags_Border | ImGuiChildFlags_ResizeX);
    int deleteAt = -1;
    for (int i = 0; i < (int)s.chrAnims.size(); ++i) {
        ImGui::PushID(i);
        if (ImGui::Selectable(s.chrAnims[(size_t)i].name.c_str(), i == u.curChrAnim)) u.curChrAnim = i;
        logItem(*this, "row" + std::to_string(i));
        if (ImGui::BeginPopupContextItem("##rowctx")) {
            if (ImGui::MenuItem("Delete")) deleteAt = i;
            ImGui::EndPopup();
        }
        ImGui::PopID();
    }
    ImGui::EndChild();
    // The erase waits until the loop over the list is done. The rest of the window is then skipped
    // for this frame, as the list may now be empty or curChrAnim past its end.
    if (deleteAt >= 0) {
        doc.beginEdit(nes::EditNametable);
        s.chrAnims.erase(s.chrAnims.begin() + deleteAt);
        ++doc.revision;
        ImGui::End();
        return;
    }
    ImGui::SameLine();
    ImGui::BeginChild("##aedit");
    // A copy, so that beginEdit at the end still finds the document unaltered, however many
    // controls touched the animation during this frame.
    nes::ChrAnim a = s.chrAnims[(size_t)u.curChrAnim];
    bool changed = false;
    {
        // The name is limited to 63 bytes and the closing zero. It is taken over only on Enter,
        // and an empty or unchanged one is ignored, so typing doesn't start an edit per letter.
        char buf[64];
        std::snprintf(buf, sizeof buf, "%s", a.name.c_str());
        if (ImGui::InputText(ui::labelFirst("Name", 12 * fs).c_str(), buf, sizeof buf,
                             ImGuiInputTextFlags_EnterReturnsTrue) &&
            buf[0] && a.name != buf) {
            a.name = buf;
            changed = true;
        }
        logItem(*this, "name");
    }
    static const char* const kKinds[] = {"Bank swap (mapper)", "Tile copy (CHR-RAM)", "Nametable cells"};
    int kind = std::clamp(a.kind, 0, 2);
    if (ImGui::Combo(ui::labelFirst("Type", 12 * fs).c_str(), &kind, kKinds, 3) && kind != a.kind) {
        nes::setChrAnimKind(a, kind, s.curScreen);
        // The picking modes belong to one kind each (4 fills tile copy slots, 6 fills cells), so a
        // mode left on would write the wrong sort of source into the new kind.
        chrAnimPick = 0;
        changed = true;
    }
    logItem(*this, "type");
    tip("Bank swap: a block of tiles shows another block of the CHR each frame (MMC3, MMC5...: almost free).\nTile "
        "copy: any tiles you pick get new graphics each frame (CHR-RAM games; about 8 tiles fit per frame).\nNametable "
        "cells: chosen spots on one screen show other tiles (and palettes) each frame.");
    // Any tileset palette outside 0..3 is previewed in palette 0.
    const int pal = tilesetPalette >= 0 && tilesetPalette <= 3 ? tilesetPalette : 0;
    // chrAnimTime is in seconds and durations are in 60 Hz frames, so half a second is passed as
    // 30. While stopped, -1 matches no row and none is highlighted.
    const int playing = chrAnimPlay ? nes::chrAnimFrame(a, (int)(chrAnimTime * 60)) : -1;
    if (a.kind == 0) swapControls(*this, a, changed, pal, playing);
    else listControls(*this, a, changed, pal, playing);
    if (changed) {
        // The one place where the controls' changes reach the document, as a single edit.
        doc.beginEdit(nes::EditNametable);
        s.chrAnims[(size_t)u.curChrAnim] = std::move(a);
        ++doc.revision;
    }
    ImGui::EndChild();
    ImGui::End();
}

// =============================================================================================
// [Picking]

nes::ChrAnim* Editor::chrAnimSelected() {
    // Null when the window is closed or there is no animation, which also switches off the picking
    // and the overlays. The result points into the document's list, so it must not be kept across
    // anything that adds, erases or replaces animations.
    std::vector<nes::ChrAnim>& list = doc.state.chrAnims;
    if (!showChrAnimation || list.empty()) return nullptr;
    return &list[(size_t)std::clamp(chrAnimUi.curChrAnim, 0, (int)list.size() - 1)];
}

// Takes the pointer over tile `t` of the Tileset for every mode except 5, which chrAnimNtInput
// handles. It changes the document's animation in place, so a branch has to call `step` before its
// first write. `t` counts through all banks, while `b` is the number within the bank.
void Editor::chrAnimTilesetInput(int t, bool clicked, bool held, bool rightClicked) {
    nes::ChrAnim* a = chrAnimSelected();
    if (!a) {
        chrAnimPick = 0;
        return;
    }
    ChrAnimState& u = chrAnimUi;
    const int n = nes::chrAnimFrameCount(*a), b = t & 0xFF;
    auto step = [this](const char* label) {
        doc.editContext = label;
        doc.beginEdit(nes::EditNametable);
    };
    if (chrAnimPick == 1) {
        const int size = a->regionSize > 0 ? a->regionSize : 64;
        // Snaps to the block under the pointer: $5A at size 64 gives 90 / 64 * 64 = 64, the region
        // $40-$7F.
        const int r = b / size * size;
        ImGui::SetTooltip("Region: $%02X-$%02X", r, r + size - 1);
        // The edit begins with the click alone. While the button is held, later moves change the
        // region without beginning another, and the revision rises only when the block changes.
        if (clicked) step("Move animation region");
        if ((clicked || held) && a->regionStart != r) {
            a->regionStart = r;
            ++doc.revision;
        }
    } else if (chrAnimPick == 2) {
        const int size = a->regionSize > 0 ? a->regionSize : 64;
        // Uses the number across all banks: $1C5 at size 64 is 453 / 64 = page 7, which starts at
        // $1C0 in bank 1.
        const int page = t / size;
        ImGui::SetTooltip("Frame %d: tiles $%X (bank %d)", u.chrAnimPickFrame + 1, page * size, page * size / 256);
        if (clicked && u.chrAnimPickFrame >= 0 && u.chrAnimPickFrame < n) {
            step("Pick animation frame");
            a->pages[(size_t)u.chrAnimPickFrame] = page;
            ++doc.revision;
            // After the increment, `done` is both the number of the frame just set, counted from
            // 1, and the index of the next. Setting index 0 of 4 frames reads "Frame 1 set; now
            // click frame 2's block."
            const int done = ++u.chrAnimPickFrame;
            if (done < n) {
                setStatus("Frame " + std::to_string(done) + " set; now click frame " + std::to_string(done + 1) +
                          "'s block.");
            } else {
                chrAnimPick = 0;
                setStatus("Picked the last frame's block.");
            }
        }
    } else if (chrAnimPick == 3) {
        const bool present = std::find(a->targets.begin(), a->targets.end(), b) != a->targets.end();
        ImGui::SetTooltip("%s tile $%02X", present ? "Remove" : "Add", b);
        if (clicked) {
            step(present ? "Remove animated tile" : "Add animated tile");
            // Targets are stored as 0 to 255 without a bank. A click in a bank other than the
            // background's still counts, and the note tells the user which bank is meant.
            nes::setChrAnimTarget(*a, b, !present);
            if (doc.state.bgBank != t / 256)
                setStatus("Note: tiles are numbered in the background bank (bank " + std::to_string(doc.state.bgBank) +
                          ").");
            ++doc.revision;
        }
    } else if (chrAnimPick == 4 || chrAnimPick == 6) {
        // Frames or targets can be removed in the window while the mode is on. Ending the mode
        // here keeps the indexes below inside their lists.
        if (u.chrAnimPickFrame < 0 || u.chrAnimPickFrame >= n || a->targets.empty()) {
            chrAnimPick = 0;
            return;
        }
        const int slots = (int)a->targets.size();
        u.chrAnimPickSlot = std::clamp(u.chrAnimPickSlot, 0, slots - 1);
        ImGui::SetTooltip("Frame %d, %s %d: $%02X%s", u.chrAnimPickFrame + 1, chrAnimPick == 4 ? "tile" : "cell",
                          u.chrAnimPickSlot + 1, b, rightClicked ? "" : "\nRight-click: as drawn");
        if (!clicked && !rightClicked) return;
        step("Pick animation tile");
        std::vector<int>& list = a->sources[(size_t)u.chrAnimPickFrame];
        if ((int)list.size() < slots) list.resize((size_t)slots, -1);
        int& v = list[(size_t)u.chrAnimPickSlot];
        // A tile copy stores the number across all banks, a cell just the low byte. The cell keeps
        // a palette it already has: 0x305 with a click on $12 becomes 0x312. An as-drawn cell
        // needs its own case because -1 has every bit set, so keeping its upper bits would leave
        // it negative.
        if (rightClicked) v = -1;
        else if (chrAnimPick == 4) v = t;
        else v = v < 0 ? b : (v & ~0xFF) | b;
        ++doc.revision;
        // Both a pick and a right click move on, first through the slots and then to the next
        // frame. Two frames of three slots take six clicks from the start.
        if (++u.chrAnimPickSlot >= slots) {
            u.chrAnimPickSlot = 0;
            if (++u.chrAnimPickFrame >= n) {
                chrAnimPick = 0;
                setStatus("Filled the last frame.");
            }
        }
    }
}

// Handles mode 5, adding or removing cells by clicking or dragging. It returns true as long as
// that mode is on with a cells animation selected, even when the pointer is outside or the screen
// is the wrong one, and false otherwise.
bool Editor::chrAnimNtInput(int column, int row, bool inside, bool hovered, bool held) {
    if (chrAnimPick != 5) return false;
    nes::ChrAnim* a = chrAnimSelected();
    if (!a || a->kind != 2) {
        chrAnimPick = 0;
        return false;
    }
    ChrAnimState& u = chrAnimUi;
    // Comes before the hover test, so letting go of the button outside the view also ends the
    // drag.
    if (!held) u.chrAnimDrag = 0;
    if (!inside || !hovered) return true;
    nes::DocState& s = doc.state;
    // The cells share one screen number, so cells from a second screen can't be mixed in. With no
    // cells yet any screen will do, and the first cell picked sets it.
    if (!a->targets.empty() && a->screen != s.curScreen) {
        ImGui::SetTooltip("This animation's cells are on screen %d (Go to it, in CHR Animation).", a->screen);
        return true;
    }
    const int c = row * 32 + column;
    const bool present = std::find(a->targets.begin(), a->targets.end(), c) != a->targets.end();
    ImGui::SetTooltip("%s cell %d,%d", present ? "Remove" : "Add", column, row);
    if (!held) return true;
    // The first cell decides for the whole drag: 1 adds and -1 removes. Without this, a held
    // button would flip the same cell on every frame. The edit begins here too, once per drag.
    if (u.chrAnimDrag == 0) {
        u.chrAnimDrag = present ? -1 : 1;
        doc.editContext = "Pick animated cells";
        doc.beginEdit(nes::EditNametable);
        // Looked up again after beginEdit, so the writes below don't rest on the pointer taken
        // before it.
        a = chrAnimSelected();
        a->screen = s.curScreen;
        ++doc.revision;
    }
    // This runs on every frame the button is held, so the revision rises only when the target list
    // really changed.
    if (nes::setChrAnimTarget(*a, c, u.chrAnimDrag > 0)) ++doc.revision;
    return true;
}

// =============================================================================================
// [Overlays]

void Editor::chrAnimTilesetOverlay(ImDrawList* dl, ImVec2 o, float cell) {
    const nes::ChrAnim* a = chrAnimSelected();
    if (!a) return;
    const nes::DocState& s = doc.state;
    const ChrAnimState& u = chrAnimUi;
    const int n = nes::chrAnimFrameCount(*a);
    // Shows the frame that is playing, or while stopped the one picking has reached.
    int f = chrAnimPlay ? nes::chrAnimFrame(*a, (int)(chrAnimTime * 60)) : -1;
    if (f < 0) f = u.chrAnimPickFrame;
    const bool bgShown = curBank == s.bgBank;
    // The Tileset shows one bank as 16 by 16 tiles from corner `o`. Tile $2C (44) is in column 12
    // of row 2.
    auto cellAt = [&](int tile) { return ImVec2(o.x + (tile % 16) * cell, o.y + (tile / 16) * cell); };
    const float fontH = ImGui::GetFontSize();
    if (a->kind != 0) {
        if (n == 0) return;
        // Picking leaves chrAnimPickFrame at `n` after the last frame, which would be past the end
        // of `sources`.
        const int shown = std::clamp(f, 0, n - 1);
        const std::vector<int>& list = a->sources[(size_t)shown];
        const int base = bgBankOf(s) * 256;
        for (size_t j = 0; j < a->targets.size(); ++j) {
            char label[16];
            std::snprintf(label, sizeof label, "%d", (int)j + 1);
            const bool waiting = (chrAnimPick == 4 || chrAnimPick == 6) && u.chrAnimPickSlot == (int)j;
            const float width = waiting ? 3.0f : 1.5f;
            const int target = a->targets[j];
            // Only a tile copy has targets that are tiles, and they are outlined only while the
            // background's bank is on show. The sources further down can lie in another bank, so
            // they are tested on their own. A target and its source carry the same number.
            if (a->kind == 1 && bgShown && target >= 0 && target < 256) {
                const ImVec2 p = cellAt(target);
                dl->AddRectFilled(p, ImVec2(p.x + cell, p.y + cell), withAlpha(ui::kAccent, 45));
                dl->AddRect(p, ImVec2(p.x + cell, p.y + cell), ui::kAccent, 0, 0, width);
                if (cell >= 20) dl->AddText(ImVec2(p.x + 2, p.y + cell - fontH), ui::kAccent, label);
            }
            // The source list may be shorter than the targets; a missing entry counts as drawn,
            // which has no source to mark.
            const int v = j < list.size() ? list[j] : -1;
            if (v < 0) continue;
            // A cell's source has no bank of its own: the low byte is a tile in the background
            // bank, and the palette part is dropped.
            const int tile = a->kind == 1 ? v : base + (v & 0xFF);
            if (tile / 256 != curBank) continue;
            const ImVec2 p = cellAt(tile % 256);
            dl->AddRect(ImVec2(p.x + 1, p.y + 1), ImVec2(p.x + cell - 1, p.y + cell - 1), kSlotColour, 0, 0, width);
            if (cell >= 20)
                dl->AddText(ImVec2(p.x + cell - 2 - ImGui::CalcTextSize(label).x, p.y + 2), kSlotColour, label);
        }
        return;
    }
    const int size = a->regionSize == 128 || a->regionSize == 256 ? a->regionSize : 64;
    // At 16 tiles to a row, a 64-tile block is 4 rows high and a 256-tile block fills all 16.
    const float rows = size / 16.0f;
    for (int i = 0; i < n; ++i) {
        // Widened before multiplying, so a very large stored page can't overflow an int.
        const long long first = (long long)a->pages[(size_t)i] * size;
        // The test for a negative start is needed because division rounds toward zero: -64 / 256
        // is 0 and would pass for bank 0.
        if (first / 256 != curBank || first < 0) continue;
        const bool cur = i == f;
        const ImVec2 p = cellAt((int)(first % 256));
        const ImU32 colour = IM_COL32(255, 200, 80, cur ? 230 : 90);
        dl->AddRect(ImVec2(p.x + 2, p.y + 2), ImVec2(o.x + 16 * cell - 2, p.y + rows * cell - 2), colour, 0, 0,
                    cur ? 2.0f : 1.0f);
        char label[16];
        std::snprintf(label, sizeof label, "F%d", i + 1);
        // The same 6 that backdropText adds to the text, so the label's box ends 10 pixels before
        // the right edge of the grid.
        const float w = ImGui::CalcTextSize(label).x + 6;
        backdropText(dl, ImVec2(o.x + 16 * cell - 10 - w, p.y + 3), IM_COL32(255, 200, 80, cur ? 255 : 150), label);
    }
    if (!bgShown) return;
    // Rounded down to the start of a row, because the outline is drawn across the full width.
    const int start = std::clamp(a->regionStart, 0, 255) / 16 * 16;
    const ImVec2 p = cellAt(start);
    // Cut off at the bottom of the grid: a start of $F0 with 4 rows would otherwise reach 3 rows
    // below it.
    const ImVec2 q(o.x + 16 * cell, std::min(o.y + 16 * cell, p.y + rows * cell));
    dl->AddRectFilled(p, q, withAlpha(ui::kAccent, 35));
    dl->AddRect(ImVec2(p.x - 1, p.y - 1), ImVec2(q.x + 1, q.y + 1), ui::kAccent, 0, 0, chrAnimPick == 1 ? 3.0f : 2.0f);
    char label[96];
    std::snprintf(label, sizeof label, "%s: $%02X-$%02X", a->name.c_str(), a->regionStart & 0xFF,
                  (a->regionStart + size - 1) & 0xFF);
    backdropText(dl, ImVec2(p.x + 3, p.y + 3), ui::kAccent, label);
}

void Editor::chrAnimNtOverlay(ImDrawList* dl, ImVec2 o, float cell) {
    const nes::ChrAnim* a = chrAnimSelected();
    if (!a) return;
    const nes::DocState& s = doc.state;
    const nes::Nametable& nt = s.nametable;
    auto cellAt = [&](int c) { return ImVec2(o.x + (c % 32) * cell, o.y + (c / 32) * cell); };
    // The first two kinds animate tiles, not places, so every cell of the shown screen that uses
    // such a tile is tinted. For a bank swap that is a range: start $40 with size 64 takes in $40
    // to $7F.
    if (a->kind != 2) {
        for (int c = 0; c < nes::Nametable::kTiles; ++c) {
            const int t = nt.tiles[c];
            const bool hit = a->kind == 0 ? t >= a->regionStart && t < a->regionStart + a->regionSize
                                          : std::find(a->targets.begin(), a->targets.end(), t) != a->targets.end();
            if (!hit) continue;
            const ImVec2 p = cellAt(c);
            dl->AddRectFilled(p, ImVec2(p.x + cell, p.y + cell), withAlpha(ui::kAccent, 55));
        }
        return;
    }
    // Compares addresses, not contents, so a different screen that happens to look the same isn't
    // marked.
    if (&nes::chrAnimScreen(s, *a) != &nt) return;
    const float fontH = ImGui::GetFontSize();
    for (size_t j = 0; j < a->targets.size(); ++j) {
        const int c = a->targets[j];
        // A target outside the screen has no place on the grid, so it is skipped, but the numbers
        // of the others stay the same.
        if (c < 0 || c >= nes::Nametable::kTiles) continue;
        const ImVec2 p = cellAt(c);
        const bool waiting = chrAnimPick == 6 && chrAnimUi.chrAnimPickSlot == (int)j;
        dl->AddRectFilled(p, ImVec2(p.x + cell, p.y + cell), withAlpha(ui::kAccent, 50));
        dl->AddRect(p, ImVec2(p.x + cell, p.y + cell), ui::kAccent, 0, 0, waiting ? 3.0f : 1.5f);
        // Below 20 pixels there is no room for a readable number, so only the tint and outline are
        // drawn.
        if (cell >= 20) {
            char label[16];
            std::snprintf(label, sizeof label, "%d", (int)j + 1);
            dl->AddText(ImVec2(p.x + 2, p.y + cell - fontH), ui::kAccent, label);
        }
    }
}
