#pragma once
// The clothes selectors of the face-data canvas.
//
// Test_FemaleClothes and Test_MaleClothes hold, per cloth slot, the names a
// selector steps through (set on the scene object). Test_ChangeClothes hands
// each selector item made by the canvas its slot's list for the test role's
// sex and keeps the items until the clothes panel closes.
// Test_ChangeClothesItem is the selector on one item: "Nothing" followed by
// the slot's names, stepped by its "LeftBtn" and "RightBtn"; each step dresses
// or undresses the role through the consoles' targets
// (TestInterface::targets()). Main thread only.

#include <optional>
#include <string>
#include <vector>

#include "devtools/face_data/test_role_info.h"
#include "engine/core/game_object.h"
#include "engine/core/mono_behaviour.h"
#include "engine/ui/text.h"
#include "engine/ui/widgets.h"
#include "records/role_types.h"

namespace stage {

using ClothNames = std::vector<std::string>;

// The 22 name lists of one sex, in declaration order.
#define STAGE_CLOTH_NAME_LISTS(X)                                                                             \
    X(Suit_Names) X(Hat_Names) X(Hair_Names) X(HeadWear_Names) X(FaceMask_Names) X(OcularRegion_Names)         \
    X(EarLobe_Names) X(Mouth_Names) X(Neck_Names) X(UpperBody_Names) X(DorsumIdiosoma_Names)                   \
    X(OrnShoulder_Names) X(ShouWan_Names) X(LeftWrist_Names) X(RightWrist_Names) X(Gloves_Names)               \
    X(LeftHeartofPalms_Names) X(RightHeartofPalms_Names) X(Waist_Names) X(BottomsBody_Names) X(Socks_Names)    \
    X(Shoes_Names)

struct ClothNameLists {
#define STAGE_CLOTH_FIELD(name) ClothNames name;
    STAGE_CLOTH_NAME_LISTS(STAGE_CLOTH_FIELD)
#undef STAGE_CLOTH_FIELD
    // The list of a slot, or null for a slot without one (Dress, MaxCount).
    const ClothNames* ForSlot(avatar::ClothType type) const;
};

class Test_FemaleClothes final : public engine::MonoBehaviour, public ClothNameLists {
    ENGINE_COMPONENT(Test_FemaleClothes)
public:
    Test_FemaleClothes() = default;
    Test_FemaleClothes(const Test_FemaleClothes&) = default;
};

class Test_MaleClothes final : public engine::MonoBehaviour, public ClothNameLists {
    ENGINE_COMPONENT(Test_MaleClothes)
public:
    Test_MaleClothes() = default;
    Test_MaleClothes(const Test_MaleClothes&) = default;
};

// The selector caption of a slot ("头发" for Hair), or null without one.
const char* ClothCaption(avatar::ClothType type);

class Test_ChangeClothesItem final : public engine::MonoBehaviour {
    ENGINE_COMPONENT(Test_ChangeClothesItem)
public:
    Test_ChangeClothesItem() = default;
    Test_ChangeClothesItem(const Test_ChangeClothesItem& o)
        : engine::MonoBehaviour(o), m_RoleId(o.m_RoleId), m_ClothesNames(o.m_ClothesNames),
          m_ClothesType(o.m_ClothesType), m_CurrentClothesName(o.m_CurrentClothesName),
          m_CurrentIndex(o.m_CurrentIndex) {}

    std::string m_RoleId;
    ClothNames m_ClothesNames;
    avatar::ClothType m_ClothesType = avatar::ClothType::Hair;
    std::string m_CurrentClothesName;
    int m_CurrentIndex = 0;
    engine::Ref<engine::Button> m_NextClothesBtn, m_LastClothesBtn;
    engine::Ref<engine::Text> m_CurrentClothesNameText, m_TypeText;

    // No list: nothing is set and the item keeps its template's texts.
    void Init(const std::string& roleID, avatar::ClothType clothesType, const ClothNames* clothesNames);
    void OnNextClothesBtnClick();
    void OnLastClothesBtnClick();

    void OnEnable() override;
    void OnDisable() override;

private:
    void Step(int by);
    engine::Transform* Child(const char* name) const;
};

class Test_ChangeClothes final : public engine::MonoBehaviour {
    ENGINE_COMPONENT(Test_ChangeClothes)
public:
    Test_ChangeClothes() = default;
    Test_ChangeClothes(const Test_ChangeClothes& o) : engine::MonoBehaviour(o) {}

    engine::Ref<Test_RoleInfo> m_RoleInfo;
    std::vector<engine::Ref<engine::GameObject>> AllCreatItems;
    engine::Ref<Test_MaleClothes> m_Test_MaleClothes;
    engine::Ref<Test_FemaleClothes> m_Test_FemaleClothes;

    void CreateChangeClothesItem(avatar::ClothType clothType, engine::GameObject* item);
    void CloseChangeClothesFeature();

    void OnEnable() override;
};

}  // namespace stage
