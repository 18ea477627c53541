// Controller graphs on the small role (bones A > B > C, head H with four
// blendshapes): graphs, override controllers and clip text assets packed by
// the content builder into two bundles, opened from their files, and
// followed frame by frame once a ZKAnimator carries them. Also graphs built
// in code for the wiring rules, and the builder's refusals.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "animation/sdk/zk_animation_clip_loader.h"
#include "animation/sdk/zk_animator.h"
#include "animation/sdk/zk_animator_controller.h"
#include "animation/sdk/zk_body_animation_player.h"
#include "animation/sdk/zk_face_animation_player.h"
#include "engine/assets/asset_bundle.h"
#include "engine/assets/asset_bundle_manifest.h"
#include "engine/audio/audio_clip.h"
#include "engine/core/application.h"
#include "engine/core/base64.h"
#include "engine/graph/node_graph_format.h"
#include "engine/io/storage.h"
#include "tests/animation/sdk/player_fixture.h"
#include "tools/clip-writer/compact_clip_writer.h"
#include "tools/content-builder/content_builder.h"

namespace stage_test {
namespace {

using namespace ZK::Animation;
using namespace ZK::Animation::Node;
using json = nlohmann::json;
namespace fs = std::filesystem;

// A body clip turning bone A about z to `degrees`, `frames` frames at 10 fps.
std::vector<std::uint8_t> BodyBytes(float degrees, int frames) {
    compact_clip::BodyDescription d;
    d.frameRate = 10;
    d.frameCount = frames;
    compact_clip::BoneTrack t;
    t.name = "A";
    t.kind = compact_clip::BoneKind::Rotation;
    t.rotations = {engine::Quaternion::Euler(0, 0, degrees)};
    d.bones.push_back(t);
    return *compact_clip::WriteBody(d);
}

// A face clip holding blendshape `shape` of H at `weight` for `frames` frames.
std::vector<std::uint8_t> FaceBytes(int shape, std::uint16_t weight, int frames) {
    compact_clip::FaceDescription d;
    d.frameCount = frames;
    d.curves.resize(4);
    for (int i = 0; i < 4; ++i)
        d.curves[i] = {{0, static_cast<std::uint16_t>(i == shape ? weight : 0)},
                       {static_cast<std::int16_t>(frames), static_cast<std::uint16_t>(i == shape ? weight : 0)}};
    return *compact_clip::WriteFace(d);
}

json Ref(const std::string& bundle, const std::string& asset) { return {{"bundle", bundle}, {"asset", asset}}; }
json State(int id, const std::string& name, json body, bool bodyLoop, json face = nullptr, bool faceLoop = false,
           json audio = nullptr) {
    return {{"id", id},
            {"type", "ZKStateNode"},
            {"fields",
             {{"stateName", name},
              {"speed", 1},
              {"bodyClip", {{"bytesAsset", body}, {"loop", bodyLoop}}},
              {"faceClip", {{"bytesAsset", face}, {"loop", faceLoop}}},
              {"audioClip", audio}}}};
}
json Typed(int id, const std::string& type, json fields = json::object()) {
    return {{"id", id}, {"type", type}, {"fields", fields}};
}
json Con(int from, int to) {
    return {{"from", {{"node", from}, {"port", "out"}}}, {"to", {{"node", to}, {"port", "in"}}}};
}
json Graph(json nodes, json cons) {
    return {{"format", 1}, {"type", "ZKAnimatorController"}, {"nodes", nodes}, {"connections", cons}};
}

constexpr const char* kClips = "clips/role.data";

class ControllerTest : public SmallRoleFixture {
protected:
    void SetUp() override {
        SmallRoleFixture::SetUp();
        RegisterAnimationSdkTypes();
    }
    void TearDown() override {
        for (auto& b : bundles_) b->Unload(true);
        bundles_.clear();
        SmallRoleFixture::TearDown();
    }

