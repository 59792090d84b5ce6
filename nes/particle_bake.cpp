// Baking particle effects into sprites: a new sprite made from the effect, or the effect written into
// an existing sprite as new frames, over its frames or as extra layers. Every refusal is decided
// before the sprite changes, so a bake that does not fit leaves the sprite as it was.
#include <algorithm>
#include <string>

#include "nes/particle_fx.h"

namespace nes {

namespace {

int frameCount(const ParticleEffect& e) { return std::clamp(e.frames, 1, 256); }
int duration(const ParticleEffect& e) { return std::max(1, e.ticksPerFrame); }

void clearFrame(SpriteFrame& f) {
    for (std::vector<uint8_t>& buf : f.pixels) std::fill(buf.begin(), buf.end(), uint8_t(0));
}

// Writes the rendered frame with its canvas pixel (0, 0) on sprite pixel (ox, oy); `layerOf` gives
// the sprite layer of each palette.
void drawInto(Sprite& s, SpriteFrame& f, const ParticleFrame& pf, int fw, int fh, int ox, int oy,
              const int layerOf[4]) {
    const size_t area = size_t(s.width) * size_t(s.height);
    for (int y = 0; y < fh; ++y)
        for (int x = 0; x < fw; ++x) {
            const size_t at = size_t(y) * size_t(fw) + size_t(x);
            const int c = pf.colors[at];
            if (c == 0) continue;
            const int sx = ox + x, sy = oy + y;
            if (sx < 0 || sy < 0 || sx >= s.width || sy >= s.height) continue;
            const int layer = layerOf[pf.palettes[at] & 3];
            if (layer < 0 || layer >= int(f.pixels.size())) continue;
            std::vector<uint8_t>& buf = f.pixels[size_t(layer)];
            if (buf.size() < area) buf.resize(area, 0);
            buf[size_t(sy) * size_t(s.width) + size_t(sx)] = uint8_t(c & 3);
        }
}

// Every layer buffer, hand piece and marker value moves by (dx, dy) on a canvas of newW x newH.
void growSprite(Sprite& s, int dx, int dy, int newW, int newH) {
    for (SpriteFrame& f : s.frames) {
        f.pixels.resize(s.layers.size());
        for (std::vector<uint8_t>& buf : f.pixels) {
            std::vector<uint8_t> out(size_t(newW) * size_t(newH), 0);
            for (int y = 0; y < s.height; ++y)
                for (int x = 0; x < s.width; ++x) {
                    const size_t from = size_t(y) * size_t(s.width) + size_t(x);
                    if (from < buf.size()) out[size_t(y + dy) * size_t(newW) + size_t(x + dx)] = buf[from];
                }
            buf = std::move(out);
        }
        for (HandPiece& p : f.handPieces) {
            p.x += dx;
            p.y += dy;
        }
        for (Mark& m : f.marks) {
            m.x += dx;
            m.y += dy;
        }
    }
    s.width = newW;
    s.height = newH;
    s.originX += dx;
    s.originY += dy;
}

std::string paletteName(int p) { return "Palette " + std::to_string(p); }

// The first layer drawn with sprite palette p; -1 for none.
int layerWithPalette(const Sprite& s, int p) {
    for (size_t i = 0; i < s.layers.size(); ++i)
        if ((s.layers[i].palette & 3) == p) return int(i);
    return -1;
}

}  // namespace

std::vector<int> particlePalettes(const ParticleEffect& effect) {
    std::vector<int> list;
    for (const ParticleEmitter& em : effect.emitters) {
        if (!em.enabled) continue;
        const int p = em.palette & 3;
        if (std::find(list.begin(), list.end(), p) == list.end()) list.push_back(p);
    }
    if (list.empty()) list.push_back(0);
    return list;
}

namespace {

// The sprite a bake of `n` frames makes, with its frames still blank; layerOf gets the layer of
// each palette.
Sprite blankBake(const ParticleEffect& effect, int n, int layerOf[4]) {
    const int W = std::clamp(effect.w, 8, 128), H = std::clamp(effect.h, 8, 128);
    Sprite s = Sprite::make(effect.name, W, H);
    s.originX = std::clamp(effect.originX, 0, W);
    s.originY = std::clamp(effect.originY, 0, H);
    const std::vector<int> pals = particlePalettes(effect);
    s.layers[0].name = paletteName(pals[0]);
    s.layers[0].palette = uint8_t(pals[0]);
    for (size_t i = 1; i < pals.size(); ++i) s.addLayer(paletteName(pals[i]), uint8_t(pals[i]), int(i) - 1);
    for (int k = 1; k < n; ++k) s.addFrame(k - 1, false);
    for (int i = 0; i < 4; ++i) layerOf[i] = -1;
    for (size_t i = 0; i < pals.size(); ++i) layerOf[pals[i]] = int(i);
    for (SpriteFrame& f : s.frames) f.duration = duration(effect);
    s.beat = duration(effect);
    return s;
}

}  // namespace

Sprite bakeParticles(const ParticleEffect& effect, const std::vector<ParticleFrame>* frames) {
    const int W = std::clamp(effect.w, 8, 128), H = std::clamp(effect.h, 8, 128);
    const int n = frameCount(effect);
    int layerOf[4];
    Sprite s = blankBake(effect, n, layerOf);
    const bool given = frames && int(frames->size()) >= n;
    ParticleRun run;
    for (int k = 0; k < n; ++k) {
        SpriteFrame& f = s.frames[size_t(k)];
        if (given) drawInto(s, f, (*frames)[size_t(k)], W, H, 0, 0, layerOf);
        else drawInto(s, f, renderParticles(run, effect, k), W, H, 0, 0, layerOf);
    }
    return s;
}

Sprite bakeParticleFrame(const ParticleEffect& effect, const ParticleFrame& frame) {
    const int W = std::clamp(effect.w, 8, 128), H = std::clamp(effect.h, 8, 128);
    int layerOf[4];
    Sprite s = blankBake(effect, 1, layerOf);
    if (frame.colors.size() >= size_t(W) * size_t(H) && frame.palettes.size() >= size_t(W) * size_t(H))
        drawInto(s, s.frames[0], frame, W, H, 0, 0, layerOf);
    return s;
}

bool bakeParticlesInto(Sprite& sprite, const ParticleEffect& effect, int first, int count, int mode, int at,
                       int offsetX, int offsetY, bool underArt, bool loop,
                       const std::vector<ParticleFrame>* frames) {
    const int N = frameCount(effect);
    int available = N;
    if (first < 0) first = 0;
    else {
        first = std::min(first, N - 1);
        available = N - first;
    }
    const int n = std::clamp(count, 1, available);
    const int fw = std::clamp(effect.w, 8, 128), fh = std::clamp(effect.h, 8, 128);

    // Placement and room, before anything changes.
    int ox = offsetX + sprite.originX - effect.originX;
    int oy = offsetY + sprite.originY - effect.originY;
    int growL = 0, growT = 0;
    if (ox < 0) {
        growL = -ox;
        ox = 0;
    }
    if (oy < 0) {
        growT = -oy;
        oy = 0;
    }
    const long long newW = std::max<long long>((long long)ox + fw, (long long)sprite.width + growL);
    const long long newH = std::max<long long>((long long)oy + fh, (long long)sprite.height + growT);
    if (newW > Sprite::kMaxSize || newH > Sprite::kMaxSize) return false;
    const std::vector<int> pals = particlePalettes(effect);
    // Mode 2 adds a layer per palette; the others only for palettes without a layer yet.
    size_t needed = 0;
    for (int p : pals)
        if (mode == 2 || layerWithPalette(sprite, p) < 0) ++needed;
    if (sprite.layers.size() + needed > size_t(Sprite::kMaxLayers)) return false;

    std::vector<ParticleFrame> rendered;
    rendered.reserve(size_t(n));
    ParticleRun run;
    for (int k = 0; k < n; ++k) {
        const size_t i = size_t(first + k);
        if (frames && i < frames->size()) rendered.push_back((*frames)[i]);
        else rendered.push_back(renderParticles(run, effect, first + k));
    }

    if (growL || growT || newW != sprite.width || newH != sprite.height)
        growSprite(sprite, growL, growT, int(newW), int(newH));

    // Layers: the palette's layer index after all insertions.
    int layerOf[4] = {-1, -1, -1, -1};
    for (int p : pals) {
        if (mode != 2) {
            const int found = layerWithPalette(sprite, p);
            if (found >= 0) {
                layerOf[p] = found;
                continue;
            }
        }
        const std::string name = pals.size() == 1 ? effect.name : effect.name + " " + std::to_string(p);
        const int placed = sprite.addLayer(name, uint8_t(p), underArt ? -1 : int(sprite.layers.size()) - 1);
        if (placed < 0) return false;
        for (int& l : layerOf)
            if (l >= placed) ++l;
        layerOf[p] = placed;
    }

    const int dur = duration(effect);
    // A cleared frame of the effect's duration after sprite frame `after`; its index.
    auto blankAfter = [&](int after) {
        const int added = sprite.addFrame(after, false);
        SpriteFrame& f = sprite.frames[size_t(added)];
        clearFrame(f);
        f.duration = dur;
        return added;
    };
    if (mode == 0) {
        int point = std::clamp(at, -1, int(sprite.frames.size()) - 1);
        for (int k = 0; k < n && int(sprite.frames.size()) < Sprite::kMaxFrames; ++k) {
            point = blankAfter(point);
            drawInto(sprite, sprite.frames[size_t(point)], rendered[size_t(k)], fw, fh, ox, oy, layerOf);
        }
        return true;
    }
    const int start = std::clamp(at, 0, std::max(0, int(sprite.frames.size()) - 1));
    for (int k = 0; k < n; ++k) {
        int target = start + k;
        if (mode == 2 && loop) {
            target %= int(sprite.frames.size());
        } else if (target >= int(sprite.frames.size())) {
            if (int(sprite.frames.size()) >= Sprite::kMaxFrames) break;
            target = blankAfter(int(sprite.frames.size()) - 1);
        }
        SpriteFrame& f = sprite.frames[size_t(target)];
        if (mode == 1) {
            clearFrame(f);
            f.duration = dur;
        }
        drawInto(sprite, f, rendered[size_t(k)], fw, fh, ox, oy, layerOf);
    }
    return true;
}

}  // namespace nes
