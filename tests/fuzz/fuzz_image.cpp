// libFuzzer target for the picture decoders (PNG, BMP, GIF, JPEG and TGA, told apart by their
// first bytes): any bytes must decode or be refused with a message, never crash, hang or read
// outside the input, and a decoded picture must hold exactly its width x height pixels within the
// size limits. tests/fuzz/seeds/image holds one small file of each layout ImageMagick writes, and
// a few whose data is too short for the size they claim or ends early:
//   fuzz_image -max_total_time=600 corpus tests/fuzz/seeds/image
#include <cstddef>
#include <cstdint>
#include <string>

#include "nes/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    nes::Image image;
    std::string error;
    // A small pixel budget keeps each run fast; the limit check itself is what is being tried.
    if (!nes::decodeImage(data, size, image, error, 1 << 20)) {
        if (error.empty() || !image.pixels.empty()) __builtin_trap();
        return 0;
    }
    if (image.width <= 0 || image.height <= 0 || image.width > nes::kImageMaxSide ||
        uint64_t(image.width) * uint64_t(image.height) > (1u << 20) ||
        image.pixels.size() != size_t(image.width) * size_t(image.height))
        __builtin_trap();
    return 0;
}
