// Random user sequences against the files on disk. The window-less editor is driven through
// seeded sequences of user actions drawn from a table: opening a CHR, palette, nametable, project,
// ROM or NEXXT session file; painting a tile, a colour, a screen cell or an attribute; a new, duplicated or
// deleted screen; a new, duplicated or clicked palette set; Save All, each Save As and form (two
// parts may pick one file), Save Project As; undo, redo, a checkpoint made and restored; New and
// Quit with each answer to their question; a project opened again; another program changing,
// growing, replacing, touching or deleting a bound file (also keeping its size and time), or
// writing the file a Save All is saving at one moment of the write (the gate's look, the write's
// start, the rename, the stamp); each answer to the changed-outside question and to the reopen
// offer, or putting the offer off. Some
// things come whether a question is open or not: a file dropped on the window, a session's read
// landing from its worker, a slider the mouse held moving on. Under a question the first two wait
// for its answer, and an answer about a document that changed since it was asked does nothing.
// Half of the sequences start with two projects sharing a side file, the first of them open.
// The Import Image window's workers come the same way: a palette fit and a picture read, each
// landing later, and under a question waiting for its answer. Files also go into another folder
// beside the run's (Save Project As, a part's Save As, a project opened from there), so side files
// outside the project's folder reach the reopen's offer. The Map copies a screen and pastes it
// over another, and the CHR editor a tile or a selected rectangle over another tile; Game > Build
// writes the game folder beside the project and must leave every file and mark of the project as
// it was, as the NEXXT session and metasprite bank exports must (sprites are made and painted so
// the bank has pieces to hold). The files opened and dropped are those users have: short CHR,
// 16-byte palettes, 960-byte nametables and a screen packed as neslib RLE under ".nam".
//
// After every step the files in the folder are held against a model that is
// kept from what the user did and what was written outside, never from the editor's own state:
//   - a part the editor shows saved is what its file holds; where another program changed the file
//     since the document last saw it, what the editor last saw there until the editor looks at the
//     file again (the gate's look before a write, a project's open reading it, the changed-outside
//     question about it), and what the file holds from then on;
//   - a change made outside is never written over unless "Write over it" was answered for it (or
//     the user chose that file in a Save As dialog, or kept the project's copy over it);
//   - every write holds the document's own content, into a file the document is bound to;
//   - New, Quit, a project opened and a session's read landing over the work go ahead only when
//     what the user had is in files, or the user answered "Discard" (a part whose file another
//     program changed is held by the project's copy when there is one, else as the rule above says,
//     judged on the looks the editor had taken when it went ahead); a file opened into a part (a
//     ROM's tiles into the CHR) the same for the part on show, which it replaces.
// The model's own rules: opening a file (a ROM's tiles too) replaces a part's content from
// elsewhere and takes that part's file with it, so undo brings back the part's file of before and
// leaves a file bound to another part since as it is; a session takes every file, a restored
// checkpoint every side file; undo of a plain edit leaves the files as they are. A reopened project's side
// file that holds the project's copy, or what the project last saw there, is the document's; any
// other is not, until the user takes its content or keeps the project's copy. The model reads the
// editor only for what the user sees and answers: which question is open, and the screen on show
// after a project opens.
//
// A failure names the seed and the shortest sequence of steps that still fails (steps dropped
// one at a time while it does).
//
// CI runs a fixed set of seeds (1-1000, some 30,000 steps; the count of seeds sets the time, never
// a clock). The saves skip waiting for the disk, and a file is read again only after a step that
// saves or when its identity, size or times changed: 20-50 s of CPU time (user and system; measured
// about 20 s at a load of 10-20 on 8 cores and 46 s at a load of 60-90, where the cores shared with
// other work make every step dearer), most of it in the editor's own saves and project encodings
// and the game builds' stand-in tools. Its wall time is no figure to keep: it grows with the
// machine's load (515 s at that load of 60-90). Longer runs, as the fuzz targets get
// from libFuzzer:
//   PIXAROON_SEQ_SEEDS=20000 PIXAROON_SEQ_START=1001 bash scripts/in_test_env.sh build/app_tests \
//       --gtest_filter='FileSequences.RandomSequences'
// runs 20,000 seeds from seed 1001 (each one's length is drawn from 20-40 steps). A failure names
// its seed: PIXAROON_SEQ_SEEDS=1 PIXAROON_SEQ_START=<seed> replays it, and PIXAROON_SEQ_TRACE=1
// prints every step with the title, the save marks, the status line and the model's files.
//
// Named sequences below replay by hand the ways the editor has lost or overwritten work; the same
// checker judges them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <set>
#include <iostream>
#include <sstream>

#include "nes/codec.h"
#include "nes/fileio.h"
#include "nes/nexxt.h"
#include "nes/project.h"
#include "nes/screens.h"
#include "nes/screens_io.h"
#include "nes/colormatch.h"
#include "nes/render.h"
#include "tests/app/game_build_fixture.h"
#include "tests/app/shell_test_fixture.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

enum Part { PChr = 0, PPal = 1, PNam = 2 };
const char* const kPartNames[3] = {"CHR", "palette", "nametable"};

// ---- The user's actions.

enum class Act {
    OpenChr, OpenPal, OpenNam, OpenRom, OpenSession, OpenProject, Reopen,
    PaintTile, EditColour, EditCell, EditAttribute,
    NewScreen, DuplicateScreen, DeleteScreen,
    NewPaletteSet, SwitchPaletteSet,
    SaveAll, SaveAs, SaveProjectAs,
    Undo, Redo, Checkpoint, RestoreCheckpoint,
    New, Quit,
    Outside,
    WriteOverIt, TakeFile, CancelQuestion,        // the changed-outside question
    OfferTake, OfferKeep, OfferLater,              // the reopen offer
    UnsavedSaveAll, UnsavedDiscard, UnsavedCancel,  // the unsaved-changes question
    // Events that come whether a question is open or not: a file dropped on the window, a NEXXT
    // session's read landing from its worker, a slider the mouse still holds moving on.
    Drop, LandSession, Slider,
    // Save All while another program writes the file being saved, at one of the write's moments.
    SaveAllRaced,
    // Save As onto the file a part was bound to before: the one undo or the checkpoint brings back.
    SaveAsEarlierFile,
    // The Import Image window's workers: a palette fit asked for and a picture file asked to be
    // read; each lands later, as the events above do, and waits the same way under a question.
    FitPalette, LandFit, ImportRead, LandImportRead,
    // Save Project As, and a part's Save As, into another folder beside the run's; a project there opened.
    SaveProjectAsElsewhere, SaveAsElsewhere, OpenProjectElsewhere,
    // The Map's "Copy this screen" and "Paste over this screen".
    CopyScreen, PasteScreen,
    // Game > Build, which writes the game folder beside the project.
    GameBuild,
    // Another program changes the project file (its copy of the tiles).
    OutsideProject,
    // File > Save CHR into ROM (the ROM window's copy of game.nes), and the ROM window's Save ROM
    // answered "Overwrite".
    SaveChrIntoRom, SaveRom,
    // File > Export NEXXT Session.
    ExportNss,
    // Another program changes game.nes (a byte of its PRG), as a build of the user's own would.
    OutsideRom,
    // The CHR editor's copy and paste: a tile (the tileset's context menu) or a rectangle selected
    // in the Tile Editor (Edit > Copy), pasted over another tile.
    CopyTile, PasteTile,
    // The Sprite window's New Sprite, a pixel painted on a sprite with the pencil, and File >
    // Export NEXXT Metasprite Bank.
    NewSprite, PaintSprite, ExportMsb
};

// The Save As dialogs of the three parts, and the plain form each offers first.
const char* const kSaveAsTitles[3] = {"Save CHR As", "Save Palette As", "Save Nametable As"};
const char* const kPlainForms[3] = {"CHR", "Palette, background and sprites (32 bytes)", "Nametable"};

// One step; a, b and c pick among the choices the action has (which file, tile, value, form).
struct Step {
    Act act;
    int a = 0, b = 0, c = 0;
};

// A file replaced by another kind is a folder at its name: no save can write there, and a project
// opened names it but binds none.
enum OutsideKind {
    ChangeInPlace = 0, ChangeKeepingSizeAndTime = 1, Grow = 2, Replace = 3, TouchOnly = 4, Delete = 5, ReplaceByFolder = 6
};
constexpr int kOutsideKinds = 7;

// Files a user drops on the window: side files open into their part, a session is read on a worker.
// The session stays last: one of them is in the air at a time.
const char* const kDropped[] = {"a.chr", "b.chr", "s.chr", "a.pal", "b.pal", "h.pal",
                                "a.nam", "b.nam", "n.nam", "r.nam", "level.nss"};
constexpr int kDroppedCount = 11;

// Colours a paint may use: no entry-0 mirrors or blacker-than-black codes come into play.
const uint8_t kColours[] = {0x01, 0x02, 0x06, 0x0A, 0x11, 0x16, 0x1A, 0x1C, 0x21, 0x27, 0x2A, 0x2C, 0x30, 0x31, 0x36, 0x3A};

// The palette files a user opens: two of 32 bytes, and one third of the time h.pal, of the 16
// bytes of the background palettes alone, as many games keep them.
std::string palToOpen(const Step& s) { return s.c % 3 == 2 ? "h.pal" : s.a & 1 ? "b.pal" : "a.pal"; }
// The palette a colour edit sets: a background palette, or one time in four a sprite palette,
// whose colours a 16-byte palette file can't hold.
// The CHR files: 4 KB and 8 KB, and one third of the time s.chr, five tiles.
std::string chrToOpen(const Step& s) { return s.c % 3 == 2 ? "s.chr" : s.a & 1 ? "b.chr" : "a.chr"; }
// The nametable files: two of 1024 bytes, one third of the time n.nam, the 960 tile bytes alone,
// with no attribute table, and one time in six r.nam, a screen packed as neslib RLE under the
// plain extension (the editor tells it by its length).
std::string namToOpen(const Step& s) {
    return s.c % 3 == 2 ? "n.nam" : s.c % 6 == 1 ? "r.nam" : s.a & 1 ? "b.nam" : "a.nam";
}
int paletteToEdit(const Step& s) { return s.a % 4 + ((s.a >> 2) % 4 == 3 ? 4 : 0); }

std::string describe(const Step& s) {
    const char* ab[2] = {"a", "b"};
    std::ostringstream o;
    switch (s.act) {
        case Act::OpenChr: o << "open " << chrToOpen(s); break;
        case Act::OpenPal: o << "open " << palToOpen(s); break;
        case Act::OpenNam: o << "open " << namToOpen(s); break;
        case Act::OpenRom: o << "open game.nes (CHR ROM)" << (s.a & 1 ? " through File > Open ROM / Binary..." : ""); break;
        case Act::OpenSession: o << "open level.nss (a NEXXT session)"; break;
        case Act::OpenProject: o << "open " << (s.a & 1 ? "B" : "A") << ".pxp"; break;
        case Act::Reopen: o << "open the project again"; break;
        case Act::PaintTile: o << "paint tile " << s.a << " pixel " << s.b << " (colour choice " << s.c << ")"; break;
        case Act::EditColour: o << "set palette " << paletteToEdit(s) << " entry " << 1 + s.b % 3 << " (colour choice " << s.c << ")"; break;
        case Act::EditCell: o << "set screen cell " << s.a % 960 << " (tile choice " << s.c << ")"; break;
        case Act::EditAttribute: o << "set attribute area " << s.a % 240 << " (palette choice " << s.c << ")"; break;
        case Act::NewScreen: o << "new screen (+)"; break;
        case Act::DuplicateScreen: o << "duplicate the screen"; break;
        case Act::DeleteScreen: o << "delete the screen"; break;
        case Act::NewPaletteSet: o << (s.a & 1 ? "duplicate the palette set" : "new palette set (+)"); break;
        case Act::SwitchPaletteSet: o << "click palette set choice " << s.a; break;
        case Act::SaveAll: o << "Save All (Ctrl+S)"; break;
        case Act::SaveAs: o << "Save " << kPartNames[s.a % 3] << " As, choice " << s.b << " form " << s.c; break;
        case Act::SaveProjectAs: o << "Save Project As " << (s.a & 1 ? "B" : "A") << ".pxp"; break;
        case Act::Undo: o << "Undo"; break;
        case Act::Redo: o << "Redo"; break;
        case Act::Checkpoint: o << "save a checkpoint"; break;
        case Act::RestoreCheckpoint: o << "restore the checkpoint (F9)"; break;
        case Act::New: o << "New"; break;
        case Act::Quit: o << "Quit"; break;
        case Act::Outside: {
            const char* kinds[kOutsideKinds] = {"changes", "changes, keeping its size and time,", "grows", "replaces",
                                                "touches (no change)", "deletes", "puts a folder in place of"};
            o << "another program " << kinds[s.b % kOutsideKinds] << " bound file #" << s.a;
            break;
        }
        case Act::WriteOverIt: o << "answer \"Write over it\""; break;
        case Act::TakeFile: o << "answer \"Take the file's content\""; break;
        case Act::CancelQuestion: o << "answer \"Cancel\" to the changed-outside question"; break;
        case Act::OfferTake: o << "reopen offer: \"Take the file's content\""; break;
        case Act::OfferKeep: o << "reopen offer: \"Keep the project's copy\""; break;
        case Act::OfferLater: o << "reopen offer: Escape (decide later)"; break;
        case Act::UnsavedSaveAll: o << "unsaved-changes question: \"Save All\""; break;
        case Act::UnsavedDiscard: o << "unsaved-changes question: \"Discard\""; break;
        case Act::UnsavedCancel: o << "unsaved-changes question: \"Cancel\""; break;
        case Act::Drop: o << "drop " << kDropped[s.a % kDroppedCount] << " on the window"; break;
        case Act::LandSession: o << "the session's read lands"; break;
        case Act::Slider: o << "a held slider sets palette " << paletteToEdit(s) << " entry " << 1 + s.b % 3 << " (colour choice " << s.c << ")"; break;
        case Act::SaveAsEarlierFile: o << "Save " << kPartNames[s.a % 3] << " As the file it had before"; break;
        case Act::SaveAllRaced: {
            const char* moments[4] = {"the gate's look", "the write's start", "the rename", "the stamp"};
            o << "Save All while another program " << (s.b & 1 ? "replaces" : "changes") << " the file it saves, at "
              << moments[s.a % 4];
            break;
        }
        case Act::FitPalette: o << "Import Image: fit BG palette " << s.a % 4 << " to the picture (on the worker)"; break;
        case Act::LandFit: o << "the palette fit lands"; break;
        case Act::ImportRead: o << "Import Image: open art.png (read on the worker)"; break;
        case Act::LandImportRead: o << "the Import Image read lands"; break;
        case Act::SaveProjectAsElsewhere: o << "Save Project As far/" << (s.a & 1 ? "B" : "A") << ".pxp (another folder)"; break;
        case Act::SaveAsElsewhere: o << "Save " << kPartNames[s.a % 3] << " As far/d" << (s.a % 3 == 0 ? ".chr" : s.a % 3 == 1 ? ".pal" : ".nam"); break;
        case Act::OpenProjectElsewhere: o << "open far/" << (s.a & 1 ? "B" : "A") << ".pxp"; break;
        case Act::CopyScreen: o << "Map: copy this screen"; break;
        case Act::PasteScreen: o << "Map: paste over this screen"; break;
        case Act::GameBuild: o << "Game > Build"; break;
        case Act::OutsideProject: o << "another program changes the project file (value " << s.c << ")"; break;
        case Act::SaveChrIntoRom: o << "File > Save CHR into ROM"; break;
        case Act::SaveRom: o << "ROM window: Save ROM, \"Overwrite\""; break;
        case Act::ExportNss: o << "File > Export NEXXT Session as out.nss"; break;
        case Act::OutsideRom: o << "another program changes game.nes (value " << s.c << ")"; break;
        case Act::CopyTile:
            if (s.a & 1)
                o << "Tile Editor: select " << 1 + s.c % (8 - s.b % 8) << "x" << 1 + (s.c >> 3) % (8 - s.b / 8 % 8) << " pixels at "
                  << s.b % 8 << "," << s.b / 8 % 8 << " of tile choice " << (s.a >> 1) << ", Edit > Copy";
            else
                o << "tileset: Copy tile choice " << (s.a >> 1);
            break;
        case Act::PasteTile:
            o << ((s.a & 1) ? "Tile Editor: show tile choice " : "tileset: Paste over tile choice ") << (s.a >> 1)
              << ((s.a & 1) ? ", Edit > Paste, Enter" : "");
            break;
        case Act::NewSprite: o << "Sprite window: New Sprite (16x16)"; break;
        case Act::PaintSprite:
            o << "pencil on sprite choice " << s.a << " pixel " << (s.a * 7 + s.b) % 256 << " (colour " << 1 + s.c % 3 << ")";
            break;
        case Act::ExportMsb: o << "File > Export NEXXT Metasprite Bank as out.msb"; break;
    }
    return o.str();
}

// ---- The model: what the user's document holds and which files it is bound to.

struct Screen {
    int id = 0;
    Bytes bytes;  // 1024: tiles and attributes, as a nametable file holds them
};

struct PaletteSet {
    int id = 0;
    Bytes colours;  // 32 bytes; the live ones (ModelDoc::pal) for the set on show
};

struct ModelDoc {
    Bytes chr, pal;  // pal: the live palettes, those of the set on show
    std::vector<PaletteSet> sets{PaletteSet{0, {}}};
    int curSet = 0;
    int palSet = 0;  // the set the palette file holds, whichever set is on show
    std::vector<Screen> screens;
    int cur = 0;
    int namScreen = -1;   // the screen the nametable file holds (bound to nothing once it is deleted)
    // The sprites, 16x16 each: the pixels of their one frame and layer. They live in the project alone.
    std::vector<Bytes> sprites;
    // The files: bound side files, by name in the run's folder, and the project. Undo of a plain
    // edit leaves them as they are; undo of a step that replaced content from a file takes them back.
    std::string file[3];
    // How many bytes the palette file holds: 32, or 16 for the background palettes alone. It goes
    // with the file, as does what a file last held of the sprite colours (a 16-byte file holds none
    // of them: a 32-byte palette file or the project did), the document's 32 palette bytes then.
    int palBytes = 32;
    Bytes spriteOnFile;
    // The same for the nametable file: 1024 bytes, or 960 for the tiles alone; and what a file last
    // held of the attributes (a screen's 1024 bytes then: a 960-byte file reads as palette 0 throughout).
    int namBytes = 1024;
    // The nametable file is a ".nam" holding neslib RLE data: saves over it keep it packed.
    bool namRle = false;
    Bytes attributesOnFile;
    // What a file held of them when the short file was read (a 960-byte file's own attributes, palette
    // 0 throughout): an undo back to the read brings that back, and a file held it.
    Bytes spriteAtRead, attributesAtRead;
    // What each part's file held when the part last read it (an open, or its content taken): that
    // the user has seen, while the binding lasts; undo and a checkpoint take it back with the file.
    Bytes read[3];
    std::string project;
    // A side file the reopened project named but found gone (or of another kind): bound to none, and
    // the project file may go on naming it until the part is bound to another file.
    std::string goneOnOpen[3];
    int docId = 1;  // which document this is: a session import makes another, undo brings it back
    // Which state of the document this is: every undo step makes a new one, undo and redo bring the
    // step's own back (a worker's result lands only in the state it was asked in).
    uint64_t stateTok = 0;
};

