/*
 * Runs the camera rig: host commands become clip playback, tweens, colour-filter changes and
 * recorder calls, and are answered under the key they carried. Awake caches the rig's transform
 * and animation player, which the later commands and frame steps share. Clips and textures arrive
 * through callbacks, so those commands are answered when the load ends, not when the call returns.
 * Recordings answer their stop command with a path from the recorder. Several refusals log an
 * error and send no answer, so a host must not count on one for each command.
 */
#include "stage/camera/camera_manager.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <fmt/format.h>

#include "avatar/makeup_api/makeup_api.h"
#include "avatar/registry/role_manager.h"
#include "avatar/registry/role_seams.h"
#include "content/bundle_manager.h"
#include "core/callback_manager.h"
#include "core/number_text.h"
#include "engine/anim/animation.h"
#include "engine/anim/animation_clip.h"
#include "engine/anim/animation_events.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/gfx/camera.h"
#include "engine/gfx/lut_filter.h"
#include "engine/gfx/renderer.h"
#include "engine/gfx/texture.h"
#include "engine/io/path.h"
#include "engine/ui/tween.h"
#include "records/role_setting.h"
#include "stage/camera/camera_line_manager.h"

namespace stage {

CloseUpTable CameraManager::FemaleHighLights = BuildFemaleHighLights();
CloseUpTable CameraManager::MaleHighLights = BuildMaleHighLights();

namespace {

constexpr const char* kFullBodyClip = "Cam_FullBody_Front";
constexpr const char* kCameraClipFolder = "Animations/Camera/";
constexpr const char* kLutFolder = "Texture/Lut/";

// An empty key means that nobody waits for an answer; methods here pass one when they call each
// other.
void Answer(const std::string& key, bool ok = true) {
    if (!key.empty()) CallBackManager::instance().callBack(key, ok);
}

void AnswerPath(const std::string& key, const std::string& path) {
    if (!key.empty()) CallBackManager::instance().callBack(key, true, {path});
}

// A recorder slot, or an error when recording is not part of the build.
template <class Slot>
bool HasSlot(const Slot& slot, const char* name) {
    if (slot) return true;
    engine::Debug::LogError(fmt::format("{}: the recorder is not part of the build", name));
    return false;
}

// The key is copied into the callback, so it stays valid however late the recorder calls back.
RigRecorder::Finished AnswerWith(const std::string& key) {
    return [key](const std::string& path) { AnswerPath(key, path); };
}

engine::Rect RectOf(float x, float y, float width, float height) { return {x, y, width, height}; }

// A clipLoader that has been set replaces the bundle load completely, and the ".anim" extension is
// then not passed on.
void LoadClip(const std::string& path, std::function<void(const std::shared_ptr<HandlerParam>&)> done) {
    if (CameraManager::clipLoader) return CameraManager::clipLoader(path, std::move(done));
    BundleManager::Instance().LoadObjectAsync(path, ".anim", std::move(done));
}

void LoadTexture(const std::string& path, std::function<void(const std::shared_ptr<HandlerParam>&)> done) {
    if (CameraManager::textureLoader) return CameraManager::textureLoader(path, std::move(done));
    BundleManager::Instance().LoadTextureAsync(path, std::move(done));
}

}  // namespace

// Puts the shared state back to its starting values. The recorder and controlSteps slots and the
// two loaders are not touched, so they stay plugged in across a reset.
void CameraManager::Reset() {
    cameraMode = CameraMode::Default;
    isControl = true;
    isFollow = false;
    TarPointID.clear();
    followPoint.reset();
    IsRotateType = false;
    IsModle.clear();
    isInHomePage = false;
    Animation.reset();
    skybox.reset();
    AnimationLengths.clear();
    AnimationTime.clear();
    currentAnimtionName.clear();
    // Assigned anew rather than cleared, because PlayPosCamersAnim refuses a close-up number it
    // cannot find in its table.
    FemaleHighLights = BuildFemaleHighLights();
    MaleHighLights = BuildMaleHighLights();
    isGif = false;
    startTime = 0;
    tran.reset();
    cameras.clear();
    lutFilter.reset();
    Roles().clear();
}

// ---- creation and frame work ----

void CameraManager::Awake() {
    tran = transform();
    Animation = GetComponent<engine::Animation>();
    skybox = GetComponent<engine::Skybox>();
    // Emptied so that Cameras() below gathers the list afresh instead of handing the recorder
    // cameras kept from before.
    cameras.clear();
    if (HasSlot(recorder.InitFunc, "InitFunc")) recorder.InitFunc(Cameras());
    // Runs last, so the step finds the transform, player, skybox and camera list already in place.
    if (controlSteps.setUp) controlSteps.setUp(*this);
}

void CameraManager::OnDestroy() {
    // Tested directly rather than through HasSlot, so a build without a recorder logs no error on
    // teardown.
    if (recorder.StopMicrophone) recorder.StopMicrophone();
}

void CameraManager::Update() {
    // A GIF recording is ended half a second after its start: begun at time 10.0, it stops on the
    // first Update at 10.5 or later.
    if (isGif && engine::Time::time() - startTime >= 0.5f) {
        // Cleared before the stop call, so the next frame does not ask again, even when the
        // recorder slot is empty.
        isGif = false;
        if (HasSlot(recorder.StopRecordGif, "StopRecordGif")) {
            // Nobody asked: the host hears it under a key of its own.
            recorder.StopRecordGif([](const std::string& path) {
                const std::string key = CallBackManager::instance().addMethod("StopRecordGif", 1);
                AnswerPath(key, path);
            });
        }
    }
    if (controlSteps.hintAndSlider) controlSteps.hintAndSlider(*this);
}

void CameraManager::LateUpdate() {
    // Runs before the control test, so tap reactions go on while isControl is false; following,
    // clip timing and gestures pause.
    if (controlSteps.tapReactions) controlSteps.tapReactions(*this);
    if (!isControl) return;
    Follow();
    // The time grows under currentAnimtionName without asking whether that clip still plays. With
    // a frame time of 0.02, 50 frames add 1 second.
    if (!currentAnimtionName.empty()) AnimationTime[currentAnimtionName] += engine::Time::deltaTime();
    if (controlSteps.touchGestures) controlSteps.touchGestures(*this);
}

void CameraManager::FixedUpdate() {
    if (controlSteps.motionSensor) controlSteps.motionSensor(*this);
}

void CameraManager::Follow() {
    if (!isFollow || !tran) return;
    // The bone is searched for only while no point is held, so one chosen by SetFollowPoint is
    // used instead of "CameraHead" for as long as it exists.
    if (!followPoint) {
        auto bones = avatar::RoleManager::Role_BonesDic.find(TarPointID);
        if (bones != avatar::RoleManager::Role_BonesDic.end()) {
            if (auto head = bones->second.find("CameraHead"); head != bones->second.end()) followPoint = head->second;
        }
    }
    // No role or no head bone this frame: no look-at; the rest goes on.
    if (engine::Transform* point = followPoint.get()) tran->LookAt(point, engine::Vector3::up());
}

engine::Transform* CameraManager::Tran() { return tran.get(); }

engine::Camera* CameraManager::RigCamera() { return tran ? tran->GetComponent<engine::Camera>() : nullptr; }

// Returns the cached cameras that still exist, and gathers again only when none is left. If two of
// three are gone, the survivor is returned alone, without a new search.
std::vector<engine::Camera*> CameraManager::Cameras() {
    std::vector<engine::Camera*> live;
    for (const auto& c : cameras)
        if (c) live.push_back(c.get());
    if (!live.empty()) return live;
    engine::Camera* main = engine::Camera::main();
    if (!main) return live;
    // The main camera goes in first and is skipped in the loop, because the search can return it
    // too; it stands at the front and is listed once.
    live.push_back(main);
    for (engine::Camera* c : main->gameObject()->GetComponentsInChildren<engine::Camera>(false))
        if (c != main) live.push_back(c);
    cameras.clear();
    for (engine::Camera* c : live) cameras.emplace_back(c);
    return live;
}

std::map<std::string, engine::Ref<engine::GameObject>>& CameraManager::Roles() {
    // Made on first use and never deleted, so references to the map stay valid until the program
    // ends, and only the first call logs.
    static std::map<std::string, engine::Ref<engine::GameObject>>* roles = [] {
        engine::Debug::Log("RoleManager 派生 Roles字典管理对象");
        return new std::map<std::string, engine::Ref<engine::GameObject>>();
    }();
    return *roles;
}

// Accepts true or false in any letter case with blanks or line ends around it. "TRUE" gives true,
// while "1" and blank text give nothing, so a caller can tell a bad text from a false one.
std::optional<bool> CameraManager::ParseTruth(const std::string& text) {
    std::string t;
    // Plain char may be negative for bytes above 127, and tolower is undefined for such values;
    // hence the cast to unsigned char first.
    for (char c : text) t.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    const auto first = t.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return std::nullopt;
    // For " true " first is 1 and the last letter is at 4, so 4 - 1 + 1 = 4 characters are kept.
    // The second search cannot fail, since the first one found a letter.
    t = t.substr(first, t.find_last_not_of(" \t\r\n") - first + 1);
    if (t == "true") return true;
    if (t == "false") return false;
    return std::nullopt;
}

// ---- mode, clips, follow ----

void CameraManager::SetCameraMode(const std::string& roleID, const std::string& mode, const std::string& key) {
    (void)roleID;
    // Text that is not a whole number leaves the mode as it was and gets no answer.
    const std::optional<int> value = ParseInt32(mode);
    if (!value) return engine::Debug::LogError("SetCameraMode: mode \"" + mode + "\" is not a whole number");
    cameraMode = static_cast<CameraMode>(*value);
    // Mode 0 also asks for the full-body clip. Both inner calls get an empty key, so the host
    // hears a single answer, from the end of this method.
    if (*value == 0) {
        SetCameraAni(kFullBodyClip, "");
        OnPlayAni(kFullBodyClip, 0, "");
    }
    Answer(key);
}

void CameraManager::SetCameraAni(const std::string& anim, const std::string& key) {
    if (!engine::Path::IsSafeRelative(anim)) {
        return engine::Debug::LogError("SetCameraAni: clip name refused (it would leave the bundle folder): " + anim);
    }
    // The name and key are captured by value because the load may finish after this call has
    // returned. A missing asset, or one that is not a clip, is logged and not answered.
    LoadClip(kCameraClipFolder + anim, [anim, key](const std::shared_ptr<HandlerParam>& hp) {
        auto* clip = hp ? dynamic_cast<engine::AnimationClip*>(hp->assetObj.get()) : nullptr;
        if (!clip) return engine::Debug::LogError("缺少镜头动画资源！！");
        engine::Debug::Log(clip->name());
        // Stored under the requested name, not the clip's own, because OnPlayAni and DeleteCamAni
        // look it up by that name.
        if (engine::Animation* player = Animation.get()) player->AddClip(clip->shared_from_this(), anim);
        Answer(key);
    });
}

void CameraManager::OnPlayAni(const std::string& anim, float leng, const std::string& key) {
    engine::Animation* player = Animation.get();
    // A clip the player does not hold yet is passed over without a log or an answer, so the host
    // should wait for the answer to SetCameraAni before playing it.
    if (!player || !player->GetClip(anim)) return;
    currentAnimtionName = anim;
    // try_emplace leaves existing entries alone: a clip first played with length 2 keeps 2 when
    // played again with 5, and its time goes on from the old total.
    AnimationLengths.try_emplace(anim, leng);
    AnimationTime.try_emplace(anim, 0.f);
    player->Play(anim);
    Answer(key);
}

void CameraManager::DeleteCamAni(const std::string& anim, const std::string& key) {
    engine::Animation* player = Animation.get();
    if (!player) return;
    // A missing or playing clip is left in place with a warning, yet the host is still answered
    // with true; only a missing player ends without an answer.
    if (!player->GetClip(anim) || player->IsPlaying(anim)) {
        engine::Debug::LogWarning("没有该动画或者该动画正在播放： " + anim);
    } else {
        player->RemoveClip(anim);
    }
    Answer(key);
}

void CameraManager::AddEmojiCameraAni(const std::shared_ptr<engine::AnimationClip>& clip, const std::string& key) {
    // Emoji clips are stored under their own name, so OnPlayEmojiAni has to be given clip->name().
    if (engine::Animation* player = Animation.get(); player && clip) player->AddClip(clip, clip->name());
    Answer(key);
}

void CameraManager::OnPlayEmojiAni(const std::string& anim, const std::string& key) {
    // Leaves currentAnimtionName and the time tables alone, so an emoji clip is not timed. The
    // answer goes out even when nothing was played.
    if (engine::Animation* player = Animation.get(); player && player->GetClip(anim)) player->Play(anim);
    Answer(key);
}

void CameraManager::SetfieldOfView(float v) {
    if (engine::Camera* rig = RigCamera()) rig->setFieldOfView(v);
    // The rig's camera and "camera0" are set independently; if either is missing, the other still
    // gets the angle.
    if (engine::GameObject* child = engine::GameObject::Find("camera0")) {
        if (auto* c = child->GetComponent<engine::Camera>()) c->setFieldOfView(v);
    }
}

void CameraManager::AnimatonMoveEvent(const std::string& pos) {
    engine::Vector3 target;
    // Bad JSON, a missing member and a value that is not a number all throw, so the rig moves only
    // when x, y and z were all read.
    try {
        const nlohmann::json j = nlohmann::json::parse(pos);
        target = {j.at("x").get<float>(), j.at("y").get<float>(), j.at("z").get<float>()};
    } catch (const std::exception& e) {
        return engine::Debug::LogError("AnimatonMoveEvent: \"" + pos + "\" is not a position: " + e.what());
    }
    if (!tran) return;
    // Ends tweens already running on the rig, so that a 1.5 second MoveTo does not pull against
    // this 0.2 second move.
    engine::Tweens::Kill(tran.get());
    engine::Debug::Log(FormatFloat(target.x));
    engine::Tweens::LocalMove(tran.get(), target, 0.2f)->SetEase(engine::Ease::InOutCubic);
}

void CameraManager::SetCameralDis(const std::string& roleID, bool isfollow, const std::string& key) {
    const auto& roles = avatar::RoleManager::Roles();
    // For an unknown role the former target and follow flag stay as they were, and no answer is
    // sent.
    if (!roles.count(roleID)) return engine::Debug::LogError("SetCameralFollow: no role " + roleID);
    TarPointID = roleID;
    isFollow = isfollow;
    Answer(key);
}

void CameraManager::SetFollowPoint(const std::string& target, const std::string& key) {
    // Works on the role in TarPointID, so SetCameralDis or PlayCameraLine has to name the role
    // first.
    auto bones = avatar::RoleManager::Role_BonesDic.find(TarPointID);
    if (bones == avatar::RoleManager::Role_BonesDic.end())
        return engine::Debug::LogError("SetFollowPoint: role \"" + TarPointID + "\" has no bone table");
    const std::string name = target.empty() ? "CameraHead" : target;
    auto bone = bones->second.find(name);
    // An unknown or empty bone is logged and the former point is kept; the host is answered either
    // way.
    if (bone != bones->second.end() && bone->second) followPoint = bone->second;
    else engine::Debug::LogError("未找到关注点");
    Answer(key);
}

void CameraManager::SetRotateType(const std::string& roleID, const std::string& rotatetype, const std::string& key) {
    IsModle = roleID;
    // Only these exact lower-case texts count, unlike in ParseTruth. Other text keeps the former
    // type, though the role is still stored.
    if (rotatetype == "true") IsRotateType = true;
    else if (rotatetype == "false") IsRotateType = false;
    Answer(key);
}

// ---- close-ups ----

void CameraManager::MoveTo(engine::Vector3 position) {
    if (tran) engine::Tweens::LocalMove(tran.get(), position, 1.5f)->SetEase(engine::Ease::InOutCubic);
}

void CameraManager::PlayPosCamersAnim(const std::string& id, std::int32_t t, const std::string& isOn,
                                      const std::string& key) {
    // Stopped first, since a clip still playing could go on moving the camera during the close-up.
    if (engine::Animation* player = Animation.get()) player->Stop();
    SetfieldOfView(30);
    if (tran) tran->setLocalRotation(engine::Quaternion::identity());
    const bool hasParts = avatar::RoleManager::Role_Parts.count(id) > 0;
    // Comes before the preset lookup, so a number without a preset has already stopped the clip
    // and reset the angle and rotation by the time it is refused, without an answer.
    if (hasParts) ActiveHightLight(id, isOn, "");
    const float presetKey = static_cast<float>(t);
    auto entry = FemaleHighLights.find(presetKey);
    if (entry == FemaleHighLights.end() || !entry->second)
        return engine::Debug::LogError(fmt::format("PlayPosCamersAnim: no close-up preset {}", t));
    // Presets above 100 always move the camera. Up to 100, it moves only if the entry is a
    // HightLight with isCameraPos set, and the makeup region is then chosen as well. So 101 moves
    // at once, while 100 is tested first. An entry that fails the test moves nothing but is still
    // answered.
    if (t > 100) {
        MoveTo(entry->second->cameraPos);
    } else if (auto* light = dynamic_cast<HightLight*>(entry->second.get()); light && light->isCameraPos) {
        MoveTo(light->cameraPos);
        if (hasParts) avatar::MakeUpManager::SetRegion(id, presetKey, "");
        else engine::Debug::Log("不存在Role_Parts=" + id);
    }
    Answer(key);
    InitFemaleRolePosRotate();
}

bool CameraManager::ActiveHightLight(const std::string& id, const std::string& isOn, const std::string& key) {
    // The role's own switch on its "R" part; the rig only owns the seam.
    return avatar::RoleSeams::ActiveHightLightOnParts(id, isOn, key);
}

void CameraManager::InitFemaleRolePosRotate() {
    engine::GameObject* role = engine::GameObject::Find("FemaleRole(Clone)");
    if (!role) return;
    // The turn takes one second, while the position is set at once.
    engine::Tweens::LocalRotate(role->transform(), {0, 180, 0}, 1.f);
    role->transform()->setPosition({0, 0, 0});
}

// ---- colour filter ----

engine::LutFilter* CameraManager::LutFilter() {
    // Tries the kept filter, then one found in the scene, and last adds a new one to the rig, or
    // to an object of its own when there is no rig transform. Callers therefore use the result
    // without a null test.
    if (!lutFilter) lutFilter = engine::GameObject::FindObjectOfType<engine::LutFilter>();
    if (!lutFilter) {
        engine::GameObject* owner = tran ? tran->gameObject() : engine::GameObject::Create("_LutFilter");
        lutFilter = owner->AddComponent<engine::LutFilter>();
    }
    return lutFilter.get();
}

void CameraManager::LutFunctionLookup(const std::string& LookUpTextureName, const std::string& key) {
    engine::Debug::Log("LutFunctionLookup:" + LookUpTextureName);
    if (!engine::Path::IsSafeRelative(LookUpTextureName)) {
        engine::Debug::LogError("LutFunctionLookup: name refused (it would leave the bundle folder): " +
                                LookUpTextureName);
        engine::Debug::Log("未加载到资源:" + LookUpTextureName);
        // A refused name is answered like a texture that failed to load: the host gets true and
        // the current lookup stays.
        return Answer(key);
    }
    LoadTexture(kLutFolder + LookUpTextureName + ".png", [LookUpTextureName, key](const std::shared_ptr<HandlerParam>& hp) {
        auto* texture = hp ? dynamic_cast<engine::Texture2D*>(hp->assetObj.get()) : nullptr;
        if (texture) {
            // The static cast is enough because the dynamic_cast above has proved the type;
            // shared_from_this lets the filter share ownership of the texture.
            LutFilter()->setLookupTexture(std::static_pointer_cast<engine::Texture2D>(texture->shared_from_this()));
        } else {
            engine::Debug::Log("未加载到资源:" + LookUpTextureName);
        }
        Answer(key);
    });
}

void CameraManager::LutFunctionBlend(float LookUpBlendValue, const std::string& key) {
    LutFilter()->setBlend(LookUpBlendValue);
    Answer(key);
}

void CameraManager::LutFunctionNone(const std::string& key) {
    engine::Debug::Log("LutFunctionNone");
    // Takes away only the texture; the component is kept for the next LutFunctionLookup.
    LutFilter()->setLookupTexture(nullptr);
    Answer(key);
}

// ---- recording forwards ----

void CameraManager::StartRecordVideo(const std::string& micMute, int videoWidth, int videoHeight,
                                     const std::string& key) {
    const std::optional<bool> mic = ParseTruth(micMute);
    // Both refusals, bad text and an empty recorder slot, end without an answer, so an answer
    // means that the recorder was asked to start.
    if (!mic) return engine::Debug::LogError("StartRecordVideo: micMute \"" + micMute + "\" is not true or false");
    if (!HasSlot(recorder.StartRecording, "StartRecordVideo")) return;
    recorder.StartRecording(*mic, videoWidth, videoHeight);
    Answer(key);
}

void CameraManager::StopRecordVideo(const std::string& key) {
    // No answer is sent from here: the recorder sends it by calling back with the path.
    if (HasSlot(recorder.StopRecording, "StopRecordVideo")) recorder.StopRecording(AnswerWith(key));
}

void CameraManager::StartRecordGIF(int videoWidth, int videoHeight, float frameDuration, int frameSkip,
                                   const std::string& key) {
    if (!HasSlot(recorder.StartRecordGIF, "StartRecordGIF")) return;
    // Set only after the slot test, so a build without a recorder does not make Update attempt a
    // stop half a second later.
    startTime = engine::Time::time();
    isGif = true;
    recorder.StartRecordGIF(videoWidth, videoHeight, frameDuration, frameSkip);
    Answer(key);
}

void CameraManager::StopRecordGIF(const std::string& key) {
    engine::Debug::Log("Stop");
    // This path goes out under the caller's key, while the stop made by Update uses a key from
    // addMethod.
    if (HasSlot(recorder.StopRecordGif, "StopRecordGIF")) recorder.StopRecordGif(AnswerWith(key));
}

void CameraManager::StartEmojiRecordGif(int imageWidth, int imageHeight, float x, float y, float width, float height,
                                        const std::string& key) {
    if (!HasSlot(recorder.StartEmojiGifRecording, "StartEmojiRecordGif")) return;
    // Does not set isGif, so Update's half-second limit leaves this recording alone;
    // StopEmojiRecordGif ends it.
    recorder.StartEmojiGifRecording(imageWidth, imageHeight, RectOf(x, y, width, height));
    Answer(key);
}

void CameraManager::StopEmojiRecordGif(const std::string& key) {
    if (HasSlot(recorder.StopEmojiGifRecording, "StopEmojiRecordGif")) recorder.StopEmojiGifRecording(AnswerWith(key));
}

void CameraManager::StartEmojiMp4Video(const std::string& micMute, int videoWidth, int videoHeight, float x, float y,
                                       float width, float height, const std::string& key) {
    const std::optional<bool> mic = ParseTruth(micMute);
    if (!mic) return engine::Debug::LogError("StartEmojiMp4Video: micMute \"" + micMute + "\" is not true or false");
    if (!HasSlot(recorder.StartEmojiMp4Recording, "StartEmojiMp4Video")) return;
    recorder.StartEmojiMp4Recording(*mic, videoWidth, videoHeight, RectOf(x, y, width, height));
    Answer(key);
}

void CameraManager::StopEmojiMp4Video(const std::string& key) {
    if (HasSlot(recorder.StopEmojiMp4Recording, "StopEmojiMp4Video")) recorder.StopEmojiMp4Recording(AnswerWith(key));
}

void CameraManager::StartRecordJPG(int videoWidth, int videoHeight, float x, float y, float width, float height,
                                   int frameSkip, const std::string& key) {
    engine::Debug::Log("StartRecordJPG");
    if (!HasSlot(recorder.StartRecordJPG, "StartRecordJPG")) return;
    // The start is answered right away without a path; the path comes with the answer to
    // StopRecordJPG.
    recorder.StartRecordJPG(videoWidth, videoHeight, RectOf(x, y, width, height), frameSkip);
    Answer(key);
}

void CameraManager::StopRecordJPG(const std::string& key) {
    engine::Debug::Log("StopRecordJPG");
    if (HasSlot(recorder.StopRecordJPG, "StopRecordJPG")) recorder.StopRecordJPG(AnswerWith(key));
}

// ---- camera line ----

void CameraManager::LoadCameraLine(const std::vector<std::uint8_t>&, const std::string&) {
    // Only looks the component up; the line itself is not read.
    CameraLineManager::Instance();
}

void CameraManager::PlayCameraLine(const std::string& roleID, const std::vector<std::uint8_t>& data,
                                   const std::string& key) {
    // The target changes even when no camera-line component exists, and Follow uses it the next
    // time it looks up a head bone. Without the component there is no answer.
    TarPointID = roleID;
    if (CameraLineManager* line = CameraLineManager::Instance()) line->PlayCameraLine(data, key);
}

void CameraManager::StopCameraLine(const std::string& key) {
    if (CameraLineManager* line = CameraLineManager::Instance()) line->StopCameraLine(key);
}

void CameraManager::RegisterEventMethods() {
    // Animation events find their handler by this text, so its spelling must stay equal to the
    // name the clips carry.
    engine::AnimationEventMethods::Register<CameraManager>("AnimatonMoveEvent", &CameraManager::OnAnimatonMoveEvent);
}

}  // namespace stage
