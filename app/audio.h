// Sound preview: one sound file at a time through the default audio output.
// WAV, MP3 and FLAC through miniaudio's own decoders, Ogg Vorbis through
// stb_vorbis. The output device is opened on the first play.
#pragma once

#include <string>

namespace audio {

// Stops the current sound and starts `path` (UTF-8). False with a message in
// `error` when no output can be opened or the file cannot be decoded; then
// nothing is loaded. `error` is written only on failure.
bool play(const std::string& path, bool loop, float volume, std::string& error);
void stop();                       // harmless when nothing plays
bool playing();                    // loaded, started, and not at its end
void setVolume(float volume);      // linear gain of the loaded sound
const std::string& current();      // the playing sound's path, else ""
void shutdown();                   // stop, then release the output device

// ---- Test seam ---------------------------------------------------------
// System: the real devices (PulseAudio, ALSA, JACK). Null: miniaudio's null
// device, which consumes sound in real time without hardware. Unavailable: an
// output that never opens. Choosing shuts the engine down and allows one new
// attempt to open it.
enum class Backend { System, Null, Unavailable };
void setBackendForTests(Backend backend);

}  // namespace audio
