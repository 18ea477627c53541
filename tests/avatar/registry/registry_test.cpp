// The role registry: creation with one answer once every cloth has
// reported, the tables it fills and deletion empties, records, reset,
// default outfits, facing, the user name and the bone-name rule.

#include <gtest/gtest.h>

#include "animation/unity_animator_event.h"
#include "avatar/makeup/makeup_component.h"
#include "animation/ik_controller.h"
#include "records/role_setting.h"
#include "avatar/sculpt/mesh_control.h"
#include "engine/anim/animator.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "tests/avatar/registry/role_fixture.h"

namespace stage_test {
namespace {

using avatar::ClothesManager;
using avatar::ClothType;
using avatar::RoleManager;
using avatar::RoleSeams;
using engine::GameObject;

// The same asset goes into both palm slots, and this is the case where the registry keeps one prop
// and a mirrored copy instead of two separate clothes.
constexpr const char* kBall = "Female_shouxin_0_ball";

// Six slots but five pieces to load and count, because both palm entries name the same ball. The
// garments also matter for the part checks: the upper one hides B, the trousers hide C and c.
const std::map<ClothType, std::string> kSixSlots = {
    {ClothType::Hair, "Female_toufa_0_01"},       {ClothType::UpCloth, "Female_shangshen_B_01"},
    {ClothType::DownCloth, "Female_xiashen_C_01"}, {ClothType::OrnEye, "Female_yanbu_0_01"},
    {ClothType::LeftShouXin, kBall},               {ClothType::RightShouXin, kBall},
};

// Adds nothing to RoleFixture; it only gives these tests a suite name of their own.
class RegistryTest : public RoleFixture {};

TEST_F(RegistryTest, CreateRoleAnswersOnceWhenTheLastClothArrivesWithTheRoleShown) {
    std::vector<std::string> makeupCalls;
    // Both seams write down the state they find when called, not just the call. The list compared
    // later therefore proves that the component exists before makeup is added, that the face
    // material is registered before makeup is initialised, and that each seam runs once.
    RoleSeams::addMakeup = [&](const std::string& id, GameObject* role) {
        makeupCalls.push_back("add " + id + (role && role->GetComponent<avatar::makeup>() ? " with component" : ""));
    };
    RoleSeams::initMakeup = [&](const std::string& id) {
        makeupCalls.push_back("init " + id + (RoleManager::FindMaterial(id, "Face") ? " with materials" : ""));
    };

    // The key stays pending until it is answered, so isPending tells an unanswered creation from a
    // finished one.
    const std::string key = stage::CallBackManager::instance().addMethod("CreateRole", 1);
    // Kept in a named variable because CreateRole receives only a span, which does not own the
    // bytes.
    const auto bytes = Bytes(Record("1", kSixSlots));
    // The return value is not the outcome: it is false here although the creation succeeds. The
    // result comes through the key.
    EXPECT_FALSE(RoleManager::CreateRole("1", "Model", "FemaleTest", std::span<const std::uint8_t>(bytes), key));
    // Hidden from the moment it exists until the host hears the key.
    ASSERT_TRUE(RunUntil([&] {
        // The role may not exist yet on the first polls, hence the null test. While it exists and
        // no answer has been heard, it must be inactive.
        if (GameObject* role = Role("1"); role && host_->Of("CreateRole").empty()) {
            EXPECT_FALSE(role->activeSelf());
        }
        return !host_->Of("CreateRole").empty();
    }));
    // Extra frames give a wrong second answer time to arrive before the count is checked.
    Frames(3);
    const auto heard = host_->Of("CreateRole");
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].payload, (std::vector<std::string>{"CreateRole", "True"}));
    // The host notes the role's state at the moment it hears the answer, so this and the worn
    // count describe that instant and not the state three frames later.
    EXPECT_TRUE(heard[0].roleActive);
    // Five answers besides the creation's own: the palm pair is one prop.
    EXPECT_EQ(heard[0].worn, 5u);
    EXPECT_FALSE(stage::CallBackManager::instance().isPending(key));

    GameObject* role = Role("1");
    ASSERT_NE(role, nullptr);
    EXPECT_EQ(makeupCalls, (std::vector<std::string>{"add 1 with component", "init 1 with materials"}));

