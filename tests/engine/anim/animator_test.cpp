// Animators: states, parameters and transitions, layers, override
// controllers, events and the IK pass.
#include "engine/anim/animator.h"
#include "engine/core/player.h"
#include "tests/engine/anim/anim_fixture.h"

using namespace engine;
using anim_test::AnimFixture;
using anim_test::EventRecorder;
using PT = AnimatorControllerParameterType;

namespace {

// The zero duration makes the switch complete in the frame it starts, so tests can check the new
// state without a blend in between.
AnimatorStateTransition To(std::string state, std::vector<AnimatorCondition> conditions = {}) {
    AnimatorStateTransition t;
    t.destinationState = std::move(state);
    t.conditions = std::move(conditions);
    t.duration = 0;
    return t;
}

// Adds an exit time to a plain transition. It is counted in clip lengths, not seconds: 1 is the
// end of the clip and 0.5 its middle. Conditions passed along must hold as well.
AnimatorStateTransition AtExit(std::string state, float exitTime = 1.f, std::vector<AnimatorCondition> conditions = {}) {
    AnimatorStateTransition t = To(std::move(state), std::move(conditions));
    t.hasExitTime = true;
    t.exitTime = exitTime;
    return t;
}

// idle (x = 0, looping) -> wave (x 0..1 over 1 s) when Speed > 0.5; wave
// back to idle at its end; any state -> jump (y = 2, 0.5 s) on the Jump
// trigger, back to idle at its end.
std::shared_ptr<AnimatorController> LocomotionController() {
    auto c = std::make_shared<AnimatorController>("locomotion");
    c->AddParameter("Jump", PT::Trigger);
    c->AddParameter("Speed", PT::Float);
    c->AddParameter("Grounded", PT::Bool);
    c->AddParameter("Mode", PT::Int);
    auto& machine = c->AddLayer("Base").stateMachine;
    auto idle = anim_test::ConstantClip("idle", "", "localPosition.x", 0.f);
    // Idle loops because it has to last until a parameter or trigger leads out of it.
    idle->setWrapMode(WrapMode::Loop);
    machine.AddState("idle", idle).transitions.push_back(To("wave", {{AnimatorConditionMode::Greater, "Speed", 0.5f}}));
    machine.AddState("wave", anim_test::LinearClip("wave", "", "localPosition.x", 0, 1)).transitions.push_back(AtExit("idle"));
    // Jump animates y while idle and wave animate x, so a test can tell from the axis which clip
    // has written the pose.
    machine.AddState("jump", anim_test::ConstantClip("jump", "", "localPosition.y", 2.f, 0.5f))
        .transitions.push_back(AtExit("idle"));
    machine.defaultState = "idle";
    auto any = To("jump", {{AnimatorConditionMode::If, "Jump", 0}});
    // While jump is playing, a further Jump trigger must not start it again from the beginning.
    any.canTransitionToSelf = false;
    machine.anyStateTransitions.push_back(any);
    return c;
}

class AnimatorFixture : public AnimFixture {
protected:
    // Puts the animator on a new object of its own. The controller is only assigned here; tests
    // run a frame or call Evaluate to make it play.
    Animator* MakeAnimator(std::shared_ptr<RuntimeAnimatorController> controller, const std::string& name = "role") {
        auto* go = GameObject::Create(name);
        auto* animator = go->AddComponent<Animator>();
        animator->setRuntimeAnimatorController(std::move(controller));
        return animator;
    }
    static Vector3 Position(Animator* a) { return a->transform()->localPosition(); }
};

TEST_F(AnimatorFixture, PlaysTheDefaultStateAndFollowsTransitions) {
    Animator* animator = MakeAnimator(LocomotionController());
    EXPECT_EQ(animator->layerCount(), 1);
    Player::Frame();
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("idle"));

