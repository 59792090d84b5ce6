// Whole-file reads and writes and PNG output for the look files (themes, icons).
// Thin forms of the model's file layer in the shapes the look code uses.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace ui {

std::filesystem::path fsPathU8(const std::string& utf8);
std::string u8(const std::filesystem::path& path);

// Reads the whole file; false when it cannot be opened, measured or read, with nes::readFile's
// message in *error when given.
bool readFileBytes(const std::string& path, std::vector<unsigned char>& out, std::string* error = nullptr);
// Replaces the file all or nothing (see nes::writeFile), with its message in *error on failure.
bool writeFileAtomic(const std::string& path, const std::string& data, std::string* error = nullptr);
// 8-bit RGBA PNG of packed pixels (red in the low byte). Error: "PNG encoding failed" or
// nes::writeFile's message ("Could not write ", the path and the reason).
bool savePngFile(const std::string& path, int width, int height, const std::vector<uint32_t>& pixels,
                 std::string& error);

}  // namespace ui
