#pragma once
// CameraManager: the camera rig, a component on the stage's main camera
// object. One rig per process: nearly all of its state is class-level (the
// static members below), and its operations are class-level operations that
// take a callback key last (empty: nothing is reported). The component
// references taken when a rig is created stay until the next rig is made;
// one that was destroyed reads null and the operations that need it skip
// their step.
//
// It owns the camera mode, the follow target, the camera clips played on
// the rig's legacy clip player, the field of view of the rig camera and its
// child "camera0", the colour filter (`engine::LutFilter` on the camera), the
// close-up presets (close_up_presets.h) and the highlight switch, and the
// camera-line placeholder. Recording requests of the host and of the
// sticker player go through it to the recorder (`RigRecorder`).
//
// Frame work: Update stops a host GIF 0.5 s (engine time) after its start;
// LateUpdate follows and counts clip time while `isControl` is set. The
// touch and motion-sensor steps are slots of `CameraControlSteps`, empty
// until that control is built.
//
// Positions are the rig transform's local position in metres, angles in
// degrees. Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/mono_behaviour.h"
#include "engine/core/object.h"
#include "stage/camera/close_up_presets.h"

namespace engine {
class Animation;
class AnimationClip;
class Camera;
class LutFilter;
class Skybox;
class Texture2D;
class Transform;
}  // namespace engine

namespace stage {

struct HandlerParam;

enum class CameraMode : std::int32_t { Default = 0, Shooting = 1, GyroControl = 2 };

// Where the rig's recording requests go: the recording manager's
// operations, bound by InstallCameraRig (tests put fakes here). An unset
// slot logs that recording is not part of the build and the request gets no
// answer.
struct RigRecorder {
    // The path of the finished file or folder.
    using Finished = std::function<void(const std::string& path)>;

    std::function<void(const std::vector<engine::Camera*>& cameras)> InitFunc;
    std::function<void()> StopMicrophone;
    std::function<void(bool recordMicrophone, int videoWidth, int videoHeight)> StartRecording;
    std::function<void(Finished)> StopRecording;
    std::function<void(int videoWidth, int videoHeight, float frameDuration, int frameSkip)> StartRecordGIF;
    std::function<void(Finished)> StopRecordGif;
    std::function<void(int imageWidth, int imageHeight, engine::Rect rect)> StartEmojiGifRecording;
    std::function<void(Finished)> StopEmojiGifRecording;
    std::function<void(bool recordMicrophone, int videoWidth, int videoHeight, engine::Rect rect)>
        StartEmojiMp4Recording;
    std::function<void(Finished)> StopEmojiMp4Recording;
    std::function<void(int videoWidth, int videoHeight, engine::Rect rect, int frameSkip)> StartRecordJPG;
    std::function<void(Finished)> StopRecordJPG;
};

class CameraManager;

// The hands-on control of the rig (touch gestures, the gesture hint and
// slider, tap reactions, motion-sensor modes): named steps the rig runs in
// its own frame work, empty until that control is built.
struct CameraControlSteps {
    // Creation step 4: gesture-hint objects and the motion sensor.
    std::function<void(CameraManager&)> setUp;
    // Each frame, after the host GIF stop: hint timer and height slider.
    std::function<void(CameraManager&)> hintAndSlider;
    // Late step 1 (always): tap reactions.
    std::function<void(CameraManager&)> tapReactions;
    // Late step 4 (while isControl): pinch and drag.
    std::function<void(CameraManager&)> touchGestures;
    // Each fixed step: the Shooting and GyroControl modes.
    std::function<void(CameraManager&)> motionSensor;
};

class CameraManager final : public engine::MonoBehaviour {
    ENGINE_COMPONENT(CameraManager)

public:
    CameraManager() = default;
    CameraManager(const CameraManager& other) : engine::MonoBehaviour(other) {}

    // ---- class-level state ----
    static inline CameraMode cameraMode = CameraMode::Default;
    static inline bool isControl = true;
    static inline bool isFollow = false;
    static inline std::string TarPointID;
    static inline engine::Ref<engine::Transform> followPoint;
    static inline bool IsRotateType = false;
    static inline std::string IsModle;
    static inline bool isInHomePage = false;
    static inline engine::Ref<engine::Animation> Animation;
    static inline engine::Ref<engine::Skybox> skybox;
    static inline std::map<std::string, float> AnimationLengths;  // seconds, the first length given
    static inline std::map<std::string, float> AnimationTime;     // seconds played as the current clip
    static inline std::string currentAnimtionName;
    static CloseUpTable FemaleHighLights;
    static CloseUpTable MaleHighLights;

    // The seams: recorder, control steps, and the bundle loads (unset: the
    // bundle facade). `path` is the bundle path without extension for clips
    // ("Animations/Camera/<anim>", extension ".anim"), whole for textures.
    static inline RigRecorder recorder;
    static inline CameraControlSteps controlSteps;
    using Loader = std::function<void(const std::string& path, std::function<void(const std::shared_ptr<HandlerParam>&)>)>;
    static inline Loader clipLoader;
    static inline Loader textureLoader;

    // Class state back to its start (tables rebuilt, seams kept); tests.
    static void Reset();

