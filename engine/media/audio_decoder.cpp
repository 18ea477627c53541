/*
 * Decodes a whole sound into interleaved float samples with FFmpeg and hands them to an AudioClip.
 * Both entry points meet in Decode(), which opens the container, picks an audio stream, sets up
 * decoder and resampler, then pumps packets through them. Bytes in memory reach FFmpeg through
 * ReadMemory() and SeekMemory(), which share one Memory cursor. The FFmpeg objects sit in a
 * Decoding, so an early return frees whatever was made so far.
 */
#include "engine/media/audio_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

namespace engine {

namespace {

// The free calls accept members that are still null. With custom I/O, closing the format leaves
// the I/O context to its owner, so it is freed here afterwards. Its buffer goes through
// io->buffer, since FFmpeg may have replaced the one first allocated.
struct Decoding {
    AVIOContext* io = nullptr;  // set when reading from memory
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwrContext* swr = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    ~Decoding() {
        av_frame_free(&frame);
        av_packet_free(&packet);
        swr_free(&swr);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
        if (io) av_freep(&io->buffer);
        avio_context_free(&io);
    }
};

// Both callbacks keep `at` between 0 and bytes.size(), so the unsigned subtraction in ReadMemory()
// cannot wrap.
struct Memory {
    std::span<const std::uint8_t> bytes;
    std::size_t at = 0;
};

int ReadMemory(void* opaque, std::uint8_t* into, int size) {
    auto* m = static_cast<Memory*>(opaque);
    const std::size_t n = std::min(m->bytes.size() - m->at, static_cast<std::size_t>(std::max(size, 0)));
    // FFmpeg wants the end reported as AVERROR_EOF, not as a read of 0 bytes.
    if (n == 0) return AVERROR_EOF;
    std::memcpy(into, m->bytes.data() + m->at, n);
    m->at += n;
    return static_cast<int>(n);
}

std::int64_t SeekMemory(void* opaque, std::int64_t offset, int whence) {
    auto* m = static_cast<Memory*>(opaque);
    const auto size = static_cast<std::int64_t>(m->bytes.size());
    std::int64_t to = 0;
    // AVSEEK_FORCE is a flag that may be mixed into `whence`, so it is masked off first.
    // AVSEEK_SIZE asks for the length and leaves the cursor where it is.
    switch (whence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE: return size;
        case SEEK_SET: to = offset; break;
        case SEEK_CUR: to = static_cast<std::int64_t>(m->at) + offset; break;
        case SEEK_END: to = size + offset; break;
        default: return -1;
    }
    // Seeking exactly to the end is allowed; the next read then reports the end.
    if (to < 0 || to > size) return -1;
    m->at = static_cast<std::size_t>(to);
    return to;
}

std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

}  // namespace

std::shared_ptr<AudioClip> AudioDecoder::DecodeFile(const std::string& path, std::string* error) {
    return Decode(path, std::filesystem::path(path).stem().string(), nullptr, nullptr, error);
}

std::shared_ptr<AudioClip> AudioDecoder::DecodeBytes(std::span<const std::uint8_t> bytes, const std::string& clipName,
                                                     const char* format, std::string* error) {
    // Lives on this stack frame, which is enough because Decode() closes its reader before it
    // returns.
    Memory memory{bytes};
    return Decode({}, clipName, &memory, format, error);
}

std::shared_ptr<AudioClip> AudioDecoder::Decode(const std::string& path, const std::string& clipName, void* memory,
                                                const char* formatName, std::string* error) {
    // FFmpeg's warnings (skipped MP3 priming samples and the like) stay out
    // of the log, as for the encoders; errors come back through `error`.
    static std::once_flag quiet;
    // The level is global to the process, so one call covers later decodes as well.
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_ERROR); });
    const std::string where = path.empty() ? clipName : path;
    auto fail = [&](std::string text) -> std::shared_ptr<AudioClip> {
        if (error) *error = where + ": " + text;
        return nullptr;
    };
    Decoding d;
    const AVInputFormat* forced = nullptr;
    if (formatName && !(forced = av_find_input_format(formatName))) return fail(std::string("no reader for ") + formatName);
    if (memory) {
        constexpr int kBufferSize = 1 << 16;
        auto* buffer = static_cast<std::uint8_t*>(av_malloc(kBufferSize));
        d.io = avio_alloc_context(buffer, kBufferSize, 0, memory, &ReadMemory, nullptr, &SeekMemory);
        if (!d.io) {
            // No context took the buffer over, so it has to be freed by hand here.
            av_free(buffer);
            return fail("out of memory");
        }
        d.format = avformat_alloc_context();
        d.format->pb = d.io;
        // Tells FFmpeg that the I/O context is the caller's and must not be closed with the
        // format.
        d.format->flags |= AVFMT_FLAG_CUSTOM_IO;
    }
    // On failure this frees the format context and nulls d.format, so the destructor does not free
    // it again.
    int rc = avformat_open_input(&d.format, memory ? "" : path.c_str(), forced, nullptr);
    if (rc < 0) return fail(AvError(rc));
    if ((rc = avformat_find_stream_info(d.format, nullptr)) < 0) return fail(AvError(rc));
    const AVCodec* decoder = nullptr;
    int stream = av_find_best_stream(d.format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (stream < 0 || !decoder) return fail("no audio stream");
    d.codec = avcodec_alloc_context3(decoder);
    avcodec_parameters_to_context(d.codec, d.format->streams[stream]->codecpar);
    if ((rc = avcodec_open2(d.codec, decoder, nullptr)) < 0) return fail(AvError(rc));
    const int rate = d.codec->sample_rate;
    // Mono stays at 1 channel, while a 5.1 source with 6 is mixed down to 2.
    const int channels = std::min(2, d.codec->ch_layout.nb_channels);
    if (rate <= 0 || channels <= 0) return fail("no sample rate or channels");
    AVChannelLayout outLayout;
    av_channel_layout_default(&outLayout, channels);
    // The rate is the same on both sides, so the resampler changes just the sample format and the
    // channel layout. AV_SAMPLE_FMT_FLT is the interleaved float layout.
    rc = swr_alloc_set_opts2(&d.swr, &outLayout, AV_SAMPLE_FMT_FLT, rate, &d.codec->ch_layout, d.codec->sample_fmt,
                             rate, 0, nullptr);
    if (rc < 0 || swr_init(d.swr) < 0) return fail("cannot convert its samples");

    std::vector<float> samples;
    // Takes the frames the decoder has ready and appends their samples. EAGAIN (it wants another
    // packet) and EOF (it is flushed) both count as success.
    auto drain = [&]() -> bool {
        for (;;) {
            int r = avcodec_receive_frame(d.codec, d.frame);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
            if (r < 0) return false;
            // An upper bound: the vector grows by it and is then cut to what was converted. In
            // stereo, room for 1152 frames adds 2304 floats, and 1105 converted frames leave 2210
            // of them.
            int room = swr_get_out_samples(d.swr, d.frame->nb_samples);
            std::size_t at = samples.size();
            samples.resize(at + static_cast<std::size_t>(room) * channels);
            auto* out = reinterpret_cast<std::uint8_t*>(samples.data() + at);
            int got = swr_convert(d.swr, &out, room, const_cast<const std::uint8_t**>(d.frame->extended_data),
                                  d.frame->nb_samples);
            if (got < 0) return false;
            samples.resize(at + static_cast<std::size_t>(got) * channels);
        }
    };
    while ((rc = av_read_frame(d.format, d.packet)) >= 0) {
        bool ok = true;
        // Draining after each packet keeps the decoder ready to accept the next one.
        if (d.packet->stream_index == stream) ok = avcodec_send_packet(d.codec, d.packet) >= 0 && drain();
        // Released before the check, so the packet's data is let go on failure too.
        av_packet_unref(d.packet);
        if (!ok) return fail("does not decode");
    }
    // A null packet starts the flush, which brings out frames the decoder was still holding back.
    avcodec_send_packet(d.codec, nullptr);
    if (!drain()) return fail("does not decode");
    // One frame is one sample per channel: 88200 floats in stereo make 44100 frames.
    int frames = static_cast<int>(samples.size() / channels);
    if (frames <= 0) return fail("no samples");
    auto clip = AudioClip::Create(clipName, frames, channels, rate);
    clip->SetData(samples, 0);
    return clip;
}

}  // namespace engine
