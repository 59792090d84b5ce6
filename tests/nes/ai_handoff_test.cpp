/*
 * Exercises both halves of handing a game module to an AI chat and back. The first half turns a
 * DocState, the template and files from the game folder into one request text; the second parses a
 * reply into paths and texts and writes them below the game's modules folder. The request text
 * tests compare strings built in memory, while the AiGather and AiAdd fixtures give each test its
 * own temporary tree, so no state passes between tests. The writing tests feed aiParseReply's
 * result to aiAddFiles and then look at the disk, including what stands outside the game folder.
 */
#include <fcntl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "nes/ai_reply.h"
#include "nes/ai_request.h"
#include "tests/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Plain substring search, so a match says nothing about where or how often the part occurs; order
// is pinned by the exact comparison in GoldenNewModule.
bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A small project: two objects (one without states), a top HUD, renamed tile properties.
nes::DocState fixture() {
    nes::DocState s;
    s.mapWidth = 3;
    s.mapHeight = 2;
    // Property 4 gets a new name and 7 an empty one, while the rest keep the document's own. An
    // empty name still holds its place in the list, which is why the golden text ends that line
    // with a bare 7.
    s.tilePropNames[4] = "Water";
    s.tilePropNames[7] = "";
    nes::GameObject hero;
    hero.name = "Hero";
    hero.kind = 0;
    hero.health = 3;
    hero.damage = 0;
    hero.points = 0;
    hero.actions.resize(2);
    hero.actions[0].name = "Stand";
    hero.actions[1].name = "Run";
    nes::GameObject coin;
    coin.name = "Coin";
    coin.kind = 9;  // out of range: described as the last kind
    coin.health = 1;
    coin.damage = 1;
    coin.points = 100;
    // The order here is the index the request prints: Hero becomes 0 and Coin 1.
    s.gameObjects = {hero, coin};
    // Bottom comes first in the list but has where = 1. The golden text describes Top, so being
    // first in the list is not enough to be described.
    nes::Hud bottom;
    bottom.name = "Bottom";
    bottom.where = 1;
    bottom.parts.resize(1);
    bottom.parts[0].kind = 2;
    bottom.parts[0].name = "lives";
    nes::Hud top;
    top.name = "Top";
    top.where = 0;
    top.parts.resize(4);
    top.parts[0].kind = 2;
    top.parts[0].name = "score";
    top.parts[1].kind = 0;  // a Text part takes no number
    // This part has no name, so it is listed as "(no name)" and shown from a module's byte. It is
    // entry 1 of the listing, since the Text part is not counted, yet it takes hud_var + 0 as the
    // first field that needs such a byte.
    top.parts[2].kind = 3;
    top.parts[3].kind = 2;
    top.parts[3].name = "coins";
    // A copy that also has where = 0. Only Top appears in the golden text, so of two HUDs in the
    // same place the first is described.
    nes::Hud second = top;
    second.name = "Second";
    s.huds = {bottom, top, second};
    return s;
}

