// The game build's pieces that run without an Editor: finding the cc65 tools and the build task
// that runs them.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "nes/gamedata.h"

// Where a cc65 tool is: folder/tool, else folder/bin/tool, else the bare name (found on PATH).
std::string toolPath(const std::string& folder, const char* tool);

// The emulator Build and Run starts: the setting when it is set; else Mesen beside the program;
// else `mesen`, then `fceux`, found in the folders of PATH or after them in fallback (/usr/games,
// where Debian installs fceux, a folder many users' PATH lacks). Empty when there is none.
std::string findEmulator(const std::string& setting, const std::string& exeDir,
                         const std::string& fallback = "/usr/games");

// How the menu and the messages name an emulator program: "Mesen", "FCEUX", else its file name.
std::string emulatorName(const std::string& program);

// What the build task works with: its own copies, made before it starts.
struct GameToolJob {
    std::string folder;       // the game folder, where the tools run
    std::string rom;          // the ROM ld65 writes
    std::string ca65, ld65;   // programs
    std::string dpcmDefine;   // "__DPCM_START__=$FE00" (a job that writes the data sets it from the music)
    std::string config;       // "nes.cfg" or "nes_mmc3.cfg"
    std::string chrDefine;    // "__CHR_SIZE__=$2000"
    int limitMs = 60000;
    nes::RomLayout layout;    // what the cartridge's areas hold, for the refusal of an overflow
    // The build's data, written by the task before the tools run, so reading the music exports and
    // the sound engine (megabytes, maybe) never holds up the window: the generated files without
    // the music's part, the music settings of the project, and the notes that follow the music's.
    // Without writeData the task only runs the tools.
    bool writeData = false;
    nes::GameFiles files;
    std::string projectDir, musicFile, sfxFile;
    std::vector<std::string> notesAfter;
    // Tests: taskStarts runs first in the task; beforeTools runs just before ca65 starts, with the
    // name of the build's own folder (the moment another process could tamper with it).
    std::function<void()> taskStarts;
    std::function<void(const std::string& buildFolder)> beforeTools;
    // Tests: the free bytes of the disk holding the open game folder; empty: the system's figure.
    std::function<unsigned long long(int folderFd)> freeBytes;
};

// The build task's result.
struct GameBuildResult {
    std::string error;               // empty: the ROM was built
    bool wroteData = false;          // the generated files were written: notes are this build's
    std::vector<std::string> notes;  // the generated files', the music's, then the job's notesAfter
    unsigned long long romBytes = 0;
};

// The text of the game folder's "build_log.txt", where the cc65 tools write; empty when there is
// none or it cannot be read.
std::string readBuildLog(const std::string& gameFolder);

// The build task: with writeData, stages the music and writes the generated files into the game
// folder; then deletes the old log and outputs, runs ca65 on main.s and ld65 on main.o in the game
// folder (as by hand), both logging to "build_log.txt" (made afresh) and writing the outputs the
// build names into a fresh folder of the build's own, and renames them (main.o, game.map,
// game.lbl, game.dbg and the ROM) into the game folder. A missing output fails the build; a
// system without /proc/self/fd, through which the tools reach that folder, fails it first.
GameBuildResult runGameBuild(const GameToolJob& job);
// The refusal for ld65's log when the game's code and data overflow one of the cartridge's areas
// or the console's RAM (a project too big for it: the user changes the project, not the code):
// per area, the cartridge, what the area holds, the bytes over and what to change. Empty for
// other failures.
std::string romOverflow(const std::string& log, const nes::RomLayout& layout);

// What a built game's linker map says of the PRG that stays mapped whatever bank is switched in
// (MMC3: $C000 up to the DPCM samples or $FE00; NROM: $8000 up to them): its size, what the code
// and data there take, and the game's data of RODATA (MMC3: the tables; NROM: with the screens and
// songs) with where they run: there, or (MMC3) in the cartridge's RAM at $6000, whose free bytes
// ramFree gives; MMC3's bank 14 (the still screens, the tables' load image, the engine's cold code
// and the songs when they share it) has bank14Free, and each switched bank its bytes (bankBytes).
// known is false when the map names no segment there.
struct FixedRoom {
    bool known = false;
    int size = 0, used = 0, free = 0;
    int tables = 0;
    bool tablesInRam = false;
    int ramFree = -1;
    int coldCode = 0;       // the engine's cold code in bank 14 (the COLD segment)
    int bank14Free = -1;
    std::vector<int> bankBytes = std::vector<int>(15, 0);  // MMC3: what each 16 KB bank holds
};
FixedRoom fixedRoom(const std::string& map, bool mmc3);

// What the game's tables take in all, what lies where (the cartridge's RAM, the sprites' frames'
// bank, bank 14; NROM: its 32 KB with the screens and songs) and, with the linker's map (room),
// what is free there: the one set of words and figures every note and message of the build gives
// of them. Without room, the figures the data were made with.
std::string tablesText(const nes::RomLayout& layout, const FixedRoom* room);
// The part of the game's data that takes the most room (the sprites' frames, the screens, the
// songs, the objects placed, the Game Objects' tables, the other tables), what to change to make
// it smaller, and the next ones with their bytes: "the sprites' frames take the most room, ...".
std::string biggestPartText(const nes::RomLayout& layout);
// The build's note of the linker's map: "The fixed 16 KB ($C000-$FDFF) has 1,234 bytes free ...",
// then the tables' words.
std::string fixedRoomNote(const FixedRoom& room, const nes::RomLayout& layout);
