// Clips driving the graphics layer: blendshape weights by name and a
// camera's field of view.
#include "engine/anim/animation.h"
#include "engine/gfx/camera.h"
#include "engine/gfx/mesh.h"
#include "engine/gfx/renderer.h"
#include "engine/core/player.h"
#include "tests/engine/anim/anim_fixture.h"

using namespace engine;
using anim_test::AnimFixture;

namespace {

// Plays a legacy clip on a small role and checks that its curves reach the graphics components: a
// blendshape weight on a child's skinned mesh, chosen by shape name, and the field of view of a
// camera on the root.
class GfxBindings : public AnimFixture {};

TEST_F(GfxBindings, BlendShapeCurvesSetWeightsByNameAndCameraCurvesTheFieldOfView) {
    auto* role = GameObject::Create("role");
    auto* head = anim_test::Child(role, "H");
    auto mesh = std::make_shared<Mesh>("head");
    mesh->setVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    // The offsets are all zero because only the weights are checked, not the deformed vertices.
    // Shapes are numbered in the order added, so jawOpen is index 1.
    mesh->AddBlendShapeFrame("eyeBlink_L", 100, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
    mesh->AddBlendShapeFrame("jawOpen", 100, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
    auto* skin = head->AddComponent<SkinnedMeshRenderer>();
    skin->setSharedMesh(mesh);
    auto* cam = role->AddComponent<Camera>();

    auto clip = std::make_shared<AnimationClip>("face");
    clip->setLegacy(true);
    clip->SetCurve("H", "SkinnedMeshRenderer", "blendShape.jawOpen", AnimationCurve::Linear(0, 0, 1, 100));
    // The mesh has no such shape; the curve must be ignored without disturbing the others.
    clip->SetCurve("H", "SkinnedMeshRenderer", "blendShape.noSuchShape", AnimationCurve::Constant(0, 1, 50));
    clip->SetCurve("", "Camera", "field of view", AnimationCurve::Constant(0, 1, 35));
    auto* player = role->AddComponent<Animation>();
    player->setPlayAutomatically(false);
    player->AddClip(clip, "face");
    player->Play("face");
    player->Evaluate(0.5f);
    // Half way along the ramp from 0 to 100.
    EXPECT_NEAR(skin->GetBlendShapeWeight(1), 50.f, 1e-3f);
    EXPECT_FLOAT_EQ(skin->GetBlendShapeWeight(0), 0.f);
    EXPECT_FLOAT_EQ(cam->fieldOfView(), 35.f);
}

}  // namespace
