// The bytes of side files in tests of the files a document is bound to.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "nes/fileio.h"

namespace side_file_bytes {

using Bytes = std::vector<unsigned char>;

// What the file at path holds now (nothing when it can't be read).
inline Bytes fileBytes(const std::string& path) {
    Bytes b;
    nes::readFile(path, b);
    return b;
}

// CHR of `tiles` tiles, each filled with its own number.
inline Bytes chrFile(int tiles) {
    Bytes b(size_t(tiles) * 16);
    for (size_t i = 0; i < b.size(); ++i) b[i] = uint8_t(i / 16);
    return b;
}

}  // namespace side_file_bytes
