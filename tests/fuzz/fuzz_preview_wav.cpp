// libFuzzer target for WAV sound preview files (and the other containers miniaudio's WAV
// decoder reads: RIFX, RF64, Wave64, AIFF).
#include "tests/fuzz/preview_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzzPreview(data, size, audio::Format::Wav);
}
