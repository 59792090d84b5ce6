// NEXXT session text for the tests: a session as NEXXT writes one, made from plain bytes, and the
// bytes of a block the writer wrote.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "nes/chr.h"
#include "nes/nexxt.h"
#include "nes/sprite.h"

// A session as NEXXT writes one, without any key of ours: CHR, name table, attributes and
// metasprites as plain hex blocks, plus whatever lines a test adds.
struct NexxtSession {
    int banks = 2, width = 32, height = 30;
    std::vector<uint8_t> chr = std::vector<uint8_t>((size_t)banks * 4096, 0);
    std::vector<uint8_t> names = std::vector<uint8_t>((size_t)width * height, 0);
    std::vector<uint8_t> attr = std::vector<uint8_t>(64, 0);
    std::vector<uint8_t> meta = std::vector<uint8_t>(nes::kMetaspriteBytes, 0xFF);
    std::string lines;  // more "key=value\n" lines

    void resize(int w, int h) {
        width = w, height = h;
        names.assign((size_t)w * h, 0);
        attr.assign((size_t)(w + 3) / 4 * (size_t)((h + 3) / 4), 0);
    }
    // Tile t of bank b: n pixels of colour v from the top-left, the rest blank, and a mark of the
    // tile's own number in its last row so no two tiles with art are alike.
    void art(int bank, int t, int n, uint8_t v = 3) {
        nes::Tile tile;
        for (int i = 0; i < n && i < 56; ++i) tile.pixels[i] = v;
        for (int i = 0; i < 8; ++i) tile.pixels[56 + i] = n ? (uint8_t)(((t >> i) & 1) ? 1 : 2) : 0;
        nes::Chr::encodeTile(tile, &chr[(size_t)(bank * 256 + t) * 16]);
    }
    void entry(int slot, int j, int x, int y, int tile, int attrByte) {
        uint8_t* e = &meta[(size_t)slot * 256 + (size_t)j * 4];
        e[0] = (uint8_t)y, e[1] = (uint8_t)tile, e[2] = (uint8_t)attrByte, e[3] = (uint8_t)x;
    }
    static std::string hex(const std::vector<uint8_t>& b) {
        std::string out;
        char h[3];
        for (uint8_t v : b) std::snprintf(h, sizeof h, "%02x", v), out += h;
        return out;
    }
    std::string text() const {
        return "NSTssTXT\n\nVarCHRBanks=" + std::to_string(banks) + "\nVarNameW=" + std::to_string(width) +
               "\nVarNameH=" + std::to_string(height) + "\n" + lines + "\n\nCHRMain=" + hex(chr) + "\n\nNameTable=" + hex(names) +
               "\n\nAttrTable=" + hex(attr) + "\n\nMetaSprites=" + hex(meta) + "\n";
    }
};

// A large session as a real game keeps one: 143 metasprites of 785 entries drawn from 197 tiles of
// bank 1, named by NEXXT's own key, each entry at an offset no 8-pixel grid follows and over its
// neighbours, so the editor's own cut of the same pictures needs far more tiles than a bank holds.
// One palette per metasprite; every fifth entry mirrored.
inline NexxtSession largeSession() {
    NexxtSession n;
    uint32_t seed = 59;
    auto next = [&](int below) {
        seed = seed * 1103515245u + 12345u;
        return (int)((seed >> 16) % (uint32_t)below);
    };
    for (int t = 0; t < 197; ++t) {
        nes::Tile tile;
        for (uint8_t& p : tile.pixels) p = (uint8_t)next(4);
        tile.pixels[0] = 3;
        nes::Chr::encodeTile(tile, &n.chr[(size_t)(256 + t) * 16]);
    }
    int k = 0;
    for (int slot = 0; slot < 143; ++slot)
        for (int j = 0; j < (slot < 70 ? 6 : 5); ++j, ++k)
            n.entry(slot, j, 52 + next(24), 52 + next(24), k * 7 % 197, (slot & 3) | (k % 5 ? 0 : 0x40));
    n.lines = "VarBankActive_msprBuffer=4096\n";
    return n;
}

// The bytes of a block the writer wrote: hex pairs, "[n]" making n copies in all.
inline std::vector<uint8_t> block(const std::string& text, const std::string& key) {
    const size_t at = text.find("\n" + key + "=");
    EXPECT_NE(at, std::string::npos) << key;
    std::vector<uint8_t> out;
    for (size_t i = at + key.size() + 2; i < text.size() && text[i] != '\n';) {
        if (text[i] == '[') {
            const size_t close = text.find(']', i);
            out.insert(out.end(), std::stoul(text.substr(i + 1, close - i - 1), nullptr, 16) - 1, out.back());
            i = close + 1;
        } else {
            out.push_back((uint8_t)std::stoul(text.substr(i, 2), nullptr, 16));
            i += 2;
        }
    }
    return out;
}

// A sprite whose every pixel is opaque, in a pattern that changes from tile to tile.
inline nes::Sprite solidSprite(const std::string& name, int w, int h, int originX, int originY) {
    nes::Sprite sp = nes::Sprite::make(name, w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) sp.frames[0].pixels[0][(size_t)(y * w + x)] = (uint8_t)(1 + (x / 8 * 5 + y / 8 * 3 + (x + y) % 2) % 3);
    sp.originX = originX, sp.originY = originY;
    return sp;
}

// A sprite frame as the eye sees it: 16 when behind the background, palette * 4 + colour of the top
// visible layer at each opaque pixel, by its place relative to the origin.
inline std::map<std::pair<int, int>, int> framePicture(const nes::Sprite& sp, int frame) {
    std::map<std::pair<int, int>, int> out;
    for (int y = 0; y < sp.height; ++y)
        for (int x = 0; x < sp.width; ++x) {
            const int l = sp.topLayerAt(frame, x, y);
            if (l < 0) continue;
            const uint8_t v = sp.frames[(size_t)frame].pixels[(size_t)l][(size_t)(y * sp.width + x)];
            out[{x - sp.originX, y - sp.originY}] = (sp.layers[(size_t)l].behindBg ? 16 : 0) + sp.layers[(size_t)l].palette * 4 + v;
        }
    return out;
}
