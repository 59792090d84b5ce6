// The outside tools that check what the exports write: ca65 and ld65 from cc65 assemble and link
// the sources, gcc compiles the C headers. The setup script installs them, so a test that needs one
// fails when it is missing: a check that did not run must not pass.
#pragma once
#include <cstdlib>
#include <map>
#include <sstream>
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

// assembleAndLink with every label of the source: `labels` maps each name to its address, read
// from ld65's label file.
inline bool assembleAndLinkLabels(const TempDir& dir, const std::string& source, std::string& image,
                                  std::map<std::string, unsigned>& labels) {
    dir.write("flat.cfg",
              "MEMORY { ROM: start = $8000, size = $8000, file = %O; }\n"
              "SEGMENTS { RODATA: load = ROM, type = ro; }\n");
    image = dir / "out.bin";
    const std::string cmd = "ca65 -g -o " + shellQuoted(dir / "out.o") + " " + shellQuoted(source) + " 2>&1 && ld65 -C " +
                            shellQuoted(dir / "flat.cfg") + " -Ln " + shellQuoted(dir / "labels.txt") + " -o " +
                            shellQuoted(image) + " " + shellQuoted(dir / "out.o") + " 2>&1";
    if (std::system(cmd.c_str()) != 0) return false;
    labels.clear();
    std::istringstream in(readAll(dir.path / "labels.txt"));
    std::string al, address, name;
    while (in >> al >> address >> name)
        if (al == "al" && name.size() > 1) labels[name.substr(1)] = static_cast<unsigned>(std::stoul(address, nullptr, 16));
    return true;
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
