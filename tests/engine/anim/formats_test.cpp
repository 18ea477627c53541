// Stored forms of clips, controllers and avatars: round trips and refusals.
#include <cmath>
#include <limits>
#include <string>

#include "engine/anim/animation_formats.h"
#include "tests/engine/anim/anim_fixture.h"

using namespace engine;

namespace {

// Writes clips, controllers and avatars to their stored JSON form, reads them back and compares,
// and feeds the readers broken text that must give null and an error naming the cause. The
// controller test also covers clips kept outside the text, which the reader asks a resolver
// callback for. Bytes only borrows the string's memory: where a literal is passed, the temporary
// string lives just until the end of that call's expression, so the returned view must not be
// kept.
std::span<const std::uint8_t> Bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(AnimationFormats, ClipRoundTripKeepsCurvesEventsAndFlags) {
    AnimationClip clip("Cam_FullBody_Front");
    clip.setWrapMode(WrapMode::Loop);
    clip.setLegacy(true);
    clip.setFrameRate(30);
    // JSON has no number for infinity, so the stepped tangent needs a form of its own in the text.
    // The curve comparison below fails if it comes back as anything finite.
    AnimationCurve stepped({Keyframe(0, 1, 0, std::numeric_limits<float>::infinity()), Keyframe(1, 2, 0.5f, -0.25f)});
    stepped.setPostWrapMode(WrapMode::PingPong);
    clip.SetCurve("camera0", "Camera", "field of view", stepped);
    clip.SetCurve("", "Transform", "localPosition.y", AnimationCurve::Linear(0, 1.6f, 2, 1.2f));
    // The string parameter is itself JSON with quotes inside. It must be escaped on writing and
    // come back as plain text, not as a nested object.
    clip.AddEvent({0.5f, "AnimatonMoveEvent", "{\"x\":0,\"y\":1.6,\"z\":-0.8}", 1.5f, 3});

    std::string error;
    auto back = AnimationFormats::ReadClip(AnimationFormats::WriteClip(clip), &error);
    ASSERT_NE(back, nullptr) << error;
    EXPECT_EQ(back->name(), clip.name());
    EXPECT_EQ(back->wrapMode(), WrapMode::Loop);
    EXPECT_TRUE(back->legacy());
    EXPECT_EQ(back->frameRate(), 30);
    ASSERT_EQ(back->curves().size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        // Curves are compared index by index, so their order has to be kept as well as their
        // contents.
        EXPECT_EQ(back->curves()[i].binding, clip.curves()[i].binding);
        EXPECT_EQ(back->curves()[i].curve, clip.curves()[i].curve);
    }
    EXPECT_EQ(back->events(), clip.events());
}

TEST(AnimationFormats, RefusesBadClipsWithTheReason) {
    struct Case {
        const char* text;
        const char* reason;
    };
    // Two keys at one time are an error in stored text, although the AnimationCurve constructor
    // quietly drops the second. The last row repeats one type and property with different key
    // times: a curve is identified by its binding, not by its keys. A key needs at least a time
    // and a value, so [0] is refused.
    const Case cases[] = {
        {"{not json", "not valid JSON"},
        {"[]", "must be an object"},
        {R"({"curves":[{"type":"Transform","property":"localPosition.x","keys":[[0,1],[0,2]]}]})", "two keys at time"},
        {R"({"curves":[{"type":"Transform","property":"localPosition.x","keys":[[0]]}]})", "a key is"},
        {R"({"curves":[{"type":"Transform","keys":[[0,1]]}]})", "\"property\" is missing"},
        {R"({"wrapMode":"Sometimes"})", "unknown wrap mode"},
        {R"({"events":[{"time":0}]})", "\"functionName\" is missing"},
        {R"({"frameRate":0})", "frameRate"},
        {R"({"curves":[{"type":"T","property":"p","keys":[[0,1]]},{"type":"T","property":"p","keys":[[1,1]]}]})", "a second curve"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(AnimationFormats::ReadClip(Bytes(c.text), &error), nullptr) << c.text;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.text << " -> " << error;
    }
}

// Base has no states at all, which must be accepted. Two clips are written inside the text and
// found by name; the state "external" names a bundle and an asset instead, so its clip has to come
// from the resolver.
const char* kRoleController = R"({
  "name": "FemaleRole",
  "parameters": [{"name": "BodyReturnTrigger", "type": "Trigger"}, {"name": "Blend", "type": "Float", "default": 0.5}],
  "clips": [
    {"name": "Female_stand", "wrapMode": "Loop", "curves": [{"path": "", "type": "Transform", "property": "localPosition.x", "keys": [[0, 0], [1, 0]]}]},
    {"name": "body_change_null", "curves": [{"path": "", "type": "Transform", "property": "localPosition.x", "keys": [[0, 1], [1, 1]]}]}
  ],
  "layers": [
    {"name": "Base"},
    {"name": "Body", "weight": 1, "ikPass": true, "defaultState": "Female_stand",
     "states": [
       {"name": "Female_stand", "clip": "Female_stand"},
       {"name": "body_change_null", "clip": "body_change_null",
        "transitions": [{"to": "Female_stand", "hasExitTime": true, "exitTime": 1, "duration": 0.2,
                         "conditions": [{"mode": "If", "parameter": "BodyReturnTrigger"}]}]},
       {"name": "external", "clip": {"bundle": "animations/unity/wave.anim.data", "asset": "wave"}}
     ],
     "anyState": [{"to": "body_change_null", "canTransitionToSelf": false,
                   "conditions": [{"mode": "Greater", "parameter": "Blend", "threshold": 0.9}]}]}
  ]
})";

