#include "nes/gamefolder.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "nes/codegen.h"
#include "nes/fileio.h"
#include "nes/metasprite.h"

namespace nes {

namespace fs = std::filesystem;

namespace {

// Template sources, module descriptions and music exports are text files of modest size.
constexpr unsigned long long kGameTextLimit = 64ull * 1024 * 1024;
// Deeper than any template folder: a loop of links inside the template ends here.
constexpr int kCopyDepth = 32;

bool readText(const fs::path& p, std::string& out, unsigned long long limit = kGameTextLimit) {
    std::vector<unsigned char> bytes;
    if (!readFile(p.u8string(), bytes, limit)) return false;
    out.assign(bytes.begin(), bytes.end());
    return true;
}

bool present(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

bool inside(const fs::path& p, const fs::path& root) {
    auto r = root.begin(), q = p.begin();
    for (; r != root.end(); ++r, ++q)
        if (q == p.end() || *q != *r) return false;
    return true;
}

bool copyTree(const fs::path& from, const fs::path& to, const fs::path& root, int depth, std::string& error) {
    if (depth > kCopyDepth) return true;
    std::error_code ec;
    fs::create_directories(to, ec);
    fs::directory_iterator it(from, ec), end;
    if (ec) {
        error = ec.message();
        return false;
    }
    for (; it != end; it.increment(ec)) {
        const fs::path src = it->path();
        fs::path real = src;
        std::error_code e2;
        if (fs::is_symlink(fs::symlink_status(src, e2))) {
            real = fs::canonical(src, e2);
            if (e2 || !inside(real, root)) continue;  // a link leading out of the template is not part of it
        }
        const fs::file_status st = fs::status(real, e2);
        const fs::path dst = to / src.filename();
        if (fs::is_directory(st)) {
            if (!copyTree(real, dst, root, depth + 1, error)) return false;
        } else if (fs::is_regular_file(st)) {
            if (present(dst)) continue;  // kept: the user's copy, or whatever stands there
            fs::copy_file(real, dst, fs::copy_options::none, e2);
            if (e2) {
                error = e2.message();
                return false;
            }
        }
    }
    if (ec) {
        error = ec.message();
        return false;
    }
    return true;
}

}  // namespace

bool writeGameFile(const std::string& path, const std::string& bytes) {
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(fs::u8path(path), ec))) fs::remove(fs::u8path(path), ec);
    return writeFile(path, std::vector<unsigned char>(bytes.begin(), bytes.end()));
}

int updateTemplateFiles(const GameTemplate& t, const std::string& source, const std::string& game) {
    const fs::path s = fs::u8path(source), g = fs::u8path(game);
    int n = 0;
    for (const auto& [rel, hash] : t.updates) {
        const fs::path mine = g / fs::u8path(rel), theirs = s / fs::u8path(rel);
        if (!present(mine) || !present(theirs)) continue;
        std::string old, current;
        if (!readText(mine, old) || templateTextHash(old) != hash) continue;
        if (!readText(theirs, current)) continue;
        writeGameFile((mine.u8string() + ".old"), old);
        writeGameFile(mine.u8string(), current);
        ++n;
    }
    return n;
}

bool copyTemplateFolder(const std::string& source, const std::string& game, std::string& error) {
    std::error_code ec;
    const fs::path root = fs::canonical(fs::u8path(source), ec);
    if (ec) {
        error = ec.message();
        return false;
    }
    return copyTree(root, fs::u8path(game), root, 0, error);
}

