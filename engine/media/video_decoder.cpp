/*
 * Decodes the best video stream of a file into memory, one RGBA buffer per frame. FFmpeg demuxes
 * packets and feeds them to the decoder; after each packet, the drain step takes the ready frames,
 * converts them to RGBA and flips them. The closers let early returns release the FFmpeg objects.
 */
#include "engine/media/video_decoder.h"

#include <algorithm>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace engine {

namespace {

// FFmpeg's free functions take the address of the pointer in order to null it; these deleters pass
// their own copy, and unique_ptr forgets the original.
struct FormatCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecCloser {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameCloser {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketCloser {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ScaleCloser {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};

}  // namespace

// An unopenable file, a missing stream or size, and an empty result return nothing; a single
// packet the decoder rejects is skipped, and reading goes on.
std::optional<DecodedVideo> VideoDecoder::DecodeFile(const std::string& path, std::string* error, int maxFrames) {
    auto fail = [&](const std::string& why) -> std::optional<DecodedVideo> {
        if (error) *error = why + ": " + path;
        return std::nullopt;
    };
    AVFormatContext* rawFormat = nullptr;
    if (avformat_open_input(&rawFormat, path.c_str(), nullptr, nullptr) < 0) return fail("cannot open video");
    std::unique_ptr<AVFormatContext, FormatCloser> format(rawFormat);
    if (avformat_find_stream_info(format.get(), nullptr) < 0) return fail("no stream information");
    const AVCodec* codec = nullptr;
    const int stream = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (stream < 0 || !codec) return fail("no video stream");
    std::unique_ptr<AVCodecContext, CodecCloser> decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), format->streams[stream]->codecpar) < 0 ||
        avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return fail("cannot open the video decoder");

    DecodedVideo video;
    video.width = decoder->width;
    video.height = decoder->height;
    if (video.width <= 0 || video.height <= 0) return fail("video without a size");
    const AVRational rate = av_guess_frame_rate(format.get(), format->streams[stream], nullptr);
    // If no rate can be guessed, the default of 30 in DecodedVideo stays.
    if (rate.num > 0 && rate.den > 0) video.framesPerSecond = av_q2d(rate);

    std::unique_ptr<AVFrame, FrameCloser> frame(av_frame_alloc());
    std::unique_ptr<AVPacket, PacketCloser> packet(av_packet_alloc());
    std::unique_ptr<SwsContext, ScaleCloser> scaler;
    const std::size_t row = static_cast<std::size_t>(video.width) * 4;
    std::vector<std::uint8_t> topDown(row * video.height);

    auto drain = [&]() {
        while (static_cast<int>(video.frames.size()) < maxFrames && avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
            // The output size is fixed by the stream's parameters, so a frame whose size changes
            // midway is left out.
            if (frame->width != video.width || frame->height != video.height) continue;
            // sws_getCachedContext reuses the old context if the parameters match, or frees it and
            // makes a new one. It therefore has to own the old pointer, hence release before
            // reset.
            scaler.reset(sws_getCachedContext(scaler.release(), frame->width, frame->height,
                                              static_cast<AVPixelFormat>(frame->format), video.width, video.height,
                                              AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr));
            if (!scaler) continue;
            std::uint8_t* dst[4] = {topDown.data(), nullptr, nullptr, nullptr};
            int dstStride[4] = {static_cast<int>(row), 0, 0, 0};
            sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, dst, dstStride);
            std::vector<std::uint8_t> bottomUp(topDown.size());
            // Copies rows in reverse: with a height of 3, row 0 lands in row 2 and row 1 stays in
            // the middle.
            for (int y = 0; y < video.height; ++y)
                std::copy_n(topDown.data() + row * y, row, bottomUp.data() + row * (video.height - 1 - y));
            video.frames.push_back(std::move(bottomUp));
        }
    };
    while (static_cast<int>(video.frames.size()) < maxFrames && av_read_frame(format.get(), packet.get()) >= 0) {
        if (packet->stream_index == stream && avcodec_send_packet(decoder.get(), packet.get()) == 0) drain();
        av_packet_unref(packet.get());
    }
    // A null packet tells the decoder that the input has ended, so it hands out the frames it held
    // back for reordering. If maxFrames is already reached, drain takes none.
    avcodec_send_packet(decoder.get(), nullptr);
    drain();
    // Also reached when maxFrames is 0 or less, since neither loop runs then.
    if (video.frames.empty()) return fail("no video frame decodes");
    return video;
}

}  // namespace engine
