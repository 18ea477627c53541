// MP4 writing on FFmpeg's libraries: H.264 through x264, AAC through the
// built-in encoder. Runs on the encoder's thread only.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <mutex>
#include <cmath>
#include <vector>

#include "engine/media/detail/encoder_backend.h"

namespace engine::detail {

namespace {

// Chosen so that a 1080x1920 recording keeps 30 frames a second on this
// machine's cores (figures in docs/architecture.md).
constexpr const char* kX264Preset = "veryfast";
// At 90000 ticks a second the usual frame rates divide evenly: 30 frames a second gives 3000 ticks
// a frame, 60 gives 1500.
constexpr AVRational kVideoTimeBase{1, 90000};

std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// Open builds the encoders and the container, then WriteFrame and WriteSamples feed them and Close
// flushes. The first video frame sets time zero for both tracks: sound that arrives earlier waits
// in early_, later sound is split by channel into pending_. DrainAudio cuts pending_ into
// encoder-sized frames, and Encode moves finished packets of either codec into the file.
class MP4Backend final : public EncoderBackend {
public:
    // Copes with a half-opened backend, since a failed Open leaves the later pointers null. pb is
    // a field of format_, so it is closed before format_ is freed; after a successful Close it is
    // already null.
    ~MP4Backend() override {
        if (video_) avcodec_free_context(&video_);
        if (audio_) avcodec_free_context(&audio_);
        if (frame_) av_frame_free(&frame_);
        if (audioFrame_) av_frame_free(&audioFrame_);
        if (packet_) av_packet_free(&packet_);
        if (sws_) sws_freeContext(sws_);
        if (format_) {
            if (format_->pb) avio_closep(&format_->pb);
            avformat_free_context(format_);
        }
    }

    bool Open(const std::string& path, const MP4Settings& s, std::string& error) {
        s_ = s;
        int rc = avformat_alloc_output_context2(&format_, nullptr, "mp4", path.c_str());
        if (rc < 0 || !format_) return Fail(error, "cannot create MP4 output", rc);

        const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
        if (!h264) return Fail(error, "no H.264 encoder", 0);
        video_ = avcodec_alloc_context3(h264);
        video_->width = s.width;
        video_->height = s.height;
        video_->pix_fmt = AV_PIX_FMT_YUV420P;
        video_->time_base = kVideoTimeBase;
        video_->framerate = {s.frameRate, 1};
        video_->bit_rate = s.videoBitRate;
        video_->rc_max_rate = s.videoBitRate;
        video_->rc_buffer_size = s.videoBitRate;
        // Frames between key frames: 30 frames a second with an interval of 2 gives 60. The
        // minimum is set to the same number, so the spacing stays fixed.
        video_->gop_size = s.frameRate * s.keyFrameInterval;
        video_->keyint_min = video_->gop_size;
        // MP4 keeps codec headers once in the container, not in the stream. The flag must be set
        // before avcodec_open2, which then fills the extradata that
        // avcodec_parameters_from_context copies to the stream.
        if (format_->oformat->flags & AVFMT_GLOBALHEADER) video_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        av_opt_set(video_->priv_data, "preset", kX264Preset, 0);
        // A fixed key-frame interval: no extra key frames at scene cuts.
        std::string params = "scenecut=0:keyint=" + std::to_string(video_->gop_size) +
                             ":min-keyint=" + std::to_string(video_->gop_size);
        av_opt_set(video_->priv_data, "x264-params", params.c_str(), 0);
        if ((rc = avcodec_open2(video_, h264, nullptr)) < 0) return Fail(error, "cannot open H.264 encoder", rc);
        videoStream_ = avformat_new_stream(format_, nullptr);
        avcodec_parameters_from_context(videoStream_->codecpar, video_);
        videoStream_->time_base = kVideoTimeBase;
        videoStream_->avg_frame_rate = video_->framerate;

        // A sample rate of 0 means a silent file: audio_ stays null, and the write and close paths
        // test it before they touch sound.
        if (s.sampleRate > 0) {
            const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
            if (!aac) return Fail(error, "no AAC encoder", 0);
            audio_ = avcodec_alloc_context3(aac);
            audio_->sample_fmt = AV_SAMPLE_FMT_FLTP;
            audio_->sample_rate = s.sampleRate;
            av_channel_layout_default(&audio_->ch_layout, s.channels);
            audio_->bit_rate = s.audioBitRate;
            audio_->time_base = {1, s.sampleRate};
            if (format_->oformat->flags & AVFMT_GLOBALHEADER) audio_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
            if ((rc = avcodec_open2(audio_, aac, nullptr)) < 0) return Fail(error, "cannot open AAC encoder", rc);
            audioStream_ = avformat_new_stream(format_, nullptr);
            avcodec_parameters_from_context(audioStream_->codecpar, audio_);
            audioStream_->time_base = audio_->time_base;
            // An encoder that reports 0 takes frames of any length; 1024 then serves as the chunk
            // size.
            audioFrameSize_ = audio_->frame_size > 0 ? audio_->frame_size : 1024;
            smallLastFrame_ = (aac->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) != 0;
            pending_.resize(s.channels);
            audioFrame_ = av_frame_alloc();
        }

        if ((rc = avio_open(&format_->pb, path.c_str(), AVIO_FLAG_WRITE)) < 0)
            return Fail(error, "cannot open " + path + " for writing", rc);
        // The header describes the streams, so both must exist by now. Writing it may also change
        // a stream's time base, which is why Encode rescales each packet.
        if ((rc = avformat_write_header(format_, nullptr)) < 0) return Fail(error, "cannot write MP4 header", rc);

        frame_ = av_frame_alloc();
        frame_->format = AV_PIX_FMT_YUV420P;
        frame_->width = s.width;
        frame_->height = s.height;
        if (av_frame_get_buffer(frame_, 0) < 0) return Fail(error, "out of memory", 0);
        packet_ = av_packet_alloc();
        sws_ = sws_getContext(s.width, s.height, AV_PIX_FMT_RGBA, s.width, s.height, AV_PIX_FMT_YUV420P,
                              SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!sws_) return Fail(error, "no colour conversion", 0);
        return true;
    }

