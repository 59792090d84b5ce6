// The project file container: byte helpers, the header and chunk frame, the core chunks (CHR,
// sprites, text map, palettes, nametables, map, palette sets, screens list), the decode flow with
// its fix-ups, and saving and loading.
//
// Sections:
//   1. Byte helpers
//   2. Writer helpers shared by the chunk families
//   3. Core chunk writers
//   4. encodeProject
//   5. Core chunk readers
//   6. Fix-ups after the last chunk
//   7. decodeProject
//   8. saveProject and loadProject
#include "nes/project.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>

#include "nes/fileio.h"
#include "nes/mmc5.h"
#include "nes/names.h"
#include "nes/palanim.h"

namespace nes {

// ===== 1. Byte helpers =====

void putU16(std::vector<unsigned char>& out, unsigned value) {
    out.push_back(static_cast<unsigned char>(value & 0xFF));
    out.push_back(static_cast<unsigned char>((value >> 8) & 0xFF));
}

void putU32(std::vector<unsigned char>& out, unsigned value) {
    putU16(out, value & 0xFFFF);
    putU16(out, (value >> 16) & 0xFFFF);
}

void putStr(std::vector<unsigned char>& out, const std::string& s) {
    size_t n = std::min<size_t>(s.size(), 0xFFFF);
    putU16(out, static_cast<unsigned>(n));
    out.insert(out.end(), s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n));
}

