// Debian's ImageMagick as the real consumer and producer of picture files: tests make files with
// it and compare our decoders against its own RGBA dump. Tests skip when it is not installed
// (scripts/setup.sh installs it).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "nes/fileio.h"

inline bool haveImageMagick() {
    FILE* p = popen("convert -version 2>/dev/null", "r");
    if (!p) return false;
    char buf[256] = {};
    const size_t n = fread(buf, 1, sizeof buf - 1, p);
    pclose(p);
    return std::string(buf, n).find("Version: ImageMagick") != std::string::npos;
}

inline bool runCommand(const std::string& command) { return std::system(command.c_str()) == 0; }

// ImageMagick's own reading of a picture file as packed RGBA (the nes::Image packing); empty
// when it cannot read the file. ImageMagick keeps a TGA's rows in stored order and notes the
// origin as an orientation, so the dump applies the orientation to show what the file means.
inline std::vector<uint32_t> imageMagickPixels(const std::string& file, const std::string& dump) {
    std::vector<uint32_t> pixels;
    std::vector<unsigned char> bytes;
    if (!runCommand("convert " + file + " -auto-orient -depth 8 rgba:" + dump) || !nes::readFile(dump, bytes)) return pixels;
    pixels.resize(bytes.size() / 4);
    std::memcpy(pixels.data(), bytes.data(), pixels.size() * 4);
    return pixels;
}