    animator->SetFloat("Speed", 1.f);
    Player::Frame();  // the transition starts (and, lasting 0 s, ends) this frame
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("wave"));
    // Speed has to drop before wave ends; left at 1 it would still satisfy idle's condition and
    // send the animator into wave again.
    animator->SetFloat("Speed", 0.f);
    // A frame lasts 1/30 s, so 15 frames bring the 1 s clip to 0.5, which is both its normalized
    // time and its x.
    Player::RunFrames(15);
    EXPECT_NEAR(Position(animator).x, 0.5f, 1e-3f);
    EXPECT_NEAR(animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.5f, 1e-3f);
    // The total is now 31 frames, or 1.033 s, just beyond the end of wave. Idle then writes x = 0.
    Player::RunFrames(16);  // past the exit time
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("idle"));
    EXPECT_FLOAT_EQ(Position(animator).x, 0.f);
}

TEST_F(AnimatorFixture, TriggerStaysSetUntilATransitionConsumesIt) {
    auto c = std::make_shared<AnimatorController>("hold");
    c->AddParameter("Go", PT::Trigger);
    auto& machine = c->AddLayer("Base").stateMachine;
    machine.AddState("hold", anim_test::ConstantClip("hold", "", "localPosition.x", 1.f, 0.5f))
        .transitions.push_back(AtExit("done", 1.f, {{AnimatorConditionMode::If, "Go", 0}}));
    machine.AddState("done", anim_test::ConstantClip("done", "", "localPosition.x", 2.f));
    Animator* animator = MakeAnimator(c);
    animator->SetTrigger("Go");
    Player::RunFrames(10);  // 1/3 s: the exit time (0.5 s) is not reached yet
    // GetBool reads a trigger without consuming it, so this check does not disturb the transition
    // being waited for.
    EXPECT_TRUE(animator->GetBool("Go"));
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("hold"));
    // 16 frames make 0.533 s, past the 0.5 s end of the clip. The transition is taken and clears
    // the trigger.
    Player::RunFrames(6);
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("done"));
    EXPECT_FALSE(animator->GetBool("Go"));
    EXPECT_FLOAT_EQ(Position(animator).x, 2.f);
}

TEST_F(AnimatorFixture, AnyStateTriggerInterruptsAndResetTriggerCancels) {
    Animator* animator = MakeAnimator(LocomotionController());
    Player::Frame();
    animator->SetTrigger("Jump");
    // The reset comes before a frame has run, so no evaluation sees the trigger and idle goes on.
    animator->ResetTrigger("Jump");
    Player::Frame();
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("idle"));
    animator->SetTrigger("Jump");
    Player::Frame();
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("jump"));
    // Taking the transition has consumed the trigger.
    EXPECT_FALSE(animator->GetBool("Jump"));
    Player::Frame();
    EXPECT_FLOAT_EQ(Position(animator).y, 2.f);
    // With the frame before, 17 frames or 0.567 s have passed since jump was entered. Speed is
    // still 0, so idle is not left for wave.
    Player::RunFrames(16);  // 0.5 s clip done: back to idle; y is left where jump put it
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("idle"));
}

TEST_F(AnimatorFixture, ParametersOfEachTypeAndUnknownNames) {
    Animator* animator = MakeAnimator(LocomotionController());
    animator->SetFloat("Speed", 0.25f);
    animator->SetBool("Grounded", true);
    animator->SetInteger("Mode", 3);
    EXPECT_FLOAT_EQ(animator->GetFloat("Speed"), 0.25f);
    EXPECT_TRUE(animator->GetBool("Grounded"));
    EXPECT_EQ(animator->GetInteger("Mode"), 3);
    EXPECT_EQ(animator->parameterCount(), 4);
    // Writing a float to an Int parameter is refused rather than converted, so Mode keeps its 3.
    // This call and the unknown trigger below each log one warning.
    animator->SetFloat("Mode", 1.f);  // wrong type
    animator->SetTrigger("Nope");
    EXPECT_EQ(animator->GetInteger("Mode"), 3);
    EXPECT_EQ(CountLog(LogType::Warning), 2);
}

