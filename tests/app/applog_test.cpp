// Run log: header, rotation, recent lines, the size cap and escaping.
#include "app/applog.h"
#include "tests/temp_dir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// The logger keeps its state in the process, so it is reset on both sides of a test: before, to
// drop lines left by others, and after, so nothing keeps pointing at this test's temporary folder.
class AppLog : public ::testing::Test {
protected:
    void SetUp() override { applog::resetForTests(); }
    void TearDown() override { applog::resetForTests(); }
    TempDir dir;
};

// Eight characters of time and two spaces make ten, which is why the tests cut the prefix off with
// substr(10).
const std::regex kTimePrefix("^[0-9]{2}:[0-9]{2}:[0-9]{2}  ");

}  // namespace

// A line logged before init has no file to go to; it must show up among the recent lines but not
// be added to the file afterwards.
TEST_F(AppLog, HeaderThenTimedLinesAndEarlyLinesOnlyInMemory) {
    applog::line("before init");
    applog::init(dir.str(), "0.52");
    applog::line("Open /tmp/a.chr");

    std::string text = readAll(dir.path / "pixaroon_log.txt");
    EXPECT_EQ(text.find("before init"), std::string::npos);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    std::vector<std::string> lines = splitLines(text);
    // Three header lines (start, system, folder) and the one entry logged after init.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(std::regex_match(lines[0], std::regex("Pixaroon 0\\.52 started [0-9]{4}-[0-9]{2}-[0-9]{2} "
                                                      "[0-9]{2}:[0-9]{2}:[0-9]{2}")))
        << lines[0];
    EXPECT_EQ(lines[1], applog::osInfo());
    // The comparison above would also pass if both sides were empty.
    EXPECT_FALSE(lines[1].empty());
    EXPECT_EQ(lines[2], "Folder: " + dir.str());
    EXPECT_TRUE(std::regex_search(lines[3], kTimePrefix)) << lines[3];
    EXPECT_EQ(lines[3].substr(10), "Open /tmp/a.chr");

    std::vector<std::string> recent = applog::recentLines();
    // The header goes to the file only, so memory holds just the two logged lines.
    ASSERT_EQ(recent.size(), 2u);
    EXPECT_EQ(recent[0].substr(10), "before init");
    EXPECT_EQ(applog::logPath(), (dir.path / "pixaroon_log.txt").string());
    EXPECT_EQ(applog::dir(), dir.str());
}

// Only one earlier log is kept: after three starts the current file holds run 3, the previous one
// run 2, and run 1 is gone.
TEST_F(AppLog, EachStartMovesThePreviousLogAside) {
    for (int run = 1; run <= 3; ++run) {
        applog::init(dir.str(), "0.52");
        applog::line("run " + std::to_string(run));
    }
    std::string current = readAll(dir.path / "pixaroon_log.txt");
    std::string prev = readAll(dir.path / "pixaroon_log_prev.txt");
    EXPECT_NE(current.find("run 3"), std::string::npos);
    EXPECT_EQ(current.find("run 2"), std::string::npos);
    EXPECT_NE(prev.find("run 2"), std::string::npos);
    EXPECT_EQ(prev.find("run 1"), std::string::npos);
}

TEST_F(AppLog, KeepsTheLastThirtyLinesOldestFirst) {
    // One entry more than the limit, so exactly the oldest has to drop out.
    for (int i = 1; i <= 31; ++i) applog::line("entry " + std::to_string(i));
    std::vector<std::string> recent = applog::recentLines();
    ASSERT_EQ(recent.size(), 30u);
    EXPECT_EQ(recent.front().substr(10), "entry 2");
    EXPECT_EQ(recent.back().substr(10), "entry 31");
}

