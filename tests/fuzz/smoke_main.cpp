// A short, repeatable run of a fuzz target inside the test suite: every seed file of the folder
// given, then inputs mutated from them (bit flips, byte changes, cuts, repeats and random tails)
// until a count or a time limit is reached. The suite builds it with the address and
// undefined-behaviour sanitizers, so a fault in a reader fails the test; the long runs stay with
// libFuzzer.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

struct Rng {
    uint64_t s = 0x9E3779B97F4A7C15ull;
    uint32_t next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return uint32_t(s >> 32);
    }
    size_t below(size_t n) { return n ? next() % n : 0; }
};

std::vector<uint8_t> mutate(const std::vector<uint8_t>& seed, Rng& rng) {
    std::vector<uint8_t> out = seed;
    const int edits = 1 + int(rng.below(4));
    for (int e = 0; e < edits; ++e) {
        switch (rng.below(5)) {
        case 0:  // flip a bit
            if (!out.empty()) out[rng.below(out.size())] ^= uint8_t(1u << rng.below(8));
            break;
        case 1: {  // an interesting byte: sizes and counts live at the edges of their ranges
            static const uint8_t kBytes[] = {0x00, 0x01, 0x7F, 0x80, 0xFE, 0xFF};
            if (!out.empty()) out[rng.below(out.size())] = kBytes[rng.below(sizeof kBytes)];
            break;
        }
        case 2:  // cut the tail
            out.resize(rng.below(out.size() + 1));
            break;
        case 3: {  // repeat a run of bytes
            if (out.empty()) break;
            const size_t from = rng.below(out.size()), len = 1 + rng.below(std::min<size_t>(64, out.size() - from));
            const std::vector<uint8_t> run(out.begin() + long(from), out.begin() + long(from + len));
            out.insert(out.begin() + long(rng.below(out.size() + 1)), run.begin(), run.end());
            break;
        }
        default:  // random bytes at the end
            for (size_t i = 0, n = 1 + rng.below(32); i < n; ++i) out.push_back(uint8_t(rng.next()));
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::vector<uint8_t>> seeds;
    if (argc > 1 && std::filesystem::is_directory(argv[1])) {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(argv[1]))
            if (entry.is_regular_file()) files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        for (const auto& path : files) {
            std::ifstream in(path, std::ios::binary);
            seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    if (seeds.empty()) seeds.emplace_back();
    const long limit = argc > 2 ? std::atol(argv[2]) : 3000;
    // wall-clock: a budget of work that ends the mutations sooner on a slow machine and never fails the run
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(argc > 3 ? std::atol(argv[3]) : 10);

    long runs = 0;
    for (const auto& seed : seeds) {
        LLVMFuzzerTestOneInput(seed.data(), seed.size());
        ++runs;
    }
    Rng rng;
    while (runs < limit && std::chrono::steady_clock::now() < deadline) {  // wall-clock: the budget above
        const std::vector<uint8_t> input = mutate(seeds[rng.below(seeds.size())], rng);
        LLVMFuzzerTestOneInput(input.data(), input.size());
        ++runs;
    }
    std::printf("%ld inputs from %zu seeds, no fault\n", runs, seeds.size());
    return 0;
}
