#include "ui/look_io.h"

#include <cstdio>
#include <cstring>
#include <system_error>

#include <stb_image.h>

#include "nes/fileio.h"
#include "nes/render.h"

namespace ui {

std::filesystem::path fsPathU8(const std::string& utf8) { return std::filesystem::u8path(utf8); }

std::string u8(const std::filesystem::path& path) { return path.u8string(); }

bool readFileBytes(const std::string& path, std::vector<unsigned char>& out, std::string* error) {
    return nes::readFile(path, out, nes::kReadFileLimit, error);
}

bool writeFileAtomic(const std::string& path, const std::string& data, std::string* error) {
    std::string message;
    if (nes::writeFile(path, std::vector<unsigned char>(data.begin(), data.end()), message)) return true;
    if (error) *error = message;
    return false;
}

bool savePngFile(const std::string& path, int width, int height, const std::vector<uint32_t>& pixels,
                 std::string& error) {
    return nes::savePng(path, width, height, pixels, error);
}

bool loadPicture(const std::string& path, int& width, int& height, std::vector<uint32_t>& pixels,
                 std::string& error) {
    std::vector<unsigned char> bytes;
    if (!readFileBytes(path, bytes, &error)) return false;
    if (bytes.empty() || bytes.size() > 0x7FFFFFFF) {
        error = "The image is empty or too large.";
        return false;
    }
    int w = 0, h = 0, n = 0;
    if (!stbi_info_from_memory(bytes.data(), (int)bytes.size(), &w, &h, &n)) {
        const char* why = stbi_failure_reason();
        error = why ? why : "The image could not be decoded.";
        return false;
    }
    if (w <= 0 || h <= 0) {
        error = "The image is empty or too large.";
        return false;
    }
    if (w > 8192 || h > 8192) {
        error = "The image is too large (8192 x 8192 at most).";
        return false;
    }
    unsigned char* data = stbi_load_from_memory(bytes.data(), (int)bytes.size(), &w, &h, &n, 4);
    if (!data) {
        const char* why = stbi_failure_reason();
        error = why ? why : "The image could not be decoded.";
        return false;
    }
    width = w;
    height = h;
    pixels.resize((size_t)w * (size_t)h);
    std::memcpy(pixels.data(), data, pixels.size() * 4);
    stbi_image_free(data);
    return true;
}

}  // namespace ui
