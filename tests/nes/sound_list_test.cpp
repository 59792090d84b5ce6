/*
 * Exercises the sound list of a document: finding where a sound is used, deleting and creating
 * entries, exporting to assembly and a C header, importing constants, and squashing names. Each
 * test builds its input by hand, calls the nes functions and compares whole results, so a change
 * in wording, spacing or order of the output fails here. References hold an index into soundDefs,
 * with -1 for none, while the exported bytes carry the number of the entry at that index. The
 * export tests also hand their texts to expectConsumersAccept, so they need cc65 and gcc on the
 * machine.
 */
#include "nes/sound_list.h"

#include <gtest/gtest.h>

#include "tests/cc65_tools.h"

namespace {

// The number is separate from the position in soundDefs: a reference to index 0 is exported as 7
// when entry 0 has number 7.
nes::SoundDef sound(const std::string& name, bool music, int number) {
    nes::SoundDef d;
    d.name = name;
    d.isMusic = music ? 1 : 0;
    d.number = number;
    return d;
}

// A 2 x 2 map whose live screen is slot 3; the stale slot holds another sound.
nes::DocState mapOf4() {
    nes::DocState s;
    s.mapWidth = 2;
    s.mapHeight = 2;
    s.screens.resize(4);
    s.curScreen = 3;
    return s;
}

// Writes both texts and checks them with the real tools.
void expectConsumersAccept(const nes::DocState& s) {
    // A failed ASSERT leaves only this helper; the calling test carries on, already marked as
    // failed.
    ASSERT_TRUE(cc65::installed() && cc65::haveGcc()) << "cc65 or gcc is not installed (scripts/setup.sh installs cc65)";
    TempDir dir;
    dir.write("sounds.s", nes::soundsAsm(s));
    dir.write("sounds.h", nes::soundsHeader(s));
    EXPECT_TRUE(cc65::assemble(dir, dir / "sounds.s")) << nes::soundsAsm(s);
    // Defining both arrays below the include makes the compiler compare their types with the
    // extern lines of the header. When the header leaves out state_music, its definition still
    // compiles on its own.
    EXPECT_TRUE(cc65::compileC(dir, "#include \"sounds.h\"\nconst unsigned char screen_music[] = {0};\n"
                                    "const unsigned char state_music[] = {0};\n"))
        << nes::soundsHeader(s);
}

TEST(SoundUses, ListsEveryPlaceInOrder) {
    nes::DocState s = mapOf4();
    s.soundDefs = {sound("A", true, 0), sound("B", true, 1), sound("C", false, 2)};
    s.nametable.soundIndex = 1;          // the live screen, map screen 3
    s.screens[3].soundIndex = 2;         // its stale slot is not looked at
    s.screens[0].soundIndex = 1;
    s.screenItems.resize(2);
    s.curScreenItem = 0;
    s.screenItems[0].name = "Live";
    s.screenItems[0].nametable.soundIndex = 1;  // the current entry: its map is the live one
    nes::ScreenItem& cave = s.screenItems[1];
    cave.name = "Cave";
    cave.nametable.soundIndex = 1;
    cave.screens.resize(3);
    cave.curScreen = 0;
    cave.screens[0].soundIndex = 1;  // stale: the entry's own nametable stands for it
    cave.screens[2].soundIndex = 1;
    s.gameStates = {{"Title", 1}, {"Pause", 0}};
    nes::NtObjType bat;
    bat.name = "Bat";
    // Index 7 lies past the three entries of soundDefs, yet the last check expects this use to be
    // reported: the search compares indexes and doesn't need the entry to exist.
    bat.sounds = {{"hit", 1}, {"die", 1}, {"spawn", 7}};
    s.ntObjTypes = {bat};
    // Frames are stored from 0 and shown from 1, so 4 becomes "frame 5". The use is listed by its
    // stored name even though the document has no sprites here.
    s.frameSounds = {{"Hero", 0, 1}, {"Old name", 4, 1}};
    // The order is fixed: map screens, stored screen entries, game states, object types, then
    // animation frames. "Pause" is missing because it refers to sound 0.
    const std::vector<std::string> want = {"Map screen 0", "Map screen 3", "Cave", "Cave screen 2", "State: Title",
                                           "Bat: hit", "Bat: die", "Hero frame 1", "Old name frame 5"};
    EXPECT_EQ(nes::soundUses(s, 1), want);
    // The only holder of index 2 is the stale slot 3, so reading that slot by mistake would show
    // up here.
    EXPECT_EQ(nes::soundUses(s, 2), std::vector<std::string>{});
    EXPECT_EQ(nes::soundUses(s, 7), std::vector<std::string>{"Bat: spawn"});
}

TEST(SoundDelete, RepairsEveryKindOfReference) {
    nes::DocState s = mapOf4();
    s.soundDefs = {sound("A", true, 0), sound("B", true, 1), sound("C", false, 2)};
    // With entry 1 deleted, the four values cover each outcome: 0 lies below and stays, 1 is the
    // deleted sound and becomes -1, 2 lies above and moves down to 1, and -1 stays none.
    const int before[] = {0, 1, 2, -1};
    const int after[] = {0, -1, 1, -1};
    s.screenItems.resize(2);
    s.screenItems[1].screens.resize(4);
    for (int k = 0; k < 4; ++k) {
        s.screens[(size_t)k].soundIndex = before[k];
        s.screenItems[1].screens[(size_t)k].soundIndex = before[k];
        s.gameStates.push_back({"S", before[k]});
        s.frameSounds.push_back({"Hero", k, before[k]});
    }
    nes::NtObjType t;
    for (int k = 0; k < 4; ++k) t.sounds.push_back({"e", before[k]});
    s.ntObjTypes = {t};
    // The live map and a stored entry's own nametable are held apart from the screens arrays, so
    // they need their own repair: 2 becomes 1 and 1 becomes -1.
    s.nametable.soundIndex = 2;
    s.screenItems[1].nametable.soundIndex = 1;
    nes::deleteSound(s, 1);
    ASSERT_EQ(s.soundDefs.size(), 2u);
    EXPECT_EQ(s.soundDefs[1].name, "C");
    EXPECT_EQ(s.nametable.soundIndex, 1);
    EXPECT_EQ(s.screenItems[1].nametable.soundIndex, -1);
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(s.screens[(size_t)k].soundIndex, after[k]);
        EXPECT_EQ(s.screenItems[1].screens[(size_t)k].soundIndex, after[k]);
        EXPECT_EQ(s.gameStates[(size_t)k].music, after[k]);
        EXPECT_EQ(s.ntObjTypes[0].sounds[(size_t)k].sound, after[k]);
        EXPECT_EQ(s.frameSounds[(size_t)k].sound, after[k]);
    }
    nes::deleteSound(s, 5);  // outside the list: nothing
    EXPECT_EQ(s.soundDefs.size(), 2u);
}