    // The tables of the registry and of its neighbours.
    for (char16_t letter : {u'H', u'B', u'C', u'c', u'S', u'R'}) EXPECT_NE(Part("1", letter), nullptr);
    EXPECT_EQ(RoleManager::Role_BonesDic["1"].size(), 22u);
    for (const char* key : {"Face", "Lashes", "Eye", "Body", "Ripples", "Hair"}) {
        EXPECT_NE(RoleManager::FindMaterial("1", key), nullptr) << key;
    }
    EXPECT_TRUE(RoleManager::Role_Materials()["1"].contains("Blit"));
    // By Unity's convention the suffix marks a material copied for one renderer. Face and
    // highlight are expected to be such copies, while the body keeps the plain asset name.
    EXPECT_EQ(RoleManager::FindMaterial("1", "Face")->name(), "Female_head (Instance)");
    EXPECT_EQ(RoleManager::FindMaterial("1", "Ripples")->name(), "female_high light (Instance)");
    EXPECT_EQ(RoleManager::FindMaterial("1", "Body")->name(), "Female_body");
    EXPECT_EQ(RoleManager::role_ModelTypes.at("1"), avatar::ModelType::Female);
    ASSERT_TRUE(RoleManager::Role_MeshControls().at("1"));
    ASSERT_TRUE(RoleManager::Role_IKCtrlDic.at("1"));
    // The controller is registered but starts disabled, so it leaves the neck and spine alone
    // until someone enables it.
    EXPECT_FALSE(RoleManager::Role_IKCtrlDic.at("1")->enabled());
    EXPECT_TRUE(animation::ZKAtorManager::Animators.at("1"));
    EXPECT_EQ(animation::ZKAtorManager::UnityAnimators.at("1").get(), role->GetComponent<engine::Animator>());
    EXPECT_EQ(animation::UnityAtorManager::defaultUnityBodyAnimationClip.at("1")->name(), "Female_stand");
    EXPECT_EQ(animation::ZKFaceManager::skins.at("1").get(), Part("1", u'H'));
    EXPECT_NE(role->GetComponent<animation::UnityAnimatorEvent>(), nullptr);
    EXPECT_NE(role->GetComponent<avatar::makeup>(), nullptr);

    // The highlight starts hidden.
    EXPECT_FALSE(Part("1", u'R')->gameObject()->activeSelf());
    EXPECT_FALSE(PartShown("1", u'R'));
    // The upper garment and the trousers hide their letters.
    EXPECT_FALSE(PartShown("1", u'B'));
    EXPECT_FALSE(PartShown("1", u'C'));
    EXPECT_FALSE(PartShown("1", u'c'));
    EXPECT_TRUE(PartShown("1", u'H'));

    // Every skinned cloth follows the body skeleton and lost its own copy.
    engine::Transform* bip = Bone("1", "Bip001");
    // Only the skinned slots are walked here; the ornament and the palm props hang on mount bones
    // and are checked below.
    for (ClothType slot : {ClothType::Hair, ClothType::UpCloth, ClothType::DownCloth}) {
        GameObject* cloth = Worn("1", slot);
        ASSERT_NE(cloth, nullptr);
        EXPECT_TRUE(cloth->activeSelf());
        EXPECT_EQ(cloth->transform()->parent(), role->transform());
        EXPECT_EQ(cloth->transform()->Find("Bip001"), nullptr);
        for (auto* skin : cloth->GetComponentsInChildren<engine::SkinnedMeshRenderer>(true)) {
            // Without this check an empty bone list would let the loop below pass without testing
            // anything.
            ASSERT_FALSE(skin->bones().empty());
            for (auto& b : skin->bones()) EXPECT_TRUE(b && b->IsChildOf(bip)) << cloth->name();
        }
    }
    // The ornament sits on its mount bone; the palm pair is one prop and a mirrored copy.
    EXPECT_EQ(Worn("1", ClothType::OrnEye)->transform()->parent(), Bone("1", "biliang"));
    auto& pair = ClothesManager::TwoHandsShouxinPropDic.at("1").at(kBall);
    ASSERT_TRUE(pair.first && pair.second);
    // The left slot holds the real prop and the right slot stays empty. The mirrored copy is
    // reachable only through the pair table, so code that walks the worn clothes alone will miss
    // it.
    EXPECT_EQ(pair.first.get(), Worn("1", ClothType::LeftShouXin));
    EXPECT_EQ(Worn("1", ClothType::RightShouXin), nullptr);
    EXPECT_EQ(pair.first->transform()->parent(), Bone("1", "Bip001 L shouxin"));
    EXPECT_EQ(pair.second->transform()->parent(), Bone("1", "Bip001 R shouxin"));
    // The negative y scale is what mirrors the copy for the right hand; position and rotation are
    // the same for both props.
    EXPECT_EQ(pair.second->transform()->localScale(), (engine::Vector3{1, -1, 1}));
    for (GameObject* prop : {pair.first.get(), pair.second.get()}) {
        EXPECT_EQ(prop->transform()->localPosition(), (engine::Vector3{0, 0, 0}));
        // Euler angles are worked out from the stored rotation, so they are compared with a
        // tolerance instead of exactly.
        const auto e = prop->transform()->localEulerAngles();
        EXPECT_NEAR(e.x, 90, 1e-3);
        EXPECT_NEAR(e.y, 0, 1e-3);
        EXPECT_NEAR(e.z, 0, 1e-3);
    }
}

