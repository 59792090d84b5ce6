/*
 * Edits pixel sprites while keeping their parallel lists in step: a frame has one pixel buffer per
 * layer, hand pieces that name a layer by index, and marks matched to the sprite's markers by
 * position. The layer operations first bring the frames to full shape, then change the layer list,
 * the buffers and the piece indexes together. A refused layer, frame or size change returns false
 * or -1 before anything is touched. Merging ends in the deletion of the upper layer, and the total
 * duration is summed over the play order.
 */
#include "nes/sprite.h"

#include <algorithm>

#include "nes/names.h"

namespace nes {

bool MarkerDef::operator==(const MarkerDef& o) const { return name == o.name && type == o.type && color == o.color; }

bool Mark::operator==(const Mark& o) const { return set == o.set && x == o.x && y == o.y && w == o.w && h == o.h; }

bool HandPiece::operator==(const HandPiece& o) const {
    return x == o.x && y == o.y && layer == o.layer && behind == o.behind;
}

bool SpriteLayer::operator==(const SpriteLayer& o) const {
    return name == o.name && palette == o.palette && visible == o.visible && locked == o.locked && behindBg == o.behindBg;
}

// The source fields, sourceSlot included, take no part, so frames that differ only in where they
// were read from are equal.
bool SpriteFrame::operator==(const SpriteFrame& o) const {
    return duration == o.duration && disabled == o.disabled && pixels == o.pixels && handPlaced == o.handPlaced &&
           handPieces == o.handPieces && marks == o.marks;
}

bool Sprite::operator==(const Sprite& o) const {
    return name == o.name && width == o.width && height == o.height && originX == o.originX && originY == o.originY &&
           beat == o.beat && playMode == o.playMode && layers == o.layers && frames == o.frames && markers == o.markers;
}

namespace {

// A negative side counts as 0; cast straight to size_t it would become a huge size.
size_t canvasSize(const Sprite& s) { return (size_t)std::max(s.width, 0) * (size_t)std::max(s.height, 0); }

// Gives a frame one buffer of the canvas size per layer. Sprites read from outside data may
// come in short; every layer operation relies on this shape.
void fitFrame(const Sprite& s, SpriteFrame& f) {
    // Surplus buffers are dropped and missing ones added empty, then each is cut or padded with 0
    // to the canvas size. Only the length is mended; pixels are not rearranged for another width.
    f.pixels.resize(s.layers.size());
    for (std::vector<uint8_t>& buf : f.pixels) buf.resize(canvasSize(s), 0);
}

void fitFrames(Sprite& s) {
    for (SpriteFrame& f : s.frames) fitFrame(s, f);
}

}  // namespace

// Sizes are clamped, not refused: 0 becomes 1 and 500 becomes 128. The sprite starts with the one
// layer and one frame that deleteLayer and deleteFrame never go below.
Sprite Sprite::make(const std::string& name, int w, int h) {
    Sprite s;
    s.name = name;
    s.width = std::clamp(w, 1, kMaxSize);
    s.height = std::clamp(h, 1, kMaxSize);
    s.originX = s.originY = 0;
    s.beat = 6;
    s.playMode = 0;
    SpriteLayer layer;
    layer.name = "Layer 1";
    s.layers.push_back(layer);
    SpriteFrame frame;
    frame.duration = 6;
    // canvasSize reads the width and height, so they must be set before this.
    frame.pixels.assign(1, std::vector<uint8_t>(canvasSize(s), 0));
    s.frames.push_back(std::move(frame));
    return s;
}

int Sprite::addLayer(const std::string& layerName, uint8_t palette, int after) {
    if ((int)layers.size() >= kMaxLayers) return -1;
    // Fitting comes before the new layer is inserted. Afterwards it would append a buffer at the
    // top of each frame, and the insert below would then add one too many.
    fitFrames(*this);
    // An index of -1 puts the layer at the bottom, and one past the top puts it on top.
    int p = std::clamp(after + 1, 0, (int)layers.size());
    SpriteLayer layer;
    layer.name = layerName;
    layer.palette = palette & 3;
    layers.insert(layers.begin() + p, layer);
    // Pieces at or above the new position move up with their layer: with p = 1, a piece on layer 1
    // goes to 2 and one on layer 0 stays.
    for (SpriteFrame& f : frames) {
        f.pixels.insert(f.pixels.begin() + p, std::vector<uint8_t>(canvasSize(*this), 0));
        for (HandPiece& piece : f.handPieces)
            if (piece.layer >= p) ++piece.layer;
    }
    return p;
}

int Sprite::duplicateLayer(int layer) {
    if ((int)layers.size() >= kMaxLayers || layer < 0 || layer >= (int)layers.size()) return -1;
    fitFrames(*this);
    // Copied by value, because inserting into the vector may move its elements and leave a
    // reference dangling.
    SpriteLayer copy = layers[(size_t)layer];
    copy.name = copyName(layers, copy.name);
    layers.insert(layers.begin() + layer + 1, copy);
    // Pieces on the original layer stay with it and the copy gets none; only those above it shift
    // up.
    for (SpriteFrame& f : frames) {
        std::vector<uint8_t> buf = f.pixels[(size_t)layer];
        f.pixels.insert(f.pixels.begin() + layer + 1, std::move(buf));
        for (HandPiece& piece : f.handPieces)
            if (piece.layer > layer) ++piece.layer;
    }
    return layer + 1;
}

bool Sprite::deleteLayer(int layer) {
    if (layers.size() <= 1 || layer < 0 || layer >= (int)layers.size()) return false;
    fitFrames(*this);
    layers.erase(layers.begin() + layer);
    for (SpriteFrame& f : frames) {
        f.pixels.erase(f.pixels.begin() + layer);
        std::vector<HandPiece>& pieces = f.handPieces;
        // Pieces of the deleted layer go first. If the indexes were lowered before this, pieces of
        // the layer above would take the deleted number and be removed too.
        pieces.erase(std::remove_if(pieces.begin(), pieces.end(), [&](const HandPiece& p) { return p.layer == layer; }),
                     pieces.end());
        for (HandPiece& piece : pieces)
            if (piece.layer > layer) --piece.layer;
    }
    return true;
}

// Exchanges two layers instead of shifting those between: from layer 0 with delta 2, layers 0 and
// 2 trade places and 1 stays.
bool Sprite::moveLayer(int layer, int delta) {
    int n = (int)layers.size();
    int other = layer + delta;
    if (layer < 0 || layer >= n || other < 0 || other >= n) return false;
    fitFrames(*this);
    std::swap(layers[(size_t)layer], layers[(size_t)other]);
    for (SpriteFrame& f : frames) {
        std::swap(f.pixels[(size_t)layer], f.pixels[(size_t)other]);
        for (HandPiece& piece : f.handPieces) {
            // The second test must be an else: as a separate if it would send a piece just moved
            // to the other layer straight back.
            if (piece.layer == layer)
                piece.layer = other;
            else if (piece.layer == other)
                piece.layer = layer;
        }
    }
    return true;
}

bool Sprite::mergeDown(int layer) {
    if (layer <= 0 || layer >= (int)layers.size()) return false;
    fitFrames(*this);
    bool visible = layers[(size_t)layer].visible != 0;
    for (SpriteFrame& f : frames) {
        // A hidden layer is not part of the picture, so merging it drops its pixels.
        if (visible) {
            const std::vector<uint8_t>& upper = f.pixels[(size_t)layer];
            std::vector<uint8_t>& lower = f.pixels[(size_t)layer - 1];
            // Value 0 is transparent and leaves the lower pixel: 0 0 3 over 1 2 2 gives 1 2 3. The
            // merged pixels take on the lower layer's palette, since only the values are copied.
            for (size_t i = 0; i < upper.size(); ++i)
                if (upper[i]) lower[i] = upper[i];
        }
        // Pieces move down before the deletion, which would otherwise remove them. This applies to
        // a hidden layer as well.
        for (HandPiece& piece : f.handPieces)
            if (piece.layer == layer) piece.layer = layer - 1;
    }
    return deleteLayer(layer);
}

// Being const, this cannot fit the frames first, so it checks the buffer count and lengths itself
// and treats missing pixels as transparent. Locked layers are still found; hidden ones are passed
// over.
int Sprite::topLayerAt(int frame, int x, int y) const {
    if (frame < 0 || frame >= (int)frames.size() || x < 0 || x >= width || y < 0 || y >= height) return -1;
    const SpriteFrame& f = frames[(size_t)frame];
    // Pixels are stored row by row: x = 3, y = 2 on a canvas 8 wide is index 19.
    size_t at = (size_t)y * (size_t)width + (size_t)x;
    for (int l = std::min((int)layers.size(), (int)f.pixels.size()) - 1; l >= 0; --l) {
        if (!layers[(size_t)l].visible) continue;
        const std::vector<uint8_t>& buf = f.pixels[(size_t)l];
        if (at < buf.size() && buf[at]) return l;
    }
    return -1;
}

int Sprite::addFrame(int after, bool copy) {
    int n = (int)frames.size();
    if (n >= kMaxFrames) return -1;
    int p = std::clamp(after + 1, 0, n);
    SpriteFrame f;
    if (copy && after >= 0 && after < n) {
        // Takes the whole frame, with its hand pieces, marks and source fields.
        f = frames[(size_t)after];
        fitFrame(*this, f);
    } else {
        // A blank frame takes its duration from the frame it follows. The index is clamped, so
        // inserting in front uses the first frame's, and 6 applies only when there are no frames.
        f.duration = n == 0 ? 6 : frames[(size_t)std::min(n - 1, std::max(after, 0))].duration;
        fitFrame(*this, f);
        // Marker positions carry on into a frame added after another.
        if (after >= 0 && after < n) f.marks = frames[(size_t)after].marks;
    }
    frames.insert(frames.begin() + p, std::move(f));
    return p;
}

bool Sprite::deleteFrame(int frame) {
    if (frames.size() <= 1 || frame < 0 || frame >= (int)frames.size()) return false;
    frames.erase(frames.begin() + frame);
    return true;
}

bool Sprite::moveFrame(int frame, int delta) {
    int n = (int)frames.size();
    int other = frame + delta;
    if (frame < 0 || frame >= n || other < 0 || other >= n) return false;
    std::swap(frames[(size_t)frame], frames[(size_t)other]);
    return true;
}

bool Sprite::resize(int w, int h) {
    // A refused size leaves the sprite as it was, origin included.
    if (w < 1 || w > kMaxSize || h < 1 || h > kMaxSize) return false;
    // The origin may lie up to 128 pixels outside the new canvas: for a width of 16 that is -128
    // to 144.
    originX = std::clamp(originX, -128, w + 128);
    originY = std::clamp(originY, -128, h + 128);
    int keepW = std::min(width, w), keepH = std::min(height, h);
    for (SpriteFrame& f : frames) {
        f.pixels.resize(layers.size());
        for (std::vector<uint8_t>& buf : f.pixels) {
            // A changed width moves pixels within the buffer, so each is copied into a new one: x
            // = 2, y = 1 goes from index 10 at width 8 to 18 at width 16. The top-left corner
            // stays fixed, new area is 0, and marks and hand pieces keep their coordinates.
            std::vector<uint8_t> out((size_t)w * (size_t)h, 0);
            for (int y = 0; y < keepH; ++y)
                for (int x = 0; x < keepW; ++x) {
                    size_t from = (size_t)y * (size_t)width + (size_t)x;
                    if (from < buf.size()) out[(size_t)y * (size_t)w + (size_t)x] = buf[from];
                }
            buf = std::move(out);
        }
    }
    // Assigned last, because the copy above still needs the old width to find each source pixel.
    width = w;
    height = h;
    return true;
}

std::vector<int> Sprite::playOrder() const {
    std::vector<int> order;
    for (int i = 0; i < (int)frames.size(); ++i)
        if (!frames[(size_t)i].disabled) order.push_back(i);
    if (playMode == 1) {
        std::reverse(order.begin(), order.end());
    } else if (playMode == 2 && order.size() >= 3) {
        // Back through the inner frames without repeating either end: a b c d c b, then a again.
        for (size_t i = order.size() - 2; i >= 1; --i) order.push_back(order[i]);
    }
    // Empty when all frames are disabled, which makes totalDuration 0.
    return order;
}

int Sprite::totalDuration() const {
    int total = 0;
    // In ping-pong the inner frames count twice: four frames of 6 give 36, not 24.
    for (int i : playOrder()) total += frames[(size_t)i].duration;
    return total;
}

// A bad index or a list that ends before this marker gives a default mark with set = 0; reading
// never lengthens the list.
Mark Sprite::mark(int frame, int marker) const {
    if (frame < 0 || frame >= (int)frames.size() || marker < 0 || marker >= (int)markers.size()) return Mark{};
    const std::vector<Mark>& marks = frames[(size_t)frame].marks;
    if (marker >= (int)marks.size()) return Mark{};
    return marks[(size_t)marker];
}

Mark& Sprite::markRef(int frame, int marker) {
    if (frame < 0 || frame >= (int)frames.size() || marker < 0) {
        // Indices are the caller's to check; a bad one edits a scratch value instead of memory
        // outside the sprite.
        static thread_local Mark scratch;
        // Cleared on each call, so what an earlier bad index wrote does not show up again.
        scratch = Mark{};
        return scratch;
    }
    std::vector<Mark>& marks = frames[(size_t)frame].marks;
    // Grows the list just far enough; entries added on the way have set = 0. A later call that
    // grows the same list can leave an earlier reference dangling.
    if ((int)marks.size() < marker + 1) marks.resize((size_t)marker + 1);
    return marks[(size_t)marker];
}

int Sprite::addMarker(const std::string& markerName, MarkerType type) {
    static const uint32_t kColors[6] = {0xFF40C0FF, 0xFF4040FF, 0xFFFF9040, 0xFF40FF80, 0xFFFF40E0, 0xFF40FFFF};
    MarkerDef def;
    def.name = markerName;
    def.type = type;
    // Picked by the count before the marker is added, so the seventh marker has the first one's
    // colour again. The frames' mark lists need no change, since they may be shorter than the
    // markers.
    def.color = kColors[markers.size() % 6];
    markers.push_back(def);
    return (int)markers.size() - 1;
}

void Sprite::deleteMarker(int marker) {
    if (marker < 0 || marker >= (int)markers.size()) return;
    markers.erase(markers.begin() + marker);
    // Erasing the same position keeps later marks paired with their markers. A list too short to
    // reach this marker has nothing to remove.
    for (SpriteFrame& f : frames)
        if ((int)f.marks.size() > marker) f.marks.erase(f.marks.begin() + marker);
}

// An estimate from the sprite's shape: buffers shared between frames count in full, and names,
// marks and hand pieces are not counted singly. Two layers and three frames of 16x16 without
// source entries give 1536 + 256 = 1792.
size_t Sprite::byteSize() const {
    size_t entries = 0, unused = 0;
    for (const SpriteFrame& f : frames) entries += f.sourceEntries.size(), unused += f.sourceUnused.size();
    return layers.size() * frames.size() * canvasSize(*this) + entries * sizeof(MetaEntry) + unused * sizeof(UnusedEntry) + 256;
}

}  // namespace nes
