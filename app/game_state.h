// The game build's state in the Editor (editor/panels_game.cpp, app/game_build.cpp): the running
// build task, what its end needs, and the cached Game Types.
#pragma once
#include <cstdint>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "app/process.h"
#include "nes/gamedata.h"
#include "nes/gamemodules.h"
#include "nes/gamemusic.h"
#include "nes/gametemplate.h"

struct GameState {
    std::future<std::string> future;  // the build task's result: empty text success, else the error
    std::thread worker;               // the build task's thread: joined when its result is taken
    bool run = false;                 // start the emulator when this build succeeds
    std::string rom;                  // ROM the last started build writes
    std::string emulator;             // emulator found when it started; empty none
    std::string folder;               // its game folder (the emulator's log goes there)
    std::vector<std::string> notes;   // of the last build that wrote its data files
    std::vector<nes::GameTemplate> templateCache;
    std::vector<std::string> templateProblems;  // of the last scan: template.ini files too large to read
    double templateTime = -100.0;     // ImGui::GetTime() of the last scan
    int toolLimitMs = 60000;          // how long ca65 or ld65 may run; tests shorten it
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
    // Tests hand in their own generated files; empty: nes::makeGameFiles of the document.
    std::function<nes::GameFiles(const std::vector<nes::GameModule>&, const nes::GameTemplate&, const nes::MusicBuild&)>
        makeFiles;

    GameState() = default;
    GameState(const GameState&) = delete;
    GameState& operator=(const GameState&) = delete;
    // Quitting mid-build: the tool's group is ended, so the task (whose thread is joined here) ends at once.
    ~GameState() {
        if (future.valid()) platform::endRunningProcesses();
        if (worker.joinable()) worker.join();
    }
};