TEST_F(AnimatorFixture, PlayTakesEffectAtTheNextEvaluation) {
    Animator* animator = MakeAnimator(LocomotionController());
    Player::Frame();
    animator->Play("wave", 0, 0.5f);
    // Play is just a request at this point: the state reported stays idle until the next frame
    // evaluates the machine.
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("idle"));
    Player::Frame();
    auto info = animator->GetCurrentAnimatorStateInfo(0);
    EXPECT_TRUE(info.IsName("wave"));
    // The frame that enters the state also advances it, so the time is the requested 0.5 plus one
    // frame of 1/30 s over a 1 s clip. For this clip x equals the normalized time.
    EXPECT_NEAR(info.normalizedTime, 0.5f + 1.f / 30.f, 1e-4f);
    EXPECT_NEAR(Position(animator).x, 0.5f + 1.f / 30.f, 1e-4f);
    // Outside a transition a single clip contributes to the layer; during a cross fade the list
    // holds two.
    ASSERT_EQ(animator->GetCurrentAnimatorClipInfo(0).size(), 1u);
    EXPECT_EQ(animator->GetCurrentAnimatorClipInfo(0)[0].clip->name(), "wave");

    // An unknown state name does not stop the animator: it logs a warning with the name and wave
    // keeps playing.
    animator->Play("missing");
    Player::Frame();
    EXPECT_TRUE(LogContains(LogType::Warning, "missing"));
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("wave"));
}

TEST_F(AnimatorFixture, CrossFadeBlendsBothStatesForItsDuration) {
    Animator* animator = MakeAnimator(LocomotionController());
    Player::Frame();
    // The fade length is in seconds here. One frame covers (1/30) / 0.3 = 1/9 of it, which is
    // jump's weight after the first frame.
    animator->CrossFadeInFixedTime("jump", 0.3f);
    Player::Frame();
    EXPECT_TRUE(animator->IsInTransition(0));
    EXPECT_TRUE(animator->GetNextAnimatorStateInfo(0).IsName("jump"));
    auto clips = animator->GetCurrentAnimatorClipInfo(0);
    ASSERT_EQ(clips.size(), 2u);
    // The state being entered comes second in the list, after the one being left.
    EXPECT_NEAR(clips[1].weight, 1.f / 9.f, 1e-4f);
    // y is only animated by jump: it moves from its own value by jump's weight.
    EXPECT_NEAR(Position(animator).y, 2.f / 9.f, 1e-4f);
    // Ten frames are 0.333 s, beyond the 0.3 s fade but short of jump's 0.5 s exit time, so jump
    // is still the current state.
    Player::RunFrames(9);
    EXPECT_FALSE(animator->IsInTransition(0));
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("jump"));
}

TEST_F(AnimatorFixture, SpeedZeroFreezesAndDisabledLeavesThePose) {
    Animator* animator = MakeAnimator(LocomotionController());
    Player::Frame();
    animator->Play("wave", 0, 0.f);
    Player::RunFrames(6);
    // Six frames into the 1 s clip this is about 0.2. Speed 0 must hold that time, not reset it.
    float t = animator->GetCurrentAnimatorStateInfo(0).normalizedTime;
    animator->setSpeed(0.f);
    Player::RunFrames(5);
    EXPECT_FLOAT_EQ(animator->GetCurrentAnimatorStateInfo(0).normalizedTime, t);

    // Speed is restored first so that the pose staying at 7 below is due to the disabling alone.
    animator->setSpeed(1.f);
    animator->setEnabled(false);
    animator->transform()->setLocalPosition({7, 0, 0});
    Player::RunFrames(3);
    EXPECT_FLOAT_EQ(Position(animator).x, 7.f);
    animator->setEnabled(true);  // starts afresh from the default state
    // The re-enabled animator evaluates idle, whose x = 0 replaces the 7 set by hand.
    Player::Frame();
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("idle"));
    EXPECT_FLOAT_EQ(Position(animator).x, 0.f);
}

