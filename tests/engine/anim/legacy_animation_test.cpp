// The legacy clip player: named clips, play, cross-fade, stop, events.
#include "engine/anim/animation.h"
#include "engine/core/player.h"
#include "tests/engine/anim/anim_fixture.h"

using namespace engine;
using anim_test::AnimFixture;
using anim_test::EventRecorder;

namespace {

// Drives the legacy clip player through play, cross-fade, wrap modes, events, disabling, copying
// and destruction. The fixture puts two constant clips on one object that write x = 1 and x = 3,
// so the object's x shows which clip is playing or how far a blend has come. Time advances either
// by whole frames of the player loop or by Evaluate, which takes an exact step. Clips belong to
// the tests as shared pointers, while time, speed, weight and wrap mode live in the player's state
// for each clip.
class LegacyAnimation : public AnimFixture {
protected:
    void SetUp() override {
        AnimFixture::SetUp();
        root = GameObject::Create("rig");
        anim = root->AddComponent<Animation>();
        anim->setPlayAutomatically(false);
        a = anim_test::ConstantClip("A", "", "localPosition.x", 1.f);
        b = anim_test::ConstantClip("B", "", "localPosition.x", 3.f);
        anim->AddClip(a, "A");
        anim->AddClip(b, "B");
    }
    float X() const { return root->transform()->localPosition().x; }

