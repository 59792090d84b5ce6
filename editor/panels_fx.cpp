// Palette effects: the live preview of colour cycles and palette swaps, the Color Cycling window
// and its export, and the Palette Fades window and its export.
//
// Sections:
//   [Preview]   palPreviewBegin, palPreviewEnd, paletteHash, realPalette
//   [Cycles]    drawColorCycles, actionExportColorCycles
//   [Fades]     drawFades, actionExportFades
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>

#include "app/dialogs.h"
#include "app/editor.h"
#include "app/settings.h"
#include "nes/codegen.h"
#include "nes/fileio.h"
#include "nes/palanim.h"
#include "ui/field_label.h"
#include "ui/icons.h"
#include "ui/wrapped_text.h"

// =============================================================================================
// [Preview]

void Editor::palPreviewBegin() {
    nes::DocState& s = doc.state;
    PalAnimState& pa = palAnim;
    // A preview left standing from an earlier frame must not be taken for the true colours.
    nes::restorePreview(doc);
    if (pa.palAnimPlay && (!s.colorCycles.empty() || !s.palSwapAnims.empty())) {
        // The true colours must be saved before the animated ones replace them below: this copy is
        // what the rest of the program reads and what palPreviewEnd puts back.
        pa.palPreviewReal = s.palettes;
        // The clock counts seconds scaled by the speed, and 60 frames make a second: half a second
        // at 2.0x adds 1.0, which is frame 60.
        pa.palAnimTime += (double)ImGui::GetIO().DeltaTime * pa.palAnimSpeed;
        // Clamped so that a clock left running for years still converts to an int.
        const int frame = (int)std::min(pa.palAnimTime * 60.0, 1e9);
        // The shown palettes are also kept aside, so that palPreviewEnd can tell whether something
        // else replaced them during the frame.
        pa.palPreviewShown = s.palettes = nes::animatedPalettes(s, pa.palPreviewReal, frame);
        // A pointer into palAnim, not a copy. It is set only while the document holds preview
        // colours, and being null means that its palettes are the true ones.
        doc.previewBackup = &pa.palPreviewReal;
    }
}

uint64_t Editor::paletteHash() const {
    // Mixes the 32 entries in a fixed order, xor before multiply, so the position of a colour
    // matters as well as its value. The product wraps at 64 bits, which is well defined for
    // unsigned numbers. It reads the document's palettes, so during a preview the hash follows the
    // colours on screen.
    uint64_t h = 1469598103934665603ull;
    for (int p = 0; p < 8; ++p)
        for (int e = 0; e < 4; ++e) h = (h ^ doc.state.palettes.get(p, e)) * 1099511628211ull;
    return h;
}

void Editor::palPreviewEnd() {
    // No backup means that no preview was started or that it has already been taken back, so the
    // palettes must be left alone.
    if (!doc.previewBackup) return;
    // Palettes replaced during the frame without an undo step (another set switched in) stay.
    if (doc.state.palettes == palAnim.palPreviewShown) doc.state.palettes = palAnim.palPreviewReal;
    // Cleared last in either case: from here on the document's own palettes count as the true
    // ones.
    doc.previewBackup = nullptr;
}

const nes::Palettes& Editor::realPalette() const { return nes::realPalette(doc); }

// =============================================================================================
// [Cycles]

namespace {

// A new window opens in the middle of the main window, like the panels that float.
void placeFirstTime(ImVec2 size) {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    // The pivot of one half puts the window's centre on the given point: a work area of 1600 by
    // 900 starting at 0, 20 gives 800, 470. The condition lets a position the user chose earlier
    // win.
    ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + vp->WorkSize.x * 0.5f, vp->WorkPos.y + vp->WorkSize.y * 0.5f),
                            ImGuiCond_FirstUseEver, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(size, ImGuiCond_FirstUseEver);
}

// A name field that renames only on Enter with some text; true then, with the new name in `name`.
bool nameField(std::string& name, float width) {
    char buf[48];
    // The buffer is filled from the name on every frame. Typing is not lost, because ImGui keeps
    // its own text while the field is active. It holds 47 bytes and the ending zero.
    std::snprintf(buf, sizeof buf, "%s", name.c_str());
    ImGui::SetNextItemWidth(width);
    if (!ImGui::InputText("##name", buf, sizeof buf, ImGuiInputTextFlags_EnterReturnsTrue) || !buf[0]) return false;
    // Enter on an unchanged name reports no change, which saves the caller an undo step that does
    // nothing.
    if (name == buf) return false;
    name = buf;
    return true;
}

