#include <gtest/gtest.h>

#include <filesystem>

#include "nes/gamefolder.h"
#include "tests/temp_dir.h"

namespace fs = std::filesystem;

namespace {

struct GameFolder : ::testing::Test {
    TempDir temp;
    fs::path src, game;
    void SetUp() override {
        ASSERT_TRUE(temp.ok());
        src = temp.path / "templates" / "platformer";
        game = temp.path / "hero_game";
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
    ASSERT_TRUE(nes::copyTemplateFolder(src.string(), game.string(), error)) << error;
    EXPECT_EQ(readAll(game / "main.s"), "main v1\n");
    EXPECT_EQ(readAll(game / "modules" / "pause" / "module.s"), "pause\n");
    EXPECT_EQ(readAll(game / "alias.s"), "main v1\n");
    EXPECT_FALSE(fs::exists(fs::symlink_status(game / "leak.txt")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(game / "up")));

    // A second build copies only what is missing: the user's edit survives.
    putText(game / "main.s", "my edit\n");
    fs::remove(game / "modules" / "pause" / "module.s");
    ASSERT_TRUE(nes::copyTemplateFolder(src.string(), game.string(), error));
    EXPECT_EQ(readAll(game / "main.s"), "my edit\n");
    EXPECT_EQ(readAll(game / "modules" / "pause" / "module.s"), "pause\n");

    EXPECT_FALSE(nes::copyTemplateFolder((temp.path / "none").string(), game.string(), error));
    EXPECT_FALSE(error.empty());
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
    EXPECT_EQ(nes::updateTemplateFiles(t, src.string(), game.string()), 2);
    EXPECT_EQ(readAll(game / "main.s"), "main v2\n");
    EXPECT_EQ(readAll(game / "main.s.old"), "main v1\r\n");
    EXPECT_EQ(readAll(game / "sub" / "x.s"), "x v2\n");
    EXPECT_EQ(readAll(game / "sub" / "x.s.old"), "x v0\n");
    EXPECT_EQ(readAll(game / "edited.s"), "e v1 plus my edit\n");
    EXPECT_FALSE(fs::exists(game / "edited.s.old"));
}

TEST_F(GameFolder, WritesReplaceLinksInsteadOfWritingThroughThem) {
    putText(temp.path / "elsewhere.s", "keep\n");
    fs::create_directories(game);
    fs::create_symlink(temp.path / "elsewhere.s", game / "game_data.s");
    ASSERT_TRUE(nes::writeGameFile((game / "game_data.s").string(), "data\n"));
    EXPECT_EQ(readAll(temp.path / "elsewhere.s"), "keep\n");
    EXPECT_FALSE(fs::is_symlink(game / "game_data.s"));
    EXPECT_EQ(readAll(game / "game_data.s"), "data\n");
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
    nes::MusicBuild m = nes::stageMusic(project.string(), "music/songs.s", "", game.string());
    EXPECT_EQ(m.notes, std::vector<std::string>{nes::kMusicOffNote});
    EXPECT_EQ(m.includeText.find("FS_ENGINE"), std::string::npos);
    EXPECT_FALSE(fs::exists(game / "music" / "famistudio_ca65.s"));
    putText(project / "music" / "famistudio_ca65.s", "; the engine\n");
    m = nes::stageMusic(project.string(), "music/songs.s", (project / "fx.s").string(), game.string());
    EXPECT_TRUE(m.hasMusic && m.hasSfx && m.hasDpcm);
    EXPECT_TRUE(m.notes.empty());
    EXPECT_NE(m.includeText.find("FS_ENGINE = 1\n"), std::string::npos);
    EXPECT_EQ(readAll(game / "music" / "famistudio_ca65.s"), "; the engine\n");
    EXPECT_EQ(readAll(game / "music" / "song.s"), "music_data:\n.byte 1\n");
    EXPECT_EQ(readAll(game / "music" / "sfx.s"), "sounds:\n");
    EXPECT_EQ(readAll(game / "music" / "song.dmc"), std::string(100, 'd'));

    // Too many samples: no .dmc copy; missing files become notes and are not copied.
    putText(project / "music" / "songs.dmc", std::string(20000, 'd'));
    fs::remove_all(game / "music");
    m = nes::stageMusic(project.string(), "music/songs.s", "gone.s", game.string());
    EXPECT_TRUE(m.hasMusic);
    EXPECT_FALSE(m.hasDpcm);
    EXPECT_FALSE(fs::exists(game / "music" / "song.dmc"));
    EXPECT_EQ(m.notes.back(), "The sound effects file isn't there: gone.s");
    fs::remove_all(game / "music");
    m = nes::stageMusic(project.string(), "lost/song.s", "", game.string());
    EXPECT_FALSE(m.hasMusic);
    EXPECT_EQ(m.notes, std::vector<std::string>{"The music file isn't there: lost/song.s"});
    EXPECT_TRUE(fs::is_directory(game / "music"));
    EXPECT_FALSE(fs::exists(game / "music" / "song.s"));
}

}  // namespace
