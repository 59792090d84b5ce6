#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "nes/textmerge.h"
#include "tests/child_peak.h"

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

// The shortest edit between two texts of few lines, by the whole table of their common lines.
int editsByTable(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::vector<std::vector<int>> common(a.size() + 1, std::vector<int>(b.size() + 1, 0));
    for (size_t i = a.size(); i-- > 0;)
        for (size_t j = b.size(); j-- > 0;)
            common[i][j] = a[i] == b[j] ? common[i + 1][j + 1] + 1 : std::max(common[i + 1][j], common[i][j + 1]);
    return (int)(a.size() + b.size()) - 2 * common[0][0];
}

std::string joinLines(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
}

// Texts of a few lines from a small alphabet, so that equal lines and many ways to match them
// abound: the comparison finds a shortest edit, and a merge with one side unchanged gives the
// other side whole.
TEST(TextMerge, FindsAShortestEditAndMergesOneSidedChangesWhole) {
    std::mt19937 rng(75);
    for (int round = 0; round < 2000; ++round) {
        std::vector<std::string> a(rng() % 14), b(rng() % 14);
        for (std::string& l : a) l = std::string(1, (char)('a' + rng() % 4));
        for (std::string& l : b) l = std::string(1, (char)('a' + rng() % 4));
        const std::string ta = joinLines(a), tb = joinLines(b);
        ASSERT_EQ(nes::lineEdits(ta, tb), editsByTable(a, b)) << ta << "--\n" << tb;
        for (const auto& [ours, theirs] : {std::pair{ta, tb}, std::pair{tb, ta}}) {
            const nes::TextMerge m = nes::mergeText(ta, ours, theirs);
            ASSERT_TRUE(m.clean) << ta << "--\n" << tb;
            ASSERT_EQ(m.text, tb) << ta << "--\n" << tb;
        }
    }
}

// Files past what can be compared say so, and which limit they met, never "line 0". A file of
// millions of short lines is refused before anything is held per line: the merge grows by far less
// than the file itself. Files that can be compared but differ in thousands of lines take memory in
// proportion to their size, not to the square of their changes.
TEST(TextMerge, FilesPastTheLimitsAreNamedAndTakeMemoryInProportionToTheirSize) {
    const std::string base = "  lda #1\n  rts\n";
    const std::string shortLines(8u << 20, '\n');  // 8 MiB: 8 million empty lines
    nes::TextMerge m = nes::mergeText(base, shortLines, base);
    EXPECT_FALSE(m.clean);
    EXPECT_TRUE(m.tooLarge);
    EXPECT_EQ(m.conflictLine, 0);
    EXPECT_EQ(nes::lineEdits(shortLines, base), -1);
    ChildPeak peak = peakInChild([&](std::string&) {
        return nes::mergeText(base, shortLines, base).tooLarge && nes::lineEdits(base, shortLines) < 0;
    });
    ASSERT_TRUE(peak.reported);
    EXPECT_TRUE(peak.ok);
    EXPECT_LE(peak.mb, 2.0);

    // 8000 lines, a quarter changed on each side, apart: 2000 lines removed and 2000 added on each
    // side, at the limit; one more changed line on a side is past it.
    std::string wide, ours, theirs;
    for (int i = 0; i < 8000; ++i) {
        const std::string n = std::to_string(i);
        wide += "  lda #" + n + "\n";
        ours += i % 4 == 1 ? "  ldx #" + n + "\n" : "  lda #" + n + "\n";
        theirs += i % 4 == 3 ? "  ldy #" + n + "\n" : "  lda #" + n + "\n";
    }
    m = nes::mergeText(wide, ours, theirs);
    EXPECT_TRUE(m.clean);
    EXPECT_EQ(nes::lineEdits(wide, ours), 4000);
    peak = peakInChild([&](std::string&) { return nes::mergeText(wide, ours, theirs).clean; });
    ASSERT_TRUE(peak.reported);
    EXPECT_TRUE(peak.ok);
    EXPECT_LE(peak.mb, 4.0);
    ours.replace(0, 8, "  ldx #0");
    m = nes::mergeText(wide, ours, theirs);
    EXPECT_FALSE(m.clean);
    EXPECT_TRUE(m.tooDifferent);
    EXPECT_FALSE(m.tooLarge);
    EXPECT_EQ(m.conflictLine, 0);
    EXPECT_EQ(nes::lineEdits(wide, ours), -1);
}

}  // namespace
