// Line-wise three-way merge of text files, as a game folder's update takes the user's edits of a
// shipped file into the next version of it.
#pragma once
#include <string>

namespace nes {

struct TextMerge {
    bool clean = false;   // every change of one side left the other side's lines alone
    std::string text;     // the merged text while clean
    int conflictLine = 0; // where not clean: the first line of ours (from 1) both sides changed
};

// Merges the changes ours and theirs each made to base. Lines compare without their trailing
// carriage return, so a file saved with CR LF merges with one saved with LF; unchanged lines come
// out as ours has them. Where both sides changed the same lines differently (or added different
// lines at one place) the merge is not clean. Files too different to compare in bounded time
// (many thousand changed lines) are not clean either.
TextMerge mergeText(const std::string& base, const std::string& ours, const std::string& theirs);

}  // namespace nes