// The steps share one host record and build on each other: answers pile up, so each step reads the
// next index, and role "1" from the first step must still exist when the third step dresses it.
TEST_F(RegistryTest, CreateRoleOutcomesByTemplateRecordAndLastReport) {
    // A cloth that fails and reports last makes the answer False, though the role exists and is shown.
    const std::string key = CreateAndWait("1", {{ClothType::UpCloth, "Missing_cloth"}});
    Frames(3);
    auto heard = host_->Of("CreateRole");
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].payload[1], "False");
    EXPECT_TRUE(heard[0].roleActive);
    // The log names the missing asset, which the False answer alone does not tell the host.
    EXPECT_TRUE(LogContains(engine::LogType::Error, "缺少资源：Missing_cloth"));

    // An id already registered: no answer at all.
    const std::string again = stage::CallBackManager::instance().addMethod("CreateRole", 1);
    RoleManager::CreateRole("1", "Model", "FemaleTest", std::nullopt, again);
    Frames(10);
    EXPECT_EQ(host_->Of("CreateRole").size(), 1u);
    // The second key is neither answered nor dropped. A caller waiting on a duplicate creation
    // gets no sign of it.
    EXPECT_TRUE(stage::CallBackManager::instance().isPending(again));

    // A template that is not found answers False and registers nothing.
    const std::string missing = stage::CallBackManager::instance().addMethod("CreateRole", 1);
    RoleManager::CreateRole("2", "Model", "NoSuchTemplate", std::nullopt, missing);
    ASSERT_TRUE(RunUntil([&] { return host_->Of("CreateRole").size() == 2; }));
    EXPECT_EQ(host_->Of("CreateRole")[1].payload[1], "False");
    EXPECT_EQ(Role("2"), nullptr);
    EXPECT_FALSE(RoleManager::Role_Parts.contains("2"));

    // A record naming another role dresses that role; an unknown id dresses
    // nothing and the creation answers as soon as it is done.
    host_->probeRole = "3";
    const std::string third = stage::CallBackManager::instance().addMethod("CreateRole", 1);
    const auto bytes = Bytes(Record("1", {{ClothType::Hat, "Female_maozi_0_01"}}));
    RoleManager::CreateRole("3", "Model", "FemaleTest", std::span<const std::uint8_t>(bytes), third);
    ASSERT_TRUE(RunUntil([&] { return host_->Of("CreateRole").size() == 3; }));
    EXPECT_EQ(host_->Of("CreateRole")[2].payload[1], "True");
    // Zero, because the record's own id decides who is dressed, not the id passed to CreateRole.
    EXPECT_EQ(host_->Of("CreateRole")[2].worn, 0u);
    // The hat belongs to another role than the one being created, so its arrival is waited for
    // separately from the answer.
    ASSERT_TRUE(RunUntil([&] { return Worn("1", ClothType::Hat) != nullptr; }));
    EXPECT_EQ(Worn("1", ClothType::Hat)->transform()->parent(), Role("1")->transform());

    const std::string fourth = stage::CallBackManager::instance().addMethod("CreateRole", 1);
    const auto strangers = Bytes(Record("nobody", {{ClothType::Hat, "Female_maozi_0_01"}}));
    RoleManager::CreateRole("4", "Model", "FemaleTest", std::span<const std::uint8_t>(strangers), fourth);
    ASSERT_TRUE(RunUntil([&] { return host_->Of("CreateRole").size() == 4; }));
    EXPECT_EQ(host_->Of("CreateRole")[3].payload[1], "True");
    EXPECT_TRUE(Role("4")->activeSelf());
    // Role "4" exists and is shown, but no clothing table is made for it, so lookups by id must
    // allow for a role without an entry.
    EXPECT_FALSE(ClothesManager::RoleClothDic.contains("4"));
}

