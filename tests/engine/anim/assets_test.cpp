// Clips, controllers and rigged templates stored in a bundle and read back.
#include "engine/anim/animation.h"
#include "engine/anim/animation_assets.h"
#include "engine/anim/animation_formats.h"
#include "engine/anim/animator.h"
#include "engine/anim/cloth.h"
#include "engine/anim/constraints.h"
#include "engine/anim/spring_bone.h"
#include "engine/assets/asset_bundle.h"
#include "engine/assets/asset_loaders.h"
#include "engine/assets/template_serialization.h"
#include "engine/core/player.h"
#include "tests/engine/anim/anim_fixture.h"

using namespace engine;
using anim_test::AnimFixture;

namespace {

// Packs a rigged template and the animation assets it uses into a bundle, loads them back and
// checks that the references between them are joined up again. The fixture registers the animation
// asset types before a test and resets the loader and component registries after it. BuildRole
// makes the source template; the round-trip test stores controller, clips and template as separate
// entries, then instantiates the loaded template and compares the copy with the values BuildRole
// set. The refusal test needs no bundle and hands broken payloads straight to the loader.
class AnimationAssets : public AnimFixture {
protected:
    void SetUp() override {
        AnimFixture::SetUp();
        RegisterAnimationAssetTypes();
    }
    void TearDown() override {
        AnimFixture::TearDown();
        // These are static registries, not fixture members, so without the resets the
        // registrations made in SetUp would outlast the test.
        AssetLoaders::Reset();
        ComponentSerialization::Reset();
    }
};

// A role template: animator with controller and avatar, a legacy player, a
// cloth with constraint, spring bone, collider and deformers.
GameObject* BuildRole(const std::shared_ptr<AnimatorController>& controller, const std::shared_ptr<AnimationClip>& face) {
    // The tree is FemaleRole > Bip001 > {Bip001 Neck, skirt Bone01}. The Find paths in the
    // round-trip test spell out these names, so a rename here has to be made there too.
    auto* root = GameObject::CreateTemplate("FemaleRole");
    auto make = [](const char* name, GameObject* parent) {
        auto* go = GameObject::CreateTemplate(name);
        go->transform()->SetParent(parent->transform(), false);
        return go;
    };
    auto* bip = make("Bip001", root);
    auto* neck = make("Bip001 Neck", bip);
    auto* skirt = make("skirt Bone01", bip);
    auto* animator = root->AddComponent<Animator>();
    animator->setRuntimeAnimatorController(controller);
    auto avatar = std::make_shared<Avatar>("FemaleRole");
    // The avatar stores a bone name, not a transform. The copy's animator must therefore find the
    // neck in its own tree, which GetBoneTransform checks later.
    avatar->SetHumanBone(HumanBodyBones::Neck, "Bip001 Neck");
    animator->setAvatar(avatar);
    auto* legacy = root->AddComponent<Animation>();
    // A player left alone starts its default clip by itself, so false is the value that shows the
    // setting was really stored.
    legacy->setPlayAutomatically(false);
    legacy->AddClip(face, "smile");
    auto* pc = skirt->AddComponent<PositionConstraint>();
    pc->AddSource({neck->transform(), 0.5f});
    pc->setConstraintActive(true);
    auto* collider = neck->AddComponent<SpringBoneCollider>();
    collider->setRadius(0.07f);
    collider->setDirection(SpringBoneCollider::Direction::X);
    auto* spring = bip->AddComponent<SpringBone>();
    spring->setRoot(skirt->transform());
    spring->setGravity({0, -9.8f, 0});
    // The collider sits on the neck and the spring on Bip001, so this is a reference between
    // components of two different objects in one tree.
    spring->AddCollider(collider);
    auto* deformer = root->AddComponent<ClothVirtualDeformer>();
    deformer->AddDeformer({"skirt", {Ref<Transform>(skirt->transform())}});
    root->AddComponent<BoneCloth>()->setBones({Ref<Transform>(neck->transform())});
    return root;
}

TEST_F(AnimationAssets, RoleTemplateWithItsControllerComesBackFromABundle) {
    // The two clips drive different axes: Female_stand puts x at 2, smile puts z at 1. The x check
    // at the end can thus only be met by the controller's clip, not by the legacy player's.
    auto stand = anim_test::ConstantClip("Female_stand", "", "localPosition.x", 2.f);
    auto face = anim_test::ConstantClip("smile", "", "localPosition.z", 1.f);
    face->setLegacy(true);
    auto controller = std::make_shared<AnimatorController>("FemaleRole_ctrl");
    controller->AddParameter("BodyReturnTrigger", AnimatorControllerParameterType::Trigger);
    controller->AddLayer("Base").stateMachine.AddState("Female_stand", stand);
    GameObject* role = BuildRole(controller, face);

    BundleWriter writer("model/female.data", "FemaleRole");
    // Passing false leaves the clips out of the controller's text. They are stored as entries of
    // their own below, and the controller has to find them in the bundle by name.
    ASSERT_TRUE(writer.AddAsset("FemaleRole_ctrl", AnimationFormats::kControllerType,
                                AnimationFormats::WriteController(*controller, false), ".json"));
    ASSERT_TRUE(writer.AddAsset("Female_stand", AnimationFormats::kClipType, AnimationFormats::WriteClip(*stand), ".json"));
    ASSERT_TRUE(writer.AddAsset("smile", AnimationFormats::kClipType, AnimationFormats::WriteClip(*face), ".json"));
    ASSERT_TRUE(writer.AddAsset("FemaleRole", AssetTypeName::kGameObject, ComponentSerialization::WriteTemplate(*role).dump(), ".json"));
    std::string error;
    auto bytes = writer.Finish(&error);
    // Finish yields a value that tests false on failure, and it is dereferenced and moved from
    // just below, so the test must stop here.
    ASSERT_TRUE(bytes) << error;
    auto bundle = AssetBundle::LoadFromMemory(std::move(*bytes), &error);
    ASSERT_NE(bundle, nullptr) << error;

    auto* clip = bundle->LoadAsset<AnimationClip>("Female_stand");
    ASSERT_NE(clip, nullptr);
    auto* loadedController = bundle->LoadAsset<AnimatorController>("FemaleRole_ctrl");
    ASSERT_NE(loadedController, nullptr);
    // The controller's state plays the bundle's own clip asset.
    EXPECT_EQ(loadedController->animationClips().at(0).get(), clip);

    auto* templ = bundle->LoadAsset<GameObject>("FemaleRole");
    ASSERT_NE(templ, nullptr);
    GameObject* copy = Instantiate(templ);
    auto* animator = copy->GetComponent<Animator>();
    ASSERT_NE(animator, nullptr);
    EXPECT_EQ(animator->runtimeAnimatorController().get(), loadedController);
    EXPECT_EQ(animator->GetBoneTransform(HumanBodyBones::Neck), copy->transform()->Find("Bip001/Bip001 Neck"));
    auto* legacy = copy->GetComponent<Animation>();
    ASSERT_NE(legacy, nullptr);
    EXPECT_FALSE(legacy->playAutomatically());
    ASSERT_NE(legacy->GetClip("smile"), nullptr);
    // smile is not loaded by name in this test; it arrives through the template's reference, and
    // its legacy flag comes from the clip's own entry.
    EXPECT_TRUE(legacy->GetClip("smile")->legacy());

    Transform* skirt = copy->transform()->Find("Bip001/skirt Bone01");
    Transform* neck = copy->transform()->Find("Bip001/Bip001 Neck");
    auto* pc = skirt->gameObject()->GetComponent<PositionConstraint>();
    ASSERT_NE(pc, nullptr);
    EXPECT_TRUE(pc->constraintActive());
    // The expected transform is looked up in the copy. A reference still pointing into the loaded
    // template would have the right name but fail this pointer comparison.
    EXPECT_EQ(pc->GetSource(0).sourceTransform.get(), neck);
    EXPECT_FLOAT_EQ(pc->GetSource(0).weight, 0.5f);
    auto* spring = copy->transform()->Find("Bip001")->gameObject()->GetComponent<SpringBone>();
    ASSERT_NE(spring, nullptr);
    EXPECT_EQ(spring->root(), skirt);
    ASSERT_EQ(spring->colliders().size(), 1u);
    EXPECT_EQ(spring->colliders()[0].get(), neck->gameObject()->GetComponent<SpringBoneCollider>());
    EXPECT_FLOAT_EQ(spring->colliders()[0]->radius(), 0.07f);
    EXPECT_EQ(spring->colliders()[0]->direction(), SpringBoneCollider::Direction::X);
    EXPECT_EQ(copy->GetComponent<ClothVirtualDeformer>()->GetDeformer(0)->bones.at(0).get(), skirt);
    EXPECT_EQ(copy->GetComponent<BoneCloth>()->bones().at(0).get(), neck);

    // One frame is enough: the layer's only state starts without a Play call, and its constant
    // clip with the empty path writes x = 2 to the root itself.
    Player::Frame();
    EXPECT_FLOAT_EQ(copy->transform()->localPosition().x, 2.f);
    // This is the hand-built template, a separate object from the one loaded out of the bundle.
    DestroyImmediate(role);
}

TEST_F(AnimationAssets, BadPayloadsAreRefusedWithTheirReason) {
    struct Case {
        const char* type;
        const char* text;
        const char* reason;
    };
    // The controller row names a clip that is neither listed in its own text nor available from a
    // bundle. The avatar row uses a bone name that does not exist, and the message must repeat
    // that name.
    const Case cases[] = {
        {AnimationFormats::kClipType, "{oops", "not valid JSON"},
        {AnimationFormats::kControllerType, R"({"layers":[{"states":[{"name":"a","clip":"elsewhere"}]}]})", "not found"},
        {AnimationFormats::kAvatarType, R"({"humanBones":{"Wing":"x"}})", "Wing"},
    };
    for (const auto& c : cases) {
        AssetPayload payload;
        payload.name = "bad";
        payload.type = c.type;
        payload.file = "assets/0.json";
        std::string text = c.text;
        // Going through std::string keeps the terminating zero of the literal out of the payload
        // bytes.
        payload.bytes.assign(text.begin(), text.end());
        std::string error;
        EXPECT_EQ(AssetLoaders::Load(payload, &error), nullptr) << c.type;
        // Only a fragment of the message is required, so its wording may change around the reason.
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.type << " -> " << error;
    }
}

}  // namespace
