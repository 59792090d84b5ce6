// The game data generators.
//
// Sections:
//   Helpers        - option values, byte rows, formatting
//   Level data     - makeLevels: the frame, "chr.bin", palettes and songs, the screens
//   Objects        - spawns, start positions, world and level tables
//   HUDs           - top, bottom and status-bar HUDs, sprite 0, live fields, HUD sprites
//   Splits         - the scroll split band tables
//   Game files     - makeGameFiles: the level entry, role screens, CHR animations, sfx map; the music's part
#include "nes/gamedata.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <cmath>
#include <map>
#include <set>

#include "nes/codegen.h"
#include "nes/document.h"
#include "nes/gameobj.h"
#include "nes/hud_render.h"
#include "nes/metasprite.h"
#include "nes/names.h"
#include "nes/ntlayer_model.h"
#include "nes/sprite_export.h"

namespace nes {

// --- Helpers

const std::map<std::string, int>* storedOptionValues(const DocState& doc, const std::string& folder) {
    const auto it = doc.templateOptions.find(folder);
    return it == doc.templateOptions.end() ? nullptr : &it->second;
}

int optionValue(const DocState& doc, const GameTemplate* t, const char* id) {
    if (!t || !id) return 0;
    const std::map<std::string, int>* values = storedOptionValues(doc, t->folder);
    for (const TemplateOption& option : t->options)
        if (option.id == id) return templateValue(option, values);
    return 0;
}

GameHudMode gameHudMode(const DocState& doc, const GameTemplate* t) {
    const bool world = t && t->dataKind == 1;
    if (world || optionValue(doc, t, "SCROLL_VERTICAL") != 2) return kHudInPlace;
    const int smoothHud = optionValue(doc, t, "SMOOTH_HUD");
    if (smoothHud == 1) return kHudSprites;
    if (smoothHud >= 2 && optionValue(doc, t, "MAPPER") == 4) return kHudStatusBar;
    return kHudLeftOut;
}

void byteRows(std::string& text, const uint8_t* data, size_t size, size_t perRow) {
    if (perRow == 0) perRow = size;
    static const char kHex[] = "0123456789ABCDEF";
    for (size_t start = 0; start < size; start += perRow) {
        text += "  .byte ";
        const size_t end = std::min(size, start + perRow);
        for (size_t i = start; i < end; ++i) {
            if (i > start) text += ',';
            text += '$';
            text += kHex[data[i] >> 4];
            text += kHex[data[i] & 15];
        }
        text += '\n';
    }
}

// The bytes the .byte and .word rows of generated text give (2 a word), labels before them too.
int sourceDataBytes(const std::string& text) {
    int bytes = 0;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        const size_t comment = line.find(';');
        if (comment != std::string::npos) line.resize(comment);
        int size = 0;
        size_t op = line.find(".byte ");
        if (op != std::string::npos) size = 1;
        else if ((op = line.find(".word ")) != std::string::npos) size = 2;
        if (!size || line.find_first_not_of(" \t", op + 6) == std::string::npos) continue;
        bytes += size * static_cast<int>(1 + std::count(line.begin() + static_cast<long>(op), line.end(), ','));
    }
    return bytes;
}

std::string byteCount(long long n) {
    std::string digits = std::to_string(n < 0 ? -n : n);
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(static_cast<size_t>(i), ",");
    return (n < 0 ? "-" : "") + digits;
}

namespace {

int tableBytes(const std::string& text) { return sourceDataBytes(text); }

// printf into a string of any length: generated lines are never cut.
std::string fmt(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0) std::vsnprintf(&out[0], out.size() + 1, format, args);
    va_end(args);
    return out;
}

std::string str(int v) { return std::to_string(v); }

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool containsAny(const std::string& text, std::initializer_list<const char*> words) {
    for (const char* w : words)
        if (text.find(w) != std::string::npos) return true;
    return false;
}

// A decimal ".byte" row: values joined by ", ".
std::string decimalRow(const std::vector<int>& values) {
    std::string line = "  .byte ";
    for (size_t i = 0; i < values.size(); ++i) line += (i ? ", " : "") + str(values[i]);
    return line + "\n";
}

// The music track a sound reference names, or null: an index outside the list or a sound effect
// is none.
const SoundDef* musicTrack(const DocState& doc, int index) {
    if (index < 0 || index >= static_cast<int>(doc.soundDefs.size())) return nullptr;
    const SoundDef& s = doc.soundDefs[static_cast<size_t>(index)];
    return s.isMusic ? &s : nullptr;
}

int songOf(const DocState& doc, const Nametable& nt) {
    const SoundDef* s = musicTrack(doc, nt.soundIndex);
    return s ? std::clamp(s->number, 0, 254) : 255;
}

int paletteSetCount(const DocState& doc) {
    return std::clamp(static_cast<int>(doc.paletteSets.size()), 1, 255);
}

// The 1024 bytes a game stores for a screen: tiles, then the packed attribute table.
using ScreenKey = std::array<uint8_t, 1024>;

ScreenKey screenKey(const Nametable& nt) {
    ScreenKey key{};
    std::memcpy(key.data(), nt.tiles, 960);
    const auto attr = nt.packAttributes();
    std::memcpy(key.data() + 960, attr.data(), 64);
    return key;
}

// A float from the project as an int the tables can hold: NaN and values far out of range read as 0
// (converting them directly would be undefined).
int floatToInt(float v) { return v > -1e6f && v < 1e6f ? static_cast<int>(v) : 0; }

// The composite pixel of tile `index` (bank * 256 + tile), 0 beyond the CHR.
int chrPixel(const Chr& chr, int index, int x, int y) {
    if (index < 0 || index >= static_cast<int>(chr.composite.size())) return 0;
    return chr.composite[static_cast<size_t>(index)].pixels[y * 8 + x];
}

int clampedBank(const DocState& doc, int bank) { return std::clamp(bank, 0, std::max(doc.chr.banks, 1) - 1); }

// --- Level data

struct Spawn {
    int x = 0, y = 0, object = 0, flags = 0;
};

// One band of the game's split tables.
struct Band {
    int line = 0, mode = 0, speed = 0, x = 0, waves = 0;
};

class LevelBuilder {
public:
    LevelBuilder(const DocState& doc, const MetaBuild& build, const std::vector<GameModule>& modules, const GameTemplate* t)
        : doc(doc), build(build), modules(modules), t(t) {}

    GameFiles run();

private:
    const DocState& doc;
    const MetaBuild& build;
    const std::vector<GameModule>& modules;
    const GameTemplate* t;
    GameFiles out;

    bool mmc3 = false, world = false, smooth = false;
    int W = 1, H = 1, S = 1;
    int spriteTable = 4096;  // offset of the sprite pattern table in "chr.bin"

    std::string main, bank;
    std::vector<ScreenKey> different;
    std::vector<int> screenNumber, screenBank;
    std::vector<int> bankBytes;  // MMC3: the bytes each screen bank holds so far
    std::vector<std::string> screenLabel;

    // Objects.
    int player = -1, startScreen = 0, startX = 0, startY = 0, startRow = 0, attackState = 255;
    int spawnEntries = 0, worldPickups = 0;  // the most entries a level (the world) numbers; top-down: its Pickups
    std::string objectTables;
    int listTables = 0;  // NROM: the bytes of the levels' spawn lists among the tables (MMC3 banks them)

    // HUDs.
    int hudRows = 0, bottomRows = 0, statusRows = 0, fieldCount = 0, hudSprites = 0, timeStart = 0;
    int moduleBytes = 0;             // fields of names the engine doesn't know: hud_var + 0, 1...
    std::vector<std::string> fieldShows;  // what each field shown shows, for the build's note
    std::string moduleByteInc;       // their symbols for "game_data.inc"
    std::set<std::string> moduleSymbols;
    int split = 0, spr0X = 0, spr0Y = 0;
    bool hudTurns = false;  // a line holds more than 8 HUD sprites
    std::string hudText, fieldText, sprX, sprY, sprA, bottomText;
    std::map<int, int> takenTiles;  // background tile (+ 256: HUD row 0's copy) -> sprite tile number
    std::map<long long, int> spritesOnLine;  // HUD sprites on each screen line
    std::map<long long, std::set<long long>> hudRowsOnLine;  // the HUD rows those sprites stand on
    int nextSlot = 255;
    bool hudTaken = false;
    bool groundTiles = false;  // some background tile is Solid or a Platform
    int tileKinds = 0;      // the tile properties some tile has (TILE_KINDS)

    // Splits.
    std::string splitInc;
    // The busiest level's crowd: the hardware sprites of its 8 biggest placed objects and the
    // player's, and that level (-1: none measured).
    int crowdSprites = 0, crowdLevel = -1;
    std::vector<int> spritesOf;  // per Game Object, objectSprites

    void note(const std::string& text) { out.notes.push_back(text); }
    bool fail(const std::string& text) {
        out.error = text;
        return false;
    }

    void makeChr();
    void encodeBank(int b, size_t offset);
    void placeSpriteTiles();
    void palettesAndSongs();
    bool screens();
    void tileProps();
    bool objects();
    bool spawnLimits(int onScreen, int screen, int numbered, int row);
    bool worldTables(const std::vector<int>& objectLayers);
    bool levelTables(const std::vector<int>& objectLayers);
    const Sprite* cellSprite(const ObjectDir& cell) const;
    int objectSprites(int g) const;
    void borrowSprites(GameObject& o);
    void noteSpritesOutsideTheBody(const GameObject& o);
    void huds();
    void topHud(const Hud& hud, int mode);
    void bottomHud(const Hud& hud);
    void sprite0(const Nametable& rendered, int rows, const Hud& hud);
    void fields(const Hud& hud, int addressing, int mode);
    void unseenPartsNotes(const Hud& hud, GameHudMode mode = kHudInPlace);
    void narrowNumberNote(const HudElem& part, int source, int length);
    bool hudSpriteField(const HudElem& part, int length, int& tile0, int& half, int& other);
    int takeTile(int bgTile, int limit, bool top);
    void hudSpriteTile(int bgTile, bool top, uint8_t* place) const;
    void splits();
    void include();

    int pal(int screen) const {
        const int p = resolvedPalSet(doc, doc.curScreenItem, screen);
        return p >= S ? 0 : p;
    }
    void paletteBytes(int set, uint8_t* bytes) const {
        const Palettes& p = paletteSetAt(doc, set);
        for (int sub = 0; sub < 8; ++sub)
            for (int e = 0; e < 4; ++e) bytes[sub * 4 + e] = p.get(sub, e);
        bytes[16] = bytes[0];
    }
    bool counts(const NtObject& o) const {
        if (o.type < 0 || o.type >= static_cast<int>(doc.ntObjTypes.size())) return false;
        const int g = doc.ntObjTypes[static_cast<size_t>(o.type)].gameObject;
        return g >= 0 && g < static_cast<int>(doc.gameObjects.size());
    }
    int objectOf(const NtObject& o) const { return doc.ntObjTypes[static_cast<size_t>(o.type)].gameObject; }
    int kindOf(int g) const { return doc.gameObjects[static_cast<size_t>(g)].kind; }
};

