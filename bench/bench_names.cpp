// How long the question about a file with other names (hard links) keeps the window waiting while
// it searches the project's folder for them: a folder of 24,000 entries, searched as the question
// does (bounded) and without the time bound (every entry up to the count limit). Warm cache: the
// folder was just made; a cold disk is slower still, which the time bound caps too.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/bench_timing.h"
#include "nes/fileio.h"

int main() {
    namespace fs = std::filesystem;
    std::string base = (fs::temp_directory_path() / "pixaroon_bench_names_XXXXXX").string();
    if (!::mkdtemp(base.data())) return 1;
    const fs::path proj = fs::path(base) / "proj";
    for (int d = 0; d < 24; ++d) {
        const fs::path sub = proj / ("gfx" + std::to_string(d));
        fs::create_directories(sub);
        for (int f = 0; f < 999; ++f) std::ofstream(sub / ("f" + std::to_string(f) + ".chr")) << 'x';
    }
    const fs::path art = proj / "art.chr";
    std::ofstream(art) << "tiles";
    fs::create_hard_link(art, proj / "gfx23" / "copy.chr");
    struct stat st {};
    ::stat(art.c_str(), &st);
    nes::OtherNames bounded, unbounded;
    const double b = bestOf(5, [&] {
        bounded = nes::findOtherNames(proj.string(), uint64_t(st.st_dev), uint64_t(st.st_ino), art.string());
    });
    const double u = bestOf(5, [&] {
        unbounded = nes::findOtherNames(proj.string(), uint64_t(st.st_dev), uint64_t(st.st_ino), art.string(),
                                        nes::kOtherNamesEntries, 3600 * 1000);
    });
    std::printf("Other names, bounded search     %8.1f ms  (%d entries looked at, %s, %zu found)\n", b * 1e3,
                bounded.looked, bounded.complete ? "complete" : "cut short", bounded.found.size());
    std::printf("Other names, count limit only   %8.1f ms  (%d entries looked at, %s, %zu found)\n", u * 1e3,
                unbounded.looked, unbounded.complete ? "complete" : "cut short", unbounded.found.size());
    fs::remove_all(base);
    return 0;
}
