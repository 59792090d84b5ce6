// The game build's state in the Editor (editor/panels_game.cpp, app/game_build.cpp): the running
// build task, what its end needs, and the cached Game Types.
#pragma once
#include <cstdint>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "app/game_build.h"
#include "nes/gamedata.h"
#include "nes/gamemodules.h"
#include "nes/gamemusic.h"
#include "nes/gametemplate.h"

struct GameState {
    std::future<GameBuildResult> future;  // the build task's result
    std::thread worker;                   // the build task's thread: joined when its result is taken
    bool run = false;                 // start the emulator when this build succeeds
    // The project the running build was started for (nes::Document::identity). Its result counts
    // only while that project is the open one, however it went and came back (New, Open, an
    // import, undo or redo); otherwise its end is logged and nothing else, so no note, status or
    // emulator of one project turns up under another.
    uint64_t builtFor = 0;
    std::string rom;                  // ROM the last started build writes
    std::string emulator;             // emulator found when it started; empty none
    std::string folder;               // its game folder (the emulator's log goes there)
    std::vector<std::string> notes;   // of the last build that wrote its data files
    std::vector<nes::GameTemplate> templateCache;
    std::vector<std::string> templateProblems;  // of the last scan: template.ini files too large to read
    double templateTime = -100.0;     // ImGui::GetTime() of the last scan
    int toolLimitMs = 60000;          // how long ca65 or ld65 may run; tests shorten it
    // The emulator Build and Run started last (an id of platform::startProcess, 0 none): a
    // second Build and Run ends it and starts the new build, and it goes when the editor does.
    int emulatorProcess = 0;
    int emulatorGraceMs = 500;        // how long a restarted one may take to close when asked before it is killed
    std::string emulatorFallback = "/usr/games";  // searched for an emulator after PATH; tests move it
    // The emulator found without a setting, as the Settings window and the Game menu name it every
    // frame they are open: searched again when PATH, the program's folder or the fallback differ
    // from the last search's, or a second after it (an emulator installed meanwhile is found).
    std::string emulatorFound;
    std::string emulatorSearchKey;
    double emulatorSearchTime = -100.0;  // ImGui::GetTime() of the last search
    bool showGameOptions = false;
    bool showMusicFiles = false;
    bool optionDragging = false;      // a slider drag has opened its undo step
    // Tests hand in their own generated files (the music's part is added by the build task);
    // empty: nes::makeGameFilesWithoutMusic of the document.
    std::function<nes::GameFiles(const std::vector<nes::GameModule>&, const nes::GameTemplate&)> makeFiles;
    std::function<void()> taskStarts;  // tests: runs first in the build task

    GameState() = default;
    GameState(const GameState&) = delete;
    GameState& operator=(const GameState&) = delete;
    // Quitting mid-build: the tool's group is ended, so the task (whose future waits here) ends at
    // once. The emulator goes too: a game left running would outlive the editor that started it.
    ~GameState();
};
