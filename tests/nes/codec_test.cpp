// neslib RLE and raw LZ4 blocks: the published vectors, hand-built blocks, a strict reader of the
// LZ4 block rules that other decoders rely on, and hostile streams.
#include <gtest/gtest.h>

#include <random>

#include "nes/codec.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The parentheses matter: braces would make a list of the two values n and b.
Bytes repeat(unsigned char b, size_t n) { return Bytes(n, b); }

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

bool rleDec(const Bytes& in, Bytes& out) { return nes::rleDecode(in.data(), in.size(), out); }
// The limit is the largest output size allowed, inclusive; the default is 1 MiB.
bool lz4Dec(const Bytes& in, Bytes& out, unsigned long long limit = 1048576) {
    return nes::lz4Decompress(in.data(), in.size(), out, limit);
}

// Tiles that look like game art: outlines, flat fills, dithering, some noise, many repeats.
Bytes chrLike(size_t tiles, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes out;
    out.reserve(tiles * 16);
    for (size_t t = 0; t < tiles; ++t) {
        // The kind is drawn once per tile. Every kind but 4 gives the same 16 bytes each time,
        // which supplies the repeats a compressor can find.
        const unsigned kind = rng() % 6;
        unsigned char tile[16];
        for (int r = 0; r < 8; ++r) {
            unsigned char p0 = 0, p1 = 0;
            switch (kind) {
                case 0: break;  // blank
                case 1: p0 = 0xFF; p1 = (r == 0 || r == 7) ? 0xFF : 0x81; break;  // box
                case 2: p0 = (r & 1) ? 0xAA : 0x55; break;  // dither
                case 3: p0 = 0xFF; p1 = 0x00; break;  // flat colour 1
                // Combining two random values with & leaves about a quarter of the bits set, so
                // the second plane is sparser than the first.
                case 4: p0 = static_cast<unsigned char>(rng()); p1 = static_cast<unsigned char>(rng() & rng()); break;
                default: p0 = static_cast<unsigned char>(0x3C << (r % 3)); p1 = static_cast<unsigned char>(0x18 >> (r % 2)); break;
            }
            tile[r] = p0;
            tile[r + 8] = p1;
        }
        out.insert(out.end(), tile, tile + 16);
    }
    return out;
}

// Reads an LZ4 block the way the reference decoder's format description requires, and fails on
// anything it forbids: the last sequence is literals only, the last 5 bytes are literals, the
// last match starts at least 12 bytes before the end, offsets are 1-65535 within the output.
bool strictLz4(const Bytes& in, Bytes& out, std::string& why) {
    out.clear();
    size_t pos = 0;
    // The rules about the end of the block depend on the final output size, so the last match is
    // remembered and judged after the loop.
    size_t lastMatchStart = 0, lastMatchEnd = 0;
    bool anyMatch = false;
    // Adds length bytes to v, which already holds the nibble's 15, until one is below 255. For
    // example FF 00 gives 15 + 255 + 0 = 270. A count that ends on 255 thus needs a closing 0, and
    // running out of input is a failure.
    auto length = [&](size_t& v) {
        for (;;) {
            if (pos >= in.size()) return false;
            const unsigned char b = in[pos++];
            v += b;
            if (b != 255) return true;
        }
    };
    for (;;) {
        if (pos >= in.size()) { why = "missing final sequence"; return false; }
        const unsigned char token = in[pos++];
        size_t lit = token >> 4;
        if (lit == 15 && !length(lit)) { why = "literal length runs out"; return false; }
        // Compared with what is left, which cannot wrap because pos never passes in.size().
        if (lit > in.size() - pos) { why = "literals run out"; return false; }
        out.insert(out.end(), in.begin() + pos, in.begin() + pos + lit);
        pos += lit;
        // The only successful end is here, right after literals. A block that stops after a match
        // goes round again and fails at the top of the loop.
        if (pos == in.size()) {
            if ((token & 15) != 0) { why = "final sequence has a match nibble"; return false; }
            break;
        }
        if (in.size() - pos < 2) { why = "offset runs out"; return false; }
        // The offset is stored low byte first. Two bytes cannot exceed 65535, so only zero and a
        // reach before the start of the output need a check.
        const size_t off = in[pos] | in[pos + 1] << 8;
        pos += 2;
        if (off == 0 || off > out.size()) { why = "bad offset"; return false; }
        size_t ml = token & 15;
        if (ml == 15 && !length(ml)) { why = "match length runs out"; return false; }
        // The shortest match is 4 bytes and the stored length leaves those out: nibble 15, extra
        // byte 1 and this 4 make 20.
        ml += 4;
        anyMatch = true;
        lastMatchStart = out.size();
        // One byte at a time, because the source may overlap the bytes being written. With offset
        // 1 each step reads the byte just added, so a single byte grows into a run.
        for (size_t k = 0; k < ml; ++k) out.push_back(out[out.size() - off]);
        lastMatchEnd = out.size();
    }
    // The size test keeps the unsigned subtraction from wrapping. Twenty equal bytes packed as 1
    // literal, a match of 14 and 5 literals just pass: the match ends at 15, which is 20 - 5.
    if (anyMatch && out.size() >= 5 && lastMatchEnd > out.size() - 5) { why = "match reaches the last 5 bytes"; return false; }
    if (anyMatch && lastMatchStart + 12 > out.size()) { why = "match starts within the last 12 bytes"; return false; }
    return true;
}

