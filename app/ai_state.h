// The AI Helper window's fields (editor/panels_ai.cpp). None is saved: the request is made again
// from the project whenever it is copied, saved or previewed.
#pragma once
#include <vector>

#include "nes/ai_reply.h"

struct AiState {
    int kind = 0;                  // index into nes::kAiKindNames
    char module[48] = {};          // module name as typed, UTF-8
    std::vector<char> ask;         // the wish, zero-terminated; sized on the first draw
    std::vector<char> reply;       // the AI's answer, zero-terminated; sized on the first draw
    std::vector<nes::AiFile> files;  // found by the last Paste or Find
};
