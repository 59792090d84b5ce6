// An OpenGL texture filled from RGBA pixels, for pictures the panels draw.
// Pixel art stays sharp at any zoom: nearest-neighbour sampling, clamped
// edges, no mipmaps. Uploads and destruction need the main window's OpenGL
// context to be current.
#pragma once

#include <cstdint>
#include <vector>

struct Texture {
    unsigned int id = 0;  // OpenGL texture name; 0 until the first upload
    int width = 0;        // size of the last full image
    int height = 0;

    Texture() = default;
    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;
    // Moving hands the OpenGL texture over; the source is left empty.
    Texture(Texture&& other) noexcept;
    Texture& operator=(Texture&& other) noexcept;

    // Shows these pixels: width x height 32-bit values, rows from the top,
    // bytes red, green, blue, alpha. An upload of the same size replaces the
    // pixels in place; another size redefines the image under the same id.
    void upload(int w, int h, const std::uint32_t* pixels);
    // Replaces the rectangle (x, y, w, h) of the image already shown; `pixels` points at its
    // top-left pixel in rows `stride` values apart. Nothing before the first upload.
    void uploadRect(int x, int y, int w, int h, const std::uint32_t* pixels, int stride);

    // The id as the GUI library's texture handle (ImTextureID).
    void* imguiId() const { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(id)); }
};

// A picture too large to make in one frame, in bands of whole rows, each a texture of its own made
// when its rows come: one step never allocates or uploads more than one band. A picture of the
// same size as the last keeps the bands, which show their old rows until new ones replace them.
struct SlicedTexture {
    std::vector<Texture> slices;  // from the top; a slice without an id has no rows yet
    int width = 0, height = 0;    // the picture's size
    int sliceRows = 0;            // rows a slice holds (the last may hold fewer)
    int rowsDone = 0;             // rows of the current picture uploaded, from the top

    // Begins a picture of w x h in slices of at most `slicePixels` pixels (at least a row each).
    void begin(int w, int h, int slicePixels);
    // Uploads the next slice of the picture's pixels (w x h values, rows from the top); false when
    // every row was uploaded.
    bool uploadNext(const std::uint32_t* pixels);
    bool complete() const { return rowsDone >= height; }
    // The rows slice i covers: first and one past the last.
    int sliceTop(int i) const { return i * sliceRows; }
    int sliceEnd(int i) const { return i * sliceRows + sliceRows < height ? i * sliceRows + sliceRows : height; }
};

// A row of 8 x 8 tiles side by side in one texture, each in its own four colours (slot i covers
// x = 8 i .. 8 i + 7), made again only when a slot's values or colours changed: a panel showing
// many small tiles draws one picture a tile instead of a rectangle a pixel.
struct TileStrip {
    Texture texture;
    std::vector<std::uint8_t> key;  // what the texture shows: each slot's colours and values
    std::vector<std::uint32_t> rgba;
    std::vector<std::uint32_t> slotColours;  // the shared colours once a slot, for the key

    // `pixels[i]` is slot i's 64 values (0-3, row by row), `colours[i]` its four colours.
    void show(int count, const std::uint8_t* const* pixels, const std::uint32_t (*colours)[4]);
    // The same with one set of four colours for every slot.
    void show(int count, const std::uint8_t* const* pixels, const std::uint32_t (&colours)[4]);
    // The horizontal texture coordinates of slot i.
    float u0(int slot) const { return texture.width > 0 ? 8.0f * (float)slot / (float)texture.width : 0.0f; }
    float u1(int slot) const { return texture.width > 0 ? 8.0f * (float)(slot + 1) / (float)texture.width : 0.0f; }
};
