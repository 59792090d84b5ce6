// Colour cycles, palette swaps and fades: the steps, the animated palettes of a frame and the
// ca65 tables the game copies to $3F00.
//
// Sections:
//   True colours      realPalette, realState
//   Cycles and swaps  colorCycleLength .. newPalSwap
//   Fades             fadeColor .. fadesExportName
#include "nes/palanim.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "nes/codegen.h"
#include "nes/metasprite.h"

namespace nes {

// ---------------------------------------------------------------------------------------------
// True colours
// ---------------------------------------------------------------------------------------------

const Palettes& realPalette(const Document& doc) { return doc.previewBackup ? *doc.previewBackup : doc.state.palettes; }

DocState realState(const Document& doc) {
    DocState s = doc.state;
    s.palettes = realPalette(doc);
    return s;
}

// ---------------------------------------------------------------------------------------------
// Cycles and swaps
// ---------------------------------------------------------------------------------------------

namespace {

int maskBits(uint8_t mask) {
    int n = 0;
    for (int b = 0; b < 4; ++b) n += (mask >> b) & 1;
    return n;
}

int cycleSteps(const ColorCycle& c) { return c.colors.empty() ? maskBits(c.mask) : (int)c.colors.size(); }

// Writes step `step` of a cycle into the palettes.
void applyCycle(const ColorCycle& c, Palettes& pal, int step) {
    const int sub = std::min<int>(c.palette, 7);
    if (!c.colors.empty()) {
        const int slot = std::min<int>(c.listSlot, 3);
        if (slot == 0) return;
        pal.set(sub, slot, c.colors[(size_t)(step % (int)c.colors.size())] & 0x3F);
        return;
    }
    // Bit 0 counts a step but never rotates: the universal colour is shared by all eight.
    int entries[3], len = 0;
    for (int e = 1; e <= 3; ++e)
        if (c.mask & (1 << e)) entries[len++] = e;
    if (len < 2) return;
    uint8_t old[3];
    for (int i = 0; i < len; ++i) old[i] = pal.get(sub, entries[i]);
    for (int i = 0; i < len; ++i) pal.set(sub, entries[i], old[((i - step) % len + len) % len]);
}

// The palettes a swap step shows: the live ones for the current set (its stored copy is stale)
// and for an index outside the list.
const Palettes& stepPalettes(const DocState& s, const Palettes& base, int set) {
    if (set < 0 || set >= (int)s.paletteSets.size() || set == s.curPaletteSet) return base;
    return s.paletteSets[(size_t)set].palettes;
}

// Words ca65 reads as a register, an address-size prefix or an instruction at the start of a line.
bool reservedWord(const std::string& id) {
    static const char* const kWords[] = {
        "a",   "f",   "x",   "y",   "z",   "adc", "and", "asl", "bcc", "bcs", "beq", "bit", "bmi", "bne", "bpl",
        "brk", "bvc", "bvs", "clc", "cld", "cli", "clv", "cmp", "cpx", "cpy", "dec", "dex", "dey", "eor", "inc",
        "inx", "iny", "jmp", "jsr", "lda", "ldx", "ldy", "lsr", "nop", "ora", "pha", "php", "pla", "plp", "rol",
        "ror", "rti", "rts", "sbc", "sec", "sed", "sei", "sta", "stx", "sty", "tax", "tay", "tsx", "txa", "txs", "tya"};
    if (id.size() > 3) return false;
    std::string lower = id;
    for (char& ch : lower) ch = (char)std::tolower((unsigned char)ch);
    return std::any_of(std::begin(kWords), std::end(kWords), [&](const char* w) { return lower == w; });
}

// An assembler label of a name: every byte but ASCII letters and digits becomes "_"; the fallback
// stands for an empty name and goes in front of a leading digit or a word ca65 reserves.
std::string ident(const std::string& name, const std::string& fallback) {
    std::string id;
    for (unsigned char c : name) id += std::isalnum(c) && c < 0x80 ? (char)c : '_';
    if (id.empty()) return fallback;
    if (std::isdigit((unsigned char)id[0]) || reservedWord(id)) return fallback + "_" + id;
    return id;
}

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
    char buf[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, args);
    va_end(args);
    return buf;
}

// Bytes as lines of 16: `prefix` (".byte " after a tab or two blanks) and "$%02X" joined by ",".
void byteLines(std::string& out, const char* prefix, const uint8_t* bytes, int count) {
    for (int i = 0; i < count; i += 16) {
        out += prefix;
        for (int j = i; j < std::min(count, i + 16); ++j) out += format(j == i ? "$%02X" : ",$%02X", bytes[j]);
        out += '\n';
    }
}

}  // namespace

