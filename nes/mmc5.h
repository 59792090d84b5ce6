// MMC5 extended-attribute mode: every background tile gets its own palette and 4 KB CHR bank.
// The document has one switch (DocState::mmc5); every nametable carries its own flag, kept
// equal to it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace nes {

struct DocState;
struct Nametable;

// What turning the mode off would change.
struct Mmc5OffCounts {
    int paletteChanges = 0;  // cells whose palette differs from the majority of their 2x2 area
    int bankChanges = 0;     // cells whose bank differs from their nametable's bank
    int nametables = 0;      // nametables visited
};

// Brings every nametable's flag in line with the document's mode, in the visiting order of
// forEachNametable. A nametable switched on gets the per-tile fill: every exBank its CHR bank
// (clamped 0-255) and every exPalette the palette of its attribute area, so nothing changes on
// screen. One switched off only loses the flag; its bytes stay. True when any nametable changed.
// Records nothing for undo.
bool syncMmc5Flags(DocState& state);

// The palette most of the four cells of attribute area (ax, ay) use; a tie goes to the lower
// palette number.
int majority(const Nametable& nt, int ax, int ay);

// Turns the mode on: the per-tile fill of every nametable with its own bank, so the screens look
// the same. Nothing when it is on already.
void mmc5On(DocState& state);
// Counts, over every nametable and whatever its flag, what mmc5Off would change.
Mmc5OffCounts mmc5OffCheck(const DocState& state);
// Turns the mode off: every attribute area takes the majority of its per-tile palettes; the
// per-tile bytes stay. Nothing when it is off already.
void mmc5Off(DocState& state);

// The 1024-byte ExRAM image: per cell (palette << 6) | (bank & 0x3F), then 64 zero bytes. The upper
// bank bits (cell 0's bank >> 6, the value for $5130) and whether some cell's upper bits differ
// from them ("mixes halves") come out through the optional pointers.
std::vector<uint8_t> exramBytes(const Nametable& nt, int* upperBits = nullptr, bool* mixesHalves = nullptr);
// The image as ca65 source exporting <id>_exram (and _<id>_exram for cc65's C), with
// <id>_chr_upper; id is cIdentifier(name).
std::string exramAsm(const Nametable& nt, const std::string& name);
// The C header that goes with it: the array's declaration and <id>_CHR_UPPER as a number, so C
// code can write it to $5130 without reading the source.
std::string exramHeader(const Nametable& nt, const std::string& name);
// Where the header goes beside the source at `sourcePath`: the file name's extension replaced by
// ".h" (folders keep their dots); a source already named ".h" gets ".h" appended instead of being
// overwritten by its own header.
std::string exramHeaderPath(const std::string& sourcePath);
// The file an export writes for the path the save dialog gave: ".s" or ".exram" appended when the
// file name has no extension (a dotted folder does not count).
std::string exramExportPath(const std::string& chosen, bool asSource);
// Writes the binary image, or the source and its header, to `path`; false with "Could not write "
// + the path that failed + "." in `message`. The upper bank bits and the halves flag come out as
// exramBytes gives them.
bool exportExram(const Nametable& nt, const std::string& name, bool asSource, const std::string& path,
                 int& upperBits, bool& mixesHalves, std::string& message);

}  // namespace nes
