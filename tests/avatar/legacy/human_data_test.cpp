/*
 * Checks the bookkeeping of a role's body meshes and cloth slots: which mesh objects are found,
 * how often each has been hidden or shown, and which cloth sits in which slot. The component finds
 * its meshes among the role's children as soon as it is added, so Role() builds the children first
 * and no player frame is needed. Out-of-range slots and incomplete roles must end in a logged
 * error and not in a change of state.
 */
#include <gtest/gtest.h>

#include "avatar/legacy/human_data.h"
#include "engine/core/transform.h"
#include "tests/support/player_fixture.h"

namespace stage_test {
namespace {

using avatar::HumanData;
using Mesh = HumanData::Mesh;
using Slot = HumanData::Slot;

// The order is that of the Mesh values 0 to 9; tests use the index here as the enum value.
const char* kMeshNames[] = {"Female_head", "Female_jian", "Female_body", "Female_gebo", "Female_hand",
                            "Female_xiong", "Female_fu", "Female_tun", "Female_tui", "Female_jiao_gaogen"};

class HumanDataTest : public PlayerFixture {
protected:
    // A role whose children are the body meshes, except `skip`.
    HumanData* Role(const char* skip = nullptr) {
        role_ = engine::GameObject::Create("Role");
        for (const char* n : kMeshNames)
            if (!skip || std::string(n) != skip) engine::GameObject::Create(n)->transform()->SetParent(role_->transform(), false);
        // Must stay the last step, since set-up runs during AddComponent and looks for the
        // children by name.
        return role_->AddComponent<HumanData>();
    }
    engine::GameObject* role_ = nullptr;
};

// A mesh starts with a count of 1; hiding subtracts one, showing adds one, and it is visible while
// the count is above zero. Hide, hide, show runs 1, 0, -1, 0 and stays hidden.
TEST_F(HumanDataTest, AMeshShowsAgainOnlyWhenEveryHideIsReleased) {
    struct Case {
        const char* what;
        std::vector<int> steps;  // -1 hide, +1 show
        // The count is not capped at 1: two shows and two hides run 2, 3, 2, 1, so the mesh stays
        // visible. With a cap it would end hidden at -1.
        int count;
        bool shown;
    } cases[] = {
        {"untouched", {}, 1, true},
        {"hidden once", {-1}, 0, false},
        {"hide, hide, show", {-1, -1, +1}, 0, false},
        {"hide, hide, show, show", {-1, -1, +1, +1}, 1, true},
        {"show on a shown mesh, then hide", {+1, -1}, 1, true},
        {"show twice, hide twice", {+1, +1, -1, -1}, 1, true},
    };
    for (const Case& c : cases) {
        HumanData* h = Role();
        for (int s : c.steps) s < 0 ? h->HideBodyMesh(Mesh::Leg) : h->ShowBodyMesh(Mesh::Leg);
        EXPECT_EQ(h->BodyMeshPathShowInfoDic.at(Mesh::Leg), c.count) << c.what;
        EXPECT_EQ(h->GetBodyMeshByBodyMeshPath(Mesh::Leg)->activeSelf(), c.shown) << c.what;
        // The head acts as a control: changes to the leg must not reach another mesh.
        EXPECT_TRUE(h->GetBodyMeshByBodyMeshPath(Mesh::Head)->activeSelf()) << c.what;
        engine::DestroyImmediate(role_);
    }
}

TEST_F(HumanDataTest, MeshesAndLettersFollowTheTable) {
    HumanData* h = Role();
    for (int i = 0; i < 10; ++i) EXPECT_EQ(h->GetBodyMeshByBodyMeshPath(static_cast<Mesh>(i))->name(), kMeshNames[i]);
    // The first value past the end and a negative one both give null instead of reading outside
    // the table.
    EXPECT_EQ(h->GetBodyMeshByBodyMeshPath(static_cast<Mesh>(10)), nullptr);
    EXPECT_EQ(h->GetBodyMeshByBodyMeshPath(static_cast<Mesh>(-1)), nullptr);
    // The position in this string is the Mesh value: H is 0 and C is 9.
    const std::string letters = "HJBGSXFTLC";
    for (int i = 0; i < 10; ++i) EXPECT_EQ(HumanData::SignOfBodyMeshPathDic().at(letters[i]), static_cast<Mesh>(i));
    // A later enable refreshes the fields and keeps the counts.
    h->HideBodyMesh(Mesh::Arm);
    // Enabling again repeats the set-up. If that also reset the counts, the arm would be back at 1
    // and its earlier hide would be lost.
    h->setEnabled(false);
    h->setEnabled(true);
    EXPECT_EQ(h->BodyMeshPathShowInfoDic.at(Mesh::Arm), 0);
}

TEST_F(HumanDataTest, SlotsOutsideTheListAreRefusedWithTheirOwnText) {
    HumanData* h = Role();
    auto* cloth = engine::GameObject::Create("cloth");
    // Valid slots run from 0 to 21, so 22 is the first one past the end.
    for (int bad : {-1, 22, 100}) {
        const auto slot = static_cast<Slot>(bad);
        struct Case {
            std::function<void()> call;
            const char* error;
        } cases[] = {
            {[&] { EXPECT_EQ(h->GetClothInsByClothesPath(slot), nullptr); }, "换装系统：获取服装时传入了非法的部位"},
            {[&] { h->SetClothInsByBodyPath(slot, cloth); }, "换装系统：设置服装时传入了非法的部位"},
            {[&] { EXPECT_EQ(h->GetClothAssetsNameByBodyPath(slot), ""); }, "获取衣服时传入了错误的参数"},
            {[&] { h->SetClothAssetsNameByBodyPath(slot, "x"); }, "设置某个部位的服装的名称时传入了错误的参数"},
        };
        for (const Case& c : cases) {
            // Comparing the count before and after proves exactly one error per call, which the
            // text search alone cannot, because the same text stays in the log from earlier slots.
            const int before = CountLog(engine::LogType::Error);
            c.call();
            EXPECT_EQ(CountLog(engine::LogType::Error), before + 1) << bad << " " << c.error;
            EXPECT_TRUE(LogContains(engine::LogType::Error, c.error)) << bad;
        }
    }
    // Valid slots keep what they are given, the neck under its own spelling.
    h->SetClothAssetsNameByBodyPath(Slot::Neck, "scarf");
    h->SetClothInsByBodyPath(Slot::Shoes, cloth);
    EXPECT_EQ(h->CurrentNcekName, "scarf");
    EXPECT_EQ(h->GetClothInsByClothesPath(Slot::Shoes), cloth);
}

// The returning form starts from an empty map; the other form adds to the caller's map and stops
// at a duplicate key.
TEST_F(HumanDataTest, GetAllClothListsEverySlotAndStopsAtOneTheMapHolds) {
    HumanData* h = Role();
    h->SetClothAssetsNameByBodyPath(Slot::Suit, "suit");
    h->SetClothAssetsNameByBodyPath(Slot::Shoes, "shoes");
    const auto all = h->GetAllCloth();
    // Slots without a cloth are listed too, so the size does not depend on what is worn.
    ASSERT_EQ(all.size(), 22u);
    EXPECT_EQ(all.at(Slot::Suit), "suit");
    EXPECT_EQ(all.at(Slot::Shoes), "shoes");
    // Mouth is slot 7. Filling goes upwards from 0, so seven entries join this one before the
    // clash, and the later slots are not added.
    std::map<Slot, std::string> full = {{Slot::Mouth, "kept"}};
    h->GetAllCloth(full);
    EXPECT_TRUE(LogContains(engine::LogType::Error, "slot 7 is already in the map"));
    EXPECT_EQ(full.size(), 8u);  // slots 0..6 added before the clash
    EXPECT_EQ(full.at(Slot::Mouth), "kept");
}

// Set-up assigns the mesh fields in order and registers them only afterwards. Female_tun is number
// 7, so the abdomen before it is assigned, the haunch is not, and the registration table stays
// empty.
TEST_F(HumanDataTest, AMissingBodyMeshEndsTheSetUpAndLeavesMeshesUnregistered) {
    HumanData* h = Role("Female_tun");
    EXPECT_TRUE(LogContains(engine::LogType::Error, "body mesh Female_tun not found"));
    EXPECT_NE(h->BodyMesh_Abdomen.get(), nullptr);
    EXPECT_EQ(h->BodyMesh_Haunch.get(), nullptr);
    EXPECT_TRUE(h->InfoForBodyMeshInsDic.empty());
    const int before = CountLog(engine::LogType::Error);
    // The head object exists but was not registered, so hide and show each log one error and leave
    // it active.
    h->HideBodyMesh(Mesh::Head);
    h->ShowBodyMesh(Mesh::Head);
    EXPECT_EQ(CountLog(engine::LogType::Error), before + 2);
    EXPECT_TRUE(h->BodyMesh_Head->activeSelf());
}

}  // namespace
}  // namespace stage_test