// A record that does not parse stops the creation before anything exists:
// no hidden role holds the id, and a good creation for it is answered.
TEST_F(RegistryTest, AnUnreadableRecordRegistersNothingAndLeavesTheIdFree) {
    auto whole = Bytes(Record("1", kSixSlots));
    // The cut case drops the last three bytes of a valid six-slot record, so most of it is well
    // formed and the parse fails only near the end.
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"garbage", {0xff, 0xff, 0xff, 0xff, 0x0f}},
        {"cut in a field", std::vector<std::uint8_t>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() - 3))},
        {"length past the end", {0x0a, 0x7f, 'x'}},
    };
    // Every case reuses id "1", so anything one of them left behind would disturb the next case or
    // the good creation at the end.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string key = stage::CallBackManager::instance().addMethod("CreateRole", 1);
        RoleManager::CreateRole("1", "Model", "FemaleTest", std::span<const std::uint8_t>(c.bytes), key);
        // There is no event to wait for when nothing should happen, so a fixed number of frames is
        // run instead.
        Frames(10);
        EXPECT_TRUE(LogContains(engine::LogType::Error, "RoleInfoPB 解析失败"));
        EXPECT_EQ(Role("1"), nullptr);
        EXPECT_FALSE(RoleManager::Role_Parts.contains("1"));
        EXPECT_FALSE(RoleManager::Role_MeshControls().contains("1"));
        EXPECT_TRUE(host_->Of("CreateRole").empty()) << "the answer rule: an unread record is not answered";
    }
    CreateAndWait("1", {{ClothType::Hat, "Female_maozi_0_01"}});
    // One answer in total also shows that none of the three earlier keys was answered late.
    ASSERT_EQ(host_->Of("CreateRole").size(), 1u);
    EXPECT_EQ(host_->Of("CreateRole")[0].payload[1], "True");
    EXPECT_TRUE(Role("1")->activeSelf());
}

// Unlike an unreadable record, a template lacking a needed part fails after the role object
// exists. The role stays registered and hidden, its key stays pending, and only the log gives the
// reason.
TEST_F(RegistryTest, ATemplateWithoutWhatCreationNeedsStaysHiddenWithoutAnswer) {
    struct Case {
        const char* templ;
        const char* error;
    } cases[] = {
        {"FemaleWithoutR", "has no highlight part"},
        {"FemaleWithoutBip001", "has no bone \"Bip001\""},
        {"FemaleWithoutH", "has no head part"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.templ);
        // Each case needs a fresh id (t0, t1, t2), because the failed role keeps its id and
        // creating it again would do nothing.
        const std::string id = "t" + std::to_string(n++);
        const std::string key = stage::CallBackManager::instance().addMethod("CreateRole", 1);
        RoleManager::CreateRole(id, "Model", c.templ, std::nullopt, key);
        // Waits for the role itself, since an answer will not come.
        ASSERT_TRUE(RunUntil([&] { return Role(id) != nullptr; }));
        Frames(5);
        EXPECT_TRUE(LogContains(engine::LogType::Error, c.error));
        EXPECT_TRUE(stage::CallBackManager::instance().isPending(key));
        EXPECT_FALSE(Role(id)->activeSelf());
    }
    EXPECT_TRUE(host_->Of("CreateRole").empty());
}

// The makeup layout follows the role's kind: the component's Gender is the
// record's model type by the time the makeup is set up; a record without a
// kind, or no record, leaves the component's own (the template's or Female).
TEST_F(RegistryTest, MakeupKindFollowsTheRoleAndPlacedComponentsAreKept) {
    using avatar::ModelType;
    // An absent record and a record whose kind is None are separate cases, which is why the field
    // is optional. Both must keep the component's own Gender.
    struct Case {
        const char* name;
        const char* templ;
        std::optional<Tutorial::ModelType> record;  // nothing: created without a record
        ModelType gender;
    } cases[] = {
        {"male record", "FemaleTest", Tutorial::Male, ModelType::Male},
        {"female record", "FemaleTest", Tutorial::Female, ModelType::Female},
        {"record without a kind", "FemaleTest", Tutorial::None, ModelType::Female},
        {"no record", "FemaleTest", std::nullopt, ModelType::Female},
        {"placed male component, record without a kind", "FemaleCarrying", Tutorial::None, ModelType::Male},
        {"placed male component, no record", "FemaleCarrying", std::nullopt, ModelType::Male},
        {"placed male component, female record", "FemaleCarrying", Tutorial::Female, ModelType::Female},
    };
    // Taken inside the seam, because reading Gender after the creation could not show that it was
    // already right when the makeup was set up.
    std::optional<ModelType> atSetUp;
    RoleSeams::initMakeup = [&](const std::string& id) {
        auto* m = Role(id) ? Role(id)->GetComponent<avatar::makeup>() : nullptr;
        atSetUp = m ? std::optional(m->Gender) : std::nullopt;
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string id = "k" + std::to_string(n++);
        // Cleared for each case, so a seam that is not called leaves it empty and the comparison
        // fails instead of passing on the previous case's value.
        atSetUp.reset();
        const std::string key = stage::CallBackManager::instance().addMethod("CreateRole", 1);
        // Declared outside the condition so that the bytes outlive the span handed to CreateRole.
        std::vector<std::uint8_t> bytes;
        if (c.record) bytes = Bytes(Record(id, {}, *c.record));
        RoleManager::CreateRole(id, "Model", c.templ,
                                c.record ? std::optional(std::span<const std::uint8_t>(bytes)) : std::nullopt, key);
        ASSERT_TRUE(RunUntil([&] { return !stage::CallBackManager::instance().isPending(key); }));
        EXPECT_EQ(atSetUp, c.gender);
        GameObject* role = Role(id);
        // A component already placed on the template must be reused; a second one beside it would
        // leave two makeups or two controllers on the same role.
        EXPECT_EQ(role->GetComponents<avatar::makeup>().size(), 1u);
        const auto iks = role->GetComponents<animation::IKController>();
        ASSERT_EQ(iks.size(), 1u);
        EXPECT_EQ(RoleManager::Role_IKCtrlDic.at(id).get(), iks[0]);
        EXPECT_FALSE(iks[0]->enabled());
        // Only the carrying template has its own controller, with the neck turned 60 degrees about
        // z. The others show the -20 degrees of a controller added during creation, so this angle
        // tells a kept controller from a new one.
        const bool placed = std::string(c.templ) == "FemaleCarrying";
        const auto neck = placed ? engine::Quaternion::Euler({0, 0, 60}) : engine::Quaternion::Euler({0, 0, -20});
        EXPECT_LT(engine::Quaternion::Angle(iks[0]->quaternion, neck), 0.01f);
    }
}