TEST_F(AnimatorFixture, LayersBlendOverTheLayersBelow) {
    auto c = LocomotionController();
    auto& upper = c->AddLayer("Upper");
    // Half weight mixes reach with the base layer's idle: 0 and 10 give x = 5. At full weight the
    // upper layer's 10 replaces the base value.
    upper.defaultWeight = 0.5f;
    // No default state is named for this layer, and it starts in reach, the state added first.
    upper.stateMachine.AddState("reach", anim_test::ConstantClip("reach", "", "localPosition.x", 10.f));
    upper.stateMachine.AddState("lift", anim_test::ConstantClip("lift", "", "localPosition.z", 4.f));
    Animator* animator = MakeAnimator(c);
    Player::Frame();
    EXPECT_NEAR(Position(animator).x, 5.f, 1e-4f);
    animator->SetLayerWeight(1, 1.f);
    Player::Frame();
    EXPECT_NEAR(Position(animator).x, 10.f, 1e-4f);
    // A layer playing other properties leaves the base layer's alone.
    animator->Play("lift", 1, 0.f);
    Player::Frame();
    // Reach no longer plays, so idle's x = 0 shows through again even though the upper layer still
    // has full weight.
    EXPECT_NEAR(Position(animator).x, 0.f, 1e-4f);
    EXPECT_NEAR(Position(animator).z, 4.f, 1e-4f);
    EXPECT_EQ(animator->GetLayerIndex("Upper"), 1);
    EXPECT_FLOAT_EQ(animator->GetLayerWeight(0), 1.f);
}

// The role flow: a placeholder state whose clip an override swaps per role;
// playing it and firing the return trigger brings the layer back to the
// default state when the swapped clip ends.
class PlaceholderFixture : public AnimatorFixture {
protected:
    void SetUp() override {
        AnimatorFixture::SetUp();
        controller = std::make_shared<AnimatorController>("role");
        controller->AddParameter("BodyReturnTrigger", PT::Trigger);
        // This layer stays empty and takes index 0. The Body layer is therefore index 1, the
        // number the tests pass to Play and to the state queries.
        controller->AddLayer("Base");
        auto& body = controller->AddLayer("Body").stateMachine;
        auto stand = anim_test::ConstantClip("Female_stand", "", "localPosition.x", 0.f);
        stand->setWrapMode(WrapMode::Loop);
        body.AddState("Female_stand", stand);
        // The x values tell the clips apart: 0 is the default stand, -1 the placeholder, and the
        // tests give replacement clips other positive values.
        body.AddState("body_change_null", anim_test::ConstantClip("body_change_null", "", "localPosition.x", -1.f))
            .transitions.push_back(AtExit("Female_stand", 1.f, {{AnimatorConditionMode::If, "BodyReturnTrigger", 0}}));
        body.defaultState = "Female_stand";
        // The animator sits on a template, so tests can instantiate several roles that share one
        // controller.
        templ = GameObject::CreateTemplate("FemaleRole");
        templ->AddComponent<Animator>()->setRuntimeAnimatorController(controller);
    }
    std::shared_ptr<AnimatorController> controller;
    GameObject* templ = nullptr;
};

