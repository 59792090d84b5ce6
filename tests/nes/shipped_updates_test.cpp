// The shipped Game Types' [updates] lists: an unedited game folder of an earlier version takes this
// version's files without a word of an edit, and the lists can't fall behind the files they describe.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "nes/fileio.h"
#include "nes/gamefolder.h"
#include "nes/gametemplate.h"
#include "tests/temp_dir.h"

namespace fs = std::filesystem;

namespace {

const fs::path kData = PIXAROON_TEST_DATA;
const fs::path kRepo = kData / ".." / "..";
const fs::path kTemplates = kRepo / "templates";
// Where the shipped engine lives: the build copies it beside every Game Type's main.s.
const char kEngineFolder[] = "engine";
const char kRecord[] = "tests/data/shipped_versions.txt";

std::string hex(uint64_t h) {
    char buf[20];
    std::snprintf(buf, sizeof buf, "%016llX", (unsigned long long)h);
    return buf;
}

const nes::GameTemplate* shippedType(const std::vector<nes::GameTemplate>& types, const std::string& folder) {
    for (const nes::GameTemplate& t : types)
        if (t.folder == folder) return &t;
    return nullptr;
}

// The regular files below folder, by their path inside it ("/" separators), sorted.
std::vector<std::string> filesBelow(const fs::path& folder) {
    std::vector<std::string> out;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) out.push_back(fs::relative(e.path(), folder).generic_string());
    std::sort(out.begin(), out.end());
    return out;
}

// Files a game folder update leaves only when it takes a file for the user's edit.
bool editLeftover(const std::string& rel) {
    for (const char* end : {".mine", ".new"}) {
        const size_t at = rel.rfind(end);
        if (at != std::string::npos && rel.find('/', at) == std::string::npos) return true;
    }
    return false;
}

// The checks read what the files hold, never whether it would survive a power cut: the copies
// skip waiting for the disk, which on a busy machine took most of the test's time.
struct NoDiskFlush {
    NoDiskFlush() { nes::setFlushToDiskForTests(false); }
    ~NoDiskFlush() { nes::setFlushToDiskForTests(true); }
};

}  // namespace

// Game folders as earlier versions left them, nothing of the user's edited: each case holds the
// files of its version that the lists once missed (tests/data/earlier_versions/, those versions'
// own text); the rest of the folder is as this version ships it. c0d5fe7 kept no shipped texts,
// so its engine_nmi.s, unlisted, was taken for an edit with no base and stopped the build; the
// later two kept them, and their files were merged as the user's, leaving .mine files.
TEST(ShippedVersions, AnUneditedFolderOfAnEarlierVersionTakesThisVersionsFiles) {
    struct Case {
        const char* version;
        bool keptShipped;                                  // the version kept .shipped beside the files
        std::vector<std::pair<std::string, std::string>> files;  // path in the game folder, fixture below earlier_versions
    };
    const std::vector<Case> cases = {
        {"c0d5fe7", false, {{"engine_nmi.s", "c0d5fe7/engine_nmi.s"}}},
        {"0614aab", true, {{"engine_nmi.s", "c0d5fe7/engine_nmi.s"}, {"engine_touches.s", "0614aab/engine_touches.s"}}},
        {"b9dc156",
         true,
         {{"engine_nmi.s", "c0d5fe7/engine_nmi.s"},
          {"engine_touches.s", "0614aab/engine_touches.s"},
          {"template.ini", "b9dc156/%type%/template.ini"}}},
    };
    const NoDiskFlush noFlush;
    const std::vector<nes::GameTemplate> types = nes::scanTemplates(kTemplates.string());
    for (const char* folder : {"platformer", "topdown"}) {
        const nes::GameTemplate* t = shippedType(types, folder);
        ASSERT_NE(t, nullptr) << folder;
        const fs::path source = kTemplates / folder, engine = kTemplates / kEngineFolder;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(folder) + " as " + c.version + " left it");
            TempDir temp;
            ASSERT_TRUE(temp.ok());
            const fs::path game = temp.path / "game";
            nes::GameDir dir;
            std::string error;
            ASSERT_TRUE(nes::openGameDir(game.string(), dir, error)) << error;
            ASSERT_TRUE(nes::copyTemplateFolder(source.string(), dir, error)) << error;
            ASSERT_TRUE(nes::copyTemplateFolder(engine.string(), dir, error)) << error;
            if (!c.keptShipped) fs::remove_all(game / nes::kShippedFolder);
            for (const auto& [rel, fixture] : c.files) {
                std::string from = fixture;
                const size_t at = from.find("%type%");
                if (at != std::string::npos) from.replace(at, 6, folder);
                const std::string earlier = readAll(kData / "earlier_versions" / from);
                ASSERT_FALSE(earlier.empty()) << from;
                putText(game / rel, earlier);
                if (c.keptShipped) putText(game / nes::kShippedFolder / rel, earlier);
            }
            std::vector<std::string> notes, stops;
            const int updated = nes::updateTemplateFiles(*t, source.string(), dir, &notes, &stops) +
                                nes::updateTemplateFiles(*t, engine.string(), dir, &notes, &stops);
            EXPECT_EQ(stops, std::vector<std::string>{});
            EXPECT_EQ(updated, (int)c.files.size());
            // Notes only of where the earlier files went; none of an edit.
            for (const std::string& n : notes)
                EXPECT_EQ(n.rfind("Unchanged earlier files took this version's; the earlier ones are set aside: ", 0), 0u) << n;
            for (const auto& [rel, fixture] : c.files) {
                const fs::path shipped = (fs::exists(engine / rel) ? engine : source) / rel;
                EXPECT_EQ(readAll(game / rel), readAll(shipped)) << rel;
                EXPECT_EQ(readAll(game / nes::kShippedFolder / rel), readAll(shipped)) << rel;
            }
            for (const std::string& rel : filesBelow(game)) EXPECT_FALSE(editLeftover(rel)) << rel;
        }
    }
}

