// Times of the pixel canvas's heavy paths on a 128 x 128 sprite: a pencil stroke, a
// flood fill and a rotation of a 64 x 64 floating selection. Prints the mean per run.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

#include "tests/app/canvas_fixture.h"

namespace {

// The canvas host of the tests with one 128 x 128 sprite as the active grid.
struct Host : CanvasHost {
  Host() { useSprite(128, 128); }
};

using Clock = std::chrono::steady_clock;

template <class F>
double meanMicros(int runs, F&& f) {
  double total = 0;
  for (int i = 0; i < runs; ++i) total += f();
  return total / runs;
}

double since(Clock::time_point t0) {
  return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

}  // namespace

int main() {
  const int runs = 200;

  // A 200-pixel pencil stroke: right along a row, then down a column, one pixel a frame.
  double stroke;
  {
    Host h;
    stroke = meanMicros(runs, [&]() {
      h.primary = (h.primary % 3) + 1;
      auto t0 = Clock::now();
      canvas::toolPress(h.c, h.grid, 0, 5, 0);
      for (int i = 1; i < 200; ++i) {
        const int x = i < 128 ? i : 127, y = i < 128 ? 5 : 5 + (i - 127);
        canvas::toolDrag(h.c, h.grid, x, y);
        canvas::toolFrame(h.c, h.grid, x, y);
      }
      canvas::toolRelease(h.c, h.grid, 127, 77);
      const double us = since(t0);
      h.dropHistory();
      return us;
    });
  }

  // A contiguous flood fill of the whole 128 x 128 layer.
  double fill;
  {
    Host h;
    h.tool = ToolFill;
    fill = meanMicros(runs, [&]() {
      h.primary = (h.primary % 3) + 1;
      auto t0 = Clock::now();
      canvas::toolPress(h.c, h.grid, 64, 64, 0);
      canvas::toolRelease(h.c, h.grid, 64, 64);
      const double us = since(t0);
      h.dropHistory();
      return us;
    });
  }

  // A 64 x 64 floating selection: one rotate-handle drag step (free angle, re-rendered
  // from the source) and a quarter turn by the Rotate operation.
  double freeAngle, quarter;
  {
    Host h;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) canvas::pxSet(h.c, h.grid, 32 + x, 32 + y, (uint8_t)(1 + (x ^ y) % 3), false);
    canvas::selApply(h.c, rectMask(h.grid, 32, 32, 95, 95), 0);
    h.tool = ToolSelRect;
    canvas::liftSelection(h.c, h.grid);
    canvas::beginTransform(h.c, h.grid, 8, 64, 10);
    int step = 0;
    freeAngle = meanMicros(runs, [&]() {
      const double a = 0.05 + 0.01 * (step++ % 100);
      auto t0 = Clock::now();
      canvas::dragTransform(h.c, 64 + 54 * (float)std::sin(a), 64 - 54 * (float)std::cos(a));
      return since(t0);
    });
    h.cs.xformHandle = -1;
    quarter = meanMicros(runs, [&]() {
      auto t0 = Clock::now();
      canvas::opRotate(h.c, h.grid, true);
      return since(t0);
    });
  }

  std::printf("pencil stroke, 200 pixels (128x128 sprite):   %8.1f us\n", stroke);
  std::printf("flood fill, 128x128 sprite layer:               %8.1f us\n", fill);
  std::printf("floating 64x64, rotate drag step (free angle): %8.1f us\n", freeAngle);
  std::printf("floating 64x64, rotate 90 degrees:             %8.1f us\n", quarter);
  return 0;
}
