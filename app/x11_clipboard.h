// Pictures from the system clipboard: the X11 CLIPBOARD selection, asked for its picture targets
// through GLFW's X display with an invisible window of our own. Another program owns the
// selection and sends the bytes on request, so every wait is bounded and the bytes are hostile.
#pragma once

#include <string>
#include <vector>

#include "nes/image.h"

// The two calls that talk to the X server, replaceable by tests. clipboardTargets lists what the
// owner offers (empty when the clipboard has no owner, or our own window owns it, which only ever
// holds text); false when there is no X display or no answer in time. clipboardFetch gets one
// target's bytes (at most nes::kImageMaxBytes); false when the owner refuses, does not answer
// in time, sends too slowly or takes more than 10 seconds in all, or when the program is asked to
// close meanwhile.
struct ClipboardSeam {
    bool (*targets)(std::vector<std::string>& out) = nullptr;
    bool (*fetch)(const std::string& target, std::vector<unsigned char>& out) = nullptr;
};

// Replaces the X11 calls; a seam with null members puts them back.
void setClipboardSeam(const ClipboardSeam& seam);

// Drops the invisible window kept on GLFW's X connection; call before glfwTerminate closes that
// connection, so a later one (a restart within the process) makes its own.
void clipboardDisconnect();

// The picture on the clipboard: a PNG (image/png) decoded with nes::decodeImage, which also reads
// any other picture file, else a bitmap (image/bmp and the older names of the same BMP file)
// decoded with nes::decodeBmp. False with the message for the status line: "Could not open the
// clipboard.", the PNG decoder's message when a PNG was there and failed and no bitmap stood in,
// else "The clipboard has no image. Copy an image (or a part of one) first."; out is then
// untouched.
bool readClipboardPicture(nes::Image& out, std::string& message);
