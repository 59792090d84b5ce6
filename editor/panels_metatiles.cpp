// The Metatiles window: the list's size, the list itself, the editor of one metatile with its
// quadrant palettes, and the ca65 export; plus the save-dialog step every data export of these
// windows shares.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/dialogs.h"
#include "app/editor.h"
#include "app/settings.h"
#include "app/tile_windows_state.h"
#include "nes/codegen.h"
#include "nes/fileio.h"
#include "nes/metasprite.h"
#include "nes/metatiles.h"
#include "nes/screens_io.h"
#include "ui/icons.h"
#include "ui/theme.h"

void Editor::drawMetatile(ImDrawList* dl, const nes::DocState& s, const nes::Metatile& m, int size, ImVec2 at,
                          float pixel, unsigned alpha, bool clip, int cellX, int cellY) {
    const size_t base = (size_t)std::max(0, s.bgBank) * 256;
    for (int r = 0; r < size; ++r)
        for (int c = 0; c < size; ++c) {
            if (clip && ((unsigned)(cellX + c) >= 32u || (unsigned)(cellY + r) >= 30u)) continue;
            const size_t t = base + m.tiles[r * size + c];
            if (t >= s.chr.composite.size()) continue;
            const int pal = (size == 4 ? m.palettes[(r & ~1) + c / 2] : m.palettes[0]) & 3;
            ImU32 colours[4];
            for (int v = 0; v < 4; ++v) colours[v] = (nes::masterColorU32(s.palettes.get(pal, v)) & 0x00FFFFFFu) | alpha << 24;
            const nes::Tile& tile = s.chr.composite[t];
            const float x0 = at.x + c * 8 * pixel, y0 = at.y + r * 8 * pixel;
            // One rectangle per run of equal pixels in a row: a list of metatiles is many pixels.
            for (int py = 0; py < 8; ++py)
                for (int px = 0; px < 8;) {
                    const uint8_t v = tile.pixels[py * 8 + px] & 3;
                    int end = px + 1;
                    while (end < 8 && (tile.pixels[py * 8 + end] & 3) == v) ++end;
                    dl->AddRectFilled(ImVec2(x0 + px * pixel, y0 + py * pixel), ImVec2(x0 + end * pixel, y0 + (py + 1) * pixel),
                                      colours[v]);
                    px = end;
                }
        }
}

void Editor::requestDataExport(const char* title, const char* filterName, const char* ext, const std::string& defaultName,
                               std::function<std::vector<unsigned char>(const std::string&, std::string&)> make) {
    const std::string folder = defaultDir();
    const std::string proposed = folder.empty() ? defaultName : toUtf8(fsPath(folder) / fsPath(defaultName));
    dialogs::requestSave(title, {{filterName, ext}}, proposed, [this, ext, make](const std::string& chosen) {
        if (chosen.empty()) return;
        // Only the file name decides whether an extension is there: "maps.v2/level" gets one.
        const std::string path = nes::withDefaultExtension(chosen, ext);
        std::string ending;
        const std::vector<unsigned char> bytes = make(path, ending);
        if (nes::writeFile(path, bytes)) setStatus("Exported " + nes::fileNamePart(path) + ending);
        else showError("Could not write " + path);
    });
}

void Editor::actionExportMetatiles() {
    requestDataExport("Export Metatiles", "ca65 assembly", "s", "metatiles.s", [this](const std::string& path, std::string& ending) {
        std::string skipped;
        const std::string text = nes::metatilesAsm(doc.state, nes::cIdentifier(nes::fileStem(path)), &skipped);
        ending = ".";
        if (!skipped.empty())
            ending += " Screens " + skipped + " use blocks that aren't metatiles, so they were left out (Collect adds them).";
        return std::vector<unsigned char>(text.begin(), text.end());
    });
}

