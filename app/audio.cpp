// Sound preview through miniaudio.
//
// This file also holds the implementations of miniaudio and stb_vorbis. The
// order matters: miniaudio only builds its Vorbis decoder when it sees
// stb_vorbis's declarations, and stb_vorbis's implementation must come after
// miniaudio's.
#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

#define MINIAUDIO_IMPLEMENTATION
#define MA_NO_GENERATION
#include <miniaudio.h>

#undef STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

// stb_vorbis leaves one-letter macros behind.
#undef L
#undef C
#undef R

#include "app/audio.h"

namespace audio {

namespace {

struct State {
    ma_context context;
    bool contextReady = false;
    ma_engine engine;
    bool engineReady = false;
    bool engineTried = false;
    ma_sound sound;
    bool soundLoaded = false;
    std::string currentPath;
    Backend backend = Backend::System;
};

State& state() {
    static State s;
    return s;
}

const std::string kEmpty;

bool openEngine(State& s) {
    // miniaudio's default list ends with the null device, which always
    // "works": the real devices are named so that a machine without sound
    // output gets the message instead of silent playback.
    static const ma_backend kSystem[] = {ma_backend_pulseaudio, ma_backend_alsa, ma_backend_jack};
    static const ma_backend kNull[] = {ma_backend_null};
    const ma_backend* list = kSystem;
    ma_uint32 count = 3;
    if (s.backend == Backend::Null) {
        list = kNull;
        count = 1;
    } else if (s.backend == Backend::Unavailable) {
        return false;
    }
    if (ma_context_init(list, count, nullptr, &s.context) != MA_SUCCESS) return false;
    s.contextReady = true;
    ma_engine_config config = ma_engine_config_init();
    config.pContext = &s.context;
    if (ma_engine_init(&config, &s.engine) != MA_SUCCESS) {
        ma_context_uninit(&s.context);
        s.contextReady = false;
        return false;
    }
    return true;
}

}  // namespace

bool play(const std::string& path, bool loop, float volume, std::string& error) {
    State& s = state();
    stop();
    if (!s.engineReady) {
        // One attempt per run: a machine without output does not try again
        // (and stall) on every click.
        if (!s.engineTried) {
            s.engineTried = true;
            s.engineReady = openEngine(s);
        }
        if (!s.engineReady) {
            error = "No audio output could be opened.";
            return false;
        }
    }
    ma_uint32 flags = MA_SOUND_FLAG_STREAM | MA_SOUND_FLAG_NO_SPATIALIZATION;
    if (ma_sound_init_from_file(&s.engine, path.c_str(), flags, nullptr, nullptr, &s.sound) != MA_SUCCESS) {
        error = "Couldn't open " + path + " (WAV, OGG, MP3 and FLAC are supported).";
        return false;
    }
    s.soundLoaded = true;
    s.currentPath = path;
    ma_sound_set_volume(&s.sound, volume);
    ma_sound_set_looping(&s.sound, loop ? MA_TRUE : MA_FALSE);
    ma_sound_start(&s.sound);
    return true;
}

void stop() {
    State& s = state();
    if (s.soundLoaded) {
        ma_sound_uninit(&s.sound);  // also stops it and detaches it from the mixer
        s.soundLoaded = false;
    }
    s.currentPath.clear();
}

bool playing() {
    State& s = state();
    return s.soundLoaded && ma_sound_is_playing(&s.sound) && !ma_sound_at_end(&s.sound);
}

void setVolume(float volume) {
    State& s = state();
    if (s.soundLoaded) ma_sound_set_volume(&s.sound, volume);
}

const std::string& current() { return playing() ? state().currentPath : kEmpty; }

void shutdown() {
    State& s = state();
    stop();
    if (s.engineReady) {
        ma_engine_uninit(&s.engine);
        s.engineReady = false;
    }
    if (s.contextReady) {
        ma_context_uninit(&s.context);
        s.contextReady = false;
    }
}

void setBackendForTests(Backend backend) {
    shutdown();
    State& s = state();
    s.backend = backend;
    s.engineTried = false;
}

}  // namespace audio
