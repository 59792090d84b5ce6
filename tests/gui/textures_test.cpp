// GPU textures in a real OpenGL 3.0 context (hidden GLFW window).
#include "app/textures.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The window and its GL context are shared by the whole suite, so GL state such as bound textures,
// matrices and pending errors carries over from one test to the next. Tests here unbind what they
// bind and end by reading the error flag.
class Textures : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const char* display = std::getenv("DISPLAY");
        // A failed ASSERT returns from this function at once, which leaves window null; the
        // teardown checks for that.
        ASSERT_TRUE(glfwInit()) << "no X display: " << (display ? std::string("\"") + display + "\" could not be opened" : "DISPLAY is not set");
        // A 3.0 context still has the fixed-function calls (glBegin, glOrtho, glTexEnvi) that the
        // drawing test below relies on; they were removed from core in 3.1.
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        window = glfwCreateWindow(64, 64, "textures", nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        glfwMakeContextCurrent(window);
    }
    static void TearDownTestSuite() {
        if (window) glfwDestroyWindow(window);
        window = nullptr;
        glfwTerminate();
    }
    static GLFWwindow* window;
};
GLFWwindow* Textures::window = nullptr;

// Opaque noise in which each pixel differs from the others: the multiplier is odd, so the low 24
// bits do not repeat for fewer than 2^24 pixels. The seed shifts every value, so two patterns of
// one size with different small seeds differ everywhere; pixel 0 with seed 1 is 0xFF000001.
std::vector<std::uint32_t> pattern(int w, int h, std::uint32_t seed) {
    std::vector<std::uint32_t> px(static_cast<std::size_t>(w) * h);
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = 0xFF000000u | ((static_cast<std::uint32_t>(i) * 2654435761u + seed) & 0xFFFFFF);
    return px;
}

struct Level {
    int w = 0, h = 0;
    std::vector<std::uint32_t> pixels;
};

// Asks GL for the size of level 0 instead of using the Texture's own fields, so a stored size that
// disagrees with the real one shows up in the tests.
Level readBack(const Texture& t) {
    Level l;
    glBindTexture(GL_TEXTURE_2D, t.id);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &l.w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &l.h);
    l.pixels.resize(static_cast<std::size_t>(l.w) * l.h);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, l.pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return l;
}

}  // namespace

