// The project file (".pxp"): the whole document state in one chunked, little-endian binary file.
//
// Layout: the 8 bytes "PXRNPROJ", a u32 format version (1), then chunks back to back, each a
// 4-character tag, a u32 payload length and the payload. There is no chunk count or checksum;
// unknown tags are skipped, so older programs read newer files' known parts. The writer opens with
// an empty SEAL chunk and closes with an empty ENDF chunk, so a sealed file without its end was
// cut short; files written before the seal have neither.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "nes/document.h"

namespace nes {

struct WriteGuard;  // nes/fileio.h

constexpr char kProjMagic[9] = "PXRNPROJ";
constexpr uint32_t kProjVersion = 1;
constexpr char kProjSealTag[5] = "SEAL";
constexpr char kProjEndTag[5] = "ENDF";

// --- Byte-level writing. Every chunk writer builds its payload in a vector of its own.

// Low 16 bits, low byte first; signed values go in as their two's-complement low bits.
void putU16(std::vector<unsigned char>& out, unsigned value);
void putU32(std::vector<unsigned char>& out, unsigned value);
// A u16 byte count (at most 65535; a longer string is cut) followed by the UTF-8 bytes.
void putStr(std::vector<unsigned char>& out, const std::string& s);
void putChunk(std::vector<unsigned char>& out, const char* tag, const std::vector<unsigned char>& payload);

// --- Byte-level reading: a cursor over one chunk payload that never reads outside it. A read
// that runs past the end returns 0 (or "") and sets `bad`, which is never cleared.
struct ChunkReader {
    const unsigned char* data = nullptr;
    uint64_t size = 0;
    uint64_t pos = 0;
    bool bad = false;

    ChunkReader() = default;
    ChunkReader(const unsigned char* d, uint64_t n) : data(d), size(n) {}

    uint64_t left() const { return pos < size ? size - pos : 0; }
    unsigned u8();
    unsigned u16();
    int s16();
    unsigned u32();
    uint64_t u64();
    std::string str();
    // The bits of an IEEE single; see finiteF32 for the readers that must not keep NaN or infinity.
    float f32();
    float finiteF32();
    // Moves past n bytes; with fewer left, sets `bad` and stays.
    void skip(uint64_t n);
    // Whether n entries of at least minBytes each still fit in the rest of the payload. A count
    // that cannot fit sets `bad`, so no list is ever sized from it.
    bool room(uint64_t n, uint64_t minBytes);
    // How many of n entries of at least minBytes each can still fit, for sizing a list in the
    // readers that keep what they read before a cut (so a count too large is no fault there).
    uint64_t fit(uint64_t n, uint64_t minBytes) const;
};

// --- The reader's side store for values that belong to nametables and screens-list entries
// which do not exist yet when the later chunks arrive (SCRN, which creates the entries, is last).
// Applied after the last chunk. "Per nametable" is the visiting order of forEachNametable.
struct V18Extra {
    std::vector<std::vector<unsigned char>> mmc5Records;   // 1920 bytes each: 960 banks, 960 palettes
    std::vector<std::vector<NtLayerContent>> ntContents;   // per nametable
    std::vector<std::vector<SoundEvent>> objTypeSounds;    // per object type
    std::vector<int> ntSound;                              // per nametable
    std::vector<int> itemPalSet;                           // per screens-list entry
    std::vector<int> ntPalSet;                             // per nametable
    std::vector<int> itemRole;                             // per screens-list entry
    bool hasItemDefs = false;
    std::vector<std::vector<NtLayerDef>> itemDefs;         // per screens-list entry
};

// Notes collected while encoding. The writer never produces a file its reader refuses: a list too
// long for its count field is cut to what the field holds, and a record that breaks a model limit
// the reader enforces (a sprite without frames, a 33rd CHR layer) is written within that limit.
// Each kind of cut adds one line here; `leftOut` is set when records were dropped (not only bent
// to a limit), which the user must be told about.
struct ProjectNotes : std::vector<std::string> {
    bool leftOut = false;
};

// The side files a project was saved beside (its own CHR, palette and nametable files), so that
// a project opened again writes them as before. Each path as stored: relative to the project's
// folder when the file is inside it, else absolute; empty for none. `behind` is set for a file that
// did not hold the project's part when the project was written (it is unsaved once opened again).
struct SideFilePaths {
    std::string path[3];  // DocFile order: CHR, palette, nametable
    bool behind[3] = {};
    FileStamp stamp[3];   // what each held when last read or written; unknown in older projects
    // Where each path led when it was a link, stored like the path (relative to the project's
    // folder); empty for none. linksKnown: the project says (older projects keep no record).
    std::string link[3];
    bool linksKnown = false;
    // The screen the nametable file holds (DocState::namItem, namScreen); unknown in older projects,
    // whose nametable file held the screen on show.
    bool namScreenKnown = false;
    int namItem = 0, namScreen = 0;
    // The palette set the palette file holds (DocState::palSet); unknown in older projects, whose
    // palette file held the set on show.
    bool palSetKnown = false;
    int palSet = 0;
    // Where each path led when the project was saved, stored like link; empty for none. It differs
    // from link when the link was changed outside since the editor last read or wrote through it
    // and no save has written through it since: link is what the next write through it is asked
    // against, this what a later open names as the link at the save. linksAtSaveKnown: the
    // project says (older projects keep no record; their link is both).
    std::string linkAtSave[3];
    bool linksAtSaveKnown = false;