int colorCycleLength(const ColorCycle& cycle) { return std::max(1, cycleSteps(cycle)); }

int colorCycleStep(const ColorCycle& cycle, int frame) {
    const int n = cycleSteps(cycle);
    if (n < 2 || frame < 0) return 0;
    const int s = (frame / std::max(1, cycle.frames)) % n;
    return cycle.reverse ? (n - s) % n : s;
}

Palettes animatedPalettes(const DocState& state, const Palettes& base, int frame) {
    Palettes result = base;
    for (const PalSwapAnim& swap : state.palSwapAnims) {
        if (!swap.enabled || swap.steps.empty()) continue;
        long long total = 0;
        for (const PalSwapStep& st : swap.steps) total += std::max(1, st.duration);
        const long long t = swap.loop ? frame % std::max(1LL, total) : std::min<long long>(frame, total - 1);
        const PalSwapStep* chosen = &swap.steps.front();
        long long end = 0;
        for (const PalSwapStep& st : swap.steps) {
            end += std::max(1, st.duration);
            if (t < end) {
                chosen = &st;
                break;
            }
        }
        result = stepPalettes(state, base, chosen->paletteSet);
        break;
    }
    for (const ColorCycle& c : state.colorCycles)
        if (c.enabled) applyCycle(c, result, colorCycleStep(c, frame));
    return result;
}

std::string colorCyclesAsm(const DocState& state) {
    // Labels of every record, then every symbol they define, each made unique in turn: a repeated
    // name gets a numbered label, and a name that spells another's derived symbol ("Water_sub")
    // cannot define it twice.
    std::vector<std::string> bases;
    for (const ColorCycle& c : state.colorCycles) bases.push_back(ident(c.name, "cycle"));
    for (const PalSwapAnim& a : state.palSwapAnims) bases.push_back(ident(a.name, "swap"));
    bases = uniqueLabels(bases);
    const size_t cycles = state.colorCycles.size();
    std::vector<std::string> symbols;
    for (size_t i = 0; i < bases.size(); ++i) {
        symbols.push_back(bases[i]);
        symbols.push_back(bases[i] + "_steps");
        if (i < cycles) {
            symbols.push_back(bases[i] + "_sub");
            symbols.push_back(bases[i] + "_frames");
        }
    }
    symbols = uniqueLabels(symbols);

    std::string out = "; Color cycles and palette swaps exported by Pixaroon.\n";
    size_t sym = 0;
    for (const ColorCycle& c : state.colorCycles) {
        const std::string& id = symbols[sym];
        const std::string& steps = symbols[sym + 1];
        const std::string& sub = symbols[sym + 2];
        const std::string& frames = symbols[sym + 3];
        sym += 4;
        const int n = colorCycleLength(c);
        out += "\n; " + commentText(c.name) +
               format(": %s palette %d, %d steps of %d frames\n", c.palette > 3 ? "sprite" : "BG", c.palette & 3, n, c.frames);
        out += sub + format(" = %d\n", c.palette);
        out += frames + format(" = %d\n", c.frames);
        out += steps + format(" = %d\n", n);
        out += id + ":\n";
        const int shown = std::min<int>(c.palette, 7);
        for (int i = 0; i < n; ++i) {
            Palettes p = state.palettes;
            applyCycle(c, p, c.reverse ? (n - i) % n : i);
            out += format("  .byte $%02X,$%02X,$%02X,$%02X\n", p.get(shown, 0), p.get(shown, 1), p.get(shown, 2),
                          p.get(shown, 3));
        }
    }
    for (const PalSwapAnim& a : state.palSwapAnims) {
        const std::string& id = symbols[sym];
        const std::string& steps = symbols[sym + 1];
        sym += 2;
        const int m = (int)a.steps.size();
        out += "\n; " + commentText(a.name) +
               format(": %d steps%s. Per step: .byte frames, then the 32-byte palette\n", m, a.loop ? ", loops" : "");
        out += steps + format(" = %d\n", m);
        out += id + ":\n";
        for (const PalSwapStep& st : a.steps) {
            out += format("  .byte %d\n", std::clamp(st.duration, 1, 255));
            byteLines(out, "  .byte ", stepPalettes(state, state.palettes, st.paletteSet).colors, 32);
        }
    }
    return out;
}

