// Pictures from the real X clipboard: Debian's xclip owns the CLIPBOARD selection and serves a PNG
// made by ImageMagick, large enough to come in pieces (an incremental transfer), and the
// "file.importClip" shortcut brings it into the Import Image window as "Clipboard". Text on the
// clipboard gives the status line's message. Keeps a picture of the window for review.
#include <cstdlib>

#include "gui_fixture.h"
#include "tests/imagemagick.h"

// Xlib's macros (None, Status, ...) come last, after every other header.
#include <X11/Xlib.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>

namespace {

class ClipboardGui : public GuiFixture {
protected:
    // Hands the clipboard to xclip, which serves `loops` requests in the background and then
    // ends; waits until it owns the selection.
    bool xclipOwns(const std::string& command) {
        Display* d = glfwGetX11Display();
        const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
        const Window before = XGetSelectionOwner(d, clipboard);
        // Its output goes nowhere: a background process holding the test's output open would keep
        // whoever reads it waiting.
        if (std::system((command + " >/dev/null 2>&1 &").c_str()) != 0) return false;
        for (int i = 0; i < 300; ++i) {
            const Window owner = XGetSelectionOwner(d, clipboard);
            if (owner != None && owner != before) return true;
            usleep(10000);
        }
        return false;
    }
};

TEST_F(ClipboardGui, PngFromXclipComesInAsClipboard) {
    if (!startLogged()) return;
    if (!haveImageMagick() || std::system("command -v xclip >/dev/null") != 0)
        GTEST_SKIP() << "ImageMagick and xclip are needed (scripts/setup.sh installs them)";
    // Noise does not compress: about 2 MB of PNG, more than xclip sends in one piece.
    const std::string png = (std::filesystem::path(dir) / "noise.png").string();
    ASSERT_TRUE(runCommand("convert -size 900x700 xc:white -seed 3 +noise Random -depth 8 -type TrueColor '" + png + "'"));
    ASSERT_GT(std::filesystem::file_size(png), 1500000u);
    nes::Image expect;
    std::string error;
    ASSERT_TRUE(nes::loadImageFile(png, expect, error)) << error;

    ASSERT_TRUE(xclipOwns("xclip -selection clipboard -loops 2 -t image/png -i '" + png + "'"));
    chord(ImGuiMod_Ctrl | ImGuiMod_Shift | ImGuiKey_V);
    frames(3);
    const ImportState& s = editor->importState;
    ASSERT_EQ(s.name, "Clipboard") << editor->statusText;
    EXPECT_TRUE(s.open);
    EXPECT_EQ(s.source.width, 900);
    EXPECT_EQ(s.source.height, 700);
    EXPECT_TRUE(s.source.pixels == expect.pixels);
    EXPECT_EQ(editor->statusText, "Imported Clipboard: 900x700.");
    ASSERT_TRUE(shown("Import"));
    EXPECT_TRUE(saveWindowShot("Import", "import_clipboard.png"));

    // Text only: the window keeps its picture and the status line says what is missing. (The
    // window's "Import as" question is open now and holds the keys, so the action is called.)
    ASSERT_TRUE(xclipOwns("printf hello | xclip -selection clipboard -loops 1"));
    editor->statusText.clear();
    EXPECT_FALSE(editor->importFromClipboard());
    EXPECT_EQ(editor->statusText, "The clipboard has no image. Copy an image (or a part of one) first.");
    EXPECT_EQ(s.name, "Clipboard");
    EXPECT_EQ(s.source.width, 900);
}

}  // namespace
