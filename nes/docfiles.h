// The files a document is bound to, as one record: their paths and forms, what each held when
// last read or written, which of them hold the document's content, and what this editor wrote
// into them. Every replacement of the document's content (undo and redo, a ROM's tiles, a
// checkpoint, a project opened or a new one) takes such a record with it, so no file is left bound
// to content it never held.
#pragma once
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <string>

#include "nes/nametable.h"

namespace nes {

// How a nametable file is packed.
enum NamPacking : uint8_t { NamRaw = 0, NamRle = 1, NamLz4 = 2 };

// What the side files hold beyond the live state: a game reads them as they are, so a save gives
// them back in the same form.
struct SideFileLayout {
    int palBytes = 32;               // 16: the background palettes only
    uint8_t namPacking = NamRaw;
    int namBytes = 1024;             // what a packed nametable unpacks to: 960 is the tiles alone
    // A 32-byte palette file's bytes 16, 20, 24 and 28 as read, kept while the universal colour is
    // still palBackdrop (what byte 0 held); -1: they follow the universal colour, as the console's
    // mirrors do.
    int palBackdrop = -1;
    uint8_t palMirrors[7] = {};

    bool operator==(const SideFileLayout& o) const {
        return palBytes == o.palBytes && namPacking == o.namPacking && namBytes == o.namBytes &&
               palBackdrop == o.palBackdrop &&
               (palBackdrop < 0 || std::equal(std::begin(palMirrors), std::end(palMirrors), std::begin(o.palMirrors)));
    }
    bool operator!=(const SideFileLayout& o) const { return !(*this == o); }
};

// The four files a document can be bound to, in the order of the path and dirty members.
enum DocFile : int { FileChr = 0, FilePalette = 1, FileNametable = 2, FileProject = 3 };

// What a file held when the document last read or wrote it: which file it was (device and inode,
// so a path through a linked folder is the same file) and its size, time and content hash, so a
// change made to it outside the editor shows.
struct FileStamp {
    uint8_t known = 0;  // 0: nothing is known (no file, or a project from before stamps were kept)
    // 1: the file as a reopened project found it, holding other content than the project's copy,
    // when the project kept no record of what the file held: nobody can tell whether it was changed
    // outside, so a write over it asks first, saying what differs.
    uint8_t asFound = 0;
    std::string foundDiffers;  // asFound: what differed from the project's copy, in words
    uint64_t device = 0, inode = 0, size = 0, hash = 0;
    int64_t mtimeNs = 0;
    // Where the path led when it was a symbolic link: the name at the end of its links, lexically
    // normal; empty when the path was no link. A write goes through a link only while it still
    // leads there.
    std::string link;
    // The folder the file was in, as it really is (its device and inode, and its path through no
    // link): a folder on the path swapped for another, or for a link, moves the write elsewhere.
    // 0: not known (a stamp a project file kept).
    uint64_t folderDevice = 0, folderInode = 0;
    std::string folder;
    // How many names (hard links) the file had: a name that appeared since is never written
    // through. 0: not known (a stamp a project file kept).
    uint64_t names = 0;

    // The same content: a file touched or copied over with the same bytes has not changed.
    bool sameContent(const FileStamp& o) const { return known && o.known && size == o.size && hash == o.hash; }
    bool sameFile(const FileStamp& o) const { return known && o.known && device == o.device && inode == o.inode; }
    // The same file with the same size and time, as stat tells without reading it.
    bool sameStat(const FileStamp& o) const { return sameFile(o) && size == o.size && mtimeNs == o.mtimeNs; }
    // The same folder, where both are known.
    bool folderKnown() const { return folderInode != 0; }
    bool sameFolder(const FileStamp& o) const { return folderDevice == o.folderDevice && folderInode == o.folderInode; }
};

// The stamp of the plain file at path as stat gives it (no hash); false when it is none.
bool statFile(const std::string& path, FileStamp& out);

// Beyond the paths: what each bound file held when last read or written (DocFile order), and the
// side files and their forms as the project file last read or written holds them, so a Save As
// that binds another file leaves the project unsaved until it names the new one.
struct FileBindings {
    FileStamp stamp[4];
    std::string sidePathsOnProject[3];
    std::string sideLinksOnProject[3];  // where each side path led as a link, as the project holds it
    SideFileLayout layoutOnProject;
};

// The files a document is bound to: their names, their forms and whether each holds what the
// document holds.
struct DocFiles {
    std::string chrPath, palPath, namPath, projectPath;
    uint8_t chrDirty = 0, palDirty = 0, namDirty = 0, projectDirty = 0;
    SideFileLayout sideFiles;
    // Per file (DocFile order): the history state it held when it was last read or written (0: none
    // it matches) and the number of that read or write, so undo and redo know a saved state again
    // and know a file written since by another state.
    uint64_t savedState[4] = {};
    uint64_t savedWrite[4] = {};
    // What some file holds of the parts a short side file leaves out: the sprite colours (a 16-byte
    // palette holds the background ones alone) and the attributes (a 960-byte nametable holds the
    // tiles alone). Taken when the palette or nametable file, or the project, is read or written.
    uint8_t spriteColorsOnFile[16] = {};
    uint8_t attributesOnFile[Nametable::kAreas] = {};
    uint64_t identity = 0;  // which project this is: a new number each time the document is replaced
    FileBindings bound;
    // In an undo step's record: the files the step took with it (a bit per DocFile). A file opened
    // into one part takes that part's file alone, so undoing it leaves a file bound to another part
    // since (a Save As) as it is; a whole new document takes them all.
    uint8_t parts = 0x0F;
    // What this editor last wrote at each path for this document while its history lasts: a file
    // that still holds that was not changed outside, whichever of the history's states is on show.
    // A write made for another document (one opened or started since) says nothing about what the
    // user of this one has seen.
    std::map<std::string, FileStamp> lastWritten;
};

}  // namespace nes