TEST_F(PlaceholderFixture, OverrideChangesThePlaceholderForOneAnimatorOnly) {
    Animator* role1 = Instantiate(templ)->GetComponent<Animator>();
    Animator* role2 = Instantiate(templ)->GetComponent<Animator>();
    auto over = std::make_shared<AnimatorOverrideController>(role1->runtimeAnimatorController());
    ASSERT_TRUE(over->SetClip("body_change_null", anim_test::ConstantClip("dance", "", "localPosition.x", 5.f, 0.5f)));
    // A name that matches no clip of the wrapped controller is reported by a false result.
    EXPECT_FALSE(over->SetClip("not_a_clip", nullptr));
    // Assigned before Play, because a different controller starts the animator afresh and the
    // requested state would not survive that.
    role1->setRuntimeAnimatorController(over);

    for (Animator* a : {role1, role2}) {
        a->Play("body_change_null", 1, 0.f);
        // The trigger is set right away but waits for the exit time, so the return happens when
        // the clip ends.
        a->SetTrigger("BodyReturnTrigger");
    }
    Player::Frame();
    EXPECT_FLOAT_EQ(Position(role1).x, 5.f);
    EXPECT_FLOAT_EQ(Position(role2).x, -1.f);
    EXPECT_EQ(role1->GetCurrentAnimatorClipInfo(1)[0].clip->name(), "dance");
    // Overrides are looked up by the original clip's name, while the clip found carries the
    // replacement's name.
    EXPECT_EQ((*over)["body_change_null"]->name(), "dance");
    // The base controller's own clip is untouched.
    EXPECT_EQ(controller->animationClips()[1]->name(), "body_change_null");

    // After 16 frames, or 0.533 s, role 1's 0.5 s replacement has ended. Role 2 still plays the 1
    // s placeholder, so the exit time follows the clip actually played.
    Player::RunFrames(15);  // the 0.5 s swapped clip has ended: role 1 is back
    EXPECT_TRUE(role1->GetCurrentAnimatorStateInfo(1).IsName("Female_stand"));
    EXPECT_TRUE(role2->GetCurrentAnimatorStateInfo(1).IsName("body_change_null"));
    // 32 frames are 1.067 s, so the placeholder's own end has passed too.
    Player::RunFrames(16);
    EXPECT_TRUE(role2->GetCurrentAnimatorStateInfo(1).IsName("Female_stand"));
}

TEST_F(PlaceholderFixture, ClipListIsStableAndFirstClipIsTheFirstState) {
    auto clips = controller->animationClips();
    ASSERT_EQ(clips.size(), 2u);
    EXPECT_EQ(clips[0]->name(), "Female_stand");
    auto over = std::make_shared<AnimatorOverrideController>(controller);
    // The replacement takes the place of the original in the clip list, so indices stay valid
    // whether or not a controller is overridden.
    over->SetClip("Female_stand", anim_test::ConstantClip("sit", "", "localPosition.x", 3.f));
    auto overridden = over->animationClips();
    ASSERT_EQ(overridden.size(), 2u);
    EXPECT_EQ(overridden[0]->name(), "sit");
    // One clip was replaced, yet both are listed: the entries cover the wrapped controller's
    // clips, replaced or not.
    EXPECT_EQ(over->GetOverrides().size(), 2u);
    // An override may wrap an override; the outer one wins for its clips.
    auto outer = std::make_shared<AnimatorOverrideController>(over);
    // The outer override has no entry of its own yet, so the lookup falls through to the inner
    // one.
    EXPECT_EQ((*outer)["Female_stand"]->name(), "sit");
    outer->SetClip("Female_stand", anim_test::ConstantClip("lie", "", "localPosition.x", 4.f));
    EXPECT_EQ((*outer)["Female_stand"]->name(), "lie");
    // Setting a clip on the outer override leaves the inner one as it was.
    EXPECT_EQ((*over)["Female_stand"]->name(), "sit");
    // Outer already wraps over, so accepting this would make clip lookups go round without end.
    // The old controller stays in place and an error is logged.
    over->setRuntimeAnimatorController(outer);  // a loop: refused
    EXPECT_EQ(over->runtimeAnimatorController(), controller);
    EXPECT_TRUE(LogContains(LogType::Error, "cannot wrap itself"));
}

