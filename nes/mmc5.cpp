/*
 * Moves a document between attribute palettes and per-tile palette and bank bytes, and exports a
 * nametable's per-tile bytes as ExRAM data. perTileFill spreads the attribute grid over the cells;
 * majority reduces them to one palette per 2x2 area again, which can lose detail, and mmc5OffCheck
 * counts that loss without changing anything. The binary, source and header exports all take their
 * values from exramBytes.
 */
#include "nes/mmc5.h"

#include <algorithm>
#include <cstdio>

#include "nes/codegen.h"
#include "nes/document.h"
#include "nes/fileio.h"
#include "nes/metasprite.h"

namespace nes {

namespace {

// Per-tile bytes from what the screen shows now, so switching the mode on changes no pixel.
void perTileFill(Nametable& nt, int bank) {
    const uint8_t b = (uint8_t)std::clamp(bank, 0, 255);
    for (int i = 0; i < Nametable::kTiles; ++i) {
        nt.exBank[i] = b;
        // Two rows of 32 cells make one attribute row, hence i / 64: cell 100 is row 3, column 4,
        // and reads entry 1 * 16 + 2 = 18.
        nt.exPalette[i] = nt.attributes[(i / 64) * 16 + (i % 32) / 2] & 3;
    }
    nt.mmc5 = 1;
}

}  // namespace

bool syncMmc5Flags(DocState& state) {
    const bool on = state.mmc5 != 0;
    bool changed = false;
    forEachNametable(state, [&](Nametable& nt, int bank) {
        // A nametable already in the right mode is passed over, because a refill would overwrite
        // its per-tile banks and palettes.
        if ((nt.mmc5 != 0) == on) return;
        changed = true;
        // Switched off, the per-tile bytes stay, so turning the mode back on elsewhere loses nothing.
        if (on) perTileFill(nt, bank);
        else nt.mmc5 = 0;
    });
    return changed;
}

int majority(const Nametable& nt, int ax, int ay) {
    int votes[4] = {};
    for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
            const int x = 2 * ax + dx, y = 2 * ay + dy;
            // Cells outside the screen cast no vote, and an area without votes yields palette 0.
            if (x >= 0 && x < 32 && y >= 0 && y < 30) ++votes[nt.exPalette[y * 32 + x] & 3];
        }
    int best = 0;
    for (int p = 1; p < 4; ++p)
        if (votes[p] > votes[best]) best = p;
    return best;
}

void mmc5On(DocState& state) {
    if (state.mmc5) return;
    // Each nametable is refilled whatever its own flag says, so per-tile bytes it held before are
    // overwritten.
    forEachNametable(state, [](Nametable& nt, int bank) { perTileFill(nt, bank); });
    state.mmc5 = 1;
}

Mmc5OffCounts mmc5OffCheck(const DocState& state) {
    Mmc5OffCounts c;
    forEachNametable(state, [&](const Nametable& nt, int bank) {
        ++c.nametables;
        // Clamped the way perTileFill stores it. Otherwise a bank of 300 would never equal the
        // stored 255, and each freshly filled cell would count as a change.
        const int b = std::clamp(bank, 0, 255);
        for (int i = 0; i < Nametable::kTiles; ++i) {
            const int x = i % 32, y = i / 32;
            if (nt.exPalette[i] != majority(nt, x / 2, y / 2)) ++c.paletteChanges;
            if (nt.exBank[i] != b) ++c.bankChanges;
        }
    });
    return c;
}

void mmc5Off(DocState& state) {
    if (!state.mmc5) return;
    forEachNametable(state, [](Nametable& nt, int) {
        // majority reads exPalette while this loop writes attributes, so no area's result depends
        // on one converted before it.
        for (int ay = 0; ay < 15; ++ay)
            for (int ax = 0; ax < 16; ++ax) nt.attributes[ay * 16 + ax] = (uint8_t)majority(nt, ax, ay);
        nt.mmc5 = 0;
    });
    state.mmc5 = 0;
}