GameFiles LevelBuilder::run() {
    mmc3 = optionValue(doc, t, "MAPPER") == 4;
    world = t && t->dataKind == 1;
    smooth = !world && optionValue(doc, t, "SCROLL_VERTICAL") == 2;
    W = std::max(doc.mapWidth, 1);
    H = std::max(doc.mapHeight, 1);
    S = paletteSetCount(doc);
    out.screenCount = W * H;
    out.rom.mmc3 = mmc3;
    out.rom.layout = world ? 1 : smooth ? 2 : 0;
    startX = world ? 128 : 32;
    startY = 160;

    if (smooth && doc.mapHeight > 8) {
        fail("Smooth up / down scrolling: at most 8 Map rows (" + str(doc.mapHeight) + " now).");
        return out;
    }
    if (!build.error.empty()) {
        fail("The sprites don't build: " + build.error);
        return out;
    }
    if (doc.mmc5) note("MMC5 mode: the template uses plain nametables (per-tile palettes and banks are left out).");
    makeChr();

    main = "; game_data.s - made by Pixaroon on every build. Don't edit: change the project instead.\n\n";
    palettesAndSongs();
    const int beforeScreens = tableBytes(main), bankBefore = tableBytes(bank);
    if (!screens()) return out;
    // On NROM the screens share the text with the tables; on MMC3 they go into the banks.
    const int screenTables = mmc3 ? 0 : tableBytes(main) - beforeScreens;
    out.rom.screenBytes = screenTables + tableBytes(bank) - bankBefore;
    tileProps();
    if (!objects()) return out;
    huds();
    main += hudText + fieldText + "  .word $0000\n\n";
    // The sprites' frames (their pieces) are most of the tables of a cast with many frames. On MMC3
    // the tables run in the cartridge's 8 KB of RAM beside the engine's variables: when they would
    // take more than kRamTables there, the frames go into a switched bank of their own instead
    // (SPRITE_BANK), which draw_sprites maps while it reads them; the rest stays in the RAM.
    const int frames = framesInRoomBytes(build, true, std::numeric_limits<int>::max());  // all of them
    const int spriteTables = tableBytes(metaspriteAsm(build, "sprites", true));
    const int tables = tableBytes(main) - screenTables - listTables + tableBytes(objectTables) + spriteTables;
    // Frames past the bank's 16 KB stay in the RAM with the other tables.
    const int spilled = tables > kRamTables ? frames - framesInRoomBytes(build, true, kFramesBank) : 0;
    out.rom.frameBytes = frames;
    out.rom.ramTables = tables - frames + spilled;
    out.rom.tables = tables;
    out.rom.objectBytes = tableBytes(objectTables);
    if (mmc3 && tables > kRamTables) {
        // A bank no screens, songs or spawn list take (they take the first ones), else bank 14,
        // which stores the tables the RAM runs anyway. The build's note of the cartridge's room
        // says so, with the linker's figures.
        out.rom.spriteBank = out.rom.screenBanks + 2 <= 13 ? out.rom.screenBanks + 2 : 14;
        out.rom.framesBanked = frames - spilled;
        main += metaspriteAsm(build, "sprites", true, "BANK" + str(out.rom.spriteBank), kFramesBank);
    } else {
        main += metaspriteAsm(build, "sprites", true);
    }
    main += "\n.segment \"RODATA\"\n";
    main += objectTables;

    out.gameData = main + bank;
    if (!bank.empty()) out.gameData += "\n.segment \"RODATA\"\n";
    include();
    out.modules = modulesSource(modules);

    out.dataBytes = 1024 * static_cast<int>(different.size()) + 5 * out.spawnCount + 2 * W * H + 288;
    if (!mmc3 && out.dataBytes > 24576)
        note("The map is big for NROM (32 KB): " + str(static_cast<int>(different.size())) +
             " different screens. The build may run out of room (identical screens are stored once).");
    return out;
}

void LevelBuilder::encodeBank(int b, size_t offset) {
    if (b < 0 || b >= doc.chr.banks) return;
    const std::vector<uint8_t> bytes = doc.chr.encode(b * 256, 256);
    const size_t n = std::min<size_t>(bytes.size(), 4096);
    if (offset + n <= out.chr.size()) std::copy(bytes.begin(), bytes.begin() + static_cast<long>(n), out.chr.begin() + static_cast<long>(offset));
}

void LevelBuilder::placeSpriteTiles() {
    for (size_t i = 0; i < build.tiles.size(); ++i) {
        const long slot = build.firstTile + static_cast<long>(i);
        if (slot > 255) break;
        if (slot < 0) continue;
        Chr::encodeTile(build.tiles[i], out.chr.data() + spriteTable + slot * 16);
    }
}

void LevelBuilder::makeChr() {
    out.chr.assign(8192, 0);
    encodeBank(doc.bgBank, 0);
    encodeBank(build.bank, 4096);
    spriteTable = 4096;
    placeSpriteTiles();
    if (build.tall && build.bank % 2 == 0)
        note("8x16 sprites read their tiles from the bank's pattern table: use an odd sprite bank (1, 3...) so they come from the sprite half.");
    if (!mmc3) return;

    int n = std::min(doc.chr.banks, 64);
    if (doc.chr.banks <= 2) n = 2;
    int p = 2;
    while (p < n) p *= 2;
    out.chr.assign(static_cast<size_t>(p) * 4096, 0);
    for (int b = 0; b < n; ++b) encodeBank(b, static_cast<size_t>(b) * 4096);
    spriteTable = std::clamp(build.bank, 0, p - 1) * 4096;
    placeSpriteTiles();
    if (doc.chr.banks > 64) note("MMC3: only the first 256 KB of CHR (64 banks) go in the cartridge.");
}

void LevelBuilder::palettesAndSongs() {
    uint8_t bytes[32];
    paletteBytes(pal(0), bytes);
    main += "level_palette:\n";
    byteRows(main, bytes, 32, 16);
    main += "palette_sets:  ; 32 bytes each (PALETTE_SETS)\n";
    for (int k = 0; k < S; ++k) {
        main += "  ; " + (doc.paletteSets.empty() ? std::string("Palette 1") : commentText(doc.paletteSets[static_cast<size_t>(k)].name)) + "\n";
        paletteBytes(k, bytes);
        byteRows(main, bytes, 32, 16);
    }
    main += "world_pal:  ; the palette set of each Map screen, row by row\n";
    for (int r = 0; r < H; ++r) {
        std::vector<int> row;
        for (int c = 0; c < W; ++c) row.push_back(pal(r * W + c));
        main += decimalRow(row);
    }
    main += "level_pals:  ; per level (Map row): its screens' palette sets\n";
    for (int r = 0; r < H; ++r) main += "  .word world_pal + " + str(r * W) + "\n";
    main += "world_song:  ; the song of each Map screen, row by row ($FF none)\n";
    for (int r = 0; r < H; ++r) {
        std::vector<int> row;
        for (int c = 0; c < W; ++c) row.push_back(songOf(doc, screenAt(doc, r * W + c)));
        main += decimalRow(row);
    }
    main += "level_songs:\n";
    for (int r = 0; r < H; ++r) main += "  .word world_song + " + str(r * W) + "\n";
}

bool LevelBuilder::screens() {
    const int count = W * H;
    screenNumber.assign(static_cast<size_t>(count), 0);
    screenBank.assign(static_cast<size_t>(count), 0);
    screenLabel.assign(static_cast<size_t>(count), std::string());
    for (int i = 0; i < count; ++i) {
        const ScreenKey key = screenKey(screenAt(doc, i));
        const auto found = std::find(different.begin(), different.end(), key);
        screenNumber[static_cast<size_t>(i)] = static_cast<int>(found - different.begin());
        if (found == different.end()) different.push_back(key);
    }
    auto storeScreen = [](std::string& text, const std::string& label, const ScreenKey& key) {
        text += label + ":\n";
        byteRows(text, key.data(), 960, 32);
        byteRows(text, key.data() + 960, 64, 8);
    };
    if (!mmc3) {
        for (size_t k = 0; k < different.size(); ++k) storeScreen(main, "screen_data_" + str(static_cast<int>(k)), different[k]);
        for (int i = 0; i < count; ++i) screenLabel[static_cast<size_t>(i)] = "screen_data_" + str(screenNumber[static_cast<size_t>(i)]);
        return true;
    }
    // The switched banks 0-13 hold the screens (bank 14 the still screens, and the songs when no
    // other bank is free): a level (Map row) a bank with its objects, the top-down world 15
    // screens a bank, the smooth up / down world one bank.
    int q = 15;
    if (!world && !smooth) {
        q = W;
        if (doc.mapWidth > 15)
            return fail("MMC3: a level (a Map row) can have at most 15 screens (" + str(W) +
                        " now): each level has one 16 KB bank. Make the Map narrower.");
    } else if (smooth) {
        q = W * H;
        if (different.size() > 15)
            return fail("MMC3 with smooth up / down scrolling: at most 15 different screens (" + str(static_cast<int>(different.size())) +
                        " now): the whole world is in one 16 KB bank. Reuse screens (identical screens are stored once), or "
                        "choose \"Each row a level\" (Game Options: Up and down), where each Map row has a bank of its own.");
    }
    const int banks = (count + q - 1) / q;
    if (banks > 14) {
        if (!world && !smooth)
            return fail("MMC3: at most 14 levels (Map rows), one 16 KB bank each (" + str(H) + " now). Use fewer Map rows.");
        return fail("MMC3: a world of " + str(count) + " screens doesn't fit: the cartridge holds 14 banks of 15 screens (210 at most). "
                    "Use a smaller Map.");
    }
    out.rom.screenBanks = banks;
    bankBytes.assign(static_cast<size_t>(banks), 0);
    for (int b = 0; b < banks; ++b) {
        bank += "\n.segment \"BANK" + str(b) + "\"\n";
        std::vector<bool> stored(different.size(), false);
        for (int i = b * q; i < std::min((b + 1) * q, count); ++i) {
            const int k = screenNumber[static_cast<size_t>(i)];
            screenBank[static_cast<size_t>(i)] = b;
            screenLabel[static_cast<size_t>(i)] = "screen_data_" + str(b) + "_" + str(k);
            if (stored[static_cast<size_t>(k)]) continue;
            stored[static_cast<size_t>(k)] = true;
            storeScreen(bank, screenLabel[static_cast<size_t>(i)], different[static_cast<size_t>(k)]);
            bankBytes[static_cast<size_t>(b)] += 1024;
        }
    }
    return true;
}

