// Files of the screens, map and palette-set panels: the map export (raw screens, neslib-RLE
// screens as ca65 source with a pointer table, or one PNG of the whole map) and palette sets read
// from and written to ".pal" files. Builders return bytes or text; the writers put them in place
// with writeFile, all or nothing.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace nes {

struct DocState;
struct Document;
struct WriteGuard;

// --- Map export. Kinds: 0 raw screens (".bin"), 1 ca65 source (".s"), 2 PNG (".png").

// The extension of a kind without the dot; "" for an unknown kind.
const char* mapExportExtension(int kind);
// The chosen path, with "." and the kind's extension added when its file name has none.
std::string mapExportPath(const std::string& chosen, int kind);

// Every map screen in index order, 960 tile bytes and the 64-byte attribute table each.
std::vector<uint8_t> mapBinary(const DocState& state);

// Every map screen packed with neslib RLE under the label id_N, and the table _id_screens of a
// .word pointer per screen, as ca65 source. False with the packer's message, and no text, when a
// screen cannot be packed (it uses every byte value, so no tag byte is free).
bool mapRleSource(const DocState& state, const std::string& id, std::string& text, std::string& message);

// Writes the map export of `kind` to exactly `path`; the source's labels come from the file name.
// False with the message, and nothing written, when building or writing fails.
bool exportMap(const DocState& state, int kind, const std::string& path, std::string& message);

// --- Palette sets as ".pal" files: the 32 palette bytes, no header; 16 bytes read as the
// background half.

// A file name without folder and extension: the part after the last "/" or "\", cut at its last
// "." unless that dot is the first character (".pal" stays ".pal").
std::string fileStem(const std::string& path);

// An edit of the palette-set list as one undo step (Palette) under label, with a first set made
// real before op runs. The palette file is marked unsaved only when the set it holds, or that
// set's colours, changed: a new set, a switch or another set's change is not its change.
void editPaletteSets(Document& doc, const std::string& label, const std::function<void()>& op);

// Reads a 16- or 32-byte file as a new set after the current one, named after the file and made
// current, as one undo step "Import palette set". Returns its index; -1 with "Not a 16 or 32 byte
// palette file." and nothing changed when the file cannot be read or has another size.
int importPaletteSet(Document& doc, const std::string& path, std::string& error);

// The file proposed for exporting the current set: its name (or "palette" with no sets) and
// ".pal", in `folder` when that is not empty.
std::string paletteExportDefault(const DocState& state, const std::string& folder);
// The chosen path, with ".pal" added when its file name holds no ".".
std::string paletteExportPath(const std::string& chosen);
// Writes the current set's 32 bytes as they are live (true colours, also while a preview runs).
bool exportPaletteSet(const Document& doc, const std::string& path, std::string& message);
// The same onto the palette's own file (by any of its names), under the gate's guard (see
// writeFile). The file then holds the set on show in 32 bytes: the palette is saved when that is
// what a save of its own set and form writes, else unsaved until one writes it; either way the
// file holds this editor's own write, not a change made outside.
bool exportPaletteSetOverItsFile(Document& doc, const std::string& path, std::string& message, WriteGuard* guard);

}  // namespace nes