// Which files an undo step takes back with its content: a bit per side part (PChr ..), and
// kWholeDocument for a step that made another document (a session), its project file too.
constexpr unsigned kAllSides = 7, kWholeDocument = 15;

struct UndoEntry {
    ModelDoc doc;
    unsigned parts = 0;
};

// A new document as the program makes one (encoded once: the checks ask for it at every step).
const ModelDoc& blankDoc() {
    static const ModelDoc fresh = [] {
        const nes::DocState s;
        ModelDoc d;
        d.chr = s.chr.encode(0, s.chr.tileCount);
        d.pal.assign(s.palettes.colors, s.palettes.colors + 32);
        d.spriteOnFile = d.pal;  // the program's own sprite colours: nothing of the user's to lose
        d.attributesOnFile = s.nametable.encode(true);
        d.screens.push_back({0, s.nametable.encode(true)});
        return d;
    }();
    return fresh;
}
ModelDoc freshDoc(int screenId) {
    ModelDoc d = blankDoc();
    d.screens[0].id = screenId;
    d.namScreen = screenId;  // the screen a nametable file would hold
    return d;
}

int pixelAt(const Bytes& chr, int tile, int pixel) {
    const size_t at = (size_t)tile * 16 + (size_t)(pixel / 8);
    const int shift = 7 - pixel % 8;
    return ((chr[at] >> shift) & 1) | (((chr[at + 8] >> shift) & 1) << 1);
}

int areaAt(const Bytes& nam, int area) {
    const int ax = area % 16, ay = area / 16;
    return (nam[960 + (size_t)(ay / 2) * 8 + (size_t)(ax / 2)] >> (((ay & 1) * 2 + (ax & 1)) * 2)) & 3;
}

void setPixel(Bytes& chr, int tile, int pixel, int value) {
    const size_t at = (size_t)tile * 16 + (size_t)(pixel / 8);
    const uint8_t bit = uint8_t(0x80 >> (pixel % 8));
    chr[at] = uint8_t((chr[at] & ~bit) | (value & 1 ? bit : 0));
    chr[at + 8] = uint8_t((chr[at + 8] & ~bit) | (value & 2 ? bit : 0));
}

void setArea(Bytes& nam, int area, int palette) {
    const int ax = area % 16, ay = area / 16;
    const size_t at = 960 + (size_t)(ay / 2) * 8 + (size_t)(ax / 2);
    const int shift = ((ay & 1) * 2 + (ax & 1)) * 2;
    nam[at] = uint8_t((nam[at] & ~(3 << shift)) | (palette << shift));
}

// The same sprite colours: a 16-byte palette file's game shows entries 16, 20, 24 and 28 as the
// universal colour, which the background holds.
bool sameSpriteColours(const Bytes& colours, const Bytes& onFile) {
    if (colours.size() != 32 || onFile.size() != 32) return colours.size() == onFile.size();
    for (size_t i = 16; i < 32; ++i)
        if (i % 4 != 0 && colours[i] != onFile[i]) return false;
    return true;
}

// The same attributes: the attribute table less the bits of its last row that lie below the screen.
bool sameAttributes(const Bytes& screen, const Bytes& onFile) {
    if (screen.size() != 1024 || onFile.size() != 1024) return screen.size() == onFile.size();
    for (size_t i = 960; i < 1024; ++i)
        if ((screen[i] ^ onFile[i]) & (i >= 1016 ? 0x0F : 0xFF)) return false;
    return true;
}

// A ".nam" of neither nametable length holds neslib RLE data, as the editor reads it.
bool rleInNam(const std::string& name, const Bytes& bytes) {
    return nes::lowerExt(name) == ".nam" && bytes.size() != 960 && bytes.size() != 1024;
}

// What a side file holds, unpacked as its extension (or a .nam's length) says.
bool unpack(const std::string& name, const Bytes& bytes, Bytes& out) {
    const std::string ext = nes::lowerExt(name);
    if (ext == ".rle" || rleInNam(name, bytes)) return nes::rleDecode(bytes.data(), bytes.size(), out);
    if (ext == ".lz4") return nes::lz4Decompress(bytes.data(), bytes.size(), out, 1 << 20);
    out = bytes;
    return true;
}

std::string firstDifference(const Bytes& got, const Bytes& want) {
    if (got.size() != want.size())
        return std::to_string(got.size()) + " bytes where the document has " + std::to_string(want.size());
    for (size_t i = 0; i < got.size(); ++i)
        if (got[i] != want[i]) {
            std::ostringstream o;
            o << "byte " << i << " is $" << std::hex << int(got[i]) << " where the document has $" << int(want[i]);
            return o.str();
        }
    return "";
}

// What a project file holds, decoded.
struct ProjectView {
    Bytes chr, pal;
    std::vector<Bytes> sets;  // every palette set's colours, the live ones for the set on show
    std::vector<Bytes> screens;
    std::vector<Bytes> sprites;  // each sprite's first frame, bottom layer
    int namItem = -1;
    std::string side[3];
};

// The other folder of a run: a sibling of its own, so a file there is outside a project in the run's
// folder and the other way round. Its files are named "far/<name>".
fs::path otherFolder(const fs::path& folder) { return folder.parent_path() / (folder.filename().string() + "-far"); }

bool readProject(const Bytes& bytes, ProjectView& v, std::string& why) {
    nes::DocState st;
    nes::SideFileLayout layout;
    nes::SideFilePaths paths;
    if (!nes::decodeProject(bytes, st, why, nullptr, nullptr, &layout, &paths)) return false;
    v.chr = st.chr.encode(0, st.chr.tileCount);
    v.pal.assign(st.palettes.colors, st.palettes.colors + 32);
    if (st.paletteSets.empty()) v.sets.push_back(v.pal);
    for (size_t i = 0; i < st.paletteSets.size(); ++i)
        v.sets.push_back((int)i == st.curPaletteSet ? v.pal
                                                    : Bytes(st.paletteSets[i].palettes.colors, st.paletteSets[i].palettes.colors + 32));
    const int items = std::max(1, (int)st.screenItems.size());
    for (int i = 0; i < items; ++i) v.screens.push_back(nes::itemScreen(st, i, 0).encode(true));
    for (const nes::Sprite& sp : st.sprites)
        v.sprites.push_back(sp.frames.empty() || sp.frames[0].pixels.empty() ? Bytes() : Bytes(sp.frames[0].pixels[0]));
    v.namItem = paths.namScreenKnown ? paths.namItem : st.curScreenItem;
    for (int i = 0; i < 3; ++i) v.side[i] = paths.path[i];  // as the project names it: resolved by projectHolds
    return true;
}

// ---- One run: an editor in a folder of its own, the model beside it, the checks after each step.

struct UserRun {
    fs::path folder;
    std::unique_ptr<Editor> ed;
    std::vector<std::string> failures;

    // The model.
    ModelDoc doc;
    std::string& project = doc.project;
    std::vector<UndoEntry> undoStack, redoStack;
    int docSerial = 1, nextScreenId = 1, nextSetId = 1;
    uint64_t stateSerial = 0;  // gives ModelDoc::stateTok
    std::vector<std::pair<int, ModelDoc>> checkpoints;  // newest last, with the document they belong to
    // What this document has seen at each path (read, written, or agreed to be written over).
    std::map<std::string, Bytes> known;
    std::set<std::string> ownProjects;  // the project files this document was saved to or opened from
    // What the files hold as far as the model knows, and their identity and time to tell a write.
    std::map<std::string, Bytes> disk;
    // Which file, its size, its time and its inode's change time: every write changes one of them
    // (the change time even when another program puts the time back).
    struct FileStat {
        uint64_t inode = 0, size = 0;
        int64_t mtimeNs = 0, ctimeNs = 0;
        bool operator!=(const FileStat& o) const {
            return inode != o.inode || size != o.size || mtimeNs != o.mtimeNs || ctimeNs != o.ctimeNs;
        }
    };
    std::map<std::string, FileStat> diskStat;
    // Each project file's content as last decoded, with what it decoded to.
    mutable std::map<std::string, std::pair<Bytes, ProjectView>> projectViews;
    // What each project file was written with: the document and what it knew of its side files.
    struct ProjectRecord {
        ModelDoc doc;
        std::map<std::string, Bytes> sideKnown;
    };
    std::map<std::string, ProjectRecord> projects;
    // Files dropped while a question was open, to open after its answer; a session read on a worker,
    // with the document it was asked in and the files opened after it (they open into it).
    std::vector<std::string> waitingOpens;
    struct SessionJob {
        int docId = 0;
        std::vector<std::string> after;
    };
    std::optional<SessionJob> session;
    // A New, Quit or open waiting for the unsaved-changes answer, with what the user had: a project
    // open, files opened into a part (the first one asked; the rest of its batch opens after it), a
    // ROM whose tiles replace the CHR, or a session whose read landed over the work.
    struct Pending {
        Act act;
        std::string open;  // the project to open
        ModelDoc had;
        uint64_t identity = 0;
        bool discard = false;
        std::vector<std::string> opens;  // the side files or the ROM
        SessionJob landed;               // the session read (act LandSession)
        uint64_t stateAtAsk = 0;         // the editor's state when it asked
    };
    std::optional<Pending> pending;
    bool unsavedAsked = false;
    // A slider moved since the open question was asked: its answer is about another state.
    bool movedUnderQuestion = false;
    // A palette fit on the Import Image window's worker: where it was asked (the document, its
    // state and files, the picture) and the colours it finds. It lands only there.
    struct FitJob {
        int docId = 0;
        uint64_t stateTok = 0;
        std::string files[4];  // the side files, then the project
        int pictures = 0;
        int set = 0;  // the palette set on show: the colours are found for its palette
        int sub = 0;
        std::vector<int> colours;
    };
    std::optional<FitJob> fit;
    bool importPicture = false;  // the window holds the picture (a fit needs one)
    bool importReading = false;  // art.png is read on the window's worker
    int importPictures = 0;      // pictures the window took: a fit asked for an earlier one is not applied
    // The Map's copied screen (the window's, not the document's: it outlives New and an open).
    std::optional<Bytes> mapClip;
    // The CHR editor's copied pixels, a w x h rectangle (the canvas's, as the Map's copy is).
    struct TileClip {
        int w = 8, h = 8;
        Bytes pixels;
    };
    std::optional<TileClip> tileClip;
    // The ROM window's copy of game.nes, with the CHR written into it since; this step's Save ROM.
    std::optional<Bytes> romImage;
    bool romSave = false;
    // The ROM window's copy holds CHR written into it since it was read or last written: in no file.
    bool romUnsaved = false;
    Bytes romSeen;  // what game.nes held when the ROM window read or last wrote it
    // This step's and the open question's consent: files the user chose in a Save As dialog (with
    // the part they were chosen for; -1 the project), and files "Write over it" was answered for.
    std::map<std::string, int> chosen;
    std::map<std::string, int> palFormChosen;  // the bytes of the palette form picked for it: 16 or 32
    std::map<std::string, int> namFormChosen;  // the nametable form's: 960, 1024, or 0 (a packed form keeps the size)
    std::set<std::string> namRleChosen;        // the nametable form picked for it is neslib RLE
    std::set<std::string> writeOver;
    // The dialogs of this step: title start -> (name, filter name).
    std::map<std::string, std::pair<std::string, std::string>> dialogPlan;
    // Files this document's editor has looked at since another program last changed them: the gate's
    // look before a write, a project's open reading its side files, a changed-outside question about
    // one. From then on a part shown saved must be what its file holds now; before, what the editor
    // last saw there (it can't have known of the change). `looksThisStep`: the looks of the step
    // running, `lookedBefore`: `looked` as the step found it.
    std::set<std::string> looked, looksThisStep, lookedBefore;
    // Another program's write at a moment of this step's save, when one is due (SaveAllRaced).
    std::function<void(nes::WriteStep, const std::string&)> racer;

    explicit UserRun(const fs::path& f) : folder(f) {
        fs::create_directories(folder);
        fs::create_directories(otherFolder(folder));
        makeFiles();
        startEditor();
        doc = freshDoc(0);
        scan();
        // Every look the editor takes at a file, after whatever another program does at that moment.
        nes::setWriteHookForTests([this](nes::WriteStep at, const std::string& path) {
            if (racer) racer(at, path);
            if (at != nes::WriteStep::Looking) return;
            const std::string name = nameOf(path);
            looked.insert(name);
            looksThisStep.insert(name);
        });
    }
    ~UserRun() { nes::setWriteHookForTests(nullptr); }
    UserRun(const UserRun&) = delete;
    UserRun& operator=(const UserRun&) = delete;

    std::string full(const std::string& name) const {
        if (name.rfind("far/", 0) == 0) return (otherFolder(folder) / name.substr(4)).string();
        return (folder / name).string();
    }
    std::string nameOf(const std::string& path) const {
        const fs::path p = fs::path(path).lexically_normal();
        return (p.parent_path() == otherFolder(folder) ? "far/" : "") + p.filename().string();
    }
    // A side file as a project file names it: relative to the project's folder, or a whole path.
    std::string sideName(const std::string& projectName, const std::string& named) const {
        if (named.empty()) return "";
        const fs::path p(named);
        return nameOf((p.is_relative() ? fs::path(full(projectName)).parent_path() / p : p).string());
    }

    void startEditor() {
        ed = std::make_unique<Editor>(nullptr);
        ed->exeDir = folder.string();
        dialogs::setResponderForTests([this](dialogs::Request& r) {
            if (r.title == "Open ROM or Binary") return std::vector<std::string>{full("game.nes")};
            for (const auto& [title, answer] : dialogPlan) {
                if (r.title.rfind(title, 0) != 0) continue;
                r.chosenFilter = 0;
                for (size_t i = 0; i < r.filters.size(); ++i)
                    if (answer.second == r.filters[i].name) r.chosenFilter = (int)i;
                const int part = title == "Save Project As" ? -1 : title == "Save CHR As" ? PChr : title == "Save Palette As" ? PPal : PNam;
                chosen[answer.first] = part;
                // The form the user picked, or the dialog's first when they picked none.
                const std::string form = r.filters.empty() ? "" : r.filters[(size_t)r.chosenFilter].name;
                if (part == PNam)
                    namFormChosen[answer.first] = form.find("960 bytes") != std::string::npos ? 960 : form == "Nametable" ? 1024 : 0;
                if (part == PNam && form.find("RLE") != std::string::npos) namRleChosen.insert(answer.first);
                if (part == PPal)
                    palFormChosen[answer.first] =
                        !r.filters.empty() && std::string(r.filters[(size_t)r.chosenFilter].name).find("16 bytes") != std::string::npos ? 16 : 32;
                return std::vector<std::string>{full(answer.first)};
            }
            return std::vector<std::string>();  // cancelled
        });
    }

    void makeFiles() {
        auto put = [&](const std::string& name, const Bytes& b) { writeBytes(folder / name, b); };
        Bytes a(4096), b(8192);
        for (size_t i = 0; i < a.size(); ++i) a[i] = uint8_t(i * 3 + 1);
        for (size_t i = 0; i < b.size(); ++i) b[i] = uint8_t((i * 7) ^ 0x5A);
        put("a.chr", a);
        put("b.chr", b);
        for (int k = 0; k < 2; ++k) {
            Bytes pal(32);
            for (int i = 0; i < 32; ++i) pal[(size_t)i] = i % 4 == 0 ? 0x0F : kColours[(i + k * 5) % 16];
            put(k ? "b.pal" : "a.pal", pal);
            Bytes nam(1024, 0);
            for (int i = 0; i < 960; ++i) nam[(size_t)i] = uint8_t(i / (k ? 3 : 5));
            for (int i = 960; i < 1016; ++i) nam[(size_t)i] = uint8_t(i * (k ? 13 : 29));
            put(k ? "b.nam" : "a.nam", nam);
        }
        Bytes half(16);  // the background palettes alone
        for (int i = 0; i < 16; ++i) half[(size_t)i] = i % 4 == 0 ? 0x0F : kColours[(i + 11) % 16];
        put("h.pal", half);
        Bytes tiles(960);  // a nametable's tiles alone
        for (int i = 0; i < 960; ++i) tiles[(size_t)i] = uint8_t(i / 7 + 3);
        put("n.nam", tiles);
        // A screen packed as neslib RLE, under the plain extension: rows of runs, as a title screen
        // has, and a packed length that is no nametable's.
        Bytes screen(1024, 0);
        for (int i = 0; i < 960; ++i) screen[(size_t)i] = uint8_t((i / 32) % 5 == 0 ? i % 11 : 0x24);
        for (int i = 960; i < 1024; ++i) screen[(size_t)i] = uint8_t(i % 3 == 0 ? 0x55 : 0);
        std::string why;
        put("r.nam", nes::rleEncode(screen, &why));
        Bytes few(5 * 16);  // a few tiles, as a font or a sprite sheet's start
        for (size_t i = 0; i < few.size(); ++i) few[i] = uint8_t(i * 9 + 2);
        put("s.chr", few);
        Bytes rom(16 + 16384 + 8192, 0);
        const char header[] = {'N', 'E', 'S', 0x1A, 1, 1};
        std::copy(header, header + 6, rom.begin());
        for (size_t i = 0; i < 8192; ++i) rom[16 + 16384 + i] = uint8_t(i * 11 + 7);
        put("game.nes", rom);
        static const std::string session = nes::exportNss(sessionState(), nullptr);  // the same every run
        put("level.nss", Bytes(session.begin(), session.end()));
    }
    // What level.nss holds: tiles, colours and a screen of its own.
    static nes::DocState sessionState() {
        nes::DocState st;
        Bytes chr(8192), nam(1024, 0), pal(32);
        for (size_t i = 0; i < chr.size(); ++i) chr[i] = uint8_t(i * 5 + 3);
        for (int i = 0; i < 960; ++i) nam[(size_t)i] = uint8_t(i % 7 + i / 64);
        for (int i = 960; i < 1016; ++i) nam[(size_t)i] = uint8_t(i * 17);
        for (int i = 0; i < 32; ++i) pal[(size_t)i] = i % 4 == 0 ? 0x0F : kColours[(i + 9) % 16];
        st.chr.decode(chr.data(), chr.size());
        st.nametable.decode(nam.data(), nam.size());
        st.palettes.decode(pal.data(), pal.size());
        return st;
    }