// Pins the complete text, blank lines included, so a change of wording in aiRequestText has to be
// made here as well. TextCases covers branches this one call doesn't take.
TEST(AiRequest, GoldenNewModule) {
    // "Jet Pack" has to come out as jet_pack in the folder, labels and hooks. The rules and the
    // example each end in a line feed and another is added before the closing fence, hence the
    // blank line before those fences in the expected text.
    const std::string got = nes::aiRequestText(fixture(), 0, "Jet Pack", "A jet pack.", "Platformer", false,
                                               "RULES\n", "", "; pause\n");
    // Names 5 and 6 are read from fixture() instead of being spelled out, so the test doesn't
    // depend on the names a DocState starts with.
    const std::string want =
        "# Pixaroon game: request for an AI helper\n\n"
        "You're helping with an NES game made in Pixaroon (a graphics editor that builds games from a ca65 "
        "assembly template).\n"
        "The game uses the **Platformer** template (6502 assembly for ca65, NROM-256, 60 frames a second).\n\n"
        "## What I want\n\n"
        "Kind: New game module\n"
        "Module: `jet_pack` (folder `modules/jet_pack/`)\n"
        "\nA jet pack.\n\n"
        "## How to answer\n\n"
        "Give each file as a code block, with its path on the line just before the block, like this:\n\n"
        "modules/jet_pack/module.txt\n```\nname = jet_pack\nabout = ...\nhooks = frame\nram = 0\n```\n\n"
        "modules/jet_pack/module.s\n```asm\n; ca65 code for the hooks\n```\n\n"
        "Only files inside `modules/jet_pack/` are used. Follow the module rules below exactly: labels start with "
        "`jet_pack_`, hooks are `jet_pack_init`, `jet_pack_frame`, `jet_pack_object`, `jet_pack_touch`, "
        "`jet_pack_sound` (any of them), each ends with RTS. Keep it small and commented; explain anything I must "
        "set up in Pixaroon (tile properties, object states, HUD field names).\n\n"
        "## Module rules (MODULES.txt)\n\n```\nRULES\n\n```\n\n"
        "## An example module (modules/pause/module.s)\n\n```asm\n; pause\n\n```\n\n"
        "## This project\n\n"
        "Tile properties (bits of tile_props): 0 Solid, 1 Platform, 2 Ladder, 3 Hazard, 4 Water, 5 " +
        fixture().tilePropNames[5] + ", 6 " + fixture().tilePropNames[6] +
        ", 7 \n"
        "(the engine uses 0 solid, 1 platform, 2 ladder, 3 hazard.)\n\n"
        "Map: 3 x 2 screens (each row a level).\n\n"
        "Game objects (obj_type = the index; obj_state = the state index):\n"
        "- 0 Hero (Player, health 3, damage 0, points 0): states 0 Stand, 1 Run\n"
        "- 1 Coin (Other, health 1, damage 1, points 100): states \n"
        "\nHUD \"Top\" numbers / meters (in order). A field's value goes by words inside its name, in any case, looked "
        "for in this order: the high score: \"high\", \"hiscore\", \"hi-score\", \"hi score\" and \"best\"; the score: "
        "\"score\" and \"point\"; the health: \"health\", \"hp\", \"heart\" and \"life bar\"; the coin count: \"coin\", "
        "\"gem\" and \"ring\"; the lives: \"lives\", \"life\" and \"1up\"; the time: \"time\" and \"timer\". A name "
        "holding none of them shows a module's byte, named in game_data.inc:\n"
        "- 0 score: the score\n- 1 (no name): hud_var_field = hud_var + 0\n- 2 coins: the coin count\n"
        "\n(The engine source is main.s in the game folder; ask me for parts of it if you need them.)\n";
    EXPECT_EQ(got, want);
}

TEST(AiRequest, TextCases) {
    nes::DocState empty;
    empty.mapWidth = 0;
    empty.mapHeight = 0;
    // The strings in `in` must occur in the text and those in `out` must not. The second argument
    // of aiRequestText is the kind: 0 a new module, 1 a change to one, 2 a question. It decides
    // whether the module line and the file instructions appear.
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> in, out;
    } cases[] = {
        {"a question has no module line nor file instructions, yet the rules and the example",
         nes::aiRequestText(empty, 2, "jet", "", "", true, "", "", "EX"),
         {"Kind: Question about the game code\n", "Answer in plain words", "## Module rules (MODULES.txt)\n\n```\n\n```",
          "```asm\nEX\n```", "**Side-scrolling platformer**", "(describe it here)", "(one world)"},
         {"Module:", "Give each file", "## The module now"}},
        {"an empty module name gives mymodule everywhere",
         nes::aiRequestText(empty, 1, "", "x", "T", false, "R", "NOW", ""),
         {"Module: `mymodule` (folder `modules/mymodule/`)", "## The module now (modules/mymodule/module.s)\n\n```asm\nNOW\n```",
          "labels start with `mymodule_`"},
         {"An example module"}},
        {"a name without letters or digits", nes::aiRequestText(empty, 0, "!!", "", "T", false, "", "", ""),
         {"Module: `sprite`"}, {}},
        {"a 0 x 0 map and no objects", nes::aiRequestText(empty, 0, "a", "", "T", false, "", "", ""),
         {"Map: 1 x 1 screens (each row a level).", "- (none yet)\n\n(The engine source"}, {"HUD \""}},
        {"MMC3 is named when the project builds for it", nes::aiRequestText(empty, 0, "a", "", "T", false, "", "", "", true),
         {"(6502 assembly for ca65, MMC3, 60 frames a second)"}, {"NROM"}},
    };
    for (const Case& c : cases) {
        for (const std::string& s : c.in) EXPECT_TRUE(has(c.text, s)) << c.what << ": missing " << s;
        for (const std::string& s : c.out) EXPECT_FALSE(has(c.text, s)) << c.what << ": has " << s;
    }
}

