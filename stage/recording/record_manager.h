#pragma once
// RecordManager: the stage's recording service, a scene singleton. It
// records what the recording cameras render as
// - a full-screen MP4 (StartRecording / StopRecording), optionally with the
//   microphone, watermarked;
// - a sticker MP4 of a screen rectangle (StartEmojiMp4Recording), likewise;
// - a full-screen GIF (StartRecordGIF / StopRecordGif), no watermark;
// - a sticker GIF of a rectangle (StartEmojiGifRecording), watermarked,
//   every fifth frame at 0.1 s a frame;
// - a JPG sequence of a rectangle (StartRecordJPG), no watermark.
// Outputs are named by RecordingNames in the encoders' output folder.
//
// Watermarked starts are deferred: they first request the watermark texture
// bundle and start in its load callback (within the call once the bundle
// was requested before), so they return before the recording has begun.
// A stop before its deferred start ran cancels the start and answers
// nothing. A start of a kind that is still recording first ends that
// recording as its stop would, without a callback (the path is logged).
// Each stop returns at once; its callback gets the finished path on the main
// thread in a later frame, or is never called when nothing was recording or
// the file could not be finished (the error is logged).
//
// Each kind keeps its own encoder, input and (for the MP4s) audio input, so
// kinds may overlap; each input lays the one watermark panel out for itself
// before its pass. The microphone is shared and belongs to the MP4 that
// asked for it last: stopping either MP4 with the microphone ends it.
// Rectangles are screen pixels, origin at the lower left.
//
// The camera rig calls InitFunc once, before any recording. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/singleton.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"

namespace engine {
class AudioInput;
class AudioSource;
class Camera;
class FrameWriter;
class MediaEncoder;
}  // namespace engine

namespace stage {

class CameraInput;
class EmojiCameraInput;
class JPGRecorder;

// The completion of every stop: the path of the finished file or folder.
using FinishCallbackDelegate = std::function<void(const std::string& _Path)>;

class RecordManager final : public MonoSingleton<RecordManager> {
    ENGINE_COMPONENT(RecordManager)

public:
    RecordManager();
    RecordManager(const RecordManager& other);
    ~RecordManager() override;

    // Set-up: the recording cameras (main camera first), the microphone's
    // audio source on the first camera's object, the watermark camera
    // ("WaterMarkCamera", found by name; its title "WaterMarkTittle" reads
    // "Lumora"), switched off.
    void InitFunc(std::vector<engine::Camera*> cameras);
    // The manager InitFunc ran on; null before.
    static RecordManager* GetInstance() noexcept { return m_instance.get(); }

    // Sizes the watermark panel to width x height (pixels of the frame it is
    // drawn in, from its top left corner) and writes the user's name.
    void InitWaterMark(int width, int height);
    // "@" + the name; a name of 10 or more UTF-16 code units keeps its first
    // and last 4 units around "....", a surrogate pair at either cut kept whole.
    static std::string WaterMarkName(std::string_view userName);

    void StartRecording(bool recordMicrophone, int videoWidth, int videoHeight);
    void StopRecording(FinishCallbackDelegate callback);
    void StartEmojiMp4Recording(bool recordMicrophone, int videoWidth, int videoHeight, engine::Rect rect);
    void StopEmojiMp4Recording(FinishCallbackDelegate callback);
    // frameDuration: seconds a frame.
    void StartRecordGIF(int videoWidth, int videoHeight, float frameDuration, int frameSkip);
    void StopRecordGif(FinishCallbackDelegate callback);
    void StartEmojiGifRecording(int imageWidth, int imageHeight, engine::Rect rect);
    void StopEmojiGifRecording(FinishCallbackDelegate callback);
    void StartRecordJPG(int videoWidth, int videoHeight, engine::Rect rect, int frameSkip);
    void StopRecordJPG(FinishCallbackDelegate callback);

    // The microphone routine, to be run on the manager: loops the default
    // device's capture through the microphone source, muted, and plays the
    // source once the capture has begun.
    engine::Routine StartMicrophone();
    void StopMicrophone();
    // Deletes the last finished MP4 of either kind, when it exists.
    void RemoveRecording();

    // State the recordings leave behind.
    bool recordMicrophone() const noexcept { return m_recordMicrophone; }
    int sampleRate() const noexcept { return m_sampleRate; }
    int channelCount() const noexcept { return m_channelCount; }
    const std::string& resultPath() const noexcept { return m_resultPath; }
    engine::Camera* waterMarkCamera() const noexcept;
    engine::AudioSource* microphoneSource() const noexcept;
    const std::vector<engine::Camera*>& recordCameras() const noexcept { return m_recordCamera; }

    // Tests: the manager reference is dropped.
    static void ResetInstance() noexcept { m_instance.reset(); }

private:
    enum class Kind { Video, EmojiMp4, EmojiGif };
    struct Pending;

    // Runs `start` once the watermark texture's load has answered, unless a
    // stop or a newer start of `kind` came first.
    void DeferWaterMarked(Kind kind, std::function<void()> start);
    bool CancelPending(Kind kind);
    // The panel's set-up an input runs before each of its passes.
    std::function<void()> WaterMarkLayout(int width, int height);
    void RunMicrophone();
    void EndMicrophoneOf(std::unique_ptr<engine::AudioInput>& audioInput);
    // Ends a running recording of each kind; false when none runs.
    bool EndVideo(FinishCallbackDelegate callback);
    bool EndEmojiMp4(FinishCallbackDelegate callback);
    bool EndEmojiGif(FinishCallbackDelegate callback);
    bool EndGif(FinishCallbackDelegate callback);
    bool EndJPG(FinishCallbackDelegate callback);
    // Finishes `writer`, kept alive until it completes; `storeResult` keeps
    // the path as the last finished MP4.
    template <class Writer>
    void Finish(std::shared_ptr<Writer> writer, const char* savedLog, bool storeResult, FinishCallbackDelegate callback);
    void Finished(const engine::FrameWriter* writer);

    static inline engine::Ref<RecordManager> m_instance;

    std::shared_ptr<engine::MediaEncoder> m_gifRecorder;
    std::unique_ptr<CameraInput> m_gifInput;
    bool m_recordMicrophone = false;
    int m_sampleRate = 0;
    int m_channelCount = 0;
    std::shared_ptr<engine::MediaEncoder> m_recorder;
    std::shared_ptr<engine::MediaEncoder> m_virtualRecorder;
    std::unique_ptr<CameraInput> m_cameraInput;
    std::vector<engine::Camera*> m_recordCamera;
    std::unique_ptr<engine::AudioInput> m_audioInput;       // the full-screen MP4's
    std::unique_ptr<engine::AudioInput> m_emojiAudioInput;  // the sticker MP4's
    engine::Ref<engine::AudioSource> m_microphoneSource;
    std::string m_resultPath;
    std::shared_ptr<engine::MediaEncoder> gifRecorder;
    // Each cropped recording keeps its own input, so an overlap cannot leave
    // one of them rendering on into a finished writer.
    std::unique_ptr<EmojiCameraInput> emojiCameraInput;  // the sticker MP4's
    std::unique_ptr<EmojiCameraInput> emojiGifInput;
    std::unique_ptr<EmojiCameraInput> jpgInput;
    std::shared_ptr<JPGRecorder> jpgRecorder;
    engine::Ref<engine::Camera> waterMarkCamera_;

    std::unique_ptr<Pending> pending_;
    engine::RoutineHandle microphoneRoutine_;
    // Writers between their stop and their completion.
    std::vector<std::shared_ptr<engine::FrameWriter>> finishing_;
};

}  // namespace stage
