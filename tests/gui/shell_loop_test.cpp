// The frame loop's passes in a real window: it sleeps while nothing happens and draws again for input
// that comes through the window's callbacks, keeps drawing during playback, ends the sleep for a
// status message that dims, and draws the frame that takes a worker's result as soon as the worker
// ends; SIGTERM and SIGINT are the close button, both in this process and for the real program.
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "app/process.h"
#include "app/x11_clipboard.h"
#include "gui_fixture.h"
#include "nes/image.h"
#include "nes/nexxt.h"
#include "tests/waits.h"

extern char** environ;

namespace {

int countOf(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// Whether the thread sleeps (in a wait, as opposed to running or ready to run).
bool threadSleeps(pid_t thread) {
    const std::string stat = readAll("/proc/self/task/" + std::to_string(thread) + "/stat");
    const size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'S';
}

class LoopTest : public GuiFixture {
protected:
    std::vector<double> waits;        // the timeouts of the waits of the passes since the last clear
    std::function<void()> duringWait;  // runs once inside the next wait, as an arriving event would
    double wokeAt = 0;                 // the clock at the end of the last wait

    void SetUp() override {
        GuiFixture::SetUp();
        fakeSleep();
    }

    // The wait for events sleeps by moving the clock on, so a test runs seconds of idle time at once.
    void fakeSleep() {
        app.waitEvents = [this](double seconds) {
            waits.push_back(seconds);
            glfwSetTime(glfwGetTime() + seconds);
            wokeAt = glfwGetTime();
            if (duringWait) {
                const std::function<void()> event = std::move(duringWait);
                duringWait = nullptr;
                event();
            }
        };
    }

    // One pass of the loop; true when it drew a frame.
    bool pass() {
        const int frame = ImGui::GetFrameCount();
        EXPECT_TRUE(shell::runPass(app, *editor));
        return ImGui::GetFrameCount() != frame;
    }

    // Passes until one sleeps a whole idle slice and draws nothing; false when none does.
    bool reachIdle(int limit = 200) {
        for (int i = 0; i < limit; ++i) {
            waits.clear();
            if (!pass() && waits == std::vector<double>{shell::Pacing::kIdleWait}) return true;
        }
        return false;
    }

    // Idle with nothing timed to come: no status message still to dim, no layout save pending.
    bool settle() {
        if (!reachIdle()) return false;
        for (int i = 0; i < 100 && (editor->secondsToTimedChange() < 1e6 || ImGui::GetCurrentContext()->SettingsDirtyTimer > 0); ++i)
            pass();
        return reachIdle();
    }

    // The pointer moves over the window: the real callback the GUI back end installed, which hands
    // the event on to the loop's own.
    void pointerTo(ImVec2 p) {
        const GLFWcursorposfun installed = glfwSetCursorPosCallback(app.window, nullptr);
        glfwSetCursorPosCallback(app.window, installed);
        ASSERT_NE(installed, nullptr);
        installed(app.window, p.x, p.y);
    }
};

}  // namespace

TEST_F(LoopTest, IdleLoopSleepsAndInputThroughTheWindowWakesIt) {
    // Nothing timed is left to come: the start-up's layout save counts from the frames the machine
    // drew, and on a slow one it comes due within the passes below, which must all sleep whole.
    ASSERT_TRUE(settle());
    for (int i = 0; i < 5; ++i) {
        waits.clear();
        EXPECT_FALSE(pass());
        EXPECT_EQ(waits, std::vector<double>{shell::Pacing::kIdleWait});
    }

    // The pointer comes to rest on the tool bar's New button during a sleep: that pass draws, a few
    // more settle, one more comes when the tooltip delay has passed, and the tooltip is up.
    ImGuiWindow* toolbar = window("Toolbar");
    ASSERT_NE(toolbar, nullptr);
    const float fh = ImGui::GetFrameHeight();
    const ImVec2 button(toolbar->ContentRegionRect.Min.x + fh * 0.5f, toolbar->ContentRegionRect.Min.y + fh * 0.5f);
    duringWait = [&] { pointerTo(button); };
    waits.clear();
    EXPECT_TRUE(pass());
    int drawn = 1;
    for (int i = 0; i < 40 && !(waits.size() > 1 && waits.back() == shell::Pacing::kIdleWait); ++i) drawn += pass();
    EXPECT_EQ(waits.back(), shell::Pacing::kIdleWait);
    // One frame of slack: on a busy machine a slow pass can let the tooltip delay run out while the
    // first settling frames are still coming, which shifts the second run by one.
    EXPECT_LE(drawn, 2 * (shell::Pacing::kSettleFrames + 1) + 1);
    EXPECT_TRUE(shown("##Tooltip_00"));
    EXPECT_TRUE(reachIdle(3));
}

TEST_F(LoopTest, PlaybackDrawsEveryPassAndAStatusMessageEndsTheSleepWhenItDims) {
    ASSERT_TRUE(reachIdle());
    nes::Sprite s = nes::Sprite::make("Hero", 8, 8);
    s.addFrame(0, false);
    editor->doc.state.sprites.push_back(s);
    editor->curSpriteIndex = 0;
    editor->playing = true;
    waits.clear();
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(pass());
    EXPECT_TRUE(waits.empty());
    editor->playing = false;
    ASSERT_TRUE(reachIdle());

    // A message set in a frame dims six seconds later, and the pass whose sleep ends there draws.
    frames(1);
    ImGui::GetCurrentContext()->SettingsDirtyTimer = 0.0f;  // no layout save due first to end a sleep
    editor->setStatus("Saved.");
    const double setAt = app.frameClock;
    waits.clear();
    int passes = 0;
    while (!pass() && passes < 40) ++passes;
    EXPECT_GT(waits.size(), 1u);
    EXPECT_NEAR(wokeAt - setAt, kStatusFreshSeconds, 0.01);
    EXPECT_TRUE(reachIdle());
}

namespace {

// The clipboard read's gate: the seam's owner answers once it opens, with an empty clipboard.
std::shared_future<void> g_clipboardGate;
bool gatedTargets(std::vector<std::string>& out) {
    g_clipboardGate.wait();
    out.clear();
    return true;
}
bool noFetch(const std::string&, std::vector<unsigned char>&) { return false; }

}  // namespace

// A job on a thread of its own (an Import read, the picture job, the clipboard read, a NEXXT
// metasprite bank or session, the game build)
// that ends while the loop sleeps without input: the loop draws the frame that takes its result at
// once, not at the next input. Each job waits at a gate the test opens once the loop is idle.
TEST_F(LoopTest, AWorkerThatEndsWhileTheLoopSleepsHasItsResultTakenAtOnce) {
    namespace fs = std::filesystem;
    const std::string picture = dir + "/pic.png";
    std::string error;
    ASSERT_TRUE(ui::savePngFile(picture, 16, 8, std::vector<uint32_t>(16 * 8, 0xFF2040F0u), error)) << error;
    // The game build's tools: a ca65 that waits for the gate file, then fails.
    const fs::path gateFile = fs::path(dir) / "gate";
    putText(fs::path(dir) / "templates" / "platformer" / "main.s", "; main\n");
    putText(fs::path(dir) / "templates" / "platformer" / "nes.cfg", "cfg\n");
    putText(fs::path(dir) / "templates" / "platformer" / "template.ini", "[template]\nname = Platformer\ngamefolder = _game\n");
    putText(fs::path(dir) / "tools" / "ca65", "#!/bin/sh\nwhile [ ! -e '" + gateFile.string() + "' ]; do sleep 0.01; done\nexit 1\n");
    putText(fs::path(dir) / "tools" / "ld65", "#!/bin/sh\nexit 1\n");
    for (const char* tool : {"ca65", "ld65"}) ::chmod((fs::path(dir) / "tools" / tool).c_str(), 0755);

    // A metasprite bank of one metasprite.
    const std::string bank = dir + "/bank.msb";
    std::string msb(nes::kMsbBytes, '\xFF');
    msb[0] = msb[1] = 64;
    msb[2] = 64, msb[3] = 1, msb[4] = 0, msb[5] = 64;
    putText(bank, msb);
    // A NEXXT session whose screen starts with tile 42.
    const std::string session = dir + "/level.nss";
    nes::DocState level;
    level.nametable.tiles[0] = 42;
    putText(session, nes::exportNss(level, nullptr));

    ImportState& s = editor->importState;
    struct Case {
        const char* job;
        std::function<void(std::shared_future<void>)> start;  // starts the job, which waits for the gate
        std::function<bool()> taken;                         // the frame has taken its result
    };
    const Case cases[] = {
        {"Import read",
         [&](std::shared_future<void> gate) {
             s.startRead = [gate](const std::string& path) {
                 return importRunDetached([gate, path] {
                     gate.wait();
                     return importReadFile(path);
                 });
             };
             std::string why;
             ASSERT_TRUE(editor->importOpenFile(picture, why)) << why;
         },
         [&] { return !s.reading.valid() && s.name == "pic.png"; }},
        {"Import picture job",
         [&](std::shared_future<void> gate) {
             s.startPicture = [gate](ImportPictureRequest request) {
                 return importRunDetached([gate, request] {
                     gate.wait();
                     return importMakePicture(request);
                 });
             };
             nes::Image second;
             second.width = 24;
             second.height = 16;
             second.pixels.assign(24 * 16, 0xFF10E020u);
             editor->importSetImage(second, "second.png");
         },
         [&] { return !s.picturing.valid() && s.working && s.working->width == 24; }},
        {"clipboard read",
         [&](std::shared_future<void> gate) {
             g_clipboardGate = gate;
             setClipboardSeam({gatedTargets, noFetch});
             ASSERT_TRUE(editor->importFromClipboard());
         },
         [&] { return !s.reading.valid() && editor->statusText.find("The clipboard has no image.") == 0; }},
        {"metasprite bank",
         [&](std::shared_future<void> gate) {
             editor->nexxt.jobStarts = [gate] { gate.wait(); };
             std::string why;
             ASSERT_TRUE(editor->importMsbFile(bank, why)) << why;
             editor->nexxt.jobStarts = nullptr;
         },
         [&] { return !editor->nexxt.bank.valid() && editor->doc.state.sprites.size() == 1; }},
        {"NEXXT session",
         [&](std::shared_future<void> gate) {
             // The bank's sprite is no work to ask about here: the session lands with no question.
             editor->doc.chrDirty = editor->doc.palDirty = editor->doc.namDirty = editor->doc.projectDirty = 0;
             editor->nexxt.jobStarts = [gate] { gate.wait(); };
             editor->openPaths({session});
             editor->nexxt.jobStarts = nullptr;
             ASSERT_TRUE(editor->nexxt.session.valid());
         },
         [&] { return !editor->nexxt.session.valid() && editor->doc.state.nametable.tiles[0] == 42; }},
        {"game build",
         [&](std::shared_future<void>) {
             editor->doc.projectPath = dir + "/hero.pxp";
             editor->cc65Path = dir + "/tools";
             editor->game.makeFiles = [](const std::vector<nes::GameModule>&, const nes::GameTemplate&) {
                 nes::GameFiles files;
                 files.chr.assign(8192, 0);
                 return files;
             };
             editor->gameBuild(false);
             ASSERT_TRUE(editor->game.future.valid()) << editor->errorText;
         },
         [&] { return !editor->game.future.valid() && editor->errorText.find("ca65") != std::string::npos; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.job);
        std::promise<void> gate;
        c.start(gate.get_future().share());
        if (HasFatalFailure()) return;
        // The job waits; the loop goes idle with nothing timed to come.
        ASSERT_TRUE(settle());
        EXPECT_FALSE(c.taken());
        gate.set_value();
        putText(gateFile, "");
        // The job ends on its own thread. The next passes sleep as long as nothing wakes them (the
        // clock only moves in the waits); the first one that draws must be the one after the end.
        // Were the end to wake nothing, no pass would ever draw (a hang, ctest's to end): however
        // long the job takes, it is the end that counts, not a number of passes.
        while (!pass()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_TRUE(c.taken());
        // Jobs the result started (the picture job after a read) end too before the next case.
        ASSERT_TRUE(importWaitForJobs(60000));
        frames(2);
        s.startRead = nullptr;
        s.startPicture = nullptr;
        setClipboardSeam({});
        fs::remove(gateFile);
    }
}

// A minimised window draws nothing, but a build that ends meanwhile is still taken: Build and Run's
// emulator starts while the window is down, not when it comes back.
TEST_F(LoopTest, AMinimisedWindowStillTakesAFinishedBuild) {
    namespace fs = std::filesystem;
    const fs::path gateFile = fs::path(dir) / "gate";
    putText(fs::path(dir) / "templates" / "platformer" / "main.s", "; main\n");
    putText(fs::path(dir) / "templates" / "platformer" / "nes.cfg", "cfg\n");
    putText(fs::path(dir) / "templates" / "platformer" / "template.ini", "[template]\nname = Platformer\ngamefolder = _game\n");
    putText(fs::path(dir) / "tools" / "ca65",
            "#!/bin/sh\nwhile [ ! -e '" + gateFile.string() + "' ]; do sleep 0.01; done\necho o > \"$3\"\n");
    putText(fs::path(dir) / "tools" / "ld65",
            "#!/bin/sh\nwhile [ $# -gt 0 ]; do\n  case \"$1\" in -o) echo NES > \"$2\";; -m|-Ln|--dbgfile) echo o > \"$2\";; esac\n"
            "  shift\ndone\n");
    for (const char* tool : {"ca65", "ld65"}) ::chmod((fs::path(dir) / "tools" / tool).c_str(), 0755);
    editor->doc.projectPath = dir + "/hero.pxp";
    editor->cc65Path = dir + "/tools";
    editor->mesenPath = dir + "/tools/Mesen";
    editor->game.makeFiles = [](const std::vector<nes::GameModule>&, const nes::GameTemplate&) {
        nes::GameFiles files;
        files.chr.assign(8192, 0);
        return files;
    };
    std::vector<std::string> started;
    platform::setStartProcessHookForTests([&](const std::vector<std::string>& argv, const platform::ProcessSetup&) {
        started.push_back(argv.back());
        return 0;
    });
    editor->gameBuild(true);
    ASSERT_TRUE(editor->game.future.valid()) << editor->errorText;
    app.iconified = [] { return true; };
    const int frame = ImGui::GetFrameCount();
    putText(gateFile, "");
    while (editor->game.future.valid()) {
        editor->game.future.wait();
        EXPECT_TRUE(shell::runPass(app, *editor));
    }
    platform::setStartProcessHookForTests({});
    app.iconified = nullptr;
    EXPECT_FALSE(editor->game.future.valid());
    EXPECT_EQ(started, std::vector<std::string>{dir + "/hero_game/hero.nes"}) << editor->errorText;
    EXPECT_EQ(ImGui::GetFrameCount(), frame);
}

TEST_F(LoopTest, SignalWithUnsavedWorkAsksAndAsksAgain) {
    stop();
    shell::StartOptions options;
    options.visible = false;
    options.closeOnSignals = true;
    ASSERT_TRUE(shell::startUp(app, dir, options));
    editor = std::make_unique<Editor>(app.window);
    shell::attach(app, *editor, {});
    ASSERT_TRUE(reachIdle());
    editor->doc.chrDirty = 1;

    // A real wait this time, with no end of its own until the request is taken: only the signal
    // can end it. The signal is raised once the loop's thread sleeps in the wait, and the loop
    // passes until it has taken the request (a wait may also end for an event of the window's own).
    // A signal that did not end the sleep would leave the loop asleep (a hang, ctest's to end),
    // however long the machine lets it sleep.
    std::atomic<bool> inWait{false}, raised{false};
    bool untilWoken = true;
    app.waitEvents = [&](double seconds) {
        inWait = true;
        if (untilWoken) glfwWaitEvents();
        else glfwWaitEventsTimeout(seconds);
        inWait = false;
    };
    const pid_t loopThread = ::gettid();
    std::thread sender([&] {
        while (!(inWait && threadSleeps(loopThread))) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        raised = true;
        ::raise(SIGTERM);
    });
    const std::string request = "Close requested by SIGTERM.";
    while (countOf(readText("pixaroon_log.txt"), request) == 0) EXPECT_TRUE(shell::runPass(app, *editor));
    untilWoken = false;
    sender.join();
    EXPECT_TRUE(raised);
    frames(2);
    EXPECT_TRUE(shown("Unsaved changes##pixaroo"));
    EXPECT_EQ(editor->pendingAction, 2);

    // A second signal while the question is open asks again; nothing is dropped.
    ::raise(SIGTERM);
    while (countOf(readText("pixaroon_log.txt"), request) < 2) EXPECT_TRUE(shell::runPass(app, *editor));
    frames(2);
    EXPECT_TRUE(shown("Unsaved changes##pixaroo"));
    EXPECT_EQ(countOf(readText("pixaroon_log.txt"), request), 2);

    // "Discard" ends the loop; shutdown gives the signals back their default handling.
    editor->runPending();
    EXPECT_FALSE(shell::runPass(app, *editor));
    stop();
    struct sigaction now {};
    ASSERT_EQ(::sigaction(SIGTERM, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}

TEST(ShellProcess, SigtermClosesTheProgramNormallyAndSavesTheLayout) {
    // The real program, from a folder of its own: its log and layout file land there.
    TempDir temp;
    ASSERT_TRUE(temp.ok());
    namespace fs = std::filesystem;
    const fs::path built = fs::path(platform::exeDir()) / "pixaroon";
    ASSERT_TRUE(fs::exists(built)) << built;
    std::error_code ec;
    fs::create_directories(temp.path / "assets", ec);
    fs::copy_file(fs::path(platform::exeDir()) / "assets" / "lucide.ttf", temp.path / "assets" / "lucide.ttf", ec);
    const std::string exe = temp / "pixaroon";
    ASSERT_TRUE(fs::copy_file(built, exe, ec)) << ec.message();
    fs::permissions(exe, fs::perms::owner_all, ec);

    std::string arg0 = exe;
    char* argv[] = {arg0.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, environ), 0);
    int status = 0;
    bool exited = false;
    auto reaped = [&] {
        if (!exited && ::waitpid(pid, &status, WNOHANG) == pid) exited = true;
        return exited;
    };
    // The handlers are in once the OpenGL line is written (or the program has ended); then the
    // loop runs into its idle sleep.
    const bool started =
        waitUntil([&] { return readAll(temp.path / "pixaroon_log.txt").find("OpenGL: ") != std::string::npos; }, pid);
    EXPECT_TRUE(started && !reaped()) << readAll(temp.path / "pixaroon_log.txt");
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ::kill(pid, SIGTERM);
    // A program that ignored it would hold the test to ctest's limit, however long it is given.
    ASSERT_TRUE(waitForExits({pid}));
    ASSERT_TRUE(reaped());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
    const std::string log = readAll(temp.path / "pixaroon_log.txt");
    EXPECT_NE(log.find("Close requested by SIGTERM."), std::string::npos) << log;
    EXPECT_NE(log.find("Closed normally."), std::string::npos) << log;
    EXPECT_NE(readAll(temp.path / "pixaroon_layout.ini").find("[Pixaroo][Settings]"), std::string::npos);
}
