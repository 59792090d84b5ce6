// libFuzzer target for the three-way merge of an engine file the user edited: three texts (the
// shipped base, the user's, this version's) parted by zero bytes. The merge must never crash or
// hang and must keep its promises: a conflict names a line of the user's file, a side merged with
// itself is clean, and the count of changed lines is the same both ways.
#include <cstddef>
#include <cstdint>
#include <string>

#include "nes/textmerge.h"

namespace {

int lines(const std::string& s) {
    int n = 0;
    for (char c : s) n += c == '\n';
    return n + (s.empty() || s.back() == '\n' ? 0 : 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string all(reinterpret_cast<const char*>(data), size);
    const size_t cut1 = all.find('\0');
    const size_t cut2 = cut1 == std::string::npos ? std::string::npos : all.find('\0', cut1 + 1);
    const std::string base = all.substr(0, cut1);
    const std::string ours = cut1 == std::string::npos ? std::string() : all.substr(cut1 + 1, cut2 - cut1 - 1);
    const std::string theirs = cut2 == std::string::npos ? std::string() : all.substr(cut2 + 1);

    const nes::TextMerge m = nes::mergeText(base, ours, theirs);
    if (m.clean && (m.tooLarge || m.tooDifferent || m.conflictLine != 0)) __builtin_trap();
    if (!m.clean && !m.text.empty()) __builtin_trap();
    if (!m.clean && !m.tooLarge && !m.tooDifferent && (m.conflictLine < 1 || m.conflictLine > lines(ours) + 1))
        __builtin_trap();
    const nes::TextMerge same = nes::mergeText(base, ours, ours);
    if (!same.clean && !same.tooLarge && !same.tooDifferent) __builtin_trap();
    const int there = nes::lineEdits(ours, theirs), back = nes::lineEdits(theirs, ours);
    if (there != back || there < -1) __builtin_trap();
    if (there == 0 && ours != theirs) {
        // Equal but for carriage returns at the lines' ends.
        std::string a = ours, b = theirs;
        for (std::string* s : {&a, &b})
            for (size_t at; (at = s->find("\r\n")) != std::string::npos;) s->erase(at, 1);
        if (!a.empty() && a.back() == '\r') a.pop_back();
        if (!b.empty() && b.back() == '\r') b.pop_back();
        if (a != b && a + "\n" != b && a != b + "\n") __builtin_trap();
    }
    return 0;
}
