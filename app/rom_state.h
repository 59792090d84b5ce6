// State of the ROM / Binary window (the file image shown as pages of tiles) and of the Import
// Emulator Dump window (the pending dump and the import choices); kept for the whole run, never saved.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/textures.h"
#include "nes/dump.h"
#include "nes/fileio.h"
#include "nes/ines.h"

struct RomState {
    std::vector<uint8_t> bytes;  // the file image; empty while nothing is open
    std::string path;
    // What the file at path held when the window read or last wrote it: Save ROM writes over
    // nothing else (another program, the user's own build, may have written it since).
    std::vector<uint8_t> onFile;
    // The same file as the gate stamps it (which file, where a link at path led, its folder, its
    // names): Save ROM follows the document's rule for links.
    nes::FileStamp stamp;
    // Save ROM's question about what the gate found at the path, and the look it showed: the answer
    // writes only while the file is still so. confirmedNames as Editor::outsideConfirmedNames.
    struct SaveAsk {
        std::string path;
        nes::WriteCheck check;
        std::string question, notSaved;
        bool canWrite = false;
    };
    std::optional<SaveAsk> saveAsk;
    bool saveAskPending = false;  // its popup is to open
    std::optional<nes::FileLook> confirmedLook;
    int confirmedNames = 0;
    nes::RomInfo info;
    uint8_t unsaved = 0;         // bytes changed since opened or saved
    // The patched image is in no file: work the user could lose, which Quit, Save All and every
    // open count with the document's.
    bool imageUnsaved() const { return unsaved && !bytes.empty(); }
    size_t offset = 0;           // first byte of the page shown, 0 .. maxOffset()
    int bank = 0;                // CHR bank for Import this page and Write bank here
    Texture pageTexture;         // 128 x 128
    uint64_t pageKey = ~0ull;    // inputs of the last page drawing; all bits set redraws
    int paletteChoice = 0;       // 0 the selected sub-palette, 1 greyscale, 2-9 sub-palettes 0-7
    float scrollGrab = -1;       // while the scroll thumb is held: the point held below its top
    char offsetText[24] = {};
    std::vector<nes::RomBookmark> bookmarks;  // in the order added or read
    char bookmarkName[48] = {};
    // The nametable reader: the screen read at the offset, and the inputs of that read.
    int ntFormat = 0;
    nes::Nametable ntPreview;
    uint8_t ntOk = 0;
    std::string ntMessage;
    Texture ntTexture;  // 256 x 240
    uint64_t ntKey = ~0ull;

    // The last byte a page may start on: the file's last whole 16 bytes, 0 for shorter files.
    size_t maxOffset() const { return bytes.size() > 16 ? bytes.size() - 16 : 0; }
    // Moves the page by delta bytes, clamped to 0 .. maxOffset().
    void move(long long delta) {
        const long long to = (long long)offset + delta;
        offset = to < 0 ? 0 : (size_t)to > maxOffset() ? maxOffset() : (size_t)to;
    }
    // The offset for a scroll-bar position t (0-1): whole tiles from the start, the tile alignment kept.
    size_t scrollOffset(double t) const {
        t = t < 0 ? 0 : t > 1 ? 1 : t;
        const size_t to = (size_t)(t * (double)maxOffset()) / 16 * 16 + offset % 16;
        return to > maxOffset() ? maxOffset() : to;
    }
};

struct DumpWindowState {
    bool showDumpWindow = false;
    nes::EmuDump emuDump;  // only "Clear" empties it; importing keeps it for another import
    bool dumpImportTiles = true;
    bool dumpImportPalette = true;
    bool dumpReplaceScreen = true;
    bool dumpMakeSprites = true;
    int dumpSlot = 0;         // nametable slot previewed and imported, 0-3
    int dumpBgTable = 0;      // pattern table of the background, 0 $0000 or 1 $1000
    int dumpSpriteTable = 1;  // pattern table of 8x8 sprites
    int dumpIntoBank = 0;     // first CHR bank receiving the dump's tiles, 0-62
    int dumpJoinGap = 2;      // pixels, 0-16
    bool dumpTallSprites = false;
    bool dumpUseTileset = true;  // without tiles in the dumps, sprites take theirs from the tileset
    int dumpFromBank = 0;        // the tileset bank standing for pattern table $0000 then
    Texture dumpPreview;         // 256 x 240
    int64_t dumpPreviewKey = -1;  // inputs of the last preview build; -1 rebuilds
    uint64_t dumpPreviewDocStamp = 0;  // what of the document it drew from
};
