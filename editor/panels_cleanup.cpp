// Tile Cleanup window: how one bank's tiles are used, and the clean-ups that merge duplicates,
// clear unused art, compact the bank and merge groups of similar tiles, each one undo step.
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "app/cleanup_state.h"
#include "app/editor.h"
#include "editor/panel_widgets.h"
#include "nes/palette.h"
#include "nes/tile_refs.h"
#include "ui/icons.h"
#include "ui/theme.h"

// Shows how the tiles of one CHR bank are used and turns the clean-up buttons into document edits.
// Each frame drawCleanup redoes the usage analysis and the similar groups if the revision or
// settings they were made from no longer match, then draws them and runs a pressed action once its
// buttons are drawn. The bank-wide clean-ups build a remap table from a fresh analysis, while the
// merges pass on the groups and the tile kept in each. All steps share the cleanup state, which
// also carries the question asked before a clear that would change places still in use.
void countClearedRefs(const nes::DocState& s, int bank, const nes::RemapTable& table, int& cells, int& others) {
    // Both counts are zeroed before the bank check, so a bank outside the CHR reports 0 and 0
    // instead of leaving the caller's old values.
    cells = others = 0;
    if (bank < 0 || bank >= s.chr.banks) return;
    nes::walkTileRefs(s, [&](const nes::TileRef& r) {
        // A negative table entry marks a tile to be cleared. For bank 1, reference 300 passes the
        // bank test (300 / 256 = 1) and looks up entry 300 % 256 = 44. The test for a negative
        // reference must come first, or the remainder could become a bad index.
        if (r.stale || r.full < 0 || r.full / 256 != bank || table[(size_t)(r.full % 256)] >= 0) return r.full;
        // Nametable cells are counted apart from every other kind of reference because the
        // question words them separately. The callback hands back the reference it was given: this
        // walk only counts.
        ++(r.kind == nes::TileRefKind::Cell ? cells : others);
        return r.full;
    });
}

// =============================================================================================
// [Operations]

namespace {

// Unset (-1) is the background bank; the bank always lies in the CHR.
int cleanupBankIn(const nes::DocState& s, int bank) {
    // With background bank 1, an unset bank gives 1. With four banks, a remembered bank 5 gives 3,
    // so a choice made before the CHR shrank still names a bank.
    return std::clamp(bank < 0 ? s.bgBank : bank, 0, s.chr.banks - 1);
}

}  // namespace

void Editor::cleanupAnalyse(bool shared) {
    CleanupState& c = cleanup;
    c.cleanupBank = cleanupBankIn(doc.state, c.cleanupBank);
    const nes::UsageSources& src = c.cleanupSources;
    // bankUsage takes no sources, so its result fits only when every source is on. With one
    // unticked, the bank has to be analysed here with exactly those sources.
    const bool everySource = src.nametables && src.metatiles && src.sprites && src.textFont && src.terrainAnims;
    c.cleanupUsage = shared && everySource ? bankUsage(c.cleanupBank)
                                           : nes::analyzeBank(doc.state, c.cleanupBank, src, &currentBuild());
    // Together with the bank and the sources below, this records what the analysis was made from.
    // drawCleanup compares the record with the present values, so a new input to the analysis must
    // be stored here and compared there too.
    c.usageRevision = doc.revision;
    c.usageBank = c.cleanupBank;
    c.usageSources = c.cleanupSources;
    c.usageMade = true;
}