    void fail(const std::string& what) { failures.push_back(what); }

    // ---- The folder as it is now: every file of a kind the editor reads or writes.
    static bool ours(const fs::path& p) {
        const std::string ext = nes::lowerExt(p.string());
        return ext == ".chr" || ext == ".pal" || ext == ".nam" || ext == ".rle" || ext == ".lz4" || ext == ".pxp" ||
               ext == ".nes";
    }
    std::map<std::string, FileStat> stats() const {
        std::map<std::string, FileStat> out;
        for (const auto& e : fs::directory_iterator(folder)) statInto(out, e.path(), "");
        for (const auto& e : fs::directory_iterator(otherFolder(folder))) statInto(out, e.path(), "far/");
        return out;
    }
    static void statInto(std::map<std::string, FileStat>& out, const fs::path& path, const std::string& prefix) {
        if (!ours(path)) return;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;  // a folder at a file's name holds nothing
        out[prefix + path.filename().string()] = {(uint64_t)st.st_ino, (uint64_t)st.st_size,
                                                  (int64_t)st.st_mtim.tv_sec * 1000000000 + st.st_mtim.tv_nsec,
                                                  (int64_t)st.st_ctim.tv_sec * 1000000000 + st.st_ctim.tv_nsec};
    }
    Bytes read(const std::string& name) const {
        Bytes b;
        nes::readFile(full(name), b);
        return b;
    }
    // Takes the folder as it is as what the model knows (at the start, and after another program).
    void scan() {
        for (const auto& [name, st] : stats()) {
            disk[name] = read(name);
            diskStat[name] = st;
        }
    }

    // ---- What a file should hold.

    // The part of the document a side file bound to it holds, unpacked; empty when none.
    Bytes partBytes(const ModelDoc& d, int part) const {
        if (part == PChr) return d.chr;
        if (part == PPal) {
            for (size_t i = 0; i < d.sets.size(); ++i)
                if (d.sets[i].id == d.palSet) return (int)i == d.curSet ? d.pal : d.sets[i].colours;
            return {};
        }
        for (const Screen& s : d.screens)
            if (s.id == d.namScreen) return s.bytes;
        return {};
    }
    // What the part's file holds unpacked, by its form: a 16-byte palette file the first 16 bytes.
    Bytes fileForm(const ModelDoc& d, int part) const {
        Bytes b = partBytes(d, part);
        if (part == PPal && d.palBytes == 16 && b.size() == 32) b.resize(16);
        if (part == PNam && d.namBytes == 960 && b.size() == 1024) b.resize(960);
        return b;
    }
    // The nametable file holds the tiles alone, and the attributes of its screen are not what a file
    // last held of them. Palette 0 throughout (a new screen's) is what the file reads back as.
    bool attributesInNoFile(const ModelDoc& d) const {
        const Bytes screen = partBytes(d, PNam);
        Bytes blank = screen;
        if (blank.size() == 1024) std::fill(blank.begin() + 960, blank.end(), 0);
        return d.namBytes == 960 && !boundFile(d, PNam).empty() && !sameAttributes(screen, d.attributesOnFile) &&
               !sameAttributes(screen, d.attributesAtRead) && !sameAttributes(screen, blank);
    }
    // The palette file holds the background palettes alone, and the sprite colours of its set are
    // not what a file last held of them.
    // The program's own sprite colours (a new palette set's) are nothing of the user's to lose.
    bool spritesInNoFile(const ModelDoc& d) const {
        static const nes::Palettes fresh;
        const Bytes colours = partBytes(d, PPal);
        return d.palBytes == 16 && !boundFile(d, PPal).empty() && !sameSpriteColours(colours, d.spriteOnFile) &&
               !sameSpriteColours(colours, d.spriteAtRead) && !sameSpriteColours(colours, Bytes(fresh.colors, fresh.colors + 32));
    }
    std::string sideHolds(const ModelDoc& d, int part, const std::string& name) const {
        const auto it = disk.find(name);
        if (it == disk.end()) return name + " is not there";
        Bytes raw;
        if (!unpack(name, it->second, raw)) return name + " can't be unpacked";
        if (part == PNam && rleInNam(name, it->second) != (d.namRle && nes::lowerExt(name) == ".nam"))
            return name + (d.namRle ? " holds the nametable unpacked, where its file was neslib RLE data"
                                    : " holds packed data, where the nametable's form is raw");
        const std::string diff = firstDifference(raw, fileForm(d, part));
        return diff.empty() ? "" : name + " holds other " + kPartNames[part] + " content than the document: " + diff;
    }
    std::string projectHolds(const ModelDoc& d, const std::string& name) const {
        const auto it = disk.find(name);
        if (it == disk.end()) return name + " is not there";
        return projectHolds(d, name, it->second);
    }
    // The same for `bytes` as the project file's content.
    std::string projectHolds(const ModelDoc& d, const std::string& name, const Bytes& bytes) const {
        // Decoded once per content: most steps judge a project file that did not change.
        auto& cached = projectViews[name];
        if (cached.first.empty() || cached.first != bytes) {
            cached.second = ProjectView();
            cached.first.clear();
            std::string why;
            if (!readProject(bytes, cached.second, why)) return name + " can't be read: " + why;
            cached.first = bytes;
        }
        const ProjectView& v = cached.second;
        std::string diff = firstDifference(v.chr, d.chr);
        if (!diff.empty()) return name + " holds other CHR content than the document: " + diff;
        // Which set is on show is no file's business: each set's colours are.
        if (v.sets.size() != d.sets.size())
            return name + " holds " + std::to_string(v.sets.size()) + " palette sets where the document has " +
                   std::to_string(d.sets.size());
        for (size_t i = 0; i < d.sets.size(); ++i) {
            diff = firstDifference(v.sets[i], (int)i == d.curSet ? d.pal : d.sets[i].colours);
            if (!diff.empty()) return name + " holds another palette set " + std::to_string(i) + " than the document: " + diff;
        }
        if (v.screens.size() != d.screens.size())
            return name + " holds " + std::to_string(v.screens.size()) + " screens where the document has " +
                   std::to_string(d.screens.size());
        for (size_t i = 0; i < d.screens.size(); ++i) {
            diff = firstDifference(v.screens[i], d.screens[i].bytes);
            if (!diff.empty()) return name + " holds another screen " + std::to_string(i) + " than the document: " + diff;
        }
        if (v.sprites != d.sprites) return name + " holds other sprites than the document";
        for (int p = 0; p < 3; ++p) {
            const std::string side = sideName(name, v.side[p]);
            if (side != boundFile(d, p) && !(boundFile(d, p).empty() && side == d.goneOnOpen[p]))
                return name + " names " + (side.empty() ? "no file" : side) + " as its " + kPartNames[p] +
                       " file where the document is bound to " + (boundFile(d, p).empty() ? "none" : boundFile(d, p));
        }
        if (!boundFile(d, PNam).empty()) {
            int at = -1;
            for (size_t i = 0; i < d.screens.size(); ++i)
                if (d.screens[i].id == d.namScreen) at = (int)i;
            if (v.namItem != at)
                return name + " has its nametable file hold screen " + std::to_string(v.namItem) + " where it holds screen " +
                       std::to_string(at);
        }
        return "";
    }
    static std::string boundFile(const ModelDoc& d, int part) {
        if (part == PNam) {
            bool there = false;
            for (const Screen& sc : d.screens) there |= sc.id == d.namScreen;
            if (!there) return "";
        }
        return d.file[part];
    }
    // The file held `bytes` when this document last saw it: wrote it, agreed to its being written
    // over, or read it into the part still bound to it.
    bool saw(const std::string& name, const Bytes& bytes) const {
        const auto k = known.find(name);
        if (k != known.end() && k->second == bytes) return true;
        for (int p = 0; p < 3; ++p)
            if (doc.file[p] == name && doc.read[p] == bytes) return true;
        return false;
    }
    // The file still holds what this document last saw there: the editor can tell it is saved.
    bool unchangedSinceSeen(const std::string& name) const {
        const auto f = disk.find(name);
        return f != disk.end() && saw(name, f->second);
    }
    // The part is what the editor last saw in the file: what the document wrote, read or agreed to
    // there, or what the part's binding read.
    bool partIsLastSeen(const ModelDoc& d, int part, const std::string& name) const {
        const Bytes want = fileForm(d, part);
        auto holds = [&](const Bytes& bytes) {
            Bytes raw;
            return unpack(name, bytes, raw) && raw == want;
        };
        const auto k = known.find(name);
        return (k != known.end() && holds(k->second)) || (d.file[part] == name && holds(d.read[part]));
    }
    // Why the file bound to the part does not hold it as far as the editor can know; "" when it does.
    // A file that holds what the document last saw there, or one the editor looked at since another
    // program changed it (`looks`), must hold the part. Before its look the editor can't know of
    // the change, so the part must be what it last saw there: content no file ever held is never
    // held, whatever happened to the file.
    std::string sideHeld(const ModelDoc& d, int part, const std::string& name, const std::set<std::string>& looks) const {
        if (unchangedSinceSeen(name) || looks.count(name)) return sideHolds(d, part, name);
        if (partIsLastSeen(d, part, name)) return "";
        return name + " was changed by another program, and before that held other " + kPartNames[part] +
               " content than the document (the editor has not looked at it since)";
    }
    // The same rule for the project file: changed by another program and not looked at since, it
    // must have held the document when the editor last saw it.
    std::string projectHeld(const ModelDoc& d, const std::string& proj, const std::set<std::string>& looks) const {
        if (unchangedSinceSeen(proj) || looks.count(proj)) return projectHolds(d, proj);
        const auto k = known.find(proj);
        const std::string why = k == known.end() ? proj + " was never seen by this document" : projectHolds(d, proj, k->second);
        return why.empty() ? "" : proj + " was changed by another program, and before that: " + why;
    }
    // The same rule for the part on show alone (the CHR, the set on show, the screen on show): a
    // file opened into it replaces it and nothing else of the project.
    std::string projectHoldsPart(const ModelDoc& d, int part, const std::string& proj, const std::set<std::string>& looks) const {
        const bool current = unchangedSinceSeen(proj) || looks.count(proj);
        const auto k = current ? disk.find(proj) : known.find(proj);
        if (k == (current ? disk.end() : known.end())) return proj + " was never seen by this document";
        auto& cached = projectViews[proj];
        if (cached.first.empty() || cached.first != k->second) {
            cached.second = ProjectView();
            cached.first.clear();
            std::string why;
            if (!readProject(k->second, cached.second, why)) return proj + " can't be read: " + why;
            cached.first = k->second;
        }
        const ProjectView& v = cached.second;
        const std::string before = current ? "" : proj + " was changed by another program, and before that: ";
        if (part == PChr) {
            const std::string diff = firstDifference(v.chr, d.chr);
            return diff.empty() ? "" : before + proj + " holds other CHR content than the document: " + diff;
        }
        if (part == PPal) {
            if ((size_t)d.curSet >= v.sets.size()) return before + proj + " holds no palette set " + std::to_string(d.curSet);
            const std::string diff = firstDifference(v.sets[(size_t)d.curSet], d.pal);
            return diff.empty() ? "" : before + proj + " holds another palette set on show than the document: " + diff;
        }
        if ((size_t)d.cur >= v.screens.size()) return before + proj + " holds no screen " + std::to_string(d.cur);
        const std::string diff = firstDifference(v.screens[(size_t)d.cur], d.screens[(size_t)d.cur].bytes);
        return diff.empty() ? "" : before + proj + " holds another screen on show than the document: " + diff;
    }
    // Where the document's parts are not held by a file; "" when every part is. `looks`: the files
    // the editor had looked at since another program changed them (see sideHeld).
    std::string missingFromFiles(const ModelDoc& d, const std::string& proj, const std::set<std::string>& looks) const {
        const ModelDoc& fresh = blankDoc();
        const bool projectOk = !proj.empty();
        if (projectOk) {
            const std::string why = projectHeld(d, proj, looks);
            if (!why.empty()) return why;
        }
        for (int p = 0; p < 3; ++p) {
            const std::string f = boundFile(d, p);
            if (!f.empty()) {
                // A side file another program changed: the project's copy holds the part (opened
                // again, the project offers the file's content against it); with no project to
                // hold it, the file must, as far as the editor can know.
                if (projectOk && !unchangedSinceSeen(f)) continue;
                const std::string why = sideHeld(d, p, f, looks);
                if (!why.empty()) return why;
                if (p == PPal && proj.empty() && spritesInNoFile(d))
                    return f + " holds the background palettes alone, and the sprite colours are in no file";
                if (p == PNam && proj.empty() && attributesInNoFile(d))
                    return f + " holds the tiles alone, and the screen's attributes are in no file";
            } else if (proj.empty() && p != PNam) {
                const bool blank = p == PChr ? d.chr == fresh.chr : partBytes(d, PPal) == fresh.pal;
                if (!blank) return std::string("the document's ") + kPartNames[p] + " is in no file";
            }
        }
        // Screens besides the one a nametable file holds, and palette sets besides the one a palette
        // file holds, live in the project alone.
        if (proj.empty() && d.sets.size() > 1) return "a palette set of the document is in no file";
        if (proj.empty() && !d.sprites.empty()) return "a sprite of the document is in no file";
        if (proj.empty()) {
            const std::string nam = boundFile(d, PNam);
            const Bytes onFile = nam.empty() ? fresh.screens[0].bytes : partBytes(d, PNam);
            for (const Screen& sc : d.screens)
                if (sc.bytes != fresh.screens[0].bytes && sc.bytes != onFile) return "a screen of the document is in no file";
        }
        return "";
    }

    // ---- The checks after a step.

    // After a step that saves (or answers a question a save asked), every file is read again; after
    // any other step a file whose identity, size and times are as they were is taken as unwritten,
    // as an editor that wrote there would have had to write in place within one clock tick.
    void judgeWrites(const std::map<std::string, int>& bindBefore, const std::string& projectBefore, bool saving) {
        const auto now = stats();
        std::vector<std::string> written;
        for (const auto& [name, st] : now) {
            const auto was = diskStat.find(name);
            if (was == diskStat.end() || was->second != st || (saving && read(name) != disk[name])) written.push_back(name);
        }
        // In the order Save All writes them: the CHR, palette and nametable files, then the project,
        // which records what they hold then. A side file that rebinds its part is an undo step, so
        // the last one written is the first one undo takes back.
        auto order = [&](const std::string& n) {
            if (nes::lowerExt(n) == ".pxp") return 3;
            const auto pick = chosen.find(n);
            if (pick != chosen.end() && pick->second >= 0) return pick->second;
            for (int p = 0; p < 3; ++p)
                if (boundFile(doc, p) == n) return p;
            return 3;
        };
        std::stable_sort(written.begin(), written.end(),
                         [&](const std::string& x, const std::string& y) { return order(x) < order(y); });
        for (const std::string& name : written) {
            const bool existed = disk.count(name) != 0;
            const Bytes before = existed ? disk[name] : Bytes();
            disk[name] = read(name);
            diskStat[name] = now.at(name);
            const bool isProject = nes::lowerExt(name) == ".pxp";
            int part = -2;
            if (isProject) part = -1;
            else
                for (int p = 0; p < 3; ++p)
                    if (boundFile(doc, p) == name) part = p;
            const auto pick = chosen.find(name);
            const bool choice = pick != chosen.end();
            if (choice) {
                part = pick->second;
                if (part == -1) project = name;
                else {
                    // A nametable file that holds another screen from now on, or the first file of
                    // a nametable that had none, is a step of its own: undo takes the file back to
                    // the screen it held, as it does an open. Its own file keeps the screen it
                    // holds, whichever screen is on show.
                    const int live = boundFile(doc, PNam) == name ? doc.namScreen : doc.screens[(size_t)doc.cur].id;
                    if (part == PNam && (live != doc.namScreen || boundFile(doc, PNam).empty())) {
                        undoStack.push_back({doc, 1u << PNam});
                        redoStack.clear();
                        doc.stateTok = ++stateSerial;
                    }
                    // The same for a palette file: it holds the set on show from now on, unless it
                    // is the palette's own file, which keeps its set; its first file is a step too.
                    const int liveSet = boundFile(doc, PPal) == name ? doc.palSet : doc.sets[(size_t)doc.curSet].id;
                    if (part == PPal && (liveSet != doc.palSet || boundFile(doc, PPal).empty())) {
                        undoStack.push_back({doc, 1u << PPal});
                        redoStack.clear();
                        doc.stateTok = ++stateSerial;
                    }
                    doc.file[part] = name;
                    doc.goneOnOpen[part].clear();
                    if (part == PNam) doc.namScreen = live;
                    if (part == PPal) doc.palSet = liveSet;
                    if (part == PPal) doc.palBytes = palFormChosen.count(name) ? palFormChosen[name] : 32;
                    if (part == PNam && namFormChosen.count(name) && namFormChosen[name]) doc.namBytes = namFormChosen[name];
                    if (part == PNam) doc.namRle = namRleChosen.count(name) && nes::lowerExt(name) == ".nam";
                }
            }
            if (name == "game.nes") {
                // Only Save ROM writes it, with the ROM window's copy, and never over a change made outside.
                // Save All writes it too while the ROM window's copy is in no file.
                if (!romSave) fail("game.nes was written");
                else if (disk[name] != *romImage) fail("Save ROM wrote game.nes: " + firstDifference(disk[name], *romImage));
                else if (existed && before != romSeen)
                    fail("Save ROM wrote over game.nes, which another program changed since the ROM window read it");
                romSeen = disk[name];
                romUnsaved = false;
                continue;
            }
            // A project file this document had before (undo may take the binding back to one, or
            // keep it) holds this document, no other: writing it again is the document's own.
            if (part == -1 && name != project && ownProjects.count(name)) project = name;
            if (part == -2 || (part == -1 && name != project)) {
                fail(name + " was written, but the document is not bound to it and the user did not choose it");
                continue;
            }
            // Consent to replace what is there: the document saw it, the user chose the file for
            // another part than the one bound to it, or answered "Write over it".
            const bool sawIt = !existed || saw(name, before);
            const auto bound = bindBefore.find(name);
            const bool dialogConsent = choice && !(part >= 0 ? bound != bindBefore.end() && bound->second == part
                                                             : name == projectBefore);
            if (!sawIt && !dialogConsent && !writeOver.count(name))
                fail(name + " was written over, but it held a change made outside the editor (or by it for another "
                            "document) and \"Write over it\" was not answered");
            const std::string why = part == -1 ? projectHolds(doc, name) : sideHolds(doc, part, name);
            if (!why.empty()) fail("a write left " + why);
            ownWrite(name, part);
            if (part == -1) ownProjects.insert(name);
            if (part == -1) {
                ProjectRecord rec{doc, {}};
                for (int p = 0; p < 3; ++p) {
                    const std::string f = boundFile(doc, p);
                    // What the project records it saw there: what this editor wrote, while the file
                    // still holds it, else what the part's binding last read or wrote.
                    const auto k = known.find(f);
                    const bool holdsWrite = k != known.end() && disk.count(f) && k->second == disk[f];
                    if (holdsWrite) rec.sideKnown[f] = k->second;
                    else if (!doc.read[p].empty()) rec.sideKnown[f] = doc.read[p];
                    else if (k != known.end()) rec.sideKnown[f] = k->second;
                }
                projects[name] = rec;
            }
        }
    }

