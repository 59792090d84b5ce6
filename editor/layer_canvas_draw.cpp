// The nametable layers drawn over the Nametable: each visible layer's picture (rendered into a
// cached texture per screen slot and layer) and the sprites of placed objects, on the edited screen
// and on the map neighbours around it. Nothing here changes the document.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "app/editor.h"
#include "nes/layer_clash.h"
#include "nes/layer_objects.h"
#include "nes/ntlayer_model.h"
#include "nes/palette.h"

bool Editor::ntLayerEditing() const {
    const auto& defs = doc.state.ntLayerDefs;
    if (curNtLayer < 0 || curNtLayer >= (int)defs.size()) return false;
    const nes::NtLayerDef& d = defs[(size_t)curNtLayer];
    return d.visible && !d.locked;
}

void Editor::ntDrawSprite(ImDrawList* list, ImVec2 origin, float zoom, int sprite, int frame, int x, int y,
                          bool flipped, float opacity) {
    const nes::DocState& s = doc.state;
    if (sprite < 0 || sprite >= (int)s.sprites.size()) return;
    const nes::Sprite& sp = s.sprites[(size_t)sprite];
    if (sp.frames.empty()) return;
    frame = std::clamp(frame, 0, (int)sp.frames.size() - 1);
    const uint32_t alpha = opacity < 0 ? 0u : opacity > 1 ? 255u : (uint32_t)std::floor(opacity * 255);
    const nes::SpriteFrame& f = sp.frames[(size_t)frame];
    for (int row = 0; row < sp.height; ++row)
        for (int col = 0; col < sp.width; ++col) {
            const int src = flipped ? sp.width - 1 - col : col;
            const int l = sp.topLayerAt(frame, src, row);
            if (l < 0) continue;
            const uint8_t v = f.pixels[(size_t)l][(size_t)row * sp.width + src];
            const uint32_t c = nes::masterColorU32(s.palettes.get(4 + (sp.layers[(size_t)l].palette & 3), v));
            const ImVec2 a(origin.x + (x + col) * zoom, origin.y + (y + row) * zoom);
            list->AddRectFilled(a, ImVec2(a.x + zoom, a.y + zoom), (c & 0x00FFFFFFu) | (alpha << 24));
        }
}

void Editor::ntDrawLayers(ImDrawList* list, ImVec2 origin, float zoom, const nes::Nametable& nt, int bank, int slot,
                          int screen) {
    static const nes::NtLayerContent kNone;
    const nes::DocState& s = doc.state;
    LayerCanvasState& c = ntlCanvas;
    slot = std::clamp(slot, 0, layercanvas::kSlots - 1);
    const bool manyScreens = nes::screenCount(s) > 1;
    const ImVec2 end(origin.x + 256 * zoom, origin.y + 240 * zoom);
    for (int layer = 0; layer < (int)s.ntLayerDefs.size(); ++layer) {
        const nes::NtLayerDef& def = s.ntLayerDefs[(size_t)layer];
        if (!def.visible) continue;
        const nes::NtLayerContent* found = nes::layerContentIf(nt, layer);
        const nes::NtLayerContent& content = found ? *found : kNone;
        if (def.kind == 1) {
            // Items of neighbouring screens can reach into this one: with a map, always draw.
            if (content.stamps.empty() && content.paths.empty() && content.paintedPalettes.empty() && !manyScreens)
                continue;
            const int entry = layercanvas::cacheEntry(slot, layer);
            const uint64_t key = ((uint64_t)(uintptr_t)&nt * 31) ^ paletteHash ^ ((uint64_t)(uint32_t)doc.revision << 20) ^
                                 ((uint64_t)layer * 7919);
            if (key != c.ntlOverlayKey[entry]) {
                nes::renderLayerOverlay(s, nt, bank, layer, c.overlayPixels, screen);
                c.ntlOverlayTex[entry].upload(256, 240, c.overlayPixels.data());
                c.ntlOverlayKey[entry] = key;
            }
            // Never fully invisible: a layer at the lowest opacity still shows faintly.
            const uint32_t alpha = def.opacity > 1 ? 255u : def.opacity < 0.05f ? 0x0Cu : (uint32_t)(def.opacity * 255);
            addPixelImage(list, c.ntlOverlayTex[entry].id, origin, end, false, 0x00FFFFFFu | (alpha << 24));
        } else if (def.kind == 2) {
            for (const nes::NtObject& o : content.objects) {
                int x0, y0, x1, y1;
                nes::objectBox(s, o, x0, y0, x1, y1);
                const int si = nes::objTypeSprite(s, o.type);
                const bool validType = o.type >= 0 && o.type < (int)s.ntObjTypes.size();
                if (si >= 0) {
                    ntDrawSprite(list, origin, zoom, si, 0, x0, y0, o.flipped != 0, def.opacity);
                } else {
                    const uint32_t col = validType ? (s.ntObjTypes[(size_t)o.type].color & 0x00FFFFFFu) | 0x90000000u
                                                   : 0x90FFFFFFu;
                    list->AddRectFilled(ImVec2(origin.x + x0 * zoom, origin.y + y0 * zoom),
                                        ImVec2(origin.x + x1 * zoom, origin.y + y1 * zoom), col);
                }
                if (slot == 0 && zoom >= 2 && validType) {
                    const char* name = s.ntObjTypes[(size_t)o.type].name.c_str();
                    const ImVec2 p(origin.x + x0 * zoom, origin.y + y1 * zoom);
                    list->AddText(ImVec2(p.x + 1, p.y + 1), 0xC8000000u, name);
                    list->AddText(p, 0xC8FFFFFFu, name);
                }
            }
        }
    }
}
