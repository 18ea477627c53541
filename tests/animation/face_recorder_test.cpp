// The face keyframe recorder on roles built in code: a root with an engine
// animator (registered as role creation registers it) and, when asked, a
// legacy clip player, and a head "H" whose blendshape weights the test sets.
// Fixed steps are taken by calling the recorder's step (fixed delta 0.02 s),
// except where the engine's own fixed steps are the point.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "animation/create_face_animation_tool.h"
#include "animation/zk_ator_manager.h"
#include "animation/zk_face_manager.h"
#include "core/callback_manager.h"
#include "engine/anim/animation.h"
#include "engine/anim/animation_clip.h"
#include "engine/anim/animator.h"
#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/gfx/mesh.h"
#include "records/record_codec.h"
#include "tests/bridge/recording_host.h"
#include "tests/support/player_fixture.h"

namespace stage_test {
namespace {

using animation::CreateFaceAnimationTool;
using animation::ZKFaceManager;
using Tool = CreateFaceAnimationTool;
using engine::GameObject;

constexpr float kStep = 0.02f;

class FaceRecorderTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        ResetAll();
        host_ = InstallRecordingHost();
        engine::Time::setFixedDeltaTime(kStep);
        tool_ = GameObject::Create("ZKFaceObj")->AddComponent<CreateFaceAnimationTool>();
        engine::Player::RunFrames(2);  // the recorder starts; frames of 1/30 s from here
    }
    void TearDown() override {
        ResetAll();
        PlayerFixture::TearDown();
    }
    static void ResetAll() {
        Tool::ResetClassState();
        ZKFaceManager::ResetTables();
        animation::ZKAtorManager::ResetTables();
        stage::CallBackManager::Reset();
        stage::AndroidLink::SetHostFactory(nullptr);
    }

    // A role as role creation leaves it: engine animator on the root (the
    // recorder's way to the root), head "H" in the head register.
    GameObject* MakeRole(const std::string& id, int shapes = 64, bool player = true, const std::string& headName = "H") {
        GameObject* role = GameObject::Create("role" + id);
        GameObject* head = GameObject::Create(headName);
        head->transform()->SetParent(role->transform(), false);
        auto mesh = std::make_shared<engine::Mesh>("head" + id);
        mesh->setVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
        for (int i = 0; i < shapes; ++i)
            mesh->AddBlendShapeFrame("s" + std::to_string(i), 100, {{0, 0, 0.1f}, {0, 0, 0}, {0, 0, 0}});
        auto* skin = head->AddComponent<engine::SkinnedMeshRenderer>();
        skin->setSharedMesh(mesh);
        auto* animator = role->AddComponent<engine::Animator>();
        animation::ZKAtorManager::UnityAnimators[id] = engine::Ref<engine::Animator>(animator);
        if (player) role->AddComponent<engine::Animation>();
        ZKFaceManager::skins[id] = engine::Ref<engine::SkinnedMeshRenderer>(skin);
        return role;
    }
    static engine::SkinnedMeshRenderer* Head(const std::string& id) { return ZKFaceManager::skins.at(id).get(); }
    static engine::Animation* Player(GameObject* role) { return role->GetComponent<engine::Animation>(); }
    // Weight of shape i at "moment" m: distinct per shape and per moment.
    static float W(int m, int i) { return 1.5f * m + 0.25f * i; }
    static void SetWeights(const std::string& id, int m) {
        auto* head = Head(id);
        for (int i = 0; i < head->blendShapeCount(); ++i) head->SetBlendShapeWeight(i, W(m, i));
    }
    // `steps` fixed steps, the weights at moment first, first+1, ... before each.
    void Steps(const std::string& id, int steps, int first = 1) {
        for (int k = 0; k < steps; ++k) {
            if (Head(id)) SetWeights(id, first + k);
            tool_->FixedUpdate();
        }
    }
    static std::string Key(const std::string& name) { return stage::CallBackManager::instance().addMethod(name, 1); }
    std::size_t Count(const std::string& name) { return host_->PayloadsOf(name).size(); }
    // A record of `frames`, each a list of values.
    static std::vector<std::uint8_t> RecordBytes(const std::string& role, const std::string& name,
                                                 const std::vector<std::vector<float>>& frames) {
        Tutorial::CustomKeyFrames r;
        r.set_roleid(role);
        r.set_animationname(name);
        for (std::size_t k = 0; k < frames.size(); ++k) {
            auto* f = r.add_keyframedatas();
            f->set_key(static_cast<int>(100 + k));  // keys the import must not use
            for (float v : frames[k]) f->add_bsvalue(v);
        }
        return records::Encode(r);
    }
    static std::vector<float> Values(int n, float base) {
        std::vector<float> v;
        for (int i = 0; i < n; ++i) v.push_back(base + static_cast<float>(i));
        return v;
    }
    static std::vector<float> KeyTimes(const engine::AnimationClip& clip, int curve) {
        std::vector<float> times;
        for (const auto& k : clip.curves()[static_cast<std::size_t>(curve)].curve.keys()) times.push_back(k.time);
        return times;
    }

