#include <gtest/gtest.h>

#include "nes/gamemusic.h"
#include "tests/cpu_time.h"

namespace {

using Notes = std::vector<std::string>;

const char* kNoMusic = "HAS_MUSIC = 0\nHAS_FS_SFX = 0\nHAS_DPCM = 0\n";
const char* kSfxNeedMusic = "FamiStudio sound effects need a FamiStudio music file too: they're left out.";
const char* kNoLabel = "The music file has no data label: is it a FamiStudio Sound Engine export (ca65)? Music left out.";
const char* kNoSfxLabel = "The sound effects file has no data label: left out.";
const char* kExpansion =
    "The songs use expansion audio (VRC6, FDS...): an NROM cartridge can't play it. Use plain 2A03 channels.";

TEST(MusicCheck, WorkedExample) {
    const std::string music =
        "; FamiStudio export\r\n; FAMISTUDIO_USE_VOLUME_TRACK = 1\r\n;FAMISTUDIO_CFG_DPCM_SUPPORT=1\r\n"
        "music_data_song:\r\n\t.byte 1\r\nother:\r\n";
    const nes::MusicBuild b = nes::musicConfig(music, "sounds:\n.byte 0\n", 4096);
    EXPECT_TRUE(b.hasMusic);
    EXPECT_TRUE(b.hasSfx);
    EXPECT_TRUE(b.hasDpcm);
    EXPECT_EQ(b.dpcmStart, 0xEE00);
    EXPECT_TRUE(b.notes.empty());
    EXPECT_EQ(b.includeText,
              "HAS_MUSIC = 1\nHAS_FS_SFX = 1\nHAS_DPCM = 1\n.define MUSIC_DATA music_data_song\n"
              ".define SFX_DATA sounds\nFAMISTUDIO_DPCM_OFF = $EE00   ; the samples (ld65 -D __DPCM_START__)\n"
              "FAMISTUDIO_CFG_DPCM_SUPPORT = 1\nFAMISTUDIO_USE_VOLUME_TRACK = 1\n");
    EXPECT_EQ(nes::musicDefaultsInc(), kNoMusic);
    EXPECT_EQ(nes::musicDefaultsInc().size(), 42u);
}

TEST(MusicCheck, WhatIsLeftOutAndWhy) {
    struct Case {
        const char* music;
        const char* sfx;
        unsigned long long dpcm;
        bool hasMusic, hasSfx, hasDpcm;
        int dpcmStart;
        Notes notes;
    };
    const Case cases[] = {
        {"", "", 0, false, false, false, nes::kDpcmEnd, {}},
        {"", "sounds:\n", 100, false, false, false, nes::kDpcmEnd, {kSfxNeedMusic}},
        {"  music_data:\n1abc:\n", "bad", 1u << 20, false, false, false, nes::kDpcmEnd, {kNoLabel}},
        {"song:\n", "no label", 0, true, false, false, nes::kDpcmEnd, {kNoSfxLabel}},
        {"song:\n; FAMISTUDIO_EXP_VRC6 = 1\n; FAMISTUDIO_EXP_FDS = 1\n", "", 15873, true, false, false, nes::kDpcmEnd,
         {kExpansion, "The DPCM samples are too big (15 KB; at most 15 KB): they're left out."}},
        {"song:\n", "", 15872, true, false, true, 0xC000, {}},
        {"song:\n", "", 1, true, false, true, 0xFDC0, {}},
        {"song:\n", "", 1ull << 40, true, false, false, nes::kDpcmEnd,
         {"The DPCM samples are too big (1073741824 KB; at most 15 KB): they're left out."}},
    };
    for (const Case& c : cases) {
        const nes::MusicBuild b = nes::musicConfig(c.music, c.sfx, c.dpcm);
        EXPECT_EQ(b.hasMusic, c.hasMusic) << c.music;
        EXPECT_EQ(b.hasSfx, c.hasSfx) << c.music;
        EXPECT_EQ(b.hasDpcm, c.hasDpcm) << c.music;
        EXPECT_EQ(b.dpcmStart, c.dpcmStart) << c.music;
        EXPECT_EQ(b.notes, c.notes) << c.music;
        if (!c.hasMusic) EXPECT_EQ(b.includeText, kNoMusic);
    }
}

TEST(MusicCheck, DataLabelsAndSettings) {
    struct Case {
        const char* music;
        unsigned long long dpcm;
        const char* include;  // after the HAS_ lines
    };
    const Case cases[] = {
        {"x = 1\nsong_a:\nsong_b:\n", 0, ".define MUSIC_DATA song_a\n"},
        {"song_a: .byte 1\nmusic_data:\n", 0, ".define MUSIC_DATA music_data\n"},
        {"music_data_2:\nmusic_data:x\n", 0, ".define MUSIC_DATA music_data\n"},
        {" music_data:\nsong:\n", 0, ".define MUSIC_DATA song\n"},
        {"song:\n; FAMISTUDIO_USE_DELTA_COUNTER = 1\n", 0, ".define MUSIC_DATA song\n"},
        {"song:\n; FAMISTUDIO_CFG_DPCM_SUPPORT = 1\n", 0, ".define MUSIC_DATA song\n"},
        {"song:\n; FAMISTUDIO_USE_DELTA_COUNTER = 1\n", 64,
         ".define MUSIC_DATA song\nFAMISTUDIO_DPCM_OFF = $FDC0   ; the samples (ld65 -D __DPCM_START__)\n"
         "FAMISTUDIO_USE_DELTA_COUNTER = 1\n"},
        {"song:\n; FAMISTUDIO_B = 1\n;FAMISTUDIO_A=1\n; FAMISTUDIO_B = 1\nFAMISTUDIO_CFG_X = 1\n; FAMISTUDIO_X = 10\n"
         "; FAMISTUDIO_Y = 0\n; FAMISTUDIO_ = 1\n; famistudio_z = 1\n;\n\tFAMISTUDIO_W\n=\n1\n;;FAMISTUDIO_V = 1",
         0,
         ".define MUSIC_DATA song\nFAMISTUDIO_A = 1\nFAMISTUDIO_B = 1\nFAMISTUDIO_V = 1\nFAMISTUDIO_W = 1\n"
         "FAMISTUDIO_X = 1\n"},
        {"song:\n; FAMISTUDIO_EXP_VRC6 = 1\n", 0, ".define MUSIC_DATA song\n"},
    };
    for (const Case& c : cases) {
        const nes::MusicBuild b = nes::musicConfig(c.music, "", c.dpcm);
        EXPECT_EQ(b.includeText, std::string("HAS_MUSIC = 1\nHAS_FS_SFX = 0\nHAS_DPCM = ") + (c.dpcm ? "1" : "0") +
                                     "\n" + c.include)
            << c.music;
    }
    // The sound-effects export prefers "sounds" and is never searched for settings.
    EXPECT_EQ(nes::musicConfig("m:\n", "a:\nsounds:\n; FAMISTUDIO_Q = 1\n", 0).includeText,
              "HAS_MUSIC = 1\nHAS_FS_SFX = 1\nHAS_DPCM = 0\n.define MUSIC_DATA m\n.define SFX_DATA sounds\n");
    // No length cap: a long label keeps its line end.
    const std::string longLabel(200, 'L');
    EXPECT_EQ(nes::musicConfig(longLabel + ":\n", "", 0).includeText,
              "HAS_MUSIC = 1\nHAS_FS_SFX = 0\nHAS_DPCM = 0\n.define MUSIC_DATA " + longLabel + "\n");
}

TEST(MusicCheck, LongBlankRunsAreQuick) {
    std::string music = "song:\n;";
    music.append(4u << 20, ' ');
    music += "FAMISTUDIO_X";
    music.append(1u << 20, '\n');
    music += "= 1\n";
    EXPECT_EQ(nes::musicConfig(music, "", 0).includeText,
              "HAS_MUSIC = 1\nHAS_FS_SFX = 0\nHAS_DPCM = 0\n.define MUSIC_DATA song\nFAMISTUDIO_X = 1\n");
}

// The engine copy is read line by line in one pass: 4 MB of blank lines in its config section, a
// file padded or broken by hand, took minutes when each line looked for its comment to the file's end.
TEST(MusicCheck, LargeEngineCopyIsReadInOnePass) {
    std::string engine = ".if !FAMISTUDIO_CFG_EXTERNAL\n";
    engine.append(4u << 20, '\n');
    engine += "FAMISTUDIO_USE_VOLUME_TRACK = 1 ; the last line\n.endif\n";
    const double start = processCpuSeconds();
    const nes::MusicBuild b = nes::musicConfig("song:\n", "", 0, engine);
    EXPECT_LT(processCpuSeconds() - start, 2.0);
    EXPECT_NE(b.includeText.find("\nFAMISTUDIO_USE_VOLUME_TRACK = 1\n"), std::string::npos) << b.includeText;
}

// The user's engine copy is configured in its own config section, which the game's build skips:
// the settings there count as much as the export's comments.
TEST(MusicCheck, EngineConfigSectionCounts) {
    const std::string engine =
        ".ifndef FAMISTUDIO_CFG_EXTERNAL\n    FAMISTUDIO_CFG_EXTERNAL = 0\n.endif\n"
        "FAMISTUDIO_USE_PITCH_TRACK = 1 ; before the section: not a setting\n"
        ".if !FAMISTUDIO_CFG_EXTERNAL\r\n"
        "    .define FAMISTUDIO_CA65_ZP_SEGMENT ZEROPAGE\n"
        "    ; FAMISTUDIO_USE_DUTYCYCLE_EFFECT = 1\n"
        "    FAMISTUDIO_CFG_NTSC_SUPPORT = 1\n"
        "    FAMISTUDIO_CFG_SFX_STREAMS  = 2\n"
        "    FAMISTUDIO_CFG_DPCM_SUPPORT = 1\n"
        "    FAMISTUDIO_USE_VOLUME_TRACK = 1 ; the volume column\r\n"
        "\tFAMISTUDIO_USE_VIBRATO=$01\n"
        "    FAMISTUDIO_USE_RELEASE_NOTES = 0\n"
        "    FAMISTUDIO_USE_SLIDE_NOTES = yes\n"
        "    FAMISTUDIO_DPCM_OFF = $C000\n"
        "    .IFDEF SOMETHING\n    FAMISTUDIO_USE_ARPEGGIO = 1\n    .endif\n"
        "    FAMISTUDIO_CFG_SMOOTH_VIBRATO = 1\n"
        ".else\n    FAMISTUDIO_USE_ARPEGGIO = 1\n.endif\n"
        "FAMISTUDIO_USE_PITCH_TRACK = 1\n";
    const std::string music = "; FAMISTUDIO_USE_RELEASE_NOTES = 1\n; FAMISTUDIO_USE_FAMITRACKER_TEMPO = 1\nsong:\n";
    const nes::MusicBuild b = nes::musicConfig(music, "", 0, engine);
    EXPECT_TRUE(b.notes.empty());
    EXPECT_EQ(b.includeText,
              "HAS_MUSIC = 1\nHAS_FS_SFX = 0\nHAS_DPCM = 0\n.define MUSIC_DATA song\n"
              "FAMISTUDIO_CFG_SMOOTH_VIBRATO = 1\nFAMISTUDIO_USE_FAMITRACKER_TEMPO = 1\n"
              "FAMISTUDIO_USE_RELEASE_NOTES = 1\nFAMISTUDIO_USE_VIBRATO = $01\nFAMISTUDIO_USE_VOLUME_TRACK = 1\n");
    // With samples the section's DPCM support goes in; an expansion chip there is noted.
    const nes::MusicBuild withSamples =
        nes::musicConfig("song:\n", "", 64, ".if .not FAMISTUDIO_CFG_EXTERNAL\nFAMISTUDIO_CFG_DPCM_SUPPORT = 1\n"
                                             "FAMISTUDIO_EXP_VRC6 = 1\n.endif\n");
    EXPECT_EQ(withSamples.notes, Notes{kExpansion});
    EXPECT_NE(withSamples.includeText.find("FAMISTUDIO_CFG_DPCM_SUPPORT = 1\n"), std::string::npos);
    EXPECT_EQ(withSamples.includeText.find("EXP_"), std::string::npos);
}

// Where neither the engine copy (no config section) nor the export (no settings comments) says
// what the songs use, the build says so.
TEST(MusicCheck, UnknownSettingsAreNoted) {
    struct Case {
        const char* music;
        const char* engine;
        bool noted;
    };
    const Case cases[] = {
        {"song:\n", "; an engine configured elsewhere\nfamistudio_init:\n", true},
        {"song:\n", ".if FAMISTUDIO_CFG_EXTERNAL\nX = 1\n.endif\n", true},
        {"song:\n", "", false},  // no engine: the music is off, and said so
        {"; FAMISTUDIO_USE_VIBRATO = 1\nsong:\n", "famistudio_init:\n", false},
        {"song:\n", ".if !FAMISTUDIO_CFG_EXTERNAL\n.endif\n", false},  // a section that turns nothing on
        {"no label", "famistudio_init:\n", false},
    };
    for (const Case& c : cases) {
        const nes::MusicBuild b = nes::musicConfig(c.music, "", 0, c.engine);
        EXPECT_EQ(b.notes == Notes{nes::kMusicSettingsUnknownNote}, c.noted) << c.music << c.engine;
    }
}

}  // namespace