    void checkShownSaved() {
        const std::string marks = ed->saveMarks();
        const std::string title = ed->windowTitle();
        const bool allSaved = marks.find('*') == std::string::npos && (title.empty() || title.back() != '*');
        if (allSaved && romUnsaved) fail("nothing is shown unsaved (\"" + title + "\", " + marks + "), but the ROM window's copy of game.nes is in no file");
        if (allSaved) {
            const std::string why = missingFromFiles(doc, project, looked);
            if (!why.empty()) fail("nothing is shown unsaved (\"" + title + "\", " + marks + "), but " + why);
        }
        // Each part shown saved, whatever the rest shows.
        const char* const kMarks[3] = {"CHR", "PAL", "NAM"};
        for (int p = 0; p < 3; ++p) {
            const std::string f = boundFile(doc, p);
            if (f.empty()) continue;
            const std::string& edPath = p == PChr ? ed->doc.chrPath : p == PPal ? ed->doc.palPath : ed->doc.namPath;
            if (edPath != full(f)) continue;
            const size_t at = marks.find(kMarks[p]);
            if (at == std::string::npos || (at + 3 < marks.size() && marks[at + 3] == '*')) continue;
            const std::string why = sideHeld(doc, p, f, looked);
            if (!why.empty()) fail(std::string(kMarks[p]) + " is shown saved, but " + why);
            else if (p == PPal && spritesInNoFile(doc))
                fail("PAL is shown saved, but " + f + " holds the background palettes alone, and the sprite colours are in no file");
            else if (p == PNam && attributesInNoFile(doc))
                fail("NAM is shown saved, but " + f + " holds the tiles alone, and the screen's attributes are in no file");
        }
    }

    // ---- The model's side of the actions.

    void pushUndo(unsigned parts = 0) {
        undoStack.push_back({doc, parts});
        redoStack.clear();
        doc.stateTok = ++stateSerial;
    }
    // Undo or redo: the content comes back, and the files too when the step took them.
    void stepHistory(std::vector<UndoEntry>& from, std::vector<UndoEntry>& to) {
        if (from.empty()) return;
        const UndoEntry e = from.back();
        from.pop_back();
        to.push_back({doc, e.parts});
        ModelDoc back = e.doc;
        for (int p = 0; p < 3; ++p)
            if (!(e.parts & (1u << p))) back.file[p] = doc.file[p], back.read[p] = doc.read[p];
        if (!(e.parts & (1u << PPal)))
            back.palBytes = doc.palBytes, back.spriteOnFile = doc.spriteOnFile, back.spriteAtRead = doc.spriteAtRead;
        if (!(e.parts & (1u << PNam)))
            back.namBytes = doc.namBytes, back.namRle = doc.namRle, back.attributesOnFile = doc.attributesOnFile,
            back.attributesAtRead = doc.attributesAtRead;
        if (e.parts != kWholeDocument) {
            back.project = doc.project;
            back.docId = doc.docId;
        }
        doc = back;
    }
    // A file read into its part as one undo step that takes the part's file: opened, into the set
    // or screen on show; its content taken, into the set or screen the file holds.
    // A file that is gone, or holds no content of the part's size, opens nothing (an error says so).
    bool fitsPart(int part, const std::string& name) const {
        Bytes raw;
        const auto there = disk.find(name);
        if (there == disk.end() || !unpack(name, there->second, raw)) return false;
        return part == PChr ? !raw.empty() && raw.size() % 16 == 0
               : part == PPal ? raw.size() == 32 || raw.size() == 16
                              : raw.size() == 1024 || raw.size() == 960;
    }
    void readModel(int part, const std::string& name, bool intoItsOwn) {
        if (!fitsPart(part, name)) return;
        Bytes raw;
        unpack(name, disk[name], raw);
        pushUndo(1u << part);
        if (part == PChr) doc.chr = raw;
        else if (part == PPal) {
            if (!intoItsOwn) doc.palSet = doc.sets[(size_t)doc.curSet].id;
            // A 16-byte file sets the background palettes and the universal colour, which starts
            // every sprite palette too; the sprite colours stay as they were.
            for (size_t i = 0; i < doc.sets.size(); ++i)
                if (doc.sets[i].id == doc.palSet) {
                    Bytes& colours = (int)i == doc.curSet ? doc.pal : doc.sets[i].colours;
                    std::copy(raw.begin(), raw.end(), colours.begin());
                    for (size_t e = 16; e < 32; e += 4) colours[e] = raw[0];
                    if (raw.size() == 32) doc.spriteOnFile = colours;
                    doc.spriteAtRead = doc.spriteOnFile;
                }
            doc.palBytes = (int)raw.size();
        } else {
            int at = -1;
            for (size_t i = 0; i < doc.screens.size(); ++i)
                if (intoItsOwn && doc.screens[i].id == doc.namScreen) at = (int)i;
            if (at < 0) at = doc.cur;
            // 960 bytes are the tiles alone: the attribute table reads as palette 0 throughout.
            doc.screens[(size_t)at].bytes = raw;
            doc.screens[(size_t)at].bytes.resize(1024, 0);
            doc.namBytes = (int)raw.size();
            doc.namRle = rleInNam(name, disk[name]);
            doc.attributesOnFile = doc.attributesAtRead = doc.screens[(size_t)at].bytes;
            doc.namScreen = doc.screens[(size_t)at].id;
        }
        doc.file[part] = name;
        doc.goneOnOpen[part].clear();
        doc.read[part] = disk[name];
    }
    void takeFile(int part, const std::string& name) { readModel(part, name, true); }
    static int partOf(const std::string& name) {
        const std::string ext = nes::lowerExt(name);
        return ext == ".chr" ? PChr : ext == ".pal" ? PPal : PNam;
    }
    // Where the part on show (the set or screen a file opens into) is held by no file; "" when it
    // is. A file bound to it holds it, or the project does; with neither, only what a new document
    // has is nothing to lose.
    std::string partMissing(const ModelDoc& d, int p, const std::string& proj, const std::set<std::string>& looks) const {
        const std::string f = boundFile(d, p);
        const bool live = p == PChr || (p == PPal ? d.sets[(size_t)d.curSet].id == d.palSet
                                                  : d.screens[(size_t)d.cur].id == d.namScreen);
        // A file another program changed since, which the editor has not looked at, holds the
        // part when the part is what the editor last saw there: nothing of the user's is lost
        // (the editor can't know of the change before it looks).
        if (!f.empty() && live) {
            std::string why = sideHeld(d, p, f, looks);
            if (why.empty() && proj.empty() && p == PPal && spritesInNoFile(d))
                why = f + " holds the background palettes alone, and the sprite colours are in no file";
            if (why.empty() && proj.empty() && p == PNam && attributesInNoFile(d))
                why = f + " holds the tiles alone, and the screen's attributes are in no file";
            if (why.empty() || proj.empty()) return why;
        }
        if (!proj.empty()) return projectHoldsPart(d, p, proj, looks);
        const ModelDoc& fresh = blankDoc();
        const Bytes shown = p == PChr ? d.chr : p == PPal ? d.pal : d.screens[(size_t)d.cur].bytes;
        const Bytes blank = p == PChr ? fresh.chr : p == PPal ? fresh.pal : fresh.screens[0].bytes;
        return shown == blank ? "" : std::string("the ") + kPartNames[p] + " on show is in no file";
    }
    // A file opened (menu, drop, or one that waited): into a session being read, it waits for it.
    // `judged`: it opened with no question asked, so what it replaced must be in files, as for a New.
    void openModel(const std::string& name, bool judged = false) {
        if (session) {
            session->after.push_back(name);
            return;
        }
        const std::string ext = nes::lowerExt(name);
        if (ext == ".nss") {
            session = SessionJob{doc.docId, {}};
            return;
        }
        const int part = partOf(name);
        if (judged && fitsPart(part, name)) {
            const std::string why = partMissing(doc, part, project, lookedBefore);
            if (!why.empty()) fail("opening " + name + " went ahead with no question, but " + why);
        }
        readModel(part, name, false);
    }
    // The editor asked before opening files (the first of them and the rest of its batch, or the
    // ROM): they wait for the answer.
    void askedOpen(const std::vector<std::string>& files) {
        const bool rom = files[0] == "game.nes";
        Pending p{rom ? Act::OpenRom : Act::Drop, "", doc, ed->doc.identity, false};
        p.opens = files;
        p.stateAtAsk = ed->doc.stateId;
        ed->unsavedPending = false;  // the popup opened
        unsavedAsked = true;
        pending = p;
    }
    // The ROM window reads game.nes, and its tiles replace the CHR as one step.
    void romModel() {
        pushUndo(1u << PChr);
        const Bytes& rom = disk["game.nes"];
        romImage = romSeen = rom;  // the ROM window holds it from now on
        romUnsaved = false;
        doc.chr.assign(rom.begin() + 16 + 16384, rom.end());
        doc.file[PChr].clear();
    }
    // The waiting open went ahead: the editor's history has the step that took the first file's
    // part since it asked.
    bool openWentAhead(const Pending& p) const {
        // A waiting file that opens nothing (gone, a folder now, of no fitting size) takes no step:
        // the batch's first step is the first file that opens.
        std::string first = p.opens[0];
        for (const std::string& f : p.opens)
            if (fitsPart(partOf(f), f)) {
                first = f;
                break;
            }
        const unsigned bit = 1u << (p.act == Act::OpenRom ? unsigned(nes::FileChr) : unsigned(partOf(first)));
        const nes::Document& d = ed->doc;
        // A file of the same part opened after the question was given up (one dropped under it)
        // is such a step too: the step must be the waiting open's own. A file open leaves the part
        // bound to one of the waiting files; the ROM's open leaves its tiles in the CHR.
        const int part = p.act == Act::OpenRom ? PChr : partOf(first);
        // The part's file after step i: as the next step that took files kept it from before, or
        // as it is now.
        auto pathAfter = [&](size_t i) -> std::string {
            if (i + 1 < d.undoFiles.size() && d.undoFiles[i + 1]) {
                const nes::DocFiles& f = *d.undoFiles[i + 1];
                return part == PChr ? f.chrPath : part == PPal ? f.palPath : f.namPath;
            }
            return d.path(nes::DocFile(part));
        };
        for (size_t i = d.undoIds.size(); i-- > 0;) {
            if (d.undoIds[i] < p.stateAtAsk) break;
            if (i >= d.undoFiles.size() || !d.undoFiles[i] || d.undoFiles[i]->parts != bit) continue;
            if (p.act != Act::OpenRom) {
                for (const std::string& f : p.opens)
                    if (partOf(f) == part && pathAfter(i) == full(f)) return true;
                continue;
            }
            const nes::DocState& after = i + 1 < d.undoStack.size() ? d.undoStack[i + 1] : d.state;
            // As game.nes is now: the Save All that let the open through may have just written the
            // ROM window's copy into it, which the model's record takes only after this look.
            Bytes rom;
            if (!nes::readFile(full("game.nes"), rom) || rom.size() < 16 + 16384) continue;
            if (after.chr.encode(0, after.chr.tileCount) == Bytes(rom.begin() + 16 + 16384, rom.end())) return true;
        }
        return false;
    }
    // Makes set index the one on show; its colours become the live ones.
    static void showSet(ModelDoc& d, int index) {
        d.sets[(size_t)d.curSet].colours = d.pal;
        d.curSet = index;
        d.pal = d.sets[(size_t)index].colours;
    }
    // The session's read lands: it replaces the document it was asked in as one step, bound to no
    // file, and the files opened after it open into it; over another document it is dropped. Over
    // work in no file it is a New: it goes ahead only after the question.
    void landSessionModel() {
        if (!session) return;
        const SessionJob job = *session;
        session.reset();
        if (job.docId != doc.docId) return;
        if (ed->unsavedPending) {
            Pending p{Act::LandSession, "", doc, ed->doc.identity, false};
            p.landed = job;
            ed->unsavedPending = false;  // the popup opened
            unsavedAsked = true;
            pending = p;
            return;
        }
        const std::string why = missingFromFiles(doc, project, lookedBefore);
        if (!why.empty()) fail("the session's read replaced the document with no question, but " + why);
        applySession(job);
    }
    void applySession(const SessionJob& job) {
        const nes::DocState st = sessionState();
        pushUndo(kWholeDocument);
        const int screen = nextScreenId++;
        doc = ModelDoc();
        doc.chr = st.chr.encode(0, st.chr.tileCount);
        doc.pal.assign(st.palettes.colors, st.palettes.colors + 32);
        doc.spriteOnFile = doc.pal;  // level.nss holds them
        doc.attributesOnFile = st.nametable.encode(true);
        doc.screens.push_back({screen, st.nametable.encode(true)});
        doc.namScreen = screen;
        doc.docId = ++docSerial;
        for (const std::string& f : job.after) openModel(f);
    }
    // Files dropped under a question open once nothing is asked any more; the editor opens them as
    // one batch, which stops at a file that would replace work in no file to ask first.
    void openWaiting() {
        if (held() || waitingOpens.empty()) return;
        const std::vector<std::string> files = std::move(waitingOpens);
        waitingOpens.clear();
        size_t asked = files.size();
        if (ed->unsavedPending) asked = files.size() - std::min(files.size(), ed->pendingOpen.size());
        for (size_t i = 0; i < asked; ++i) openModel(files[i], true);
        if (asked < files.size()) askedOpen(std::vector<std::string>(files.begin() + (long)asked, files.end()));
    }
    void newDocument() {
        doc = freshDoc(nextScreenId++);
        doc.docId = ++docSerial;
        undoStack.clear();
        redoStack.clear();
        known.clear();
        ownProjects.clear();
        looked.clear();
    }
    void openProjectModel(const std::string& name) {
        const auto rec = projects.find(name);
        if (rec == projects.end()) {
            fail(name + " opened, but no project was written there");
            return;
        }
        newDocument();
        const int id = doc.docId;
        doc = rec->second.doc;
        doc.docId = id;
        doc.project = name;
        // The screen on show is the one the program shows the user (no file's business).
        const nes::DocState& shown = ed->doc.state;
        if (!shown.screenItems.empty())
            doc.cur = std::clamp(shown.curScreenItem, 0, (int)doc.screens.size() - 1);
        if (!shown.paletteSets.empty() && shown.curPaletteSet != doc.curSet)
            showSet(doc, std::clamp(shown.curPaletteSet, 0, (int)doc.sets.size() - 1));
        ownProjects.insert(name);
        known[name] = disk[name];
        for (int p = 0; p < 3; ++p) {
            const std::string f = boundFile(doc, p);
            if (f.empty()) continue;
            // A side file of another kind's extension (CHR saved as x.pal) is not read again: the
            // project's copy stays, bound to no file, and a note says so.
            if (!nes::sideExtensionFits(p, nes::lowerExt(f)) || !disk.count(f)) {
                doc.file[p].clear();
                doc.goneOnOpen[p] = f;
                continue;
            }
            Bytes raw;
            unpack(f, disk[f], raw);
            const auto recorded = rec->second.sideKnown.find(f);
            // In step with the project, or still what the project last saw there (its copy is
            // newer): the file is the document's. Anything else was changed since, by another
            // program or by this one for another document: not the document's until the user says.
            // What the part saw there is its binding's, as a read's: taking the file's content later
            // replaces it.
            if (raw == fileForm(doc, p) || recorded == rec->second.sideKnown.end() || recorded->second == disk[f])
                doc.read[p] = disk[f];
            else
                doc.read[p] = recorded->second;
            // The open looked at the file to read it: its content is known to the new document.
            if (looksThisStep.count(f)) looked.insert(f);
        }
    }
    // The New, Quit or open went ahead: what the user had must be in files, unless discarded.
    void wentAhead(const Pending& p) {
        if (!p.discard) {
            // What the user had, in the files bound to it then or chosen in the Save All since.
            ModelDoc had = p.had;
            for (int k = 0; k < 3; ++k) had.file[k] = doc.file[k];
            had.project = doc.project;
            if (had.file[PNam] != p.had.file[PNam]) had.namScreen = doc.namScreen;
            if (had.file[PPal] != p.had.file[PPal]) had.palSet = doc.palSet;
            // Judged on the looks taken before this step: a look the step itself takes (a project
            // opened reads its side files) came after the editor decided to go ahead.
            // Quit and another ROM's open replace the ROM window's copy.
            if ((p.act == Act::Quit || p.act == Act::OpenRom) && romUnsaved)
                fail(describe(Step{p.act}) + " went ahead without \"Discard\", but the ROM window's copy of game.nes is in no file");
            if (!p.opens.empty()) {
                // A file into a part: what it replaces, the part on show, must be in files.
                const int part = p.act == Act::OpenRom ? PChr : partOf(p.opens[0]);
                const std::string why = partMissing(had, part, project, lookedBefore);
                if (!why.empty()) fail("opening " + p.opens[0] + " went ahead without \"Discard\", but " + why);
            } else {
                const std::string why = missingFromFiles(had, project, lookedBefore);
                if (!why.empty()) fail(describe(Step{p.act}) + " went ahead without \"Discard\", but " + why);
            }
        }
        if (p.act == Act::Quit) {
            ed.reset();
            startEditor();
            newDocument();
            checkpoints.clear();
            waitingOpens.clear();  // nothing opens in a program that is closing
            session.reset();
            // The window's workers, picture and copied screen go with the program.
            fit.reset();
            importPicture = importReading = false;
            mapClip.reset();
            tileClip.reset();
            romImage.reset();
            romUnsaved = false;
        } else if (p.act == Act::New) {
            newDocument();
        } else if (p.act == Act::LandSession) {
            applySession(p.landed);
        } else if (p.act == Act::OpenRom) {
            romModel();
        } else if (!p.opens.empty()) {
            // The answer covers the batch: the rest opens after the first with no question.
            for (const std::string& f : p.opens) openModel(f);
        } else {
            openProjectModel(p.open);
        }
    }

