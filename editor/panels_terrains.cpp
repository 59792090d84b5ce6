// The Auto-tile Terrains window: terrain sets with their 33 piece slots, filled by clicking a slot
// and then tiles in the Tileset (or metatiles in the Metatiles panel), and the switch that makes
// the Nametable paint the current set.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>

#include "app/editor.h"
#include "nes/document.h"
#include "nes/palette.h"
#include "nes/terrain.h"
#include "ui/field_label.h"
#include "ui/icons.h"
#include "ui/theme.h"
#include "ui/wrapped_text.h"

namespace terrains {

// Edits auto-tile terrain sets, whose slots 0 to 32 each hold a tile, block or metatile number, or
// a negative value when unset. drawTerrain works on a copy of the current set: the widgets, fill16
// and takePick change the copy, and it is written back in one undo step at the end of the frame if
// something changed. Adding and deleting sets act on the document at once, and deleting also
// renumbers the paths that refer to sets. This table lists the slots in the order the window shows
// them, which takePick follows to find the next slot.
const int kWindowOrder[33] = {0,  15, 20, 1,  2,  4,  8,  10, 5,  6,  12, 3,  9,  14, 13, 11, 7,
                              21, 22, 23, 24, 16, 17, 18, 19, 25, 26, 27, 28, 29, 30, 31, 32};

// Fills slots 0..15 with consecutive pieces and leaves slots 16..32 alone. Returns true only if a
// value really differs, so repeating the same fill opens no undo step. A pick outside the range of
// the piece kind changes nothing.
bool fill16(nes::TerrainSet& set, int picked, int metatileCount) {
    bool changed = false;
    auto put = [&](int n, int v) {
        if (set.slots[n] != v) changed = true;
        set.slots[n] = (int16_t)v;
    };
    if (set.pieceKind == 2) {
        if (picked < 0) return false;
        // Slots past the last metatile keep their value: picking 10 of 20 metatiles fills slots
        // 0..9 only.
        for (int n = 0; n < 16; ++n)
            if (picked + n < metatileCount) put(n, picked + n);
    } else if (set.pieceKind == 1) {
        if (picked < 0 || picked > 255) return false;
        // Blocks are two tiles wide and two tall: eight to a Tileset row, the next eight two rows down.
        const int r = picked / 16, c = picked % 16;
        // Columns and rows wrap at 16. Picking tile 36 (row 2, column 4) gives slot 5 column 14,
        // tile 46; slot 6 wraps to column 0, tile 32; slot 8 starts two rows down at tile 68.
        for (int n = 0; n < 16; ++n) {
            const int row = n < 8 ? r : (r + 2) % 16, col = (c + 2 * (n % 8)) % 16;
            put(n, row * 16 + col);
        }
    } else {
        if (picked < 0 || picked > 255) return false;
        // Stops at the end of the bank instead of wrapping: picking 250 fills slots 0..5 and
        // leaves the others as they were.
        for (int n = 0; n < 16 && picked + n <= 255; ++n) put(n, picked + n);
    }
    return changed;
}

// Turns a tile number counted over all banks into one within the background bank, or -1 if it lies
// in another bank. With bgBank 1, tile 300 becomes 44 and tile 200 becomes -1.
int bankTile(int curTile, int bgBank) {
    const int t = curTile - bgBank * 256;
    return t >= 0 && t <= 255 ? t : -1;
}

// Treats a change of the outside selection since the last call as a pick, stores it in the slot
// and moves the slot on. It has to run every frame so that `seen` keeps up; returns true only when
// a slot was written.
bool takePick(nes::TerrainSet& set, int& slot, int current, int& seen, int picked, bool metatileSet, bool windowFocused) {
    if (current == seen) return false;
    // The first value met is only remembered, not taken as a pick. For metatiles -1 is an ordinary
    // "none selected", so -2 marks "not seen yet", and going from -1 to a metatile counts as a
    // pick.
    const bool wasSeen = metatileSet ? (seen != -2 && current >= 0) : seen >= 0;
    // Stored before the checks below, so a selection made with no slot chosen is used up and does
    // not land in a slot that is clicked later.
    seen = current;
    const bool valid = metatileSet ? picked >= 0 : (picked >= 0 && picked <= 255);
    if (!wasSeen || slot < 0 || slot > 32 || !valid || windowFocused) return false;
    nes::terrainSlotRef(set, slot) = (int16_t)picked;
    // Moves on in display order, not by number: after slot 15 comes 20, then 1. The last entry,
    // slot 32, has no successor and stays selected.
    const int* at = std::find(kWindowOrder, kWindowOrder + 33, slot);
    if (at < kWindowOrder + 32) slot = *(at + 1);
    return true;
}

// Returns the index of the new set, which is always the last one. Paths refer to sets by that
// index, not by the name.
int addSet(nes::DocState& s) {
    nes::TerrainSet set;
    set.name = "Terrain " + std::to_string(s.terrainSets.size() + 1);
    s.terrainSets.push_back(set);
    return (int)s.terrainSets.size() - 1;
}

// Paths store set indexes, so every reference must move along with the list. After deleting set 1,
// a path using set 1 gets -1, one using set 2 now uses 1, and one using set 0 is unchanged. The
// caller adjusts its own current index.
void deleteSet(nes::DocState& s, int index) {
    if (index < 0 || index >= (int)s.terrainSets.size()) return;
    s.terrainSets.erase(s.terrainSets.begin() + index);
    auto follow = [index](int& t) {
        if (t == index) t = -1;
        else if (t > index) --t;
    };
    // Covers all the nametables, not just the one being edited, and both the line terrain and the
    // fill terrain of a path.
    nes::forEachNametable(s, [&](nes::Nametable& nt, int) {
        for (nes::NtLayerContent& c : nt.layerContents)
            for (nes::NtPath& p : c.paths) {
                follow(p.terrain);
                follow(p.fillTerrain);
            }
    });
}

// The hex field can hold more than a tile number: typing 1FF (511) gives 255, and a negative value
// gives 0.
int clampEraseTile(int typed) { return std::clamp(typed, 0, 255); }

}  // namespace terrains