// --- RLE ---------------------------------------------------------------------------------------

TEST(Rle, EncodeVectors) {
    struct Case {
        const char* name;
        Bytes in;
        Bytes want;
    };
    // A stream starts with its tag byte. Other bytes are literals, tag and n repeat the previous
    // byte n more times, and tag and 0 end the stream. A count reaches 255 at most, so 256 equal
    // bytes are one literal and one run. Of 257 the last is a literal again, while 258 leaves 2,
    // which are written as a second run.
    const std::vector<Case> cases = {
        {"four 0A then 00", {0x0A, 0x0A, 0x0A, 0x0A, 0x00}, {0xFF, 0x0A, 0xFF, 0x03, 0x00, 0xFF, 0x00}},
        {"empty", {}, {0xFF, 0xFF, 0x00}},
        {"run of 2 is two literals", {7, 7}, {0xFF, 7, 7, 0xFF, 0}},
        {"run of 3", {7, 7, 7}, {0xFF, 7, 0xFF, 2, 0xFF, 0}},
        {"run of 256", repeat(7, 256), {0xFF, 7, 0xFF, 255, 0xFF, 0}},
        {"run of 257", repeat(7, 257), {0xFF, 7, 0xFF, 255, 7, 0xFF, 0}},
        {"run of 258", repeat(7, 258), {0xFF, 7, 0xFF, 255, 0xFF, 2, 0xFF, 0}},
        {"run of 300", repeat(7, 300), {0xFF, 7, 0xFF, 255, 0xFF, 44, 0xFF, 0}},
        {"FF in use: the highest free value is the tag", {0xFF, 0xFE, 0xFE, 0xFE}, {0xFD, 0xFF, 0xFE, 0xFD, 2, 0xFD, 0}},
    };
    for (const Case& c : cases) {
        std::string msg;
        EXPECT_EQ(nes::rleEncode(c.in, &msg), c.want) << c.name;
        EXPECT_TRUE(msg.empty()) << c.name;
        Bytes back;
        // Decodes the expected bytes rather than the encoder's output, so the decoder is tested
        // even when the encoder is wrong.
        ASSERT_TRUE(rleDec(c.want, back)) << c.name;
        EXPECT_EQ(back, c.in) << c.name;
    }
}

