// Sound preview: one sound file at a time through the default audio output.
// WAV (and AIFF) and FLAC through libsndfile, Ogg Vorbis through
// libvorbisfile, MP3 through miniaudio's own decoder. The output device is
// opened on the first play.
#pragma once

#include <cstddef>
#include <string>

namespace audio {

// Preview files come from anywhere the user points: they are read whole into
// memory (regular files only) and one larger than this is refused. Ten minutes
// of CD-quality WAV fit.
constexpr unsigned long long kPreviewFileLimit = 128ull * 1024 * 1024;

// Stops the current sound and starts `path` (UTF-8). False with a message in
// `error` when no output can be opened, or the file cannot be read or decoded
// (both give the message decode() gives); then nothing is loaded. `error` is
// written only on failure.
bool play(const std::string& path, bool loop, float volume, std::string& error);
void stop();                       // harmless when nothing plays
bool playing();                    // loaded, started, and not at its end
void setVolume(float volume);      // linear gain of the loaded sound
const std::string& current();      // the playing sound's path, else ""
void shutdown();                   // stop, then release the output device

// The decoder play() would pick for a file, or one forced.
enum class Format { Any, Wav, Mp3, Flac, Vorbis };

struct Decoded {
    unsigned channels = 0;
    unsigned sampleRate = 0;
    unsigned long long frames = 0;  // decoded, at most the maxFrames asked for
    float peak = 0;                 // largest absolute sample value
};

// Decodes a whole file held in memory through the same decoder set-up as
// play(), without any output device, stopping after maxFrames frames. False
// with the message play() gives when no decoder takes the bytes (`path` only
// names the file in it).
bool decode(const unsigned char* data, size_t size, Format format, unsigned long long maxFrames,
            Decoded& out, const std::string& path, std::string& error);

// ---- Test seam ---------------------------------------------------------
// System: the real devices (PulseAudio, ALSA, JACK). Null: miniaudio's null
// device, which consumes sound in real time without hardware. Driven: no
// device at all; sound is consumed only as advanceForTests says, so a test's
// clock, not the machine's, decides when a preview ends. Unavailable: an
// output that never opens. Choosing shuts the engine down and allows one new
// attempt to open it.
enum class Backend { System, Null, Driven, Unavailable };
void setBackendForTests(Backend backend);
// With the Driven backend: plays `seconds` of sound (mixed and dropped).
void advanceForTests(double seconds);

}  // namespace audio
