// Filling a game folder beside the project before a build: the Game Type's files (older unchanged
// versions replaced, user edits kept), the modules found there and the music exports. Everything
// is written by temporary file and rename, never through a link that could point elsewhere.
#pragma once
#include <string>
#include <vector>

#include "nes/gamemodules.h"
#include "nes/gamemusic.h"
#include "nes/gametemplate.h"

namespace nes {

// Replaces each file of t's update list in game whose text still hashes to a listed older version
// by the Game Type's current file from source, keeping the old one beside it with ".old" appended.
// Returns how many files were replaced; copy errors are ignored.
int updateTemplateFiles(const GameTemplate& t, const std::string& source, const std::string& game);

// Copies the Game Type folder source into game, recursively; files already in game (or anything
// standing at their name) are kept. Links are followed only while they point inside source. False
// with the system's message in error when a copy fails.
bool copyTemplateFolder(const std::string& source, const std::string& game, std::string& error);

// The modules of game/"modules": folders (or links to one) whose name does not start with "_"
// holding a "module.s", named by cIdentifier of the folder or of module.txt's "name =" line, sorted
// by folder name. A folder whose name would break modules.s (a double quote, a backslash, a control
// character) is left out with a note.
std::vector<GameModule> scanGameModules(const std::string& game, std::vector<std::string>& notes);

// Resolves the project's music and sound-effect paths (relative ones against projectDir), checks
// them with musicConfig (the ".dmc" beside the music export gives the samples) and copies what it
// accepts to game/"music" as song.s, sfx.s and song.dmc. Missing files become notes.
// With the music accepted, the FamiStudio sound engine's source found beside the music export
// goes to game/"music"/famistudio_ca65.s and the include gets "FS_ENGINE = 1"; without it the
// note kMusicOffNote says so and the game plays its own effects only.
MusicBuild stageMusic(const std::string& projectDir, const std::string& musicFile, const std::string& sfxFile,
                      const std::string& game);

extern const char kMusicOffNote[];

// The FamiStudio sound engine source (famistudio_ca65.s) beside the music export musicFile
// (relative to projectDir), or empty when it isn't there as a regular file.
std::string musicEngineBeside(const std::string& projectDir, const std::string& musicFile);

// Writes a file of the game folder: by temporary file and rename, replacing a link standing at
// path instead of writing through it.
bool writeGameFile(const std::string& path, const std::string& bytes);

}  // namespace nes
