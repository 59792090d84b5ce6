// A sprite row of the Sprites list dropped on the Nametable: previewed where it would stand, then
// placed as an object on an Object layer, with the layer and an object type for the sprite made
// when there are none yet, all in one undo step. Works whatever layer and tool are current.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "editor/layer_canvas_internal.h"
#include "nes/ntlayer_model.h"
#include "ui/theme.h"

namespace {

// An Object layer a drop may edit: neither locked nor hidden.
bool droppable(const nes::NtLayerDef& d) { return d.kind == 2 && d.visible && !d.locked; }

}  // namespace

void Editor::ntlSpriteDropTarget(ImDrawList* list, ImVec2 origin, float zoom) {
    if (!ImGui::BeginDragDropTarget()) return;
    const ImGuiPayload* payload = ImGui::AcceptDragDropPayload(
        "PIXAROO_SPRITE_ROW", ImGuiDragDropFlags_AcceptBeforeDelivery | ImGuiDragDropFlags_AcceptNoDrawDefaultRect);
    int index = -1;
    if (payload && payload->DataSize == (int)sizeof(int)) std::memcpy(&index, payload->Data, sizeof index);
    nes::DocState& s = doc.state;
    if (index < 0 || index >= (int)s.sprites.size()) {
        ImGui::EndDragDropTarget();
        return;
    }
    // The map gap counts only while the layer canvas spans the neighbours.
    const float gap = ntLayerEditing() ? layercanvas::gapFor(zoom, ntWin.ntMapMode, mapSeamless) : 0.0f;
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    const int px = (int)std::floor(layercanvas::fromCanvas(mouse.x - origin.x, zoom, gap, 256));
    const int py = (int)std::floor(layercanvas::fromCanvas(mouse.y - origin.y, zoom, gap, 240));
    const int step = ntlWin.ntlSnap == 2 ? 8 : ntlWin.ntlSnap == 3 ? 16 : 0;
    const int x = layercanvas::roundAway(px, step), y = layercanvas::roundAway(py, step);
    const std::string name = s.sprites[(size_t)index].name;
    {
        const nes::Sprite& sp = s.sprites[(size_t)index];
        const ImVec2 o(origin.x + (float)nes::screenOffsetOf(x, 256) * gap, origin.y + (float)nes::screenOffsetOf(y, 240) * gap);
        const int left = x - sp.originX, top = y - sp.originY;
        ntDrawSprite(list, o, zoom, index, 0, left, top, false, 0.6f);
        list->AddRect(ImVec2(o.x + left * zoom, o.y + top * zoom), ImVec2(o.x + (left + sp.width) * zoom, o.y + (top + sp.height) * zoom),
                      ui::kAccent, 0, 0, 2.0f);
        ImGui::SetTooltip("Drop to place %s on an Object layer", name.c_str());
    }
    if (payload->IsDelivery()) {
        int target = -1;
        if (curNtLayer >= 0 && curNtLayer < (int)s.ntLayerDefs.size() && droppable(s.ntLayerDefs[(size_t)curNtLayer]))
            target = curNtLayer;
        for (int l = 0; target < 0 && l < (int)s.ntLayerDefs.size(); ++l)
            if (droppable(s.ntLayerDefs[(size_t)l])) target = l;
        doc.editContext = "Place " + name;
        // An Object layer, the one found or the one made below.
        doc.beginEdit(nes::EditProject);
        std::string notes;
        if (target < 0) {
            target = nes::addNtLayer(s, 2, "Objects");
            notes += " Made an Object layer, \"Objects\".";
        }
        int type = -1;
        for (int t = 0; t < (int)s.ntObjTypes.size() && type < 0; ++t)
            if (s.ntObjTypes[(size_t)t].sprite == index && s.ntObjTypes[(size_t)t].gameObject < 0) type = t;
        if (type < 0) {
            nes::NtObjType t;
            t.name = name;
            t.sprite = index;
            t.gameObject = -1;
            t.color = 0xFF4FB4FFu;
            s.ntObjTypes.push_back(t);
            type = (int)s.ntObjTypes.size() - 1;
            notes += " Made the object type \"" + name + "\".";
        }
        nes::NtObject o;
        o.type = type;
        o.x = x;
        o.y = y;
        std::vector<nes::NtObject>& objects = nes::layerContent(s.nametable, target).objects;
        objects.push_back(o);
        curNtLayer = target;
        NtLayersState& w = ntlWin;
        w.ntlObjType = type;
        w.ntlTool = 0;
        w.ntlSelKind = 2;
        w.ntlSelIndex = (int)objects.size() - 1;
        w.ntlSelPoint = -1;
        w.ntlSelItems.clear();
        showNametableLayers = true;
        ntLayerEdited(target);
        if (ntWin.ntMapMode) ntlRehome();
        setStatus("Placed " + name + " on " + s.ntLayerDefs[(size_t)target].name + "." + notes);
    }
    ImGui::EndDragDropTarget();
}
