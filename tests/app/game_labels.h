// The labels ld65 writes beside a game's ROM, for the emulator tests and the benchmark that read
// the engine's RAM and time its routines by name.
#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

// game.lbl's lines ("al 000300 .o_type"): each label's address by its name.
inline std::map<std::string, int> readLabels(const std::filesystem::path& file) {
    std::map<std::string, int> labels;
    std::ifstream in(file);
    std::string al, addr, name;
    while (in >> al >> addr >> name)
        if (name.size() > 1 && name[0] == '.') labels[name.substr(1)] = std::stoi(addr, nullptr, 16);
    return labels;
}
