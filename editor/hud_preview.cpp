// HUD / UI Boxes window: the preview of the selected HUD over a whole screen, where parts are
// picked and dragged in whole tiles, and the HUD's rows drawn over the Nametable view.
#include <imgui.h>

#include <cstdio>
#include <vector>

#include "app/editor.h"
#include "nes/hud_preview.h"
#include "nes/hud_render.h"
#include "nes/palette.h"
#include "nes/render.h"
#include "ui/theme.h"

namespace {

constexpr ImU32 kDim = 0x6E000000;      // black at alpha 110 over the rows outside the HUD
constexpr ImU32 kOutline = 0x46FFFFFF;  // white at alpha 70 around the parts not selected

}  // namespace

void Editor::hudUpdateTex(Texture& texture, std::string& key, bool behind) {
    const nes::DocState& s = doc.state;
    const int sel = hudWin.hudSel;
    if (sel < 0 || sel >= (int)s.huds.size()) return;
    // The colours shown are the palettes of this frame (a playing colour cycle changes them without
    // an edit) through the display mask: both belong to the key with what is drawn.
    char buf[80];
    std::snprintf(buf, sizeof buf, "%u|%d|%d|%d|%016llx|%02x", (unsigned)doc.revision, sel, behind ? 1 : 0, s.curScreen,
                  (unsigned long long)paletteHash(), (unsigned)nes::displayMask());
    if (key == buf) return;
    key = buf;
    std::vector<unsigned int>& pixels = hudWin.hudPixels;
    if (hudWin.hudPixelsKey != buf) {
        nes::Nametable nt = behind ? s.nametable : nes::Nametable();
        nes::hudRender(s, s.huds[(size_t)sel], nt);
        nes::renderScreen(s, nt, s.bgBank, pixels, -1, nullptr);
        hudWin.hudPixelsKey = buf;
    }
    texture.upload(256, 240, pixels.data());
}

void Editor::hudPreview(nes::Hud& hud) {
    HudState& w = hudWin;
    hudUpdateTex(w.hudTexture, w.hudTextureKey, w.hudShowScreen);
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const float s = nes::hudPreviewScale(avail.x, avail.y);
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const ImVec2 end(p.x + 256 * s, p.y + 240 * s);
    ImGui::InvisibleButton("##hudprev", ImVec2(256 * s, 240 * s));
    logItem(*this, "preview");
    const bool hovered = ImGui::IsItemHovered(), held = ImGui::IsItemActive(), pressed = ImGui::IsItemActivated();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    addPixelImage(dl, w.hudTexture.id, p, end, false, 0xFFFFFFFF);

    // The rows outside the HUD are dimmed; the split line is where the game switches scrolling.
    const int first = hud.firstRow(), rows = nes::hudRowCount(hud);
    const float top = p.y + 8.0f * first * s, bottom = p.y + 8.0f * (first + rows) * s;
    dl->AddRectFilled(p, ImVec2(end.x, top), kDim);
    dl->AddRectFilled(ImVec2(p.x, bottom), end, kDim);
    if (hud.split != 0) {
        const bool bottomStrip = hud.where == 1;
        const float line = bottomStrip ? top : bottom;
        dl->AddLine(ImVec2(p.x, line), ImVec2(end.x, line), ui::kAccent, 2.0f);
        const float labelY = bottomStrip ? line - ImGui::GetFontSize() - 2 : line + 2;
        dl->AddText(ImVec2(p.x + 4, labelY), ui::kAccent, "split");
    }

    // Mouse: a press picks the part under it (or clears the selection); holding drags it.
    const ImVec2 m = ImGui::GetIO().MousePos;
    auto validPart = [&] { return w.hudPartSel >= 0 && w.hudPartSel < (int)hud.parts.size(); };
    if (pressed) {
        w.hudPartSel = nes::hudPartAt(hud, p.x, p.y, s, m.x, m.y);
        if (validPart()) {
            w.hudDragStartX = hud.parts[(size_t)w.hudPartSel].x;
            w.hudDragStartY = hud.parts[(size_t)w.hudPartSel].y;
            w.hudDragMouse = m;
        }
    }
    if ((pressed || held) && validPart())
        nes::hudDragPart(hud.parts[(size_t)w.hudPartSel], hud, w.hudDragStartX, w.hudDragStartY,
                         m.x - w.hudDragMouse.x, m.y - w.hudDragMouse.y, s);

    for (size_t i = 0; i < hud.parts.size(); ++i) {
        const nes::HudArea a = nes::hudPartArea(hud, hud.parts[i]);
        const ImVec2 a0(p.x + (float)a.x * s, p.y + (float)a.y * s);
        const ImVec2 a1(a0.x + (float)a.w * s, a0.y + (float)a.h * s);
        if ((int)i == w.hudPartSel) dl->AddRect(a0, a1, ui::kAccent, 0.0f, 0, 2.0f);
        else dl->AddRect(a0, a1, kOutline, 0.0f, 0, 1.0f);
    }
    if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeAll);
}

void Editor::drawHudOnNametable(ImDrawList* list, ImVec2 origin, float scale) {
    HudState& w = hudWin;
    const nes::DocState& s = doc.state;
    if (!hudOnNametable || w.hudSel < 0 || w.hudSel >= (int)s.huds.size()) return;
    // The overlay always wants the live screen behind, whatever the preview shows: its own texture.
    hudUpdateTex(w.hudOverlayTexture, w.hudOverlayKey, true);
    const nes::Hud& hud = s.huds[(size_t)w.hudSel];
    const int first = hud.firstRow(), rows = nes::hudRowCount(hud);
    const float y0 = 8.0f * first, y1 = 8.0f * (first + rows);
    const float x1 = origin.x + 256 * scale;
    addPixelImage(list, w.hudOverlayTexture.id, ImVec2(origin.x, origin.y + y0 * scale), ImVec2(x1, origin.y + y1 * scale),
                  false, 0xFFFFFFFF, ImVec2(0, y0 / 240), ImVec2(1, y1 / 240));
    if (hud.split != 0) {
        const float line = origin.y + (hud.where == 1 ? y0 : y1) * scale;
        list->AddLine(ImVec2(origin.x, line), ImVec2(x1, line), ui::kAccent, 2.0f);
    }
}
