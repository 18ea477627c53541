/*
 * Every recording pairs a writer with an input that feeds it frames, and the input pointer is the
 * sign that its kind is running. A start first ends the running recording of its kind, then
 * creates the writer and the input, for the watermarked kinds only inside a deferred callback. A
 * stop either cancels that waiting start or disposes the inputs and passes the writer to Finish.
 * Finish holds the writer until its completion arrives, then logs the path, releases the writer
 * and calls the user back. The MP4 kinds also share one microphone source and one flag that
 * records what the latest MP4 start asked for.
 */
#include "stage/recording/record_manager.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include <fmt/format.h>

#include "avatar/registry/role_manager.h"
#include "content/asset_path_utility.h"
#include "content/bundle_manager.h"
#include "core/utility_tools.h"
#include "engine/audio/audio_mixer.h"
#include "engine/audio/audio_source.h"
#include "engine/audio/microphone.h"
#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/realtime_clock.h"
#include "engine/core/transform.h"
#include "engine/core/text_encoding.h"
#include "engine/gfx/camera.h"
#include "engine/media/audio_input.h"
#include "engine/media/media_encoder.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "stage/recording/camera_input.h"
#include "stage/recording/jpg_recorder.h"
#include "stage/recording/recording_names.h"

namespace stage {

namespace {

constexpr int kVideoFrameRate = 30;
constexpr int kVideoBitRate = 10'000'000;
constexpr int kKeyFrameInterval = 2;  // seconds
constexpr int kVideoAudioBitRate = 96'000;
constexpr int kEmojiAudioBitRate = 64'000;
constexpr float kEmojiGifFrameDuration = 0.1f;
// Commits frames 1, 6, 11 and so on. At 0.1 s a frame the GIF plays at real speed when the screen
// renders 50 frames a second, as 5 / 50 = 0.1.
constexpr int kEmojiGifFrameSkip = 4;
constexpr int kJpgQuality = 100;
constexpr int kMicrophoneSeconds = 10;

const char* TrueFalse(bool value) { return value ? "True" : "False"; }

int SpeakerChannels() { return static_cast<int>(engine::AudioMixer::speakerMode()); }

bool HasMicrophone() { return !engine::Microphone::devices().empty(); }

// Null when the encoder cannot be created; the error is logged here, so callers just give up the
// start. A recording without the microphone passes 0 for both the sample rate and the channels.
std::shared_ptr<engine::MediaEncoder> CreateMP4(int width, int height, int sampleRate, int channels, int audioBitRate) {
    engine::MP4Settings settings;
    settings.width = width;
    settings.height = height;
    settings.frameRate = kVideoFrameRate;
    settings.sampleRate = sampleRate;
    settings.channels = channels;
    settings.videoBitRate = kVideoBitRate;
    settings.keyFrameInterval = kKeyFrameInterval;
    settings.audioBitRate = audioBitRate;
    std::string error;
    std::shared_ptr<engine::MediaEncoder> encoder = engine::MediaEncoder::CreateMP4(RecordingNames::Next(".mp4"), settings, &error);
    if (!encoder) engine::Debug::LogError("RecordManager: the MP4 recording does not start: " + error);
    return encoder;
}

std::shared_ptr<engine::MediaEncoder> CreateGIF(int width, int height, float frameDuration) {
    std::string error;
    std::shared_ptr<engine::MediaEncoder> encoder =
        engine::MediaEncoder::CreateGIF(RecordingNames::Next(".gif"), width, height, frameDuration, &error);
    if (!encoder) engine::Debug::LogError("RecordManager: the GIF recording does not start: " + error);
    return encoder;
}

}  // namespace

// The deferred watermarked starts still waiting for the texture's load, one
// token per kind (0: none). A newer start or a stop replaces the token, so
// the older callback finds it changed and does nothing.
struct RecordManager::Pending {
    // Shared by all kinds and only counted up, so a token is not handed out twice. The first one
    // is 1, which leaves 0 free to mean that nothing waits. If a start takes token 1 and a restart
    // token 2, the callback holding 1 finds 2 and leaves.
    std::uint64_t next = 0;
    std::uint64_t token[3] = {0, 0, 0};
};

RecordManager::RecordManager() : pending_(std::make_unique<Pending>()) {}

// A copy (Instantiate) starts with no recordings of its own.
RecordManager::RecordManager(const RecordManager& other)
    : MonoSingleton<RecordManager>(other), pending_(std::make_unique<Pending>()) {}

RecordManager::~RecordManager() = default;

engine::Camera* RecordManager::waterMarkCamera() const noexcept { return waterMarkCamera_.get(); }

engine::AudioSource* RecordManager::microphoneSource() const noexcept { return m_microphoneSource.get(); }

// Can run again on the same manager: the microphone state is reset and the cameras are replaced.
// Without a live first camera there is no microphone source, and MP4s are then recorded without an
// audio input.
void RecordManager::InitFunc(std::vector<engine::Camera*> cameras) {
    m_recordMicrophone = false;
    m_sampleRate = 0;
    m_channelCount = 0;
    m_recordCamera = std::move(cameras);
    m_microphoneSource = nullptr;
    if (!m_recordCamera.empty() && m_recordCamera.front() && m_recordCamera.front()->alive())
        m_microphoneSource = m_recordCamera.front()->gameObject()->GetOrAddComponent<engine::AudioSource>();
    else
        engine::Debug::LogError("RecordManager: no recording camera, so no microphone source");
    m_instance = this;

    engine::GameObject* object = engine::GameObject::Find("WaterMarkCamera");
    // A second set-up finds no active one: the first switched it off.
    if (!object && waterMarkCamera_) object = waterMarkCamera_->gameObject();
    // Cleared first, so that a scene without the object, or an object without a camera, ends with
    // no watermark rather than an old reference.
    waterMarkCamera_ = nullptr;
    if (object) {
        waterMarkCamera_ = object->GetComponent<engine::Camera>();
        if (engine::Transform* title = UtilityTools::FindChildRecursion(object->transform(), "WaterMarkTittle"))
            if (auto* text = title->gameObject()->GetComponent<engine::Text>()) text->setText("Lumora");
        // Stays off between passes; the watermark pass switches it on for its own render.
        object->SetActive(false);
    }
    if (!waterMarkCamera_) engine::Debug::LogWarning("RecordManager: no WaterMarkCamera, recordings carry no watermark");
}

std::string RecordManager::WaterMarkName(std::string_view userName) {
    const std::u16string units = engine::Utf8ToUtf16(userName);
    // Nine units pass unchanged. The ten of "abcdefghij" become "@abcd....ghij".
    if (units.size() < 10) return "@" + std::string(userName);
    // Lengths stay in UTF-16 units; a pair the cut would halve stays whole.
    std::size_t head = 4, tail = 4;
    // If units 3 and 4 form a pair, the head grows to 5 units. The tail can grow to 5 in the same
    // way, and since at least 10 units are present the two parts never overlap.
    if (engine::IsHighSurrogate(units[head - 1]) && engine::IsLowSurrogate(units[head])) ++head;
    const std::size_t tailStart = units.size() - tail;
    if (engine::IsLowSurrogate(units[tailStart]) && engine::IsHighSurrogate(units[tailStart - 1])) ++tail;
    return "@" + engine::Utf16ToUtf8(std::u16string_view(units).substr(0, head)) + "...." +
           engine::Utf16ToUtf8(std::u16string_view(units).substr(units.size() - tail));
}

// Safe to repeat, and repeated by the inputs before each pass, because overlapping recordings
// resize the same panel. Without a watermark camera it does nothing.
void RecordManager::InitWaterMark(int width, int height) {
    engine::Camera* camera = waterMarkCamera_.get();
    if (!camera) return;
    engine::Transform* panel = UtilityTools::FindChildRecursion(camera->transform(), "WaterMarkPanel");
    auto* rect = dynamic_cast<engine::RectTransform*>(panel);
    if (!rect) {
        engine::Debug::LogError("RecordManager: the watermark camera has no WaterMarkPanel");
        return;
    }
    rect->setSizeDelta({static_cast<float>(width), static_cast<float>(height)});
    // Integer halves: a 721 x 1281 frame gives the position (360, -640), y counting downwards as
    // negative.
    rect->setAnchoredPosition({static_cast<float>(width / 2), static_cast<float>(-(height / 2))});
    if (engine::Transform* t = panel->Find("WaterMarkText"))
        if (auto* text = t->gameObject()->GetComponent<engine::Text>()) text->setText(WaterMarkName(avatar::UserData::userName));
    if (engine::Transform* image = panel->Find("WaterMarkImage")) image->gameObject()->SetActive(true);
}

// The returned function is kept by an input, so it holds a reference to the manager and looks it
// up at each call. It does nothing once the manager is gone.
std::function<void()> RecordManager::WaterMarkLayout(int width, int height) {
    engine::Ref<RecordManager> self(this);
    return [self, width, height] {
        if (RecordManager* manager = self.get()) manager->InitWaterMark(width, height);
    };
}

void RecordManager::DeferWaterMarked(Kind kind, std::function<void()> start) {
    // The token is stored before the load is requested, since the callback may run inside that
    // request and would otherwise not recognise its own start.
    const std::uint64_t token = ++pending_->next;
    pending_->token[static_cast<int>(kind)] = token;
    engine::Ref<RecordManager> self(this);
    // Whatever the load's result: the texture is only asked for.
    BundleManager::Instance().LoadTextureAsync(
        AssetPathUtiity::AssetPath_WaterMark, [self, kind, token, start = std::move(start)](const HandlerParamPtr&) {
            RecordManager* manager = self.get();
            if (!manager || manager->pending_->token[static_cast<int>(kind)] != token) return;
            // Cleared before the start runs: from here on a stop must end a recording, not cancel
            // a waiting one.
            manager->pending_->token[static_cast<int>(kind)] = 0;
            start();
        });
}

// True only if a start was still waiting. The public stops use this to choose between cancelling
// and ending.
bool RecordManager::CancelPending(Kind kind) {
    std::uint64_t& token = pending_->token[static_cast<int>(kind)];
    if (!token) return false;
    token = 0;
    return true;
}

// The earlier routine is stopped first, so two of them do not wait on the same device and both
// play the source.
void RecordManager::RunMicrophone() {
    StopCoroutine(microphoneRoutine_);
    microphoneRoutine_ = StartCoroutine(StartMicrophone());
}

// Everything up to the first wait runs without a frame's delay, so the flag, sample rate and
// channel count are set even when there is no microphone or source.
engine::Routine RecordManager::StartMicrophone() {
    m_recordMicrophone = true;
    engine::AudioSource* source = m_microphoneSource.get();
    if (source) {
        source->setLoop(true);
        source->setMute(true);
    }
    m_sampleRate = engine::AudioMixer::outputSampleRate();
    m_channelCount = SpeakerChannels();
    if (!source || !HasMicrophone()) co_return;  // no capture: the source never plays
    // The clip is a looping buffer of 10 seconds, which matches the looping source: capture and
    // playback go round it together for as long as the recording lasts.
    source->setClip(engine::Microphone::Start("", true, kMicrophoneSeconds, engine::AudioMixer::outputSampleRate()));
    // Until the device delivers; a capture ended meanwhile leaves the source silent.
    while (engine::Microphone::GetPosition("") <= 0) {
        if (!engine::Microphone::IsRecording("")) co_return;
        co_await engine::NextFrame{};
    }
    // Looked up again because frames may have passed in the wait, and the source may have gone
    // with its camera object.
    if (engine::AudioSource* live = m_microphoneSource.get()) live->Play();
}

void RecordManager::StopMicrophone() {
    if (HasMicrophone()) engine::Microphone::End("");
}

// Called when either MP4 kind ends or is cancelled, with that kind's own audio input, which may be
// null. The flag belongs to the latest MP4 start, not to the kind that ends: if it is set, the
// device stops even when the other kind is still recording.
void RecordManager::EndMicrophoneOf(std::unique_ptr<engine::AudioInput>& audioInput) {
    // The kind's own tap goes in any case: it must not feed a finished file.
    if (audioInput) audioInput->Dispose();
    audioInput.reset();
    engine::AudioSource* source = m_microphoneSource.get();
    if (m_recordMicrophone) {
        if (source) source->setMute(true);
        StopMicrophone();
        return;
    }
    // The capture goes on for whoever asked last; with no tap left to keep
    // it off the speaker, the source falls silent.
    if (source && !m_audioInput && !m_emojiAudioInput) source->setMute(true);
}

// ---- full-screen MP4 --------------------------------------------------------

void RecordManager::StartRecording(bool recordMicrophone, int videoWidth, int videoHeight) {
    engine::Debug::Log(
        fmt::format("[虚拟拍摄]开始录制视频 接口参数  {0} {1}   {2}", TrueFalse(recordMicrophone), videoWidth, videoHeight));
    // A waiting start and a running recording are separate states, so both are cleared. The old
    // recording is finished without a callback.
    CancelPending(Kind::Video);
    EndVideo(nullptr);
    // Set only after the old recording has ended, because ending it reads the old value. Set to
    // false earlier, it would leave the old capture running.
    m_recordMicrophone = recordMicrophone;
    if (recordMicrophone) RunMicrophone();
    // Taken now and copied into the callback, so a later start cannot change the format of this
    // recording.
    const int sampleRate = recordMicrophone ? engine::AudioMixer::outputSampleRate() : 0;
    const int channels = recordMicrophone ? SpeakerChannels() : 0;
    // One clock goes to both the camera input and the audio input, so that picture and sound are
    // timed alike.
    engine::RealtimeClock clock;
    // The bare `this` is valid in the callback: DeferWaterMarked checks that the manager still
    // exists before it runs the start.
    DeferWaterMarked(Kind::Video, [this, recordMicrophone, videoWidth, videoHeight, sampleRate, channels, clock] {
        // Sized to the frame it is drawn in: the video's, which is the
        // screen's when the host records at screen size.
        InitWaterMark(videoWidth, videoHeight);
        m_virtualRecorder = CreateMP4(videoWidth, videoHeight, sampleRate, channels, kVideoAudioBitRate);
        // No input is created after a failure, so a later stop finds nothing running and its
        // callback is not called.
        if (!m_virtualRecorder) return;
        m_cameraInput = std::make_unique<CameraInput>(m_virtualRecorder, clock, waterMarkCamera_.get(), m_recordCamera);
        m_cameraInput->waterMarkLayout = WaterMarkLayout(videoWidth, videoHeight);
        if (recordMicrophone && m_microphoneSource)
            m_audioInput = std::make_unique<engine::AudioInput>(m_virtualRecorder, *m_microphoneSource, clock, true);
        // Runs in both cases: a start without the microphone mutes the source, one with it makes
        // the source heard by the audio input.
        if (engine::AudioSource* source = m_microphoneSource.get()) source->setMute(!recordMicrophone);
    });
}

void RecordManager::StopRecording(FinishCallbackDelegate callback) {
    engine::Debug::Log("[虚拟拍摄]结束录制视频....");
    // The microphone is started before the deferral, so it has to be ended even though no file
    // exists yet. The callback is dropped.
    if (CancelPending(Kind::Video)) {
        EndMicrophoneOf(m_audioInput);
        engine::Debug::Log("RecordManager: the video stopped before it started; nothing was recorded");
        return;
    }
    EndVideo(std::move(callback));
}

// The order matters: the audio input and the camera input are disposed first, which drains frames
// still on their way into the encoder, and only then is the encoder finished. Moving the encoder
// out leaves the member empty for the next start.
bool RecordManager::EndVideo(FinishCallbackDelegate callback) {
    if (!m_cameraInput) return false;
    EndMicrophoneOf(m_audioInput);
    m_cameraInput->Dispose();
    m_cameraInput.reset();
    Finish(std::move(m_virtualRecorder), "Saved recording to: ", true, std::move(callback));
    return true;
}

// ---- sticker MP4 ------------------------------------------------------------

void RecordManager::StartEmojiMp4Recording(bool recordMicrophone, int videoWidth, int videoHeight, engine::Rect rect) {
    engine::Debug::Log(
        fmt::format("[表情包]开始录制视频 接口参数  {0} {1}   {2}", TrueFalse(recordMicrophone), videoWidth, videoHeight));
    // As for the full-screen MP4: the old sticker recording ends before the microphone flag is
    // overwritten.
    CancelPending(Kind::EmojiMp4);
    EndEmojiMp4(nullptr);
    m_recordMicrophone = recordMicrophone;
    // Its first step runs now: the sample rate and channels are known below.
    if (recordMicrophone) RunMicrophone();
    engine::RealtimeClock clock;
    DeferWaterMarked(Kind::EmojiMp4, [this, recordMicrophone, videoWidth, videoHeight, rect, clock] {
        // The panel takes the rectangle's size, not the video's, since the crop is scaled
        // afterwards. A 400 x 300 rectangle recorded at 200 x 150 is laid out at 400 x 300 and
        // shrinks with the picture. Fractions are cut off, so 400.7 counts as 400.
        InitWaterMark(static_cast<int>(rect.width), static_cast<int>(rect.height));
        // Read from the members when the callback runs, unlike the full-screen start, which copies
        // its values beforehand.
        const int sampleRate = recordMicrophone ? m_sampleRate : 0;
        const int channels = recordMicrophone ? m_channelCount : 0;
        m_recorder = CreateMP4(videoWidth, videoHeight, sampleRate, channels, kEmojiAudioBitRate);
        if (!m_recorder) return;
        emojiCameraInput =
            std::make_unique<EmojiCameraInput>(m_recorder, clock, rect, waterMarkCamera_.get(), m_recordCamera);
        emojiCameraInput->waterMarkLayout = WaterMarkLayout(static_cast<int>(rect.width), static_cast<int>(rect.height));
        // A start without the microphone leaves the source's mute state alone.
        if (recordMicrophone && m_microphoneSource) {
            m_emojiAudioInput = std::make_unique<engine::AudioInput>(m_recorder, *m_microphoneSource, clock, true);
            m_microphoneSource->setMute(false);
        }
    });
}

void RecordManager::StopEmojiMp4Recording(FinishCallbackDelegate callback) {
    if (CancelPending(Kind::EmojiMp4)) {
        EndMicrophoneOf(m_emojiAudioInput);
        engine::Debug::Log("RecordManager: the sticker video stopped before it started; nothing was recorded");
        return;
    }
    EndEmojiMp4(std::move(callback));
}

// Same order as EndVideo: both inputs stop before the encoder is finished, and a missing camera
// input means nothing was recording.
bool RecordManager::EndEmojiMp4(FinishCallbackDelegate callback) {
    if (!emojiCameraInput) return false;
    EndMicrophoneOf(m_emojiAudioInput);
    emojiCameraInput->Dispose();
    emojiCameraInput.reset();
    Finish(std::move(m_recorder), "Saved recording to: ", true, std::move(callback));
    return true;
}

// ---- sticker GIF ------------------------------------------------------------

void RecordManager::StartEmojiGifRecording(int imageWidth, int imageHeight, engine::Rect rect) {
    CancelPending(Kind::EmojiGif);
    EndEmojiGif(nullptr);
    // No microphone is involved, so neither this start nor its stop touches the audio state.
    DeferWaterMarked(Kind::EmojiGif, [this, imageWidth, imageHeight, rect] {
        InitWaterMark(static_cast<int>(rect.width), static_cast<int>(rect.height));
        gifRecorder = CreateGIF(imageWidth, imageHeight, kEmojiGifFrameDuration);
        if (!gifRecorder) return;
        // No clock is passed: the encoder was given a fixed frame duration, and the frames carry
        // the time 0.
        emojiGifInput =
            std::make_unique<EmojiCameraInput>(gifRecorder, std::nullopt, rect, waterMarkCamera_.get(), m_recordCamera);
        emojiGifInput->frameSkip = kEmojiGifFrameSkip;
        emojiGifInput->waterMarkLayout = WaterMarkLayout(static_cast<int>(rect.width), static_cast<int>(rect.height));
    });
}

void RecordManager::StopEmojiGifRecording(FinishCallbackDelegate callback) {
    if (CancelPending(Kind::EmojiGif)) {
        engine::Debug::Log("RecordManager: the sticker GIF stopped before it started; nothing was recorded");
        return;
    }
    EndEmojiGif(std::move(callback));
}

// With a null callback, as the start uses it, the file is still finished and its path logged, but
// nobody is told.
bool RecordManager::EndEmojiGif(FinishCallbackDelegate callback) {
    if (!emojiGifInput) return false;
    emojiGifInput->Dispose();
    emojiGifInput.reset();
    Finish(std::move(gifRecorder), "Saved animated GIF image to: ", false, std::move(callback));
    return true;
}

// ---- full-screen GIF --------------------------------------------------------

void RecordManager::StartRecordGIF(int videoWidth, int videoHeight, float frameDuration, int frameSkip) {
    // This kind is not deferred, so there is no token to cancel and the recording is set up when
    // the call returns.
    EndGif(nullptr);
    m_gifRecorder = CreateGIF(videoWidth, videoHeight, frameDuration);
    if (!m_gifRecorder) return;
    // The constructor without a watermark camera is used, so no layout is needed either.
    m_gifInput = std::make_unique<CameraInput>(m_gifRecorder, engine::RealtimeClock(), m_recordCamera);
    m_gifInput->frameSkip = frameSkip;
}

void RecordManager::StopRecordGif(FinishCallbackDelegate callback) { EndGif(std::move(callback)); }

// The path is not stored as the last result, so RemoveRecording does not delete GIFs.
bool RecordManager::EndGif(FinishCallbackDelegate callback) {
    if (!m_gifInput) return false;
    m_gifInput->Dispose();
    m_gifInput.reset();
    Finish(std::move(m_gifRecorder), "Saved recording to: ", false, std::move(callback));
    return true;
}

// ---- JPG sequence -----------------------------------------------------------

void RecordManager::StartRecordJPG(int videoWidth, int videoHeight, engine::Rect rect, int frameSkip) {
    EndJPG(nullptr);
    // Checked before the recorder is made, because its constructor creates the output folder at
    // once. A size of 0 x 720 therefore leaves no empty folder, though the previous sequence has
    // already been ended above.
    if (videoWidth < 1 || videoHeight < 1) {
        engine::Debug::LogError(fmt::format("RecordManager: no JPG sequence of {}x{}", videoWidth, videoHeight));
        return;
    }
    jpgRecorder = std::make_shared<JPGRecorder>(videoWidth, videoHeight, kJpgQuality);
    // This constructor takes neither a clock nor a watermark camera; JPG files carry no times.
    jpgInput = std::make_unique<EmojiCameraInput>(jpgRecorder, rect, m_recordCamera);
    jpgInput->frameSkip = frameSkip;
}

void RecordManager::StopRecordJPG(FinishCallbackDelegate callback) { EndJPG(std::move(callback)); }

// The path handed to the callback is the folder of the sequence, not a single file.
bool RecordManager::EndJPG(FinishCallbackDelegate callback) {
    if (!jpgInput) return false;
    jpgInput->Dispose();
    jpgInput.reset();
    Finish(std::move(jpgRecorder), "Saved recording to: ", false, std::move(callback));
    return true;
}

// ---- finishing --------------------------------------------------------------

template <class Writer>
void RecordManager::Finish(std::shared_ptr<Writer> writer, const char* savedLog, bool storeResult,
                           FinishCallbackDelegate callback) {
    // Without a writer there is no completion either, so the callback is not called.
    if (!writer) return;
    Writer* raw = writer.get();
    // Stored before finishing begins, so the writer lives until its completion even though the
    // member that owned it is already empty. Several writers can wait here at once, for instance
    // when a kind is restarted while its last file is still closing.
    finishing_.push_back(std::move(writer));
    engine::Ref<RecordManager> self(this);
    raw->FinishWriting([self, raw, savedLog, storeResult, callback = std::move(callback)](const std::string& path,
                                                                                          const std::string& error) {
        // If the manager has gone by now, the result is dropped: no log, no stored path and no
        // callback.
        RecordManager* manager = self.get();
        if (!manager) return;
        if (path.empty()) {
            engine::Debug::LogError("RecordManager: the recording could not be finished: " + error);
        } else {
            if (storeResult) manager->m_resultPath = path;
            engine::Debug::Log(savedLog + path);
        }
        // Last: the callback may start the next recording.
        manager->Finished(raw);
        // Failures are only logged; the callback runs for finished files alone.
        if (!path.empty() && callback) callback(path);
    });
}

// Finds the writer by its address without using the object, and releases the manager's hold on it.
void RecordManager::Finished(const engine::FrameWriter* writer) {
    std::erase_if(finishing_, [writer](const auto& w) { return w.get() == writer; });
}

// Uses the error code forms, so a file that is locked or already gone raises no exception. The
// stored path is kept, and a second call simply finds no file.
void RecordManager::RemoveRecording() {
    std::error_code ec;
    if (!m_resultPath.empty() && std::filesystem::exists(m_resultPath, ec)) std::filesystem::remove(m_resultPath, ec);
}

}  // namespace stage
