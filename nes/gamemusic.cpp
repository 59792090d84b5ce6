#include "nes/gamemusic.h"

#include <cstdio>
#include <set>

namespace nes {

namespace {

// Exports can be large and come from anywhere: the two patterns are matched by hand, in one pass
// and without recursion, where a backtracking regex engine would recurse per character.

bool labelStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool labelChar(char c) { return labelStart(c) || (c >= '0' && c <= '9'); }
// The blanks of an ECMAScript "\s" in the "C" locale.
bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool settingChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }

// The data label of an export: the line label (first column, name, ":") equal to preferred, else
// the first line label of the text; empty when there is none.
std::string firstLabel(const std::string& text, const std::string& preferred) {
    std::string first;
    size_t line = 0;
    while (line < text.size()) {
        size_t end = text.find('\n', line);
        if (end == std::string::npos) end = text.size();
        if (labelStart(text[line])) {
            size_t k = line + 1;
            while (k < end && labelChar(text[k])) ++k;
            if (k < end && text[k] == ':') {
                if (!preferred.empty() && text.compare(line, k - line, preferred) == 0 && k - line == preferred.size())
                    return preferred;
                if (first.empty()) first = text.substr(line, k - line);
            }
        }
        line = end + 1;
    }
    return first;
}

// The engine settings turned on in the export's comments: ";", blanks, FAMISTUDIO_NAME, blanks,
// "=", blanks, "1" (what follows the 1 does not matter). Leftmost matches, not overlapping.
std::set<std::string> engineSettings(const std::string& text) {
    static const std::string kPrefix = "FAMISTUDIO_";
    std::set<std::string> names;
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        if (text[i] != ';') {
            ++i;
            continue;
        }
        size_t k = i + 1;
        while (k < n && blank(text[k])) ++k;
        const size_t nameStart = k;
        bool ok = text.compare(k, kPrefix.size(), kPrefix) == 0;
        if (ok) {
            k += kPrefix.size();
            const size_t rest = k;
            while (k < n && settingChar(text[k])) ++k;
            ok = k > rest;
        }
        const size_t nameEnd = k;
        if (ok) {
            while (k < n && blank(text[k])) ++k;
            ok = k < n && text[k] == '=';
        }
        if (ok) {
            ++k;
            while (k < n && blank(text[k])) ++k;
            ok = k < n && text[k] == '1';
        }
        if (ok) {
            names.insert(text.substr(nameStart, nameEnd - nameStart));
            i = k + 1;
        } else {
            ++i;
        }
    }
    return names;
}

}  // namespace

std::string musicDefaultsInc() { return "HAS_MUSIC = 0\nHAS_FS_SFX = 0\nHAS_DPCM = 0\n"; }

MusicBuild musicConfig(const std::string& musicText, const std::string& sfxText, unsigned long long dpcmSize) {
    MusicBuild b;
    if (musicText.empty()) {
        if (!sfxText.empty())
            b.notes.push_back("FamiStudio sound effects need a FamiStudio music file too: they're left out.");
        b.includeText = musicDefaultsInc();
        return b;
    }
    const std::string music = firstLabel(musicText, "music_data");
    if (music.empty()) {
        b.notes.push_back(
            "The music file has no data label: is it a FamiStudio Sound Engine export (ca65)? Music left out.");
        b.includeText = musicDefaultsInc();
        return b;
    }
    b.hasMusic = true;
    std::string sfx;
    if (!sfxText.empty()) {
        sfx = firstLabel(sfxText, "sounds");
        if (!sfx.empty())
            b.hasSfx = true;
        else
            b.notes.push_back("The sound effects file has no data label: left out.");
    }
    const std::set<std::string> settings = engineSettings(musicText);
    for (const std::string& s : settings)
        if (s.compare(0, 15, "FAMISTUDIO_EXP_") == 0) {
            b.notes.push_back(
                "The songs use expansion audio (VRC6, FDS...): an NROM cartridge can't play it. Use plain 2A03 channels.");
            break;
        }
    if (dpcmSize > 0) {
        // The samples end at or below kDpcmEnd, start on a 64-byte boundary and must stay at $C000
        // or above, where the DMC can fetch them.
        if (dpcmSize <= kDpcmEnd - 49152) {
            b.hasDpcm = true;
            b.dpcmStart = (int)((kDpcmEnd - dpcmSize) & ~63ull);
        } else {
            b.notes.push_back("The DPCM samples are too big (" + std::to_string(dpcmSize / 1024) +
                              " KB; at most 15 KB): they're left out.");
        }
    }
    // No fixed buffer: a label of any length stays whole with its line end.
    b.includeText = "HAS_MUSIC = 1\nHAS_FS_SFX = " + std::to_string(b.hasSfx ? 1 : 0) +
                    "\nHAS_DPCM = " + std::to_string(b.hasDpcm ? 1 : 0) + "\n.define MUSIC_DATA " + music + "\n";
    if (b.hasSfx) b.includeText += ".define SFX_DATA " + sfx + "\n";
    if (b.hasDpcm) {
        char line[96];
        std::snprintf(line, sizeof line, "FAMISTUDIO_DPCM_OFF = $%04X   ; the samples (ld65 -D __DPCM_START__)\n",
                      (unsigned)b.dpcmStart);
        b.includeText += line;
    }
    for (const std::string& s : settings) {
        if (s.compare(0, 15, "FAMISTUDIO_EXP_") == 0) continue;
        // Without samples in the game the engine must not look for them: with DPCM support on it
        // needs FAMISTUDIO_DPCM_OFF, which only placed samples define.
        if ((s == "FAMISTUDIO_USE_DELTA_COUNTER" || s == "FAMISTUDIO_CFG_DPCM_SUPPORT") && !b.hasDpcm) continue;
        b.includeText += s + " = 1\n";
    }
    return b;
}

}  // namespace nes
