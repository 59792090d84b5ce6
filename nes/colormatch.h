// Colour science of picture import: CIE L*a*b* (sRGB, D65), the master colours in Lab, the
// colours palette fitting may choose, nearest-colour search, ordered-dither thresholds, the
// reduction of a picture to one four-colour palette and the fitting of NES colours to a
// picture's colour histogram. Distances are squared Euclidean in Lab, ties going to the earlier
// candidate; a pixel is opaque at alpha 128 or more.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "nes/image.h"

namespace nes {

struct Lab {
    float L = 0;
    float a = 0;
    float b = 0;
};

inline float labDistance(const Lab& p, const Lab& q) {
    const float dl = p.L - q.L, da = p.a - q.a, db = p.b - q.b;
    return dl * dl + da * da + db * db;
}

Lab toLab(uint8_t r, uint8_t g, uint8_t b);

// Lab of the 64 master colours without the display mask; built once, safe from any thread.
const std::vector<Lab>& masterLab();

// The 54 master colours fitting may choose, ascending: every colour but the blacker-than-black
// and duplicate greys (0x0D, 0x0E, 0x1D-0x20, 0x2E, 0x2F, 0x3E, 0x3F). Built once.
const std::vector<int>& candidateColors();

// The nearest candidate to an RGB colour (red in the low byte); 0x0F when there is none.
int nearestNesColor(uint32_t rgb);

// The 4 x 4 ordered-dither threshold at (x, y): 1/32 to 31/32.
float bayerThreshold(int x, int y);

// The nearest and second-nearest of n Labs to p: the earlier wins a tie for nearest, and the
// second is replaced only on a strictly smaller distance; second is -1 when n is below 2.
void nearestTwo(const Lab& p, const Lab* labs, int n, int& best, int& second);

// Ordered dither between the nearest colour B and the second S: true when pixel (x, y) takes S,
// as far as p lies from B towards S (up to half way) times the strength beats the threshold.
bool ditherToSecond(const Lab& p, const Lab& B, const Lab& S, float strength, int x, int y);

// Serpentine Floyd-Steinberg in Lab: spreads error e of pixel (x, y) of a w x h buffer to its
// neighbours ahead (dir +1 on rows running right, -1 on rows running left) and below, skipping
// pixels outside and those marked in skip.
void diffuseError(std::vector<Lab>& work, const std::vector<uint8_t>& skip, int w, int h, int x, int y, int dir,
                  const Lab& e);

struct QuantizeOptions {
    int colors[4] = {-1, -1, -1, -1};  // NES colour of each slot, -1 switches the slot off
    int dither = 0;                    // 0 None, 1 Ordered, 2 Diffusion
    float strength = 1.0f;
    uint8_t useTransparent = 0;
    uint32_t transparentColor = 0;     // RGB, red low; the top byte is ignored
};

// The palette slot of every pixel and whether it received a colour (0 for transparent pixels),
// row by row.
void quantizeImage(const Image& img, const QuantizeOptions& opt, std::vector<uint8_t>& slots,
                   std::vector<uint8_t>& mask);

// The distinct colours of a picture grouped into 15-bit bins, numbered as their first pixel
// arrives, with each bin's distance to every candidate computed once by finish().
struct ColorBins {
    std::vector<Lab> labs;
    std::vector<float> dist;  // bins x candidates
    const std::vector<int>* candidates = nullptr;
    int candidateCount = 0;
    std::unordered_map<int, int> index;
    std::vector<float> sums;  // red, green, blue per bin
    std::vector<float> counts;

    int add(uint32_t pixel);
    void finish();
};

// A weighted histogram over bins; compact() sorts the bins and merges repeats.
struct Hist {
    std::vector<int> bins;
    std::vector<float> weights;

    void compact();
};

// Σ weight × the smallest distance from each entry's bin to a colour of the set; 0 for no colours.
double histError(const ColorBins& bins, const Hist& hist, const std::vector<int>& colors);

// Up to count new candidates that best cover the histogram together with the fixed colours,
// darkest first.
std::vector<int> fitColors(const ColorBins& bins, const Hist& hist, const std::vector<int>& fixed, int count);

// fitColors over every opaque pixel of the picture that is not the transparent colour.
std::vector<int> bestNesColors(const Image& img, int count, const std::vector<int>& fixed, bool useTransparent,
                               uint32_t transparentColor);

}  // namespace nes