    GameObject* root = nullptr;
    Animation* anim = nullptr;
    std::shared_ptr<AnimationClip> a, b;
};

TEST_F(LegacyAnimation, PlayStopsTheOthersAndAddReplacesBySameName) {
    ASSERT_TRUE(anim->Play("A"));
    Player::Frame();
    EXPECT_FLOAT_EQ(X(), 1.f);
    ASSERT_TRUE(anim->Play("B"));
    EXPECT_FALSE(anim->IsPlaying("A"));
    EXPECT_TRUE(anim->IsPlaying("B"));
    Player::Frame();
    EXPECT_FLOAT_EQ(X(), 3.f);

    anim->AddClip(anim_test::ConstantClip("B2", "", "localPosition.x", 5.f), "B");
    // The new clip takes over the name B, so the count stays at 2 instead of growing to 3.
    EXPECT_EQ(anim->GetClipCount(), 2);
    EXPECT_EQ(anim->GetClip("B")->name(), "B2");
    EXPECT_FALSE(anim->IsPlaying("B"));  // the replaced state starts afresh

    EXPECT_FALSE(anim->Play("nothing"));
    EXPECT_TRUE(LogContains(LogType::Warning, "nothing"));
    anim->RemoveClip("A");
    EXPECT_EQ(anim->GetClip("A"), nullptr);
}

TEST_F(LegacyAnimation, CrossFadeBlendsOverTheFadeAndStopsTheOldClip) {
    anim->Play("A");
    Player::Frame();
    ASSERT_TRUE(anim->CrossFade("B", 0.5f));
    Player::Frame();  // 1/30 s of a 0.5 s fade: B weighs 1/15
    // With A at 1 and B at 3, x is 1 + 2w for a weight w of B; w = 1/15 gives about 1.133.
    EXPECT_NEAR(X(), 1.f + 2.f / 15.f, 1e-4f);
    EXPECT_TRUE(anim->IsPlaying("A"));
    Player::RunFrames(7);  // B weighs 8/15
    EXPECT_NEAR(X(), 1.f + 16.f / 15.f, 1e-3f);
    // This makes 18 frames, or 0.6 s, which is past the 0.5 s fade. Only then is the old clip
    // stopped.
    Player::RunFrames(10);
    EXPECT_FLOAT_EQ(X(), 3.f);
    EXPECT_FALSE(anim->IsPlaying("A"));
    EXPECT_TRUE(anim->IsPlaying("B"));
    EXPECT_FLOAT_EQ(anim->GetState("B")->weight(), 1.f);
}

TEST_F(LegacyAnimation, StatesKeepTimeSpeedAndWrap) {
    auto ramp = anim_test::LinearClip("ramp", "", "localPosition.y", 0, 1, 1.f);
    anim->AddClip(ramp, "ramp");
    AnimationState* s = anim->GetState("ramp");
    ASSERT_NE(s, nullptr);
    EXPECT_FLOAT_EQ(s->length(), 1.f);
    s->setSpeed(2.f);
    anim->Play("ramp");
    anim->Evaluate(0.25f);
    // State time advances by step times speed: 0.25 s at speed 2 gives 0.5.
    EXPECT_FLOAT_EQ(s->time(), 0.5f);
    EXPECT_NEAR(root->transform()->localPosition().y, 0.5f, 1e-5f);
    anim->Evaluate(0.5f);  // past the end of a Once clip: last pose, then stopped and rewound
    EXPECT_NEAR(root->transform()->localPosition().y, 1.f, 1e-5f);
    EXPECT_FALSE(anim->IsPlaying("ramp"));
    EXPECT_FLOAT_EQ(s->time(), 0.f);

    // The wrap mode set on the state decides here; the clip itself is not touched.
    s->setWrapMode(WrapMode::Loop);
    anim->Play("ramp");
    anim->Evaluate(0.75f);  // 1.5 s of clip time
    EXPECT_TRUE(anim->IsPlaying("ramp"));
    EXPECT_NEAR(root->transform()->localPosition().y, 0.5f, 1e-5f);
    // Normalized time is not wrapped: it counts whole passes too, so 1.5 means half way through
    // the second pass, while the pose uses only the 0.5.
    EXPECT_NEAR(s->normalizedTime(), 1.5f, 1e-5f);
    anim->Stop();
    EXPECT_FALSE(anim->isPlaying());
}

TEST_F(LegacyAnimation, DisabledPlayerLeavesThePoseAlone) {
    anim->Play("A");
    Player::Frame();
    // A running player would write x back to 1, so the 9 shows whether the disabled one still
    // touches the pose.
    root->transform()->setLocalPosition({9, 0, 0});
    anim->setEnabled(false);
    Player::Frame();
    EXPECT_FLOAT_EQ(X(), 9.f);
    anim->setEnabled(true);
    // Play is not called again: disabling pauses the clip but does not stop it.
    Player::Frame();
    EXPECT_FLOAT_EQ(X(), 1.f);
}

TEST_F(LegacyAnimation, PlaysTheDefaultClipOnStart) {
    auto* other = GameObject::Create("other");
    auto* player = other->AddComponent<Animation>();
    // The default clip is playable under its own name without AddClip, and automatic playing is
    // left at its default here.
    player->setClip(anim_test::ConstantClip("idle", "", "localPosition.z", 4.f));
    Player::Frame();
    EXPECT_TRUE(player->IsPlaying("idle"));
    EXPECT_FLOAT_EQ(other->transform()->localPosition().z, 4.f);
}

// Events fire once per crossing of their time, start and exact end included.
TEST_F(LegacyAnimation, EventsFireOncePerCrossing) {
    auto* recorder = root->AddComponent<EventRecorder>();
    auto clip = anim_test::LinearClip("evented", "", "localPosition.y", 0, 1, 1.f);
    clip->AddEvent({0.f, "OnText", "start", 0, 0});
    clip->AddEvent({0.5f, "OnText", "mid", 0, 0});
    clip->AddEvent({1.f, "OnText", "end", 0, 0});
    anim->AddClip(clip, "evented");
    struct Case {
        const char* what;
        WrapMode wrap;
        float step;
        int steps;
        int start, mid, end;
    };
    // The looping row runs 9 x 0.25 = 2.25 s: start is met at 0, 1 and 2 s, mid at 0.5 and 1.5 s,
    // end at 1 and 2 s, hence 3, 2, 2. In the 0.3 s row the end lies between 0.9 and 1.2 and must
    // still count. The clamped row runs on to 3 s, but time held at the end crosses nothing more.
    const Case cases[] = {
        {"once, steps landing exactly on the end", WrapMode::Once, 0.25f, 6, 1, 1, 1},
        {"once, a step across the end", WrapMode::Once, 0.3f, 5, 1, 1, 1},
        {"looping 2.25 s", WrapMode::Loop, 0.25f, 9, 3, 2, 2},
        {"clamped forever", WrapMode::ClampForever, 0.25f, 12, 1, 1, 1},
    };
    for (const auto& c : cases) {
        recorder->calls.clear();
        // The rows share one state, so it is stopped first to let the next row start from time 0.
        anim->Stop();
        anim->GetState("evented")->setWrapMode(c.wrap);
        anim->Play("evented");
        for (int i = 0; i < c.steps; ++i) anim->Evaluate(c.step);
        EXPECT_EQ(recorder->Count("OnText:start"), c.start) << c.what;
        EXPECT_EQ(recorder->Count("OnText:mid"), c.mid) << c.what;
        EXPECT_EQ(recorder->Count("OnText:end"), c.end) << c.what;
    }
}

TEST_F(LegacyAnimation, EventWithoutReceiverWarns) {
    auto clip = anim_test::ConstantClip("lonely", "", "localPosition.y", 0.f, 1.f);
    clip->AddEvent({0.f, "NobodyHasThis", "", 0, 0});
    anim->AddClip(clip, "lonely");
    anim->Play("lonely");
    anim->Evaluate(0.1f);
    // A missing receiver is reported as a warning in the log and does not interrupt playback.
    EXPECT_TRUE(LogContains(LogType::Warning, "NobodyHasThis"));
}

TEST_F(LegacyAnimation, CopyKeepsClipsButNotPlayback) {
    anim->Play("A");
    Player::Frame();
    GameObject* copy = Instantiate(root);
    auto* copied = copy->GetComponent<Animation>();
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->GetClipCount(), 2);
    // The copy shares the clip object itself; only the playback state is its own.
    EXPECT_EQ(copied->GetClip("B"), b);
    EXPECT_FALSE(copied->isPlaying());
}

}  // namespace

namespace {

// Destroys its own object from inside an event call. The component is gone when DestroyImmediate
// returns, so nothing may follow that call in the method.
class Vanisher final : public MonoBehaviour {
    ENGINE_COMPONENT(Vanisher)
public:
    Vanisher() = default;
    Vanisher(const Vanisher&) = default;
    void Vanish() { DestroyImmediate(gameObject()); }
};

TEST_F(LegacyAnimation, AnEventMayDestroyThePlayersObject) {
    AnimationEventMethods::Register<Vanisher>("Vanish", &Vanisher::Vanish);
    auto clip = anim_test::ConstantClip("doom", "", "localPosition.x", 1.f);
    clip->AddEvent({0.f, "Vanish", "", 0, 0});
    // This event is due at the same moment as the destroying one, so the player still has work
    // pending when its own object disappears.
    clip->AddEvent({0.f, "OnText", "after", 0, 0});
    anim->AddClip(clip, "doom");
    root->AddComponent<Vanisher>();
    anim->Play("doom");
    // The raw root pointer dangles after the frame and cannot be tested. The Ref turns false once
    // its object is destroyed.
    Ref<GameObject> life(root);
    Player::Frame();
    EXPECT_FALSE(life);
    // A further frame checks that the player loop no longer steps the destroyed component.
    Player::Frame();
}

}  // namespace