    bool WriteFrame(const std::uint8_t* rgba, std::int64_t ts, std::string& error) override {
        if (!started_) {
            started_ = true;
            firstTs_ = ts;
            // Sound committed before the first frame: keep what falls after it.
            for (auto& [chunkTs, chunk] : early_) AppendSamples(chunk.data(), static_cast<int>(chunk.size()) / s_.channels, chunkTs);
            early_.clear();
        }
        std::int64_t pts = av_rescale_q(ts - firstTs_, {1, 1'000'000'000}, kVideoTimeBase);
        // The encoder needs rising timestamps. Two frames with the same time, or one that steps
        // back, move to one tick after the last: 3000 followed by 3000 becomes 3001.
        if (pts <= lastPts_) pts = lastPts_ + 1;
        lastPts_ = pts;
        // The encoder may still hold a reference to the buffer of the previous picture; this gives
        // frame_ a fresh one in that case, so the conversion does not overwrite it.
        int rc = av_frame_make_writable(frame_);
        if (rc < 0) return Fail(error, "frame buffer", rc);
        // Bottom row first in memory: start at the last row with a negative
        // stride, so the scaler flips as it converts.
        int stride = s_.width * 4;
        const std::uint8_t* src[1] = {rgba + static_cast<std::ptrdiff_t>(stride) * (s_.height - 1)};
        int srcStride[1] = {-stride};
        sws_scale(sws_, src, srcStride, 0, s_.height, frame_->data, frame_->linesize);
        frame_->pts = pts;
        if (!Encode(video_, videoStream_, frame_, error)) return false;
        // The new frame moved the end of the video forward, so sound that was held back may now
        // fit.
        return audio_ ? DrainAudio(false, error) : true;
    }

    bool WriteSamples(const float* samples, int frames, std::int64_t ts, std::string& error) override {
        if (!audio_) return true;
        // Without a first frame there is no time zero to place the sound against, so it is copied
        // with its timestamp until WriteFrame can do so.
        if (!started_) {
            early_.emplace_back(ts, std::vector<float>(samples, samples + frames * s_.channels));
            return true;
        }
        AppendSamples(samples, frames, ts);
        return DrainAudio(false, error);
    }

    // The order matters: the video encoder is flushed, the sound is brought to the video's length
    // and flushed, and only then is the trailer written, which indexes the packets of both tracks.
    // Without a frame there is nothing to finish, and it fails.
    bool Close(std::string& error) override {
        if (!started_) return Fail(error, "no frame was recorded", 0);
        if (!Encode(video_, videoStream_, nullptr, error)) return false;
        if (audio_) {
            if (!DrainAudio(true, error)) return false;
            if (!Encode(audio_, audioStream_, nullptr, error)) return false;
        }
        int rc = av_write_trailer(format_);
        if (rc < 0) return Fail(error, "cannot finish the MP4 file", rc);
        // Closing writes out buffered bytes, so a full disk can show up only here; the result is
        // checked for that reason.
        rc = avio_closep(&format_->pb);
        if (rc < 0) return Fail(error, "cannot close the MP4 file", rc);
        return true;
    }

private:
    // Code 0 means there is no library error to append. It returns false so that callers can fail
    // in one statement.
    bool Fail(std::string& error, std::string text, int code) {
        error = code ? text + ": " + AvError(code) : text;
        return false;
    }

    // Samples land on the track at their time relative to the first frame;
    // after the first chunk they follow on from what came before.
    void AppendSamples(const float* samples, int frames, std::int64_t ts) {
        int skip = 0;
        if (!audioPlaced_) {
            audioPlaced_ = true;
            // Position of the chunk in samples from the first frame. At 48000 Hz, a chunk 10 ms
            // early gives -480 and one 20 ms late gives 960.
            std::int64_t at = av_rescale(ts - firstTs_, s_.sampleRate, 1'000'000'000);
            if (at < 0) {
                // Of 1024 samples starting at -480, the first 480 are dropped and 544 kept. A
                // chunk wholly before the first frame, say at -1440, is dropped, and the next
                // chunk is placed instead.
                skip = static_cast<int>(std::min<std::int64_t>(-at, frames));
                audioPlaced_ = skip < frames;
                if (!audioPlaced_) return;
            } else {
                // Silence fills the gap between the first frame and the first sound, because the
                // track itself starts at sample 0.
                for (auto& ch : pending_) ch.insert(ch.end(), static_cast<std::size_t>(at), 0.f);
            }
        }
        for (int c = 0; c < s_.channels; ++c) {
            auto& ch = pending_[c];
            for (int i = skip; i < frames; ++i) ch.push_back(samples[i * s_.channels + c]);
        }
    }

    // Sound is written no further than the video has reached, so both tracks
    // end together; at the end the track is filled or cut to the video's length.
    bool DrainAudio(bool last, std::string& error) {
        // End of the last frame, in samples. After one frame at 30 a second and 48000 Hz it is
        // 3000 ticks, or 1600 samples: one block of 1024 goes out, and the remaining room of 576
        // waits for the next frame.
        std::int64_t videoEnd = av_rescale_q(lastPts_ + FrameTicks(), kVideoTimeBase, {1, s_.sampleRate});
        if (last)
            for (auto& ch : pending_)
                if (audioWritten_ + static_cast<std::int64_t>(ch.size()) < videoEnd)
                    ch.resize(static_cast<std::size_t>(videoEnd - audioWritten_), 0.f);
        for (;;) {
            std::int64_t room = videoEnd - audioWritten_;
            int n = static_cast<int>(std::min<std::int64_t>({room, audioFrameSize_, static_cast<std::int64_t>(pending_[0].size())}));
            if (n <= 0) return true;
            if (n < audioFrameSize_ && !last) return true;
            // The final short block goes out as it is if the encoder accepts that; otherwise it is
            // padded with silence to a full frame.
            int send = n < audioFrameSize_ && !smallLastFrame_ ? audioFrameSize_ : n;
            // The encoder may keep a reference to the block sent before, so each one gets a new
            // buffer. Unref also clears the format fields, which av_frame_get_buffer needs set
            // again.
            av_frame_unref(audioFrame_);
            audioFrame_->format = AV_SAMPLE_FMT_FLTP;
            audioFrame_->sample_rate = s_.sampleRate;
            av_channel_layout_copy(&audioFrame_->ch_layout, &audio_->ch_layout);
            audioFrame_->nb_samples = send;
            if (av_frame_get_buffer(audioFrame_, 0) < 0) return Fail(error, "out of memory", 0);
            for (int c = 0; c < s_.channels; ++c) {
                auto* out = reinterpret_cast<float*>(audioFrame_->data[c]);
                std::copy_n(pending_[c].begin(), n, out);
                std::fill(out + n, out + send, 0.f);
                pending_[c].erase(pending_[c].begin(), pending_[c].begin() + n);
            }
            audioFrame_->pts = audioWritten_;
            // Counts real samples, without the padding; it is both the next timestamp and the
            // measure of room left.
            audioWritten_ += n;
            if (!Encode(audio_, audioStream_, audioFrame_, error)) return false;
            if (n < audioFrameSize_) return true;
        }
    }

    std::int64_t FrameTicks() const { return kVideoTimeBase.den / (kVideoTimeBase.num * s_.frameRate); }

    // Sends one frame, then takes packets until the encoder wants more input (EAGAIN) or is empty
    // (EOF). A null frame starts the flush, after which the codec accepts no further frames.
    bool Encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame, std::string& error) {
        int rc = avcodec_send_frame(codec, frame);
        if (rc < 0) return Fail(error, "encoding failed", rc);
        for (;;) {
            rc = avcodec_receive_packet(codec, packet_);
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
            if (rc < 0) return Fail(error, "encoding failed", rc);
            // Set before the rescale below, as FrameTicks counts in the video codec's time base.
            if (codec == video_) packet_->duration = FrameTicks();
            av_packet_rescale_ts(packet_, codec->time_base, stream->time_base);
            packet_->stream_index = stream->index;
            // Takes over the packet's data and leaves packet_ blank, ready for the next receive.
            // It also orders the packets of the two tracks by time.
            rc = av_interleaved_write_frame(format_, packet_);
            if (rc < 0) return Fail(error, "cannot write to the MP4 file", rc);
        }
    }

    MP4Settings s_;
    AVFormatContext* format_ = nullptr;
    AVCodecContext* video_ = nullptr;
    AVCodecContext* audio_ = nullptr;
    AVStream* videoStream_ = nullptr;
    AVStream* audioStream_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVFrame* audioFrame_ = nullptr;
    AVPacket* packet_ = nullptr;
    SwsContext* sws_ = nullptr;
    bool started_ = false;
    std::int64_t firstTs_ = 0;
    // Starts at -1 so that the first frame can have timestamp 0.
    std::int64_t lastPts_ = -1;
    bool audioPlaced_ = false;
    bool smallLastFrame_ = false;
    int audioFrameSize_ = 1024;
    std::int64_t audioWritten_ = 0;
    // One queue per channel, matching the planar float layout the AAC encoder is given; the queues
    // grow and shrink together, so the first one's size stands for them.
    std::vector<std::vector<float>> pending_;
    std::vector<std::pair<std::int64_t, std::vector<float>>> early_;
};

}  // namespace

// Returns null with error set when Open fails; the backend's destructor then releases whatever
// Open had created.
std::unique_ptr<EncoderBackend> OpenMP4(const std::string& path, const MP4Settings& s, std::string& error) {
    // The libraries' own chatter stays out of the log; failures come back as errors.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_ERROR); });
    auto backend = std::make_unique<MP4Backend>();
    if (!backend->Open(path, s, error)) return nullptr;
    return backend;
}

}  // namespace engine::detail
