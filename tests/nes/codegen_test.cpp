/*
 * Checks the code generator's string helpers against literal results: file extensions, comment
 * text and label names.
 */
#include <gtest/gtest.h>

#include "nes/codegen.h"

namespace {

TEST(Codegen, ExtensionsAreJudgedOnTheFileNameOnly) {
    struct Case {
        const char* path;
        const char* withDefault;  // withDefaultExtension(path, "s")
        const char* without;      // withoutExtension(path)
    };
    // A dot in a directory such as v1.2 is no extension, whichever slash follows, and the leading
    // dot of .hidden belongs to the name.
    const Case cases[] = {
        {"level", "level.s", "level"},
        {"level.old", "level.old", "level"},
        {"out/v1.2/level", "out/v1.2/level.s", "out/v1.2/level"},
        {"out\\v1.2\\level.asm", "out\\v1.2\\level.asm", "out\\v1.2\\level"},
        {"dir/.hidden", "dir/.hidden", "dir/.hidden"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nes::withDefaultExtension(c.path, "s"), c.withDefault) << c.path;
        EXPECT_EQ(nes::withoutExtension(c.path), c.without) << c.path;
    }
}

TEST(Codegen, NamesCannotLeaveTheirComment) {
    // Each control character becomes one space, so the trailing two leave two.
    EXPECT_EQ(nes::commentText("boss\n.byte 1\r\x7F"), "boss .byte 1  ");
    EXPECT_EQ(nes::blockCommentText("a */ int x; /* b"), "a * / int x; /* b");
    EXPECT_EQ(nes::blockCommentText("**/"), "** /");
}

TEST(Codegen, RepeatedLabelsGetTheFirstFreeSuffix) {
    // Labels settle left to right: the third hero finds hero_2 taken and becomes hero_3, so the
    // literal hero_2 becomes hero_2_2.
    EXPECT_EQ(nes::uniqueLabels({"hero", "hero", "hero", "hero_2", "b", "b"}),
              (std::vector<std::string>{"hero", "hero_2", "hero_3", "hero_2_2", "b", "b_2"}));
    EXPECT_TRUE(nes::uniqueLabels({}).empty());
}

}  // namespace
