// The input of the fuzz targets that fill records field by field: bytes taken one at a time (0
// once they run out), numbers mostly small with any 32-bit value now and then, short texts.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct FuzzBytes {
    const uint8_t* p;
    size_t n;
    // A small number is a byte times smallScale plus smallBase (plus 0 to 3), centred on the
    // values the target's records really hold; a text is shorter than textMax bytes.
    int smallScale, smallBase, textMax;

    uint8_t u8() {
        if (!n) return 0;
        --n;
        return *p++;
    }
    // Mostly small values, sometimes extremes, so both real layouts and overflow get tried.
    int num() {
        const uint8_t k = u8();
        if (k < 200) return (int)u8() * smallScale + smallBase + (k & 3);
        int v = 0;
        for (int i = 0; i < 4; ++i) v = (int)((unsigned)v << 8 | u8());
        return v;
    }
    float real() {
        const uint8_t k = u8();
        if (k < 240) return (float)num() / 8.0f;
        uint32_t bits = 0;
        for (int i = 0; i < 4; ++i) bits = bits << 8 | u8();
        float f;
        __builtin_memcpy(&f, &bits, 4);
        return f;
    }
    std::string text() {
        std::string s;
        for (int len = u8() % textMax; len > 0; --len) s += (char)u8();
        return s;
    }
};
