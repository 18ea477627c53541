#pragma once
// A small role for the player, state and animator tests: bones "A" > "B" >
// "C" (C inactive), a head mesh "H" with four blendshapes, a mesh "G" with
// two (inactive object), a mesh "N" without blendshapes, and a stepped clock
// of `Step()` seconds a frame. Clips are built in code from (time, value)
// keys with flat tangents, as the loader makes them.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "animation/sdk/zk_animation_clip.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/gfx/mesh.h"
#include "engine/gfx/renderer.h"
#include "tests/support/player_fixture.h"

namespace stage_test {

using Keys = std::vector<std::pair<float, float>>;

inline engine::AnimationCurve Curve(const Keys& keys) {
    std::vector<engine::Keyframe> k;
    for (auto [t, v] : keys) k.emplace_back(t, v);
    return engine::AnimationCurve(std::move(k));
}
inline engine::AnimationCurve Const(float v) { return Curve({{0.f, v}}); }

// Keys every `step` seconds from 0 to `end` (inclusive) with value f(t).
template <class F>
engine::AnimationCurve Sampled(float end, float step, F f) {
    Keys keys;
    const int n = static_cast<int>(std::lround(end / step));
    for (int i = 0; i <= n; ++i) keys.emplace_back(i * step, f(i * step));
    return Curve(keys);
}

using BodyClip = ZK::Animation::ZKBodyAnimationClip;
using FaceClip = ZK::Animation::ZKFaceAnimationClip;

inline BodyClip::AnimData Position(engine::AnimationCurve x, engine::AnimationCurve y = Const(0),
                                   engine::AnimationCurve z = Const(0)) {
    return {BodyClip::AnimType::Position, {std::move(x), std::move(y), std::move(z)}};
}
inline BodyClip::AnimData Rotation(engine::Quaternion q) {
    return {BodyClip::AnimType::Rotation, {Const(q.x), Const(q.y), Const(q.z), Const(q.w)}};
}

inline std::shared_ptr<BodyClip> MakeBody(float duration, bool loop) {
    auto c = std::make_shared<BodyClip>();
    c->setDuration(duration);
    c->setLoop(loop);
    return c;
}
inline std::shared_ptr<FaceClip> MakeFace(float duration, bool loop, std::vector<engine::AnimationCurve> curves) {
    auto c = std::make_shared<FaceClip>();
    c->setDuration(duration);
    c->setLoop(loop);
    for (auto& curve : curves) c->Add(std::move(curve));
    return c;
}

class SmallRoleFixture : public PlayerFixture {
protected:
    virtual double Step() const { return 0.1; }
    void Configure(engine::PlayerSettings& s) override { s.clock = std::make_shared<engine::SteppedClock>(Step()); }

    void SetUp() override {
        PlayerFixture::SetUp();
        role_ = engine::GameObject::Create("role");
        a_ = Child(role_->transform(), "A");
        b_ = Child(a_, "B");
        c_ = Child(b_, "C");
        c_->gameObject()->SetActive(false);
        h_ = MeshChild("H", 4);
        g_ = MeshChild("G", 2);
        g_->gameObject()->SetActive(false);
        MeshChild("N", 0);
        engine::Player::Frame();  // wakes everything; later frames advance Step() each
    }

    engine::Transform* Child(engine::Transform* parent, const std::string& name) {
        auto* go = engine::GameObject::Create(name);
        go->transform()->SetParent(parent, false);
        return go->transform();
    }
    engine::SkinnedMeshRenderer* MeshChild(const std::string& name, int shapes) {
        engine::Transform* t = Child(role_->transform(), name);
        auto mesh = std::make_shared<engine::Mesh>(name);
        mesh->setVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
        mesh->setTriangles({0, 1, 2});
        for (int i = 0; i < shapes; ++i)
            mesh->AddBlendShapeFrame("s" + std::to_string(i), 100, std::vector<engine::Vector3>(3));
        auto* r = t->gameObject()->AddComponent<engine::SkinnedMeshRenderer>();
        r->setSharedMesh(mesh);
        return r;
    }

    static float AngleFromIdentity(engine::Quaternion q) {
        return engine::Quaternion::Angle(engine::Quaternion::identity(), q);
    }

    engine::GameObject* role_ = nullptr;
    engine::Transform *a_ = nullptr, *b_ = nullptr, *c_ = nullptr;
    engine::SkinnedMeshRenderer *h_ = nullptr, *g_ = nullptr;
};

}  // namespace stage_test