TEST_F(PlaceholderFixture, AssigningAnotherControllerStartsAfreshTheSameOneDoesNot) {
    Animator* role = Instantiate(templ)->GetComponent<Animator>();
    role->Play("body_change_null", 1, 0.f);
    // The frame makes the requested state current before the controller is assigned again.
    Player::Frame();
    role->setRuntimeAnimatorController(role->runtimeAnimatorController());
    Player::Frame();
    EXPECT_TRUE(role->GetCurrentAnimatorStateInfo(1).IsName("body_change_null"));
    // This override replaces no clip, but it is a different controller object, and that is enough
    // to restart from the default state.
    role->setRuntimeAnimatorController(std::make_shared<AnimatorOverrideController>(controller));
    Player::Frame();
    EXPECT_TRUE(role->GetCurrentAnimatorStateInfo(1).IsName("Female_stand"));
}

TEST_F(AnimatorFixture, EventsReachTheObjectsComponentsOncePerCrossing) {
    auto c = std::make_shared<AnimatorController>("evented");
    auto clip = anim_test::LinearClip("talk", "", "localPosition.x", 0, 1);
    // The events are added out of time order, with the one at 0.5 s last; the recorder must still
    // receive them by time.
    clip->AddEvent({0.f, "OnText", "begin", 0, 0});
    clip->AddEvent({1.f, "OnText", "1", 0, 0});  // a clip-end event carrying a role id
    clip->AddEvent({0.5f, "OnNumber", "", 7.f, 0});
    c->AddLayer("Base").stateMachine.AddState("talk", clip);
    Animator* animator = MakeAnimator(c);
    auto* recorder = animator->gameObject()->AddComponent<EventRecorder>();
    // Steps of 0.25 add up without rounding error, so 1.0 is hit exactly on the fourth. The
    // remaining steps must not fire the end event again.
    for (int i = 0; i < 8; ++i) animator->Evaluate(0.25f);  // lands exactly on 1.0 s, then holds
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"OnText:begin", "OnNumber:7", "OnText:1"}));
}

// Sets the neck in the IK pass, after the animator has written it.
class NeckTurner final : public MonoBehaviour, public AnimatorIKReceiver {
    ENGINE_COMPONENT(NeckTurner)
public:
    NeckTurner() = default;
    NeckTurner(const NeckTurner&) = default;
    // Both bones are set through the animator on the same object. The bone setter is accepted
    // during this call and refused outside it.
    void OnAnimatorIK(int layer) override {
        ++calls;
        lastLayer = layer;
        if (auto* a = GetComponent<Animator>()) {
            a->SetBoneLocalRotation(HumanBodyBones::Neck, Quaternion::Euler(0, 0, -20));
            a->SetBoneLocalRotation(HumanBodyBones::Spine, Quaternion::Euler(0, 0, 15));
        }
    }
    int calls = 0;
    // Starts at -1 so that a pass for layer 0 can be told from no call at all.
    int lastLayer = -1;
};