    // Idle (10°, looping) -trigger wave 0.3-> Wave (90°, 1 s) -End 0.5-> Idle;
    // AnyState -Int == 2, fade 0-> Sit (45°).
    static json MainGraph() {
        const std::string c = kClips;
        return Graph({Typed(0, "ZKEntryNode"), State(1, "Idle", Ref(c, "idle"), true),
                      Typed(2, "ZKTriggerTransitionNode", {{"trigger", "wave"}, {"fadeDuration", 0.3}}),
                      State(3, "Wave", Ref(c, "wave"), false), Typed(4, "ZKEndStateNode", {{"fadeDuration", 0.5}}),
                      Typed(5, "ZKAnyStateNode"), Typed(6, "ZKIntTransitionNode", {{"value", 2}, {"compare", 1}, {"fadeDuration", 0}}),
                      State(7, "Sit", Ref(c, "sit"), true),
                      // A face-only state and one whose face loops but body does not.
                      State(8, "Smile", nullptr, false, Ref(c, "smile"), true),
                      State(9, "Mixed", Ref(c, "wave"), false, Ref(c, "smile"), true),
                      Typed(10, "ZKTriggerTransitionNode", {{"trigger", "smile"}, {"fadeDuration", 0}}),
                      Typed(11, "ZKTriggerTransitionNode", {{"trigger", "mixed"}, {"fadeDuration", 0}})},
                     {Con(0, 1), Con(1, 2), Con(2, 3), Con(3, 4), Con(4, 1), Con(5, 6), Con(6, 7), Con(5, 10),
                      Con(10, 8), Con(5, 11), Con(11, 9)});
    }

    // Packs the clips bundle and a graphs bundle holding `assets`, opens both.
    void Pack(json assets) {
        const fs::path src = fs::path(engine::Application::persistentDataPath()) / "src";
        const fs::path out = fs::path(engine::Application::persistentDataPath()) / "out";
        fs::create_directories(src);
        auto text = [](const std::string& name, const std::vector<std::uint8_t>& bytes) {
            return json{{"name", name}, {"type", "TextAsset"}, {"base64", engine::Base64::Encode(bytes)}};
        };
        json clips = json::array({text("idle", BodyBytes(10, 10)), text("wave", BodyBytes(90, 10)),
                                  text("sit", BodyBytes(45, 10)), text("smile", FaceBytes(1, 80, 10)),
                                  text("frown", FaceBytes(2, 60, 10)), text("bad", {1, 2, 3}),
                                  {{"name", "beep"}, {"type", "TextAsset"}, {"text", "not a sound"}}});
        json index = {{"bundles",
                       {{{"path", "clips/role"}, {"assets", clips}}, {{"path", "graphs/role"}, {"assets", assets}}}}};
        std::ofstream(src / "bundles.json") << index.dump();
        auto result = content_builder::Build({src.string(), out.string(), ""});
        ASSERT_TRUE(result.ok) << (result.errors.empty() ? "" : result.errors.front());
        auto manifestBundle = engine::AssetBundle::LoadFromFile((out / "BundleAssets").string());
        ASSERT_NE(manifestBundle, nullptr);
        auto* manifest = manifestBundle->LoadAsset<engine::AssetBundleManifest>("AssetBundleManifest");
        ASSERT_NE(manifest, nullptr);
        dependencies_ = manifest->GetAllDependencies("graphs/role.data");
        manifestBundle->Unload(true);
        for (const char* b : {"clips/role.data", "graphs/role.data"}) {
            auto bundle = engine::AssetBundle::LoadFromFile((out / b).string());
            ASSERT_NE(bundle, nullptr) << b;
            bundles_.push_back(std::move(bundle));
        }
    }

    template <class T>
    std::shared_ptr<T> Load(const std::string& name) {
        return std::dynamic_pointer_cast<T>(bundles_.back()->LoadSharedAsset(name));
    }

    // An animator carrying `controller`; its first frame builds the states.
    ZKAnimator* Animate(std::shared_ptr<ZKAnimatorControllerBase> controller) {
        auto* a = role_->AddComponent<ZKAnimator>();
        a->setController(std::move(controller));
        a->OnStateEndEvent.Add("test", [this](const std::string& s) { ended_.push_back(s); });
        engine::Player::Frame();
        return a;
    }
    static std::shared_ptr<ZKAnimatorControllerBase> AsBase(std::shared_ptr<ZKAnimatorController> g) { return g; }

    float AngleA() const { return AngleFromIdentity(a_->localRotation()); }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine::Player::Frame();
    }