// A template folder with rules and one example module, and the path of a game folder that the
// tests fill as they need. The texts differ ("template rules", "game rules"), which shows the
// folder a line was read from.
struct AiGather : ::testing::Test {
    TempDir temp;
    fs::path tdir, game;
    nes::GameTemplate t;
    // A failed ASSERT in SetUp keeps the test body from running, so nothing is written when there
    // is no temporary folder.
    void SetUp() override {
        ASSERT_TRUE(temp.ok());
        tdir = temp.path / "templates" / "platformer";
        game = temp.path / "hero_game";
        putText(tdir / "MODULES.txt", "template rules\r\nline two\r\n");
        putText(tdir / "modules" / "pause" / "module.s", "template pause\n");
        // The request reacts to both options: MAPPER = 4 turns NROM-256 into MMC3, and
        // SCROLL_VERTICAL turns "each row a level" into "one world". The id "platformer" is also
        // the key under which a document stores its choices.
        t = nes::parseTemplateIni("[template]\nname = Platformer\n[option MAPPER]\ntype = list\nitems = NROM=0, MMC3=4\n"
                                  "[option SCROLL_VERTICAL]\ntype = checkbox\n",
                                  "platformer");
    }
};

TEST_F(AiGather, ReadsTheGameFolderFirstAndTheModuleOnlyForAChange) {
    const nes::DocState doc;
    // Never saved: no game folder, the template's files; CR LF kept.
    std::string r = nes::aiGatherRequest(doc, t, tdir.string(), "", 1, "", "");
    EXPECT_TRUE(has(r, "template rules\r\nline two\r\n"));
    EXPECT_TRUE(has(r, "template pause"));
    // Kind 1 asks for a change, but without a game folder there is no current code, so the section
    // is left out instead of being printed empty.
    EXPECT_FALSE(has(r, "## The module now"));
    EXPECT_TRUE(has(r, "NROM-256"));
    EXPECT_TRUE(has(r, "(each row a level)"));

    putText(game / "MODULES.txt", "game rules\n");
    // The requests pass an empty module name, which selects the folder mymodule; the file has to
    // stand there to be found.
    putText(game / "modules" / "mymodule" / "module.s", "current code\n");
    r = nes::aiGatherRequest(doc, t, tdir.string(), game.string(), 1, "", "");
    EXPECT_TRUE(has(r, "game rules"));
    EXPECT_FALSE(has(r, "template rules"));
    EXPECT_TRUE(has(r, "template pause"));  // not in the game folder: from the template
    EXPECT_TRUE(has(r, "## The module now (modules/mymodule/module.s)\n\n```asm\ncurrent code\n"));
    // The module's file exists for these calls too, yet a new module and a question don't quote
    // it.
    for (int kind : {0, 2}) EXPECT_FALSE(has(nes::aiGatherRequest(doc, t, tdir.string(), game.string(), kind, "", ""), "current code"));

    nes::DocState mmc3;
    mmc3.templateOptions["platformer"] = {{"MAPPER", 4}, {"SCROLL_VERTICAL", 1}};
    r = nes::aiGatherRequest(mmc3, t, tdir.string(), game.string(), 0, "", "");
    EXPECT_TRUE(has(r, "MMC3"));
    EXPECT_TRUE(has(r, "(one world)"));
    // dataKind alone also gives one world: `doc` has no template options set.
    t.dataKind = 1;
    EXPECT_TRUE(has(nes::aiGatherRequest(doc, t, tdir.string(), "", 0, "", ""), "(one world)"));
}

// An empty name falls back to request_module here, not to the mymodule used inside the text. A
// question ignores the module name.
TEST(AiRequest, FileNames) {
    EXPECT_EQ(nes::aiRequestFileName(0, "Jet Pack"), "ai/request_jet_pack.md");
    EXPECT_EQ(nes::aiRequestFileName(1, ""), "ai/request_module.md");
    EXPECT_EQ(nes::aiRequestFileName(2, "Jet Pack"), "ai/request_question.md");
}

