// Line-wise three-way merge of text files, as a game folder's update takes the user's edits of a
// shipped file into the next version of it.
#pragma once
#include <cstddef>
#include <string>

namespace nes {

// Past these a comparison would take too long (or, for a file of many short lines, too much
// memory) on the build's thread: such files are not compared. The engine's files are a few
// thousand lines, and one version changes a few hundred of them.
constexpr size_t kMergeLines = 50000;
constexpr int kMergeEdits = 4000;

// Whether text has more lines than a merge compares (counted without holding them).
bool tooLargeToMerge(const std::string& text);

struct TextMerge {
    bool clean = false;         // every change of one side left the other side's lines alone
    std::string text;           // the merged text while clean
    int conflictLine = 0;       // both sides changed the same lines: the first such line of ours (from 1)
    bool tooLarge = false;      // a file has more than kMergeLines lines: nothing was compared
    bool tooDifferent = false;  // a side differs from base in more than kMergeEdits lines
};

// Merges the changes ours and theirs each made to base. Lines compare without their trailing
// carriage return, so a file saved with CR LF merges with one saved with LF; unchanged lines come
// out as ours has them. Where both sides changed the same lines differently (or added different
// lines at one place) the merge is not clean. The line counts are checked before anything is
// held per line, and the comparison needs memory in proportion to the files' sizes.
TextMerge mergeText(const std::string& base, const std::string& ours, const std::string& theirs);

// How many lines must be removed from a and added to it to make b (lines compare as in
// mergeText), or -1 when a file has more than kMergeLines lines or the answer is over kMergeEdits.
int lineEdits(const std::string& a, const std::string& b);

}  // namespace nes