    std::vector<std::unique_ptr<engine::AssetBundle>> bundles_;
    std::vector<std::string> dependencies_;
    std::vector<std::string> ended_;
};

TEST_F(ControllerTest, TriggerFadesToWaveWhoseEndFadesBackToIdleAndAnyStateIntTurnsToSit) {
    Pack(json::array({{{"name", "ctl"}, {"type", "NodeGraph"}, {"object", MainGraph()}}}));
    // The clips live in the other bundle: the graphs' bundle depends on it.
    EXPECT_EQ(dependencies_, (std::vector<std::string>{"clips/role.data"}));
    auto graph = Load<ZKAnimatorController>("ctl");
    ASSERT_NE(graph, nullptr);
    auto* animator = Animate(AsBase(graph));
    EXPECT_EQ(animator->CurrentState(), "Idle");
    EXPECT_EQ(animator->DefaultState(), "Idle");
    EXPECT_EQ(animator->stateCount(), 5u);
    Frames(1);
    EXPECT_NEAR(AngleA(), 10, 0.1);

    animator->SetTrigger("wave");
    EXPECT_EQ(animator->CurrentState(), "Wave");
    Frames(2);  // 0.1 s into a 0.3 s fade
    EXPECT_GT(AngleA(), 12);
    EXPECT_LT(AngleA(), 88);
    Frames(3);
    EXPECT_NEAR(AngleA(), 90, 0.1);
    // When Wave's time is over, the End node fades back to Idle over 0.5 s.
    const float waveSeconds = ZKAnimationClipLoader::UnCompressBodyData(BodyBytes(90, 10))->Duration();
    int frames = 5;
    while (animator->CurrentState() == "Wave" && frames < 30) {
        Frames(1);
        ++frames;
    }
    EXPECT_EQ(animator->CurrentState(), "Idle");
    EXPECT_GE(frames * 0.1f, waveSeconds - 0.01f);
    EXPECT_LE(frames * 0.1f, waveSeconds + 0.21f);
    EXPECT_EQ(ended_, (std::vector<std::string>{"Wave"}));
    Frames(2);
    EXPECT_GT(AngleA(), 12);  // still fading
    Frames(5);
    EXPECT_NEAR(AngleA(), 10, 0.1);

    // From whatever state is current: Idle, then Wave.
    for (const char* from : {"Idle", "Wave"}) {
        if (std::string(from) == "Wave") animator->SetTrigger("wave");
        else animator->TurnDefault();
        ASSERT_EQ(animator->CurrentState(), from);
        animator->SetInt(3);
        EXPECT_EQ(animator->CurrentState(), from);
        animator->SetInt(2);
        EXPECT_EQ(animator->CurrentState(), "Sit") << from;
        Frames(2);
        EXPECT_NEAR(AngleA(), 45, 0.1) << from;
        animator->TurnDefault();
    }
}

TEST_F(ControllerTest, FaceOnlyStateStopsTheBodyAndAStillLoopingFaceEndsWithTheBody) {
    Pack(json::array({{{"name", "ctl"}, {"type", "NodeGraph"}, {"object", MainGraph()}}}));
    auto* animator = Animate(AsBase(Load<ZKAnimatorController>("ctl")));
    Frames(1);
    auto* body = Player::ZKAnimationPlayerFactory::FindFirst<Player::ZKBodyAnimationPlayer>(&animator->players());
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(body->running());
    animator->SetTrigger("smile");
    Frames(2);
    EXPECT_FALSE(body->running());
    EXPECT_NEAR(h_->GetBlendShapeWeight(1), 80, 0.5);
    EXPECT_NEAR(h_->GetBlendShapeWeight(2), 0, 0.01);
    Frames(20);  // the face loops on; Smile never ends
    EXPECT_EQ(animator->CurrentState(), "Smile");
    EXPECT_TRUE(ended_.empty());

    animator->SetTrigger("mixed");
    int frames = 0;
    while (ended_.empty() && frames < 40) {
        Frames(1);
        ++frames;
    }
    EXPECT_EQ(ended_, (std::vector<std::string>{"Mixed"}));
    EXPECT_GE(frames, 9);
    EXPECT_LE(frames, 12);
}

TEST_F(ControllerTest, OverrideSwapsTextByNameIgnoresOtherKindsAndLeavesEmptySlotsEmpty) {
    const std::string c = kClips;
    // Idle's body slot: overridden by a text asset, so Sit's bytes play.
    // Wave's body slot: an item with a non-clip asset ("beep", a text the build
    // must not take for a sound it is not) is a text asset too, so it decodes and
    // fails: no body clip. Smile has no body asset: the "idle" override leaves it empty.
    json graph = Graph({Typed(0, "ZKEntryNode"), State(1, "Idle", Ref(c, "idle"), true),
                        State(2, "Smile", nullptr, false, Ref(c, "smile"), true)},
                       {Con(0, 1)});
    json over = {{"controller", Ref("", "ctl")},
                 {"overrideList",
                  {{{"key", "idle"}, {"value", nullptr}, {"type", 0}},  // no value: skipped
                   {{"key", "idle"}, {"value", Ref(c, "sit")}, {"type", 0}},
                   {{"key", "idle"}, {"value", Ref(c, "wave")}, {"type", 0}},  // not the first
                   {{"key", "smile"}, {"value", Ref(c, "frown")}, {"type", 0}}}}};
    Pack(json::array({{{"name", "ctl"}, {"type", "NodeGraph"}, {"object", graph}},
                      {{"name", "over"}, {"type", "ZKAnimatorOverrideController"}, {"object", over}}}));
    auto overCtl = Load<ZKAnimatorOverrideController>("over");
    ASSERT_NE(overCtl, nullptr);
    ASSERT_NE(overCtl->controller, nullptr);
    std::shared_ptr<engine::Object> value;
    EXPECT_TRUE(overCtl->TryGetOverrideValue("idle", value));
    EXPECT_EQ(value->name(), "sit");
    EXPECT_FALSE(overCtl->TryGetOverrideValue("nothing", value));
    EXPECT_EQ(value, nullptr);

    auto* animator = Animate(std::shared_ptr<ZKAnimatorControllerBase>(overCtl, overCtl.get()));
    EXPECT_EQ(animator->CurrentState(), "Idle");
    Frames(2);
    EXPECT_NEAR(AngleA(), 45, 0.1);
    animator->TurnState("Idle", "Smile", {});
    Frames(2);
    EXPECT_NEAR(h_->GetBlendShapeWeight(2), 60, 0.5);  // frown instead of smile
    EXPECT_NEAR(h_->GetBlendShapeWeight(1), 0, 0.01);
}

TEST_F(ControllerTest, OverrideOfAnotherKindIsIgnoredPerSlot) {
    // In code: a sound keyed with a body clip's asset name is no text asset,
    // so the node's own bytes decode; a text asset keyed with the sound's name
    // is no sound, so the node's own sound stays.
    auto graph = std::make_shared<ZKAnimatorController>("g");
    auto* entry = graph->AddNode<ZKEntryNode>();
    auto* idle = graph->AddNode<ZKStateNode>();
    idle->stateName = "Idle";
    idle->bodyClip = {std::make_shared<engine::TextAsset>("idle", BodyBytes(10, 10)), true};
    idle->audioClip = engine::AudioClip::Create("own", 4410, 1, 44100);
    entry->GetPort("out")->Connect(idle->GetPort("in"));
    auto over = std::make_shared<ZKAnimatorOverrideController>("o");
    over->controller = graph;
    auto sound = engine::AudioClip::Create("idle", 4410, 1, 44100);
    over->overrideList.push_back({"idle", sound, ZKAnimatorOverrideController::Item::Type::AudioAsset});
    over->overrideList.push_back({"own", std::make_shared<engine::TextAsset>("t", BodyBytes(45, 10)),
                                  ZKAnimatorOverrideController::Item::Type::TextAsset});
    auto* animator = Animate(std::shared_ptr<ZKAnimatorControllerBase>(over, over.get()));
    Frames(2);
    EXPECT_NEAR(AngleA(), 10, 0.1);
    auto* state = dynamic_cast<FSM::ZKAudioAnimFSMState*>(animator->GetState("Idle"));
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->audioClip().get(), idle->audioClip.get());
}