// Showing the role goes together with answering the key. With an empty key there is nothing to
// answer, so the role exists but has to be shown by someone else. No model type is stored for it
// either.
TEST_F(RegistryTest, CreatedWithoutAKeyTheRoleStaysHidden) {
    RoleManager::CreateRole("1", "Model", "FemaleTest", std::nullopt, "");
    ASSERT_TRUE(RunUntil([] { return Role("1") != nullptr; }));
    Frames(5);
    EXPECT_FALSE(Role("1")->activeSelf());
    EXPECT_TRUE(host_->Of("CreateRole").empty());
    EXPECT_FALSE(RoleManager::role_ModelTypes.contains("1"));
}

TEST_F(RegistryTest, DeleteRoleDestroysEverythingAndEmptiesEveryTable) {
    std::vector<std::string> removed;
    RoleSeams::removeMakeup = [&](const std::string& id) { removed.push_back(id); };
    CreateAndWait("1", kSixSlots);
    // Stores default trousers for the re-creation at the end of the test. The temporary bytes live
    // until this statement ends, so the span is valid for the call only.
    RoleManager::SetInitClothOfRole("1", std::span<const std::uint8_t>(Bytes(Record("1", {{ClothType::DownCloth, "Female_xiashen_C_01"}}))), "");
    GameObject* role = Role("1");
    // Collected before the deletion, because the tables that lead to these objects are empty
    // afterwards. Each reference turns false once its object is destroyed.
    std::vector<engine::Ref<GameObject>> parented;
    for (auto& [slot, cloth] : ClothesManager::RoleClothDic.at("1")) parented.emplace_back(cloth.get());
    // The right-hand ball is not among the worn clothes, so it has to be added by hand.
    parented.emplace_back(ClothesManager::TwoHandsShouxinPropDic.at("1").at(kBall).second.get());
    engine::Ref<GameObject> roleRef = role;

    const std::string key = stage::CallBackManager::instance().addMethod("DeleteRole", 1);
    RoleManager::DeleteRole("1", key);
    // DeleteRole answers inside the call, with no frame run in between.
    ASSERT_EQ(host_->Of("DeleteRole").size(), 1u);
    EXPECT_EQ(host_->Of("DeleteRole")[0].payload[1], "True");
    EXPECT_TRUE(LogContains(engine::LogType::Log, "DeleteRole:1"));
    // A frame is run before the references are tested, as the answer alone does not show that the
    // objects are gone.
    Frames(1);
    EXPECT_FALSE(roleRef);
    for (auto& obj : parented) EXPECT_FALSE(obj);
    EXPECT_EQ(removed, std::vector<std::string>{"1"});

    EXPECT_FALSE(RoleManager::Roles().contains("1"));
    EXPECT_FALSE(RoleManager::Role_Parts.contains("1"));
    EXPECT_FALSE(RoleManager::Role_BonesDic.contains("1"));
    EXPECT_FALSE(RoleManager::Role_Materials().contains("1"));
    EXPECT_FALSE(RoleManager::Role_MeshControls().contains("1"));
    EXPECT_FALSE(RoleManager::role_ModelTypes.contains("1"));
    EXPECT_FALSE(RoleManager::Role_IKCtrlDic.contains("1"));
    EXPECT_FALSE(animation::ZKAtorManager::Animators.contains("1"));
    EXPECT_FALSE(animation::ZKAtorManager::UnityAnimators.contains("1"));
    EXPECT_FALSE(animation::ZKAtorManager::Role_Animations.contains("1"));
    EXPECT_FALSE(animation::ZKFaceManager::skins.contains("1"));
    EXPECT_FALSE(ClothesManager::RoleClothDic.contains("1"));
    EXPECT_FALSE(ClothesManager::ClothesDic.contains("1"));
    EXPECT_FALSE(ClothesManager::DynamicBoneCollidersOfCloth.contains("1"));
    EXPECT_FALSE(ClothesManager::TwoHandsShouxinPropDic.contains("1"));
    EXPECT_FALSE(ClothesManager::TwoHandsShouwanPropDic.contains("1"));
    // The default outfit outlives the role, and the body clip stays remembered.
    EXPECT_TRUE(ClothesManager::IniClothOfRole.contains("1"));
    EXPECT_TRUE(animation::UnityAtorManager::defaultUnityBodyAnimationClip.contains("1"));

    // Unknown ids answer True too.
    const std::string unknown = stage::CallBackManager::instance().addMethod("DeleteRole", 1);
    RoleManager::DeleteRole("nobody", unknown);
    EXPECT_EQ(host_->Of("DeleteRole").back().payload[1], "True");

    // Created again under the same id, the role finds its default outfit:
    // a suit taken off by an upper garment brings the default trousers back.
    CreateAndWait("1", {{ClothType::Suit, "Female_taozhuang_BC_01"}});
    PutOn("1", ClothType::UpCloth, "Female_shangshen_X_02");
    // The caller asked only for the upper garment. The trousers are fetched from the stored
    // outfit, so they are waited for on their own.
    ASSERT_TRUE(RunUntil([] { return Worn("1", ClothType::DownCloth) != nullptr; }));
    EXPECT_EQ(Worn("1", ClothType::DownCloth)->name(), "Female_xiashen_C_01(Clone)");
    EXPECT_EQ(Worn("1", ClothType::Suit), nullptr);
}

