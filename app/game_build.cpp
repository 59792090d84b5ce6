// The game build: the Game Types, the game folder, the preparation on the user-interface thread,
// the build task running ca65 and ld65 on a thread of its own, and its end with the emulator.
#include "app/game_build.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <system_error>
#include <thread>
#include <utility>

#include "app/applog.h"
#include "app/editor.h"
#include "app/process.h"
#include "app/wake.h"
#include "editor/import_parts.h"
#include "nes/closing_fd.h"
#include "nes/fileio.h"
#include "nes/gamedata.h"
#include "nes/gamefolder.h"

namespace fs = std::filesystem;

namespace {

std::string seconds(int ms) {
    char buf[32];
    if (ms % 1000 == 0)
        std::snprintf(buf, sizeof buf, "%d", ms / 1000);
    else
        std::snprintf(buf, sizeof buf, "%.1f", ms / 1000.0);
    return buf;
}

// Only a scanned Game Type's folder name ever becomes a path; this decides the stub's suffix for
// an id that could not be one.
bool plainFolderName(const std::string& id) {
    return !id.empty() && id[0] != '.' && id.find('/') == std::string::npos && id.find('\\') == std::string::npos &&
           id.find("..") == std::string::npos;
}

std::string stemOf(const std::string& projectPath) { return fs::u8path(projectPath).stem().u8string(); }

// A message shows this much of a tool's output at most; the log holds the rest.
constexpr size_t kExcerptBytes = 8000;
constexpr int kExcerptLines = 60;

// The start of a tool's output, cut at a line's end, for a message: a tool can print megabytes,
// which no dialog can show frame after frame. When cut, it says how much there is and where.
std::string logExcerpt(const std::string& text, unsigned long long total, const std::string& logPath) {
    size_t end = 0;
    for (int lines = 0; end < text.size() && end < kExcerptBytes && lines < kExcerptLines; ++lines) {
        const size_t nl = text.find('\n', end);
        end = nl == std::string::npos ? text.size() : nl + 1;
    }
    if (end > kExcerptBytes) end = kExcerptBytes;
    if (end >= text.size() && total <= text.size()) return text;
    std::string shown = text.substr(0, end);
    if (!shown.empty() && shown.back() != '\n') shown += '\n';
    return shown + "...\n(" + std::to_string(total) + " bytes of output in all: the whole of it is in " + logPath + ")";
}

}  // namespace

std::string toolPath(const std::string& folder, const char* tool) {
    if (folder.empty()) return tool;
    const fs::path p1 = fs::u8path(folder) / tool, p2 = fs::u8path(folder) / "bin" / tool;
    std::error_code ec;
    if (fs::exists(p1, ec)) return p1.u8string();
    if (fs::exists(p2, ec)) return p2.u8string();
    return tool;
}

namespace {

bool runnable(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
}

}  // namespace

std::string findEmulator(const std::string& setting, const std::string& exeDir, const std::string& fallback) {
    if (!setting.empty()) return setting;
    const fs::path beside = fs::u8path(exeDir) / "Mesen";
    std::error_code ec;
    if (fs::exists(beside, ec)) return beside.u8string();
    // The folders of PATH, then /usr/games, where Debian installs fceux, off many users' PATH. An
    // empty entry (the current folder) is no place to take a program from.
    std::vector<fs::path> folders;
    const char* path = std::getenv("PATH");
    for (std::string rest = path ? path : ""; !rest.empty();) {
        const size_t colon = rest.find(':');
        const std::string dir = rest.substr(0, colon);
        rest = colon == std::string::npos ? std::string() : rest.substr(colon + 1);
        if (!dir.empty() && dir[0] == '/') folders.push_back(dir);
    }
    if (!fallback.empty()) folders.push_back(fallback);
    for (const char* name : {"mesen", "fceux"})
        for (const fs::path& dir : folders)
            if (runnable(dir / name)) return (dir / name).u8string();
    return std::string();
}

const std::string& Editor::foundEmulator() {
    const char* path = std::getenv("PATH");
    std::string key = path ? path : "";
    key += '\n' + exeDir + '\n' + game.emulatorFallback;
    const double now = ImGui::GetTime();
    if (key != game.emulatorSearchKey || timeToLookAgain(game.emulatorSearchTime, now)) {
        game.emulatorFound = findEmulator("", exeDir, game.emulatorFallback);
        game.emulatorSearchKey = std::move(key);
        game.emulatorSearchTime = now;
    }
    return game.emulatorFound;
}

std::string emulatorName(const std::string& program) {
    std::string file = fs::u8path(program).filename().u8string();
    std::string low;
    for (char c : file) low += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    if (low.rfind("mesen", 0) == 0) return "Mesen";
    if (low.rfind("fceux", 0) == 0) return "FCEUX";
    return file;
}

