/*
 * Converts a parsed Aseprite document into sprites whose pixels are palette slots 0 to 3.
 * aseToSprites drives the work: asePlanSprites settles frames, layers and the cropped pictures,
 * each layer gets a sprite palette, quantizeImage reduces the pictures, and aseBuildSprites
 * assembles the sprites. Pictures and slot lists share one key, the document frame and the layer
 * position, where the position indexes plan.layers and not file.layers. Planning has to succeed
 * before the caller's palettes are written, and fitting has to finish before quantizing, which
 * reads the palettes back.
 */
#include "nes/aseprite_sprites.h"

#include <algorithm>
#include <numeric>
#include <unordered_map>

#include "nes/colormatch.h"
#include "nes/picture.h"

namespace nes {

int aseMsToTicks(int ms) {
    uint32_t t = uint32_t(ms) * 60u;
    // Values below 1500 give one tick, so a duration of 0 still shows for a tick. Above that,
    // adding 500 before dividing rounds to nearest: 25 ms gives 1500, then 2000 / 1000 = 2 ticks,
    // while 24 ms gives 1440 and stays at 1.
    if (t <= 1499) return 1;
    return int((t + 500) / 1000);
}

std::vector<int> aseTagFrames(const AseFile& file, int tag) {
    std::vector<int> out;
    if (tag < 0 || size_t(tag) >= file.tags.size()) {
        for (int i = 0; i < int(file.frames.size()); ++i) out.push_back(i);
        return out;
    }
    const AseTag& t = file.tags[tag];
    std::vector<int> fwd;
    // Both ends of a tag are inclusive, so a tag from 2 to 5 has four frames.
    for (int i = t.from; i <= t.to; ++i) fwd.push_back(i);
    std::vector<int> rev(fwd.rbegin(), fwd.rend());
    // Ping-pong turns at both ends without playing the end frames twice.
    auto inner = [](const std::vector<int>& v) {
        return v.size() < 3 ? std::vector<int>() : std::vector<int>(v.begin() + 1, v.end() - 1);
    };
    // For frames 2 to 5, direction 1 gives 5 4 3 2, direction 2 gives 2 3 4 5 4 3 and direction 3
    // gives 5 4 3 2 3 4. A two-frame tag has no inner frames, so nothing is added on its way back.
    switch (t.direction) {
    case 1: return rev;
    case 2:
        out = fwd;
        for (int f : inner(rev)) out.push_back(f);
        return out;
    case 3:
        out = rev;
        for (int f : inner(fwd)) out.push_back(f);
        return out;
    default: return fwd;
    }
}

namespace {

struct Box {
    int x0, y0, x1, y1;  // x1, y1 one past; empty when x1 <= x0
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    void add(const Box& b) {
        if (b.empty()) return;
        x0 = std::min(x0, b.x0), y0 = std::min(y0, b.y0);
        x1 = std::max(x1, b.x1), y1 = std::max(y1, b.y1);
    }
};

Box opaqueBox(const Image& img) {
    // The box starts inverted, so the first opaque pixel sets both corners through min and max,
    // and a picture without one returns a box that empty() recognises. Alpha of 128 or more counts
    // as opaque, the same limit countColors uses.
    Box b{img.width, img.height, 0, 0};
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            if ((img.pixels[size_t(y) * img.width + x] >> 24) >= 128) {
                b.x0 = std::min(b.x0, x), b.x1 = std::max(b.x1, x + 1);
                b.y0 = std::min(b.y0, y), b.y1 = std::max(b.y1, y + 1);
            }
    return b;
}

std::string tooLarge(int w, int h) {
    return "The art is " + std::to_string(w) + "\u00D7" + std::to_string(h) + " pixels; Pixaroon sprites can be at most " +
           std::to_string(Sprite::kMaxSize) + "\u00D7" + std::to_string(Sprite::kMaxSize) +
           ". Use the Import window to cut a part, or crop the canvas in Aseprite.";
}

}  // namespace

bool asePlanSprites(const AseFile& file, const AseSpriteOptions& options, AseSpritePlan& plan,
                    std::vector<std::string>& messages, std::string& error) {
    plan = AseSpritePlan();
    // A mode that asks for tags ends in the all-frames group when the file has no tags or the
    // chosen index is out of range, so there is at least one group.
    if (options.frameMode == 1 && !file.tags.empty()) {
        for (int t = 0; t < int(file.tags.size()); ++t) plan.groups.push_back({file.tags[t].name, aseTagFrames(file, t)});
    } else if (options.frameMode == 2 && options.tag >= 0 && size_t(options.tag) < file.tags.size()) {
        plan.groups.push_back({file.tags[options.tag].name, aseTagFrames(file, options.tag)});
    } else {
        plan.groups.push_back({"", aseTagFrames(file, -1)});
    }
    for (AseSpritePlan::Group& g : plan.groups)
        if (g.frames.size() > size_t(Sprite::kMaxFrames)) {
            // The cap applies to each group separately and comes before frameSet is gathered, so a
            // frame cut here is composed only if another group still uses it.
            g.frames.resize(Sprite::kMaxFrames);
            messages.push_back("Only the first " + std::to_string(Sprite::kMaxFrames) + " frames were kept.");
        }

    if (options.keepLayers) {
        for (int i = 0; i < int(file.layers.size()); ++i)
            if (file.layers[i].type != 1 && file.layerShown(i)) plan.layers.push_back(i);
        if (plan.layers.empty()) {
            error = "The file has no visible layers.";
            return false;
        }
        // Too many layers is not a failure: the list collapses to the single -1, which compose
        // reads as the flattened frame.
        if (plan.layers.size() > size_t(Sprite::kMaxLayers)) {
            messages.push_back("The file has " + std::to_string(plan.layers.size()) +
                               " visible layers (Pixaroon sprites have up to " + std::to_string(Sprite::kMaxLayers) +
                               "), so they were flattened into one.");
            plan.layers = {-1};
        }
    } else {
        plan.layers = {-1};
    }

    // Tags can overlap and ping-pong tags repeat frames. Sorting has to come before unique, which
    // drops only neighbouring duplicates.
    for (const AseSpritePlan::Group& g : plan.groups) plan.frameSet.insert(plan.frameSet.end(), g.frames.begin(), g.frames.end());
    std::sort(plan.frameSet.begin(), plan.frameSet.end());
    plan.frameSet.erase(std::unique(plan.frameSet.begin(), plan.frameSet.end()), plan.frameSet.end());

    auto compose = [&](int f, int layer) {
        return layer < 0 ? aseFlatten(file, f, true) : aseLayerImage(file, f, layer);
    };
    if (!options.trim) {
        // The whole canvas is the area: refuse it before composing a single picture.
        if (file.width > Sprite::kMaxSize || file.height > Sprite::kMaxSize) {
            error = tooLarge(file.width, file.height);
            return false;
        }
        plan.width = file.width, plan.height = file.height;
        for (int f : plan.frameSet)
            for (int k = 0; k < int(plan.layers.size()); ++k) plan.pictures[{f, k}] = compose(f, plan.layers[k]);
        return true;
    }

    // One canvas-sized picture at a time: each is kept cropped to its own art, and once the art
    // together outgrows a sprite nothing more is kept, only the box grows to name the size.
    struct Held {
        Box box;
        Image art;
    };
    std::map<std::pair<int, int>, Held> held;
    Box area{file.width, file.height, 0, 0};
    bool over = false;
    for (int f : plan.frameSet)
        for (int k = 0; k < int(plan.layers.size()); ++k) {
            Image canvas = compose(f, plan.layers[k]);
            Box b = opaqueBox(canvas);
            area.add(b);
            // The area only grows, so passing the limit once is final and the held art can be
            // released at once.
            if (!over && (area.x1 - area.x0 > Sprite::kMaxSize || area.y1 - area.y0 > Sprite::kMaxSize)) {
                over = true;
                held.clear();
            }
            if (!over && !b.empty()) held[{f, k}] = {b, cropImage(canvas, b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0)};
        }
    if (area.empty()) {
        error = "The frames are empty (every pixel is transparent).";
        return false;
    }
    if (over) {
        error = tooLarge(area.x1 - area.x0, area.y1 - area.y0);
        return false;
    }
    plan.x = area.x0, plan.y = area.y0, plan.width = area.x1 - area.x0, plan.height = area.y1 - area.y0;
    for (int f : plan.frameSet)
        for (int k = 0; k < int(plan.layers.size()); ++k) {
            auto it = held.find({f, k});
            // A pair without an opaque pixel was never held, but it still gets a picture so that
            // pictures has an entry for each frame and layer position.
            if (it == held.end()) {
                plan.pictures[{f, k}] = cropImage(Image(), 0, 0, plan.width, plan.height);
                continue;
            }
            const Held& h = it->second;
            // The area contains the box, so these offsets are zero or negative. With the area at x
            // 10 and the art at x 14 the offset is -4, which puts the art 4 pixels in from the
            // left edge.
            plan.pictures[{f, k}] = cropImage(h.art, plan.x - h.box.x0, plan.y - h.box.y0, plan.width, plan.height);
        }
    return true;
}

std::vector<Sprite> aseBuildSprites(const AseFile& file, const AseSpriteOptions& options, const AseSpritePlan& plan,
                                    const std::vector<int>& layerPalettes,
                                    const std::map<std::pair<int, int>, std::vector<uint8_t>>& indices) {
    std::vector<Sprite> out;
    std::string base = options.name.empty() ? "Aseprite" : options.name;
    for (const AseSpritePlan::Group& g : plan.groups) {
        Sprite s;
        s.name = g.name.empty() ? base : base + " " + g.name;
        s.width = plan.width, s.height = plan.height;
        // The origin is the bottom centre of the canvas, moved into area coordinates and clamped
        // to the sprite. On a 64x64 canvas with a 24x40 area at (20, 10), x is 32 - 20 = 12 and y
        // is 64 - 10 = 54, clamped to 40.
        s.originX = std::clamp(file.width / 2 - plan.x, 0, plan.width);
        s.originY = std::clamp(file.height - plan.y, 0, plan.height);
        s.playMode = 0;
        for (int k = 0; k < int(plan.layers.size()); ++k) {
            SpriteLayer l;
            int layer = plan.layers[k];
            l.name = layer < 0 ? "Flattened" : file.layers[layer].name;
            if (l.name.empty()) l.name = "Layer " + std::to_string(k + 1);
            l.palette = uint8_t(size_t(k) < layerPalettes.size() ? layerPalettes[k] : 0);
            s.layers.push_back(l);
        }
        // Zero is the neutral start for gcd, as gcd(0, n) is n. Durations of 6, 9 and 12 ticks
        // give a beat of 3.
        int beat = 0;
        for (int f : g.frames) {
            SpriteFrame fr;
            fr.duration = aseMsToTicks(file.frames[f].duration);
            beat = std::gcd(beat, fr.duration);
            for (int k = 0; k < int(plan.layers.size()); ++k) {
                auto it = indices.find({f, k});
                fr.pixels.push_back(it != indices.end() ? it->second
                                                        : std::vector<uint8_t>(size_t(plan.width) * plan.height, 0));
            }
            s.frames.push_back(std::move(fr));
        }
        // A group without frames leaves the beat at 0, which is raised to 1 here.
        s.beat = std::max(beat, 1);
        out.push_back(std::move(s));
    }
    return out;
}

namespace {

// Opaque colours of a layer (alpha forced to 0xFF) and how many pixels have each.
using ColorCount = std::unordered_map<uint32_t, uint32_t>;

std::vector<ColorCount> countColors(const AseSpritePlan& plan) {
    std::vector<ColorCount> counts(plan.layers.size());
    // Forcing the alpha makes pixels that differ only in alpha count as one colour.
    for (const auto& [key, img] : plan.pictures)
        for (uint32_t p : img.pixels)
            if ((p >> 24) >= 128) ++counts[size_t(key.second)][p | 0xFF000000u];
    return counts;
}

// The sprite palette whose entries 1-3 cover the layer's colours with the smallest summed Lab
// distance; entry 0 is the shared background colour, never drawn by a sprite.
int bestPalette(const ColorCount& colors, const Palettes& palettes) {
    int best = 0;
    double bestCost = 1e300;
    for (int p = 0; p < 4; ++p) {
        double cost = 0;
        for (const auto& [c, n] : colors) {
            Lab lab = toLab(uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16));
            float d = 1e30f;
            for (int e = 1; e < 4; ++e) d = std::min(d, labDistance(lab, masterLab()[palettes.get(4 + p, e) & 0x3F]));
            cost += double(n) * d;
        }
        // The strict comparison keeps the lowest palette number on a tie.
        if (cost < bestCost) bestCost = cost, best = p;
    }
    return best;
}

}  // namespace

