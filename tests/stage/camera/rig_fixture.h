/*
 * Sets up the shared ground for the camera rig tests: a main camera turned into a rig, with the
 * process-wide managers reset on both sides of each test. Requests that reach the recorder slots
 * or the asset loaders end in lambdas that log text into the fixture's vectors and keep the
 * completion callbacks, so a test decides when a recording finishes or a load is answered. Answers
 * to the host travel the other way, through the callback manager's sink into a list that tests
 * filter by name. The fakes must be in place before the rig is built, and the static slots must be
 * emptied before the fixture dies.
 */
#pragma once
// A stage camera rig on a main camera, with a fake recorder and fake bundle
// loads, a role "1" with bones and a highlight part, and the host's answers
// captured.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "avatar/makeup/makeup_component.h"
#include "avatar/makeup_api/makeup_api.h"
#include "avatar/registry/role_manager.h"
#include "avatar/registry/role_seams.h"
#include "content/handler_param.h"
#include "core/callback_manager.h"
#include "engine/anim/animation.h"
#include "engine/anim/animation_clip.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/gfx/camera.h"
#include "engine/gfx/renderer.h"
#include "engine/ui/tween.h"
#include "stage/camera/camera_line_manager.h"
#include "stage/camera/camera_manager.h"
#include "stage/camera/camera_rig.h"
#include "tests/support/player_fixture.h"

namespace stage_test {

struct HeardAnswer {
    std::string name;
    std::vector<std::string> payload;  // [name, "True"|"False", path...]
};

class RigFixture : public PlayerFixture {
public:
    // The table rows of the tests read the log through the fixture.
    bool Logged(engine::LogType type, const std::string& text) { return LogContains(type, text); }

    void SetUp() override {
        PlayerFixture::SetUp();
        stage::CallBackManager::Reset();
        // The sink captures this and sits in a static slot, so TearDown has to replace it with
        // nullptr before the fixture's vectors are gone.
        stage::CallBackManager::SetHostSink([this](const std::string& name, const std::vector<std::string>& payload) {
            heard.push_back({name, payload});
        });
        stage::CameraManager::Reset();
        stage::CameraLineManager::Reset();
        avatar::RoleManager::ResetTables();
        avatar::MakeUpManager::ResetTables();
        stage::InstallCameraRig();
        // Comes after InstallCameraRig so that the fakes have the last word on the recorder and
        // loader slots, and before BuildCameraRig so that the rig's creation already talks to
        // them.
        InstallFakes();
        rigObject = engine::GameObject::Create("Main Camera");
        rigObject->transform()->setPosition({0, 0.88f, -4.4f});
        auto* camera = rigObject->AddComponent<engine::Camera>();
        camera->setMainCamera(true);
        camera->setFieldOfView(50);
        stage::BuildCameraRig(rigObject);
    }

    void TearDown() override {
        // The recorder and both loaders hold lambdas bound to this fixture. They are static, so
        // left in place they would write into a destroyed object during the next test.
        stage::CameraManager::recorder = {};
        stage::CameraManager::clipLoader = nullptr;
        stage::CameraManager::textureLoader = nullptr;
        stage::CameraManager::Reset();
        avatar::RoleManager::ResetTables();
        avatar::MakeUpManager::ResetTables();
        avatar::RoleSeams::Reset();
        stage::CallBackManager::SetHostSink(nullptr);
        stage::CallBackManager::Reset();
        PlayerFixture::TearDown();
    }