TEST(AnimationFormats, ReadsAControllerAndResolvesOutsideClips) {
    std::string asked;
    auto wave = std::make_shared<AnimationClip>("wave");
    // The resolver records what it was asked for and answers null for anything but wave. Since
    // asked keeps only the latest request, the check below compares the last one made.
    auto resolver = [&](const std::string& bundle, const std::string& asset) -> std::shared_ptr<AnimationClip> {
        asked = bundle + "|" + asset;
        return asset == "wave" ? wave : nullptr;
    };
    std::string error;
    auto c = AnimationFormats::ReadController(Bytes(kRoleController), resolver, &error);
    ASSERT_NE(c, nullptr) << error;
    EXPECT_EQ(asked, "animations/unity/wave.anim.data|wave");
    ASSERT_EQ(c->layers.size(), 2u);
    // Layers and states keep the order of the text: layer 1 is Body, its state 1 is
    // body_change_null and its state 2 is external.
    const auto& body = c->layers[1];
    EXPECT_TRUE(body.iKPass);
    // The default state is held by name, which is why a state name must be unique within its
    // layer.
    EXPECT_EQ(body.stateMachine.defaultState, "Female_stand");
    ASSERT_EQ(body.stateMachine.states.size(), 3u);
    EXPECT_EQ(body.stateMachine.states[2].motion, wave);
    const auto& t = body.stateMachine.states[1].transitions.at(0);
    EXPECT_TRUE(t.hasExitTime);
    EXPECT_FLOAT_EQ(t.duration, 0.2f);
    EXPECT_EQ(t.conditions.at(0).parameter, "BodyReturnTrigger");
    EXPECT_FALSE(body.stateMachine.anyStateTransitions.at(0).canTransitionToSelf);
    EXPECT_FLOAT_EQ(c->parameters[1].defaultFloat, 0.5f);
    auto clips = c->animationClips();
    // Two clips from the text plus the one the resolver supplied.
    ASSERT_EQ(clips.size(), 3u);
    EXPECT_EQ(clips[0]->name(), "Female_stand");

    // Written and read again, with its clips inside.
    auto again = AnimationFormats::ReadController(AnimationFormats::WriteController(*c), nullptr, &error);
    ASSERT_NE(again, nullptr) << error;
    // Comparing the JSON of both controllers covers what is stored in one step, so the test need
    // not list each field.
    EXPECT_EQ(AnimationFormats::ControllerToJson(*again), AnimationFormats::ControllerToJson(*c));
}

TEST(AnimationFormats, RefusesBadControllersWithTheReason) {
    struct Case {
        const char* text;
        const char* reason;
    };
    // Names are checked across the text: a default state, a transition target, a condition's
    // parameter and a clip must each refer to something declared. In the "unknown parameter" row
    // the transition from a to itself is valid, so the undeclared P is the cause. An empty layer
    // list is present in the "Vector" row, so the parameter's type is what fails there.
    const Case cases[] = {
        {R"({})", "\"layers\" is missing"},
        {R"({"layers":[{"states":[{"name":"a"}],"defaultState":"b"}]})", "default state 'b'"},
        {R"({"layers":[{"states":[{"name":"a","transitions":[{"to":"zz"}]}]}]})", "state 'zz' does not exist"},
        {R"({"layers":[{"states":[{"name":"a","transitions":[{"to":"a","conditions":[{"mode":"If","parameter":"P"}]}]}]}]})", "unknown parameter"},
        {R"({"layers":[{"states":[{"name":"a"},{"name":"a"}]}]})", "two states named"},
        {R"({"layers":[{"states":[{"name":"a","clip":"nowhere"}]}]})", "clip 'nowhere' not found"},
        {R"({"parameters":[{"name":"P","type":"Vector"}],"layers":[]})", "unknown parameter type"},
        {R"({"layers":[{"blending":"Multiply"}]})", "unknown blending"},
    };
    for (const auto& c : cases) {
        std::string error;
        // With no resolver a clip name can only be found among the controller's own clips, which
        // makes "nowhere" fail.
        EXPECT_EQ(AnimationFormats::ReadController(Bytes(c.text), nullptr, &error), nullptr) << c.text;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.text << " -> " << error;
    }
}

TEST(AnimationFormats, AvatarRoundTripAndUnknownBone) {
    Avatar avatar("role");
    avatar.SetHumanBone(HumanBodyBones::Neck, "Bip001 Neck");
    avatar.SetHumanBone(HumanBodyBones::Spine, "Bip001 Spine");
    std::string error;
    // The avatar is converted through a JSON value, not through bytes, so text parsing plays no
    // part in this test.
    auto back = AnimationFormats::AvatarFromJson(AnimationFormats::AvatarToJson(avatar), &error);
    ASSERT_NE(back, nullptr) << error;
    EXPECT_EQ(back->GetHumanBoneName(HumanBodyBones::Neck), "Bip001 Neck");
    EXPECT_EQ(back->GetHumanBoneName(HumanBodyBones::Spine), "Bip001 Spine");
    // One unknown bone name refuses the whole avatar instead of being skipped.
    EXPECT_EQ(AnimationFormats::AvatarFromJson(nlohmann::json::parse(R"({"humanBones":{"Tail":"x"}})"), &error), nullptr);
    // The successful read above left no such text, so the name must come from this refusal.
    EXPECT_NE(error.find("Tail"), std::string::npos);
}

}  // namespace