namespace {

// "<base> n" for the first n from `from` that no record of the list is named.
template <class List>
std::string freeName(const List& list, const char* base, size_t from) {
    for (size_t n = from;; ++n) {
        const std::string name = base + std::to_string(n);
        if (std::none_of(list.begin(), list.end(), [&](const auto& r) { return r.name == name; })) return name;
    }
}

}  // namespace

ColorCycle newColorCycle(const DocState& state, int subPalette) {
    ColorCycle c;
    c.name = freeName(state.colorCycles, "Cycle ", state.colorCycles.size() + 1);
    c.palette = (uint8_t)std::clamp(subPalette, 0, 7);
    return c;
}

PalSwapAnim newPalSwap(const DocState& state) {
    PalSwapAnim a;
    a.name = freeName(state.palSwapAnims, "Swap ", state.palSwapAnims.size() + 1);
    const int sets = std::max(1, (int)state.paletteSets.size());
    const int cur = std::clamp(state.curPaletteSet, 0, sets - 1);
    a.steps = {{(cur + 1) % sets, 6}, {cur, 30}};
    return a;
}

// ---------------------------------------------------------------------------------------------
// Fades
// ---------------------------------------------------------------------------------------------

uint8_t fadeColor(uint8_t colour, int n) {
    const int hue = colour & 0x0F;
    const int row = (colour >> 4) & 3;
    // Columns $D-$F are black whatever their row: one step up from them is $00.
    const int newRow = hue <= 0x0C ? row + n : n - 1;
    if (newRow < 0) return 0x0F;
    if (newRow > 3) return 0x30;
    return (uint8_t)(newRow * 16 + (hue <= 0x0C ? hue : 0));
}

Palettes fadePalettes(const Palettes& palettes, int n) {
    Palettes out = palettes;
    for (uint8_t& c : out.colors) c = fadeColor(c, n);
    return out;
}

std::string fadesAsm(const Palettes& palettes, int out, int in, const std::string& name) {
    std::string text = "; " + name + " - palette fades exported by Pixaroon (32 bytes per step)\n";
    text += "; _" + name + "_out: 1.." + std::to_string(out) + " steps darker; _" + name + "_in: 1.." +
            std::to_string(in) + " steps brighter.\n";
    text += ".export _" + name + "_out, _" + name + "_in\n\n.segment \"RODATA\"\n\n";
    text += "_" + name + "_out:\n";
    for (int i = 1; i <= out; ++i) byteLines(text, "\t.byte ", fadePalettes(palettes, -i).colors, 32);
    text += "\n_" + name + "_in:\n";
    for (int i = 1; i <= in; ++i) byteLines(text, "\t.byte ", fadePalettes(palettes, i).colors, 32);
    return text;
}

std::string fadesExportName(const std::string& path) { return cIdentifier(withoutExtension(fileNamePart(path))); }

}  // namespace nes
