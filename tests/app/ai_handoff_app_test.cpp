// The AI hand-off without a window: a module added from an answer goes into the next real game
// build, and the key's environment variable never reaches a request, a saved request or the log.
#include <stdlib.h>


#include "app/applog.h"
#include "nes/ai_reply.h"
#include "nes/ai_request.h"
#include "tests/app/game_build_fixture.h"
#include "tests/app/shell_test_fixture.h"

namespace fs = std::filesystem;

namespace {

void build(Editor& ed) {
    ed.gameBuild(false);
    finishBuild(ed);
}

// Builds twice around one change. The first build creates the game folder with its modules.s, the
// parsed answer is then written into that folder, and the second build has to list the new module
// in modules.s.
TEST_F(ShellTest, AddedModuleGoesIntoTheNextRealBuild) {
    // The shell command gives 0 only when both tools run, so a missing toolchain stops the test
    // here with a clear message instead of as a build error later.
    ASSERT_EQ(std::system("ca65 --version >/dev/null 2>&1 && ld65 --version >/dev/null 2>&1"), 0)
        << "cc65 is not installed (scripts/setup.sh installs it)";
    std::error_code ec;
    // The error_code overload reports a failed copy through ec instead of throwing, so the assert
    // can print the reason.
    fs::copy(fs::path(PIXAROON_TEST_DATA) / ".." / ".." / "templates", dir / "templates", fs::copy_options::recursive, ec);
    ASSERT_FALSE(ec) << ec.message();
    ed->doc.projectPath = (dir / "hero.pxp").string();
    ed->doc.state.templateId = "platformer";
    build(*ed);
    ASSERT_TRUE(ed->errorText.empty()) << ed->errorText;
    const fs::path game = fs::u8path(ed->gameFolder());
    ASSERT_TRUE(fs::exists(game / "modules.s"));

    // Two files, each a path line followed by a fenced block. The opening sentence belongs to
    // neither, so the parser has to return exactly two.
    const std::string answer =
        "Here is the module.\n\nmodules/jetpack/module.txt\n```\nname = jetpack\nabout = a test\nhooks = frame\nram = 0\n```\n\n"
        "modules/jetpack/module.s\n```asm\n; counts frames\njetpack_frame:\n    rts\n```\n";
    const std::vector<nes::AiFile> files = nes::aiParseReply(answer);
    ASSERT_EQ(files.size(), 2u);
    const nes::AiAddResult added = nes::aiAddFiles(files, game.string());
    EXPECT_EQ(added.written, 2);
    EXPECT_TRUE(added.failures.empty());

    ed->errorText.clear();
    build(*ed);
    ASSERT_TRUE(ed->errorText.empty()) << ed->errorText;
    EXPECT_NE(readAll(game / "modules.s").find("jetpack"), std::string::npos);
    // rfind with position 0 can only match at the start, which makes this a prefix test; the size
    // after the bracket is left open.
    EXPECT_EQ(ed->statusText.rfind("Built hero.nes (", 0), 0u) << ed->statusText;
}

// Puts a distinctive value into the environment and then looks for it wherever text leaves the
// editor: the request in memory, the saved file, the recent lines and the log file.
TEST_F(ShellTest, TheKeyNeverReachesARequestOrTheLog) {
    const std::string marker = "sk-MARKER-4b1d-never-written";
    ed->aiKeyEnv = "PIXAROON_TEST_AI_KEY";
    ::setenv(ed->aiKeyEnv.c_str(), marker.c_str(), 1);
    // Logging starts before the requests are made, so that whatever they log lands in the file
    // read at the end.
    applog::init(dir.string(), "test");
    ed->doc.projectPath = (dir / "hero.pxp").string();
    for (int kind = 0; kind < 3; ++kind) {
        ed->ai.kind = kind;
        const std::string request = ed->aiRequest();
        EXPECT_EQ(request.find(marker), std::string::npos);
        // The request may not even name the variable, which is stricter than the check on its
        // value.
        EXPECT_EQ(request.find(ed->aiKeyEnv), std::string::npos);
        std::string path, error;
        ASSERT_TRUE(nes::aiSaveRequest(ed->gameFolder(), nes::aiRequestFileName(kind, "jet"), request, path, error)) << error;
        EXPECT_EQ(readAll(path).find(marker), std::string::npos);
    }
    for (const std::string& l : applog::recentLines()) EXPECT_EQ(l.find(marker), std::string::npos);
    EXPECT_EQ(readAll(applog::logPath()).find(marker), std::string::npos);
    ::unsetenv(ed->aiKeyEnv.c_str());
    // The log state is shared by the whole process, so it is cleared for the tests that follow.
    applog::resetForTests();
}

}  // namespace