namespace {

// The shape of a slot, drawn small on the left of its box.
void slotDiagram(ImDrawList* dl, ImVec2 a, float size, int slot, uint32_t colour) {
    const float u = size / 5;
    const ImVec2 c(a.x + size / 2, a.y + size / 2);
    // Slots 0..15 are neighbour masks themselves: 1 is up, 2 right, 4 down and 8 left. Slot 6 (2 +
    // 4) gets arms to the right and down, with edge lines at the top and left. Slot 20 borrows
    // mask 15 for its four arms.
    if (slot < 16 || slot == 20) {
        dl->AddRectFilled(ImVec2(c.x - u, c.y - u), ImVec2(c.x + u, c.y + u), colour);
        const int mask = slot == 20 ? 15 : slot;
        if (mask & 1) dl->AddRectFilled(ImVec2(c.x - u / 2, a.y), ImVec2(c.x + u / 2, c.y), colour);
        if (mask & 2) dl->AddRectFilled(ImVec2(c.x, c.y - u / 2), ImVec2(a.x + size, c.y + u / 2), colour);
        if (mask & 4) dl->AddRectFilled(ImVec2(c.x - u / 2, c.y), ImVec2(c.x + u / 2, a.y + size), colour);
        if (mask & 8) dl->AddRectFilled(ImVec2(a.x, c.y - u / 2), ImVec2(c.x, c.y + u / 2), colour);
        if (slot < 16) {
            // Edge lines on the open sides.
            if (!(mask & 1)) dl->AddLine(ImVec2(c.x - u, c.y - u - 2), ImVec2(c.x + u, c.y - u - 2), colour);
            if (!(mask & 2)) dl->AddLine(ImVec2(c.x + u + 2, c.y - u), ImVec2(c.x + u + 2, c.y + u), colour);
            if (!(mask & 4)) dl->AddLine(ImVec2(c.x - u, c.y + u + 2), ImVec2(c.x + u, c.y + u + 2), colour);
            if (!(mask & 8)) dl->AddLine(ImVec2(c.x - u - 2, c.y - u), ImVec2(c.x - u - 2, c.y + u), colour);
        }
    } else if (slot < 20) {
        const int side = slot - 16;  // up, right, down, left
        // The bar lies along the named side, one fifth of the size thick; only right and down need
        // the start moved away from the top-left corner.
        const ImVec2 lo = side == 1 ? ImVec2(a.x + size - u, a.y) : side == 2 ? ImVec2(a.x, a.y + size - u) : a;
        const ImVec2 hi = (side == 0 || side == 2) ? ImVec2(lo.x + size, lo.y + u) : ImVec2(lo.x + u, lo.y + size);
        dl->AddRectFilled(lo, hi, colour);
    } else if (slot < 25) {
        // A full square with a dark notch in one corner: k counts top-left, top-right,
        // bottom-left, bottom-right. This differs from the slopes below, which go round clockwise.
        const int k = slot - 21;
        dl->AddRectFilled(a, ImVec2(a.x + size, a.y + size), colour);
        const float nx = (k == 1 || k == 3) ? a.x + size - 2 * u : a.x, ny = k >= 2 ? a.y + size - 2 * u : a.y;
        dl->AddRectFilled(ImVec2(nx, ny), ImVec2(nx + 2 * u, ny + 2 * u), IM_COL32(30, 30, 34, 255));
    } else {
        // Slopes 25..28 and slope fills 29..32 share the same four corners, so slot 30 gives k = 1
        // and leaves out the top-right one.
        const int k = (slot - 25) % 4;
        const ImVec2 p[4] = {a, ImVec2(a.x + size, a.y), ImVec2(a.x + size, a.y + size), ImVec2(a.x, a.y + size)};
        // The triangle leaves out the corner the slope opens to.
        const int skip = k;
        ImVec2 t[3];
        int n = 0;
        for (int i = 0; i < 4; ++i)
            if (i != skip) t[n++] = p[i];
        // Fill slots are outlined and slopes are solid, which is all that tells the two groups
        // apart here.
        if (slot >= 29) dl->AddTriangle(t[0], t[1], t[2], colour, 1.5f);
        else dl->AddTriangleFilled(t[0], t[1], t[2], colour);
    }
}

// The piece of a slot, pixel by pixel.
void slotPiece(Editor& e, ImDrawList* dl, ImVec2 a, float size, const nes::TerrainSet& set, int slot) {
    const nes::DocState& s = e.doc.state;
    uint8_t tiles[16];
    int8_t palettes[16];
    // No piece to show: a faint box with a question mark stands in, and the two arrays are not
    // read.
    if (!nes::terrainPiece(s, set, slot, s.bgBank, tiles, palettes)) {
        dl->AddRect(a, ImVec2(a.x + size, a.y + size), IM_COL32(255, 255, 255, 50));
        const ImVec2 q = ImGui::CalcTextSize("?");
        dl->AddText(ImVec2(a.x + (size - q.x) / 2, a.y + (size - q.y) / 2), IM_COL32(255, 255, 255, 120), "?");
        return;
    }
    const int n = nes::terrainCellTiles(s, set);
    // n is the number of tiles along one side of the piece. A 2x2 piece drawn 32 wide has 16 art
    // pixels across, so each becomes a 2x2 square.
    const float px = size / (8.0f * n);
    // The inner max keeps the upper bound at 0 or more, as std::clamp needs bounds in order even
    // when banks is 0.
    const int bank = std::clamp(s.bgBank, 0, std::max(1, s.chr.banks) - 1);
    // The nametable uses background palettes 0..3, so a selected sprite palette falls back to 0.
    const int sub = (e.subPalette >= 0 && e.subPalette <= 3) ? e.subPalette : 0;
    for (int ty = 0; ty < n; ++ty)
        for (int tx = 0; tx < n; ++tx) {
            const int i = ty * n + tx;
            // A negative entry means the piece brings no palette of its own, and the selected one
            // is used.
            const int pal = palettes[i] >= 0 ? palettes[i] : sub;
            const nes::Tile& tile = s.chr.composite[(size_t)bank * 256 + tiles[i]];
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x) {
                    const float x0 = a.x + (tx * 8 + x) * px, y0 = a.y + (ty * 8 + y) * px;
                    dl->AddRectFilled(ImVec2(x0, y0), ImVec2(x0 + px, y0 + px),
                                      nes::masterColorU32(s.palettes.get(pal, tile.pixels[y * 8 + x])));
                }
        }
}

