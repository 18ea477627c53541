// Binding a cloth to the body skeleton (bone matching, grafted chains,
// constraints, colliders, deformers), mounts and the hand props.

#include <gtest/gtest.h>

#include "content/bundle_manager.h"
#include "engine/anim/cloth.h"
#include "engine/anim/constraints.h"
#include "engine/anim/spring_bone.h"
#include "engine/core/transform.h"
#include "records/role_info.pb.h"
#include "tests/avatar/registry/role_fixture.h"

namespace stage_test {
namespace {

using avatar::ClothesManager;
using avatar::ClothType;
using avatar::RoleManager;
using engine::GameObject;
using engine::Transform;
using engine::Vector3;

class BindingTest : public RoleFixture {
protected:
    std::vector<std::string> BoneNames(GameObject* cloth) {
        std::vector<std::string> out;
        for (auto& b : cloth->GetComponentInChildren<engine::SkinnedMeshRenderer>(true)->bones()) {
            out.push_back(b ? b->gameObject()->name() : "(gone)");
        }
        return out;
    }
    void ExpectMounted(GameObject* obj, Transform* bone, Vector3 scale = {1, 1, 1}) {
        ASSERT_NE(obj, nullptr);
        ASSERT_NE(bone, nullptr);
        EXPECT_EQ(obj->transform()->parent(), bone);
        EXPECT_EQ(obj->transform()->localPosition(), (Vector3{0, 0, 0}));
        EXPECT_EQ(obj->transform()->localScale(), scale);
        const Vector3 e = obj->transform()->localEulerAngles();
        EXPECT_NEAR(e.x, 90, 1e-3);
        EXPECT_NEAR(e.y, 0, 1e-3);
        EXPECT_NEAR(e.z, 0, 1e-3);
    }
    void PutOnHand(const std::string& id, ClothType slot, const std::string& name, const Tutorial::RoleInfoPB* record) {
        const std::size_t before = host_->Of("ChangeCloth").size();
        ClothesManager::ChangeCloth_hand(id, slot, name, record, "",
                                         stage::CallBackManager::instance().addMethod("ChangeCloth", 1));
        ASSERT_TRUE(RunUntil([&] { return host_->Of("ChangeCloth").size() > before; })) << name;
    }
};

TEST_F(BindingTest, MeshBonesAreMatchedByTheBoneRuleAndChainsAreGrafted) {
    CreateAndWait("1", {{ClothType::Gloves, "Female_shoutao_S_01"}, {ClothType::DownCloth, "Female_xiashen_C_01"},
                        {ClothType::Hair, "Female_toufa_0_01"}});
    // "Hand" gains "_01" and matches nothing, so it is dropped; the finger
    // gains "_01" and becomes the body's finger.
    GameObject* gloves = Worn("1", ClothType::Gloves);
    EXPECT_EQ(BoneNames(gloves), std::vector<std::string>{"Bip001 L Finger0_01"});
    EXPECT_EQ(gloves->GetComponentInChildren<engine::SkinnedMeshRenderer>(true)->bones()[0].get(),
              Bone("1", "Bip001 L Finger0_01"));

    // A chain bone grafted onto the body stays in the list under its own
    // identity, on the body bone its parent was named after.
    GameObject* trousers = Worn("1", ClothType::DownCloth);
    EXPECT_EQ(BoneNames(trousers), (std::vector<std::string>{"Bip001 Pelvis", "Bip001 L Thigh", "skirt_Bone01"}));
    auto* skin = trousers->GetComponentInChildren<engine::SkinnedMeshRenderer>(true);
    EXPECT_EQ(skin->bones()[0].get(), Bone("1", "Bip001 Pelvis"));
    Transform* skirt = skin->bones()[2].get();
    EXPECT_EQ(skirt->parent(), Bone("1", "Bip001 Pelvis"));
    EXPECT_EQ(skirt->localPosition(), (Vector3{0, -0.1f, 0.05f}));
    EXPECT_EQ(skin->rootBone(), Bone("1", "Bip001 Pelvis"));
    EXPECT_EQ(Bone("1", "Bip001 Head")->Find("hair_Bone01") != nullptr, true);

    // The cloths' skeleton copies are gone, with the bones only they had below body-named bones.
    for (GameObject* cloth : {gloves, trousers, Worn("1", ClothType::Hair)}) {
        EXPECT_EQ(cloth->transform()->Find("Bip001"), nullptr) << cloth->name();
    }
    int glovesBones = 0;
    for (GameObject* obj : GameObject::AllSceneObjects()) glovesBones += obj->name() == "glove_Bone01";
    EXPECT_EQ(glovesBones, 0);
    // The modelled bones of the first binding are recorded by cloth name.
    EXPECT_EQ(ClothesManager::BonesOfCloth.at("Female_xiashen_C_01(Clone").size(), 3u);
}

TEST_F(BindingTest, ConstraintsDeformersAndCollidersFollowTheBody) {
    CreateAndWait("1", {{ClothType::UpCloth, "Female_shangshen_B_01"}, {ClothType::DownCloth, "Female_xiashen_C_01"}});
    auto* constraint = Worn("1", ClothType::UpCloth)->GetComponentInChildren<engine::PositionConstraint>(true);
    ASSERT_NE(constraint, nullptr);
    EXPECT_TRUE(constraint->constraintActive());
    ASSERT_EQ(constraint->sourceCount(), 1);
    EXPECT_EQ(constraint->GetSource(0).sourceTransform.get(), Bone("1", "Bip001 Neck"));
    EXPECT_FLOAT_EQ(constraint->GetSource(0).weight, 0.5f);

    GameObject* trousers = Worn("1", ClothType::DownCloth);
    auto* deformer = trousers->GetComponentInChildren<engine::ClothVirtualDeformer>(true);
    ASSERT_NE(deformer, nullptr);
    EXPECT_EQ(deformer->GetDeformer(0)->bones[1].get(), Bone("1", "Bip001 Pelvis"));
    EXPECT_EQ(deformer->GetDeformer(0)->bones[0]->parent(), Bone("1", "Bip001 Pelvis"));

    // The thigh collider is copied onto the body's thigh and the chain collides with the copy.
    Transform* thigh = Bone("1", "Bip001 L Thigh");
    const auto found = thigh->gameObject()->GetComponents<engine::SpringBoneCollider>();
    ASSERT_EQ(found.size(), 1u);
    const std::vector<engine::Ref<engine::SpringBoneCollider>> copies{found[0]};
    EXPECT_FLOAT_EQ(copies[0]->radius(), 0.07f);
    EXPECT_FLOAT_EQ(copies[0]->height(), 0.3f);
    EXPECT_EQ(copies[0]->center(), (Vector3{0, -0.2f, 0}));
    auto& recorded = ClothesManager::DynamicBoneCollidersOfCloth.at("1").at("Female_xiashen_C_01");
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0], copies[0]);
    auto* spring = trousers->GetComponentInChildren<engine::SpringBone>(true);
    ASSERT_EQ(spring->colliders().size(), 1u);
    EXPECT_EQ(spring->colliders()[0], copies[0]);