// Every shipped file's version now is in the record (tests/data/shipped_versions.txt), and every
// other version recorded there is listed in the [updates] of each Game Type that ships the file.
// A change to a shipped file fails here, naming the hash of the version it replaces to list and the
// line to record, so no version a game folder may hold is ever forgotten. template.ini lists its
// own earlier versions: listing them changes it again, so its line to record is named once its
// list is complete.
TEST(ShippedVersions, EveryEarlierVersionIsListed) {
    std::map<std::string, std::set<uint64_t>> recorded;  // repository path, versions
    {
        const std::string text = readAll(kRepo / kRecord);
        ASSERT_FALSE(text.empty()) << kRecord;
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#') continue;
            std::istringstream fields(line);
            std::string path, hash;
            fields >> path >> hash;
            ASSERT_FALSE(hash.empty()) << kRecord << ": " << line;
            recorded[path].insert(std::stoull(hash, nullptr, 16));
        }
    }
    const std::vector<nes::GameTemplate> types = nes::scanTemplates(kTemplates.string());
    ASSERT_EQ(types.size(), 2u);
    std::vector<std::string> toList, toRecord;
    for (const nes::GameTemplate& t : types) {
        // The Game Type's own files and the engine's, by their path in the game folder.
        std::vector<std::pair<std::string, std::string>> shipped;  // game folder path, repository path
        for (const char* folder : {t.folder.c_str(), kEngineFolder})
            for (const std::string& rel : filesBelow(kTemplates / folder))
                shipped.emplace_back(rel, "templates/" + std::string(folder) + "/" + rel);
        const std::string ini = "templates/" + t.folder + "/template.ini";
        const auto listed = [&t](const std::string& rel, uint64_t h) {
            return std::find(t.updates.begin(), t.updates.end(), std::make_pair(rel, h)) != t.updates.end();
        };
        std::vector<std::pair<std::string, std::vector<uint64_t>>> missing;  // game folder path, versions to list
        std::vector<std::pair<std::string, std::string>> unrecorded;          // game folder path, line to record
        uint64_t iniNow = 0;
        for (const auto& [rel, repoPath] : shipped) {
            const uint64_t now = nes::templateTextHash(readAll(kRepo / repoPath));
            if (rel == "template.ini") iniNow = now;
            std::vector<uint64_t> unlisted;
            for (uint64_t h : recorded[repoPath])
                if (h != now && !listed(rel, h)) unlisted.push_back(h);
            if (!unlisted.empty()) missing.emplace_back(rel, unlisted);
            if (recorded[repoPath].count(now) == 0) unrecorded.emplace_back(rel, repoPath + " " + hex(now));
        }
        // Listing anything changes template.ini, so its version now, where shipped, becomes an
        // earlier one too, and what it hashes to then is known only once the list is complete.
        if (!missing.empty() && recorded[ini].count(iniNow) && !listed("template.ini", iniNow)) {
            auto it = std::find_if(missing.begin(), missing.end(), [](const auto& m) { return m.first == "template.ini"; });
            if (it == missing.end()) it = missing.insert(missing.end(), {"template.ini", {}});
            it->second.push_back(iniNow);
        }
        for (const auto& [rel, hashes] : missing) {
            std::string names;
            for (uint64_t h : hashes) names += (names.empty() ? "" : ", ") + hex(h);
            toList.push_back("add " + names + " to the \"" + rel + " = \" line of [updates] in " + ini +
                             " (make the line if there is none)");
        }
        for (const auto& [rel, line] : unrecorded)
            if (!(rel == "template.ini" && !missing.empty()) &&
                std::find(toRecord.begin(), toRecord.end(), line) == toRecord.end())
                toRecord.push_back(line);
    }
    std::string message;
    if (!toList.empty()) {
        message += "Shipped files changed, and game folders holding the versions they replace would take those for "
                   "the user's edits. In the Game Types' template.ini:\n";
        for (const std::string& l : toList) message += "  " + l + "\n";
        message += "That changes template.ini: then run this test again for the line that records its version.\n";
    }
    if (!toRecord.empty()) {
        message += std::string("Record each shipped file's version now: add to ") + kRecord +
                   " (keeping its lines sorted; never take one out):\n";
        for (const std::string& l : toRecord) message += "  " + l + "\n";
    }
    EXPECT_TRUE(message.empty()) << message;
}
