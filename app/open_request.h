// One file asked to open, and how: by its extension (File > Open, drops, the recent list, the
// command line) or into the ROM window whatever its name (File > Open ROM / Binary..., the window's
// Open...). Every open is a list of these through Editor::openFiles, the one door that asks before
// work in no file is replaced.
#pragma once
#include <string>

struct OpenRequest {
    std::string path;
    bool asRom = false;  // the ROM window reads it as a file image, not by its extension
};
