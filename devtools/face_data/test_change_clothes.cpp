/*
 * Builds and runs the clothes selectors from one table that maps each slot to its name list and
 * caption. Test_ChangeClothes picks the lists by the role's sex, initialises the selector on each
 * item handed to it and remembers the item for closing. A selector then walks its names as a ring,
 * and each step sends a dress or undress call to the console targets. A selector's OnEnable has to
 * run before its Init, because Init writes only to controls that are already found.
 */
#include "devtools/face_data/test_change_clothes.h"

#include "devtools/console/test_interface.h"
#include "engine/core/debug.h"
#include "engine/core/transform.h"

namespace stage {

namespace {

using avatar::ClothType;

// One row per selectable slot. A cloth type without a row has neither list nor caption, so a new
// type needs its row here.
struct Slot {
    ClothType type;
    // A pointer to member rather than to a list, so the same row serves the male and the female
    // component.
    ClothNames ClothNameLists::*list;
    const char* caption;
};

// ShouWan is captioned "右肩" and OrnShoulder "左肩", as the canvas shows them.
const Slot kSlots[] = {
    {ClothType::Hair, &ClothNameLists::Hair_Names, "头发"},
    {ClothType::DownCloth, &ClothNameLists::BottomsBody_Names, "下身"},
    {ClothType::Socks, &ClothNameLists::Socks_Names, "袜子"},
    {ClothType::Shoes, &ClothNameLists::Shoes_Names, "鞋子"},
    {ClothType::Suit, &ClothNameLists::Suit_Names, "套装"},
    {ClothType::OrnEye, &ClothNameLists::OcularRegion_Names, "眼部"},
    {ClothType::OrnMouth, &ClothNameLists::Mouth_Names, "嘴部"},
    {ClothType::OrnEar, &ClothNameLists::EarLobe_Names, "耳垂"},
    {ClothType::OrnWaist, &ClothNameLists::Waist_Names, "腰部"},
    {ClothType::OrnShoulder, &ClothNameLists::OrnShoulder_Names, "左肩"},
    {ClothType::OrnBack, &ClothNameLists::DorsumIdiosoma_Names, "背部"},
    {ClothType::LeftShouWan, &ClothNameLists::LeftWrist_Names, "左腕"},
    {ClothType::RightShouWan, &ClothNameLists::RightWrist_Names, "右腕"},
    {ClothType::ShouWan, &ClothNameLists::ShouWan_Names, "右肩"},
    {ClothType::OrnHead, &ClothNameLists::HeadWear_Names, "头饰"},
    {ClothType::OrnBoZi, &ClothNameLists::Neck_Names, "颈部"},
    {ClothType::OrnMianJu, &ClothNameLists::FaceMask_Names, "面具"},
    {ClothType::Gloves, &ClothNameLists::Gloves_Names, "手套"},
    {ClothType::LeftShouXin, &ClothNameLists::LeftHeartofPalms_Names, "左手"},
    {ClothType::RightShouXin, &ClothNameLists::RightHeartofPalms_Names, "右手"},
    {ClothType::Hat, &ClothNameLists::Hat_Names, "帽子"},
    {ClothType::UpCloth, &ClothNameLists::UpperBody_Names, "上身"},
};

// The result points into the static table and stays valid; null means the type has no row, and
// both callers pass that on.
const Slot* Find(ClothType type) {
    for (const auto& s : kSlots)
        if (s.type == type) return &s;
    return nullptr;
}

}  // namespace

// The pointer refers to a member of this object and lives no longer than it. An empty list is not
// null: the selector then offers just "Nothing".
const ClothNames* ClothNameLists::ForSlot(ClothType type) const {
    const Slot* s = Find(type);
    return s ? &(this->*(s->list)) : nullptr;
}

const char* ClothCaption(ClothType type) {
    const Slot* s = Find(type);
    return s ? s->caption : nullptr;
}

// ---- Test_ChangeClothesItem ----

engine::Transform* Test_ChangeClothesItem::Child(const char* name) const {
    // Looks at direct children only, so the controls must sit immediately below the item.
    for (auto* child : transform()->children())
        if (child->gameObject()->name() == name) return child;
    engine::Debug::LogError(std::string("Test_ChangeClothesItem: no child \"") + name + "\"");
    return nullptr;
}

void Test_ChangeClothesItem::OnEnable() {
    // The second argument is a typed null that only tells the compiler which component T is. A
    // child that lacks the component gives null without a log entry.
    auto component = [this]<class T>(const char* name, T*) -> T* {
        auto* t = Child(name);
        return t ? t->gameObject()->GetComponent<T>() : nullptr;
    };
    m_LastClothesBtn = component("LeftBtn", static_cast<engine::Button*>(nullptr));
    m_NextClothesBtn = component("RightBtn", static_cast<engine::Button*>(nullptr));
    m_CurrentClothesNameText = component("CurrentClothesNameText", static_cast<engine::Text*>(nullptr));
    m_TypeText = component("TypeText", static_cast<engine::Text*>(nullptr));
    if (auto* b = m_LastClothesBtn.get()) b->onClick.Add(this, [this] { OnLastClothesBtnClick(); });
    if (auto* b = m_NextClothesBtn.get()) b->onClick.Add(this, [this] { OnNextClothesBtnClick(); });
}

// Hides the buttons as well as unhooking them. Only Init shows them again, so an item enabled anew
// without Init has no visible buttons.
void Test_ChangeClothesItem::OnDisable() {
    for (auto* b : {m_LastClothesBtn.get(), m_NextClothesBtn.get()}) {
        if (!b) continue;
        b->onClick.Remove(this);
        b->gameObject()->SetActive(false);
    }
}

void Test_ChangeClothesItem::Init(const std::string& roleID, ClothType clothesType, const ClothNames* clothesNames) {
    if (!clothesNames) return;
    m_RoleId = roleID;
    // Index 0 stands for wearing nothing in this slot, so three names give four entries. The names
    // are copied, and later changes to the source list do not reach this selector.
    m_ClothesNames.assign(1, "Nothing");
    m_ClothesNames.insert(m_ClothesNames.end(), clothesNames->begin(), clothesNames->end());
    m_ClothesType = clothesType;
    // Only the selector is reset. No target is called, so the role keeps what it wears until the
    // first step.
    m_CurrentIndex = 0;
    m_CurrentClothesName = "Nothing";
    for (auto* b : {m_LastClothesBtn.get(), m_NextClothesBtn.get()})
        if (b) b->gameObject()->SetActive(true);
    if (auto* t = m_CurrentClothesNameText.get()) t->setText("Nothing");
    if (const char* caption = ClothCaption(clothesType))
        if (auto* t = m_TypeText.get()) t->setText(caption);
}

void Test_ChangeClothesItem::OnNextClothesBtnClick() { Step(1); }
void Test_ChangeClothesItem::OnLastClothesBtnClick() { Step(-1); }

void Test_ChangeClothesItem::Step(int by) {
    const int n = static_cast<int>(m_ClothesNames.size());
    // Covers a selector that was never initialised, where n is 0 and the modulo below would divide
    // by zero, and one that has only "Nothing".
    if (n <= 1) return;
    // Adding n before the second modulo keeps the index in 0 to n - 1, as % keeps the sign in C++.
    // With n = 4, a step back from 0 gives (-1 + 4) % 4 = 3, and a step on from 3 gives 0.
    m_CurrentIndex = ((m_CurrentIndex + by) % n + n) % n;
    m_CurrentClothesName = m_ClothesNames[m_CurrentIndex];
    if (auto* t = m_CurrentClothesNameText.get()) t->setText(m_CurrentClothesName);
    auto& T = TestInterface::targets();
    // Decided by name, not index, so a list entry that is itself called "Nothing" also undresses.
    // Stepping between two real names sends only ChangeCloth, with no undress call in between.
    if (m_CurrentClothesName == "Nothing") {
        engine::Debug::Log("脱衣服");
        if (T.DestroyClothByType) T.DestroyClothByType(m_RoleId, m_ClothesType, "");
    } else if (T.ChangeCloth) {
        T.ChangeCloth(m_RoleId, m_ClothesType, m_CurrentClothesName, "", "");
    }
}

// ---- Test_ChangeClothes ----

void Test_ChangeClothes::OnEnable() {
    m_RoleInfo = gameObject()->GetComponent<Test_RoleInfo>();
    m_Test_MaleClothes = gameObject()->GetComponent<Test_MaleClothes>();
    m_Test_FemaleClothes = gameObject()->GetComponent<Test_FemaleClothes>();
}

// The role id and sex are read when the item is made, so existing selectors do not follow a later
// change of role. Without role information the item gets no list and keeps its template texts.
void Test_ChangeClothes::CreateChangeClothesItem(ClothType clothType, engine::GameObject* item) {
    if (!item) return;
    const ClothNameLists* lists = nullptr;
    std::string roleId;
    if (auto* info = m_RoleInfo.get()) {
        roleId = info->RoleId;
        // Every type other than Male takes the female lists. A missing component stays null
        // through the conversion to ClothNameLists and is tested below.
        if (info->RoleType == ERoleType::Male)
            lists = m_Test_MaleClothes.get();
        else
            lists = m_Test_FemaleClothes.get();
    }
    if (auto* selector = item->GetComponent<Test_ChangeClothesItem>())
        selector->Init(roleId, clothType, lists ? lists->ForSlot(clothType) : nullptr);
    // Recorded even without a selector component, so that closing removes the item too.
    AllCreatItems.emplace_back(item);
}

// Items already gone are skipped, and clearing the list makes a second close harmless.
void Test_ChangeClothes::CloseChangeClothesFeature() {
    for (auto& item : AllCreatItems)
        if (auto* go = item.get()) engine::Destroy(go);
    AllCreatItems.clear();
}

}  // namespace stage
