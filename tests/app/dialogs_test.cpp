// File dialogs through the test responder: what reaches the dialog and what
// comes back to the caller.
#include "app/dialogs.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class Dialogs : public ::testing::Test {
protected:
    void SetUp() override {
        dialogs::setResponderForTests([this](const dialogs::Request& r) {
            seen.push_back(r);
            busyInside = dialogs::busy();
            return answer;
        });
    }
    void TearDown() override { dialogs::setResponderForTests(nullptr); }

    std::vector<dialogs::Request> seen;
    std::vector<std::string> answer;
    bool busyInside = false;
};

const std::vector<dialogs::Filter> kFilters = {
    {"NES data", "chr,pal,nam,pxp"},
    {"Pictures", "png,bmp"},
};

}  // namespace

TEST_F(Dialogs, OpenPassesFiltersAndFolderAndReturnsPathsInOrder) {
    answer = {"/home/u/b.chr", "/home/u/\xc3\xa9t\xc3\xa9.pal", "/home/u/a.nam"};
    std::vector<std::string> got;
    bool called = false;
    dialogs::requestOpen("Open NES data", kFilters, true, "/home/u", [&](const std::vector<std::string>& p) {
        called = true;
        got = p;
    });
    EXPECT_TRUE(called);  // before the request returned
    EXPECT_EQ(got, answer);
    ASSERT_EQ(seen.size(), 1u);
    const dialogs::Request& r = seen[0];
    EXPECT_EQ(r.kind, dialogs::Kind::OpenMultiple);
    EXPECT_EQ(r.title, "Open NES data");
    EXPECT_EQ(r.defaultFolder, "/home/u");
    ASSERT_EQ(r.filters.size(), 2u);
    EXPECT_STREQ(r.filters[0].name, "NES data");
    EXPECT_STREQ(r.filters[0].extensions, "chr,pal,nam,pxp");
    EXPECT_STREQ(r.filters[1].name, "Pictures");
    EXPECT_TRUE(busyInside);
    EXPECT_FALSE(dialogs::busy());
}

TEST_F(Dialogs, SingleOpenGivesAtMostOnePath) {
    answer = {"/a.chr", "/b.chr"};
    std::vector<std::string> got;
    dialogs::requestOpen("Open", kFilters, false, "", [&](const std::vector<std::string>& p) { got = p; });
    EXPECT_EQ(seen.at(0).kind, dialogs::Kind::Open);
    EXPECT_EQ(seen.at(0).defaultFolder, "");
    EXPECT_EQ(got, std::vector<std::string>{"/a.chr"});
}

TEST_F(Dialogs, CancelCallsBackWithNothing) {
    int calls = 0;
    std::vector<std::string> list = {"stale"};
    std::string save = "stale", folder = "stale";
    dialogs::requestOpen("Open", kFilters, true, "", [&](const std::vector<std::string>& p) { list = p, ++calls; });
    dialogs::requestSave("Save", kFilters, "a.chr", [&](const std::string& p) { save = p, ++calls; });
    dialogs::requestFolder("Projects folder", "/tmp", [&](const std::string& p) { folder = p, ++calls; });
    EXPECT_EQ(calls, 3);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(save, "");
    EXPECT_EQ(folder, "");
    EXPECT_EQ(seen.at(2).kind, dialogs::Kind::Folder);
    EXPECT_EQ(seen.at(2).defaultFolder, "/tmp");
    EXPECT_TRUE(seen.at(2).filters.empty());
}

TEST_F(Dialogs, SaveSplitsTheSuggestedPathIntoFolderAndName) {
    struct Case {
        std::string suggested, folder, name;
    };
    const Case cases[] = {
        {"untitled.chr", "", "untitled.chr"},
        {"", "", ""},
        {"/home/u/my game/level 1.pxp", "/home/u/my game", "level 1.pxp"},
        {"/tmp/\xc3\xb1/\xc3\xa9.nam", "/tmp/\xc3\xb1", "\xc3\xa9.nam"},
    };
    answer = {"/home/u/chosen.chr"};
    for (const Case& c : cases) {
        seen.clear();
        std::string got;
        dialogs::requestSave("Save CHR", {{"CHR", "chr"}}, c.suggested, [&](const std::string& p) { got = p; });
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].kind, dialogs::Kind::Save);
        EXPECT_EQ(seen[0].defaultFolder, c.folder) << c.suggested;
        EXPECT_EQ(seen[0].defaultName, c.name) << c.suggested;
        EXPECT_EQ(got, "/home/u/chosen.chr");
    }
}

// A request that names no folder starts in the one the start-folder source gives; one that names
// its own keeps it.
TEST_F(Dialogs, RequestsWithoutAFolderStartInTheStartFolder) {
    dialogs::setStartFolder([] { return std::string("/home/u/game"); });
    dialogs::requestSave("Save", kFilters, "objects.s", nullptr);
    dialogs::requestSave("Save", kFilters, "/tmp/level.nam", nullptr);
    dialogs::requestOpen("Open", kFilters, false, "", nullptr);
    dialogs::requestFolder("Folder", "/tmp", nullptr);
    dialogs::setStartFolder({});
    dialogs::requestSave("Save", kFilters, "objects.s", nullptr);
    ASSERT_EQ(seen.size(), 5u);
    const char* const folders[5] = {"/home/u/game", "/tmp", "/home/u/game", "/tmp", ""};
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(seen[i].defaultFolder, folders[i]) << i;
    EXPECT_EQ(seen[0].defaultName, "objects.s");
}

TEST(DialogFilters, ExtensionsBecomeCaseInsensitivePatterns) {
    EXPECT_EQ(dialogs::filterPatterns({"Packed", "chr,rle,lz4"}),
              (std::vector<std::string>{"*.[cC][hH][rR]", "*.[rR][lL][eE]", "*.[lL][zZ]4"}));
    EXPECT_EQ(dialogs::filterPatterns({"Odd", " .png,,gif "}),
              (std::vector<std::string>{"*.[pP][nN][gG]", "*.[gG][iI][fF]"}));
    EXPECT_TRUE(dialogs::filterPatterns({"None", ""}).empty());
}