    // ---- Which actions the user can take now: a modal question takes every click.
    bool questionOpen() const { return ed->outsideChange.has_value(); }
    int offerShown() const {
        if (!ed->sideDiffPending) return -1;
        for (int i = 0; i < 3; ++i)
            if (ed->doc.sideDiffersOnOpen[i]) return i;
        return -1;
    }
    // A question is open, or an action waits for one's answer: files dropped meanwhile wait.
    bool held() const { return questionOpen() || unsavedAsked || pending.has_value() || offerShown() >= 0; }
    bool applicable(const Step& s) const {
        const bool q = questionOpen(), u = unsavedAsked && !q, o = !q && !u && offerShown() >= 0;
        switch (s.act) {
            case Act::Drop: {
                // One session at a time (in the air or waiting), as the model keeps one.
                const bool nss = s.a % kDroppedCount == kDroppedCount - 1;
                return !nss || (!session && std::find(waitingOpens.begin(), waitingOpens.end(), "level.nss") == waitingOpens.end());
            }
            case Act::LandSession: return session.has_value();
            case Act::LandFit: return fit.has_value();
            case Act::LandImportRead: return importReading;
            case Act::Slider: return q || (u && s.c % 4 == 0);  // rarer under the unsaved-changes question
            case Act::WriteOverIt: return q && ed->outsideChange->canWrite;
            case Act::TakeFile: return q && ed->outsideChange->canTake;
            case Act::CancelQuestion: return q;
            case Act::UnsavedSaveAll:
            case Act::UnsavedDiscard:
            case Act::UnsavedCancel: return u;
            case Act::OfferTake:
            case Act::OfferKeep:
            case Act::OfferLater: return o;
            default: break;
        }
        if (q || u || o) return false;
        // A session in the air takes the files opened after it; other openings wait for it to land.
        if (session && (s.act == Act::OpenRom || s.act == Act::OpenSession || s.act == Act::OpenProject || s.act == Act::Reopen))
            return false;
        switch (s.act) {
            case Act::OpenProject: return disk.count(s.a & 1 ? "B.pxp" : "A.pxp") != 0;
            case Act::OpenProjectElsewhere: return !session && disk.count(s.a & 1 ? "far/B.pxp" : "far/A.pxp") != 0;
            case Act::FitPalette: return !fit;
            case Act::ImportRead: return !importReading;
            case Act::PasteScreen: return mapClip.has_value();
            case Act::PasteTile: return tileClip.has_value();
            case Act::PaintSprite:
            case Act::ExportMsb: return !doc.sprites.empty();
            case Act::GameBuild: return !project.empty();
            case Act::OutsideProject: return !project.empty() && disk.count(project) != 0;
            case Act::SaveChrIntoRom:
            case Act::SaveRom: return romImage.has_value();
            case Act::OutsideRom: return disk.count("game.nes") != 0;
            case Act::Reopen: return !project.empty() && disk.count(project);
            case Act::DeleteScreen: return doc.screens.size() > 1;
            case Act::SwitchPaletteSet: return doc.sets.size() > 1;
            case Act::RestoreCheckpoint:
                for (const auto& c : checkpoints)
                    if (c.first == doc.docId) return true;
                return false;
            case Act::Outside:
            case Act::SaveAllRaced: return !outsideCandidates().empty();
            case Act::SaveAsEarlierFile: return !earlierFile(s.a % 3).empty();
            default: return true;
        }
    }
    std::vector<std::pair<std::string, int>> outsideCandidates() const {
        std::vector<std::pair<std::string, int>> out;
        for (int p = 0; p < 3; ++p) {
            const std::string f = boundFile(doc, p);
            if (!f.empty() && disk.count(f)) out.emplace_back(f, p);
        }
        return out;
    }

    // Runs one step; false when the user could not take it now (it is skipped).
    bool step(const Step& s) {
        if (!applicable(s)) return false;
        lookedBefore = looked;
        looksThisStep.clear();
        const bool answering = s.act == Act::WriteOverIt || s.act == Act::TakeFile || s.act == Act::CancelQuestion;
        const bool saving = answering || s.act == Act::SaveAll || s.act == Act::SaveAs || s.act == Act::SaveProjectAs ||
                            s.act == Act::UnsavedSaveAll || s.act == Act::UnsavedDiscard || s.act == Act::Quit ||
                            s.act == Act::New || s.act == Act::OpenProject || s.act == Act::Reopen ||
                            s.act == Act::SaveAllRaced || s.act == Act::SaveAsEarlierFile ||
                            s.act == Act::SaveProjectAsElsewhere || s.act == Act::SaveAsElsewhere ||
                            s.act == Act::OpenProjectElsewhere || s.act == Act::GameBuild ||  // the build: every file read again
                            s.act == Act::SaveRom || s.act == Act::ExportNss || s.act == Act::ExportMsb;
        // Save All, and the answers that let its queue go on, write the ROM window's copy last.
        romSave = romUnsaved && (s.act == Act::SaveAll || s.act == Act::UnsavedSaveAll || s.act == Act::SaveAllRaced ||
                                 answering);
        // An event under a question leaves the consent of the save that asked it.
        const bool event = s.act == Act::Drop || s.act == Act::LandSession || s.act == Act::Slider || s.act == Act::LandFit ||
                           s.act == Act::LandImportRead;
        if (!answering && !(event && held())) {
            chosen.clear();
            palFormChosen.clear();
            namFormChosen.clear();
            namRleChosen.clear();
            writeOver.clear();
        }
        dialogPlan.clear();
        std::map<std::string, int> bindBefore;
        for (int p = 0; p < 3; ++p)
            if (!boundFile(doc, p).empty()) bindBefore[boundFile(doc, p)] = p;
        const std::string projectBefore = project;
        const uint64_t identityBefore = ed->doc.identity;
        nes::DocState& st = ed->doc.state;
        auto openFile = [&](const std::string& name, int) {
            ed->openPaths({full(name)});
            if (ed->errorPending) return;
            if (ed->unsavedPending) askedOpen({name});
            else openModel(name, true);
        };
        auto planSaveAll = [&]() {
            dialogPlan["Save Project As"] = {s.a & 1 ? "B.pxp" : "A.pxp", ""};
            dialogPlan["Save CHR As"] = {"c.chr", ""};
            dialogPlan["Save Palette As"] = {"c.pal", ""};
            dialogPlan["Save Nametable As"] = {"c.nam", ""};
        };
        auto replacement = [&](Act act, const std::string& open, bool asked) {
            Pending p{act, open, doc, identityBefore, false};
            if (asked) {
                ed->unsavedPending = false;  // the popup opened
                unsavedAsked = true;
                pending = p;
            } else if (act == Act::Quit || ed->doc.identity != identityBefore) {
                wentAhead(p);
            }
        };
        switch (s.act) {
            case Act::OpenChr: openFile(chrToOpen(s), PChr); break;
            case Act::OpenPal: openFile(palToOpen(s), PPal); break;
            case Act::OpenNam: openFile(namToOpen(s), PNam); break;
            case Act::OpenRom: {
                // Dropped or opened through File > Open, or through File > Open ROM / Binary... (the
                // ROM window's Open... runs the same action).
                if (s.a & 1) ed->actionOpenRom();
                else ed->openPaths({full("game.nes")});
                if (ed->unsavedPending) {
                    askedOpen({"game.nes"});
                    break;
                }
                const std::string why = partMissing(doc, PChr, project, lookedBefore);
                const std::string how = s.a & 1 ? " through File > Open ROM / Binary..." : "";
                if (!why.empty()) fail("opening game.nes" + how + " went ahead with no question, but " + why);
                if (romUnsaved) fail("opening game.nes" + how + " went ahead with no question, but the ROM window's copy is in no file");
                romModel();
                break;
            }
            case Act::OpenSession:
                // Read on a worker; here it lands at once.
                ed->openPaths({full("level.nss")});
                ed->nexxtPoll(true);
                if (ed->errorPending) break;
                openModel("level.nss");
                landSessionModel();
                break;
            case Act::Drop: {
                const std::string name = kDropped[s.a % kDroppedCount];
                ed->openPaths({full(name)});
                // Under a question the file waits for its answer; otherwise it opens as any open does.
                if (held()) waitingOpens.push_back(name);
                else if (ed->unsavedPending) askedOpen({name});
                else openModel(name, true);
                break;
            }
            case Act::LandSession:
                ed->nexxtPoll(true);
                if (!held()) landSessionModel();
                break;
            case Act::OpenProject:
            case Act::Reopen: {
                const std::string name = s.act == Act::Reopen ? project : s.a & 1 ? "B.pxp" : "A.pxp";
                ed->openPaths({full(name)});
                replacement(Act::OpenProject, name, ed->unsavedPending);
                break;
            }
            case Act::PaintTile: {
                const int tiles = (int)doc.chr.size() / 16;
                const int tile = s.a % tiles, pixel = s.b % 64;
                const int value = (pixelAt(doc.chr, tile, pixel) + 1 + s.c % 3) % 4;
                ed->doc.beginEdit(nes::EditTiles);
                if (tile < (int)st.chr.layers[0].tiles.size()) {
                    st.chr.layers[0].tiles[(size_t)tile].pixels[pixel] = uint8_t(value);
                    st.chr.recomposite(tile);
                }
                pushUndo();
                setPixel(doc.chr, tile, pixel, value);
                break;
            }
            case Act::EditColour:
            case Act::Slider: {
                // A held slider goes on writing into the state under a question that opened meanwhile.
                const int palette = paletteToEdit(s), entry = 1 + s.b % 3;
                uint8_t colour = kColours[s.c & 15];
                if (colour == doc.pal[(size_t)(palette * 4 + entry)]) colour = kColours[(s.c + 1) & 15];
                ed->doc.beginEdit(nes::EditPalette);
                st.palettes.set(palette, entry, colour);
                pushUndo();
                doc.pal[(size_t)(palette * 4 + entry)] = colour;
                movedUnderQuestion |= s.act == Act::Slider;
                break;
            }
            case Act::EditCell: {
                const int cell = s.a % 960;
                Bytes& screen = doc.screens[(size_t)doc.cur].bytes;
                const uint8_t tile = uint8_t(s.c == screen[(size_t)cell] ? s.c + 1 : s.c);
                ed->doc.beginEdit(nes::EditNametable);
                st.nametable.tiles[cell] = tile;
                pushUndo();
                doc.screens[(size_t)doc.cur].bytes[(size_t)cell] = tile;
                break;
            }
            case Act::EditAttribute: {
                const int area = s.a % 240;
                const int palette = (areaAt(doc.screens[(size_t)doc.cur].bytes, area) + 1 + s.c % 3) % 4;
                ed->doc.beginEdit(nes::EditNametable);
                st.nametable.attributes[area] = uint8_t(palette);
                pushUndo();
                setArea(doc.screens[(size_t)doc.cur].bytes, area, palette);
                break;
            }
            case Act::NewScreen:
            case Act::DuplicateScreen:
            case Act::DeleteScreen: {
                // As the Screens panel's buttons do.
                ed->leaveScreenItem();
                const int cur = st.screenItems.empty() ? 0 : std::clamp(st.curScreenItem, 0, (int)st.screenItems.size() - 1);
                ed->doc.beginEdit(nes::EditNametable);
                nes::ensureScreenItems(st);
                if (s.act == Act::DeleteScreen) nes::deleteScreenItem(st, cur);
                else nes::addScreenItem(st, "", s.act == Act::DuplicateScreen);
                ++ed->doc.revision;
                pushUndo();
                if (s.act == Act::DeleteScreen) {
                    // The nametable file's screen deleted: the file is bound to nothing.
                    doc.screens.erase(doc.screens.begin() + doc.cur);
                    doc.cur = std::min(doc.cur, (int)doc.screens.size() - 1);
                } else {
                    Screen added{nextScreenId++, s.act == Act::DuplicateScreen ? doc.screens[(size_t)doc.cur].bytes
                                                                               : blankDoc().screens[0].bytes};
                    doc.screens.insert(doc.screens.begin() + doc.cur + 1, added);
                    ++doc.cur;
                }
                break;
            }
            case Act::NewPaletteSet: {
                // As the palette set list's + and duplicate buttons do.
                const bool copy = s.a & 1;
                nes::editPaletteSets(ed->doc, copy ? "Duplicate palette set" : "New palette set",
                                     [&] { nes::addPaletteSet(st, "", copy, nullptr); });
                pushUndo();
                doc.sets[(size_t)doc.curSet].colours = doc.pal;
                // A new set takes the palettes' own defaults, not a new document's colours.
                const nes::Palettes fresh;
                const PaletteSet added{nextSetId++, copy ? doc.pal : Bytes(fresh.colors, fresh.colors + 32)};
                doc.sets.insert(doc.sets.begin() + doc.curSet + 1, added);
                showSet(doc, doc.curSet + 1);
                break;
            }
            case Act::SwitchPaletteSet: {
                // A click on another set in the list: no undo step.
                int index = s.a % (int)doc.sets.size();
                if (index == doc.curSet) index = (index + 1) % (int)doc.sets.size();
                nes::ensurePaletteSets(st);
                nes::switchPaletteSet(ed->doc, index);
                showSet(doc, index);
                break;
            }
            case Act::SaveAll:
                planSaveAll();
                ed->actionSaveAll();
                break;
            case Act::SaveAs: {
                const int part = s.a % 3;
                static const char* const kNames[3][3] = {{"a.chr", "b.chr", "c.chr"}, {"a.pal", "b.pal", "c.pal"},
                                                         {"a.nam", "b.nam", "c.nam"}};
                // Three forms each; the nametable has a fourth, its 960 tile bytes alone.
                static const char* const kForms[3][4][2] = {
                    {{"", "CHR"}, {"tiles.rle", "CHR, neslib RLE (vram_unrle)"}, {"tiles.lz4", "CHR, LZ4 block"}},
                    {{"", "Palette, background and sprites (32 bytes)"}, {"", "Palette, background and sprites (32 bytes)"},
                     {"", "Palette, background only (16 bytes)"}},
                    {{"", "Nametable"}, {"screen.rle", "Nametable, neslib RLE"}, {"screen.lz4", "Nametable, LZ4 block"},
                     {"", "Nametable, tiles only (960 bytes)"}}};
                const auto& form = kForms[part][s.c % (part == PNam ? 4 : 3)];
                // Choice 0: the file the part is bound to (saved over itself), else one of three;
                // one choice in eight is a name two parts may pick (x.rle and x.lz4 for the CHR and
                // the nametable), so two parts can be saved into one file. (A CHR saved as x.pal or
                // x.nam is a file a reopened project takes no CHR from.)
                static const char* const kExt[3] = {".chr", ".pal", ".nam"};
                const std::string own = boundFile(doc, part);
                const std::string shared = "x" + (form[0][0] ? nes::lowerExt(form[0]) : std::string(kExt[part]));
                const std::string name = s.b % 8 == 7                   ? shared
                                         : form[0][0]                    ? form[0]
                                         : s.b % 4 == 0 && !own.empty() ? own
                                                                        : kNames[part][s.b % 4 % 3];
                dialogPlan[kSaveAsTitles[part]] = {name, form[1]};
                ed->actionSaveAs(SaveTarget(part));
                break;
            }
            case Act::SaveProjectAs:
                dialogPlan["Save Project As"] = {s.a & 1 ? "B.pxp" : "A.pxp", ""};
                ed->actionSaveAs(SaveProject);
                break;
            case Act::Undo:
                ed->undo();
                stepHistory(undoStack, redoStack);
                break;
            case Act::Redo:
                ed->redo();
                stepHistory(redoStack, undoStack);
                break;
            case Act::Checkpoint:
                ed->actionSaveCheckpoint();
                checkpoints.emplace_back(doc.docId, doc);
                break;
            case Act::RestoreCheckpoint:
                if (ed->checkpointCount() > 0) ed->actionRestoreCheckpoint(0);
                for (auto it = checkpoints.rbegin(); it != checkpoints.rend(); ++it)
                    if (it->first == doc.docId) {
                        // The document as it was then: its content and the files it was bound to.
                        ModelDoc back = it->second;
                        back.project = doc.project;  // the same project: its file stays its own
                        back.docId = doc.docId;
                        pushUndo(kAllSides);
                        doc = back;
                        doc.stateTok = stateSerial;  // the step's own state, not the checkpoint's
                        break;
                    }
                break;
            case Act::New:
                ed->actionNew();
                replacement(Act::New, "", ed->unsavedPending);
                break;
            case Act::Quit: {
                const bool closes = ed->requestClose();
                if (closes) ed->pendingAction = 2, ed->runPending();
                replacement(Act::Quit, "", !closes);
                break;
            }
            case Act::Outside: {
                const std::vector<std::pair<std::string, int>> files = outsideCandidates();
                const auto& file = files[(size_t)s.a % files.size()];
                outsideWrite(file.first, file.second, OutsideKind(s.b % kOutsideKinds), s.c);
                break;
            }
            case Act::WriteOverIt:
                // An answer about a document that changed since it was asked does nothing.
                if (!movedUnderQuestion) writeOver.insert(nameOf(ed->outsideChange->path));
                ed->answerOutsideChange(0);
                break;
            case Act::TakeFile: {
                const int part = (int)ed->outsideChange->target;
                const std::string name = nameOf(ed->outsideChange->path);
                ed->answerOutsideChange(1);
                if (!movedUnderQuestion) takeFile(part, name);
                // A New, Quit or open that waited for the saves is given up by the take (a file of
                // the same name dropped meanwhile opens after it, as a drop of its own). Where the
                // editor still has it waiting, the take is a step that takes the part's file, as an
                // open is: the open goes ahead (it must not) only with a step after it.
                if (pending && !unsavedAsked && ed->pendingAction == 0) pending.reset();
                else if (pending) pending->stateAtAsk = ed->doc.stateId;
                break;
            }
            case Act::CancelQuestion: ed->answerOutsideChange(2); break;
            case Act::FitPalette: fitPalette(s.a % 4); break;
            case Act::LandFit: landFit(); break;
            case Act::ImportRead: importRead(); break;
            case Act::LandImportRead: landImportRead(); break;
            case Act::SaveProjectAsElsewhere:
                dialogPlan["Save Project As"] = {s.a & 1 ? "far/B.pxp" : "far/A.pxp", ""};
                ed->actionSaveAs(SaveProject);
                break;
            case Act::SaveAsElsewhere: saveAsElsewhere(s.a % 3); break;
            case Act::OpenProjectElsewhere: {
                const std::string name = s.a & 1 ? "far/B.pxp" : "far/A.pxp";
                ed->openPaths({full(name)});
                replacement(Act::OpenProject, name, ed->unsavedPending);
                break;
            }
            case Act::CopyScreen: copyScreen(); break;
            case Act::PasteScreen: pasteScreen(); break;
            case Act::GameBuild: gameBuild(); break;
            case Act::OutsideProject: outsideProjectChange(s.c); break;
            case Act::SaveChrIntoRom: saveChrIntoRom(); break;
            case Act::SaveRom:
                romSave = true;
                ed->saveRom(ed->rom.path);
                break;
            case Act::ExportNss: exportNss(); break;
            case Act::CopyTile: copyTile(s); break;
            case Act::PasteTile: pasteTile(s); break;
            case Act::NewSprite: newSprite(); break;
            case Act::PaintSprite: paintSprite(s); break;
            case Act::ExportMsb: exportMsb(); break;
            case Act::OutsideRom: {
                Bytes rom = disk["game.nes"];
                rom[16 + (size_t)s.c] ^= uint8_t(1 + s.c % 255);
                const int fd = ::open(full("game.nes").c_str(), O_WRONLY | O_TRUNC);
                if (fd < 0 || ::write(fd, rom.data(), rom.size()) != (ssize_t)rom.size()) fail("the outside write failed");
                if (fd >= 0) ::close(fd);
                disk["game.nes"] = rom;
                diskStat["game.nes"] = stats()["game.nes"];
                break;
            }
            case Act::OfferTake:
            case Act::OfferKeep:
            case Act::OfferLater: {
                const int file = offerShown();
                const nes::DocFile kind = nes::DocFile(file);
                const std::string name = nameOf(ed->doc.path(kind));
                if (s.act == Act::OfferTake) {
                    ed->takeFileContent(kind);
                    takeFile(file, name);
                } else if (s.act == Act::OfferKeep) {
                    nes::keepProjectCopy(ed->doc, kind);
                    known[name] = disk[name];  // the user agreed to its being written over
                } else {
                    nes::putOffSideOffer(ed->doc, kind);  // as Escape on the offer does
                }
                ed->doc.sideDiffersOnOpen[file] = 0;
                ed->sideDiffPending = offerShown() >= 0 || ed->doc.sideDiffersOnOpen[0] || ed->doc.sideDiffersOnOpen[1] ||
                                      ed->doc.sideDiffersOnOpen[2];
                break;
            }
            case Act::UnsavedSaveAll:
            case Act::UnsavedDiscard: {
                unsavedAsked = false;
                const bool stale = movedUnderQuestion;
                if (stale) pending.reset();  // nothing is saved or discarded, and the action waits no more
                else if (pending && s.act == Act::UnsavedDiscard) pending->discard = true;
                if (s.act == Act::UnsavedSaveAll && !stale) planSaveAll();
                ed->answerUnsaved(s.act == Act::UnsavedSaveAll ? 0 : 1);
                if (stale) {
                    ed->processSaveQueue();
                    if (ed->quitRequested || ed->doc.identity != identityBefore)
                        fail(describe(s) + " went ahead, but the document changed after the question was asked");
                }
                break;
            }
            case Act::UnsavedCancel:
                // The waiting action is given up; what waited under the question goes ahead after
                // it, and may put the question up again for itself (judged by openWaiting then).
                unsavedAsked = false;
                ed->answerUnsaved(2);
                pending.reset();
                break;
            case Act::SaveAllRaced:
                planSaveAll();
                saveAllRaced(s);
                break;
            case Act::SaveAsEarlierFile: saveAsEarlierFile(s); break;
        }
        // What the frames after the action do: the save queue runs, and each error popup is closed
        // (files that waited for it open then, and one of them may fail with a popup of its own:
        // a project's note about a side file gone, then that file's drop failing).
        ed->processSaveQueue();
        for (int popups = 0; ed->errorPending && popups < 8; ++popups) {
            ed->errorPending = false;
            ed->errorSaveAs = -1;
            ed->errorSaveProject = false;
            ed->processSaveQueue();
        }
        // Every answer closes its question: one still open is another.
        if (answering || s.act == Act::UnsavedSaveAll || s.act == Act::UnsavedDiscard || s.act == Act::UnsavedCancel)
            movedUnderQuestion = false;
        // A waiting New, Quit or open that went ahead, or was given up.
        if (pending && !unsavedAsked) {
            const bool ahead = pending->act == Act::Quit     ? ed->quitRequested
                               : !pending->opens.empty() ? openWentAhead(*pending)
                                                         : ed->doc.identity != pending->identity;
            if (ahead) {
                const Pending p = *pending;
                pending.reset();
                judgeWrites(bindBefore, projectBefore, saving);
                wentAhead(p);
                scan();
                openWaiting();
                noteQuestionLook();
                checkShownSaved();
                trace(s);
                return true;
            }
            // Given up: nothing waits, or the question is up again about what waited under it
            // (files opened after the saves stopped), which the model has not taken as asked yet.
            if ((ed->pendingAction == 0 || ed->unsavedPending) && !questionOpen()) pending.reset();
        }
        judgeWrites(bindBefore, projectBefore, saving);
        openWaiting();
        noteQuestionLook();
        checkShownSaved();
        trace(s);
        return true;
    }
    // The changed-outside question names a file the editor found changed (also by a check of the
    // write's own, after the gate's look): it knows what the file holds from then on.
    void noteQuestionLook() {
        if (questionOpen()) looked.insert(nameOf(ed->outsideChange->path));
    }
    void trace(const Step& s) const {
        if (!std::getenv("PIXAROON_SEQ_TRACE")) return;
        std::cerr << "   [model: project " << project << ", chr " << doc.file[0] << " pal " << doc.file[1] << " nam "
                  << boundFile(doc, PNam) << "; looked at:";
        for (const std::string& f : looked) std::cerr << " " << f;
        std::cerr << "; missing: " << missingFromFiles(doc, project, looked) << "]\n";
        std::cerr << describe(s) << "  |  " << ed->windowTitle() << "  " << ed->saveMarks() << "  |  " << ed->statusText
                  << "  |  undo " << ed->doc.undoStack.size() << " (model " << undoStack.size() << "), pending "
                  << ed->pendingAction << " (opens waiting " << ed->pendingOpen.size() << "+" << ed->openAfterPending.size()
                  << ", model " << waitingOpens.size() << ")" << (ed->quitRequested ? ", quit" : "")
                  << (offerShown() >= 0 ? std::string(", offer of the ") + kPartNames[offerShown()] + " file" : std::string())
                  << ", nam " << ed->doc.namPath << " item "
                  << ed->doc.state.namItem << ", pal " << ed->doc.palPath << " set " << ed->doc.state.palSet << " (on show "
                  << ed->doc.state.curPaletteSet << ", model " << doc.palSet << "/" << doc.sets[(size_t)doc.curSet].id << ")"
                  << (failures.empty() ? "" : "  |  FAILS: " + failures.front()) << "\n";
    }