void LevelBuilder::tileProps() {
    main += "\ntile_props:  ; per background tile: bit 0 solid, 1 platform, 2 ladder, 3 hazard (Properties panel)\n";
    uint8_t props[256] = {};
    for (int tile = 0; tile < 256; ++tile) {
        const long index = static_cast<long>(doc.bgBank) * 256 + tile;
        if (index >= 0 && index < static_cast<long>(doc.chr.tileProps.size())) props[tile] = doc.chr.tileProps[static_cast<size_t>(index)];
        if (props[tile] & 3) groundTiles = true;
        tileKinds |= props[tile] & 15;
    }
    byteRows(main, props, 256, 16);
}

// --- Objects

bool LevelBuilder::objects() {
    if (doc.gameObjects.size() > 255) return fail("Too many game objects (255 at most).");
    for (size_t g = 0; g < doc.gameObjects.size(); ++g)
        if (doc.gameObjects[g].kind == 0) {
            player = static_cast<int>(g);
            break;
        }
    if (player < 0) note("No player object (Game Objects: make one with the type Player).");
    // Side view: gravity pulls the player down until a Solid or Platform tile stops it.
    if (player >= 0 && !world && !groundTiles)
        note("No tile is Solid or Platform (Properties panel): the player falls out of the level. Mark the ground's tiles Solid.");

    std::vector<int> objectLayers;
    for (size_t l = 0; l < doc.ntLayerDefs.size(); ++l)
        if (doc.ntLayerDefs[l].kind == 2) objectLayers.push_back(static_cast<int>(l));
    if (!(world ? worldTables(objectLayers) : levelTables(objectLayers))) return false;

    if (doc.gameObjects.empty()) {
        objectTables = "\nOBJECT_TYPE_COUNT = 0\n_object_types:\n  .word 0\n";
    } else {
        // Objects without actions still need one state the game can run.
        std::vector<GameObject> objects = doc.gameObjects;
        for (GameObject& o : objects) {
            if (o.actions.empty()) {
                ObjectAction idle;
                idle.name = "Idle";
                idle.dirs.resize(static_cast<size_t>(std::max(o.dirCount, 1)));
                o.actions.push_back(idle);
            }
            borrowSprites(o);
            noteSpritesOutsideTheBody(o);
        }
        std::string message;
        if (!objectsAsm(objects, build, doc.sprites, objectTables, message)) return fail(message);
    }
    return true;
}

// The engine numbers a level's (the world's) spawn entries, keeps a bit per entry for the ones
// defeated or collected (256 bytes of RAM at most) and a bit per entry of the screen on show; its
// spawn walk counts a screen's entries in a byte.
bool LevelBuilder::spawnLimits(int onScreen, int screen, int numbered, int row) {
    constexpr int kPerScreen = 255, kNumbered = 2048;
    if (onScreen > kPerScreen)
        return fail("Map screen " + str(screen) + " has " + str(onScreen) + " objects on its Object layers; a screen can have at most " +
                    str(kPerScreen) + ". Move some to other screens.");
    if (numbered > kNumbered)
        return fail((row < 0 ? std::string("The world has ") : "Level " + str(row) + " (a Map row) has ") + str(numbered) +
                    " objects on its Object layers; the game keeps track of at most " + str(kNumbered) +
                    (row < 0 ? " on the whole Map" : " in a level") + ". Remove some.");
    spawnEntries = std::max(spawnEntries, numbered);
    return true;
}

// The sprite an action's cell shows in the game, found as the object tables find it: the first
// built sprite of that name; null for an empty cell or a name no sprite carries.
const Sprite* LevelBuilder::cellSprite(const ObjectDir& cell) const {
    if (cell.sprite.empty()) return nullptr;
    const size_t searchable = std::min(doc.sprites.size(), build.sprites.size());
    for (size_t i = 0; i < searchable; ++i)
        if (doc.sprites[i].name == cell.sprite) return &doc.sprites[i];
    return nullptr;
}

// The most hardware sprites a frame of Game Object g's sprites is drawn with.
int LevelBuilder::objectSprites(int g) const {
    int most = 0;
    for (const ObjectAction& a : doc.gameObjects[static_cast<size_t>(g)].actions)
        for (const ObjectDir& cell : a.dirs) {
            const Sprite* s = cellSprite(cell);
            if (!s) continue;
            const BuiltSprite& built = build.sprites[static_cast<size_t>(s - doc.sprites.data())];
            for (const std::vector<MetaEntry>& frame : built.frames) most = std::max(most, static_cast<int>(frame.size()));
        }
    return std::max(most, 1);  // (none: one placeholder tile)
}

// A cell without a sprite would show one placeholder tile in the game (an action left at
// "(none)", such as a Jump nobody drew yet). A mirrored cell whose horizontal partner in the same
// action has a sprite and is not mirrored (Left set to mirror Right) asks for that sprite flipped:
// it takes it and needs no note. Any other shows the first action that has a sprite instead: that
// action's cell of the same direction, or its first cell with a sprite, keeping the cell's own
// mirroring then.
void LevelBuilder::borrowSprites(GameObject& o) {
    const int dirs = std::clamp(o.dirCount, 0, 8);  // a project holds 1 to 8
    // Right / Left, Up-right / Up-left and Down-right / Down-left mirror each other; Up and Down
    // have no partner.
    static const int kPartner[8] = {1, 0, -1, -1, 5, 4, 7, 6};
    if (dirs > 1)
        for (ObjectAction& a : o.actions)
            for (int d = 0; d < dirs && d < static_cast<int>(a.dirs.size()); ++d) {
                ObjectDir& cell = a.dirs[static_cast<size_t>(d)];
                const int p = kPartner[d];
                if (!cell.mirrored || cellSprite(cell) || p < 0 || p >= static_cast<int>(a.dirs.size())) continue;
                const ObjectDir& partner = a.dirs[static_cast<size_t>(p)];
                if (!partner.mirrored && cellSprite(partner)) cell.sprite = partner.sprite;
            }
    const ObjectAction* lender = nullptr;
    for (const ObjectAction& a : o.actions) {
        for (const ObjectDir& cell : a.dirs)
            if (cellSprite(cell)) lender = &a;
        if (lender) break;
    }
    if (!lender) return;
    const ObjectAction lent = *lender;  // the cells below change
    std::string anyCell;
    for (const ObjectDir& cell : lent.dirs)
        if (anyCell.empty() && cellSprite(cell)) anyCell = cell.sprite;
    std::string borrowers;
    for (ObjectAction& a : o.actions) {
        if (static_cast<int>(a.dirs.size()) < dirs) a.dirs.resize(static_cast<size_t>(dirs));
        std::vector<int> bare;
        for (int d = 0; d < dirs; ++d) {
            ObjectDir& cell = a.dirs[static_cast<size_t>(d)];
            if (cellSprite(cell)) continue;
            const bool sameDir = d < static_cast<int>(lent.dirs.size()) && cellSprite(lent.dirs[static_cast<size_t>(d)]);
            if (sameDir) cell = lent.dirs[static_cast<size_t>(d)];
            else cell.sprite = anyCell;
            bare.push_back(d);
        }
        // An action missing every sprite is named alone; one missing some names its directions.
        if (bare.size() == static_cast<size_t>(dirs)) bare.assign(1, -1);
        for (int d : bare)
            borrowers += (borrowers.empty() ? "" : ", ") + a.name + (d < 0 ? std::string() : std::string(" / ") + objectDirName(dirs, d));
    }
    if (!borrowers.empty())
        note("\"" + o.name + "\": no sprite for " + borrowers + ": the game shows the sprite of " + lent.name +
             " there (pick theirs in Game Objects > Animations).");
}

// The game places a sprite's origin where the object stands, and the body is measured from that
// point (up from the feet). A sprite whose picture misses the body altogether, above all one with
// its origin still at its top-left, is drawn a whole sprite height off the ground.
void LevelBuilder::noteSpritesOutsideTheBody(const GameObject& o) {
    std::vector<const Sprite*> seen;
    for (const ObjectAction& a : o.actions)
        for (int d = 0; d < o.dirCount && d < static_cast<int>(a.dirs.size()); ++d) {
            const Sprite* s = cellSprite(a.dirs[static_cast<size_t>(d)]);
            if (!s || std::find(seen.begin(), seen.end(), s) != seen.end()) continue;
            seen.push_back(s);
            const int top = -s->originY, bottom = s->height - s->originY;
            const int bodyTop = o.bodyY, bodyBottom = o.bodyY + std::max(o.bodyH, 1);
            if (bottom > bodyTop && top < bodyBottom) continue;
            note("\"" + o.name + "\" is drawn " + (top >= bodyBottom ? "below" : "above") + " its body: the origin of its sprite \"" +
                 s->name + "\" is at (" + str(s->originX) + ", " + str(s->originY) +
                 ") and the body is measured from it, up from the feet. Set the origin at the sprite's bottom middle (Sprite > Set Origin...).");
        }
}

bool LevelBuilder::worldTables(const std::vector<int>& objectLayers) {
    std::string screensLines, spawnLines, numberLines, lists;
    bool found = false;
    for (int i = 0; i < W * H; ++i) {
        screensLines += "  .word " + screenLabel[static_cast<size_t>(i)] + "\n";
        spawnLines += "  .word screen" + str(i) + "_spawns\n";
        numberLines += "  .word " + str(out.spawnCount) + "\n";
        const int first = out.spawnCount;
        lists += "screen" + str(i) + "_spawns:  ; .byte x, y, object, flags (bit 0 = facing left); $FF ends\n";
        const Nametable& nt = screenAt(doc, i);
        for (int layer : objectLayers) {
            const NtLayerContent* content = layerContentIf(nt, layer);
            if (!content) continue;
            for (const NtObject& o : content->objects) {
                if (!counts(o)) continue;
                const int g = objectOf(o), x = std::clamp(o.x, 0, 254), y = std::clamp(o.y, 0, 239);
                if (kindOf(g) != 0) {
                    lists += fmt("  .byte %d, %d, %d, %d\n", x, y, g, o.flipped ? 1 : 0);
                    ++out.spawnCount;
                    if (kindOf(g) == 2) ++worldPickups;
                } else if (!found) {
                    found = true;
                    startScreen = i;
                    startX = x;
                    startY = y;
                    player = g;
                }
            }
        }
        lists += "  .byte $FF\n";
        if (!spawnLimits(out.spawnCount - first, i, out.spawnCount, -1)) return false;
    }
    if (player >= 0 && !found)
        note("No player on an Object layer: \"" + doc.gameObjects[static_cast<size_t>(player)].name +
             "\" starts in the middle of the first screen.");
    if (player >= 0) {
        const auto& actions = doc.gameObjects[static_cast<size_t>(player)].actions;
        for (size_t a = 0; a < actions.size(); ++a) {
            const std::string name = lower(actions[a].name);
            if (containsAny(name, {"attack", "sword", "swing", "slash"}) || name == "hit") {
                attackState = static_cast<int>(a);
                break;
            }
        }
    }
    out.rom.placedBytes = tableBytes(lists);
    out.rom.placedInTables = true;
    main += "\nworld_screens:  ; the Map, row by row\n" + screensLines + "\n" + "screen_spawns:\n" + spawnLines + "\n" +
            "screen_spawn_num:  ; the number of each screen's first spawn entry among the world's\n" + numberLines + "\n" + lists + "\n";
    main += "world_bank:  ; MMC3: each screen's 16 KB bank\n";
    for (int r = 0; r < H; ++r) {
        std::vector<int> row(screenBank.begin() + r * W, screenBank.begin() + (r + 1) * W);
        main += decimalRow(row);
    }
    return true;
}