void putChunk(std::vector<unsigned char>& out, const char* tag, const std::vector<unsigned char>& payload) {
    out.insert(out.end(), tag, tag + 4);
    putU32(out, static_cast<unsigned>(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
}

unsigned ChunkReader::u8() {
    if (left() < 1) {
        bad = true;
        return 0;
    }
    return data[pos++];
}

unsigned ChunkReader::u16() {
    if (left() < 2) {
        bad = true;
        return 0;
    }
    unsigned v = data[pos] | (unsigned(data[pos + 1]) << 8);
    pos += 2;
    return v;
}

int ChunkReader::s16() {
    unsigned v = u16();
    return v >= 0x8000 ? int(v) - 0x10000 : int(v);
}

unsigned ChunkReader::u32() {
    unsigned lo = u16();
    unsigned hi = u16();
    return lo | (hi << 16);
}

uint64_t ChunkReader::u64() {
    const uint64_t lo = u32();
    return lo | (uint64_t(u32()) << 32);
}

std::string ChunkReader::str() {
    if (left() < 2) {
        bad = true;
        return std::string();
    }
    unsigned n = u16();
    if (bad) return std::string();
    if (left() < n) {
        bad = true;
        return std::string();
    }
    std::string s(reinterpret_cast<const char*>(data + pos), n);
    pos += n;
    return s;
}

float ChunkReader::f32() {
    uint32_t bits = u32();
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

float ChunkReader::finiteF32() {
    float f = f32();
    return std::isfinite(f) ? f : 0.0f;
}

void ChunkReader::skip(uint64_t n) {
    if (left() < n) {
        bad = true;
        return;
    }
    pos += n;
}

bool ChunkReader::room(uint64_t n, uint64_t minBytes) {
    if (fit(n, minBytes) < n) bad = true;
    return !bad;
}

uint64_t ChunkReader::fit(uint64_t n, uint64_t minBytes) const {
    return minBytes == 0 ? n : std::min(n, left() / minBytes);
}

// ===== 2. Writer helpers shared by the chunk families =====

namespace proj {

namespace {

void noteCut(unsigned max, const char* what, ProjectNotes* notes) {
    if (!notes) return;
    notes->leftOut = true;
    std::string line =
        std::string("Only the first ") + std::to_string(max) + " " + what + " could be saved; the rest were left out.";
    if (std::find(notes->begin(), notes->end(), line) == notes->end()) notes->push_back(line);
}

}  // namespace

unsigned capCount(size_t n, unsigned max, const char* what, ProjectNotes* notes) {
    if (n <= max) return static_cast<unsigned>(n);
    noteCut(max, what, notes);
    return max;
}

unsigned Quota::take(size_t n, ProjectNotes* notes) {
    const size_t k = std::min(n, left);
    if (k < n) noteCut(limit, what, notes);
    left -= k;
    return static_cast<unsigned>(k);
}

int clampInt(long long v, long long lo, long long hi) {
    return static_cast<int>(std::min(std::max(v, lo), hi));
}

unsigned fixed88(float v) {
    if (!(v == v)) return 0;  // NaN
    double d = double(v) * 256.0 + 0.5;
    if (d <= 0.0) return 0;
    if (d >= 65535.0) return 65535;
    return static_cast<unsigned>(d);
}

}  // namespace proj

namespace {

using Bytes = std::vector<unsigned char>;

using proj::capCount;
using proj::clampInt;

void note(ProjectNotes* notes, const std::string& line) {
    if (notes && std::find(notes->begin(), notes->end(), line) == notes->end()) notes->push_back(line);
}

void putS16c(Bytes& out, long long v) { putU16(out, static_cast<unsigned>(clampInt(v, -32768, 32767)) & 0xFFFF); }

void putNametable(Bytes& out, const Nametable& nt) {
    std::vector<uint8_t> b = nt.encode(true);
    out.insert(out.end(), b.begin(), b.end());
}

// ===== 3. Core chunk writers =====

int writtenBanks(const Chr& chr) { return clampInt(chr.banks, 1, Chr::kMaxBanks); }

void writeChrh(const DocState& s, Bytes& out) {
    Bytes p;
    putU32(p, static_cast<unsigned>(writtenBanks(s.chr)));
    putU32(p, static_cast<unsigned>(s.chr.tileCount));
    putU32(p, static_cast<unsigned>(s.chr.activeLayer));
    putU32(p, static_cast<unsigned>(s.bgBank));
    putChunk(out, "CHRH", p);
}

void writeLayers(const DocState& s, Bytes& out, ProjectNotes* notes) {
    const int banks = writtenBanks(s.chr);
    const size_t tiles = size_t(banks) * 256;
    const size_t count = capCount(s.chr.layers.size(), unsigned(Chr::kMaxLayers), "CHR layers", notes);
    for (size_t i = 0; i < count; i++) {
        const Layer& layer = s.chr.layers[i];
        Bytes p;
        p.reserve(4 + std::min<size_t>(layer.name.size(), 0xFFFF) + tiles * 16);
        p.push_back(layer.visible);
        p.push_back(layer.locked);
        putStr(p, layer.name);
        // Encoded here rather than through encodeLayer so that a layer whose tile list does not
        // match the bank count still gives a chunk of the one length the reader accepts.
        size_t at = p.size();
        p.resize(at + tiles * 16, 0);
        size_t have = std::min(tiles, layer.tiles.size());
        for (size_t t = 0; t < have; t++) Chr::encodeTile(layer.tiles[t], &p[at + t * 16]);
        putChunk(out, "LAYR", p);
    }
}

// The frames a sprite is written with: at most 256, and at least one.
size_t writtenFrames(const Sprite& sp) { return std::max<size_t>(std::min<size_t>(sp.frames.size(), 256), 1); }

void writeSprite(const Sprite& sp, Bytes& out, ProjectNotes* notes) {
    // The reader refuses sprites outside the model's limits, so a sprite that breaks them is
    // written within them: the size clamped (pixels read at the stored stride), at most 8 layers
    // and 256 frames, and at least one of each.
    const int w = clampInt(sp.width, 1, 128), h = clampInt(sp.height, 1, 128);
    const int srcW = std::max(sp.width, 0);
    size_t L = std::min<size_t>(sp.layers.size(), 8);
    size_t F = std::min<size_t>(sp.frames.size(), 256);
    if (w != sp.width || h != sp.height || L != sp.layers.size() || F != sp.frames.size() || L == 0 || F == 0)
        note(notes, "A sprite outside the limits of 1-128 pixels, 1-8 layers and 1-256 frames was saved within them.");
    static const SpriteLayer kBlankLayer = [] {
        SpriteLayer l;
        l.name = "Layer 1";
        l.palette = 0;
        l.visible = 1;
        l.locked = 0;
        l.behindBg = 0;
        return l;
    }();
    std::vector<const SpriteLayer*> layers;
    for (size_t i = 0; i < L; i++) layers.push_back(&sp.layers[i]);
    if (layers.empty()) layers.push_back(&kBlankLayer);
    L = layers.size();
    const size_t frameCount = writtenFrames(sp);
    const unsigned M = capCount(sp.markers.size(), 0xFFFF, "sprite markers", notes);

    Bytes p;
    p.reserve(64 + frameCount * (2 + L * size_t(w) * h) + frameCount * (3 + M * 9));
    putStr(p, sp.name);
    putU16(p, unsigned(w));
    putU16(p, unsigned(h));
    putU16(p, unsigned(L));
    for (const SpriteLayer* l : layers) {
        p.push_back(l->palette);
        p.push_back(l->visible);
        p.push_back(l->locked);
        putStr(p, l->name);
    }
    putU16(p, unsigned(frameCount));
    for (size_t f = 0; f < frameCount; f++) {
        const SpriteFrame* fr = f < F ? &sp.frames[f] : nullptr;
        putU16(p, unsigned(clampInt(fr ? fr->duration : 6, 1, 65535)));
        for (size_t l = 0; l < L; l++) {
            const std::vector<uint8_t>* buf = (fr && l < fr->pixels.size()) ? &fr->pixels[l] : nullptr;
            for (int y = 0; y < h; y++)
                for (int x = 0; x < w; x++) {
                    size_t i = size_t(y) * size_t(srcW) + size_t(x);
                    p.push_back(buf && x < srcW && i < buf->size() ? ((*buf)[i] & 3) : 0);
                }
        }
    }
    // Tail A: origin and beat.
    putU16(p, unsigned(sp.originX) & 0xFFFF);
    putU16(p, unsigned(sp.originY) & 0xFFFF);
    putU16(p, unsigned(clampInt(sp.beat, 1, 600)));
    // Tail B: play mode and disabled frames.
    p.push_back(sp.playMode);
    for (size_t f = 0; f < frameCount; f++) p.push_back(f < F ? sp.frames[f].disabled : 0);
    // Tail C: behind-background flags, markers, hand-placed pieces and marks per frame.
    for (const SpriteLayer* l : layers) p.push_back(l->behindBg);
    putU16(p, M);
    for (unsigned m = 0; m < M; m++) {
        putStr(p, sp.markers[m].name);
        p.push_back(static_cast<unsigned char>(sp.markers[m].type));
        putU32(p, sp.markers[m].color);
    }
    for (size_t f = 0; f < frameCount; f++) {
        if (f >= F) {
            p.push_back(0);
            putU16(p, 0);
            for (unsigned m = 0; m < M; m++) {
                p.push_back(0);
                putS16c(p, 0);
                putS16c(p, 0);
                putS16c(p, 8);
                putS16c(p, 8);
            }
            continue;
        }
        const SpriteFrame& fr = sp.frames[f];
        p.push_back(fr.handPlaced);
        unsigned P = capCount(fr.handPieces.size(), 0xFFFF, "hand-placed sprites of a frame", notes);
        putU16(p, P);
        for (unsigned i = 0; i < P; i++) {
            const auto& pc = fr.handPieces[i];
            putS16c(p, pc.x);
            putS16c(p, pc.y);
            p.push_back(static_cast<unsigned char>(pc.layer & 0xFF));
            p.push_back(pc.behind);
        }
        for (unsigned m = 0; m < M; m++) {
            Mark mk = sp.mark(int(f), int(m));
            p.push_back(mk.set);
            putS16c(p, mk.x);
            putS16c(p, mk.y);
            putS16c(p, mk.w);
            putS16c(p, mk.h);
        }
    }
    // Tail D, only for sprites read from a metasprite file: each frame's source entries, so a
    // session export after the project is opened again still finds them. Readers from before it
    // stop after tail C.
    bool sources = false;
    for (size_t f = 0; f < F; f++) sources = sources || !sp.frames[f].sourceEntries.empty();
    if (sources) {
        for (size_t f = 0; f < frameCount; f++) {
            const std::vector<MetaEntry>* entries = f < F ? &sp.frames[f].sourceEntries : nullptr;
            const size_t E = entries ? std::min<size_t>(entries->size(), 64) : 0;
            p.push_back(static_cast<unsigned char>(E));
            for (size_t i = 0; i < E; i++) {
                const MetaEntry& e = (*entries)[i];
                putS16c(p, e.x);
                putS16c(p, e.y);
                p.push_back(e.tile);
                p.push_back(e.attr);
            }
        }
        // Tail E: each frame's slot in the bank it was read from (-1: none), so a bank export after
        // the project is opened again puts it back there. Readers from before it stop after tail D.
        for (size_t f = 0; f < frameCount; f++) putS16c(p, f < F ? sp.frames[f].sourceSlot : -1);
        // Tail F: each frame's unused entries as read (where each stood, its tile, attribute and X
        // bytes), so a bank export after the project is opened again writes an unedited bank as
        // it was read. Readers from before it stop after tail E.
        for (size_t f = 0; f < frameCount; f++) {
            const std::vector<UnusedEntry>* unused = f < F ? &sp.frames[f].sourceUnused : nullptr;
            const size_t U = unused ? std::min<size_t>(unused->size(), 64) : 0;
            p.push_back(static_cast<unsigned char>(U));
            for (size_t i = 0; i < U; i++) {
                const UnusedEntry& u = (*unused)[i];
                p.push_back(u.index);
                p.push_back(u.tile);
                p.push_back(u.attr);
                p.push_back(u.x);
            }
        }
    }
    putChunk(out, "SPRT", p);
}

void writeSphw(const DocState& s, Bytes& out) {
    Bytes p;
    p.push_back(s.spriteHw.tall);
    p.push_back(static_cast<unsigned char>(s.spriteHw.bank & 0xFF));
    p.push_back(static_cast<unsigned char>(s.spriteHw.firstTile & 0xFF));
    putChunk(out, "SPHW", p);
}

void writeTxfm(const DocState& s, Bytes& out) {
    Bytes p;
    p.push_back(static_cast<unsigned char>(s.textMap.bank & 0xFF));
    p.push_back(static_cast<unsigned char>(s.textMap.layout & 0xFF));
    p.push_back(static_cast<unsigned char>(s.textMap.baseTile & 0xFF));
    p.push_back(static_cast<unsigned char>(s.textMap.spaceTile & 0xFF));
    p.push_back(s.textMap.foldCase);
    for (int i = 0; i < 96; i++) putU16(p, static_cast<unsigned>(s.textMap.overrides[i]) & 0xFFFF);
    putChunk(out, "TXFM", p);
}

void writeProp(const DocState& s, Bytes& out) {
    Bytes p;
    for (int i = 0; i < 8; i++) {
        const std::string& n = s.tilePropNames[i];
        size_t len = std::min<size_t>(n.size(), 255);
        putU16(p, unsigned(len));
        p.insert(p.end(), n.begin(), n.begin() + static_cast<std::ptrdiff_t>(len));
    }
    p.insert(p.end(), s.chr.tileProps.begin(), s.chr.tileProps.end());
    putChunk(out, "PROP", p);
}

void writeMtil(const DocState& s, Bytes& out, ProjectNotes* notes) {
    if (s.metatiles.empty()) return;
    Bytes p;
    p.push_back(static_cast<unsigned char>(s.metatileSize & 0xFF));
    unsigned n = capCount(s.metatiles.size(), 0xFFFF, "metatiles", notes);
    putU16(p, n);
    for (unsigned i = 0; i < n; i++) {
        const Metatile& m = s.metatiles[i];
        for (int t = 0; t < 16; t++) p.push_back(m.tiles[t]);
        for (int q = 0; q < 4; q++) p.push_back(m.palettes[q]);
    }
    putChunk(out, "MTIL", p);
}

void writeMaps(const DocState& s, Bytes& out) {
    if ((long long)s.mapWidth * s.mapHeight <= 1) return;
    // The reader limits the size to 1-16 each way and needs that many blocks.
    int w = clampInt(s.mapWidth, 1, 16), h = clampInt(s.mapHeight, 1, 16);
    if (w * h <= 1) return;
    Bytes p;
    p.reserve(4 + size_t(w) * h * 1024);
    p.push_back(static_cast<unsigned char>(w));
    p.push_back(static_cast<unsigned char>(h));
    putU16(p, unsigned(s.curScreen) & 0xFFFF);
    for (int i = 0; i < w * h; i++) putNametable(p, screenAt(s, i));
    putChunk(out, "MAPS", p);
}

void writePset(const DocState& s, Bytes& out, ProjectNotes* notes) {
    if (s.paletteSets.empty()) return;
    Bytes p;
    unsigned n = capCount(s.paletteSets.size(), 0xFFFF, "palette sets", notes);
    putU16(p, n);
    putU16(p, unsigned(s.curPaletteSet) & 0xFFFF);
    for (unsigned i = 0; i < n; i++) {
        putStr(p, s.paletteSets[i].name);
        const Palettes& pal = paletteSetAt(s, int(i));
        p.insert(p.end(), pal.colors, pal.colors + 32);
    }
    putChunk(out, "PSET", p);
}

void writeScrn(const DocState& s, Bytes& out, ProjectNotes* notes) {
    if (s.screenItems.empty()) return;
    Bytes p;
    unsigned n = capCount(s.screenItems.size(), 0xFFFF, "screens-list entries", notes);
    putU16(p, n);
    putU16(p, unsigned(s.curScreenItem) & 0xFFFF);
    for (unsigned i = 0; i < n; i++) {
        int w = 1, h = 1, bank = 0;
        itemInfo(s, int(i), w, h, bank);
        int cur = (int(i) == s.curScreenItem) ? s.curScreen : s.screenItems[i].curScreen;
        w = clampInt(w, 1, 16);
        h = clampInt(h, 1, 16);
        putStr(p, s.screenItems[i].name);
        p.push_back(static_cast<unsigned char>(bank & 0xFF));
        p.push_back(static_cast<unsigned char>(w));
        p.push_back(static_cast<unsigned char>(h));
        putU16(p, unsigned(cur) & 0xFFFF);
        for (int sc = 0; sc < w * h; sc++) putNametable(p, itemScreen(s, int(i), sc));
    }
    putChunk(out, "SCRN", p);
}

// SFIL: a format byte (2), then for the CHR, palette and nametable file in turn its path (a
// string, empty for none), a flag byte (bit 0: the file was behind the project) and what the file
// held when last read or written: a byte (1: known; 2: known as the project found it, with no record
// before), its size, time (nanoseconds) and content hash (8 bytes each), and after the three the
// screen the nametable file holds: its screens-list entry plus one (0: none) and its map screen, 2
// bytes each; then for each file where its path led when it was a link (a string like the path,
// empty for none), then the palette set the palette file holds plus one (0: none), 2 bytes,
// then for each file where its path led when the project was saved (a string like the path).
// Format 1 stops after the flag byte. Older programs skip the chunk and open the
// project without its side files, as they always did; those of format 2 stop before the links and
// take a found file as one without a record, or after the links and bind the palette file to the
// set on show, or after the set and take the links as where the paths led at the save.
void putU64(Bytes& out, uint64_t v) {
    putU32(out, unsigned(v & 0xFFFFFFFFu));
    putU32(out, unsigned(v >> 32));
}

void writeSideFilePaths(const SideFilePaths& side, Bytes& out) {
    Bytes p{2};
    for (int i = 0; i < 3; ++i) {
        putStr(p, side.path[i]);
        p.push_back(side.behind[i] ? 1 : 0);
        const FileStamp& st = side.stamp[i];
        p.push_back(st.known ? (st.asFound ? 2 : 1) : 0);
        putU64(p, st.size);
        putU64(p, uint64_t(st.mtimeNs));
        putU64(p, st.hash);
    }
    putU16(p, unsigned(side.namItem + 1) & 0xFFFF);
    putU16(p, unsigned(side.namScreen) & 0xFFFF);
    for (const std::string& link : side.link) putStr(p, link);
    putU16(p, unsigned(side.palSet + 1) & 0xFFFF);
    for (int i = 0; i < 3; ++i) putStr(p, side.linksAtSaveKnown ? side.linkAtSave[i] : side.link[i]);
    putChunk(out, "SFIL", p);
}

}  // namespace

// ===== 4. encodeProject =====

std::vector<unsigned char> encodeProject(const DocState& s, ProjectNotes* notes, const SideFileLayout* sideFiles,
                                         const SideFilePaths* sidePaths) {
    Bytes out;
    const size_t layers = std::min<size_t>(s.chr.layers.size(), Chr::kMaxLayers);
    out.reserve(layers * (size_t(writtenBanks(s.chr)) * 4096 + 64) + 1164);
    out.insert(out.end(), kProjMagic, kProjMagic + 8);
    putU32(out, kProjVersion);
    // The seal comes first and the end chunk last, so that a file cut short at a chunk boundary
    // shows itself: it has the seal but not the end. Older programs skip both as unknown tags.
    putChunk(out, kProjSealTag, Bytes());

    writeChrh(s, out);
    writeLayers(s, out, notes);
    // The reader refuses more sprite frames than a document holds, so the sprites past that
    // limit are left out.
    proj::Quota spriteFrames(proj::kMaxSpriteFrames, "sprite frames");
    for (const Sprite& sp : s.sprites) {
        const size_t frames = writtenFrames(sp);
        if (spriteFrames.take(frames, notes) < frames) break;
        writeSprite(sp, out, notes);
    }
    writeSphw(s, out);
    writeTxfm(s, out);
    {
        Bytes p(s.palettes.colors, s.palettes.colors + 32);
        putChunk(out, "PALT", p);
    }
    {
        Bytes p;
        putNametable(p, s.nametable);
        putChunk(out, "NAMT", p);
    }
    writeProp(s, out);
    writeMtil(s, out, notes);
    writeMaps(s, out);
    {
        Bytes p{s.ppuMask};
        putChunk(out, "PPUM", p);
    }
    // Older programs skip the chunk and save the side files in their default form.
    // A palette file's own entry-0 colours follow: a byte that is the universal colour it was read
    // with (0xFF: none), then its bytes 4, 8 ... 28.
    if (sideFiles && *sideFiles != SideFileLayout()) {
        Bytes p{uint8_t(sideFiles->palBytes), sideFiles->namPacking};
        putU16(p, unsigned(sideFiles->namBytes));
        if (sideFiles->palBackdrop >= 0) {
            p.push_back(uint8_t(sideFiles->palBackdrop));
            p.insert(p.end(), std::begin(sideFiles->palMirrors), std::end(sideFiles->palMirrors));
        }
        putChunk(out, "SIDE", p);
    }
    if (sidePaths && !sidePaths->empty()) writeSideFilePaths(*sidePaths, out);
    proj::writeObjs(s, out, notes);
    writePset(s, out, notes);
    proj::writeTerrain(s, out, notes);
    proj::writeObj2(s, out, notes);
    proj::writeParticles(s, out, notes);
    proj::writeRef1(s, out);
    proj::writeGam3(s, out, notes);
    proj::writeHud1(s, out, notes);
    proj::writeChrAnims(s, out, notes);
    proj::writeNexxtSession(s, out);
    writeV18Chunks(s, out, notes);
    writeScrn(s, out, notes);
    putChunk(out, kProjEndTag, Bytes());
    return out;
}

// ===== 5. Core chunk readers =====

namespace {

// What one decode holds besides the fresh state and the side store: values that are set aside
// until the last chunk has been read.
struct Decoder {
    DocState st;
    V18Extra ex;
    bool chrh = false;
    SideFileLayout sideFiles;
    SideFilePaths sidePaths;
    long long activeLayer = 0;
    std::optional<std::vector<uint8_t>> props;
    struct PendingMap {
        int w = 1, h = 1, cur = 0;
        std::vector<Nametable> screens;
    };
    std::optional<PendingMap> map;
    uint64_t fileSize = 0;
    size_t spriteFrames = 0;  // over all sprites read so far
    std::string error;

    bool fail(const char* msg) {
        error = msg;
        return false;
    }

    bool readChrh(const unsigned char* d, uint64_t n);
    bool readLayr(const unsigned char* d, uint64_t n);
    bool readSprt(const unsigned char* d, uint64_t n);
    void readSphw(const unsigned char* d);
    void readTxfm(const unsigned char* d);
    void readProp(const unsigned char* d, uint64_t n);
    void readMtil(const unsigned char* d, uint64_t n);
    void readMaps(const unsigned char* d, uint64_t n);
    void readPset(const unsigned char* d, uint64_t n);
    void readScrn(const unsigned char* d, uint64_t n);
    bool chunk(const char* tag, const unsigned char* d, uint64_t n);
    void fixUps();
};

int signed32(const unsigned char* d) {
    uint32_t v = uint32_t(d[0]) | uint32_t(d[1]) << 8 | uint32_t(d[2]) << 16 | uint32_t(d[3]) << 24;
    return static_cast<int32_t>(v);
}

bool Decoder::readChrh(const unsigned char* d, uint64_t) {
    uint32_t banks = uint32_t(signed32(d));
    if (banks < 1 || banks > 256) return fail("Project has an invalid bank count");
    // Layers already read hold tiles for the earlier bank count; a different count now would
    // leave them out of step with the composite, so such a file is refused.
    if (!st.chr.layers.empty() && int(banks) != st.chr.banks) return fail("Project layer data is invalid");
    st.chr.banks = int(banks);
    st.chr.tileCount = clampInt(signed32(d + 4), 1, (long long)banks * 256);
    activeLayer = signed32(d + 8);
    st.bgBank = clampInt(signed32(d + 12), 0, (long long)banks - 1);
    chrh = true;
    return true;
}

bool Decoder::readLayr(const unsigned char* d, uint64_t n) {
    if (!chrh || n < 4) return fail("Project layer data is invalid");
    uint64_t nameLen = d[2] | (unsigned(d[3]) << 8);
    const uint64_t tiles = uint64_t(st.chr.banks) * 256;
    if (n != 4 + nameLen + tiles * 16) return fail("Project layer data is invalid");
    // The model holds at most 32 layers; more would break every layer operation after loading.
    if (st.chr.layers.size() >= size_t(Chr::kMaxLayers)) return fail("Project layer data is invalid");
    Layer layer;
    layer.visible = d[0] ? 1 : 0;
    layer.locked = d[1] ? 1 : 0;
    layer.name.assign(reinterpret_cast<const char*>(d + 4), size_t(nameLen));
    layer.tiles.resize(size_t(tiles));
    const unsigned char* px = d + 4 + nameLen;
    for (uint64_t t = 0; t < tiles; t++) Chr::decodeTile(px + t * 16, layer.tiles[size_t(t)]);
    st.chr.layers.push_back(std::move(layer));
    return true;
}

bool Decoder::readSprt(const unsigned char* d, uint64_t n) {
    ChunkReader r(d, n);
    Sprite sp;
    sp.name.clear();
    sp.originX = 0;
    sp.originY = 0;
    sp.beat = 6;
    sp.playMode = 0;
    sp.layers.clear();
    sp.frames.clear();
    sp.markers.clear();

    sp.name = r.str();
    unsigned w = r.u16(), h = r.u16(), L = r.u16();
    if (r.bad || w < 1 || w > 128 || h < 1 || h > 128 || L < 1 || L > 8)
        return fail("Project sprite data is invalid");
    sp.width = int(w);
    sp.height = int(h);
    for (unsigned i = 0; i < L; i++) {
        SpriteLayer layer;
        layer.palette = static_cast<uint8_t>(r.u8() & 3);
        layer.visible = r.u8() ? 1 : 0;
        layer.locked = r.u8() ? 1 : 0;
        layer.behindBg = 0;
        layer.name = r.str();
        sp.layers.push_back(std::move(layer));
    }
    unsigned F = r.u16();
    if (r.bad || F < 1 || F > 256) return fail("Project sprite data is invalid");
    // Tiny sprites take many times their bytes in memory; a document holds only so many frames.
    if (spriteFrames + F > proj::kMaxSpriteFrames) return fail("Project sprite data is invalid");
    spriteFrames += F;
    const uint64_t plane = uint64_t(w) * h;
    if (!r.room(F, 2 + plane * L)) return fail("Project sprite data is truncated");
    sp.frames.reserve(F);
    for (unsigned f = 0; f < F; f++) {
        SpriteFrame fr;
        fr.duration = int(r.u16());
        if (fr.duration == 0) fr.duration = 1;
        fr.disabled = 0;
        fr.handPlaced = 0;
        fr.pixels.assign(L, std::vector<uint8_t>(size_t(plane)));
        for (unsigned l = 0; l < L; l++)
            for (uint64_t i = 0; i < plane; i++) fr.pixels[l][size_t(i)] = static_cast<uint8_t>(r.data[r.pos++] & 3);
        sp.frames.push_back(std::move(fr));
    }
    if (r.left() >= 6) {
        sp.originX = r.s16();
        sp.originY = r.s16();
        unsigned beat = r.u16();
        sp.beat = beat == 0 ? 1 : int(std::min(beat, 600u));
    }
    if (r.left() >= 1 + uint64_t(F)) {
        sp.playMode = static_cast<uint8_t>(std::min(r.u8(), 2u));
        for (unsigned f = 0; f < F; f++) sp.frames[f].disabled = r.u8() ? 1 : 0;
    }
    if (r.left() >= uint64_t(L) + 2) {
        for (unsigned l = 0; l < L; l++) sp.layers[l].behindBg = r.u8() ? 1 : 0;
        unsigned M = r.u16();
        // Every marker needs its own bytes and a mark on every frame.
        if (r.room(M, 7 + 9ull * F)) sp.markers.reserve(M);
        for (unsigned m = 0; m < M && !r.bad; m++) {
            MarkerDef def;
            def.name = r.str();
            def.type = static_cast<decltype(def.type)>(r.u8() ? 1 : 0);
            def.color = r.u32();
            sp.markers.push_back(std::move(def));
        }
        if (r.bad) return fail("Project sprite data is truncated");
        for (unsigned f = 0; f < F; f++) {
            SpriteFrame& fr = sp.frames[f];
            fr.handPlaced = r.u8() ? 1 : 0;
            unsigned P = r.u16();
            if (r.bad || r.left() < uint64_t(P) * 6) return fail("Project sprite data is truncated");
            fr.handPieces.reserve(P);
            for (unsigned i = 0; i < P; i++) {
                HandPiece pc;
                pc.x = r.s16();
                pc.y = r.s16();
                pc.layer = int(std::min(r.u8(), L - 1));
                pc.behind = r.u8() ? 1 : 0;
                fr.handPieces.push_back(pc);
            }
            // Checked before sizing the list: a hostile count must not allocate what the
            // payload cannot hold.
            if (r.left() < uint64_t(M) * 9) return fail("Project sprite data is truncated");
            fr.marks.resize(M);
            for (unsigned m = 0; m < M; m++) {
                Mark& mk = fr.marks[m];
                mk.set = r.u8() ? 1 : 0;
                mk.x = r.s16();
                mk.y = r.s16();
                mk.w = r.s16();
                mk.h = r.s16();
            }
        }
        if (r.bad) return fail("Project sprite data is truncated");
        // Tail D: a hint for the session export, kept as far as it is whole, never a failure.
        unsigned sourcesRead = 0;
        for (unsigned f = 0; f < F && r.left() >= 1; f++) {
            const unsigned E = r.u8();
            if (E > 64 || r.left() < uint64_t(E) * 6) break;
            std::vector<MetaEntry>& entries = sp.frames[f].sourceEntries;
            entries.resize(E);
            for (MetaEntry& e : entries) {
                e.x = r.s16();
                e.y = r.s16();
                e.tile = static_cast<uint8_t>(r.u8());
                e.attr = static_cast<uint8_t>(r.u8());
            }
            ++sourcesRead;
        }
        // Tail E, only after a whole tail D: the frames' slots, each kept when it names one.
        if (sourcesRead == F && r.left() >= uint64_t(F) * 2) {
            for (unsigned f = 0; f < F; f++) {
                const int slot = r.s16();
                sp.frames[f].sourceSlot = slot >= 0 && slot <= 255 ? slot : -1;
            }
            // Tail F, after tail E: the frames' unused entries, kept as far as they are whole.
            for (unsigned f = 0; f < F && r.left() >= 1; f++) {
                const unsigned U = r.u8();
                if (U > 64 || r.left() < uint64_t(U) * 4) break;
                // An entry placed past the slot's 64 names no place: it is left out.
                std::vector<UnusedEntry>& unused = sp.frames[f].sourceUnused;
                for (unsigned i = 0; i < U; i++) {
                    UnusedEntry u;
                    u.index = static_cast<uint8_t>(r.u8());
                    u.tile = static_cast<uint8_t>(r.u8());
                    u.attr = static_cast<uint8_t>(r.u8());
                    u.x = static_cast<uint8_t>(r.u8());
                    if (u.index < 64) unused.push_back(u);
                }
            }
        }
    }
    st.sprites.push_back(std::move(sp));
    return true;
}

void Decoder::readSphw(const unsigned char* d) {
    st.spriteHw.tall = d[0] ? 1 : 0;
    st.spriteHw.bank = d[1];
    st.spriteHw.firstTile = d[2];
}

void Decoder::readTxfm(const unsigned char* d) {
    TextMap& t = st.textMap;
    t.bank = d[0];
    t.layout = d[1] == 1 ? 1 : 0;
    t.baseTile = d[2];
    t.spaceTile = d[3];
    t.foldCase = d[4] ? 1 : 0;
    for (int i = 0; i < 96; i++) {
        int v = int(int16_t(uint16_t(d[5 + i * 2] | (d[6 + i * 2] << 8))));
        // -2 ("no tile") is a value of its own; any other negative value follows the layout.
        t.overrides[i] = static_cast<int16_t>(v == -2 ? -2 : v < 0 ? -1 : std::min(v, 255));
    }
}

void Decoder::readProp(const unsigned char* d, uint64_t n) {
    ChunkReader r(d, n);
    for (int i = 0; i < 8; i++) {
        if (r.left() < 2) return;
        uint64_t len = d[r.pos] | (unsigned(d[r.pos + 1]) << 8);
        if (r.left() < 2 + len) return;
        st.tilePropNames[i] = r.str();
    }
    props = std::vector<uint8_t>(d + r.pos, d + n);
}

void Decoder::readMtil(const unsigned char* d, uint64_t n) {
    st.metatileSize = d[0] == 4 ? 4 : 2;
    unsigned count = d[1] | (unsigned(d[2]) << 8);
    if (n < 3 + 20ull * count) return;
    st.metatiles.assign(count, Metatile{});
    const unsigned char* q = d + 3;
    for (unsigned i = 0; i < count; i++, q += 20) {
        for (int t = 0; t < 16; t++) st.metatiles[i].tiles[t] = q[t];
        for (int k = 0; k < 4; k++) st.metatiles[i].palettes[k] = static_cast<uint8_t>(q[16 + k] & 3);
    }
}

void Decoder::readMaps(const unsigned char* d, uint64_t n) {
    int w = std::min<int>(std::max<int>(d[0], 1), 16);
    int h = std::min<int>(std::max<int>(d[1], 1), 16);
    const int count = w * h;
    if (n < 4 + 1024ull * count) return;
    PendingMap m;
    m.w = w;
    m.h = h;
    m.cur = std::min<int>(d[2] | (d[3] << 8), count - 1);
    m.screens.resize(size_t(count));
    for (int i = 0; i < count; i++) m.screens[size_t(i)].decode(d + 4 + size_t(i) * 1024, 1024);
    map = std::move(m);
}

void Decoder::readPset(const unsigned char* d, uint64_t n) {
    unsigned count = d[0] | (unsigned(d[1]) << 8);
    unsigned cur = d[2] | (unsigned(d[3]) << 8);
    if (count == 0) return;
    ChunkReader r(d, n);
    r.pos = 4;
    if (!r.room(count, 2 + 32)) return;
    std::vector<PaletteSet> sets;
    sets.reserve(count);
    while (sets.size() < count) {
        if (r.left() < 2) break;
        uint64_t k = d[r.pos] | (unsigned(d[r.pos + 1]) << 8);
        if (r.left() < 2 + k + 32) break;
        PaletteSet ps;
        ps.name = r.str();
        ps.palettes.decode(d + r.pos, 32);
        r.pos += 32;
        sets.push_back(std::move(ps));
    }
    if (sets.size() != count) return;
    st.paletteSets = std::move(sets);
    st.curPaletteSet = int(std::min(cur, count - 1));
}

void Decoder::readScrn(const unsigned char* d, uint64_t n) {
    unsigned count = d[0] | (unsigned(d[1]) << 8);
    unsigned cur = d[2] | (unsigned(d[3]) << 8);
    if (count == 0) return;
    ChunkReader r(d, n);
    r.pos = 4;
    if (!r.room(count, 2 + 5 + 1024)) return;
    std::vector<ScreenItem> items;
    items.reserve(count);
    while (items.size() < count) {
        if (r.left() < 2) break;
        uint64_t k = d[r.pos] | (unsigned(d[r.pos + 1]) << 8);
        if (r.left() < 2 + k + 5) break;
        ScreenItem it;
        it.name = r.str();
        it.bgBank = int(r.u8());
        int w = std::min<int>(std::max<int>(int(r.u8()), 1), 16);
        int h = std::min<int>(std::max<int>(int(r.u8()), 1), 16);
        unsigned curScreen = r.u16();
        const int m = w * h;
        if (r.left() < 1024ull * m) break;
        std::vector<Nametable> screens(static_cast<size_t>(m));
        for (int i = 0; i < m; i++) {
            screens[size_t(i)].decode(d + r.pos, 1024);
            r.pos += 1024;
        }
        it.mapWidth = w;
        it.mapHeight = h;
        it.curScreen = int(std::min<unsigned>(curScreen, unsigned(m - 1)));
        it.nametable = screens[size_t(it.curScreen)];
        if (m > 1) it.screens = std::move(screens);
        else it.screens.clear();
        it.ntLayerDefs.clear();
        it.paletteSetIndex = -1;
        it.role = 0;
        items.push_back(std::move(it));
    }
    if (items.size() != count) return;
    st.screenItems = std::move(items);
    st.curScreenItem = int(std::min(cur, count - 1));
}

// Dispatch by tag with each reader's entry condition on the payload length. False ends the load.
bool Decoder::chunk(const char* tag, const unsigned char* d, uint64_t n) {
    auto is = [tag](const char* t) { return std::memcmp(tag, t, 4) == 0; };
    if (is("CHRH")) return n > 15 ? readChrh(d, n) : true;
    if (is("LAYR")) return readLayr(d, n);
    if (is("SPRT")) return readSprt(d, n);
    if (is("SPHW")) {
        if (n > 2) readSphw(d);
        return true;
    }
    if (is("TXFM")) {
        if (n > 196) readTxfm(d);
        return true;
    }
    if (is("PALT")) {
        if (n == 32) st.palettes.decode(d, 32);
        return true;
    }
    if (is("PROP")) {
        readProp(d, n);
        return true;
    }
    if (is("MTIL")) {
        if (n > 2) readMtil(d, n);
        return true;
    }
    if (is("MAPS")) {
        if (n > 3) readMaps(d, n);
        return true;
    }
    if (is("SIDE")) {
        // Only the forms the side files can take; anything else keeps the default.
        if (n >= 4) {
            const unsigned namBytes = d[2] | (unsigned(d[3]) << 8);
            if (d[0] == 16 || d[0] == 32) sideFiles.palBytes = d[0];
            if (d[1] <= NamLz4) sideFiles.namPacking = d[1];
            if (namBytes == 960 || namBytes == 1024) sideFiles.namBytes = int(namBytes);
        }
        if (n >= 12 && d[4] < 64) {
            sideFiles.palBackdrop = d[4];
            for (int i = 0; i < 7; ++i) sideFiles.palMirrors[i] = d[5 + i] & 0x3F;
            // A 16-byte file holds no sprite palettes: their colour 0 is the universal colour (an
            // earlier version kept $00 there, which a 32-byte save then wrote).
            if (sideFiles.palBytes == 16)
                for (int i = 3; i < 7; ++i) sideFiles.palMirrors[i] = d[4];
        }
        return true;
    }
    if (is("SFIL")) {
        // A later format, or a cut entry, binds no side file: the project holds their parts anyway.
        ChunkReader r(d, n);
        const unsigned format = r.u8();
        if (format != 1 && format != 2) return true;
        for (int i = 0; i < 3; ++i) {
            std::string path = r.str();
            const unsigned flags = r.u8();
            FileStamp stamp;
            if (format >= 2) {
                const unsigned known = r.u8();
                stamp.known = known == 1 || known == 2;
                stamp.asFound = known == 2;
                stamp.size = r.u64();
                stamp.mtimeNs = int64_t(r.u64());
                stamp.hash = r.u64();
                if (!stamp.known) stamp = FileStamp();
            }
            if (r.bad) break;
            if (path.find('\0') != std::string::npos) continue;
            sidePaths.path[i] = std::move(path);
            sidePaths.behind[i] = (flags & 1) != 0;
            sidePaths.stamp[i] = stamp;
        }
        if (format >= 2 && !r.bad) {
            const int item = int(r.u16()) - 1, screen = int(r.u16());
            if (!r.bad) sidePaths.namScreenKnown = true, sidePaths.namItem = item, sidePaths.namScreen = screen;
        }
        if (format >= 2 && !r.bad && r.left() > 0) {
            std::string links[3];
            for (std::string& link : links) link = r.str();
            if (!r.bad) {
                sidePaths.linksKnown = true;
                for (int i = 0; i < 3; ++i)
                    if (links[i].find('\0') == std::string::npos) sidePaths.link[i] = std::move(links[i]);
            }
        }
        if (format >= 2 && !r.bad && r.left() >= 2) {
            const int set = int(r.u16()) - 1;
            if (!r.bad) sidePaths.palSetKnown = true, sidePaths.palSet = set;
        }
        if (format >= 2 && !r.bad && r.left() > 0) {
            std::string links[3];
            for (std::string& link : links) link = r.str();
            if (!r.bad) {
                sidePaths.linksAtSaveKnown = true;
                for (int i = 0; i < 3; ++i)
                    if (links[i].find('\0') == std::string::npos) sidePaths.linkAtSave[i] = std::move(links[i]);
            }
        }
        return true;
    }
    if (is("PPUM")) {
        if (n >= 1) st.ppuMask = d[0];
        return true;
    }
    if (is("OBJS")) {
        if (n > 1) proj::readObjs(ChunkReader(d, n), st);
        return true;
    }
    if (is("PSET")) {
        if (n > 3) readPset(d, n);
        return true;
    }
    if (is("TERR")) {
        if (n > 1) proj::readTerr(ChunkReader(d, n), st);
        return true;
    }
    if (is("CHRA")) {
        if (n > 1) proj::readChra(ChunkReader(d, n), st);
        return true;
    }
    char t[5] = {tag[0], tag[1], tag[2], tag[3], 0};
    if (readV18Chunk(t, d, n, st, ex)) return true;
    if (is("SCRN")) {
        if (n > 3) readScrn(d, n);
        return true;
    }
    if (is("NAMT")) {
        if (n != 960 && n != 1024) return fail("Project nametable data is invalid");
        st.nametable.decode(d, size_t(n));
        return true;
    }
    return true;  // a tag without a reader is skipped
}

// ===== 6. Fix-ups after the last chunk =====

bool carriesContent(const Nametable& nt) {
    for (const NtLayerContent& c : nt.layerContents) {
        if (!c.stamps.empty() || !c.paths.empty() || !c.objects.empty() || !c.bakeCells.empty() ||
            !c.bakeAttrs.empty() || !c.bakeTiles.empty())
            return true;
        for (auto v : c.paintedPalettes)
            if (v >= 0) return true;
    }
    return false;
}

void Decoder::fixUps() {
    DocState& s = st;
    // CHR: active layer, composite and property bytes.
    s.chr.activeLayer = clampInt(activeLayer, 0, (long long)s.chr.layers.size() - 1);
    s.chr.recompositeAll();
    if (props) {
        std::vector<uint8_t> p = std::move(*props);
        p.resize(size_t(s.chr.banks) * 256, 0);
        s.chr.tileProps = std::move(p);
    }

    // Map: the live nametable is the current map screen as stored in MAPS.
    if (map && map->w * map->h > 1) {
        s.mapWidth = map->w;
        s.mapHeight = map->h;
        s.curScreen = map->cur;
        s.screens = std::move(map->screens);
        s.nametable = s.screens[size_t(s.curScreen)];
    }

    // Object-type sounds.
    for (size_t i = 0; i < s.ntObjTypes.size() && i < ex.objTypeSounds.size(); i++)
        s.ntObjTypes[i].sounds = std::move(ex.objTypeSounds[i]);

    // Per-nametable values, matched by position in the visiting order.
    if (!ex.ntSound.empty() || !ex.ntContents.empty() || !ex.ntPalSet.empty()) {
        size_t i = 0;
        forEachNametable(s, [&](Nametable& nt, int) {
            if (i < ex.ntSound.size()) nt.soundIndex = ex.ntSound[i];
            if (i < ex.ntContents.size()) nt.layerContents = std::move(ex.ntContents[i]);
            if (i < ex.ntPalSet.size()) nt.paletteSetIndex = ex.ntPalSet[i];
            i++;
        });
    }

    // Per-entry values.
    for (size_t i = 0; i < s.screenItems.size() && i < ex.itemPalSet.size(); i++)
        s.screenItems[i].paletteSetIndex = ex.itemPalSet[i];
    for (size_t i = 0; i < s.screenItems.size() && i < ex.itemRole.size(); i++)
        s.screenItems[i].role = ex.itemRole[i];

    // Layer definitions per screens-list entry.
    if (!s.screenItems.empty()) {
        const size_t entries = s.screenItems.size();
        const size_t cur = size_t(clampInt(s.curScreenItem, 0, (long long)entries - 1));
        bool applied = false;
        if (ex.hasItemDefs && ex.itemDefs.size() == entries) {
            for (size_t i = 0; i < entries; i++) s.screenItems[i].ntLayerDefs = std::move(ex.itemDefs[i]);
            applied = true;
        } else if (!s.ntLayerDefs.empty()) {
            // An older file kept one document-wide list: give it to the entries whose screens use it.
            std::vector<bool> has(entries, false);
            bool any = false;
            for (size_t i = 0; i < entries; i++) {
                const ScreenItem& e = s.screenItems[i];
                bool c = false;
                if (i == cur) {
                    c = carriesContent(s.nametable);
                    for (const Nametable& nt : s.screens) c = c || carriesContent(nt);
                } else {
                    c = carriesContent(e.nametable);
                    for (const Nametable& nt : e.screens) c = c || carriesContent(nt);
                }
                has[i] = c;
                any = any || c;
            }
            if (!any) has[cur] = true;
            // Every copy costs the list again: copies for the other entries stop at the limit of
            // definitions over all entries and at the file's own size in names. An entry past
            // that is mended as one without content.
            proj::Quota copies(proj::kMaxLayerDefs, "layer definitions");
            size_t nameBytes = 0;
            for (const NtLayerDef& def : s.ntLayerDefs) nameBytes += def.name.size();
            uint64_t namesLeft = fileSize;
            for (size_t i = 0; i < entries; i++) {
                ScreenItem& e = s.screenItems[i];
                if (has[i] && i != cur) {
                    has[i] = copies.left >= s.ntLayerDefs.size() && namesLeft >= nameBytes;
                    if (has[i]) {
                        copies.take(s.ntLayerDefs.size());
                        namesLeft -= nameBytes;
                    }
                }
                if (has[i]) {
                    e.ntLayerDefs = s.ntLayerDefs;
                    continue;
                }
                e.ntLayerDefs.clear();
                if (i == cur) {
                    s.nametable.layerContents.clear();
                    for (Nametable& nt : s.screens) nt.layerContents.clear();
                }
                e.nametable.layerContents.clear();
                for (Nametable& nt : e.screens) nt.layerContents.clear();
            }
            applied = true;
        }
        if (applied) s.ntLayerDefs = s.screenItems[cur].ntLayerDefs;
    }

    // MMC5 extended attributes.
    if (s.mmc5) {
        size_t i = 0;
        forEachNametable(s, [&](Nametable& nt, int bank) {
            if (i < ex.mmc5Records.size()) {
                const std::vector<unsigned char>& rec = ex.mmc5Records[i];
                for (int c = 0; c < 960; c++) {
                    nt.exBank[c] = rec[size_t(c)];
                    nt.exPalette[c] = static_cast<uint8_t>(rec[960 + size_t(c)] & 3);
                }
                nt.mmc5 = 1;
            } else {
                for (int c = 0; c < 960; c++) {
                    nt.exBank[c] = static_cast<uint8_t>(bank & 0xFF);
                    int row = c / 32, col = c % 32;
                    nt.exPalette[c] = nt.attributes[(row / 2) * 16 + col / 2];
                }
            }
            i++;
        });
        syncMmc5Flags(s);
    }
}

}  // namespace

// ===== 7. decodeProject =====

bool decodeProject(const std::vector<unsigned char>& bytes, DocState& out, std::string& message, bool* endsEarly,
                   size_t* bytesAfterEnd, SideFileLayout* sideFiles, SideFilePaths* sidePaths) {
    const size_t size = bytes.size();
    if (size < 12 || std::memcmp(bytes.data(), kProjMagic, 8) != 0) {
        message = "Not a Pixaroon project file";
        return false;
    }
    const unsigned char* b = bytes.data();
    uint32_t version = uint32_t(b[8]) | uint32_t(b[9]) << 8 | uint32_t(b[10]) << 16 | uint32_t(b[11]) << 24;
    if (version > kProjVersion) {
        message = "This project was saved by a newer Pixaroon";
        return false;
    }
    Decoder dec;
    dec.fileSize = size;
    // The layers are exactly the file's LAYR chunks.
    dec.st.chr.layers.clear();
    if (size < 20) {
        message = "Project file has no CHR data";
        return false;
    }
    size_t pos = 12;
    bool sealed = false, ended = false;
    while (size - pos >= 8) {
        const char* tag = reinterpret_cast<const char*>(b + pos);
        uint64_t len = uint64_t(b[pos + 4]) | uint64_t(b[pos + 5]) << 8 | uint64_t(b[pos + 6]) << 16 |
                       uint64_t(b[pos + 7]) << 24;
        if (len > size - pos - 8) {
            message = "Project file is truncated";
            return false;
        }
        if (std::memcmp(tag, kProjSealTag, 4) == 0) sealed = true;
        if (!dec.chunk(tag, b + pos + 8, len)) {
            message = dec.error;
            return false;
        }
        pos += 8 + size_t(len);
        // The end chunk is the last thing the writer puts down: whatever follows it (a copy tool's
        // padding, a second save appended) is no part of the project.
        if (std::memcmp(tag, kProjEndTag, 4) == 0) {
            ended = true;
            break;
        }
    }
    if (!dec.chrh || dec.st.chr.layers.empty()) {
        message = "Project file has no CHR data";
        return false;
    }
    dec.fixUps();
    out = std::move(dec.st);
    if (sideFiles) *sideFiles = dec.sideFiles;
    if (sidePaths) *sidePaths = dec.sidePaths;
    // A sealed file that never reached its end chunk was cut at a chunk boundary. Files from before
    // the seal cannot tell, except by a chunk header cut part-way (the bytes left over), which the
    // writer never leaves.
    if (endsEarly) *endsEarly = !ended && (sealed || pos < size);
    if (bytesAfterEnd) *bytesAfterEnd = ended ? size - pos : 0;
    return true;
}

// ===== 8. saveProject and loadProject =====

namespace {

const char* const kSideKinds[3] = {"CHR", "palette", "nametable"};

}  // namespace

// A project names files that Save All later writes over, so only files of the kinds the editor
// writes there are taken.
bool sideExtensionFits(int kind, const std::string& ext) {
    if (kind == FilePalette) return ext == ".pal";
    if (kind == FileNametable) return ext == ".nam" || ext == ".rle" || ext == ".lz4";
    return ext == ".chr" || ext == ".rle" || ext == ".lz4" || ext == ".bin";
}

namespace {

bool insideFolder(const std::string& path, const std::string& projectPath) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::u8path(projectPath).parent_path().lexically_normal();
    const fs::path file = fs::u8path(path).lexically_normal();
    const fs::path rel = file.lexically_relative(folder);
    return file.is_absolute() == folder.is_absolute() && !folder.empty() && !rel.empty() && *rel.begin() != "..";
}

// The document's side files as the project at projectPath stores them.
SideFilePaths sidePathsFor(const Document& doc, const std::string& projectPath) {
    namespace fs = std::filesystem;
    SideFilePaths side;
    const fs::path folder = fs::u8path(projectPath).parent_path().lexically_normal();
    for (int i = 0; i < 3; ++i) {
        const std::string& path = doc.pathOnProject(DocFile(i));
        if (path.empty()) continue;
        side.path[i] = insideFolder(path, projectPath)
                           ? fs::u8path(path).lexically_normal().lexically_relative(folder).generic_u8string()
                           : path;
        side.behind[i] = doc.dirty(DocFile(i)) != 0;
        side.stamp[i] = doc.bound.stamp[i];
        // Undo or a checkpoint brought back an older binding, but the file holds what this editor
        // last wrote there: that is what the project saw of it, not a change made outside.
        if (doc.lastWritten.count(path) && !doc.holdsLastWrite(path, side.stamp[i])) {
            const FileStamp now = stampFile(path);
            if (doc.holdsLastWrite(path, now)) {
                side.stamp[i] = now;
                side.stamp[i].link = doc.bound.stamp[i].link;
            }
        }
        // A link's target is kept relative to the project's folder, so a folder of games copied
        // elsewhere with its shared files still finds its links leading where they did.
        auto stored = [&](const std::string& target) {
            const fs::path link = fs::u8path(target);
            if (link.empty()) return std::string();
            return link.is_absolute() == folder.is_absolute() && !folder.empty()
                       ? link.lexically_relative(folder).generic_u8string()
                       : link.generic_u8string();
        };
        side.link[i] = stored(doc.bound.stamp[i].link);
        // Where the path leads now, which the binding's link is not when it changed outside since the
        // editor last went through it: a later open names this as where it led at the save.
        std::string target, why;
        side.linkAtSave[i] = linkTarget(path, target, why)
                                 ? (target == path ? std::string() : stored(fs::u8path(target).lexically_normal().u8string()))
                                 : side.link[i];
    }
    side.linksKnown = true;
    side.linksAtSaveKnown = true;
    side.namScreenKnown = true;
    side.namItem = doc.state.namItem;
    side.namScreen = doc.state.namScreen;
    side.palSetKnown = true;
    side.palSet = doc.state.palSet;
    return side;
}

// The folder the file is in now, and the names (hard links) it has now, of which a project file
// keeps no record: a folder on its path swapped later is then seen, and so is a name that appears.
void takeFolder(FileStamp& was, const FileStamp& now) {
    was.folderDevice = now.folderDevice;
    was.folderInode = now.folderInode;
    was.folder = now.folder;
    was.names = now.names;
}

// What stands at a path that is no plain file, for a message.
std::string whatStandsAt(const std::filesystem::path& file) {
    namespace fs = std::filesystem;
    std::error_code ec;
    switch (fs::symlink_status(file, ec).type()) {
        case fs::file_type::not_found: return "not there";
        case fs::file_type::symlink: return "a link that leads nowhere";
        case fs::file_type::directory: return "a folder";
        case fs::file_type::fifo: return "a named pipe";
        case fs::file_type::block:
        case fs::file_type::character: return "a device";
        case fs::file_type::socket: return "a socket";
        default: return ec ? "not readable (" + ec.message() + ")" : "not a plain file";
    }
}

// Binds the side files a project names again, each where it still is a plain file its own opener
// opens; the others are named in notes. A file that holds other content than the project's copy
// (changed outside, or never saved with the project) is bound but marked in sideDiffersOnOpen and
// written by no save until the user chooses (keepProjectCopy, or loading the file): it may be
// another tool's newer work.
// A side path that is a link is followed to a plain file: silently while it leads where the project
// saw it lead; otherwise it is bound with the link the project knew, so a save through it asks.
void bindSideFiles(Document& doc, const SideFilePaths& side, const std::string& projectPath, std::string& notes) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::u8path(projectPath).parent_path();
    std::string paths[3];
    for (int i = 0; i < 3; ++i) {
        if (side.path[i].empty()) continue;
        fs::path file = fs::u8path(side.path[i]);
        if (file.is_relative()) file = folder / file;
        paths[i] = file.lexically_normal().u8string();
    }
    // One file holds one part: a project that names one file for two parts (made by hand or by
    // another tool) binds it to the part whose content it holds, else to the first; the other part
    // stays in the project alone.
    int heldBy[3] = {-1, -1, -1};
    auto holdsPart = [&](int i) {
        SideFileRead read;
        std::string why;
        return readSideFile(DocFile(i), paths[i], read, why) && sideFileHolds(doc, DocFile(i), read);
    };
    for (int i = 0; i < 3; ++i)
        for (int j = i + 1; j < 3; ++j)
            if (!paths[i].empty() && !paths[j].empty() && heldBy[i] < 0 && sameFileAs(paths[i], paths[j]) &&
                holdsPart(j) && !holdsPart(i))
                heldBy[i] = j;
    for (int i = 0; i < 3; ++i) {
        if (side.path[i].empty()) continue;
        const std::string& path = paths[i];
        const std::string named = std::string("The ") + kSideKinds[i] + " file this project was saved with, " +
                                  shortText(side.path[i]) + ", ";
        const std::string keeps = ": the project keeps its part, and Save All writes no file for it.";
        auto note = [&](const std::string& text) { notes += (notes.empty() ? "" : "\n") + text; };
        const int holder = heldBy[i] >= 0 ? heldBy[i] : partHolding(doc, path, DocFile(i));
        if (holder >= 0) {
            note(named + "is " + (holder == FileProject ? std::string("the project file itself") : std::string("the ") + kSideKinds[holder] + " file too") +
                 ", and one file can't hold two parts" + keeps);
            continue;
        }
        const FileLook look = lookAt(path);
        if (look.kind != FileLook::Regular) {
            const std::string what = look.kind == FileLook::Missing ? "not there"
                                     : look.kind == FileLook::Other  ? look.what
                                     : look.kind == FileLook::Unread ? "a file that can't be read (" + look.what + ")"
                                                                     : whatStandsAt(fs::u8path(look.target));
            note(named + "is " + (look.link.empty() ? what : "a link to " + shortText(look.link) + ", which is " + what) + keeps);
            continue;
        }
        // A save writes the file at the link's end: it is to be a file of the kind too.
        if (!look.link.empty() && !sideExtensionFits(i, lowerExt(look.link))) {
            note(named + "is a link to " + shortText(look.link) + ", which is not a " + kSideKinds[i] + " file" + keeps);
            continue;
        }
        SideFileRead read;
        std::string why;
        if (!sideExtensionFits(i, lowerExt(path)) || !readSideFile(DocFile(i), path, read, why) ||
            !why.empty()) {
            note(named + "is not a " + kSideKinds[i] + " file the editor opens" + (why.empty() ? "" : " (" + why + ")") +
                 keeps);
            continue;
        }
        // Where the project saw the path lead; a link that appeared or changed since is bound with
        // that, so the gate asks before the first write through it.
        fs::path knew = fs::u8path(side.link[i]);
        if (!knew.empty() && knew.is_relative()) knew = folder / knew;
        const std::string knewLink = knew.empty() ? std::string() : knew.lexically_normal().u8string();
        const bool linkAsSeen = fs::path(knewLink).lexically_normal() == fs::path(read.stamp.link).lexically_normal();
        if (!linkAsSeen) {
            // Where it led at the last save, which the binding's link is not when it had changed
            // outside and no save wrote through it since (older projects: the binding's).
            fs::path atSave = side.linksAtSaveKnown ? fs::u8path(side.linkAtSave[i]) : knew;
            if (!atSave.empty() && atSave.is_relative()) atSave = folder / atSave;
            const std::string savedLink = atSave.empty() ? std::string() : atSave.lexically_normal().u8string();
            const bool asAtSave = fs::path(savedLink) == fs::path(read.stamp.link).lexically_normal();
            const std::string where = read.stamp.link.empty() ? "no longer a link" : "a link to " + shortText(read.stamp.link);
            note(named + "is " + where +
                 (!side.linksKnown ? ", and the project keeps no record of where it led"
                  : asAtSave       ? ", as when the project was saved, but " +
                                   (knewLink.empty() ? std::string("it was no link")
                                                     : "it led to " + shortText(knewLink)) +
                                   " when it was last opened or saved here"
                  : savedLink.empty() ? ", which it was not when the project was saved"
                                      : " (it led to " + shortText(savedLink) + " when the project was saved)") +
                 ": Save All asks before writing it.");
            read.stamp.link = knewLink;
        }
        const FileStamp& saw = side.stamp[i];
        // A nametable file whose screen was deleted holds none of the project's screens, nor a palette
        // file whose set was deleted any of its sets: it stays bound to none, as before closing, with
        // nothing to offer and nothing to write.
        if ((i == FileNametable && !namFileScreen(doc.state)) || (i == FilePalette && !palFileSet(doc.state))) {
            FileStamp was = saw.known ? saw : read.stamp;
            was.link = read.stamp.link;
            takeFolder(was, read.stamp);
            doc.fileMatches(DocFile(i), path, true, was);
            continue;
        }
        if (sideFileHolds(doc, DocFile(i), read)) {
            doc.fileMatches(DocFile(i), path, true, read.stamp);
            continue;
        }
        // Until the user chooses, a write over it asks first: the stamp is what the project saw the
        // file hold, which no longer matches, or the file as found when the project kept no record
        // of it (or found it so before).
        const bool noRecord = !saw.known || (saw.asFound && saw.sameContent(read.stamp));
        // A file in the project's folder that was behind the project when it was saved, and still
        // holds what the project saw it hold, is unsaved again, as it was before closing: the
        // project's copy is the newer work, and nothing about the file calls for an offer. A project
        // without that record, or one naming a file elsewhere, marks nothing unsaved: one save of an
        // unedited project writes no file it names, and the file is offered instead.
        if (side.behind[i] && !noRecord && saw.sameContent(read.stamp) && insideFolder(path, projectPath)) {
            doc.fileMatches(DocFile(i), path, false, read.stamp);
            continue;
        }
        FileStamp was = saw;
        if (noRecord || saw.sameContent(read.stamp)) {
            was = read.stamp;
            was.asFound = noRecord;
            if (noRecord) was.foundDiffers = sideFileDifference(doc, DocFile(i), read);
        }
        was.link = read.stamp.link;
        takeFolder(was, read.stamp);
        // The file holds other content than what is on show: its part is unsaved from the start,
        // whatever the user answers later (taking the file's content makes it saved).
        doc.fileMatches(DocFile(i), path, false, was);
        doc.sideDiffersOnOpen[i] = noRecord ? 3 : saw.sameContent(read.stamp) ? 2 : 1;
    }
}

}  // namespace

bool outsideProjectFolder(const Document& doc, const std::string& path) {
    // Where the write lands: through the file's links and the folders' own, to the real folders.
    std::string target, why;
    if (!linkTarget(path, target, why)) target = path;
    return folderOutsideProject(doc, std::filesystem::u8path(target).parent_path().u8string());
}

bool folderOutsideProject(const Document& doc, const std::string& folder) {
    namespace fs = std::filesystem;
    if (doc.projectPath.empty()) return false;
    std::error_code ec, ec2;
    const fs::path own = fs::weakly_canonical(fs::u8path(doc.projectPath).parent_path(), ec);
    const fs::path lands = fs::weakly_canonical(fs::u8path(folder), ec2);
    if (ec || ec2 || own.empty() || lands.empty()) return !insideFolder((fs::u8path(folder) / "x").u8string(), doc.projectPath);
    const fs::path rel = lands.lexically_relative(own);
    return rel.empty() || *rel.begin() == "..";
}

std::string writeLandsIn(const std::string& path) {
    namespace fs = std::filesystem;
    std::string target, why;
    if (!linkTarget(path, target, why)) target = path;
    return fs::u8path(target).lexically_normal().parent_path().u8string();
}

void keepProjectCopy(Document& doc, DocFile file) {
    const int i = int(file) & 3;
    if (i == FileProject || doc.path(file).empty()) return;
    doc.sideDiffersOnOpen[i] = 0;
    // The content is seen; where a link led is not, so a save through a link that changed still asks.
    const std::string link = doc.bound.stamp[i].link;
    doc.bound.stamp[i] = stampFile(doc.path(file));
    doc.bound.stamp[i].link = link;
    doc.savedState[i] = 0;
    doc.dirty(file) = 1;
}

void putOffSideOffer(Document& doc, DocFile file) {
    const int i = int(file) & 3;
    if (i == FileProject) return;
    // The part stays unsaved, as the open bound it (the file differs from what is on show), so Save
    // All has it to write: over a file changed outside only after asking.
    doc.sideDiffersOnOpen[i] = 0;
}

bool saveProject(Document& doc, const std::string& path, std::string& message, bool* leftOut, WriteGuard* guard) {
    ProjectNotes notes;
    // The file holds the true colours, whatever a palette preview shows this frame.
    std::optional<DocState> truth;
    if (doc.previewBackup) truth = realState(doc);
    const SideFilePaths side = sidePathsFor(doc, path);
    if (!mayBind(doc, FileProject, path, "write", message)) return false;
    std::vector<unsigned char> bytes = encodeProject(truth ? *truth : doc.state, &notes, &doc.sideFiles, &side);
    FileStamp written;
    if (!writeFile(path, bytes, message, guard, &written)) return false;
    doc.fileMatches(FileProject, path, true, written);
    if (leftOut) *leftOut = notes.leftOut;
    if (!notes.empty()) {
        message.clear();
        for (const std::string& n : notes) message += (message.empty() ? "" : "\n") + n;
    }
    return true;
}

static std::string fileNameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string projectEndsEarlyMessage(const std::string& path) {
    return fileNameOf(path) + " ends early: it may be incomplete. Save under a new name to keep the original.";
}

std::string projectBytesAfterEndMessage(const std::string& path, size_t count) {
    return fileNameOf(path) + " has " + std::to_string(count) + (count == 1 ? " byte" : " bytes") +
           " after its end, which were not read. Save under a new name to keep the original.";
}

bool loadProject(Document& doc, const std::string& path, std::string& message) {
    std::vector<unsigned char> bytes;
    if (!readFile(path, bytes, kReadFileLimit, &message)) return false;
    DocState fresh;
    bool endsEarly = false;
    size_t bytesAfterEnd = 0;
    SideFileLayout sideFiles;
    SideFilePaths sidePaths;
    if (!decodeProject(bytes, fresh, message, &endsEarly, &bytesAfterEnd, &sideFiles, &sidePaths)) return false;
    // A new document with a history of its own, then the project's content with the project file
    // and the side files' forms; the side files are bound below, each as it is found.
    doc.reset();
    DocFiles files = doc.files();
    files.sideFiles = sideFiles;
    files.projectPath = path;  // side paths are bound relative to it
    doc.replace(std::move(fresh), files);
    // The nametable file holds the screen it was saved from, where that is a screen of this project.
    bindNamFileToLiveScreen(doc.state);
    if (sidePaths.namScreenKnown) {
        doc.state.namItem = sidePaths.namItem;
        doc.state.namScreen = sidePaths.namScreen;
        if (!namFileScreen(doc.state)) doc.state.namItem = -1;
    }
    // The palette file holds the set it was saved from; a project from before the record was kept
    // saved the set on show into it. A palette with no file is bound to the first set, as a new
    // document's is, whichever set was on show at the save: the sprite colours a 16-byte file opened
    // later leaves out count as held by the project only for that set, as before closing.
    bindPalFileToLiveSet(doc.state);
    if (sidePaths.palSetKnown) {
        doc.state.palSet = sidePaths.palSet;
        if (!palFileSet(doc.state)) doc.state.palSet = -1;
    } else if (sidePaths.path[FilePalette].empty()) {
        doc.state.palSet = 0;
    }
    std::string notes;
    bindSideFiles(doc, sidePaths, path, notes);
    // Last: what the project file holds of the bindings is what was just bound.
    doc.fileMatches(FileProject, path, true, stampOf(path, bytes));
    if (endsEarly) message = projectEndsEarlyMessage(path);
    if (bytesAfterEnd) message = projectBytesAfterEndMessage(path, bytesAfterEnd);
    if (!notes.empty()) message += (message.empty() ? "" : "\n") + notes;
    return true;
}

}  // namespace nes
