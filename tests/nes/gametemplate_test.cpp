#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "nes/gametemplate.h"
#include "tests/temp_dir.h"

namespace {

using Items = std::vector<std::pair<std::string, int>>;
using Updates = std::vector<std::pair<std::string, uint64_t>>;

const nes::TemplateOption* option(const nes::GameTemplate& t, const std::string& id) {
    for (const nes::TemplateOption& o : t.options)
        if (o.id == id) return &o;
    return nullptr;
}

TEST(TemplateIni, EmptyTextGivesTheDefaults) {
    const nes::GameTemplate t = nes::parseTemplateIni("", "shooter");
    EXPECT_EQ(t.folder, "shooter");
    EXPECT_EQ(t.name, "shooter");
    EXPECT_EQ(t.gameFolderSuffix, "_shooter");
    EXPECT_EQ(t.dataKind, 0);
    EXPECT_FALSE(t.needsPlayerShot);
    EXPECT_TRUE(t.options.empty());
    EXPECT_TRUE(t.updates.empty());
    EXPECT_TRUE(t.description.empty());
}

TEST(TemplateIni, TemplateKeys) {
    const nes::GameTemplate t = nes::parseTemplateIni(
        "; comment\r\n# another\r\n[Template]\r\nNAME = Hero\r\nname = Hero ; the hero\r\n"
        "description = one\r\ndescription =\r\ndescription = three\r\ndata = Top-Down\r\n"
        "gamefolder = _mygame\r\nneedsplayershot = 1\r\nunknown = 5\r\nno equals here\r\n",
        "x");
    EXPECT_EQ(t.name, "Hero ; the hero");
    EXPECT_EQ(t.description, "one\n\nthree");
    EXPECT_EQ(t.dataKind, 1);
    EXPECT_EQ(t.gameFolderSuffix, "_mygame");
    EXPECT_TRUE(t.needsPlayerShot);

    struct Case {
        const char* line;
        bool shot;
        int dataKind;
    };
    const Case cases[] = {
        {"needsplayershot = true", false, 0}, {"needsplayershot = yes", false, 0},
        {"needsplayershot = $1", true, 0},    {"data = topdown", false, 1},
        {"data = platformer", false, 0},      {"data=TOPDOWN", false, 1},
    };
    for (const Case& c : cases) {
        const nes::GameTemplate u = nes::parseTemplateIni(std::string("[template]\n") + c.line, "x");
        EXPECT_EQ(u.needsPlayerShot, c.shot) << c.line;
        EXPECT_EQ(u.dataKind, c.dataKind) << c.line;
    }
    // Key lines outside any section, or in an unknown one, do nothing.
    EXPECT_EQ(nes::parseTemplateIni("name = A\n[other]\nname = B\n", "x").name, "x");
}

TEST(TemplateIni, GameFolderStaysBesideTheProject) {
    const char* unsafe[] = {"/tmp/x", "..", "_a..b", "a\\b", "C:game", "_g\x01", "_g\x7F", "_g\tx"};
    for (const char* v : unsafe)
        EXPECT_EQ(nes::parseTemplateIni(std::string("[template]\ngamefolder = ") + v, "plat").gameFolderSuffix,
                  "_plat")
            << v;
    EXPECT_EQ(nes::parseTemplateIni("[template]\ngamefolder = -build.v2", "p").gameFolderSuffix, "-build.v2");
    EXPECT_EQ(nes::parseTemplateIni("[template]\ngamefolder =", "p").gameFolderSuffix, "_p");
}

TEST(TemplateIni, OptionHeadersAndRedeclaration) {
    const nes::GameTemplate t = nes::parseTemplateIni(
        "[Option speed]\nlabel = Speed\n[option 2fast]\nlabel = no\n[option my-opt]\nlabel = no\n"
        "[option]\nlabel = no\n[group Movement]\n[option jump]\n[option speed]\ntip = a\ntip = b\n"
        "[group ]\n[option late]\n[group]\n[option later]\ngroup =\n[option Speed]\n",
        "x");
    ASSERT_EQ(t.options.size(), 5u);
    EXPECT_EQ(t.options[0].id, "speed");
    EXPECT_EQ(t.options[0].label, "Speed");
    EXPECT_EQ(t.options[0].tip, "a\nb");
    EXPECT_EQ(t.options[0].group, "");  // keeps its first place and group
    EXPECT_EQ(t.options[1].id, "jump");
    EXPECT_EQ(t.options[1].label, "jump");
    EXPECT_EQ(t.options[1].group, "Movement");
    // [group ] and [group] are unknown sections: the title Movement stays in force.
    EXPECT_EQ(t.options[2].group, "Movement");
    EXPECT_EQ(t.options[3].group, "");
    EXPECT_EQ(t.options[4].id, "Speed");  // ids are case-sensitive
}

TEST(TemplateIni, OptionKeysAndFixUps) {
    struct Case {
        const char* body;
        int type, min, max, def;
        bool hex;
        Items items;
    };
    const Case cases[] = {
        {"type = slider\nmin = 10\nmax = 2", 1, 2, 10, 0, false, {}},
        {"min = 4\nmax = 9\ndefault = 5", 0, 0, 1, 1, false, {}},
        {"default = 0", 0, 0, 1, 0, false, {}},
        {"type = list", 3, 0, 1, 0, false, {}},
        {"type = Slider", 1, 0, 1, 0, false, {}},
        {"type = range", 0, 0, 1, 0, false, {}},
        {"type = list\nitems = Easy, Normal=5, Hard", 2, 0, 1, 0, false, {{"Easy", 0}, {"Normal", 5}, {"Hard", 2}}},
        {"type = list\nitems = A=$10, B=$20", 2, 0, 1, 0, true, {{"A", 16}, {"B", 32}}},
        {"type = list\nitems = x,, ,y\nitems = z", 2, 0, 1, 0, false, {{"z", 0}}},
        {"type = number\nmax = 3000000000", 3, 0, 0, 0, false, {}},
        {"type = number\nmin = -2147483648\nmax = 2147483647", 3, -2147483648, 2147483647, 0, false, {}},
        {"type = number\nmax = 12abc\ndefault = abc", 3, 0, 12, 0, false, {}},
        {"type = number\nmax = 0x1F", 3, 0, 31, 0, true, {}},
        {"type = number\nmax = 0x", 3, 0, 0, 0, false, {}},
        {"type = number\nmax = $", 3, 0, 0, 0, true, {}},
        {"type = number\nhex = 0\nmax = $FF", 3, 0, 255, 0, true, {}},
        {"type = number\nmax = $FF\nhex = 0", 3, 0, 255, 0, false, {}},
        {"type = number\nmin = -5\nmax = +7", 3, -5, 7, 0, false, {}},
    };
    for (const Case& c : cases) {
        const nes::GameTemplate t = nes::parseTemplateIni(std::string("[option O]\n") + c.body + "\n", "x");
        ASSERT_EQ(t.options.size(), 1u) << c.body;
        const nes::TemplateOption& o = t.options[0];
        EXPECT_EQ(o.type, c.type) << c.body;
        EXPECT_EQ(o.min, c.min) << c.body;
        EXPECT_EQ(o.max, c.max) << c.body;
        EXPECT_EQ(o.defaultValue, c.def) << c.body;
        EXPECT_EQ(o.hex, c.hex) << c.body;
        EXPECT_EQ(o.items, c.items) << c.body;
    }
    const nes::GameTemplate t =
        nes::parseTemplateIni("[option Z]\ntype=slider\nzerotext = Off\nformat = %d px\nLABEL = Lives = 3, or more\n", "x");
    EXPECT_EQ(t.options[0].zeroText, "Off");
    EXPECT_EQ(t.options[0].format, "%d px");
    EXPECT_EQ(t.options[0].label, "Lives = 3, or more");
}

TEST(TemplateIni, UpdateListKeepsOnlySafePathsAndReadableHashes) {
    const nes::GameTemplate t = nes::parseTemplateIni(
        "[updates]\nSub/X.s = 0123456789ABCDEF, 0x1\n../x.s = 1\n/x.s = 1\n\\x.s = 1\nC:x.s = 1\na:b = 1\n"
        "x.s = zz\ny.s = 10000000000000000, ff\nz.s = ,0x,abcq\n = 5\n",
        "x");
    EXPECT_EQ(t.updates, (Updates{{"Sub/X.s", 0x0123456789ABCDEFull},
                                  {"Sub/X.s", 1},
                                  {"y.s", 0xff},
                                  {"z.s", 0},
                                  {"z.s", 0xabc}}));
}

TEST(TemplateIni, TextHashIgnoresCarriageReturns) {
    EXPECT_EQ(nes::templateTextHash("abc"), 0xe71fa2190541574bull);
    EXPECT_EQ(nes::templateTextHash(""), 0xcbf29ce484222325ull);
    EXPECT_EQ(nes::templateTextHash("a\r\nb"), nes::templateTextHash("a\nb"));
    EXPECT_NE(nes::templateTextHash("a\nb"), nes::templateTextHash("ab"));
}

void write(const std::filesystem::path& p, const std::string& text) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

TEST(TemplateScan, ShippedTypesFirstThenByName) {
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::filesystem::path d = dir.path;
    for (const char* f : {"beta", "sidescroller", "zeta", "platformer", "topdown", "Platformer", "_wip", ".git", "nomain"})
        std::filesystem::create_directories(d / f);
    for (const char* f : {"beta", "sidescroller", "zeta", "platformer", "topdown", "Platformer", "_wip", ".git"})
        write(d / f / "main.s", "; main\n");
    std::filesystem::create_directories(d / "dirmain" / "main.s");  // an entry of any kind counts
    write(d / "zeta" / "template.ini", "[template]\nname = Alpha\n");
    write(d / "Platformer" / "template.ini", "[template]\nname = aaa\n");
    write(d / "plain.s", "");
    std::filesystem::create_directory_symlink(d / "beta", d / "linked");
    std::filesystem::create_directories(d / "badini" );
    write(d / "badini" / "main.s", "");
    std::filesystem::create_directories(d / "badini" / "template.ini");  // unreadable: defaults

    std::vector<std::string> order;
    for (const nes::GameTemplate& t : nes::scanTemplates(dir.str())) order.push_back(t.folder + ":" + t.name);
    EXPECT_EQ(order, (std::vector<std::string>{"platformer:platformer", "topdown:topdown", "sidescroller:sidescroller",
                                               "Platformer:aaa", "zeta:Alpha", "badini:badini", "beta:beta",
                                               "dirmain:dirmain", "linked:linked"}));
    EXPECT_TRUE(nes::scanTemplates(dir / "missing").empty());
    EXPECT_TRUE(nes::scanTemplates(dir / "plain.s").empty());
}

// Each description line shows as a line of its own, so a line break inside a sentence shows as a
// break in the middle of the Game Options window's wrapped text.
TEST(TemplateScan, ShippedDescriptionsBreakOnlyBetweenSentences) {
    const std::vector<nes::GameTemplate> shipped = nes::scanTemplates(std::string(PIXAROON_TEST_DATA) + "/../../templates");
    ASSERT_EQ(shipped.size(), 2u);
    for (const nes::GameTemplate& t : shipped) {
        EXPECT_FALSE(t.description.empty()) << t.folder;
        for (size_t at = t.description.find('\n'); at != std::string::npos; at = t.description.find('\n', at + 1))
            EXPECT_TRUE(at > 0 && std::string(".!?:").find(t.description[at - 1]) != std::string::npos)
                << t.folder << ": a line break inside a sentence: " << t.description;
    }
}

TEST(TemplateScan, ATemplateIniOverOneMebibyteIsRefusedWithItsCap) {
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::filesystem::path d = dir.path;
    const std::string head = "[template]\nname = Big\n";
    write(d / "big" / "main.s", "");
    write(d / "big" / "template.ini", head + std::string(1048576 - head.size() + 1, ';'));
    write(d / "full" / "main.s", "");
    const std::string fullHead = "[template]\nname = Full\n";
    write(d / "full" / "template.ini", fullHead + std::string(1048576 - fullHead.size(), ';'));  // 1 MiB: read
    std::vector<std::string> problems;
    const std::vector<nes::GameTemplate> types = nes::scanTemplates(dir.str(), &problems);
    ASSERT_EQ(types.size(), 2u);
    EXPECT_EQ(types[0].name, "big");  // its defaults
    EXPECT_EQ(types[1].name, "Full");
    EXPECT_EQ(problems, std::vector<std::string>{
                            "templates/big/template.ini is 1048577 bytes; a template.ini may have at most 1 MiB "
                            "(1048576 bytes), so it was not read and the Game Type has its defaults."});
}

TEST(TemplateValue, ClampsOrFallsBackToTheDefault) {
    nes::TemplateOption list;
    list.id = "L";
    list.type = 2;
    list.items = {{"a", 0}, {"b", 4}};
    nes::TemplateOption slider;
    slider.id = "S";
    slider.type = 1;
    slider.min = 1;
    slider.max = 9;
    nes::TemplateOption box;
    box.id = "B";
    struct Case {
        const nes::TemplateOption* o;
        int def;
        bool stored;
        int value;
        int expected;
    };
    const Case cases[] = {
        {&list, 0, true, 2, 0},   {&list, 1, true, 2, 1},  {&list, 1, true, 4, 4},    {&list, 7, false, 0, 7},
        {&slider, 0, true, 50, 9}, {&slider, 0, true, -5, 1}, {&slider, 0, false, 0, 1}, {&slider, 12, false, 0, 9},
        {&box, 0, true, 7, 1},    {&box, 1, false, 0, 1},
    };
    for (const Case& c : cases) {
        nes::TemplateOption o = *c.o;
        o.defaultValue = c.def;
        std::map<std::string, int> values{{"other", 3}};
        if (c.stored) values[o.id] = c.value;
        EXPECT_EQ(nes::templateValue(o, &values), c.expected) << o.id << " " << c.def << " " << c.value;
        if (!c.stored) EXPECT_EQ(nes::templateValue(o, nullptr), c.expected);
    }
}

TEST(TemplateOptionsInc, AlignedAssignmentsWithLabels) {
    nes::GameTemplate t = nes::parseTemplateIni(
        "[template]\nname = Platformer\n[option LIVES]\ntype = slider\nmax = 9\ndefault = 3\nlabel = Lives\n"
        "[option START]\ntype = number\nhex = 1\nmax = 1000\nlabel = First level\n",
        "platformer");
    std::map<std::string, int> values{{"START", 2}};
    EXPECT_EQ(nes::templateOptionsInc(t, &values),
              "; Game Options (Platformer, templates/platformer/template.ini)\n"
              "LIVES = 3               ; Lives\n"
              "START = $02             ; First level\n");
    values["START"] = 300;
    t.options[0].label = "two\nlines\r";
    EXPECT_EQ(nes::templateOptionsInc(t, &values),
              "; Game Options (Platformer, templates/platformer/template.ini)\n"
              "LIVES = 3               ; two lines \n"
              "START = $12C            ; First level\n");

    nes::GameTemplate u;
    u.name = "N";
    u.folder = "f";
    nes::TemplateOption o;
    o.id = "ID";
    o.label = "ID";
    o.hex = true;
    o.type = 3;
    o.min = -5;
    o.defaultValue = -1;
    u.options.push_back(o);
    o.id = std::string(300, 'A');  // no length cap: the line stays whole
    o.hex = false;
    o.defaultValue = 0;
    o.label = "long";
    u.options.push_back(o);
    o.id = "ABCDEFGHIJKLMNOPQRSTUVW";  // assignment of exactly 27 characters: one space
    u.options.push_back(o);
    EXPECT_EQ(nes::templateOptionsInc(u, nullptr), "; Game Options (N, templates/f/template.ini)\n"
                                                   "ID = -1                 ; ID\n" +
                                                       std::string(300, 'A') + " = 0 ; long\n" +
                                                       "ABCDEFGHIJKLMNOPQRSTUVW = 0 ; long\n");
    EXPECT_EQ(nes::templateOptionsInc(nes::parseTemplateIni("", "x"), nullptr), "");
}

}  // namespace