    // ---- host operations (answers as documented per line) ----
    // mode: a whole number, stored unchecked; 0 also adds and plays
    // "Cam_FullBody_Front". Answers true; a mode that is not a number ends
    // with an error.
    static void SetCameraMode(const std::string& roleID, const std::string& mode, const std::string& key);
    // Loads "Animations/Camera/<anim>.anim" and adds it under anim (replacing
    // one of that name). True when it loads; nothing when it does not.
    static void SetCameraAni(const std::string& anim, const std::string& key);
    // Plays a held clip and makes it current; leng (seconds) is kept only
    // from the first call per name. Nothing for a clip not held.
    static void OnPlayAni(const std::string& anim, float leng, const std::string& key);
    // Removes a clip unless missing or playing (warning). True either way;
    // nothing without a clip player.
    static void DeleteCamAni(const std::string& anim, const std::string& key);
    // The sticker player's clips: add under the clip's own name; play
    // without making it current. Both answer true.
    static void AddEmojiCameraAni(const std::shared_ptr<engine::AnimationClip>& clip, const std::string& key);
    static void OnPlayEmojiAni(const std::string& anim, const std::string& key);
    // Degrees, on the rig camera and "camera0".
    static void SetfieldOfView(float v);
    // pos: {"x":..,"y":..,"z":..}; replaces the rig's running moves with a
    // 0.2 s cubic in-out move there.
    static void AnimatonMoveEvent(const std::string& pos);
    static void SetCameralDis(const std::string& roleID, bool isfollow, const std::string& key);
    static void SetFollowPoint(const std::string& target, const std::string& key);
    static void SetRotateType(const std::string& roleID, const std::string& rotatetype, const std::string& key);

    // ---- close-ups ----
    // Stops the clips, field of view 30, rotation reset, highlight, then the
    // preset t's camera move (1.5 s, cubic in-out) and face region; answers
    // true and turns "FemaleRole(Clone)" back. A t with no preset ends
    // after the highlight step with an error.
    static void PlayPosCamersAnim(const std::string& id, std::int32_t t, const std::string& isOn,
                                  const std::string& key);
    // Exactly "true" shows the role's highlight part, anything else hides
    // it; answers true. False (error, no answer) without that part.
    static bool ActiveHightLight(const std::string& id, const std::string& isOn, const std::string& key);
    static void InitFemaleRolePosRotate();

    // ---- colour filter ----
    // "Texture/Lut/<name>.png" becomes the filter's strip; a texture that
    // does not load keeps the current one. True once the load reported.
    static void LutFunctionLookup(const std::string& LookUpTextureName, const std::string& key);
    static void LutFunctionBlend(float LookUpBlendValue, const std::string& key);  // unclamped
    static void LutFunctionNone(const std::string& key);
    // The filter on the rig's camera, added there when the scene has none.
    static engine::LutFilter* LutFilter();

    // ---- recording forwards ----
    // micMute: "true"/"false" in any letter case, blanks around allowed;
    // other text ends the command with an error.
    static void StartRecordVideo(const std::string& micMute, int videoWidth, int videoHeight, const std::string& key);
    static void StopRecordVideo(const std::string& key);
    // Answers true; the rig stops the GIF by itself 0.5 s later and reports
    // "StopRecordGif" unasked.
    static void StartRecordGIF(int videoWidth, int videoHeight, float frameDuration, int frameSkip,
                               const std::string& key);
    static void StopRecordGIF(const std::string& key);
    static void StartEmojiRecordGif(int imageWidth, int imageHeight, float x, float y, float width, float height,
                                    const std::string& key);
    static void StopEmojiRecordGif(const std::string& key);
    static void StartEmojiMp4Video(const std::string& micMute, int videoWidth, int videoHeight, float x, float y,
                                   float width, float height, const std::string& key);
    static void StopEmojiMp4Video(const std::string& key);
    static void StartRecordJPG(int videoWidth, int videoHeight, float x, float y, float width, float height,
                               int frameSkip, const std::string& key);
    static void StopRecordJPG(const std::string& key);

    // ---- camera line (a placeholder: moves nothing) ----
    static void LoadCameraLine(const std::vector<std::uint8_t>& data, const std::string& key);
    static void PlayCameraLine(const std::string& roleID, const std::vector<std::uint8_t>& data, const std::string& key);
    static void StopCameraLine(const std::string& key);

    // The recording cameras: the main camera, then its active descendants
    // with a camera; filled from the main camera on first use when empty.
    static std::vector<engine::Camera*> Cameras();
    // A map of the rig's own; nothing fills or reads it.
    static std::map<std::string, engine::Ref<engine::GameObject>>& Roles();
    // The rig's transform and camera (null before a rig exists).
    static engine::Transform* Tran();
    static engine::Camera* RigCamera();

    // A truth value as the recording flags read it.
    static std::optional<bool> ParseTruth(const std::string& text);

    // The animation-event entry of the camera clips.
    void OnAnimatonMoveEvent(const std::string& pos) { AnimatonMoveEvent(pos); }
    // Registers the event method; once at start-up.
    static void RegisterEventMethods();

    void Awake() override;
    void Update() override;
    void LateUpdate() override;
    void FixedUpdate() override;
    void OnDestroy() override;

private:
    static void Follow();
    static void MoveTo(engine::Vector3 position);

    static inline bool isGif = false;
    static inline float startTime = 0;
    static inline engine::Ref<engine::Transform> tran;
    static inline std::vector<engine::Ref<engine::Camera>> cameras;
    static inline engine::Ref<engine::LutFilter> lutFilter;
};

}  // namespace stage
