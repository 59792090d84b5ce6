// HUD / UI Boxes window: the selected HUD's parts, their list and the editor of one part.
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "app/editor.h"
#include "editor/hud_widgets.h"
#include "nes/gamedata.h"
#include "nes/hud_preview.h"
#include "nes/hud_render.h"
#include "ui/field_label.h"
#include "ui/icons.h"
#include "ui/tooltip.h"

namespace {

const char* kindName(int kind) { return kind >= 0 && kind < 5 ? nes::kHudKindNames[kind] : "?"; }

// The part a press of the add button of `kind` appends: the base every new part starts from, then
// what its kind changes. `rows` is the HUD's shown rows and `tile` the Tileset's current tile.
nes::HudElem newPart(int kind, int rows, int style, int tile) {
    nes::HudElem p;
    p.kind = kind;
    p.x = 1;
    p.y = rows == 1 ? 0 : 1;
    switch (kind) {
    case 0:  // a box frames the whole band
        p.x = 0;
        p.y = 0;
        p.w = 32;
        p.h = rows;
        p.style = std::max(style, 0);
        break;
    case 1:
        p.text = "SCORE";
        break;
    case 2:
        p.name = "Score";
        p.x = 8;
        p.preview = 1230;
        break;
    case 3:
        p.name = "Health";
        p.x = 20;
        p.w = 4;
        p.preview = 3;
        p.full = p.empty = tile;
        break;
    default:
        p.tile = tile;
        break;
    }
    return p;
}

}  // namespace