TEST(AiReply, SafePaths) {
    for (const char* p : {"modules/jetpack/module.s", "modules/jet-pack/Module.S", "modules/x/notes.txt", "modules/x/defs.inc"})
        EXPECT_TRUE(nes::aiSafePath(p)) << p;
    // Between them these cover a folder starting with _ or a dot, a wrong depth, two dots in a
    // row, an empty file name, another extension, and the characters : and \, which have a meaning
    // in Windows paths.
    for (const char* p : {"modules/_off/module.s", "modules/.x/module.s", "modules/x/sub/y.s", "modules/x/a..b.s",
                          "modules/x/.s", "modules/x/readme.md", "modules/x/", "modules/module.s", "modules/",
                          "modules/x/C:a.s", "modules/x/a\\b.s", "../modules/x/a.s"})
        EXPECT_FALSE(nes::aiSafePath(p)) << p;
}

// The parser works line by line, and a line opening with three backticks ends a block even with a
// word after it. In the "```asm" case that line closes the first block with "x\n", "inner" is then
// ordinary text, and the last fence opens a block that never closes and is dropped.
TEST(AiReply, ParseCases) {
    using F = std::vector<std::pair<std::string, std::string>>;  // path, text
    struct Case {
        const char* what;
        std::string reply;
        // In order of first appearance; an empty list means that the reply yields no file at all.
        F files;
    } cases[] = {
        {"blank lines between path and fence", "modules/a/module.s\n\n```asm\nlda #1\n```\n", {{"modules/a/module.s", "lda #1\n"}}},
        {"an explanation between path and fence drops the block", "modules/a/module.s\nHere it is:\n```\nx\n```\n", {}},
        {"a path on the fence wins", "modules/a/module.s\n``` asm modules/b/module.s\nx\n```\n", {{"modules/b/module.s", "x\n"}}},
        {"a full stop and backticks end the path", "See `modules/a/module.s`.\n```\nx\n```\nAnd modules/b/b.s.\n```\ny\n```\n",
         {{"modules/a/module.s", "x\n"}, {"modules/b/b.s", "y\n"}}},
        {"two paths on a line: the first", "modules/a/a.s or modules/b/b.s\n```\nx\n```\n", {{"modules/a/a.s", "x\n"}}},
        {"the same path twice: first place, last text",
         "modules/a/a.s\n```\none\n```\nmodules/b/b.s\n```\nb\n```\nmodules/a/a.s\n```\ntwo\n```\n",
         {{"modules/a/a.s", "two\n"}, {"modules/b/b.s", "b\n"}}},
        {"CR LF ends go, a CR inside a line stays", "modules/a/a.s\r\n```\r\nx\ry\r\n  z\r\n```\r\n", {{"modules/a/a.s", "x\ry\n  z\n"}}},
        {"three backticks close; the next fence takes the remembered path",
         "modules/a/a.s\n```\nx\n```asm\ninner\n```\n", {{"modules/a/a.s", "x\n"}}},
        {"a fence with spaces before it; two backticks are text", "modules/a/a.s\n   ```\n``\n   ```", {{"modules/a/a.s", "``\n"}}},
        {"an empty block", "modules/a/a.s\n```\n```\n", {{"modules/a/a.s", ""}}},
        {"a block left open is dropped", "modules/a/a.s\n```\nx\n", {}},
        {"no path", "```\nx\n```\n", {}},
        {"a last line without a line feed", "modules/a/a.s\n```\nx\n```", {{"modules/a/a.s", "x\n"}}},
    };
    for (const Case& c : cases) {
        const std::vector<nes::AiFile> got = nes::aiParseReply(c.reply);
        // Fatal, because the loop below indexes c.files by the size of `got`.
        ASSERT_EQ(got.size(), c.files.size()) << c.what;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].path, c.files[i].first) << c.what;
            EXPECT_EQ(got[i].text, c.files[i].second) << c.what;
            EXPECT_EQ(got[i].problem, "") << c.what;
        }
    }
}

