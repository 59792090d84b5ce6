// The Properties window: the paint mode, the overlay switches, the flags' names and which of them
// are painted, the flags of the selected tile and the four exports; plus the painting of flags
// and the overlay that shows them on a cell.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "app/editor.h"
#include "app/tile_windows_state.h"
#include "nes/metasprite.h"
#include "nes/screens_io.h"
#include "nes/tileprops.h"
#include "ui/icons.h"

// Property flags are one byte per tile in doc.state.chr.tileProps, bit i being flag i, and
// painting, the window, the overlay and the exports all work on those bytes. paintProps applies
// the window's propPaintMask to one tile and opens an undo step at the first tile that really
// changes; propStrokeEdited then keeps the following tiles in that step until drawProperties
// clears it with both mouse buttons up. Window edits follow the same order: beginEdit while the
// document still holds the old value, then the write, then a raised revision. Exports build their
// bytes from the document inside a callback.
void Editor::paintProps(int tile, bool set) {
    std::vector<uint8_t>& props = doc.state.chr.tileProps;
    if (tile < 0 || (size_t)tile >= props.size()) return;
    const uint8_t now = nes::paintedProps(props[(size_t)tile], propsWin.propPaintMask, set);
    // A tile that already has the wanted flags is left before beginEdit, so dragging over painted
    // tiles neither opens an undo step nor raises the revision.
    if (now == props[(size_t)tile]) return;
    if (!propStrokeEdited) {
        doc.beginEdit(nes::EditSprite);
        propStrokeEdited = true;
    }
    doc.state.chr.tileProps[(size_t)tile] = now;
    ++doc.revision;
}

// Tints the whole cell in the color of the lowest set flag, then adds a small square per set flag
// when the cell is at least 10 pixels wide. The early return for zero is required: the search for
// the lowest bit would otherwise never find one and never end.
void Editor::drawPropsOverlay(ImDrawList* dl, ImVec2 p, float s, uint8_t flags) {
    if (!flags) return;
    int lowest = 0;
    while (!(flags >> lowest & 1)) ++lowest;
    // The mask strips the color's own alpha and 0x50 takes its place, 80 of 255, so the tile stays
    // visible under the tint.
    dl->AddRectFilled(p, ImVec2(p.x + s, p.y + s), (nes::kPropCols[lowest] & 0x00FFFFFFu) | 0x50u << 24);
    if (s < 10) return;
    // Squares grow with the cell: at s = 24 they are 3 pixels wide, 4 apart. k counts set flags,
    // not bit numbers, so flags 1, 4 and 6 fill the first three places of a row of four with no
    // gaps.
    const float d = std::max(2.0f, std::floor(s / 8)), pitch = d + 1;
    int k = 0;
    for (int i = 0; i < 8; ++i) {
        if (!(flags >> i & 1)) continue;
        const ImVec2 a(p.x + 1 + (k % 4) * pitch, p.y + 1 + (k / 4) * pitch);
        dl->AddRectFilled(a, ImVec2(a.x + d, a.y + d), nes::kPropCols[i]);
        ++k;
    }
}

// Mode 0 writes assembly for the current bank, 1 the same bank as raw bytes, 2 the screen map per
// tile and 3 the map per 16x16 block. Other modes are ignored.
void Editor::actionExportProps(int mode) {
    if (mode < 0 || mode > 3) return;
    const bool source = mode == 0;
    const std::string name = std::string(mode < 2 ? "tileprops" : "collision") + (source ? ".s" : ".bin");
    requestDataExport("Export Properties", source ? "ca65 assembly" : "Binary", source ? "s" : "bin", name,
                      [this, mode](const std::string& path, std::string& ending) {
                          const nes::DocState& s = doc.state;
                          std::vector<unsigned char> bytes;
                          if (mode == 0) {
                              const std::string text = nes::tilePropsAsm(s, curBank, nes::cIdentifier(nes::fileStem(path)));
                              bytes.assign(text.begin(), text.end());
                          } else if (mode == 1) {
                              // Bank 2 covers bytes 512 to 767. If the table ends before the bank
                              // does, bytes stays empty and the message reports 0 bytes.
                              const size_t from = (size_t)std::max(0, curBank) * 256;
                              if (from + 256 <= s.chr.tileProps.size())
                                  bytes.assign(s.chr.tileProps.begin() + (long)from, s.chr.tileProps.begin() + (long)from + 256);
                          } else {
                              const std::vector<uint8_t> map = nes::mapProps(s, mode == 3);
                              bytes.assign(map.begin(), map.end());
                          }
                          ending = " (" + std::to_string(bytes.size()) + " bytes).";
                          return bytes;
                      });
}

namespace {

// A flag's name field: the document's name, or while the field is being edited the text typed so
// far; the document takes the text, as one undo step, when the field is left after an edit.
void nameField(Editor& e, int i) {
    nes::DocState& s = e.doc.state;
    std::string& typed = e.propsWin.propNameEdit[i];
    char buf[48];
    // The ID is compared before InputText runs, so it must be formed under the same PushID(i) and
    // label as the field below; otherwise the typed text would be replaced by the document's name
    // on each frame.
    const bool editing = ImGui::GetActiveID() == ImGui::GetID("##name");
    std::snprintf(buf, sizeof buf, "%s", (editing ? typed : s.tilePropNames[i]).c_str());
    ImGui::SetNextItemWidth(-FLT_MIN);
    ImGui::InputText("##name", buf, sizeof buf);
    logItem(e, "name" + std::to_string(i));
    if (ImGui::IsItemActivated()) typed = s.tilePropNames[i].substr(0, sizeof buf - 1);
    if (ImGui::IsItemActive() || ImGui::IsItemDeactivated()) typed = buf;
    // Comparing with the stored name keeps a field that was edited back to its old text from
    // adding an undo step.
    if (ImGui::IsItemDeactivatedAfterEdit() && typed != s.tilePropNames[i]) {
        e.doc.beginEdit(nes::EditSprite);
        s.tilePropNames[i] = typed;
        ++e.doc.revision;
    }
}

}  // namespace

