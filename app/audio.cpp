// Sound preview through miniaudio's engine; the decoders are in audio_decode.cpp.
#include "app/audio_decode.h"

#include <utility>
#include <vector>

#include "nes/fileio.h"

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
    // The playing file's bytes and the decoder reading them on the device's
    // thread; both live exactly as long as the sound.
    std::vector<unsigned char> bytes;
    ma_decoder decoder;
    std::string currentPath;
    Backend backend = Backend::System;
};

State& state() {
    static State s;
    return s;
}

const std::string kEmpty;
constexpr ma_uint32 kDrivenRate = 48000;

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
    } else if (s.backend == Backend::Driven) {
        ma_engine_config config = ma_engine_config_init();
        config.noDevice = MA_TRUE;
        config.channels = 2;
        config.sampleRate = kDrivenRate;
        return ma_engine_init(&config, &s.engine) == MA_SUCCESS;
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
    // Read whole with the checks every outside file gets: a named pipe would
    // otherwise block the first read, and the window with it, forever. The
    // bytes stay in memory while the sound plays, hence the size limit.
    std::vector<unsigned char> bytes;
    if (!nes::readFile(path, bytes, kPreviewFileLimit)) {
        error = cannotOpen(path);
        return false;
    }
    s.bytes = std::move(bytes);
    if (!openDecoder(s.bytes.data(), s.bytes.size(), Format::Any, s.decoder)) {
        s.bytes = {};
        error = cannotOpen(path);
        return false;
    }
    if (ma_sound_init_from_data_source(&s.engine, &s.decoder, MA_SOUND_FLAG_NO_SPATIALIZATION, nullptr, &s.sound) !=
        MA_SUCCESS) {
        ma_decoder_uninit(&s.decoder);
        s.bytes = {};
        error = cannotOpen(path);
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
        ma_decoder_uninit(&s.decoder);
        s.bytes = {};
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

void advanceForTests(double seconds) {
    State& s = state();
    if (!s.engineReady || s.backend != Backend::Driven) return;
    float block[2 * 1024];
    for (ma_uint64 left = (ma_uint64)(seconds * kDrivenRate); left > 0;) {
        const ma_uint64 n = left < 1024 ? left : 1024;
        ma_engine_read_pcm_frames(&s.engine, block, n, nullptr);
        left -= n;
    }
}

}  // namespace audio
