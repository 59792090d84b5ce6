// Keyboard shortcuts: the fixed table of named actions, the user's current chords, and the two
// text forms of a chord (the saved name and the on-screen name).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "imgui.h"

namespace keys {

struct Action {
    const char* id;
    const char* category;
    const char* label;
    ImGuiKeyChord chord;   // default first chord, 0 for none
    ImGuiKeyChord chord2;  // default second chord, 0 for none
    bool repeat;           // fires again on the key repeat while held
};

// The table, in its fixed row order (window order, text order and search order).
const std::vector<Action>& actions();
int indexOf(const char* id);

// Current chords per action: first = slot 0, second = slot 1.
using ChordPair = std::pair<ImGuiKeyChord, ImGuiKeyChord>;
std::vector<ChordPair>& current();
std::vector<ChordPair>& keysRef();

bool pressed(const char* id);
std::string label(const char* id, bool both);
ImGuiKeyChord chordPressedNow();
int findChord(ImGuiKeyChord chord, int except, int* slot);
void reset(int index);
void resetAll();
bool isDefault(int index);

std::string chordName(ImGuiKeyChord chord);
std::string chordPretty(ImGuiKeyChord chord);
ImGuiKeyChord parseChord(const std::string& text);

// Shortcut lines "id=key|second key": all actions, or only those that differ from the defaults.
std::string serialize(bool onlyChanged);
bool parseLine(const std::string& line);
// Applies a shortcut file's text line by line (";" comments and empty lines skipped); returns the
// number of lines that named an action.
int applyText(const std::string& text);

}  // namespace keys
