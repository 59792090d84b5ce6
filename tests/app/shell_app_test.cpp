// The layout file's older name is copied once, and only when the new file does not exist.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/shell_app.h"
#include "tests/temp_dir.h"

namespace fs = std::filesystem;

TEST(LayoutFile, OlderNameIsCopiedOnceAndNeverOverNewer) {
    TempDir temp;
    ASSERT_TRUE(temp.ok());
    const fs::path dir = temp.path;
    EXPECT_EQ(shell::prepareLayoutFile(dir.string()), (dir / "pixaroon_layout.ini").string());
    EXPECT_FALSE(fs::exists(dir / "pixaroon_layout.ini"));  // nothing to copy, nothing made

    temp.write("pixaroo_layout.ini", "[Window][A]\nPos=1,2\n");
    shell::prepareLayoutFile(dir.string());
    EXPECT_EQ(readAll(dir / "pixaroon_layout.ini"), "[Window][A]\nPos=1,2\n");

    temp.write("pixaroo_layout.ini", "older");
    shell::prepareLayoutFile(dir.string());
    EXPECT_EQ(readAll(dir / "pixaroon_layout.ini"), "[Window][A]\nPos=1,2\n");
}
