// libFuzzer target for the Aseprite reader: any bytes must parse or be refused with a message,
// never crash, hang, read outside the input or allocate beyond the file's pixel budget. A parsed
// document must also compose, since the import window flattens its first frame at once.
#include <cstddef>
#include <cstdint>
#include <string>

#include "nes/aseprite.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    nes::AseFile file;
    std::string error;
    if (!nes::parseAseprite(data, size, file, error)) {
        if (error.empty()) __builtin_trap();
        return 0;
    }
    if (file.frames.empty()) __builtin_trap();
    for (const nes::AseTag& t : file.tags)
        if (t.from < 0 || t.from > t.to || t.to >= int(file.frames.size())) __builtin_trap();
    for (const nes::AseFrame& f : file.frames)
        for (const nes::AseCel& c : f.cels)
            if (!c.image || size_t(c.layer) >= file.layers.size()) __builtin_trap();
    // A canvas up to 16384 x 16384 is legitimate but costs a gigabyte to compose; small ones are
    // composed to exercise drawing.
    if (uint64_t(file.width) * uint64_t(file.height) <= (1u << 20)) {
        uint64_t pastPalette = 0;
        nes::Image flat = nes::aseFlatten(file, 0, true, &pastPalette);
        nes::Image one = nes::aseLayerImage(file, int(file.frames.size()) - 1, 0);
        if (flat.pixels.size() != size_t(file.width) * size_t(file.height)) __builtin_trap();
        // Each place of the picture counts once at most, and only a count is said.
        if (pastPalette > flat.pixels.size() || nes::asePastPaletteMessage(file, pastPalette).empty() != (pastPalette == 0))
            __builtin_trap();
        (void)one;
    }
    return 0;
}