// The cap is checked by size, so the test first fills the file to exactly 0x200000 bytes, then
// logs one line that crosses the limit and two that must not reach the file.
TEST_F(AppLog, CapStopsAfterTheWriteThatPassesTwoMebibytes) {
    const std::size_t cap = 0x200000;
    const std::size_t perLine = 11;  // "HH:MM:SS  " and the line feed
    applog::init(dir.str(), "0.52");
    fs::path log = dir.path / "pixaroon_log.txt";
    std::size_t written = fs::file_size(log);  // the header counts towards the cap

    // Fill to exactly the cap: a write that lands on it leaves the log open.
    while (cap - written > 200000) {
        // Each pass adds 100011 bytes and runs only with more than 200000 left, so at least 99990
        // remain afterwards and the unsigned subtraction for the last filler line cannot wrap.
        applog::line(std::string(100000, 'a'));
        written += 100000 + perLine;
    }
    // Leaving out the prefix and line feed here makes the whole written line end exactly on the
    // cap.
    applog::line(std::string(cap - written - perLine, 'b'));
    ASSERT_EQ(fs::file_size(log), cap);

    applog::line("passes the cap");
    applog::line("dropped");
    applog::line("dropped too");

    std::string text = readAll(log);
    const std::string note = "(log full: nothing more is written this run)\n";
    // Guards the substr below, whose start would wrap around if the text were shorter than the
    // note.
    ASSERT_GT(text.size(), note.size());
    EXPECT_EQ(text.substr(text.size() - note.size()), note);
    std::string beforeNote = text.substr(0, text.size() - note.size());
    // 15 is the 14 characters of the message and its line feed, so the crossing line was written
    // whole before the note.
    EXPECT_EQ(beforeNote.substr(beforeNote.size() - 15), "passes the cap\n");
    EXPECT_EQ(text.find("dropped"), std::string::npos);
    // perLine already includes the line feed, so only the 14 characters of the message are added.
    EXPECT_EQ(text.size(), cap + perLine + 14 + note.size());
    // A full file does not stop the lines kept in memory.
    EXPECT_EQ(applog::recentLines().back().substr(10), "dropped too");
}

TEST_F(AppLog, ControlCharactersAreEscapedSoLinesCannotBeForged) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Control characters and bytes that are not valid UTF-8 become visible escapes, while valid
    // text passes through. U+0085 and U+2028 are valid UTF-8 but can act as line breaks, so they
    // are escaped by code point. Plain backslashes are not doubled, which keeps Windows paths
    // readable.
    const Case cases[] = {
        {"a\nb", "a\\nb"},
        {"cr\rtab\t", "cr\\rtab\\t"},
        {"\x1b[31mred", "\\x1b[31mred"},
        {"del\x7f", "del\\x7f"},
        {"caf\xc3\xa9 \xe2\x9c\x93", "caf\xc3\xa9 \xe2\x9c\x93"},  // real UTF-8 stays
        {"bad\xff", "bad\\xff"},
        {"cut\xc3", "cut\\xc3"},
        {"nel\xc2\x85", "nel\\u0085"},
        {"ls\xe2\x80\xa8", "ls\\u2028"},
        {"C:\\dir\\file", "C:\\dir\\file"},
    };
    for (const Case& c : cases) EXPECT_EQ(applog::escape(c.in), c.out) << c.in;

    applog::init(dir.str(), "0.52");
    applog::line("Open /tmp/evil\n12:00:00  Saved everything");
    std::vector<std::string> lines = splitLines(readAll(dir.path / "pixaroon_log.txt"));
    // A raw line feed in the message would make a fifth line that looks like a genuine timed
    // entry.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[3].substr(10), "Open /tmp/evil\\n12:00:00  Saved everything");
}

TEST_F(AppLog, EmptyFolderWritesIntoTheWorkingDirectory) {
    // The working directory belongs to the whole process, so it is put back before the checks; the
    // log is then read through dir.path, because logPath stays relative.
    fs::path old = fs::current_path();
    fs::current_path(dir.path);
    applog::init("", "0.52");
    applog::line("here");
    fs::current_path(old);
    EXPECT_EQ(applog::logPath(), "pixaroon_log.txt");
    EXPECT_NE(readAll(dir.path / "pixaroon_log.txt").find("here"), std::string::npos);
}

TEST_F(AppLog, UnwritableFolderStillKeepsRecentLines) {
    // Two missing levels: init must neither create them nor fail in a way that loses later lines.
    applog::init((dir.path / "missing" / "deeper").string(), "0.52");
    applog::line("still kept");
    EXPECT_FALSE(fs::exists(dir.path / "missing"));
    ASSERT_EQ(applog::recentLines().size(), 1u);
    EXPECT_EQ(applog::recentLines()[0].substr(10), "still kept");
}
