// The sound list's operations on the document: where a sound plays, deleting one with the repair
// of every reference to it, the ca65 / C exports, and reading names and numbers from a sound
// engine's constants file.
#pragma once
#include <string>
#include <vector>

#include "nes/document.h"

namespace nes {

// One line per place that plays sound `s`: map screens of the live map, the other Screens
// entries (their own screen, then their map screens), game states, object-type events and
// animation frames, in that order. Empty when the sound is used nowhere.
std::vector<std::string> soundUses(const DocState& state, int s);

// Erases sound `d` and repairs every reference: d becomes -1, those above it move down by one.
// Nothing happens for an index outside the list.
void deleteSound(DocState& state, int d);

// A new sound for the list's end: "Music n" / "Sfx n" with n the count after adding, numbered one
// above the largest number of its kind (0 for the first of its kind).
SoundDef newSound(const DocState& state, bool music);

// The ca65 source with one constant per sound, state and event, and the music / sound tables.
std::string soundsAsm(const DocState& state);
// The matching C header: the sound constants and the music tables' declarations.
std::string soundsHeader(const DocState& state);

// Reads NAME = number, #define NAME number and NAME .equ number lines (and close variants) into
// the list: a known name gets the new number, a new one is appended. Returns the lines taken.
int importSoundConstants(DocState& state, const std::string& text);

// The key that matches a sound to a preview file: ASCII letters and digits, lower-cased.
std::string squash(const std::string& s);

}  // namespace nes