std::vector<GameModule> scanGameModules(const std::string& game, std::vector<std::string>& notes) {
    std::vector<GameModule> modules;
    std::error_code ec;
    fs::directory_iterator it(fs::u8path(game) / "modules", ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const fs::path dir = it->path();
        const std::string name = dir.filename().u8string();
        std::error_code e2;
        if (name.empty() || name[0] == '_' || !fs::is_directory(dir, e2) || !present(dir / "module.s")) continue;
        // The folder name goes into an .include "..." line as it is.
        bool unsafe = false;
        for (char c : name) unsafe |= c == '"' || c == '\\' || (unsigned char)c < 0x20 || c == 0x7F;
        if (unsafe) {
            notes.push_back("The module folder \"" + commentText(name) +
                            "\" is left out: a double quote, a backslash or a control character in its name "
                            "would break modules.s.");
            continue;
        }
        GameModule m{name, cIdentifier(name)};
        std::string text;
        readText(dir / "module.txt", text, 1024 * 1024);
        size_t start = 0;
        while (start < text.size()) {
            size_t stop = text.find('\n', start);
            if (stop == std::string::npos) stop = text.size();
            const std::string line = text.substr(start, stop - start);
            start = stop + 1;
            const size_t eq = line.find('=');
            if (eq == std::string::npos) continue;
            const std::string value = trimLine(line.substr(eq + 1));
            if (trimLine(line.substr(0, eq)) == "name" && !value.empty()) m.ident = cIdentifier(value);
        }
        modules.push_back(std::move(m));
    }
    std::sort(modules.begin(), modules.end(),
              [](const GameModule& a, const GameModule& b) { return a.folder < b.folder; });
    return modules;
}

const char kMusicOffNote[] =
    "Music is off: put famistudio_ca65.s (the FamiStudio sound engine, ca65 version) beside the music export.";

std::string musicEngineBeside(const std::string& projectDir, const std::string& musicFile) {
    if (musicFile.empty()) return {};
    fs::path p = fs::u8path(musicFile);
    if (!p.is_absolute()) p = fs::u8path(projectDir) / p;
    p = p.parent_path() / "famistudio_ca65.s";
    std::error_code ec;
    return fs::is_regular_file(p, ec) && !ec ? p.u8string() : std::string();
}

MusicBuild stageMusic(const std::string& projectDir, const std::string& musicFile, const std::string& sfxFile,
                      const std::string& game) {
    auto resolve = [&](const std::string& p) -> fs::path {
        if (p.empty()) return fs::path();
        fs::path r = fs::u8path(p);
        if (!r.is_absolute()) r = fs::u8path(projectDir) / r;
        std::error_code ec;
        if (!fs::exists(r, ec) || ec) return fs::path();
        return r;
    };
    const fs::path mp = resolve(musicFile), sp = resolve(sfxFile);
    fs::path dmc;
    unsigned long long dpcmSize = 0;
    if (!mp.empty()) {
        dmc = mp;
        dmc.replace_extension(".dmc");
        std::error_code ec;
        if (fs::is_regular_file(dmc, ec)) {
            const auto size = fs::file_size(dmc, ec);
            if (!ec) dpcmSize = size;
        }
    }
    std::string music, sfx;
    if (!mp.empty()) readText(mp, music);
    if (!sp.empty()) readText(sp, sfx);
    MusicBuild m = musicConfig(music, sfx, dpcmSize);
    if (!musicFile.empty() && mp.empty()) m.notes.push_back("The music file isn't there: " + musicFile);
    if (!sfxFile.empty() && sp.empty()) m.notes.push_back("The sound effects file isn't there: " + sfxFile);
    const fs::path out = fs::u8path(game) / "music";
    std::error_code ec;
    fs::create_directories(out, ec);
    if (m.hasMusic) writeGameFile((out / "song.s").u8string(), music);
    if (m.hasSfx) writeGameFile((out / "sfx.s").u8string(), sfx);
    std::string samples;
    if (m.hasDpcm && readText(dmc, samples, 65536)) writeGameFile((out / "song.dmc").u8string(), samples);
    if (m.hasMusic) {
        // The engine isn't ours to ship: the user's copy beside the export plays the songs.
        std::string engine;
        const std::string source = musicEngineBeside(projectDir, musicFile);
        if (!source.empty() && readText(fs::u8path(source), engine) &&
            writeGameFile((out / "famistudio_ca65.s").u8string(), engine)) {
            m.includeText += "FS_ENGINE = 1\n";
        } else {
            m.notes.push_back(kMusicOffNote);
        }
    }
    return m;
}

}  // namespace nes
