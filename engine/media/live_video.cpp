/*
 * Opens a V4L2 device through FFmpeg and decodes its video stream on a worker thread, which turns
 * pictures into bottom-first RGBA and overwrites the one stored before. Open builds the FFmpeg
 * objects step by step and starts the worker last; from then on those objects are the worker's
 * until it is joined. The owner polls TakeNewer, which shares just the picture, its size and its
 * serial with the worker, under one mutex.
 */
#include "engine/media/live_video.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace engine {

struct LiveVideo::State {
    AVFormatContext* format = nullptr;
    AVCodecContext* decoder = nullptr;
    SwsContext* scaler = nullptr;
    int stream = -1;
    std::atomic<bool> stop{false};
    std::thread worker;
    std::mutex lock;
    // Goes up by one per stored picture; 0 means none yet, so a caller starting at 0 gets the
    // first one it finds.
    std::uint64_t serial = 0;
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;  // bottom row first

    // The worker is joined before anything is freed, because it uses these objects without a lock.
    // This also cleans up when Open gives up half way: the thread is then not joinable and
    // pointers not yet filled are null.
    ~State() {
        stop = true;
        if (worker.joinable()) worker.join();
        sws_freeContext(scaler);
        avcodec_free_context(&decoder);
        if (format) avformat_close_input(&format);
    }

    void Run() {
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        std::vector<std::uint8_t> topDown;
        while (!stop && av_read_frame(format, packet) >= 0) {
            if (packet->stream_index == stream && avcodec_send_packet(decoder, packet) == 0) {
                while (avcodec_receive_frame(decoder, frame) == 0) {
                    const int w = frame->width, h = frame->height;
                    // Keeps the same context while size and pixel format stay the same, and
                    // replaces it when either changes.
                    scaler = sws_getCachedContext(scaler, w, h, static_cast<AVPixelFormat>(frame->format), w, h,
                                                  AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
                    if (!scaler) continue;
                    const std::size_t row = static_cast<std::size_t>(w) * 4;
                    topDown.resize(row * h);
                    std::uint8_t* dst[4] = {topDown.data(), nullptr, nullptr, nullptr};
                    int stride[4] = {static_cast<int>(row), 0, 0, 0};
                    sws_scale(scaler, frame->data, frame->linesize, 0, h, dst, stride);
                    // Locked after the conversion, so TakeNewer waits for the row copy at most,
                    // not for the scaler. With h = 480, row 0 lands in row 479.
                    std::lock_guard guard(lock);
                    width = w;
                    height = h;
                    rgba.resize(topDown.size());
                    for (int y = 0; y < h; ++y)
                        std::copy_n(topDown.data() + row * y, row, rgba.data() + row * (h - 1 - y));
                    ++serial;
                }
            }
            av_packet_unref(packet);
        }
        av_frame_free(&frame);
        av_packet_free(&packet);
    }
};

LiveVideo::LiveVideo(std::unique_ptr<State> state) : state_(std::move(state)) {}
LiveVideo::~LiveVideo() = default;

std::unique_ptr<LiveVideo> LiveVideo::Open(const std::string& device, std::string* error) {
    auto fail = [&](const std::string& why) -> std::unique_ptr<LiveVideo> {
        if (error) *error = why + ": " + device;
        return nullptr;
    };
    avdevice_register_all();
    const AVInputFormat* v4l2 = av_find_input_format("video4linux2");
    if (!v4l2) return fail("no V4L2 input in this FFmpeg");
    auto state = std::make_unique<State>();
    // A device that stops answering must not hold the owner when it closes.
    state->format = avformat_alloc_context();
    // The callback holds the State's address, which stays valid when the unique_ptr moves into the
    // LiveVideo.
    state->format->interrupt_callback = {[](void* s) { return static_cast<State*>(s)->stop.load() ? 1 : 0; }, state.get()};
    if (avformat_open_input(&state->format, device.c_str(), v4l2, nullptr) < 0) {
        state->format = nullptr;  // freed by the failed open
        return fail("cannot open the capture device");
    }
    if (avformat_find_stream_info(state->format, nullptr) < 0) return fail("no stream information");
    const AVCodec* codec = nullptr;
    state->stream = av_find_best_stream(state->format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (state->stream < 0 || !codec) return fail("no video stream");
    state->decoder = avcodec_alloc_context3(codec);
    if (!state->decoder ||
        avcodec_parameters_to_context(state->decoder, state->format->streams[state->stream]->codecpar) < 0 ||
        avcodec_open2(state->decoder, codec, nullptr) < 0)
        return fail("cannot open the decoder");
    State* raw = state.get();
    state->worker = std::thread([raw] { raw->Run(); });
    return std::unique_ptr<LiveVideo>(new LiveVideo(std::move(state)));
}

bool LiveVideo::TakeNewer(std::uint64_t& serial, int& width, int& height, std::vector<std::uint8_t>& rgba) {
    std::lock_guard guard(state_->lock);
    // A caller at serial 3 while the worker is at 5 gets picture 5; picture 4 is gone.
    if (state_->serial == serial || state_->rgba.empty()) return false;
    serial = state_->serial;
    width = state_->width;
    height = state_->height;
    rgba = state_->rgba;
    return true;
}

}  // namespace engine