    CreateFaceAnimationTool* tool_ = nullptr;
    std::shared_ptr<HostRecord> host_;
};

// Start, three fixed steps of 0.02 s, stop, then the finishing step. A head
// with 70 shapes shows the start frame holding all of them and the steps 64.
TEST_F(FaceRecorderTest, TimelineOfOneRecording) {
    GameObject* role = MakeRole("1", 70);
    SetWeights("1", 0);
    Tool::StartRecordAnim("1", "1", Key("StartRecordAnim"));
    EXPECT_EQ(Count("StartRecordAnim"), 1u);
    EXPECT_TRUE(Tool::isSave);
    Steps("1", 3);
    Tool::StopRecordAnim(Key("StopRecordAnim"));
    EXPECT_EQ(Count("StopRecordAnim"), 1u);

    const auto& record = Tool::customKeyFrames;
    EXPECT_EQ(record.roleid(), "1");
    EXPECT_EQ(record.animationname(), "1");
    ASSERT_EQ(record.keyframedatas_size(), 4);
    const int keys[] = {0, 0, 1, 2};
    const int sizes[] = {70, 64, 64, 64};
    for (int f = 0; f < 4; ++f) {
        SCOPED_TRACE("frame " + std::to_string(f));
        EXPECT_EQ(record.keyframedatas(f).key(), keys[f]);
        ASSERT_EQ(record.keyframedatas(f).bsvalue_size(), sizes[f]);
        EXPECT_FLOAT_EQ(record.keyframedatas(f).bsvalue(5), W(f, 5));
    }
    EXPECT_FLOAT_EQ(record.keyframedatas(0).bsvalue(69), W(0, 69));
    // Nothing is filed or made before the finishing step.
    EXPECT_TRUE(Tool::AnimationClipDatas.empty());
    EXPECT_EQ(Player(role)->GetClipCount(), 0);

    tool_->FixedUpdate();
    tool_->FixedUpdate();  // later steps do nothing
    ASSERT_EQ(Tool::AnimationClipDatas.size(), 1u);
    EXPECT_EQ(records::Encode(Tool::AnimationClipDatas[0]), records::Encode(record));
    auto clip = Player(role)->GetClip("1");
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->wrapMode(), engine::WrapMode::Loop);
    ASSERT_EQ(clip->curves().size(), 64u);
    for (int i : {0, 17, 63}) {
        SCOPED_TRACE("curve " + std::to_string(i));
        const auto& c = clip->curves()[static_cast<std::size_t>(i)];
        EXPECT_EQ(c.binding.path, "H");
        EXPECT_EQ(c.binding.type, "SkinnedMeshRenderer");
        EXPECT_EQ(c.binding.propertyName, "blendShape.s" + std::to_string(i));
        const auto times = KeyTimes(*clip, i);
        ASSERT_EQ(times.size(), 3u);
        EXPECT_FLOAT_EQ(times[1], 0.02f);
        EXPECT_FLOAT_EQ(times[2], 0.04f);
        // The key at 0 keeps the start weight, not the first step's.
        EXPECT_FLOAT_EQ(c.curve[0].value, W(0, i));
        EXPECT_FLOAT_EQ(c.curve[2].value, W(3, i));
    }
}

