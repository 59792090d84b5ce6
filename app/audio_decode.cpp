// Decoding of sound preview files, and miniaudio's implementation.
//
// libsndfile and libvorbisfile are the reference readers, fuzzed upstream; they take hostile files
// better than the single-header decoders did. They reach miniaudio as custom decoding back ends,
// so the engine still converts, mixes and loops as for any sound.
#define MINIAUDIO_IMPLEMENTATION
#include "app/audio_decode.h"

#include <sndfile.h>
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace audio {

namespace {

// ---- Bytes in memory, read through a cursor ------------------------------

struct Bytes {
    // Borrowed, not owned: the memory has to outlive the source that reads it.
    const unsigned char* data = nullptr;
    size_t size = 0;
    size_t pos = 0;

    size_t read(void* out, size_t count) {
        // Both read and seek keep pos <= size, so the subtraction cannot wrap. A request past the
        // end is shortened, and at the end it returns 0.
        count = std::min(count, size - pos);
        if (count) std::memcpy(out, data + pos, count);
        pos += count;
        return count;
    }
    // False (the cursor unmoved) for a target outside the bytes.
    bool seek(long long offset, int whence) {
        const long long base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? (long long)pos : (long long)size;
        // base is not negative, so neither side of this test can overflow, and the addition below
        // is then in range. With 100 bytes, SEEK_END and -10 give 90, SEEK_END and 0 give 100,
        // which is allowed as the end position, and SEEK_END and 1 are refused.
        if (offset > LLONG_MAX - base || offset < -base) return false;
        const long long target = base + offset;
        if (target < 0 || (unsigned long long)target > size) return false;
        pos = size_t(target);
        return true;
    }
};

// Anything a file claims beyond these is refused before a buffer is sized by it.
bool sensibleFormat(long long channels, long long rate) {
    return channels >= 1 && channels <= MA_MAX_CHANNELS && rate >= 1 && rate <= 768000;
}

// The start of both back ends' sources: miniaudio's base first (miniaudio treats the pointer as
// its data source), then the file's bytes, its layout and the next frame to read.
struct Source {
    // Must stay the first member, and Source the first member of each back end's struct: the
    // callbacks cast the ma_data_source pointer straight to those types.
    ma_data_source_base base;
    Bytes bytes;
    ma_uint32 channels = 0;
    ma_uint32 rate = 0;
    ma_standard_channel_map map = ma_standard_channel_map_default;
    ma_uint64 cursor = 0;
};

// Shared by both vtables, which works because each concrete source begins with a Source. The
// format is fixed at f32 since both libraries are read through their float functions.
ma_result sourceFormat(ma_data_source* ds, ma_format* format, ma_uint32* channels, ma_uint32* rate, ma_channel* map,
                       size_t cap) {
    const Source* s = reinterpret_cast<Source*>(ds);
    *format = ma_format_f32;
    *channels = s->channels;
    *rate = s->rate;
    if (map) ma_channel_map_init_standard(s->map, map, cap, s->channels);
    return MA_SUCCESS;
}
ma_result sourceCursor(ma_data_source* ds, ma_uint64* cursor) {
    *cursor = reinterpret_cast<Source*>(ds)->cursor;
    return MA_SUCCESS;
}
// The end of every read: nothing read although frames were asked for is the end of the sound.
ma_result framesRead(Source& s, ma_uint64 asked, ma_uint64 done, ma_uint64* read) {
    // A short read still counts as success: asked for 1024 with 300 left, the caller gets 300 and
    // MA_SUCCESS, and the next call gets 0 and MA_AT_END. Asking for 0 frames is not taken as the
    // end.
    s.cursor += done;
    if (read) *read = done;
    return done == 0 && asked > 0 ? MA_AT_END : MA_SUCCESS;
}
// Zero and negative counts both mean that the length is not known, so a library's error code can
// be passed in directly.
ma_result lengthOrUnknown(long long frames, ma_uint64* length) {
    *length = frames > 0 ? ma_uint64(frames) : 0;
    return *length ? MA_SUCCESS : MA_NOT_IMPLEMENTED;
}

// ---- WAV, AIFF and FLAC through libsndfile ----------------------------------

struct SndSource {
    Source head;  // first
    SNDFILE* file = nullptr;
    SF_INFO info{};
};

sf_count_t sndLength(void* user) { return sf_count_t(static_cast<SndSource*>(user)->head.bytes.size); }
// libsndfile expects the new position from a seek, not a zero for success, and -1 when it failed.
sf_count_t sndSeek(sf_count_t offset, int whence, void* user) {
    Bytes& b = static_cast<SndSource*>(user)->head.bytes;
    return b.seek(offset, whence) ? sf_count_t(b.pos) : -1;
}
sf_count_t sndRead(void* out, sf_count_t count, void* user) {
    // The test comes before the cast: a negative count turned into size_t would become a huge
    // request.
    return count <= 0 ? 0 : sf_count_t(static_cast<SndSource*>(user)->head.bytes.read(out, size_t(count)));
}
sf_count_t sndWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t sndTell(void* user) { return sf_count_t(static_cast<SndSource*>(user)->head.bytes.pos); }

ma_result sndReadFrames(ma_data_source* ds, void* out, ma_uint64 count, ma_uint64* read) {
    SndSource* s = reinterpret_cast<SndSource*>(ds);
    // The readf variant counts frames, not single samples, and writes the channels interleaved,
    // which is the layout miniaudio asks for.
    const sf_count_t got = sf_readf_float(s->file, static_cast<float*>(out), sf_count_t(count));
    return framesRead(s->head, count, got > 0 ? ma_uint64(got) : 0, read);
}
ma_result sndSeekFrame(ma_data_source* ds, ma_uint64 frame) {
    SndSource* s = reinterpret_cast<SndSource*>(ds);
    if (sf_seek(s->file, sf_count_t(frame), SEEK_SET) < 0) return MA_ERROR;
    // Set after the seek succeeded, so a failed one leaves the reported position as it was.
    s->head.cursor = frame;
    return MA_SUCCESS;
}
ma_result sndLengthFrames(ma_data_source* ds, ma_uint64* length) {
    const sf_count_t frames = reinterpret_cast<SndSource*>(ds)->info.frames;
    // SF_COUNT_MAX is libsndfile's mark for an unknown length; it becomes 0 here, which
    // lengthOrUnknown reports as not available.
    return lengthOrUnknown(frames == SF_COUNT_MAX ? 0 : frames, length);
}
const ma_data_source_vtable kSndSourceVTable = {sndReadFrames, sndSeekFrame, sourceFormat, sourceCursor,
                                                sndLengthFrames, nullptr, 0};

// libsndfile recognises many containers by their headers; each back end keeps
// only the ones of its own format and leaves the rest to the next.
ma_result sndInit(const void* data, size_t size, bool (*wanted)(int major), const ma_allocation_callbacks* alloc,
                  ma_data_source** out) {
    SndSource* s = static_cast<SndSource*>(ma_malloc(sizeof(SndSource), alloc));
    if (!s) return MA_OUT_OF_MEMORY;
    // ma_malloc gives raw memory, so the object is constructed in place to run the member
    // initialisers. For the same reason each release calls the destructor by hand before ma_free.
    new (s) SndSource();
    s->head.bytes.data = static_cast<const unsigned char*>(data);
    s->head.bytes.size = size;
    ma_data_source_config config = ma_data_source_config_init();
    config.vtable = &kSndSourceVTable;
    SF_VIRTUAL_IO io = {sndLength, sndSeek, sndRead, sndWrite, sndTell};
    if (ma_data_source_init(&config, &s->head.base) == MA_SUCCESS) {
        // s goes in as the user pointer of the io callbacks, so its bytes must be set before this
        // call: libsndfile reads the header right here. It also fills info, which the tests below
        // rely on.
        s->file = sf_open_virtual(&io, SFM_READ, &s->info, s);
        if (s->file && wanted(s->info.format & SF_FORMAT_TYPEMASK) &&
            sensibleFormat(s->info.channels, s->info.samplerate)) {
            s->head.channels = ma_uint32(s->info.channels);
            s->head.rate = ma_uint32(s->info.samplerate);
            // Tells miniaudio in which order the channels are interleaved, so that it can route
            // them correctly when the output layout differs.
            s->head.map = ma_standard_channel_map_microsoft;
            *out = &s->head.base;
            return MA_SUCCESS;
        }
        // Undoes what was set up, in reverse. The file may be open here although refused, for its
        // container type or for its channel count or rate.
        if (s->file) sf_close(s->file);
        ma_data_source_uninit(&s->head.base);
    }
    s->~SndSource();
    ma_free(s, alloc);
    return MA_ERROR;
}
void sndUninit(void*, ma_data_source* ds, const ma_allocation_callbacks* alloc) {
    SndSource* s = reinterpret_cast<SndSource*>(ds);
    // Closed first, while the bytes and the cursor that its callbacks use still exist.
    sf_close(s->file);
    ma_data_source_uninit(&s->head.base);
    s->~SndSource();
    ma_free(s, alloc);
}

// libsndfile reads many more formats (MP3 among them, through libmpg123): only bytes that start
// like the formats it is here for reach it at all.
bool startsWith(const void* data, size_t size, const char* magic) {
    // The size test keeps memcmp inside the data; magic must supply four characters.
    return size >= 4 && std::memcmp(data, magic, 4) == 0;
}

bool isWavFamily(int major) {
    return major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64 || major == SF_FORMAT_W64 ||
           major == SF_FORMAT_AIFF;
}
bool isFlac(int major) { return major == SF_FORMAT_FLAC; }

ma_result wavInit(void*, const void* data, size_t size, const ma_decoding_backend_config*,
                  const ma_allocation_callbacks* alloc, ma_data_source** out) {
    const bool riff = startsWith(data, size, "RIFF") || startsWith(data, size, "RIFX") ||
                      startsWith(data, size, "RF64") || startsWith(data, size, "riff");  // riff: Wave64
    // MA_NO_BACKEND declines the bytes without building a source, and miniaudio goes on to the
    // next back end in its list.
    if (!riff && !startsWith(data, size, "FORM")) return MA_NO_BACKEND;
    return sndInit(data, size, isWavFamily, alloc, out);
}
ma_result flacInit(void*, const void* data, size_t size, const ma_decoding_backend_config*,
                   const ma_allocation_callbacks* alloc, ma_data_source** out) {
    if (!startsWith(data, size, "fLaC")) return MA_NO_BACKEND;
    return sndInit(data, size, isFlac, alloc, out);
}

// ---- Ogg Vorbis through libvorbisfile ---------------------------------------

struct VorbisSource {
    Source head;  // first
    OggVorbis_File file;
    bool opened = false;
};

size_t ovRead(void* out, size_t size, size_t count, void* user) {
    // Guards the division below and the product size * count, which could wrap to a small number.
    if (size == 0 || count > SIZE_MAX / size) return 0;
    // Like fread, returns whole items and not bytes: 7 bytes left with items of 4 give 1.
    return static_cast<VorbisSource*>(user)->head.bytes.read(out, size * count) / size;
}
int ovSeek(void* user, ogg_int64_t offset, int whence) {
    return static_cast<VorbisSource*>(user)->head.bytes.seek(offset, whence) ? 0 : -1;
}
long ovTell(void* user) { return long(static_cast<VorbisSource*>(user)->head.bytes.pos); }

ma_result ovReadFrames(ma_data_source* ds, void* out, ma_uint64 count, ma_uint64* read) {
    VorbisSource* s = reinterpret_cast<VorbisSource*>(ds);
    float* dst = static_cast<float*>(out);
    ma_uint64 done = 0;
    // ov_read_float hands over what it has decoded, often fewer frames than asked, so the request
    // is filled in several rounds. The 4096 limit also keeps the count within int.
    while (done < count) {
        float** pcm = nullptr;
        int link = 0;
        const long got = ov_read_float(&s->file, &pcm, int(std::min<ma_uint64>(count - done, 4096)), &link);
        // OV_HOLE is negative, so it has to be tested before the general check for end or error.
        if (got == OV_HOLE) continue;  // a gap in the data: decoding goes on after it
        if (got <= 0) break;
        // A chained stream may change its layout from one link to the next;
        // the sound ends where the layout it started with does.
        const vorbis_info* vi = ov_info(&s->file, link);
        // out has room for the channel count announced at the start. Copying a link with more
        // channels would write past it, and fewer would shift the interleaving.
        if (!vi || vi->channels != int(s->head.channels)) break;
        // libvorbisfile delivers one array per channel, while miniaudio wants them interleaved:
        // for stereo the order written is pcm[0][0], pcm[1][0], pcm[0][1], pcm[1][1].
        for (long i = 0; i < got; ++i)
            for (int c = 0; c < vi->channels; ++c) *dst++ = pcm[c][i];
        done += ma_uint64(got);
    }
    return framesRead(s->head, count, done, read);
}
ma_result ovSeekFrame(ma_data_source* ds, ma_uint64 frame) {
    VorbisSource* s = reinterpret_cast<VorbisSource*>(ds);
    // The range test comes first because the cast to the signed type would turn a larger frame
    // number negative.
    if (frame > ma_uint64(LLONG_MAX) || ov_pcm_seek(&s->file, ogg_int64_t(frame)) != 0) return MA_ERROR;
    s->head.cursor = frame;
    return MA_SUCCESS;
}
ma_result ovLength(ma_data_source* ds, ma_uint64* length) {
    // Link -1 asks for the total over all links. A negative error code ends up as an unknown
    // length.
    return lengthOrUnknown(ov_pcm_total(&reinterpret_cast<VorbisSource*>(ds)->file, -1), length);
}
const ma_data_source_vtable kVorbisSourceVTable = {ovReadFrames, ovSeekFrame, sourceFormat, sourceCursor, ovLength,
                                                   nullptr, 0};

// Shared by the failure paths and vorbisUninit. ov_clear belongs to a successful open alone, hence
// the flag. The data source base is not touched here, because one path arrives before it was
// initialised; the other callers uninit it themselves.
void ovFree(VorbisSource* s, const ma_allocation_callbacks* alloc) {
    if (s->opened) ov_clear(&s->file);
    s->~VorbisSource();
    ma_free(s, alloc);
}

ma_result vorbisInit(void*, const void* data, size_t size, const ma_decoding_backend_config*,
                     const ma_allocation_callbacks* alloc, ma_data_source** out) {
    VorbisSource* s = static_cast<VorbisSource*>(ma_malloc(sizeof(VorbisSource), alloc));
    if (!s) return MA_OUT_OF_MEMORY;
    new (s) VorbisSource();
    s->head.bytes.data = static_cast<const unsigned char*>(data);
    s->head.bytes.size = size;
    ma_data_source_config config = ma_data_source_config_init();
    config.vtable = &kVorbisSourceVTable;
    if (ma_data_source_init(&config, &s->head.base) != MA_SUCCESS) {
        ovFree(s, alloc);
        return MA_ERROR;
    }
    // No close callback, since the memory belongs to the caller and there is nothing to close. The
    // seek and tell callbacks make the stream seekable, which ov_pcm_seek and ov_pcm_total need.
    const ov_callbacks callbacks = {ovRead, ovSeek, nullptr, ovTell};
    s->opened = ov_open_callbacks(s, &s->file, nullptr, 0, callbacks) == 0;
    const vorbis_info* vi = s->opened ? ov_info(&s->file, -1) : nullptr;
    if (!vi || !sensibleFormat(vi->channels, vi->rate)) {
        ma_data_source_uninit(&s->head.base);
        ovFree(s, alloc);
        return MA_ERROR;
    }
    s->head.channels = ma_uint32(vi->channels);
    s->head.rate = ma_uint32(vi->rate);
    // Vorbis orders channels differently from WAV: with three channels the centre comes second,
    // not third. The wrong map would send sound to the wrong speakers.
    s->head.map = ma_standard_channel_map_vorbis;
    *out = &s->head.base;
    return MA_SUCCESS;
}
void vorbisUninit(void*, ma_data_source* ds, const ma_allocation_callbacks* alloc) {
    VorbisSource* s = reinterpret_cast<VorbisSource*>(ds);
    ma_data_source_uninit(&s->head.base);
    ovFree(s, alloc);
}

// The empty entries are the ways to open from callbacks and from file paths. These back ends take
// memory alone, so openDecoder has to go through ma_decoder_init_memory.
ma_decoding_backend_vtable kWavBackend = {nullptr, nullptr, nullptr, wavInit, sndUninit};
ma_decoding_backend_vtable kFlacBackend = {nullptr, nullptr, nullptr, flacInit, sndUninit};
ma_decoding_backend_vtable kVorbisBackend = {nullptr, nullptr, nullptr, vorbisInit, vorbisUninit};

}  // namespace

// A forced format gets its own back end alone (MP3 is miniaudio's own).
bool openDecoder(const unsigned char* data, size_t size, Format format, ma_decoder& decoder) {
    static ma_decoding_backend_vtable* all[] = {&kWavBackend, &kFlacBackend, &kVorbisBackend};
    static ma_decoding_backend_vtable* wav[] = {&kWavBackend};
    static ma_decoding_backend_vtable* flac[] = {&kFlacBackend};
    static ma_decoding_backend_vtable* vorbis[] = {&kVorbisBackend};
    if (size == 0) return false;
    // Zero channels and zero rate keep the file's own layout; just the sample format is fixed.
    ma_decoder_config config = ma_decoder_config_init(ma_format_f32, 0, 0);
    switch (format) {
    // encodingFormat stays unknown, so the custom back ends are tried in list order, and
    // miniaudio's own decoders, MP3 among them, come after they all decline.
    case Format::Any:
        config.ppCustomBackendVTables = all;
        config.customBackendCount = 3;
        break;
    case Format::Wav:
        config.encodingFormat = ma_encoding_format_wav;
        config.ppCustomBackendVTables = wav;
        config.customBackendCount = 1;
        break;
    case Format::Mp3: config.encodingFormat = ma_encoding_format_mp3; break;
    case Format::Flac:
        config.encodingFormat = ma_encoding_format_flac;
        config.ppCustomBackendVTables = flac;
        config.customBackendCount = 1;
        break;
    case Format::Vorbis:
        config.encodingFormat = ma_encoding_format_vorbis;
        config.ppCustomBackendVTables = vorbis;
        config.customBackendCount = 1;
        break;
    }
    // The bytes are not copied: the caller keeps them alive until ma_decoder_uninit. That call is
    // due after a true result and not after a false one.
    return ma_decoder_init_memory(data, size, &config, &decoder) == MA_SUCCESS;
}

std::string cannotOpen(const std::string& path) {
    return "Couldn't open " + path + " (WAV, OGG, MP3 and FLAC are supported).";
}

bool decode(const unsigned char* data, size_t size, Format format, unsigned long long maxFrames,
            Decoded& out, const std::string& path, std::string& error) {
    out = Decoded{};
    ma_decoder decoder;
    if (!openDecoder(data, size, format, decoder)) {
        error = cannotOpen(path);
        return false;
    }
    ma_format sampleFormat;
    ma_uint32 channels = 0, rate = 0;
    ma_decoder_get_data_format(&decoder, &sampleFormat, &channels, &rate, nullptr, 0);
    out.channels = channels;
    out.sampleRate = rate;
    if (channels > 0) {
        constexpr ma_uint64 kChunk = 1024;
        // Sized in samples, frames times channels: 2048 floats for stereo.
        std::vector<float> chunk(size_t(kChunk) * channels);
        while (out.frames < maxFrames) {
            ma_uint64 got = 0;
            // The last request shrinks to what is left of the limit: maxFrames 2500 gives 1024,
            // 1024 and 452.
            const ma_uint64 want = std::min<ma_uint64>(kChunk, maxFrames - out.frames);
            const ma_result result = ma_decoder_read_pcm_frames(&decoder, chunk.data(), want, &got);
            // The frames are taken in before the result is looked at, so those delivered together
            // with an end or error status still count.
            for (size_t i = 0; i < size_t(got) * channels; ++i) out.peak = std::max(out.peak, std::fabs(chunk[i]));
            out.frames += got;
            // A read that yields nothing ends the loop even when it reports success; otherwise
            // out.frames would stand still and the loop would not finish.
            if (result != MA_SUCCESS || got == 0) break;
        }
    }
    ma_decoder_uninit(&decoder);
    return true;
}

}  // namespace audio
