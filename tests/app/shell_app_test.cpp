// The layout file's older name is copied once, and only when the new file does not exist.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/shell_app.h"

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

}  // namespace

TEST(LayoutFile, OlderNameIsCopiedOnceAndNeverOverNewer) {
    char tmpl[] = "/tmp/pixaroon_layout_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path dir = tmpl;
    EXPECT_EQ(shell::prepareLayoutFile(dir.string()), (dir / "pixaroon_layout.ini").string());
    EXPECT_FALSE(fs::exists(dir / "pixaroon_layout.ini"));  // nothing to copy, nothing made

    write(dir / "pixaroo_layout.ini", "[Window][A]\nPos=1,2\n");
    shell::prepareLayoutFile(dir.string());
    EXPECT_EQ(slurp(dir / "pixaroon_layout.ini"), "[Window][A]\nPos=1,2\n");

    write(dir / "pixaroo_layout.ini", "older");
    shell::prepareLayoutFile(dir.string());
    EXPECT_EQ(slurp(dir / "pixaroon_layout.ini"), "[Window][A]\nPos=1,2\n");
    fs::remove_all(dir);
}
