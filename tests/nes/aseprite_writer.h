// A small writer of Aseprite files for the tests: header, frames and the chunks the reader knows,
// laid out byte by byte as the format has them. Cel and tileset streams are packed by the system
// zlib. Fields can be given any value, so damaged and hostile files are built the same way.
#pragma once
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace asew {

struct Bytes {
    std::vector<unsigned char> b;
    Bytes& u8(uint32_t v) {
        b.push_back(uint8_t(v));
        return *this;
    }
    Bytes& u16(uint32_t v) { return u8(v).u8(v >> 8); }
    Bytes& u32(uint32_t v) { return u16(v).u16(v >> 16); }
    Bytes& zeros(size_t n) {
        b.insert(b.end(), n, 0);
        return *this;
    }
    Bytes& str(const std::string& s) {
        u16(uint32_t(s.size()));
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    Bytes& raw(const std::vector<unsigned char>& v) {
        b.insert(b.end(), v.begin(), v.end());
        return *this;
    }
};

inline std::vector<unsigned char> zip(const std::vector<unsigned char>& in, int level = 6) {
    uLongf n = compressBound(uLong(in.size()));
    std::vector<unsigned char> out(n);
    compress2(out.data(), &n, in.data(), uLong(in.size()), level);
    out.resize(n);
    return out;
}

// RGBA pixels as the file stores them at depth 32.
inline std::vector<unsigned char> rgbaBytes(const std::vector<uint32_t>& px) {
    Bytes b;
    for (uint32_t p : px) b.u32(p);
    return b.b;
}

struct Chunk {
    uint32_t type = 0;
    std::vector<unsigned char> data;
};

struct Frame {
    int duration = 100;
    std::vector<Chunk> chunks;
};

inline Chunk layer(const std::string& name, int flags = 1, int type = 0, int level = 0, int blend = 0,
                   int opacity = 255, uint32_t tileset = 0) {
    Bytes d;
    d.u16(flags).u16(type).u16(level).zeros(4).u16(blend).u8(opacity).zeros(3).str(name);
    if (type == 2) d.u32(tileset);
    return {0x2004, d.b};
}

inline Bytes celHead(int layer, int x, int y, int opacity, int type, int z) {
    Bytes d;
    d.u16(layer).u16(uint16_t(int16_t(x))).u16(uint16_t(int16_t(y))).u8(opacity).u16(type);
    d.u16(uint16_t(int16_t(z))).zeros(5);
    return d;
}

inline Chunk rawCel(int layer, int x, int y, int w, int h, const std::vector<unsigned char>& px,
                    int opacity = 255, int z = 0) {
    Bytes d = celHead(layer, x, y, opacity, 0, z);
    d.u16(w).u16(h).raw(px);
    return {0x2005, d.b};
}

inline Chunk zipCel(int layer, int x, int y, int w, int h, const std::vector<unsigned char>& stream,
                    int opacity = 255, int z = 0) {
    Bytes d = celHead(layer, x, y, opacity, 2, z);
    d.u16(w).u16(h).raw(stream);
    return {0x2005, d.b};
}

inline Chunk linkCel(int layer, int frame, int opacity = 255, int z = 0) {
    Bytes d = celHead(layer, 0, 0, opacity, 1, z);
    d.u16(frame);
    return {0x2005, d.b};
}

// Tile values are 32 bits each with the usual masks: id in bits 0-28, flips in 29, 30, 31.
inline Chunk tilemapCel(int layer, int x, int y, int wTiles, int hTiles, const std::vector<uint32_t>& values) {
    Bytes d = celHead(layer, x, y, 255, 3, 0);
    d.u16(wTiles).u16(hTiles).u16(32).u32(0x1FFFFFFF).u32(0x20000000).u32(0x40000000).u32(0x80000000).zeros(10);
    Bytes v;
    for (uint32_t t : values) v.u32(t);
    d.raw(zip(v.b));
    return {0x2005, d.b};
}

inline Chunk tileset(uint32_t id, uint32_t count, int tw, int th, const std::vector<unsigned char>& px,
                     bool inside = true) {
    Bytes d;
    d.u32(id).u32(inside ? 2 : 1).u32(count).u16(tw).u16(th).zeros(16).str("tiles");
    if (!inside) d.u32(0).u32(0);  // the other file's id and first tile
    if (inside) {
        std::vector<unsigned char> z = zip(px);
        d.u32(uint32_t(z.size())).raw(z);
    }
    return {0x2023, d.b};
}

struct Tag {
    int from, to, direction;
    std::string name;
};

inline Chunk tags(const std::vector<Tag>& list) {
    Bytes d;
    d.u16(uint32_t(list.size())).zeros(8);
    for (const Tag& t : list) d.u16(t.from).u16(t.to).u8(t.direction).u16(0).zeros(10).str(t.name);
    return {0x2018, d.b};
}

// New palette: entries first.. with their RGBA.
inline Chunk palette(uint32_t size, uint32_t first, const std::vector<uint32_t>& rgba) {
    Bytes d;
    d.u32(size).u32(first).u32(first + uint32_t(rgba.size()) - 1).zeros(8);
    for (uint32_t c : rgba) d.u16(0).u32(c);
    return {0x2019, d.b};
}

// Old palette (0x0004 8-bit or 0x0011 6-bit channels): one packet at skip with RGB triples.
inline Chunk oldPalette(uint32_t type, int skip, const std::vector<uint32_t>& rgb) {
    Bytes d;
    d.u16(1).u8(skip).u8(rgb.size() == 256 ? 0 : uint32_t(rgb.size()));
    for (uint32_t c : rgb) d.u8(c).u8(c >> 8).u8(c >> 16);
    return {type, d.b};
}

inline std::vector<unsigned char> frameBytes(const Frame& f) {
    Bytes body;
    for (const Chunk& c : f.chunks) body.u32(uint32_t(c.data.size() + 6)).u16(c.type).raw(c.data);
    Bytes out;
    uint32_t n = uint32_t(f.chunks.size());
    out.u32(uint32_t(body.b.size() + 16)).u16(0xF1FA).u16(n > 0xFFFF ? 0xFFFF : n).u16(f.duration).zeros(2).u32(n);
    out.raw(body.b);
    return out.b;
}

struct Header {
    int width = 16, height = 16, depth = 32;
    int frames = -1;  // -1: as many as given
    int transparent = 0;
    int colours = 0;
    uint32_t flags = 1;  // layer opacity is valid
    uint32_t magic = 0xA5E0;
};

inline std::vector<unsigned char> file(const Header& h, const std::vector<Frame>& frames) {
    Bytes body;
    for (const Frame& f : frames) body.raw(frameBytes(f));
    Bytes out;
    out.u32(uint32_t(body.b.size() + 128)).u16(h.magic).u16(h.frames < 0 ? uint32_t(frames.size()) : h.frames);
    out.u16(h.width).u16(h.height).u16(h.depth).u32(h.flags).u16(100).zeros(8).u8(h.transparent).zeros(3);
    out.u16(h.colours).zeros(94);
    out.raw(body.b);
    return out.b;
}

}  // namespace asew
