// Sound preview on miniaudio's null device: real decoding and mixing, no
// sound hardware.
#include "app/audio.h"
#include "tests/temp_dir.h"
#include "tests/waits.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

void put16(std::ofstream& o, std::uint16_t v) { o.put(static_cast<char>(v & 0xFF)).put(static_cast<char>(v >> 8)); }
void put32(std::ofstream& o, std::uint32_t v) {
    put16(o, static_cast<std::uint16_t>(v & 0xFFFF));
    put16(o, static_cast<std::uint16_t>(v >> 16));
}

// A 16-bit mono PCM WAV of a 440 Hz tone.
std::string writeWav(const fs::path& path, double seconds) {
    const std::uint32_t rate = 22050;
    const auto frames = static_cast<std::uint32_t>(seconds * rate);
    std::ofstream o(path, std::ios::binary);
    o.write("RIFF", 4);
    put32(o, 36 + frames * 2);
    o.write("WAVEfmt ", 8);
    put32(o, 16);
    put16(o, 1);  // PCM
    put16(o, 1);  // mono
    put32(o, rate);
    put32(o, rate * 2);
    put16(o, 2);
    put16(o, 16);
    o.write("data", 4);
    put32(o, frames * 2);
    for (std::uint32_t i = 0; i < frames; ++i)
        put16(o, static_cast<std::uint16_t>(static_cast<std::int16_t>(8000 * std::sin(i * 2 * M_PI * 440 / rate))));
    return path.string();
}


// The same quarter second of a 440 Hz tone, mono at 22050 Hz, with a peak of
// 8000 / 32768, in each format a preview may have.
struct Fixture {
    const char* file;
    audio::Format format;
};
const Fixture kFixtures[] = {
    {"tone_quarter_second.wav", audio::Format::Wav},
    {"tone_quarter_second.mp3", audio::Format::Mp3},
    {"tone_quarter_second.flac", audio::Format::Flac},
    {"tone_quarter_second.ogg", audio::Format::Vorbis},
};
const audio::Format kFormats[] = {audio::Format::Wav, audio::Format::Mp3, audio::Format::Flac, audio::Format::Vorbis};

std::string fixturePath(const char* file) { return std::string(PIXAROON_TEST_DATA) + "/" + file; }

std::vector<unsigned char> fixtureBytes(const char* file) {
    std::ifstream in(fixturePath(file), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class Audio : public ::testing::Test {
protected:
    void SetUp() override { audio::setBackendForTests(audio::Backend::Null); }
    void TearDown() override { audio::setBackendForTests(audio::Backend::System); }
    TempDir dir;
};

}  // namespace

TEST_F(Audio, PlaysOneSoundAtATime) {
    std::string first = writeWav(dir.path / "first.wav", 5.0);
    std::string second = writeWav(dir.path / "second.wav", 5.0);
    std::string error = "untouched";
    ASSERT_TRUE(audio::play(first, false, 0.5f, error)) << error;
    EXPECT_EQ(error, "untouched");  // written only on failure
    EXPECT_TRUE(audio::playing());
    EXPECT_EQ(audio::current(), first);
    audio::setVolume(0.25f);

    ASSERT_TRUE(audio::play(second, true, 1.0f, error)) << error;
    EXPECT_EQ(audio::current(), second);

    audio::stop();
    EXPECT_FALSE(audio::playing());
    EXPECT_EQ(audio::current(), "");
    audio::stop();  // twice is harmless
}

TEST_F(Audio, ShortSoundEndsUnlessLooped) {
    std::string blip = writeWav(dir.path / "blip.wav", 0.05);
    std::string error;
    ASSERT_TRUE(audio::play(blip, false, 1.0f, error)) << error;
    EXPECT_TRUE(waitUntil([] { return !audio::playing(); }));
    EXPECT_EQ(audio::current(), "");

    ASSERT_TRUE(audio::play(blip, true, 1.0f, error)) << error;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(audio::playing());
    EXPECT_EQ(audio::current(), blip);
}

TEST_F(Audio, UnreadableFilesGiveTheMessage) {
    const fs::path text = dir.path / "notes.wav";
    std::ofstream(text) << "this is not a sound";
    const fs::path empty = dir.path / "empty.ogg";
    std::ofstream{empty};
    const fs::path fifo = dir.path / "pipe.wav";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path huge = dir.path / "huge.wav";
    std::ofstream{huge};
    fs::resize_file(huge, audio::kPreviewFileLimit + 1);  // sparse: nothing is written
    const fs::path folder = dir.path / "folder.mp3";
    fs::create_directory(folder);
    const std::string format = " (WAV, OGG, MP3 and FLAC are supported).";
    struct Case {
        fs::path path;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {text, "Couldn't open " + text.string() + format},
        {empty, "Couldn't open " + empty.string() + format},
        {dir.path / "missing.ogg", "Couldn't open " + (dir.path / "missing.ogg").string() + format},
        // A named pipe nobody writes to must not block the first read.
        {fifo, "Couldn't open " + fifo.string() + format},
        {huge, "Couldn't open " + huge.string() + format},
        {folder, "Couldn't open " + folder.string() + format},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.filename().string());
        std::string error;
        EXPECT_FALSE(audio::play(c.path.string(), false, 1.0f, error));
        EXPECT_EQ(error, c.expected);
        EXPECT_FALSE(audio::playing());
        EXPECT_EQ(audio::current(), "");
    }
}

TEST_F(Audio, WithoutAnOutputEveryPlayFailsTheSameWay) {
    audio::setBackendForTests(audio::Backend::Unavailable);
    audio::setVolume(0.5f);  // nothing loaded: nothing happens
    std::string wav = writeWav(dir.path / "a.wav", 0.1);
    for (int i = 0; i < 2; ++i) {
        std::string error;
        EXPECT_FALSE(audio::play(wav, false, 1.0f, error));
        EXPECT_EQ(error, "No audio output could be opened.");
    }
    EXPECT_FALSE(audio::playing());
    audio::shutdown();
}