void Editor::cleanupRefreshGroups() {
    CleanupState& c = cleanup;
    // Returning early does more than save the search: it keeps the user's choice of kept tiles,
    // which a rebuild resets. All four inputs of findSimilarTiles are compared.
    if (c.similarRevision == doc.revision && c.similarBank == c.cleanupBank && c.similarMaxUsed == c.similarMaxDiff &&
        c.similarFlipsUsed == c.similarFlips)
        return;
    c.similarGroups = nes::findSimilarTiles(doc.state, c.cleanupBank, c.similarMaxDiff, c.similarFlips);
    // One entry per group, holding a position within the group and not a tile number. 0 keeps the
    // group's first tile until the user clicks another. The drawing code indexes this list by
    // group, so both must have the same length.
    c.similarKeep.assign(c.similarGroups.size(), 0);
    c.similarRevision = doc.revision;
    c.similarBank = c.cleanupBank;
    c.similarMaxUsed = c.similarMaxDiff;
    c.similarFlipsUsed = c.similarFlips;
    // Only a selection past the new end is dropped: with three groups left, 3 becomes -1 and 2
    // stays.
    if (c.similarSel >= (int)c.similarGroups.size()) c.similarSel = -1;
}

void Editor::cleanupApply(int which, bool force) {
    // The table must match the document as it is now, so the usage is made again before it is
    // read. This also brings the bank into range for the calls below.
    cleanupAnalyse();
    CleanupState& c = cleanup;
    const nes::BankUsage& u = c.cleanupUsage;
    nes::RemapTable table;
    const char* message = "";
    switch (which) {
        case CleanupMergeDuplicates:
            table = nes::remapMergeDuplicates(u);
            message = "Merged duplicate tiles";
            break;
        case CleanupClearUnused: {
            table = nes::remapClearUnused(u);
            message = "Cleared unused tiles";
            // With a use source unticked, tiles that still show somewhere count as unused: the
            // places that show them would turn into tile $00, so the user says yes first.
            int cells = 0, others = 0;
            countClearedRefs(doc.state, c.cleanupBank, table, cells, others);
            // Nothing has been edited yet when this returns. The answer Clear calls the method
            // again with force set, which builds the analysis and the table anew instead of
            // keeping them while the question is open.
            if (cells + others > 0 && !force) {
                c.clearUnusedCells = cells;
                c.clearUnusedOthers = others;
                // This only raises a flag; drawCleanup opens the question after the call returns
                // and lowers the flag again.
                c.clearUnusedAsk = true;
                return;
            }
            break;
        }
        default:
            // CleanupCompact arrives here, as does any value without a case of its own. Of the
            // options, only keeping tile $00 in place is the user's choice.
            table = nes::remapCompact(u, true, true, c.keepTileZero);
            message = "Compacted the tiles";
            break;
    }
    setStatus(nes::applyRemapEdit(doc, c.cleanupBank, table, message));
}

void Editor::cleanupMergeGroup(int group) {
    CleanupState& c = cleanup;
    if (group < 0 || group >= (int)c.similarGroups.size()) return;
    // Falls back to the group's first tile if no choice is stored for this group.
    const int keep = group < (int)c.similarKeep.size() ? c.similarKeep[(size_t)group] : 0;
    const std::string status = nes::mergeSimilarEdit(doc, c.cleanupBank, c.similarGroups[(size_t)group], keep);
    // An empty result leaves the status line as it was.
    if (!status.empty()) setStatus(status);
}

void Editor::cleanupMergeAll() {
    CleanupState& c = cleanup;
    // The two lists run in parallel, group by group, so they must come from the same
    // cleanupRefreshGroups call.
    const std::string status = nes::mergeAllSimilarEdit(doc, c.cleanupBank, c.similarGroups, c.similarKeep);
    if (!status.empty()) setStatus(status);
}

// Builds the sentence with its own singular and plural for each count. 1 and 0 give "1 nametable
// cell uses the tiles to clear: it turns into tile $00."; 3 and 1 give "3 nametable cells use the
// tiles to clear, and 1 other place: they turn into tile $00." The pronoun follows the sum of both
// counts.
std::string clearUnusedQuestion(int cells, int others) {
    std::string q = std::to_string(cells) + (cells == 1 ? " nametable cell uses" : " nametable cells use") +
                    " the tiles to clear";
    if (others > 0) q += ", and " + std::to_string(others) + (others == 1 ? " other place" : " other places");
    q += ": ";
    q += cells + others == 1 ? "it turns" : "they turn";
    q += " into tile $00.";
    return q;
}

