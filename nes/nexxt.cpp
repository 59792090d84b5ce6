#include "nes/nexxt.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "nes/codegen.h"
#include "nes/screens.h"
#include "nes/fileio.h"
#include "nes/ines.h"
#include "nes/sprite_export.h"

namespace nes {

// --- Metasprite banks.

std::vector<uint8_t> exportMsb(const MetaBuild& build, std::vector<std::string>* names) {
    std::vector<uint8_t> out(kMsbBytes, 0xFF);
    out[0] = out[1] = 64;
    int slot = 0;
    for (const BuiltSprite& s : build.sprites) {
        for (size_t f = 0; f < s.frames.size() && slot < 256; ++f, ++slot) {
            if (names) names->push_back(s.id + "_" + std::to_string(f));
            uint8_t* meta = &out[2 + (size_t)slot * 256];
            int written = 0;
            for (const MetaEntry& e : s.frames[f]) {
                if (written >= 64) break;
                const int y = e.y + 64, x = e.x + 64;
                if (y < 0 || y > 254 || x < 0 || x > 255) continue;
                uint8_t* entry = meta + written * 4;
                entry[0] = (uint8_t)y, entry[1] = e.tile, entry[2] = e.attr, entry[3] = (uint8_t)x;
                ++written;
            }
        }
    }
    return out;
}

bool importMsb(const std::vector<uint8_t>& bytes, std::vector<uint8_t>& data, int& originX, int& originY,
               std::string& error) {
    if (bytes.size() != kMsbBytes) {
        error = "A NEXXT metasprite bank (.msb) is 65538 bytes.";
        return false;
    }
    originX = bytes[0];
    originY = bytes[1];
    data.assign(bytes.begin() + 2, bytes.end());
    return true;
}

std::vector<Sprite> metaspritesToSprites(const uint8_t* data, int originX, int originY, const Chr& chr, int spriteBank,
                                         bool tall, const std::vector<std::string>& names) {
    std::vector<Sprite> out;
    if (!data) return out;
    const int th = tall ? 16 : 8, banks = std::max(1, chr.banks);
    for (int i = 0; i < 256; ++i) {
        const uint8_t* meta = data + (size_t)i * 256;
        std::vector<const uint8_t*> used;
        for (int j = 0; j < 64; ++j)
            if (meta[j * 4] != 0xFF) used.push_back(meta + j * 4);
        if (used.empty()) continue;
        int minX = 255, minY = 255, right = 0, bottom = 0;
        std::vector<int> pals;
        for (const uint8_t* e : used) {
            minX = std::min(minX, (int)e[3]), minY = std::min(minY, (int)e[0]);
            right = std::max(right, e[3] + 8), bottom = std::max(bottom, e[0] + th);
            if (std::find(pals.begin(), pals.end(), e[2] & 3) == pals.end()) pals.push_back(e[2] & 3);
        }
        const std::string name =
            (size_t)i < names.size() && !names[(size_t)i].empty() ? names[(size_t)i] : "Metasprite " + std::to_string(i);
        const int w = std::min(right - minX, Sprite::kMaxSize), h = std::min(bottom - minY, Sprite::kMaxSize);
        Sprite s = Sprite::make(name, w, h);
        s.originX = originX - minX;
        s.originY = originY - minY;
        s.layers.clear();
        s.frames[0].pixels.clear();
        int layerOf[4] = {-1, -1, -1, -1};
        for (auto p = pals.rbegin(); p != pals.rend(); ++p) {
            SpriteLayer layer;
            layer.name = "Palette " + std::to_string(*p);
            layer.palette = (uint8_t)*p;
            layerOf[*p] = (int)s.layers.size();
            s.layers.push_back(layer);
            s.frames[0].pixels.emplace_back((size_t)w * h, 0);
        }
        auto drawTile = [&](std::vector<uint8_t>& px, int tile, int left, int top, uint8_t attr) {
            if (tile < 0 || (size_t)tile >= chr.composite.size()) return;
            const Tile& t = chr.composite[(size_t)tile];
            for (int ty = 0; ty < 8; ++ty) {
                for (int tx = 0; tx < 8; ++tx) {
                    const int sx = (attr & 0x40) ? 7 - tx : tx, sy = (attr & 0x80) ? 7 - ty : ty;
                    const uint8_t v = t.pixels[sy * 8 + sx];
                    const int x = left + tx, y = top + ty;
                    if (v >= 1 && v <= 3 && x >= 0 && x < w && y >= 0 && y < h) px[(size_t)y * w + x] = v;
                }
            }
        };
        // Last to first: earlier entries end up on top.
        for (auto it = used.rbegin(); it != used.rend(); ++it) {
            const uint8_t* e = *it;
            std::vector<uint8_t>& px = s.frames[0].pixels[(size_t)layerOf[e[2] & 3]];
            const int left = e[3] - minX, top = e[0] - minY;
            if (tall) {
                const int bank = std::min(e[1] & 1, banks - 1);
                int upper = bank * 256 + (e[1] & 0xFE), lower = upper + 1;
                if (e[2] & 0x80) std::swap(upper, lower);
                drawTile(px, upper, left, top, e[2]);
                drawTile(px, lower, left, top + 8, e[2]);
            } else {
                const int bank = std::min(banks - 1, std::max(spriteBank, 0));
                drawTile(px, bank * 256 + e[1], left, top, e[2]);
            }
        }
        out.push_back(std::move(s));
    }
    return out;
}

// --- Session text.

namespace {

using Entries = std::map<std::string, std::string>;

Entries parseEntries(const std::string& text) {
    Entries out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        size_t lineEnd = end;
        if (lineEnd > start && text[lineEnd - 1] == '\r') --lineEnd;
        size_t f = start;
        while (f <= lineEnd) {
            const size_t fe = (size_t)(std::find(text.begin() + (std::ptrdiff_t)f, text.begin() + (std::ptrdiff_t)lineEnd, '\t') - text.begin());
            const size_t eq = (size_t)(std::find(text.begin() + (std::ptrdiff_t)f, text.begin() + (std::ptrdiff_t)fe, '=') - text.begin());
            if (eq > f && eq < fe) {
                size_t k = f;
                while (k < eq && (text[k] == ' ' || text[k] == '\\')) ++k;
                out.emplace(text.substr(k, eq - k), text.substr(eq + 1, fe - eq - 1));
            }
            f = fe + 1;
        }
        start = end + 1;
    }
    return out;
}

bool has(const Entries& m, const char* key) { return m.find(key) != m.end(); }

int getInt(const Entries& m, const std::string& key, int def) {
    auto it = m.find(key);
    if (it == m.end()) return def;
    const char* s = it->second.c_str();
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(s, &end, 10);
    if (end == s || errno == ERANGE || v < INT_MIN || v > INT_MAX) return def;
    return (int)v;
}

// Fills out to len from a hex block: "[n]" repeats the last byte up to n copies in total, never past
// len, and the count saturates; a bad pair ends the block, a bad bracket makes it missing.
bool getBytes(const Entries& m, const std::string& key, std::vector<uint8_t>& out, size_t len) {
    auto it = m.find(key);
    if (it == m.end()) return false;
    const std::string& v = it->second;
    std::vector<uint8_t> bytes(len, 0);
    size_t n = 0, i = 0;
    uint8_t last = 0;
    while (i < v.size()) {
        if (v[i] == '[') {
            const size_t close = v.find(']', i + 1);
            if (close == std::string::npos) return false;
            size_t count = 0;
            for (size_t k = i + 1; k < close; ++k) {
                const int d = hexDigit(v[k]);
                if (d < 0) return false;
                count = std::min<size_t>(count * 16 + (size_t)d, (size_t)1 << 40);
            }
            if (count > 1 && n < len) {
                const size_t add = std::min(count - 1, len - n);
                std::fill_n(bytes.begin() + (std::ptrdiff_t)n, add, last);
                n += add;
            }
            i = close + 1;
            continue;
        }
        if (i + 1 >= v.size()) break;
        const int hi = hexDigit(v[i]), lo = hexDigit(v[i + 1]);
        if (hi < 0 || lo < 0) break;
        last = (uint8_t)(hi * 16 + lo);
        if (n < len) bytes[n++] = last;
        i += 2;
    }
    out = std::move(bytes);
    return true;
}

void putInt(std::string& t, const char* key, int value) {
    t += key;
    t += '=';
    t += std::to_string(value);
    t += '\n';
}

// A name can never start a new line or field of its own.
std::string cleanName(std::string s) {
    for (char& c : s)
        if (c == '\r' || c == '\n' || c == '\t') c = ' ';
    return s;
}

void putBytes(std::string& t, const char* keyEq, const uint8_t* b, size_t size) {
    static const char kHex[] = "0123456789abcdef";
    t += "\n\n";
    t += keyEq;
    for (size_t i = 0; i < size;) {
        size_t run = 1;
        while (i + run < size && b[i + run] == b[i]) ++run;
        t += kHex[b[i] >> 4];
        t += kHex[b[i] & 15];
        if (run > 1) {
            char buf[24];
            std::snprintf(buf, sizeof buf, "[%zx]", run);
            t += buf;
        }
        i += run;
    }
    t += '\n';
}

void putBytes(std::string& t, const char* keyEq, const std::vector<uint8_t>& b) { putBytes(t, keyEq, b.data(), b.size()); }

// Colours of two 16-byte palette banks that differ, leaving out entry 0 of each palette: the
// hardware shows the universal background colour there for sprites too, and loading a set copies
// its universal colour into every sprite palette.
int differingColours(const uint8_t* a, const uint8_t* b) {
    int n = 0;
    for (int i = 0; i < 16; ++i) n += (i % 4 != 0 && a[i] != b[i]);
    return n;
}

// A session's four palette banks hold 16 background colours each, and the sprite colours live in
// one of them. The palette sets take banks 0 to 3 in order (the current set always among them, in
// place of the fourth when it comes later) and the live sprite colours the bank after them (set B
// for a single set). With four sets every bank is a set, so the sprite colours share the set
// nearest them, as in NEXXT's own sessions where they are one of the sets; where that set differs
// the sprite colours cannot be kept, and `spritesLost` counts them. Banks left over repeat the ones
// written. Gives the current set's bank, the sprite bank and how many banks are palette sets.
void paletteBanks(const DocState& s, uint8_t pal[64], int& bgBank, int& sprBank, int& setBanks, int& spritesLost) {
    const int count = std::max(1, (int)s.paletteSets.size());
    const int cur = std::clamp(s.curPaletteSet, 0, count - 1);
    std::vector<int> order;
    for (int i = 0; i < count && order.size() < 4; ++i) order.push_back(i);
    if (cur > order.back()) order.back() = cur;
    const uint8_t* sprites = s.palettes.colors + 16;
    sprBank = -1;
    spritesLost = 0;
    if (order.size() == 4) {
        int fewest = 17;
        for (size_t k = 0; k < order.size(); ++k) {
            const int d = differingColours(sprites, paletteSetAt(s, order[k]).colors);
            if (d < fewest) fewest = d, sprBank = (int)k;
        }
        spritesLost = fewest;
    }
    for (size_t k = 0; k < order.size(); ++k) {
        std::copy_n(paletteSetAt(s, order[k]).colors, 16, pal + 16 * k);
        if (order[k] == cur) bgBank = (int)k;
    }
    setBanks = (int)order.size();
    int written = setBanks;
    if (sprBank < 0) {
        std::copy_n(sprites, 16, pal + 16 * written);
        sprBank = written++;
    }
    for (int k = written; k < 4; ++k) std::copy_n(pal + 16 * (k % written), 16, pal + 16 * k);
}

// The session's own name table size, when it was read from one and the map still holds nothing
// outside it: no tile but 0 and no attribute area starting outside it but 0.
bool sessionSizeFits(const DocState& s, const std::vector<uint8_t>& tiles, const std::vector<uint8_t>& areas, int mw,
                     int mh) {
    const int u = s.nssWidth, t = s.nssHeight;
    if (u < 1 || t < 1 || u > mw * 32 || t > mh * 30) return false;
    for (int row = 0; row < mh * 30; ++row)
        for (int col = 0; col < mw * 32; ++col)
            if ((row >= t || col >= u) && tiles[(size_t)row * (size_t)(mw * 32) + (size_t)col]) return false;
    for (int r = 0; r < mh * 15; ++r)
        for (int c = 0; c < mw * 16; ++c)
            if ((2 * r >= t || 2 * c >= u) && areas[(size_t)r * (size_t)(mw * 16) + (size_t)c]) return false;
    return true;
}

// The CHR as the session carries it, rebuilt from the visible layers: the metasprite entries name
// the tiles the build lays from its first tile on, so those tiles go where the build places them,
// whatever the document's CHR holds there. The document keeps its own CHR.
Chr sessionChr(const DocState& s, const MetaBuild* build) {
    Chr chr = s.chr;
    chr.recompositeAll();
    if (build && build->error.empty()) writeTilesToChr(*build, chr);
    return chr;
}

// The map as the session's name table grid (row by row, nameW x nameH tiles) and its attribute grid.
void sessionNameTable(const DocState& s, std::vector<uint8_t>& tiles, std::vector<uint8_t>& attr, int& nameW, int& nameH) {
    std::vector<uint8_t> mapGrid, areas;
    mapTiles(s, mapGrid, areas);
    // mapTiles gives the map as it is drawn, whatever size the fields claim.
    int mw = 1, mh = 1;
    mapSize(s, mw, mh);
    // A session read in keeps its size on the way out (a 16 x 16 one is not padded to a screen).
    nameW = mw * 32, nameH = mh * 30;
    if (sessionSizeFits(s, mapGrid, areas, mw, mh)) nameW = s.nssWidth, nameH = s.nssHeight;
    tiles.assign((size_t)nameW * (size_t)nameH, 0);
    for (int row = 0; row < nameH; ++row)
        std::copy_n(mapGrid.begin() + (std::ptrdiff_t)row * mw * 32, nameW, tiles.begin() + (std::ptrdiff_t)row * nameW);
    const size_t W = ((size_t)nameW + 3) / 4, rows = ((size_t)nameH + 3) / 4;
    attr.assign(W * rows, 0);
    for (int r = 0; 2 * r < nameH; ++r)
        for (int c = 0; 2 * c < nameW; ++c)
            attr[W * (size_t)(r / 2) + (size_t)(c / 2)] |=
                (uint8_t)((areas[(size_t)r * (size_t)(mw * 16) + (size_t)c] & 3) << (2 * (c % 2) + 4 * (r % 2)));
}

// Tiles of the session's background bank that its name table uses and whose picture the sprite
// tiles change.
int nameTableTilesReplaced(const DocState& s, const Chr& written, const std::vector<uint8_t>& tiles) {
    const int bank = std::clamp(s.bgBank, 0, written.banks - 1);
    Chr before = s.chr;
    before.recompositeAll();
    bool used[256] = {};
    for (uint8_t t : tiles) used[t] = true;
    int count = 0;
    for (int t = 0; t < 256; ++t) {
        const size_t at = (size_t)bank * 256 + (size_t)t;
        count += used[t] && at < written.composite.size() && at < before.composite.size() &&
                 written.composite[at] != before.composite[at];
    }
    return count;
}

// NEXXT's own sessions do not name the sprite bank and usually draw their metasprites from bank
// 0, while this program's default is bank 1: true when every tile the used 8x8 entries name is
// blank in bank 1 and some are not in bank 0.
bool metaspriteTilesOnlyInBank0(const uint8_t* data, const Chr& chr) {
    if (chr.banks < 2 || chr.composite.size() < 512) return false;
    bool art = false;
    for (size_t e = 0; e < kMetaspriteBytes; e += 4) {
        if (data[e] == 0xFF) continue;
        const uint8_t tile = data[e + 1];
        if (!chr.composite[256 + (size_t)tile].empty()) return false;
        art = art || !chr.composite[tile].empty();
    }
    return art;
}

}  // namespace

