// Checkpoints (whole copies of the document kept while the program runs, newest first) and the
// texts of the undo history list.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "nes/document.h"

namespace nes {

struct Checkpoint {
    std::string name;  // "Checkpoint " and the time of day it was taken
    DocState state;    // with the true palettes, never a preview's
    DocFiles files;    // the files bound when it was taken: restoring brings them back with the state
    // The project it was taken in (Document::identity): it is offered only while that project is
    // the open one, so restoring never puts one project's whole document into another.
    uint64_t project = 0;
};

constexpr size_t kMaxCheckpoints = 8;

// "Checkpoint " followed by the time of day as "%H:%M:%S".
std::string checkpointName(const std::tm& time);
// Puts `checkpoint` in front; the oldest beyond kMaxCheckpoints goes.
void addCheckpoint(std::vector<Checkpoint>& list, Checkpoint checkpoint);
// The checkpoints of one project, newest first, as indexes into list.
std::vector<size_t> checkpointsOf(const std::vector<Checkpoint>& list, uint64_t project);

// "%d step%s back, %d forward": the counts line over the history list.
std::string historyCountsLine(int back, int forward);
// Row k of the history list, "%d.  %s", cut to 95 bytes (never inside a UTF-8 character).
std::string historyRowText(int k, const std::string& label);
// The labels of the rows after the current state: the next redo first.
std::vector<std::string> redoRowLabels(const Document& doc);

}  // namespace nes