// While the template loads, the id is not registered, so the deletion meets an unknown role and
// answers at once. It leaves no mark that would cancel the load, and the role appears afterwards.
// A caller that wants it gone must delete it again after the creation's answer.
TEST_F(RegistryTest, DeleteWhileTheTemplateLoadsDoesNotStopTheCreation) {
    const std::string key = stage::CallBackManager::instance().addMethod("CreateRole", 1);
    RoleManager::CreateRole("1", "Model", "FemaleTest", std::nullopt, key);
    RoleManager::DeleteRole("1", stage::CallBackManager::instance().addMethod("DeleteRole", 1));
    EXPECT_EQ(host_->Of("DeleteRole").size(), 1u);
    ASSERT_TRUE(RunUntil([&] { return !host_->Of("CreateRole").empty(); }));
    EXPECT_EQ(host_->Of("CreateRole")[0].payload[1], "True");
    ASSERT_NE(Role("1"), nullptr);
    EXPECT_TRUE(Role("1")->activeSelf());
}

TEST_F(RegistryTest, ClothesOfADeletedRoleArriveToNothing) {
    CreateAndWait("1");
    const std::string key = stage::CallBackManager::instance().addMethod("ChangeCloth", 1);
    // The hat is requested but not yet loaded when the role is deleted on the next line.
    ClothesManager::ChangeCloth("1", ClothType::Hat, std::string("Female_maozi_0_01"), "", key, false, nullptr);
    RoleManager::DeleteRole("1", "");
    ASSERT_TRUE(RunUntil([&] { return !host_->Of("ChangeCloth").empty(); }));
    // The late cloth still answers its key, with False, so the caller is not left waiting. It must
    // not bring back the role's clothing table either.
    EXPECT_EQ(host_->Of("ChangeCloth")[0].payload[1], "False");
    EXPECT_FALSE(ClothesManager::RoleClothDic.contains("1"));
    Frames(1);
    // The whole scene is searched, since a stray hat would be in no table. The name is matched by
    // its beginning part because instances carry a clone suffix.
    for (GameObject* obj : GameObject::AllSceneObjects()) EXPECT_EQ(obj->name().find("Female_maozi"), std::string::npos);
}

