// The Nametable's click modes that other windows switch on: terrain painting, property painting,
// metatile capture and metatile stamping. One of them owns the
// canvas's mouse while it is on; each frame draws its cursor and handles its input on the live
// screen.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/editor.h"
#include "nes/metatiles.h"
#include "nes/raster.h"
#include "nes/terrain.h"
#include "nes/tileprops.h"
#include "ui/theme.h"

// Terrain painting and metatile stamping own the mouse only with a set or a metatile to lay;
// without one the Nametable's own tools keep working. Terrain painting wins over the others.
Editor::NtExtrasMode Editor::ntExtrasMode() const {
    if (terrainPaint && curTerrainSet >= 0 && curTerrainSet < (int)doc.state.terrainSets.size()) return NtExtrasMode::Terrain;
    if (propPaint) return NtExtrasMode::Props;
    if (metatileCapture) return NtExtrasMode::Capture;
    if (metatileStamp && curMetatile >= 0 && curMetatile < (int)doc.state.metatiles.size()) return NtExtrasMode::Stamp;
    return NtExtrasMode::None;
}

namespace {

void outline(ImDrawList* dl, ImVec2 o, float cell, int x, int y, int side, ImU32 colour) {
    dl->AddRect(ImVec2(o.x + x * cell, o.y + y * cell), ImVec2(o.x + (x + side) * cell, o.y + (y + side) * cell), colour, 0, 0,
                2.0f);
}

int floorDiv(int a, int b) { return (int)std::floor((double)a / b); }

}  // namespace

void Editor::ntExtrasInput(int x, int y, bool inside, bool hovered, bool pressed, ImDrawList* dl, ImVec2 o, float cell) {
    nes::DocState& s = doc.state;
    NtExtrasState& st = ntExtras;
    const bool left = ImGui::IsMouseDown(ImGuiMouseButton_Left), right = ImGui::IsMouseDown(ImGuiMouseButton_Right);
    const bool active = ImGui::IsItemActive();
    const bool pressedLeft = pressed && GImGui->ActiveIdMouseButton == ImGuiMouseButton_Left;
    const bool pressedRight = pressed && GImGui->ActiveIdMouseButton == ImGuiMouseButton_Right;
    if (!left && !right) propStrokeEdited = st.stampStrokeEdited = st.terrainStrokeEdited = false;
    const NtExtrasMode mode = ntExtrasMode();
    if (mode == NtExtrasMode::Terrain) {
        if (!hovered || !inside) return;
        const nes::TerrainSet& set = s.terrainSets[(size_t)curTerrainSet];
        const int n = nes::terrainCellTiles(s, set);
        outline(dl, o, cell, n * floorDiv(x, n), n * floorDiv(y, n), n, ui::kAccent);
        if (!(left || right) || !(pressed || active)) return;
        // The painter re-picks the neighbours too, so it works on a copy and only a real change
        // opens the drag's one undo step.
        nes::Nametable painted = s.nametable;
        const int bank = std::clamp(s.bgBank, 0, std::max(1, s.chr.banks) - 1);
        if (!nes::paintTerrain(s, painted, set, bank, x, y, right)) return;
        if (!st.terrainStrokeEdited) {
            doc.beginEdit(nes::EditNametable);
            st.terrainStrokeEdited = true;
        }
        s.nametable = std::move(painted);
        ++doc.revision;
        return;
    }

    if (mode == NtExtrasMode::Props) {
        if (!hovered || !inside) return;
        outline(dl, o, cell, x, y, 1, nes::kPropCols[0]);
        // The tile, not the cell: every cell showing it changes too.
        const int tile = s.bgBank * 256 + s.nametable.tiles[y * 32 + x];
        if (left && (pressed || active)) paintProps(tile, true);
        if (right && (pressed || active)) paintProps(tile, false);
        return;
    }

    const int S = nes::metatileSide(s);
    const int bx = S * floorDiv(x, S), by = S * floorDiv(y, S);
    if (mode == NtExtrasMode::Capture) {
        if (!hovered || !inside) return;
        outline(dl, o, cell, bx, by, S, ui::kAccent);
        if (!pressedLeft) return;
        const nes::Metatile m = nes::metatileAt(s.nametable, bx, by, S);
        int at = nes::findMetatile(s.metatiles, m, S);
        if (at < 0) {
            doc.beginEdit(nes::EditSprite);
            s.metatiles.push_back(m);
            at = (int)s.metatiles.size() - 1;
            ++doc.revision;
            setStatus("Metatile " + std::to_string(at) + " added.");
        } else {
            setStatus("Already in the list as metatile " + std::to_string(at) + ".");
        }
        curMetatile = at;
        if (!ImGui::GetIO().KeyShift) metatileCapture = false;
        return;
    }

    if (mode != NtExtrasMode::Stamp || !hovered || !inside) return;
    const nes::Metatile mt = s.metatiles[(size_t)curMetatile];
    drawMetatile(dl, s, mt, S, ImVec2(o.x + bx * cell, o.y + by * cell), cell / 8, 0xC0, true, bx, by);
    outline(dl, o, cell, bx, by, S, ui::kAccent);
    if (left) {
        if (!pressed && !active) {
            st.stampLast[0] = st.stampLast[1] = -1;
            return;
        }
        // A fast drag jumps blocks between frames: every block on the line between them is
        // stamped, so the stroke has no gaps.
        const int u1 = bx / S, v1 = by / S;
        const bool fromLast = !pressed && st.stampLast[0] >= 0;
        nes::raster::line(fromLast ? st.stampLast[0] : u1, fromLast ? st.stampLast[1] : v1, u1, v1, [&](int u, int v) {
            const nes::Metatile there = nes::metatileAt(s.nametable, S * u, S * v, S);
            if (std::memcmp(there.tiles, mt.tiles, sizeof mt.tiles) == 0 &&
                std::memcmp(there.palettes, mt.palettes, sizeof mt.palettes) == 0)
                return;
            if (!st.stampStrokeEdited) {
                doc.beginEdit(nes::EditNametable);
                st.stampStrokeEdited = true;
            }
            nes::stampMetatile(s.nametable, mt, S * u, S * v, S);
            ++doc.revision;
        });
        st.stampLast[0] = u1;
        st.stampLast[1] = v1;
    } else {
        st.stampLast[0] = st.stampLast[1] = -1;
    }
    if (pressedRight) {
        const int at = nes::findMetatile(s.metatiles, nes::metatileAt(s.nametable, bx, by, S), S);
        if (at < 0) {
            setStatus("That block isn't in the metatile list (Capture adds it).");
        } else {
            curMetatile = at;
            setStatus("Picked metatile " + std::to_string(at) + ".");
        }
    }
}