TEST(Rle, TagChoiceAndNoFreeTag) {
    Bytes all255;
    // Values 0 to 254 leave 255 as the one free tag.
    for (int v = 0; v < 255; ++v) all255.push_back(static_cast<unsigned char>(v));
    std::string msg;
    Bytes enc = nes::rleEncode(all255, &msg);
    ASSERT_FALSE(enc.empty());
    EXPECT_EQ(enc[0], 255);

    Bytes all256 = all255;
    all256.push_back(255);
    msg.clear();
    // An empty result can only mean failure, since even empty input encodes to three bytes.
    EXPECT_TRUE(nes::rleEncode(all256, &msg).empty());
    EXPECT_EQ(msg, "Every byte value 0-255 is used, so RLE has no free tag byte. Save it uncompressed.");
    EXPECT_TRUE(nes::rleEncode(all256, nullptr).empty());  // a null message pointer is allowed

    // Runs of exactly 256 of values without 255: each becomes the byte, FF, FF.
    Bytes runs = concat({repeat(1, 256), repeat(2, 256), repeat(3, 256)});
    // Here a count equals the tag value, so the byte after a tag has to be read as a count even
    // when it looks like another tag.
    EXPECT_EQ(nes::rleEncode(runs, nullptr), Bytes({0xFF, 1, 0xFF, 0xFF, 2, 0xFF, 0xFF, 3, 0xFF, 0xFF, 0xFF, 0}));
}

TEST(Rle, DecodeEdgeCases) {
    // A value other than FF shows that the decoder takes the tag from the stream's first byte.
    const unsigned char T = 0xEE;
    struct Case {
        const char* name;
        Bytes in;
        bool ok;
        Bytes want;
    };
    // A run needs an earlier byte to repeat, so a run at the start is refused. A literal 9 with a
    // count of 4 gives five bytes, as the literal itself comes on top of the count.
    const std::vector<Case> cases = {
        {"tag tag 0 ends at once", {T, T, 0}, true, {}},
        {"one literal", {T, 5, T, 0}, true, {5}},
        {"run before any literal", {T, T, 3, T, 0}, false, {}},
        {"no end marker", {T, 5}, false, {}},
        {"no end marker, longer", {T, 5, 6, 7}, false, {}},
        {"tag as the last byte", {T, 5, T}, false, {}},
        {"two bytes", {T, T}, false, {}},
        {"one byte", {T}, false, {}},
        {"empty", {}, false, {}},
        {"run of a literal", {T, 9, T, 4, T, 0}, true, {9, 9, 9, 9, 9}},
        {"trailing bytes after the end are ignored", {T, 1, T, 0, 0x55, T}, true, {1}},
        {"tag byte 0 works too", {0, 3, 0, 2, 0, 0}, true, {3, 3, 3}},
    };
    for (const Case& c : cases) {
        Bytes out;
        EXPECT_EQ(rleDec(c.in, out), c.ok) << c.name;
        if (c.ok) EXPECT_EQ(out, c.want) << c.name;
    }
    Bytes out{1, 2, 3};
    // Unlike an LZ4 block, an RLE stream of length 0 is an error, because the tag and the end
    // marker are missing.
    EXPECT_FALSE(nes::rleDecode(nullptr, 0, out));
    EXPECT_TRUE(out.empty());  // cleared first
}

TEST(Rle, DecodeOutputLimit) {
    // A literal then runs of 255: 1 + 4112 * 255 = 1,048,561 bytes stays within 1 MiB.
    Bytes s{0xFF, 0x42};
    for (int i = 0; i < 4112; ++i) s.insert(s.end(), {0xFF, 255});
    Bytes ok = s;
    // 1,048,561 + 15 is exactly the limit, so the limit itself is allowed and only the next byte
    // is refused.
    ok.insert(ok.end(), {0xFF, 15, 0xFF, 0});  // exactly 1,048,576
    Bytes out;
    ASSERT_TRUE(rleDec(ok, out));
    EXPECT_EQ(out.size(), 1048576u);
    Bytes over = s;
    over.insert(over.end(), {0xFF, 16, 0xFF, 0});  // one byte past
    EXPECT_FALSE(rleDec(over, out));
    // A bomb of a million runs fails at the first run past the limit without growing further.
    Bytes bomb{0xFF, 0x42};
    for (int i = 0; i < 1000000; ++i) bomb.insert(bomb.end(), {0xFF, 255});
    EXPECT_FALSE(rleDec(bomb, out));
    // The slack of 255 is the longest single run, so the check holds whether the size is tested
    // before or after a run is written.
    EXPECT_LE(out.size(), 1048576u + 255u);
}

