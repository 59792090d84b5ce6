/*
 * Forwards path conversion, file access and PNG saving to the standard library and the nes file
 * layer, adapting only argument types and error reporting.
 */
#include "ui/look_io.h"

#include "nes/fileio.h"
#include "nes/render.h"

namespace ui {

std::filesystem::path fsPathU8(const std::string& utf8) { return std::filesystem::u8path(utf8); }

std::string u8(const std::filesystem::path& path) { return path.u8string(); }

bool readFileBytes(const std::string& path, std::vector<unsigned char>& out, std::string* error) {
    return nes::readFile(path, out, nes::kReadFileLimit, error);
}

bool writeFileAtomic(const std::string& path, const std::string& data, std::string* error) {
    // nes::writeFile needs a string to write to, while `error` may be null, so the message goes
    // through a local.
    std::string message;
    if (nes::writeFile(path, std::vector<unsigned char>(data.begin(), data.end()), message)) return true;
    if (error) *error = message;
    return false;
}

bool savePngFile(const std::string& path, int width, int height, const std::vector<uint32_t>& pixels,
                 std::string& error) {
    return nes::savePng(path, width, height, pixels, error);
}

}  // namespace ui