    // ---- fakes ----
    void InstallFakes() {
        auto& r = stage::CameraManager::recorder;
        r.InitFunc = [this](const std::vector<engine::Camera*>& cameras) {
            calls.push_back("InitFunc(" + std::to_string(cameras.size()) + ")");
        };
        r.StopMicrophone = [this] { calls.push_back("StopMicrophone"); };
        r.StartRecording = [this](bool mic, int w, int h) {
            calls.push_back("StartRecording(" + std::string(mic ? "mic" : "quiet") + "," + std::to_string(w) + "x" +
                            std::to_string(h) + ")");
        };
        // Makes one fake per stop function. Each logs its name at once but parks the completion
        // callback, so a test can look at the state between the stop request and the finished
        // file. The name is kept as a bare pointer, which works because the callers pass string
        // literals.
        auto stop = [this](const char* name) {
            return [this, name](stage::RigRecorder::Finished done) {
                calls.push_back(name);
                finishers.push_back(std::move(done));
            };
        };
        r.StopRecording = stop("StopRecording");
        r.StartRecordGIF = [this](int w, int h, float, int) {
            calls.push_back("StartRecordGIF(" + std::to_string(w) + "x" + std::to_string(h) + ")");
        };
        r.StopRecordGif = stop("StopRecordGif");
        r.StartEmojiGifRecording = [this](int w, int h, engine::Rect rect) {
            // The rectangle is cut to whole pixels for the log, so 10.7 is written as 10 and
            // fractions can't be told apart in an expected string.
            calls.push_back("StartEmojiGifRecording(" + std::to_string(w) + "x" + std::to_string(h) + " at " +
                            std::to_string(int(rect.x)) + "," + std::to_string(int(rect.y)) + " " +
                            std::to_string(int(rect.width)) + "x" + std::to_string(int(rect.height)) + ")");
        };
        r.StopEmojiGifRecording = stop("StopEmojiGifRecording");
        r.StartEmojiMp4Recording = [this](bool mic, int, int, engine::Rect) {
            calls.push_back(std::string("StartEmojiMp4Recording(") + (mic ? "mic" : "quiet") + ")");
        };
        r.StopEmojiMp4Recording = stop("StopEmojiMp4Recording");
        r.StartRecordJPG = [this](int, int, engine::Rect, int) { calls.push_back("StartRecordJPG"); };
        r.StopRecordJPG = stop("StopRecordJPG");

        // Builds a loader over one of the two asset maps. The map is held by reference, so assets
        // added after set-up are found as well.
        auto load = [this](std::map<std::string, std::shared_ptr<engine::Object>>& store) {
            return [this, &store](const std::string& path,
                                  std::function<void(const std::shared_ptr<stage::HandlerParam>&)> done) {
                requested.push_back(path);
                // Path and callback are copied because this may run long after the request
                // returned. The lookup happens when the answer is given, so an asset offered
                // between the request and ReleaseLoads still counts as a hit.
                auto answer = [&store, path, done] {
                    auto hp = std::make_shared<stage::HandlerParam>();
                    hp->assetName = path;
                    if (auto it = store.find(path); it != store.end()) {
                        // Hands out a raw pointer; the map's shared_ptr stays the owner, so the
                        // entry must remain in the map while the rig uses the asset. On a miss
                        // this block is skipped and the callback still runs, without an asset.
                        hp->assetObj = it->second.get();
                        hp->isSucess = true;
                    }
                    done(hp);
                };
                if (bundlesLoaded) answer();
                else pendingLoads.push_back(answer);
            };
        };
        stage::CameraManager::clipLoader = load(clips);
        stage::CameraManager::textureLoader = load(textures);
    }

    // A clip of the rig ("Animations/Camera/<name>") that holds a position.
    std::shared_ptr<engine::AnimationClip> OfferClip(const std::string& name, engine::Vector3 at = {0, 1, -2},
                                                     float seconds = 1) {
        auto clip = std::make_shared<engine::AnimationClip>(name);
        // The empty path binds the curves to the animated object itself. Each axis is constant, so
        // a rig playing the clip sits at the given position at whatever time a test samples it.
        clip->SetCurve<engine::Transform>("", "localPosition.x", engine::AnimationCurve::Constant(0, seconds, at.x));
        clip->SetCurve<engine::Transform>("", "localPosition.y", engine::AnimationCurve::Constant(0, seconds, at.y));
        clip->SetCurve<engine::Transform>("", "localPosition.z", engine::AnimationCurve::Constant(0, seconds, at.z));
        clips["Animations/Camera/" + name] = clip;
        return clip;
    }