    // Take-off switches the copy off, a cached put-on on again.
    ClothesManager::DestroyClothByType("1", ClothType::DownCloth, "");
    EXPECT_FALSE(copies[0]->enabled());
    PutOn("1", ClothType::DownCloth, "Female_xiashen_C_01");
    ASSERT_TRUE(copies[0]);
    EXPECT_TRUE(copies[0]->enabled());

    // Binding a fresh instance of the same cloth again leaves no second,
    // untracked copy on the body: the recorded one serves it.
    ClothesManager::DestroyClothByType("1", ClothType::DownCloth, "");
    auto* templ = dynamic_cast<GameObject*>(
        stage::BundleManager::Instance().LoadObject("Model/Female/xiashen/Female_xiashen_C_01.prefab"));
    ASSERT_NE(templ, nullptr);
    GameObject* fresh = engine::Instantiate(templ, Role("1")->transform());
    ASSERT_EQ(ClothesManager::InitObjConfig("1", fresh), fresh);
    EXPECT_EQ(thigh->gameObject()->GetComponents<engine::SpringBoneCollider>().size(), 1u);
    EXPECT_EQ(ClothesManager::DynamicBoneCollidersOfCloth.at("1").at("Female_xiashen_C_01").size(), 1u);
    ASSERT_TRUE(copies[0]);
    EXPECT_TRUE(copies[0]->enabled());
    EXPECT_EQ(fresh->GetComponentInChildren<engine::SpringBone>(true)->colliders()[0], copies[0]);
}