// Two recordings in a row: each starts afresh, the first's record and clip
// stay as they were; a start while one runs finishes that one first; a stop
// with none running only answers.
TEST_F(FaceRecorderTest, RecordingsInARow) {
    GameObject* a = MakeRole("a");
    GameObject* b = MakeRole("b");
    Tool::StartRecordAnim("a", "first", "");
    Steps("a", 2);
    Tool::StopRecordAnim("");
    tool_->FixedUpdate();
    const auto firstBytes = Tool::GetAnimationClipData("a", "first", "");
    ASSERT_FALSE(firstBytes.empty());
    const auto firstClip = Player(a)->GetClip("first");
    ASSERT_TRUE(firstClip);
    const auto firstCurves = firstClip->curves().size();
    const auto firstKeys = KeyTimes(*firstClip, 0);

    Tool::StartRecordAnim("b", "second", "");
    Steps("b", 4, 10);
    // A new start while "second" runs: "second" is filed and made first.
    Tool::StartRecordAnim("a", "third", "");
    ASSERT_EQ(Tool::AnimationClipDatas.size(), 2u);
    const auto& second = Tool::AnimationClipDatas[1];
    EXPECT_EQ(second.roleid(), "b");
    ASSERT_EQ(second.keyframedatas_size(), 5);
    EXPECT_EQ(second.keyframedatas(0).key(), 0);
    EXPECT_EQ(second.keyframedatas(4).key(), 3);
    EXPECT_TRUE(Player(b)->GetClip("second"));
    EXPECT_FALSE(Player(a)->GetClip("second"));
    ASSERT_EQ(KeyTimes(*Player(b)->GetClip("second"), 0).size(), 4u);
    EXPECT_FLOAT_EQ(KeyTimes(*Player(b)->GetClip("second"), 0).back(), 0.06f);

    Steps("a", 1, 20);
    Tool::StopRecordAnim("");
    Tool::StopRecordAnim(Key("StopRecordAnim"));  // none running: answered, nothing else
    EXPECT_EQ(Count("StopRecordAnim"), 1u);
    tool_->FixedUpdate();
    ASSERT_EQ(Tool::AnimationClipDatas.size(), 3u);
    EXPECT_EQ(Tool::AnimationClipDatas[2].keyframedatas_size(), 2);

    // The first recording is untouched by everything after it.
    EXPECT_EQ(Tool::GetAnimationClipData("a", "first", ""), firstBytes);
    EXPECT_EQ(records::Encode(Tool::AnimationClipDatas[0]), firstBytes);
    EXPECT_EQ(Player(a)->GetClip("first"), firstClip);
    EXPECT_EQ(firstClip->curves().size(), firstCurves);
    EXPECT_EQ(KeyTimes(*firstClip, 0), firstKeys);

    // A start after a stop, before its finishing step: filed first as well.
    Tool::StartRecordAnim("b", "fourth", "");
    Tool::StopRecordAnim("");
    Tool::StartRecordAnim("a", "fifth", "");
    ASSERT_EQ(Tool::AnimationClipDatas.size(), 4u);
    EXPECT_EQ(Tool::AnimationClipDatas[3].animationname(), "fourth");
    EXPECT_TRUE(Player(b)->GetClip("fourth"));
}

TEST_F(FaceRecorderTest, GetAnimationClipDataFindsTheLastFinishedMatch) {
    MakeRole("1");
    MakeRole("2");
    auto record = [&](const std::string& id, const std::string& name, int moment) {
        SetWeights(id, moment);
        Tool::StartRecordAnim(id, name, "");
        Steps(id, 1, moment + 1);
        Tool::StopRecordAnim("");
        tool_->FixedUpdate();
        return records::Encode(Tool::AnimationClipDatas.back());
    };
    const auto first = record("1", "1", 0);
    const auto other = record("2", "1", 5);
    const auto last = record("1", "1", 9);
    ASSERT_NE(first, last);
    // A running recording is not finished, so it is never the answer.
    Tool::StartRecordAnim("1", "1", "");
    Steps("1", 2, 30);

    struct Case {
        const char* role;
        const char* anim;
        std::vector<std::uint8_t> bytes;
    };
    const std::vector<Case> cases = {
        {"1", "1", last}, {"2", "1", other}, {"1", "never", {}}, {"3", "1", {}}, {"", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.role) + "/" + c.anim);
        const std::size_t before = Count("GetAnimationClipData");
        EXPECT_EQ(Tool::GetAnimationClipData(c.role, c.anim, Key("GetAnimationClipData")), c.bytes);
        EXPECT_EQ(Count("GetAnimationClipData"), before + 1);
        EXPECT_EQ(Tool::GetAnimationClipData(c.role, c.anim, ""), c.bytes);
    }
    const auto parsed = records::Parse<Tutorial::CustomKeyFrames>(last);
    EXPECT_FLOAT_EQ(parsed.keyframedatas(0).bsvalue(3), W(9, 3));
}