TEST_F(ControllerTest, MalformedWiringIsSkippedAndTheRestBuilt) {
    const std::string c = kClips;
    // 1 Idle -> 2 trigger "none" (no target); 1 -> 3 trigger "two" -> 4 and 5;
    // 1 -> 6 trigger "end" -> 7 End node (not a state); 1 -> 8 unknown type -> 4;
    // 1 -> 9 trigger "ok" -> 4 Wave. 10: a state whose clip bytes do not decode.
    json graph = Graph({Typed(0, "ZKEntryNode"), State(1, "Idle", Ref(c, "idle"), true),
                        Typed(2, "ZKTriggerTransitionNode", {{"trigger", "none"}}),
                        Typed(3, "ZKTriggerTransitionNode", {{"trigger", "two"}}), State(4, "Wave", Ref(c, "wave"), false),
                        State(5, "Sit", Ref(c, "sit"), true), Typed(6, "ZKTriggerTransitionNode", {{"trigger", "end"}}),
                        Typed(7, "ZKEndStateNode"), Typed(8, "ZKNoSuchNode", {{"trigger", "ghost"}}),
                        Typed(9, "ZKTriggerTransitionNode", {{"trigger", "ok"}, {"fadeDuration", 0}}),
                        State(10, "Broken", Ref(c, "bad"), false)},
                       {Con(0, 1), Con(1, 2), Con(1, 3), Con(3, 4), Con(3, 5), Con(1, 6), Con(6, 7), Con(1, 8),
                        Con(8, 4), Con(1, 9), Con(9, 4)});
    Pack(json::array({{{"name", "ctl"}, {"type", "NodeGraph"}, {"object", graph}}}));
    auto g = Load<ZKAnimatorController>("ctl");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->nodes()[8], nullptr);  // the unknown type reads as a missing entry
    auto* animator = Animate(AsBase(g));
    EXPECT_EQ(animator->stateCount(), 4u);
    for (const char* trigger : {"none", "two", "end", "ghost"}) {
        animator->SetTrigger(trigger);
        EXPECT_EQ(animator->CurrentState(), "Idle") << trigger;
    }
    animator->SetTrigger("ok");
    EXPECT_EQ(animator->CurrentState(), "Wave");
    // The undecodable slot: no clip (the decoder's error logged), so entering
    // the state leaves the body player nothing to play.
    EXPECT_TRUE(LogContains(engine::LogType::Error, "clip refused"));
    ASSERT_TRUE(animator->IsValid("Broken"));
    Frames(1);
    auto* body = Player::ZKAnimationPlayerFactory::FindFirst<Player::ZKBodyAnimationPlayer>(&animator->players());
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(body->running());
    animator->TurnState("Wave", "Broken", {});
    EXPECT_FALSE(body->running());
}