    bool empty() const { return path[0].empty() && path[1].empty() && path[2].empty(); }
};

// The whole file as bytes. Never fails and never changes the state. With sideFiles, the layout of
// the palette and nametable files goes into a SIDE chunk when it is not the default one; with
// sidePaths, the side files into an SFIL chunk when there are any.
std::vector<unsigned char> encodeProject(const DocState& state, ProjectNotes* notes = nullptr,
                                         const SideFileLayout* sideFiles = nullptr,
                                         const SideFilePaths* sidePaths = nullptr);

// Decodes a whole file. On success `out` is replaced by the decoded state and `message` is not
// touched; on failure `out` is untouched and `message` says why. *endsEarly is set on success when
// the file's chunks stop before their end: a sealed file without its end chunk, or any file whose
// last chunk header is cut part-way. Reading stops at the end chunk; *bytesAfterEnd is set to the
// count of bytes after it (0 without one).
// *sideFiles (when given) becomes the file's side-file layout on success, the default one without
// a SIDE chunk; *sidePaths its side files as stored, none without an SFIL chunk.
bool decodeProject(const std::vector<unsigned char>& bytes, DocState& out, std::string& message,
                   bool* endsEarly = nullptr, size_t* bytesAfterEnd = nullptr, SideFileLayout* sideFiles = nullptr,
                   SideFilePaths* sidePaths = nullptr);

// Saves the document's state to path, with the document's side files. On success projectPath
// becomes the path and projectDirty is cleared; `message` may then hold a warning about lists cut
// to fit the file, and *leftOut says whether records were dropped.
// A guard (when given) keeps the write off a file that is no longer what the gate's look found.
bool saveProject(Document& doc, const std::string& path, std::string& message, bool* leftOut = nullptr,
                 WriteGuard* guard = nullptr);
// Loads a project over the document; on failure nothing in the document changes. A file that loads
// but ends early leaves projectEndsEarlyMessage in `message`, one with bytes after its end chunk
// projectBytesAfterEndMessage. Its side files are bound again where they are still there, as
// plain files of their kind; each one that is not is named in `message`.
// Side files whose content differs from the project's copy are bound, their parts unsaved, and
// marked in doc.sideDiffersOnOpen (1: changed outside since the project last saw it; 2: the project
// holds newer work than the file; 3: no record of what it held); no save writes over one changed
// outside or of no record without asking, until the user keeps the project's copy
// (keepProjectCopy) or takes the file's content (loadSideFile).
std::string projectEndsEarlyMessage(const std::string& path);
std::string projectBytesAfterEndMessage(const std::string& path, size_t count);
bool loadProject(Document& doc, const std::string& path, std::string& message);
// The project's copy of a side file's part is to be written over the file: what the file holds
// now is taken as seen, and the part is unsaved.
void keepProjectCopy(Document& doc, DocFile file);
// The offer about a side file is put off: the file stays as it is, the part stays unsaved (the file
// holds other content than it), and a save over a file changed outside still asks.
void putOffSideOffer(Document& doc, DocFile file);
// path lies outside the folder of the document's project (false without a project).
// Judged by where a write to it lands: through its links and the folders' own.
bool outsideProjectFolder(const Document& doc, const std::string& path);
// The same for the folder a write landed in.
bool folderOutsideProject(const Document& doc, const std::string& folder);
// Whether a side file of kind (a DocFile) may be called ext ("" or ".chr"...): a reopened project
// reads only such a file into its part and keeps its own copy of any other.
bool sideExtensionFits(int kind, const std::string& ext);
// The folder a write to path lands in: through the file's links, lexically normal.
std::string writeLandsIn(const std::string& path);

// The later-feature group written just before SCRN (PCYC, BOSS, BOSA, MMC5, NTLY, NTL2, NTL3,
// SNDS, SPAL, SPLT, MUS1, SROL, NLDF).
void writeV18Chunks(const DocState& state, std::vector<unsigned char>& out, ProjectNotes* notes = nullptr);
// Reads one chunk of the later group, or of GAM1-3, HUD1, REF1, TER2-4, CHR2, OBJ2, PFX1-2, NXSS. True
// when the tag is one of those, also when its payload is ignored; never fails a load.
bool readV18Chunk(const char* tag, const unsigned char* payload, uint64_t length, DocState& state,
                  V18Extra& extra);

// --- Chunk families, shared between the project sources. Each writer appends whole chunks.
namespace proj {

// Caps a count at the largest value of its field and records a note when it had to.
unsigned capCount(size_t n, unsigned max, const char* what, ProjectNotes* notes);
int clampInt(long long v, long long lo, long long hi);
// The 8.8 fixed point and 0-255 opacity encodings of the later chunks.
unsigned fixed88(float v);

// Limits of what one document holds, for the records that take many times their bytes in the
// file once loaded (a layer content is 12 bytes in the file and 192 in memory, its painted
// palettes 5 bytes and 960; a one-pixel sprite frame 3 bytes and some 150). The u16 counts of
// the file allow far more. The reader keeps at most these and reads the rest past, and the writer
// stores at most these (with a note), so every file it makes loads back whole, and a load takes
// a small multiple of the file's size plus what these limits allow. Each is far beyond what a
// user makes by hand. A limit "over all" counts the records of every list in the document; the
// others hold for each list, whose parents are limited in turn.
constexpr unsigned kMaxNtLayers = 256;           // definitions in one layer list; contents of one screen
constexpr unsigned kMaxLayerContents = 16384;    // layer contents over all screens
constexpr unsigned kMaxLayerDefs = 16384;        // layer definitions over all screens-list entries
constexpr unsigned kMaxObjTypeProps = 16384;     // properties over all object types
constexpr unsigned kMaxObjTypeSounds = 16384;    // sound events over all object types
constexpr unsigned kMaxSpriteFrames = 32768;     // frames over all sprites
constexpr unsigned kMaxObjectActions = 16384;    // actions over all game objects
constexpr unsigned kMaxChrAnims = 1024;          // CHR animations
constexpr unsigned kMaxChrAnimFrames = 256;      // frames of one CHR animation
constexpr unsigned kMaxBosses = 64;              // boss plans
constexpr unsigned kMaxBossParts = 64;           // parts of one boss
constexpr unsigned kMaxBossAnims = 64;           // animations of one boss, and motions of one part
constexpr unsigned kMaxParticleEffects = 1024;   // particle effects
constexpr unsigned kMaxParticleShapes = 64;      // painted shapes of one effect
constexpr unsigned kMaxParticleLooks = 64;       // looks of one emitter
constexpr unsigned kMaxTemplateTypes = 256;      // game types holding option values
constexpr unsigned kMaxTemplateOptions = 256;    // option values of one game type

// What is left of one document-wide limit while a file is written or read: each list on the way
// takes its share, and the lists after the limit is reached get none.
struct Quota {
    size_t left;
    unsigned limit;
    const char* what;  // names the records in the writer's note
    Quota(unsigned max, const char* name) : left(max), limit(max), what(name) {}
    // Up to n of what is left. The writer passes its notes, which then hear of a cut.
    unsigned take(size_t n, ProjectNotes* notes = nullptr);
};

// Game objects, terrain, CHR animations, reference pictures, game type, HUDs, particles.
void writeObjs(const DocState& s, std::vector<unsigned char>& out, ProjectNotes* notes);
void writeObj2(const DocState& s, std::vector<unsigned char>& out, ProjectNotes* notes);
void writeTerrain(const DocState& s, std::vector<unsigned char>& out, ProjectNotes* notes);
void writeParticles(const DocState& s, std::vector<unsigned char>& out, ProjectNotes* notes);
void writeRef1(const DocState& s, std::vector<unsigned char>& out);
void writeGam3(const DocState& s, std::vector<unsigned char>& out, ProjectNotes* notes);
void writeHud1(const DocState& s, std::vector<unsigned char>& out, ProjectNotes* notes);
void writeChrAnims(const DocState& s, std::vector<unsigned char>& out, ProjectNotes* notes);
// The NEXXT session a state was read from: its name table size and metasprite grid point.
void writeNexxtSession(const DocState& s, std::vector<unsigned char>& out);

void readObjs(ChunkReader r, DocState& s);
void readTerr(ChunkReader r, DocState& s);
void readChra(ChunkReader r, DocState& s);
// The feature chunks reached through readV18Chunk; false for other tags.
bool readFeatureChunk(const std::string& tag, ChunkReader r, DocState& s);

}  // namespace proj

}  // namespace nes
