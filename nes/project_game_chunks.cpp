// Project chunks of the game's feature records: game objects (OBJS, OBJ2), terrain sets (TERR, TER2,
// TER3, TER4), CHR animations (CHRA, CHR2), reference pictures (REF1), the game type (GAM1, GAM2,
// GAM3), HUDs (HUD1), particle effects (PFX1, PFX2) and the NEXXT session a state was read from
// (NXSS).
//
// Several features grew over time; their newer fields went into a further chunk beside the first
// instead of changing it. The first chunk of a family creates the records and the later ones
// fill in fields of the records that exist by then (by position), so a file that only has the
// older chunks still loads, with defaults for the rest. Every float read here that is not
// finite becomes 0.
//
// Sections:
//   1. Helpers
//   2. Game objects
//   3. Terrain sets
//   4. CHR animations
//   5. Reference pictures, game type, HUDs
//   6. Particle effects
//   7. NEXXT session
//   8. Dispatch
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "nes/particle_fx.h"
#include "nes/project.h"

namespace nes {
namespace proj {

namespace {

// ===== 1. Helpers =====

using Bytes = std::vector<unsigned char>;
// The largest number a 16-bit count field can hold. Lists that could be longer go through capCount
// with it before their count is written, so the count and the records after it agree.
constexpr unsigned kMax16 = 0xFFFF;

// Keeps just the low eight bits, so a value outside 0-255 wraps instead of stopping at the limit:
// 256 is written as 0.
void putU8(Bytes& p, unsigned v) { p.push_back(static_cast<unsigned char>(v & 0xFF)); }
// Wraps to 16 bits, where putS16c stops at the ends of the signed range. 40000 goes out here as
// 0x9C40 and reads back as -25536, while putS16c writes 32767.
void putS16(Bytes& p, long long v) { putU16(p, static_cast<unsigned>(v) & 0xFFFF); }
void putS16c(Bytes& p, long long v) { putS16(p, clampInt(v, -32768, 32767)); }
// Clamps between lo and 65535. Callers pass 1 for lo where the reader turns a stored zero into
// one, such as durations, and 0 elsewhere.
void putU16c(Bytes& p, long long v, long long lo) { putU16(p, unsigned(clampInt(v, lo, 65535))); }
void putF32(Bytes& p, float f) {
    // Copies the bit pattern, so the value survives exactly. A NaN or infinity is written
    // unchanged, and it is the reader that turns it into 0.
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    putU32(p, bits);
}
unsigned bit(bool b, int n) { return b ? (1u << n) : 0u; }
// Used on the reading side for durations, frame counts and sizes, where a stored zero has to count
// as one.
unsigned zeroAsOne(unsigned v) { return v == 0 ? 1 : v; }

// A slot as written: its 16-bit value, -1 (empty) as 0xFFFF. Read back sign-extended, with every
// negative value taken as empty.
int16_t slotValue(int v) { return static_cast<int16_t>(v < 0 ? -1 : v); }

// ===== 2. Game objects =====

// The number of cells written per action. The count byte and the cells must agree, so the stored
// count is the one the reader will use (1-8).
int dirCells(const GameObject& o) { return clampInt(o.dirCount, 1, 8); }

}  // namespace

// Writes the names and sprite cells of the objects; writeObj2 writes the rest of their fields.
// OBJ2 carries no names, so both functions have to visit the same objects and actions in the same
// order for the records to line up by position.
void writeObjs(const DocState& s, Bytes& out, ProjectNotes* notes) {
    if (s.gameObjects.empty()) return;
    Bytes p;
    unsigned n = capCount(s.gameObjects.size(), kMax16, "game objects", notes);
    putU16(p, n);
    // One quota spans all objects, so objects late in the list can be left with fewer actions or
    // none. writeObj2 starts an equal quota and takes from it in the same order, which gives each
    // object the same action count in both chunks.
    Quota actions(kMaxObjectActions, "actions of game objects");
    for (unsigned i = 0; i < n; i++) {
        const GameObject& o = s.gameObjects[i];
        const int dirs = dirCells(o);
        putStr(p, o.name);
        putU8(p, unsigned(dirs));
        unsigned na = actions.take(o.actions.size(), notes);
        putU16(p, na);
        for (unsigned a = 0; a < na; a++) {
            const ObjectAction& ac = o.actions[a];
            putStr(p, ac.name);
            // Exactly dirs cells follow each action, since the reader takes the number from the
            // object's direction byte. With 4 directions, an action holding 2 cells is padded with
            // two empty ones, and one holding 6 loses its last two.
            for (int d = 0; d < dirs; d++) {
                bool has = size_t(d) < ac.dirs.size();
                putStr(p, has ? ac.dirs[size_t(d)].sprite : std::string());
                putU8(p, has ? ac.dirs[size_t(d)].mirrored : 0);
            }
        }
    }
    putChunk(out, "OBJS", p);
}

// Builds the objects in a local list and replaces the document's list at the end, and then only if
// the whole chunk could be read. A chunk cut short leaves the document's objects as they were. It
// has to run before readObj2, which only fills in objects that exist.
void readObjs(ChunkReader r, DocState& s) {
    std::vector<GameObject> objs;
    unsigned n = r.u16();
    // An object takes at least 5 bytes: 2 for the length of its name, 1 for the direction count
    // and 2 for the action count. The test keeps a damaged count from reserving memory the chunk
    // could never fill.
    if (r.room(n, 5)) objs.reserve(n);
    // Actions past the document's limit are read and dropped.
    Quota actions(kMaxObjectActions, "actions of game objects");
    for (unsigned i = 0; i < n && !r.bad; i++) {
        GameObject o;
        o.name = r.str();
        unsigned dirs = r.u8();
        // The same range of 1 to 8 that dirCells gives the writer. This number decides how many
        // cells are read for each action, so the two limits have to change together.
        o.dirCount = int(dirs == 0 ? 1 : std::min(dirs, 8u));
        unsigned na = r.u16();
        // The smallest action is a 2-byte name length plus 3 bytes per direction, a sprite name
        // length and the mirrored byte: 14 bytes for 4 directions. A count that cannot fit keeps
        // no actions and takes nothing from the quota.
        const unsigned keep = r.room(na, 2 + 3ull * unsigned(o.dirCount)) ? actions.take(na) : 0;
        o.actions.reserve(keep);
        // Runs over all stored actions, not just the kept ones, because the next object starts
        // only after the last of them.
        for (unsigned a = 0; a < na && !r.bad; a++) {
            ObjectAction ac;
            ac.name = r.str();
            ac.dirs.reserve(size_t(o.dirCount));
            for (int d = 0; d < o.dirCount && !r.bad; d++) {
                ObjectDir cell;
                cell.sprite = r.str();
                cell.mirrored = r.u8() ? 1 : 0;
                ac.dirs.push_back(std::move(cell));
            }
            if (a < keep) o.actions.push_back(std::move(ac));
        }
        objs.push_back(std::move(o));
    }
    if (r.bad) return;
    s.gameObjects = std::move(objs);
}

// The second chunk of the object family. Each record has fixed fields, then per action its
// movement values and a counted list of transitions. With no objects there is nothing to fill in,
// so no chunk is written.
void writeObj2(const DocState& s, Bytes& out, ProjectNotes* notes) {
    if (s.gameObjects.empty()) return;
    Bytes p;
    unsigned n = capCount(s.gameObjects.size(), kMax16, "game objects", notes);
    putU16(p, n);
    Quota actions(kMaxObjectActions, "actions of game objects");
    for (unsigned i = 0; i < n; i++) {
        const GameObject& o = s.gameObjects[i];
        putU8(p, unsigned(o.kind));
        putU8(p, unsigned(o.flags));
        // The signed fields are clamped, so an oversized value stays at the limit instead of
        // changing sign: a health of 40000 is stored as 32767.
        putS16c(p, o.health);
        putS16c(p, o.damage);
        // Points go up to 65535 in the editor; the field is read back unsigned.
        putU16c(p, o.points, 0);
        putS16c(p, o.drop);
        putS16c(p, o.bodyX);
        putS16c(p, o.bodyY);
        putS16c(p, o.bodyW);
        putS16c(p, o.bodyH);
        unsigned na = actions.take(o.actions.size(), notes);
        putU16(p, na);
        for (unsigned a = 0; a < na; a++) {
            const ObjectAction& ac = o.actions[a];
            putU8(p, unsigned(ac.move));
            putU8(p, unsigned(ac.stateFlags));
            // The order of these six floats is the format. readObj2 assigns them one by one in the
            // same order, so a new value cannot be slipped in between.
            for (float f : {ac.speed, ac.accel, ac.friction, ac.gravity, ac.jump, ac.maxFall}) putF32(p, f);
            // A transition takes 5 bytes: trigger, signed parameter and unsigned target. readObj2
            // uses the same 5 when it reserves. A negative target is stored as 0.
            unsigned nt = capCount(ac.transitions.size(), kMax16, "transitions of an action", notes);
            putU16(p, nt);
            for (unsigned t = 0; t < nt; t++) {
                const ObjTransition& tr = ac.transitions[t];
                putU8(p, unsigned(tr.trigger));
                putS16c(p, tr.param);
                putU16c(p, tr.target, 0);
            }
        }
    }
    putChunk(out, "OBJ2", p);
}

namespace {

// Works directly on the objects that readObjs created, matched by position, so OBJS has to be read
// first. Unlike readObjs it has no local copy to throw away: records filled in before a chunk ends
// early stay filled in.
void readObj2(ChunkReader r, DocState& s) {
    if (r.size < 2) return;
    unsigned n = r.u16();
    for (unsigned i = 0; i < n && !r.bad; i++) {
        GameObject scratch;
        // A record without a matching object is still parsed, into a throwaway one, so that the
        // reader moves past it. The actions below are treated the same way.
        GameObject& o = i < s.gameObjects.size() ? s.gameObjects[i] : scratch;
        // A kind above 5 becomes 5, while the flags byte is taken whole.
        o.kind = int(std::min(r.u8(), 5u));
        o.flags = int(r.u8());
        o.health = r.s16();
        o.damage = r.s16();
        o.points = int(r.u16());
        o.drop = r.s16();
        o.bodyX = r.s16();
        o.bodyY = r.s16();
        o.bodyW = r.s16();
        o.bodyH = r.s16();
        unsigned na = r.u16();
        for (unsigned a = 0; a < na && !r.bad; a++) {
            ObjectAction scratchAc;
            ObjectAction& ac = a < o.actions.size() ? o.actions[a] : scratchAc;
            ac.move = int(std::min(r.u8(), 7u));
            ac.stateFlags = int(r.u8());
            ac.speed = r.finiteF32();
            ac.accel = r.finiteF32();
            ac.friction = r.finiteF32();
            ac.gravity = r.finiteF32();
            ac.jump = r.finiteF32();
            ac.maxFall = r.finiteF32();
            unsigned nt = r.u16();
            // Makes the list hold just what this chunk says, so reading into an action that
            // already has transitions does not add to them.
            ac.transitions.clear();
            ac.transitions.reserve(r.fit(nt, 5));
            for (unsigned t = 0; t < nt && !r.bad; t++) {
                ObjTransition tr;
                tr.trigger = int32_t(std::min(r.u8(), 15u));
                tr.param = r.s16();
                tr.target = int32_t(r.u16());
                // Tested after the three reads, so a transition cut off halfway is not added.
                if (!r.bad) ac.transitions.push_back(tr);
            }
        }
    }
}

}  // namespace

// ===== 3. Terrain sets =====

void writeTerrain(const DocState& s, Bytes& out, ProjectNotes* notes) {
    // Writes four chunks from the same sets with the same count n. Only TERR carries the names;
    // TER2, TER3 and TER4 hold bare values that are matched by position, so every loop below has
    // to cover the same sets in the same order.
    if (s.terrainSets.empty()) return;
    unsigned n = capCount(s.terrainSets.size(), kMax16, "terrain sets", notes);
    Bytes p;
    putU16(p, n);
    for (unsigned i = 0; i < n; i++) {
        const TerrainSet& t = s.terrainSets[i];
        putStr(p, t.name);
        // No slot count is stored. The length of the array in TerrainSet is therefore part of the
        // format, and changing it would break the reading of existing chunks. The same goes for
        // the thin, corner, slope and fill arrays.
        for (int16_t v : t.slots) putS16(p, v);
        putS16(p, t.eraseTile);
        putU8(p, t.edgeConnects ? 1 : 0);
    }
    putChunk(out, "TERR", p);

    // The buffer is reused for each chunk. It has to be emptied first, or the bytes of the chunk
    // before would be written again under the new tag.
    p.clear();
    putU16(p, n);
    for (unsigned i = 0; i < n; i++)
        for (int16_t v : s.terrainSets[i].thin) putS16(p, v);
    putChunk(out, "TER2", p);

    p.clear();
    putU16(p, n);
    for (unsigned i = 0; i < n; i++) {
        const TerrainSet& t = s.terrainSets[i];
        putU8(p, t.pieceKind);
        putS16(p, t.interior);
        for (int16_t v : t.innerCorners) putS16(p, v);
        for (int16_t v : t.slopes) putS16(p, v);
    }
    putChunk(out, "TER3", p);

    p.clear();
    putU16(p, n);
    for (unsigned i = 0; i < n; i++)
        for (int16_t v : s.terrainSets[i].slopeFills) putS16(p, v);
    putChunk(out, "TER4", p);
}

// Replaces the document's sets only once every record was read whole; otherwise the old ones stay.
// The later terrain chunks fill in these sets, so this one has to come before them.
void readTerr(ChunkReader r, DocState& s) {
    std::vector<TerrainSet> sets;
    unsigned n = r.u16();
    // The smallest record: 2 bytes of name length and 35 fixed bytes. Of those, 2 are the erase
    // tile and 1 the edge flag, which leaves 32 bytes for 16 slots.
    if (r.room(n, 2 + 35)) sets.reserve(n);
    for (unsigned i = 0; i < n && !r.bad; i++) {
        if (r.left() < 2) {
            r.bad = true;
            break;
        }
        // Looks at the low and high byte of the name length without moving the reader, so the size
        // of the whole record can be checked before any of it is read.
        uint64_t nameLen = r.data[r.pos] | (unsigned(r.data[r.pos + 1]) << 8);
        // A set with a 5-letter name needs 2 + 5 + 35 = 42 bytes. If fewer are left, the chunk
        // counts as bad and none of its sets are taken.
        if (r.left() < 2 + nameLen + 35) {
            r.bad = true;
            break;
        }
        TerrainSet t;
        t.name = r.str();
        for (int16_t& v : t.slots) v = static_cast<int16_t>(r.s16());
        t.eraseTile = static_cast<int16_t>(r.s16());
        t.edgeConnects = r.u8() ? 1 : 0;
        sets.push_back(std::move(t));
    }
    if (r.bad) return;
    s.terrainSets = std::move(sets);
}

namespace {

// TER2-TER4 fill in the later slots of the sets TERR created, by position.
void readTer(const std::string& tag, ChunkReader r, DocState& s) {
    // A chunk too short for its count changes nothing. Otherwise the values go straight into the
    // existing sets, so sets completed before a cut keep their new values.
    if (r.size < 2) return;
    unsigned n = r.u16();
    for (unsigned i = 0; i < n && !r.bad; i++) {
        TerrainSet scratch;
        // Records beyond the last existing set go into a throwaway one, which keeps the reader in
        // step.
        TerrainSet& t = i < s.terrainSets.size() ? s.terrainSets[i] : scratch;
        if (tag == "TER2") {
            // Thin-line slots are read like every other slot, so they keep their whole value.
            for (int16_t& v : t.thin) v = slotValue(r.s16());
        } else if (tag == "TER3") {
            t.pieceKind = static_cast<uint8_t>(std::min(r.u8(), 2u));
            t.interior = slotValue(r.s16());
            for (int16_t& v : t.innerCorners) v = slotValue(r.s16());
            for (int16_t& v : t.slopes) v = slotValue(r.s16());
        } else {
            // This branch is TER4, the one tag left of the three that readFeatureChunk sends here.
            for (int16_t& v : t.slopeFills) v = slotValue(r.s16());
        }
    }
}

}  // namespace

// ===== 4. CHR animations =====

void writeChrAnims(const DocState& s, Bytes& out, ProjectNotes* notes) {
    // Splits the list by kind: kind 0 goes to CHRA, all others to CHR2 together with their place
    // in the full list. For a swap A, another kind B and a swap C, CHRA holds A and C, and CHR2
    // holds B with position 1. Reading CHRA and then inserting B at 1 gives A, B, C again.
    std::vector<size_t> swaps, others;
    // The limit applies to the whole list before it is split, so both chunks together hold no more
    // than the reader accepts.
    const size_t count = capCount(s.chrAnims.size(), kMaxChrAnims, "CHR animations", notes);
    for (size_t i = 0; i < count; i++) (s.chrAnims[i].kind == 0 ? swaps : others).push_back(i);
    if (!swaps.empty()) {
        Bytes p;
        unsigned n = capCount(swaps.size(), kMax16, "bank-swap CHR animations", notes);
        putU16(p, n);
        for (unsigned k = 0; k < n; k++) {
            const ChrAnim& a = s.chrAnims[swaps[k]];
            putStr(p, a.name);
            putU16(p, unsigned(a.regionStart) & 0xFFFF);
            putU16(p, unsigned(a.regionSize) & 0xFFFF);
            // Pages and durations are parallel lists. Going by the shorter one keeps the loop
            // within both and leaves out frames that have only half their data.
            unsigned f = capCount(std::min(a.pages.size(), a.durations.size()), kMaxChrAnimFrames,
                                  "frames of a CHR animation", notes);
            putU16(p, f);
            for (unsigned j = 0; j < f; j++) {
                putU16c(p, a.pages[j], 0);
                putU16c(p, a.durations[j], 1);
            }
        }
        putChunk(out, "CHRA", p);
    }
    if (!others.empty()) {
        Bytes p;
        // Positions are u16; the limit on animations keeps every one within it.
        const unsigned n = unsigned(others.size());
        putU16(p, n);
        for (unsigned k = 0; k < n; k++) {
            const ChrAnim& a = s.chrAnims[others[k]];
            // The place in the full list, not among the others. These positions rise from record
            // to record, so inserting the records in file order puts each one where it was.
            putU16(p, unsigned(others[k]));
            putU8(p, unsigned(a.kind));
            putStr(p, a.name);
            putU16c(p, a.screen, 0);
            putU16c(p, a.frameLimit, 1);
            // This count also fixes the width of each frame below: a duration and one source per
            // target, with no count of its own. With 3 targets a frame takes 2 + 3 * 2 = 8 bytes.
            unsigned nt = capCount(a.targets.size(), kMax16, "targets of a CHR animation", notes);
            putU16(p, nt);
            for (unsigned t = 0; t < nt; t++) putU16c(p, a.targets[t], 0);
            unsigned f = capCount(std::min(a.sources.size(), a.durations.size()), kMaxChrAnimFrames,
                                  "frames of a CHR animation", notes);
            putU16(p, f);
            for (unsigned j = 0; j < f; j++) {
                putU16c(p, a.durations[j], 1);
                const std::vector<int>& src = a.sources[j];
                // Every value goes in as it is, -2 ("write nothing") included; a missing one is
                // "as drawn".
                for (unsigned t = 0; t < nt; t++) putS16c(p, t < src.size() ? src[t] : -1);
            }
        }
        putChunk(out, "CHR2", p);
    }
}

// Replaces the whole animation list, so it has to run before readChr2, which inserts into it. If
// the chunk ends early the old list stays.
void readChra(ChunkReader r, DocState& s) {
    // Animations and frames past the document's limits are read and dropped.
    std::vector<ChrAnim> anims;
    unsigned n = r.u16();
    const unsigned keep = std::min(n, kMaxChrAnims);
    // The fixed part of a record is 8 bytes: name length, start, size and frame count, 2 bytes
    // each.
    if (r.room(n, 8)) anims.reserve(keep);
    for (unsigned i = 0; i < n && !r.bad; i++) {
        ChrAnim a;
        a.kind = 0;
        a.name = r.str();
        unsigned start = r.u16();
        unsigned size = r.u16();
        if (size == 64 || size == 128) {
            // Rounds the start down to a multiple of the size and keeps the region within 256.
            // With size 64, a start of 100 becomes 64; with size 128, a start of 300 becomes 256
            // and then 128.
            start = std::min(start / size * size, 256 - size);
        } else if (size == 256) {
            start = 0;
        } else {
            // An unsupported size falls back to 64, and the start is aligned to match. The last
            // place a region of 64 fits is 192.
            size = 64;
            start = std::min(start / 64 * 64, 192u);
        }
        a.regionStart = int(start);
        a.regionSize = int(size);
        unsigned f = r.u16();
        const unsigned keepFrames = std::min(f, kMaxChrAnimFrames);
        if (r.room(f, 4)) {
            a.pages.reserve(keepFrames);
            a.durations.reserve(keepFrames);
        }
        for (unsigned j = 0; j < f && !r.bad; j++) {
            int page = int(r.u16());
            int duration = int(zeroAsOne(r.u16()));
            // The test comes after both reads, because a dropped frame still has to be read past
            // to reach the next record.
            if (j >= keepFrames) continue;
            a.pages.push_back(page);
            a.durations.push_back(duration);
        }
        // CHRA does not store these two fields, so bank swaps get fixed values here.
        a.screen = 0;
        a.frameLimit = 8;
        if (i < keep) anims.push_back(std::move(a));
    }
    if (r.bad) return;
    s.chrAnims = std::move(anims);
}

namespace {

// Inserts each finished animation straight into the document's list. Records before a damaged one
// are therefore kept, unlike in readChra. The loop has no test of its own for a failed read; the
// return near its end does that job.
void readChr2(ChunkReader r, DocState& s) {
    if (r.size < 2) return;
    unsigned n = r.u16();
    for (unsigned i = 0; i < n; i++) {
        // A full list takes no more: the rest of the chunk has nowhere to go.
        if (s.chrAnims.size() >= kMaxChrAnims) return;
        ChrAnim a;
        unsigned pos = r.u16();
        unsigned kind = r.u8();
        // Kind 0 belongs to CHRA and is not accepted here: it becomes 1, and anything above 2
        // becomes 2.
        a.kind = int(kind == 0 ? 1 : std::min(kind, 2u));
        a.name = r.str();
        a.screen = int(r.u16());
        a.frameLimit = int(zeroAsOne(r.u16()));
        unsigned nt = r.u16();
        if (r.room(nt, 2)) a.targets.reserve(nt);
        for (unsigned t = 0; t < nt && !r.bad; t++) a.targets.push_back(int(r.u16()));
        unsigned f = r.u16();
        // Frames past the limit are read past.
        const unsigned keepFrames = std::min(f, kMaxChrAnimFrames);
        // A frame is 2 bytes of duration plus 2 per target. The ull suffix makes the product 64
        // bits wide, so large counts in the chunk cannot overflow it.
        if (r.room(f, 2 + 2ull * nt)) {
            a.durations.reserve(keepFrames);
            a.sources.reserve(keepFrames);
        }
        for (unsigned j = 0; j < f && !r.bad; j++) {
            unsigned duration = r.u16();
            if (j >= keepFrames) {
                // The duration has been read already, so what remains of the dropped frame is its
                // sources, 2 bytes for each target.
                r.skip(2ull * nt);
                continue;
            }
            a.durations.push_back(int(zeroAsOne(duration)));
            std::vector<int> src;
            src.reserve(nt);
            for (unsigned t = 0; t < nt; t++) src.push_back(r.s16());
            a.sources.push_back(std::move(src));
        }
        if (r.bad) return;  // a record cut short is dropped and ends the chunk
        // A position past the end means append. If CHRA gave 2 animations, a record with position
        // 7 lands at index 2.
        size_t at = std::min<size_t>(pos, s.chrAnims.size());
        s.chrAnims.insert(s.chrAnims.begin() + static_cast<std::ptrdiff_t>(at), std::move(a));
    }
}

// ===== 5. Reference pictures, game type, HUDs =====

void readRef1(ChunkReader r, DocState& s) {
    // Pictures are collected here first, so the document is touched only once it is known whether
    // the chunk was whole. Records past the third are read and dropped.
    DocState::RefImage read[3];
    unsigned n = r.u8();
    for (unsigned i = 0; i < n && !r.bad; i++) {
        DocState::RefImage img;
        img.path = r.str();
        // One byte holds eight flags, in the bit order writeRef1 uses: 0x81 means visible and
        // placed. No bit is free, so a further flag would need a place elsewhere.
        unsigned f = r.u8();
        img.visible = f & 1;
        img.underArt = (f >> 1) & 1;
        img.gray = (f >> 2) & 1;
        img.smooth = (f >> 3) & 1;
        img.locked = (f >> 4) & 1;
        img.flipH = (f >> 5) & 1;
        img.flipV = (f >> 6) & 1;
        img.placed = (f >> 7) & 1;
        img.centerX = r.finiteF32();
        img.centerY = r.finiteF32();
        img.scale = r.finiteF32();
        img.rotation = r.finiteF32();
        img.opacity = r.finiteF32();
        // A scale of zero, a negative one or one that was not finite, and so read as 0, would
        // leave nothing to draw; it becomes 1.
        if (img.scale <= 0.0001f) img.scale = 1.0f;
        img.opacity = std::min(std::max(img.opacity, 0.0f), 1.0f);
        if (i < 3) read[i] = std::move(img);
    }
    // A chunk cut short clears all three pictures instead of leaving those the document had,
    // unlike most readers here.
    if (r.bad) {
        for (DocState::RefImage& img : s.refImages) img = DocState::RefImage();
        return;
    }
    for (unsigned i = 0; i < n && i < 3; i++) s.refImages[i] = std::move(read[i]);
}

}  // namespace

// Writes nothing if no picture has a path. Otherwise all three slots go out, empty ones included,
// so that each picture returns to its own slot.
void writeRef1(const DocState& s, Bytes& out) {
    bool any = false;
    for (const DocState::RefImage& img : s.refImages) any = any || !img.path.empty();
    if (!any) return;
    Bytes p;
    putU8(p, 3);
    for (const DocState::RefImage& img : s.refImages) {
        putStr(p, img.path);
        putU8(p, bit(img.visible, 0) | bit(img.underArt, 1) | bit(img.gray, 2) | bit(img.smooth, 3) |
                     bit(img.locked, 4) | bit(img.flipH, 5) | bit(img.flipV, 6) | bit(img.placed, 7));
        for (float f : {img.centerX, img.centerY, img.scale, img.rotation, img.opacity}) putF32(p, f);
    }
    putChunk(out, "REF1", p);
}

void writeGam3(const DocState& s, Bytes& out, ProjectNotes* notes) {
    // The values the reader keeps: those of the first game types that hold any, each with at
    // most its limit of values.
    std::vector<std::pair<const std::map<std::string, int>*, const std::string*>> types;
    // Runs parallel to types. The resize below may shorten types but not this list, so the loops
    // go by the size of types.
    std::vector<unsigned> counts;
    for (const auto& type : s.templateOptions) {
        // A game type without values is left out before the limit on types applies, so it does not
        // use up a place.
        if (type.second.empty()) continue;
        types.push_back({&type.second, &type.first});
        counts.push_back(capCount(type.second.size(), kMaxTemplateOptions, "option values of a game type", notes));
    }
    types.resize(capCount(types.size(), kMaxTemplateTypes, "game types with option values", notes));
    size_t total = 0;
    for (size_t i = 0; i < types.size(); i++) total += counts[i];
    // A platformer without option values gets no chunk. Any other game type is written even with
    // no values, because its id has to be kept.
    if (s.templateId == "platformer" && total == 0) return;
    Bytes p;
    putStr(p, s.templateId);
    unsigned n = capCount(total, kMax16, "game option values", notes);
    putU16(p, n);
    unsigned written = 0;
    for (size_t i = 0; i < types.size(); i++) {
        unsigned k = 0;
        for (const auto& opt : *types[i].first) {
            // Stops at the type's own share or at the total announced in the chunk's count. The
            // break leaves only the inner loop; once the total is reached, the remaining types
            // stop at their first value.
            if (written == n || k == counts[i]) break;
            putStr(p, *types[i].second);
            putStr(p, opt.first);
            // Negative values survive the unsigned field: -1 is stored as 0xFFFFFFFF and cast back
            // to -1 by readGam3.
            putU32(p, static_cast<unsigned>(opt.second));
            written++;
            k++;
        }
    }
    putChunk(out, "GAM3", p);
}

namespace {

// The chunk is a single byte that picks one of three names. An empty chunk means the first, and
// any number above 2 means the last.
void readGam1(ChunkReader r, DocState& s) {
    static const char* const kOld[3] = {"platformer", "topdown", "sidescroller"};
    if (r.size == 0) {
        s.templateId = kOld[0];
        return;
    }
    s.templateId = kOld[std::min(r.u8(), 2u)];
}

// The four values go under "sidescroller" whatever the current game type is, and the game type
// itself is not changed.
void readGam2(ChunkReader r, DocState& s) {
    std::map<std::string, int>& opts = s.templateOptions["sidescroller"];
    unsigned b[4] = {0, 0, 0, 0};
    // A chunk shorter than 4 bytes leaves the missing ones at 0, so an empty chunk gives speed 0,
    // both switches off and 0x80 for the button.
    for (unsigned i = 0; i < 4 && i < r.size; i++) b[i] = r.data[i];
    opts["SCROLL_SPEED"] = int(std::min(b[0], 64u));
    opts["SCROLL_BACK"] = b[1] ? 1 : 0;
    opts["SCROLL_VERTICAL"] = b[2] ? 1 : 0;
    opts["FIRE_BUTTON"] = (b[3] & 1) ? 0x40 : 0x80;
}

// Merges the values into the options already there, rather than replacing them. A value for the
// same type and option overwrites the earlier one, including one set by readGam2. Nothing is
// applied until the whole chunk was read.
void readGam3(ChunkReader r, DocState& s) {
    std::string id = r.str();
    struct Entry {
        std::string type, option;
        int value;
    };
    std::vector<Entry> entries;
    unsigned n = r.u16();
    // The smallest entry is two empty strings of 2 bytes each and a 4-byte value.
    if (r.room(n, 8)) entries.reserve(n);
    for (unsigned i = 0; i < n && !r.bad; i++) {
        Entry e;
        e.type = r.str();
        e.option = r.str();
        e.value = static_cast<int>(r.u32());
        entries.push_back(std::move(e));
    }
    if (r.bad) return;
    if (!id.empty()) s.templateId = id;
    // Values of a game type past the limits, or of one game type too many, are dropped.
    for (Entry& e : entries) {
        auto type = s.templateOptions.find(e.type);
        if (type == s.templateOptions.end()) {
            // The limit holds back only new types. Values for a type already known are still taken
            // when the list is full, and likewise an existing option can be updated when its type
            // has no room for more.
            if (s.templateOptions.size() >= kMaxTemplateTypes) continue;
            type = s.templateOptions.emplace(e.type, std::map<std::string, int>()).first;
        }
        std::map<std::string, int>& options = type->second;
        auto option = options.find(e.option);
        if (option != options.end()) option->second = e.value;
        else if (options.size() < kMaxTemplateOptions) options.emplace(e.option, e.value);
    }
}

}  // namespace

// Holds two lists, the box styles first and then the HUDs. Both counts are written even if one
// list is empty, because the reader expects the two in turn.
void writeHud1(const DocState& s, Bytes& out, ProjectNotes* notes) {
    if (s.huds.empty() && s.hudBoxStyles.empty()) return;
    Bytes p;
    unsigned ns = capCount(s.hudBoxStyles.size(), kMax16, "HUD box styles", notes);
    putU16(p, ns);
    for (unsigned i = 0; i < ns; i++) {
        putStr(p, s.hudBoxStyles[i].name);
        for (int t : s.hudBoxStyles[i].tiles) putU8(p, unsigned(t));
    }
    unsigned nh = capCount(s.huds.size(), kMax16, "HUDs", notes);
    putU16(p, nh);
    for (unsigned i = 0; i < nh; i++) {
        const Hud& h = s.huds[i];
        putStr(p, h.name);
        putU8(p, unsigned(h.where));
        putU8(p, unsigned(h.fromRow));
        putU8(p, unsigned(h.rows));
        putU8(p, unsigned(h.split));
        putU8(p, unsigned(h.nametable));
        putS16c(p, h.bgTile);
        unsigned np = capCount(h.parts.size(), kMax16, "parts of a HUD", notes);
        putU16(p, np);
        for (unsigned k = 0; k < np; k++) {
            const HudElem& e = h.parts[k];
            putU8(p, unsigned(e.kind));
            putStr(p, e.name);
            // These five values, and the five further down, are read back one by one in this
            // order.
            for (int v : {e.x, e.y, e.w, e.h, e.style}) putS16c(p, v);
            putU8(p, e.fill ? 1 : 0);
            putStr(p, e.text);
            putU8(p, unsigned(e.digits));
            putU8(p, e.zeros ? 1 : 0);
            for (int v : {e.preview, e.full, e.half, e.empty, e.tile}) putS16c(p, v);
            putU8(p, unsigned(e.palette));
        }
    }
    putChunk(out, "HUD1", p);
}

namespace {

// Replaces styles and HUDs together, or neither if the chunk ends early, so the document does not
// end up with one list from the file and the other from before.
void readHud1(ChunkReader r, DocState& s) {
    if (r.size < 2) return;
    std::vector<HudBoxStyle> styles;
    unsigned ns = r.u16();
    if (r.room(ns, 2 + 9)) styles.reserve(ns);
    for (unsigned i = 0; i < ns && !r.bad; i++) {
        HudBoxStyle st;
        st.name = r.str();
        for (int& t : st.tiles) t = int(r.u8());
        styles.push_back(std::move(st));
    }
    std::vector<Hud> huds;
    unsigned nh = r.u16();
    // A HUD without parts and with an empty name takes 11 bytes: 2 of name length, 5 single bytes,
    // 2 for the background tile and 2 for the part count.
    if (r.room(nh, 2 + 5 + 2 + 2)) huds.reserve(nh);
    for (unsigned i = 0; i < nh && !r.bad; i++) {
        Hud h;
        h.name = r.str();
        h.where = int(std::min(r.u8(), 2u));
        h.fromRow = int(r.u8());
        // A height of 0 becomes 1 and anything above 30 becomes 30.
        h.rows = int(std::min(zeroAsOne(r.u8()), 30u));
        h.split = int(std::min(r.u8(), 2u));
        // The mask keeps the low two bits, so it wraps rather than clamps: 5 gives 1, not 3.
        // Palettes are handled the same way.
        h.nametable = int(r.u8() & 3);
        h.bgTile = r.s16();
        unsigned np = r.u16();
        // The smallest part takes 29 bytes: two empty strings (4), ten 16-bit values (20) and five
        // single bytes. A new field would change this number.
        if (r.room(np, 29)) h.parts.reserve(np);
        for (unsigned k = 0; k < np && !r.bad; k++) {
            HudElem e;
            e.kind = int(std::min(r.u8(), 4u));
            e.name = r.str();
            e.x = r.s16();
            e.y = r.s16();
            e.w = r.s16();
            e.h = r.s16();
            e.style = r.s16();
            e.fill = r.u8() != 0;
            e.text = r.str();
            e.digits = int(r.u8());
            e.zeros = r.u8() != 0;
            e.preview = r.s16();
            e.full = r.s16();
            e.half = r.s16();
            e.empty = r.s16();
            e.tile = r.s16();
            e.palette = int(r.u8() & 3);
            h.parts.push_back(std::move(e));
        }
        huds.push_back(std::move(h));
    }
    if (r.bad) return;
    s.hudBoxStyles = std::move(styles);
    s.huds = std::move(huds);
}

// ===== 6. Particle effects =====

int shapeSide(int v) { return clampInt(v, 1, 6); }

}  // namespace

// Writes two chunks over the same effects. PFX1 creates the effects with their emitters and
// forces; PFX2 adds rotation, painted shapes and looks. PFX2 names neither effects nor emitters,
// so both passes use the same limits and order to keep the positions matched.
void writeParticles(const DocState& s, Bytes& out, ProjectNotes* notes) {
    if (s.particleEffects.empty()) return;
    const unsigned ne = capCount(s.particleEffects.size(), kMaxParticleEffects, "particle effects", notes);
    Bytes p;
    putU16(p, ne);
    for (unsigned i = 0; i < ne; i++) {
        const ParticleEffect& fx = s.particleEffects[i];
        putStr(p, fx.name);
        putU16(p, unsigned(fx.w) & 0xFFFF);
        putU16(p, unsigned(fx.h) & 0xFFFF);
        putS16(p, fx.originX);
        putS16(p, fx.originY);
        putU16(p, unsigned(fx.frames) & 0xFFFF);
        putU16(p, unsigned(fx.ticksPerFrame) & 0xFFFF);
        putU32(p, fx.seed);
        putU8(p, fx.loop ? 1 : 0);
        unsigned nm = capCount(fx.emitters.size(), kMax16, "emitters of a particle effect", notes);
        putU16(p, nm);
        for (unsigned k = 0; k < nm; k++) {
            const ParticleEmitter& em = fx.emitters[k];
            putStr(p, em.name);
            putU8(p, em.enabled ? 1 : 0);
            putU8(p, unsigned(em.shape));
            putU8(p, unsigned(em.emission));
            putU8(p, unsigned(em.palette));
            for (float f : {em.x, em.y, em.size1, em.size2, em.angle, em.rate}) putF32(p, f);
            for (int v : {em.burstCount, em.burstTick, em.lifeMin, em.lifeMax}) putU16(p, unsigned(v) & 0xFFFF);
            for (float f : {em.speedMin, em.speedMax, em.direction, em.spread, em.drag}) putF32(p, f);
            putU8(p, unsigned(em.sizeStart));
            putU8(p, unsigned(em.sizeEnd));
            // The colour row holds at most 16 entries.
            unsigned nc = unsigned(std::min<size_t>(em.colors.size(), 16));
            // The count is already settled by nc. This call is made only so that the cut is noted,
            // and its result is not used.
            if (nc < em.colors.size()) capCount(em.colors.size(), 16, "colours of a particle emitter", notes);
            putU8(p, nc);
            for (unsigned c = 0; c < nc; c++) putU8(p, unsigned(em.colors[c]));
        }
        unsigned nf = capCount(fx.forces.size(), kMax16, "forces of a particle effect", notes);
        putU16(p, nf);
        for (unsigned k = 0; k < nf; k++) {
            const ParticleForce& fo = fx.forces[k];
            putU8(p, unsigned(fo.kind));
            putU8(p, fo.enabled ? 1 : 0);
            putU8(p, unsigned(fo.falloff));
            putU8(p, fo.push ? 1 : 0);
            putU8(p, fo.blackHole ? 1 : 0);
            for (float f : {fo.x, fo.y, fo.angle, fo.strength, fo.radius, fo.gusts, fo.turbulence}) putF32(p, f);
            putU32(p, fo.affects);
        }
    }
    putChunk(out, "PFX1", p);

    p.clear();
    putU16(p, ne);
    for (unsigned i = 0; i < ne; i++) {
        const ParticleEffect& fx = s.particleEffects[i];
        putF32(p, fx.rotate);
        unsigned nsh = capCount(fx.shapes.size(), kMaxParticleShapes, "painted shapes of a particle effect", notes);
        putU16(p, nsh);
        for (unsigned k = 0; k < nsh; k++) {
            const ParticleShape& sh = fx.shapes[k];
            // The reader derives the pixel count from the size it clamps to 1-6, so the size is
            // written within that range and exactly that many pixels follow.
            const int w = shapeSide(sh.w), h = shapeSide(sh.h);
            // The fixed arguments 7 and 6 merely stand for "over the limit", so that a note is
            // made when the shape's size had to change. The result is not used.
            if (w != sh.w || h != sh.h) capCount(7, 6, "rows and columns of a particle shape", notes);
            putStr(p, sh.name);
            putU8(p, unsigned(w));
            putU8(p, unsigned(h));
            // Rows in memory are as wide as the shape's own width, not the clamped one. For a
            // shape 8 wide, 6 columns are written and row 1 starts at index 8, so the last two
            // columns are cut without shifting the picture.
            const int stride = std::max(sh.w, 0);
            for (int y = 0; y < h; y++)
                for (int x = 0; x < w; x++) {
                    size_t idx = size_t(y) * size_t(stride) + size_t(x);
                    // With a width of zero or less, stride is 0 and the one column written is
                    // filled with 0. The second test does the same for a pixel list shorter than
                    // the size promises.
                    putU8(p, x < stride && idx < sh.pixels.size() ? sh.pixels[idx] : 0);
                }
        }
        unsigned nm = capCount(fx.emitters.size(), kMax16, "emitters of a particle effect", notes);
        putU16(p, nm);
        for (unsigned k = 0; k < nm; k++) {
            const ParticleEmitter& em = fx.emitters[k];
            putF32(p, em.rotation);
            putU8(p, em.olderOnTop ? 1 : 0);
            unsigned nl = capCount(em.looks.size(), kMaxParticleLooks, "looks of a particle emitter", notes);
            putU8(p, nl);
            for (unsigned l = 0; l < nl; l++) {
                const ParticleLook& lk = em.looks[l];
                putU8(p, unsigned(lk.kind));
                putU8(p, unsigned(lk.size));
                putU16(p, unsigned(lk.shape) & 0xFFFF);
                putU8(p, lk.takeColor ? 1 : 0);
            }
        }
    }
    putChunk(out, "PFX2", p);
}

namespace {

// Appends to the document's effects one at a time, so the effects finished before a cut are kept.
// It has to run before readPfx2, which fills in effects by position.
void readPfx1(ChunkReader r, DocState& s) {
    if (r.size < 2) return;
    unsigned ne = r.u16();
    for (unsigned i = 0; i < ne; i++) {
        // A full list takes no more: the rest of the chunk has nowhere to go.
        if (s.particleEffects.size() >= kMaxParticleEffects) return;
        ParticleEffect fx;
        fx.name = r.str();
        fx.w = clampInt(r.u16(), 8, 128);
        fx.h = clampInt(r.u16(), 8, 128);
        fx.originX = r.s16();
        fx.originY = r.s16();
        // Frames are held to 1-256 and ticks per frame to 1-255; a stored 0 counts as 1 in both.
        fx.frames = int(std::min(zeroAsOne(r.u16()), 256u));
        fx.ticksPerFrame = int(std::min(zeroAsOne(r.u16()), 255u));
        fx.seed = r.u32();
        fx.loop = r.u8() ? 1 : 0;
        unsigned nm = r.u16();
        // The fixed size of an emitter: name length 2, four bytes, eleven floats (44), four 16-bit
        // values (8), two sizes and the colour count, 61 bytes in all.
        if (r.room(nm, 61)) fx.emitters.reserve(nm);
        for (unsigned k = 0; k < nm && !r.bad; k++) {
            ParticleEmitter em;
            em.name = r.str();
            em.enabled = r.u8() ? 1 : 0;
            em.shape = int(r.u8());
            em.emission = int(r.u8());
            em.palette = int(r.u8() & 3);
            em.x = r.finiteF32();
            em.y = r.finiteF32();
            em.size1 = r.finiteF32();
            em.size2 = r.finiteF32();
            em.angle = r.finiteF32();
            em.rate = r.finiteF32();
            em.burstCount = int(r.u16());
            em.burstTick = int(r.u16());
            em.lifeMin = int(r.u16());
            em.lifeMax = int(r.u16());
            em.speedMin = r.finiteF32();
            em.speedMax = r.finiteF32();
            em.direction = r.finiteF32();
            em.spread = r.finiteF32();
            em.drag = r.finiteF32();
            em.sizeStart = int(r.u8());
            em.sizeEnd = int(r.u8());
            unsigned nc = r.u8();
            // Empties whatever the new emitter starts with, so its colours are just those stored
            // in the chunk.
            em.colors.clear();
            if (r.room(nc, 1)) em.colors.reserve(nc);
            for (unsigned c = 0; c < nc && !r.bad; c++) em.colors.push_back(int(r.u8() & 3));
            fx.emitters.push_back(std::move(em));
        }
        unsigned nf = r.u16();
        // A force has no variable part: five bytes, seven floats (28) and a 4-byte mask make 37.
        if (r.room(nf, 37)) fx.forces.reserve(nf);
        for (unsigned k = 0; k < nf && !r.bad; k++) {
            ParticleForce fo;
            fo.kind = int(r.u8());
            fo.enabled = r.u8() ? 1 : 0;
            fo.falloff = int(r.u8());
            fo.push = r.u8() ? 1 : 0;
            fo.blackHole = r.u8() ? 1 : 0;
            fo.x = r.finiteF32();
            fo.y = r.finiteF32();
            fo.angle = r.finiteF32();
            fo.strength = r.finiteF32();
            fo.radius = r.finiteF32();
            fo.gusts = r.finiteF32();
            fo.turbulence = r.finiteF32();
            fo.affects = r.u32();
            fx.forces.push_back(fo);
        }
        if (r.bad) return;  // the effect cut short is dropped and ends the chunk
        // Every frame re-simulates each live particle from its birth, so these bound its work.
        clampParticleWork(fx);
        s.particleEffects.push_back(std::move(fx));
    }
}

// Fills in the effects and emitters that readPfx1 created, matched by position. Records without a
// partner are read into throwaway objects, so the reader stays in step.
void readPfx2(ChunkReader r, DocState& s) {
    if (r.size < 2) return;
    unsigned ne = r.u16();
    for (unsigned i = 0; i < ne && !r.bad; i++) {
        ParticleEffect scratch;
        ParticleEffect& fx = i < s.particleEffects.size() ? s.particleEffects[i] : scratch;
        fx.rotate = r.finiteF32();
        // Shapes and looks past the document's limits are read and dropped.
        unsigned nsh = r.u16();
        // The smallest shape is 5 bytes: name length 2, width, height and one pixel. Shapes are
        // added to those the effect has, hence the sum, held to the document's limit.
        fx.shapes.reserve(std::min<size_t>(fx.shapes.size() + r.fit(nsh, 5), kMaxParticleShapes));
        for (unsigned k = 0; k < nsh && !r.bad; k++) {
            ParticleShape sh;
            sh.name = r.str();
            // Width and height go through the same clamp as in writeParticles, because the number
            // of pixel bytes is not stored. A 3 by 2 shape is followed by exactly 6.
            sh.w = shapeSide(int(r.u8()));
            sh.h = shapeSide(int(r.u8()));
            sh.pixels.assign(size_t(sh.w) * size_t(sh.h), 0);
            for (uint8_t& px : sh.pixels) px = static_cast<uint8_t>(r.u8() & 3);
            // Checked only after the pixels are read, so a partial shape is not added and one over
            // the limit is still read past.
            if (!r.bad && fx.shapes.size() < kMaxParticleShapes) fx.shapes.push_back(std::move(sh));
        }
        unsigned nm = r.u16();
        for (unsigned k = 0; k < nm && !r.bad; k++) {
            ParticleEmitter scratchEm;
            ParticleEmitter& em = k < fx.emitters.size() ? fx.emitters[k] : scratchEm;
            em.rotation = r.finiteF32();
            em.olderOnTop = r.u8() ? 1 : 0;
            unsigned nl = r.u8();
            for (unsigned l = 0; l < nl && !r.bad; l++) {
                ParticleLook lk;
                lk.kind = int(r.u8());
                // Sizes run from 1 to 3: a stored 0 becomes 1 and a 9 becomes 3.
                lk.size = int(std::min(zeroAsOne(r.u8()), 3u));
                lk.shape = int(r.u16());
                lk.takeColor = r.u8() ? 1 : 0;
                if (!r.bad && em.looks.size() < kMaxParticleLooks) em.looks.push_back(lk);
            }
        }
    }
}

}  // namespace

// ===== 7. NEXXT session =====

// A state read from a NEXXT session keeps that session's name table size and metasprite grid
// point through the project, so that it goes out again as it came in. Format byte 1, the width
// and height in tiles (0 for none), the grid point's x and y. A later format keeps these first.
void writeNexxtSession(const DocState& s, Bytes& out) {
    // With no width and the grid point at 64, 64 there is nothing worth keeping, so no chunk is
    // written. A grid point elsewhere is enough to write one, even without a size.
    if (s.nssWidth <= 0 && s.nssGridX == 64 && s.nssGridY == 64) return;
    Bytes p;
    putU8(p, 1);
    // A size counts only if both sides are positive. Otherwise both are written as 0, so the
    // reader does not see half a size.
    const bool sized = s.nssWidth > 0 && s.nssHeight > 0;
    putU16(p, unsigned(sized ? clampInt(s.nssWidth, 1, 4096) : 0));
    putU16(p, unsigned(sized ? clampInt(s.nssHeight, 1, 4096) : 0));
    putU8(p, unsigned(clampInt(s.nssGridX, 0, 255)));
    putU8(p, unsigned(clampInt(s.nssGridY, 0, 255)));
    putChunk(out, "NXSS", p);
}

namespace {

// Accepts any format from 1 up and reads just the fields of format 1, so whatever a later format
// adds after them is ignored.
void readNxss(ChunkReader r, DocState& s) {
    if (r.size == 0 || r.u8() < 1) return;
    // The reads happen in the order written, because each variable in a declaration is initialised
    // before the next. Passing the same reads as arguments of one call would not guarantee that.
    const unsigned w = r.u16(), h = r.u16(), gridX = r.u8(), gridY = r.u8();
    if (r.bad) return;
    // A size the session reader would not have taken counts as none.
    if (w >= 1 && w <= 4096 && h >= 1 && h <= 4096) s.nssWidth = int(w), s.nssHeight = int(h);
    // The grid point is taken even if the size was refused, in which case the document's width and
    // height stay as they were.
    s.nssGridX = int(gridX), s.nssGridY = int(gridY);
}

}  // namespace

// ===== 8. Dispatch =====

bool readFeatureChunk(const std::string& tag, ChunkReader r, DocState& s) {
    // Returns whether the tag is known here, not whether its contents were good: the reader is
    // passed by value, so its bad flag does not reach the caller. OBJS, TERR and CHRA are not
    // handled here; readObjs, readTerr and readChra read them, and have to do so before the chunks
    // that extend them.
    if (tag == "OBJ2") readObj2(r, s);
    else if (tag == "TER2" || tag == "TER3" || tag == "TER4") readTer(tag, r, s);
    else if (tag == "CHR2") readChr2(r, s);
    else if (tag == "REF1") readRef1(r, s);
    else if (tag == "GAM1") readGam1(r, s);
    else if (tag == "GAM2") readGam2(r, s);
    else if (tag == "GAM3") readGam3(r, s);
    else if (tag == "HUD1") readHud1(r, s);
    else if (tag == "PFX1") readPfx1(r, s);
    else if (tag == "PFX2") readPfx2(r, s);
    else if (tag == "NXSS") readNxss(r, s);
    else return false;
    return true;
}

}  // namespace proj
}  // namespace nes