TEST_F(AnimatorFixture, IKPassOverridesTheAnimatedNeckAndSpine) {
    auto c = std::make_shared<AnimatorController>("ik");
    auto& layer = c->AddLayer("Base");
    // The pass is switched on per layer; the layer index reaches the receiver as its argument.
    layer.iKPass = true;
    auto clip = std::make_shared<AnimationClip>("nod");
    // Curve paths run from the animator's object down through the child names, so they must match
    // the hierarchy built below, name by name.
    clip->SetCurve("Bip001/Bip001 Spine/Bip001 Neck", "Transform", "localEulerAngles.z", AnimationCurve::Constant(0, 1, 30));
    clip->SetCurve("Bip001/Bip001 Spine", "Transform", "localEulerAngles.x", AnimationCurve::Constant(0, 1, 10));
    layer.stateMachine.AddState("nod", clip);
    Animator* animator = MakeAnimator(c);
    auto* bip = anim_test::Child(animator->gameObject(), "Bip001");
    auto* spine = anim_test::Child(bip, "Bip001 Spine");
    auto* neck = anim_test::Child(spine, "Bip001 Neck");
    auto avatar = std::make_shared<Avatar>("humanoid");
    // The avatar maps a bone to a transform by name, not by path. Chest is left unmapped, so
    // asking for it gives null.
    avatar->SetHumanBone(HumanBodyBones::Neck, "Bip001 Neck");
    avatar->SetHumanBone(HumanBodyBones::Spine, "Bip001 Spine");
    animator->setAvatar(avatar);
    EXPECT_TRUE(animator->isHuman());
    EXPECT_EQ(animator->GetBoneTransform(HumanBodyBones::Neck), neck->transform());
    EXPECT_EQ(animator->GetBoneTransform(HumanBodyBones::Chest), nullptr);

    auto* ik = animator->gameObject()->AddComponent<NeckTurner>();
    // A disabled receiver is skipped even though the layer has the pass on, which leaves the
    // clip's 30 degrees in place.
    ik->setEnabled(false);
    Player::Frame();
    anim_test::ExpectSameRotation(neck->transform()->localRotation(), Quaternion::Euler(0, 0, 30));
    EXPECT_EQ(ik->calls, 0);

    ik->setEnabled(true);
    Player::Frame();
    anim_test::ExpectSameRotation(neck->transform()->localRotation(), Quaternion::Euler(0, 0, -20));
    // The clip turned the spine 10 degrees about x. The result has no trace of it, so the pass
    // replaces the animated rotation and does not add to it.
    anim_test::ExpectSameRotation(spine->transform()->localRotation(), Quaternion::Euler(0, 0, 15));
    EXPECT_EQ(ik->calls, 1);
    EXPECT_EQ(ik->lastLayer, 0);

    // Outside the pass the call is refused.
    animator->SetBoneLocalRotation(HumanBodyBones::Neck, Quaternion::identity());
    EXPECT_TRUE(LogContains(LogType::Warning, "OnAnimatorIK"));
}

TEST_F(AnimatorFixture, CopiesPlayOnTheirOwnHierarchy) {
    auto* templ = GameObject::CreateTemplate("tpl");
    auto* a = templ->AddComponent<Animator>();
    a->setRuntimeAnimatorController(LocomotionController());
    a->setSpeed(2.f);
    auto* one = Instantiate(templ);
    auto* two = Instantiate(templ);
    auto* animOne = one->GetComponent<Animator>();
    // The copies share one controller object, while the state being played belongs to the
    // individual animator.
    EXPECT_EQ(animOne->runtimeAnimatorController(), a->runtimeAnimatorController());
    EXPECT_FLOAT_EQ(animOne->speed(), 2.f);
    animOne->Play("wave", 0, 0.f);
    Player::RunFrames(3);
    // Three frames at double speed advance wave by 6/30 s, so x is 0.2. The second copy stays in
    // idle at x = 0.
    EXPECT_NEAR(one->transform()->localPosition().x, 6.f / 30.f, 1e-4f);
    EXPECT_FLOAT_EQ(two->transform()->localPosition().x, 0.f);
    EXPECT_FLOAT_EQ(templ->transform()->localPosition().x, 0.f);
}

TEST_F(AnimatorFixture, DestroyedAnimatorStopsStepping) {
    Animator* animator = MakeAnimator(LocomotionController());
    Player::Frame();
    GameObject* go = animator->gameObject();
    Destroy(animator);
    Player::Frame();
    // Idle writes x = 0 whenever it is evaluated, so an animator still stepping would pull the
    // object back from 3.
    go->transform()->setLocalPosition({3, 0, 0});
    Player::RunFrames(2);
    EXPECT_FLOAT_EQ(go->transform()->localPosition().x, 3.f);
}

}  // namespace

