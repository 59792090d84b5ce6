// Whole-file input and output, and the plain NES data files: CHR (".chr"), nametables
// (".nam"), palettes (".pal"), CHR and nametables packed as neslib RLE (".rle") or one raw
// LZ4 block (".lz4"), and the dispatch that opens any document file by its extension.
// Loads are one undo step each and leave the document untouched on failure.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "nes/codec.h"
#include "nes/document.h"

namespace nes {

// Whole files are read into memory; nothing the program opens legitimately comes near this,
// so a larger file is refused instead of allocating without bound.
constexpr unsigned long long kReadFileLimit = 256ull * 1024 * 1024;

// CHR files use at most their first 1 MiB (256 banks of 256 tiles of 16 bytes).
constexpr unsigned long long kChrMaxBytes = 1048576;

// Reads the whole regular file at path (UTF-8) into out. False when it cannot be opened, is not a
// regular file (a folder, a named pipe, a device: refused at once, never waited on), its size
// cannot be taken, it is larger than limit, or the read comes up short; *error (when given) is then
// "Could not read ", the path, ": " and the reason (the system's text for the error, or what the
// path is, or the file's size and the limit). An empty file is true.
bool readFile(const std::string& path, std::vector<unsigned char>& out,
              unsigned long long limit = kReadFileLimit, std::string* error = nullptr);

// Replaces the file at path with data, all or nothing: the bytes go to a new, uniquely named
// temporary file in the same folder, are flushed to disk and the temporary file is renamed over
// the target. On any failure the target is untouched, the temporary file is removed and the
// result is false. A symbolic link at path is kept and the file it points to is replaced, or made
// when the link points to no file yet. Temporary files of the same target that an earlier save left
// behind (the process was killed) are removed first.
bool writeFile(const std::string& path, const std::vector<unsigned char>& data);
// The same, with the message every save and export shows when it fails: "Could not write ", the
// path, ": " and the reason, mostly the system's text for the error ("No space left on device").
bool writeFile(const std::string& path, const std::vector<unsigned char>& data, std::string& message);

// What a write through a path meets: where it lands (the name at the end of the path's links) and
// what stands there.
struct FileLook {
    enum Kind : uint8_t {
        Missing,      // nothing: a write makes the file
        Regular,      // a plain file, whose content `stamp` describes
        Other,        // a folder, a named pipe, a device, a socket: never written over
        Unreachable,  // the links can't be followed (a loop) or the name can't be looked at
        Unread,       // a plain file whose content could not be read (larger than the read limit, no
                      // permission): what it holds is unknown. `stamp` has its device, inode, size
                      // and time, and no content (known stays 0)
    };
    Kind kind = Missing;
    std::string target;  // where a write lands: the path itself when it is no link
    std::string link;    // the same, lexically normal, when the path is a link; else empty
    std::string what;    // Other: what stands there ("a named pipe"); Unreachable, Unread: why
    FileStamp stamp;     // Regular: the file's device, inode, size, time and content hash; link as above
    uint64_t folderDevice = 0, folderInode = 0;  // the folder the write lands in; 0 when it is not there
    std::string folder;  // the same folder's path through no link, as the note after a write names it
    uint64_t names = 0;  // Regular, Unread: how many names the file has (more than one: hard links)
    // The folder the write lands in, held open from the look: a guarded write lands there and
    // nowhere else, whatever the path leads to by then.
    std::shared_ptr<const int> folderFd;

