// The FamiStudio exports a game plays: which data labels start the engine, which engine settings
// the songs need, where the DPCM samples sit, and the include that tells the game sources.
#pragma once
#include <string>
#include <vector>

namespace nes {

// What the music check lets into the game. Music left out takes the sound effects and the
// samples with it.
// The samples end below $FE00: the games' last page holds their reset and interrupt entry points
// (the linker configurations' FIXED area).
constexpr int kDpcmEnd = 0xFE00;

struct MusicBuild {
    bool hasMusic = false;
    bool hasSfx = false;
    bool hasDpcm = false;
    bool hasEngine = false;          // the user's sound engine is beside the export: the songs play
    std::string includeText;         // HAS_MUSIC, HAS_FS_SFX, HAS_DPCM, the labels and settings
    std::vector<std::string> notes;  // for the user, in the order they arise
    int dpcmStart = kDpcmEnd;        // CPU address of the samples; kDpcmEnd when there are none
    int dataBytes = 0;               // the bytes the songs' and effects' exports hold (their .byte and .word lines)
};

// Checks the song export, the sound-effects export (whole texts, empty for none) and the size of
// the DPCM sample file (0 for none). Never fails: every problem is a note.
// The engine settings the songs need (FAMISTUDIO_USE_..., FAMISTUDIO_CFG_...) come from the
// export's "; FAMISTUDIO_... = 1" comments and from the config section of engineText, the user's
// famistudio_ca65.s (empty: none), which the game's build skips; with neither, the note
// kMusicSettingsUnknownNote says the songs may not play.
MusicBuild musicConfig(const std::string& musicText, const std::string& sfxText, unsigned long long dpcmSize,
                       const std::string& engineText = std::string());

extern const char kMusicSettingsUnknownNote[];

// The include of a game without music.
std::string musicDefaultsInc();

}  // namespace nes
