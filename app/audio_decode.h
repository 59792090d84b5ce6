// The decoder set-up of the sound preview, shared by playback and audio::decode so that what is
// tested and fuzzed is what plays. Internal to the audio layer: every file that includes miniaudio
// does so through here, so all of them see the same build options.
#pragma once

#define MA_NO_GENERATION
// Of miniaudio's own decoders only MP3 is built: WAV (with its relatives AIFF, RF64, Wave64) and
// FLAC are decoded by libsndfile, Ogg Vorbis by libvorbisfile.
#define MA_NO_WAV
#define MA_NO_FLAC
#include <miniaudio.h>

#include <cstddef>
#include <string>

#include "app/audio.h"

namespace audio {

// A decoder over bytes that must outlive it: 32-bit float at the file's own channels and rate
// (the engine converts), the format found by trying each decoder unless one is forced. False
// for empty or unknown bytes; then nothing needs releasing.
bool openDecoder(const unsigned char* data, size_t size, Format format, ma_decoder& decoder);

// The message for bytes no decoder takes.
std::string cannotOpen(const std::string& path);

}  // namespace audio