// The seams list their calls in order, so comparing the whole list also proves that makeup is
// applied before the bones are loaded.
TEST_F(RegistryTest, ResetRoleAnswersAtOnceAndDressesWithoutAnswers) {
    std::vector<std::string> calls;
    RoleSeams::initMakeupInfo = [&](const Tutorial::RoleInfoPB& r, bool isInit) {
        calls.push_back("makeup " + r.roleid() + (isInit ? " init" : " setters"));
    };
    RoleSeams::loadBonesDataFromJson = [&](const std::string& id, const std::string& path, const std::string& key) {
        // A key passed on to the bone loader would show up as "keyed". None is expected, because
        // ResetRole gives the answer itself.
        calls.push_back("bones " + id + " " + path + (key.empty() ? "" : " keyed"));
    };
    // Unknown role: False.
    const std::string unknown = stage::CallBackManager::instance().addMethod("ResetRole", 1);
    RoleManager::ResetRole("1", std::nullopt, std::nullopt, unknown);
    ASSERT_EQ(host_->Of("ResetRole").size(), 1u);
    EXPECT_EQ(host_->Of("ResetRole")[0].payload[1], "False");
    EXPECT_TRUE(LogContains(engine::LogType::Log, "未找到该角色！"));

    CreateAndWait("1");
    // The path "null", as text, counts as no path, just like an absent one: in both cases the
    // bones are not loaded.
    struct Case {
        std::optional<std::string> path;
        std::vector<std::string> calls;
    } cases[] = {
        {std::string("face/bones.json"), {"makeup 1 setters", "bones 1 face/bones.json"}},
        {std::string("null"), {"makeup 1 setters"}},
        {std::nullopt, {"makeup 1 setters"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.value_or("(none)"));
        calls.clear();
        const auto bytes = Bytes(Record("1", {{ClothType::Hat, "Female_maozi_0_01"}}));
        // Answers add up over the cases, so each case checks for one more than before.
        const std::size_t before = host_->Of("ResetRole").size();
        RoleManager::ResetRole("1", c.path, std::span<const std::uint8_t>(bytes),
                               stage::CallBackManager::instance().addMethod("ResetRole", 1));
        // Answered inside the call, before the cloth has loaded.
        ASSERT_EQ(host_->Of("ResetRole").size(), before + 1);
        EXPECT_EQ(host_->Of("ResetRole").back().payload[1], "True");
        EXPECT_EQ(calls, c.calls);
    }
    ASSERT_TRUE(RunUntil([] { return Worn("1", ClothType::Hat) != nullptr; }));
    Frames(3);
    // The clothes put on by a reset load silently; nothing tells the host when they have arrived.
    EXPECT_TRUE(host_->Of("ChangeCloth").empty());
    // One answer for the unknown role and one for each of the three cases.
    EXPECT_EQ(host_->Of("ResetRole").size(), 4u);
}

TEST_F(RegistryTest, DefaultOutfitKeepsTheNamedSlotsOnly) {
    // A missing record is logged and left unanswered, and this is not treated as a request to
    // clear the outfit.
    RoleManager::SetInitClothOfRole("9", std::nullopt, stage::CallBackManager::instance().addMethod("SetInitClothOfRole", 1));
    EXPECT_TRUE(LogContains(engine::LogType::Log, "s == null"));
    EXPECT_TRUE(host_->Of("SetInitClothOfRole").empty());

    const auto bytes = Bytes(Record("9", {{ClothType::UpCloth, "Female_shangshen_B_01"}, {ClothType::Socks, "Female_wazi_0_01"}}));
    RoleManager::SetInitClothOfRole("9", std::span<const std::uint8_t>(bytes),
                                    stage::CallBackManager::instance().addMethod("SetInitClothOfRole", 1));
    ASSERT_EQ(host_->Of("SetInitClothOfRole").size(), 1u);
    // The whole map is compared, so a slot the record does not name must have no entry at all, not
    // an entry with an empty name.
    EXPECT_EQ(ClothesManager::IniClothOfRole.at("9"),
              (std::map<ClothType, std::string>{{ClothType::Socks, "Female_wazi_0_01"},
                                                {ClothType::UpCloth, "Female_shangshen_B_01"}}));
    // Bad bytes end without an answer and keep the stored outfit.
    const std::vector<std::uint8_t> bad{0xFF, 0xFF, 0xFF};
    RoleManager::SetInitClothOfRole("9", std::span<const std::uint8_t>(bad), stage::CallBackManager::instance().addMethod("SetInitClothOfRole", 1));
    EXPECT_EQ(host_->Of("SetInitClothOfRole").size(), 1u);
    EXPECT_EQ(ClothesManager::IniClothOfRole.at("9").size(), 2u);
}

TEST_F(RegistryTest, FacingUserNameAndShowRole) {
    CreateAndWait("1");
    // Turned on all three axes, so the check below shows that x and z are cleared as well as y
    // being set to 180.
    Role("1")->transform()->setEulerAngles({10, 20, 30});
    // ResetRoleRotation answers True even for an unknown role, so its answer does not show that
    // anything was turned.
    for (const char* id : {"1", "nobody"}) {
        RoleManager::ResetRoleRotation(id, stage::CallBackManager::instance().addMethod("ResetRoleRotation", 1));
    }
    ASSERT_EQ(host_->Of("ResetRoleRotation").size(), 2u);
    for (auto& a : host_->Of("ResetRoleRotation")) EXPECT_EQ(a.payload[1], "True");
    const auto e = Role("1")->transform()->eulerAngles();
    EXPECT_NEAR(e.x, 0, 1e-3);
    EXPECT_NEAR(e.y, 180, 1e-3);
    EXPECT_NEAR(e.z, 0, 1e-3);

    EXPECT_EQ(avatar::UserData::userName, "测试测试测试测试测试测试");
    avatar::UserData::SetUserName("小明", stage::CallBackManager::instance().addMethod("SetUserName", 1));
    EXPECT_EQ(avatar::UserData::userName, "小明");
    EXPECT_EQ(host_->Of("SetUserName").size(), 1u);

    RoleManager::ShowRole("1", false, stage::CallBackManager::instance().addMethod("ShowRole", 1));
    EXPECT_FALSE(Role("1")->activeSelf());
    RoleManager::ShowRole("nobody", true, stage::CallBackManager::instance().addMethod("ShowRole", 1));
    // Still one: for an unknown role ShowRole logs an error and gives no answer, unlike
    // ResetRoleRotation above.
    EXPECT_EQ(host_->Of("ShowRole").size(), 1u);
    EXPECT_TRUE(LogContains(engine::LogType::Error, "ShowRole: unknown role nobody"));
}

// The cases run in order on one role, and later ones rely on earlier ones. Showing c alone proves
// something only because the first case has hidden both C and c.
TEST_F(RegistryTest, PartOperationsCoverTheLowerCaseTwin) {
    CreateAndWait("1");
    struct Case {
        const char* name;
        std::function<void()> op;
        std::map<char16_t, bool> shown;
    } cases[] = {
        {"hide C takes c too", [] { RoleManager::HidePart("1", "C"); }, {{u'C', false}, {u'c', false}, {u'B', true}}},
        {"show c alone", [] { RoleManager::ShowPart("1", "c"); }, {{u'C', false}, {u'c', true}}},
        {"letters naming nothing do nothing", [] { RoleManager::HidePart("1", "Q(Clone)"); }, {{u'B', true}, {u'H', true}}},
        {"rest shows all but the highlight", [] {
             // Each letter of the string names a part of its own. They are hidden first so that
             // RestPart has something to bring back; C is still hidden from the first case and
             // must return too.
             RoleManager::HidePart("1", "BSH");
             RoleManager::RestPart("1");
         }, {{u'B', true}, {u'S', true}, {u'H', true}, {u'C', true}, {u'R', false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.op();
        // The cast is only for the failure message; the letters used here are plain ASCII.
        for (auto [letter, shown] : c.shown) EXPECT_EQ(PartShown("1", letter), shown) << static_cast<char>(letter);
    }
    RoleManager::HidePart("nobody", "B");
    EXPECT_TRUE(LogContains(engine::LogType::Error, "no body parts registered for role nobody"));
}

TEST_F(RegistryTest, IKControllerTurnsNeckAndSpineOnceEnabled) {
    CreateAndWait("1");
    auto* ik = RoleManager::Role_IKCtrlDic.at("1").get();
    engine::Transform* neck = Bone("1", "Bip001 Neck");
    engine::Transform* spine = Bone("1", "Bip001 Spine");
    // The controller is still disabled in these frames, so the rotation read next is the neck's
    // pose without its influence.
    Frames(2);
    const engine::Quaternion rest = neck->localRotation();
    ik->setEnabled(true);
    Frames(2);
    // Rotations are compared by the angle between them, which allows for rounding and for the two
    // quaternions that describe one rotation.
    EXPECT_TRUE(engine::Quaternion::Angle(neck->localRotation(), engine::Quaternion::Euler({0, 0, -20})) < 0.01f);
    EXPECT_TRUE(engine::Quaternion::Angle(spine->localRotation(), engine::Quaternion::Euler({0, 0, 15})) < 0.01f);
    // Guards the neck check: had the neck already rested at -20 degrees, that check would pass
    // without the controller doing anything.
    EXPECT_FALSE(engine::Quaternion::Angle(rest, neck->localRotation()) < 0.01f);
}

// A name with "Hand" gets the suffix even if it already ends in one, so "Hand_01" becomes
// "Hand_01_01", and applying the rule twice changes the name again. A finger gets it only when it
// is missing, so "Finger0_01" stays. Case matters: "hand" is left alone, as are other bones and
// the empty name.
TEST(BoneNameRule, HandWinsThenFingerWithoutSuffix) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"Bip001 L Hand", "Bip001 L Hand_01"},
        {"Bip001 R Hand", "Bip001 R Hand_01"},
        {"Bip001 R Hand_01", "Bip001 R Hand_01_01"},
        {"Bip001 L Finger0", "Bip001 L Finger0_01"},
        {"Bip001 L Finger0_01", "Bip001 L Finger0_01"},
        {"Bip001 L shouxin", "Bip001 L shouxin"},
        {"Bip001 L hand", "Bip001 L hand"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(avatar::ModifyNameOfBone::GetNewBoneName(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace stage_test
