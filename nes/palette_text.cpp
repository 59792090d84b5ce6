/*
 * Turns palettes into hex text and reads such text back into them. The parser yields a flat list
 * of colour indices, and the paste step picks the entries to fill from the length of that list.
 * The text of all eight groups parses back to 32 values, so a full copy can be pasted whole.
 */
#include "nes/palette_text.h"

#include "nes/codegen.h"

#include <cstdio>
#include <cstring>

namespace nes {

std::vector<uint8_t> parseNesColors(const char* text) {
    std::vector<uint8_t> out;
    if (!text) return out;
    const char* p = text;
    while (*p) {
        // Tested before the digits: otherwise the 0 of "0x21" would be stored as a colour and the
        // x would reject the text.
        if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
            p += 2;
            continue;
        }
        const int d = hexDigit(*p);
        if (d >= 0) {
            int v = d;
            ++p;
            const int d2 = hexDigit(*p);
            if (d2 >= 0) {
                v = v * 16 + d2;
                ++p;
                // Three digits in a row is no colour index: "0F0" is a typo, not 0F then 0.
                if (hexDigit(*p) >= 0) return {};
            }
            if (v > 0x3F) return {};
            out.push_back((uint8_t)v);
            continue;
        }
        const char c = *p;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '$' || c == ',' || c == ';') {
            ++p;
            continue;
        }
        if (std::strncmp(p, ".byte", 5) == 0) {
            p += 5;
            continue;
        }
        if (std::strncmp(p, ".db", 3) == 0) {
            p += 3;
            continue;
        }
        return {};
    }
    return out;
}

std::string subPaletteText(const Palettes& p, int sub) {
    char buf[16];
    // Four two-digit values and three spaces take 11 characters plus the terminator, within the 16
    // bytes.
    std::snprintf(buf, sizeof buf, "%02X %02X %02X %02X", p.get(sub, 0), p.get(sub, 1), p.get(sub, 2), p.get(sub, 3));
    return buf;
}

std::string allPalettesText(const Palettes& p) {
    std::string s;
    for (int k = 0; k < 8; ++k) {
        s += subPaletteText(p, k);
        s += (k == 3 || k == 7) ? "\n" : "  ";
    }
    return s;
}

bool pastePaletteColors(Palettes& p, const std::vector<uint8_t>& v, int sub, bool includeShared) {
    const size_t n = v.size();
    // An empty list, which rejected text also parses to, stops here before any write.
    if (n != 3 && n != 4 && n != 32) return false;
    sub &= 7;
    if (n == 32) {
        p.set(0, 0, v[0]);
        for (int e = 1; e < 4; ++e) p.set(0, e, v[e]);
        for (int k = 1; k < 8; ++k)
            for (int e = 1; e < 4; ++e) p.set(k, e, v[4 * k + e]);
    } else if (n == 3) {
        for (int e = 1; e < 4; ++e) p.set(sub, e, v[e - 1]);
    } else {
        // Entry 0 is shared, so this write changes all eight sub-palettes, not just `sub`.
        if (includeShared) p.set(sub, 0, v[0]);
        for (int e = 1; e < 4; ++e) p.set(sub, e, v[e]);
    }
    return true;
}

}  // namespace nes