namespace {

// The toolbar: mode switches and the list's buttons.
void metatileButtons(Editor& e, int S) {
    nes::DocState& s = e.doc.state;
    nes::Document& doc = e.doc;
    const int count = (int)s.metatiles.size();
    const auto edit = [&] { doc.beginEdit(nes::EditSprite); };
    ImGui::SameLine();
    ImGui::TextDisabled("|");
    ImGui::SameLine();
    if (e.iconButton(ICON_BRUSH, "Stamp the selected metatile on the Nametable (right-click there picks one)", e.metatileStamp,
                     true)) {
        e.metatileCapture = false;
        e.metatileStamp = !e.metatileStamp;
        if (e.metatileStamp) e.propPaint = false;
    }
    ImGui::SameLine();
    if (e.iconButton(ICON_PICKER, "Capture: click a block on the Nametable to add it (Shift keeps capturing)", e.metatileCapture,
                     true)) {
        e.metatileCapture = !e.metatileCapture;
        if (e.metatileCapture) e.metatileStamp = e.propPaint = false;
    }
    ImGui::SameLine();
    if (e.iconButton(ICON_PLUS, "New metatile from the tiles selected in the Tileset (in the current BG palette)", false, true)) {
        edit();
        s.metatiles.push_back(nes::metatileFromTileset(e.curTile, e.subPalette, S));
        e.curMetatile = (int)s.metatiles.size() - 1;
        ++doc.revision;
    }
    ImGui::SameLine();
    if (e.iconButton(ICON_SHAPES, "Collect every distinct block from the screen (Shift: from all screens of the map)", false,
                     true)) {
        std::vector<nes::Metatile> list = s.metatiles;
        int n = 0;
        if (ImGui::GetIO().KeyShift) {
            for (int i = 0; i < nes::screenCount(s); ++i) n += nes::collectMetatiles(nes::screenAt(s, i), S, list);
        } else {
            n = nes::collectMetatiles(s.nametable, S, list);
        }
        if (n) {
            edit();
            s.metatiles = std::move(list);
            ++doc.revision;
        }
        e.setStatus(std::to_string(n) + " new metatile" + (n == 1 ? "" : "s") + " (" + std::to_string(s.metatiles.size()) +
                    " total).");
    }
    const int cur = e.curMetatile;
    ImGui::SameLine();
    if (e.iconButton(ICON_TRASH, "Delete the selected metatile", false, cur >= 0)) {
        edit();
        s.metatiles.erase(s.metatiles.begin() + cur);
        e.curMetatile = std::min(cur, (int)s.metatiles.size() - 1);
        ++doc.revision;
    }
    ImGui::SameLine();
    if (e.iconButton(ICON_ARROW_LEFT, "Move earlier", false, cur > 0)) {
        edit();
        std::swap(s.metatiles[(size_t)cur], s.metatiles[(size_t)cur - 1]);
        e.curMetatile = cur - 1;
        ++doc.revision;
    }
    ImGui::SameLine();
    if (e.iconButton(ICON_ARROW_RIGHT, "Move later", false, cur >= 0 && cur < count - 1)) {
        edit();
        std::swap(s.metatiles[(size_t)cur], s.metatiles[(size_t)cur + 1]);
        e.curMetatile = cur + 1;
        ++doc.revision;
    }
    ImGui::SameLine();
    if (e.iconButton(ICON_EXPORT_CODE, "Export metatiles (.s): tile and attribute tables, and each screen as metatile indices",
                     false, !s.metatiles.empty()))
        e.actionExportMetatiles();
}

void metatileList(Editor& e, int S) {
    nes::DocState& s = e.doc.state;
    const float frameH = ImGui::GetFrameHeight();
    const float height = std::max(0.55f * ImGui::GetContentRegionAvail().y, 4 * frameH);
    ImGui::BeginChild("##mtlist", ImVec2(0, height), true);
    if (s.metatiles.empty()) {
        ImGui::TextWrapped("No metatiles yet. Use + (from the Tileset selection), Capture (click blocks on the Nametable) or "
                           "Collect (every block on the screen).");
        ImGui::EndChild();
        return;
    }
    const int cols = std::max(1, (int)std::floor((ImGui::GetContentRegionAvail().x + 4) / 42));
    const float pixel = S == 4 ? 1.0f : 2.0f;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4, 4));
    for (int i = 0; i < (int)s.metatiles.size(); ++i) {
        if (i % cols) ImGui::SameLine();
        ImGui::PushID(i);
        const ImVec2 a = ImGui::GetCursorScreenPos();
        ImGui::InvisibleButton("##mt", ImVec2(38, 38));
        logItem(e, "mt" + std::to_string(i));
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("Metatile %d", i);
        if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) {
            e.curMetatile = i;
            e.metatileStamp = true;
            e.metatileCapture = e.propPaint = false;
        }
        if (ImGui::IsItemVisible()) {
            Editor::drawMetatile(dl, s, s.metatiles[(size_t)i], S, ImVec2(a.x + 3, a.y + 3), pixel, 0xFF);
            const ImVec2 b(a.x + 38, a.y + 38);
            if (i == e.curMetatile) dl->AddRect(a, b, ui::kAccent, 0, 0, 2.0f);
            else dl->AddRect(a, b, IM_COL32(0, 0, 0, 0x78));
        }
        ImGui::PopID();
    }
    ImGui::PopStyleVar();
    ImGui::EndChild();
}