// A problem and a note are separate fields: a path that can't be accepted sets the first, while an
// include reaching out of the module's folder sets the second and, as files[2] shows, leaves the
// first empty.
TEST(AiReply, ProblemsAndNotes) {
    const auto files = nes::aiParseReply(
        "modules/jet pack/module.s\n```\nx\n```\n"
        "modules/a/readme.md\n```\ny\n```\n"
        "modules/a/module.s\n```\n  .include \"../../main.s\"\n```\n"
        "modules/a/data.s\n```\n.incbin \"/etc/passwd\" ; oops\n```\n"
        "modules/a/ok.s\n```\n.include \"defs.inc\"\n; .incbin \"/etc/x\"\n```\n");
    ASSERT_EQ(files.size(), 5u);
    // The path ends at the space, so "modules/jet pack/module.s" leaves "modules/jet", which names
    // no file in a module folder. The block is still returned, with a problem, so that it can be
    // reported.
    EXPECT_EQ(files[0].path, "modules/jet");
    EXPECT_EQ(files[0].problem, nes::kAiUnsafePathProblem);
    EXPECT_EQ(files[1].problem, nes::kAiUnsafePathProblem);
    EXPECT_EQ(files[2].problem, "");
    EXPECT_NE(files[2].note, "");
    EXPECT_NE(files[3].note, "");
    // A bare file name stays in the module's own folder, and the absolute path after the semicolon
    // is only a comment, so neither raises a note.
    EXPECT_EQ(files[4].note, "");
}

struct AiAdd : ::testing::Test {
    TempDir temp;
    fs::path game;
    void SetUp() override {
        ASSERT_TRUE(temp.ok());
        game = temp.path / "hero_game";
        fs::create_directories(game / "modules");
    }
};

TEST_F(AiAdd, KeepsOldVersionsAndCountsOnlyWrittenFiles) {
    putText(game / "modules" / "jet" / "module.s", "old code\n");
    putText(game / "modules" / "jet" / "module.s.old", "older\n");
    const auto files = nes::aiParseReply(
        "modules/jet/module.s\n```\nnew code\n```\nmodules/jet/module.txt\n```\nname = jet\n```\n"
        "modules/x/readme.md\n```\nnever\n```\n");
    const nes::AiAddResult r = nes::aiAddFiles(files, game.string());
    // Three blocks come in and two are written. The readme.md block has a path problem and counts
    // neither as written nor as a failure.
    EXPECT_EQ(r.written, 2);
    EXPECT_TRUE(r.failures.empty());
    EXPECT_EQ(readAll(game / "modules" / "jet" / "module.s"), "new code\n");
    // One generation is kept: the text just replaced takes the place of "older".
    EXPECT_EQ(readAll(game / "modules" / "jet" / "module.s.old"), "old code\n");
    EXPECT_EQ(readAll(game / "modules" / "jet" / "module.txt"), "name = jet\n");
    EXPECT_FALSE(fs::exists(game / "modules" / "jet" / "module.txt.old"));
    EXPECT_FALSE(fs::exists(game / "modules" / "x"));
    EXPECT_EQ(nes::aiAddStatus(r, game.string()),
              "Added 2 file(s) to " + (game / "modules").string() + " (old versions kept as .old). Build and Run (F6) to try it.");
    EXPECT_EQ(nes::aiAddError(r), "");
}

TEST_F(AiAdd, RefusesLinksOutAndFilesWhoseOldCopyFails) {
    fs::create_directories(temp.path / "outside");
    fs::create_directory_symlink(temp.path / "outside", game / "modules" / "evil");
    // A folder standing where the .old copy goes: the copy fails, so the file stays as it was.
    putText(game / "modules" / "keep" / "module.s", "mine\n");
    fs::create_directories(game / "modules" / "keep" / "module.s.old");
    const auto files = nes::aiParseReply("modules/evil/module.s\n```\nx\n```\nmodules/keep/module.s\n```\ny\n```\n"
                                         "modules/fine/module.s\n```\nz\n```\n");
    // The link can be reported before writing; aiAddFiles comes to the same verdict by itself
    // below.
    EXPECT_NE(nes::aiTargetProblem(game.string(), "modules/evil/module.s"), "");
    EXPECT_EQ(nes::aiTargetProblem(game.string(), "modules/fine/module.s"), "");
    const nes::AiAddResult r = nes::aiAddFiles(files, game.string());
    // A failure doesn't end the run: the fine module comes last in the reply, after two refused
    // files, and is still written. Failures keep the reply's order.
    EXPECT_EQ(r.written, 1);
    ASSERT_EQ(r.failures.size(), 2u);
    EXPECT_TRUE(has(r.failures[0], "modules/evil/module.s"));
    EXPECT_TRUE(has(r.failures[1], "modules/keep/module.s"));
    EXPECT_TRUE(fs::is_empty(temp.path / "outside"));
    EXPECT_EQ(readAll(game / "modules" / "keep" / "module.s"), "mine\n");
    EXPECT_EQ(readAll(game / "modules" / "fine" / "module.s"), "z\n");
    EXPECT_TRUE(has(nes::aiAddError(r), "modules/keep/module.s"));
    EXPECT_TRUE(has(nes::aiAddStatus(r, game.string()), "Added 1 file(s)"));

    // The message starts with the file asked for but blames modules/evil, the entry that actually
    // is the link.
    EXPECT_EQ(r.failures[0], "modules/evil/module.s: could not be written (modules/evil is a link, and nothing is "
                             "written through a link in the game folder)");

    // The whole modules folder a link out: nothing is written there.
    fs::remove_all(game / "modules");
    fs::create_directory_symlink(temp.path / "outside", game / "modules");
    EXPECT_EQ(nes::aiTargetProblem(game.string(), "modules/fine/module.s"),
              "modules is a link, and nothing is written through a link in the game folder");
    EXPECT_EQ(nes::aiAddFiles(files, game.string()).written, 0);
    EXPECT_TRUE(fs::is_empty(temp.path / "outside"));
}