bool LevelBuilder::levelTables(const std::vector<int>& objectLayers) {
    std::string table = "\nlevel_table:  ; per level: .word screens, spawn index, start x / .byte start y, bank\n";
    std::string own;
    std::string& lists = mmc3 ? bank : own;
    const int listsBefore = tableBytes(own), placedBefore = tableBytes(lists);
    std::vector<Spawn> worldList;
    bool found = false;
    for (int r = 0; r < H; ++r) {
        std::vector<Spawn> spawns;
        for (int c = 0; c < W; ++c) {
            const Nametable& nt = screenAt(doc, r * W + c);
            for (int layer : objectLayers) {
                const NtLayerContent* content = layerContentIf(nt, layer);
                if (!content) continue;
                for (const NtObject& o : content->objects) {
                    if (!counts(o)) continue;
                    // Kept inside the row: a spawn left of the first screen must never write $FFFF, the list's end.
                    spawns.push_back({static_cast<int>(std::clamp(c * 256LL + o.x, 0LL, W * 256LL - 1)), std::clamp(o.y, 0, 239), objectOf(o), o.flipped ? 1 : 0});
                }
            }
        }
        std::stable_sort(spawns.begin(), spawns.end(), [](const Spawn& a, const Spawn& b) { return a.x < b.x; });
        int levelX = 32, levelY = 160;
        const auto first = std::find_if(spawns.begin(), spawns.end(), [&](const Spawn& s) { return kindOf(s.object) == 0; });
        if (first != spawns.end()) {
            levelX = first->x;
            levelY = first->y;
            player = first->object;
            if (!found) {
                found = true;
                startRow = r;
                startX = levelX;
                startY = levelY;
            }
        }
        spawns.erase(std::remove_if(spawns.begin(), spawns.end(), [&](const Spawn& s) { return kindOf(s.object) == 0; }), spawns.end());
        out.spawnCount += static_cast<int>(spawns.size());
        // The crowd the frame budget counts: the level's 8 biggest objects (its slots) with the player.
        if (spritesOf.empty())
            for (size_t g = 0; g < doc.gameObjects.size(); ++g) spritesOf.push_back(objectSprites(static_cast<int>(g)));
        std::vector<int> sizes;
        for (const Spawn& s : spawns) sizes.push_back(spritesOf[static_cast<size_t>(s.object)]);
        std::sort(sizes.begin(), sizes.end(), std::greater<int>());
        int crowd = player >= 0 ? spritesOf[static_cast<size_t>(player)] : 0;
        for (size_t k = 0; k < sizes.size() && k < 8; ++k) crowd += sizes[k];
        if (crowd > crowdSprites) crowdSprites = crowd, crowdLevel = r;
        for (const Spawn& s : spawns) worldList.push_back({s.x, r * 240 + s.y, s.object, s.flags});
        // Sorted by x, each screen's entries lie together: the index gives each screen its first.
        std::string index;
        for (int c = 0, k = 0; c < W; ++c) {
            const int first = k;
            while (k < static_cast<int>(spawns.size()) && spawns[static_cast<size_t>(k)].x < (c + 1) * 256) ++k;
            if (!smooth && !spawnLimits(k - first, r * W + c, static_cast<int>(spawns.size()), r)) return false;
            index += fmt("  .word level%d_spawns + %d, %d\n", r, first * 5, first);
        }

        const std::string rs = str(r);
        table += fmt("  .word level%s_screens, level%s_%s, %d\n  .byte %d, %d\n", rs.c_str(), rs.c_str(),
                     smooth ? "spawns" : "spawn_index", levelX, levelY, mmc3 && !smooth ? r : 0);
        const int b = smooth ? 0 : r;
        if (mmc3) bank += "\n.segment \"BANK" + str(b) + "\"\n";
        lists += "level" + rs + "_screens:\n";
        for (int c = 0; c < W; ++c) lists += "  .word " + screenLabel[static_cast<size_t>(r * W + c)] + "\n";
        // Smooth up / down spawns from world_spawns: the rows' own lists would be dead weight.
        if (!smooth) {
            lists += "level" + rs + "_spawns:  ; .word x, .byte y, object, flags (bit 0 = facing left); ends with .word $FFFF\n";
            for (const Spawn& s : spawns) lists += fmt("  .word %d\n  .byte %d, %d, %d\n", s.x, s.y, s.object, s.flags);
            lists += "  .word $FFFF\n";
            lists += "level" + rs + "_spawn_index:  ; per screen: .word its first spawn entry, that entry's number\n" + index;
        }
        if (mmc3) {
            // The screens' words, and a level's spawn list and index, go beside its screens.
            const int objects = static_cast<int>(spawns.size());
            const int screenBytes = bankBytes[static_cast<size_t>(b)];
            bankBytes[static_cast<size_t>(b)] += 2 * W + (smooth ? 0 : 5 * objects + 2 + 4 * W);
            const int over = bankBytes[static_cast<size_t>(b)] - 16384;
            if (over > 0 && smooth)
                return fail("MMC3 with smooth up / down scrolling: the world's screens don't fit its 16 KB bank (" + str(over) +
                            " bytes over). Reuse screens (identical screens are stored once).");
            if (over > 0)
                return fail("MMC3: level " + rs + " (Map row " + rs + ") doesn't fit its 16 KB bank: its " + str(screenBytes / 1024) +
                            " different screens (1 KB each) and " + str(objects) + " objects (5 bytes each) are " + str(over) +
                            " bytes over. Use fewer different screens on that row (identical screens are stored once) or fewer objects.");
        }
    }
    if (player >= 0 && !found)
        note("No player on an Object layer: \"" + doc.gameObjects[static_cast<size_t>(player)].name + "\" starts at the left of each level.");
    if (smooth) {
        std::stable_sort(worldList.begin(), worldList.end(), [](const Spawn& a, const Spawn& b) { return a.x < b.x; });
        // The engine numbers the world's entries and walks a column of screens (every row) at a time.
        const int numbered = static_cast<int>(worldList.size());
        for (int c = 0, k = 0; c < W; ++c) {
            const int first = k;
            while (k < numbered && worldList[static_cast<size_t>(k)].x < (c + 1) * 256) ++k;
            if (!spawnLimits(k - first, c, numbered, -1)) return false;
        }
        // MMC3: beside the world's screens in their bank when they fit there; else in a bank of
        // their own, after the one the songs take first, which the spawn walk maps while it reads
        // them (SPAWN_BANK). Never in the fixed 16 KB: the engine and the game's tables need it.
        // world_rows: the entries' numbers in the order of their world y, for the spawn walk's top
        // and bottom edges (the list itself is in x order for its left and right ones).
        std::vector<int> byRow(static_cast<size_t>(numbered));
        for (int k = 0; k < numbered; ++k) byRow[static_cast<size_t>(k)] = k;
        std::stable_sort(byRow.begin(), byRow.end(), [&](int a, int b) {
            return worldList[static_cast<size_t>(a)].y < worldList[static_cast<size_t>(b)].y;
        });
        const int spawnBytes = 6 * numbered + 2 + 2 * numbered + 2;
        std::string& spawnsText = mmc3 ? bank : own;
        if (mmc3 && bankBytes[0] + spawnBytes <= 16384) {
            bankBytes[0] += spawnBytes;
        } else if (mmc3) {
            if (spawnBytes > 16384)
                return fail("MMC3 with smooth up / down scrolling: the world's " + str(numbered) + " objects take " + str(spawnBytes) +
                            " bytes, more than their 16 KB bank holds. Remove some.");
            out.rom.spawnBank = out.rom.screenBanks + 1;
            bank += "\n.segment \"BANK" + str(out.rom.spawnBank) + "\"\n";
        }
        spawnsText += "world_spawns:  ; .word x, .byte y, object, flags, y high (y in world pixels)\n";
        for (const Spawn& s : worldList) spawnsText += fmt("  .word %d\n  .byte %d, %d, %d, %d\n", s.x, s.y & 255, s.object, s.flags, s.y >> 8);
        spawnsText += "  .word $FFFF\n";
        spawnsText += "world_rows:  ; the entries' numbers by world y\n";
        for (const int k : byRow) spawnsText += fmt("  .word %d\n", k);
        spawnsText += "  .word $FFFF\n";
        table = "\nlevel_table:  ; smooth up / down: each row's screens; the player's start in every entry\n";
        for (int r = 0; r < H; ++r) table += fmt("  .word level%d_screens, world_spawns, %d\n  .byte %d, 0\n", r, startX, startY);
    } else {
        startRow = 0;
    }
    if (!mmc3) listTables = tableBytes(own) - listsBefore;
    out.rom.placedBytes = tableBytes(lists) - placedBefore;
    main += table + "\n" + own + "\n";
    return true;
}

// --- HUDs