// A frame count field without step buttons, kept in 1..255; tooltip `tip`.
bool framesField(const char* id, int& value, float width, const char* tip) {
    int v = value;
    const bool edited = ImGui::InputInt(ui::labelFirst(id, width).c_str(), &v, 0, 0);
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_ForTooltip)) ImGui::SetTooltip("%s", tip);
    // Clamped before the comparison: typing 300 over 255 gives 255 and counts as no change, while
    // typing 0 over 8 stores 1.
    v = std::clamp(v, 1, 255);
    if (!edited || v == value) return false;
    value = v;
    return true;
}

}  // namespace

void Editor::drawColorCycles() {
    if (!showColorCycles) return;
    placeFirstTime(ImVec2(640, 480));
    if (!dock.beginFloating(ICON_PALETTE "  Color Cycling###ColorCycles", &showColorCycles)) {
        ImGui::End();
        return;
    }
    PalAnimState& pa = palAnim;
    nes::DocState& s = doc.state;
    const float fh = ImGui::GetFrameHeight();
    // Every change is one undo step of the palette, under this window's name.
    auto change = [this](const std::function<void()>& apply) {
        doc.editContext = "Color cycling";
        // Must come before apply, so that the undo step holds the state from before the change. It
        // also takes a running preview back, so the edit works on the true colours.
        doc.beginEdit(nes::EditPalette);
        apply();
        // A new revision is how results kept from the document, such as the tile usage analysis,
        // find out that they are out of date.
        ++doc.revision;
    };

    // Top line.
    if (ImGui::Button(pa.palAnimPlay ? ICON_PAUSE "  Stop" : ICON_PLAY "  Play")) {
        pa.palAnimPlay = !pa.palAnimPlay;
        // Stop and Play both rewind, so an animation always starts at frame 0 and does not resume.
        pa.palAnimTime = 0;
    }
    logItem(*this, "play");
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_ForTooltip))
        ImGui::SetTooltip("Plays the cycles and swaps on every view (Nametable, Map, Tileset, sprites).\n"
                          "Editing anything pauses the colors for that moment.");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(4 * fh);
    ImGui::SliderFloat("##speed", &pa.palAnimSpeed, 0.1f, 4.0f, "speed %.1fx");
    pa.palAnimSpeed = std::clamp(pa.palAnimSpeed, 0.1f, 4.0f);
    ImGui::SameLine();
    ImGui::TextDisabled("frame %d", pa.palAnimPlay ? (int)std::min(pa.palAnimTime * 60.0, 1e9) : 0);
    ImGui::SameLine();
    if (ImGui::Button(ICON_EXPORT_CODE "  Export .s...")) actionExportColorCycles();
    logItem(*this, "export");

    // Colour cycles.
    ImGui::SeparatorText("Color cycles");
    ui::textDisabledWrapped("A sub-palette's colors rotate (waterfalls, lava, lights), or one color steps through a list.");
    // Only noted here and erased after the loop, because erasing at once would shift the cycles
    // that are still to be drawn.
    int deleteCycle = -1;
    for (int i = 0; i < (int)s.colorCycles.size(); ++i) {
        ImGui::PushID(i);
        // The widgets work on a copy. The document keeps the old values until the change is
        // written at the end of the row, after the undo step has begun.
        nes::ColorCycle c = s.colorCycles[(size_t)i];
        // The swatches show the true colours, not the animated ones, so they hold still while the
        // preview plays.
        const nes::Palettes& real = realPalette();
        const int sub = std::min<int>(c.palette, 7);
        bool changed = false;
        bool on = c.enabled;
        if (ImGui::Checkbox("##on", &on)) {
            c.enabled = on;
            changed = true;
        }
        ImGui::SameLine();
        changed |= nameField(c.name, 4.5f * fh);
        ImGui::SameLine();
        char shown[16];
        // Indexes 0 to 3 are background and 4 to 7 sprites, each numbered from 0: 5 shows as "Spr
        // 1".
        std::snprintf(shown, sizeof shown, "%s %d", c.palette > 3 ? "Spr" : "BG", c.palette & 3);
        ImGui::SetNextItemWidth(3.2f * fh);
        if (ImGui::BeginCombo("##sub", shown)) {
            for (int k = 0; k < 8; ++k) {
                char item[16];
                std::snprintf(item, sizeof item, "%s %d", k > 3 ? "Sprite" : "BG", k & 3);
                // ImGui also reports a click on the entry already chosen; the second test keeps
                // that from becoming an undo step.
                if (ImGui::Selectable(item, k == c.palette) && k != c.palette) {
                    c.palette = (uint8_t)k;
                    changed = true;
                }
            }
            ImGui::EndCombo();
        }
        ImGui::SameLine();
        static const char* const kModes[] = {"Rotate", "List"};
        // The mode is not stored by itself: a cycle with an empty colour list rotates, and one
        // with colours steps through them. Whatever empties the list therefore also changes the
        // mode.
        int mode = c.colors.empty() ? 0 : 1;
        ImGui::SetNextItemWidth(3.6f * fh);
        if (ImGui::Combo("##mode", &mode, kModes, 2) && mode != (c.colors.empty() ? 0 : 1)) {
            // A new list starts as two steps of the colour its entry has now.
            if (mode == 1) c.colors.assign(2, real.get(sub, std::min<int>(c.listSlot, 3)));
            else c.colors.clear();
            changed = true;
        }
        ImGui::SameLine();
        changed |= framesField("##frames", c.frames, 3 * fh, "Frames per step (60 = one second)");
        ImGui::SameLine();
        if (iconButton(c.reverse ? ICON_ARROW_LEFT : ICON_ARROW_RIGHT, "Direction", false, true)) {
            c.reverse = !c.reverse;
            changed = true;
        }
        ImGui::SameLine();
        if (iconButton(ICON_TRASH, "Delete this cycle", false, true)) deleteCycle = i;

        // Second line: what steps.
        ImGui::SetCursorPosX(ImGui::GetCursorPosX() + 8 + fh);
        if (c.colors.empty()) {
            // Entry 0 is left out, since on the NES it is the backdrop that the sub-palettes
            // share.
            for (int e = 1; e <= 3; ++e) {
                ImGui::PushID(e);
                bool bit = (c.mask >> e) & 1;
                if (ImGui::Checkbox("##slot", &bit)) {
                    // Flips a single bit: with mask 6, entries 1 and 2 rotate, and ticking entry 3
                    // gives 6 ^ 8 = 14.
                    c.mask = (uint8_t)(c.mask ^ (1 << e));
                    changed = true;
                }
                ImGui::SameLine(0, 2);
                paletteSwatch("##sw", real.get(sub, e), fh, false, nullptr, false, nullptr);
                ImGui::SameLine();
                ImGui::PopID();
            }
            ImGui::TextDisabled("these colors rotate");
        } else {
            ImGui::TextUnformatted("Color");
            ImGui::SameLine();
            int slot = c.listSlot;
            ImGui::SetNextItemWidth(2.4f * fh);
            if (ImGui::SliderInt("##slotn", &slot, 1, 3, "%d") && slot != c.listSlot) {
                c.listSlot = (uint8_t)std::clamp(slot, 1, 3);
                changed = true;
            }
            ImGui::SameLine();
            ImGui::TextDisabled("steps through:");
            // The colour selected in the Palettes panel, read from the true palettes so that a
            // playing cycle doesn't put a passing colour into the list.
            const uint8_t picked = real.get(std::clamp(subPalette, 0, 7), primaryColor);
            int remove = -1;
            for (int k = 0; k < (int)c.colors.size(); ++k) {
                ImGui::PushID(k);
                ImGui::SameLine(0, k == 0 ? -1.0f : 2.0f);
                bool left = false, right = false;
                paletteSwatch("##lc", c.colors[(size_t)k], fh, false, &left, false, &right);
                if (ImGui::IsItemHovered(ImGuiHoveredFlags_ForTooltip))
                    ImGui::SetTooltip("$%02X. Click: set to the color selected in the Palettes panel. Right-click: remove.",
                                      c.colors[(size_t)k]);
                if (left && c.colors[(size_t)k] != picked) {
                    c.colors[(size_t)k] = picked;
                    changed = true;
                }
                // The last colour can't be removed, because an empty list would turn the cycle
                // into a rotating one.
                if (right && c.colors.size() > 1) remove = k;
                ImGui::PopID();
            }
            if (remove >= 0) {
                c.colors.erase(c.colors.begin() + remove);
                changed = true;
            }
            ImGui::SameLine();
            if (ImGui::SmallButton(ICON_PLUS)) {
                c.colors.push_back(picked);
                changed = true;
            }
            if (ImGui::IsItemHovered(ImGuiHoveredFlags_ForTooltip))
                ImGui::SetTooltip("Add the color selected in the Palettes panel");
        }
        // All widgets of the row end in this one write, so a frame adds at most one undo step for
        // a cycle's fields.
        if (changed) change([&] { s.colorCycles[(size_t)i] = c; });
        ImGui::PopID();
    }
    // Runs after the loop, when no row uses the index any more.
    if (deleteCycle >= 0) change([&] { s.colorCycles.erase(s.colorCycles.begin() + deleteCycle); });
    if (ImGui::Button(ICON_PLUS "  Cycle")) change([&] { s.colorCycles.push_back(nes::newColorCycle(s, subPalette)); });
    logItem(*this, "addcycle");

    // Palette swaps.
    ImGui::SeparatorText("Palette swaps");
    ui::textDisabledWrapped("Steps through palettes from the Palette list (beside the Palettes panel): a hit flash, night, "
                            "a hurt player.");
    // A first set takes the live colours: they must be the true ones.
    if (s.paletteSets.empty()) nes::restorePreview(doc);
    nes::ensurePaletteSets(s);
    // The clamps below use sets - 1 as their upper end, so there must be at least one set by now.
    const int sets = (int)s.paletteSets.size();
    int deleteSwap = -1;
    for (int j = 0; j < (int)s.palSwapAnims.size(); ++j) {
        // The offset keeps these ids apart from those of the cycles above, whose rows use the same
        // labels, such as "##on" and "##name", in the same window.
        ImGui::PushID(1000 + j);
        nes::PalSwapAnim a = s.palSwapAnims[(size_t)j];
        bool changed = false;
        bool on = a.enabled, loop = a.loop;
        if (ImGui::Checkbox("##on", &on)) {
            a.enabled = on;
            changed = true;
        }
        ImGui::SameLine();
        changed |= nameField(a.name, 4.5f * fh);
        ImGui::SameLine();
        if (ImGui::Checkbox("Loop", &loop)) {
            a.loop = loop;
            changed = true;
        }
        ImGui::SameLine();
        if (iconButton(ICON_TRASH, "Delete this swap", false, true)) deleteSwap = j;

        int remove = -1;
        for (int k = 0; k < (int)a.steps.size(); ++k) {
            ImGui::PushID(k);
            nes::PalSwapStep& st = a.steps[(size_t)k];
            // A step may name a set that is no longer in the list. It is drawn as the nearest one,
            // but this alone doesn't count as a change: the corrected index is stored only when
            // something else in the row is edited.
            st.paletteSet = std::clamp(st.paletteSet, 0, sets - 1);
            ImGui::SetCursorPosX(ImGui::GetCursorPosX() + 8 + fh);
            ImGui::SetNextItemWidth(5 * fh);
            if (ImGui::BeginCombo("##set", s.paletteSets[(size_t)st.paletteSet].name.c_str())) {
                for (int p = 0; p < sets; ++p) {
                    ImGui::PushID(p);
                    if (ImGui::Selectable(s.paletteSets[(size_t)p].name.c_str(), p == st.paletteSet) && p != st.paletteSet) {
                        st.paletteSet = p;
                        changed = true;
                    }
                    ImGui::PopID();
                }
                ImGui::EndCombo();
            }
            // The set's four background sub-palettes.
            ImGui::SameLine();
            // The current set is taken from the live palette, where edits are made, and not from
            // its entry in the list. realPalette leaves out the preview's colours.
            const nes::Palettes& shown =
                st.paletteSet == s.curPaletteSet ? realPalette() : s.paletteSets[(size_t)st.paletteSet].palettes;
            const ImVec2 at = ImGui::GetCursorScreenPos();
            const float box = 0.45f * fh;
            ImDrawList* dl = ImGui::GetWindowDrawList();
            for (int b = 0; b < 16; ++b)
                dl->AddRectFilled(ImVec2(at.x + b * box, at.y + 2), ImVec2(at.x + (b + 1) * box, at.y + fh - 2),
                                  nes::masterColorU32(shown.colors[b]));
            // Drawing into the list takes up no room in the layout, so an item of the same size
            // follows: at a frame height of 20 each box is 9 wide and all sixteen take 144.
            ImGui::Dummy(ImVec2(16 * box, fh));
            ImGui::SameLine();
            changed |= framesField("##fr", st.duration, 3 * fh, "Frames this palette shows (60 = one second)");
            ImGui::SameLine();
            // The button does nothing on the only step, so a swap keeps at least one palette to
            // show.
            if (ImGui::SmallButton("x") && a.steps.size() > 1) remove = k;
            ImGui::PopID();
        }
        if (remove >= 0) {
            a.steps.erase(a.steps.begin() + remove);
            changed = true;
        }
        ImGui::SetCursorPosX(ImGui::GetCursorPosX() + 8 + fh);
        if (ImGui::SmallButton(ICON_PLUS " Step")) {
            // A further step repeats the last one, ready to be altered. Without any steps the
            // first takes the current set, held inside the list, for 30 frames or half a second.
            a.steps.push_back(a.steps.empty() ? nes::PalSwapStep{std::clamp(s.curPaletteSet, 0, sets - 1), 30}
                                              : a.steps.back());
            changed = true;
        }
        if (changed) change([&] { s.palSwapAnims[(size_t)j] = a; });
        ImGui::PopID();
    }
    if (deleteSwap >= 0) change([&] { s.palSwapAnims.erase(s.palSwapAnims.begin() + deleteSwap); });
    if (ImGui::Button(ICON_PLUS "  Palette swap")) {
        change([&] { s.palSwapAnims.push_back(nes::newPalSwap(s)); });
        // With a single set, every step can only show the same palette, so the swap would have no
        // visible effect.
        if (s.paletteSets.size() <= 1)
            setStatus("Tip: add another palette to the Palette list (its + button), then pick it as a step.");
    }
    logItem(*this, "addswap");
    ImGui::SameLine();
    ImGui::TextDisabled("Only the first swap that's on plays.");
    ImGui::End();
}