    void FinishAll(const std::string& path) {
        // The list is moved out first because a callback may stop another recording and append
        // here, which would upset a running loop. Such new entries wait for the next call. The
        // clear gives the moved-from vector a known state.
        auto pending = std::move(finishers);
        finishers.clear();
        for (auto& f : pending) f(path);
    }
    void ReleaseLoads() {
        // Same pattern as FinishAll: a load requested from inside an answer is queued for the next
        // release instead of growing the list being walked.
        auto pending = std::move(pendingLoads);
        pendingLoads.clear();
        for (auto& f : pending) f();
    }

    // ---- role "id": root, bones "CameraHead" and "Spine", highlight 'R' ----
    engine::GameObject* MakeRole(const std::string& id, engine::Vector3 at = {0, 0, 0},
                                 avatar::ModelType kind = avatar::ModelType::Female) {
        auto* root = engine::GameObject::Create(id == "1" ? "FemaleRole(Clone)" : "Role" + id);
        root->transform()->setPosition(at);
        auto bone = [&](const char* name, engine::Vector3 local) {
            auto* b = engine::GameObject::Create(name);
            b->transform()->SetParent(root->transform(), false);
            b->transform()->setLocalPosition(local);
            // Registers the bone under its role as well as parenting it, since the role tables and
            // the scene hierarchy are separate and Bone() reads the table.
            avatar::RoleManager::Role_BonesDic[id][name] = b->transform();
            return b;
        };
        bone("CameraHead", {0, 1.6f, 0});
        bone("Spine", {0, 1.0f, 0});
        auto* highlight = engine::GameObject::Create("R");
        highlight->transform()->SetParent(root->transform(), false);
        highlight->AddComponent<engine::SkinnedMeshRenderer>();
        // Starts hidden, so a test that finds it active knows that something switched it on.
        highlight->SetActive(false);
        avatar::RoleManager::Role_Parts[id][u'R'] = highlight->transform();
        avatar::RoleManager::Roles()[id] = root;
        avatar::RoleManager::role_ModelTypes[id] = kind;
        auto* mu = root->AddComponent<avatar::makeup>();
        avatar::MakeUpManager::makeups()[id] = mu;
        // Reads the type table when called, so a later change to a role's type is seen. A role not
        // in the table gives nullopt.
        avatar::MakeUpManager::roleModelType = [](const std::string& roleId) -> std::optional<avatar::ModelType> {
            auto it = avatar::RoleManager::role_ModelTypes.find(roleId);
            if (it == avatar::RoleManager::role_ModelTypes.end()) return std::nullopt;
            return it->second;
        };
        return root;
    }
    engine::Transform* Bone(const std::string& id, const std::string& name) {
        // Both lookups use operator[], so asking for an unknown role or bone adds an empty entry
        // to the table and returns null.
        return avatar::RoleManager::Role_BonesDic[id][name].get();
    }

    // A key for `name` with one pending answer.
    static std::string Key(const std::string& name) { return stage::CallBackManager::instance().addMethod(name, 1); }

    std::vector<HeardAnswer> HeardOf(const std::string& name) const {
        // Copies the matches in order of arrival, so index 0 is the first answer given under that
        // name.
        std::vector<HeardAnswer> out;
        for (const auto& a : heard)
            if (a.name == name) out.push_back(a);
        return out;
    }

    engine::Transform* rig() { return rigObject->transform(); }
    engine::Animation* player() { return rigObject->GetComponent<engine::Animation>(); }

    engine::GameObject* rigObject = nullptr;
    std::vector<HeardAnswer> heard;
    std::vector<std::string> calls;
    std::vector<stage::RigRecorder::Finished> finishers;
    std::vector<std::string> requested;
    std::vector<std::function<void()>> pendingLoads;
    // Set to false before a request to hold loads in pendingLoads until ReleaseLoads; while true,
    // a load is answered inside the request call itself.
    bool bundlesLoaded = true;
    std::map<std::string, std::shared_ptr<engine::Object>> clips, textures;
};

inline bool NearVec(engine::Vector3 a, engine::Vector3 b, float eps = 1e-3f) {
    // Compares per axis, not by distance, and strictly: with the default eps an offset of 0.0005
    // on all three axes passes, 0.002 on one fails.
    return std::abs(a.x - b.x) < eps && std::abs(a.y - b.y) < eps && std::abs(a.z - b.z) < eps;
}

}  // namespace stage_test