std::string exportNss(const DocState& s, const MetaBuild* build, NssExportReport* report) {
    const Chr chr = sessionChr(s, build);
    const int banks = chr.banks;
    const std::vector<uint8_t> chrBytes = chr.encode(0, banks * 256);
    std::vector<uint8_t> props = chr.tileProps;
    props.resize((size_t)banks * 256, 0);

    std::vector<uint8_t> tiles, attr;
    int nameW = 32, nameH = 30;
    sessionNameTable(s, tiles, attr, nameW, nameH);

    uint8_t pal[64];
    int bgBank = 0, sprBank = 1, setBanks = 1, spritesLost = 0;
    paletteBanks(s, pal, bgBank, sprBank, setBanks, spritesLost);
    if (report) {
        report->spritePaletteBank = sprBank;
        report->spriteColoursLost = spritesLost;
        report->nameTableTilesReplaced = nameTableTilesReplaced(s, chr, tiles);
    }

    std::vector<uint8_t> meta(kMetaspriteBytes, 0xFF);
    std::vector<std::string> names;
    if (build && build->error.empty()) {
        const std::vector<uint8_t> msb = exportMsb(*build, &names);
        std::copy(msb.begin() + 2, msb.end(), meta.begin());
    }

    std::string t = "NSTssTXT\n\n";
    for (const char* k : {"VarCHRBanks", "VarCHRBanksUndo", "VarCheckpoint_CHRBanks", "VarCheckpoint_CHRBanksUndo"})
        putInt(t, k, banks);
    putInt(t, "VarNameW", nameW);
    putInt(t, "VarNameH", nameH);
    putInt(t, "VarNameViewX", 0);
    putInt(t, "VarNameViewY", 0);
    for (const char* k : {"VarNameSelectionL", "VarNameSelectionR", "VarNameSelectionT", "VarNameSelectionB"}) putInt(t, k, -1);
    putInt(t, "VarBankActive", s.bgBank * 4096);
    putInt(t, "VarPalBank", bgBank);
    for (const char* k : {"VarBgPalCur", "VarPalActive", "VarTileActive"}) putInt(t, k, 0);
    putInt(t, "VarPPUMask", s.ppuMask);
    putInt(t, "VarSpriteGridX", 64);
    putInt(t, "VarSpriteGridY", 64);
    putInt(t, "BtnSprite8x16", s.spriteHw.tall ? 1 : 0);
    putInt(t, "BtnGridAll", 1);
    putInt(t, "BtnGridTile", 1);
    putInt(t, "PixarooSpritePalSet", sprBank);
    putInt(t, "PixarooPaletteSets", setBanks);
    putInt(t, "PixarooSpriteBank", s.spriteHw.bank);
    for (int i = 0; i < 8; ++i) t += "propertyCHRlabel" + std::to_string(i) + "=" + cleanName(s.tilePropNames[i]) + "\n";
    t += '\n';
    for (size_t k = 0; k < names.size(); ++k) t += "MetaSprite" + std::to_string(k) + "=" + cleanName(names[k]) + "\n";

    putBytes(t, "Palette=", pal, 64);
    putBytes(t, "PalUndo=", pal, 64);
    putBytes(t, "CHRMain=", chrBytes);
    putBytes(t, "CHRUndo=", chrBytes);
    putBytes(t, "NameTable=", tiles);
    putBytes(t, "NameUndo=", tiles);
    putBytes(t, "AttrTable=", attr);
    putBytes(t, "AttrUndo=", attr);
    putBytes(t, "MetaSprites=", meta);
    putBytes(t, "MetaSpritesUndo=", meta);
    putBytes(t, "8_TileCollisionProperties=", props);
    putBytes(t, "8_TileCollisionPropertiesUndo=", props);
    putBytes(t, "Checkpoint_Palette=", pal, 64);
    putBytes(t, "Checkpoint_CHRMain=", chrBytes);
    putBytes(t, "Checkpoint_NameTable=", tiles);
    putBytes(t, "Checkpoint_AttrTable=", attr);
    return t;
}

