// ca65 and C text of the CHR animations. Bank swaps list (1 KB page, duration) per frame; tile
// copies and cells animations list each frame's writes (animFrameWrites), which compare the frame
// with the one before it in the cycle, so a game starting from the drawn graphics also applies
// frame 0's list.
#include "nes/chranim_export.h"

#include <algorithm>
#include <vector>

#include "nes/chranim.h"
#include "nes/codegen.h"
#include "nes/document.h"

namespace nes {

namespace {

// An animation's identifier: every byte that is not an ASCII letter or digit becomes "_" (case
// kept, runs not merged); an empty or digit-led result gets "anim_" in front.
std::string animId(const std::string& name) {
    std::string id;
    for (char c : name) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        id += keep ? c : '_';
    }
    if (id.empty() || (id[0] >= '0' && id[0] <= '9')) id = "anim_" + id;
    return id;
}

std::string hex(int value, int digits) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string s((size_t)digits, '0');
    for (int i = digits - 1; i >= 0; --i, value >>= 4) s[(size_t)i] = kDigits[value & 15];
    return s;
}

std::string str(long long v) { return std::to_string(v); }

int clampedDuration(const ChrAnim& a, int f) { return std::clamp(a.durations[(size_t)f], 1, 255); }

long long pageInKb(const ChrAnim& a, int f) { return (long long)a.regionSize / 64 * a.pages[(size_t)f]; }

// What both files write of the animations, worked out once: the unique identifiers and every
// frame's writes, checked against the bytes and words they go into.
struct Plan {
    std::vector<std::string> ids;
    std::vector<std::vector<std::vector<std::pair<int, int>>>> writes;  // per animation, per frame
};

bool makePlan(const DocState& s, Plan& plan, std::string& error) {
    std::vector<std::string> ids;
    for (const ChrAnim& a : s.chrAnims) ids.push_back(animId(a.name));
    plan.ids = uniqueLabels(ids);
    plan.writes.assign(s.chrAnims.size(), {});
    for (size_t k = 0; k < s.chrAnims.size(); ++k) {
        const ChrAnim& a = s.chrAnims[k];
        const int n = chrAnimFrameCount(a);
        const std::string where = "Could not export: \"" + commentText(a.name) + "\" frame ";
        for (int f = 0; f < n; ++f) {
            if (a.kind == 0) {
                const long long page = pageInKb(a, f);
                if (page < 0 || page > 255) {
                    error = where + str(f + 1) + " shows 1 KB page " + str(page) + "; the list holds pages 0-255.";
                    return false;
                }
                continue;
            }
            std::vector<std::pair<int, int>> w = animFrameWrites(s, a, f);
            if (w.size() > 255) {
                error = where + str(f + 1) + " has " + str((long long)w.size()) + " writes; a frame holds at most 255.";
                return false;
            }
            for (const std::pair<int, int>& p : w)
                if (a.kind == 1 && (p.second < 0 || p.second > 0xFFFF)) {
                    error = where + str(f + 1) + " copies from CHR tile " + str(p.second) + ", beyond $FFFF.";
                    return false;
                }
            plan.writes[k].push_back(std::move(w));
        }
    }
    return true;
}

const char* const kAsmHeader =
    "; CHR animations exported by Pixaroon.\n"
    "; Bank swap: per frame .byte 1 KB page, duration (60 Hz frames).\n"
    ";   A 2 KB region uses an even page; MMC3 R0 / R1 (2 KB) take that page number, R2-R5 (1 KB) any page.\n"
    "; Tile copy (CHR-RAM): per frame .byte count, then per copy .byte tile, .word source; copy 16 bytes from\n"
    ";   your CHR data at source * 16 to the PPU at the BG pattern table + tile * 16. Frame 0 also lists what\n"
    ";   changes coming back from the last frame. _durations: 60 Hz frames per frame.\n"
    "; Nametable cells: per frame .byte count, then per write .word PPU address, .byte value (tiles at\n"
    ";   $2000 + y * 32 + x, attribute bytes at $23C0+; add $400 / $800 / $C00 for the other nametables).\n";

}  // namespace

