// libFuzzer target for NEXXT files: any text is read as a session or refused with a message, and a
// session read back is written and read again with its colours, palette sets and name table size;
// any bytes of a bank's size make sprites from the CHR. Exported with its metasprites, a session
// keeps the tiles its screen shows, and a bank file writes every piece or counts it left out.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "nes/nexxt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    if (size && data[0] & 1) text = "NSTssTXT\n" + text;  // reach past the header check often
    nes::DocState state;
    std::string error, summary;
    if (nes::importNss(text, state, error, &summary)) {
        nes::DocState again;
        if (!nes::importNss(nes::exportNss(state, nullptr), again, error, nullptr)) __builtin_trap();
        if (again.chr.banks != state.chr.banks) __builtin_trap();
        // The live colours, up to three palette sets (four when one holds the sprite colours) and a
        // name table size the map holds come back.
        if (!(again.palettes == state.palettes) || again.paletteSets.size() > 4 ||
            (state.paletteSets.size() < 4 && again.paletteSets.size() != state.paletteSets.size()))
            __builtin_trap();
        if (state.nssWidth > 0 && state.nssWidth <= 512 && state.nssHeight <= 480 &&
            (again.nssWidth != state.nssWidth || again.nssHeight != state.nssHeight))
            __builtin_trap();
        // With its metasprites, whose tiles never replace one the live screen shows.
        const nes::MetaBuild build = nes::buildMetasprites(state.sprites, state.spriteHw);
        if (!nes::importNss(nes::exportNss(state, &build, nullptr), again, error, nullptr)) __builtin_trap();
        // A bank file of the same metasprites: every piece is written or counted as left out.
        nes::MetaspriteFit fit;
        const std::vector<uint8_t> bank = nes::exportMsb(build, nullptr, &fit, state.nssGridX, state.nssGridY);
        long long pieces = 0, written = 0;
        size_t frames = 0;
        for (const nes::BuiltSprite& b : build.sprites)
            for (const std::vector<nes::MetaEntry>& f : b.frames)
                if (frames++ < 256) pieces += (long long)f.size();
        for (const nes::MetaspriteCut& c : fit.cut) pieces -= c.pieces - c.kept;
        for (size_t e = 2; e < bank.size(); e += 4) written += bank[e] != 0xFF;
        if (written != pieces || bank[0] != fit.gridX || bank[1] != fit.gridY) __builtin_trap();
        const size_t chrBank = (size_t)state.bgBank * 256;
        for (uint8_t t : state.nametable.tiles)
            if (chrBank + t < state.chr.composite.size() && again.chr.composite[chrBank + t] != state.chr.composite[chrBank + t])
                __builtin_trap();
    } else if (error.empty()) {
        __builtin_trap();
    }
    std::vector<uint8_t> msb(nes::kMsbBytes, 0xFF);
    for (size_t i = 0; i < size && i < msb.size(); ++i) msb[i] = data[i];
    std::vector<uint8_t> meta;
    int ox = 0, oy = 0;
    if (!nes::importMsb(msb, meta, ox, oy, error)) __builtin_trap();
    nes::Chr chr;
    for (const nes::Sprite& s : nes::metaspritesToSprites(meta.data(), ox, oy, chr, size & 3, size & 4, {}))
        if (s.layers.empty() || s.layers.size() > (size_t)nes::Sprite::kMaxLayers) __builtin_trap();
    return 0;
}