bool importNss(const std::string& text, DocState& out, std::string& error, std::string* summary) {
    if (text.compare(0, 8, "NSTssTXT") != 0) {
        if (text.compare(0, 8, "NESSTses") == 0 || text.compare(0, 8, "NSTses00") == 0)
            error = "This is an old binary NES Screen Tool session. Open and save it in NEXXT first to update it.";
        else
            error = "Not a NEXXT session (.nss) file.";
        return false;
    }
    const Entries m = parseEntries(text);
    DocState s;
    const int banks = std::clamp(getInt(m, "VarCHRBanks", 4), 1, 256);
    std::vector<uint8_t> bytes;
    if (!getBytes(m, "CHRMain", bytes, (size_t)banks * 4096)) {
        error = "The session has no CHR data.";
        return false;
    }
    s.chr.decode(bytes.data(), bytes.size());
    std::string sum = std::to_string(banks) + " CHR bank" + (banks == 1 ? "" : "s");

    if (getBytes(m, "8_TileCollisionProperties", bytes, (size_t)banks * 256)) {
        bytes.resize((size_t)s.chr.banks * 256, 0);
        s.chr.tileProps = bytes;
    }
    for (int i = 0; i < 8; ++i) {
        auto it = m.find("propertyCHRlabel" + std::to_string(i));
        if (it != m.end() && !it->second.empty()) s.tilePropNames[i] = it->second;
    }

    std::vector<uint8_t> pal;
    if (!getBytes(m, "Palette", pal, 64)) pal.assign(64, 0);
    const int bgSet = std::clamp(getInt(m, "VarPalBank", 0), 0, 3);
    const int sprSet = has(m, "PixarooSpritePalSet") ? std::clamp(getInt(m, "PixarooSpritePalSet", bgSet), 0, 3) : bgSet;
    uint8_t colours[32];
    for (int i = 0; i < 16; ++i) {
        colours[i] = pal[(size_t)(bgSet * 16 + i)] & 0x3F;
        colours[16 + i] = pal[(size_t)(sprSet * 16 + i)] & 0x3F;
    }
    s.palettes.decode(colours, 32);
    // Every bank a palette set of its own, with the same sprite colours, so none is lost on the way
    // back out; a session this program wrote says how many banks are sets. Older ones of ours held
    // the live colours alone.
    int sets = has(m, "PixarooPaletteSets") ? std::clamp(getInt(m, "PixarooPaletteSets", 1), 1, 4)
                                            : has(m, "PixarooSpritePalSet") ? 1 : 4;
    sets = std::max(sets, bgSet + 1);
    if (sets > 1) {
        for (int k = 0; k < sets; ++k) {
            for (int i = 0; i < 16; ++i) colours[i] = pal[(size_t)(k * 16 + i)] & 0x3F;
            PaletteSet set;
            set.name = std::string("Palette ") + char('A' + k);
            set.palettes.decode(colours, 32);
            s.paletteSets.push_back(std::move(set));
        }
        s.curPaletteSet = bgSet;
    }

    s.bgBank = std::min(std::max(getInt(m, "VarBankActive", 0), 0) / 4096, banks - 1);
    s.ppuMask = (uint8_t)(getInt(m, "VarPPUMask", 0) & 0xE1);

    int u = getInt(m, "VarNameW", 32), t = getInt(m, "VarNameH", 30);
    if (u < 1 || u > 4096 || t < 1 || t > 4096) u = 32, t = 30;
    std::vector<uint8_t> names;
    if (getBytes(m, "NameTable", names, (size_t)t * (size_t)u)) {
        const size_t aw = ((size_t)u + 3) / 4;
        std::vector<uint8_t> attr;
        if (!getBytes(m, "AttrTable", attr, ((size_t)t + 3) / 4 * aw)) attr.assign(((size_t)t + 3) / 4 * aw, 0);
        const int across = std::min((u + 31) / 32, 16), down = std::min((t + 29) / 30, 16);
        std::vector<Nametable> screens((size_t)across * down);
        for (int sy = 0; sy < down; ++sy) {
            for (int sx = 0; sx < across; ++sx) {
                Nametable& nt = screens[(size_t)sy * across + sx];
                for (int y = 0; y < 30; ++y) {
                    for (int x = 0; x < 32; ++x) {
                        const int row = sy * 30 + y, col = sx * 32 + x;
                        nt.tiles[y * 32 + x] = row < t && col < u ? names[(size_t)row * u + col] : 0;
                    }
                }
                for (int ay = 0; ay < 15; ++ay) {
                    for (int ax = 0; ax < 16; ++ax) {
                        const int row = sy * 30 + 2 * ay, col = sx * 32 + 2 * ax;
                        uint8_t v = 0;
                        if (row < t && col < u) {
                            const uint8_t b = attr[aw * (size_t)(row / 4) + (size_t)(col / 4)];
                            v = (uint8_t)((b >> ((row % 4 >= 2 ? 4 : 0) + (col % 4 >= 2 ? 2 : 0))) & 3);
                        }
                        nt.attributes[ay * 16 + ax] = v;
                    }
                }
            }
        }
        if (screens.size() == 1) {
            s.nametable = screens[0];
        } else {
            s.mapWidth = across;
            s.mapHeight = down;
            s.curScreen = 0;
            s.nametable = screens[0];
            s.screens = std::move(screens);
        }
        s.nssWidth = u;
        s.nssHeight = t;
        sum += ", nametable " + std::to_string(u) + "x" + std::to_string(t) + " tiles";
        if (across * down > 1) sum += " (" + std::to_string(across) + "x" + std::to_string(down) + " screens)";
    }

    std::vector<uint8_t> meta;
    if (getBytes(m, "MetaSprites", meta, kMetaspriteBytes)) {
        const bool tall = getInt(m, "BtnSprite8x16", 0) != 0;
        const bool named = has(m, "PixarooSpriteBank");
        int bank = named ? getInt(m, "PixarooSpriteBank", 1) : (s.chr.banks > 1 ? 1 : 0);
        bank = std::clamp(bank, 0, banks - 1);
        const bool guessedFirst = !named && !tall && bank == 1 && metaspriteTilesOnlyInBank0(meta.data(), s.chr);
        if (guessedFirst) bank = 0;
        std::vector<std::string> spriteNames(256);
        for (int i = 0; i < 256; ++i) {
            auto it = m.find("MetaSprite" + std::to_string(i));
            if (it != m.end()) spriteNames[(size_t)i] = it->second;
        }
        s.sprites = metaspritesToSprites(meta.data(), getInt(m, "VarSpriteGridX", 64), getInt(m, "VarSpriteGridY", 64),
                                         s.chr, bank, tall, spriteNames);
        s.spriteHw.tall = tall;
        s.spriteHw.bank = tall ? 0 : bank;
        if (!s.sprites.empty())
            sum += ", " + std::to_string(s.sprites.size()) + " metasprite" + (s.sprites.size() == 1 ? "" : "s") +
                   " (tiles from bank " + std::to_string(bank) + (guessedFirst ? ", as bank 1 is blank where they point" : "") +
                   ")";
    }
    if (summary) *summary = sum;
    out = std::move(s);
    return true;
}

void adoptImportedState(Document& doc, DocState&& state) {
    doc.beginEdit(EditTiles);
    doc.state = std::move(state);
    doc.chrDirty = doc.palDirty = doc.namDirty = doc.projectDirty = 1;
    doc.chrPath.clear();
    doc.palPath.clear();
    doc.namPath.clear();
    doc.projectPath.clear();
    doc.sideFiles = SideFileLayout();
    ++doc.revision;
}

bool loadNss(Document& doc, const std::string& path, std::string& error) {
    std::vector<unsigned char> bytes;
    if (!readFile(path, bytes, kNssMaxBytes)) {
        error = "Could not read " + path;
        return false;
    }
    DocState s;
    if (!importNss(std::string(bytes.begin(), bytes.end()), s, error, nullptr)) return false;
    adoptImportedState(doc, std::move(s));
    return true;
}

}  // namespace nes