namespace {

// Destroys its own object when the clip says so.
class SelfDestroyer final : public MonoBehaviour, public AnimatorIKReceiver {
    ENGINE_COMPONENT(SelfDestroyer)
public:
    SelfDestroyer() = default;
    SelfDestroyer(const SelfDestroyer&) = default;
    // The component belongs to the object it destroys, so nothing may use its members after this
    // call.
    void Vanish() { DestroyImmediate(gameObject()); }
    void OnAnimatorIK(int) override { DestroyImmediate(gameObject()); }
};

TEST_F(AnimatorFixture, ReceiversMayDestroyTheAnimatedObject) {
    // The fixture registers just the recorder's methods, so this one has to be added before an
    // event can name it.
    AnimationEventMethods::Register<SelfDestroyer>("Vanish", &SelfDestroyer::Vanish);
    struct Case {
        const char* what;
        bool byEvent;
    };
    for (const Case c : {Case{"in an event", true}, Case{"in the IK pass", false}}) {
        auto controller = std::make_shared<AnimatorController>("doomed");
        auto& layer = controller->AddLayer("Base");
        // The pass is on just in the case without events, so that each round destroys the object
        // in one way.
        layer.iKPass = !c.byEvent;
        auto clip = anim_test::ConstantClip("doom", "", "localPosition.x", 1.f);
        if (c.byEvent) {
            clip->AddEvent({0.f, "Vanish", "", 0, 0});
            clip->AddEvent({0.f, "Vanish", "", 0, 0});  // a second event for the gone object
        }
        layer.stateMachine.AddState("doom", clip);
        Animator* animator = MakeAnimator(controller, c.what);
        animator->gameObject()->AddComponent<SelfDestroyer>();
        // A plain pointer could not tell that the object is gone; this reference tests false once
        // it is destroyed.
        Ref<GameObject> life(animator->gameObject());
        Player::Frame();
        EXPECT_FALSE(life) << c.what;
        // A further frame checks that stepping goes on without the destroyed animator.
        Player::Frame();
    }
}

TEST_F(AnimatorFixture, ExitTimeBelowOneRecursEveryLoop) {
    auto c = std::make_shared<AnimatorController>("loops");
    c->AddParameter("Leave", PT::Bool);
    auto& machine = c->AddLayer("Base").stateMachine;
    auto loop = anim_test::ConstantClip("loop", "", "localPosition.x", 1.f, 1.f);
    // Looping lets the normalized time run past 1, so the exit point at 0.5 comes round again at
    // 1.5, 2.5 and so on.
    loop->setWrapMode(WrapMode::Loop);
    machine.AddState("loop", loop).transitions.push_back(AtExit("out", 0.5f, {{AnimatorConditionMode::If, "Leave", 0}}));
    machine.AddState("out", anim_test::ConstantClip("out", "", "localPosition.x", 2.f));
    Animator* animator = MakeAnimator(c);
    for (int i = 0; i < 4; ++i) animator->Evaluate(0.25f);  // 1.0 s: the 0.5 point has passed
    animator->SetBool("Leave", true);
    // The condition now holds, but the 0.5 point was crossed before Leave was set. That earlier
    // crossing must not count, or the state would change here.
    animator->Evaluate(0.25f);  // 1.25: waits for the next loop's half
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("loop"));
    animator->Evaluate(0.25f);  // 1.5
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("out"));
}

TEST_F(AnimatorFixture, KeepsItsStateOverADisableWhenAsked) {
    Animator* animator = MakeAnimator(LocomotionController());
    animator->setKeepAnimatorStateOnDisable(true);
    Player::Frame();
    animator->Play("wave", 0, 0.5f);
    animator->SetFloat("Speed", 0.25f);
    Player::Frame();
    animator->setEnabled(false);
    animator->setEnabled(true);
    // No frame runs between enabling and this check, so the state is kept as it was and not
    // rebuilt by an evaluation. The parameter value survives in the same way.
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("wave"));
    EXPECT_FLOAT_EQ(animator->GetFloat("Speed"), 0.25f);
}

}  // namespace