TEST_F(FaceRecorderTest, AddClipTable) {
    const float d = 1.f / 30.f;  // the frame's delta time when the import runs
    struct Case {
        std::string name;
        std::vector<std::uint8_t> bytes;
        bool answered;
        std::string clip;                        // made on role "1"'s player, or empty
        std::vector<std::vector<float>> times;   // key times of curves 0, 1, ...
        std::size_t curves;
        const char* logged;                      // an error or warning to find
    };
    auto frames = [](std::initializer_list<int> sizes) {
        std::vector<std::vector<float>> f;
        float base = 0;
        for (int n : sizes) f.push_back(Values(n, base += 10));
        return f;
    };
    const std::vector<Case> cases = {
        {"three frames of 64", RecordBytes("1", "smile", frames({64, 64, 64})), true, "smile",
         {{0, d, 2 * d}, {0, d, 2 * d}}, 64, nullptr},
        {"uneven frames", RecordBytes("1", "uneven", frames({3, 5, 2})), true, "uneven",
         {{0, d, 2 * d}, {0, d, 2 * d}, {0, d}, {d}, {d}}, 5, nullptr},
        {"too many values", RecordBytes("1", "long", frames({70, 66})), true, "long", {{0, d}}, 64,
         "values past them are left out"},
        {"no head", RecordBytes("nobody", "x", frames({64})), false, "", {}, 0, "未找到蒙皮信息：nobody"},
        {"no player", RecordBytes("2", "x", frames({64})), false, "", {}, 0, "no legacy clip player"},
        {"unparsable", {0x2A, 0x05, 0x08}, false, "", {}, 0, "no face keyframe record"},
    };
    GameObject* role = MakeRole("1");
    MakeRole("2", 64, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = Count("AddClip");
        const int clipsBefore = Player(role)->GetClipCount();
        Tool::AddClip(c.bytes, Key("AddClip"));
        EXPECT_EQ(Count("AddClip"), before + (c.answered ? 1 : 0));
        if (c.logged) EXPECT_TRUE(LogContains(c.answered ? engine::LogType::Warning : engine::LogType::Error, c.logged));
        if (c.clip.empty()) {
            EXPECT_EQ(Player(role)->GetClipCount(), clipsBefore);
            continue;
        }
        auto clip = Player(role)->GetClip(c.clip);
        ASSERT_TRUE(clip);
        EXPECT_EQ(clip->wrapMode(), engine::WrapMode::Once);  // not set
        ASSERT_EQ(clip->curves().size(), c.curves);
        for (std::size_t j = 0; j < c.times.size(); ++j) {
            SCOPED_TRACE("curve " + std::to_string(j));
            const auto times = KeyTimes(*clip, static_cast<int>(j));
            ASSERT_EQ(times.size(), c.times[j].size());
            for (std::size_t k = 0; k < times.size(); ++k) EXPECT_NEAR(times[k], c.times[j][k], 1e-6);
        }
        EXPECT_EQ(clip->curves()[0].binding.path, "H");
        EXPECT_EQ(clip->curves().back().binding.propertyName, "blendShape.s" + std::to_string(c.curves - 1));
    }
    // Values land on their curves: frame k's value j.
    const auto clip = Player(role)->GetClip("uneven");
    EXPECT_FLOAT_EQ(clip->curves()[1].curve[2].value, 31);
    EXPECT_FLOAT_EQ(clip->curves()[4].curve[0].value, 24);
}

