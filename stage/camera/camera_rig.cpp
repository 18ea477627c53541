/*
 * Assembles the camera rig on a given main camera object and connects it to the systems around it.
 * Building adds the components and a child camera. Installing fills shared hooks: control steps,
 * recorder slots, the highlight switch and a preset lookup. The recorder slots look up the
 * recording manager at each call, so they can be bound before one exists, but InitFunc must have
 * run before a recording request can reach it.
 */
#include "stage/camera/camera_rig.h"

#include "avatar/makeup_api/makeup_api.h"
#include "avatar/registry/role_seams.h"
#include "engine/anim/animation.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/gfx/camera.h"
#include "engine/gfx/lut_filter.h"
#include "stage/camera/camera_line_manager.h"
#include "stage/camera/camera_manager.h"
#include "stage/camera/touch_control.h"
#include "stage/recording/record_manager.h"

namespace stage {

// A null camera object leaves everything untouched. Each call creates another "camera0", so build
// once per camera object.
void BuildCameraRig(engine::GameObject* mainCamera) {
    if (!mainCamera) return;
    auto* player = mainCamera->AddComponent<engine::Animation>();
    // Clips wait for an explicit play request instead of starting with the object.
    player->setPlayAutomatically(false);
    mainCamera->AddComponent<engine::Skybox>()->setEnabled(false);
    // Off until a lookup strip arrives: no texture means the picture passes.
    mainCamera->AddComponent<engine::LutFilter>();
    mainCamera->AddComponent<CameraLineManager>();

    engine::GameObject* child = engine::GameObject::Create("camera0");
    // Passing false keeps the child's local placement, so it follows the rig without carrying over
    // its former world position.
    child->transform()->SetParent(mainCamera->transform(), false);
    auto* camera0 = child->AddComponent<engine::Camera>();
    // Its field of view follows the rig's; it draws no layer of its own, so
    // the stage is not drawn twice.
    if (auto* rig = mainCamera->GetComponent<engine::Camera>()) {
        camera0->setFieldOfView(rig->fieldOfView());
        // One above the rig's depth makes it render after the rig camera: a rig at depth 0 gives
        // 1. Clearing depth alone then leaves the rig's picture in place.
        camera0->setDepth(rig->depth() + 1);
    }
    camera0->setClearFlags(engine::CameraClearFlags::Depth);
    camera0->setCullingMask(0);

    mainCamera->AddComponent<CameraManager>();
}

namespace {

// The manager InitFunc registered; none before the rig was created.
RecordManager* Registered(const char* request) {
    // GetInstance may give null, unlike Instance in InitFunc. The request name goes into the log,
    // and callers skip their step on null.
    RecordManager* manager = RecordManager::GetInstance();
    if (!manager) engine::Debug::LogError(std::string(request) + ": no recording manager was set up");
    return manager;
}

void BindRecordManager() {
    RigRecorder& r = CameraManager::recorder;
    // Creation makes the scene's manager when there is none.
    r.InitFunc = [](const std::vector<engine::Camera*>& cameras) { RecordManager::Instance()->InitFunc(cameras); };
    // Stopping the microphone without a manager is passed over silently; the recording requests
    // below log an error instead.
    r.StopMicrophone = [] {
        if (RecordManager* m = RecordManager::GetInstance()) m->StopMicrophone();
    };
    r.StartRecording = [](bool mic, int w, int h) {
        if (RecordManager* m = Registered("StartRecordVideo")) m->StartRecording(mic, w, h);
    };
    // The callback is moved on to the manager. With no manager it is dropped uncalled, so the
    // requester hears nothing beyond the log; the other stop slots behave alike.
    r.StopRecording = [](RigRecorder::Finished done) {
        if (RecordManager* m = Registered("StopRecordVideo")) m->StopRecording(std::move(done));
    };
    r.StartRecordGIF = [](int w, int h, float frameDuration, int frameSkip) {
        if (RecordManager* m = Registered("StartRecordGIF")) m->StartRecordGIF(w, h, frameDuration, frameSkip);
    };
    r.StopRecordGif = [](RigRecorder::Finished done) {
        if (RecordManager* m = Registered("StopRecordGif")) m->StopRecordGif(std::move(done));
    };
    r.StartEmojiGifRecording = [](int w, int h, engine::Rect rect) {
        if (RecordManager* m = Registered("StartEmojiRecordGif")) m->StartEmojiGifRecording(w, h, rect);
    };
    r.StopEmojiGifRecording = [](RigRecorder::Finished done) {
        if (RecordManager* m = Registered("StopEmojiRecordGif")) m->StopEmojiGifRecording(std::move(done));
    };
    r.StartEmojiMp4Recording = [](bool mic, int w, int h, engine::Rect rect) {
        if (RecordManager* m = Registered("StartEmojiMp4Video")) m->StartEmojiMp4Recording(mic, w, h, rect);
    };
    r.StopEmojiMp4Recording = [](RigRecorder::Finished done) {
        if (RecordManager* m = Registered("StopEmojiMp4Video")) m->StopEmojiMp4Recording(std::move(done));
    };
    r.StartRecordJPG = [](int w, int h, engine::Rect rect, int frameSkip) {
        if (RecordManager* m = Registered("StartRecordJPG")) m->StartRecordJPG(w, h, rect, frameSkip);
    };
    r.StopRecordJPG = [](RigRecorder::Finished done) {
        if (RecordManager* m = Registered("StopRecordJPG")) m->StopRecordJPG(std::move(done));
    };
}

}  // namespace

void InstallCameraRig() {
    TouchControl::Install();
    CameraManager::RegisterEventMethods();
    BindRecordManager();
    avatar::RoleSeams::activeHightLight = &CameraManager::ActiveHightLight;
    // The tables are read at each lookup, so later changes to them show. Keys must match exactly:
    // female index 3 gives grey 240 and centre (0.65, 0.44), while 3.5 or 40 gives no preset.
    avatar::MakeUpManager::regionPresets = [](bool female,
                                              float index) -> std::optional<avatar::MakeUpManager::RegionPreset> {
        const CloseUpTable& table = female ? CameraManager::FemaleHighLights : CameraManager::MaleHighLights;
        auto it = table.find(index);
        if (it == table.end() || !it->second) return std::nullopt;
        avatar::MakeUpManager::RegionPreset preset;
        if (const auto* light = dynamic_cast<const HightLight*>(it->second.get())) {
            preset.FaceGray = light->FaceGray;
            preset.CenterPoint = light->CenterPoint;
        } else {
            // Position-only entries, such as 105, still return a preset, flagged as having no
            // highlight, so the receiver can tell them from an unknown index.
            preset.isHighLight = false;
        }
        return preset;
    };
}

}  // namespace stage
