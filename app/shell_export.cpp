// Picture exports of the File menu: the CHR sheet and the nametable as PNG, the whole map as PNG,
// the current sprite as an animated GIF or as a PNG strip of its frames. Each asks for a file with
// a proposed name; the picture is rendered and written inside the dialog's callback.
#include <algorithm>
#include <cmath>
#include <functional>

#include "app/dialogs.h"
#include "app/editor.h"
#include "app/settings.h"
#include "nes/fileio.h"
#include "nes/gifwrite.h"
#include "nes/palette.h"
#include "nes/render.h"

namespace shellexport {

// One sprite frame, all visible layers bottom to top, each pixel scale x scale; colour 0 is
// transparent. Sprite layers use the sprite sub-palettes 4 to 7.
void renderSpriteFrame(const nes::Sprite& s, int frame, const nes::Palettes& pal, int scale,
                       std::vector<uint32_t>& out) {
    const int w = s.width * scale, h = s.height * scale;
    out.assign((size_t)w * h, 0);
    if (frame < 0 || frame >= (int)s.frames.size()) return;
    const nes::SpriteFrame& f = s.frames[frame];
    for (size_t l = 0; l < s.layers.size() && l < f.pixels.size(); ++l) {
        const nes::SpriteLayer& layer = s.layers[l];
        if (!layer.visible) continue;
        const std::vector<uint8_t>& px = f.pixels[l];
        if (px.size() < (size_t)s.width * s.height) continue;
        for (int y = 0; y < s.height; ++y) {
            for (int x = 0; x < s.width; ++x) {
                const int v = px[(size_t)y * s.width + x] & 3;
                if (v == 0) continue;
                const uint32_t c = nes::masterColorU32(pal.get(4 + (layer.palette & 3), v));
                for (int dy = 0; dy < scale; ++dy)
                    std::fill_n(out.begin() + (size_t)(y * scale + dy) * w + (size_t)x * scale, scale, c);
            }
        }
    }
}

namespace {

// The frames an export shows, in play order, each rendered at `scale` (clamped to 1..16); false
// with a message when every frame is disabled.
bool renderPlayOrder(const nes::Sprite& s, const nes::Palettes& pal, int& scale, std::vector<int>& order,
                     std::vector<std::vector<uint32_t>>& frames, std::string& error) {
    scale = std::clamp(scale, 1, 16);
    order = s.playOrder();
    if (order.empty()) {
        error = "Every frame is disabled.";
        return false;
    }
    frames.assign(order.size(), {});
    for (size_t k = 0; k < order.size(); ++k) renderSpriteFrame(s, order[k], pal, scale, frames[k]);
    return true;
}

}  // namespace

bool exportSpriteStrip(const nes::Sprite& s, const nes::Palettes& pal, int scale, const std::string& path,
                       std::string& error) {
    std::vector<int> order;
    std::vector<std::vector<uint32_t>> frames;
    if (!renderPlayOrder(s, pal, scale, order, frames, error)) return false;
    const int fw = s.width * scale, fh = s.height * scale, n = (int)order.size();
    std::vector<unsigned int> strip((size_t)fw * n * fh, 0);
    for (int k = 0; k < n; ++k)
        for (int y = 0; y < fh; ++y)
            std::copy_n(frames[k].begin() + (size_t)y * fw, fw, strip.begin() + (size_t)y * fw * n + (size_t)k * fw);
    return nes::savePng(path, fw * n, fh, strip, error);
}

bool exportSpriteGif(const nes::Sprite& s, const nes::Palettes& pal, int scale, const std::string& path,
                     std::string& error) {
    std::vector<int> order;
    std::vector<std::vector<uint32_t>> frames;
    if (!renderPlayOrder(s, pal, scale, order, frames, error)) return false;
    // Ticks of 1/60 s to hundredths, rounded to the nearest.
    std::vector<int> delays;
    for (int f : order) delays.push_back((int)std::lround(s.frames[f].duration * 100.0 / 60.0));
    std::vector<uint8_t> bytes;
    if (!nes::rgbaFramesToGif(s.width * scale, s.height * scale, frames, delays, bytes, error)) return false;
    if (!nes::writeFile(path, bytes, error)) return false;
    return true;
}

// The whole map of the current screens entry, screens side by side, each 256x240, enlarged.
bool exportMapPng(const nes::DocState& state, int scale, const std::string& path, std::string& error) {
    scale = std::clamp(scale, 1, 8);
    const int mw = std::max(1, state.mapWidth), mh = std::max(1, state.mapHeight);
    const int W = mw * nes::kScreenWidth * scale, H = mh * nes::kScreenHeight * scale;
    std::vector<unsigned int> out((size_t)W * H, 0);
    nes::DocState tmp = state;
    std::vector<unsigned int> screen;
    for (int sy = 0; sy < mh; ++sy) {
        for (int sx = 0; sx < mw; ++sx) {
            tmp.nametable = nes::screenAt(state, sy * mw + sx);
            nes::renderNametable(tmp, screen);
            for (int y = 0; y < nes::kScreenHeight * scale; ++y) {
                unsigned int* row = out.data() + (size_t)(sy * nes::kScreenHeight * scale + y) * W +
                                    (size_t)sx * nes::kScreenWidth * scale;
                const unsigned int* src = screen.data() + (size_t)(y / scale) * nes::kScreenWidth;
                for (int x = 0; x < nes::kScreenWidth * scale; ++x) row[x] = src[x / scale];
            }
        }
    }
    return nes::savePng(path, W, H, out, error);
}

}  // namespace shellexport

