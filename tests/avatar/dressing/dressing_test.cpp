// Dressing by slot: exclusions and default re-dressing, hidden body parts,
// heels and hats, the per-role cloth cache, take-off by command and the
// spring-bone switch.

#include <gtest/gtest.h>

#include "animation/unity_ator_manager.h"
#include "avatar/dressing/clothes_data.h"
#include "records/role_setting.h"
#include "engine/anim/spring_bone.h"
#include "engine/core/transform.h"
#include "tests/avatar/registry/role_fixture.h"

namespace stage_test {
namespace {

using avatar::ClothesManager;
using avatar::ClothType;
using avatar::RoleManager;
using engine::GameObject;

// Base for the dressing tests. They drive the static ClothesManager and RoleManager calls for a
// role id, run player frames where an answer may take time, then read the result back from the
// per-role tables, the role's parts and the answers recorded by the host. Because those tables are
// static and keyed by role id, table-driven tests that need a clean role make a new id for each
// case.
class DressingTest : public RoleFixture {
protected:
    // Slots that hold a null object are left out, so the result lists only what is really worn.
    // Instance names go through ClothOwnName, which drops the "(Clone)" suffix, so they compare
    // directly with the resource names in the case tables.
    std::map<ClothType, std::string> WornNames(const std::string& id) {
        std::map<ClothType, std::string> out;
        for (auto& [slot, cloth] : ClothesManager::RoleClothDic[id]) {
            if (cloth) out[slot] = ClothesManager::ClothOwnName(cloth->name());
        }
        return out;
    }
    // The outfit is encoded as a role record and handed over as bytes. The span doesn't own them,
    // so the buffer is a named local that outlives the call.
    void SetDefault(const std::string& id, const std::map<ClothType, std::string>& outfit) {
        const auto bytes = Bytes(Record(id, outfit));
        RoleManager::SetInitClothOfRole(id, std::span<const std::uint8_t>(bytes), "");
    }
    // Runs until no cloth answer is pending for a few frames.
    void Settle() { Frames(12); }
};

// Each case dresses a new role, puts one more cloth on and compares the complete worn set. In the
// first case the role wears a suit and its default is top X_02 with trousers C_01. Putting on top
// B_01 removes the suit, and only the trousers return from the default, because the top slot has
// just been filled.
TEST_F(DressingTest, ExclusionRulesAndDefaultReDressing) {
    struct Case {
        const char* name;
        std::map<ClothType, std::string> start;
        std::map<ClothType, std::string> outfit;
        ClothType slot;
        const char* cloth;
        // The whole expected set, not just the changed slot, so a garment that wrongly stays on or
        // comes back fails the case too.
        std::map<ClothType, std::string> worn;
    } cases[] = {
        {"an upper garment on a suit brings the default trousers, not the default top",
         {{ClothType::Suit, "Female_taozhuang_BC_01"}},
         {{ClothType::UpCloth, "Female_shangshen_X_02"}, {ClothType::DownCloth, "Female_xiashen_C_01"}},
         ClothType::UpCloth, "Female_shangshen_B_01",
         {{ClothType::UpCloth, "Female_shangshen_B_01"}, {ClothType::DownCloth, "Female_xiashen_C_01"}}},
        {"trousers on a dress bring the default top",
         {{ClothType::Dress, "Female_lianyiqun_BC_01"}},
         {{ClothType::UpCloth, "Female_shangshen_X_02"}},
         ClothType::DownCloth, "Female_xiashen_C_01",
         {{ClothType::DownCloth, "Female_xiashen_C_01"}, {ClothType::UpCloth, "Female_shangshen_X_02"}}},
        {"without a default outfit nothing comes back",
         {{ClothType::Suit, "Female_taozhuang_BC_01"}}, {},
         ClothType::DownCloth, "Female_xiashen_C_01",
         {{ClothType::DownCloth, "Female_xiashen_C_01"}}},
        {"a dress takes top and trousers off",
         {{ClothType::UpCloth, "Female_shangshen_B_01"}, {ClothType::DownCloth, "Female_xiashen_C_01"}}, {},
         ClothType::Dress, "Female_lianyiqun_BC_01",
         {{ClothType::Dress, "Female_lianyiqun_BC_01"}}},
        {"a suit takes everything off, hair and ornaments included",
         {{ClothType::Hair, "Female_toufa_0_01"}, {ClothType::OrnEye, "Female_yanbu_0_01"}, {ClothType::UpCloth, "Female_shangshen_B_01"}},
         {}, ClothType::Suit, "Female_taozhuang_BC_01",
         {{ClothType::Suit, "Female_taozhuang_BC_01"}}},
        {"another slot leaves the rest alone",
         {{ClothType::UpCloth, "Female_shangshen_B_01"}}, {},
         ClothType::Hat, "Female_maozi_0_01",
         {{ClothType::UpCloth, "Female_shangshen_B_01"}, {ClothType::Hat, "Female_maozi_0_01"}}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Ids run r0, r1 and so on. Cached clothes and default outfits belong to a role, so
        // reusing an id would carry them into the next case.
        const std::string id = "r" + std::to_string(n++);
        host_->probeRole = id;
        CreateAndWait(id, c.start);
        // Precondition: if the start outfit did not arrive, the exclusion checks below would prove
        // nothing.
        ASSERT_EQ(WornNames(id), c.start);
        // References are collected before the change because a garment that is taken off leaves
        // RoleClothDic and could not be found there afterwards.
        std::vector<engine::Ref<GameObject>> before;
        for (auto& [slot, cloth] : ClothesManager::RoleClothDic[id]) before.emplace_back(cloth.get());
        // An empty outfit means the role gets no default at all. The default is set only after the
        // start outfit has been checked, so it can't have helped to produce it.
        if (!c.outfit.empty()) SetDefault(id, c.outfit);
        PutOn(id, c.slot, c.cloth);
        // Leaves time for garments from the default outfit to arrive as well as the one asked for.
        Settle();
        EXPECT_EQ(WornNames(id), c.worn);
        // What was taken off is inactive, not destroyed.
        for (auto& obj : before) {
            ASSERT_TRUE(obj);
            bool stillWorn = false;
            // Compared by object, not by name, so a second instance of the same cloth can't pass
            // for the one worn before. Garments that stay on, such as the top in the hat case,
            // must still be active.
            for (auto& [slot, cloth] : ClothesManager::RoleClothDic[id]) stillWorn |= cloth.get() == obj.get();
            EXPECT_EQ(obj->activeSelf(), stillWorn) << obj->name();
        }
    }
}

// The steps share one role and build on each other, so their order matters. A part stays hidden as
// long as anything worn covers it: trousers and socks both carry C, so removing the trousers
// changes nothing for the legs, and only removing the socks shows them again.
TEST_F(DressingTest, BodyPartsFollowTheLettersOfWornClothes) {
    CreateAndWait("1");
    struct Step {
        const char* name;
        std::function<void()> act;
        // Only the listed parts are checked after a step. The letter C in a cloth name governs
        // both the C and the c part, while a lower-case letter or a digit in the name hides
        // nothing.
        std::map<char16_t, bool> shown;
    } steps[] = {
        {"a top hides B", [&] { PutOn("1", ClothType::UpCloth, "Female_shangshen_B_01"); }, {{u'B', false}, {u'C', true}}},
        {"letters that end the name hide too", [&] { PutOn("1", ClothType::DownCloth, "Female_xiashen_C"); },
         {{u'B', false}, {u'C', false}, {u'c', false}}},
        {"socks cover the legs as well", [&] { PutOn("1", ClothType::Socks, "Female_wazi_C_02"); }, {{u'C', false}}},
        {"taking the trousers off keeps what the socks cover",
         [&] { ClothesManager::DestroyClothByType("1", ClothType::DownCloth, ""); }, {{u'C', false}, {u'c', false}, {u'B', false}}},
        {"taking the socks off shows the legs",
         [&] { ClothesManager::DestroyClothByType("1", ClothType::Socks, ""); }, {{u'C', true}, {u'c', true}}},
        {"a dress hides B and C", [&] { PutOn("1", ClothType::Dress, "Female_lianyiqun_BC_01"); },
         {{u'B', false}, {u'C', false}, {u'c', false}, {u'H', true}}},
        {"a lower-case or numeric part hides nothing", [&] { PutOn("1", ClothType::Hair, "Female_toufa_0_01"); },
         {{u'H', true}, {u'B', false}}},
        {"taking the dress off shows all", [&] { ClothesManager::DestroyClothByType("1", ClothType::Dress, ""); },
         {{u'B', true}, {u'C', true}, {u'c', true}, {u'R', false}}},
    };
    // Expectations are read straight after each action with no extra frames here, so taking a
    // cloth off has to update the parts within the call.
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        s.act();
        for (auto [letter, shown] : s.shown) EXPECT_EQ(PartShown("1", letter), shown) << static_cast<char>(letter);
    }
}

// The leg blendshape is 100 when the worn shoes or suit have "gaogenxie" in the name and 0
// otherwise. Worn socks must follow the same value, or they would no longer fit the legs.
TEST_F(DressingTest, HeelsAndHatsSetTheirBlendshapes) {
    struct Case {
        const char* name;
        // Being a map, this is walked in the order of the ClothType values, not in the order
        // written in the table. That matters for shoes with a suit, since a suit takes other slots
        // off.
        std::map<ClothType, std::string> wear;
        float legs;
    } cases[] = {
        {"flat shoes", {{ClothType::Shoes, "Female_xie_0_01"}, {ClothType::Socks, "Female_wazi_0_01"}}, 0},
        {"high-heeled shoes", {{ClothType::Shoes, "Female_xie_0_gaogenxie"}, {ClothType::Socks, "Female_wazi_0_01"}}, 100},
        {"a high-heeled suit over flat shoes", {{ClothType::Shoes, "Female_xie_0_01"}, {ClothType::Suit, "Female_taozhuang_BC_gaogenxie"}}, 100},
        {"a flat suit", {{ClothType::Suit, "Female_taozhuang_BC_01"}}, 0},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string id = "h" + std::to_string(n++);
        CreateAndWait(id);
        for (auto& [slot, name] : c.wear) PutOn(id, slot, name);
        // Both leg parts use the same index, while the socks carry the matching shape at index 0
        // of their own mesh.
        EXPECT_EQ(Part(id, u'C')->GetBlendShapeWeight(avatar::RoleSetting::XiaoTuiBSIndex), c.legs);
        EXPECT_EQ(Part(id, u'c')->GetBlendShapeWeight(avatar::RoleSetting::XiaoTuiBSIndex), c.legs);
        // Cases without socks, or where a suit has removed them, skip this check.
        if (GameObject* socks = Worn(id, ClothType::Socks)) {
            EXPECT_EQ(socks->GetComponentInChildren<engine::SkinnedMeshRenderer>(true)->GetBlendShapeWeight(0), c.legs);
        }
    }

    CreateAndWait("hat");
    PutOn("hat", ClothType::Hair, "Female_toufa_0_01");
    // The pointer is kept across the steps below: putting a hat on or taking it off must change
    // the weight of this same hair, 0 to 100 and back to 0, without replacing the hair.
    auto* hair = Worn("hat", ClothType::Hair)->GetComponentInChildren<engine::SkinnedMeshRenderer>(true);
    EXPECT_EQ(hair->GetBlendShapeWeight(0), 0);
    EXPECT_EQ(RoleManager::FindMaterial("hat", "Hair") != nullptr, true);
    PutOn("hat", ClothType::Hat, "Female_maozi_0_01");
    EXPECT_EQ(hair->GetBlendShapeWeight(0), 100);
    ClothesManager::DestroyClothByType("hat", ClothType::Hat, "");
    EXPECT_EQ(hair->GetBlendShapeWeight(0), 0);
}

TEST_F(DressingTest, ACachedClothAnswersInsideTheCallForItsOwnRoleOnly) {
    CreateAndWait("1");
    PutOn("1", ClothType::UpCloth, "Female_shangshen_B_01");
    // Held before the next put-on, which takes this top out of the worn table but keeps its object
    // for reuse.
    engine::Ref<GameObject> first = Worn("1", ClothType::UpCloth);
    PutOn("1", ClothType::UpCloth, "Female_shangshen_X_02");
    EXPECT_FALSE(first->activeSelf());

    const std::size_t before = host_->Of("ChangeCloth").size();
    // The top was loaded for this role before, so the answer has to be there when the call
    // returns. No frame is run before the count is checked; adding one would hide a cached path
    // that had become asynchronous.
    ClothesManager::ChangeCloth("1", ClothType::UpCloth, std::string("Female_shangshen_B_01"), "",
                                stage::CallBackManager::instance().addMethod("ChangeCloth", 1), false, nullptr);
    ASSERT_EQ(host_->Of("ChangeCloth").size(), before + 1);
    // The same object comes back and is switched on again. The cached path must also hide the body
    // part under it, as a first put-on does.
    EXPECT_EQ(Worn("1", ClothType::UpCloth), first.get());
    EXPECT_TRUE(first->activeSelf());
    EXPECT_FALSE(PartShown("1", u'B'));

    // A second role gets an instance of its own on its own skeleton, which
    // the first role's deletion leaves alone.
    host_->probeRole = "2";
    CreateAndWait("2");
    PutOn("2", ClothType::UpCloth, "Female_shangshen_B_01");
    engine::Ref<GameObject> second = Worn("2", ClothType::UpCloth);
    ASSERT_TRUE(second);
    EXPECT_NE(second.get(), first.get());
    EXPECT_EQ(second->transform()->parent(), Role("2")->transform());
    EXPECT_EQ(Worn("1", ClothType::UpCloth), first.get());
    // Every bone of the second instance must lie under role 2's own "Bip001". A mesh still bound
    // to role 1's bones would move with the wrong role.
    for (auto& b : second->GetComponentInChildren<engine::SkinnedMeshRenderer>(true)->bones()) {
        EXPECT_TRUE(b->IsChildOf(Bone("2", "Bip001")));
    }
    // Deleting role 1 destroys its instance, so the first reference turns false after the frame.
    // The second role's top must remain and stay active, which shows that the cache isn't shared
    // between roles.
    RoleManager::DeleteRole("1", "");
    Frames(1);
    EXPECT_FALSE(first);
    EXPECT_TRUE(second);
    EXPECT_TRUE(second->activeSelf());
}

// Walks through which requests get an answer: none before the role has a worn table, "True" for a
// take-off, "False" for a cloth that can't be loaded, and none for a put-on without a name.
TEST_F(DressingTest, TakeOffByCommandAnswersAndMissingClothsAnswerFalse) {
    // A role never dressed: no answer.
    CreateAndWait("1");
    ClothesManager::DestroyClothByType("1", ClothType::Hat, stage::CallBackManager::instance().addMethod("DestroyClothByType", 1));
    EXPECT_TRUE(host_->Of("DestroyClothByType").empty());

    PutOn("1", ClothType::Hat, "Female_maozi_0_01");
    // Keeps hold of the hat after its slot is emptied, to show that taking it off only deactivates
    // the object.
    engine::Ref<GameObject> hat = Worn("1", ClothType::Hat);
    ClothesManager::DestroyClothByType("1", ClothType::Hat, stage::CallBackManager::instance().addMethod("DestroyClothByType", 1));
    ASSERT_EQ(host_->Of("DestroyClothByType").size(), 1u);
    EXPECT_EQ(host_->Of("DestroyClothByType")[0].payload[1], "True");
    EXPECT_EQ(Worn("1", ClothType::Hat), nullptr);
    ASSERT_TRUE(hat);
    EXPECT_FALSE(hat->activeSelf());
    // Slot that is not worn still answers once the role has a worn table.
    ClothesManager::DestroyClothByType("1", ClothType::Gloves, stage::CallBackManager::instance().addMethod("DestroyClothByType", 1));
    EXPECT_EQ(host_->Of("DestroyClothByType").size(), 2u);

    // An unknown name differs from an absent one: it is looked up, fails, logs the error and
    // answers "False", leaving the slot empty.
    PutOn("1", ClothType::Hat, "No_such_hat");
    EXPECT_EQ(host_->Of("ChangeCloth").back().payload[1], "False");
    EXPECT_TRUE(LogContains(engine::LogType::Error, "缺少资源：No_such_hat"));
    EXPECT_EQ(Worn("1", ClothType::Hat), nullptr);

    // A missing name does nothing and answers nothing.
    const std::size_t before = host_->Of("ChangeCloth").size();
    ClothesManager::ChangeCloth("1", ClothType::Hat, std::nullopt, "", stage::CallBackManager::instance().addMethod("ChangeCloth", 1), false, nullptr);
    // Frames are run so that a late answer would be counted too, not only one given inside the
    // call.
    Frames(5);
    EXPECT_EQ(host_->Of("ChangeCloth").size(), before);
}

// A slot outside the enumeration is refused on every path: a cloth already
// cached must not be filed under it.
TEST_F(DressingTest, InvalidSlotsAnswerFalseEvenForACachedCloth) {
    // The same hat is put on twice so that its cached instance exists before the invalid slots are
    // tried.
    CreateAndWait("1");
    PutOn("1", ClothType::Hat, "Female_maozi_0_01");
    PutOn("1", ClothType::Hat, "Female_maozi_0_01");  // now cached
    engine::Ref<GameObject> hat = Worn("1", ClothType::Hat);
    ASSERT_TRUE(hat);
    // ClothType(slot) accepts any integer without complaint, so the refusal must happen inside the
    // manager. Each value goes through both the slot call and the hand call.
    for (std::int32_t slot : {0, -1, 99999, 211, 227}) {
        for (bool hand : {false, true}) {
            SCOPED_TRACE(std::to_string(slot) + (hand ? " hand" : ""));
            const std::size_t before = host_->Of("ChangeCloth").size();
            const std::string key = stage::CallBackManager::instance().addMethod("ChangeCloth", 1);
            if (hand) ClothesManager::ChangeCloth_hand("1", ClothType(slot), std::string("Female_maozi_0_01"), nullptr, "", key);
            else ClothesManager::ChangeCloth("1", ClothType(slot), std::string("Female_maozi_0_01"), "", key, false, nullptr);
            Frames(3);
            // Exactly one answer is due. None would leave the caller waiting, and two would mean
            // that the request was refused and then carried on.
            ASSERT_EQ(host_->Of("ChangeCloth").size(), before + 1);
            EXPECT_EQ(host_->Of("ChangeCloth").back().payload[1], "False");
            // Uses contains because indexing the worn table with the slot could itself create the
            // entry whose absence is being checked.
            EXPECT_FALSE(ClothesManager::RoleClothDic["1"].contains(ClothType(slot)));
            EXPECT_EQ(Worn("1", ClothType::Hat), hat.get()) << "the worn hat stays";
        }
    }
}

// The word is accepted in any letter case and with spaces around it, but not within it: " TRUE "
// switches on, while "tr ue" logs an error.
TEST_F(DressingTest, SpringBoneSwitchTakesTrueOrFalseOnly) {
    CreateAndWait("1", {{ClothType::Hair, "Female_toufa_0_01"}, {ClothType::DownCloth, "Female_xiashen_C_01"}});
    auto* hairSpring = Worn("1", ClothType::Hair)->GetComponentInChildren<engine::SpringBone>(true);
    ASSERT_NE(hairSpring, nullptr);
    struct Case {
        const char* word;
        bool error;
        // A rejected word leaves the switch alone, so "yes" and "tr ue" expect the false set by
        // the "False" before them. Reordering the rows changes these expected values.
        bool enabled;
    } cases[] = {{"false", false, false}, {" TRUE ", false, true}, {"False", false, false}, {"yes", true, false},
                 {"tr ue", true, false}, {"True", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        // The log keeps growing through the loop, so each case compares against the count taken
        // just before its own call.
        const int errors = CountLog(engine::LogType::Error);
        ClothesManager::SetClothDynamicBone("1", c.word, "");
        EXPECT_EQ(CountLog(engine::LogType::Error) > errors, c.error);
        EXPECT_EQ(hairSpring->enabled(), c.enabled);
    }
    // The trousers are neither the dress nor the hair: their chain stays as it was.
    auto* skirtSpring = Worn("1", ClothType::DownCloth)->GetComponentInChildren<engine::SpringBone>(true);
    ClothesManager::SetClothDynamicBone("1", "false", "");
    EXPECT_TRUE(skirtSpring->enabled());
}

// A cloth can bring a clip that replaces a placeholder in the role's animator override controller.
// An ordinary slot fills "body_change_null", and a two-hand prop fills the default body state
// "Female_stand".
TEST_F(DressingTest, ClothAnimationsSwapTheRolesPlaceholders) {
    CreateAndWait("1");
    auto wave = std::make_shared<engine::AnimationClip>("wave");
    auto hold = std::make_shared<engine::AnimationClip>("hold");
    // The clips are entered in the map under the same paths that the calls below pass, so they are
    // found without any resource being loaded.
    animation::UnityAtorManager::unityAnimationClipMap["Animations/Unity/wave"] = wave;
    animation::UnityAtorManager::unityAnimationClipMap["Animations/Unity/hold"] = hold;

    const std::size_t before = host_->Of("ChangeCloth").size();
    ClothesManager::ChangeCloth("1", ClothType::Hat, std::string("Female_maozi_0_01"), "Animations/Unity/wave",
                                stage::CallBackManager::instance().addMethod("ChangeCloth", 1), false, nullptr);
    ASSERT_TRUE(RunUntil([&] { return host_->Of("ChangeCloth").size() > before; }));
    auto over = animation::UnityAtorManager::unityAnimatorOverrideControllerMap.at("1");
    EXPECT_EQ((*over)["body_change_null"], wave);

    // A two-hand prop's pose goes into the default body state, and taking a
    // palm off puts the role's own default clip back.
    const auto palms = Record("1", {{ClothType::LeftShouXin, "Female_shouxin_0_ball"}, {ClothType::RightShouXin, "Female_shouxin_0_ball"}});
    ClothesManager::ChangeCloth_hand("1", ClothType::LeftShouXin, std::string("Female_shouxin_0_ball"), &palms,
                                     "Animations/Unity/hold", stage::CallBackManager::instance().addMethod("ChangeCloth", 1));
    // One answer came from the hat, so more than before + 1 means that the palm has answered too.
    ASSERT_TRUE(RunUntil([&] { return host_->Of("ChangeCloth").size() > before + 1; }));
    EXPECT_EQ((*over)["Female_stand"], hold);
    // Removing one palm is enough to end the two-hand pose.
    ClothesManager::DestroyClothByType("1", ClothType::LeftShouXin, "");
    EXPECT_EQ((*over)["Female_stand"], animation::UnityAtorManager::defaultUnityBodyAnimationClip.at("1"));
}

// The role is created directly rather than through CreateAndWait, because it needs a model that
// lacks the mount bones.
TEST_F(DressingTest, AMissingMountBoneStopsThePutOnWithoutAnswer) {
    const std::string key = stage::CallBackManager::instance().addMethod("CreateRole", 1);
    RoleManager::CreateRole("1", "Model", "FemaleWithoutMounts", std::nullopt, key);
    ASSERT_TRUE(RunUntil([&] { return !host_->Of("CreateRole").empty(); }));
    // One cloth for each entry point: the eye ornament goes through ChangeCloth and needs
    // "biliang", the palm prop goes through ChangeCloth_hand and needs "Bip001 L shouxin".
    for (auto [slot, cloth] : {std::pair{ClothType::OrnEye, "Female_yanbu_0_01"}, std::pair{ClothType::LeftShouXin, "Female_shouxin_0_fan"}}) {
        SCOPED_TRACE(cloth);
        const std::string put = stage::CallBackManager::instance().addMethod("ChangeCloth", 1);
        if (slot == ClothType::LeftShouXin) {
            ClothesManager::ChangeCloth_hand("1", slot, std::string(cloth), nullptr, "", put);
        } else {
            ClothesManager::ChangeCloth("1", slot, std::string(cloth), "", put, false, nullptr);
        }
        Frames(6);
        // A key is pending until it has been answered, so this shows that the request stopped
        // midway. The error log is then the only sign of it.
        EXPECT_TRUE(stage::CallBackManager::instance().isPending(put));
    }
    EXPECT_TRUE(LogContains(engine::LogType::Error, "has no mount bone \"biliang\""));
    EXPECT_TRUE(LogContains(engine::LogType::Error, "has no mount bone \"Bip001 L shouxin\""));
    EXPECT_TRUE(host_->Of("ChangeCloth").empty());
}

// The cases pair both entry points with both sources, a newly loaded cloth and a cached one, since
// each route has to notice the missing skeleton before it binds anything.
TEST_F(DressingTest, ARoleWithoutASkeletonGetsNoClothAndNoAnswer) {
    struct Case {
        const char* name;
        bool hand;
        bool cachedFirst;  // worn once while the role still had its skeleton
        ClothType slot;
        const char* cloth;
    } cases[] = {
        {"new cloth by slot", false, false, ClothType::DownCloth, "Female_xiashen_C_01"},
        {"cached cloth by slot", false, true, ClothType::UpCloth, "Female_shangshen_B_01"},
        {"new hand prop", true, false, ClothType::RightShouXin, "Female_shouxin_0_fan"},
        {"cached hand prop", true, true, ClothType::LeftShouWan, "Female_shouwan_0_ring"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string id = "r" + std::to_string(n++);
        host_->probeRole = id;
        CreateAndWait(id);
        // Putting the cloth on and taking it off again leaves an inactive instance in the role's
        // cache, so the later request takes the cached route.
        if (c.cachedFirst) {
            PutOn(id, c.slot, c.cloth);
            ClothesManager::DestroyClothByType(id, c.slot, "");
        }
        // Dropping the bone table is what makes the role count as having no skeleton. It has to
        // come after the caching step, which still needs the bones.
        RoleManager::Role_BonesDic.erase(id);
        const std::string key = stage::CallBackManager::instance().addMethod("ChangeCloth", 1);
        if (c.hand) {
            ClothesManager::ChangeCloth_hand(id, c.slot, std::string(c.cloth), nullptr, "", key);
        } else {
            ClothesManager::ChangeCloth(id, c.slot, std::string(c.cloth), "", key, false, nullptr);
        }
        Settle();
        EXPECT_TRUE(stage::CallBackManager::instance().isPending(key));
        EXPECT_EQ(Worn(id, c.slot), nullptr);
        // The message contains the role id, so an error logged by an earlier case can't satisfy
        // this one.
        EXPECT_TRUE(LogContains(engine::LogType::Error, "role " + id + " has no skeleton to bind"));
    }
}

// These checks need a running player but no dressed role.
class ClothesDataTest : public PlayerFixture {};

TEST_F(ClothesDataTest, EveryFieldIsNoneWhenMadeAndAfterCleanInfo) {
    using Field = std::optional<std::string> avatar::ClothesData::*;
    using D = avatar::ClothesData;
    // Pointers to members let one loop set and read every field in the table. A field added to
    // ClothesData is covered only once it is listed here.
    const std::pair<const char*, Field> fields[] = {
        {"Hair", &D::Hair},           {"UpCloth", &D::UpCloth},         {"DownCloth", &D::DownCloth},
        {"Socks", &D::Socks},         {"Shoes", &D::Shoes},             {"Suit", &D::Suit},
        {"Dress", &D::Dress},         {"Hat", &D::Hat},                 {"Gloves", &D::Gloves},
        {"OrnEye", &D::OrnEye},       {"OrnMouth", &D::OrnMouth},       {"OrnEar", &D::OrnEar},
        {"OrnWaist", &D::OrnWaist},   {"OrnShoulder", &D::OrnShoulder}, {"OrnBack", &D::OrnBack},
        {"OrnLeftHand", &D::OrnLeftHand}, {"RightShouXin", &D::RightShouXin}, {"LeftShouXin", &D::LeftShouXin},
        {"OrnBoZi", &D::OrnBoZi},     {"OrnRightHand", &D::OrnRightHand}, {"OrnMianJu", &D::OrnMianJu},
        {"OrnHead", &D::OrnHead},
    };
    GameObject* go = GameObject::Create("role");
    auto* data = go->AddComponent<D>();
    // Tests whether the optional holds a value, not whether its text is empty.
    for (auto& [name, field] : fields) EXPECT_FALSE(data->*field) << name;
    // Empty text is a value too: CleanInfo must take it away as well.
    for (auto& [name, field] : fields) data->*field = std::string(name) == "Hat" ? "" : name;
    // Copied while the fields are filled, so the check after CleanInfo shows that the two
    // components share no values. The copy's Hat holds empty text and still counts as set.
    GameObject* copy = engine::Instantiate(go);
    data->CleanInfo();
    for (auto& [name, field] : fields) {
        EXPECT_FALSE(data->*field) << name;
        EXPECT_TRUE(copy->GetComponent<D>()->*field) << name << ": a copy keeps its own";
    }

    // The controller does nothing, frame after frame.
    auto* controller = go->AddComponent<avatar::ChangeClothesLogicController>();
    // Three frames give the controller the chance to act. It must stay enabled, log nothing as an
    // error and leave the cleaned fields unset.
    engine::Player::RunFrames(3);
    EXPECT_TRUE(controller->enabled());
    EXPECT_EQ(CountLog(engine::LogType::Error), 0);
    for (auto& [name, field] : fields) EXPECT_FALSE(data->*field) << name;
}

// These are plain string functions, so no fixture is needed. The own name loses every trailing
// "(Clone)", even when there are two, and the letters are the third part between underscores:
// "Female_xiashen_BC(Clone)" gives "BC".
TEST(ClothNames, LettersOwnNameAndColliderKey) {
    struct Case {
        const char* instance;
        const char* own;
        // No third part and an empty third part are different results: "Female_toufa" gives no
        // value, while "a_b_" gives an empty string because its second underscore opens a third
        // part.
        std::optional<std::string> letters;
        const char* key;
    } cases[] = {
        {"Female_xiashen_C_01(Clone)", "Female_xiashen_C_01", "C", "Female_xiashen_C_01"},
        {"Female_xiashen_BC(Clone)", "Female_xiashen_BC", "BC", "Female_xiashen_BC"},
        {"Female_shouxin_0_ball(Clone)(Clone)", "Female_shouxin_0_ball", "0", "Female_shouxin_0_ball"},
        {"Female_toufa(Clone)", "Female_toufa", std::nullopt, "Female_toufa"},
        {"a_b_", "a_b_", "", "a_b_"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.instance);
        EXPECT_EQ(ClothesManager::ClothOwnName(c.instance), c.own);
        EXPECT_EQ(ClothesManager::BodyPartLetters(c.instance), c.letters);
        EXPECT_EQ(ClothesManager::ColliderKey(c.instance), c.key);
    }
}

}  // namespace
}  // namespace stage_test