void LevelBuilder::huds() {
    const GameHudMode shown = gameHudMode(doc, t);
    const int mode = shown == kHudLeftOut ? 0 : shown;
    const bool skip = shown == kHudLeftOut;
    if (skip) {
        const int smoothHud = optionValue(doc, t, "SMOOTH_HUD");
        if (smoothHud >= 2 && !doc.huds.empty())
            note("The status bar HUD with smooth up / down scrolling needs the MMC3 cartridge: the HUD is left out.");
        if (smoothHud == 0 && !doc.huds.empty())
            note("Smooth up / down scrolling: the HUD is left out (Game Options: HUD with smooth scrolling).");
    }
    sprX = "hud_spr_x:  ; HUD sprites (Game Options: HUD with smooth scrolling)\n";
    sprY = "hud_spr_y:\n";
    sprA = "hud_spr_a:\n";
    nextSlot = 255 - (build.tall ? 1 : 0);

    bool top = false, bottom = false;
    if (!skip) {
        for (const Hud& hud : doc.huds) {
            const bool asBottom = !smooth && hud.where == 1 && mmc3 && !world && !bottom;
            const bool asTop = !asBottom && hud.firstRow() == 0 && !top;
            if (!asBottom && !asTop) continue;
            if (!hudTaken) {
                hudTaken = true;
                fieldText = "hud_fields:  ; .word ppu address / .byte kind (0 number, 1 meter), length, tile 0 / full, half ($FF none), empty / space, source, zeros\n";
            }
            if (asBottom) {
                bottom = true;
                bottomHud(hud);
            } else {
                top = true;
                topHud(hud, mode);
            }
        }
    }

    if (hudRows == 0) hudText = "hud_tiles:\nhud_attr:\n";
    // The PPU shows the first 8 sprites OAM has on a line, counting a sprite on every line of its
    // box: row 0's (lines 1-8) share line 8 with row 1's. The note names the busiest line, with
    // every sprite on it and the rows they come from.
    long long busiest = -1;
    int most = 0;
    for (const auto& [line, count] : spritesOnLine)
        if (count > most) busiest = line, most = count;
    if (most > 8) {
        hudTurns = true;
        const std::set<long long>& rows = hudRowsOnLine[busiest];
        std::vector<std::string> rowNames;
        for (const long long r : rows) rowNames.push_back(std::to_string(r));
        const std::string from = nameList(rowNames);
        note("HUD sprites: " + str(most) + " on line " + std::to_string(busiest) + " (HUD row" +
             (rows.size() > 1 ? "s " : " ") + from + ": the NES shows 8 on a line, so they take turns, each one flickering, "
             "and no object shows on that line).");
    }
    // A field's value goes by words inside its name ("Gems" shows the coins): the notes say which.
    if (!fieldShows.empty())
        note(std::string(fieldShows.size() == 1 ? "HUD field " : "HUD fields: ") + nameList(fieldShows) + ".");
    hudText += sprX + sprY + sprA;
    for (const Hud& hud : doc.huds)
        if (hud.firstRow() != 0 && !(hud.where == 1 && bottom)) {
            note("HUD \"" + hud.name + "\" isn't used: the game shows a top HUD" +
                 (world ? "" : ", and a bottom one with the MMC3 cartridge") + ".");
            break;
        }
    if (!bottom) bottomText = "hudb_tiles:\nhudb_attr:\n";
    hudText += bottomText;
    splits();
    if (fieldText.empty()) fieldText = "hud_fields:\n";
}

// What the player won't see, named first with the way out: digits without pixels leave the
// numbers blank (a new project's font isn't written yet) and can leave the HUD without a pixel to
// split on; parts in the screen's first or last row are outside most TVs' picture (of a HUD
// drawn with sprites its fields: it shows nothing else; a status bar has no part there).
void LevelBuilder::unseenPartsNotes(const Hud& hud, GameHudMode mode) {
    const std::string blank = hudBlankDigits(doc, hud);
    if (!blank.empty()) note("HUD \"" + hud.name + "\": " + blank + ".");
    const std::string edges = hudHiddenEdgeParts(hud, mode);
    if (!edges.empty()) note("HUD \"" + hud.name + "\": " + edges + ".");
}

void LevelBuilder::topHud(const Hud& hud, int mode) {
    unseenPartsNotes(hud, static_cast<GameHudMode>(mode));
    const int rows = std::clamp(hud.rows, 1, 8);
    Nametable nt;
    hudRender(doc, hud, nt);
    if (mode == 0) {
        hudText += "hud_tiles:\n";
        byteRows(hudText, nt.tiles, static_cast<size_t>(rows) * 32, 32);
        const auto attr = nt.packAttributes();
        hudText += "hud_attr:\n";
        byteRows(hudText, attr.data(), static_cast<size_t>((rows + 3) / 4) * 8, 8);
        hudRows = rows;
        // An attribute byte is shared through hud_attr_mask, but its 16x16 areas are not: with an
        // odd number of rows the level's first row takes the HUD's palette of that area.
        if (rows % 2 != 0)
            note("Top HUD \"" + hud.name + "\": with " + str(rows) + " rows its last row shares 16x16 colour areas with the "
                 "level's first row, which shows the HUD's palettes there (use an even number of rows).");
        sprite0(nt, rows, hud);
        fields(hud, 0, mode);
    } else if (mode == 2) {
        // The status bar sits two rows down in nametable 2, so its attribute areas move down one.
        Nametable bar;
        const uint8_t fillTile = static_cast<uint8_t>(std::max(hud.bgTile, 0) & 0xFF);
        std::fill(bar.tiles, bar.tiles + (rows + 3) * 32, fillTile);
        std::memcpy(bar.tiles + 64, nt.tiles, static_cast<size_t>(rows) * 32);
        for (int k = 0; k < (rows + 1) / 2; ++k)
            for (int c = 0; c < 16; ++c) bar.attributes[(k + 1) * 16 + c] = nt.attributes[k * 16 + c] & 3;
        hudText += "hud_tiles:  ; the status bar (nametable 2 from row 0)\n";
        byteRows(hudText, bar.tiles, static_cast<size_t>(rows + 3) * 32, 32);
        const auto attr = bar.packAttributes();
        hudText += "hud_attr:\n";
        byteRows(hudText, attr.data(), static_cast<size_t>((rows + 6) / 4) * 8, 8);
        hudRows = rows;
        statusRows = rows;
        fields(hud, 1, mode);
    } else {
        fields(hud, 2, mode);
    }
}

void LevelBuilder::bottomHud(const Hud& hud) {
    unseenPartsNotes(hud);
    const int rows = std::clamp(hud.rows, 1, 8);
    bottomRows = rows;
    Nametable nt;
    hudRender(doc, hud, nt);
    bottomText = "hudb_tiles:  ; the bottom HUD's rows\n";
    byteRows(bottomText, nt.tiles + (30 - rows) * 32, static_cast<size_t>(rows) * 32, 32);
    const int a = (30 - rows) / 4;
    const auto attr = nt.packAttributes();
    bottomText += "hudb_attr:  ; its attribute rows (from row " + str(a) + ")\n";
    byteRows(bottomText, attr.data() + a * 8, static_cast<size_t>(8 - a) * 8, 8);
    if ((30 - rows) % 4 != 0)
        note("Bottom HUD \"" + hud.name + "\": with " + str(rows) +
             " rows its top shares attribute bytes with the level (use 2 or 6 rows).");
    fields(hud, 0, 0);
}

// The live HUD rewrites its Number and Meter cells (hud_update), so the split's pixel must be solid
// in every tile such a cell can show, not only in the preview the editor draws: a Number's digits
// (and its space where a leading zero can blank), a Meter's full, half and empty tiles, and the
// preview tile the HUD shows until its first update. Every other cell keeps its rendered tile.
std::vector<std::vector<int>> hudCellTiles(const DocState& doc, const Nametable& nt, int rows, const Hud& hud) {
    std::vector<std::vector<int>> cells(static_cast<size_t>(rows) * 32);
    for (size_t c = 0; c < cells.size(); ++c) cells[c] = {nt.tiles[c]};
    for (const HudElem& part : hud.parts) {
        if (part.kind != 2 && part.kind != 3) continue;
        std::vector<int> shown, last;
        int length;
        if (part.kind == 2) {
            length = std::clamp(part.digits, 1, 10);
            const int zero = hudZeroTile(doc);
            for (int d = 0; d < 10; ++d) last.push_back((zero + d) & 255);
            shown = last;
            if (!part.zeros) shown.push_back(hudSpaceTile(doc) & 255);
        } else {
            length = std::clamp(part.w, 1, 10);
            shown = {part.full & 255, part.empty & 255};
            if (part.half >= 0 && (part.half & 255) != 255) shown.push_back(part.half & 255);
            last = shown;
        }
        const long long first = (hud.firstRow() + static_cast<long long>(part.y)) * 32 + part.x;
        for (int i = 0; i < length; ++i) {
            const long long c = first + i;
            if (c < 0 || c >= static_cast<long long>(cells.size())) continue;
            const std::vector<int>& more = i == length - 1 ? last : shown;  // a Number's last digit always shows
            cells[static_cast<size_t>(c)].insert(cells[static_cast<size_t>(c)].end(), more.begin(), more.end());
        }
    }
    return cells;
}

void LevelBuilder::sprite0(const Nametable& nt, int rows, const Hud& hud) {
    const int bank = clampedBank(doc, doc.bgBank);
    const std::vector<std::vector<int>> cells = hudCellTiles(doc, nt, rows, hud);
    // The lowest pixel solid whatever the fields show (sprites never show on line 0, so a pixel
    // there can't be hit), right of the screen's left 8 pixels (a game may hide them, PPUMASK bits
    // 1-2, and the PPU reports no hit there then); also the lowest solid pixel as drawn, for the
    // notes.
    bool found = false, sure = false;
    int fx = 0, fy = 0, sx = 0, sy = 0;
    for (int y = rows * 8 - 1; y >= 0 && !sure; --y)
        for (int x = 8; x <= 247; ++x) {
            const std::vector<int>& tiles = cells[static_cast<size_t>((y / 8) * 32 + x / 8)];
            if (chrPixel(doc.chr, bank * 256 + tiles[0], x % 8, y % 8) == 0) continue;
            if (!found) found = true, fx = x, fy = y;
            bool solid = y > 0;
            for (size_t t = 1; t < tiles.size() && solid; ++t) solid = chrPixel(doc.chr, bank * 256 + tiles[t], x % 8, y % 8) != 0;
            if (solid) {
                sure = true, sx = x, sy = y;
                break;
            }
        }
    if (world) return;
    // NROM splits on it (the MMC3's IRQ holds the HUD still whatever it shows): without a sure
    // pixel a field's value or the picture's first line could leave sprite 0 without a hit, and
    // the engine's wait for it would split the screen wherever its time-out ends.
    if (found && !sure && !mmc3) {
        note("HUD \"" + hud.name + "\" has no pixel that stays solid whatever its numbers and meters show (sprite 0 hit): "
             "it scrolls with the level. Put a tile with a solid pixel in the HUD, outside its fields and its left 8 pixels.");
        return;
    }
    if (sure) fx = sx, fy = sy;
    // With 8x16 sprites tile number $FF is the pair $FE (top) and $FF (bottom) of the pattern
    // table at $1000: the pixel goes in $FE's top left, where the 8x8 tile $FF has it.
    const int tall = build.tall ? 1 : 0;
    if (found && build.firstTile + static_cast<long long>(build.tiles.size()) > 255 - tall) {
        note(tall ? "The sprite bank is full up to tile $FE: the HUD split needs tiles $FE and $FF for sprite 0 (8x16 sprites)."
                  : "The sprite bank is full up to tile $FF: the HUD split needs tile $FF for sprite 0.");
    } else if (found) {
        split = 1;
        spr0X = fx;
        spr0Y = fy;
        uint8_t* tile = out.chr.data() + spriteTable + 4080 - 16 * tall;
        std::fill(tile, tile + 16 * (1 + tall), 0);
        tile[0] = 0x80;
    } else {
        note("HUD \"" + hud.name + "\" has no solid pixel right of its left 8 pixels to split on (sprite 0 hit): it scrolls "
             "with the level.");
    }
}

