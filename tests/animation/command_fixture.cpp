/*
 * Builds and clears the stage that the animation command tests run on. SetUp starts the player,
 * empties the shared tables through Restart, then writes the clip bundles and body files that
 * commands later load from disk. Restart installs a recording host and a bus listener, so answers
 * to the host end up in host_ and dispatched game events in events_. MakeRole fills the role and
 * animator tables, and lookups such as EngineAnimator and StateOn read them back, so a role has to
 * be made first. Those tables are static and outlive a test, which is why ResetAll runs both
 * before and after it.
 */
#include "tests/animation/command_fixture.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

#include "animation/mobile_zk.h"
#include "animation/unity_animator_event.h"
#include "animation/unity_ator_manager.h"
#include "animation/zk_ator_manager.h"
#include "avatar/registry/role_manager.h"
#include "content/bundle_config.h"
#include "content/bundle_loader.h"
#include "content/bundle_manager.h"
#include "content/content_settings.h"
#include "core/callback_manager.h"
#include "core/hotfix_helper.h"
#include "core/message_manager.h"
#include "engine/anim/animation_assets.h"
#include "engine/anim/animation_events.h"
#include "engine/assets/asset_bundle.h"
#include "engine/core/application.h"
#include "engine/core/routine.h"
#include "engine/core/transform.h"
#include "engine/gfx/mesh.h"
#include "engine/io/storage.h"
#include "tools/clip-writer/compact_clip_writer.h"
#include "tests/support/bundle_build.h"
#include "tools/content-builder/content_builder.h"

