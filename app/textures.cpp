// GPU textures.
#include "app/textures.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>

namespace {

// Binds the texture, making it first when there is none: nearest sampling, clamped edges.
void bindMade(unsigned int& id) {
    if (id == 0) {
        GLuint name = 0;
        glGenTextures(1, &name);
        id = name;
        glBindTexture(GL_TEXTURE_2D, id);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    } else {
        glBindTexture(GL_TEXTURE_2D, id);
    }
}

}  // namespace

Texture::~Texture() {
    if (id != 0) {
        GLuint name = id;
        glDeleteTextures(1, &name);
    }
}

Texture::Texture(Texture&& other) noexcept
    : id(std::exchange(other.id, 0u)),
      width(std::exchange(other.width, 0)),
      height(std::exchange(other.height, 0)) {}

Texture& Texture::operator=(Texture&& other) noexcept {
    if (this != &other) {
        if (id != 0) {
            GLuint name = id;
            glDeleteTextures(1, &name);
        }
        id = std::exchange(other.id, 0u);
        width = std::exchange(other.width, 0);
        height = std::exchange(other.height, 0);
    }
    return *this;
}

void Texture::upload(int w, int h, const std::uint32_t* pixels) {
    if (w <= 0 || h <= 0 || !pixels) return;  // nothing to show; GL would reject it anyway
    bindMade(id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (w == width && h == height) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    } else {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        width = w;
        height = h;
    }
    glBindTexture(GL_TEXTURE_2D, 0);
}

void Texture::uploadRect(int x, int y, int w, int h, const std::uint32_t* pixels, int stride) {
    if (id == 0 || !pixels || w <= 0 || h <= 0 || x < 0 || y < 0 || x + w > width || y + h > height || stride < w)
        return;
    glBindTexture(GL_TEXTURE_2D, id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, stride);
    glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void SlicedTexture::begin(int w, int h, int slicePixels) {
    const int rows = w > 0 && h > 0 ? std::clamp(slicePixels / w, 1, h) : 0;
    rowsDone = 0;
    if (w == width && h == height && rows == sliceRows) return;
    width = std::max(w, 0);
    height = rows > 0 ? h : 0;
    sliceRows = rows;
    slices.clear();  // their textures go now; new ones are made slice by slice
    slices.resize(rows > 0 ? (std::size_t)((height + rows - 1) / rows) : 0);
}

bool SlicedTexture::uploadNext(const std::uint32_t* pixels) {
    if (!pixels || complete() || sliceRows <= 0) return false;
    const int i = rowsDone / sliceRows;
    slices[(std::size_t)i].upload(width, sliceEnd(i) - sliceTop(i), pixels + (std::size_t)sliceTop(i) * width);
    rowsDone = sliceEnd(i);
    return true;
}

void TileStrip::show(int count, const std::uint8_t* const* pixels, const std::uint32_t (*colours)[4]) {
    if (count <= 0) return;
    // Asked every frame: the key is the bytes themselves, compared where they lie and copied only
    // when they changed.
    constexpr std::size_t kColours = 4 * sizeof(std::uint32_t), kSlot = kColours + 64;
    bool same = texture.id != 0 && key.size() == (std::size_t)count * kSlot;
    for (int i = 0; same && i < count; ++i)
        same = std::memcmp(&key[(std::size_t)i * kSlot], colours[i], kColours) == 0 &&
               std::memcmp(&key[(std::size_t)i * kSlot + kColours], pixels[i], 64) == 0;
    if (same) return;
    key.resize((std::size_t)count * kSlot);
    for (int i = 0; i < count; ++i) {
        std::memcpy(&key[(std::size_t)i * kSlot], colours[i], kColours);
        std::memcpy(&key[(std::size_t)i * kSlot + kColours], pixels[i], 64);
    }
    const int width = 8 * count;
    rgba.resize((std::size_t)width * 8);
    for (int i = 0; i < count; ++i)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) rgba[(std::size_t)y * width + 8 * i + x] = colours[i][pixels[i][y * 8 + x] & 3];
    texture.upload(width, 8, rgba.data());
}

void TileStrip::show(int count, const std::uint8_t* const* pixels, const std::uint32_t (&colours)[4]) {
    if (count <= 0) return;
    slotColours.resize((std::size_t)count * 4);
    for (int i = 0; i < count; ++i) std::copy(colours, colours + 4, slotColours.begin() + (std::ptrdiff_t)i * 4);
    show(count, pixels, reinterpret_cast<const std::uint32_t(*)[4]>(slotColours.data()));
}
