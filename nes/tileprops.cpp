/*
 * Turns the CHR's stored flag bytes into three outputs: the property map of one screen, the maps
 * of all screens joined together, and ca65 source for one bank's table. Both kinds of map go
 * through the same lookup, which takes the tile number from the nametable and the bank from the
 * document's background bank. The source export reads the bank it is given and takes its constant
 * names from the document's flag names.
 */
#include "nes/tileprops.h"

#include <algorithm>
#include <cstdio>

#include "nes/codegen.h"
#include "nes/document.h"

namespace nes {

std::string propFlagId(const std::string& name, int bit) {
    if (name.empty()) return "BIT" + std::to_string(bit);
    std::string id;
    for (char ch : name) {
        // Plain range tests on an unsigned byte keep the result independent of the locale and safe
        // for bytes above 127: "Solid 2" becomes "SOLID_2".
        const unsigned char c = (unsigned char)ch;
        id += (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) ? ch : '_';
    }
    return id;
}

std::vector<uint8_t> screenProps(const DocState& s, const Nametable& nt, bool blocks) {
    // The inner max keeps clamp's upper bound at 0 when there are no banks, since clamp needs
    // bounds in order.
    const size_t base = (size_t)std::clamp(s.bgBank, 0, std::max(0, s.chr.banks - 1)) * 256;
    auto prop = [&](int cell) {
        const size_t t = base + nt.tiles[cell];
        // A tile beyond the stored flag bytes reads as having no flags.
        return t < s.chr.tileProps.size() ? s.chr.tileProps[t] : (uint8_t)0;
    };
    std::vector<uint8_t> out;
    if (!blocks) {
        out.resize(Nametable::kTiles);
        for (int i = 0; i < Nametable::kTiles; ++i) out[(size_t)i] = prop(i);
        return out;
    }
    out.resize(Nametable::kAreas);
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 16; ++x) {
            // Top-left cell of the block: block x 3, y 2 gives 134, so its cells are 134, 135, 166
            // and 167.
            const int c = 2 * y * 32 + 2 * x;
            out[(size_t)y * 16 + x] = prop(c) | prop(c + 1) | prop(c + 32) | prop(c + 33);
        }
    return out;
}

std::vector<uint8_t> mapProps(const DocState& s, bool blocks) {
    std::vector<uint8_t> out;
    for (int i = 0; i < screenCount(s); ++i) {
        const std::vector<uint8_t> one = screenProps(s, screenAt(s, i), blocks);
        out.insert(out.end(), one.begin(), one.end());
    }
    return out;
}

std::string tilePropsAsm(const DocState& s, int bank, const std::string& name) {
    std::string t = "; " + commentText(name) + " - tile properties exported by Pixaroon (bank " + std::to_string(bank) + ")\n";
    std::vector<std::string> constants;
    for (int i = 0; i < 8; ++i) constants.push_back(name + "_" + propFlagId(s.tilePropNames[i], i));
    // Different names can end up alike, as "a b" and "a-b" both give "A_B", and ca65 rejects a
    // constant defined twice with different values.
    constants = uniqueLabels(constants);
    for (int i = 0; i < 8; ++i) {
        char value[8];
        std::snprintf(value, sizeof value, "$%02X", 1 << i);
        t += constants[(size_t)i] + " = " + value + "\n";
    }
    t += "\n.export _" + name + "\n.segment \"RODATA\"\n\n_" + name + ":\n";
    if (bank >= 0 && bank < s.chr.banks && s.chr.tileProps.size() >= (size_t)(bank + 1) * 256)
        byteLines(t, s.chr.tileProps.data() + (size_t)bank * 256, 256);
    return t;
}

}  // namespace nes