// Background tile `bgTile` as a HUD sprite's tile at `place` (8x16 sprites: with an empty tile
// under it). A sprite's OAM y is the line above its first, so none starts on line 0: a HUD row 0
// sprite (`top`) starts on line 1 and shows the tile's lines 1-7 there, its last line empty, so
// it shows each line where the HUD has it except line 0 and never reaches into row 1.
void LevelBuilder::hudSpriteTile(int bgTile, bool top, uint8_t* place) const {
    const int tall = build.tall ? 1 : 0;
    const int index = clampedBank(doc, doc.bgBank) * 256 + (bgTile & 255);
    if (index < static_cast<int>(doc.chr.composite.size())) Chr::encodeTile(doc.chr.composite[static_cast<size_t>(index)], place);
    else std::fill(place, place + 16, 0);
    if (top)
        for (int plane = 0; plane < 16; plane += 8) {
            std::memmove(place + plane, place + plane + 1, 7);
            place[plane + 7] = 0;
        }
    if (tall) std::fill(place + 16, place + 32, 0);
}

int LevelBuilder::takeTile(int bgTile, int limit, bool top) {
    const int tall = build.tall ? 1 : 0;
    const int key = (bgTile & 255) + (top ? 256 : 0);
    const auto taken = takenTiles.find(key);
    if (taken != takenTiles.end()) return taken->second;
    const int slot = nextSlot - (tall + 1);
    if (slot < limit) return -1;
    hudSpriteTile(bgTile, top, out.chr.data() + spriteTable + slot * 16);
    nextSlot = slot;
    const int number = slot | (tall ? (build.bank & 1) : 0);
    takenTiles[key] = number;
    return number;
}

// Moves a field's tiles into the sprite pattern table; false when the bank has no room. The tile
// values become sprite tile numbers.
bool LevelBuilder::hudSpriteField(const HudElem& part, int length, int& tile0, int& half, int& other) {
    (void)length;
    const int tall = build.tall ? 1 : 0;
    // Never below slot 0, whatever the build claims, so every write stays in the pattern table.
    const int limit = static_cast<int>(std::clamp(build.firstTile + static_cast<long long>(build.tiles.size()), 0LL, 256LL));
    const bool top = part.y <= 0;
    if (part.kind == 3) {
        const int full = takeTile(tile0, limit, top);
        if (full < 0) return false;
        int halfTile = 255;
        if (half != 255 && (halfTile = takeTile(half, limit, top)) < 0) return false;
        const int empty = takeTile(other, limit, top);
        if (empty < 0) return false;
        tile0 = full;
        half = halfTile;
        other = empty;
        return true;
    }
    // The ten digits go in as one block, so digit d is always the block's first tile + d.
    const int key = (tile0 & 255) + (top ? 256 : 0);
    const auto taken = takenTiles.find(key);
    if (taken == takenTiles.end()) {
        const int slot = nextSlot - 10 * (tall + 1);
        if (slot < limit) return false;
        for (int d = 0; d < 10; ++d) hudSpriteTile(tile0 + d, top, out.chr.data() + spriteTable + (slot + d * (tall + 1)) * 16);
        nextSlot = slot;
        takenTiles[key] = slot | (tall ? (build.bank & 1) : 0);
    }
    tile0 = takenTiles[key];
    other = 255;
    return true;
}

void LevelBuilder::fields(const Hud& hud, int addressing, int mode) {
    (void)mode;
    const int tall = build.tall ? 1 : 0;
    for (const HudElem& part : hud.parts) {
        if (part.kind != 2 && part.kind != 3) continue;
        // A name the engine doesn't know shows the module's next byte (hud_var + n, counted over
        // the fields in the HUDs' order, top and bottom HUD together; the source is 5 + n). A
        // field left out below keeps its byte and its name, so the next field's never shift and
        // a module that writes it still builds.
        int source = hudFieldSource(part.name);
        const bool own = source < 0;
        std::string symbol;
        if (own) {
            if (moduleBytes >= 8) {
                note("HUD fields: at most 8 show a module's bytes (hud_var + 0 to 7) (field \"" + part.name + "\" left out).");
                continue;
            }
            symbol = hudVarSymbol(part.name, moduleSymbols);
            moduleByteInc += fmt("%s = hud_var + %d   ; HUD field \"%s\"\n", symbol.c_str(), moduleBytes,
                                 commentText(part.name).c_str());
            source = 5 + moduleBytes++;
        }
        // The engine keeps 8 fields, across the top and bottom HUDs together.
        if (fieldCount >= 8) {
            note("HUD fields: at most 8 in a game (field \"" + part.name + "\" left out).");
            continue;
        }

        int length, tile0, half, other;
        if (part.kind == 2) {
            length = std::clamp(part.digits, 1, 10);
            tile0 = hudZeroTile(doc);
            half = 255;
            other = hudSpaceTile(doc);
        } else {
            length = std::clamp(part.w, 1, 10);
            tile0 = part.full & 255;
            half = part.half < 0 ? 255 : (part.half & 255);
            other = part.empty & 255;
        }
        long long address;
        if (addressing == 0) address = 0x2000 + (hud.firstRow() + static_cast<long long>(part.y)) * 32 + part.x;
        else if (addressing == 1) address = 0x2800 + (part.y + 2LL) * 32 + part.x;
        else {
            if (hudSprites + length > 32) {
                note("HUD sprites: at most 32 (field \"" + part.name + "\" left out).");
                continue;
            }
            if (!hudSpriteField(part, length, tile0, half, other)) {
                note("HUD sprites: the sprite bank has no room for the HUD's tiles (field \"" + part.name + "\" left out).");
                continue;
            }
            for (int i = 0; i < length; ++i) {
                sprX += "  .byte " + str(static_cast<int>(std::min((part.x + static_cast<long long>(i)) * 8, 248LL))) + "\n";
                sprY += "  .byte " + str(static_cast<int>(std::max(part.y * 8LL - 1, 0LL))) + "\n";  // (row 0: see hudSpriteTile)
                sprA += "  .byte " + str(part.palette & 3) + "\n";
                const long long first = std::max(part.y * 8LL, 1LL);  // OAM y + 1
                for (long long line = first; line < first + 8 * (tall + 1); ++line) {
                    ++spritesOnLine[line];
                    hudRowsOnLine[line].insert(std::max<long long>(part.y, 0));
                }
            }
            address = hudSprites;
            hudSprites += length;
        }
        if (source == 4) timeStart = 300;
        if (part.kind == 2) narrowNumberNote(part, source, length);
        const std::string shows = own ? symbol + " (hud_var + " + str(source - 5) + ", a module's byte)" : hudFieldValue(source);
        fieldShows.push_back("\"" + part.name + "\" " + (fieldShows.empty() ? "shows " : "") + shows);
        fieldText += fmt("  .word $%04X\n  .byte %d, %d, $%02X, $%02X, $%02X, %d, %d  ; %s\n", static_cast<int>(address & 0xFFFF), part.kind == 2 ? 0 : 1,
                         length, tile0 & 255, half & 255, other & 255, source, part.zeros ? 1 : 0, commentText(part.name).c_str());
        ++fieldCount;
    }
}

// A Number shows the lowest digits of a value wider than its cells: the build names a field
// narrower than the widest value its source can reach. A module's own value (hud_var) is left
// out: how far it goes is the module's.
void LevelBuilder::narrowNumberNote(const HudElem& part, int source, int length) {
    int most = -1;
    const char* what = "";
    if (source == 0) most = 65535, what = "the score";
    else if (source == 13) most = 65535, what = "the high score";
    else if (source == 4) most = timeStart, what = "the time";
    else if (source == 2) most = 255, what = "the coin count";
    else if (source == 1) {
        const int hp = player < 0 ? 0 : std::clamp(doc.gameObjects[static_cast<size_t>(player)].health, 0, 255);
        most = hp > 0 ? hp : 1, what = "health";
    }
    if (most < 0) return;
    const int wide = static_cast<int>(std::to_string(most).size());
    if (length >= wide) return;
    note("HUD number \"" + part.name + "\" has " + str(length) + (length == 1 ? " digit" : " digits") + ", but " + what +
         " can reach " + str(most) + ": the game shows only its last " + str(length) + " (give the field " + str(wide) +
         " digits).");
}

// --- Splits

constexpr int kWavyLinesHeld = 60;   // the wavy lines the engine's frame budget holds
constexpr int kWavyLineCycles = 75;  // a wavy line's share of its scroll steps' IRQs
constexpr int kCrowdSpritesHeld = 38;  // beside them, the sprites of 8 objects and the player it holds

