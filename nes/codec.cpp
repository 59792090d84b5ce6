// neslib RLE and raw LZ4 blocks.
#include "nes/codec.h"

#include <cstdint>
#include <cstring>

namespace nes {

// ---------------------------------------------------------------------------------------------
// neslib RLE
// ---------------------------------------------------------------------------------------------

std::vector<unsigned char> rleEncode(const std::vector<unsigned char>& in, std::string* message) {
    // The tag must be a value that never occurs as data, because vram_unrle treats every
    // occurrence of it as the start of a run.
    bool used[256] = {};
    for (unsigned char b : in) used[b] = true;
    int tag = -1;
    for (int v = 255; v >= 0; --v) {
        if (!used[v]) {
            tag = v;
            break;
        }
    }
    if (tag < 0) {
        if (message) *message = "Every byte value 0-255 is used, so RLE has no free tag byte. Save it uncompressed.";
        return {};
    }
    const unsigned char t = static_cast<unsigned char>(tag);
    std::vector<unsigned char> out;
    out.reserve(in.size() + 3);
    out.push_back(t);
    const size_t n = in.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char b = in[i];
        size_t run = 1;
        while (i + run < n && in[i + run] == b) ++run;
        out.push_back(b);
        size_t left = run - 1;
        while (left > 0) {
            // A repeat of one costs a literal; a tag and count would cost two bytes.
            if (left == 1) {
                out.push_back(b);
                break;
            }
            const size_t count = left < 255 ? left : 255;
            out.push_back(t);
            out.push_back(static_cast<unsigned char>(count));
            left -= count;
        }
        i += run;
    }
    out.push_back(t);
    out.push_back(0);
    return out;
}

bool rleDecode(const unsigned char* data, unsigned long long size, std::vector<unsigned char>& out) {
    out.clear();
    if (!data || size <= 2) return false;
    const unsigned char tag = data[0];
    bool haveLast = false;
    unsigned char last = 0;
    unsigned long long pos = 1;
    while (pos < size) {
        const unsigned char b = data[pos++];
        if (b != tag) {
            out.push_back(b);
            last = b;
            haveLast = true;
            continue;
        }
        if (pos >= size) return false;  // a tag needs its count
        const unsigned char count = data[pos++];
        if (count == 0) return true;  // end marker; anything after it is not ours
        if (!haveLast) return false;  // nothing to repeat yet
        out.insert(out.end(), count, last);
        if (out.size() > kRleOutputLimit) return false;
    }
    return false;  // ran out before the end marker
}

// ---------------------------------------------------------------------------------------------
// LZ4 block
// ---------------------------------------------------------------------------------------------

namespace {

constexpr size_t kHashSlots = 4096;
constexpr size_t kEmpty = SIZE_MAX;
constexpr size_t kMaxOffset = 65535;

uint32_t readWord(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

size_t hashWord(uint32_t w) { return static_cast<uint32_t>(w * 2654435761u) >> 20; }

// Lengths of 15 and more continue in bytes of 255 until one below 255.
void putLength(std::vector<unsigned char>& out, size_t rest) {
    while (rest > 254) {
        out.push_back(255);
        rest -= 255;
    }
    out.push_back(static_cast<unsigned char>(rest));
}

void putLiterals(std::vector<unsigned char>& out, const unsigned char* from, size_t count) {
    out.insert(out.end(), from, from + count);
}

// Reads the continuation bytes of a length nibble of 15. Stops early once the length
// passes cap, so a stream of 255s cannot overflow the counter before the limit check.
bool readLength(const unsigned char* data, unsigned long long size, unsigned long long& pos,
                unsigned long long& length, unsigned long long cap) {
    for (;;) {
        if (pos >= size) return false;
        const unsigned char b = data[pos++];
        length += b;
        if (length > cap) return false;
        if (b != 255) return true;
    }
}

}  // namespace

std::vector<unsigned char> lz4Compress(const std::vector<unsigned char>& in) {
    const size_t n = in.size();
    std::vector<unsigned char> out;
    out.reserve(n + n / 255 + 16);
    const unsigned char* src = in.data();
    if (n <= 12) {
        // Too short for any match the format allows: one literal-only sequence.
        out.push_back(static_cast<unsigned char>(n << 4));
        putLiterals(out, src, n);
        return out;
    }
    std::vector<size_t> table(kHashSlots, kEmpty);
    // No match may start in the last 12 bytes nor reach into the last 5: other decoders
    // rely on that to copy in wide steps without reading past the block.
    const size_t searchEnd = n - 12;
    const size_t matchLimit = n - 5;
    size_t anchor = 0;
    size_t i = 0;
    while (i < searchEnd) {
        const uint32_t word = readWord(src + i);
        size_t& slot = table[hashWord(word)];
        const size_t ref = slot;
        slot = i;
        if (ref == kEmpty || i - ref > kMaxOffset || readWord(src + ref) != word) {
            ++i;
            continue;
        }
        size_t len = 4;
        while (i + len < matchLimit && src[i + len] == src[ref + len]) ++len;
        const size_t lit = i - anchor;
        const size_t ml = len - 4;
        out.push_back(static_cast<unsigned char>((lit < 15 ? lit : 15) << 4 | (ml < 15 ? ml : 15)));
        if (lit >= 15) putLength(out, lit - 15);
        putLiterals(out, src + anchor, lit);
        const size_t offset = i - ref;
        out.push_back(static_cast<unsigned char>(offset & 0xFF));
        out.push_back(static_cast<unsigned char>(offset >> 8));
        if (ml >= 15) putLength(out, ml - 15);
        const size_t end = i + len;
        const size_t fillEnd = end < searchEnd ? end : searchEnd;
        for (size_t p = i + 1; p < fillEnd; ++p) table[hashWord(readWord(src + p))] = p;
        anchor = end;
        i = end;
    }
    const size_t lit = n - anchor;
    out.push_back(static_cast<unsigned char>((lit < 15 ? lit : 15) << 4));
    if (lit >= 15) putLength(out, lit - 15);
    putLiterals(out, src + anchor, lit);
    return out;
}

bool lz4Decompress(const unsigned char* data, unsigned long long size, std::vector<unsigned char>& out,
                   unsigned long long limit) {
    out.clear();
    if (size > 0 && !data) return false;
    unsigned long long pos = 0;
    while (pos < size) {
        const unsigned char token = data[pos++];
        unsigned long long lit = token >> 4;
        if (lit == 15 && !readLength(data, size, pos, lit, limit)) return false;
        if (lit > size - pos || lit > limit - out.size()) return false;
        out.insert(out.end(), data + pos, data + pos + lit);
        pos += lit;
        if (pos == size) return true;  // the final, literal-only sequence
        if (size - pos < 2) return false;
        const size_t offset = static_cast<size_t>(data[pos]) | static_cast<size_t>(data[pos + 1]) << 8;
        pos += 2;
        if (offset == 0 || offset > out.size()) return false;
        unsigned long long len = token & 15;
        if (len == 15 && !readLength(data, size, pos, len, limit)) return false;
        len += 4;
        if (len > limit - out.size()) return false;
        size_t from = out.size() - offset;
        const size_t to = out.size();
        const size_t n = static_cast<size_t>(len);
        out.resize(to + n);
        unsigned char* o = out.data();
        if (offset >= n) {
            std::memcpy(o + to, o + from, n);
        } else {
            // An overlapping copy must go byte by byte so that it repeats the pattern.
            for (size_t k = to; k < to + n; ++k) o[k] = o[from++];
        }
    }
    return true;  // empty input, or the input ended right after a match
}

}  // namespace nes