    // The file a part was bound to before, other than its own now: the binding the last undo step
    // brings back, else the newest checkpoint's; empty when none.
    std::string earlierFile(int part) const {
        std::vector<const ModelDoc*> earlier;
        if (!undoStack.empty() && (undoStack.back().parts & (1u << part))) earlier.push_back(&undoStack.back().doc);
        for (auto it = checkpoints.rbegin(); it != checkpoints.rend(); ++it)
            if (it->first == doc.docId) {
                earlier.push_back(&it->second);
                break;
            }
        for (const ModelDoc* d : earlier) {
            const std::string f = boundFile(*d, part);
            if (!f.empty() && f != boundFile(doc, part) && nes::lowerExt(f) == std::string(part == PChr ? ".chr" : part == PPal ? ".pal" : ".nam"))
                return f;
        }
        return "";
    }
    // Save As onto that file: the file then holds a later write than the binding undo or the
    // checkpoint brings back.
    void saveAsEarlierFile(const Step& s) {
        const int part = s.a % 3;
        dialogPlan[kSaveAsTitles[part]] = {earlierFile(part), kPlainForms[part]};
        ed->actionSaveAs(SaveTarget(part));
    }

    // What the editor's write of the file (holding the part, -1: the project) lets the document
    // count as seen there: the bytes, and the sprite colours and attributes it holds.
    void ownWrite(const std::string& name, int part) {
        known[name] = disk[name];
        if (part >= 0 && doc.file[part] == name) doc.read[part] = disk[name];
        // A 32-byte palette file and the project hold the sprite colours; a 16-byte file none.
        const Bytes colours = partBytes(doc, PPal).empty() ? doc.pal : partBytes(doc, PPal);
        if ((part == PPal && doc.file[PPal] == name && doc.palBytes == 32) || part == -1) doc.spriteOnFile = colours;
        if (((part == PNam && doc.file[PNam] == name && doc.namBytes == 1024) || part == -1) && !partBytes(doc, PNam).empty())
            doc.attributesOnFile = partBytes(doc, PNam);
    }

    // Save All, with another program writing a bound side file at one moment of the write that saves
    // it: the gate's look, the write's start, before the rename (the last check follows) or after it
    // (the stamp of what was written follows). In place or by a rename, one byte changed of what the
    // file holds at that moment. Whatever the editor did before, the change is another program's: a
    // save that then replaces it without asking, or a stamp that takes it for the editor's own write
    // (the next Save All writes over it without asking), is judged as any write over an outside change.
    void saveAllRaced(const Step& s) {
        const nes::WriteStep moment = nes::WriteStep(s.a % 4);
        std::map<std::string, int> files;
        for (const auto& [name, part] : outsideCandidates()) files[full(name)] = part;
        bool raced = false;
        racer = [&](nes::WriteStep at, const std::string& path) {
            const auto f = files.find(path);
            if (raced || at != moment || f == files.end()) return;
            raced = true;
            const std::string name = nameOf(path);
            disk[name] = read(name);  // the change is made to what the file holds now
            // After the rename the file holds the editor's own write, which it saw (it stamps it
            // from the new file's descriptor): what it may go on showing saved.
            if (at == nes::WriteStep::Renamed) ownWrite(name, f->second);
            // New bytes, never what the document saw there before (that would be the editor's own
            // content back, which no stamp can tell from its write).
            for (int k = 0; k < 4 && (k == 0 || saw(name, disk[name])); ++k)
                outsideWrite(name, f->second, s.b & 1 ? Replace : ChangeInPlace, s.c + k);
        };
        ed->actionSaveAll();
        ed->processSaveQueue();
        racer = nullptr;
    }

    // ---- The Import Image window's workers, the other folder, the Map's paste, the game build.