std::string readBuildLog(const std::string& gameFolder) {
    const std::string path = (fs::u8path(gameFolder) / "build_log.txt").u8string();
    nes::ClosingFd fd(::open(fs::u8path(path).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (fd.fd < 0 || ::fstat(fd.fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::string();
    // Only its start is read: the excerpt is all a message shows.
    std::string head(kExcerptBytes + 1, '\0');
    size_t got = 0;
    while (got < head.size()) {
        const ssize_t n = ::pread(fd.fd, &head[got], head.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    head.resize(got);
    return logExcerpt(head, std::max<unsigned long long>(got, static_cast<unsigned long long>(st.st_size)), path);
}

namespace {

// What the game's tables are, in the words of every note.
const char kTablesWhat[] = "The game's tables (the sprites' frames, Game Objects, HUDs, palettes, the Map's tables)";

std::string bytesOf(long long n) { return nes::byteCount(n) + " bytes"; }

}  // namespace

std::string romOverflow(const std::string& log, const nes::RomLayout& rom) {
    // ld65: "Warning: nes.cfg:12: Segment 'RODATA' overflows memory area 'PRG' by 1234 bytes",
    // one line per segment past its area's end: the last one of an area says how far it goes.
    std::vector<std::pair<std::string, long>> areas;
    for (size_t at = log.find("overflows memory area"); at != std::string::npos; at = log.find("overflows memory area", at + 1)) {
        const size_t open = log.find('\'', at), close = open == std::string::npos ? open : log.find('\'', open + 1);
        const size_t by = close == std::string::npos ? close : log.find(" by ", close);
        const size_t end = log.find('\n', at);
        if (by == std::string::npos || (end != std::string::npos && by > end)) continue;
        const std::string area = log.substr(open + 1, close - open - 1);
        const long over = std::strtol(log.c_str() + by + 4, nullptr, 10);
        auto it = std::find_if(areas.begin(), areas.end(), [&](const auto& a) { return a.first == area; });
        if (it == areas.end()) areas.emplace_back(area, over);
        else it->second = std::max(it->second, over);
    }
    if (areas.empty()) return std::string();
    const std::string cart = rom.mmc3 ? "MMC3" : "NROM";
    const std::string samples =
        rom.dpcmBytes > 0 ? " (the DPCM samples take " + bytesOf(rom.dpcmBytes) + " of it: smaller samples leave more)" : "";
    std::string text;
    for (const auto& [area, over] : areas) {
        const std::string bytes = bytesOf(over) + " over";
        std::string says;
        if (area == "RAM" || area == "ZP" || area == "OAMRAM") {
            says = area == "ZP"
                       ? "The game's zero page is " + bytes + " (256 bytes, shared by the engine, the sound engine and the modules). "
                         "Take out a module, or turn off sound engine features the songs don't use."
                       : "The game's RAM is " + bytes + " ($0300-$07FF, 1,280 bytes, the same on both cartridges). The engine "
                         "keeps a bit for each object of a level (the world) and 2 bytes for each screen of a scrolling level "
                         "(smooth up / down: of every row); split bands, HUD sprites, the sound engine and the modules take more. "
                         "Use fewer objects or screens in a level, fewer split bands, or take out a module.";
        } else if (area == "PRG" && !rom.mmc3) {
            says = "The game doesn't fit the NROM cartridge: its code and data are " + bytes + " its 32 KB" + samples + ". ";
            // MMC3 holds the screens and songs in banks, and the tables in its RAM, the sprites'
            // frames in a bank of their own when they are many (those past its 16 KB in the RAM):
            // it is advice only where they fit.
            const bool framesBanked = rom.tables > nes::kRamTables;
            if (framesBanked && rom.ramTables > nes::kRamTablesMost)
                says += "The MMC3 cartridge wouldn't hold it either: the tables it keeps in its RAM (Game Objects and their "
                        "states, animations, HUDs, palettes, the Map's tables" +
                        std::string(rom.ramTables - (rom.tables - rom.frameBytes) > 0
                                        ? ", and the sprites' frames past the 16 KB of their bank"
                                        : "") +
                        ") take " + bytesOf(rom.ramTables) + ", more than the " + nes::byteCount(nes::kRamTablesMost) +
                        " its 8 KB of RAM keeps for them. Make the game smaller: " + biggestPartText(rom);
            else
                says += "Choose the MMC3 cartridge (Game Options: Cartridge), or make the game smaller: " + biggestPartText(rom);
        } else if (area == "PRG") {
            says = "The game doesn't fit the MMC3 cartridge's fixed 16 KB ($C000-$FDFF): the engine's code, the modules' and "
                   "the sound engine's hooks are " + bytes + samples + ". Take out a module, or make a module's code smaller.";
        } else if (area == "WRAM") {
            says = "The game's cartridge RAM is " + bytes + " ($6000-$7FFF, 8 KB): it holds the engine's tables of the level "
                   "and the sound engine's, and the game's tables (sprites, Game Objects, HUDs, palettes" +
                   std::string(rom.layout == 1 ? ", the world's objects, 4 bytes each, and 10 bytes a Map screen"
                               : rom.layout == 2 ? ", the world's palette and song, 2 bytes a Map screen"
                                                 : "") +
                   "). Use fewer " + (rom.layout == 1 ? "objects on the Map, " : "") +
                   "sprite frames or Game Objects, or take out a module.";
        } else if (rom.mmc3 && area.size() > 1 && area[0] == 'B' && std::isdigit(static_cast<unsigned char>(area[1]))) {
            const int b = std::atoi(area.c_str() + 1);
            const std::string bank = "bank " + std::to_string(b) + " (16 KB)";
            if (b == rom.musicBank && b == 14)
                says = "The songs and effects don't fit the MMC3 cartridge's " + bank + ", which they share with the sound engine's "
                       "code, the title, game over and ending screens (1 KB each), the game's tables and the engine's code for the "
                       "screens' changes: " + bytes +
                       ". Export fewer or shorter songs or effects, or use " +
                       (rom.layout == 1 ? "a smaller world" : "fewer Map rows") + " so that they get a bank of their own.";
            else if (b == rom.musicBank)
                says = "The songs and effects don't fit their MMC3 " + bank + ", which they share with the sound engine's code: " + bytes +
                       ". Export fewer or shorter songs or effects.";
            else if (b == rom.spriteBank && b != 14)
                says = "The sprites' frames (" + bytesOf(rom.framesBanked) + ", 4 a piece) don't fit their MMC3 " + bank +
                       ": " + bytes + ". Use fewer sprite frames, or sprites of fewer pieces (an 8x16 piece covers two 8x8 ones: "
                       "Sprites mode).";
            else if (b == 14)
                says = "The title, game over and ending screens, the game's tables (sprites, Game Objects, HUDs, palettes: "
                       "stored there, they run in the cartridge's RAM)" +
                       std::string(b == rom.spriteBank ? ", the sprites' frames (" + bytesOf(rom.framesBanked) + ")" : "") +
                       " and the engine's code for the screens' changes don't fit the MMC3 cartridge's " + bank + ": " + bytes +
                       (b == rom.spriteBank ? ". Use fewer sprite frames or sprites of fewer pieces, or fewer Map rows, which "
                                              "leave the frames a bank of their own."
                                            : ".");
            else if (rom.layout == 0)
                says = "Level " + std::to_string(b) + " (Map row " + std::to_string(b) + ") doesn't fit its MMC3 " + bank + ": its " +
                       "screens and objects are " + bytes + ". Use fewer different screens on that row (identical screens are "
                       "stored once) or fewer objects.";
            else
                says = "The Map's screens don't fit the MMC3 cartridge's " + bank + ": " + bytes + ". Reuse screens (identical "
                       "screens are stored once).";
        } else {
            says = "The game doesn't fit the " + cart + " cartridge's area " + area + ": " + bytes + ".";
        }
        text += (text.empty() ? "" : "\n") + says;
    }
    return text;
}

FixedRoom fixedRoom(const std::string& map, bool mmc3) {
    // ld65's map: "Segment list:", a rule, a header, a rule, then "NAME  START  END  SIZE  ALIGN"
    // in hex (the address a segment runs at), one segment a line, up to an empty line.
    FixedRoom room;
    const size_t list = map.find("Segment list:");
    if (list == std::string::npos) return room;
    struct Seg {
        std::string name;
        long start, size;
    };
    std::vector<Seg> segs;
    size_t at = map.find('\n', list);
    for (int line = 0; at != std::string::npos && at + 1 < map.size(); ++line) {
        const size_t end = map.find('\n', at + 1);
        const std::string text = map.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
        at = end;
        if (line < 3) continue;  // the rules and the header
        if (text.find_first_not_of(" \r") == std::string::npos) break;
        char name[64] = {};
        unsigned long start = 0, last = 0, size = 0;
        if (std::sscanf(text.c_str(), "%63s %lx %lx %lx", name, &start, &last, &size) == 4 && size <= 0x100000)
            segs.push_back({name, static_cast<long>(start), static_cast<long>(size)});
    }
    const long base = mmc3 ? 0xC000 : 0x8000;
    long top = 0xFE00;
    for (const Seg& s : segs)
        if (s.name == "DPCM" && s.size > 0 && s.start >= base && s.start < top) top = s.start;
    room.size = static_cast<int>(top - base);
    long ram = 0, bank14 = 0;
    for (const Seg& s : segs) {
        const bool inRam = s.start >= 0x6000 && s.start < 0x8000;
        if (s.name == "RODATA") room.tables = static_cast<int>(s.size), room.tablesInRam = inRam;
        if (s.name == "COLD") room.coldCode = static_cast<int>(s.size);
        // nes_mmc3.cfg stores these three in bank 14 (the tables as their load image).
        if (s.name == "BANK14" || s.name == "COLD" || (s.name == "RODATA" && inRam)) bank14 += s.size;
        if (s.name.compare(0, 4, "BANK") == 0) {
            const int b = std::atoi(s.name.c_str() + 4);
            if (b >= 0 && b < 14 && s.name == "BANK" + std::to_string(b)) room.bankBytes[static_cast<size_t>(b)] += static_cast<int>(s.size);
        }
        if (mmc3 && inRam) ram += s.size;
        if (s.start < base || s.start >= top || s.name == "DPCM") continue;
        room.known = true;
        room.used += static_cast<int>(s.size);
    }
    room.free = room.size - room.used;
    if (mmc3) room.ramFree = static_cast<int>(0x2000 - ram), room.bank14Free = static_cast<int>(0x4000 - bank14);
    room.bankBytes[14] = static_cast<int>(bank14);
    return room;
}

std::string tablesText(const nes::RomLayout& rom, const FixedRoom* room) {
    using nes::byteCount;
    const bool map = room && room->known;
    const auto freeIn = [&](int freeBytes) { return map && freeBytes >= 0 ? ", which has " + bytesOf(freeBytes) + " free" : std::string(); };
    if (!rom.mmc3) {
        // NROM's 32 KB holds the tables with the screens and the songs: RODATA, whose size the map gives.
        const int placed = rom.placedInTables ? 0 : rom.placedBytes;
        const int measured = rom.tables + rom.screenBytes + placed;
        const int songs = map ? room->tables - measured : rom.songBytes;
        std::string text = std::string(kTablesWhat) + " take " + bytesOf(rom.tables) + ", the sprites' frames " +
                           byteCount(rom.frameBytes) + " of them. With the screens (" + bytesOf(rom.screenBytes) + ")";
        if (placed > 0) text += ", the objects placed on the Map (" + bytesOf(placed) + ")";
        // What the map's RODATA holds past the parts measured: the songs, and any module's own data.
        if (songs > 0) text += std::string(rom.songBytes > 0 ? ", the songs and effects (" : ", the modules' data (") + bytesOf(songs) + ")";
        return text + ", the game's data take " + bytesOf(measured + std::max(songs, 0)) + " of the cartridge's 32 KB.";
    }
    // MMC3: the map's figures where it has them: what runs in the RAM (RODATA) and what the frames'
    // own bank holds (bank 14 holds the still screens, the tables' copy and the cold code besides).
    const bool banked = rom.spriteBank >= 0;
    const int inBank = !banked ? 0
                       : map && rom.spriteBank < 14 ? room->bankBytes[static_cast<size_t>(rom.spriteBank)]
                                                    : rom.framesBanked;
    const int inRam = map ? room->tables : banked ? rom.ramTables : rom.tables;
    const std::string ram = "the cartridge's RAM (stored in bank 14)" + freeIn(map ? room->ramFree : -1);
    std::string text = std::string(kTablesWhat) + " take " + bytesOf(inRam + inBank) + " in all";
    if (!banked) return text + ", the sprites' frames " + byteCount(rom.frameBytes) + " of them, and run in " + ram + ".";
    const int bankFree = !map ? -1 : rom.spriteBank < 14 ? 0x4000 - inBank : room->bank14Free;
    const int spilled = rom.frameBytes - rom.framesBanked;
    text += ", more than the " + byteCount(nes::kRamTables) + " the cartridge's RAM keeps for them beside the engine's. ";
    if (spilled > 0)
        text += "The sprites' frames take " + bytesOf(rom.frameBytes) + " of them: " + byteCount(inBank) + " in bank " +
                std::to_string(rom.spriteBank) + freeIn(bankFree) + " (the engine maps it while it draws the sprites); the other " +
                byteCount(inRam) + " bytes, " + byteCount(spilled) + " of frames among them, run in " + ram + ".";
    else
        text += "The sprites' frames, " + bytesOf(inBank) + ", are in bank " + std::to_string(rom.spriteBank) + freeIn(bankFree) +
                " (the engine maps it while it draws the sprites); the other " + bytesOf(inRam) + " run in " + ram + ".";
    return text;
}

std::string biggestPartText(const nes::RomLayout& rom) {
    struct Part {
        const char* what;
        int bytes;
        const char* change;
    };
    std::vector<Part> parts = {
        {"the sprites' frames", rom.frameBytes,
         "use fewer sprite frames, or sprites of fewer pieces (an 8x16 piece covers two 8x8 ones: Sprites mode)"},
        {"the screens", rom.screenBytes, "use fewer different screens (identical screens are stored once)"},
        {"the songs and effects", rom.songBytes, "export fewer or shorter songs or effects"},
        {"the objects placed on the Map", rom.placedBytes, "place fewer objects"},
        {"the Game Objects' tables", rom.objectBytes, "use fewer Game Objects, states or animation frames"},
        {"the other tables (HUDs, palettes, the Map's tables)",
         rom.tables - rom.frameBytes - rom.objectBytes - (rom.placedInTables ? rom.placedBytes : 0),
         "use fewer HUDs, palette sets or Map screens"},
    };
    std::stable_sort(parts.begin(), parts.end(), [](const Part& a, const Part& b) { return a.bytes > b.bytes; });
    if (parts[0].bytes <= 0)  // nothing measured
        return "use fewer different screens (identical screens are stored once), fewer sprite frames or objects, or shorter songs.";
    std::string text = std::string(parts[0].what) + " take the most room, " + bytesOf(parts[0].bytes) + ": " + parts[0].change + ".";
    std::string next;
    for (size_t i = 1; i < parts.size(); ++i)
        if (parts[i].bytes > 0) next += (next.empty() ? "" : ", ") + std::string(parts[i].what) + " " + bytesOf(parts[i].bytes);
    if (!next.empty()) text += " Then come " + next + ".";
    return text;
}

std::string fixedRoomNote(const FixedRoom& room, const nes::RomLayout& rom) {
    if (!rom.mmc3)
        return "The NROM cartridge's 32 KB has " + bytesOf(room.free) + " free (of " + nes::byteCount(room.size) + "). " +
               tablesText(rom, &room);
    std::string text = "The fixed 16 KB ($C000-$FDFF) has " + bytesOf(room.free) + " free for your own modules (of " +
                       nes::byteCount(room.size) + "). " + tablesText(rom, &room);
    if (room.bank14Free >= 0)
        text += " Bank 14 (the title, game over and ending screens, the tables' copy and the engine's " + bytesOf(room.coldCode) +
                " of code for the screens' changes) has " + bytesOf(room.bank14Free) + " free.";
    return text;
}

namespace {

// A file made afresh in the folder open as dirFd for a program's output, open for reading and
// appending: whatever stood at the name (a link, a hard link to a file elsewhere) is removed and the
// file created exclusively, so nothing planted at the name in between can take the output. -1
// with the reason in error.
int freshLogFile(int dirFd, const char* name, std::string& error) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        ::unlinkat(dirFd, name, 0);
        const int fd = ::openat(dirFd, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_APPEND | O_CLOEXEC, 0644);
        if (fd >= 0) return fd;
        if (errno != EEXIST) break;
    }
    error = std::strerror(errno);
    return -1;
}

// What the open log holds, read through its descriptor, not its name, which may stand for
// another file by now.
std::string logText(int fd) {
    std::string text;
    char buf[65536];
    for (off_t at = 0; text.size() < 16u * 1024 * 1024;) {
        const ssize_t n = ::pread(fd, buf, sizeof buf, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buf, static_cast<size_t>(n));
        at += n;
    }
    return text;
}

// Below this a tool that failed without a word most likely found no room for its output (its
// log, on the same disk, got none either).
constexpr unsigned long long kNearlyFullBytes = 1024 * 1024;

unsigned long long freeBytesOf(int fd) {
    struct statvfs st {};
    if (::fstatvfs(fd, &st) != 0) return ~0ull;
    return static_cast<unsigned long long>(st.f_bavail) * st.f_frsize;
}

using Descriptor = nes::ClosingFd;

// Where a tool finds the descriptors it was given: "/proc/self/fd/3" is the build's folder.
constexpr char kToolFolder[] = "/proc/self/fd";
constexpr char kOutputFolder[] = "/proc/self/fd/3/";

// ld65 writes the path it was given for the ROM into the debug information's segments (oname=):
// the descriptor's path is no name a debugger can find the ROM by, the plain name beside it is.
bool plainOutputNames(int folderFd, const char* file, std::string& error) {
    std::vector<unsigned char> bytes;
    if (!nes::readFileAt(folderFd, file, bytes, 256u << 20, error)) return false;
    std::string text(bytes.begin(), bytes.end());
    const std::string from = std::string("oname=\"") + kOutputFolder;
    bool changed = false;
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + 7)) {
        text.erase(at + 7, from.size() - 7);
        changed = true;
    }
    return !changed || nes::writeFileAt(folderFd, file, std::vector<unsigned char>(text.begin(), text.end()), error);
}

}  // namespace

GameBuildResult runGameBuild(const GameToolJob& job) {
    GameBuildResult result;
    if (job.taskStarts) job.taskStarts();
    const std::string romName = fs::u8path(job.rom).filename().u8string();
    nes::GameDir game;
    std::string error;
    if (!nes::openGameDir(job.folder, game, error, false)) {
        result.error = "Couldn't open the game folder " + error;
        return result;
    }
    // The tools reach the build's folder through /proc/self/fd; a system without /proc mounted (a
    // bare container, a chroot) would make every build fail as if the game's code had errors.
    struct stat procFds {};
    if (::stat(kToolFolder, &procFds) != 0 || !S_ISDIR(procFds.st_mode)) {
        result.error = std::string("The game can't be built here: ") + kToolFolder +
                       " isn't there (/proc is not mounted), and the build hands the cc65 tools its folder "
                       "through it. Mount /proc (mount -t proc proc /proc) and build again.";
        return result;
    }
    std::string dpcmDefine = job.dpcmDefine;
    nes::RomLayout layout = job.layout;
    if (job.writeData) {
        // The music exports and the sound engine are read here, off the window's thread.
        const nes::MusicBuild music = nes::stageMusic(job.projectDir, job.musicFile, job.sfxFile, game);
        char define[40];
        std::snprintf(define, sizeof define, "__DPCM_START__=$%04X", (unsigned)music.dpcmStart);
        dpcmDefine = define;
        nes::GameFiles files = job.files;
        nes::addGameMusic(files, &music);
        layout.musicBank = files.rom.musicBank;
        layout.dpcmBytes = files.rom.dpcmBytes;
        layout.songBytes = files.rom.songBytes;
        // Written into the game folder itself, each by a temporary file beside it, where ca65
        // reads them as it reads the game's own files.
        const std::pair<const char*, std::string> generated[] = {
            {"game_data.s", std::move(files.gameData)},
            {"game_data.inc", std::move(files.gameInc)},
            {"modules.s", std::move(files.modules)},
            {"chr.bin", std::string(files.chr.begin(), files.chr.end())}};
        for (const auto& [name, bytes] : generated) {
            if (!nes::writeGameFile(game, name, bytes, &error)) {
                result.error = "Couldn't write the game data to " + job.folder + ": " + name + ": " + error;
                return result;
            }
        }
        result.wroteData = true;
        result.notes = std::move(files.notes);
        result.notes.insert(result.notes.end(), job.notesAfter.begin(), job.notesAfter.end());
    }
    // The old outputs go first, so a failed build leaves none that could pass for this one's (a
    // link is removed, not what it points to).
    const std::string outputs[] = {"main.o", "game.map", "game.lbl", "game.dbg", romName};
    for (const std::string& name : outputs) ::unlinkat(game.fd, name.c_str(), 0);
    // Folders of builds killed before their end go; those of builds still running stay.
    nes::removeOldBuildFolders(game.fd);
    // The tools write into a folder of the build's own, made afresh, so no output is written
    // through a link standing at its name in the game folder; the outputs are renamed into place.
    nes::BuildFolder scratch;
    if (!scratch.make(game.fd, error)) {
        result.error = "Couldn't make a build folder in " + job.folder + ": " + error;
        return result;
    }
    // The log is made there too, where no one can take its name, and shows in the game folder
    // under build_log.txt: linked there at once (so it can be read while the tools run) when the
    // name is free, and renamed over whatever stands there when the build ends.
    const std::string logPath = job.folder + "/build_log.txt";
    Descriptor log;
    log.fd = ::openat(scratch.fd, "build_log.txt", O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_APPEND | O_CLOEXEC, 0644);
    if (log.fd < 0) {
        result.error = "Couldn't make build_log.txt in " + job.folder + ": " + std::strerror(errno);
        return result;
    }
    ::unlinkat(game.fd, "build_log.txt", 0);
    ::linkat(scratch.fd, "build_log.txt", game.fd, "build_log.txt", 0);
    struct PublishLog {
        int from, to;
        ~PublishLog() { ::renameat(from, "build_log.txt", to, "build_log.txt"); }
    } publishLog{scratch.fd, game.fd};

    if (job.beforeTools) job.beforeTools(scratch.name);
    // The whole output, read on this thread, decides what went wrong; a message shows its start.
    auto failed = [&](const std::string& tool, int code) -> std::string {
        const std::string text = logText(log.fd);
        struct stat st {};
        const unsigned long long total = ::fstat(log.fd, &st) == 0 ? static_cast<unsigned long long>(st.st_size) : text.size();
        const std::string shown = logExcerpt(text, total, logPath);
        if (code == platform::kProcessTimedOut)
            return tool + " was stopped: it was still running after " + seconds(job.limitMs) +
                   " seconds, the longest a build's tool may take" +
                   (text.empty() ? ", and had printed nothing." : ". It printed:\n" + shown);
        const bool full = text.find("No space left on device") != std::string::npos ||
                          text.find("Disk quota exceeded") != std::string::npos ||
                          (text.empty() && (job.freeBytes ? job.freeBytes(game.fd) : freeBytesOf(game.fd)) <
                                               kNearlyFullBytes);
        if (full)
            return "The disk holding " + job.folder + " is full: " + tool +
                   " couldn't write the game. Make room on it and build again." + (text.empty() ? "" : "\n" + shown);
        if (text.empty()) return tool + " failed (exit code " + std::to_string(code) + ") without a message.";
        return tool + " found errors:\n" + shown;
    };
    // An output is the tool's only when it stands in the build's folder as a file it wrote; the
    // object and the ROM are never empty.
    auto made = [&](const std::string& name, struct stat& st) {
        return ::fstatat(scratch.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
               (st.st_size > 0 || (name != "main.o" && name != romName));
    };
    auto missing = [&](const std::string& tool, const std::string& name) {
        const std::string text = logText(log.fd);
        return tool + " ended without writing " + name + "." +
               (text.empty() ? "" : "\n" + logExcerpt(text, text.size(), logPath));
    };
    // ca65 and ld65 run in the game folder, as by hand, so the game's own paths (an .include of
    // "../", a module folder that is a link, an .incbin, ld65's configuration and the files it
    // names for outputs of its own) mean what they mean there. The outputs the build names go into
    // the build's folder by that folder's descriptor, which no link put at its name can redirect.
    const std::string out = kOutputFolder;
    platform::ProcessSetup tools;
    tools.folder = job.folder;
    tools.folderFd = game.fd;
    tools.logFd = log.fd;
    tools.passFds = {scratch.fd};
    int code = platform::runProcess({job.ca65, "main.s", "-o", out + "main.o", "-g"}, tools, job.limitMs);
    if (code == -1) {
        result.error = "Couldn't start ca65 (" + job.ca65 + "). Set the cc65 tools folder in Workspaces > Settings.";
        return result;
    }
    if (code != 0) {
        result.error = failed("ca65", code);
        return result;
    }
    struct stat st {};
    if (!made("main.o", st)) {
        result.error = missing("ca65", "main.o");
        return result;
    }
    code = platform::runProcess({job.ld65, "-C", job.config, "-D", dpcmDefine, "-D", job.chrDefine, out + "main.o",
                                 "-o", out + romName, "-m", out + "game.map", "-Ln", out + "game.lbl", "--dbgfile",
                                 out + "game.dbg"},
                                tools, job.limitMs);
    if (code == -1) {
        result.error = "Couldn't start ld65 (" + job.ld65 + ").";
        return result;
    }
    if (code != 0 && code != platform::kProcessTimedOut) {
        const std::string overflow = romOverflow(logText(log.fd), layout);
        if (!overflow.empty()) {
            result.error = overflow;
            return result;
        }
    }
    if (code != 0) {
        result.error = failed("ld65", code);
        return result;
    }
    // Every output must be there before any is moved: a build that lacks one failed, whatever the
    // tools' codes said, and the ROM's size is taken from the file the build made.
    for (const std::string& name : outputs)
        if (!made(name, st)) {
            result.error = missing("ld65", name);
            return result;
        }
    // The linker's map gives the room the game leaves in the PRG that stays mapped, and where the
    // tables went: a note of this build's.
    if (result.wroteData) {
        std::vector<unsigned char> map;
        std::string mapError;
        if (nes::readFileAt(scratch.fd, "game.map", map, 4u * 1024 * 1024, mapError)) {
            const FixedRoom room = fixedRoom(std::string(map.begin(), map.end()), layout.mmc3);
            if (room.known) result.notes.push_back(fixedRoomNote(room, layout));
        }
    }
    if (!plainOutputNames(scratch.fd, "game.dbg", error)) {
        result.error = "Couldn't write game.dbg in " + job.folder + ": " + error;
        return result;
    }
    // Renamed over their names: whatever stands there now, a link too, is replaced, not written
    // through. The ROM goes last, so a build that fails here leaves none.
    for (const std::string& name : outputs)
        if (::renameat(scratch.fd, name.c_str(), game.fd, name.c_str()) != 0) {
            result.error = "Couldn't move " + name + " into " + job.folder + ": " + std::strerror(errno);
            return result;
        }
    result.romBytes = static_cast<unsigned long long>(st.st_size);
    return result;
}

namespace {

// What the build task does before the tools when the editor starts it: the Game Type's files
// updated and copied into the game folder, its modules scanned, the generated files made.
struct GamePrep {
    nes::GameTemplate t;
    std::string source;       // the Game Type's folder
    std::string engine;       // the shared engine's folder; empty: none
    std::string mmc3Config;   // the Game Type's nes_mmc3.cfg for an MMC3 build; empty: none
    nes::GameDir gdir;        // the game folder, opened by the editor
    std::vector<std::string> templateProblems;
    std::function<nes::GameFiles(const std::vector<nes::GameModule>&, const nes::GameTemplate&)> makeFiles;
};

// Fills the job's generated files, notes, layout and CHR size; the error, or empty.
std::string prepareGameFolder(GamePrep& prep, GameToolJob& job) {
    const std::string& gameDir = job.folder;
    // The shared engine's files are listed with the Game Type's own: an unchanged copy of an older
    // engine takes this version's, as the Game Type's files do, and an edited one this version's
    // changes merged in. One that can't be merged stops the build here, before anything is
    // assembled from two versions of the engine.
    std::vector<std::string> keptNotes, stops;
    const int updated =
        nes::updateTemplateFiles(prep.t, prep.source, prep.gdir, &keptNotes, &stops) +
        (prep.engine.empty() ? 0 : nes::updateTemplateFiles(prep.t, prep.engine, prep.gdir, &keptNotes, &stops));
    if (!stops.empty()) {
        std::string text;
        for (const std::string& stop : stops) text += (text.empty() ? "" : "\n") + stop;
        return text;
    }
    std::string copyError;
    if (!nes::copyTemplateFolder(prep.source, prep.gdir, copyError))
        return "Couldn't copy the game template to " + gameDir + ": " + copyError;
    // The engine every shipped Game Type shares is kept once, in templates/engine, and goes beside
    // main.s; a Game Type of the user's own may have none.
    if (!prep.engine.empty() && !nes::copyTemplateFolder(prep.engine, prep.gdir, copyError))
        return "Couldn't copy the game template to " + gameDir + ": " + copyError;
    if (updated > 0)
        applog::line("game template: updated " + std::to_string(updated) + " unchanged file(s) to this version");

    std::vector<std::string> moduleNotes;
    const std::vector<nes::GameModule> modules = nes::scanGameModules(gameDir, moduleNotes);
    // The music is staged by runGameBuild: the generated files come without its part.
    nes::GameFiles files = prep.makeFiles(modules, prep.t);
    if (!files.error.empty()) return files.error;
    std::vector<std::string> notesAfter = moduleNotes;
    notesAfter.insert(notesAfter.end(), keptNotes.begin(), keptNotes.end());
    for (const std::string& k : keptNotes) applog::line("game template: " + k);
    for (const std::string& p : prep.templateProblems)
        if (p.rfind("templates/" + prep.t.folder + "/", 0) == 0) notesAfter.push_back(p);

    std::string cfgError;
    if (!prep.mmc3Config.empty() && !nes::copyIntoGame(prep.gdir, prep.mmc3Config, "nes_mmc3.cfg", true, cfgError))
        return "Couldn't copy the game template to " + gameDir + ": nes_mmc3.cfg: " + cfgError;
    const bool mmc3 = job.layout.mmc3;
    job.layout = files.rom;
    job.layout.mmc3 = mmc3;
    char chrDefine[40];
    std::snprintf(chrDefine, sizeof chrDefine, "__CHR_SIZE__=$%X", (unsigned)files.chr.size());
    job.chrDefine = chrDefine;
    job.files = std::move(files);
    job.notesAfter = std::move(notesAfter);
    return std::string();
}

}  // namespace

const std::vector<nes::GameTemplate>& Editor::gameTemplates(bool rescan) {
    const double now = ImGui::GetCurrentContext() ? ImGui::GetTime() : 0.0;
    if (rescan || now - game.templateTime > 2.0) {
        game.templateProblems.clear();
        game.templateCache = nes::scanTemplates((fs::u8path(exeDir) / "templates").u8string(), &game.templateProblems);
        game.templateTime = now;
    }
    return game.templateCache;
}

nes::GameTemplate Editor::currentTemplate() const {
    const std::string& id = doc.state.templateId;
    for (const nes::GameTemplate& t : game.templateCache)
        if (t.folder == id) return t;
    nes::GameTemplate stub = nes::parseTemplateIni("", id.empty() ? "platformer" : id);
    if (stub.folder == "platformer" || !plainFolderName(stub.folder)) stub.gameFolderSuffix = "_game";
    return stub;
}

std::string Editor::gameFolder() const {
    if (doc.projectPath.empty()) return std::string();
    const fs::path p = fs::u8path(doc.projectPath);
    return (p.parent_path() / fs::u8path(stemOf(doc.projectPath) + currentTemplate().gameFolderSuffix)).u8string();
}

void Editor::gameBuild(bool run) {
    if (game.future.valid()) {
        setStatus("A build is already running.");
        return;
    }
    if (doc.projectPath.empty()) {
        showError("Save the project first: the game folder goes next to it (<project>_game).");
        return;
    }
    // A tools folder that lacks a tool is a wrong setting: building with the one on PATH instead
    // would hide it.
    for (const char* tool : {"ca65", "ld65"})
        if (!cc65Path.empty() && toolPath(cc65Path, tool) == tool) {
            showError("The cc65 tools folder " + cc65Path + " has no " + tool + " (nor bin/" + tool +
                      "). Set the cc65 tools folder in Workspaces > Settings.");
            return;
        }
    gameTemplates(false);
    const nes::GameTemplate t = currentTemplate();
    // An id that could be no folder name (one leading out of the templates folder) names no Game
    // Type: refused before any game folder is made for it.
    bool installed = false;
    for (const nes::GameTemplate& s : game.templateCache) installed |= s.folder == t.folder;
    const fs::path templates = fs::u8path(exeDir) / "templates";
    if (!installed && !plainFolderName(t.folder)) {
        showError("The Game Type's template folder is missing (pick one in Game > Game Type): " + templates.u8string());
        return;
    }
    const std::string gameDir = gameFolder();
    const fs::path g = fs::u8path(gameDir);
    std::error_code ec;
    // Opened once: every file the build puts there is written relative to this folder, never
    // through a link inside it.
    nes::GameDir gdir;
    std::string openError;
    if (!nes::openGameDir(gameDir, gdir, openError)) {
        showError("Couldn't open the game folder " + openError);
        return;
    }

    // Only a Game Type found in the templates folder names a folder there.
    const fs::path s = templates / fs::u8path(t.folder);
    if (!installed || !fs::exists(fs::symlink_status(s / "main.s", ec))) {
        showError("The Game Type's template folder is missing (pick one in Game > Game Type): " + s.u8string());
        return;
    }
    // The game folder's template files, its modules and the generated files are the task's: a
    // first build copies the whole template, a file at a time and each synced, which holds a
    // slow disk for a while. The task works on copies: the Game Type, the state and its sprites.
    GamePrep prep;
    prep.t = t;
    prep.source = s.u8string();
    if (fs::exists(fs::symlink_status(templates / "engine", ec))) prep.engine = (templates / "engine").u8string();
    prep.gdir = std::move(gdir);
    prep.templateProblems = game.templateProblems;
    if (game.makeFiles) {
        prep.makeFiles = game.makeFiles;
    } else {
        prep.makeFiles = [state = doc.state, build = currentBuild()](const std::vector<nes::GameModule>& modules,
                                                                     const nes::GameTemplate& type) {
            return nes::makeGameFilesWithoutMusic(state, build, modules, &type);
        };
    }

    GameToolJob job;
    job.folder = gameDir;
    job.rom = (g / fs::u8path(stemOf(doc.projectPath) + ".nes")).u8string();
    std::string tools = cc65Path;
    const std::string emulator = findEmulator(mesenPath, exeDir, game.emulatorFallback);
    const std::string bundled = (fs::u8path(exeDir) / "cc65").u8string();
    if (tools.empty() && fs::exists(fs::u8path(toolPath(bundled, "ca65")), ec)) tools = bundled;
    job.ca65 = toolPath(tools, "ca65");
    job.ld65 = toolPath(tools, "ld65");
    bool mmc3 = false;
    const std::map<std::string, int>* values = nes::storedOptionValues(doc.state, t.folder);
    for (const nes::TemplateOption& o : t.options)
        if (o.id == "MAPPER") mmc3 = nes::templateValue(o, values) == 4;
    if (mmc3 && fs::exists(s / "nes_mmc3.cfg", ec)) prep.mmc3Config = (s / "nes_mmc3.cfg").u8string();
    job.config = mmc3 ? "nes_mmc3.cfg" : "nes.cfg";
    job.layout.mmc3 = mmc3;
    setStatus("Building the game...");
    applog::line("game build: " + gameDir);
    job.limitMs = game.toolLimitMs;
    job.writeData = true;
    job.projectDir = fs::u8path(doc.projectPath).parent_path().u8string();
    job.musicFile = doc.state.musicFile;
    job.sfxFile = doc.state.sfxFile;
    job.taskStarts = game.taskStarts;
    const std::string rom = job.rom;

    // The task wakes the frame loop once its result is ready: the result and the emulator come in
    // the next frame, not at the next input.
    try {
        if (game.worker.joinable()) game.worker.join();  // a thread object is replaced only once joined
        std::promise<GameBuildResult> promise;
        game.future = promise.get_future();
        game.worker = std::thread([job = std::move(job), prep = std::move(prep), promise = std::move(promise)]() mutable {
            try {
                if (job.taskStarts) std::exchange(job.taskStarts, nullptr)();
                GameBuildResult prepared;
                prepared.error = prepareGameFolder(prep, job);
                promise.set_value(prepared.error.empty() ? runGameBuild(job) : prepared);
            } catch (...) {
                promise.set_exception(std::current_exception());
            }
            wake::post();
        });
    } catch (const std::system_error& e) {
        game.future = std::future<GameBuildResult>();
        showError(std::string("Couldn't start the build: ") + e.what());
        return;
    }
    game.run = run;
    game.builtFor = doc.identity;
    game.rom = rom;
    game.emulator = emulator;
    game.folder = gameDir;
}

GameState::~GameState() {
    if (future.valid()) platform::endRunningProcesses();
    if (worker.joinable()) worker.join();
    // The editor is going: the game goes with it at once. A grace for SIGTERM would only hold the
    // quit up (FCEUX ignores SIGTERM, and was given half a second, then SIGKILL, then waited for until
    // the kernel had reaped it), and the emulator's own close loses nothing of the project.
    platform::killProcess(emulatorProcess);
}

void Editor::gameProjectReplaced() {
    game.notes.clear();
}

void Editor::gamePoll() {
    if (!game.future.valid() ||
        game.future.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return;
    if (game.worker.joinable()) game.worker.join();  // it ends right after handing the result over
    const GameBuildResult result = game.future.get();
    if (game.builtFor != doc.identity) {
        applog::line("game build of a project no longer open " +
                     std::string(result.error.empty() ? "ended" : "failed") + ": its result is dropped");
        // The status line said the build was running: it says where that went.
        setResultStatus(droppedResultText("the build of " + fs::u8path(game.rom).filename().u8string(), "built from"));
        return;
    }
    if (result.wroteData) game.notes = result.notes;
    if (!result.error.empty()) {
        applog::line("game build failed");
        // The status no longer says the build is running once its error is closed.
        std::string first = result.error.substr(0, result.error.find('\n'));
        if (!first.empty() && first.back() == ':') first.pop_back();
        if (!first.empty() && first.back() != '.') first += '.';
        setResultStatus("The game build failed: " + first);
        showError(result.error);
        return;
    }
    std::string message = "Built " + fs::u8path(game.rom).filename().u8string() + " (" +
                          std::to_string(result.romBytes) + " bytes).";
    if (!game.notes.empty()) message += " " + game.notes.front();
    if (game.run) {
        if (game.emulator.empty()) {
            message += " No emulator to run it: install Mesen or FCEUX, or set one in Workspaces > Settings.";
        } else {
            // The game the last Build and Run started goes, and this build's takes its place: a
            // second window would play the old build beside it.
            const bool restart = platform::processRunning(game.emulatorProcess);
            if (restart) platform::endProcess(game.emulatorProcess, game.emulatorGraceMs, false);
            game.emulatorProcess = 0;
            platform::ProcessSetup setup;
            setup.folder = fs::u8path(game.emulator).parent_path().u8string();
            // Its log is made afresh in the game folder, so nothing planted at its name takes it.
            nes::GameDir gdir;
            std::string why;
            if (nes::openGameDir(game.folder, gdir, why, false)) {
                setup.logFd = freshLogFile(gdir.fd, "emulator_log.txt", why);
                if (setup.logFd >= 0) setup.logPath = (fs::u8path(game.folder) / "emulator_log.txt").u8string();
            }
            const int id = platform::startProcess({game.emulator, game.rom}, setup);
            if (setup.logFd >= 0) ::close(setup.logFd);
            if (id <= 0) {
                message += " Couldn't start " + emulatorName(game.emulator) + " (" + game.emulator + ").";
            } else {
                game.emulatorProcess = id;
                if (restart) message += " Restarted " + emulatorName(game.emulator) + " with it.";
            }
        }
    }
    setResultStatus(message);
}
