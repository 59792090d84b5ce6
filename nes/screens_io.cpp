/*
 * Turns the map and the palette sets into files and reads palette files back as new sets.
 * exportMap picks the form by kind; raw bytes and source text are built whole in memory before
 * writeFile puts them on disk, so a failed build writes nothing. Imports run through
 * editPaletteSets, which wraps a change of the set list in one undo step, while exports take the
 * live colours from realPalette. Failures come back as false or -1 with a message.
 */
#include "nes/screens_io.h"

#include <algorithm>
#include <cstdio>

#include "nes/codec.h"
#include "nes/codegen.h"
#include "nes/document.h"
#include "nes/fileio.h"
#include "nes/metasprite.h"
#include "nes/palanim.h"
#include "nes/render.h"

namespace nes {

// --- Map export.

const char* mapExportExtension(int kind) {
    switch (kind) {
        case 0: return "bin";
        case 1: return "s";
        case 2: return "png";
        default: return "";
    }
}

// An empty choice stays empty instead of turning into a bare extension. "level" with kind 1
// becomes "level.s"; a name that has an extension is kept even when it belongs to another kind.
std::string mapExportPath(const std::string& chosen, int kind) {
    if (chosen.empty() || !lowerExt(chosen).empty()) return chosen;
    return chosen + "." + mapExportExtension(kind);
}

// Screens are read through screenAt because the list slot of the screen being edited is stale. A 2
// x 1 map gives 2 * 1024 = 2048 bytes.
std::vector<uint8_t> mapBinary(const DocState& s) {
    int w, h;
    mapSize(s, w, h);
    std::vector<uint8_t> out;
    out.reserve((size_t)w * h * Nametable::kFileSize);
    for (int j = 0; j < w * h; ++j) {
        const std::vector<uint8_t> screen = screenAt(s, j).encode(true);
        out.insert(out.end(), screen.begin(), screen.end());
    }
    return out;
}

// The source grows in a local string and moves to `text` only at the end, so a screen that fails
// to pack leaves the caller's string untouched. cc65 puts an underscore before C names, so C code
// reaches the exported table as id_screens.
bool mapRleSource(const DocState& s, const std::string& id, std::string& text, std::string& message) {
    int w, h;
    mapSize(s, w, h);
    const int n = w * h;
    std::string t = "; " + id + " - map exported by Pixaroon: " + std::to_string(w) + "x" + std::to_string(h) +
                    " screens, neslib RLE (vram_unrle) each.\n";
    t += "; _" + id + "_screens: a pointer per screen, row by row.\n";
    t += ".export _" + id + "_screens\n\n.segment \"RODATA\"\n\n_" + id + "_screens:\n";
    for (int j = 0; j < n; ++j) t += "\t.word " + id + "_" + std::to_string(j) + "\n";
    for (int j = 0; j < n; ++j) {
        // Raw bytes under a packed label would decode as garbage on the console: a screen the
        // packer refuses fails the whole export instead.
        const std::vector<uint8_t> packed = rleEncode(screenAt(s, j).encode(true), &message);
        if (packed.empty()) return false;
        t += "\n" + id + "_" + std::to_string(j) + ":\n";
        byteLines(t, packed.data(), packed.size());
    }
    text = std::move(t);
    return true;
}

bool exportMap(const DocState& s, int kind, const std::string& path, std::string& message) {
    switch (kind) {
        case 0: return writeFile(path, mapBinary(s), message);
        case 1: {
            std::string text;
            // The stem becomes part of every label, so it has to be turned into a valid identifier
            // first.
            if (!mapRleSource(s, cIdentifier(fileStem(path)), text, message)) return false;
            return writeFile(path, std::vector<unsigned char>(text.begin(), text.end()), message);
        }
        case 2: return exportScreenPng(s, true, 1, path, message);
        default: message = "Unknown map export"; return false;
    }
}

// --- Palette sets.

std::string fileStem(const std::string& path) {
    const std::string name = fileNamePart(path);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// op must not record an undo step of its own: the entry pushed here is read back as
// undoStack.back() after op has run. It need not raise the revision either, as that happens once
// at the end.
void editPaletteSets(Document& doc, const std::string& label, const std::function<void()>& op) {
    const uint8_t palDirty = doc.palDirty;
    doc.editContext = label;
    doc.beginEdit(EditPalette);
    // The dirty flag goes back to its value from before beginEdit, leaving markPalFileDiff to
    // decide from the difference between the undo step and the new state.
    doc.palDirty = palDirty;
    // Runs after beginEdit so that undoing also takes back a first set created here.
    ensurePaletteSets(doc.state);
    op();
    doc.markPalFileDiff(doc.undoStack.back(), doc.state);
    ++doc.revision;
}

int importPaletteSet(Document& doc, const std::string& path, std::string& error) {
    std::vector<unsigned char> bytes;
    Palettes colours;
    // Nothing longer than a palette is read: a larger file is refused without loading it.
    if (!readFile(path, bytes, 32) || !colours.decode(bytes.data(), bytes.size())) {
        error = "Not a 16 or 32 byte palette file.";
        return -1;
    }
    int index = -1;
    // Reached only with decoded colours, so a refused file leaves no undo step behind. The colours
    // passed in take precedence over the copy flag.
    editPaletteSets(doc, "Import palette set", [&] { index = addPaletteSet(doc.state, fileStem(path), false, &colours); });
    return index;
}

std::string paletteExportDefault(const DocState& s, const std::string& folder) {
    std::string name = s.paletteSets.empty()
                           ? std::string("palette")
                           : s.paletteSets[(size_t)std::clamp(s.curPaletteSet, 0, (int)s.paletteSets.size() - 1)].name;
    name += ".pal";
    if (folder.empty()) return name;
    const char last = folder.back();
    return last == '/' || last == '\\' ? folder + name : folder + "/" + name;
}

std::string paletteExportPath(const std::string& chosen) {
    return withDefaultExtension(chosen, "pal");
}

bool exportPaletteSet(const Document& doc, const std::string& path, std::string& message) {
    const Palettes& live = realPalette(doc);
    return writeFile(path, std::vector<unsigned char>(live.colors, live.colors + 32), message);
}

// The bookkeeping is touched only after a successful write; a failure leaves the document's view
// of the file as it was.
bool exportPaletteSetOverItsFile(Document& doc, const std::string& path, std::string& message, WriteGuard* guard) {
    const Palettes& live = realPalette(doc);
    const std::vector<unsigned char> bytes(live.colors, live.colors + 32);
    FileStamp written;
    if (!writeFile(path, bytes, message, guard, &written)) return false;
    // Another set, another form or the file's own entry-0 bytes: the part is in no file now.
    const bool holdsPart = sideFileContent(doc, FilePalette) == bytes;
    doc.fileMatches(FilePalette, doc.palPath, holdsPart, written);
    // Keyed by palPath rather than `path`, since `path` may be another name for the same file.
    doc.lastWritten[doc.palPath] = written;
    return true;
}

}  // namespace nes