    // The picture the Import Image window works on: four colours, no two neighbours alike (so no
    // pixel grid reads it back smaller), the same whether handed in or read from art.png.
    static const nes::Image& importArt() {
        static const nes::Image art = [] {
            nes::Image img;
            img.width = img.height = 16;
            const uint32_t colours[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu};
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x) img.pixels.push_back(colours[(x + 2 * y) % 4]);
            return img;
        }();
        return art;
    }
    // A worker's result the frame tried to take: under a question it waits for the answer (true),
    // with none open it is taken. `waiting`: the editor still holds it.
    bool waitsForAnswer(bool waiting, const std::string& what) {
        if (held()) {
            if (!waiting) fail(what + " landed while a question was open");
            return true;
        }
        if (waiting) fail(what + " waited with no question open");
        return false;
    }
    // "Fit palette to image" for a background palette: the worker counts the picture's colours.
    // What it finds is worked out here from the same picture and the universal background colour.
    void fitPalette(int sub) {
        ImportState& w = ed->importState;
        if (!importPicture) {
            ed->importSetImage(importArt(), "art.png");
            ed->importPictureUpdate(true);
            importPicture = true;
            ++importPictures;
        }
        w.pixSub = sub;
        ed->importPalette();
        if (!w.fitting.valid()) {
            fail("the palette fit did not start");
            return;
        }
        FitJob job;
        job.docId = doc.docId;
        job.stateTok = doc.stateTok;
        for (int p = 0; p < 3; ++p) job.files[p] = doc.file[p];
        job.files[3] = project;
        job.pictures = importPictures;
        job.set = doc.sets[(size_t)doc.curSet].id;
        job.sub = sub;
        job.colours = nes::bestNesColors(importArt(), 3, {doc.pal[0]}, false, 0);
        fit = job;
    }
    // The fit's result is taken as the frame takes it. Under a question it waits for the answer;
    // then it lands as one step, only in the document, state, files, picture and palette set it was
    // asked for (with another set on show it would put colours found for one palette over another's).
    void landFit() {
        ed->importPaletteUpdate(true);
        if (waitsForAnswer(ed->importState.fitting.valid(), "the palette fit")) return;
        const FitJob job = *fit;
        fit.reset();
        bool same = job.docId == doc.docId && job.stateTok == doc.stateTok && job.files[3] == project &&
                    job.pictures == importPictures && job.set == doc.sets[(size_t)doc.curSet].id;
        for (int p = 0; p < 3; ++p) same = same && job.files[p] == doc.file[p];
        if (!same) return;  // dropped, and the status line says so
        pushUndo();
        size_t next = 0;
        for (int i = 1; i < 4 && next < job.colours.size(); ++i) doc.pal[(size_t)(job.sub * 4 + i)] = (uint8_t)job.colours[next++];
    }
    // Import Image > Open: art.png is read on the window's worker.
    void importRead() {
        const fs::path png = folder / "art.png";
        if (!fs::exists(png)) {
            std::vector<unsigned char> bytes;
            std::string why;
            if (!nes::encodePng(importArt().width, importArt().height,
                                std::vector<unsigned int>(importArt().pixels.begin(), importArt().pixels.end()), bytes, why))
                fail("art.png could not be made: " + why);
            writeBytes(png, Bytes(bytes.begin(), bytes.end()));
        }
        std::string error;
        if (!ed->importOpenFile(png.string(), error)) {
            fail("Import Image did not start reading art.png: " + error);
            return;
        }
        importReading = true;
    }
    // The read is taken as the frame takes it: a new picture in the window, nothing in the document.
    // Under a question it waits for the answer.
    void landImportRead() {
        ed->importReadUpdate(true);
        if (waitsForAnswer(ed->importState.reading.valid(), "the Import Image read")) return;
        ed->importPictureUpdate(true);
        importReading = false;
        importPicture = true;
        ++importPictures;
    }
    // Save CHR, Palette or Nametable As a file in the other folder, in the part's plain form.
    void saveAsElsewhere(int part) {
        static const char* const kNames[3] = {"far/d.chr", "far/d.pal", "far/d.nam"};
        dialogPlan[kSaveAsTitles[part]] = {kNames[part], kPlainForms[part]};
        ed->actionSaveAs(SaveTarget(part));
    }
    // The Map's "Copy this screen", as its button does: the screen on show, whole.
    void copyScreen() {
        ed->mapWin.mapClip = ed->doc.state.nametable;
        ed->mapWin.mapClipValid = true;
        mapClip = doc.screens[(size_t)doc.cur].bytes;
    }
    // "Paste over this screen": one step that replaces the screen on show.
    void pasteScreen() {
        ed->mapPasteOverScreen();
        pushUndo();
        doc.screens[(size_t)doc.cur].bytes = *mapClip;
    }
    // Game > Build with a small Game Type and stand-ins for ca65 and ld65 (a build writes the game
    // folder before it assembles anything): it writes no file of the project's and changes no mark.
    void gameBuild() {
        const fs::path types = folder / "templates" / "platformer";
        if (!fs::exists(types / "template.ini")) {
            fs::create_directories(types);
            writeText(types / "main.s", "; main\n");
            writeText(types / "nes.cfg", "cfg\n");
            writeText(types / "template.ini", "[template]\nname = Platformer\ngamefolder = _game\n");
        }
        const fs::path tools = folder.parent_path() / "seq-tools";
        if (!fs::exists(tools / "ld65")) {
            fs::create_directories(tools);
            // Each writes the files its options name, as the cc65 tools do; ld65's ROM gets an iNES magic.
            const std::string outputs =
                "#!/bin/sh\nprev=\nfor a in \"$@\"; do case \"$prev\" in -o|-m|-Ln|--dbgfile) echo out > \"$a\";; esac; "
                "prev=$a; done\n";
            writeText(tools / "ca65", outputs + "exit 0\n");
            writeText(tools / "ld65", outputs + "for a in \"$@\"; do case \"$a\" in *.nes) printf 'NES\\032' > \"$a\";; esac; done\nexit 0\n");
            fs::permissions(tools / "ca65", fs::perms::owner_all);
            fs::permissions(tools / "ld65", fs::perms::owner_all);
        }
        ed->cc65Path = tools.string();
        const std::string marks = ed->saveMarks(), title = ed->windowTitle();
        ed->gameBuild(false);
        finishBuild(*ed);
        if (ed->errorPending) fail("Game > Build failed: " + ed->errorText);
        if (ed->saveMarks() != marks || ed->windowTitle() != title)
            fail("Game > Build changed the marks: \"" + title + "\" " + marks + " became \"" + ed->windowTitle() + "\" " +
                 ed->saveMarks());
    }
    static void writeText(const fs::path& p, const std::string& text) { writeBytes(p, Bytes(text.begin(), text.end())); }

    // Another program changes the project file: a pixel of its copy of the tiles, written in place.
    // Opening it later gives that tile; a save over it asks first.
    void outsideProjectChange(int value) {
        const std::string name = project;
        looked.erase(name);
        nes::DocState st;
        nes::SideFileLayout layout;
        nes::SideFilePaths paths;
        std::string why;
        if (!nes::decodeProject(disk[name], st, why, nullptr, nullptr, &layout, &paths)) {
            fail(name + " can't be read to change it: " + why);
            return;
        }
        const auto rec = projects.find(name);
        if (rec == projects.end() || st.chr.layers.empty()) return;
        Bytes& chr = rec->second.doc.chr;
        const int tiles = (int)chr.size() / 16;
        const int tile = value % tiles, pixel = (value * 7) % 64, colour = (pixelAt(chr, tile, pixel) + 1) % 4;
        if (tile >= (int)st.chr.layers[0].tiles.size()) return;
        st.chr.layers[0].tiles[(size_t)tile].pixels[pixel] = uint8_t(colour);
        st.chr.recomposite(tile);
        setPixel(chr, tile, pixel, colour);
        const Bytes bytes = nes::encodeProject(st, nullptr, &layout, &paths);
        const int fd = ::open(full(name).c_str(), O_WRONLY | O_TRUNC);
        if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != (ssize_t)bytes.size()) fail("the outside write failed");
        if (fd >= 0) ::close(fd);
        disk[name] = read(name);
        diskStat[name] = stats()[name];
    }
    // File > Save CHR into ROM: the document's tiles go into the ROM window's copy of game.nes, over
    // its CHR ROM (8 KB at 16 + 16 KB), cut at the file's end. No file is written.
    void saveChrIntoRom() {
        ed->saveChrIntoRom();
        romUnsaved = true;
        Bytes& rom = *romImage;
        const size_t at = 16 + 16384;
        // Whole 4 KB banks go in: the tiles past a short CHR's end are blank ones.
        Bytes banks = doc.chr;
        banks.resize(std::max<size_t>(4096, (banks.size() + 4095) / 4096 * 4096), 0);
        for (size_t i = 0; i < std::min<size_t>(banks.size(), 8192) && at + i < rom.size(); ++i) rom[at + i] = banks[i];
    }
    // File > Export NEXXT Session: out.nss holds the document's tiles and colours, and the screen on
    // show when there is one; no file of the project is written and no binding or mark changes.
    void exportNss() {
        dialogPlan["Export NEXXT Session"] = {"out.nss", ""};
        const std::string marks = ed->saveMarks(), title = ed->windowTitle();
        ed->actionExportNss();
        if (ed->saveMarks() != marks || ed->windowTitle() != title)
            fail("the NEXXT export changed the marks: \"" + title + "\" " + marks + " became \"" + ed->windowTitle() + "\" " +
                 ed->saveMarks());
        const Bytes text = read("out.nss");
        nes::DocState st;
        std::string why;
        if (!nes::importNss(std::string(text.begin(), text.end()), st, why)) {
            fail("out.nss can't be read back: " + why);
            return;
        }
        // The session holds the tiles up to its own size: what both hold is compared, less the tiles
        // its metasprites draw (the export puts the sprites' tiles where no screen needs them).
        Bytes chr = st.chr.encode(0, st.chr.tileCount);
        const size_t both = std::min(chr.size(), doc.chr.size());
        chr.resize(both);
        for (const nes::Sprite& sp : st.sprites)
            for (const nes::SpriteFrame& f : sp.frames)
                for (const nes::MetaEntry& e : f.sourceEntries)
                    for (size_t at = (size_t)e.tile * 16; at < both; at += 4096)
                        std::copy(doc.chr.begin() + (long)at, doc.chr.begin() + (long)std::min(both, at + 16), chr.begin() + (long)at);
        std::string diff = both == 0 ? "no tiles" : firstDifference(chr, Bytes(doc.chr.begin(), doc.chr.begin() + (long)both));
        // Four palette sets fill NEXXT's four banks: the sprite colours are those of the bank nearest
        // them, and the status line tells how many differ.
        const Bytes colours(st.palettes.colors, st.palettes.colors + 32);
        if (diff.empty() && doc.sets.size() < 4) diff = firstDifference(colours, doc.pal);
        if (diff.empty() && doc.sets.size() >= 4) diff = firstDifference(Bytes(colours.begin(), colours.begin() + 16), Bytes(doc.pal.begin(), doc.pal.begin() + 16));
        if (diff.empty() && !std::equal(colours.begin() + 16, colours.end(), doc.pal.begin() + 16) &&
            ed->statusText.find("differs in") == std::string::npos)
            diff = "other sprite colours than the document's, and the status line does not say so";
        if (diff.empty() && doc.screens.size() == 1) diff = firstDifference(st.nametable.encode(true), doc.screens[0].bytes);
        if (!diff.empty()) fail("out.nss holds other content than the document: " + diff);
    }

    // ---- The CHR editor's copy and paste, the sprites and their metasprite bank.

    // A click on the tile in the tileset: the Tile Editor shows it from the next frame on (its
    // grid built again, as each frame builds it; another tile drops the selection of the last).
    // The click focuses the Tileset window, which makes the tiles the canvas edits go to: its
    // context menu's paste is judged by the CHR layer, not by a sprite picked (or undone) before.
    void showTile(int tile) {
        ed->activateCanvas(kCanvasTiles);
        ed->rebuildGrid();
        ed->curTile = tile;
        ed->curBank = tile / 256;
        ed->editFromNametable = 0;
        ed->editTilesW = ed->editTilesH = 1;
        ed->rebuildGrid();
    }
    // The tileset's context menu copies the tile it was opened on; the Tile Editor's Edit > Copy
    // the rectangle selected on the tile it shows.
    void copyTile(const Step& s) {
        const int tile = (s.a >> 1) % (int)(doc.chr.size() / 16);
        TileClip clip;
        int x0 = 0, y0 = 0;
        showTile(tile);
        if (s.a & 1) {
            x0 = s.b % 8, y0 = s.b / 8 % 8;
            clip.w = 1 + s.c % (8 - x0), clip.h = 1 + (s.c >> 3) % (8 - y0);
            ed->activateCanvas(kCanvasTiles);
            std::vector<uint8_t> mask(64, 0);
            for (int y = y0; y < y0 + clip.h; ++y)
                for (int x = x0; x < x0 + clip.w; ++x) mask[(size_t)(y * 8 + x)] = 1;
            ed->selApply(mask, 0);
            ed->editCopy(false);
        } else {
            ed->opCopy(ed->tilesetGrid(tile, 1, 1), false, false);
        }
        for (int y = y0; y < y0 + clip.h; ++y)
            for (int x = x0; x < x0 + clip.w; ++x) clip.pixels.push_back((uint8_t)pixelAt(doc.chr, tile, y * 8 + x));
        tileClip = clip;
    }
    // Paste: the tileset's context menu puts the pixels straight in at the tile's corner; the Tile
    // Editor's Edit > Paste floats them there (a whole tile goes straight in) and Enter places
    // them. Another tile than the one on show, so no selection of the last decides where. One step
    // when a pixel changes.
    void pasteTile(const Step& s) {
        const int tiles = (int)(doc.chr.size() / 16);
        int tile = (s.a >> 1) % tiles;
        const bool editMenu = (s.a & 1) && tiles > 1;
        if (editMenu && tile == ed->curTile) tile = (tile + 1) % tiles;
        showTile(tile);
        if (editMenu) {
            ed->activateCanvas(kCanvasTiles);
            ed->editPaste();
            ed->commitFloating(ed->currentGrid());
        } else {
            ed->opPaste(ed->tilesetGrid(tile, 1, 1), false);
        }
        Bytes chr = doc.chr;
        for (int y = 0; y < tileClip->h; ++y)
            for (int x = 0; x < tileClip->w; ++x) setPixel(chr, tile, y * 8 + x, tileClip->pixels[(size_t)(y * tileClip->w + x)]);
        if (chr == doc.chr) return;
        pushUndo();
        doc.chr = chr;
    }
    // New Sprite, as the dialog's Create does: one step, a 16x16 sprite standing on its origin.
    void newSprite() {
        ed->createSprite("Sprite " + std::to_string(ed->doc.state.sprites.size() + 1), 16, 16);
        pushUndo();
        doc.sprites.push_back(Bytes(256, 0));
    }
    // The pencil on a sprite picked in the Sprite window: press and release on one pixel, a step
    // when it changes.
    void paintSprite(const Step& s) {
        const int sprite = s.a % (int)doc.sprites.size(), pixel = (s.a * 7 + s.b) % 256, colour = 1 + s.c % 3;
        ed->selectSprite(sprite);
        ed->selectTool(ToolPencil);
        ed->primaryColor = colour;  // the colour clicked in the palette
        const EditGrid& g = ed->currentGrid();
        ed->toolPress(g, pixel % 16, pixel / 16, 0);
        ed->toolRelease(g, pixel % 16, pixel / 16);
        if (doc.sprites[(size_t)sprite][(size_t)pixel] == colour) return;
        pushUndo();
        doc.sprites[(size_t)sprite][(size_t)pixel] = (uint8_t)colour;
    }
    // File > Export NEXXT Metasprite Bank: out.msb, read back with the editor's own reader, holds
    // the metasprites of the document's sprites as they are now (each piece's place from the
    // origin, tile and attributes), one slot per frame and the rest empty; no file of the project
    // is written and no binding or mark changes. The sprites must be the user's.
    void exportMsb() {
        const nes::DocState& st = ed->doc.state;
        if (st.sprites.size() != doc.sprites.size()) {
            fail(std::to_string(st.sprites.size()) + " sprites at the export, where the user has " + std::to_string(doc.sprites.size()));
            return;
        }
        for (size_t k = 0; k < doc.sprites.size(); ++k)
            if (st.sprites[k].frames.empty() || st.sprites[k].frames[0].pixels.empty() || st.sprites[k].frames[0].pixels[0] != doc.sprites[k]) {
                fail("sprite " + std::to_string(k) + " holds other pixels at the export than the user painted");
                return;
            }
        const nes::MetaBuild build = nes::buildMetasprites(st.sprites, st.spriteHw);
        dialogPlan["Export Metasprite Bank"] = {"out.msb", ""};
        const std::string marks = ed->saveMarks(), title = ed->windowTitle();
        ::unlink(full("out.msb").c_str());
        ed->actionExportMsb();
        if (ed->saveMarks() != marks || ed->windowTitle() != title)
            fail("the metasprite bank export changed the marks: \"" + title + "\" " + marks + " became \"" + ed->windowTitle() +
                 "\" " + ed->saveMarks());
        const Bytes bytes = read("out.msb");
        Bytes data;
        int gridX = 0, gridY = 0;
        std::string why;
        if (!nes::importMsb(bytes, data, gridX, gridY, why)) {
            fail("out.msb can't be read back: " + why);
            return;
        }
        if (!build.error.empty()) {
            if (!read("out.msb").empty()) fail("out.msb was written from a build that failed");
            return;
        }
        for (size_t slot = 0; slot < 256; ++slot) {
            const std::vector<nes::MetaEntry>* pieces =
                slot < build.sprites.size() && !build.sprites[slot].frames.empty() ? &build.sprites[slot].frames[0] : nullptr;
            for (size_t e = 0; e < 64; ++e) {
                const uint8_t* at = &data[slot * 256 + e * 4];
                const bool want = pieces && e < pieces->size();
                std::ostringstream o;
                if (!want && (at[0] & at[1] & at[2] & at[3]) != 0xFF) o << "a piece where the document has none";
                if (want) {
                    const nes::MetaEntry& m = (*pieces)[e];
                    if (at[0] - gridY != m.y || at[3] - gridX != m.x || at[1] != m.tile || at[2] != m.attr)
                        o << "(" << at[3] - gridX << "," << at[0] - gridY << ") tile $" << std::hex << int(at[1]) << " attributes $"
                          << int(at[2]) << " where the document has (" << std::dec << m.x << "," << m.y << ") tile $" << std::hex
                          << int(m.tile) << " attributes $" << int(m.attr);
                }
                if (!o.str().empty()) {
                    fail("out.msb's metasprite " + std::to_string(slot) + " piece " + std::to_string(e) + ": " + o.str());
                    return;
                }
            }
        }
    }

    // Another program writes the file: in place, in place with its old size and time put back,
    // grown, or replaced by a new file.
    void outsideWrite(const std::string& name, int part, OutsideKind kind, int value) {
        looked.erase(name);
        if (kind == TouchOnly || kind == Delete || kind == ReplaceByFolder) {
            if (kind == Delete || kind == ReplaceByFolder) {
                ::unlink(full(name).c_str());
                if (kind == ReplaceByFolder) ::mkdir(full(name).c_str(), 0755);
                disk.erase(name);
                diskStat.erase(name);
                return;
            }
            ::utimensat(AT_FDCWD, full(name).c_str(), nullptr, 0);  // the time now, the same bytes
            diskStat[name] = stats()[name];
            return;
        }
        Bytes bytes = disk[name];
        const std::string ext = nes::lowerExt(name);
        Bytes raw;
        unpack(name, bytes, raw);
        if (raw.empty()) raw.assign(16, 0);
        // Change one byte of what the file holds, unpacked, and pack it again in the file's form.
        // A palette entry other than entry 0, a screen's tile (not the attribute bits below it).
        const bool palette = part == PPal;
        const size_t span = part == PNam ? std::min<size_t>(raw.size(), 960) : raw.size();
        const size_t at = palette ? (size_t)(value * 2 + 1) % raw.size() : (size_t)(value * 37 + 1) % span;
        const uint8_t colour = kColours[(value + 3) & 15] == raw[at] ? kColours[(value + 4) & 15] : kColours[(value + 3) & 15];
        raw[at] = palette ? colour : uint8_t(raw[at] ^ (1 + value % 255));
        if (kind == Grow && part == PChr) raw.resize(raw.size() + 4096, uint8_t(value));
        std::string why;
        if (ext == ".rle" || rleInNam(name, bytes)) bytes = nes::rleEncode(raw, &why);
        else if (ext == ".lz4") bytes = nes::lz4Compress(raw);
        else bytes = raw;
        const std::string path = full(name);
        struct stat before {};
        ::stat(path.c_str(), &before);
        if (kind == Replace) {
            writeBytes(full(name + ".new"), bytes);
            fs::rename(full(name + ".new"), full(name));
        } else {
            const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
            if (fd >= 0) {
                if (::write(fd, bytes.data(), bytes.size()) != (ssize_t)bytes.size()) fail("the outside write failed");
                if (kind == ChangeKeepingSizeAndTime && bytes.size() == (size_t)before.st_size) {
                    const timespec times[2] = {before.st_atim, before.st_mtim};
                    ::futimens(fd, times);
                }
                ::close(fd);
            }
        }
        disk[name] = read(name);
        diskStat[name] = stats()[name];
    }
};

// ---- Sequences: drawn at random, replayed, and made short.

struct FileSequences : ShellTest {
    int runs = 0;
    // The checks read what the files hold, never whether it would survive a power cut: the saves
    // skip waiting for the disk, which on a busy machine took most of the run's time.
    void SetUp() override {
        ShellTest::SetUp();
        nes::setFlushToDiskForTests(false);
    }
    void TearDown() override {
        nes::setFlushToDiskForTests(true);
        ShellTest::TearDown();
    }
    // Runs the steps in a folder of their own; the failures of the first step that fails, and the
    // steps taken (skipped ones left out).
    std::vector<std::string> replay(const std::vector<Step>& steps, std::vector<Step>* taken = nullptr) {
        const fs::path folder = dir / ("run" + std::to_string(runs++));
        std::vector<std::string> failures;
        {
            UserRun run(folder);
            for (const Step& s : steps) {
                if (!run.step(s)) continue;
                if (taken) taken->push_back(s);
                if (!run.failures.empty()) break;
            }
            failures = run.failures;
        }
        std::error_code ec;
        fs::remove_all(folder, ec);
        fs::remove_all(otherFolder(folder), ec);
        answerFromQueue();
        return failures;
    }

    // Drops steps one at a time while the sequence still fails.
    std::vector<Step> shrink(std::vector<Step> steps) {
        for (bool dropped = true; dropped;) {
            dropped = false;
            for (size_t i = steps.size(); i-- > 0;) {
                std::vector<Step> shorter = steps;
                shorter.erase(shorter.begin() + (long)i);
                std::vector<Step> taken;
                if (!replay(shorter, &taken).empty()) {
                    steps = taken;
                    dropped = true;
                    i = std::min(i, steps.size());
                }
            }
        }
        return steps;
    }

    static std::string listing(const std::vector<Step>& steps) {
        std::string out;
        for (size_t i = 0; i < steps.size(); ++i) out += "  " + std::to_string(i + 1) + ". " + describe(steps[i]) + "\n";
        return out;
    }

    // Steps that go back across a save and then reopen: after a save, undo, a restored checkpoint and
    // reopening weigh more; after going back, saving the project and going back further; after a
    // reopen that asks, "Discard". A binding brought back older than the file it names (the file
    // written since) comes of such runs, and the project saved then records it.
    static int leaning(Act last, Act act, int weight) {
        const bool saved = last == Act::SaveAll || last == Act::SaveAs || last == Act::SaveProjectAs ||
                           last == Act::SaveAllRaced || last == Act::SaveAsEarlierFile;
        const bool back = last == Act::Undo || last == Act::Redo || last == Act::RestoreCheckpoint;
        if (saved && act == Act::RestoreCheckpoint) return weight * 8;
        if (saved && (act == Act::Undo || act == Act::Reopen)) return weight * 4;
        if (back && act == Act::SaveProjectAs) return weight * 8;
        if (back && (act == Act::SaveAll || act == Act::Undo || act == Act::Redo)) return weight * 2;
        if ((last == Act::Reopen || last == Act::OpenProject) && act == Act::UnsavedDiscard) return weight * 3;
        // A sprite made is painted, and a painted one exported: else few banks hold a piece.
        if (last == Act::NewSprite && act == Act::PaintSprite) return weight * 6;
        if (last == Act::PaintSprite && (act == Act::PaintSprite || act == Act::ExportMsb)) return weight * 4;
        if (last == Act::CopyTile && act == Act::PasteTile) return weight * 3;
        return weight;
    }