TEST(SoundNew, NamesAndNumbersByKind) {
    nes::DocState s;
    // newSound only returns the entry; the caller appends it. The name counts the whole list (size
    // plus one), while the number runs separately for music and effects, which is why "Sfx 2" gets
    // number 0.
    s.soundDefs.push_back(nes::newSound(s, true));
    s.soundDefs.push_back(nes::newSound(s, false));
    s.soundDefs.push_back(nes::newSound(s, true));
    EXPECT_EQ(s.soundDefs[0].name, "Music 1");
    EXPECT_EQ(s.soundDefs[0].number, 0);
    EXPECT_EQ(s.soundDefs[1].name, "Sfx 2");
    EXPECT_EQ(s.soundDefs[1].number, 0);
    EXPECT_EQ(s.soundDefs[2].name, "Music 3");
    EXPECT_EQ(s.soundDefs[2].number, 1);
    // Shows that the next number is the highest of its kind plus one, not the count: two music
    // entries would give 2, but 255 gives 256. It isn't held to one byte.
    s.soundDefs[2].number = 255;
    EXPECT_EQ(nes::newSound(s, true).number, 256);
}

TEST(SoundExport, NewDocument) {
    const nes::DocState s;
    EXPECT_EQ(nes::soundsAsm(s),
              "; Sounds exported by Pixaroon. $FF = none.\n\n\n"
              "; music per map screen (left to right, top to bottom)\nscreen_music:\n  .byte 255\n");
    EXPECT_EQ(nes::soundsHeader(s), "// Sounds exported by Pixaroon\n#pragma once\nextern const unsigned char screen_music[];\n");
    expectConsumersAccept(s);
}