void Editor::drawProperties() {
    if (!showProperties) return;
    // Stands ahead of dock.begin so that the stroke also ends on frames where the window's
    // contents are not drawn.
    if (!ImGui::IsMouseDown(ImGuiMouseButton_Left) && !ImGui::IsMouseDown(ImGuiMouseButton_Right)) propStrokeEdited = false;
    if (!dock.begin("Props", ICON_SHAPES "  Properties", &showProperties)) {
        ImGui::End();
        return;
    }
    nes::DocState& s = doc.state;
    const float frameH = ImGui::GetFrameHeight();

    // Paint mode and overlays.
    if (iconButton(ICON_BRUSH,
                   "Paint properties: left-click tiles in the Tileset or Nametable to set the checked flags,\n"
                   "right-click to clear them. (Painting on the Nametable changes the tile everywhere.)",
                   propPaint, true)) {
        propPaint = !propPaint;
        // Turning property painting on switches off the metatile stamp and capture modes; turning
        // it off does not bring them back.
        if (propPaint) metatileStamp = metatileCapture = false;
    }
    logItem(*this, "paint");
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(propPaint ? "Painting" : "Paint");
    ImGui::SameLine();
    ImGui::Checkbox("Tileset", &propsOnTileset);
    ImGui::SameLine();
    ImGui::Checkbox("Nametable", &propsOnNametable);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Show the property colors over these views");

    // Flags: which are painted, and their names.
    ImGui::SeparatorText("Flags");
    ImGui::TextDisabled("Checked flags are painted. Names are used in exports.");
    for (int i = 0; i < 8; ++i) {
        ImGui::PushID(i);
        bool on = propsWin.propPaintMask >> i & 1;
        // With the mask at $05, unchecking flag 2 gives $05 & ~$04 = $01. The mask belongs to the
        // window, so no undo step is made.
        if (ImGui::Checkbox("##on", &on)) propsWin.propPaintMask = (uint8_t)(on ? propsWin.propPaintMask | 1 << i
                                                                              : propsWin.propPaintMask & ~(1 << i));
        ImGui::SameLine();
        // The position is read before Dummy moves the cursor on. Dummy reserves the room, because
        // shapes added to the draw list take none in the layout.
        const ImVec2 a = ImGui::GetCursorScreenPos();
        ImGui::Dummy(ImVec2(0.7f * frameH, frameH));
        ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(a.x, a.y + 3), ImVec2(a.x + 0.7f * frameH, a.y + frameH - 3),
                                                  nes::kPropCols[i], 3.0f);
        ImGui::SameLine();
        ImGui::TextDisabled("$%02X", 1 << i);
        ImGui::SameLine();
        nameField(*this, i);
        ImGui::PopID();
    }

    // The selected tile's flags.
    ImGui::SeparatorText("Selected tile");
    if (curTile >= 0 && (size_t)curTile < s.chr.tileProps.size()) {
        const uint8_t props = s.chr.tileProps[(size_t)curTile];
        ImGui::Text("Tile $%02X, bank %d  =  $%02X", curTile % 256, curTile / 256, props);
        const float half = ImGui::GetContentRegionAvail().x / 2;
        for (int i = 0; i < 8; ++i) {
            if (i % 2) ImGui::SameLine(half);
            ImGui::PushID(i);
            const std::string& flag = s.tilePropNames[i];
            bool on = props >> i & 1;
            ImGui::PushStyleColor(ImGuiCol_CheckMark, nes::kPropCols[i]);
            // An unnamed flag gets a hidden label, since ImGui needs a non-empty ID. PushID(i)
            // keeps the boxes apart even when two flags have the same name.
            const bool changed = ImGui::Checkbox(flag.empty() ? "##f" : flag.c_str(), &on);
            logItem(*this, "flag" + std::to_string(i));
            ImGui::PopStyleColor();
            if (changed) {
                // Unlike painting, each click here is an undo step of its own. Checkbox has
                // already flipped on, so the bit is set or cleared to match it.
                doc.beginEdit(nes::EditSprite);
                uint8_t& b = s.chr.tileProps[(size_t)curTile];
                b = (uint8_t)(on ? b | 1 << i : b & ~(1 << i));
                ++doc.revision;
            }
            ImGui::PopID();
        }
    }

    // Exports.
    ImGui::SeparatorText(ICON_EXPORT_CODE "  Export");
    if (ImGui::Button("Tile properties .s")) actionExportProps(0);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("256 bytes for the bank shown in the Tileset (%d), with a constant per flag name.", curBank);
    ImGui::SameLine();
    if (ImGui::Button(".bin##tp")) actionExportProps(1);
    // The literal is split after \x97 because a hex escape takes in all hex digits that follow,
    // and the 8 would become part of it.
    if (ImGui::Button("Screen map 8\xC3\x97" "8")) actionExportProps(2);
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("The property byte of every tile on the screen: 32x30 bytes per screen\n(all screens of the map, one after another).");
    ImGui::SameLine();
    if (ImGui::Button("16\xC3\x97" "16")) actionExportProps(3);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("One byte per 16x16 block (the 4 tiles' flags combined): 16x15 bytes per screen.");
    ImGui::End();
}
