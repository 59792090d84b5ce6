// The CHR animations as data a game plays: a ca65 source and a C header holding, per animation,
// its frames, each frame's vblank writes (or bank-swap page) and each frame's duration.
#pragma once
#include <string>

namespace nes {

struct DocState;

// The ca65 source; empty without animations. False, with "Could not export: " and the animation
// and frame in `error` and `text` empty, when a value does not fit the byte or word it is written
// as (more than 255 writes in a frame, a 1 KB page above 255, a copy from a CHR tile above $FFFF).
bool chrAnimsAsm(const DocState& state, std::string& text, std::string& error);

// The C header; always its comment and "#pragma once", even without animations. Fails as the
// source does, so no value is ever cut to fit an unsigned char.
bool chrAnimsC(const DocState& state, std::string& text, std::string& error);

}  // namespace nes