TEST_F(AiAdd, ALinkAtTheFileItselfIsNeitherReadNorWrittenThrough) {
    putText(temp.path / "secret.txt", "secret\n");
    fs::create_directories(game / "modules" / "jet");
    fs::create_symlink(temp.path / "secret.txt", game / "modules" / "jet" / "module.s");
    // Here the folders are real and only the last step of the path is a link, so checking the
    // folders alone would not be enough.
    EXPECT_EQ(nes::aiTargetProblem(game.string(), "modules/jet/module.s"),
              "modules/jet/module.s is a link, and nothing is written through a link in the game folder");
    const nes::AiAddResult r = nes::aiAddFiles(nes::aiParseReply("modules/jet/module.s\n```\nnew\n```\n"), game.string());
    EXPECT_EQ(r.written, 0);
    ASSERT_EQ(r.failures.size(), 1u);
    EXPECT_EQ(readAll(temp.path / "secret.txt"), "secret\n");
    // The outside file's text is not copied into the game folder as an ".old" either.
    EXPECT_FALSE(fs::exists(game / "modules" / "jet" / "module.s.old"));
}

// Checking the path and then opening it by name would leave a gap in which the folder can change.
// This test writes against constant swaps and asks only that nothing lands outside.
TEST_F(AiAdd, AFolderSwappedForALinkMeanwhileIsNeverFollowed) {
    fs::create_directories(temp.path / "outside");
    fs::create_directories(game / "modules" / "race");
    fs::create_directory_symlink(temp.path / "outside", game / "modules" / "swap");
    // Atomic because the main thread sets it while the swapper thread reads it.
    std::atomic<bool> stop{false};
    // The module's folder and a link out trade places, atomically and as fast as they can: the
    // name always stands, half of the time as the link.
    std::thread swapper([&] {
        const std::string a = (game / "modules" / "race").string(), b = (game / "modules" / "swap").string();
        while (!stop) ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
    });
    const auto files = nes::aiParseReply("modules/race/module.s\n```\nx\n```\n");
    // The results are dropped, since whether a round writes or is refused depends on what the name
    // held at that moment. More rounds give the two threads more chances to meet.
    for (int i = 0; i < 300; ++i) nes::aiAddFiles(files, game.string());
    // Has to be set before the join, which would otherwise wait forever. The outside folder is
    // looked at after the join, when nothing moves any more.
    stop = true;
    swapper.join();
    EXPECT_TRUE(fs::is_empty(temp.path / "outside"));
}

TEST_F(AiAdd, SavesTheRequestFile) {
    std::string path, error;
    // The game folder holds only modules at this point, so saving has to make the ai folder.
    ASSERT_TRUE(nes::aiSaveRequest(game.string(), nes::aiRequestFileName(0, "Jet Pack"), "text\n", path, error));
    EXPECT_EQ(path, (game / "ai" / "request_jet_pack.md").string());
    EXPECT_EQ(readAll(path), "text\n");
    // A plain file where the game folder should be makes the save fail; the message has to name
    // the same path that is handed back.
    putText(temp.path / "blocker", "file");
    EXPECT_FALSE(nes::aiSaveRequest((temp.path / "blocker").string(), "ai/request_question.md", "t", path, error));
    EXPECT_EQ(error, "Couldn't write " + path);
}

}  // namespace