TEST_F(ControllerTest, EntryFedStatesNamesAndReload) {
    auto graph = std::make_shared<ZKAnimatorController>("g");
    auto* entry = graph->AddNode<ZKEntryNode>();
    auto state = [&](const std::string& name, float degrees) {
        auto* s = graph->AddNode<ZKStateNode>();
        s->stateName = name;
        s->bodyClip = {std::make_shared<engine::TextAsset>(name, BodyBytes(degrees, 10)), true};
        return s;
    };
    auto* first = state("First", 20);
    auto* second = state("Second", 30);
    auto* dupA = state("Dup", 40);
    auto* dupB = state("Dup", 50);
    auto* empty = state("", 60);
    empty->stateName.clear();
    entry->GetPort("out")->Connect(first->GetPort("in"));
    entry->GetPort("out")->Connect(second->GetPort("in"));
    auto* any = graph->AddNode<ZKAnyStateNode>();
    auto* toDup = graph->AddNode<ZKIntTransitionNode>();
    toDup->value = 7;
    toDup->fadeDuration = 0;
    any->GetPort("out")->Connect(toDup->GetPort("in"));
    toDup->GetPort("out")->Connect(dupA->GetPort("in"));
    (void)dupB;

    auto* animator = Animate(AsBase(graph));
    EXPECT_EQ(animator->CurrentState(), "Second");
    EXPECT_EQ(animator->DefaultState(), "Second");
    EXPECT_EQ(animator->stateCount(), 3u);  // First, Second, Dup; the empty name is not registered
    Frames(1);
    EXPECT_NEAR(AngleA(), 30, 0.1);
    animator->SetInt(7);
    Frames(1);
    EXPECT_NEAR(AngleA(), 50, 0.1);  // the later "Dup" stays

    // Reload: cleared and built again, with the default entered afresh.
    animator->Reload();
    EXPECT_EQ(animator->CurrentState(), "Second");
    EXPECT_EQ(animator->stateCount(), 3u);
    animator->SetInt(7);
    EXPECT_EQ(animator->CurrentState(), "Dup");
}

