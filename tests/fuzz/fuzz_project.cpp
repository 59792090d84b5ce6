// libFuzzer target for the project decoder: any bytes must decode or be refused with a message,
// never crash, hang or read outside the input. A decoded state must also encode again and that
// file must decode whole, since a saved project is only useful if it opens.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "nes/document.h"
#include "nes/project.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<unsigned char> bytes(data, data + size);
    nes::DocState state;
    std::string message;
    bool endsEarly = false;
    if (!nes::decodeProject(bytes, state, message, &endsEarly)) {
        if (message.empty()) __builtin_trap();
        return 0;
    }
    std::vector<unsigned char> again = nes::encodeProject(state);
    nes::DocState second;
    if (!nes::decodeProject(again, second, message, &endsEarly) || endsEarly) __builtin_trap();
    // The NEXXT session a state came from goes through whole.
    if (second.nssWidth != state.nssWidth || second.nssHeight != state.nssHeight || second.nssGridX != state.nssGridX ||
        second.nssGridY != state.nssGridY)
        __builtin_trap();
    return 0;
}
