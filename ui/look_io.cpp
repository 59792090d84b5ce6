#include "ui/look_io.h"

#include <cstdio>
#include <cstring>
#include <system_error>

// Private copies of the stb decoders and encoder: static, so they never clash with the model's.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_HDR
#define STBI_NO_PSD
#define STBI_NO_PIC
#define STBI_NO_PNM
#include <stb_image.h>
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace ui {

std::filesystem::path fsPathU8(const std::string& utf8) { return std::filesystem::u8path(utf8); }

std::string u8(const std::filesystem::path& path) { return path.u8string(); }

bool readFileBytes(const std::string& path, std::vector<unsigned char>& out) {
    out.clear();
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    long size = ok ? std::ftell(f) : -1;
    ok = ok && size >= 0 && std::fseek(f, 0, SEEK_SET) == 0;
    if (ok && size > 0) {
        out.resize((size_t)size);
        ok = std::fread(out.data(), 1, out.size(), f) == out.size();
    }
    std::fclose(f);
    if (!ok) out.clear();
    return ok;
}

bool writeFileAtomic(const std::string& path, const std::string& data) {
    std::string tmp = path + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return false;
    bool ok = data.empty() || std::fwrite(data.data(), 1, data.size(), f) == data.size();
    ok = (std::fclose(f) == 0) && ok;
    if (ok) ok = std::rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) std::remove(tmp.c_str());
    return ok;
}

static void appendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::string*>(context);
    out->append(static_cast<const char*>(data), (size_t)size);
}

bool savePngFile(const std::string& path, int width, int height, const std::vector<uint32_t>& pixels,
                 std::string& error) {
    std::string png;
    if (width <= 0 || height <= 0 || pixels.size() < (size_t)width * (size_t)height ||
        !stbi_write_png_to_func(appendBytes, &png, width, height, 4, pixels.data(), width * 4) ||
        png.empty()) {
        error = "PNG encoding failed";
        return false;
    }
    if (!writeFileAtomic(path, png)) {
        error = "Could not write " + path;
        return false;
    }
    return true;
}

bool loadPicture(const std::string& path, int& width, int& height, std::vector<uint32_t>& pixels,
                 std::string& error) {
    std::vector<unsigned char> bytes;
    if (!readFileBytes(path, bytes)) {
        error = "Could not open " + path;
        return false;
    }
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
