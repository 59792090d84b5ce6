#include "nes/mmc5.h"

#include <algorithm>

#include "nes/document.h"

namespace nes {

bool syncMmc5Flags(DocState& state) {
    const bool on = state.mmc5 != 0;
    bool changed = false;
    forEachNametable(state, [&](Nametable& nt, int bank) {
        if ((nt.mmc5 != 0) == on) return;
        changed = true;
        if (!on) {
            // The per-tile bytes stay, so turning the mode back on elsewhere loses nothing.
            nt.mmc5 = 0;
            return;
        }
        // Fill from what the screen shows now, so switching the mode on changes no pixel.
        const uint8_t b = (uint8_t)std::clamp(bank, 0, 255);
        for (int i = 0; i < Nametable::kTiles; ++i) {
            int tx = i % 32, ty = i / 32;
            nt.exBank[i] = b;
            nt.exPalette[i] = nt.attributes[(ty / 2) * 16 + tx / 2] & 3;
        }
        nt.mmc5 = 1;
    });
    return changed;
}

}  // namespace nes
