#pragma once
// EmojiManager: plays emoji stickers on a role and runs the sticker
// recordings.
//
// A sticker is a template "Emoji/<emojiPath>/<emojiName>.prefab" whose
// children (found depth-first by name) hold its parts: "Foreground" (a
// canvas; its first text is the subtitle), "Background" (a canvas),
// "EnvEffect" (optional particles), "AudioSource", "AnimationClip" (a legacy
// player whose clip is the role's body clip) and "CameraClip" (optional, a
// legacy player holding a camera clip). A sticker record (`EmojiInfoPB`)
// gives the seconds of one play in `Totaltime`.
//
// Road of a sticker: EmojiCreate loads and instantiates the template once per
// emoji name (the cache is keyed by the name alone), sets it up on the role
// (body clip into the engine animator's placeholders, camera clip onto the
// rig, mount-slot clothes taken off) and keeps it hidden; EmojiPlay shows it
// and starts body, camera, sound and particles; the frame after the play's
// timer falls below 0 the play completes ("OnEmojiCompleted"), starting again
// when looping. An armed MP4 or GIF starts at a completion and stops at the
// next one (with looping on it covers exactly one play), answering
// "StopEmojiMp4Video" / "StopEmojiRecordGif" with the path; the armed PNG is
// taken by EmojiScreenShot, which the script module calls on the body clip's
// "OnEmojiScreenShot" event.
//
// The camera rig and the PNG screenshot are reached through EmojiSeams; an
// empty slot logs a warning and the step does nothing.
//
// A scene singleton (MonoSingleton), driven by the dispatcher's emoji rows,
// the developer consoles and the script module. Answers go through
// CallBackManager; an empty key answers nobody. Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/singleton.h"
#include "engine/anim/animation_clip.h"
#include "engine/core/math.h"

namespace engine {
class AudioSource;
class ParticleSystem;
class Text;
class Transform;
}  // namespace engine

namespace stage {

// What the sticker player asks of the camera rig and of the PNG screenshot.
// Each takes the callback key last, as the rig's operations do.
struct EmojiSeams {
    // Adds a camera clip to the rig under the clip's own name.
    static inline std::function<void(std::shared_ptr<engine::AnimationClip> clip, const std::string& key)>
        AddEmojiCameraAni;
    // Plays a clip the rig holds, without making it the current clip.
    static inline std::function<void(const std::string& anim, const std::string& key)> OnPlayEmojiAni;
    // Loads "Animations/Camera/<anim>.anim" onto the rig.
    static inline std::function<void(const std::string& anim, const std::string& key)> SetCameraAni;
    // Plays a clip the rig holds as its current clip; leng in seconds.
    static inline std::function<void(const std::string& anim, float leng, const std::string& key)> OnPlayAni;
    // The sticker recordings; rectangles in screen pixels, origin lower left.
    static inline std::function<void(const std::string& micMute, std::int32_t videoWidth, std::int32_t videoHeight,
                                     engine::Rect rect, const std::string& key)>
        StartEmojiMp4Video;
    static inline std::function<void(const std::string& key)> StopEmojiMp4Video;
    static inline std::function<void(std::int32_t imageWidth, std::int32_t imageHeight, engine::Rect rect,
                                     const std::string& key)>
        StartEmojiRecordGif;
    static inline std::function<void(const std::string& key)> StopEmojiRecordGif;
    // The watermarked PNG: image size and crop rectangle in pixels.
    static inline std::function<void(std::int32_t imageWidth, std::int32_t imageHeight, engine::Rect rect,
                                     const std::string& key)>
        ScreenShotPNG;

    static void Reset();
};

class EmojiManager : public MonoSingleton<EmojiManager> {
    ENGINE_COMPONENT(EmojiManager)

public:
    EmojiManager() = default;
    EmojiManager(const EmojiManager& other) : MonoSingleton<EmojiManager>(other) {}

    static constexpr const char* kDefaultCameraClip = "Cam_FullBody_Front";
    static constexpr const char* kScreenShotEvent = "OnEmojiScreenShot";

