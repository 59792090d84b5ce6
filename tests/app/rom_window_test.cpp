
namespace {

TEST_F(RomWindow, BookmarksLiveBesideTheFile) {
    writeBytes("game.nes", rom(1, 1, 24592));
    writeBytes("game.nes.pxbm", std::vector<unsigned char>{'1', 'F', '\t', 'a', '\r', '\n', 'x', 'y', '\n'});
    ed->openRom(path("game.nes"));
    ASSERT_EQ(ed->rom.bookmarks.size(), 1u);
    EXPECT_EQ(ed->rom.bookmarks[0].offset, 0x1Fu);
    EXPECT_EQ(ed->rom.bookmarks[0].name, "a");

    // Save As writes the bookmarks beside the new file and leaves the old file's as it was.
    ed->rom.bookmarks.push_back({0x4010, "$004010"});
    ed->saveRom(path("other.nes"));
    EXPECT_EQ(readText("other.nes.pxbm"), "1F\ta\n4010\t$004010\n");
    EXPECT_EQ(readText("game.nes.pxbm"), "1F\ta\r\nxy\n");

    ed->rom.bookmarks.clear();
    ed->saveRomBookmarks();
    EXPECT_FALSE(exists("other.nes.pxbm"));
    ed->openRom(path("game.nes"));
    EXPECT_EQ(ed->rom.bookmarks.size(), 1u);
}

}  // namespace