// An import during a recording: the import's clip goes to its record's role,
// the recording's clip later to the recording's role.
TEST_F(FaceRecorderTest, AddClipDuringARecording) {
    GameObject* a = MakeRole("a");
    GameObject* b = MakeRole("b");
    Tool::StartRecordAnim("a", "rec", "");
    Steps("a", 2);
    Tool::AddClip(RecordBytes("b", "imported", {Values(64, 1), Values(64, 2)}), Key("AddClip"));
    EXPECT_EQ(Count("AddClip"), 1u);
    Steps("a", 2, 3);
    Tool::StopRecordAnim("");
    tool_->FixedUpdate();
    EXPECT_TRUE(Player(b)->GetClip("imported"));
    EXPECT_FALSE(Player(b)->GetClip("rec"));
    ASSERT_TRUE(Player(a)->GetClip("rec"));
    EXPECT_FALSE(Player(a)->GetClip("imported"));
    ASSERT_EQ(Tool::AnimationClipDatas.size(), 1u);
    EXPECT_EQ(Tool::AnimationClipDatas[0].keyframedatas_size(), 5);
}

// The role goes mid-recording (its head with it, and its register entries):
// no more frames, the record is still filed, no clip, no crash.
TEST_F(FaceRecorderTest, RoleDeletedMidRecording) {
    GameObject* role = MakeRole("1");
    Tool::StartRecordAnim("1", "gone", "");
    Steps("1", 2);
    engine::DestroyImmediate(role);
    ZKFaceManager::skins.erase("1");
    animation::ZKAtorManager::UnityAnimators.erase("1");
    for (int k = 0; k < 3; ++k) tool_->FixedUpdate();
    EXPECT_EQ(Tool::customKeyFrames.keyframedatas_size(), 3);
    Tool::StopRecordAnim("");
    tool_->FixedUpdate();
    ASSERT_EQ(Tool::AnimationClipDatas.size(), 1u);
    EXPECT_EQ(Tool::AnimationClipDatas[0].keyframedatas_size(), 3);
    EXPECT_TRUE(LogContains(engine::LogType::Error, "no clip is made"));

    // The head destroyed while the role's entries stay: the same.
    GameObject* again = MakeRole("2");
    Tool::StartRecordAnim("2", "headless", "");
    Steps("2", 1);
    engine::DestroyImmediate(again->transform()->Find("H")->gameObject());
    for (int k = 0; k < 2; ++k) tool_->FixedUpdate();
    Tool::StopRecordAnim("");
    tool_->FixedUpdate();
    ASSERT_EQ(Tool::AnimationClipDatas.size(), 2u);
    EXPECT_EQ(Tool::AnimationClipDatas[1].keyframedatas_size(), 2);
    EXPECT_EQ(Player(again)->GetClipCount(), 0);
}

// Failures around the start and the finishing step.
TEST_F(FaceRecorderTest, StartAndFinishFailures) {
    // No head: logged, nothing records, no answer.
    Tool::StartRecordAnim("ghost", "x", Key("StartRecordAnim"));
    EXPECT_TRUE(LogContains(engine::LogType::Error, "未找到蒙皮信息：ghost"));
    EXPECT_EQ(Count("StartRecordAnim"), 0u);
    EXPECT_FALSE(Tool::isSave);

    // A refused start leaves a running recording alone.
    MakeRole("1");
    Tool::StartRecordAnim("1", "keep", "");
    Steps("1", 1);
    Tool::StartRecordAnim("ghost", "x", "");
    EXPECT_TRUE(Tool::isSave);
    EXPECT_TRUE(Tool::AnimationClipDatas.empty());
    Tool::StopRecordAnim("");
    tool_->FixedUpdate();

    // A role without a root player: the record is filed, no clip, logged.
    GameObject* bare = MakeRole("2", 64, false);
    Tool::StartRecordAnim("2", "noplayer", Key("StartRecordAnim"));
    EXPECT_EQ(Count("StartRecordAnim"), 1u);
    Steps("2", 2);
    Tool::StopRecordAnim("");
    tool_->FixedUpdate();
    ASSERT_EQ(Tool::AnimationClipDatas.size(), 2u);
    EXPECT_EQ(Tool::AnimationClipDatas[1].animationname(), "noplayer");
    EXPECT_TRUE(LogContains(engine::LogType::Error, "role 2 has no legacy clip player"));
    EXPECT_EQ(bare->GetComponent<engine::Animation>(), nullptr);

    // A head under 64 shapes records its count, and the clip binds as many.
    GameObject* small = MakeRole("3", 40);
    Tool::StartRecordAnim("3", "small", "");
    Steps("3", 2);
    Tool::StopRecordAnim("");
    tool_->FixedUpdate();
    EXPECT_EQ(Tool::AnimationClipDatas.back().keyframedatas(2).bsvalue_size(), 40);
    ASSERT_TRUE(Player(small)->GetClip("small"));
    EXPECT_EQ(Player(small)->GetClip("small")->curves().size(), 40u);
}