// =============================================================================================
// [Window]

namespace {

ImVec4 colourOf(uint32_t c) { return ImGui::ColorConvertU32ToFloat4(c); }

void tooltip(const char* text) {
    // Refers to the item submitted last, so the call belongs right after its widget. Disabled
    // items are included because a greyed button is where an explanation helps most.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_ForTooltip | ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%s", text);
}

}  // namespace

void Editor::drawCleanup() {
    if (!showTileCleanup) return;
    static const char* const kFlip[4] = {"", " \xE2\x86\x94", " \xE2\x86\x95", " \xE2\x86\x94\xE2\x86\x95"};
    ImGui::SetNextWindowSize(ImVec2(430, 0), ImGuiCond_FirstUseEver);
    if (!dock.beginFloating(ICON_TRASH "  Tile Cleanup###Cleanup", &showTileCleanup)) {
        // ImGui wants End() even when the window is collapsed and its contents are skipped.
        ImGui::End();
        return;
    }
    CleanupState& c = cleanup;
    nes::DocState& s = doc.state;
    const float fh = ImGui::GetFrameHeight();

    // ------------------------------------------------------------------ [Bank and sources]
    c.cleanupBank = cleanupBankIn(s, c.cleanupBank);
    const int spriteBank = s.spriteHw.bank;
    struct Banks {
        int bg, sprites;
    } banks{s.bgBank, spriteBank};
    // The lambda captures nothing and gets both banks through the context pointer. A bank that
    // serves both purposes is labelled as background, since that test comes first.
    auto suffix = [](int b, const void* ctx) {
        const Banks& k = *static_cast<const Banks*>(ctx);
        return b == k.bg ? " (background)" : b == k.sprites ? " (sprites)" : "";
    };
    if (bankCombo("##cbank", c.cleanupBank, s.chr.banks, suffix, &banks)) curBank = c.cleanupBank;
    ImGui::SameLine();
    ImGui::Checkbox("Show in Tileset", &c.cleanupOnTileset);
    // Set again on every frame while the box is ticked, so the Tileset follows this window's bank
    // even if another bank was picked elsewhere.
    if (c.cleanupOnTileset) curBank = c.cleanupBank;

    ImGui::TextDisabled("A tile counts as used when one of these uses it:");
    ImGui::Checkbox("Nametable / map", &c.cleanupSources.nametables);
    logItem(*this, "src:nametables");
    ImGui::SameLine();
    ImGui::Checkbox("Metatiles", &c.cleanupSources.metatiles);
    ImGui::Checkbox("Sprites (built tiles)", &c.cleanupSources.sprites);
    ImGui::SameLine();
    ImGui::Checkbox("Text font", &c.cleanupSources.textFont);
    logItem(*this, "src:textFont");
    // The analysis reads only the document and the sources: made again when either changed.
    c.cleanupBank = cleanupBankIn(doc.state, c.cleanupBank);
    const nes::UsageSources& src = c.cleanupSources;
    const nes::UsageSources& was = c.usageSources;
    // usageMade covers the first draw, when there is no record to compare. The comparison has to
    // come before cleanupAnalyse, which overwrites the record that `was` refers to.
    if (!c.usageMade || c.usageRevision != doc.revision || c.usageBank != c.cleanupBank ||
        src.nametables != was.nametables || src.metatiles != was.metatiles || src.sprites != was.sprites ||
        src.textFont != was.textFont || src.terrainAnims != was.terrainAnims)
        cleanupAnalyse(true);
    const nes::BankUsage& u = c.cleanupUsage;

    // ------------------------------------------------------------------ [Counts]
    ImGui::Separator();
    ImGui::TextColored(colourOf(ui::kAccent | 0xFF000000u), "%d unused", u.unusedWithArt);
    ImGui::SameLine();
    ImGui::TextDisabled("(art that nothing above uses)");
    ImGui::TextColored(colourOf(IM_COL32(0x5A, 0xC8, 0xFF, 0xFF)), "%d duplicate%s", u.duplicates,
                       u.duplicates == 1 ? "" : "s");
    ImGui::SameLine();
    ImGui::TextDisabled("  %d blank", u.blanks);
    if (s.bgBank != c.cleanupBank)
        ImGui::TextColored(colourOf(ui::kWarning), ICON_WARNING " The nametable uses bank %d, so it doesn't count here.",
                           s.bgBank);

    // ------------------------------------------------------------------ [Clean-ups]
    int apply = -1;
    ImGui::BeginDisabled(u.duplicates == 0);
    if (ImGui::Button("Merge duplicates")) apply = CleanupMergeDuplicates;
    ImGui::EndDisabled();
    logItem(*this, "merge");
    tooltip("The nametable, map and metatiles switch to the first copy; the other copies are cleared.");
    ImGui::SameLine();
    ImGui::BeginDisabled(u.unusedWithArt == 0);
    if (ImGui::Button("Clear unused")) apply = CleanupClearUnused;
    ImGui::EndDisabled();
    logItem(*this, "clear");
    ImGui::Checkbox("Keep tile $00 in place", &c.keepTileZero);
    if (ImGui::Button("Compact (merge, remove unused, pack to the front)")) apply = CleanupCompact;
    logItem(*this, "compact");
    ImGui::TextWrapped("Tiles your game code uses directly (not through the nametable, map, metatiles, sprites or "
                       "font) count as unused: check the highlighted tiles first. Tile properties move with their "
                       "tiles.");
    // Runs after the counts and buttons are drawn, so these all show one and the same analysis.
    // Without force, a clear that touches places still in use asks first.
    if (apply >= 0) cleanupApply(apply, false);

    if (c.clearUnusedAsk) {
        ImGui::OpenPopup("Clear unused tiles?##cleanup");
        // Lowered at once so that the popup is opened a single time and not again on every frame.
        c.clearUnusedAsk = false;
    }
    if (ImGui::BeginPopupModal("Clear unused tiles?##cleanup", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        ImGui::TextUnformatted(clearUnusedQuestion(c.clearUnusedCells, c.clearUnusedOthers).c_str());
        ImGui::TextDisabled("A use source is unticked above. You can undo it with Ctrl+Z.");
        const bool yes = answerRow("Clear", "Cancel", [&] { logItem(*this, "clearYes"); }) > 0;
        if (yes) cleanupApply(CleanupClearUnused, true);
        ImGui::EndPopup();
    }

    // ------------------------------------------------------------------ [Similar tiles]
    ImGui::SeparatorText("Similar tiles");
    ImGui::SetNextItemWidth(8 * ImGui::GetFontSize());
    ImGui::SliderInt("##simmax", &c.similarMaxDiff, 1, 16, "within %d px");
    // A slider also accepts a typed number, which may lie outside its ends, so the value is
    // clamped before the search uses it.
    c.similarMaxDiff = std::clamp(c.similarMaxDiff, 1, 16);
    tooltip("Tiles that differ in at most this many pixels.");
    ImGui::SameLine();
    ImGui::Checkbox("Include flips", &c.similarFlips);
    tooltip("A horizontally or vertically flipped copy also counts. Only sprites can be flipped by the\nNES, so in a "
            "background bank these are shown for reference.");
    ImGui::SameLine();
    ImGui::Checkbox("Show in Tileset##sim", &c.similarOnTileset);
    // Comes after the slider, the flip box and any clean-up applied above, so the list below
    // already fits this frame's settings and document.
    cleanupRefreshGroups();

    // An empty sprite list leaves the bank unlocked, because there is then no sprite art to
    // rebuild its tiles from.
    const bool spriteLocked = c.cleanupBank == spriteBank && !s.sprites.empty();
    if (spriteLocked) {
        ImGui::PushStyleColor(ImGuiCol_Text, colourOf(ui::kWarning));
        ImGui::TextUnformatted("This is the sprite bank: its tiles are rebuilt from the sprite art");
        ImGui::TextUnformatted("(flipped copies are already shared there). Merging is off here.");
        ImGui::PopStyleColor();
    }
    const int groupCount = (int)c.similarGroups.size();
    int mergeGroup = -1;
    bool mergeAll = false;
    if (groupCount == 0) {
        ImGui::TextDisabled("No similar tiles in bank %d.", c.cleanupBank);
    } else {
        ImGui::AlignTextToFramePadding();
        ImGui::Text("%d group%s", groupCount, groupCount == 1 ? "" : "s");
        ImGui::SameLine();
        ImGui::BeginDisabled(spriteLocked);
        mergeAll = ImGui::SmallButton("Merge all");
        ImGui::EndDisabled();

        const float P = std::floor(1.5f * fh);
        const float lineH = ImGui::GetTextLineHeight();
        // Sub-palettes 4 to 7 belong to sprites, so the sprite bank is shown in the first of them.
        // Other banks use the background one with the same low bits: a selected 6 shows as 2.
        const int sub = c.cleanupBank == spriteBank ? 4 : (subPalette & 3);
        // As tall as its rows up to 260 pixels: the window fits its height to its contents, so
        // the space left below would be none at the first draw.
        const ImGuiStyle& style = ImGui::GetStyle();
        // With P 30, text height 13, item spacing 4 and padding 8, a row takes 55 pixels: three
        // groups need 181, while five would need 291 and are cut to 260 with scrolling.
        const float rows = (float)groupCount * (P + lineH + 8 + style.ItemSpacing.y) + 2 * style.WindowPadding.y;
        ImGui::BeginChild("##simlist", ImVec2(ImGui::GetContentRegionAvail().x, std::min(rows, 260.0f)),
                          ImGuiChildFlags_Border);
        ImDrawList* dl = ImGui::GetWindowDrawList();
        const float rightEdge = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
        // Every group's tiles side by side in one picture, made again only when one changed.
        {
            // The tiles are laid out group after group, in the same order as the rows below, which
            // find their pictures by counting slots.
            std::vector<const uint8_t*> pixels;
            for (const nes::SimilarGroup& grp : c.similarGroups)
                for (int t : grp.tiles) pixels.push_back(s.chr.composite.get()[(size_t)c.cleanupBank * 256 + (size_t)t].pixels);
            uint32_t colours[4];
            for (int v = 0; v < 4; ++v) colours[v] = nes::masterColorU32(s.palettes.get(sub, v));
            c.similarTiles.show((int)pixels.size(), pixels.data(), colours);
        }
        int slot = 0;  // the strip slot of the group's first tile
        for (int g = 0; g < groupCount; ++g) {
            const nes::SimilarGroup& grp = c.similarGroups[(size_t)g];
            // A reference, so a click on a tile below is stored straight into the cleanup state.
            int& keep = c.similarKeep[(size_t)g];
            ImGui::PushID(g);
            const ImVec2 row = ImGui::GetCursorScreenPos();
            // The row lies beneath its tile buttons and the Merge button. Without the overlap flag
            // it would take the mouse from them.
            if (ImGui::Selectable("##grp", g == c.similarSel, ImGuiSelectableFlags_AllowOverlap,
                                  ImVec2(0, lineH + P + 6))) {
                c.similarSel = g;
                curBank = c.cleanupBank;
                // curTile counts through the whole CHR: tile $10 of bank 2 is 2 * 256 + 16 = 528.
                curTile = c.cleanupBank * 256 + grp.tiles[(size_t)keep];
            }
            bool flipped = false;
            float after = row.x;
            for (size_t i = 0; i < grp.tiles.size(); ++i) {
                const int t = grp.tiles[i];
                const uint8_t orient = i < grp.flips.size() ? grp.flips[i] : 0;
                flipped |= orient != 0;
                const ImVec2 a(row.x + 4 + (float)i * (P + 10), row.y + 3);
                const bool kept = (int)i == keep;
                // A tile outside the list's view (scrolled away, or past its right edge in a long
                // group) draws no picture: it would be clipped away. Its control stays.
                const bool tileShown = ImGui::IsRectVisible(ImVec2(a.x - 2, a.y - 2), ImVec2(a.x + P + 2, row.y + lineH + P + 8));
                if (tileShown) {
                    const TileStrip& strip = c.similarTiles;
                    const int k = slot + (int)i;
                    addPixelImage(dl, strip.texture.id, a, ImVec2(a.x + P, a.y + P), false, IM_COL32_WHITE,
                                  ImVec2(strip.u0(k), 0), ImVec2(strip.u1(k), 1));
                    dl->AddRect(ImVec2(a.x - 1, a.y - 1), ImVec2(a.x + P + 1, a.y + P + 1),
                                kept ? (ImU32)ui::kAccent : IM_COL32(0, 0, 0, 0xC8), 0, 0, kept ? 2.0f : 1.0f);
                }
                ImGui::SetCursorScreenPos(a);
                ImGui::PushID((int)i);
                if (ImGui::InvisibleButton("##keep", ImVec2(P, P))) {
                    keep = (int)i;
                    c.similarSel = g;
                }
                if (g == 0) logItem(*this, "keep" + std::to_string(i));
                if (ImGui::IsItemHovered())
                    ImGui::SetTooltip("$%02X%s  (click: keep this one)", t, kept ? "  kept" : "");
                ImGui::PopID();
                if (tileShown) {
                    char label[24];
                    // The first tile shows only its flip mark; the others put their pixel
                    // difference in front, or 0 if the list has none for them.
                    if (i == 0) std::snprintf(label, sizeof label, "%s", kFlip[orient & 3]);
                    else std::snprintf(label, sizeof label, "%dpx%s", i < grp.diffs.size() ? grp.diffs[i] : 0, kFlip[orient & 3]);
                    dl->AddText(ImVec2(a.x, row.y + 5 + P), IM_COL32(0x96, 0x9B, 0xA5, 0xFF), label);
                }
                after = a.x + P;
            }
            // The button sits 60 pixels from the right edge, but moves right in a long group so
            // that it never covers the last tile.
            ImGui::SetCursorScreenPos(ImVec2(std::max(rightEdge - 60, after + 6), row.y + 4));
            ImGui::BeginDisabled(spriteLocked);
            if (ImGui::SmallButton("Merge")) mergeGroup = g;
            ImGui::EndDisabled();
            if (g == 0) logItem(*this, "mergeGroup0");
            if (ImGui::IsItemHovered(ImGuiHoveredFlags_ForTooltip | ImGuiHoveredFlags_AllowWhenDisabled))
                ImGui::SetTooltip("Everything using the other tiles uses the kept one (orange); the others are "
                                  "cleared.%s",
                                  flipped ? "\nFlipped matches stay: background tiles can't be flipped." : "");
            // If the first group has three tiles, the second starts at slot 3. Tiles that were not
            // drawn count too, because the strip holds them all.
            slot += (int)grp.tiles.size();
            ImGui::SetCursorScreenPos(ImVec2(row.x, row.y + P + lineH + 8));
            // ImGui grows the scrollable area by submitted items, not by a moved cursor, so an
            // empty item marks the row's end.
            ImGui::Dummy(ImVec2(0, 0));
            ImGui::PopID();
        }
        ImGui::EndChild();
    }
    // The merges wait until the list is finished, since the rows are drawn from the groups and
    // tiles that a merge would change. A single group's button goes before Merge all.
    if (!spriteLocked) {
        if (mergeGroup >= 0) cleanupMergeGroup(mergeGroup);
        else if (mergeAll) cleanupMergeAll();
    }
    ImGui::End();
}