    // The same content at the same place, as a write would meet it.
    bool same(const FileLook& o) const;
    // A plain file holding exactly bytes.
    bool holds(const std::vector<unsigned char>& bytes) const;
};
// Looks at path, reading the content of a plain file (at most the read limit).
FileLook lookAt(const std::string& path);

// Where a write to path lands: the name at the end of its chain of links, read from the folder
// that holds each link (path itself when it is no link). False with the system's reason in why (a
// loop of links, a link that can't be read).
bool linkTarget(const std::string& path, std::string& target, std::string& why);

// A write over a file that must still be what a look found. It lands where the look found the
// file: in the folder the look held open, at the name the look saw, never where the path may lead
// by then. The name is checked when the write starts and right before the new file takes its place,
// and what the new file took the place of is checked once more, so another program's change made
// meanwhile, or a link put there, is never replaced. A file with other names (hard links) is
// replaced by a new file like any other, which splits it from them (they keep what they held),
// unless the user said to write into every name: then it is written in place, and only while it has
// the names the user was told of. What another program put at the name at the very moment the new
// file went in is never removed: it is kept beside the file (keptAs); so is the new file itself when
// it had to be taken back out and another program wrote into it while it stood at the name.
struct WriteGuard {
    FileLook seen;
    bool intoEveryName = false;  // the user's word: a file with other names is written in place
    bool changed = false;  // set when the file was no longer so: nothing was written
    bool inPlace = false;  // set when the write went into the file itself, for its other names
    std::string keptAs;    // set when another program's file was kept beside it: that file's path
};
// writeFile(path, data, message) under a guard (none: as writeFile). When the file is no longer
// what guard->seen says, the result is false, guard->changed is set and message says so. written
// (when given) gets what the write put there, taken from the new file's own descriptor and the
// bytes written, never by looking at the path again: whatever another program does to the path
// after the write is not taken for this write.
bool writeFile(const std::string& path, const std::vector<unsigned char>& data, std::string& message,
               WriteGuard* guard, FileStamp* written = nullptr);
// For tests: the moments of a write at which another program may act. Every write calls the hook
// with its path at each; a look calls it at Looking.
enum class WriteStep : uint8_t {
    Looking,       // a look has followed the path's links and is about to look at the name
    Starting,      // a write starts (after the gate's look), before its first check of the name
    BeforeRename,  // the new content is flushed; the last check and the rename (or the write in place) follow
    Renamed,       // the new content is in place; the caller stamps what it wrote next
    Exchanged,     // the new file and what stood at the name were swapped; what came out is looked at next
    RemovingOwn,   // after a swap back, the new file came back holding what the write put in; it is removed next
};
void setWriteHookForTests(std::function<void(WriteStep step, const std::string& path)> hook);
// For tests that judge only what files hold: false makes writes skip waiting for the disk (fsync)
// until it is set back to true. Every write flushes by default.
void setFlushToDiskForTests(bool flush);

// writeFile into the folder open as dirFd, under name (one name, no "/"): the temporary file is made
// and renamed relative to the descriptor, and whatever stands at name, a link too, is replaced and
// never written through. With keepExisting, an entry already standing at name (a link, a folder,
// anything) stays as it is, *kept (when given) becomes true and the result is true. False with the
// reason in why (the system's text: "No space left on device"); nothing is left behind then.
bool writeFileAt(int dirFd, const std::string& name, const std::vector<unsigned char>& data, std::string& why,
                 bool keepExisting = false, bool* kept = nullptr);

// Moves the file from (in the folder open as fromFd) to to (in the folder open as toFd, on the same
// disk) by rename, which replaces whatever stands at to, a link too, without following it; with
// keepExisting an entry at to stays and from is left where it is. False with the system's reason.
bool moveFileAt(int fromFd, const std::string& from, int toFd, const std::string& to, bool keepExisting,
                std::string& why);

// readFile of name in the folder open as dirFd, never following a link standing at name. False
// with the reason in why.
bool readFileAt(int dirFd, const std::string& name, std::vector<unsigned char>& out, unsigned long long limit,
                std::string& why);

// The extension of the path's file name, dot included, in ASCII lower case; "" when the name has
// no dot or only a leading one.
std::string lowerExt(const std::string& path);

// What the file at path holds now, with bytes as its content (what was just read or written);
// unknown when the path is no regular file.
FileStamp stampOf(const std::string& path, const std::vector<unsigned char>& bytes);
// The same, reading the file.
FileStamp stampFile(const std::string& path);
// Why a write over the document's file must ask the user first.
enum class WriteRisk : uint8_t {
    None,
    Changed,      // it holds other content than the document last read or wrote there
    AsFound,      // a reopened project found it holding other content than its copy, and kept no
                  // record of what it held (FileStamp::asFound): nobody can tell whether it was
                  // changed outside
    LinkChanged,  // the path is a link now, another link or no longer the link it was when read
    NoTarget,     // the path is a link to nothing: a write would make a file where it leads
    NotPlain,     // a folder, a named pipe, a device, a socket: never written over
    Unread,       // a plain file whose content can't be read (too large, no permission): nobody can
                  // tell whether it was changed outside
    Unreachable,  // the name can't be looked at (a loop of links, a link put there while it was
                  // followed, a folder that can't be searched): nothing is written there
    FolderChanged,  // the file is in another folder than when it was read or written (a folder on
                    // its path was replaced, or became a link): a write lands there
    HardLinked,     // nothing else, but the file has other names (hard links) that share its data:
                    // the user chooses between writing into every name and a file of its own
};
struct WriteCheck {
    WriteRisk risk = WriteRisk::None;
    FileLook look;        // what a write to the path meets now
    std::string wasLink;  // where the path led when the document last read or wrote it
    std::string differs;  // AsFound: what differed from the project's copy, in words
    std::string wasFolder;  // FolderChanged: the folder the file was in, through no link
    uint64_t wasNames = 0;  // how many names the file had when last read or written; 0 not known

