// libFuzzer target for Ogg Vorbis sound preview files, decoded by stb_vorbis.
#include "tests/fuzz/preview_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzzPreview(data, size, audio::Format::Vorbis);
}
