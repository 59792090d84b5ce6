// What the tests that build the shipped Game Types with the real cc65 tools share.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include "app/editor.h"
#include "tests/cc65_tools.h"

// The repository's Game Types into exeDir/templates, where the build looks for them.
inline void copyShippedTemplates(const std::filesystem::path& exeDir) {
    std::error_code ec;
    std::filesystem::copy(std::filesystem::path(PIXAROON_TEST_DATA) / ".." / ".." / "templates", exeDir / "templates",
                          std::filesystem::copy_options::recursive, ec);
    ASSERT_FALSE(ec) << ec.message();
}

// Polls a started build the way the frame does until its result is in, each poll once the task has
// ended: however long a loaded machine takes over it (a hung build is ctest's limit to end).
inline void finishBuild(Editor& ed) {
    while (ed.game.future.valid()) {
        ed.game.future.wait();
        ed.gamePoll();
    }
}

// Checks an iNES file's magic and that its PRG and CHR bank counts add up to its size; its mapper
// number (-1 for a file too short for a header).
inline int inesMapper(const std::string& rom) {
    if (rom.size() < 16) {
        ADD_FAILURE() << "no iNES header in " << rom.size() << " bytes";
        return -1;
    }
    EXPECT_EQ(rom.substr(0, 4), "NES\x1A");
    EXPECT_EQ(rom.size(), 16 + static_cast<uint8_t>(rom[4]) * 16384u + static_cast<uint8_t>(rom[5]) * 8192u);
    return (static_cast<uint8_t>(rom[6]) >> 4) | (static_cast<uint8_t>(rom[7]) & 0xF0);
}