bool aseToSprites(const AseFile& file, const AseSpriteOptions& options, Palettes& palettes, AseSpriteResult& result,
                  std::string& error) {
    result = AseSpriteResult();
    AseSpritePlan plan;
    if (!asePlanSprites(file, options, plan, result.messages, error)) {
        // Planning may already have added notes before it failed, so the result is cleared again.
        result = AseSpriteResult();
        return false;
    }
    size_t layerCount = plan.layers.size();
    // This is the final choice for paletteMode 1; the other modes overwrite it for each layer.
    std::vector<int> layerPalettes(layerCount, std::clamp(options.palette, 0, 3));
    if (options.paletteMode != 1) {
        std::vector<ColorCount> counts = countColors(plan);
        if (options.paletteMode == 2) {
            for (int i = 0; i < 4; ++i) {
                // Large flat areas are capped so the fitting input stays small.
                Image list;
                list.width = 1;
                // Palette i serves layers i, i + 4 and so on, the same sharing as k % 4 below.
                // Each colour is repeated by its pixel count, up to 4096 times, so common colours
                // weigh more in the fit.
                for (size_t k = size_t(i); k < layerCount; k += 4)
                    for (const auto& [c, n] : counts[k]) list.pixels.insert(list.pixels.end(), std::min<uint32_t>(n, 4096), c);
                // Without opaque pixels there is nothing to fit, and the palette keeps its old
                // entries.
                if (list.pixels.empty()) continue;
                list.height = int(list.pixels.size());
                std::vector<int> colors = bestNesColors(list, 3, {}, false, 0);
                // Sorting by lightness puts the darkest fitted colour in entry 1. If fewer than
                // three come back, the remaining entries stay as they were and their bits stay
                // clear.
                std::sort(colors.begin(), colors.end(), [](int a, int b) { return masterLab()[a].L < masterLab()[b].L; });
                for (size_t e = 0; e < colors.size() && e < 3; ++e) {
                    palettes.set(4 + i, int(e) + 1, uint8_t(colors[e]));
                    result.palettesChanged |= aseFittedBit(i, int(e) + 1);
                }
            }
            for (size_t k = 0; k < layerCount; ++k) layerPalettes[k] = int(k % 4);
            if (layerCount > 4) result.messages.push_back("More than 4 layers: some layers share a sprite palette.");
        } else {
            for (size_t k = 0; k < layerCount; ++k)
                layerPalettes[k] = counts[k].empty() ? 0 : bestPalette(counts[k], palettes);
        }
    }
    std::map<std::pair<int, int>, std::vector<uint8_t>> indices;
    for (const auto& [key, img] : plan.pictures) {
        QuantizeOptions q;
        int p = layerPalettes[size_t(key.second)];
        for (int e = 1; e < 4; ++e) q.colors[e] = palettes.get(4 + p, e);
        q.dither = options.dither;
        q.strength = options.strength;
        std::vector<uint8_t> slots, mask;
        quantizeImage(img, q, slots, mask);
        // Pixels outside the mask are forced to slot 0, the entry a sprite never draws.
        for (size_t i = 0; i < slots.size(); ++i)
            if (!mask[i]) slots[i] = 0;
        indices[key] = std::move(slots);
    }
    result.sprites = aseBuildSprites(file, options, plan, layerPalettes, indices);
    result.messages.insert(result.messages.end(), file.warnings.begin(), file.warnings.end());
    return true;
}

}  // namespace nes