TEST_F(BindingTest, OrnamentsSitOnTheirMountBones) {
    struct Case {
        ClothType slot;
        const char* cloth;
        const char* bone;
    } cases[] = {
        {ClothType::OrnEye, "Female_yanbu_0_01", "biliang"},
        {ClothType::OrnMianJu, "Female_mianju_0_01", "biliang"},
        {ClothType::OrnMouth, "Female_zuibu_0_01", "xiachunzhong"},
    };
    CreateAndWait("1");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cloth);
        PutOn("1", c.slot, c.cloth);
        ExpectMounted(Worn("1", c.slot), Bone("1", c.bone));
    }
    // A slot without a mount bone keeps the cloth on the role root.
    PutOn("1", ClothType::OrnEar, "Female_erchui_0_01");
    EXPECT_EQ(Worn("1", ClothType::OrnEar)->transform()->parent(), Role("1")->transform());
}

TEST_F(BindingTest, PalmAndWristPropsOneAndTwoHanded) {
    CreateAndWait("1");
    const auto pairRecord = Record("1", {{ClothType::LeftShouWan, "Female_shouwan_0_ring"}, {ClothType::RightShouWan, "Female_shouwan_0_ring"}});
    PutOnHand("1", ClothType::LeftShouWan, "Female_shouwan_0_ring", &pairRecord);
    auto& wrists = ClothesManager::TwoHandsShouwanPropDic.at("1").at("Female_shouwan_0_ring");
    ExpectMounted(wrists.first.get(), Bone("1", "Bip001 L shouwan"));
    ExpectMounted(wrists.second.get(), Bone("1", "Bip001 R shouwan"), {1, -1, 1});
    EXPECT_EQ(Worn("1", ClothType::LeftShouWan), wrists.first.get());

    // Different names, or no record: one-hand props on the slot's own palm.
    const auto differ = Record("1", {{ClothType::LeftShouXin, "Female_shouxin_0_ball"}, {ClothType::RightShouXin, "Female_shouxin_0_fan"}});
    PutOnHand("1", ClothType::RightShouXin, "Female_shouxin_0_fan", &differ);
    ExpectMounted(Worn("1", ClothType::RightShouXin), Bone("1", "Bip001 R shouxin"));
    PutOnHand("1", ClothType::LeftShouXin, "Female_shouxin_0_ball", nullptr);
    ExpectMounted(Worn("1", ClothType::LeftShouXin), Bone("1", "Bip001 L shouxin"));
    EXPECT_TRUE(ClothesManager::TwoHandsShouxinPropDic["1"].empty());

    // A cached one-hand prop goes to the bone of the slot that asks for it.
    engine::Ref<GameObject> fan = Worn("1", ClothType::RightShouXin);
    const std::size_t before = host_->Of("ChangeCloth").size();
    ClothesManager::ChangeCloth_hand("1", ClothType::LeftShouXin, std::string("Female_shouxin_0_fan"), nullptr, "",
                                     stage::CallBackManager::instance().addMethod("ChangeCloth", 1));
    ASSERT_EQ(host_->Of("ChangeCloth").size(), before + 1);
    EXPECT_EQ(Worn("1", ClothType::LeftShouXin), fan.get());
    ExpectMounted(fan.get(), Bone("1", "Bip001 L shouxin"));

    // Taking a palm off hides every active palm pair; a two-hand palm prop
    // put on again from the cache shows its known pair.
    const auto palms = Record("1", {{ClothType::LeftShouXin, "Female_shouxin_0_ball"}, {ClothType::RightShouXin, "Female_shouxin_0_ball"}});
    PutOnHand("1", ClothType::LeftShouXin, "Female_shouxin_0_ball", &palms);
    auto pair = ClothesManager::TwoHandsShouxinPropDic.at("1").at("Female_shouxin_0_ball");
    ASSERT_TRUE(pair.second && pair.second->activeSelf());
    ClothesManager::DestroyClothByType("1", ClothType::RightShouXin, "");
    EXPECT_FALSE(pair.first->activeSelf());
    EXPECT_FALSE(pair.second->activeSelf());
    EXPECT_EQ(Worn("1", ClothType::LeftShouXin), nullptr);
    PutOnHand("1", ClothType::LeftShouXin, "Female_shouxin_0_ball", &palms);
    EXPECT_TRUE(pair.first->activeSelf());
    EXPECT_TRUE(pair.second->activeSelf());
    ExpectMounted(pair.second.get(), Bone("1", "Bip001 R shouxin"), {1, -1, 1});

    // A one-hand prop on the left wrist stays worn when the right wrist changes.
    host_->probeRole = "2";
    CreateAndWait("2");
    PutOnHand("2", ClothType::LeftShouWan, "Female_shouwan_0_ring", nullptr);
    engine::Ref<GameObject> ring = Worn("2", ClothType::LeftShouWan);
    PutOnHand("2", ClothType::RightShouWan, "Female_shouwan_0_band", nullptr);
    EXPECT_EQ(Worn("2", ClothType::LeftShouWan), ring.get());
    ASSERT_TRUE(ring);
    EXPECT_TRUE(ring->activeSelf());
    ExpectMounted(Worn("2", ClothType::RightShouWan), Bone("2", "Bip001 R shouwan"));
}

