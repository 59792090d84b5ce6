// Text Font window: which tile shows each letter, the built-in 8x8 font written into those tiles,
// and a typed text turned into one assembler line of tile numbers.
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/editor.h"
#include "app/textfont_state.h"
#include "editor/panel_widgets.h"
#include "nes/palette.h"
#include "ui/icons.h"
#include "ui/theme.h"

// =============================================================================================
// [Checks of the font write]

bool fontTileConflicts(const nes::Chr& chr, int bank, const nes::FontTile& tile) {
    // Tiles of all banks sit in one run of 256 per bank, so bank 1, tile $41 is entry 256 + 65 =
    // 321.
    const size_t n = (size_t)bank * 256 + (size_t)tile.tile;
    for (const nes::Layer& layer : chr.layers) {
        // A layer too short to hold the tile has no art to lose there, so it is skipped.
        if (n >= layer.tiles.size()) continue;
        const nes::Tile& t = layer.tiles[n];
        // Every layer, hidden ones too: the write empties all but the first, so art a hidden
        // layer keeps there would go without the user ever having seen it.
        if (!t.empty() && !std::equal(tile.pixels.begin(), tile.pixels.end(), t.pixels)) return true;
    }
    // Reached when each layer is either empty at this tile or already holds exactly the glyph, so
    // writing the same font twice in the same colour asks nothing.
    return false;
}

// Adds up the bool of fontTileConflicts, so a tile counts once however many layers hold other art.
// A bank outside the CHR gives 0, the same answer as "no conflict"; actionWriteBuiltinFont
// therefore tests the bank itself first.
int fontConflicts(const nes::Chr& chr, int bank, const std::vector<nes::FontTile>& tiles) {
    if (bank < 0 || bank >= chr.banks) return 0;
    int n = 0;
    for (const nes::FontTile& t : tiles) n += fontTileConflicts(chr, bank, t);
    return n;
}

// Builds the sentence for the overwrite popup. The plural follows the count: 1 gives "1 tile", 5
// gives "5 tiles". The fixed text and two ints of up to 11 characters fit the 128 bytes.
std::string fontOverwriteQuestion(int count, int bank) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "Writing the font replaces %d tile%s in bank %d that already have other art.", count,
                  count == 1 ? "" : "s", bank);
    return buf;
}

// Compares field by field, with the overrides as raw bytes since they are a plain array of
// integers. A field added to nes::TextMap must be added here too, or setTextMap will take a change
// of that field for no change and drop it.
bool sameTextMap(const nes::TextMap& a, const nes::TextMap& b) {
    return a.bank == b.bank && a.layout == b.layout && a.baseTile == b.baseTile && a.spaceTile == b.spaceTile &&
           a.foldCase == b.foldCase && std::memcmp(a.overrides, b.overrides, sizeof a.overrides) == 0;
}

// =============================================================================================
// [Actions]

bool Editor::setTextMap(const nes::TextMap& next) {
    // drawTextFont calls this on each frame it draws in full, so an unchanged map has to leave
    // here, before an undo step is opened and the revision moves.
    if (sameTextMap(next, doc.state.textMap)) return false;
    doc.beginEdit(nes::EditSprite);
    doc.state.textMap = next;
    ++doc.revision;
    renderPixelText();  // canvas text being typed follows the new font tiles at once
    return true;
}

// Writes the glyphs in two passes. The first call comes with force false and, if other art would
// be lost, only records the question; the popup in drawTextFont then calls again with force true.
// Conflicts are counted anew on each call, from the CHR as it is then.
void Editor::actionWriteBuiltinFont(bool force) {
    nes::DocState& s = doc.state;
    const int bank = s.textMap.bank;
    if (bank < 0 || bank >= s.chr.banks) {
        showError("Bank " + std::to_string(bank) + " doesn't exist yet.");
        return;
    }
    // Glyphs in colour 0 could not be told from the background, so primary colour 0 is replaced by
    // 3. With primary colour 2 the font is written in 2.
    const int colour = primaryColor == 0 ? 3 : primaryColor;
    const std::vector<nes::FontTile> tiles = nes::builtinFontTiles(s.textMap, (uint8_t)colour);
    const int conflicts = fontConflicts(s.chr, bank, tiles);
    if (conflicts > 0 && !force) {
        // Nothing has been edited yet at this point: the count and the flag are left for
        // drawTextFont, which opens the popup from them.
        textFontWin.fontOverwriteCount = conflicts;
        textFontWin.fontOverwriteAsk = true;
        return;
    }
    // The font adds tiles to the CHR: a Tiles step, so the CHR counts as changed for saving.
    doc.beginEdit(nes::EditTiles);
    nes::Chr& chr = s.chr;
    for (const nes::FontTile& t : tiles) {
        const size_t n = (size_t)bank * 256 + (size_t)t.tile;
        // Upper layers are emptied only where the user agreed to lose their art; elsewhere they
        // are empty or show the glyph already.
        if (fontTileConflicts(chr, bank, t))
            for (size_t l = 1; l < chr.layers.size(); ++l) chr.layers[l].tiles[n] = nes::Tile{};
        // The glyph goes into the first layer whether or not there was a conflict. The recomposite
        // has to come after the layers are final, because the window draws its characters from
        // chr.composite.
        std::copy(t.pixels.begin(), t.pixels.end(), chr.layers[0].tiles[n].pixels);
        chr.recomposite((int)n);
    }
    ++doc.revision;
    setStatus("Wrote " + std::to_string(tiles.size()) + " font tiles into bank " + std::to_string(bank) + " (color " +
              std::to_string(colour) + ").");
}

