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
    nes::SideFileLayout layout;
    nes::SideFilePaths side;
    if (!nes::decodeProject(bytes, state, message, &endsEarly, nullptr, &layout, &side)) {
        if (message.empty()) __builtin_trap();
        return 0;
    }
    // The side files' forms and records go through whole too.
    std::vector<unsigned char> again = nes::encodeProject(state, nullptr, &layout, &side);
    nes::DocState second;
    nes::SideFileLayout layout2;
    nes::SideFilePaths side2;
    if (!nes::decodeProject(again, second, message, &endsEarly, nullptr, &layout2, &side2) || endsEarly) __builtin_trap();
    if (layout2 != layout) __builtin_trap();
    for (int i = 0; i < 3; ++i)
        if (side2.path[i] != side.path[i] || side2.stamp[i].hash != side.stamp[i].hash ||
            side2.stamp[i].asFound != side.stamp[i].asFound || side2.link[i] != side.link[i])
            __builtin_trap();
    // The NEXXT session a state came from goes through whole.
    if (second.nssWidth != state.nssWidth || second.nssHeight != state.nssHeight || second.nssGridX != state.nssGridX ||
        second.nssGridY != state.nssGridY)
        __builtin_trap();
    return 0;
}
