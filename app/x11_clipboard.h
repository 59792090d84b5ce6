// Pictures from the system clipboard: the X11 CLIPBOARD selection, asked for its picture targets
// with an invisible window of our own on a connection of its own to GLFW's X display, so a read
// runs on a worker thread and never holds the frame. Another program owns the selection and sends
// the bytes on request, so every wait is bounded and the bytes are hostile.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "nes/image.h"

// The two calls that talk to the X server, replaceable by tests; they run on the reading thread.
// clipboardTargets lists the picture targets the owner offers (empty when the clipboard has no
// owner, or our own window owns it, which only ever holds text); false when there is no X display
// or no answer in time. clipboardFetch gets one target's bytes (at most nes::kImageMaxBytes);
// false when the owner refuses, does not answer in time, sends too slowly or takes more than 10
// seconds in all, or when the read is cancelled or the program asked to close meanwhile.
struct ClipboardSeam {
    bool (*targets)(std::vector<std::string>& out) = nullptr;
    bool (*fetch)(const std::string& target, std::vector<unsigned char>& out) = nullptr;
};

// Replaces the X11 calls; a seam with null members puts them back.
void setClipboardSeam(const ClipboardSeam& seam);

// Tests drive the clock a read's deadlines count on (the answer's wait, the whole transfer's and
// its rate): `now` stands in for the steady clock, and `idle` hears of each of the read's waits
// for the owner that ended with nothing come (how long it was allowed), so a test's clock moves by
// what the read waited rather than by what a loaded machine took. Empty functions restore the
// steady clock.
struct ClipboardClock {
    std::function<std::chrono::steady_clock::time_point()> now;
    std::function<void(int ms)> idle;
};
void setClipboardClockForTests(ClipboardClock clock);

// What a read needs from the user-interface thread: GLFW's display, our own window (its owner
// when it holds text), and a flag that ends the read's waits when set (the window goes).
struct ClipboardAsk {
    std::string display;
    unsigned long ownWindow = 0;
    std::shared_ptr<const std::atomic<bool>> cancel;
};
// Made on the user-interface thread.
ClipboardAsk clipboardAsk(std::shared_ptr<const std::atomic<bool>> cancel);

// The status line's message when the owner was too slow for every picture it offered.
constexpr const char* kClipboardTooSlow = "The clipboard's owner did not answer in time. Try again, or copy the image again.";

// The picture on the clipboard, on any thread: a PNG (image/png) decoded with nes::decodeImage,
// which also reads any other picture file, else a bitmap (image/bmp and the older names of the same
// BMP file) decoded with nes::decodeBmp. False with the message for the status line: "Could not
// open the clipboard.", kClipboardTooSlow, the PNG decoder's message when a PNG was there and
// failed and no bitmap stood in, else "The clipboard has no image. Copy an image (or a part of one)
// first."; out is then untouched.
bool readClipboardPicture(const ClipboardAsk& ask, nes::Image& out, std::string& message);