void Editor::actionExportColorCycles() {
    // Without cycles and swaps there is nothing to write, so no dialog opens.
    if (doc.state.colorCycles.empty() && doc.state.palSwapAnims.empty()) return;
    dialogs::requestSave("Export Color Cycles", {{"ca65 source", "s"}}, "color_cycles.s", [this](const std::string& path) {
        // An empty path means that the dialog was cancelled.
        if (path.empty()) return;
        // The text is made once a path is chosen, from the document at that time. realState gives
        // it the true colours even if the preview is playing.
        const std::string text = nes::colorCyclesAsm(nes::realState(doc));
        std::string message;
        if (nes::writeFile(path, std::vector<unsigned char>(text.begin(), text.end()), message))
            setStatus("Exported " + path + ".");
        else
            showError("Could not write " + path + ".");
    });
}

// =============================================================================================
// [Fades]

void Editor::drawFades() {
    if (!showPaletteFades) return;
    placeFirstTime(ImVec2(560, 0));
    if (!dock.beginFloating(ICON_SUN "  Palette Fades###Fades", &showPaletteFades)) {
        ImGui::End();
        return;
    }
    PalAnimState& pa = palAnim;
    const float fh = ImGui::GetFrameHeight();
    ImGui::SliderInt(ui::labelFirst("to black", 4 * fh).c_str(), &pa.fadeToBlack, 1, 4, "%d");
    ImGui::SameLine();
    ImGui::SliderInt(ui::labelFirst("to white", 4 * fh).c_str(), &pa.fadeToWhite, 1, 4, "%d");
    pa.fadeToBlack = std::clamp(pa.fadeToBlack, 1, 4);
    pa.fadeToWhite = std::clamp(pa.fadeToWhite, 1, 4);
    // The picked row must lie within the rows shown: with row -4 picked, lowering "to black" to 2
    // moves it to -2.
    pa.fadeRow = std::clamp(pa.fadeRow, -pa.fadeToBlack, pa.fadeToWhite);
    ImGui::TextDisabled("Each step moves every color one brightness row ($10). Click a row to pick it.");

    // The width is shared by 32 colours and one empty column between background and sprites, after
    // 70 pixels for the label and margin. 540 pixels give 470 / 33, rounded down to 14. Below 8
    // the boxes stop shrinking.
    const float e = std::max(8.0f, std::floor((ImGui::GetContentRegionAvail().x - 70) / 33));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // Runs from the brightest row down to the darkest, with the unchanged palette between them as
    // row 0.
    for (int n = pa.fadeToWhite; n >= -pa.fadeToBlack; --n) {
        ImGui::PushID(n);
        const ImVec2 at = ImGui::GetCursorScreenPos();
        if (ImGui::Selectable("##row", n == pa.fadeRow, 0, ImVec2(0, e + 2))) pa.fadeRow = n;
        logItem(*this, "row" + std::to_string(n));
        char label[8];
        std::snprintf(label, sizeof label, n == 0 ? "now" : "%+d", n);
        dl->AddText(ImVec2(at.x + 4, at.y + (e + 2 - ImGui::GetFontSize()) * 0.5f), IM_COL32(200, 205, 215, 255), label);
        // Each row is faded from the palette itself by n steps and not from the row before it, so
        // the rows don't depend on the order in which they are drawn.
        const nes::Palettes faded = nes::fadePalettes(doc.state.palettes, n);
        for (int j = 0; j < 32; ++j) {
            // From entry 16 on, the boxes move right by one more column: with boxes 14 wide, entry
            // 15 starts at 260 and entry 16 at 288.
            const float x = at.x + 50 + j * e + (j >= 16 ? e : 0);
            dl->AddRectFilled(ImVec2(x, at.y + 1), ImVec2(x + e - 1, at.y + 1 + e), nes::masterColorU32(faded.colors[j]));
        }
        ImGui::PopID();
    }

    ImGui::BeginDisabled(pa.fadeRow == 0);
    if (ImGui::Button("Apply this row to the palettes")) {
        // The edit puts the true colours back first: those are what fade.
        doc.beginEdit(nes::EditPalette);
        doc.state.palettes = nes::fadePalettes(doc.state.palettes, pa.fadeRow);
        ++doc.revision;
        // The result is the new "now" row. Going back to 0 disables the button, so a second click
        // can't fade the colours again by accident.
        pa.fadeRow = 0;
    }
    ImGui::EndDisabled();
    logItem(*this, "apply");
    ImGui::SameLine();
    if (ImGui::Button(ICON_EXPORT_CODE "  Export .s")) actionExportFades();
    logItem(*this, "export");
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_ForTooltip))
        ImGui::SetTooltip("Tables of 32 bytes per step (fade out, then fade in) to copy to $3F00 during vblank.");
    ImGui::End();
}

void Editor::actionExportFades() {
    const std::string folder = defaultDir();
    // Without a default folder the dialog is offered the bare file name.
    const std::string proposed = folder.empty() ? std::string("fades.s") : nativePath(toUtf8(fsPath(folder) / "fades.s"));
    dialogs::requestSave("Export Palette Fades", {{"ca65 assembly", "s"}}, proposed, [this](const std::string& chosen) {
        if (chosen.empty()) return;
        // The extension is settled first, because the same path names the file, supplies the
        // export name and appears in the status line.
        const std::string path = nes::withDefaultExtension(chosen, "s");
        const std::string text =
            nes::fadesAsm(realPalette(), palAnim.fadeToBlack, palAnim.fadeToWhite, nes::fadesExportName(path));
        std::string message;
        if (nes::writeFile(path, std::vector<unsigned char>(text.begin(), text.end()), message))
            setStatus("Exported " + fileName(path) + ".");
        else
            showError("Could not write " + path);
    });
}