// The selected metatile, large, with its quadrant palettes beside it.
void metatileEditor(Editor& e, int S) {
    nes::DocState& s = e.doc.state;
    nes::Document& doc = e.doc;
    const int cur = e.curMetatile;
    ImGui::Text("Metatile %d", cur);
    ImGui::TextDisabled("click: put the Tileset's tile, right-click: pick it");
    const float frameH = ImGui::GetFrameHeight();
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const float scale = std::max(2.0f, std::floor(std::min(avail.y - 2.5f * frameH, 0.6f * avail.x) / (8 * S)));
    const float side = 8 * S * scale, tileSide = 8 * scale;
    const ImVec2 a = ImGui::GetCursorScreenPos();
    ImGui::InvisibleButton("##mted", ImVec2(side, side), ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
    logItem(e, "mted");
    ImDrawList* dl = ImGui::GetWindowDrawList();
    Editor::drawMetatile(dl, s, s.metatiles[(size_t)cur], S, a, scale, 0xFF);
    for (int k = 1; k < S; ++k) {
        dl->AddLine(ImVec2(a.x + k * tileSide, a.y), ImVec2(a.x + k * tileSide, a.y + side), IM_COL32(255, 255, 255, 0x3C));
        dl->AddLine(ImVec2(a.x, a.y + k * tileSide), ImVec2(a.x + side, a.y + k * tileSide), IM_COL32(255, 255, 255, 0x3C));
    }
    if (ImGui::IsItemHovered()) {
        const ImVec2 mouse = ImGui::GetIO().MousePos;
        const int c = std::clamp((int)((mouse.x - a.x) / tileSide), 0, S - 1), r = std::clamp((int)((mouse.y - a.y) / tileSide), 0, S - 1);
        const ImVec2 t(a.x + c * tileSide, a.y + r * tileSide);
        dl->AddRect(t, ImVec2(t.x + tileSide, t.y + tileSide), ui::kHover, 0, 0, 2.0f);
        uint8_t& entry = s.metatiles[(size_t)cur].tiles[r * S + c];
        if (ImGui::IsItemClicked(ImGuiMouseButton_Left) && entry != (e.curTile & 0xFF)) {
            doc.beginEdit(nes::EditSprite);
            s.metatiles[(size_t)cur].tiles[r * S + c] = (uint8_t)(e.curTile & 0xFF);
            ++doc.revision;
            if (s.bgBank != e.curTile / 256) e.setStatus("Note: the Nametable uses bank " + std::to_string(s.bgBank) + ".");
        } else if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) {
            e.curTile = s.bgBank * 256 + entry;
            e.curBank = s.bgBank;
        }
    }
    // Quadrant palettes.
    ImGui::SameLine();
    ImGui::BeginGroup();
    static const char* const kQuadrants[4] = {"TL", "TR", "BL", "BR"};
    for (int q = 0; q < (S == 4 ? 4 : 1); ++q) {
        ImGui::PushID(q);
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted(S == 4 ? kQuadrants[q] : "Pal");
        for (int j = 0; j < 4; ++j) {
            ImGui::SameLine(0, j ? 3.0f : -1.0f);
            char id[16];
            std::snprintf(id, sizeof id, "##pal%d", j);
            bool clicked = false;
            const uint8_t pal = s.metatiles[(size_t)cur].palettes[q];
            e.paletteSwatch(id, s.palettes.get(j, 1), 0.8f * frameH, j == pal, &clicked, false, nullptr);
            if (ImGui::IsItemHovered()) ImGui::SetTooltip("BG palette %d", j);
            if (clicked && j != pal) {
                doc.beginEdit(nes::EditSprite);
                s.metatiles[(size_t)cur].palettes[q] = (uint8_t)j;
                ++doc.revision;
            }
        }
        ImGui::PopID();
    }
    ImGui::EndGroup();
}

}  // namespace

void Editor::drawMetatiles() {
    if (!showMetatiles) return;
    nes::DocState& s = doc.state;
    curMetatile = std::min(curMetatile, (int)s.metatiles.size() - 1);
    if (!dock.begin("Metatiles", ICON_GRID_2X2 "  Metatiles", &showMetatiles)) {
        ImGui::End();
        return;
    }
    // Size: an empty list changes at once; a full one asks first, as its metatiles would be lost.
    const int S = nes::metatileSide(s);
    int chosen = S;
    if (ImGui::RadioButton("2\xC3\x97" "2", S != 4)) chosen = 2;
    ImGui::SameLine();
    if (ImGui::RadioButton("4\xC3\x97" "4", S == 4)) chosen = 4;
    logItem(*this, "size4");
    if (chosen != S) {
        metaWin.pendingMetatileSize = chosen;
        if (s.metatiles.empty()) {
            doc.beginEdit(nes::EditSprite);
            s.metatileSize = chosen;
            ++doc.revision;
        } else {
            metaWin.metatileSizeAsk = true;
        }
    }
    const int side = nes::metatileSide(s);
    metatileButtons(*this, side);
    metatileList(*this, side);
    if (curMetatile >= 0) metatileEditor(*this, side);

    if (metaWin.metatileSizeAsk) {
        ImGui::OpenPopup("Change metatile size?");
        metaWin.metatileSizeAsk = false;
    }
    if (ImGui::BeginPopupModal("Change metatile size?", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        const int p = metaWin.pendingMetatileSize;
        ImGui::Text("Switching to %d\xC3\x97%d removes the %d metatiles in the list (undo with Ctrl+Z).", p, p,
                    (int)s.metatiles.size());
        const bool doSwitch = ImGui::Button("Switch", ImVec2(110, 0));
        logItem(*this, "Switch");
        if (doSwitch) {
            doc.beginEdit(nes::EditSprite);
            s.metatiles.clear();
            curMetatile = -1;
            s.metatileSize = p;
            ++doc.revision;
            ImGui::CloseCurrentPopup();
        }
        ImGui::SameLine();
        if (ImGui::Button("Cancel", ImVec2(110, 0)) || ImGui::IsKeyPressed(ImGuiKey_Escape)) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
    ImGui::End();
}
