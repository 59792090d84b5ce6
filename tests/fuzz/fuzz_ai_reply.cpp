// libFuzzer target for an AI's answer pasted into the AI Helper: the parser must never crash or
// hang, and what it hands back must keep its promises (each path once, a file without a problem
// only at a safe path, texts made of whole lines) since adding to the game folder relies on them.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "nes/ai_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::set<std::string> paths;
    size_t bytes = 0;
    for (const nes::AiFile& f : nes::aiParseReply(text)) {
        if (f.path.empty() || !paths.insert(f.path).second) __builtin_trap();
        if (f.problem.empty() != nes::aiSafePath(f.path)) __builtin_trap();
        if (f.problem.empty() && (f.path.find("..") != std::string::npos || f.path.find('\\') != std::string::npos))
            __builtin_trap();
        if (!f.text.empty() && f.text.back() != '\n') __builtin_trap();
        bytes += f.text.size();
    }
    // Each line of the answer goes into at most one text, with one line feed added.
    if (bytes > 2 * size + 1) __builtin_trap();
    nes::aiSafePath(text);
    return 0;
}
