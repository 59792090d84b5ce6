/*
 * Keeps the sound list and the places that refer to it by index in step, and turns the list into
 * assembler and C text and back. Deleting a sound shifts the later indexes, so the stored
 * references are rewritten in the same call. Both exports take their constant names from one
 * helper, so the source and the header agree on spelling, and table bytes go through another that
 * maps an index outside the list to "none". The import works line by line: split into words, check
 * name and value, then update or append.
 */
#include "nes/sound_list.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "nes/codegen.h"
#include "nes/metasprite.h"

namespace nes {

namespace {

std::string num(long long v) { return std::to_string(v); }

bool validSound(const DocState& state, int r) { return r >= 0 && r < (int)state.soundDefs.size(); }

// The table byte of a sound reference: the sound's number's low 8 bits, 255 for none.
int soundByte(const DocState& state, int r) {
    // The index is tested before the subscript, so -1 or an index past the end gives 255. A sound
    // numbered 300 gives 300 & 255 = 44.
    return validSound(state, r) ? (int)((unsigned)state.soundDefs[(size_t)r].number & 0xFFu) : 255;
}

// Sounds, game states and events share this fallback: an empty name becomes "sound", so text
// always follows the prefix.
std::string ident(const std::string& name) { return cIdentifier(name.empty() ? "sound" : name); }

std::string kindPrefix(const SoundDef& d) { return d.isMusic ? "MUS" : "SND"; }

// "  .byte " and the values joined by ",".
std::string byteRow(const std::vector<int>& values) {
    std::string line = "  .byte ";
    // The comma goes before each value but the first: {3, 255} gives ".byte 3,255".
    for (size_t i = 0; i < values.size(); ++i) line += (i ? "," : "") + num(values[i]);
    return line + "\n";
}

// The sound constants' names, made unique so that the source and the header define each once.
std::vector<std::string> soundConstants(const DocState& state) {
    std::vector<std::string> names;
    // Names are pushed in list order because both exports pair names[i] with soundDefs[i].
    for (const SoundDef& d : state.soundDefs) names.push_back(kindPrefix(d) + "_" + ident(d.name));
    return uniqueLabels(names);
}

// Plain comparisons do not depend on the locale and accept negative char values, which
// std::isspace does not.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c; }

std::string lowerText(std::string s) {
    for (char& c : s) c = lowerAscii(c);
    return s;
}

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// ASCII only, and no digit in front: "SFX_1" passes; "1UP", "SFX.UP" and the empty name that "=5"
// yields are refused.
bool validName(const std::string& n) {
    if (n.empty() || !(isLetter(n[0]) || n[0] == '_')) return false;
    for (char c : n)
        if (!(isLetter(c) || isDigit(c) || c == '_')) return false;
    return true;
}

// A constant's value: "$1F", "0x1F" or decimal, with an optional sign; every character used and
// the result inside a 32-bit int.
bool parseValue(std::string v, int& out) {
    while (!v.empty() && (v.back() == ';' || isSpace(v.back()))) v.pop_back();
    // A word of nothing but semicolons is empty by now, and v[0] below needs a character.
    if (v.empty()) return false;
    int base = 10;
    size_t i = 0;
    if (v[0] == '$') {
        base = 16;
        i = 1;
    } else if (v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) {
        base = 16;
        i = 2;
    }
    bool negative = false;
    // The sign is looked for after the prefix: "-12" gives -12 and "$-1F" gives -31, while "-$1F"
    // is read as decimal and fails at the '$'.
    if (i < v.size() && (v[i] == '+' || v[i] == '-')) negative = v[i++] == '-';
    // As the standard conversion does, base 16 takes a "0x" after the sign when a digit follows.
    if (base == 16 && i + 2 < v.size() && v[i] == '0' && (v[i + 1] == 'x' || v[i + 1] == 'X') && hexDigit(v[i + 2]) >= 0)
        i += 2;
    // A prefix or sign with nothing behind it, such as "$" or "-", is no number.
    if (i >= v.size()) return false;
    long long value = 0;
    for (; i < v.size(); ++i) {
        const int d = base == 16 ? hexDigit(v[i]) : isDigit(v[i]) ? v[i] - '0' : -1;
        if (d < 0) return false;
        value = value * base + d;
        // The bound is 2147483648, one above INT_MAX, because that magnitude is still valid with a
        // minus sign. Testing after each digit also keeps a long digit string from overflowing the
        // long long.
        if (value > (long long)INT_MAX + 1) return false;
    }
    if (negative) value = -value;
    // With the sign applied the exact range can be tested: 2147483648 fails here, -2147483648
    // passes. The output is written only after this, so a failed parse leaves it alone.
    if (value > INT_MAX || value < INT_MIN) return false;
    out = (int)value;
    return true;
}

// Name and value words of one line; false when the line is no constant.
bool constantWords(std::string line, std::string& name, std::string& value) {
    // A semicolon starts a comment in assembler text. A #define line keeps it, and parseValue
    // later strips it from the end of a value such as "5;".
    if (line.find(';') != std::string::npos && line.find("#define") == std::string::npos) line.resize(line.find(';'));
    if (line.find("//") != std::string::npos) line.resize(line.find("//"));
    std::vector<std::string> w;
    for (size_t i = 0; i < line.size();) {
        while (i < line.size() && isSpace(line[i])) ++i;
        size_t j = i;
        while (j < line.size() && !isSpace(line[j])) ++j;
        // The word is empty only when blanks end the line. Skipping it means each stored word has
        // at least one character, which the back() call below relies on.
        if (j > i) w.push_back(line.substr(i, j - i));
        i = j;
    }
    // "SFX_UP=3" is one word. Either side of the '=' may come out empty; the importer's name and
    // value checks turn that away.
    if (w.size() == 1) {
        const size_t eq = w[0].find('=');
        if (eq == std::string::npos) return false;
        name = w[0].substr(0, eq);
        value = w[0].substr(eq + 1);
        return true;
    }
    // "SFX_UP= 3" is accepted, but "SFX_UP =3" is not, since the '=' must end the first word.
    if (w.size() == 2) {
        if (w[0].back() != '=') return false;
        name = w[0].substr(0, w[0].size() - 1);
        value = w[1];
        return true;
    }
    if (w.size() >= 3) {
        if (w[0] == "#define" || lowerText(w[0]) == ".define") {
            name = w[1];
            value = w[2];
            return true;
        }
        const std::string second = lowerText(w[1]);
        if (w[1] == "=" || second == ".equ" || second == "equ") {
            name = w[0];
            value = w[2];
            return true;
        }
    }
    return false;
}

}  // namespace

// The index is compared as it is, without a range check, so passing -1 would list the places that
// have no sound.
std::vector<std::string> soundUses(const DocState& state, int s) {
    std::vector<std::string> out;
    const int count = screenCount(state);
    for (int i = 0; i < count; ++i)
        if (screenAt(state, i).soundIndex == s) out.push_back("Map screen " + num(i));
    for (size_t k = 0; k < state.screenItems.size(); ++k) {
        // The current entry is the live map, which the first loop has covered; visiting it here
        // would list its screens twice.
        if ((int)k == state.curScreenItem) continue;
        const ScreenItem& item = state.screenItems[k];
        if (item.nametable.soundIndex == s) out.push_back(item.name);
        // The entry's own nametable was tested just above, so its current map screen is left out
        // here and not reported a second time.
        for (size_t j = 0; j < item.screens.size(); ++j)
            if ((int)j != item.curScreen && item.screens[j].soundIndex == s) out.push_back(item.name + " screen " + num((long long)j));
    }
    for (const GameState& g : state.gameStates)
        if (g.music == s) out.push_back("State: " + g.name);
    for (const NtObjType& t : state.ntObjTypes)
        for (const SoundEvent& e : t.sounds)
            if (e.sound == s) out.push_back(t.name + ": " + e.event);
    // Frames are stored from 0 and shown from 1: stored frame 0 reads "frame 1".
    for (const FrameSound& f : state.frameSounds)
        if (f.sound == s) out.push_back(f.sprite + " frame " + num((long long)f.frame + 1));
    return out;
}

void deleteSound(DocState& state, int d) {
    if (d < 0 || d >= (int)state.soundDefs.size()) return;
    state.soundDefs.erase(state.soundDefs.begin() + d);
    // With d = 2, a reference to 2 becomes -1, 3 becomes 2, and 1 or -1 stays. Each reference must
    // pass through here exactly once, because a second pass would shift it again. A new field that
    // stores a sound index needs its own call below.
    auto repair = [d](int& r) {
        if (r == d) r = -1;
        else if (r > d) --r;
    };
    forEachNametable(state, [&](Nametable& nt, int) { repair(nt.soundIndex); });
    for (GameState& g : state.gameStates) repair(g.music);
    for (NtObjType& t : state.ntObjTypes)
        for (SoundEvent& e : t.sounds) repair(e.sound);
    for (FrameSound& f : state.frameSounds) repair(f.sound);
}

// Only builds the record; the caller appends it. The name counts sounds of both kinds, while the
// number looks at one kind: after two tracks numbered 0 and 1, the first effect is "Sfx 3" with
// number 0.
SoundDef newSound(const DocState& state, bool music) {
    SoundDef d;
    d.isMusic = music ? 1 : 0;
    d.name = (music ? "Music " : "Sfx ") + num((long long)state.soundDefs.size() + 1);
    bool any = false;
    long long top = 0;
    for (const SoundDef& o : state.soundDefs) {
        if ((o.isMusic != 0) != music) continue;
        // The first sound of the kind sets the maximum directly instead of competing with 0, so a
        // kind whose only number is -5 continues at -4.
        top = any ? std::max<long long>(top, o.number) : o.number;
        any = true;
    }
    // The sum is made in long long because top + 1 would overflow an int at INT_MAX; there the new
    // sound gets INT_MAX as well.
    d.number = any ? (int)std::min<long long>(top + 1, INT_MAX) : 0;
    return d;
}

std::string soundsAsm(const DocState& state) {
    std::string out = "; Sounds exported by Pixaroon. $FF = none.\n\n";
    const std::vector<std::string> names = soundConstants(state);
    // Constants carry the whole number, while the tables below hold its low 8 bits: a sound
    // numbered 300 is defined as 300 and appears in a table as 44.
    for (size_t i = 0; i < names.size(); ++i) out += names[i] + " = " + num(state.soundDefs[i].number) + "\n";

    out += "\n; music per map screen (left to right, top to bottom)\nscreen_music:\n";
    std::vector<int> bytes;
    for (int i = 0; i < screenCount(state); ++i) bytes.push_back(soundByte(state, screenAt(state, i).soundIndex));
    out += byteRow(bytes);

    if (!state.gameStates.empty()) {
        out += "\n; music per game state\n";
        std::vector<std::string> labels;
        for (const GameState& g : state.gameStates) labels.push_back("STATE_" + ident(g.name));
        labels = uniqueLabels(labels);
        bytes.clear();
        // Each constant is the state's position, and the bytes are collected in the same order, so
        // a STATE_ constant serves as the offset into state_music.
        for (size_t i = 0; i < labels.size(); ++i) {
            out += labels[i] + " = " + num((long long)i) + "\n";
            bytes.push_back(soundByte(state, state.gameStates[i].music));
        }
        out += "state_music:\n" + byteRow(bytes);
    }

    bool anyEvent = false;
    for (const NtObjType& t : state.ntObjTypes) anyEvent |= !t.sounds.empty();
    if (anyEvent) {
        out += "\n; sounds per object type: .byte count, then per event .byte event id, sound\n";
        // An event's id is its position in this list of distinct names, in order of first
        // appearance. Types that use the same event name share one id, and reordering types or
        // events can change the ids.
        std::vector<std::string> events;
        for (const NtObjType& t : state.ntObjTypes)
            for (const SoundEvent& e : t.sounds)
                if (std::find(events.begin(), events.end(), e.event) == events.end()) events.push_back(e.event);
        std::vector<std::string> labels;
        for (const std::string& e : events) labels.push_back("EV_" + ident(e));
        // Different event names can turn into the same identifier; making the labels unique keeps
        // one definition for each id.
        labels = uniqueLabels(labels);
        for (size_t k = 0; k < labels.size(); ++k) out += labels[k] + " = " + num((long long)k) + "\n";
        out += "object_sounds:\n";
        // One pointer per object type, in type order. The labels use the type's index, so they
        // stay distinct even when type names repeat.
        for (size_t t = 0; t < state.ntObjTypes.size(); ++t) out += "  .word object_sounds_" + num((long long)t) + "\n";
        for (size_t t = 0; t < state.ntObjTypes.size(); ++t) {
            const NtObjType& type = state.ntObjTypes[t];
            out += "object_sounds_" + num((long long)t) + ":  ; " + commentText(type.name) + "\n  .byte " +
                   num((long long)type.sounds.size());
            for (const SoundEvent& e : type.sounds) {
                // The search always succeeds, because the list was gathered from these same
                // events. A type whose one event has id 2 and plays sound 5 gives ".byte 1, 2, 5".
                const long long k = std::find(events.begin(), events.end(), e.event) - events.begin();
                out += ", " + num(k) + ", " + num(soundByte(state, e.sound));
            }
            out += "\n";
            if (type.sounds.empty()) out += "  .byte 0\n";
        }
    }

    if (!state.frameSounds.empty()) {
        out += "\n; sounds on animation frames: .byte sprite index, frame, sound ... $FF\nframe_sounds:\n";
        for (const FrameSound& f : state.frameSounds) {
            int sprite = -1;
            // The name is turned into an index at export time. There is no early exit, so among
            // sprites of the same name the last one wins.
            for (size_t i = 0; i < state.sprites.size(); ++i)
                if (state.sprites[i].name == f.sprite) sprite = (int)i;
            // An entry whose sprite was renamed or deleted has no index to write and is left out.
            if (sprite < 0) continue;
            out += "  .byte " + num(sprite) + ", " + num(f.frame) + ", " + num(soundByte(state, f.sound)) + "  ; " +
                   commentText(f.sprite) + "\n";
        }
        // The $FF stands where the next row's sprite index would be and ends the table. It is
        // written even when all entries were skipped.
        out += "  .byte $FF\n";
    }
    return out;
}

std::string soundsHeader(const DocState& state) {
    std::string out = "// Sounds exported by Pixaroon\n#pragma once\n";
    const std::vector<std::string> names = soundConstants(state);
    for (size_t i = 0; i < names.size(); ++i) out += "#define " + names[i] + " " + num(state.soundDefs[i].number) + "\n";
    out += "extern const unsigned char screen_music[];\n";
    // Same condition as in soundsAsm, which writes state_music only when there are game states.
    if (!state.gameStates.empty()) out += "extern const unsigned char state_music[];\n";
    return out;
}

int importSoundConstants(DocState& state, const std::string& text) {
    int taken = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // The last line may lack a newline. A '\r' before the newline counts as white space and
        // drops out when the line is split.
        if (end == std::string::npos) end = text.size();
        std::string name, value;
        int number = 0;
        if (constantWords(text.substr(start, end - start), name, value) && validName(name) && parseValue(value, number)) {
            SoundDef* known = nullptr;
            for (SoundDef& d : state.soundDefs)
                if (d.name == name) {
                    known = &d;
                    break;
                }
            // Only the number changes: position, kind and preview stay, so references remain
            // valid. The match is case-sensitive. A name that occurs twice in the text updates the
            // sound its first line added, and both lines are counted.
            if (known) {
                known->number = number;
            } else {
                const std::string low = lowerText(name);
                SoundDef d;
                d.name = name;
                // The kind is guessed from the name in any case: "MUS_TITLE" and "BossSong" become
                // music, "SFX_JUMP" an effect.
                d.isMusic = low.find("music") != std::string::npos || low.find("song") != std::string::npos ||
                                    low.compare(0, 4, "mus_") == 0
                                ? 1
                                : 0;
                d.number = number;
                state.soundDefs.push_back(d);
            }
            ++taken;
        }
        start = end + 1;
    }
    return taken;
}

// "Sfx 01-Jump" gives "sfx01jump", and so does "sfx_01_jump". A name without ASCII letters or
// digits gives an empty key.
std::string squash(const std::string& s) {
    std::string key;
    for (char c : s)
        if (isLetter(c) || isDigit(c)) key += lowerAscii(c);
    return key;
}

}  // namespace nes