TEST(SoundExport, FullDocument) {
    nes::DocState s;
    s.mapWidth = 3;
    s.mapHeight = 2;
    s.screens.resize(6);
    s.screens[1].soundIndex = 0;
    // Names that stress the making of labels: a leading digit gains "s_", an empty name falls back
    // to "sound", "!!" to "sprite", and "theme" collides with "Theme" once lowercased, so it gets
    // "_2".
    s.soundDefs = {sound("Theme", true, 7), sound("2nd Boss", true, 300), sound("Hit", false, 5), sound("", false, -1),
                   sound("!!", false, 2), sound("theme", true, 9)};
    // Music 1 has number 300, which is written to the table as its low byte, 300 - 256 = 44, while
    // its constant keeps 300. Both -1 and 40, an index past the list, become 255.
    s.gameStates = {{"Title", 1}, {"Boss", -1}, {"title", 40}};
    nes::NtObjType bat, door;
    // The line break must not survive into the assembly comment, or "flying" would be read as
    // code. Each of the two characters turns into a space.
    bat.name = "Bat\r\nflying";
    bat.sounds = {{"hit", -1}, {"die", 2}};
    door.name = "Door";
    s.ntObjTypes = {bat, door};
    s.sprites.resize(3);
    s.sprites[0].name = "A";
    s.sprites[1].name = "B";
    s.sprites[2].name = "A";
    // Frame sounds are matched to sprites by name. "A" exists twice and resolves to index 2, the
    // later one; "C" matches no sprite and its row is dropped. Sound 3 has number -1, which comes
    // out as 255. Frames stay counted from 0 here.
    s.frameSounds = {{"A", 2, 3}, {"C", 0, 2}, {"B", 0, 1}};
    EXPECT_EQ(nes::soundsAsm(s),
              "; Sounds exported by Pixaroon. $FF = none.\n\n"
              "MUS_theme = 7\nMUS_s_2nd_boss = 300\nSND_hit = 5\nSND_sound = -1\nSND_sprite = 2\nMUS_theme_2 = 9\n"
              "\n; music per map screen (left to right, top to bottom)\nscreen_music:\n  .byte 255,7,255,255,255,255\n"
              "\n; music per game state\nSTATE_title = 0\nSTATE_boss = 1\nSTATE_title_2 = 2\nstate_music:\n  .byte 44,255,255\n"
              "\n; sounds per object type: .byte count, then per event .byte event id, sound\n"
              "EV_hit = 0\nEV_die = 1\nobject_sounds:\n  .word object_sounds_0\n  .word object_sounds_1\n"
              "object_sounds_0:  ; Bat  flying\n  .byte 2, 0, 255, 1, 5\nobject_sounds_1:  ; Door\n  .byte 0\n  .byte 0\n"
              "\n; sounds on animation frames: .byte sprite index, frame, sound ... $FF\nframe_sounds:\n"
              "  .byte 2, 2, 255  ; A\n  .byte 1, 0, 44  ; B\n  .byte $FF\n");
    // The header carries just the sound constants and the two music tables; state and event
    // constants appear in the assembly alone.
    EXPECT_EQ(nes::soundsHeader(s),
              "// Sounds exported by Pixaroon\n#pragma once\n#define MUS_theme 7\n#define MUS_s_2nd_boss 300\n"
              "#define SND_hit 5\n#define SND_sound -1\n#define SND_sprite 2\n#define MUS_theme_2 9\n"
              "extern const unsigned char screen_music[];\nextern const unsigned char state_music[];\n");
    expectConsumersAccept(s);
}

TEST(SoundExport, EdgesOfTheOptionalSections) {
    nes::DocState s;
    nes::NtObjType quiet;
    quiet.name = "Quiet";
    s.ntObjTypes = {quiet};
    // No sprite has this name, so no row is written, but the table still appears with its $FF end
    // mark. Object types without events, by contrast, leave out their whole section.
    s.frameSounds = {{"Nobody", 0, 0}};
    const std::string text = nes::soundsAsm(s);
    EXPECT_EQ(text.find("object_sounds"), std::string::npos);
    EXPECT_EQ(text.find("EV_"), std::string::npos);
    EXPECT_NE(text.find("frame_sounds:\n  .byte $FF\n"), std::string::npos);
    // A name far past any line buffer stays whole.
    s.ntObjTypes[0].sounds = {{std::string(300, 'x'), -1}};
    EXPECT_NE(nes::soundsAsm(s).find("EV_" + std::string(300, 'x') + " = 0\n"), std::string::npos);
    expectConsumersAccept(s);
}