namespace stage_test {

namespace {

using engine::AnimatorControllerParameterType;
using engine::GameObject;
using json = nlohmann::json;

// The order of the AddLayer calls gives the index that StateOn takes: 0 Base Layer, 1 Body, 2
// Face, 3 Hand. Inserting or moving a layer would make the tests read the wrong one.
std::shared_ptr<engine::AnimatorController> Controller() {
    auto c = std::make_shared<engine::AnimatorController>("CommandTest_Controller");
    c->AddParameter("BodyReturnTrigger", AnimatorControllerParameterType::Trigger);
    c->AddParameter("HandReturnTrigger", AnimatorControllerParameterType::Trigger);
    const auto clip = [](const char* n) { return std::make_shared<engine::AnimationClip>(n); };
    // A transition taken on `trigger` with no blend time, so the destination is the current state
    // as soon as it is taken and a test can look for it a frame later.
    const auto back = [](const char* to, const char* trigger) {
        engine::AnimatorStateTransition t;
        t.destinationState = to;
        t.conditions.push_back({engine::AnimatorConditionMode::If, trigger, 0});
        t.duration = 0;
        return t;
    };
    c->AddLayer("Base Layer").stateMachine.AddState("Empty");
    {
        auto& m = c->AddLayer("Body").stateMachine;
        m.AddState("Female_stand", clip("Female_stand"));
        // The return transition hangs on the placeholder state alone. A fired trigger therefore
        // shows as "body_back" only if "body_change_null" was current first; from "Female_stand"
        // nothing leads there.
        m.AddState("body_change_null", clip("body_change_null")).transitions.push_back(back("body_back", "BodyReturnTrigger"));
        m.AddState("body_back");
        m.defaultState = "Female_stand";
    }
    {
        auto& m = c->AddLayer("Face").stateMachine;
        m.AddState("face_idle");
        // The clip has the same name as the state because the capture tests look up its
        // replacement in the override controller under "stand_face".
        m.AddState("stand_face", clip("stand_face"));
        m.defaultState = "face_idle";
    }
    {
        auto& m = c->AddLayer("Hand").stateMachine;
        m.AddState("hand_Idle", clip("hand_Idle"));
        m.AddState("hand_change_null", clip("hand_change_null")).transitions.push_back(back("hand_back", "HandReturnTrigger"));
        m.AddState("hand_back");
        m.defaultState = "hand_Idle";
    }
    return c;
}

// Bip001 held at `degrees` about z (all three angles keyed, so the clip
// sets the whole rotation).
json EngineClip(const std::string& name, float length, float degrees) {
    // Each axis gets two keys of equal value. The second adds no motion but gives the clip its
    // length: "wave" has z keys at 0 s and 1 s, both 90.
    json curves = json::array();
    for (const auto& [axis, value] : {std::pair{"x", 0.f}, {"y", 0.f}, {"z", degrees}}) {
        curves.push_back({{"path", "Bip001"},
                          {"type", "Transform"},
                          {"property", std::string("localEulerAngles.") + axis},
                          {"keys", json::array({json::array({0, value}), json::array({length, value})})}});
    }
    return {{"name", name}, {"frameRate", 30}, {"wrapMode", "Once"}, {"curves", curves}};
}

void WriteClipBundles(const std::filesystem::path& work) {
    json bundles = json::array();
    // Tests rely on these lengths. The array timeline expects 2 s for body clip "4" (30 frames at
    // 30 fps, 1 s) followed by "wave" (1 s).
    for (const auto& [name, length] : {std::pair{"wave", 1.f}, {"hand", 0.5f}, {"pose", 2.f}}) {
        bundles.push_back({{"path", std::string("Animations/Unity/") + name + ".anim"},
                           {"assets", {{{"name", std::string(name) + ".anim"},
                                        {"type", "AnimationClip"},
                                        {"object", EngineClip(name, length, 90)}}}}});
    }
    // A bundle whose one asset is no clip.
    bundles.push_back({{"path", "Animations/Unity/empty.anim"},
                       {"assets", {{{"name", "empty.anim"}, {"type", "TextAsset"}, {"text", "no clip"}}}}});
    ASSERT_TRUE(stage_test::BuildBundles(work / "clip-src", bundles));
}

// `animPath` is the name a command uses, without the extension, and may hold a folder: "sub/5"
// needs "sub" created before the write. A single rotation is given whatever `frames` is, so the
// frame count changes only how long the clip lasts.
void WriteBodyFile(const std::string& animPath, int frames) {
    compact_clip::BodyDescription d;
    d.frameCount = frames;
    compact_clip::BoneTrack t;
    t.name = "Bip001";
    t.kind = compact_clip::BoneKind::Rotation;
    t.rotations = {engine::Quaternion::Euler(30, 0, 0)};
    d.bones.push_back(t);
    auto blob = compact_clip::WriteBody(d);
    ASSERT_TRUE(blob);
    const std::string path = engine::Application::persistentDataPath() + "/" + animPath + ".txt";
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ASSERT_TRUE(engine::File::WriteAllText(path, compact_clip::BodyFileText(*blob)));
}

}  // namespace

// Everything here is static state that the next test would otherwise inherit. Unused assets are
// unloaded last, once the tables and bundle lists that may still refer to them are empty.
void AnimationCommandFixture::ResetAll() {
    animation::ZKAtorManager::ResetTables();
    animation::UnityAtorManager::ResetTables();
    animation::Mobile_ZK::aniOn = false;
    avatar::RoleManager::Roles().clear();
    stage::CallBackManager::Reset();
    stage::HotFixHelper::Reset();
    stage::MessageManager::Reset();
    stage::AndroidLink::SetHostFactory(nullptr);
    stage::BundleManager::OnDestroy();
    stage::BundleLoader::mStreamBundleList().clear();
    stage::BundleLoaderSharedObject::dicAssetBundleDownloaded().clear();
    stage::BundleConfig::Reset();
    stage::ContentSettings::Reset();
    engine::AssetBundle::UnloadUnusedAssets();
}

// ResetAll has to come first, since it also resets the settings, the host factory and the bus that
// the following lines set up. Roles are gone afterwards and must be made again; files on disk
// stay.
void AnimationCommandFixture::Restart() {
    ResetAll();
    stage::ContentSettings::bundleOnline = [] { return false; };
    host_ = InstallRecordingHost();
    events_.clear();
    // The listener captures this fixture, so it must not outlive it; ResetAll in TearDown resets
    // the bus in time.
    stage::MessageManager::AddListener(stage::MessageDefine::GAMEEVENT_INVOCATION,
                                       {this, "events", stage::Listener1([this](const stage::ArgArray& a) {
                                            // Missing items of a text list read as "<nil>".
                                            std::vector<std::string> texts;
                                            // The arguments arrive either as plain texts or as
                                            // optional texts, so at most one of the two branches
                                            // applies. With another type the event is still
                                            // recorded, with no arguments.
                                            if (auto* t = std::get_if<std::vector<std::string>>(&a.at(1))) texts = *t;
                                            if (auto* t = std::get_if<stage::OptionalTexts>(&a.at(1)))
                                                for (const auto& item : *t) texts.push_back(item.value_or("<nil>"));
                                            events_.emplace_back(std::get<std::string>(a.at(0)), std::move(texts));
                                        })});
}

// The player comes first because the steps after it write to tempDir_ and to persistent storage.
// Asset types and event methods are registered before a test can load a clip from the bundles.
void AnimationCommandFixture::SetUp() {
    PlayerFixture::SetUp();
    Restart();
    engine::RegisterAnimationAssetTypes();
    animation::UnityAnimatorEvent::RegisterEventMethods();
    WriteClipBundles(tempDir_);
    WriteBodyFile("4", 30);
    WriteBodyFile("sub/5", 15);
    const std::string root = engine::Application::persistentDataPath() + "/";
    ASSERT_TRUE(engine::File::WriteAllText(root + "bad.txt", "not base64 at all!"));
    ASSERT_TRUE(engine::File::WriteAllText(root + "junk.txt", "AAECAwQF"));
}

// The reverse of SetUp: tables that point at role objects are emptied before the player is taken
// down.
void AnimationCommandFixture::TearDown() {
    ResetAll();
    PlayerFixture::TearDown();
}

// Children, mesh and controller are in place before the animators are registered, so registration
// sees a complete role. Using an id again replaces its table entry but does not destroy the
// earlier object.
GameObject* AnimationCommandFixture::MakeRole(const std::string& id) {
    GameObject* role = GameObject::Create("role" + id);
    GameObject::Create("Bip001")->transform()->SetParent(role->transform(), false);
    GameObject* head = GameObject::Create("H");
    head->transform()->SetParent(role->transform(), false);
    auto mesh = std::make_shared<engine::Mesh>("head");
    mesh->setVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    for (int i = 0; i < 64; ++i)
        mesh->AddBlendShapeFrame("shape" + std::to_string(i), 100, {{0, 0, 0.1f}, {0, 0, 0}, {0, 0, 0}}, {}, {});
    auto* skin = head->AddComponent<engine::SkinnedMeshRenderer>();
    skin->setSharedMesh(mesh);
    // The weights start at 40 rather than 0, so a command that clears the face makes a visible
    // change on each shape.
    for (int i = 0; i < 64; ++i) skin->SetBlendShapeWeight(i, 40);
    role->AddComponent<engine::Animator>()->setRuntimeAnimatorController(Controller());
    avatar::RoleManager::Roles()[id] = role;
    animation::ZKAtorManager::AddAnimators(id, role);
    animation::ZKAtorManager::AddUnityAnimators(id, role);
    role->AddComponent<animation::UnityAnimatorEvent>();
    return role;
}

// Throws std::out_of_range for an id that MakeRole has not registered. The table keeps the
// reference; callers only borrow the pointer.
engine::Animator* AnimationCommandFixture::EngineAnimator(const std::string& id) {
    return animation::ZKAtorManager::UnityAnimators.at(id).get();
}

ZK::Animation::ZKAnimator* AnimationCommandFixture::ZK(const std::string& id) {
    return animation::ZKAtorManager::Animators.at(id).get();
}

engine::SkinnedMeshRenderer* AnimationCommandFixture::Head(GameObject* role) {
    return role->transform()->Find("H")->gameObject()->GetComponent<engine::SkinnedMeshRenderer>();
}

// Reads the state as it stands now. After a command that fires a trigger, run a frame first so
// that the transition can be taken.
std::string AnimationCommandFixture::StateOn(const std::string& id, int layer) {
    return EngineAnimator(id)->GetCurrentAnimatorStateInfo(layer).name;
}

engine::Transform* AnimationCommandFixture::Bone(GameObject* role) { return role->transform()->Find("Bip001"); }

std::string AnimationCommandFixture::Key(const std::string& command) {
    return stage::CallBackManager::instance().addMethod(command, 1);
}

// The condition is tested before each frame and once more after the last, so `maxFrames` 3 means
// up to three frames and four tests. If it already holds, no frame runs.
bool AnimationCommandFixture::RunUntil(const std::function<bool()>& done, int maxFrames) {
    for (int i = 0; i < maxFrames; ++i) {
        if (done()) return true;
        engine::Player::Frame();
    }
    return done();
}

}  // namespace stage_test