    // --- The script module reads and writes these.
    engine::Ref<engine::Transform> currentEmoji;
    // Sticker instances by emoji name, created once and reused.
    std::map<std::string, engine::Ref<engine::Transform>> emojiMaps;
    // Each instance's own subtitle text, taken when it was created (keyed by
    // the instance's transform).
    std::map<const engine::Transform*, std::string> emojiSubtitleMaps;

    engine::Ref<engine::Text> subtitle;
    engine::Ref<engine::ParticleSystem> enveffect;
    engine::Ref<engine::AudioSource> audioSource;
    std::shared_ptr<engine::AnimationClip> animationClip;
    std::shared_ptr<engine::AnimationClip> cameraClip;
    float totaltime = 0;  // seconds of one play
    bool isPlay = false;
    bool isLoop = false;
    float timer = 0;      // seconds left in the running play
    std::string roleID;

    // The timing counter (the sticker timing tool arms and stops it).
    bool isReadyCounter = false;
    bool isCounter = false;
    float counterTimer = 0;  // seconds

    bool isReadyRecordMP4 = false;
    bool isPlayRecordMP4 = false;
    std::string micMute;  // stored unparsed
    std::int32_t _videoWidth = 0, _videoHeight = 0;
    engine::Rect _videoRect;

    bool isReadyRecordGiF = false;
    bool isPlayRecordGIF = false;
    std::int32_t imageWidth = 0, imageHeight = 0;
    engine::Rect imageRect;

    bool isReadyScreenShot = false;
    std::int32_t screenWidth = 0, screenHeight = 0;
    float shotWidth = 0, shotHeight = 0, shotScale = 0;

    // --- Host commands (through the dispatcher).
    // Returns true when answered within the call (a cached name), false when
    // the answer follows from a load, or on failure (answered false).
    bool EmojiCreate(const std::string& roleID, const std::string& emojiPath, const std::string& emojiName,
                     const std::vector<std::uint8_t>& bytes, const std::string& key);
    void EmojiPlay(const std::string& key);
    void EmojiClose(const std::string& key);
    void SetEmojiLoop(const std::string& loop, const std::string& key);
    void ChangeSubtitle(const std::string& text, const std::string& key);
    void ReadyEmojiMp4Video(const std::string& micMute, std::int32_t videoWidth, std::int32_t videoHeight,
                            engine::Rect rect, const std::string& key);
    void ReadyEmojiRecordGif(std::int32_t imageWidth, std::int32_t imageHeight, engine::Rect rect,
                             const std::string& key);
    void ReadyEmojiScreenShot(std::int32_t screenWidth, std::int32_t screenHeight, float shotWidth, float shotHeight,
                              float shotScale, const std::string& key);

    // --- The script module and the timing tool.
    // Takes the armed screenshot; nothing when none is armed.
    void EmojiScreenShot();
    // The subtitle becomes the first text on or below the child transName of
    // `transform` (depth-first).
    void SetCurrentSubtitle(engine::Transform* transform, const std::string& transName);
    // Records the current subtitle's text as `transform`'s own; a transform
    // already recorded keeps its text ("当前字幕已存在" logged as an error).
    void AddSubtitle(engine::Transform* transform);
    void StartRecordEmojiCounter();
    void StopRecordEmojiCounter();

    // Adds an "OnEmojiScreenShot" event at time 0 unless the clip has one.
    static void CheckScreenShotEvent(engine::AnimationClip& clip);
    // "true" or "false" in any letter case, surrounding white space ignored.
    static std::optional<bool> ParseTruthValue(const std::string& text);

    void Update() override;
    void OnDestroy() override;

private:
    struct PendingCreate {
        std::string roleID;
        float totaltime = 0;
        std::string key;
    };

    void EmojiInit(const std::string& roleID, const std::string& emojiName, float totaltime);
    void OnEmojiCompleted();
    void OnTemplateInstantiated(const std::string& emojiName, engine::GameObject* instance);
    void FailPending(const std::string& emojiName);
    // Camera step of play and close: the sticker's own clip, else the default.
    void PlayCamera();

    // Emoji names whose template is loading or queued -> the creates waiting
    // for it, first the one that asked for the load.
    std::map<std::string, std::vector<PendingCreate>> pendingCreates_;
};

}  // namespace stage
