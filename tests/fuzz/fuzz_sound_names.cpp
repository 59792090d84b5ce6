// libFuzzer target for the sound name import: a constants file users bring from a sound engine
// (or write themselves). Any bytes must be read without crashing, and the list may only grow by
// the lines taken; the exports of whatever came in must be made as well.
#include <cstddef>
#include <cstdint>
#include <string>

#include "nes/document.h"
#include "nes/sound_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    nes::DocState state;
    state.soundDefs.push_back({"Title", 1, 0, ""});
    const std::string text(reinterpret_cast<const char*>(data), size);
    const int taken = nes::importSoundConstants(state, text);
    if (taken < 0 || state.soundDefs.size() > 1 + (size_t)taken) __builtin_trap();
    (void)nes::soundsAsm(state);
    (void)nes::soundsHeader(state);
    for (const nes::SoundDef& d : state.soundDefs) (void)nes::squash(d.name);
    return 0;
}