TEST(Rle, RandomRoundTrips) {
    std::mt19937 rng(1234);
    for (int iter = 0; iter < 300; ++iter) {
        const size_t n = rng() % 3000;
        // The values stay at 253 or below, so at least 254 and 255 are free as tags.
        const unsigned alphabet = 1 + rng() % 254;  // never all 256 values
        Bytes in;
        while (in.size() < n) {
            const unsigned char b = static_cast<unsigned char>(rng() % alphabet);
            // About one time in four a run of 1 to 600 bytes is added, otherwise a single byte.
            // Runs longer than 256 make the encoder split its counts. The input may end a little
            // past n, and n = 0 tests empty input.
            in.insert(in.end(), 1 + (rng() % 4 == 0 ? rng() % 600 : 0), b);
        }
        std::string msg;
        const Bytes enc = nes::rleEncode(in, &msg);
        ASSERT_FALSE(enc.empty());
        Bytes back;
        ASSERT_TRUE(rleDec(enc, back));
        EXPECT_EQ(back, in);
    }
}

// --- LZ4 ---------------------------------------------------------------------------------------

TEST(Lz4, CompressVectors) {
    Bytes twelve{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    Bytes want12 = concat({{0xC0}, twelve});
    // Twelve literals fit in the token's high nibble, so no length byte follows.
    EXPECT_EQ(nes::lz4Compress(twelve), want12);
    EXPECT_EQ(nes::lz4Compress(repeat(7, 13)), concat({{0xD0}, repeat(7, 13)}));
    // Token 1A is one literal and a match of 10 + 4 = 14 at offset 1; token 50 brings the last
    // five literals, 20 bytes in all. Thirteen equal bytes, one line up, stay literals.
    EXPECT_EQ(nes::lz4Compress(repeat(7, 20)), concat({{0x1A, 0x07, 0x01, 0x00, 0x50}, repeat(7, 5)}));
    EXPECT_EQ(nes::lz4Compress({}), Bytes({0x00}));
    // Exactly 15 trailing literals take one further length byte 0.
    Bytes fifteen;
    for (int i = 0; i < 15; ++i) fifteen.push_back(static_cast<unsigned char>(i * 17));
    const Bytes enc = nes::lz4Compress(fifteen);
    EXPECT_EQ(Bytes(enc.begin(), enc.begin() + 2), Bytes({0xF0, 0x00}));
    EXPECT_EQ(enc.size(), 17u);
}

TEST(Lz4, DecodeHandBuiltBlocks) {
    Bytes lits528;
    for (int i = 0; i < 528; ++i) lits528.push_back(static_cast<unsigned char>(i * 7 + 3));
    Bytes a21bcdef = concat({repeat('A', 21), {'B', 'C', 'D', 'E', 'F'}});
    Bytes abc;
    // Thirteen letters are the 3 literals plus the match of 10 that token 36 describes: 3 literals
    // and 6 + 4.
    for (int i = 0; i < 13; ++i) abc.push_back(static_cast<unsigned char>("abc"[i % 3]));
    struct Case {
        const char* name;
        Bytes block;
        Bytes want;
    };
    // The decoder accepts more than strictLz4 does: a block without any bytes and a block ending
    // right after a match both succeed here.
    const std::vector<Case> cases = {
        {"empty block", {}, {}},
        {"token 0 alone", {0x00}, {}},
        // 15 + 255 + 255 + 3 literals: length bytes of 255 continue the count.
        {"long literals", concat({{0xF0, 0xFF, 0xFF, 0x03}, lits528}), lits528},
        {"literal length ending in a 255 byte then 0", concat({{0xF0, 0xFF, 0x00}, repeat(9, 270)}), repeat(9, 270)},
        // One 'A', then a match of 20 at offset 1 (nibble 15 + 1), then five literals.
        {"overlap at offset 1", {0x1F, 'A', 0x01, 0x00, 0x01, 0x50, 'B', 'C', 'D', 'E', 'F'}, a21bcdef},
        // "abc", then a match of 10 at offset 3 repeats the pattern.
        {"overlap at offset 3 < length", {0x36, 'a', 'b', 'c', 0x03, 0x00}, abc},
        // Match length 4 + 15 + 255 + 0 = 274.
        {"long match", {0x1F, 0x11, 0x01, 0x00, 0xFF, 0x00, 0x00}, repeat(0x11, 275)},
        {"block ending right after a match", {0x10, 0x22, 0x01, 0x00}, repeat(0x22, 5)},
    };
    for (const Case& c : cases) {
        Bytes out;
        EXPECT_TRUE(lz4Dec(c.block, out)) << c.name;
        EXPECT_EQ(out, c.want) << c.name;
    }
}

TEST(Lz4, DecodeLimitAndHostileBlocks) {
    // 1 literal + match of 1023 or 1024 at offset 1, ended by a match.
    auto block = [](size_t total) {
        // Total has to be at least 20, or the unsigned subtractions wrap. For 1024 the match is
        // 1023 long: 1019 beyond the minimum of 4, then 1004 beyond the nibble, written as three
        // bytes of 255 and one of 239.
        const size_t ml = total - 1 - 4;  // beyond the nibble's 15
        Bytes b{0x1F, 0x33, 0x01, 0x00};
        size_t rest = ml - 15;
        // With >= a remainder of exactly 255 becomes 255 and 0, the closing byte that the format
        // needs.
        while (rest >= 255) { b.push_back(255); rest -= 255; }
        b.push_back(static_cast<unsigned char>(rest));
        return b;
    };
    Bytes out;
    EXPECT_TRUE(lz4Dec(block(1024), out, 1024));
    EXPECT_EQ(out.size(), 1024u);
    EXPECT_FALSE(lz4Dec(block(1025), out, 1024));
    EXPECT_TRUE(lz4Dec(block(1025), out, 1025));
    EXPECT_FALSE(lz4Dec({0x50, 1, 2, 3, 4, 5}, out, 4));  // literals past the limit

    struct Case {
        const char* name;
        Bytes block;
    };
    Bytes endless255{0xF0};
    // The count would pass 2.5 million, but no byte below 255 ever closes it.
    endless255.insert(endless255.end(), 10000, 0xFF);
    Bytes bigMatch{0x1F, 0x01, 0x01, 0x00};
    // This length is closed properly: 4 + 15 + 5000 * 255 = 1,275,019, more than the default limit
    // of 1,048,576.
    bigMatch.insert(bigMatch.end(), 5000, 0xFF);
    bigMatch.push_back(0);
    const std::vector<Case> cases = {
        {"offset 0", {0x10, 0x22, 0x00, 0x00}},
        {"offset before the output", {0x10, 0x22, 0x02, 0x00}},
        {"offset with no output yet", {0x00, 0x01, 0x00}},
        {"literals run out", {0x50, 1, 2}},
        {"literal length bytes run out", {0xF0, 0xFF, 0xFF}},
        {"offset cut short", {0x10, 0x22, 0x01}},
        {"match length bytes run out", {0x1F, 0x22, 0x01, 0x00, 0xFF}},
        {"literal length of 2.5 MB of 255s", endless255},
        {"match past the limit", bigMatch},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(lz4Dec(c.block, out)) << c.name;
        // A failed call may leave partial output, but even that has to stay within the limit.
        EXPECT_LE(out.size(), 1048576u) << c.name;
    }
    // A null pointer is fine with length 0, which is an empty block, and refused with any other
    // length.
    EXPECT_TRUE(nes::lz4Decompress(nullptr, 0, out, 16));
    EXPECT_FALSE(nes::lz4Decompress(nullptr, 4, out, 16));
}

TEST(Lz4, CompressedBlocksAreValidForAnyDecoder) {
    std::mt19937 rng(99);
    std::vector<Bytes> inputs;
    // The sizes include 12 and 13 because of the rule that a match starts at least 12 bytes before
    // the end. Each size is tried with zeros, which pack well, and with random bytes, which hardly
    // do.
    for (size_t n : {0, 1, 5, 12, 13, 16, 17, 20, 31, 64, 100, 255, 256, 1000, 4096}) {
        inputs.push_back(repeat(0, n));
        Bytes r(n);
        for (auto& b : r) b = static_cast<unsigned char>(rng());
        inputs.push_back(r);
    }
    inputs.push_back(chrLike(4096, 5));            // 64 KiB of tiles
    inputs.push_back(chrLike(8192, 6));            // past the 65,535-byte offset window
    Bytes noisy(200000);
    for (auto& b : noisy) b = static_cast<unsigned char>(rng() % 3 == 0 ? rng() : 0x40);
    inputs.push_back(noisy);
    Bytes far(70000 + 600);  // a block that repeats only after more than 65,535 bytes
    // The two copies lie 70,000 bytes apart, which does not fit in an offset. Cut to 16 bits it
    // would be 4,464 and would copy the wrong bytes, so the encoder must not use this repeat.
    for (size_t i = 0; i < 600; ++i) far[i] = far[70000 + i] = static_cast<unsigned char>(rng());
    for (size_t i = 600; i < 70000; ++i) far[i] = static_cast<unsigned char>(rng());
    inputs.push_back(far);
    Bytes longLits(5000);  // incompressible: literal length bytes of 255
    for (auto& b : longLits) b = static_cast<unsigned char>(rng());
    // A count of 5000 literals takes nibble 15, nineteen bytes of 255 and a last byte of 140.
    inputs.push_back(concat({longLits, repeat(1, 600), longLits}));

    for (size_t k = 0; k < inputs.size(); ++k) {
        const Bytes& in = inputs[k];
        const Bytes enc = nes::lz4Compress(in);
        ASSERT_FALSE(enc.empty());
        Bytes strict, ours;
        std::string why;
        // The strict reader is independent of the library, so an error shared by encoder and
        // decoder still shows up. The library's own decoder is then tried on the same block.
        EXPECT_TRUE(strictLz4(enc, strict, why)) << "input " << k << ": " << why;
        EXPECT_EQ(strict, in) << "input " << k;
        ASSERT_TRUE(lz4Dec(enc, ours, in.size())) << "input " << k;
        EXPECT_EQ(ours, in) << "input " << k;
        // One byte less than needed must fail. Empty input is left out because its size minus 1
        // would wrap to a huge limit.
        if (!in.empty()) EXPECT_FALSE(lz4Dec(enc, ours, in.size() - 1)) << "input " << k;
    }
    // Tiles with repeats pack smaller than they are, even with some noise tiles among them.
    EXPECT_LT(nes::lz4Compress(chrLike(4096, 5)).size(), 4096u * 16);
}

TEST(Codecs, MutatedStreamsNeverCrash) {
    std::mt19937 rng(7);
    const Bytes chr = chrLike(64, 11);
    const Bytes lz = nes::lz4Compress(chr);
    const Bytes rle = nes::rleEncode(chr, nullptr);
    // The edits below take a remainder by the stream's size, so an empty stream must stop the test
    // here.
    ASSERT_FALSE(rle.empty());
    for (int iter = 0; iter < 3000; ++iter) {
        for (const Bytes* src : {&lz, &rle}) {
            // Each round starts from a fresh copy, so damage does not pile up from one round to
            // the next.
            Bytes m = *src;
            const int edits = 1 + rng() % 4;
            for (int e = 0; e < edits; ++e) {
                switch (rng() % 3) {
                    case 0: m[rng() % m.size()] = static_cast<unsigned char>(rng()); break;
                    // Cuts the stream to a random length, from nothing to its full size.
                    case 1: m.resize(rng() % (m.size() + 1)); break;
                    default: m.insert(m.begin() + rng() % (m.size() + 1), static_cast<unsigned char>(rng())); break;
                }
                // Without this, the next edit could divide by a size of zero.
                if (m.empty()) m.push_back(0);
            }
            Bytes out;
            if (src == &lz) {
                // The result is ignored, since a changed stream can still be valid. The original
                // tiles take 1024 bytes, so the limit of 2048 leaves room for some growth and
                // still stops lengths that were blown up.
                lz4Dec(m, out, 2048);
                EXPECT_LE(out.size(), 2048u);
            } else {
                rleDec(m, out);
                EXPECT_LE(out.size(), 1048576u + 255u);
            }
        }
    }
}

}  // namespace