void LevelBuilder::splits() {
    std::vector<Band> bands;
    // A world that scrolls up and down moves under every band (the status bar's own note below).
    const bool upDown = smooth && statusRows == 0;
    if (upDown && mmc3 && !doc.scrollSplits.empty())
        note("Smooth up / down scrolling: the Scroll Preview's split bands are left out (the world scrolls up and down whole).");
    if (!world && !upDown) {
        const int topLimit = hudRows * 8 + 8;
        const int bottomLine = (30 - bottomRows) * 8;
        for (const DocState::ScrollSplit& s : doc.scrollSplits) {
            int line = std::clamp(s.scanline, 1, 239);
            if (line <= topLimit) {
                if (mmc3) note("A split at line " + str(line) + " is inside the top HUD: left out.");
                continue;
            }
            if (bottomRows > 0 && line >= bottomLine) continue;
            Band band;
            band.mode = std::clamp(s.mode, 0, 3);
            if (band.mode == 3) line &= ~1;
            band.line = line;
            band.speed = std::clamp(floatToInt(s.speed * 16 + 0.5f), 0, 32);
            band.x = floatToInt(s.scrollX) & 511;
            bands.push_back(band);
            if (std::fabs(s.scrollY) > 0.5f && band.mode != 1 && mmc3)
                note("Split at line " + str(line) + ": the game changes only the X scroll mid-screen (its Y is left out).");
        }
        std::stable_sort(bands.begin(), bands.end(), [](const Band& a, const Band& b) { return a.line < b.line; });
        bands.erase(std::unique(bands.begin(), bands.end(), [](const Band& a, const Band& b) { return a.line == b.line; }), bands.end());
        if (bottomRows > 0) bands.push_back({bottomLine, 0, 16, 0, 0});
        if (bands.size() > 6) {
            if (mmc3) note("At most 6 splits in the game: the rest are left out.");
            bands.resize(6);
        }
        for (size_t i = 0; i < bands.size(); ++i) {
            if (bands[i].mode != 3) continue;
            const bool last = i + 1 == bands.size();
            const int d = (last ? 240 : bands[i + 1].line) - bands[i].line;
            bands[i].waves = d < 4 ? 1 : d / 2;
            if (d % 2 != 0 && !last) bands[i + 1].line &= ~1;
        }
        if (mmc3) {
            // A wavy band's scroll steps (an IRQ each 2 lines, one in 4 left out where the wave
            // repeats) take about 75 CPU cycles a line: the frame budget holds 60 such lines
            // with 8 objects on the screen and a busy song (the engine's header).
            int wavy = 0;
            for (size_t i = 0; i < bands.size(); ++i)
                if (bands[i].mode == 3) wavy += (i + 1 < bands.size() ? bands[i + 1].line : 240) - bands[i].line;
            if (wavy > kWavyLinesHeld)
                note("Wavy split bands: " + str(wavy) + " lines take about " + str(wavy * kWavyLineCycles) +
                     " CPU cycles of every frame (a scroll step each 2 lines). Above " + str(kWavyLinesHeld) +
                     " lines a screen with 8 objects and a busy song runs late: make the wavy bands shorter, or keep fewer objects on their screens.");
            // Each sprite piece costs a busy frame about 80 cycles, and past the wavy band's first
            // line, where its IRQs take 2 of every 3 cycles, about 3 times that: beside a wavy
            // band the budget holds a crowd of 8 objects up to 16x16 and a 16x24 player.
            if (wavy > 0 && crowdSprites > kCrowdSpritesHeld)
                note("Big objects beside a wavy split band: level " + str(crowdLevel) + "'s 8 biggest objects and the player are drawn with " +
                     str(crowdSprites) + " sprites, each one about 80 CPU cycles of a busy frame. Beside a wavy band a frame holds " +
                     str(kCrowdSpritesHeld) + " (8 objects up to 16x16 and a 16x24 player): with more on the screen and a busy song it "
                     "can run late. Use smaller objects in that level, or no wavy band.");
            if (build.tall && !bands.empty())
                note("8x16 sprites confuse the MMC3's line counter: the splits may jump. Use 8x8 sprites with splits.");
            if (statusRows > 0 && !bands.empty()) {
                note("The status bar HUD uses the MMC3's IRQ: the splits are left out.");
                bands.clear();
            }
        } else {
            if (!doc.scrollSplits.empty()) note("The scroll splits play with the MMC3 cartridge only (Game Options).");
            bands.clear();
        }
    }
    std::string tables[7] = {
        "split_line:  ; MMC3 splits (Scroll Preview): screen line, mode (0 fixed, 1 main, 2 parallax, 3 wavy), speed / 16, x\n  .byte 0",
        "band_mode:\n  .byte 1",
        "band_speed:\n  .byte 16",
        "band_offl:\n  .byte 0",
        "band_offh:\n  .byte 0",
        "split_gap:\n  .byte 0",
        "band_waves:\n  .byte 0"};
    int previous = 0;
    for (const Band& b : bands) {
        const int values[7] = {b.line, b.mode, b.speed, b.x & 255, b.x >> 8, std::max(b.line - previous - 1, 0), b.waves};
        for (int k = 0; k < 7; ++k) tables[k] += ", " + str(values[k]);
        previous = b.line;
    }
    for (const std::string& table : tables) hudText += table + "\n";
    splitInc = fmt("SPLIT_COUNT = %d\nTOP_SPEED = %d\nHUD_BOTTOM_ROWS = %d\n", static_cast<int>(bands.size()),
                   std::clamp(floatToInt(doc.topBandSpeed * 16 + 0.5f), 0, 32), bottomRows);
}

// --- Include

void LevelBuilder::include() {
    const int tall = build.tall ? 1 : 0;
    const int playerType = player < 0 ? 255 : player;
    std::string& inc = out.gameInc;
    if (world) {
        inc = fmt("; game_data.inc - made by Pixaroon on every build.\nWORLD_W = %d          ; the Map: screens across\nWORLD_H = %d          ; and down\n"
                  "START_SCREEN = %d\nSTART_X = %d\nSTART_Y = %d\nPLAYER_TYPE = $%02X\nATTACK_STATE = $%02X   ; the player's attack state ($FF = none)\n"
                  "ATTACK_REACH = 12\nSPRITES_TALL = %d\nHUD_ROWS = %d        ; top HUD rows (0 = no HUD)\nHUD_FIELDS = %d\nTIME_START = %d\n",
                  W, H, startScreen, startX, startY, playerType, attackState, tall, hudRows, fieldCount, timeStart);
    } else {
        inc = fmt("; game_data.inc - made by Pixaroon on every build.\nLEVEL_SCREENS = %d   ; screens per level (the Map's width)\n"
                  "LEVEL_COUNT = %d     ; levels (the Map's rows)\nPLAYER_TYPE = $%02X\nSPRITES_TALL = %d\n"
                  "HUD_ROWS = %d        ; top HUD rows (0 = no HUD)\nHUD_SPLIT = %d\nHUD_SPR0_X = %d\nHUD_SPR0_Y = %d\nHUD_FIELDS = %d\nTIME_START = %d\n",
                  W, H, playerType, tall, statusRows > 0 ? 0 : hudRows, split, spr0X, spr0Y, fieldCount, timeStart);
    }
    if (!moduleByteInc.empty()) inc += "; A module's bytes the HUD shows (fields of names the engine doesn't know)\n" + moduleByteInc;
    inc += fmt("PALETTE_SETS = %d   ; palette_sets\n", S);
    inc += fmt("SPAWN_ENTRIES = %d   ; the most spawn entries a %s numbers\n", spawnEntries, world ? "world" : "level");
    if (world) inc += fmt("WORLD_PICKUPS = %d   ; the Pickups on the Map: collecting every one wins\n", worldPickups);

    int player2 = player;
    for (size_t g = 0; g < doc.gameObjects.size(); ++g)
        if (doc.gameObjects[g].kind == 0 && static_cast<int>(g) != player) {
            player2 = static_cast<int>(g);
            break;
        }
    int shot = 255;
    for (size_t g = 0; g < doc.gameObjects.size(); ++g)
        if (doc.gameObjects[g].kind == 4 && !(doc.gameObjects[g].flags & 1)) {
            shot = static_cast<int>(g);
            break;
        }
    if (shot == 255 && t && t->needsPlayerShot)
        note("No player shot (a Projectile game object that doesn't hurt the player): the player can't fire.");
    // How far the sprites' pieces reach from an origin (across either way, as a sprite may be drawn
    // mirrored; up; down): draw_sprites writes an object that far inside the screen without
    // checking each piece.
    int reach = 0, up = 0, down = 0;
    for (const BuiltSprite& sp : build.sprites)
        for (const std::vector<MetaEntry>& frame : sp.frames)
            for (const MetaEntry& e : frame) {
                reach = std::max({reach, -e.x, e.x + 8});
                up = std::max(up, -e.y);
                down = std::max(down, e.y);
            }
    inc += fmt("META_REACH = %d     ; the sprites' pieces reach this far across from an origin (either way)\n"
               "META_UP = %d        ; and this far up\nMETA_DOWN = %d      ; and down\n",
               std::min(reach, 255), std::min(up, 255), std::min(down, 255));
    // The player's action a lost life shows before the restart: its Die action, else its Hurt
    // action ($FF: neither, and the player blinks).
    int dieState = 255;
    if (player >= 0) {
        const auto& actions = doc.gameObjects[static_cast<size_t>(player)].actions;
        for (const auto& words : {std::initializer_list<const char*>{"die", "death", "dead"}, {"hurt"}}) {
            for (size_t a = 0; a < actions.size() && a < 255 && dieState == 255; ++a)
                if (containsAny(lower(actions[a].name), words)) dieState = static_cast<int>(a);
            if (dieState != 255) break;
        }
    }
    inc += fmt("DIE_STATE = $%02X       ; the player's action a lost life shows ($FF = none: it blinks)\n", dieState);
    inc += fmt("TILE_KINDS = %d      ; the tile properties some tile has (the player looks for ladders and hazards only then)\n", tileKinds);
    inc += fmt("PLAYER2_TYPE = $%02X   ; 2 players: Player 2's object\n", player2 < 0 ? 255 : player2);
    inc += fmt("SHOT_TYPE = $%02X      ; the player's shot ($FF = none)\n", shot);
    const ObjectUse use = objectUse(doc.gameObjects);
    inc += fmt("OBJECT_KINDS = $%02X   ; the Game Object kinds some object has (a bit each: kind 3 Solid is $08)\n"
               "OBJECT_TRIGGERS = $%04X   ; the transition triggers some state tests (a bit each)\n",
               use.kinds, use.triggers);
    inc += splitInc;
    inc += "START_ROW = " + str(startRow) + "\n";
    if (out.rom.spawnBank >= 0) inc += "SPAWN_BANK = " + str(out.rom.spawnBank) + "   ; MMC3: world_spawns' 16 KB bank\n";
    if (out.rom.spriteBank >= 0)
        inc += "SPRITE_BANK = " + str(out.rom.spriteBank) + "   ; MMC3: the sprites' frames' 16 KB bank, which draw_sprites maps\n";
    inc += fmt("HUD_NT2_ROWS = %d    ; smooth up / down: the status bar's rows (nametable 2, 4-screen VRAM)\nHUD_NT2_TILES = %d\n"
               "HUD_NT2_ATTR = %d\nHUD_SPR_COUNT = %d   ; smooth up / down: HUD sprites\n"
               "HUD_SPR_TURNS = %d   ; a line holds more than 8 of them: they take turns\n",
               statusRows, statusRows ? (statusRows + 3) * 32 : 0, statusRows ? ((statusRows + 6) / 4) * 8 : 0, hudSprites, hudTurns ? 1 : 0);
    if (t) inc += templateOptionsInc(*t, storedOptionValues(doc, t->folder));
}

}  // namespace

// --- Game files

GameFiles makeGameFiles(const DocState& doc, const MetaBuild& build, const std::vector<GameModule>& modules, const GameTemplate* t,
                        const MusicBuild* music) {
    GameFiles out = makeGameFilesWithoutMusic(doc, build, modules, t);
    if (out.error.empty()) addGameMusic(out, music);
    return out;
}

void addGameMusic(GameFiles& files, const MusicBuild* music) {
    if (!music || !music->hasMusic || !music->hasEngine) files.rom.musicBank = -1;
    if (music && music->hasDpcm) files.rom.dpcmBytes = kDpcmEnd - music->dpcmStart;
    files.rom.songBytes = music && music->hasMusic && music->hasEngine ? music->dataBytes : 0;
    files.gameInc += "; Music (Game > Music Files)\n" + (music ? music->includeText : musicDefaultsInc());
    if (music) files.notes.insert(files.notes.end(), music->notes.begin(), music->notes.end());
}

