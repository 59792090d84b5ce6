#include "nes/gamemusic.h"
#include "nes/gamedata.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <map>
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

// The settings the engine copy is configured with: the "FAMISTUDIO_NAME = value" lines of its
// config section, the ".if !FAMISTUDIO_CFG_EXTERNAL" block that game builds skip (they configure
// the engine from game_data.inc), outside any conditional inside it and before its ".else".
// Values are numbers as written ($hex, %binary, decimal). found: the block is there.
struct EngineConfig {
    bool found = false;
    std::map<std::string, std::string> settings;
};

// The line [begin, end) up to its comment, trimmed. The ';' is looked for within the line alone:
// searching on to the file's end would make a file of lines without comments quadratic.
std::string lineWithoutComment(const std::string& text, size_t begin, size_t end) {
    end = static_cast<size_t>(std::find(text.begin() + static_cast<std::ptrdiff_t>(begin),
                                        text.begin() + static_cast<std::ptrdiff_t>(end), ';') -
                              text.begin());
    while (begin < end && blank(text[begin])) ++begin;
    while (end > begin && blank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

// The directive a line starts with, lower case (".if", ".endif"...), or empty.
std::string directive(const std::string& line) {
    if (line.empty() || line[0] != '.') return {};
    size_t k = 1;
    while (k < line.size() && labelChar(line[k])) ++k;
    std::string d = line.substr(0, k);
    for (char& c : d)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return d;
}

bool numberValue(const std::string& v) {
    if (v.empty()) return false;
    const size_t from = v[0] == '$' || v[0] == '%' ? 1 : 0;
    if (from == v.size()) return false;
    for (size_t k = from; k < v.size(); ++k) {
        const char c = v[k];
        const bool digit = c >= '0' && c <= '9', hex = (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
        if (!(digit || (v[0] == '$' && hex))) return false;
        if (v[0] == '%' && c > '1') return false;
    }
    return true;
}

EngineConfig engineConfig(const std::string& text) {
    EngineConfig config;
    int depth = 0;        // conditionals open inside the config block (1: the block itself)
    bool taking = false;  // in the block's own part (not its .else)
    size_t line = 0;
    while (line < text.size()) {
        size_t end = text.find('\n', line);
        if (end == std::string::npos) end = text.size();
        const std::string l = lineWithoutComment(text, line, end);
        line = end + 1;
        const std::string d = directive(l);
        if (depth == 0) {
            if (d != ".if") continue;
            std::string cond;
            for (size_t k = 3; k < l.size(); ++k)
                if (!blank(l[k])) cond += l[k];
            if (cond != "!FAMISTUDIO_CFG_EXTERNAL" && cond != ".notFAMISTUDIO_CFG_EXTERNAL" &&
                cond != "FAMISTUDIO_CFG_EXTERNAL=0")
                continue;
            config.found = true;
            depth = 1;
            taking = true;
            continue;
        }
        if (d.compare(0, 3, ".if") == 0) {
            ++depth;
        } else if (d == ".endif") {
            if (--depth == 0) taking = false;
        } else if ((d == ".else" || d == ".elseif") && depth == 1) {
            taking = false;
        } else if (taking && depth == 1 && d.empty() && labelStart(l.empty() ? ' ' : l[0])) {
            const size_t eq = l.find('=');
            if (eq == std::string::npos) continue;
            std::string name = l.substr(0, eq), value = l.substr(eq + 1);
            while (!name.empty() && blank(name.back())) name.pop_back();
            size_t v = 0;
            while (v < value.size() && blank(value[v])) ++v;
            value = value.substr(v);
            // The switches: features, engine settings and expansion chips (not addresses or sizes).
            bool ok = (name.compare(0, 15, "FAMISTUDIO_USE_") == 0 || name.compare(0, 15, "FAMISTUDIO_CFG_") == 0 ||
                       name.compare(0, 15, "FAMISTUDIO_EXP_") == 0) &&
                      name.size() > 15 && numberValue(value);
            for (char c : name) ok = ok && settingChar(c);
            if (ok) config.settings[name] = value;
        }
    }
    return config;
}

// Settings game_data.inc must not repeat: engine.s sets them for every game (the effects streams
// from the effects export, the cartridge's timing) and the build places the samples.
bool settingEngineOwns(const std::string& s) {
    return s == "FAMISTUDIO_CFG_EXTERNAL" || s == "FAMISTUDIO_CFG_NTSC_SUPPORT" ||
           s == "FAMISTUDIO_CFG_SFX_SUPPORT" || s == "FAMISTUDIO_CFG_SFX_STREAMS" || s == "FAMISTUDIO_DPCM_OFF";
}

}  // namespace

const char kMusicSettingsUnknownNote[] =
    "The songs' engine settings can't be known: famistudio_ca65.s has no config section (.if "
    "!FAMISTUDIO_CFG_EXTERNAL) and the music export names none (\"; FAMISTUDIO_USE_... = 1\" lines). Songs that use "
    "release notes, volume or pitch tracks, slides, vibrato or arpeggios will freeze the game: add those lines "
    "to the music export, or put back the engine's config section.";

std::string musicDefaultsInc() { return "HAS_MUSIC = 0\nHAS_FS_SFX = 0\nHAS_DPCM = 0\n"; }

MusicBuild musicConfig(const std::string& musicText, const std::string& sfxText, unsigned long long dpcmSize,
                       const std::string& engineText) {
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
    // What the songs and effects take in the cartridge, for the build's notes and advice.
    b.dataBytes = sourceDataBytes(musicText) + (b.hasSfx ? sourceDataBytes(sfxText) : 0);
    // The engine copy's own configuration counts as much as the export's comments (FamiStudio's
    // exports need not carry them): a song may use what either turns on.
    const std::set<std::string> commented = engineSettings(musicText);
    const EngineConfig config = engineConfig(engineText);
    std::map<std::string, std::string> settings = config.settings;
    for (const std::string& s : commented) {
        auto it = settings.find(s);
        if (it == settings.end() || it->second == "0") settings[s] = "1";
    }
    if (!engineText.empty() && !config.found && commented.empty()) b.notes.push_back(kMusicSettingsUnknownNote);
    for (const auto& [s, value] : settings)
        if (s.compare(0, 15, "FAMISTUDIO_EXP_") == 0 && value != "0") {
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
    for (const auto& [s, value] : settings) {
        if (s.compare(0, 15, "FAMISTUDIO_EXP_") == 0 || settingEngineOwns(s)) continue;
        // Without samples in the game the engine must not look for them: with DPCM support on it
        // needs FAMISTUDIO_DPCM_OFF, which only placed samples define.
        if ((s == "FAMISTUDIO_USE_DELTA_COUNTER" || s == "FAMISTUDIO_CFG_DPCM_SUPPORT") && !b.hasDpcm) continue;
        b.includeText += s + " = " + value + "\n";
    }
    return b;
}

}  // namespace nes