namespace {

// A sprite name as a file name: path separators and control bytes would put the file somewhere
// else than the folder the dialog proposes.
std::string safeBase(const std::string& name) {
    std::string out;
    for (char c : name) out += ((unsigned char)c < 0x20 || std::string("\\/:*?\"<>|").find(c) != std::string::npos) ? '_' : c;
    return out.empty() ? std::string("sprite") : out;
}

}  // namespace

void Editor::actionExportImage(int kind) {
    if (kind < 1 || kind > 3) return;
    if (kind != 1 && !curSprite()) return;
    std::string base = kind == 1 ? std::string("map") : safeBase(curSprite()->name);
    if (kind == 3) base += "_strip";
    const char* ext = kind == 2 ? ".gif" : ".png";
    const std::string folder = parentFolder(suggestPath(SaveNametable));
    const std::string proposed = folder.empty() ? base + ext : toUtf8(fsPath(folder) / fsPath(base + ext));
    const char* title = kind == 1 ? "Export Map PNG" : kind == 2 ? "Export Sprite GIF" : "Export Sprite PNG Strip";
    const std::vector<dialogs::Filter> filter = {kind == 2 ? dialogs::Filter{"GIF animation", "gif"}
                                                           : dialogs::Filter{"PNG image", "png"}};
    dialogs::requestSave(title, filter, nativePath(proposed), [this, kind, ext](const std::string& chosen) {
        if (chosen.empty()) return;
        std::string path = chosen;
        if (nes::lowerExt(path).empty()) path += ext;
        std::string message;
        bool ok = false;
        if (kind == 1) {
            ok = shellexport::exportMapPng(doc.state, exportScale, path, message);
        } else {
            const nes::Sprite* s = curSprite();
            if (!s) return;
            ok = kind == 2 ? shellexport::exportSpriteGif(*s, doc.state.palettes, exportScale, path, message)
                           : shellexport::exportSpriteStrip(*s, doc.state.palettes, exportScale, path, message);
        }
        if (ok) setStatus("Exported " + fileName(path) + " (" + std::to_string(exportScale) + "x).");
        else showError(message);
    });
}

namespace {

// A PNG export of the File menu: the save dialog with a proposed name, ".png" added when the
// chosen name has no extension, then the picture written and the outcome on the status line.
void requestPngExport(Editor& e, const char* title, const std::string& proposed,
                      std::function<bool(const std::string& path, std::string& message)> write) {
    dialogs::requestSave(title, {{"PNG image", "png"}}, proposed, [&e, write](const std::string& chosen) {
        if (chosen.empty()) return;
        std::string path = chosen;
        if (nes::lowerExt(path).empty()) path += ".png";
        std::string message;
        if (write(path, message)) e.setStatus("Exported " + fileName(path));
        else e.showError(message);
    });
}

}  // namespace

void Editor::actionExportChrPng() {
    requestPngExport(*this, "Export CHR Sheet PNG", replaceExtension(suggestPath(SaveChr), ".png"),
                     [this](const std::string& path, std::string& message) {
                         return nes::exportChrPng(doc.state, subPalette, path, message);
                     });
}

void Editor::actionExportNametablePng() {
    requestPngExport(*this, "Export Nametable PNG", replaceExtension(suggestPath(SaveNametable), ".png"),
                     [this](const std::string& path, std::string& message) {
                         return nes::exportNametablePng(doc.state, path, message);
                     });
}