TEST_F(Textures, KeepsOneIdAcrossUploadsAndSizes) {
    Texture t;
    EXPECT_EQ(t.id, 0u);
    std::vector<std::uint32_t> a = pattern(128, 128, 1), b = pattern(128, 128, 2), c = pattern(256, 240, 3);
    t.upload(128, 128, a.data());
    unsigned id = t.id;
    ASSERT_NE(id, 0u);
    t.upload(128, 128, b.data());
    EXPECT_EQ(t.id, id);
    // Comparing with b, not a, proves that the second upload replaced the pixels under the
    // unchanged id.
    Level l = readBack(t);
    EXPECT_EQ(l.w, 128);
    EXPECT_EQ(l.h, 128);
    EXPECT_EQ(l.pixels, b);

    t.upload(256, 240, c.data());
    EXPECT_EQ(t.id, id);
    EXPECT_EQ(t.width, 256);
    EXPECT_EQ(t.height, 240);
    l = readBack(t);
    EXPECT_EQ(l.w, 256);
    EXPECT_EQ(l.h, 240);
    EXPECT_EQ(l.pixels, c);

    // GL's defaults are a mipmapped minifying filter and repeating wrap, so these values hold only
    // if they were set on the texture.
    GLint v = 0;
    glBindTexture(GL_TEXTURE_2D, id);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &v);
    EXPECT_EQ(v, GL_NEAREST);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &v);
    EXPECT_EQ(v, GL_NEAREST);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &v);
    EXPECT_EQ(v, GL_CLAMP_TO_EDGE);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &v);
    EXPECT_EQ(v, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(Textures, DestructionAndMovesFreeEachTextureOnce) {
    unsigned id = 0;
    {
        Texture empty;  // never uploaded: nothing to delete
        Texture a;
        std::vector<std::uint32_t> px = pattern(4, 4, 0);
        a.upload(4, 4, px.data());
        id = a.id;
        Texture b(std::move(a));
        // The moved-from texture must give up its id. GL silently ignores deleting a name twice,
        // so the error check at the end would not catch a shared one.
        EXPECT_EQ(a.id, 0u);
        EXPECT_EQ(b.id, id);
        EXPECT_TRUE(glIsTexture(id));
    }
    EXPECT_FALSE(glIsTexture(id));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A sliced picture makes one slice a step, each a texture of its own no larger than asked, and
// keeps its slices for a picture of the same size only.
TEST_F(Textures, SlicedPictureMakesOneBoundedSliceAStep) {
    // The budget counts pixels: 1920 of them at 64 a row make 30 rows a slice.
    const int w = 64, h = 100, budget = 64 * 30;
    const std::vector<std::uint32_t> px = pattern(w, h, 5);
    SlicedTexture t;
    t.begin(w, h, budget);
    ASSERT_EQ(t.slices.size(), 4u);  // 30, 30, 30 and 10 rows
    for (const Texture& s : t.slices) EXPECT_EQ(s.id, 0u) << "nothing is made before its rows come";
    for (int step = 0; step < 4; ++step) {
        ASSERT_TRUE(t.uploadNext(px.data()));
        // The rows done go 30, 60, 90 and then 100, where the picture's height caps the last step.
        EXPECT_EQ(t.rowsDone, std::min(h, 30 * (step + 1)));
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(std::to_string(step) + " " + std::to_string(i));
            EXPECT_EQ(t.slices[(size_t)i].id != 0, i <= step);
            if (i > step) continue;
            const Level l = readBack(t.slices[(size_t)i]);
            EXPECT_EQ(l.w, w);
            EXPECT_EQ(l.h, t.sliceEnd(i) - t.sliceTop(i));
            EXPECT_LE(l.w * l.h, budget);
            // uploadNext gets the whole picture each time, so slice 3 must match from row 90 on,
            // which is pixel 5760.
            EXPECT_TRUE(std::equal(l.pixels.begin(), l.pixels.end(), px.begin() + (std::ptrdiff_t)t.sliceTop(i) * w));
        }
    }
    EXPECT_TRUE(t.complete());
    EXPECT_FALSE(t.uploadNext(px.data()));
    // The same size again: the slices stay and are filled again from the top.
    const unsigned first = t.slices[0].id;
    t.begin(w, h, budget);
    EXPECT_EQ(t.rowsDone, 0);
    EXPECT_EQ(t.slices[0].id, first);
    // Another size: new slices, made as their rows come.
    t.begin(w, 20, budget);
    // 20 rows of 64 are 1280 pixels, within the budget of one slice.
    ASSERT_EQ(t.slices.size(), 1u);
    EXPECT_EQ(t.slices[0].id, 0u);
    ASSERT_TRUE(t.uploadNext(px.data()));
    EXPECT_TRUE(t.complete());
}

TEST_F(Textures, ZoomedPixelsStaySquareAndEdgesDoNotBleed) {
    // A 4x4 picture drawn at 4x: every screen pixel must be exactly one
    // texel's colour; smoothing or wrapping would mix neighbours or the
    // opposite edge into the border rows.
    std::vector<std::uint32_t> px(16);
    // Adding i / 4 shifts the checker by one on each row, so opposite edges differ: row 0 is red,
    // white, red, white and row 1 starts with white.
    for (int i = 0; i < 16; ++i) px[i] = ((i + (i / 4)) % 2) ? 0xFFFFFFFFu : 0xFF0000FFu;  // white / red checker
    Texture t;
    t.upload(4, 4, px.data());

    // With this viewport and the projection below, one drawing unit is one screen pixel.
    glViewport(0, 0, 16, 16);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 16, 16, 0, -1, 1);  // y down, like the pictures' rows
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, t.id);
    // GL_REPLACE takes the texel's colour as it is, whatever the current vertex colour.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glBegin(GL_QUADS);
    // Pixel centres never fall on a texel border: pixel 3 samples at 3.5 / 4 = 0.875, in texel 0,
    // and pixel 4 at 1.125, in texel 1.
    glTexCoord2f(0, 0); glVertex2f(0, 0);
    glTexCoord2f(1, 0); glVertex2f(16, 0);
    glTexCoord2f(1, 1); glVertex2f(16, 16);
    glTexCoord2f(0, 1); glVertex2f(0, 16);
    glEnd();
    glDisable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);

    std::vector<std::uint32_t> screen(16 * 16);
    glReadPixels(0, 0, 16, 16, GL_RGBA, GL_UNSIGNED_BYTE, screen.data());
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // For example, y = 0 is screen row 15, which shows the picture's row 3.
            int row = 15 - y;  // glReadPixels starts at the bottom row
            EXPECT_EQ(screen[static_cast<std::size_t>(y) * 16 + x], px[static_cast<std::size_t>(row / 4) * 4 + x / 4])
                << x << "," << row;
        }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