GameFiles makeGameFilesWithoutMusic(const DocState& doc, const MetaBuild& build, const std::vector<GameModule>& modules,
                                    const GameTemplate* t) {
    static const char* const kId[4] = {"", "TITLE", "GAMEOVER", "ENDING"};
    static const char* const kLbl[4] = {"", "title", "gameover", "ending"};
    static const char* const kState[4] = {"", "title", "over", "end"};
    static const char* const kNames[7][3] = {{"jump", "", ""},           {"hurt", "hit", "damage"}, {"stomp", "", ""},
                                             {"pickup", "coin", "collect"}, {"die", "death", ""},     {"level", "door", "clear"},
                                             {"shoot", "fire", "shot"}};

    const int n = static_cast<int>(doc.screenItems.size());
    const int c = doc.curScreenItem;
    int e = c;
    if (c >= 0 && c < n && doc.screenItems[static_cast<size_t>(c)].role != 0) {
        for (int i = 0; i < n; ++i)
            if (doc.screenItems[static_cast<size_t>(i)].role == 0) {
                e = i;
                break;
            }
    }
    const bool mmc3 = optionValue(doc, t, "MAPPER") == 4;
    int levelBank = doc.bgBank;
    GameFiles out;
    if (n == 0 || e == c) {
        out = LevelBuilder(doc, build, modules, t).run();
    } else {
        // The levels live in another entry: build them from a switched copy, never the document.
        DocState copy = doc;
        switchScreenItem(copy, e);
        levelBank = copy.bgBank;
        out = LevelBuilder(copy, build, modules, t).run();
    }
    if (!out.error.empty()) return out;
    if (e >= 0 && e < n && doc.screenItems[static_cast<size_t>(e)].role != 0)
        out.notes.push_back("No Screens entry is a Level: \"" + doc.screenItems[static_cast<size_t>(e)].name + "\" is used for the levels.");
    // Every new Screens entry is a Level, and the selected one is built: a screen clicked only to
    // look at it would silently become the whole game. Say which one it was.
    const int levels = static_cast<int>(std::count_if(doc.screenItems.begin(), doc.screenItems.end(),
                                                      [](const ScreenItem& item) { return item.role == 0; }));
    if (levels > 1 && e >= 0 && e < n) {
        int w = 1, h = 1, bank = 0;
        itemInfo(doc, e, w, h, bank);
        out.notes.push_back("Built the levels of \"" + doc.screenItems[static_cast<size_t>(e)].name + "\" (" + str(w) + "x" +
                            str(h) + " screens), the selected one of " + str(levels) +
                            " Level entries in Screens: select the one to build there first.");
    }

    // Role screens.
    std::string flow;
    const int sets = paletteSetCount(doc);
    bool shown[4] = {};
    for (int k = 1; k <= 3; ++k) {
        int entry = -1;
        for (int i = 0; i < n; ++i)
            if (doc.screenItems[static_cast<size_t>(i)].role == k) {
                entry = i;
                break;
            }
        const Nametable* screen = nullptr;
        int w = 1, h = 1, bank = 0, s = 0;
        if (entry >= 0) {
            itemInfo(doc, entry, w, h, bank);
            s = entry == doc.curScreenItem ? doc.curScreen : doc.screenItems[static_cast<size_t>(entry)].curScreen;
            s = std::clamp(s, 0, std::max(w * h, 1) - 1);
            screen = &itemScreen(doc, entry, s);
        }
        int song = 255;
        if (screen && musicTrack(doc, screen->soundIndex)) {
            song = songOf(doc, *screen);
        } else {
            for (const GameState& state : doc.gameStates) {
                const SoundDef* track = musicTrack(doc, state.music);
                if (track && lower(state.name).find(kState[k]) != std::string::npos) {
                    song = std::clamp(track->number, 0, 254);
                    break;
                }
            }
        }
        flow += fmt("%s_SONG = $%02X\n", kId[k], song);
        if (!screen) {
            flow += fmt("HAS_%s = 0\n%s_PAL = 0\n", kId[k], kId[k]);
            continue;
        }
        shown[k] = true;
        const std::string& name = doc.screenItems[static_cast<size_t>(entry)].name;
        flow += fmt("%s_CHR = %d\n", kId[k], std::clamp(bank, 0, 63) * 4);
        if (bank != levelBank && !mmc3)
            out.notes.push_back("\"" + name + "\" uses CHR bank " + str(bank) + " but the levels use bank " + str(levelBank) +
                                ": the game has only the levels' tiles (one 8 KB set).");
        const int palSet = resolvedPalSet(doc, entry, s);
        flow += fmt("HAS_%s = 1\n%s_PAL = %d\n", kId[k], kId[k], palSet >= sets ? 0 : palSet);
        if (mmc3) out.gameData += ".segment \"BANK14\"\n";
        out.gameData += std::string(kLbl[k]) + "_data:  ; \"" + commentText(name) + "\" (" + kScreenRoleNames[k] + ")\n";
        const ScreenKey key = screenKey(*screen);
        byteRows(out.gameData, key.data(), key.size(), 32);
        if (mmc3) out.gameData += ".segment \"RODATA\"\n";
        out.dataBytes += 1024;
        out.rom.screenBytes += static_cast<int>(key.size());
    }

    // Without a Game Over screen the lost game goes on to the title at once, and without an Ending
    // screen the won one: without a title both start a new game, and the player sees no sign of
    // having lost or won.
    const char* next = shown[1] ? " goes straight back to the title screen." : " starts a new game at once, with score 0.";
    if (!shown[2])
        out.notes.push_back(std::string("No Game Over screen (Screens: In the Game > Game Over screen): losing the last life") + next);
    if (!shown[3]) {
        const char* won = out.rom.layout == 1 ? "collecting the last Pickup" : out.rom.layout == 2 ? "reaching the world's right end"
                                                                                                 : "finishing the last level";
        out.notes.push_back(std::string("No Ending screen (Screens: In the Game > Ending screen): ") + won + next);
    }

    // The songs and effects take the first bank the screens leave free, else share the still
    // screens' (the sound engine maps it while it reads them).
    const int musicBank = out.rom.screenBanks < 14 ? out.rom.screenBanks : 14;
    if (mmc3) out.rom.musicBank = musicBank;  // addGameMusic takes it back when nothing plays songs
    flow += fmt("; MMC3 (Game Options: Cartridge)\nSTILL_BANK = %d\nMUSIC_BANK = %d\nLEVEL_CHR = %d\nSPR_CHR = %d\nCHR_BANKS = %d\n", 14,
                musicBank, std::clamp(levelBank, 0, 63) * 4, std::clamp(build.bank, 0, 63) * 4,
                std::max(static_cast<int>(out.chr.size() / 8192), 1));

    // CHR bank animations: the game swaps whole 2 KB or 4 KB pattern banks on a timer.
    std::string table = "chr_anims:  ; per animation: .byte registers (1 R0, 2 R1, 3 both), frames; .word its frames (.byte bank, duration)\n";
    std::string frames;
    int count = 0;
    for (const ChrAnim& anim : doc.chrAnims) {
        if (count >= 4) break;
        if (anim.kind != 0 || anim.pages.empty()) continue;
        int registers, step;
        if (anim.regionSize == 256) {
            registers = 3;
            step = 4;
        } else if (anim.regionSize == 128) {
            registers = anim.regionStart < 128 ? 1 : 2;
            step = 2;
        } else {
            if (mmc3)
                out.notes.push_back("Tile animation \"" + anim.name +
                                    "\": the game swaps 2 KB (128 tiles) or 4 KB (256 tiles) at a time; 64-tile regions are left out.");
            continue;
        }
        const std::string label = "chr_anim" + str(count);
        const int pages = static_cast<int>(anim.pages.size());
        table += fmt("  .byte %d, %d\n  .word %s\n", registers, std::min(pages, 255), label.c_str());
        frames += label + ":\n";
        for (int i = 0; i < pages && i < 255; ++i) {
            const int duration = i < static_cast<int>(anim.durations.size()) ? std::clamp(anim.durations[static_cast<size_t>(i)], 1, 255) : 8;
            frames += fmt("  .byte %d, %d\n", static_cast<int>(std::clamp(anim.pages[static_cast<size_t>(i)] * static_cast<long long>(step), 0LL, 255LL)), duration);
        }
        ++count;
    }
    flow += fmt("CHR_ANIM_COUNT = %d\n", count);
    out.gameData += table + frames;

    out.gameInc += "; Game flow (Screens entries' roles)\n" + flow;

    // The sound-effect map: which FamiStudio effect plays for each of the game's own sounds.
    std::string sfx = "sfx_map:  ; SND_JUMP, HURT, STOMP, PICKUP, DIE, LEVEL / DOOR, SHOOT: the FamiStudio effect ($FF = the sfx module)\n  .byte ";
    for (int j = 0; j < 7; ++j) {
        int value = 255;
        for (const SoundDef& sound : doc.soundDefs) {
            if (sound.isMusic) continue;
            const std::string name = lower(sound.name);
            bool match = false;
            for (const char* word : kNames[j])
                if (*word && name.find(word) != std::string::npos) match = true;
            if (match) {
                value = std::clamp(sound.number, 0, 127);
                break;
            }
        }
        sfx += fmt(j ? ", $%02X" : "$%02X", value);
    }
    out.gameData += sfx + "\n";
    // These last tables run with the others (RODATA).
    const int tail = tableBytes(table + frames + sfx);
    out.rom.tables += tail;
    out.rom.ramTables += tail;
    return out;
}

namespace {

// The Game Types' rule for a HUD field's value: words inside its name, any case, looked for in
// this order ("High score" holds "score", "Life bar" holds "life").
struct HudFieldWords {
    int source;
    const char* value;  // what the field shows, for the build's notes and the docs
    std::vector<std::string> words;
};
const HudFieldWords kHudFieldWords[] = {
    {13, "the high score", {"high", "hiscore", "hi-score", "hi score", "best"}},
    {0, "the score", {"score", "point"}},
    {1, "the health", {"health", "hp", "heart", "life bar"}},
    {2, "the coin count", {"coin", "gem", "ring"}},
    {3, "the lives", {"lives", "life", "1up"}},
    {4, "the time", {"time", "timer"}},
};

}  // namespace

int hudFieldSource(const std::string& partName) {
    const std::string name = lower(partName);
    for (const HudFieldWords& w : kHudFieldWords)
        for (const std::string& word : w.words)
            if (name.find(word) != std::string::npos) return w.source;
    return -1;
}

std::string hudFieldValue(int source) {
    for (const HudFieldWords& w : kHudFieldWords)
        if (w.source == source) return w.value;
    return std::string();
}

std::string hudFieldWordsText() {
    std::string text;
    for (const HudFieldWords& w : kHudFieldWords) {
        std::vector<std::string> quoted;
        for (const std::string& word : w.words) quoted.push_back("\"" + word + "\"");
        text += (text.empty() ? "" : "; ") + std::string(w.value) + ": " + nameList(quoted);
    }
    return text;
}

std::string hudVarSymbol(const std::string& name, std::set<std::string>& taken) {
    // cIdentifier's rule, without its stand-ins for an empty or digit-first name: the prefix
    // already starts the symbol with a letter.
    const auto first = std::find_if(name.begin(), name.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
    std::string id = first == name.end() ? "field" : cIdentifier(name);
    if (first != name.end() && std::isdigit(static_cast<unsigned char>(*first))) id.erase(0, 2);  // its "s_"
    std::string symbol = "hud_var_" + id;
    for (int n = 2; taken.count(symbol); ++n) symbol = "hud_var_" + id + "_" + str(n);
    taken.insert(symbol);
    return symbol;
}

}  // namespace nes
