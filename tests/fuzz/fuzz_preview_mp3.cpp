// libFuzzer target for MP3 sound preview files (MPEG-1/2 audio layer III).
#include "tests/fuzz/preview_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzzPreview(data, size, audio::Format::Mp3);
}
