// The outside tools that check what the exports write: ca65 and ld65 from cc65 assemble and link
// the sources, gcc compiles the C headers. Tests skip when a tool is missing (the setup script
// installs them, so CI always runs them).
#pragma once
#include <cstdlib>
#include <string>

#include "tests/temp_dir.h"

namespace cc65 {

inline bool installed() { return std::system("ca65 --version >/dev/null 2>&1 && ld65 --version >/dev/null 2>&1") == 0; }
inline bool haveGcc() { return std::system("gcc --version >/dev/null 2>&1") == 0; }

inline std::string shellQuoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Assembles `source` in `dir`; true when ca65 accepts it. Its messages go to the test's output.
inline bool assemble(const TempDir& dir, const std::string& source) {
    const std::string cmd = "ca65 -o " + shellQuoted(dir / "out.o") + " " + shellQuoted(source) + " 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// Assembles and links `source` into a flat image whose RODATA starts at $8000; `image` is the
// image's path.
inline bool assembleAndLink(const TempDir& dir, const std::string& source, std::string& image) {
    dir.write("flat.cfg",
              "MEMORY { ROM: start = $8000, size = $8000, file = %O; }\n"
              "SEGMENTS { RODATA: load = ROM, type = ro; }\n");
    image = dir / "out.bin";
    if (!assemble(dir, source)) return false;
    const std::string cmd = "ld65 -C " + shellQuoted(dir / "flat.cfg") + " -o " + shellQuoted(image) + " " + shellQuoted(dir / "out.o") + " 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// Assembles `source` (a file in `dir`; its .include and .incbin names are found in `dir`) and
// links it with the linker configuration `config` (a file in `dir`) into `dir`/"game.nes".
inline bool buildWithConfig(const TempDir& dir, const std::string& source, const std::string& config) {
    const std::string cmd = "cd " + shellQuoted(dir.str()) + " && ca65 -I . --bin-include-dir . -o main.o " + shellQuoted(source) +
                            " 2>&1 && ld65 -C " + shellQuoted(config) + " -o game.nes main.o 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// Compiles `cSource` (a C file that includes headers of `dir`) with every warning an error.
inline bool compileC(const TempDir& dir, const std::string& cSource) {
    dir.write("use.c", cSource);
    const std::string cmd = "gcc -std=c99 -Wall -Wextra -Werror -c -I " + shellQuoted(dir.str()) + " -o " + shellQuoted(dir / "use.o") +
                            " " + shellQuoted(dir / "use.c") + " 2>&1";
    return std::system(cmd.c_str()) == 0;
}

}  // namespace cc65
