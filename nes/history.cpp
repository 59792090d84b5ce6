/*
 * Keeps the checkpoint list short and newest first, and builds the strings shown in the undo
 * history. addCheckpoint alone gives the list its order; checkpointsOf relies on it and returns
 * positions, which shift as soon as another checkpoint goes in front.
 */
#include "nes/history.h"

#include <cstdio>

namespace nes {

std::string checkpointName(const std::tm& time) {
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", &time);
    return std::string("Checkpoint ") + text;
}

void addCheckpoint(std::vector<Checkpoint>& list, Checkpoint checkpoint) {
    list.insert(list.begin(), std::move(checkpoint));
    if (list.size() > kMaxCheckpoints) list.resize(kMaxCheckpoints);
}

std::vector<size_t> checkpointsOf(const std::vector<Checkpoint>& list, uint64_t project) {
    std::vector<size_t> of;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].project == project) of.push_back(i);
    return of;
}

std::string historyCountsLine(int back, int forward) {
    return std::to_string(back) + " step" + (back == 1 ? "" : "s") + " back, " + std::to_string(forward) + " forward";
}

std::string historyRowText(int k, const std::string& label) {
    std::string text = std::to_string(k) + ".  " + label;
    if (text.size() <= 95) return text;
    // Byte 95 is the first one dropped. If it continues a character, the cut moves back to that
    // character's lead byte: a two-byte character at 94-95 leaves 94 bytes.
    size_t cut = 95;
    while (cut > 0 && ((unsigned char)text[cut] & 0xC0) == 0x80) --cut;  // keep whole characters
    return text.substr(0, cut);
}

std::vector<std::string> redoRowLabels(const Document& doc) {
    return std::vector<std::string>(doc.redoLabels.rbegin(), doc.redoLabels.rend());
}

}  // namespace nes
