// The nametable layers drawn over the Nametable: each visible layer's picture (rendered again
// only when what it draws from changed, shown through a texture per screen slot and layer) and
// the sprites of placed objects, on the edited screen and on the map neighbours around it.
// Nothing here changes the document.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "app/editor.h"
#include "nes/layer_cache.h"
#include "nes/layer_clash.h"
#include "nes/layer_objects.h"
#include "nes/ntlayer_model.h"
#include "nes/palette.h"

namespace {

// Puts a new 256 x 240 layer picture into the texture that shows `shown`, uploading only the
// rectangle holding the pixels that differ.
void showOverlay(Texture& tex, std::vector<uint32_t>& shown, const std::vector<uint32_t>& pixels) {
    if (shown.size() != pixels.size() || tex.id == 0 || tex.width != 256 || tex.height != 240) {
        tex.upload(256, 240, pixels.data());
        shown = pixels;
        return;
    }
    int x0 = 256, y0 = 240, x1 = -1, y1 = -1;
    for (int y = 0; y < 240; ++y) {
        const uint32_t* a = &shown[(size_t)y * 256];
        const uint32_t* b = &pixels[(size_t)y * 256];
        if (std::memcmp(a, b, 256 * sizeof(uint32_t)) == 0) continue;
        int l = 0, r = 255;
        while (a[l] == b[l]) ++l;
        while (a[r] == b[r]) --r;
        x0 = std::min(x0, l), x1 = std::max(x1, r);
        y0 = std::min(y0, y), y1 = y;
    }
    if (x1 < 0) return;
    const size_t width = (size_t)(x1 - x0 + 1);
    for (int y = y0; y <= y1; ++y)
        std::memcpy(&shown[(size_t)y * 256 + x0], &pixels[(size_t)y * 256 + x0], width * sizeof(uint32_t));
    tex.uploadRect(x0, y0, x1 - x0 + 1, y1 - y0 + 1, &shown[(size_t)y0 * 256 + x0], 256);
}

}  // namespace

const nes::TileVersions& Editor::chrTileVersions() {
    nes::layerArtAt(ntlCanvas.pictures, doc.state, doc.revision);
    return ntlCanvas.pictures.tiles;
}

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
            // The picture's stamps stand for the nametable, the document's content and the layer;
            // the pixels of the tiles it places whole and the colours it is shown in are the rest.
            const nes::LayerPicture& picture = nes::layerPicture(c.pictures, s, doc.revision, nt, bank, layer, screen);
            uint64_t key = (picture.key ^ picture.tilesClock) * 0x100000001B3ull;
            key = (key ^ c.pictures.tiles.latest(picture.wholeTiles)) * 0x100000001B3ull;
            for (int p = 0; p < 4; ++p)
                for (int v = 0; v < 4; ++v) key = (key ^ nes::masterColorU32(s.palettes.get(p, v))) * 0x100000001B3ull;
            key += key == 0;
            if (key != c.ntlOverlayKey[entry]) {
                nes::layerOverlayPixels(s, nt, picture.out, c.overlayPixels);
                showOverlay(c.ntlOverlayTex[entry], c.ntlOverlayShown[entry], c.overlayPixels);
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
