// Project chunks of the screens and what plays over them, the group written just before the
// screens list: palette effects (PCYC), bosses (BOSS, BOSA), MMC5 attributes (MMC5), nametable
// layers (NTLY, NTL2, NTL3), sounds (SNDS), palette-set links (SPAL), scroll splits (SPLT), music
// files (MUS1), game roles (SROL) and per-entry layer definitions (NLDF); and readV18Chunk, which
// dispatches them.
//
// Every chunk here except MUS1 starts with a format byte; a reader ignores an empty payload or a
// format it does not know. Readers never fail a load. "Whole" readers decode into new values and
// keep them only when the payload did not run short; "as read" readers keep what they stored
// before a cut.
//
// Sections:
//   1. Shared helpers and the nametable order
//   2. Palette effects, MMC5, links, splits, music, roles
//   3. Nametable layers and sounds
//   4. Bosses
//   5. writeV18Chunks and readV18Chunk
#include <algorithm>
#include <cmath>
#include <cstring>

#include "nes/project.h"

namespace nes {

namespace {

// ===== 1. Shared helpers and the nametable order =====

using Bytes = std::vector<unsigned char>;
using proj::capCount;
using proj::clampInt;
using proj::Quota;

// Counts in these chunks are two-byte fields, so a list can store at most 65535 items. Writers cap
// the count with this limit and loop to the same capped number, which keeps the stored count equal
// to the records that follow it.
constexpr unsigned kMax16 = 0xFFFF;

// A value outside the signed range wraps instead of stopping at the edge: 40000 is stored as
// 0x9C40 and a signed read gives -25536. -1 becomes 0xFFFF and reads back as -1.
void putS16(Bytes& p, long long v) { putU16(p, static_cast<unsigned>(v) & 0xFFFF); }  // low bits
// For values that may leave the range, where the nearest edge is better than a wrapped number:
// 40000 is stored as 32767.
void putS16c(Bytes& p, long long v) { putS16(p, clampInt(v, -32768, 32767)); }       // clamped
// The lower bound lo is chosen by the caller. Durations and periods pass 1, so -5 or 0 is stored
// as 1, which agrees with the readers, who turn a stored 0 into 1.
void putU16c(Bytes& p, long long v, long long lo) { putU16(p, unsigned(clampInt(v, lo, 65535))); }
void putU8(Bytes& p, unsigned v) { p.push_back(static_cast<unsigned char>(v & 0xFF)); }
unsigned bit(bool b, int n) { return b ? (1u << n) : 0u; }

// Float to int truncated toward zero, NaN as 0, then clamped.
long long truncF(float v) {
    // NaN is the one value that is not equal to itself.
    if (!(v == v)) return 0;
    // Converting a float that does not fit in long long is undefined in C++, so both ends are cut
    // before the cast. 9e18 lies just inside the 64-bit limit of about 9.22e18.
    if (v >= 9.0e18f) return (long long)9e18;
    if (v <= -9.0e18f) return (long long)-9e18;
    return static_cast<long long>(v);
}

// The per-nametable order of the whole file: the live nametable, the map screens, then each
// screens-list entry's own nametable followed by its map screens.
std::vector<const Nametable*> nametableOrder(const DocState& s) {
    // The list holds pointers into s, so it is good only while the document's nametables stay
    // where they are. Position in this list is the only identity a nametable has in these chunks:
    // no record names its nametable.
    std::vector<const Nametable*> list;
    forEachNametable(s, [&](const Nametable& nt, int) { list.push_back(&nt); });
    return list;
}

// Consumes the format byte, so after a true result the next read is the chunk's first real field.
// The size is tested first, so nothing is read from an empty payload.
bool formatOk(ChunkReader& r, unsigned want) {
    if (r.size == 0) return false;
    return r.u8() == want;
}

// Item k of list at position i, or null when the parked lists have no counterpart.
template <class T>
T* at(std::vector<T>& v, unsigned i) {
    return i < v.size() ? &v[i] : nullptr;
}

// Nametable-layer contents are stored per nametable in the file's nametable order; every chunk
// that carries them walks the same two counted levels, nametables and then their contents.
template <class Fn>
void putLayerContents(Bytes& p, const std::vector<const Nametable*>& nts, ProjectNotes* notes, Fn&& each) {
    unsigned nn = capCount(nts.size(), kMax16, "nametables", notes);
    putU16(p, nn);
    // One quota spans all nametables of the chunk and starts afresh in each call. NTLY, NTL2 and
    // NTL3 therefore cut the contents at the same place, and their records still match by
    // position.
    Quota contents(proj::kMaxLayerContents, "nametable layer contents");
    for (unsigned i = 0; i < nn; i++) {
        const std::vector<NtLayerContent>& cs = nts[i]->layerContents;
        // The per-nametable limit is applied before the shared quota is charged, so an overlong
        // list uses up no more of the quota than it can store.
        unsigned ncs = contents.take(capCount(cs.size(), proj::kMaxNtLayers, "nametable layers", notes), notes);
        putU16(p, ncs);
        // The callback writes the body of one content. It must write the same layout each time,
        // since no length is stored by which a reader could skip a content.
        for (unsigned j = 0; j < ncs; j++) each(cs[j]);
    }
}

// The reading side for the chunks that add fields to contents the first layer chunk created:
// each content is matched by position, null when the file holds more than the document.
template <class Fn>
void readLayerContents(ChunkReader& r, V18Extra& ex, Fn&& each) {
    unsigned nn = r.u16();
    for (unsigned i = 0; i < nn && !r.bad; i++) {
        // The list is null when the file has more nametables than ex.ntContents. The loops still
        // run, because the bytes of those contents have to be consumed to reach what follows.
        std::vector<NtLayerContent>* list = at(ex.ntContents, i);
        unsigned ncs = r.u16();
        // The callback has to read every field even when it is given null. Returning early would
        // leave the reader in the middle of a content, and the following ones would be decoded
        // from the wrong bytes.
        for (unsigned j = 0; j < ncs && !r.bad; j++) each(list ? at(*list, j) : nullptr);
    }
}

// ===== 2. Palette effects, MMC5, links, splits, music, roles =====

// A palette-set link: -1 (any negative) as 0xFFFF. Links go up to 0x7FFF, the largest value the
// reader does not take for "none".
unsigned palSetField(int v) { return v < 0 ? 0xFFFFu : unsigned(std::min(v, 0x7FFF)); }
// The upper half of the 16-bit range means no link, so 0xFFFF gives -1 and 0x7FFF gives 32767.
// Without the writer's limit a link of 40000 would come back as -1.
int palSetValue(unsigned v) { return v >= 0x8000 ? -1 : int(v); }

// Colour cycles and palette swaps share one chunk, so it is written when either list has items,
// and the other is then stored as a zero count. The field order here must stay in step with
// readPcyc.
void writePcyc(const DocState& s, Bytes& out, ProjectNotes* notes) {
    if (s.colorCycles.empty() && s.palSwapAnims.empty()) return;
    Bytes p;
    p.push_back(1);
    unsigned nc = capCount(s.colorCycles.size(), kMax16, "colour cycles", notes);
    putU16(p, nc);
    for (unsigned i = 0; i < nc; i++) {
        const ColorCycle& c = s.colorCycles[i];
        putStr(p, c.name);
        putU8(p, c.palette);
        putU8(p, c.mask);
        // Bit 0 is reverse and bit 1 is enabled, so a cycle that is enabled and runs forward is
        // stored as 2.
        putU8(p, bit(c.reverse, 0) | bit(c.enabled, 1));
        putU16c(p, c.frames, 1);
        putU8(p, c.listSlot);
        unsigned ncol = capCount(c.colors.size(), kMax16, "colours of a colour cycle", notes);
        putU16(p, ncol);
        for (unsigned k = 0; k < ncol; k++) putU8(p, c.colors[k]);
    }
    unsigned ns = capCount(s.palSwapAnims.size(), kMax16, "palette swaps", notes);
    putU16(p, ns);
    for (unsigned i = 0; i < ns; i++) {
        const PalSwapAnim& a = s.palSwapAnims[i];
        putStr(p, a.name);
        putU8(p, bit(a.enabled, 0) | bit(a.loop, 1));
        unsigned nst = capCount(a.steps.size(), kMax16, "steps of a palette swap", notes);
        putU16(p, nst);
        for (unsigned k = 0; k < nst; k++) {
            putU16(p, palSetField(a.steps[k].paletteSet));  // a deleted set's step keeps "none"
            putU16c(p, a.steps[k].duration, 1);
        }
    }
    putChunk(out, "PCYC", p);
}

// Both lists are replaced together or not at all: a cut in the palette swaps also discards the
// cycles that were already decoded.
void readPcyc(ChunkReader r, DocState& s) {
    if (!formatOk(r, 1)) return;
    std::vector<ColorCycle> cycles;
    unsigned nc = r.u16();
    // 10 is the smallest size of a cycle: 8 bytes of fixed fields and 2 for the name. The test
    // only decides whether memory is set aside, so that a wrong count does not reserve space for
    // records that cannot be there. The loop itself stops on r.bad.
    if (r.room(nc, 10)) cycles.reserve(nc);
    for (unsigned i = 0; i < nc && !r.bad; i++) {
        ColorCycle c;
        c.name = r.str();
        // Out-of-range numbers are limited to the last valid one, so a stored 12 becomes 7. The
        // mask below drops its extra bits instead: 0x1F becomes 0x0F.
        c.palette = static_cast<uint8_t>(std::min(r.u8(), 7u));
        c.mask = static_cast<uint8_t>(r.u8() & 0x0F);
        unsigned f = r.u8();
        c.reverse = f & 1;
        c.enabled = (f >> 1) & 1;
        unsigned frames = r.u16();
        c.frames = frames == 0 ? 1 : int(frames);
        c.listSlot = static_cast<uint8_t>(std::min(r.u8(), 3u));
        unsigned ncol = r.u16();
        if (r.room(ncol, 1)) c.colors.reserve(ncol);
        // NES colour numbers have six bits, so the upper two are dropped: 0x4F becomes 0x0F.
        for (unsigned k = 0; k < ncol && !r.bad; k++) c.colors.push_back(static_cast<uint8_t>(r.u8() & 0x3F));
        cycles.push_back(std::move(c));
    }
    std::vector<PalSwapAnim> swaps;
    unsigned ns = r.u16();
    if (r.room(ns, 5)) swaps.reserve(ns);
    for (unsigned i = 0; i < ns && !r.bad; i++) {
        PalSwapAnim a;
        a.name = r.str();
        unsigned f = r.u8();
        a.enabled = f & 1;
        a.loop = (f >> 1) & 1;
        unsigned nst = r.u16();
        if (r.room(nst, 4)) a.steps.reserve(nst);
        for (unsigned k = 0; k < nst && !r.bad; k++) {
            PalSwapStep st;
            st.paletteSet = palSetValue(r.u16());
            unsigned d = r.u16();
            st.duration = d == 0 ? 1 : int(d);
            a.steps.push_back(st);
        }
        swaps.push_back(std::move(a));
    }
    // The loops may have pushed a half-read cycle or swap when the payload ran out. This test is
    // what keeps such records out of the document.
    if (r.bad) return;
    s.colorCycles = std::move(cycles);
    s.palSwapAnims = std::move(swaps);
}

// Writes nothing while the mode is off. Otherwise each nametable gets a fixed record of two
// planes, first exBank and then exPalette, in the file's nametable order.
void writeMmc5(const DocState& s, Bytes& out, ProjectNotes* notes) {
    if (!s.mmc5) return;
    std::vector<const Nametable*> nts = nametableOrder(s);
    Bytes p;
    unsigned n = capCount(nts.size(), kMax16, "nametables", notes);
    // 4 bytes cover the format, the mode and the count. 1920 is the size of a record, two planes
    // of 960 bytes, so two nametables take 3844 bytes.
    p.reserve(4 + size_t(n) * 1920);
    p.push_back(1);
    // The mode byte, right after the format byte of the same value. readMmc5 turns the mode on for
    // any value other than 0.
    p.push_back(1);
    putU16(p, n);
    for (unsigned i = 0; i < n; i++) {
        p.insert(p.end(), nts[i]->exBank, nts[i]->exBank + Nametable::kTiles);
        p.insert(p.end(), nts[i]->exPalette, nts[i]->exPalette + Nametable::kTiles);
    }
    putChunk(out, "MMC5", p);
}

// This reader keeps what it gets: the mode is set at once, and the complete records before a cut
// stay. The records are parked as raw bytes in ex.mmc5Records, in file order, and no nametable is
// changed here.
void readMmc5(ChunkReader r, DocState& s, V18Extra& ex) {
    if (!formatOk(r, 1)) return;
    unsigned mode = r.u8();
    s.mmc5 = (!r.bad && mode) ? 1 : 0;
    unsigned n = r.u16();
    // Records from an earlier chunk of this kind are dropped, so position 0 is the first nametable
    // of this payload.
    ex.mmc5Records.clear();
    ex.mmc5Records.reserve(r.fit(n, 1920));
    // The loop is bounded by the bytes that are left, so only full records are taken. With a count
    // of 3 and 5000 bytes left it takes two records, 3840 bytes, and ignores the remaining 1160.
    for (unsigned i = 0; i < n && r.left() >= 1920; i++) {
        ex.mmc5Records.emplace_back(r.data + r.pos, r.data + r.pos + 1920);
        // The record was copied straight from the buffer, not through the read calls, so the
        // position has to be moved by hand.
        r.pos += 1920;
    }
}

// A single link on any entry or nametable is enough to write both lists in full. Items without a
// link are stored as 0xFFFF, because the lists are matched by position and cannot leave gaps.
void writeSpal(const DocState& s, Bytes& out, ProjectNotes* notes) {
    std::vector<const Nametable*> nts = nametableOrder(s);
    bool any = false;
    for (const ScreenItem& it : s.screenItems) any = any || it.paletteSetIndex >= 0;
    for (const Nametable* nt : nts) any = any || nt->paletteSetIndex >= 0;
    if (!any) return;
    Bytes p;
    p.push_back(1);
    unsigned ne = capCount(s.screenItems.size(), kMax16, "screens-list entries", notes);
    putU16(p, ne);
    for (unsigned i = 0; i < ne; i++) putU16(p, palSetField(s.screenItems[i].paletteSetIndex));
    unsigned nn = capCount(nts.size(), kMax16, "nametables", notes);
    putU16(p, nn);
    for (unsigned i = 0; i < nn; i++) putU16(p, palSetField(nts[i]->paletteSetIndex));
    putChunk(out, "SPAL", p);
}

// The links are parked in ex by position and no entry or nametable is touched here. Both lists are
// kept or neither.
void readSpal(ChunkReader r, V18Extra& ex) {
    if (!formatOk(r, 1)) return;
    std::vector<int> items, nts;
    unsigned ne = r.u16();
    if (r.room(ne, 2)) items.reserve(ne);
    for (unsigned i = 0; i < ne && !r.bad; i++) items.push_back(palSetValue(r.u16()));
    unsigned nn = r.u16();
    if (r.room(nn, 2)) nts.reserve(nn);
    for (unsigned i = 0; i < nn && !r.bad; i++) nts.push_back(palSetValue(r.u16()));
    if (r.bad) return;
    ex.itemPalSet = std::move(items);
    ex.ntPalSet = std::move(nts);
}

void writeSplt(const DocState& s, Bytes& out, ProjectNotes* notes) {
    // The chunk is left out only in the default state, no splits and a top speed of exactly 1. A
    // changed top speed alone is enough to write it, with a split count of 0.
    if (s.scrollSplits.empty() && s.topBandSpeed == 1.0f) return;
    Bytes p;
    p.push_back(1);
    // Speeds are stored as 8.8 fixed point. The reader divides by 256, so a stored 384 means 1.5
    // and the finest step is 1/256.
    putU16(p, proj::fixed88(s.topBandSpeed));
    unsigned n = capCount(s.scrollSplits.size(), kMax16, "scroll splits", notes);
    putU16(p, n);
    for (unsigned i = 0; i < n; i++) {
        const DocState::ScrollSplit& b = s.scrollSplits[i];
        putU8(p, unsigned(clampInt(b.scanline, 0, 239)));
        putU8(p, unsigned(clampInt(b.mode, 0, 3)));
        // Fractions of a scroll position are not stored: 12.9 becomes 12 and -12.9 becomes -12.
        // truncF comes first so that NaN and huge values are plain integers before the clamp to 16
        // bits.
        putS16c(p, truncF(b.scrollX));
        putS16c(p, truncF(b.scrollY));
        putU16(p, proj::fixed88(b.speed));
    }
    putChunk(out, "SPLT", p);
}

// The top speed is held in a local until the bands are complete, so a cut chunk changes neither
// the speed nor the splits.
void readSplt(ChunkReader r, DocState& s) {
    if (!formatOk(r, 1)) return;
    float top = float(r.u16()) / 256.0f;
    std::vector<DocState::ScrollSplit> bands;
    unsigned n = r.u16();
    // A split takes 8 bytes: one each for scanline and mode, and two each for the two scroll
    // values and the speed.
    if (r.room(n, 8)) bands.reserve(n);
    for (unsigned i = 0; i < n && !r.bad; i++) {
        DocState::ScrollSplit b;
        b.scanline = int(r.u8());
        b.mode = int(std::min(r.u8(), 3u));
        b.scrollX = float(r.s16());
        b.scrollY = float(r.s16());
        b.speed = float(r.u16()) / 256.0f;
        bands.push_back(b);
    }
    if (r.bad) return;
    s.topBandSpeed = top;
    s.scrollSplits = std::move(bands);
}

// Both names are written even when one is empty, since the reader tells them apart only by their
// order.
void writeMus1(const DocState& s, Bytes& out) {
    if (s.musicFile.empty() && s.sfxFile.empty()) return;
    Bytes p;
    putStr(p, s.musicFile);
    putStr(p, s.sfxFile);
    putChunk(out, "MUS1", p);
}

void readMus1(ChunkReader r, DocState& s) {
    std::string music = r.str();
    std::string sfx = r.str();
    // A cut in the second name also discards the first, so the two files stay a pair from the same
    // save.
    if (r.bad) return;
    s.musicFile = std::move(music);
    s.sfxFile = std::move(sfx);
}

// Roles are written for all entries as soon as one entry has a role other than 0, because the
// reader matches them by position.
void writeSrol(const DocState& s, Bytes& out, ProjectNotes* notes) {
    bool any = false;
    for (const ScreenItem& it : s.screenItems) any = any || it.role != 0;
    if (!any) return;
    Bytes p;
    p.push_back(1);
    unsigned n = capCount(s.screenItems.size(), kMax16, "screens-list entries", notes);
    putU16(p, n);
    // Only the byte range is enforced here. The narrower limit is on the reading side, where a
    // stored 9 becomes 4.
    for (unsigned i = 0; i < n; i++) putU8(p, unsigned(clampInt(s.screenItems[i].role, 0, 255)));
    putChunk(out, "SROL", p);
}

void readSrol(ChunkReader r, V18Extra& ex) {
    if (!formatOk(r, 1)) return;
    std::vector<int> roles;
    unsigned n = r.u16();
    if (r.room(n, 1)) roles.reserve(n);
    for (unsigned i = 0; i < n && !r.bad; i++) roles.push_back(int(std::min(r.u8(), 4u)));
    // On a cut payload ex.itemRole keeps its earlier content instead of a shorter list.
    if (r.bad) return;
    ex.itemRole = std::move(roles);
}

// ===== 3. Nametable layers and sounds =====

unsigned opacityByte(float o) {
    // NaN fails each later comparison and would reach the cast to unsigned, so it is sorted out
    // first.
    if (!(o == o)) return 0;
    // Adding 0.5 rounds to the nearest step: 0.5 gives 127.5 + 0.5 = 128, which readDef turns into
    // 128/255, about 0.502. Values outside 0 to 1 are cut before the cast, so 1.5 gives 255.
    double d = double(o) * 255.0 + 0.5;
    if (d <= 0) return 0;
    if (d >= 255) return 255;
    return unsigned(d);
}

// The part of a definition that NTLY and NLDF share. The clash rule is not in it: for NTLY it
// travels in NTL2, while NLDF writes it as an extra byte after each definition. A field added here
// changes the layout of both chunks.
void putDef(Bytes& p, const NtLayerDef& d) {
    putStr(p, d.name);
    putU8(p, d.kind);
    // Bits 0 to 3 are visible, locked, autoBake and consumeOnBake, so a visible layer that bakes
    // by itself is 1 + 4 = 5.
    putU8(p, bit(d.visible, 0) | bit(d.locked, 1) | bit(d.autoBake, 2) | bit(d.consumeOnBake, 3));
    putU8(p, opacityByte(d.opacity));
}

void readDef(ChunkReader& r, NtLayerDef& d) {
    d.name = r.str();
    unsigned kind = r.u8();
    // The result is always 1 or 2: a stored 0 is raised to 1 and anything above 2 is lowered to 2.
    d.kind = static_cast<uint8_t>(kind == 0 ? 1 : std::min(kind, 2u));
    unsigned f = r.u8();
    d.visible = f & 1;
    d.locked = (f >> 1) & 1;
    d.autoBake = (f >> 2) & 1;
    d.consumeOnBake = (f >> 3) & 1;
    d.opacity = float(r.u8()) / 255.0f;
}

bool layerGroupWritten(const DocState& s) {
    // This one answer decides on NTLY, NTL2 and NTL3 together, which matters because the latter
    // two only add fields to what NTLY creates.
    if (!s.ntLayerDefs.empty() || !s.ntObjTypes.empty()) return true;
    // The current entry is passed over because its definitions are the live ones in s.ntLayerDefs,
    // tested above. Its own stored list may differ from them and must not cause the group to be
    // written.
    for (size_t i = 0; i < s.screenItems.size(); i++)
        if (int(i) != s.curScreenItem && !s.screenItems[i].ntLayerDefs.empty()) return true;
    return false;
}

// Writes the live definitions, the object types and then the contents of all nametables. When only
// another entry has layers, the definition count is 0 but the contents still follow. writeNtl2
// relies on the same definition cap.
void writeNtly(const DocState& s, const std::vector<const Nametable*>& nts, Bytes& out, ProjectNotes* notes) {
    Bytes p;
    p.push_back(1);
    unsigned nd = capCount(s.ntLayerDefs.size(), proj::kMaxNtLayers, "nametable layers", notes);
    putU16(p, nd);
    for (unsigned i = 0; i < nd; i++) putDef(p, s.ntLayerDefs[i]);
    unsigned nt = capCount(s.ntObjTypes.size(), kMax16, "object types", notes);
    putU16(p, nt);
    // The limit applies to the properties of all types taken together. A type that meets the
    // exhausted quota keeps its record and is stored with fewer properties, so the type numbers
    // used by objects do not shift.
    Quota props(proj::kMaxObjTypeProps, "object-type properties");
    for (unsigned i = 0; i < nt; i++) {
        const NtObjType& t = s.ntObjTypes[i];
        putStr(p, t.name);
        putS16(p, t.sprite);
        putS16(p, t.gameObject);
        putU8(p, t.decoration);
        putU32(p, t.color);
        unsigned np = props.take(t.propNames.size(), notes);
        putU16(p, np);
        for (unsigned k = 0; k < np; k++) {
            putStr(p, t.propNames[k]);
            // The two vectors may differ in length. A name without a default is stored with 0,
            // which keeps the pairs complete for the reader.
            putS16(p, k < t.propDefaults.size() ? t.propDefaults[k] : 0);
        }
    }
    // A content is six counted lists in a fixed order: stamps, paths, objects, baked cells, baked
    // attribute areas and baked tiles. readContent takes them in the same order, and an empty list
    // still costs its two-byte count.
    putLayerContents(p, nts, notes, [&](const NtLayerContent& c) {
        unsigned n = capCount(c.stamps.size(), kMax16, "stamps of a layer", notes);
        putU16(p, n);
        for (unsigned k = 0; k < n; k++) {
            const NtStamp& st = c.stamps[k];
            putU8(p, st.kind);
            putS16c(p, st.x);
            putS16c(p, st.y);
            putS16c(p, st.index);
            putS16c(p, st.frame);
            putS16c(p, st.metatile);
            putU16(p, unsigned(st.tile) & 0xFFFF);
            putU8(p, unsigned(st.width));
            putU8(p, unsigned(st.height));
            putU8(p, st.palette);
            putU8(p, bit(st.flipH, 0) | bit(st.flipV, 1));
        }
        n = capCount(c.paths.size(), kMax16, "paths of a layer", notes);
        putU16(p, n);
        for (unsigned k = 0; k < n; k++) {
            const NtPath& pa = c.paths[k];
            unsigned np = capCount(pa.points.size(), kMax16, "points of a path", notes);
            putU16(p, np);
            for (unsigned q = 0; q < np; q++) {
                putS16c(p, pa.points[q][0]);
                putS16c(p, pa.points[q][1]);
            }
            putU8(p, bit(pa.curve, 0) | bit(pa.randomFlips, 1));
            putU8(p, pa.brush);
            putS16c(p, pa.terrain);
            putS16c(p, pa.brushMetatile);
            putS16c(p, pa.brushIndex);  // the brush sprite
            putS16c(p, pa.brushFrame);
            putU16(p, unsigned(pa.brushTile) & 0xFFFF);
            putU8(p, unsigned(pa.brushWidth));
            putU8(p, unsigned(pa.brushHeight));
            putU8(p, pa.palette);
            putS16c(p, pa.spacing);
            // A width outside 1 to 255 is limited rather than cut to its low byte, so 300 is
            // stored as 255 and not as 44.
            putU8(p, unsigned(clampInt(pa.widthCells, 1, 255)));
            putU32(p, pa.seed);
        }
        n = capCount(c.objects.size(), kMax16, "objects of a layer", notes);
        putU16(p, n);
        for (unsigned k = 0; k < n; k++) {
            const NtObject& o = c.objects[k];
            putS16c(p, o.type);
            putS16c(p, o.x);
            putS16c(p, o.y);
            putU8(p, o.flipped);
            unsigned nv = capCount(o.props.size(), kMax16, "property values of an object", notes);
            putU16(p, nv);
            for (unsigned q = 0; q < nv; q++) putS16c(p, o.props[q]);
        }
        n = capCount(c.bakeCells.size(), kMax16, "baked cells of a layer", notes);
        putU16(p, n);
        for (unsigned k = 0; k < n; k++) {
            const NtBakeCell& b = c.bakeCells[k];
            putS16(p, b.cell);
            // readContent picks these six bytes up by index, old before new for tile, bank and
            // palette, so the order here is part of the format.
            p.insert(p.end(), {b.oldTile, b.newTile, b.oldBank, b.newBank, b.oldPalette, b.newPalette});
        }
        n = capCount(c.bakeAttrs.size(), kMax16, "baked attribute areas of a layer", notes);
        putU16(p, n);
        for (unsigned k = 0; k < n; k++) {
            putS16(p, c.bakeAttrs[k].area);
            putU8(p, c.bakeAttrs[k].oldPalette);
            putU8(p, c.bakeAttrs[k].newPalette);
        }
        n = capCount(c.bakeTiles.size(), kMax16, "baked tiles of a layer", notes);
        putU16(p, n);
        for (unsigned k = 0; k < n; k++) putU16(p, unsigned(c.bakeTiles[k]) & 0xFFFF);
    });
    putChunk(out, "NTLY", p);
}

// One layer content of NTLY: its stamps, paths and objects and the records of its last bake.
void readContent(ChunkReader& r, NtLayerContent& c) {
    unsigned n = r.u16();
    // 17 is the full size of a stamp. The same kind of minimum is used below: 24 bytes for a path
    // without points and 9 for an object without property values.
    if (r.room(n, 17)) c.stamps.reserve(n);
    for (unsigned k = 0; k < n && !r.bad; k++) {
        NtStamp st;
        st.kind = static_cast<uint8_t>(std::min(r.u8(), 2u));
        st.x = r.s16();
        st.y = r.s16();
        st.index = r.s16();
        st.frame = r.s16();
        st.metatile = r.s16();
        st.tile = int(r.u16());
        unsigned w = r.u8(), h = r.u8();
        st.width = w == 0 ? 1 : int(w);
        st.height = h == 0 ? 1 : int(h);
        unsigned pal = r.u8();
        // The palette depends on the kind just read: kind 1 gets 4 whatever the byte says, the
        // others keep the low two bits. A stored 4 on another kind becomes 0 here, and NTL2, which
        // carries the palette again with a range up to 4, puts it right.
        st.palette = static_cast<uint8_t>(st.kind == 1 ? 4 : (pal & 3));
        unsigned fl = r.u8();
        st.flipH = fl & 1;
        st.flipV = (fl >> 1) & 1;
        if (!r.bad) c.stamps.push_back(st);
    }
    n = r.u16();
    if (r.room(n, 24)) c.paths.reserve(n);
    for (unsigned k = 0; k < n && !r.bad; k++) {
        NtPath pa;
        unsigned np = r.u16();
        if (r.room(np, 4)) pa.points.reserve(np);
        for (unsigned q = 0; q < np && !r.bad; q++) {
            int x = r.s16();
            int y = r.s16();
            pa.points.push_back({x, y});
        }
        unsigned fl = r.u8();
        pa.curve = fl & 1;
        pa.randomFlips = (fl >> 1) & 1;
        pa.brush = static_cast<uint8_t>(std::min(r.u8(), 3u));
        pa.terrain = r.s16();
        pa.brushMetatile = r.s16();
        pa.brushIndex = r.s16();  // the brush sprite
        pa.brushFrame = r.s16();
        pa.brushTile = int(r.u16());
        unsigned w = r.u8(), h = r.u8();
        pa.brushWidth = w == 0 ? 1 : int(w);
        pa.brushHeight = h == 0 ? 1 : int(h);
        unsigned pal = r.u8();
        // The same rule as for stamps, tested on the brush: brush 1 gives 4, any other brush 0 to
        // 3. NTL2 may replace it later.
        pa.palette = static_cast<uint8_t>(pa.brush == 1 ? 4 : (pal & 3));
        pa.spacing = r.s16();
        unsigned wc = r.u8();
        pa.widthCells = wc == 0 ? 1 : int(wc);
        pa.seed = r.u32();
        // The fields NTL2 and NTL3 carry start as a file without them needs them.
        pa.closed = 0;
        pa.fillKind = 0;
        pa.fillTerrain = 0;
        pa.fillMetatile = -1;
        pa.fillTile = 0;
        pa.fillWidth = 1;
        pa.fillHeight = 1;
        pa.fillPalette = 4;
        pa.solidSide = 0;
        if (!r.bad) c.paths.push_back(std::move(pa));
    }
    n = r.u16();
    if (r.room(n, 9)) c.objects.reserve(n);
    for (unsigned k = 0; k < n && !r.bad; k++) {
        NtObject o;
        o.type = r.s16();
        o.x = r.s16();
        o.y = r.s16();
        o.flipped = r.u8() ? 1 : 0;
        unsigned nv = r.u16();
        if (r.room(nv, 2)) o.props.reserve(nv);
        for (unsigned q = 0; q < nv && !r.bad; q++) o.props.push_back(r.s16());
        if (!r.bad) c.objects.push_back(std::move(o));
    }
    n = r.u16();
    if (r.room(n, 8)) c.bakeCells.reserve(n);
    for (unsigned k = 0; k < n && !r.bad; k++) {
        unsigned cell = r.u16();
        unsigned char b[6] = {};
        // All six bytes are read before the cell number is judged, so that skipping a record
        // leaves the reader at the start of the next one.
        for (unsigned char& v : b) v = static_cast<unsigned char>(r.u8());
        // A cell outside the nametable's 960 drops only its own record, not the list. A negative
        // cell lands here too: -1 was stored as 0xFFFF, which is 65535.
        if (r.bad || cell >= 960) continue;
        NtBakeCell bc;
        bc.cell = static_cast<int16_t>(cell);
        bc.oldTile = b[0];
        bc.newTile = b[1];
        bc.oldBank = b[2];
        bc.newBank = b[3];
        bc.oldPalette = b[4];
        bc.newPalette = b[5];
        c.bakeCells.push_back(bc);
    }
    n = r.u16();
    if (r.room(n, 4)) c.bakeAttrs.reserve(n);
    for (unsigned k = 0; k < n && !r.bad; k++) {
        unsigned area = r.u16();
        unsigned o = r.u8() & 3, nw = r.u8() & 3;
        // Area numbers run from 0 to 239. As with the cells, a bad number costs one record and the
        // following ones are still read.
        if (r.bad || area >= 240) continue;
        NtBakeAttr ba;
        ba.area = static_cast<int16_t>(area);
        ba.oldPalette = static_cast<uint8_t>(o);
        ba.newPalette = static_cast<uint8_t>(nw);
        c.bakeAttrs.push_back(ba);
    }
    n = r.u16();
    if (r.room(n, 2)) c.bakeTiles.reserve(n);
    for (unsigned k = 0; k < n && !r.bad; k++) c.bakeTiles.push_back(int(r.u16()));
}

// Definitions and object types go into the document, while contents are parked in ex.ntContents by
// nametable position. NTL2 and NTL3 add to those two places, so this chunk has to be read before
// them.
void readNtly(ChunkReader r, DocState& s, V18Extra& ex) {
    if (!formatOk(r, 1)) return;
    // Definitions, properties and contents past the document's limits are read and dropped.
    std::vector<NtLayerDef> defs;
    unsigned nd = r.u16();
    // Two numbers are used from here on: nd says how many definitions to read, keepDefs how many
    // to store. Stopping at the limit would leave the reader before the object types.
    const unsigned keepDefs = std::min(nd, proj::kMaxNtLayers);
    if (r.room(nd, 5)) defs.reserve(keepDefs);
    for (unsigned i = 0; i < nd && !r.bad; i++) {
        NtLayerDef d;
        readDef(r, d);
        // The clash rule is not part of this chunk. It starts at 0 and stays so when no NTL2
        // follows.
        d.clashRule = 0;
        if (i < keepDefs) defs.push_back(std::move(d));
    }
    std::vector<NtObjType> types;
    unsigned nt = r.u16();
    if (r.room(nt, 13)) types.reserve(nt);
    Quota props(proj::kMaxObjTypeProps, "object-type properties");
    for (unsigned i = 0; i < nt && !r.bad; i++) {
        NtObjType t;
        t.name = r.str();
        t.sprite = r.s16();
        t.gameObject = r.s16();
        t.decoration = r.u8() ? 1 : 0;
        t.color = r.u32();
        unsigned np = r.u16();
        // The quota is charged once per type, for the whole property count, and grants what is
        // kept. 4 is the smallest property: 2 bytes for its name and 2 for the value.
        const unsigned keep = r.room(np, 4) ? props.take(np) : 0;
        t.propNames.reserve(keep);
        t.propDefaults.reserve(keep);
        for (unsigned k = 0; k < np && !r.bad; k++) {
            std::string name = r.str();
            int value = r.s16();
            // The name and value have already been consumed at this point, so a property over the
            // quota is dropped without losing the place.
            if (k >= keep) continue;
            t.propNames.push_back(std::move(name));
            t.propDefaults.push_back(value);
        }
        types.push_back(std::move(t));
    }
    std::vector<std::vector<NtLayerContent>> contents;
    unsigned nn = r.u16();
    if (r.room(nn, 2)) contents.reserve(nn);
    Quota kept(proj::kMaxLayerContents, "nametable layer contents");
    for (unsigned i = 0; i < nn && !r.bad; i++) {
        std::vector<NtLayerContent> list;
        unsigned ncs = r.u16();
        // 12 bytes is an empty content, six counts of two bytes. The layer limit is applied before
        // the quota is charged, so contents that would be dropped anyway do not use it up.
        const unsigned keep = r.room(ncs, 12) ? kept.take(std::min(ncs, proj::kMaxNtLayers)) : 0;
        list.reserve(keep);
        for (unsigned j = 0; j < ncs && !r.bad; j++) {
            NtLayerContent dropped;
            // Both branches are references, so a kept content is filled in place at the end of the
            // list and a surplus one goes into the scratch record.
            readContent(r, j < keep ? list.emplace_back() : dropped);
        }
        contents.push_back(std::move(list));
    }
    if (r.bad) {
        // The parked contents are emptied as well, so a following NTL2 or NTL3 finds nothing to
        // match and cannot add its fields to contents of an earlier chunk. The document's
        // definitions and types stay as they were.
        ex.ntContents.clear();
        return;
    }
    s.ntLayerDefs = std::move(defs);
    s.ntObjTypes = std::move(types);
    ex.ntContents = std::move(contents);
}

// Carries the fields that NTLY has no room for, in the same order of definitions, nametables,
// contents, stamps and paths. Nothing here repeats what a record belongs to, so both writers must
// use the same caps.
void writeNtl2(const DocState& s, const std::vector<const Nametable*>& nts, Bytes& out, ProjectNotes* notes) {
    Bytes p;
    p.push_back(1);
    unsigned nd = capCount(s.ntLayerDefs.size(), proj::kMaxNtLayers, "nametable layers", notes);
    // No count precedes the clash rules. The reader takes as many bytes as it has definitions, so
    // this number must be the one NTLY stored, or all that follows would be read out of step.
    for (unsigned i = 0; i < nd; i++) putU8(p, s.ntLayerDefs[i].clashRule);
    putLayerContents(p, nts, notes, [&](const NtLayerContent& c) {
        unsigned n = capCount(c.stamps.size(), kMax16, "stamps of a layer", notes);
        putU16(p, n);
        // The palette is stored again in full, because the reader of NTLY reduces it to 0 to 3 or
        // to the fixed 4.
        for (unsigned k = 0; k < n; k++) putU8(p, c.stamps[k].palette);
        n = capCount(c.paths.size(), kMax16, "paths of a layer", notes);
        putU16(p, n);
        for (unsigned k = 0; k < n; k++) {
            const NtPath& pa = c.paths[k];
            putU8(p, pa.palette);
            putU8(p, pa.closed);
            putU8(p, pa.fillKind);
            putS16(p, pa.fillTerrain);
            putS16(p, pa.fillMetatile);
            putU16(p, unsigned(pa.fillTile) & 0xFFFF);
            putU8(p, unsigned(pa.fillWidth));
            putU8(p, unsigned(pa.fillHeight));
            putU8(p, pa.fillPalette);
        }
        unsigned painted = 0;
        // The entries are counted first since the count stands before them. This loop and the
        // writing loop must use the same test, or the count would not match. Each comparison adds
        // 0 or 1.
        for (size_t q = 0; q < c.paintedPalettes.size() && q < 960; q++) painted += c.paintedPalettes[q] >= 0;
        putU16(p, painted);
        // Only painted cells are stored, each with its index. With 960 cells of which two are
        // painted this takes 2 + 2 * 3 = 8 bytes.
        for (size_t q = 0; q < c.paintedPalettes.size() && q < 960; q++)
            if (c.paintedPalettes[q] >= 0) {
                putU16(p, unsigned(q));
                putU8(p, unsigned(c.paintedPalettes[q]));
            }
        unsigned overrides = 0;
        // Clash overrides use the same sparse form with 240 areas. A negative value means that the
        // area has no override and is left out.
        for (size_t q = 0; q < c.clashOverrides.size() && q < 240; q++) overrides += c.clashOverrides[q] >= 0;
        putU16(p, overrides);
        for (size_t q = 0; q < c.clashOverrides.size() && q < 240; q++)
            if (c.clashOverrides[q] >= 0) {
                putU16(p, unsigned(q));
                putU8(p, unsigned(c.clashOverrides[q]));
            }
    });
    putChunk(out, "NTL2", p);
}

// Needs the definitions and contents of NTLY in place: the number of definitions decides how many
// clash bytes are taken before the nametable count. Changes go straight into the document and the
// parked contents, so what was read before a cut remains.
void readNtl2(ChunkReader r, DocState& s, V18Extra& ex) {
    if (!formatOk(r, 1)) return;
    // One byte per current definition; those past a short payload get 0.
    for (NtLayerDef& d : s.ntLayerDefs) d.clashRule = r.u8() ? 1 : 0;
    readLayerContents(r, ex, [&](NtLayerContent* c) {
        unsigned n = r.u16();
        for (unsigned k = 0; k < n && !r.bad; k++) {
            unsigned pal = std::min(r.u8(), 4u);
            // The pointer is null for a stamp the document does not have. Its byte has been read
            // by then, so the following stamps keep their positions.
            NtStamp* st = c ? at(c->stamps, k) : nullptr;
            if (st && !r.bad) st->palette = static_cast<uint8_t>(pal);
        }
        n = r.u16();
        for (unsigned k = 0; k < n && !r.bad; k++) {
            // The fields are gathered in a temporary path first. If the payload ends inside the
            // record, the target path keeps all its old values instead of a mixture.
            NtPath v;
            v.palette = static_cast<uint8_t>(std::min(r.u8(), 4u));
            v.closed = r.u8() ? 1 : 0;
            v.fillKind = static_cast<uint8_t>(std::min(r.u8(), 3u));
            v.fillTerrain = r.s16();
            v.fillMetatile = r.s16();
            v.fillTile = int(r.u16());
            unsigned w = r.u8(), h = r.u8();
            v.fillWidth = w == 0 ? 1 : int(w);
            v.fillHeight = h == 0 ? 1 : int(h);
            v.fillPalette = static_cast<uint8_t>(std::min(r.u8(), 4u));
            NtPath* pa = c ? at(c->paths, k) : nullptr;
            if (!pa || r.bad) continue;
            pa->palette = v.palette;
            pa->closed = v.closed;
            pa->fillKind = v.fillKind;
            pa->fillTerrain = v.fillTerrain;
            pa->fillMetatile = v.fillMetatile;
            pa->fillTile = v.fillTile;
            pa->fillWidth = v.fillWidth;
            pa->fillHeight = v.fillHeight;
            pa->fillPalette = v.fillPalette;
        }
        n = r.u16();
        for (unsigned k = 0; k < n && !r.bad; k++) {
            unsigned cell = r.u16();
            unsigned v = r.u8();
            if (r.bad || !c || cell >= 960) continue;
            // The full table is created only at the first valid cell, with -1 for unpainted. A
            // content without painted cells keeps an empty vector, which the writer stores as a
            // count of 0.
            if (c->paintedPalettes.empty()) c->paintedPalettes.assign(960, -1);
            // A stored 6 becomes 2. If a cell appears twice, the later record wins.
            c->paintedPalettes[cell] = static_cast<int8_t>(v & 3);
        }
        n = r.u16();
        for (unsigned k = 0; k < n && !r.bad; k++) {
            unsigned area = r.u16();
            unsigned v = r.u8();
            if (r.bad || !c || area >= 240) continue;
            if (c->clashOverrides.empty()) c->clashOverrides.assign(240, -1);
            // Any value other than 0 counts as 1. Areas that are not listed keep the -1 from the
            // line above, which stands for no override.
            c->clashOverrides[area] = static_cast<int8_t>(v ? 1 : 0);
        }
    });
}

// Adds one byte per path, its solidSide. The path counts are capped as in NTLY, so byte k belongs
// to path k.
void writeNtl3(const std::vector<const Nametable*>& nts, Bytes& out, ProjectNotes* notes) {
    Bytes p;
    p.push_back(1);
    putLayerContents(p, nts, notes, [&](const NtLayerContent& c) {
        unsigned n = capCount(c.paths.size(), kMax16, "paths of a layer", notes);
        putU16(p, n);
        for (unsigned k = 0; k < n; k++) putU8(p, c.paths[k].solidSide);
    });
    putChunk(out, "NTL3", p);
}

// Works on the contents NTLY parked in ex. A path without this chunk keeps the 0 that readContent
// gave it, and stored values above 5 are limited to 5.
void readNtl3(ChunkReader r, V18Extra& ex) {
    if (!formatOk(r, 1)) return;
    readLayerContents(r, ex, [&](NtLayerContent* c) {
        unsigned n = r.u16();
        for (unsigned k = 0; k < n && !r.bad; k++) {
            unsigned side = std::min(r.u8(), 5u);
            NtPath* pa = c ? at(c->paths, k) : nullptr;
            if (pa && !r.bad) pa->solidSide = static_cast<uint8_t>(side);
        }
    });
}

// Written whenever there are screens-list entries, even if none of them has a layer, so that a
// reader can tell empty lists from lists that were never stored.
void writeNldf(const DocState& s, Bytes& out, ProjectNotes* notes) {
    if (s.screenItems.empty()) return;
    Bytes p;
    p.push_back(1);
    unsigned ne = capCount(s.screenItems.size(), kMax16, "screens-list entries", notes);
    putU16(p, ne);
    Quota all(proj::kMaxLayerDefs, "layer definitions of screens-list entries");
    for (unsigned i = 0; i < ne; i++) {
        // The current entry is stored from the live definitions, since its own list may be behind
        // them. All other entries use the list they hold.
        const std::vector<NtLayerDef>& defs =
            int(i) == s.curScreenItem ? s.ntLayerDefs : s.screenItems[i].ntLayerDefs;
        // When the shared quota runs out, the remaining entries are still written, with a count of
        // 0, so entry i stays record i.
        unsigned nd = all.take(capCount(defs.size(), proj::kMaxNtLayers, "nametable layers", notes), notes);
        putU16(p, nd);
        for (unsigned k = 0; k < nd; k++) {
            putDef(p, defs[k]);
            putU8(p, defs[k].clashRule);
        }
    }
    putChunk(out, "NLDF", p);
}

void readNldf(ChunkReader r, V18Extra& ex) {
    if (!formatOk(r, 1)) return;
    std::vector<std::vector<NtLayerDef>> lists;
    unsigned ne = r.u16();
    if (r.room(ne, 2)) lists.reserve(ne);
    Quota all(proj::kMaxLayerDefs, "layer definitions of screens-list entries");
    for (unsigned i = 0; i < ne && !r.bad; i++) {
        std::vector<NtLayerDef> defs;
        unsigned nd = r.u16();
        // 6 bytes is the smallest record: 5 for an unnamed definition from putDef and 1 for the
        // clash rule.
        const unsigned keep = r.room(nd, 6) ? all.take(std::min(nd, proj::kMaxNtLayers)) : 0;
        defs.reserve(keep);
        for (unsigned k = 0; k < nd && !r.bad; k++) {
            NtLayerDef d;  // a new definition, which every stored field then overwrites
            readDef(r, d);
            d.clashRule = r.u8() ? 1 : 0;
            if (k < keep) defs.push_back(std::move(d));
        }
        lists.push_back(std::move(defs));
    }
    if (r.bad) return;
    ex.itemDefs = std::move(lists);
    // Set apart from the lists themselves, because a chunk with no entries also leaves itemDefs
    // empty. It is set only after the whole payload was read.
    ex.hasItemDefs = true;
}

// Any one of five sources triggers the chunk: sound definitions, game states, frame sounds, a
// nametable with a sound, or an object type with sound events. All five sections are then written,
// the unused ones as zero counts or -1 values.
void writeSnds(const DocState& s, const std::vector<const Nametable*>& nts, Bytes& out, ProjectNotes* notes) {
    bool any = !s.soundDefs.empty() || !s.gameStates.empty() || !s.frameSounds.empty();
    for (const Nametable* nt : nts) any = any || nt->soundIndex >= 0;
    for (const NtObjType& t : s.ntObjTypes) any = any || !t.sounds.empty();
    if (!any) return;
    Bytes p;
    p.push_back(1);
    unsigned n = capCount(s.soundDefs.size(), kMax16, "sounds", notes);
    putU16(p, n);
    for (unsigned i = 0; i < n; i++) {
        const SoundDef& d = s.soundDefs[i];
        putStr(p, d.name);
        putU8(p, d.isMusic ? 1 : 0);
        putS16(p, d.number);
        putStr(p, d.previewPath);
    }
    n = capCount(s.gameStates.size(), kMax16, "game states", notes);
    putU16(p, n);
    for (unsigned i = 0; i < n; i++) {
        putStr(p, s.gameStates[i].name);
        putS16(p, s.gameStates[i].music);
    }
    n = capCount(s.frameSounds.size(), kMax16, "frame sounds", notes);
    putU16(p, n);
    for (unsigned i = 0; i < n; i++) {
        putStr(p, s.frameSounds[i].sprite);
        putS16(p, s.frameSounds[i].frame);
        putS16(p, s.frameSounds[i].sound);
    }
    // The sound events are stored here by object-type position, not with the types in NTLY. Types
    // without events still get a count of 0, so that the positions hold.
    n = capCount(s.ntObjTypes.size(), kMax16, "object types", notes);
    putU16(p, n);
    Quota events(proj::kMaxObjTypeSounds, "object-type sound events");
    for (unsigned i = 0; i < n; i++) {
        const std::vector<SoundEvent>& ev = s.ntObjTypes[i].sounds;
        unsigned ne = events.take(ev.size(), notes);
        putU16(p, ne);
        for (unsigned k = 0; k < ne; k++) {
            putStr(p, ev[k].event);
            putS16(p, ev[k].sound);
        }
    }
    n = capCount(nts.size(), kMax16, "nametables", notes);
    putU16(p, n);
    // A nametable without a sound stores a negative index. -1 goes out as 0xFFFF and comes back as
    // -1 through the signed read.
    for (unsigned i = 0; i < n; i++) putS16(p, nts[i]->soundIndex);
    putChunk(out, "SNDS", p);
}

// The first three lists belong to the document and replace its own. The events per object type and
// the sounds per nametable are only parked in ex, by position, so this reader does not depend on
// the object types being loaded.
void readSnds(ChunkReader r, DocState& s, V18Extra& ex) {
    if (!formatOk(r, 1)) return;
    std::vector<SoundDef> defs;
    unsigned n = r.u16();
    if (r.room(n, 7)) defs.reserve(n);
    for (unsigned i = 0; i < n && !r.bad; i++) {
        SoundDef d;
        d.name = r.str();
        d.isMusic = r.u8() ? 1 : 0;
        d.number = r.s16();
        d.previewPath = r.str();
        defs.push_back(std::move(d));
    }
    std::vector<GameState> states;
    n = r.u16();
    if (r.room(n, 4)) states.reserve(n);
    for (unsigned i = 0; i < n && !r.bad; i++) {
        GameState g;
        g.name = r.str();
        g.music = r.s16();
        states.push_back(std::move(g));
    }
    std::vector<FrameSound> frames;
    n = r.u16();
    if (r.room(n, 6)) frames.reserve(n);
    for (unsigned i = 0; i < n && !r.bad; i++) {
        FrameSound f;
        f.sprite = r.str();
        f.frame = r.s16();
        f.sound = r.s16();
        frames.push_back(std::move(f));
    }
    std::vector<std::vector<SoundEvent>> typeSounds;
    n = r.u16();
    if (r.room(n, 2)) typeSounds.reserve(n);
    Quota events(proj::kMaxObjTypeSounds, "object-type sound events");
    for (unsigned i = 0; i < n && !r.bad; i++) {
        std::vector<SoundEvent> ev;
        unsigned ne = r.u16();
        // Events over the limit for all types are still read and then dropped, as with the
        // properties in NTLY. 4 bytes is the smallest event: 2 for its name and 2 for the sound.
        const unsigned keep = r.room(ne, 4) ? events.take(ne) : 0;
        ev.reserve(keep);
        for (unsigned k = 0; k < ne && !r.bad; k++) {
            SoundEvent e;
            e.event = r.str();
            e.sound = r.s16();
            if (k < keep) ev.push_back(std::move(e));
        }
        typeSounds.push_back(std::move(ev));
    }
    std::vector<int> ntSound;
    n = r.u16();
    if (r.room(n, 2)) ntSound.reserve(n);
    for (unsigned i = 0; i < n && !r.bad; i++) ntSound.push_back(r.s16());
    // Besides leaving the document alone, a cut payload also clears the parked lists, so none from
    // an earlier chunk survive. No section is kept by itself, even if it was complete.
    if (r.bad) {
        ex.objTypeSounds.clear();
        ex.ntSound.clear();
        return;
    }
    s.soundDefs = std::move(defs);
    s.gameStates = std::move(states);
    s.frameSounds = std::move(frames);
    ex.objTypeSounds = std::move(typeSounds);
    ex.ntSound = std::move(ntSound);
}

// ===== 4. Bosses =====

void putOffsets(Bytes& p, const std::vector<int>& xs, const std::vector<int>& ys, ProjectNotes* notes) {
    // The longer vector sets the count and the shorter one is filled with 0. xs {3, 5} with ys {1}
    // is stored as the pairs (3, 1) and (5, 0), so both vectors have the same length after a load.
    unsigned n = capCount(std::max(xs.size(), ys.size()), kMax16, "per-frame offsets of a boss part", notes);
    putU16(p, n);
    for (unsigned i = 0; i < n; i++) {
        putS16(p, i < xs.size() ? xs[i] : 0);
        putS16(p, i < ys.size() ? ys[i] : 0);
    }
}

// Appends to the vectors instead of replacing them. The callers pass those of a new part or
// motion, which start out empty.
void readOffsets(ChunkReader& r, std::vector<int>& xs, std::vector<int>& ys) {
    unsigned n = r.u16();
    // The space for all n pairs, 4 bytes each, is tested at once, which is why the loop below runs
    // without looking at r.bad.
    if (!r.room(n, 4)) return;
    xs.reserve(xs.size() + n);
    ys.reserve(ys.size() + n);
    for (unsigned i = 0; i < n; i++) {
        xs.push_back(r.s16());
        ys.push_back(r.s16());
    }
}

void putKeys(Bytes& p, const std::vector<BossKey>& keys, ProjectNotes* notes) {
    unsigned n = capCount(keys.size(), kMax16, "motion keys of a boss part", notes);
    putU16(p, n);
    for (unsigned i = 0; i < n; i++) {
        putS16(p, keys[i].frame);
        putS16(p, keys[i].x);
        putS16(p, keys[i].y);
        putU8(p, unsigned(keys[i].ease));
    }
}

// Replaces what the vector held. A key takes 7 bytes, three 16-bit numbers and the ease, and an
// ease above 4 is limited to 4.
void readKeys(ChunkReader& r, std::vector<BossKey>& keys) {
    keys.clear();
    unsigned n = r.u16();
    if (r.room(n, 7)) keys.reserve(n);
    for (unsigned i = 0; i < n && !r.bad; i++) {
        BossKey k;
        k.frame = r.s16();
        k.x = r.s16();
        k.y = r.s16();
        k.ease = int(std::min(r.u8(), 4u));
        keys.push_back(k);
    }
}

// Eight bytes shared by boss parts and motions. Any type with the members wobbleX, wobbleY, period
// and start fits, so the two uses cannot drift apart in layout.
template <class T>
void putWobble(Bytes& p, const T& m) {
    putS16(p, m.wobbleX);
    putS16(p, m.wobbleY);
    putU16c(p, m.period, 1);
    putS16(p, m.start);
}

template <class T>
void readWobble(ChunkReader& r, T& m) {
    m.wobbleX = r.s16();
    m.wobbleY = r.s16();
    unsigned period = r.u16();
    // The period is kept at 1 or more on both sides, whatever the file holds.
    m.period = period == 0 ? 1 : int(period);
    m.start = r.s16();
}

void putDurations(Bytes& p, const std::vector<int>& d, ProjectNotes* notes) {
    unsigned n = capCount(d.size(), kMax16, "frame durations of a boss", notes);
    putU16(p, n);
    for (unsigned i = 0; i < n; i++) putU16c(p, d[i], 1);
}

void readDurations(ChunkReader& r, std::vector<int>& d) {
    d.clear();
    unsigned n = r.u16();
    if (r.room(n, 2)) d.reserve(n);
    for (unsigned i = 0; i < n && !r.bad; i++) {
        unsigned v = r.u16();
        d.push_back(v == 0 ? 1 : int(v));
    }
    // The list is never empty after this call: without stored durations there is one frame of
    // length 8. This also holds when the payload was cut, where the caller then discards the
    // result.
    if (d.empty()) d.push_back(8);
}

// Writes the current format, 2. What sets it apart from format 1 are the last seven bytes of each
// part: pivot, parent and flips. Animations, keys and motions are not here but in BOSA.
void writeBoss(const DocState& s, Bytes& out, ProjectNotes* notes) {
    Bytes p;
    p.push_back(2);
    unsigned nb = capCount(s.bossSetups.size(), proj::kMaxBosses, "bosses", notes);
    putU16(p, nb);
    for (unsigned i = 0; i < nb; i++) {
        const BossSetup& b = s.bossSetups[i];
        putStr(p, b.name);
        // The reserve is limited to 0 to 64 on writing only; the reader takes the byte as it is.
        putU8(p, unsigned(clampInt(b.reserve, 0, 64)));
        putU8(p, unsigned(b.flicker));
        putS16(p, b.originX);
        putS16(p, b.originY);
        putDurations(p, b.durations, notes);
        unsigned np = capCount(b.parts.size(), proj::kMaxBossParts, "parts of a boss", notes);
        putU16(p, np);
        for (unsigned k = 0; k < np; k++) {
            const BossPart& pt = b.parts[k];
            putStr(p, pt.name);
            putS16(p, pt.sprite);
            putS16(p, pt.x);
            putS16(p, pt.y);
            // Bits 0 to 2 are background, behindBg and visible, so a visible background part that
            // is not behind is 1 + 4 = 5.
            putU8(p, bit(pt.background, 0) | bit(pt.behindBg, 1) | bit(pt.visible, 2));
            putU8(p, unsigned(pt.bgPalette) & 3);
            putU16c(p, pt.startFrame, 0);
            putOffsets(p, pt.offX, pt.offY, notes);
            putS16(p, pt.pivotX);
            putS16(p, pt.pivotY);
            putS16(p, pt.parent);
            putU8(p, bit(pt.flipH, 0) | bit(pt.flipV, 1));
        }
    }
    putChunk(out, "BOSS", p);
}

// Reads two formats, so it checks the format byte itself instead of using formatOk. The whole list
// of bosses is replaced at the end, including their animations, which BOSA then has to bring back.
void readBoss(ChunkReader r, DocState& s) {
    if (r.size == 0) return;
    const unsigned format = r.u8();
    if (format != 1 && format != 2) return;
    // Bosses and parts past the document's limits are read and dropped.
    std::vector<BossSetup> bosses;
    unsigned nb = r.u16();
    const unsigned keepBosses = std::min(nb, proj::kMaxBosses);
    if (r.room(nb, 12)) bosses.reserve(keepBosses);
    for (unsigned i = 0; i < nb && !r.bad; i++) {
        BossSetup b;
        b.name = r.str();
        b.reserve = int(r.u8());
        b.flicker = int(std::min(r.u8(), 2u));
        b.originX = r.s16();
        b.originY = r.s16();
        readDurations(r, b.durations);
        unsigned np = r.u16();
        const unsigned keepParts = std::min(np, proj::kMaxBossParts);
        // The smallest part is 14 bytes in format 1. Format 2 adds 7: three 16-bit numbers for
        // pivot and parent and one byte of flips.
        if (r.room(np, format == 2 ? 21 : 14)) b.parts.reserve(keepParts);
        for (unsigned k = 0; k < np && !r.bad; k++) {
            BossPart pt;
            // From here to the cleared motions, the part gets its values for data that may not
            // come: pivot, parent and flips are missing in format 1, and keys, wobble and motions
            // arrive only with BOSA.
            pt.pivotX = pt.pivotY = -1;
            pt.parent = -1;
            pt.flipH = pt.flipV = 0;
            pt.keys.clear();
            pt.wobbleX = pt.wobbleY = 0;
            pt.period = 16;
            pt.start = 0;
            pt.motions.clear();
            pt.name = r.str();
            pt.sprite = r.s16();
            pt.x = r.s16();
            pt.y = r.s16();
            unsigned f = r.u8();
            pt.background = f & 1;
            pt.behindBg = (f >> 1) & 1;
            pt.visible = (f >> 2) & 1;
            pt.bgPalette = int(r.u8() & 3);
            pt.startFrame = int(r.u16());
            readOffsets(r, pt.offX, pt.offY);
            if (format == 2) {
                pt.pivotX = r.s16();
                pt.pivotY = r.s16();
                pt.parent = r.s16();
                unsigned fl = r.u8();
                pt.flipH = fl & 1;
                pt.flipV = (fl >> 1) & 1;
            } else if (pt.sprite >= 0 && size_t(pt.sprite) < s.sprites.size()) {
                // Format 1 placed parts by the sprite's top-left corner; now the pivot (the
                // sprite's origin by default) is what sits at x, y.
                pt.x += s.sprites[size_t(pt.sprite)].originX;
                // Adding the origin keeps the picture where it was: a part stored at 40, 60 whose
                // sprite has its origin at 8, 16 moves to 48, 76. This looks the sprite up in
                // s.sprites, so the sprites have to be loaded by now. A part whose sprite number
                // is not found keeps its position.
                pt.y += s.sprites[size_t(pt.sprite)].originY;
            }
            if (k < keepParts) b.parts.push_back(std::move(pt));
        }
        if (i < keepBosses) bosses.push_back(std::move(b));
    }
    if (r.bad) return;
    s.bossSetups = std::move(bosses);
}

// Adds animations and motion to the bosses of BOSS. Bosses and parts are matched by position
// alone, so the caps on both must be the same as in writeBoss.
void writeBosa(const DocState& s, Bytes& out, ProjectNotes* notes) {
    Bytes p;
    p.push_back(1);
    unsigned nb = capCount(s.bossSetups.size(), proj::kMaxBosses, "bosses", notes);
    putU16(p, nb);
    for (unsigned i = 0; i < nb; i++) {
        const BossSetup& b = s.bossSetups[i];
        unsigned na = capCount(b.anims.size(), proj::kMaxBossAnims, "animations of a boss", notes);
        putU16(p, na);
        // The current animation stands before the list it points into, so the reader has to hold
        // it back until the animations are read.
        putU16c(p, b.curAnim, 0);
        for (unsigned a = 0; a < na; a++) {
            putStr(p, b.anims[a].name);
            putU8(p, b.anims[a].loop ? 1 : 0);
            putDurations(p, b.anims[a].durations, notes);
        }
        unsigned np = capCount(b.parts.size(), proj::kMaxBossParts, "parts of a boss", notes);
        putU16(p, np);
        for (unsigned k = 0; k < np; k++) {
            const BossPart& pt = b.parts[k];
            putKeys(p, pt.keys, notes);
            putWobble(p, pt);
            // Motions share the limit of the animations, so neither list can be stored longer than
            // the other is allowed to be.
            unsigned nm = capCount(pt.motions.size(), proj::kMaxBossAnims, "motions of a boss part", notes);
            putU16(p, nm);
            for (unsigned m = 0; m < nm; m++) {
                const BossMotion& mo = pt.motions[m];
                putU16c(p, mo.startFrame, 0);
                putOffsets(p, mo.offX, mo.offY, notes);
                putKeys(p, mo.keys, notes);
                putWobble(p, mo);
            }
        }
    }
    putChunk(out, "BOSA", p);
}

void readBosa(ChunkReader r, DocState& s) {
    if (!formatOk(r, 1)) return;
    // What the chunk changes is read on the side and applied only when the whole payload was
    // read. The bosses themselves are not copied, so a chunk costs no more than its own bytes;
    // bosses and parts the document does not have are read into scratch records and dropped.
    struct PartMotion {
        // Mirrors the fields of a BossPart that this chunk sets. The wobble members need these
        // names because readWobble fills this type as well.
        std::vector<BossKey> keys;
        int wobbleX = 0, wobbleY = 0, period = 16, start = 0;
        std::vector<BossMotion> motions;
    };
    struct BossAnims {
        int curAnim = 0;
        std::vector<BossAnim> anims;
        std::vector<PartMotion> parts;
    };
    std::vector<BossAnims> read;
    unsigned nb = r.u16();
    // 6 bytes is the smallest boss: animation count, current animation and part count. The reserve
    // is also held to the number of bosses the document has, since no more are kept.
    if (r.room(nb, 6)) read.reserve(std::min<size_t>(nb, s.bossSetups.size()));
    for (unsigned i = 0; i < nb && !r.bad; i++) {
        BossAnims scratch;
        // The reference points into the vector and would break if it grew, but the next element is
        // added only in the next round, when b is bound anew. Surplus bosses are read into scratch
        // so that the position stays right.
        BossAnims& b = i < s.bossSetups.size() ? read.emplace_back() : scratch;
        unsigned na = r.u16();
        unsigned cur = r.u16();
        const unsigned keepAnims = std::min(na, proj::kMaxBossAnims);
        if (r.room(na, 5)) b.anims.reserve(keepAnims);
        for (unsigned a = 0; a < na && !r.bad; a++) {
            BossAnim an;
            an.name = r.str();
            an.loop = r.u8() ? 1 : 0;
            readDurations(r, an.durations);
            if (a < keepAnims) b.anims.push_back(std::move(an));
        }
        // The stored number is limited to the animations that were kept: 9 with three animations
        // becomes 2, and with none it becomes 0.
        b.curAnim = b.anims.empty() ? 0 : clampInt(cur, 0, (long long)b.anims.size() - 1);
        unsigned np = r.u16();
        // The number of parts this boss has in the document, 0 for a surplus boss. Parts from this
        // index on go into the scratch part.
        const size_t have = i < s.bossSetups.size() ? s.bossSetups[i].parts.size() : 0;
        if (r.room(np, 12)) b.parts.reserve(std::min<size_t>(np, have));
        for (unsigned k = 0; k < np && !r.bad; k++) {
            PartMotion scratchPart;
            PartMotion& pt = k < have ? b.parts.emplace_back() : scratchPart;
            readKeys(r, pt.keys);
            readWobble(r, pt);
            unsigned nm = r.u16();
            const unsigned keepMotions = std::min(nm, proj::kMaxBossAnims);
            // 14 bytes is an empty motion: start frame, offset count and key count at 2 each, and
            // 8 for the wobble.
            if (r.room(nm, 14)) pt.motions.reserve(keepMotions);
            for (unsigned m = 0; m < nm && !r.bad; m++) {
                BossMotion mo;
                mo.startFrame = int(r.u16());
                readOffsets(r, mo.offX, mo.offY);
                readKeys(r, mo.keys);
                readWobble(r, mo);
                if (m < keepMotions) pt.motions.push_back(std::move(mo));
            }
        }
    }
    if (r.bad) return;
    // The indexes need no check here: an element was added to read only for a boss the document
    // has, and to parts only below that boss's part count. Bosses and parts that the chunk does
    // not reach keep their values.
    for (size_t i = 0; i < read.size(); i++) {
        BossSetup& b = s.bossSetups[i];
        b.curAnim = read[i].curAnim;
        b.anims = std::move(read[i].anims);
        for (size_t k = 0; k < read[i].parts.size(); k++) {
            PartMotion& from = read[i].parts[k];
            BossPart& pt = b.parts[k];
            pt.keys = std::move(from.keys);
            pt.wobbleX = from.wobbleX;
            pt.wobbleY = from.wobbleY;
            pt.period = from.period;
            pt.start = from.start;
            pt.motions = std::move(from.motions);
        }
    }
}

}  // namespace

// ===== 5. writeV18Chunks and readV18Chunk =====

void writeV18Chunks(const DocState& s, std::vector<unsigned char>& out, ProjectNotes* notes) {
    // The order of the calls is part of the format. BOSS comes before BOSA, and NTLY before NTL2
    // and NTL3, because the later readers fill in records that the earlier ones have created.
    writePcyc(s, out, notes);
    // Without bosses neither chunk is written, so a load finds no boss list to replace the
    // document's own with.
    if (!s.bossSetups.empty()) {
        writeBoss(s, out, notes);
        writeBosa(s, out, notes);
    }
    writeMmc5(s, out, notes);
    // The order is built once and handed to the layer and sound writers. writeMmc5 and writeSpal
    // build it themselves from the same document, so position i means the same nametable in all of
    // them.
    std::vector<const Nametable*> nts = nametableOrder(s);
    if (layerGroupWritten(s)) {
        writeNtly(s, nts, out, notes);
        writeNtl2(s, nts, out, notes);
        writeNtl3(nts, out, notes);
    }
    writeSnds(s, nts, out, notes);
    writeSpal(s, out, notes);
    writeSplt(s, out, notes);
    writeMus1(s, out);
    writeSrol(s, out, notes);
    writeNldf(s, out, notes);
}

// Returns true for each tag handled here, even if the payload was empty, cut or of an unknown
// format. Other tags are passed on, and the answer is then that of readFeatureChunk.
bool readV18Chunk(const char* tag, const unsigned char* payload, uint64_t length, DocState& s, V18Extra& ex) {
    // A chunk tag is four characters and need not end in a zero byte, so the length is searched
    // for in those four only.
    const std::string t(tag, strnlen(tag, 4));
    // The readers of this file take r by value, so each works on its own copy that starts at the
    // beginning of the payload.
    ChunkReader r(payload, length);
    if (t == "PCYC") readPcyc(r, s);
    else if (t == "MMC5") readMmc5(r, s, ex);
    else if (t == "SPAL") readSpal(r, ex);
    else if (t == "SPLT") readSplt(r, s);
    else if (t == "MUS1") readMus1(r, s);
    else if (t == "SROL") readSrol(r, ex);
    else if (t == "NTLY") readNtly(r, s, ex);
    else if (t == "NTL2") readNtl2(r, s, ex);
    else if (t == "NTL3") readNtl3(r, ex);
    else if (t == "NLDF") readNldf(r, ex);
    else if (t == "SNDS") readSnds(r, s, ex);
    else if (t == "BOSS") readBoss(r, s);
    else if (t == "BOSA") readBosa(r, s);
    else return proj::readFeatureChunk(t, r, s);
    return true;
}

}  // namespace nes