TEST_F(ControllerTest, NodeTypesAndTheirDefaults) {
    ZKAnimatorController graph;
    auto* a = graph.AddNode<ZKStateNode>();
    auto* named = graph.AddNode<ZKStateNode>();
    EXPECT_EQ(a->stateName, "State0");
    EXPECT_EQ(named->stateName, "State1");
    graph.AddNode<ZKEntryNode>();
    auto* third = graph.AddNode<ZKStateNode>();
    EXPECT_EQ(third->stateName, "State2");
    EXPECT_EQ(third->NodeName(), "State2");
    EXPECT_EQ(third->speed, 1.f);
    auto* copy = static_cast<ZKStateNode*>(graph.CopyNode(*third));
    EXPECT_EQ(copy->stateName, "State2");  // a copy is not set up again

    struct Row {
        engine::Node* node;
        const char* name;
        engine::Vector2 size;
        std::vector<std::string> inputs;
        std::vector<std::string> outputs;
    };
    const Row rows[] = {
        {graph.AddNode<ZKAnyStateNode>(), "AnyState", {180, 35}, {}, {"out"}},
        {graph.AddNode<ZKEntryNode>(), "Entry", {180, 35}, {}, {"out"}},
        {graph.AddNode<ZKTriggerTransitionNode>(), "Trigger", {100, 25}, {"in"}, {"out"}},
        {graph.AddNode<ZKIntTransitionNode>(), "Int", {100, 25}, {"in"}, {"out"}},
        {graph.AddNode<ZKFloatTransitionNode>(), "Float", {100, 25}, {"in"}, {"out"}},
        {graph.AddNode<ZKEndStateNode>(), "End", {100, 25}, {"in"}, {"out"}},
        {third, "State2", {200, 50}, {"in"}, {"out"}},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(r.node->NodeName(), r.name);
        EXPECT_EQ(r.node->Size(), r.size) << r.name;
        std::vector<std::string> in, out;
        for (auto* p : r.node->Inputs()) in.push_back(p->fieldName());
        for (auto* p : r.node->Outputs()) out.push_back(p->fieldName());
        EXPECT_EQ(in, r.inputs) << r.name;
        EXPECT_EQ(out, r.outputs) << r.name;
        if (auto* t = dynamic_cast<ZKTransitionNode*>(r.node)) {
            EXPECT_EQ(t->fadeDuration, 0.5f) << r.name;
        }
    }
    // Written and read back (no assets to resolve), the graph gives the same form.
    const json written = engine::NodeGraphFormat::Write(graph);
    auto again = engine::NodeGraphFormat::Read(written, nullptr, nullptr);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(dynamic_cast<ZKAnimatorController*>(again.get()), nullptr);
    EXPECT_EQ(engine::NodeGraphFormat::Write(*again), written);
}

TEST_F(ControllerTest, BuilderRefusesRepeatedIdsAndConnectionsToNoNode) {
    struct Row {
        const char* name;
        json graph;
    };
    const Row rows[] = {
        {"repeated id", Graph({Typed(0, "ZKEntryNode"), Typed(0, "ZKAnyStateNode")}, json::array())},
        {"connection to no node", Graph({Typed(0, "ZKEntryNode")}, {Con(0, 5)})},
    };
    for (const Row& r : rows) {
        const fs::path src = fs::path(engine::Application::persistentDataPath()) / r.name;
        const fs::path out = src / "out";
        fs::create_directories(src);
        json index = {{"bundles", {{{"path", "g"}, {"assets", {{{"name", "ctl"}, {"type", "NodeGraph"}, {"object", r.graph}}}}}}}};
        std::ofstream(src / "bundles.json") << index.dump();
        auto result = content_builder::Build({src.string(), out.string(), ""});
        EXPECT_FALSE(result.ok) << r.name;
        ASSERT_EQ(result.errors.size(), 1u) << r.name;
        EXPECT_NE(result.errors[0].find("node graph ctl"), std::string::npos) << result.errors[0];
        EXPECT_FALSE(fs::exists(out / "g.data")) << r.name;
    }
}

}  // namespace
}  // namespace stage_test
