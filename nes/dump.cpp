/*
 * Collects emulator memory dumps into one record and turns that record into editor data. Each file
 * offered is matched by size, and for two sizes also by name, and fills its own parts of the
 * record, so several files can complete each other. Later steps read the record without changing
 * it: nametable and palette decoding, and a filtered list of the on-screen sprite entries. That
 * list feeds both the grouping into layered sprites and the painting over a picture, and both
 * paint from the highest entry index down so that lower ones end in front.
 */
#include "nes/dump.h"

#include <algorithm>
#include <cstdio>
#include <numeric>

namespace nes {

// The report and oamPage do not count, so a record that was only offered skipped files is still
// empty.
bool EmuDump::empty() const { return chr.empty() && palette.empty() && oam.empty() && ntCount() == 0; }

int EmuDump::ntCount() const {
    int n = 0;
    for (const auto& nt : nametables) n += nt.empty() ? 0 : 1;
    return n;
}

namespace {

// Does no bounds check: callers must have tested the size, so that from + count never passes the
// end.
std::vector<uint8_t> slice(const std::vector<uint8_t>& b, size_t from, size_t count) {
    return std::vector<uint8_t>(b.begin() + (std::ptrdiff_t)from, b.begin() + (std::ptrdiff_t)(from + count));
}

int firstEmptySlot(const EmuDump& d) {
    for (int i = 0; i < 4; ++i)
        if (d.nametables[i].empty()) return i;
    return -1;
}

// What a file of n bytes that is not a whole-memory dump holds; sets ok to the row's result.
std::string storeBySize(EmuDump& d, const std::vector<uint8_t>& b, bool& ok) {
    const size_t n = b.size();
    ok = true;
    if (n == 4096) {
        for (int i = 0; i < 4; ++i) d.nametables[i] = slice(b, (size_t)i * 1024, 1024);
        return "4 nametables";
    }
    // Slots 2 and 3 are emptied so that nametables from an earlier file do not mix with this pair.
    if (n == 2048) {
        d.nametables[0] = slice(b, 0, 1024);
        d.nametables[1] = slice(b, 1024, 1024);
        d.nametables[2].clear();
        d.nametables[3].clear();
        return "nametable RAM (2 nametables)";
    }
    if (n == 1024 || n == 960) {
        // Single nametables fill the slots in the order the files are offered; a fifth is refused
        // instead of replacing one.
        const int slot = firstEmptySlot(d);
        if (slot < 0) {
            ok = false;
            return "skipped: already 4 nametables";
        }
        d.nametables[slot] = b;
        return n == 1024 ? "one nametable" : "one nametable (no attributes)";
    }
    if (n == 256) {
        d.oam = b;
        return "OAM (sprites)";
    }
    if (n == 32) {
        d.palette = b;
        return "palette";
    }
    if (n == 8192) {
        d.chr = b;
        return "pattern tables (8 KB CHR)";
    }
    // Sizes of 16 and 64 KB get here only when the name marks them as tiles; without such a name
    // the caller takes them as memory dumps.
    if (n > 8192 && n % 8192 == 0) {
        d.chr = b;
        return std::to_string(n / 1024) + " KB of CHR";
    }
    ok = false;
    return "skipped: " + std::to_string(n) +
           " bytes is not a size Pixaroon knows (16 KB PPU, 8 KB CHR, 4 / 2 / 1 KB nametables, 256 OAM, 32 palette)";
}

}  // namespace

bool addDumpFile(EmuDump& d, const std::vector<uint8_t>& b, const std::string& name, std::string& description) {
    std::string lower = name;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    // 16 KB and 64 KB could be either tile data or a whole memory dump, so the name decides. A
    // 16384-byte "game_chr.bin" is stored as 16 KB of CHR, while "ppu.bin" of the same size is
    // split into its regions.
    const bool chrName = lower.find("chr") != std::string::npos || lower.find("pattern") != std::string::npos;
    bool ok = true;
    if (!chrName && b.size() == 16384) {
        d.chr = slice(b, 0, 0x2000);
        for (int i = 0; i < 4; ++i) d.nametables[i] = slice(b, 0x2000 + (size_t)i * 1024, 1024);
        d.palette = slice(b, 0x3F00, 32);
        description = "PPU memory: pattern tables, 4 nametables, palette";
    } else if (!chrName && b.size() == 65536) {
        const int p = findOamPage(b);
        d.oam = slice(b, (size_t)p * 256, 256);
        d.oamPage = p;
        char buf[160];
        std::snprintf(buf, sizeof buf,
                      "CPU memory: sprites from page $%02X00 (a CPU dump holds no tiles, nametables or palette)", p);
        description = buf;
    } else {
        description = storeBySize(d, b, ok);
    }
    d.report.push_back(name + ": " + description);
    return ok;
}

// Scores pages 1 to 7 as sprite tables. The size test in the loop keeps short input in bounds;
// with no qualifying page the result stays 2.
int findOamPage(const std::vector<uint8_t>& cpu) {
    int best = -1, page = 2;
    for (int p = 1; p <= 7 && (size_t)(p + 1) * 256 <= cpu.size(); ++p) {
        int clean = 0, hidden = 0;
        for (int e = 0; e < 64; ++e) {
            const uint8_t* entry = &cpu[(size_t)p * 256 + (size_t)e * 4];
            // Attribute bits 2-4 have no function in sprite memory, so a real table normally holds
            // zeros there; one entry with any of them set rules out the page.
            clean += (entry[2] & 0x1C) == 0;
            hidden += entry[0] > 238;
        }
        if (clean != 64) continue;
        // Every page that gets here has clean at 64, so hidden entries and the bonus for page 2
        // decide. Page 2 with 32 hidden scores 256 + 32 + 8 = 296; page 3 needs 41 hidden to beat
        // it, since a tie keeps the earlier page.
        const int score = 4 * clean + hidden + (p == 2 ? 8 : 0);
        if (score > best) best = score, page = p;
    }
    return page;
}

bool dumpNametable(const EmuDump& d, int slot, Nametable& nt) {
    // Tested before nt is cleared, so a refused slot leaves the caller's nametable as it was.
    if (slot < 0 || slot > 3 || d.nametables[slot].empty()) return false;
    nt.clear();
    return nt.decode(d.nametables[slot].data(), d.nametables[slot].size());
}

bool dumpPalette(const EmuDump& d, Palettes& pal) {
    if (d.palette.size() < 32) return false;
    uint8_t b[32];
    // Colours are six bits wide; the upper two bits of each byte are dropped.
    for (int i = 0; i < 32; ++i) b[i] = d.palette[(size_t)i] & 0x3F;
    // Entry 0 of the four sprite sub-palettes is replaced by the shared background colour.
    for (int i : {16, 20, 24, 28}) b[i] = b[0];
    return pal.decode(b, 32);
}

std::vector<OamSprite> visibleOam(const EmuDump& d) {
    std::vector<OamSprite> out;
    if (d.oam.size() < 256) return out;
    for (int i = 0; i < 64; ++i) {
        const uint8_t* e = &d.oam[(size_t)i * 4];
        if (e[0] > 238) continue;
        OamSprite s;
        s.x = e[3];
        s.y = e[0] + 1;
        s.tile = e[1];
        s.attr = e[2];
        s.index = i;
        out.push_back(s);
    }
    return out;
}

namespace {

// Finds the representative of k's group, shortening the path on the way so later lookups are
// quicker. A root is its own parent, which ends the loop.
int findRoot(std::vector<int>& parent, int k) {
    while (parent[(size_t)k] != k) {
        parent[(size_t)k] = parent[(size_t)parent[(size_t)k]];
        k = parent[(size_t)k];
    }
    return k;
}

}  // namespace

std::vector<Sprite> dumpSprites(const EmuDump& d, int table, bool tall, int joinGap) {
    std::vector<Sprite> result;
    const std::vector<OamSprite> v = visibleOam(d);
    if (v.empty() || d.chr.empty()) return result;
    const int n = (int)v.size(), h = tall ? 16 : 8;

    std::vector<int> parent((size_t)n);
    std::iota(parent.begin(), parent.end(), 0);
    for (int a = 0; a < n; ++a) {
        for (int b = a + 1; b < n; ++b) {
            const OamSprite &A = v[(size_t)a], &B = v[(size_t)b];
            // The larger of the horizontal and vertical distances between the boxes, 0 when they
            // touch or overlap. Two entries on one line at x 10 and 20 give 20 - 10 - 8 = 2, so
            // they join only when joinGap is 2 or more.
            const int gap = std::max({0, B.x - A.x - 8, A.x - B.x - 8, B.y - A.y - h, A.y - B.y - h});
            if (gap > joinGap) continue;
            const int ra = findRoot(parent, a), rb = findRoot(parent, b);
            if (ra != rb) parent[(size_t)ra] = rb;
        }
    }

    // Groups in increasing order of their root, positions in increasing order.
    std::vector<std::vector<int>> byRoot((size_t)n);
    for (int k = 0; k < n; ++k) byRoot[(size_t)findRoot(parent, k)].push_back(k);
    struct Group {
        std::vector<int> members;
        int top = 999, left = 999;
    };
    std::vector<Group> groups;
    for (auto& m : byRoot) {
        if (m.empty()) continue;
        Group g;
        g.members = std::move(m);
        for (int k : g.members) g.top = std::min(g.top, v[(size_t)k].y), g.left = std::min(g.left, v[(size_t)k].x);
        groups.push_back(std::move(g));
    }
    // Reading order in bands of 16 lines: groups with tops 17 and 30 share band 1 and go left to
    // right, while one with top 32 comes after both.
    std::sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) {
        const int ra = a.top / 16, rb = b.top / 16;
        return ra == rb ? a.left < b.left : a.top < b.top;
    });

    int number = 0;
    for (const Group& g : groups) {
        ++number;
        int minX = 1 << 30, minY = 1 << 30, maxX = -(1 << 30), maxY = -(1 << 30);
        // Per sub-palette: the lowest OAM index using it, with 99 for unused as indices end at 63,
        // and a vote on the behind-background bit.
        int first[4] = {99, 99, 99, 99}, vote[4] = {0, 0, 0, 0};
        for (int k : g.members) {
            const OamSprite& s = v[(size_t)k];
            minX = std::min(minX, s.x), minY = std::min(minY, s.y);
            maxX = std::max(maxX, s.x + 8), maxY = std::max(maxY, s.y + h);
            const int p = s.attr & 3;
            first[p] = std::min(first[p], s.index);
            vote[p] += (s.attr & 0x20) ? 1 : -1;
        }
        // A chain of joined entries can outgrow the largest sprite; the box is then cut at the
        // right and bottom, and the bounds test while painting drops what falls outside.
        const int width = std::min(maxX - minX, Sprite::kMaxSize), height = std::min(maxY - minY, Sprite::kMaxSize);
        std::vector<int> order;
        for (int p = 0; p < 4; ++p)
            if (first[p] != 99) order.push_back(p);
        // The sub-palette holding the lowest OAM index comes last. With first at 5 for palette 0
        // and 2 for palette 2, the order is 0, 2.
        std::sort(order.begin(), order.end(), [&](int a, int b) { return first[a] > first[b]; });

        Sprite sp = Sprite::make("Dump sprite " + std::to_string(number), width, height);
        // The layers and pixel buffers from make are dropped so that both lists are rebuilt in
        // step and one index from layerOf serves both.
        sp.layers.clear();
        sp.frames[0].pixels.clear();
        int layerOf[4] = {-1, -1, -1, -1};
        for (int p : order) {
            SpriteLayer layer;
            layer.name = "Palette " + std::to_string(p);
            layer.palette = (uint8_t)p;
            // The flag belongs to a whole layer here, so the majority of its entries decides; a
            // tie counts as in front.
            layer.behindBg = vote[p] > 0;
            layerOf[p] = (int)sp.layers.size();
            sp.layers.push_back(layer);
            sp.frames[0].pixels.emplace_back((size_t)width * height, 0);
        }
        // Decreasing index, so the lowest index is painted last and ends up in front.
        for (auto it = g.members.rbegin(); it != g.members.rend(); ++it) {
            const OamSprite& s = v[(size_t)*it];
            std::vector<uint8_t>& px = sp.frames[0].pixels[(size_t)layerOf[s.attr & 3]];
            for (int k = 0; k < h; ++k) {
                oamSpriteRow(d.chr, s, table, tall, k, [&](int c, int value) {
                    const int x = s.x + c - minX, y = s.y + k - minY;
                    if (x >= 0 && x < width && y >= 0 && y < height) px[(size_t)y * width + x] = (uint8_t)value;
                });
            }
        }
        // The origin is the middle of the bottom edge, one row below the last pixel row.
        sp.originX = width / 2;
        sp.originY = height;
        result.push_back(std::move(sp));
    }
    return result;
}

void paintOamSprites(const EmuDump& d, int table, bool tall, const Palettes& pal, std::vector<uint32_t>& picture) {
    if (picture.size() < 256u * 240u) return;
    const std::vector<OamSprite> v = visibleOam(d);
    const int h = tall ? 16 : 8;
    // Decreasing index: the console shows the lower index in front, as the imported sprites do.
    for (auto it = v.rbegin(); it != v.rend(); ++it) {
        const OamSprite& s = *it;
        for (int k = 0; k < h; ++k) {
            oamSpriteRow(d.chr, s, table, tall, k, [&](int c, int value) {
                const int x = s.x + c, y = s.y + k;
                // Entries near the right edge reach past column 255, and without the test those
                // pixels would wrap onto the next line. Sprite colours come from sub-palettes 4-7,
                // so attribute bits of 2 select 6.
                if (x <= 255 && y <= 239) picture[(size_t)y * 256 + x] = masterColorU32(pal.get(4 + (s.attr & 3), value));
            });
        }
    }
}

}  // namespace nes