// =============================================================================================
// [Window]

namespace {

ImVec4 colourOf(uint32_t c) { return ImGui::ColorConvertU32ToFloat4(c); }

// A two-digit hexadecimal tile field over `value`; true when a new value was typed, which is
// clamped to 0-255. A stored value outside that range shows clamped but stays until edited.
bool hexTileField(const char* id, int& value, const char* tooltip) {
    // The width follows the frame height, so the two digits still fit when the interface is
    // scaled.
    ImGui::SetNextItemWidth(2.2f * ImGui::GetFrameHeight());
    int v = std::clamp(value, 0, 255);
    const bool changed =
        ImGui::InputScalar(id, ImGuiDataType_S32, &v, nullptr, nullptr, "%02X", ImGuiInputTextFlags_CharsHexadecimal);
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_ForTooltip)) ImGui::SetTooltip("%s", tooltip);
    // The text is read as hexadecimal: typing 1FF gives 511, which is stored as 255. Without an
    // edit the caller's value is not touched.
    if (changed) value = std::clamp(v, 0, 255);
    return changed;
}

}  // namespace

// Draws from the stored map while the controls change a copy, then hands the copy to setTextMap
// near the end. An edit therefore shows in the character grid and the byte line on the next frame,
// and several changes in one frame become one step.
void Editor::drawTextFont() {
    if (!showTextFont) return;
    const float fh = ImGui::GetFrameHeight();
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowSize(ImVec2(540, 620), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowPos(vp->GetCenter(), ImGuiCond_FirstUseEver, ImVec2(0.5f, 0.5f));
    // End is called on this path too, since Dear ImGui wants it after a begin that returned false.
    if (!dock.beginFloating(ICON_TEXT "  Text Font###TextFont", &showTextFont)) {
        ImGui::End();
        return;
    }
    nes::DocState& s = doc.state;
    nes::TextMap map = s.textMap;  // edited by the controls; applied as one step when it differs
    // Taken before the bank control can change the copy, so it describes the stored bank, which is
    // the one the grid below reads. It guards the lookups in chr.composite.
    const bool bankExists = map.bank >= 0 && map.bank < s.chr.banks;

    ImGui::TextWrapped("Which tile each letter uses: for typing on the Nametable, and for the \"CHR font\" option of "
                       "pixel text.");

    // ------------------------------------------------------------------ [Bank and layout]
    bankCombo("##fbank", map.bank, s.chr.banks, nullptr, nullptr);
    logItem(*this, "bank");
    // Typing on the Nametable uses this map, so a font bank other than the background's would show
    // different tiles there.
    if (s.textMap.bank != s.bgBank) {
        ImGui::SameLine();
        ImGui::TextColored(colourOf(ui::kWarning), ICON_WARNING " the Nametable shows bank %d", s.bgBank);
    }
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Layout");
    ImGui::SameLine();
    if (ImGui::RadioButton("ASCII order", map.layout == 0)) map.layout = 0;
    ImGui::SameLine();
    if (ImGui::RadioButton("0-9 then A-Z", map.layout == 1)) map.layout = 1;
    logItem(*this, "layout1");

    ImGui::AlignTextToFramePadding();
    // The base is unsigned; capping it keeps the cast from turning negative. 0xFFFFFFFF becomes
    // 0x7FFFFFFF and shows as FF, where a plain cast would give -1 and show 00.
    int base = (int)std::min<uint32_t>(map.baseTile, 0x7FFFFFFF);
    if (map.layout == 0) {
        ImGui::TextUnformatted("Space is tile $");
        ImGui::SameLine(0, 2);
        // The base is assigned only after an edit, so a stored value above 255 survives being
        // displayed. With base $20, 'A' (code 65) lies 33 after the space, at tile $41.
        if (hexTileField("##base", base,
                         "Tile of the space character; the rest follow in ASCII order ($20 = tile number = character "
                         "code)"))
            map.baseTile = (uint32_t)base;
    } else {
        ImGui::TextUnformatted("'0' is tile $");
        ImGui::SameLine(0, 2);
        // With base $10 the digits take $10 to $19 and 'A' starts at $1A. The space lies outside
        // this run, hence its own field.
        if (hexTileField("##base", base, "Tile of '0'. 1-9 follow, then A-Z.")) map.baseTile = (uint32_t)base;
        ImGui::SameLine();
        ImGui::TextUnformatted("space is $");
        ImGui::SameLine(0, 2);
        hexTileField("##space", map.spaceTile, "Tile used for spaces (often a blank tile)");
    }
    bool fold = map.foldCase != 0;
    if (ImGui::Checkbox("Lowercase uses the uppercase tiles", &fold)) map.foldCase = fold ? 1 : 0;
    logItem(*this, "fold");

    // ------------------------------------------------------------------ [Characters]
    ImGui::SeparatorText("Characters");
    ImGui::TextDisabled("Click a character to give it the tile selected in the Tileset; right-click resets it.");
    {
        // A cell is at least 34 pixels wide; at a frame height of 20 the 1.6 factor gives only 32,
        // so 34 is used.
        const float w = std::max(1.6f * fh, 34.0f);
        // The 4 added to the width is the gap passed to SameLine below. With 500 pixels free and
        // 34-pixel cells, 500 / 38 gives 13 a row; a very narrow window still gets 4.
        const int perRow = std::max(4, (int)(ImGui::GetContentRegionAvail().x / (w + 4)));
        // With folding on, the grid stops at 95, before the lowercase codes, since those use the
        // uppercase tiles.
        const int last = s.textMap.foldCase ? 95 : 126;
        // Whole screen pixels per font pixel, so the glyph scales evenly: a 34-pixel cell gives 26
        // / 8, rounded down to 3, a 24-pixel glyph.
        const int p = (int)std::floor((w - 8) / 8);
        ImDrawList* dl = ImGui::GetWindowDrawList();
        // The characters' tiles in palette 0, one picture a cell; a character without a tile
        // keeps an empty slot.
        {
            static const nes::Tile kNone;
            // Codes run from 32 to last inclusive: 64 cells up to 95, or 95 cells up to 126. Index
            // 0 is the space, so code - 32 is the index throughout.
            const int count = last - 31;
            std::vector<const uint8_t*> pixels((size_t)count, kNone.pixels);
            uint32_t palette0[4];
            for (int v = 0; v < 4; ++v) palette0[v] = nes::masterColorU32(s.palettes.get(0, v));
            for (int code = 32; code <= last; ++code) {
                const int t = s.textMap.tileFor(code);
                if (t >= 0 && bankExists)
                    pixels[(size_t)(code - 32)] = s.chr.composite.get()[(size_t)s.textMap.bank * 256 + (size_t)t].pixels;
            }
            // Filled before the loop below, which cuts each glyph out of this strip by its u0 and
            // u1.
            textFontWin.glyphs.show(count, pixels.data(), palette0);
        }
        for (int code = 32; code <= last; ++code) {
            // The cells share the label "##ch", so the pushed code is what keeps their ids apart.
            ImGui::PushID(code);
            const ImVec2 a = ImGui::GetCursorScreenPos();
            ImGui::InvisibleButton("##ch", ImVec2(w, w + 14),
                                   ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
            const bool hovered = ImGui::IsItemHovered();
            // Only the low byte is kept, giving the tile's number within a bank: $141 becomes $41.
            // The bank itself comes from the map.
            if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) map.overrides[code - 32] = (int16_t)(curTile & 0xFF);
            // A negative override means none is set, so the character falls back to the tile its
            // layout gives.
            if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) map.overrides[code - 32] = -1;
            if (code == 'A' || code == 32) logItem(*this, code == 32 ? "char:space" : "char:A");
            // A cell scrolled out of the window draws nothing: it would be clipped away.
            const bool cellShown = ImGui::IsItemVisible();
            const ImVec2 b(a.x + w, a.y + w + 14);
            if (cellShown)
                dl->AddRectFilled(a, b, hovered ? IM_COL32(0x3C, 0x40, 0x4A, 0xFF) : IM_COL32(0x24, 0x26, 0x2C, 0xFF), 3.0f);
            const int o = s.textMap.overrides[code - 32];
            const bool byHand = o >= 0 && o <= 255;
            char label[4] = {(char)code, 0};
            if (cellShown)
                dl->AddText(ImVec2(a.x + 3, a.y + 1), byHand ? (ImU32)ui::kAccent : IM_COL32(0xC8, 0xCD, 0xD7, 0xFF),
                            code == 32 ? "spc" : label);
            const int t = s.textMap.tileFor(code);
            if (cellShown && t >= 0 && bankExists) {
                // Centres the glyph below the label: in a 34-pixel cell with 3x pixels the margin
                // is (34 - 24) / 2 = 5.
                const float x0 = a.x + std::floor((w - 8 * p) / 2), y0 = a.y + 15;
                const TileStrip& glyphs = textFontWin.glyphs;
                addPixelImage(dl, glyphs.texture.id, ImVec2(x0, y0), ImVec2(x0 + 8 * p, y0 + 8 * p), false, IM_COL32_WHITE,
                              ImVec2(glyphs.u0(code - 32), 0), ImVec2(glyphs.u1(code - 32), 1));
            } else if (cellShown) {
                dl->AddText(ImVec2(a.x + 6, a.y + 18), IM_COL32(0xFF, 0x6E, 0x64, 0xFF), "--");
            }
            if (hovered) {
                if (t < 0) ImGui::SetTooltip("'%c' has no tile", code);
                else ImGui::SetTooltip("'%c' -> tile $%02X%s", code, t, byHand ? " (set by hand)" : "");
            }
            ImGui::PopID();
            // Code 32 counts as 1, so with 13 a row the line breaks after code 44. The last cell
            // never asks for SameLine, or the next item would join its row.
            if ((code - 31) % perRow != 0 && code != last) ImGui::SameLine(0, 4);
        }
    }

    // ------------------------------------------------------------------ [Built-in font]
    ImGui::NewLine();
    ImGui::SeparatorText("Built-in font");
    ImGui::TextWrapped("Writes an 8\xC3\x97" "8 font (public-domain IBM-style) into bank %d at the tiles above, in the "
                       "primary color (%d).",
                       s.textMap.bank, primaryColor == 0 ? 3 : primaryColor);
    // The press is only remembered here; the write waits until setTextMap has stored this frame's
    // edits.
    const bool write = ImGui::Button(ICON_BUILD "  Write font into CHR");
    logItem(*this, "write");

    // ------------------------------------------------------------------ [Text to bytes]
    ImGui::SeparatorText("Text to bytes");
    ImGui::SetNextItemWidth(-FLT_MIN);
    ImGui::InputText("##tb", textFontWin.textBytesBuf, sizeof textFontWin.textBytesBuf);
    std::string missing;
    // Converted on each frame from the stored map, so the line follows both the typed text and the
    // map without any cached result.
    const std::string bytes = nes::textToBytes(textFontWin.textBytesBuf, s.textMap, &missing);
    ImGui::TextWrapped("%s", bytes.empty() ? "(nothing mapped)" : bytes.c_str());
    if (!missing.empty()) {
        ImGui::PushStyleColor(ImGuiCol_Text, colourOf(ui::kWarning));
        ImGui::TextWrapped("No tile for: %s", missing.c_str());
        ImGui::PopStyleColor();
    }
    if (ImGui::Button(ICON_CLIP_COPY "  Copy")) {
        // Copies the real result, so with nothing mapped the clipboard gets an empty text and not
        // the placeholder shown above.
        ImGui::SetClipboardText(bytes.c_str());
        setStatus("Copied the bytes to the clipboard.");
    }

    // The controls above changed a copy: one undo step when the map differs.
    setTextMap(map);
    // Must follow setTextMap, because the write reads its bank and tiles from the stored map.
    if (write) actionWriteBuiltinFont(false);

    // ------------------------------------------------------------------ [Overwrite question]
    if (textFontWin.fontOverwriteAsk) {
        ImGui::OpenPopup("Overwrite tiles?##font");
        // Cleared at once, or the popup would be opened again on each frame. As the test comes
        // after the write above, the question appears in the same frame as the click.
        textFontWin.fontOverwriteAsk = false;
    }
    if (ImGui::BeginPopupModal("Overwrite tiles?##font", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        ImGui::TextUnformatted(fontOverwriteQuestion(textFontWin.fontOverwriteCount, s.textMap.bank).c_str());
        ImGui::TextDisabled("You can undo it with Ctrl+Z.");
        const bool replace = answerRow("Replace", "Cancel", [&] { logItem(*this, "replace"); }) > 0;
        // The user has agreed, so force skips the question and the conflicting upper layers are
        // emptied.
        if (replace) actionWriteBuiltinFont(true);
        ImGui::EndPopup();
    }
    ImGui::End();
}
