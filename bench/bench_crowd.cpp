// The shipped games' frame budget with a crowd as users make them (tests/app/game_crowd.h): each
// case's ROM built by the editor's game build (the real ca65 and ld65), played in fceux 2.6.5
// standing and walking, then in random play (jumps, hurts, stomps, coins, their effects over the
// song), and per case and part of the play the worst frame: the CPU cycles from the NMI to the
// main loop's end (the engine's frame_end mark), the margin to the next NMI, the lag frames, and where that frame's cycles went (the
// main loop's parts, each from its start to the next one's; the NMI and the IRQs' time inside the
// parts they interrupt) and the game events in it. Then the cases the editor allows that don't fit, with the build's note.
// Also smooth up / down worlds (crowd::smoothCases), walked down through their rows and played.
// Needs fceux (/usr/games/fceux), cc65 and an X display (Xvfb). With a folder as its argument the
// game folders stay there; with a case's name after it, only that case runs.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/editor.h"
#include "app/process.h"
#include "nes/fileio.h"
#include "nes/palette.h"
#include "tests/app/game_crowd.h"
#include "tests/app/fceux_environment.h"
#include "tests/app/game_labels.h"
#include "tests/app/ui_test_context.h"

namespace fs = std::filesystem;

namespace {

// The main loop's parts, in their order in a frame (engine_flow.s's main_loop), after wait_frame's
// CHR animation and pad.
const char* const kParts[] = {"update_player", "update_objects", "touches",        "camera_y",     "camera",
                              "row_stream",    "spawn_edges",    "spawn_rows",     "spawn_watch",    "late_look",      "hud_update",   "publish_scroll",
                              "draw_sprites",  "modules_frame"};

// The game events' names, by play_sound's A (SND_JUMP ..).
const char* const kEvents[] = {"jump", "hurt", "stomp", "pickup", "die", "level", "shoot"};

// One stretch of the play's frames: its worst frame and its lag frames.
struct Worst {
    int frames = 0, lags = 0;
    long worst = -1;
    std::vector<std::pair<std::string, long>> worstParts;  // each part's start, cycles after the NMI
    std::vector<int> worstEvents;                          // the game events of that frame
    int worstAt = 0;                                       // that frame, counted from the stretch's start
};

struct Result {
    bool ok = false;
    std::string error;
    Worst walked, played;  // the plan's standing and walking; the random play after it
    std::vector<std::string> notes;
};

// Frames of random play after the walk.
constexpr int kRandomFrames = 11000;

// Builds the case's project through the editor's game build in folder/name; the ROM's path, or
// empty with the error.
std::string build(Editor& ed, const fs::path& folder, const std::string& name, const fixtures::GameInput& in, int mapper,
                  std::string& error) {
    ed.errorText.clear();
    ed.doc.state = in.doc;
    ++ed.doc.revision;
    ed.doc.projectPath = (folder / name / "game.pxp").string();
    ed.doc.state.templateId = "platformer";
    ed.doc.state.templateOptions["platformer"]["MAPPER"] = mapper;
    ed.gameBuild(false);
    for (int i = 0; i < 6000 && ed.game.future.valid(); ++i) {
        ed.gamePoll();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    error = ed.errorText;
    return error.empty() ? ed.game.rom : std::string();
}

// Plays the ROM through the case's plan and then, in a case played, kRandomFrames of random play
// in fceux; per frame whether it lagged, the cycles from the NMI to the frame's end and to each
// part's start, the game events and whether the picture showed. A lag counts while the picture shows (not while a
// life or a new game starts, with rendering off).
Result play(const fs::path& folder, const std::string& rom, const std::map<std::string, int>& labels, const crowd::Case& c) {
    Result r;
    const fs::path emu = folder / "emulator";
    fs::create_directories(emu / "home");
    const fs::path palette = emu / "master.pal";
    nes::writeFile(palette.string(), std::vector<unsigned char>(nes::masterPalette(), nes::masterPalette() + 192));
    const fs::path log = emu / "frames.txt";
    std::string lua = "emu.speedmode(\"maximum\")\nlocal out = io.open([[" + log.string() + "]], \"w\")\n";
    // A frame's cycles count from the NMI whose vertical blank its main loop waited for (wait_frame
    // goes on at chr_animate), so that a frame running past the next NMI shows its whole length.
    lua += "local nmiAt, startAt, endAt, marks = -1, -1, -1, {}\n";
    lua += "memory.registerexecute(" + std::to_string(labels.at("nmi")) + ", function() nmiAt = debugger.getcyclescount() end)\n";
    lua += "memory.registerexecute(" + std::to_string(labels.at("chr_animate")) +
           ", function() startAt = nmiAt; endAt = -1; marks = {}; events = {} end)\n";
    lua += "events = {}\nmemory.registerexecute(" + std::to_string(labels.at("play_sound")) +
           ", function() events[#events + 1] = memory.getregister(\"a\") end)\n";
    lua += "memory.registerwrite(" + std::to_string(labels.at("frame_end")) +
           ", function() if startAt >= 0 then endAt = debugger.getcyclescount() - startAt end end)\n";
    std::vector<std::string> parts;
    for (const char* p : kParts)
        if (labels.count(p)) {
            parts.push_back(p);
            lua += "memory.registerexecute(" + std::to_string(labels.at(p)) + ", function() if marks[" +
                   std::to_string(parts.size()) + "] == nil and startAt >= 0 then marks[" + std::to_string(parts.size()) +
                   "] = debugger.getcyclescount() - startAt end end)\n";
        }
    lua += "local function frame(buttons)\n  joypad.set(1, buttons)\n  emu.frameadvance()\n"
           "  local t = {emu.lagged() and 1 or 0, memory.readbyte(" + std::to_string(labels.at("picture_on")) + "), endAt}\n"
           "  for i = 1, " + std::to_string(parts.size()) + " do t[#t + 1] = marks[i] or -1 end\n"
           "  t[#t + 1] = #events\n  for _, e in ipairs(events) do t[#t + 1] = e end\n"
           "  out:write(table.concat(t, \" \"), \"\\n\")\nend\n";
    int walkFrames = 0;
    for (const crowd::Stretch& s : crowd::plan(c)) {
        lua += "for i = 1, " + std::to_string(s.frames) + " do frame({" + s.buttons + "}) end\n";
        walkFrames += s.frames;
    }
    for (const crowd::Stretch& s : crowd::randomPlay(c.played ? kRandomFrames : 0))
        lua += "for i = 1, " + std::to_string(s.frames) + " do frame({" + s.buttons + "}) end\n";
    lua += "memory.registerexecute(" + std::to_string(labels.at("play_sound")) + ", nil)\nout:close()\nemu.exit()\n";
    const fs::path script = emu / "play.lua";
    std::ofstream(script) << lua;
    const int code = platform::runProcess(
        {"/usr/games/fceux", "--no-config", "1", "--sound", "0", "--palette", palette.string(), "--loadlua", script.string(), rom},
        emu.string(), (emu / "fceux_log.txt").string(), 600000,
        fceuxEnvironment(emu));
    if (code != 0) {
        r.error = "fceux exited with " + std::to_string(code) + " (see " + (emu / "fceux_log.txt").string() + ")";
        return r;
    }
    std::ifstream in(log);
    bool playing = false;
    int n = 0, shown = 0;  // frames read; the picture showed on the frame before
    for (std::string line; std::getline(in, line); ++n) {
        std::istringstream f(line);
        int lag = 0, picture = 0, events = 0;
        long end = -1;
        f >> lag >> picture >> end;
        std::vector<long> marks(parts.size(), -1);
        for (long& m : marks) f >> m;
        f >> events;
        std::vector<int> event(static_cast<size_t>(std::max(events, 0)));
        for (int& e : event) f >> e;
        const bool before = shown;
        shown = picture;
        if (!playing) {
            playing = end >= 0;  // play begins with the first frame whose main loop ended
            continue;
        }
        Worst& w = n < walkFrames ? r.walked : r.played;
        ++w.frames;
        w.lags += lag && picture && before;
        if (end > w.worst) {
            w.worst = end;
            w.worstAt = n < walkFrames ? n : n - walkFrames;
            w.worstEvents = event;
            w.worstParts.assign(1, {"pad", 0});
            for (size_t i = 0; i < parts.size(); ++i)
                if (marks[i] >= 0) w.worstParts.emplace_back(parts[i], marks[i]);
            w.worstParts.emplace_back("frame_end", end);
        }
    }
    r.ok = r.walked.frames > 0 && (r.played.frames > 0 || !c.played);
    if (!r.ok) r.error = "no frame of play";
    return r;
}

void report(const crowd::Case& c, const Result& r) {
    if (c.rows > 1)
        std::printf("%s: %s, smooth up / down, %dx%d screens, %d walkers and %d coins a screen, %s of %d fields, walk %.1f px a "
                    "frame, sound update +%d cycles\n",
                    c.name, c.mapper == 4 ? "MMC3" : "NROM", c.screens, c.rows, c.walkers, c.coins,
                    c.smoothHud == 2 ? "a status bar" : "HUD sprites", c.hudFields, c.walk, c.soundBusy);
    else
        std::printf("%s: %s, %d objects, %d screens, %s, %d HUD fields, walk %.1f px a frame, sound update +%d cycles\n",
                    c.name, c.mapper == 4 ? "MMC3" : "NROM", crowd::objects(c), c.screens,
                    c.waveLines ? ("parallax, main and a " + std::to_string(c.waveLines) + "-line wavy band").c_str() : "no bands",
                    c.hudFields, c.walk, c.soundBusy);
    if (!r.ok) {
        std::printf("  failed: %s\n", r.error.c_str());
        return;
    }
    for (const Worst* w : {&r.walked, &r.played}) {
        if (w->frames == 0) continue;
        std::printf("  %s worst frame: ends %ld cycles after the NMI", w == &r.walked ? "standing and walking," : "random play,",
                    w->worst);
        std::printf("; margin %ld cycles (%.1f%% of the frame); %d lag frames in %d\n", crowd::kFrameCycles - w->worst,
                    100.0 * (crowd::kFrameCycles - w->worst) / crowd::kFrameCycles, w->lags, w->frames);
        std::printf("    that frame (%d):", w->worstAt);
        for (size_t i = 0; i + 1 < w->worstParts.size(); ++i)
            std::printf(" %s %ld", w->worstParts[i].first.c_str(), w->worstParts[i + 1].second - w->worstParts[i].second);
        for (int e : w->worstEvents) std::printf(" +%s", e >= 0 && e < 7 ? kEvents[e] : "sound");
        std::printf("\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "bench_crowd needs an X display for fceux (Xvfb)\n");
        return 1;
    }
    if (::access("/usr/games/fceux", X_OK) != 0) {
        std::fprintf(stderr, "bench_crowd needs fceux (/usr/games/fceux)\n");
        return 1;
    }
    fs::path root = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / ("bench_crowd." + std::to_string(::getpid()));
    fs::create_directories(root);
    std::error_code ec;
    fs::copy(fs::path(PIXAROON_SOURCE_DIR) / "templates", root / "templates",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    if (ec) {
        std::fprintf(stderr, "couldn't copy the templates: %s\n", ec.message().c_str());
        return 1;
    }
    UiTestContext ui;
    Editor ed(nullptr);
    ed.exeDir = root.string();

    std::vector<crowd::Case> cases = crowd::cases();
    // What the editor allows beyond the budget: the build says which part costs what.
    crowd::Case longWave = cases[1];
    longWave.name = "mmc3_wavy_120";
    longWave.waveLines = 120;
    cases.push_back(longWave);
    crowd::Case wide = cases[1];  // 4 of the walkers 24x16: 46 sprites with the player's
    wide.name = "mmc3_bands_wide_crowd";
    wide.wide = 4;
    cases.push_back(wide);
    crowd::Case longPlayed = cases[2];
    longPlayed.name = "mmc3_long_level_played";
    longPlayed.played = true;
    cases.push_back(longPlayed);
    // The same crowds with a cast of 16 bosses of 16x24 besides: the sprites' frames in a bank of their own,
    // mapped while they are drawn.
    crowd::Case banked = cases[1];
    banked.name = "mmc3_bands_crowd_frames_banked";
    banked.bosses = 16;
    cases.push_back(banked);
    crowd::Case longBanked = longPlayed;
    longBanked.name = "mmc3_long_level_frames_banked";
    longBanked.bosses = 16;
    cases.push_back(longBanked);
    for (const crowd::Case& c : crowd::smoothCases()) cases.push_back(c);
    // A case's name on the command line after the folder: that case alone.
    if (argc > 2)
        cases.erase(std::remove_if(cases.begin(), cases.end(), [&](const crowd::Case& c) { return std::string(c.name) != argv[2]; }),
                    cases.end());
    int failed = 0;
    for (const crowd::Case& c : cases) {
        fixtures::GameInput in = crowd::project(c);
        Result r;
        fs::remove_all(root / c.name, ec);  // a game folder of an earlier run keeps its engine files
        if (!crowd::addSong(root / c.name, PIXAROON_SOURCE_DIR "/tests/data", in, c.soundBusy)) {
            r.error = "couldn't copy the stand-in sound engine";
        } else {
            const std::string rom = build(ed, root, c.name, in, c.mapper, r.error);
            if (!rom.empty()) {
                r = play(root / c.name, rom, readLabels(fs::path(ed.gameFolder()) / "game.lbl"), c);
                r.notes = ed.game.notes;
            }
        }
        report(c, r);
        for (const std::string& n : r.notes)
            if (n.find("cycles") != std::string::npos) std::printf("  build note: %s\n", n.c_str());
        failed += !r.ok;
    }
    if (argc <= 1) fs::remove_all(root, ec);
    return failed ? 1 : 0;
}
