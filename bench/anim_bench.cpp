// The animation step: curve evaluation, and 50 role-sized animators (60
// bones and 60 blendshape curves each) evaluated for one frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/anim/animator.h"
#include "engine/core/game_object.h"
#include "engine/core/player.h"
#include "engine/core/transform.h"
#if defined(ENGINE_ANIM_WITH_GFX)
#include "engine/gfx/mesh.h"
#include "engine/gfx/renderer.h"
#endif

namespace {

using namespace engine;

// Must stay a multiple of ten. BuildRole creates kBones / 10 full chains, while RoleClip names
// every bone up to kBones, so 65 would give curves for five bones that do not exist.
constexpr int kBones = 60;
constexpr int kShapes = 60;
constexpr int kAnimators = 50;
constexpr int kKeys = 31;  // one second at 30 keys a second

// Built by appending: GCC 12 warns falsely (-Wrestrict) on "b" + std::to_string(n) at -O3.
std::string Name(const char* prefix, int n) {
    std::string s(prefix);
    s.append(std::to_string(n));
    return s;
}

void StartPlayer() {
    PlayerSettings settings;
    settings.persistentDataPath = "/tmp/stage-bench";
    settings.clock = std::make_shared<SteppedClock>(1.0 / 30.0);
    Player::Start(settings);
}

AnimationCurve Wave(float amplitude, float phase) {
    AnimationCurve c;
    // Key 0 lies at 0 s and key 30 at exactly 1 s. The sine has then made one full turn, so the
    // last value meets the first and the loop has no jump.
    for (int k = 0; k < kKeys; ++k) {
        float t = k / 30.f;
        c.AddKey(Keyframe(t, amplitude * std::sin(6.2831853f * t + phase)));
    }
    return c;
}

// Builds the path from the root down to the bone, so it must follow the hierarchy and names that
// BuildRole creates. Bone 23 is chain 2, depth 3, and gives "b20/b21/b22/b23"; bone 20 gives just
// "b20".
std::string BonePath(int bone) {
    std::string path;
    // Six chains of ten bones under the root.
    int chain = bone / 10, depth = bone % 10;
    for (int d = 0; d <= depth; ++d) {
        if (!path.empty()) path += '/';
        path += Name("b", chain * 10 + d);
    }
    return path;
}

std::shared_ptr<AnimationClip> RoleClip(const std::string& name, float phase) {
    auto clip = std::make_shared<AnimationClip>(name);
    clip->setWrapMode(WrapMode::Loop);
    const char* axes[4] = {"localRotation.x", "localRotation.y", "localRotation.z", "localRotation.w"};
    // Four curves for each of 60 bones make 240. The phase shifts with bone and component, so the
    // curves do not all carry the same values.
    for (int b = 0; b < kBones; ++b)
        for (int a = 0; a < 4; ++a)
            clip->SetCurve(BonePath(b), "Transform", axes[a], Wave(a == 3 ? 0.2f : 0.5f, phase + b * 0.1f + a));
    // "H" is the head object from BuildRole, and the part after "blendShape." has to equal a shape
    // name of its mesh, "s0" to "s59".
    for (int s = 0; s < kShapes; ++s)
        clip->SetCurve("H", "SkinnedMeshRenderer", Name("blendShape.s", s), Wave(50.f, phase + s * 0.2f));
    return clip;
}

GameObject* BuildRole(const std::shared_ptr<AnimatorController>& controller) {
    auto* root = GameObject::Create("role");
    for (int chain = 0; chain < kBones / 10; ++chain) {
        Transform* parent = root->transform();
        // The parent moves down with each step, so the ten bones hang below one another instead of
        // side by side.
        for (int d = 0; d < 10; ++d) {
            auto* bone = GameObject::Create(Name("b", chain * 10 + d));
            bone->transform()->SetParent(parent, false);
            parent = bone->transform();
        }
    }
    auto* head = GameObject::Create("H");
    head->transform()->SetParent(root->transform(), false);
#if defined(ENGINE_ANIM_WITH_GFX)
    // Made on the first call and shared by every role built later. One vertex with zero offsets
    // keeps the mesh itself tiny while still offering the 60 shape names.
    static std::shared_ptr<Mesh> mesh = [] {
        auto m = std::make_shared<Mesh>("head");
        m->setVertices({{0, 0, 0}});
        for (int s = 0; s < kShapes; ++s) m->AddBlendShapeFrame(Name("s", s), 100, {{0, 0, 0}});
        return m;
    }();
    head->AddComponent<SkinnedMeshRenderer>()->setSharedMesh(mesh);
#endif
    auto* animator = root->AddComponent<Animator>();
    animator->setRuntimeAnimatorController(controller);
    return root;
}

// One controller serves all animators of a run. The two clips drive the same paths and differ by a
// phase of 1, so a cross-fade has different values to blend.
std::shared_ptr<AnimatorController> RoleController() {
    auto controller = std::make_shared<AnimatorController>("role");
    auto& machine = controller->AddLayer("Body").stateMachine;
    machine.AddState("idle", RoleClip("idle", 0.f));
    machine.AddState("wave", RoleClip("wave", 1.f));
    return controller;
}

void BM_CurveEvaluate(benchmark::State& state) {
    AnimationCurve curve = Wave(1.f, 0.f);
    float t = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(curve.Evaluate(t));
        // The step is no multiple of the 1/30 s key spacing, so samples fall at changing places
        // between keys; the wrap below keeps the time within 0 to 1.
        t += 0.0137f;
        if (t > 1) t -= 1;
    }
}
BENCHMARK(BM_CurveEvaluate);

// One frame of 50 animators each playing one state: 240 rotation curves and
// 60 blendshape curves per animator.
void BM_Animators(benchmark::State& state) {
    // The library may call this function several times while it settles the iteration count, so
    // each call starts its own player and shuts it down at the end.
    StartPlayer();
    auto controller = RoleController();
    std::vector<Animator*> animators;
    for (int i = 0; i < kAnimators; ++i) animators.push_back(BuildRole(controller)->GetComponent<Animator>());
    bool crossFade = state.range(0) != 0;
    for (Animator* a : animators) {
        a->Evaluate(1.f / 30.f);  // binds the clips
        // At 1/30 s per step the fade lasts 30000 steps, which keeps both states in play over that
        // many iterations.
        if (crossFade) a->CrossFadeInFixedTime("wave", 1000.f);
    }
    for (auto _ : state)
        for (Animator* a : animators) a->Evaluate(1.f / 30.f);
    state.SetLabel(crossFade ? "cross-fading two states" : "one state");
    // 50 animators times 300 curves is 15000 for one state, and 30000 while two states are
    // blended.
    state.counters["curves/frame"] = kAnimators * (kBones * 4 + kShapes) * (crossFade ? 2 : 1);
    Player::Shutdown();
}
BENCHMARK(BM_Animators)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The same 50 animators through the player's frame (hooks, the rest of the loop).
void BM_AnimatorFrame(benchmark::State& state) {
    StartPlayer();
    auto controller = RoleController();
    for (int i = 0; i < kAnimators; ++i) BuildRole(controller);
    // One frame outside the timing takes the work that only the first frame has to do.
    Player::Frame();
    for (auto _ : state) Player::Frame();
    Player::Shutdown();
}
BENCHMARK(BM_AnimatorFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
