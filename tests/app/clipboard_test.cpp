// Pictures from the clipboard, with the X11 side replaced by a clipboard the test fills: which
// target wins, what each failure says on the status line, and that the Import Image window keeps
// its picture on every failure.
#include <map>

#include "app/x11_clipboard.h"
#include "nes/render.h"
#include "tests/app/shell_test_fixture.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The clipboard the seam answers from: whether it can be opened, what each target holds, and
// targets listed but never delivered.
struct FakeClipboard {
    bool opens = true;
    std::map<std::string, Bytes> data;
    std::vector<std::string> undelivered;
};
FakeClipboard g_clip;

bool fakeTargets(std::vector<std::string>& out) {
    out.clear();
    for (const auto& entry : g_clip.data) out.push_back(entry.first);
    out.insert(out.end(), g_clip.undelivered.begin(), g_clip.undelivered.end());
    return g_clip.opens;
}

bool fakeFetch(const std::string& target, Bytes& out) {
    const auto it = g_clip.data.find(target);
    if (it == g_clip.data.end()) return false;
    out = it->second;
    return true;
}

Bytes png(int w, int h, uint32_t colour) {
    Bytes out;
    std::string error;
    EXPECT_TRUE(nes::encodePng(w, h, std::vector<unsigned int>(size_t(w) * h, colour), out, error));
    return out;
}

// A BMP file of w x 1 24-bit pixels of one colour, or of the given depth (rows of zeros).
Bytes bmp(int w, uint32_t colour, int bits = 24) {
    const size_t rowSize = (size_t(w) * bits + 31) / 32 * 4, table = bits <= 8 ? 4u << bits : 0;
    Bytes b(14 + 40 + table + rowSize, 0);
    const auto put32 = [&b](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
    };
    b[0] = 'B', b[1] = 'M';
    put32(10, uint32_t(14 + 40 + table));
    put32(14, 40);
    put32(18, uint32_t(w));
    put32(22, 1);
    b[26] = 1;
    b[28] = uint8_t(bits);
    if (bits == 24)
        for (int x = 0; x < w; ++x) {
            b[54 + 3 * x] = uint8_t(colour >> 16);
            b[55 + 3 * x] = uint8_t(colour >> 8);
            b[56 + 3 * x] = uint8_t(colour);
        }
    return b;
}

constexpr uint32_t kRed = 0xFF0000FF, kGreen = 0xFF00FF00, kBlue = 0xFFFF0000;
const char* kNoImage = "The clipboard has no image. Copy an image (or a part of one) first.";

struct ClipboardImport : ShellTest {
    void SetUp() override {
        ShellTest::SetUp();
        g_clip = FakeClipboard{};
        setClipboardSeam({fakeTargets, fakeFetch});
    }
    void TearDown() override {
        setClipboardSeam({});
        ShellTest::TearDown();
    }
};

}  // namespace

TEST_F(ClipboardImport, EachClipboardGivesItsPictureOrItsMessage) {
    Bytes brokenPng = png(4, 4, kRed);
    brokenPng.resize(brokenPng.size() / 2);
    std::string brokenMessage;
    {
        nes::Image unused;
        nes::decodeImage(brokenPng.data(), brokenPng.size(), unused, brokenMessage);
    }
    struct Case {
        const char* name;
        FakeClipboard clip;
        int width;          // of the picture taken; 0 for none
        uint32_t colour;    // its first pixel
        std::string status;  // with no picture
    } cases[] = {
        {"cannot open", {false, {{"image/png", png(2, 2, kRed)}}, {}}, 0, 0, "Could not open the clipboard."},
        {"no owner", {}, 0, 0, kNoImage},
        {"text only", {true, {{"UTF8_STRING", {'h', 'i'}}}, {}}, 0, 0, kNoImage},
        {"PNG", {true, {{"image/png", png(3, 2, kRed)}}, {}}, 3, kRed, ""},
        {"PNG before a bitmap", {true, {{"image/bmp", bmp(5, kBlue)}, {"image/png", png(3, 2, kRed)}}, {}}, 3, kRed, ""},
        {"damaged PNG, the bitmap stands in", {true, {{"image/bmp", bmp(5, kBlue)}, {"image/png", brokenPng}}, {}},
         5, kBlue, ""},
        {"damaged PNG, refused bitmap", {true, {{"image/bmp", bmp(5, 0, 2)}, {"image/png", brokenPng}}, {}}, 0, 0,
         brokenMessage},
        {"refused bitmap only", {true, {{"image/bmp", bmp(5, 0, 2)}}, {}}, 0, 0, kNoImage},
        {"a bitmap under an older name", {true, {{"image/x-MS-bmp", bmp(6, kGreen)}}, {}}, 6, kGreen, ""},
        {"PNG listed, never delivered", {true, {{"image/x-bmp", bmp(7, kGreen)}}, {"image/png"}}, 7, kGreen, ""},
        {"bitmap bytes that are no BMP", {true, {{"image/bmp", Bytes(100, 0x42)}}, {}}, 0, 0, kNoImage},
    };
    ASSERT_EQ(brokenMessage.rfind("Could not read the image (", 0), 0u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ed->importSetImage(nes::Image{1, 1, {kGreen}}, "before.png");
        ed->importPictureUpdate(true);
        ed->statusText.clear();
        g_clip = c.clip;
        // Read on the worker, as the window's frame would take it.
        EXPECT_TRUE(ed->importFromClipboard());
        ed->importReadUpdate(true);
        ed->importPictureUpdate(true);
        const ImportState& s = ed->importState;
        if (c.width > 0) {
            EXPECT_EQ(s.name, "Clipboard");
            EXPECT_EQ(s.source->width, c.width);
            EXPECT_EQ(s.source->pixels.at(0), c.colour);
            EXPECT_EQ(ed->statusText.rfind("Opened Clipboard in Import Image: ", 0), 0u) << ed->statusText;
        } else {
            EXPECT_EQ(ed->statusText, c.status);
            EXPECT_EQ(s.name, "before.png");
            EXPECT_EQ(s.source->pixels, std::vector<uint32_t>{kGreen});
        }
    }
}