bool chrAnimsAsm(const DocState& s, std::string& text, std::string& error) {
    text.clear();
    if (s.chrAnims.empty()) return true;
    Plan plan;
    if (!makePlan(s, plan, error)) return false;
    std::string out = kAsmHeader;
    for (size_t k = 0; k < s.chrAnims.size(); ++k) {
        const ChrAnim& a = s.chrAnims[k];
        const std::string& id = plan.ids[k];
        const std::string name = commentText(a.name);
        const int n = chrAnimFrameCount(a);
        if (a.kind == 0) {
            out += "\n; " + name + ": tiles $" + hex(a.regionStart & 0xFF, 2) + "-$" +
                   hex((a.regionStart + a.regionSize - 1) & 0xFF, 2) + " (" + str(a.regionSize / 64) + " KB)\n" + id +
                   "_frames:\n";
            for (int f = 0; f < n; ++f) out += "  .byte " + str(pageInKb(a, f)) + ", " + str(clampedDuration(a, f)) + "\n";
            out += id + "_count = " + str(n) + "\n";
            continue;
        }
        const bool copy = a.kind == 1;
        const size_t targets = a.targets.size();
        out += "\n; " + name + (copy ? ": tile copy, " : ": nametable cells, ") + str((long long)targets) +
               (copy ? " tiles\n" : " cells\n");
        for (int f = 0; f < n; ++f) {
            const auto& writes = plan.writes[k][(size_t)f];
            out += id + "_f" + str(f) + ":\n  .byte " + str((long long)writes.size()) + "\n";
            for (const std::pair<int, int>& w : writes)
                out += copy ? "  .byte $" + hex(w.first, 2) + "\n  .word $" + hex(w.second, 4) + "\n"
                            : "  .word $" + hex(w.first, 4) + "\n  .byte $" + hex(w.second, 2) + "\n";
        }
        out += id + "_frames:\n";
        for (int f = 0; f < n; ++f) out += "  .word " + id + "_f" + str(f) + "\n";
        out += id + "_durations:\n";
        // Without frames the list stays empty: a bare .byte does not assemble.
        if (n > 0) {
            out += "  .byte ";
            for (int f = 0; f < n; ++f) out += (f ? ", " : "") + str(clampedDuration(a, f));
        }
        out += "\n" + id + "_count = " + str(n) + "\n";
    }
    text = std::move(out);
    return true;
}

bool chrAnimsC(const DocState& s, std::string& text, std::string& error) {
    text.clear();
    Plan plan;
    if (!makePlan(s, plan, error)) return false;
    std::string out =
        "// CHR animations exported by Pixaroon (see the .s export for what each list means).\n#pragma once\n";
    // C has no empty initializer: an animation without frames gets one 0 it never reads.
    auto closeList = [](std::string& o, bool empty) { o += empty ? "0};\n" : "};\n"; };
    for (size_t k = 0; k < s.chrAnims.size(); ++k) {
        const ChrAnim& a = s.chrAnims[k];
        const std::string& id = plan.ids[k];
        const std::string name = commentText(a.name);
        const int n = chrAnimFrameCount(a);
        if (a.kind == 0) {
            out += "\n// " + name + ": bank swap, per frame { 1 KB page, duration }\nstatic const unsigned char " + id +
                   "_frames[] = {";
            for (int f = 0; f < n; ++f) out += (f ? ", " : "") + str(pageInKb(a, f)) + ", " + str(clampedDuration(a, f));
            closeList(out, n == 0);
            out += "#define " + id + "_COUNT " + str(n) + "\n";
            continue;
        }
        const bool copy = a.kind == 1;
        out += "\n// " + name +
               (copy ? ": tile copy, per frame { count, then tile, source lo, source hi }\n"
                     : ": nametable cells, per frame { count, then address lo, address hi, value }\n");
        for (int f = 0; f < n; ++f) {
            const auto& writes = plan.writes[k][(size_t)f];
            out += "static const unsigned char " + id + "_f" + str(f) + "[] = {" + str((long long)writes.size());
            for (const std::pair<int, int>& w : writes) {
                const int b0 = copy ? w.first : w.first & 0xFF, b1 = copy ? w.second & 0xFF : w.first >> 8,
                          b2 = copy ? w.second >> 8 : w.second;
                out += ", 0x" + hex(b0, 2) + ", 0x" + hex(b1, 2) + ", 0x" + hex(b2, 2);
            }
            out += "};\n";
        }
        out += "static const unsigned char* const " + id + "_frames[] = {";
        for (int f = 0; f < n; ++f) out += (f ? ", " : "") + id + "_f" + str(f);
        closeList(out, n == 0);
        out += "static const unsigned char " + id + "_durations[] = {";
        for (int f = 0; f < n; ++f) out += (f ? ", " : "") + str(clampedDuration(a, f));
        closeList(out, n == 0);
        out += "#define " + id + "_COUNT " + str(n) + "\n";
    }
    text = std::move(out);
    return true;
}

}  // namespace nes
