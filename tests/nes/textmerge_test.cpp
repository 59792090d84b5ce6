#include <gtest/gtest.h>

#include "nes/textmerge.h"

namespace {

struct MergeCase {
    const char* what;
    const char* base;
    const char* ours;
    const char* theirs;
    bool clean;
    const char* merged;  // while clean; else the first line of ours both sides changed, as text
};

TEST(TextMerge, TakesEachSidesChangesAndStopsWhereBothChangedTheSameLines) {
    const MergeCase cases[] = {
        {"a comment added to an engine file that gained a routine elsewhere",
         "a\nb\nc\nd\n", "a\n; mine\nb\nc\nd\n", "a\nb\nc\nnew\nd\n", true, "a\n; mine\nb\nc\nnew\nd\n"},
        {"each side changed a line of its own", "a\nb\nc\nd\ne\n", "A\nb\nc\nd\ne\n", "a\nb\nc\nd\nE\n", true,
         "A\nb\nc\nd\nE\n"},
        {"both sides made the same change", "a\nb\nc\n", "a\nB\nc\n", "a\nB\nc\n", true, "a\nB\nc\n"},
        {"ours unchanged takes theirs whole", "a\nb\n", "a\nb\n", "x\ny\nz\n", true, "x\ny\nz\n"},
        {"ours kept CR LF, the lines it kept stay so", "a\r\nb\r\nc\r\n", "a\r\nmine\r\nb\r\nc\r\n", "a\nb\nc\nd\n", true,
         "a\r\nmine\r\nb\r\nc\r\nd\n"},
        {"a last line without its end followed by theirs", "a\nb", "a\nb", "a\nb\nc", true, "a\nb\nc"},
        {"both changed the same line", "a\nb\nc\n", "a\nmine\nc\n", "a\ntheirs\nc\n", false, "2"},
        {"both added different lines at one place", "a\nb\n", "a\nmine\nb\n", "a\ntheirs\nb\n", false, "2"},
        {"ours changed a line theirs removed", "a\nb\nc\n", "a\nB\nc\n", "a\nc\n", false, "2"},
        {"from nothing", "", "mine\n", "theirs\n", false, "1"},
    };
    for (const MergeCase& c : cases) {
        const nes::TextMerge m = nes::mergeText(c.base, c.ours, c.theirs);
        EXPECT_EQ(m.clean, c.clean) << c.what;
        if (c.clean)
            EXPECT_EQ(m.text, c.merged) << c.what;
        else
            EXPECT_EQ(std::to_string(m.conflictLine), c.merged) << c.what;
    }
}

// A version that rewrote much of a long file, against a user's one-line edit near its start.
TEST(TextMerge, LongFilesWithManyChangesMergeWhereTheChangesDoNotMeet) {
    std::string base, ours, theirs, want;
    for (int i = 0; i < 3000; ++i) {
        const std::string line = "  lda #" + std::to_string(i) + "\n";
        base += line;
        ours += line;
        want += i % 3 == 2 ? "  ldx #" + std::to_string(i) + "\n" : line;
        theirs += i % 3 == 2 ? "  ldx #" + std::to_string(i) + "\n" : line;
        if (i == 0) {
            ours += "; mine\n";
            want += "; mine\n";
        }
    }
    const nes::TextMerge m = nes::mergeText(base, ours, theirs);
    ASSERT_TRUE(m.clean);
    EXPECT_EQ(m.text, want);
}

}  // namespace