TEST_F(Audio, OggVorbisPlaysToItsEnd) {
    std::string ogg = std::string(PIXAROON_TEST_DATA) + "/tone_quarter_second.ogg";
    std::string error;
    ASSERT_TRUE(audio::play(ogg, false, 1.0f, error)) << error;
    EXPECT_TRUE(audio::playing());
    EXPECT_TRUE(waitUntil([] { return !audio::playing(); }));
}

// The output tests drive: sound plays only as far as the test advances it, however long the
// test takes, so a preview's end comes when the test says.
TEST_F(Audio, TheDrivenOutputPlaysOnlyAsFarAsTheTestSays) {
    audio::setBackendForTests(audio::Backend::Driven);
    const std::string ogg = std::string(PIXAROON_TEST_DATA) + "/tone_quarter_second.ogg";
    std::string error;
    ASSERT_TRUE(audio::play(ogg, false, 1.0f, error)) << error;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(audio::playing());
    audio::advanceForTests(0.2);
    EXPECT_TRUE(audio::playing());
    audio::advanceForTests(0.1);
    EXPECT_FALSE(audio::playing());

    ASSERT_TRUE(audio::play(ogg, true, 1.0f, error)) << error;
    audio::advanceForTests(1.0);
    EXPECT_TRUE(audio::playing());
}

TEST(AudioDecode, EachFormatGivesTheTone) {
    for (const Fixture& f : kFixtures) {
        SCOPED_TRACE(f.file);
        const std::vector<unsigned char> bytes = fixtureBytes(f.file);
        ASSERT_FALSE(bytes.empty());
        // Found by trying every decoder, as play() does, and with its own decoder forced.
        for (audio::Format format : {audio::Format::Any, f.format}) {
            audio::Decoded out;
            std::string error;
            ASSERT_TRUE(audio::decode(bytes.data(), bytes.size(), format, 1u << 20, out, f.file, error)) << error;
            EXPECT_EQ(out.channels, 1u);
            EXPECT_EQ(out.sampleRate, 22050u);
            // Lossy coders add some silence before and after.
            EXPECT_GE(out.frames, 5512u);
            EXPECT_LE(out.frames, 5512u + 2400u);
            EXPECT_NEAR(out.peak, 8000.0 / 32768, 0.05);
        }
        audio::Decoded cut;
        std::string error;
        ASSERT_TRUE(audio::decode(bytes.data(), bytes.size(), audio::Format::Any, 100, cut, f.file, error));
        EXPECT_EQ(cut.frames, 100u);
        // Every other decoder forced refuses the bytes.
        for (audio::Format other : kFormats) {
            if (other == f.format) continue;
            error.clear();
            EXPECT_FALSE(audio::decode(bytes.data(), bytes.size(), other, 1u << 20, cut, f.file, error));
            EXPECT_EQ(error, std::string("Couldn't open ") + f.file + " (WAV, OGG, MP3 and FLAC are supported).");
        }
    }
}

TEST_F(Audio, EachFormatPlaysAndTruncatedFilesAreRefused) {
    for (const Fixture& f : kFixtures) {
        SCOPED_TRACE(f.file);
        std::string error;
        ASSERT_TRUE(audio::play(fixturePath(f.file), false, 1.0f, error)) << error;
        EXPECT_TRUE(audio::playing());
        audio::stop();

        // Cut inside the header: nothing to decode.
        std::vector<unsigned char> bytes = fixtureBytes(f.file);
        bytes.resize(16);
        const fs::path cut = dir.path / (std::string("cut_") + f.file);
        std::ofstream(cut, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
        EXPECT_FALSE(audio::play(cut.string(), false, 1.0f, error));
        EXPECT_EQ(error, "Couldn't open " + cut.string() + " (WAV, OGG, MP3 and FLAC are supported).");
        EXPECT_FALSE(audio::playing());
    }
}

// Files that once broke a decoder (an overflow, a huge allocation, a leak under the sanitizers,
// which run them as fuzz seeds): each is decoded within bounds or refused with the message.
TEST(AudioDecode, FilesThatBrokeADecoderAreDecodedOrRefused) {
    struct Case {
        const char* file;
        audio::Format format;
        bool opens;
        unsigned channels;          // of a file that opens
        unsigned long long frames;  // what comes out of it
    };
    const Case cases[] = {
        {"preview_wav/ms_adpcm.wav", audio::Format::Wav, true, 1, 1000},
        // Its header is sound, its audio frames are not: it opens and ends at once.
        {"preview_flac/regress_lpc_overflow.flac", audio::Format::Flac, true, 2, 0},
        {"preview_ogg/regress_huge_alloc.ogg", audio::Format::Vorbis, false, 0, 0},
        {"preview_ogg/regress_leak_on_refusal.ogg", audio::Format::Vorbis, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::ifstream in(std::string(PIXAROON_TEST_DATA) + "/../fuzz/seeds/" + c.file, std::ios::binary);
        const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        ASSERT_FALSE(bytes.empty());
        for (audio::Format format : {audio::Format::Any, c.format}) {
            audio::Decoded out;
            std::string error;
            EXPECT_EQ(audio::decode(bytes.data(), bytes.size(), format, 1u << 20, out, "x", error), c.opens) << error;
            if (c.opens) {
                EXPECT_EQ(out.channels, c.channels);
                EXPECT_EQ(out.frames, c.frames);
            } else {
                EXPECT_EQ(error, "Couldn't open x (WAV, OGG, MP3 and FLAC are supported).");
            }
        }
    }
}
