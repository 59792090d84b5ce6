#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

#include "nes/gamefolder.h"
#include "tests/child_peak.h"
#include "tests/temp_dir.h"

namespace fs = std::filesystem;

namespace {

struct GameFolder : ::testing::Test {
    TempDir temp;
    fs::path src, game;
    nes::GameDir dir;
    void SetUp() override {
        ASSERT_TRUE(temp.ok());
        src = temp.path / "templates" / "platformer";
        game = temp.path / "hero_game";
        std::string error;
        ASSERT_TRUE(nes::openGameDir(game.string(), dir, error)) << error;
    }
    // The names in a folder, temporary files of unfinished writes included.
    static std::vector<std::string> names(const fs::path& folder) {
        std::vector<std::string> out;
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            out.push_back(it->path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(GameFolder, CopyKeepsUserEditsAndStaysInsideTheTemplate) {
    putText(src / "main.s", "main v1\n");
    putText(src / "modules" / "pause" / "module.s", "pause\n");
    putText(temp.path / "secret.txt", "outside\n");
    fs::create_symlink(temp.path / "secret.txt", src / "leak.txt");
    fs::create_directory_symlink(temp.path, src / "up");
    fs::create_symlink(src / "main.s", src / "alias.s");
    std::string error;
    ASSERT_TRUE(nes::copyTemplateFolder(src.string(), dir, error)) << error;
    EXPECT_EQ(readAll(game / "main.s"), "main v1\n");
    EXPECT_EQ(readAll(game / "modules" / "pause" / "module.s"), "pause\n");
    EXPECT_EQ(readAll(game / "alias.s"), "main v1\n");
    EXPECT_FALSE(fs::exists(fs::symlink_status(game / "leak.txt")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(game / "up")));

    // A second build copies only what is missing: the user's edit survives.
    putText(game / "main.s", "my edit\n");
    fs::remove(game / "modules" / "pause" / "module.s");
    ASSERT_TRUE(nes::copyTemplateFolder(src.string(), dir, error));
    EXPECT_EQ(readAll(game / "main.s"), "my edit\n");
    EXPECT_EQ(readAll(game / "modules" / "pause" / "module.s"), "pause\n");

    EXPECT_FALSE(nes::copyTemplateFolder((temp.path / "none").string(), dir, error));
    EXPECT_FALSE(error.empty());
}

TEST_F(GameFolder, CopyNeverWritesThroughALinkInTheGameFolder) {
    putText(src / "main.s", "main\n");
    putText(src / "modules" / "pause" / "module.s", "pause\n");
    putText(src / "sub" / "deep" / "x.s", "x\n");
    putText(src / "nes.cfg", "cfg\n");
    const fs::path outside = temp.path / "outside";
    fs::create_directories(outside / "deep");
    putText(temp.path / "theirs.cfg", "theirs\n");
    // Links standing where the template has a folder, a nested folder and a file.
    fs::create_directory_symlink(outside, game / "modules");
    fs::create_directories(game / "sub");
    fs::create_directory_symlink(outside / "deep", game / "sub" / "deep");
    fs::create_symlink(temp.path / "theirs.cfg", game / "nes.cfg");
    std::string error;
    ASSERT_TRUE(nes::copyTemplateFolder(src.string(), dir, error)) << error;
    EXPECT_EQ(readAll(game / "main.s"), "main\n");
    EXPECT_EQ(names(outside), std::vector<std::string>{"deep"});
    EXPECT_TRUE(fs::is_empty(outside / "deep"));
    EXPECT_EQ(readAll(temp.path / "theirs.cfg"), "theirs\n");
    // What stood there is the user's and stays.
    EXPECT_TRUE(fs::is_symlink(game / "modules"));
    EXPECT_TRUE(fs::is_symlink(game / "sub" / "deep"));
    EXPECT_TRUE(fs::is_symlink(game / "nes.cfg"));

    // The game folder itself a link: refused before anything is written.
    fs::create_directory_symlink(outside, temp.path / "linked_game");
    nes::GameDir linked;
    EXPECT_FALSE(nes::openGameDir((temp.path / "linked_game").string(), linked, error));
    EXPECT_EQ(error, (temp.path / "linked_game").string() + " is a link: the game folder must be a folder of its own");
}

TEST_F(GameFolder, AFailedCopyLeavesNoCutFileAndSaysWhy) {
    const std::string big(8192, ';');
    putText(src / "main.s", big);
    putText(src / "nes_mmc3.cfg", big);
    std::string error;
    {
        const FileSizeLimit limit(4096);
        EXPECT_FALSE(nes::copyTemplateFolder(src.string(), dir, error));
        EXPECT_TRUE(error == "main.s: File too large" || error == "nes_mmc3.cfg: File too large") << error;
        EXPECT_FALSE(nes::copyIntoGame(dir, (src / "nes_mmc3.cfg").string(), "nes_mmc3.cfg", true, error));
        EXPECT_EQ(error, "File too large");
        EXPECT_FALSE(nes::writeGameFile(dir, "game_data.s", big, &error));
        EXPECT_EQ(error, "File too large");
    }
    // Nothing cut is left to be kept as "the user's copy" by the next copy.
    EXPECT_EQ(names(game), std::vector<std::string>{});
    ASSERT_TRUE(nes::copyTemplateFolder(src.string(), dir, error)) << error;
    EXPECT_EQ(readAll(game / "main.s"), big);
    EXPECT_EQ(readAll(game / "nes_mmc3.cfg"), big);
}

TEST_F(GameFolder, UpdateListReplacesOnlyUnchangedOlderFiles) {
    putText(src / "main.s", "main v2\n");
    putText(src / "sub" / "x.s", "x v2\n");
    putText(src / "edited.s", "e v2\n");
    putText(game / "main.s", "main v1\r\n");  // an older version, saved with CR LF
    putText(game / "sub" / "x.s", "x v0\n");
    putText(game / "edited.s", "e v1 plus my edit\n");
    nes::GameTemplate t;
    t.updates = {{"main.s", nes::templateTextHash("main v1\n")},
                 {"sub/x.s", 99},
                 {"sub/x.s", nes::templateTextHash("x v0\n")},
                 {"edited.s", nes::templateTextHash("e v1\n")},
                 {"missing.s", nes::templateTextHash("")}};
    // A link at a listed name is never read through, so never taken for an older version.
    putText(src / "linked.s", "l v2\n");
    putText(temp.path / "linked_target.s", "l v1\n");
    fs::create_symlink(temp.path / "linked_target.s", game / "linked.s");
    t.updates.push_back({"linked.s", nes::templateTextHash("l v1\n")});
    EXPECT_EQ(nes::updateTemplateFiles(t, src.string(), dir), 2);
    EXPECT_TRUE(fs::is_symlink(game / "linked.s"));
    EXPECT_EQ(readAll(temp.path / "linked_target.s"), "l v1\n");
    EXPECT_EQ(readAll(game / "main.s"), "main v2\n");
    EXPECT_EQ(readAll(game / "main.s.old"), "main v1\r\n");
    EXPECT_EQ(readAll(game / "sub" / "x.s"), "x v2\n");
    EXPECT_EQ(readAll(game / "sub" / "x.s.old"), "x v0\n");
    EXPECT_EQ(readAll(game / "edited.s"), "e v1 plus my edit\n");
    EXPECT_FALSE(fs::exists(game / "edited.s.old"));
}

// An unchanged earlier file is set aside at the first ".old" name that holds no file of the user's
// (one holding a shipped version is ours), and the notes name where.
TEST_F(GameFolder, AnUpdateSetsTheEarlierFileAsideWithoutReplacingTheUsersOld) {
    putText(src / "main.s", "main v3\n");
    putText(src / "engine.s", "engine v3\n");
    putText(game / "main.s", "main v2\n");
    putText(game / "main.s.old", "my own backup\n");
    putText(game / "engine.s", "engine v2\n");
    putText(game / "engine.s.old", "engine v1\n");  // set aside by the last update
    nes::GameTemplate t;
    t.updates = {{"main.s", nes::templateTextHash("main v2\n")},
                 {"engine.s", nes::templateTextHash("engine v1\n")},
                 {"engine.s", nes::templateTextHash("engine v2\n")}};
    std::vector<std::string> notes, stops;
    EXPECT_EQ(nes::updateTemplateFiles(t, src.string(), dir, &notes, &stops), 2);
    EXPECT_EQ(readAll(game / "main.s"), "main v3\n");
    EXPECT_EQ(readAll(game / "main.s.old"), "my own backup\n");
    EXPECT_EQ(readAll(game / "main.s.old2"), "main v2\n");
    EXPECT_EQ(readAll(game / "engine.s.old"), "engine v2\n");
    EXPECT_EQ(notes, std::vector<std::string>{"Unchanged earlier files took this version's; the earlier ones are set "
                                              "aside: main.s as main.s.old2 and engine.s as engine.s.old."});
    EXPECT_TRUE(stops.empty());
    EXPECT_EQ(readAll(game / ".shipped" / "main.s"), "main v3\n");
}

// The user's edit of a shipped file is merged into the next version against the shipped text it
// began from; where it can't be, an assembled file stops the build with what to merge, and a text
// file keeps the user's with a note. Never does an edited file stay at its version while the rest
// moves on without a word.
TEST_F(GameFolder, AnEditedFileIsMergedIntoThisVersionOrStopsTheBuild) {
    const std::string v1 = "; draw v1\n  lda #1\n  sta tmp\n  jsr old_turns\n  rts\n";
    const std::string v2 = "; draw v2\n  lda #1\n  sta tmp\n  jsr oam_turns\n  rts\n";
    const std::string commented = "; draw v1\n  lda #1\n; my comment\n  sta tmp\n  jsr old_turns\n  rts\n";
    struct Case {
        const char* rel;
        std::string shipped;  // the base the build kept; empty: a folder from before bases were kept
        std::string users;
    };
    const std::vector<Case> cases = {
        // Kept base: the user's line and this version's change merge.
        {"a.s", v1, commented},
        // No base kept, but the user's file is a listed version and one line.
        {"b.s", "", commented},
        // Both changed the same line.
        {"c.s", v1, "; draw v1\n  lda #1\n  sta tmp\n  jsr my_turns\n  rts\n"},
        // No base, and a line changed in place: which version it began from can't be told.
        {"d.s", "", "; draw v1\n  lda #2\n  sta tmp\n  jsr old_turns\n  rts\n"},
        // A text file: noted, never a stop.
        {"e.txt", "", "; draw v1\n  lda #2\n  sta tmp\n  jsr old_turns\n  rts\n"},
        // The user's edit of this version, with its base kept: nothing to do.
        {"f.s", v2, "; draw v2\n  lda #1\n  sta tmp\n  rts\n"},
    };
    nes::GameTemplate t;
    for (const Case& c : cases) {
        putText(src / c.rel, v2);
        putText(game / c.rel, c.users);
        if (!c.shipped.empty()) putText(game / ".shipped" / c.rel, c.shipped);
        t.updates.push_back({c.rel, nes::templateTextHash(v1)});
    }
    std::vector<std::string> notes, stops;
    EXPECT_EQ(nes::updateTemplateFiles(t, src.string(), dir, &notes, &stops), 2);
    const std::string mergedAB = "; draw v2\n  lda #1\n; my comment\n  sta tmp\n  jsr oam_turns\n  rts\n";
    for (const char* rel : {"a.s", "b.s"}) {
        EXPECT_EQ(readAll(game / rel), mergedAB) << rel;
        EXPECT_EQ(readAll(game / (std::string(rel) + ".mine")), commented) << rel;
        EXPECT_EQ(readAll(game / ".shipped" / rel), v2) << rel;
        EXPECT_FALSE(fs::exists(game / (std::string(rel) + ".new"))) << rel;
    }
    for (const char* rel : {"c.s", "d.s", "e.txt"}) {
        EXPECT_EQ(readAll(game / (std::string(rel) + ".new")), v2) << rel;
        EXPECT_FALSE(fs::exists(game / (std::string(rel) + ".mine"))) << rel;
    }
    EXPECT_EQ(readAll(game / "c.s"), "; draw v1\n  lda #1\n  sta tmp\n  jsr my_turns\n  rts\n");
    // This version's is the base of the file the user makes from c.s.new; the earlier one tells
    // their c.s, left as it is, from it.
    EXPECT_EQ(readAll(game / ".shipped" / "c.s"), v2);
    EXPECT_EQ(readAll(game / ".shipped" / "c.s.earlier"), v1);
    EXPECT_EQ(readAll(game / "f.s"), "; draw v2\n  lda #1\n  sta tmp\n  rts\n");
    EXPECT_FALSE(fs::exists(game / "f.s.mine"));
    const std::vector<std::string> wantStops = {
        "Your edited c.s is of an earlier version, and your changes and this version's change the same lines (your "
        "line 4): this version's is beside it as c.s.new. Put your changes into c.s.new and rename it to c.s (or "
        "remove your c.s to build with this version's): a game never builds from two versions of its engine.",
        "Your edited d.s is of an earlier version, and the game folder doesn't have the shipped d.s your edit began "
        "from, to merge it with: this version's is beside it as d.s.new. Put your changes into d.s.new and rename it "
        "to d.s (or remove your d.s to build with this version's): a game never builds from two versions of its "
        "engine."};
    EXPECT_EQ(stops, wantStops);
    const std::vector<std::string> wantNotes = {
        "Your edited a.s is merged with this version's, and the game builds with the merged a.s; your own is kept "
        "beside it as a.s.mine.",
        "Your edited b.s is merged with this version's, and the game builds with the merged b.s; your own is kept "
        "beside it as b.s.mine.",
        "Your edited e.txt is kept and stays at an older version: this version's is beside it as e.txt.new, for you "
        "to merge."};
    EXPECT_EQ(notes, wantNotes);

    // The next update finds every merged file at this version: nothing more is set aside or said.
    notes.clear();
    stops.clear();
    fs::remove(game / "a.s.mine");
    EXPECT_EQ(nes::updateTemplateFiles(t, src.string(), dir, &notes, &stops), 0);
    EXPECT_FALSE(fs::exists(game / "a.s.mine"));
    EXPECT_EQ(stops.size(), 2u);
    EXPECT_EQ(notes.size(), 1u);
}

// After a stop, the user's file tells which version it is of. Left as it was, or edited further in
// place, it is still of the earlier version and stops again (with the kept base, and in a folder
// from before bases were kept); made from this version's copy, it builds. A file of an earlier
// version put back over one that took this version's (from a backup) is never built as it is: it
// is merged with this version's, and the note says so. (The game build's tests take the stop's
// advice through the build itself.)
TEST_F(GameFolder, AFileOfAnEarlierVersionIsToldFromTheUsersEditOfThisOne) {
    const std::string v1 = "; spawn v1\nleft:\n  lda #1\n  sta tmp3\n  jsr entry\n  lda tmp3\n  rts\nright:\n  rts\n";
    const std::string v2 = "; spawn v2\nleft:\n  lda #1\n  pha\n  jsr entry\n  pla\n  rts\nright:\n  inc n\n  rts\n";
    const std::string conflicting =
        "; spawn v1\nleft:\n  lda #1\n  sta tmp4 ; mine\n  jsr entry\n  lda tmp3\n  rts\nright:\n  rts\n";
    nes::GameTemplate t;
    t.updates = {{"spawn.s", nes::templateTextHash(v1)}};
    putText(src / "spawn.s", v2);
    const auto update = [&](std::vector<std::string>& notes, std::vector<std::string>& stops) {
        notes.clear();
        stops.clear();
        nes::updateTemplateFiles(t, src.string(), dir, &notes, &stops);
    };
    std::vector<std::string> notes, stops;
    for (const bool keptBase : {true, false}) {
        SCOPED_TRACE(keptBase ? "kept base" : "a folder from before bases were kept");
        fs::remove_all(game / ".shipped");
        fs::remove(game / "spawn.s.new");
        putText(game / "spawn.s", conflicting);
        if (keptBase) putText(game / ".shipped" / "spawn.s", v1);
        update(notes, stops);
        ASSERT_EQ(stops.size(), 1u);
        const std::string firstStop = stops[0];
        EXPECT_EQ(readAll(game / "spawn.s.new"), v2);
        update(notes, stops);
        EXPECT_EQ(stops, std::vector<std::string>{firstStop}) << "left as it was";
        putText(game / "spawn.s", conflicting + "; more of mine\n");
        update(notes, stops);
        EXPECT_EQ(stops, std::vector<std::string>{firstStop}) << "edited further in place";
        EXPECT_EQ(readAll(game / "spawn.s"), conflicting + "; more of mine\n");
        // The advice followed: one of this version's changed lines changed again in spawn.s.new,
        // renamed over the user's file.
        std::string made = readAll(game / "spawn.s.new");
        made.replace(made.find("  pha\n"), 6, "  pha ; mine\n");
        putText(game / "spawn.s.new", made);
        fs::rename(game / "spawn.s.new", game / "spawn.s");
        for (int build = 0; build < 2; ++build) {
            update(notes, stops);
            EXPECT_TRUE(stops.empty()) << (stops.empty() ? "" : stops[0]);
            EXPECT_TRUE(notes.empty());
            EXPECT_EQ(readAll(game / "spawn.s"), made);
            EXPECT_FALSE(fs::exists(game / "spawn.s.new"));
        }
    }

    // A backup of the user's edit of the earlier version put back over the merged file, where the
    // update kept the earlier base, and where an update of the version before kept none but the
    // file is a listed version with the user's line.
    const std::string commented =
        "; spawn v1\nleft:\n  lda #1\n  sta tmp3\n  jsr entry\n  lda tmp3\n  rts\n; mine\nright:\n  rts\n";
    const std::string merged = "; spawn v2\nleft:\n  lda #1\n  pha\n  jsr entry\n  pla\n  rts\n; mine\nright:\n  inc n\n  rts\n";
    for (const bool earlierKept : {true, false}) {
        SCOPED_TRACE(earlierKept ? "earlier base kept" : "no earlier base kept");
        fs::remove_all(game / ".shipped");
        fs::remove(game / "spawn.s.mine");
        putText(game / "spawn.s", commented);
        putText(game / ".shipped" / "spawn.s", v1);
        update(notes, stops);
        ASSERT_EQ(readAll(game / "spawn.s"), merged);
        if (!earlierKept) fs::remove(game / ".shipped" / "spawn.s.earlier");
        putText(game / "spawn.s", commented);
        update(notes, stops);
        EXPECT_EQ(readAll(game / "spawn.s"), merged);
        EXPECT_EQ(readAll(game / "spawn.s.mine"), commented);
        EXPECT_EQ(notes, std::vector<std::string>{"Your edited spawn.s is merged with this version's, and the game "
                                                  "builds with the merged spawn.s; your own is kept beside it as "
                                                  "spawn.s.mine."});
        EXPECT_TRUE(stops.empty());
        // The merged file is this version's: nothing more is said.
        update(notes, stops);
        EXPECT_TRUE(notes.empty() && stops.empty());
    }
}

// An edited file past what the merge compares stops the build saying which limit it met, with a
// kept base or without one. One of millions of short lines takes memory as its size, not a line
// apiece, to be told apart.
TEST_F(GameFolder, AFileTooLargeOrTooChangedToMergeStopsSayingSo) {
    std::string v1, v2, rewritten;
    for (int i = 0; i < 6000; ++i) {
        v1 += "  lda #" + std::to_string(i) + "\n";
        v2 += "  lda #" + std::to_string(i) + (i % 1000 == 0 ? " ; v2\n" : "\n");
        rewritten += "  ldx #" + std::to_string(i) + "\n";
    }
    const std::string shortLines(8u << 20, '\n');
    putText(src / "spawn.s", v2);
    nes::GameTemplate t;
    t.updates = {{"spawn.s", nes::templateTextHash(v1)}};
    const std::string tooLarge = "your spawn.s is too large to merge (more than 50000 lines)";
    const std::string tooChanged = "your changes and this version's are too many to merge (more than 4000 lines changed)";
    const struct {
        const std::string& users;
        bool keptBase;
        const std::string& says;
    } cases[] = {{shortLines, true, tooLarge}, {shortLines, false, tooLarge}, {rewritten, true, tooChanged}};
    for (const auto& c : cases) {
        fs::remove_all(game);
        std::string error;
        ASSERT_TRUE(nes::openGameDir(game.string(), dir, error)) << error;
        putText(game / "spawn.s", c.users);
        if (c.keptBase) putText(game / ".shipped" / "spawn.s", v1);
        std::vector<std::string> notes, stops;
        const ChildPeak peak = peakInChild([&](std::string&) {
            nes::updateTemplateFiles(t, src.string(), dir, &notes, &stops);
            return true;
        });
        ASSERT_TRUE(peak.reported);
        EXPECT_LE(peak.mb, 4.0 * (double)c.users.size() / 1048576 + 8);
        nes::updateTemplateFiles(t, src.string(), dir, &notes, &stops);
        ASSERT_EQ(stops.size(), 1u);
        EXPECT_EQ(stops[0], "Your edited spawn.s is of an earlier version, and " + c.says +
                                ": this version's is beside it as spawn.s.new. Put your changes into spawn.s.new and "
                                "rename it to spawn.s (or remove your spawn.s to build with this version's): a game "
                                "never builds from two versions of its engine.");
        EXPECT_EQ(readAll(game / "spawn.s").size(), c.users.size());
    }
}

// A file copied into the game folder keeps its shipped text as the base of a later merge; one the
// user already has is theirs, and no base is made up for it.
TEST_F(GameFolder, ACopiedFileKeepsItsShippedTextAsTheBase) {
    putText(src / "main.s", "main\n");
    putText(src / "modules" / "pause" / "module.s", "pause\n");
    putText(game / "main.s", "mine\n");
    std::string error;
    ASSERT_TRUE(nes::copyTemplateFolder(src.string(), dir, error)) << error;
    EXPECT_EQ(readAll(game / ".shipped" / "modules" / "pause" / "module.s"), "pause\n");
    EXPECT_FALSE(fs::exists(game / ".shipped" / "main.s"));
}

TEST_F(GameFolder, WritesReplaceLinksInsteadOfWritingThroughThem) {
    putText(temp.path / "elsewhere.s", "keep\n");
    fs::create_symlink(temp.path / "elsewhere.s", game / "game_data.s");
    ASSERT_TRUE(nes::writeGameFile(dir, "game_data.s", "data\n"));
    EXPECT_EQ(readAll(temp.path / "elsewhere.s"), "keep\n");
    EXPECT_FALSE(fs::is_symlink(game / "game_data.s"));
    EXPECT_EQ(readAll(game / "game_data.s"), "data\n");

    // A folder on the way that is a link: the write fails and says which.
    fs::create_directories(temp.path / "outside");
    fs::create_directory_symlink(temp.path / "outside", game / "music");
    std::string error;
    EXPECT_FALSE(nes::writeGameFile(dir, "music/song.s", "x", &error));
    EXPECT_EQ(error, "music is a link, and nothing is written through a link in the game folder");
    EXPECT_TRUE(fs::is_empty(temp.path / "outside"));
    EXPECT_FALSE(nes::writeGameFile(dir, "../x.s", "x", &error));
    EXPECT_FALSE(nes::writeGameFile(dir, "a//x.s", "x", &error));
    EXPECT_FALSE(fs::exists(temp.path / "x.s"));
}

TEST_F(GameFolder, ALinkSwappedInWhileWritingIsNeverFollowed) {
    putText(temp.path / "elsewhere.s", "keep\n");
    std::atomic<bool> stop{false};
    // Puts the link back at the name as fast as it can while the writes replace it.
    std::thread swapper([&] {
        while (!stop) {
            ::symlink((temp.path / "elsewhere.s").c_str(), (game / "game_data.s").c_str());
            ::unlink((game / "game_data.s").c_str());
        }
    });
    for (int i = 0; i < 50; ++i) nes::writeGameFile(dir, "game_data.s", "data " + std::to_string(i) + "\n");
    stop = true;
    swapper.join();
    EXPECT_EQ(readAll(temp.path / "elsewhere.s"), "keep\n");
}

TEST_F(GameFolder, ModulesAreFoundNamedAndSorted) {
    const fs::path m = game / "modules";
    putText(m / "alpha" / "module.s", "");
    putText(m / "Zeta" / "module.s", "");
    putText(m / "_off" / "module.s", "");
    putText(m / "nosource" / "module.txt", "name = x\n");
    putText(m / "named" / "module.s", "");
    putText(m / "named" / "module.txt", "title = no\nname = First\r\nName = nope\n  name  =  My Pause \r\nname =\n");
    putText(m / "bad\"quote" / "module.s", "");
    putText(m / "back\\slash" / "module.s", "");
    putText(m / "ctl\x01" "x" / "module.s", "");
    putText(m / "plain.s", "");
    fs::create_directory_symlink(m / "alpha", m / "linked");
    std::vector<std::string> notes;
    const std::vector<nes::GameModule> mods = nes::scanGameModules(game.string(), notes);
    std::vector<std::string> got;
    for (const nes::GameModule& g : mods) got.push_back(g.folder + "=" + g.ident);
    EXPECT_EQ(got, (std::vector<std::string>{"Zeta=zeta", "alpha=alpha", "linked=linked", "named=my_pause"}));
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[0].find("The module folder \""), 0u);
    EXPECT_TRUE(nes::scanGameModules((temp.path / "none").string(), notes).empty());
}

TEST_F(GameFolder, MusicIsStagedWhenTheCheckAcceptsIt) {
    const fs::path project = temp.path / "proj";
    putText(project / "music" / "songs.s", "music_data:\n.byte 1\n");
    putText(project / "music" / "songs.dmc", std::string(100, 'd'));
    putText(project / "fx.s", "sounds:\n");
    // Without the sound engine beside the songs, music is off.
    nes::MusicBuild m = nes::stageMusic(project.string(), "music/songs.s", "", dir);
    EXPECT_EQ(m.notes, std::vector<std::string>{nes::kMusicOffNote});
    EXPECT_EQ(m.includeText.find("FS_ENGINE"), std::string::npos);
    EXPECT_FALSE(fs::exists(game / "music" / "famistudio_ca65.s"));
    // The engine's own config section says what the songs use.
    const std::string engine = "; the engine\n.if !FAMISTUDIO_CFG_EXTERNAL\nFAMISTUDIO_USE_VIBRATO = 1\n.endif\n";
    putText(project / "music" / "famistudio_ca65.s", engine);
    m = nes::stageMusic(project.string(), "music/songs.s", (project / "fx.s").string(), dir);
    EXPECT_TRUE(m.hasMusic && m.hasSfx && m.hasDpcm);
    EXPECT_TRUE(m.notes.empty());
    EXPECT_NE(m.includeText.find("FS_ENGINE = 1\n"), std::string::npos);
    EXPECT_NE(m.includeText.find("FAMISTUDIO_USE_VIBRATO = 1\n"), std::string::npos);
    EXPECT_EQ(readAll(game / "music" / "famistudio_ca65.s"), engine);
    EXPECT_EQ(readAll(game / "music" / "song.s"), "music_data:\n.byte 1\n");
    EXPECT_EQ(readAll(game / "music" / "sfx.s"), "sounds:\n");
    EXPECT_EQ(readAll(game / "music" / "song.dmc"), std::string(100, 'd'));

    // Too many samples: no .dmc copy; missing files become notes and are not copied.
    putText(project / "music" / "songs.dmc", std::string(20000, 'd'));
    fs::remove_all(game / "music");
    m = nes::stageMusic(project.string(), "music/songs.s", "gone.s", dir);
    EXPECT_TRUE(m.hasMusic);
    EXPECT_FALSE(m.hasDpcm);
    EXPECT_FALSE(fs::exists(game / "music" / "song.dmc"));
    EXPECT_EQ(m.notes.back(), "The sound effects file isn't there: gone.s");
    fs::remove_all(game / "music");
    m = nes::stageMusic(project.string(), "lost/song.s", "", dir);
    EXPECT_FALSE(m.hasMusic);
    EXPECT_EQ(m.notes, std::vector<std::string>{"The music file isn't there: lost/song.s"});
    EXPECT_TRUE(fs::is_directory(game / "music"));
    EXPECT_FALSE(fs::exists(game / "music" / "song.s"));
}

}  // namespace
