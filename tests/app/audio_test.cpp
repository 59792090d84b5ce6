// Sound preview on miniaudio's null device: real decoding and mixing, no
// sound hardware.
#include "app/audio.h"
#include "tests/temp_dir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <thread>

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

bool waitUntil(const std::function<bool()>& done, double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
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
    EXPECT_TRUE(waitUntil([] { return !audio::playing(); }, 5.0));
    EXPECT_EQ(audio::current(), "");

    ASSERT_TRUE(audio::play(blip, true, 1.0f, error)) << error;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(audio::playing());
    EXPECT_EQ(audio::current(), blip);
}

TEST_F(Audio, UnreadableFilesGiveTheMessage) {
    std::string text = (dir.path / "notes.wav").string();
    std::ofstream(text) << "this is not a sound";
    const std::string missing = (dir.path / "missing.ogg").string();
    for (const std::string& path : {missing, text}) {
        std::string error;
        EXPECT_FALSE(audio::play(path, false, 1.0f, error));
        EXPECT_EQ(error, "Couldn't open " + path + " (WAV, OGG, MP3 and FLAC are supported).");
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
    EXPECT_TRUE(waitUntil([] { return !audio::playing(); }, 5.0));
}