    // A user's sequence from seed: 20-40 steps, each drawn from the actions the user can take then.
    std::vector<std::string> randomRun(uint32_t seed, std::vector<Step>& taken) {
        uint64_t x = seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull;
        auto next = [&]() {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            return uint32_t(x >> 32);
        };
        struct Weighted {
            Act act;
            int weight;
        };
        static const Weighted kTable[] = {
            {Act::OpenChr, 3}, {Act::OpenPal, 2}, {Act::OpenNam, 2}, {Act::OpenRom, 2}, {Act::OpenSession, 1}, {Act::OpenProject, 4},
            {Act::Reopen, 3}, {Act::PaintTile, 5}, {Act::EditColour, 2}, {Act::EditCell, 2}, {Act::EditAttribute, 1},
            {Act::NewScreen, 1}, {Act::DuplicateScreen, 1}, {Act::DeleteScreen, 1},
            {Act::NewPaletteSet, 1}, {Act::SwitchPaletteSet, 2}, {Act::SaveAll, 5}, {Act::SaveAs, 2},
            {Act::SaveProjectAs, 4}, {Act::Undo, 4}, {Act::Redo, 1}, {Act::Checkpoint, 2}, {Act::RestoreCheckpoint, 2},
            {Act::New, 1}, {Act::Quit, 2}, {Act::Outside, 5},
            {Act::WriteOverIt, 1}, {Act::TakeFile, 1}, {Act::CancelQuestion, 1},
            {Act::OfferTake, 1}, {Act::OfferKeep, 1}, {Act::OfferLater, 3},
            {Act::UnsavedSaveAll, 2}, {Act::UnsavedDiscard, 1}, {Act::UnsavedCancel, 1},
            {Act::Drop, 2}, {Act::LandSession, 2}, {Act::Slider, 1},
            {Act::SaveAllRaced, 3}, {Act::SaveAsEarlierFile, 2},
            {Act::FitPalette, 2}, {Act::LandFit, 8}, {Act::ImportRead, 1}, {Act::LandImportRead, 3},
            {Act::SaveProjectAsElsewhere, 2}, {Act::SaveAsElsewhere, 1}, {Act::OpenProjectElsewhere, 2},
            {Act::CopyScreen, 1}, {Act::PasteScreen, 3}, {Act::GameBuild, 1},
            {Act::OutsideProject, 2}, {Act::SaveChrIntoRom, 2}, {Act::SaveRom, 2}, {Act::ExportNss, 1},
            {Act::OutsideRom, 1}, {Act::CopyTile, 1}, {Act::PasteTile, 2}, {Act::NewSprite, 2}, {Act::PaintSprite, 3},
            {Act::ExportMsb, 2},
        };
        const int length = 20 + int(next() % 21);
        // Half of the users start with two projects sharing a side file (mostly the CHR, which the
        // most frequent edit paints), the first of them open, as the faults of what one document saw
        // counting for another need: otherwise few sequences get there.
        std::vector<Step> opening;
        if (next() % 2 == 0) {
            const Act parts[4] = {Act::OpenChr, Act::OpenChr, Act::OpenPal, Act::OpenNam};
            opening = {{parts[next() % 4], 0}, {Act::SaveProjectAs, 0}, {Act::SaveProjectAs, 1}, {Act::OpenProject, 0}};
        } else if (next() % 2 == 0) {
            // A quarter start with a project, a bound side file, a checkpoint, and an edit of the part
            // saved since: what that save does to the binding the checkpoint brings back needs one to
            // go back to.
            const int part = int(next() % 4) % 3;
            const Act opens[3] = {Act::OpenChr, Act::OpenPal, Act::OpenNam};
            const Act edits[3] = {Act::PaintTile, Act::EditColour, Act::EditCell};
            opening = {{opens[part], 0}, {Act::SaveProjectAs, 0}, {Act::Checkpoint},
                       {edits[part], int(next() % 1024), int(next() % 64), int(next() % 256)}, {Act::SaveAll}};
        }
        const fs::path folder = dir / ("run" + std::to_string(runs++));
        std::vector<std::string> failures;
        Act last = Act::New;
        {
            UserRun run(folder);
            for (int i = 0; i < length && run.failures.empty(); ++i) {
                if (i < (int)opening.size()) {
                    run.step(opening[(size_t)i]);
                    taken.push_back(opening[(size_t)i]);
                    continue;
                }
                std::vector<Step> can;
                std::vector<int> weights;
                int total = 0;
                for (const Weighted& w : kTable) {
                    Step s{w.act, int(next() % 1024), int(next() % 64), int(next() % 256)};
                    if (!run.applicable(s)) continue;
                    can.push_back(s);
                    const int weight = leaning(last, w.act, w.weight);
                    weights.push_back(weight);
                    total += weight;
                }
                if (can.empty()) break;
                int pick = int(next() % (uint32_t)total);
                size_t k = 0;
                while (pick >= weights[k]) pick -= weights[k++];
                run.step(can[k]);
                taken.push_back(can[k]);
                last = can[k].act;
            }
            failures = run.failures;
        }
        std::error_code ec;
        fs::remove_all(folder, ec);
        fs::remove_all(otherFolder(folder), ec);
        answerFromQueue();
        return failures;
    }

    // Checks one sequence from its start; on a failure reports the seed (or name) and the shortest
    // sequence that still fails.
    void expectHolds(const std::string& name, const std::vector<Step>& steps) {
        std::vector<Step> taken;
        const std::vector<std::string> failures = replay(steps, &taken);
        if (failures.empty()) return;
        const std::vector<Step> shortest = shrink(taken);
        const std::vector<std::string> why = replay(shortest);
        ADD_FAILURE() << name << ": " << failures.front() << "\nshortest sequence that still fails ("
                      << (why.empty() ? std::string("?") : why.front()) << "):\n" << listing(shortest);
    }
};

int envNumber(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

}  // namespace

// The seeds CI runs; longer runs take their count and first seed from the environment (see the
// top of this file).
TEST_F(FileSequences, RandomSequences) {
    const int count = envNumber("PIXAROON_SEQ_SEEDS", 1000);
    const int start = envNumber("PIXAROON_SEQ_START", 1);
    int failed = 0;
    size_t steps = 0;
    std::string found;  // every failing seed with its first failure, one a line
    for (int seed = start; seed < start + count; ++seed) {
        std::vector<Step> taken;
        const std::vector<std::string> failures = randomRun((uint32_t)seed, taken);
        steps += taken.size();
        if (failures.empty()) continue;
        // Said at once, so a long run shows what it found while it goes on.
        std::cout << "seed " << seed << " fails after " << taken.size() << " steps: " << failures.front() << std::endl;
        if (failed < 40) found += "  seed " + std::to_string(seed) + ": " + failures.front() + "\n";
        // The first few are made short; the rest would mostly repeat them.
        if (++failed > 5) continue;
        const std::vector<Step> shortest = shrink(taken);
        const std::vector<std::string> why = replay(shortest);
        ADD_FAILURE() << "seed " << seed << ": " << failures.front() << "\nshortest sequence that still fails ("
                      << (why.empty() ? std::string("?") : why.front()) << "):\n" << listing(shortest);
    }
    std::cout << count << " seeds from " << start << ", " << steps << " steps\n";
    if (!found.empty()) ADD_FAILURE() << failed << " of " << count << " seeds fail:\n" << found;
}

// Two projects share one side file: what the editor wrote there for one of them is, for the other,
// a change it never saw. With the reopen offer put off, a save must ask before writing over it.
TEST_F(FileSequences, SideFileWrittenForAnotherProjectIsAskedAbout) {
    expectHolds("two projects sharing a.chr",
                {{Act::OpenChr, 0}, {Act::SaveProjectAs, 1}, {Act::SaveProjectAs, 0}, {Act::OpenProject, 0},
                 {Act::PaintTile, 5, 0, 2}, {Act::SaveAll}, {Act::OpenProject, 1}, {Act::OfferLater},
                 {Act::PaintTile, 9, 0, 2}, {Act::SaveAll}});
}

// "Take the file's content" while a Quit or New waits for Save All replaces what the user had: the
// Quit or New must not go ahead with the user's edit in no file.
TEST_F(FileSequences, TakeWhileQuitOrNewWaitsKeepsTheWork) {
    for (const Act action : {Act::Quit, Act::New}) {
        SCOPED_TRACE(describe(Step{action}));
        expectHolds(describe(Step{action}) + " waiting for Save All, then Take",
                    {{Act::OpenChr, 0}, {Act::SaveProjectAs, 0}, {Act::PaintTile, 3, 0, 1}, {Act::Outside, 0, 0, 7},
                     {action}, {Act::UnsavedSaveAll}, {Act::TakeFile}});
    }
}

// Undo of opening a ROM brings the CHR file back with the tiles: a later edit and Save All write
// it there, and the project still names it.
TEST_F(FileSequences, UndoOfARomOpenBringsTheChrFileBack) {
    expectHolds("undo of a ROM open",
                {{Act::OpenChr, 0}, {Act::SaveProjectAs, 0}, {Act::OpenRom}, {Act::Undo}, {Act::PaintTile, 4, 9, 3},
                 {Act::SaveAll}});
}

// A checkpoint restored after another file was opened brings back the files it was made with: the
// second file never gets the first one's tiles.
TEST_F(FileSequences, CheckpointRestoredAfterAnotherOpenKeepsTheSecondFile) {
    expectHolds("checkpoint restored after opening b.chr",
                {{Act::OpenChr, 0}, {Act::SaveProjectAs, 0}, {Act::Checkpoint}, {Act::OpenChr, 1},
                 {Act::RestoreCheckpoint}, {Act::SaveAll}});
}

// A side file that was behind the project when it was saved is still behind when the project is
// opened again: shown unsaved, and Save All brings it up to date.
TEST_F(FileSequences, SideFileBehindTheProjectReopensUnsaved) {
    expectHolds("a CHR edit saved only into the project, reopened",
                {{Act::OpenChr, 0}, {Act::PaintTile, 6, 10, 2}, {Act::SaveProjectAs, 0}, {Act::Quit},
                 {Act::UnsavedDiscard}, {Act::OpenProject, 0}, {Act::OfferLater}, {Act::SaveAll}});
}

// Undo of a file opened into one part takes that part's file back and leaves the file another part
// was saved as since: the nametable's and the palette's Save As survive undoing the other's open.
TEST_F(FileSequences, UndoOfAnOpenLeavesAnotherPartsSaveAs) {
    expectHolds("open b.nam, Save Palette As, undo; take a.pal, Save Nametable As, undo",
                {{Act::NewScreen}, {Act::OpenNam, 1}, {Act::SaveAs, PPal, 2, 0}, {Act::Undo}, {Act::SaveProjectAs, 1},
                 {Act::OpenPal, 0}, {Act::SaveProjectAs, 0}, {Act::Outside, 1, Grow, 2}, {Act::SaveAll},
                 {Act::TakeFile}, {Act::SaveAs, PNam, 2, 0}, {Act::Undo}, {Act::SaveAll}, {Act::Quit}});
}

// A checkpoint restored over a file this editor wrote since: the project saved then records what
// the file holds, so the reopened project shows the part unsaved instead of calling the file changed.
TEST_F(FileSequences, CheckpointOverALaterSaveReopensUnsaved) {
    expectHolds("Save CHR As, checkpoint, paint, Save CHR As again, F9, Save Project As, reopen",
                {{Act::SaveAs, PChr, 1, 0}, {Act::Checkpoint}, {Act::PaintTile, 456, 51, 244}, {Act::SaveAs, PChr, 1, 0},
                 {Act::RestoreCheckpoint}, {Act::SaveProjectAs, 0}, {Act::OpenProject, 0}, {Act::UnsavedDiscard}});
}

// Paths the editor is known to take right hold under the same checker: outside changes answered
// each way (one keeping the file's size and time), Save As in a packed form, undo and redo, a
// checkpoint restored without another open between, Quit and a reopened project. A checker that
// failed these would be judging its own model, not the editor.
TEST_F(FileSequences, KnownGoodPathsHold) {
    expectHolds("known good paths",
                {{Act::OpenChr, 0}, {Act::SaveProjectAs, 0}, {Act::PaintTile, 1, 1, 0}, {Act::SaveAll},
                 {Act::Outside, 0, ChangeKeepingSizeAndTime, 5}, {Act::PaintTile, 2, 2, 0}, {Act::SaveAll},
                 {Act::CancelQuestion}, {Act::SaveAll}, {Act::TakeFile}, {Act::PaintTile, 3, 3, 0},
                 {Act::Outside, 0, Replace, 9}, {Act::SaveAll}, {Act::WriteOverIt}, {Act::SaveAs, PChr, 1, 2},
                 {Act::PaintTile, 4, 4, 0}, {Act::SaveAll}, {Act::OpenPal, 1}, {Act::EditColour, 1, 1, 3},
                 {Act::SaveAll}, {Act::Undo}, {Act::Redo}, {Act::Checkpoint}, {Act::PaintTile, 5, 5, 0},
                 {Act::RestoreCheckpoint}, {Act::SaveAll}, {Act::Quit}, {Act::OpenProject, 0},
                 {Act::PaintTile, 6, 6, 0}, {Act::SaveAll}, {Act::Outside, 1, Grow, 3}, {Act::Quit},
                 {Act::UnsavedDiscard}});
}

// A palette's first file is a step of its own, whichever set the palette would have held with no
// file: after a reopened project (which keeps no set for a palette with no file), undo of Save
// Palette As still unbinds it, and the project saved next names no palette file.
TEST_F(FileSequences, FirstPaletteFileIsAStepAfterAReopen) {
    expectHolds("a second palette set, Save All, reopen, Save Palette As, undo",
                {{Act::NewPaletteSet, 1}, {Act::SaveAll}, {Act::Reopen}, {Act::SaveAs, PPal, 26, 3}, {Act::Undo},
                 {Act::SaveProjectAs, 0}});
}

TEST_F(FileSequences, BackgroundOnlyPaletteOpenedOverSpriteColoursInNoFileKeepsThemUnsaved) {
    // A 16-byte palette file holds none of the sprite colours: an edit of them made before it was
    // opened stays on show, in no file, and must not pass as saved (nor let Quit go ahead).
    expectHolds("a sprite colour set, then h.pal (16 bytes) opened, then Quit",
                {{Act::EditColour, 12, 1, 0}, {Act::OpenPal, 0, 0, 2}, {Act::Quit}});
}

TEST_F(FileSequences, ShortFileFormsKeepWhatTheyCantHoldUnsaved) {
    // h.pal holds the background palettes alone and n.nam the tiles alone: Save All keeps their
    // size, and a sprite colour or an attribute set since stays unsaved until a file holds it.
    expectHolds("h.pal and n.nam opened, a sprite colour and an attribute set, Save All, Quit",
                {{Act::OpenPal, 0, 0, 2}, {Act::OpenNam, 0, 0, 2}, {Act::EditColour, 12, 1, 0}, {Act::EditAttribute, 17, 0, 1},
                 {Act::SaveAll}, {Act::Quit}, {Act::UnsavedDiscard}});
    expectHolds("n.nam opened, an attribute set, Save Project As, Save All, reopen",
                {{Act::OpenNam, 1, 0, 2}, {Act::EditAttribute, 40, 0, 2}, {Act::SaveProjectAs, 0}, {Act::SaveAll}, {Act::Reopen}});
}

// What a short file can't hold is weighed against what a file holds now, after a reopen as before
// it, and after an undo back to the state the short file was saved from: a project saved since with
// other attributes holds the state's own in no file.
TEST_F(FileSequences, ShortFileFormsStayUnsavedAfterAReopenOrAnUndo) {
    expectHolds("a second palette set's sprite colour, Save All, reopen, h.pal (16 bytes) opened",
                {{Act::NewPaletteSet, 0}, {Act::EditColour, 15, 1, 203}, {Act::SaveAll}, {Act::Reopen},
                 {Act::OpenPal, 0, 0, 2}});
    expectHolds("a second screen's attribute, Save All, reopen, n.nam (960 bytes) opened",
                {{Act::NewScreen}, {Act::EditAttribute, 17, 0, 1}, {Act::SaveAll}, {Act::Reopen}, {Act::OpenNam, 0, 0, 2}});
    expectHolds("a session, Save Project As, Save nametable As 960 bytes, an attribute set, Save Project As, undo",
                {{Act::OpenSession}, {Act::NewSprite}, {Act::SaveProjectAs, 0}, {Act::SaveAs, PNam, 25, 79},
                 {Act::PaintSprite, 996, 21, 1}, {Act::Undo}, {Act::EditAttribute, 141, 0, 135}, {Act::SaveProjectAs, 1},
                 {Act::Undo}});
}

// A .nam holding neslib RLE data is opened by its length; saves over it keep it packed, and the
// packer's own reader (and the editor's) still reads the screen from it.
TEST_F(FileSequences, RleNametableStaysPacked) {
    expectHolds("r.nam opened, a cell set, Save All, reopened, a cell set, Save All",
                {{Act::OpenNam, 0, 0, 1}, {Act::EditCell, 100, 0, 7}, {Act::SaveAll}, {Act::Reopen}, {Act::EditCell, 101, 0, 9},
                 {Act::SaveAll}});
    UserRun run(dir / "rle");
    for (const Step& s : std::vector<Step>{{Act::OpenNam, 0, 0, 1}, {Act::EditCell, 100, 0, 7}, {Act::SaveAll}})
        ASSERT_TRUE(run.step(s)) << describe(s);
    EXPECT_EQ(run.failures, std::vector<std::string>());
    const Bytes packed = run.read("r.nam");
    Bytes screen;
    ASSERT_TRUE(nes::rleDecode(packed.data(), packed.size(), screen));
    ASSERT_EQ(screen.size(), 1024u);
    EXPECT_EQ(screen[100], 7);
    nes::SideFileRead file;
    std::string why;
    ASSERT_TRUE(nes::readSideFile(nes::FileNametable, run.full("r.nam"), file, why)) << why;
    EXPECT_EQ(file.packing, nes::NamRle);
    EXPECT_EQ(Bytes(file.raw.begin(), file.raw.end()), screen);
}

// The CHR editor's copy and paste (a tile from the tileset's menu, a selection through the Edit
// menu), sprites made and painted, and their metasprite bank exported, with undo between: the
// tiles moved reach the files, the bank holds the sprites as they are at each export, and nothing
// of the project is written by it.
TEST_F(FileSequences, TilePasteAndMetaspriteBankHold) {
    expectHolds("tiles copied and pasted, sprites painted and exported",
                {{Act::OpenChr, 0}, {Act::SaveProjectAs, 0}, {Act::CopyTile, 2 * 3}, {Act::PasteTile, 2 * 40},
                 {Act::CopyTile, 2 * 5 + 1, 2 + 8 * 1, 3 + 8 * 4}, {Act::PasteTile, 2 * 7 + 1}, {Act::Undo}, {Act::Redo},
                 {Act::SaveAll}, {Act::NewSprite}, {Act::PaintSprite, 0, 100, 1}, {Act::PaintSprite, 0, 37, 2}, {Act::ExportMsb},
                 {Act::NewSprite}, {Act::PaintSprite, 1, 3, 0}, {Act::ExportMsb}, {Act::Undo}, {Act::ExportMsb}, {Act::SaveAll},
                 {Act::Reopen}, {Act::PasteTile, 2 * 9}, {Act::ExportMsb}, {Act::Quit}, {Act::UnsavedSaveAll}});
}

// The gate's look finds a clean part's file changed outside (here by a Save As onto it): the file
// no longer holds the part, so from the question on the part is shown unsaved, also once it is
// cancelled.
TEST_F(FileSequences, AFileFoundChangedOutsideShowsItsPartUnsaved) {
    expectHolds("open a.pal, changed keeping its size and time, Save Palette As a.pal, Cancel",
                {{Act::OpenPal, 0}, {Act::Outside, 0, ChangeKeepingSizeAndTime, 0}, {Act::SaveAs, PPal, 8, 17},
                 {Act::CancelQuestion}});
}

// A reopened project's side file that holds other content than the project's copy (its copy
// changed outside, or the file) is unsaved from the open on: while the offer is open and once it
// is put off.
TEST_F(FileSequences, SideFileOfferedOnOpenIsUnsaved) {
    expectHolds("the project's copy changed outside, reopened",
                {{Act::OpenChr, 0}, {Act::SaveProjectAs, 0}, {Act::OutsideProject, 0, 0, 94}, {Act::Reopen}});
    expectHolds("the CHR file changed outside, reopened, the offer put off",
                {{Act::OpenChr, 0}, {Act::SaveProjectAs, 0}, {Act::Outside, 0, ChangeInPlace, 5}, {Act::Reopen},
                 {Act::OfferLater}});
}