TEST(SoundImport, AcceptedAndSkippedLines) {
    struct Case {
        const char* line;
        bool taken;
        const char* name;
        bool music;
        int number;
    };
    // Names starting with music, mus or song in either case are taken as music, the rest as
    // effects. Values may be decimal or hexadecimal after $ or 0x, must fit a 32-bit int
    // (2147483647 is taken, 2147483648 skipped), and must be followed by nothing but blanks or a
    // comment. Spelling matters for directives: ".DEFINE" is taken, "#DEFINE" isn't.
    const Case cases[] = {
        {"SFX_JUMP = 3", true, "SFX_JUMP", false, 3},
        {"music_title .equ $0A", true, "music_title", true, 10},
        {".DEFINE Mus_Intro 2", true, "Mus_Intro", true, 2},
        {"FT_SFX_COIN equ 5 // coin", true, "FT_SFX_COIN", false, 5},
        {"#define SONG_BOSS 0x1F ; boss", true, "SONG_BOSS", true, 31},
        {"NAME = -1", true, "NAME", false, -1},
        {"X= $-0x10", true, "X", false, -16},
        {"\tLOW=0x7fffffff\r", true, "LOW", false, 2147483647},
        {"MIN = -2147483648", true, "MIN", false, -2147483648},
        {"_a1 = +8;;", true, "_a1", false, 8},
        {"NAME =5", false, "", false, 0},
        {"1ST = 2", false, "", false, 0},
        {"NAME = 3.5", false, "", false, 0},
        {"NAME = 5u", false, "", false, 0},
        {"NAME = %0101", false, "", false, 0},
        {"A=B=5", false, "", false, 0},
        {"NAME = 99999999999", false, "", false, 0},
        {"NAME = 2147483648", false, "", false, 0},
        {"NAME := 5", false, "", false, 0},
        {"#DEFINE NAME 5", false, "", false, 0},
        {"NAME = $", false, "", false, 0},
        {"NAME = 0x", false, "", false, 0},
        {"; comment = 5", false, "", false, 0},
        {"// comment = 5", false, "", false, 0},
        {"   \t", false, "", false, 0},
        {"NAME", false, "", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        nes::DocState s;
        EXPECT_EQ(nes::importSoundConstants(s, c.line), c.taken ? 1 : 0);
        ASSERT_EQ(s.soundDefs.size(), c.taken ? 1u : 0u);
        // A skipped line leaves the list empty, so the checks on entry 0 can't run.
        if (!c.taken) continue;
        EXPECT_EQ(s.soundDefs[0].name, c.name);
        EXPECT_EQ(s.soundDefs[0].isMusic != 0, c.music);
        EXPECT_EQ(s.soundDefs[0].number, c.number);
        EXPECT_EQ(s.soundDefs[0].previewPath, "");
    }
}

TEST(SoundImport, KnownNamesUpdateInPlace) {
    nes::DocState s;
    s.soundDefs = {sound("Title", true, 0)};
    s.soundDefs[0].previewPath = "t.ogg";
    // The result counts accepted lines, not entries: four lines give 4 but add only two sounds.
    // SFX_JUMP repeats and its last value, 4, wins. Matching is case sensitive, so "title" becomes
    // a new entry beside "Title".
    EXPECT_EQ(nes::importSoundConstants(s, "SFX_JUMP = 3\nTitle = 1\nSFX_JUMP=4\ntitle = 1"), 4);
    ASSERT_EQ(s.soundDefs.size(), 3u);
    EXPECT_EQ(s.soundDefs[0].number, 1);
    // An update changes the number alone. "Title" has no music prefix and would be an effect if
    // new, as "title" is, but the existing kind and preview path are kept.
    EXPECT_EQ(s.soundDefs[0].isMusic, 1);
    EXPECT_EQ(s.soundDefs[0].previewPath, "t.ogg");
    EXPECT_EQ(s.soundDefs[1].name, "SFX_JUMP");
    EXPECT_EQ(s.soundDefs[1].number, 4);
    EXPECT_EQ(s.soundDefs[2].name, "title");
    EXPECT_EQ(s.soundDefs[2].isMusic, 0);
    EXPECT_EQ(nes::importSoundConstants(s, "no constants here\n\n"), 0);
    EXPECT_EQ(s.soundDefs.size(), 3u);
}

TEST(SoundSquash, KeepsLettersAndDigits) {
    EXPECT_EQ(nes::squash("Jump SFX"), "jumpsfx");
    EXPECT_EQ(nes::squash("jump_sfx"), "jumpsfx");
    EXPECT_EQ(nes::squash("Boss Theme"), nes::squash("BOSS_THEME"));
    // The accented letters are two UTF-8 bytes each, and neither byte counts as a letter, so only
    // "t" and "2" remain.
    EXPECT_EQ(nes::squash("\xc3\xa9t\xc3\xa9 2!"), "t2");
    EXPECT_EQ(nes::squash("--"), "");
}

}  // namespace
