// Sound records of the document: the list of music tracks and sound effects, and the places
// that name one (game states, object-type events, sprite animation frames). A place names a
// sound by its index in DocState::soundDefs, -1 for none; any index outside the list means none.
#pragma once
#include <cstdint>
#include <string>

namespace nes {

// One music track or sound effect.
struct SoundDef {
    std::string name;         // as typed or imported; may be empty
    uint8_t isMusic = 0;      // non-zero: music track, else sound effect
    int number = 0;           // the sound engine's id; exports use its low 8 bits
    std::string previewPath;  // WAV, OGG, MP3 or FLAC played as preview; empty: none
};

// One game state (Title, Pause, ...) with its music.
struct GameState {
    std::string name;
    int music = -1;
};

// The sound of one event (spawn, hit, die, ...) of an object type.
struct SoundEvent {
    std::string event;
    int sound = -1;
};

// A sound that starts on one animation frame of a sprite. The sprite is named, not indexed, so a
// renamed or deleted sprite leaves the entry behind rather than pointing it at another sprite.
struct FrameSound {
    std::string sprite;
    int frame = 0;   // counted from 0
    int sound = -1;
};

}  // namespace nes