std::string slotTooltip(const nes::TerrainSet& set, int slot) {
    // A negative value is an unset slot. The masks below keep the number to two hex digits, so 42
    // reads as "tile $2A".
    const int v = nes::terrainSlot(set, slot);
    char value[64];
    if (v < 0) std::snprintf(value, sizeof value, "not set%s", slot < 16 ? "" : " (the 16 shapes are used)");
    else if (set.pieceKind == 2) std::snprintf(value, sizeof value, "metatile %d", v);
    else if (set.pieceKind == 1) std::snprintf(value, sizeof value, "block from tile $%02X", v & 0xFF);
    else std::snprintf(value, sizeof value, "tile $%02X", v & 0xFF);
    return std::string(nes::terrainSlotName(slot)) + "\n" + value + "\nRight-click clears it.";
}

}  // namespace

void Editor::drawTerrain() {
    if (!showTerrains) {
        // Closing the window (its close box or the menu) ends painting; other ways of turning
        // painting on while it is closed are left alone.
        const ImGuiWindow* win = ImGui::FindWindowByName("###Terrain");
        // ImGui still has WasActive set on the first frame after the window was last drawn, so
        // painting is switched off once, at the moment of closing.
        if (win && win->WasActive) terrainPaint = false;
        return;
    }
    ImGui::SetNextWindowSize(ImVec2(560, 460), ImGuiCond_FirstUseEver);
    const bool open = dock.beginFloating(ICON_GRID "  Auto-tile Terrains###Terrain", &showTerrains);
    // beginFloating can clear the flag in this very frame when the close box is clicked.
    if (!showTerrains) terrainPaint = false;
    if (!open) {
        // ImGui wants End for each begun window, even one that is collapsed, so every early return
        // from here on calls it.
        ImGui::End();
        return;
    }
    nes::DocState& s = doc.state;
    TerrainsState& w = terrainWin;
    const float fs = ImGui::GetFontSize();

    if (ImGui::Button(ICON_PLUS "  Terrain")) {
        doc.beginEdit(nes::EditNametable);
        curTerrainSet = terrains::addSet(s);
        ++doc.revision;
    }
    logItem(*this, "add");
    // Everything below needs a current set, and the clamp that follows is only valid with at least
    // one.
    if (s.terrainSets.empty()) {
        ImGui::TextWrapped(
            "A terrain is a set of pieces (8x8 tiles, 16x16 blocks or metatiles): one for each combination of "
            "neighbours (up, right, down, left) that are the same terrain, plus optional interior, inner corners, thin "
            "lines and slopes. Paint it on the nametable or draw Bake layer paths with it, and the edges and corners "
            "pick themselves.");
        ImGui::End();
        return;
    }
    // The list can shrink outside this window, through undo for example, so the index is checked
    // again each frame.
    curTerrainSet = std::clamp(curTerrainSet, 0, (int)s.terrainSets.size() - 1);
    ImGui::SameLine();
    if (iconButton(ICON_TRASH, "Delete this terrain", false, true)) {
        doc.beginEdit(nes::EditNametable);
        terrains::deleteSet(s, curTerrainSet);
        // Selects the set before the deleted one: deleting 2 selects 1, and deleting 0 stays at 0.
        // The frame ends here because the list may now be empty.
        curTerrainSet = std::max(0, curTerrainSet - 1);
        ++doc.revision;
        ImGui::End();
        return;
    }
    logItem(*this, "delete");

    // A copy, so that beginEdit can run before the document's own set is touched.
    nes::TerrainSet copy = s.terrainSets[(size_t)curTerrainSet];
    bool changed = false;
    const bool metatileSet = copy.pieceKind == 2;

    ImGui::SetNextItemWidth(10 * fs);
    if (ImGui::BeginCombo("##terrainset", copy.name.c_str())) {
        for (int k = 0; k < (int)s.terrainSets.size(); ++k) {
            ImGui::PushID(k);
            if (ImGui::Selectable(s.terrainSets[(size_t)k].name.c_str(), k == curTerrainSet)) curTerrainSet = k;
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    // Only one paint mode may be on, so ticking this turns the others off; unticking does not
    // bring them back.
    if (ImGui::Checkbox("Paint on the nametable", &terrainPaint) && terrainPaint) {
        propPaint = false;
        metatileStamp = false;
        ntPaintPixels = false;
    }
    logItem(*this, "paint");
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_ForTooltip)) ImGui::SetTooltip("Left-drag paints the terrain, right-drag erases it.");

    char name[64];
    // The buffer holds 63 characters and a terminator, and snprintf cuts a longer name. The name
    // is taken over on Enter, and an empty one is ignored.
    std::snprintf(name, sizeof name, "%s", copy.name.c_str());
    if (ImGui::InputText(ui::labelFirst("Name", 10 * fs).c_str(), name, sizeof name,
                         ImGuiInputTextFlags_EnterReturnsTrue) &&
        name[0]) {
        copy.name = name;
        changed = true;
    }
    bool edge = copy.edgeConnects != 0;
    if (ImGui::Checkbox("Screen edge connects", &edge)) {
        copy.edgeConnects = edge;
        changed = true;
    }
    int erase = copy.eraseTile;
    // The step buttons move by one tile, or by a whole row of 16 with Ctrl held.
    const int one = 1, sixteen = 16;
    if (ImGui::InputScalar(ui::labelFirst("Erase to tile", 10 * fs).c_str(), ImGuiDataType_S32, &erase, &one, &sixteen,
                           "%02X", ImGuiInputTextFlags_CharsHexadecimal)) {
        copy.eraseTile = (int16_t)terrains::clampEraseTile(erase);
        changed = true;
    }
    logItem(*this, "erase");
    static const char* const kPieceKinds[3] = {"8x8 tiles", "16x16 blocks", "Metatiles"};
    int kind = std::clamp<int>(copy.pieceKind, 0, 2);
    if (ImGui::Combo(ui::labelFirst("Piece size", 10 * fs).c_str(), &kind, kPieceKinds, 3) && kind != copy.pieceKind) {
        // The slot numbers are kept and from now on read in the new unit, so tile 5 turns into
        // block 5 or metatile 5.
        copy.pieceKind = (uint8_t)kind;
        changed = true;
    }
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_ForTooltip))
        ImGui::SetTooltip("8x8 tiles: each slot is one tile.\n16x16 blocks: each slot is a 2x2 block of the Tileset (pick "
                          "its top-left tile).\nMetatiles: each slot is a metatile (pick it in the Metatiles panel; its "
                          "palette comes along).\nThe terrain then paints and bakes on that grid; 16x16 pieces line up "
                          "with the palette areas.");
    ui::textDisabledWrapped("%s", metatileSet ? "Click a slot, then a metatile in the Metatiles panel (or Use selected). "
                                                "Click empty space to deselect."
                                              : "Click a slot, then a tile in the Tileset (or Use selected). Click empty "
                                                "space to deselect.");
    logItem(*this, "hint");

    struct Group {
        const char* label;
        std::vector<int> slots;
    };
    // Read from top to bottom, these slots must keep the order of kWindowOrder, or the selection
    // would jump about after a pick.
    static const Group kGroups[] = {
        {"Single / Cross / Interior", {0, 15, 20}},
        {"Ends", {1, 2, 4, 8}},
        {"Straights", {10, 5}},
        {"Corners", {6, 12, 3, 9}},
        {"T-junctions", {14, 13, 11, 7}},
        {"Inner corners", {21, 22, 23, 24}},
        {"Thin lines (Bake layer paths with a solid side)", {16, 17, 18, 19}},
        {"Slopes (45-degree path runs with a solid side)", {25, 26, 27, 28}},
        {"Slope fill (the solid-side cell between two slope cells)", {29, 30, 31, 32}},
    };
    // Twice as wide as high, to fit the diagram on the left and the piece on the right.
    const float boxH = 2.2f * ImGui::GetFrameHeight() + 4, boxW = 2 * boxH;
    bool slotHovered = false;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    for (const Group& g : kGroups) {
        ImGui::TextDisabled("%s", g.label);
        for (size_t k = 0; k < g.slots.size(); ++k) {
            const int slot = g.slots[k];
            if (k % 4) ImGui::SameLine();
            ImGui::PushID(slot);
            const ImVec2 a = ImGui::GetCursorScreenPos();
            ImGui::InvisibleButton("##slot", ImVec2(boxW, boxH), ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
            logItem(*this, "slot" + std::to_string(slot));
            if (ImGui::IsItemHovered()) slotHovered = true;
            if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) terrainSlot = slot;
            // An empty slot is left alone, so right-clicking it does not open an undo step.
            if (ImGui::IsItemClicked(ImGuiMouseButton_Right) && nes::terrainSlot(copy, slot) >= 0) {
                nes::terrainSlotRef(copy, slot) = -1;
                changed = true;
            }
            const bool selected = terrainSlot == slot;
            const ImVec2 b(a.x + boxW, a.y + boxH);
            if (selected) {
                // Keeps the accent's colour and replaces its alpha with 0x40, so the slot's
                // drawing stays visible on the tint.
                dl->AddRectFilled(a, b, (ui::kAccent & 0x00FFFFFFu) | 0x40000000u, 4);
                dl->AddRect(a, b, ui::kAccent, 4, 0, 2);
            } else {
                dl->AddRectFilled(a, b, IM_COL32(255, 255, 255, 14), 4);
            }
            const float inner = boxH - 8;
            slotDiagram(dl, ImVec2(a.x + 4, a.y + 4), inner, slot, IM_COL32(200, 200, 210, 220));
            // Drawn from the copy, so a slot cleared just above already shows as empty in this
            // frame.
            slotPiece(*this, dl, ImVec2(b.x - 4 - inner, a.y + 4), inner, copy, slot);
            if (ImGui::IsItemHovered(ImGuiHoveredFlags_ForTooltip))
                ImGui::SetTooltip("%s", slotTooltip(copy, slot).c_str());
            ImGui::PopID();
        }
    }
    if (ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows) && ImGui::IsMouseClicked(ImGuiMouseButton_Left) &&
        !ImGui::IsAnyItemHovered() && !slotHovered)
        terrainSlot = -1;
    if (ImGui::IsWindowFocused(ImGuiFocusedFlags_ChildWindows) && ImGui::IsKeyPressed(ImGuiKey_Escape)) terrainSlot = -1;

    // For tile sets this is -1 when the selected tile lies outside the background bank, and the
    // code below then takes no pick from it.
    const int picked = metatileSet ? curMetatile : terrains::bankTile(curTile, s.bgBank);
    ImGui::BeginDisabled(terrainSlot < 0);
    if (ImGui::Button("Use selected") && terrainSlot >= 0 && picked >= 0) {
        nes::terrainSlotRef(copy, terrainSlot) = (int16_t)picked;
        changed = true;
    }
    ImGui::EndDisabled();
    logItem(*this, "use");
    ImGui::SameLine();
    // Needs no selected slot, as it writes slots 0..15 whichever one is chosen.
    if (ImGui::Button(metatileSet ? "Fill all 16 from the selected metatile on" : "Fill all 16 from the selected tile on"))
        changed |= terrains::fill16(copy, picked, (int)s.metatiles.size());
    logItem(*this, "fill");
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_ForTooltip))
        ImGui::SetTooltip("%s", metatileSet           ? "Slot n (in mask order, 0-15) gets metatile (selected + n)."
                                : copy.pieceKind == 1 ? "Slot n (in mask order, 0-15) gets the block 2n tiles on (8 blocks to a row)."
                                                      : "Slot n (in mask order, 0-15) gets tile (selected + n): lay the 16 "
                                                        "tiles out in this order.");

    // Picks made in the Tileset or the Metatiles panel fill the selected slot and move on.
    const bool focused = ImGui::IsWindowFocused(ImGuiFocusedFlags_ChildWindows);
    // `|=` evaluates its right side even when changed is already true, which takePick relies on to
    // keep its seen value current. Tiles and metatiles each have their own.
    if (metatileSet)
        changed |= terrains::takePick(copy, terrainSlot, curMetatile, w.terrainSeenMetatile, curMetatile, true, focused);
    else
        changed |= terrains::takePick(copy, terrainSlot, curTile, w.terrainSeenTile, picked, false, focused);

    // However many widgets changed the copy in this frame, they share one step, opened before the
    // old set is overwritten.
    if (changed) {
        doc.beginEdit(nes::EditNametable);
        s.terrainSets[(size_t)curTerrainSet] = copy;
        ++doc.revision;
    }
    ImGui::End();
}