    // A plain file with other names (hard links), whatever else the gate found.
    bool shared() const { return look.kind == FileLook::Regular && look.names > 1; }
    // Writing into every name may be offered: the file has no name that appeared since it was last
    // read or written here (a backup by hard links, a dedup tool), which is never written through.
    bool everyNameKnown() const { return shared() && wasNames != 0 && look.names <= wasNames; }
};
// The gate's look before a write to path over the document's file `file` (its path, or the same
// file by another name): the content is compared whatever the file's size and time say. A plain
// file that is gone, and a file never stamped, are no risk: the write makes them anew.
WriteCheck checkWrite(const Document& doc, DocFile file, const std::string& path);
// The same rule for a file the editor holds outside the document (the ROM window's): `was` is what
// the file was when last read or written through `bound` (empty: never).
WriteCheck checkWriteOver(const FileStamp& was, const std::string& bound, const std::string& path);

// The other names of the file `device`/`inode` that a search of `folder` and the folders in it
// finds (never through a link, never onto another disk), `self` left out; complete is false when
// the search stopped at one of its bounds or a folder could not be read. The search runs as the
// question about the file opens, on the frame: it looks at no more than entryLimit entries and
// stops once budgetMs milliseconds have gone, so a large folder or a cold disk never holds the
// window up.
struct OtherNames {
    std::vector<std::string> found;
    bool complete = true;
    int looked = 0;  // the folder entries looked at
};
constexpr int kOtherNamesEntries = 20000;
constexpr int kOtherNamesBudgetMs = 50;
OtherNames findOtherNames(const std::string& folder, uint64_t device, uint64_t inode, const std::string& self,
                          int entryLimit = kOtherNamesEntries, int budgetMs = kOtherNamesBudgetMs);
// For tests: called with the folder as every search of findOtherNames starts.
void setOtherNamesHookForTests(std::function<void(const std::string& folder)> hook);
// The document's file `file` must not be written without asking: checkWrite at its own path.
bool changedOutside(const Document& doc, DocFile file);

// One file holds one part: the part other than `file` (the project file counts) whose bound file
// path is, by device and inode as the bindings compare files, or by name where neither is there;
// -1 when none.
int partHolding(const Document& doc, const std::string& path, DocFile file);
// The two paths name one file: the same name, or the same device and inode.
bool sameFileAs(const std::string& a, const std::string& b);
// Why `file` can't be bound to the file the part `holder` holds, naming that part ("it is the
// nametable's file, and one file can't hold the CHR too"). Every saver and opener of a part refuses
// so, and a project that names one file for two parts binds it to one.
std::string heldByOtherPart(DocFile file, int holder);
// A part is bound only to a file no other part holds: false when another does, with message
// "Could not <verb> <path>: " and why.
bool mayBind(const Document& doc, DocFile file, const std::string& path, const char* verb, std::string& message);

// A side file (CHR, palette or nametable) read as its opener reads it: the bytes unpacked, a
// nametable's packing, and what the file held.
struct SideFileRead {
    std::vector<unsigned char> raw;
    uint8_t packing = NamRaw;
    FileStamp stamp;
};
// False with the opener's message when the file is not one it opens (a CHR file's note about a
// cut file leaves message set on success).
bool readSideFile(DocFile kind, const std::string& path, SideFileRead& out, std::string& message);
// What a save of the part would write to a file of the document's form, unpacked.
std::vector<unsigned char> sideFileContent(Document& doc, DocFile kind);
// The file holds what a save would write, in the form the document keeps for it.
bool sideFileHolds(Document& doc, DocFile kind, const SideFileRead& file);
// What differs between the side file's content and what a save of the part would write, in words
// ("bytes 16, 20, 24 and 28"; "tiles 5 and 9"); empty when nothing can be told (the file can't be
// read, or holds what a save writes).
std::string sideFileDifference(Document& doc, DocFile kind, const std::string& path);
// The same for a file already read.
std::string sideFileDifference(Document& doc, DocFile kind, const SideFileRead& file);
// Opens the file as the part `kind` (loadChr, loadPal or loadNam); a nametable file goes into the
// screen it holds, wherever that is, or the screen on show when that was deleted.
bool loadSideFile(Document& doc, DocFile kind, const std::string& path, std::string& message);

// The loaders and savers below return true on success and put a user-readable message into
// message when there is something to say (a successful CHR load may leave a warning). A nametable
// file gives back the attribute bits of its rows below the screen when it is saved.
bool loadChr(Document& doc, const std::string& path, std::string& message);
// A guard (when given) keeps the write off a file that is no longer what the gate's look found.
bool saveChr(Document& doc, const std::string& path, std::string& message, WriteGuard* guard = nullptr);
// A nametable file goes into the screen on show, which it holds from then on.
bool loadNam(Document& doc, const std::string& path, std::string& message);
// packing (a NamPacking) is how to write the nametable; the extensions ".rle" and ".lz4" choose
// their own whatever it says. By default a save to the file the nametable was read from or last
// saved to keeps that file's packing, and any other path is written raw. size is how many bytes
// the file holds unpacked (960: the tiles alone; 1024: the attributes too), which the nametable
// file then keeps; any other size keeps the length of the file last read or written. A note in
// message says when the screen's palettes were left out.
bool saveNam(Document& doc, const std::string& path, std::string& message, int packing = -1, int size = 0,
             WriteGuard* guard = nullptr);
// Whether the nametable file holds the tiles alone while the live screen has palettes (attributes)
// that no file holds: a 960-byte file has none of its own, so the user set them since it, or the
// project, was last read or written. Such a save keeps the nametable unsaved, with a note.
bool namDropsAttributes(const Document& doc);
bool loadPal(Document& doc, const std::string& path, std::string& message);
// Writes size bytes (16: the background palettes only; 32: all eight), which the palette file then
// keeps; any other size writes as many as the palette file the document last loaded or saved.
// 16 bytes with sprite colours no file holds keep the palette unsaved, with a note in message.
bool savePal(Document& doc, const std::string& path, std::string& message, int size = 0, WriteGuard* guard = nullptr);
// Whether the palette file holds the background colours alone while the sprite colours differ from
// what a file (the palette file or the project) last held of them.
bool palDropsSpriteColors(const Document& doc);

// Opens any file the program loads as a document part, chosen by lowerExt(path).
bool loadByExtension(Document& doc, const std::string& path, std::string& message);

}  // namespace nes
