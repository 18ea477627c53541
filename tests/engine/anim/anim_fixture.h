/*
 * Builds the scene pieces the animation tests share and compares the results. The clip makers wrap
 * a single Transform curve in a named clip, with an empty path meaning the animated object itself.
 * Playing such a clip moves that object, and its pose is then checked with the tolerant comparers.
 * Animation events take another path: the fixture registers the recorder's methods under their
 * text names before a test runs, and the recorder then lists the calls in order of arrival.
 */
#pragma once
// Shared helpers for the animation tests: a player, small hierarchies and
// clips built from constant and linear curves.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/anim/animation_clip.h"
#include "engine/anim/animation_events.h"
#include "engine/core/game_object.h"
#include "engine/core/mono_behaviour.h"
#include "engine/core/transform.h"
#include "tests/support/player_fixture.h"

namespace anim_test {

// Records the animation events it receives by function name.
class EventRecorder final : public engine::MonoBehaviour {
    ENGINE_COMPONENT(EventRecorder)
public:
    EventRecorder() = default;
    EventRecorder(const EventRecorder&) = default;
    void OnText(std::string text) { calls.push_back("OnText:" + text); }
    void OnPlain() { calls.push_back("OnPlain"); }
    // The value is cut to a whole number so that the text is easy to match: 7.f is stored as
    // "OnNumber:7", and 7.9f would be too.
    void OnNumber(float v) { calls.push_back("OnNumber:" + std::to_string(static_cast<int>(v))); }
    std::vector<std::string> calls;
    // Clip events carry their target as text, so the names here must match the function names the
    // tests put in their events.
    static void RegisterMethods() {
        engine::AnimationEventMethods::Register<EventRecorder>("OnText", &EventRecorder::OnText);
        engine::AnimationEventMethods::Register<EventRecorder>("OnPlain", &EventRecorder::OnPlain);
        engine::AnimationEventMethods::Register<EventRecorder>("OnNumber", &EventRecorder::OnNumber);
    }
    int Count(const std::string& call) const {
        int n = 0;
        // The comparison yields 0 or 1 and is added to the sum; the argument text has to match as
        // well.
        for (auto& c : calls) n += c == call;
        return n;
    }
};

inline engine::GameObject* Child(engine::GameObject* parent, const std::string& name,
                                 engine::Vector3 local = engine::Vector3()) {
    auto* go = engine::GameObject::Create(name);
    go->transform()->SetParent(parent->transform(), false);
    // Set after parenting, so the offset is relative to the parent.
    go->transform()->setLocalPosition(local);
    return go;
}

// A clip holding `property` of `path` at `value` over [0, length].
inline std::shared_ptr<engine::AnimationClip> ConstantClip(const std::string& name, const std::string& path,
                                                           const std::string& property, float value, float length = 1.f) {
    auto clip = std::make_shared<engine::AnimationClip>(name);
    clip->SetCurve(path, "Transform", property, engine::AnimationCurve::Constant(0, length, value));
    return clip;
}

// The value runs evenly over the length: from 0 to 1 over 1 s it is 0.5 at 0.5 s.
inline std::shared_ptr<engine::AnimationClip> LinearClip(const std::string& name, const std::string& path,
                                                         const std::string& property, float from, float to,
                                                         float length = 1.f) {
    auto clip = std::make_shared<engine::AnimationClip>(name);
    clip->SetCurve(path, "Transform", property, engine::AnimationCurve::Linear(0, from, length, to));
    return clip;
}

inline void ExpectNear(engine::Vector3 a, engine::Vector3 b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

// Same rotation (q and -q alike).
inline void ExpectSameRotation(engine::Quaternion a, engine::Quaternion b, float eps = 1e-4f) {
    // The dot product of unit quaternions is the cosine of half the angle between them. An eps of
    // 1e-4 therefore lets rotations about 1.6 degrees apart pass as equal.
    EXPECT_NEAR(std::fabs(engine::Quaternion::Dot(a.normalized(), b.normalized())), 1.f, eps);
}

class AnimFixture : public stage_test::PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        EventRecorder::RegisterMethods();
    }
};

}  // namespace anim_test