std::vector<uint8_t> exramBytes(const Nametable& nt, int* upperBits, bool* mixesHalves) {
    std::vector<uint8_t> out(Nametable::kFileSize, 0);
    bool mixed = false;
    for (int i = 0; i < Nametable::kTiles; ++i) {
        // Palette 2 with bank $45 gives $80 | $05 = $85; the bank's top two bits, here 1, do not
        // fit in the byte.
        out[i] = (uint8_t)(((nt.exPalette[i] & 3) << 6) | (nt.exBank[i] & 0x3F));
        if ((nt.exBank[i] >> 6) != (nt.exBank[0] >> 6)) mixed = true;
    }
    if (upperBits) *upperBits = nt.exBank[0] >> 6;
    if (mixesHalves) *mixesHalves = mixed;
    return out;
}

std::string exramAsm(const Nametable& nt, const std::string& name) {
    const std::string id = cIdentifier(name);
    int upper = 0;
    bool mixed = false;
    const std::vector<uint8_t> bytes = exramBytes(nt, &upper, &mixed);
    std::string s =
        "; MMC5 ExRAM (extended attributes, mode 1) exported by Pixaroon.\n"
        "; Per tile: bits 6-7 palette, bits 0-5 the 4 KB CHR bank (its low 6 bits).\n"
        "; Write 1 to $5104 (ExRAM mode 1), copy these 1024 bytes to $5C00, and the upper bank bits to $5130.\n";
    s += id + "_chr_upper = " + std::to_string(upper) + "  ; $5130" +
         (mixed ? "  WARNING: this screen mixes banks from different 256 KB halves" : "") + "\n";
    // cc65's C names carry a leading underscore, so the header's array is also exported as
    // _<id>_exram at the same place.
    s += ".export " + id + "_exram, _" + id + "_exram\n" + id + "_exram:\n_" + id + "_exram:\n";
    char value[8];
    for (size_t row = 0; row < bytes.size(); row += 16) {
        s += "  .byte ";
        // The image is 1024 bytes, a multiple of 16, so the inner loop needs no end check of its
        // own.
        for (size_t i = row; i < row + 16; ++i) {
            std::snprintf(value, sizeof value, "%s$%02X", i == row ? "" : ",", bytes[i]);
            s += value;
        }
        s += "\n";
    }
    return s;
}

std::string exramHeader(const Nametable& nt, const std::string& name) {
    const std::string id = cIdentifier(name);
    int upper = 0;
    bool mixed = false;
    exramBytes(nt, &upper, &mixed);
    return "// MMC5 ExRAM exported by Pixaroon\n#pragma once\nextern const unsigned char " + id +
           "_exram[1024];\n#define " + id + "_CHR_UPPER " + std::to_string(upper) + "  /* for $5130" +
           (mixed ? "; WARNING: this screen mixes banks from different 256 KB halves" : "") + " */\n";
}

std::string exramHeaderPath(const std::string& sourcePath) {
    const std::string header = withoutExtension(sourcePath) + ".h";
    return header == sourcePath ? sourcePath + ".h" : header;
}

std::string exramExportPath(const std::string& chosen, bool asSource) {
    return withDefaultExtension(chosen, asSource ? "s" : "exram");
}

bool exportExram(const Nametable& nt, const std::string& name, bool asSource, const std::string& path,
                 int& upperBits, bool& mixesHalves, std::string& message) {
    // Runs before any writing, so upperBits and mixesHalves are set even when a write fails.
    const std::vector<uint8_t> bytes = exramBytes(nt, &upperBits, &mixesHalves);
    auto write = [&](const std::string& to, const std::string& text) {
        return writeFile(to, std::vector<unsigned char>(text.begin(), text.end()), message);
    };
    if (!asSource) return write(path, std::string(bytes.begin(), bytes.end()));
    // The header is tried once the source has been written; if the header then fails, the result
    // is false although the source was written.
    return write(path, exramAsm(nt, name)) && write(exramHeaderPath(path), exramHeader(nt, name));
}

}  // namespace nes