// A one-hand put-on of a two-hand prop's cloth moves the instance to the
// other hand; putting the pair on again brings each half back to its bone.
TEST_F(BindingTest, TwoHandPropGoesBackToBothHandsAfterAOneHandPutOn) {
    struct Case {
        const char* name;
        ClothType left, right;
        ClothType oneHand, again;  // the slot of the one-hand put-on, and of the pair's return
        const char* cloth;
        const char* leftBone;
        const char* rightBone;
        bool palm;
    } cases[] = {
        {"palm, right only, pair on the left slot", ClothType::LeftShouXin, ClothType::RightShouXin, ClothType::RightShouXin,
         ClothType::LeftShouXin, "Female_shouxin_0_ball", "Bip001 L shouxin", "Bip001 R shouxin", true},
        {"palm, right only, pair on the right slot", ClothType::LeftShouXin, ClothType::RightShouXin, ClothType::RightShouXin,
         ClothType::RightShouXin, "Female_shouxin_0_ball", "Bip001 L shouxin", "Bip001 R shouxin", true},
        {"wrist, right only", ClothType::LeftShouWan, ClothType::RightShouWan, ClothType::RightShouWan,
         ClothType::LeftShouWan, "Female_shouwan_0_ring", "Bip001 L shouwan", "Bip001 R shouwan", false},
        {"wrist, left only", ClothType::LeftShouWan, ClothType::RightShouWan, ClothType::LeftShouWan,
         ClothType::LeftShouWan, "Female_shouwan_0_ring", "Bip001 L shouwan", "Bip001 R shouwan", false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string id = "r" + std::to_string(n++);
        host_->probeRole = id;
        CreateAndWait(id);
        const auto both = Record(id, {{c.left, c.cloth}, {c.right, c.cloth}});
        PutOnHand(id, c.left, c.cloth, &both);
        auto& table = c.palm ? ClothesManager::TwoHandsShouxinPropDic : ClothesManager::TwoHandsShouwanPropDic;
        const avatar::TwoHandPair pair = table.at(id).at(c.cloth);
        ASSERT_TRUE(pair.first && pair.second);

        PutOnHand(id, c.oneHand, c.cloth, nullptr);
        ExpectMounted(pair.first.get(), Bone(id, c.oneHand == c.left ? c.leftBone : c.rightBone));
        EXPECT_FALSE(pair.second->activeSelf());

        PutOnHand(id, c.again, c.cloth, &both);
        ExpectMounted(pair.first.get(), Bone(id, c.leftBone));
        ExpectMounted(pair.second.get(), Bone(id, c.rightBone), {1, -1, 1});
        EXPECT_TRUE(pair.first->activeSelf());
        EXPECT_TRUE(pair.second->activeSelf());
        EXPECT_EQ(Worn(id, c.again), pair.first.get());
    }
}

TEST_F(BindingTest, ScriptModuleEntriesBindToAGivenSkeleton) {
    CreateAndWait("1");
    auto* templ = dynamic_cast<GameObject*>(
        stage::BundleManager::Instance().LoadObject("Model/Female/xiashen/Female_xiashen_C_01.prefab"));
    ASSERT_NE(templ, nullptr);
    ClothesManager::NamedBones bones;
    for (auto& [name, bone] : RoleManager::Role_BonesDic.at("1")) bones[name] = bone.get();

    // Without "Bip001_Com" the special binding leaves the cloth as it is.
    GameObject* special = engine::Instantiate(templ, Role("1")->transform());
    special->transform()->setLocalPosition({1, 2, 3});
    EXPECT_EQ(ClothesManager::InitNewObj(special, bones, Role("1")->transform()), special);
    EXPECT_NE(special->transform()->Find("Bip001"), nullptr);
    EXPECT_EQ(special->transform()->localPosition(), (Vector3{1, 2, 3}));

    GameObject* cloth = engine::Instantiate(templ, Role("1")->transform());
    EXPECT_EQ(ClothesManager::InitObj(cloth, bones, Role("1")->transform()), cloth);
    EXPECT_EQ(BoneNames(cloth), (std::vector<std::string>{"Bip001 Pelvis", "Bip001 L Thigh", "skirt_Bone01"}));
    EXPECT_EQ(cloth->GetComponentInChildren<engine::SkinnedMeshRenderer>(true)->bones()[0].get(), Bone("1", "Bip001 Pelvis"));
    EXPECT_EQ(cloth->transform()->Find("Bip001"), nullptr);
    EXPECT_TRUE(LogContains(engine::LogType::Log, "AAAAAAAAABip001 Pelvis"));
    EXPECT_TRUE(LogContains(engine::LogType::Log, "BBBBBBBBBskirt_Bone01"));
    // Colliders are left alone by this entry.
    EXPECT_TRUE(Bone("1", "Bip001 L Thigh")->gameObject()->GetComponents<engine::SpringBoneCollider>().empty());

    // Re-pointing a mesh at another skeleton by name.
    auto* skin = cloth->GetComponentInChildren<engine::SkinnedMeshRenderer>(true);
    ClothesManager::ShareSkeletonInstanceWith(skin, Role("1")->transform());
    EXPECT_EQ(skin->bones()[1].get(), Bone("1", "Bip001 L Thigh"));
    EXPECT_EQ(ClothesManager::FindChildRecursion(Role("1")->transform(), "biliang"), Bone("1", "biliang"));
    EXPECT_EQ(ClothesManager::FindChildRecursion(Role("1")->transform(), "nothing"), nullptr);
}

}  // namespace
}  // namespace stage_test