// The clip plays back the recorded weights on the head, through the root's
// player and the curves' paths.
TEST_F(FaceRecorderTest, PlaybackGivesBackTheWeights) {
    GameObject* role = MakeRole("1", 64, true, "Head_01");
    SetWeights("1", 0);
    Tool::StartRecordAnim("1", "replay", "");
    Steps("1", 5);
    Tool::StopRecordAnim("");
    tool_->FixedUpdate();
    const Tutorial::CustomKeyFrames record = Tool::AnimationClipDatas.at(0);
    SetWeights("1", 40);

    Tool::PlayFaceAnim("1", "replay", Key("PlayFaceAnim"));
    EXPECT_EQ(Count("PlayFaceAnim"), 1u);
    engine::Animation* player = Player(role);
    ASSERT_TRUE(player->IsPlaying("replay"));
    // Frame f carries Key f-1 (the start frame 0), played at 0.02 s x Key;
    // at 0 the start frame's weights win over the first step's.
    for (int f : {0, 2, 4}) {
        SCOPED_TRACE("frame " + std::to_string(f));
        const float t = kStep * static_cast<float>(record.keyframedatas(f).key());
        player->GetState("replay")->setTime(t);
        player->Sample();
        for (int i : {0, 21, 63}) EXPECT_NEAR(Head("1")->GetBlendShapeWeight(i), record.keyframedatas(f).bsvalue(i), 1e-4);
    }
    // Played by frames, it drives the head too.
    SetWeights("1", 40);
    player->GetState("replay")->setTime(0);
    engine::Player::RunFrames(1);
    EXPECT_NE(Head("1")->GetBlendShapeWeight(10), W(40, 10));
}

TEST_F(FaceRecorderTest, PlayFaceAnimAlwaysAnswers) {
    GameObject* bare = MakeRole("2", 64, false);
    struct Case {
        const char* role;
        const char* anim;
    } cases[] = {{"unknown", "replay"}, {"2", "replay"}, {"2", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.role);
        const std::size_t before = Count("PlayFaceAnim");
        Tool::PlayFaceAnim(c.role, c.anim, Key("PlayFaceAnim"));
        EXPECT_EQ(Count("PlayFaceAnim"), before + 1);
    }
    EXPECT_EQ(bare->GetComponent<engine::Animation>(), nullptr);
}

// Through the engine's own fixed steps: a disabled recorder records and
// finishes nothing; enabled again, it finishes at its next fixed step.
TEST_F(FaceRecorderTest, EngineFixedStepsAndADisabledRecorder) {
    MakeRole("1");
    tool_->setEnabled(false);
    Tool::StartRecordAnim("1", "off", "");
    engine::Player::RunFrames(6);
    EXPECT_EQ(Tool::customKeyFrames.keyframedatas_size(), 1);
    Tool::StopRecordAnim("");
    engine::Player::RunFrames(3);
    EXPECT_TRUE(Tool::AnimationClipDatas.empty());
    tool_->setEnabled(true);
    engine::Player::RunFrames(2);
    ASSERT_EQ(Tool::AnimationClipDatas.size(), 1u);

    // Enabled: one frame per engine fixed step (1/30 s frames, 0.02 s steps).
    Tool::StartRecordAnim("1", "on", "");
    const float from = engine::Time::fixedTime();
    engine::Player::RunFrames(9);
    const int steps = static_cast<int>(std::lround((engine::Time::fixedTime() - from) / kStep));
    EXPECT_GE(steps, 13);
    EXPECT_EQ(Tool::customKeyFrames.keyframedatas_size(), 1 + steps);
}

}  // namespace
}  // namespace stage_test
