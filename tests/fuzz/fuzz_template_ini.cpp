// libFuzzer target for "template.ini" texts as users bring them with a Game Type: the reader must
// never crash or hang, and what it hands back must keep the record's promises (bounds in order,
// lists with items, a name and a game folder suffix that stays a plain name part), which the
// option values and the options include then rely on.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "nes/gametemplate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const nes::GameTemplate t = nes::parseTemplateIni(text, "fuzz");
    if (t.name.empty() || t.gameFolderSuffix.empty()) __builtin_trap();
    for (char c : t.gameFolderSuffix)
        if (c == '/' || c == '\\' || c == ':' || (unsigned char)c < 0x20) __builtin_trap();
    if (t.gameFolderSuffix.find("..") != std::string::npos) __builtin_trap();
    std::map<std::string, int> values;
    int k = 0;
    for (const nes::TemplateOption& o : t.options) {
        if (o.min > o.max) __builtin_trap();
        if (o.type == 0 && (o.min != 0 || o.max != 1 || (o.defaultValue != 0 && o.defaultValue != 1))) __builtin_trap();
        if (o.type == 2 && o.items.empty()) __builtin_trap();
        values[o.id] = (k++ % 3 == 0) ? o.max + 1 : o.min - 1;
        const int v = nes::templateValue(o, &values);
        if (o.type != 2 && (v < o.min || v > o.max)) __builtin_trap();
    }
    const std::string inc = nes::templateOptionsInc(t, &values);
    size_t lines = 0;
    for (char c : inc) lines += c == '\n';
    if (lines != (t.options.empty() ? 0 : t.options.size() + 1)) __builtin_trap();
    nes::templateTextHash(text);
    return 0;
}
