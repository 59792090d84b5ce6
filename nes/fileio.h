// Whole-file input and output, and the plain NES data files: CHR (".chr"), nametables
// (".nam"), palettes (".pal"), CHR and nametables packed as neslib RLE (".rle") or one raw
// LZ4 block (".lz4"), and the dispatch that opens any document file by its extension.
// Loads are one undo step each and leave the document untouched on failure.
#pragma once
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
// The document's file `file` was changed outside the editor: its path holds other content than the
// document last read or wrote there. False for a file that is gone or was never stamped.
bool changedOutside(const Document& doc, DocFile file);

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
// Opens the file as the part `kind` (loadChr, loadPal or loadNam); a nametable file goes into the
// screen it holds, wherever that is, or the screen on show when that was deleted.
bool loadSideFile(Document& doc, DocFile kind, const std::string& path, std::string& message);

// The loaders and savers below return true on success and put a user-readable message into
// message when there is something to say (a successful CHR load may leave a warning). A nametable
// file gives back the attribute bits of its rows below the screen when it is saved.
bool loadChr(Document& doc, const std::string& path, std::string& message);
bool saveChr(Document& doc, const std::string& path, std::string& message);
// A nametable file goes into the screen on show, which it holds from then on.
bool loadNam(Document& doc, const std::string& path, std::string& message);
// packing (a NamPacking) is how to write the nametable; the extensions ".rle" and ".lz4" choose
// their own whatever it says. By default a save to the file the nametable was read from or last
// saved to keeps that file's packing, and any other path is written raw. size is how many bytes
// the file holds unpacked (960: the tiles alone; 1024: the attributes too), which the nametable
// file then keeps; any other size keeps the length of the file last read or written. A note in
// message says when the screen's palettes were left out.
bool saveNam(Document& doc, const std::string& path, std::string& message, int packing = -1, int size = 0);
// Whether the nametable file holds the tiles alone while the live screen has palettes (attributes)
// that no file holds: a 960-byte file has none of its own, so the user set them since it, or the
// project, was last read or written. Such a save keeps the nametable unsaved, with a note.
bool namDropsAttributes(const Document& doc);
bool loadPal(Document& doc, const std::string& path, std::string& message);
// Writes size bytes (16: the background palettes only; 32: all eight), which the palette file then
// keeps; any other size writes as many as the palette file the document last loaded or saved.
// 16 bytes with sprite colours no file holds keep the palette unsaved, with a note in message.
bool savePal(Document& doc, const std::string& path, std::string& message, int size = 0);
// Whether the palette file holds the background colours alone while the sprite colours differ from
// what a file (the palette file or the project) last held of them.
bool palDropsSpriteColors(const Document& doc);

// Opens any file the program loads as a document part, chosen by lowerExt(path).
bool loadByExtension(Document& doc, const std::string& path, std::string& message);

}  // namespace nes
