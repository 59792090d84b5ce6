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

// The game folder, open. The build and the AI hand-off make, read and replace its files relative to
// this descriptor and open each of its sub-folders without following a link, so a link inside the
// game folder, put there beforehand or swapped in meanwhile, never leads a write out of it.
struct GameDir {
    int fd = -1;       // O_DIRECTORY; -1 while not open
    std::string path;  // UTF-8, for messages

    GameDir() = default;
    GameDir(GameDir&& o) noexcept;
    GameDir& operator=(GameDir&& o) noexcept;
    GameDir(const GameDir&) = delete;
    GameDir& operator=(const GameDir&) = delete;
    ~GameDir();
};

// The folder a game build gets for the tools' outputs inside the game folder (".build-" and eight
// hex digits): made by an exclusive create under a fresh name and used by its descriptor only, so
// nothing stands in it but what the build puts there, whatever modes and owners the disk shows (a
// USB stick or a shared folder maps them). Its mark, the file kBuildFolderMark inside, says it is a
// build's; the mark is locked while the build uses the folder. It is emptied and removed when it goes.
struct BuildFolder {
    int fd = -1;        // O_DIRECTORY; -1 while there is none
    int markFd = -1;    // the mark, locked while the folder is used
    std::string name;   // its name in the parent folder
    int parentFd = -1;  // not owned

    BuildFolder() = default;
    BuildFolder(const BuildFolder&) = delete;
    BuildFolder& operator=(const BuildFolder&) = delete;
    ~BuildFolder();
    // False with the system's reason in error; nothing is left behind then.
    bool make(int parent, std::string& error);
};

extern const char kBuildFolderMark[];

// Removes what builds killed before their end left in the folder open as parentFd: the ".build-"
// folders holding a build's mark that no running build holds (its lock; on a disk without locks,
// a mark older than a day), and, of the folders older versions made, empty ones. Only the files a
// build puts there go; a folder holding anything else stays, and so does every folder without the
// mark (a user's own ".build-tools"), a link, and anything of another kind.
void removeOldBuildFolders(int parentFd);

// Opens the game folder game (UTF-8), making it and its parents first when create is set. False
// with the reason in error when it cannot be opened or is itself a link.
bool openGameDir(const std::string& game, GameDir& dir, std::string& error, bool create = true);

// Writes rel (a path inside the game folder, "/" separators, no "." or ".." parts) by temporary
// file and rename, making missing sub-folders. The temporary file is made beside rel, so the rename
// stays on rel's disk (a sub-folder may be another disk mounted there). A link standing at rel is
// replaced, not written through; a sub-folder on the way that is a link (or no folder) fails. With
// keepExisting, whatever already stands at rel is kept (*kept, when given, says so) and the result
// is true. False with the reason in *error (when given): the system's words for it ("No space left
// on device"), or which part is a link.
bool writeGameFile(const GameDir& dir, const std::string& rel, const std::string& bytes, std::string* error = nullptr,
                   bool keepExisting = false, bool* kept = nullptr);

// Reads the regular file at rel, following no link on the way. False with the reason in *error.
bool readGameFile(const GameDir& dir, const std::string& rel, std::string& out, unsigned long long limit,
                  std::string* error = nullptr);

// Whether anything (a link too, not followed) stands at rel.
bool gameEntryExists(const GameDir& dir, const std::string& rel);

// Why rel cannot be written into the game folder as it stands on disk: a sub-folder on its way, or
// the name itself, is a link or no folder (the game folder may be missing: it is made). Empty when
// it can.
std::string gameWriteProblem(const std::string& game, const std::string& rel);

// Copies the file from (outside the game folder) to rel in it, through a temporary file, so a
// failed copy leaves nothing behind; with keepExisting whatever stands at rel is kept. False with
// the reason in error.
bool copyIntoGame(const GameDir& dir, const std::string& from, const std::string& rel, bool keepExisting,
                  std::string& error);

// The hidden folder of the game folder that keeps the shipped text of each template file the build
// wrote (".shipped/engine_draw.s"): the base against which the user's edits of a file are merged
// into a later version of it.
extern const char kShippedFolder[];

// Brings the files of t's update list in game to this version (the Game Type's files in source). A
// file whose text still hashes to a listed older version is replaced, the old one set aside at
// ".old" (".old2" .. ".old9" when a file of the user's stands there), named in a note. A file the
// user edited is merged with this version's against the shipped text it began from (kept in
// kShippedFolder, or for a folder from before that, a listed version the user's file is with lines
// added at its end or one line added): where clean, the merged text takes its place and the user's
// own goes beside it as ".mine" (".mine2" ..), named in a note. Where not (both changed the same
// lines, or the file is too large or too changed to merge), it stays as it is and this version's
// goes beside it as ".new" (".new2" .. ".new9" when a file of the user's stands there); for a file
// the assembler or linker reads (.s, .inc, .asm, .cfg) stops gets the message saying what to merge,
// as the game must not build from two versions of its engine, for the others notes gets a note.
// The file the user makes from the ".new" copy is their edit of this version and builds: this
// version's text becomes the kept base then, and the earlier one is kept beside it (".earlier") to
// tell a file still of the earlier version, left as it was or put back from a backup, from it (the
// nearer of the two in lines changed; without an earlier text, the ".new" copy still standing). A
// file still of the earlier version is merged or stops as above. A file holding this version's
// lines in order among the user's is this version's. Returns how many files took this version;
// copy errors are ignored.
int updateTemplateFiles(const GameTemplate& t, const std::string& source, const GameDir& game,
                        std::vector<std::string>* notes = nullptr, std::vector<std::string>* stops = nullptr);

// Copies the Game Type folder source into game, recursively, each file through a temporary file
// (and into kShippedFolder, as the base of later merges); files already in game (or anything
// standing at their name) are kept, and so is anything that is
// not a real folder standing at a sub-folder's name (a link to elsewhere is not written into).
// Links in source are followed only while they point inside source. False with the file and the
// system's message in error ("main.s: No space left on device") when a copy fails.
bool copyTemplateFolder(const std::string& source, const GameDir& game, std::string& error);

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
                      const GameDir& game);

extern const char kMusicOffNote[];

// The FamiStudio sound engine source (famistudio_ca65.s) beside the music export musicFile
// (relative to projectDir), or empty when it isn't there as a regular file.
std::string musicEngineBeside(const std::string& projectDir, const std::string& musicFile);

}  // namespace nes