void Editor::hudPartsEditor(nes::Hud& hud) {
    HudState& w = hudWin;
    const nes::DocState& s = doc.state;
    const float f = ImGui::GetFontSize();
    const int t = curTile & 0xFF;
    const int rows = nes::hudRowCount(hud);  // the rows a part can stand on
    // The rows the player won't see depend on where the game's HUD mode puts them, as in the
    // build's notes (a top HUD over a smooth world may be sprites or a status bar).
    const nes::GameTemplate type = currentTemplate();
    const int mode = std::max<int>(hud.where == 1 ? nes::kHudInPlace : nes::gameHudMode(s, &type), 0);

    ImGui::SeparatorText("Parts");
    for (int k = 0; k < 5; ++k) {
        if (k) ImGui::SameLine();
        char label[32];
        std::snprintf(label, sizeof label, "+ %s", nes::kHudKindNames[k]);
        if (ImGui::Button(label)) {
            nes::HudElem part = newPart(k, rows, w.hudStyleSel, t);
            nes::hudPlaceInFreeCells(hud, part);  // a second number beside the first, not over it
            hud.parts.push_back(part);
            w.hudPartSel = (int)hud.parts.size() - 1;
        }
        logItem(*this, std::string("part/add ") + nes::kHudKindNames[k]);
        if (k == 4) ui::hoverTip("A single tile (an icon, a heart...)");
    }

    ImGui::BeginChild("##hudelems", ImVec2(12 * f, 0), ImGuiChildFlags_Border);
    for (size_t i = 0; i < hud.parts.size(); ++i) {
        const nes::HudElem& p = hud.parts[i];
        const std::string& extra = p.kind == 1 ? p.text : p.name;
        const bool more = p.kind == 1 || !p.name.empty();
        char label[96];
        std::snprintf(label, sizeof label, "%s%s%s##el%d", kindName(p.kind), more ? ": " : "", more ? extra.c_str() : "",
                      (int)i);
        if (ImGui::Selectable(label, (int)i == w.hudPartSel)) w.hudPartSel = (int)i;
        logItem(*this, "part/row" + std::to_string(i));
    }
    ImGui::EndChild();

    ImGui::SameLine();
    ImGui::BeginChild("##hudelem", ImVec2(0, 0));
    if (w.hudPartSel < 0 || w.hudPartSel >= (int)hud.parts.size()) {
        ImGui::TextDisabled("Click a part in the preview or the list.\nDrag parts in the preview to move them.");
        hudui::unseenWarnings(s, hud, mode);
        ImGui::EndChild();
        return;
    }
    const int sel = w.hudPartSel;
    const int count = (int)hud.parts.size();
    if (iconButton(ICON_ARROW_UP, "Draw earlier (under)", false, sel > 0)) {
        std::swap(hud.parts[(size_t)sel], hud.parts[(size_t)sel - 1]);
        w.hudPartSel = sel - 1;
    }
    ImGui::SameLine();
    if (iconButton(ICON_ARROW_DOWN, "Draw later (on top)", false, sel + 1 < count)) {
        std::swap(hud.parts[(size_t)sel], hud.parts[(size_t)sel + 1]);
        w.hudPartSel = sel + 1;
    }
    ImGui::SameLine();
    if (iconButton(ICON_TRASH, "Delete this part", false, true)) {
        hud.parts.erase(hud.parts.begin() + w.hudPartSel);
        w.hudPartSel = -1;
        hudui::unseenWarnings(s, hud, mode);
        ImGui::EndChild();
        return;
    }
    nes::HudElem& p = hud.parts[(size_t)w.hudPartSel];

    // Two number fields side by side after one label, each noted for the tests as "part/<key>0"
    // and "part/<key>1". True when either changed.
    auto numberPair = [&](const char* label, const char* key, int (&v)[2], int lo, int hi) {
        const float gap = ImGui::GetStyle().ItemInnerSpacing.x;
        const float each = std::max(1.0f, (7 * f - gap) / 2);
        bool changed = false;
        ImGui::BeginGroup();
        ui::labelFirst(label);
        ImGui::PushID(label);
        for (int i = 0; i < 2; ++i) {
            if (i) ImGui::SameLine(0, gap);
            ImGui::PushID(i);
            ImGui::SetNextItemWidth(each);
            changed |= ImGui::DragInt("##v", &v[i], 0.1f, lo, hi);
            logItem(*this, std::string("part/") + key + std::to_string(i));
            ImGui::PopID();
        }
        ImGui::PopID();
        ImGui::EndGroup();
        return changed;
    };
    // One number field after its label, noted as "part/<key>".
    auto number = [&](const char* label, const char* key, int& v, float speed, int lo, int hi, float width) {
        const std::string id = ui::labelFirst(label);
        ImGui::SetNextItemWidth(width);
        ImGui::DragInt(id.c_str(), &v, speed, lo, hi);
        logItem(*this, std::string("part/") + key);
    };

    int at[2] = {p.x, p.y};
    if (numberPair("Tile x, y", "xy", at, 0, 31)) {
        p.x = std::clamp(at[0], 0, 31);
        p.y = std::clamp(at[1], 0, rows - 1);
    }
    ImGui::SameLine();
    number("Palette", "palette", p.palette, 0.05f, 0, 3, 3 * f);

    if (p.kind == 2 || p.kind == 3) {
        hudui::nameField(ui::labelFirst("Name (game value)").c_str(), p.name, 8 * f, 47);
        logItem(*this, "part/name");
    }

    switch (p.kind) {
    case 0: {
        int size[2] = {p.w, p.h};
        if (numberPair("Size", "size", size, 2, 32)) {
            p.w = std::clamp(size[0], 2, 32);
            p.h = std::clamp(size[1], 2, 30);
        }
        ImGui::SameLine();
        ImGui::Checkbox("Fill", &p.fill);
        const bool named = p.style >= 0 && p.style < (int)s.hudBoxStyles.size();
        const char* face = named ? s.hudBoxStyles[(size_t)p.style].name.c_str() : "(make a box style)";
        // Wide enough that the hint reads whole.
        const float faceW = ImGui::CalcTextSize(face).x + ImGui::GetFrameHeight() + 2 * ImGui::GetStyle().FramePadding.x;
        const std::string styleId = ui::labelFirst("Style");
        ImGui::SetNextItemWidth(std::max(9 * f, std::min(faceW, 14 * f)));
        if (ImGui::BeginCombo(styleId.c_str(), face)) {
            for (size_t i = 0; i < s.hudBoxStyles.size(); ++i) {
                ImGui::PushID((int)i);
                if (ImGui::Selectable(s.hudBoxStyles[i].name.c_str(), (int)i == p.style)) p.style = (int)i;
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
        logItem(*this, "part/style");
        break;
    }
    case 1:
        hudui::nameField(ui::labelFirst("Text").c_str(), p.text, 12 * f, 63);
        logItem(*this, "part/text");
        ImGui::TextDisabled("Uses the Text Font's tiles (View > Text Font).");
        break;
    case 2:
        number("Digits", "digits", p.digits, 0.1f, 1, 10, 3 * f);
        ImGui::SameLine();
        ImGui::Checkbox("Leading zeros", &p.zeros);
        number("Preview value", "value", p.preview, 1.0f, 0, 99999, 7 * f);
        ImGui::TextDisabled("Digits use the Text Font's 0-9 tiles.");
        break;
    case 3:
        number("Tiles", "tiles", p.w, 0.1f, 1, 16, 3 * f);
        ImGui::SameLine();
        {
            // A slider: its limit follows the half tile, and a value above it stays until dragged.
            // A meter with a half tile counts two steps a cell.
            const std::string id = ui::labelFirst("Preview");
            ImGui::SetNextItemWidth(5 * f);
            ImGui::SliderInt(id.c_str(), &p.preview, 0, p.half < 0 ? p.w : 2 * p.w);
            logItem(*this, "part/preview");
        }
        hudui::tileField("Full", p.full, t, false);
        logItem(*this, "part/full");
        hudui::tileField("Half (none = whole steps)", p.half, t, true);
        logItem(*this, "part/half");
        hudui::tileField("Empty", p.empty, t, false);
        logItem(*this, "part/empty");
        break;
    case 4:
        hudui::tileField("Tile", p.tile, t, false);
        logItem(*this, "part/tile");
        break;
    default:
        break;
    }
    hudui::unseenWarnings(s, hud, mode);
    ImGui::EndChild();
}
