/*
 * Keeps a show count for each of ten body meshes and switches the mesh object on or off by it, and
 * stores one cloth name and one cloth object for each of 22 slots. Initialisation has to run
 * before any hide or show call, because it finds the meshes among the direct children and fills
 * the two maps those calls work on. The cloth accessors need no such setup, since they go straight
 * to member fields. Field lookups use the enum value as an array index, so arrays and enums must
 * keep the same order.
 */
#include "avatar/legacy/human_data.h"

#include <array>

#include <fmt/format.h>

#include "content/asset_path_utility.h"
#include "engine/core/debug.h"
#include "engine/core/transform.h"

namespace avatar {

namespace {

using Paths = stage::AssetPathUtiity;

// Indexed by the Mesh value: entry i has to name the child that InitBodyMeshPath stores through
// MeshField for mesh i.
constexpr std::array<const char*, 10> kMeshChildNames = {
    Paths::Name_BodyMesh_Head,  Paths::Name_BodyMesh_Shoulders, Paths::Name_BodyMesh_Body,
    Paths::Name_BodyMesh_Arm,   Paths::Name_BodyMesh_Hand,      Paths::Name_BodyMesh_Chest,
    Paths::Name_BodyMesh_Abdomen, Paths::Name_BodyMesh_Haunch, Paths::Name_BodyMesh_Leg,
    Paths::Name_BodyMesh_Foot,
};

// A cast can put any int into these enums, so the range is tested before the value becomes an
// index. The bounds 21 and 9 must grow together with the enums and the field arrays.
bool ValidSlot(HumanData::Slot slot) { return static_cast<int>(slot) >= 0 && static_cast<int>(slot) <= 21; }
bool ValidMesh(HumanData::Mesh mesh) { return static_cast<int>(mesh) >= 0 && static_cast<int>(mesh) <= 9; }

}  // namespace

const std::map<char, HumanData::Mesh>& HumanData::SignOfBodyMeshPathDic() {
    // Built on the first call and shared by reference afterwards. The letters must differ, as a
    // map keeps only one entry per key.
    static const std::map<char, Mesh> table = {
        {Paths::SignOfHumanBodyPath_Head, Mesh::Head},       {Paths::SignOfHumanBodyPath_Shoulders, Mesh::Shoulders},
        {Paths::SignOfHumanBodyPath_Body, Mesh::Body},       {Paths::SignOfHumanBodyPath_Arm, Mesh::Arm},
        {Paths::SignOfHumanBodyPath_Hand, Mesh::Hand},       {Paths::SignOfHumanBodyPath_Chest, Mesh::Chest},
        {Paths::SignOfHumanBodyPath_Abdomen, Mesh::Abdomen}, {Paths::SignOfHumanBodyPath_Haunch, Mesh::Haunch},
        {Paths::SignOfHumanBodyPath_Leg, Mesh::Leg},         {Paths::SignOfHumanBodyPath_Foot, Mesh::Foot},
    };
    return table;
}

// Gives the address of the member for a mesh, so that shared code can read or write any of the
// ten; a value outside the enum gives null.
engine::Ref<engine::GameObject>* HumanData::MeshField(Mesh mesh) {
    std::array<engine::Ref<engine::GameObject>*, 10> fields = {
        &BodyMesh_Head,  &BodyMesh_Shoulders, &BodyMesh_Body,   &BodyMesh_Arm, &BodyMesh_Hand,
        &BodyMesh_Chest, &BodyMesh_Abdomen,   &BodyMesh_Haunch, &BodyMesh_Leg, &BodyMesh_Foot,
    };
    return ValidMesh(mesh) ? fields[static_cast<std::size_t>(mesh)] : nullptr;
}

// The entries follow the Slot values, so Neck, value 8, reaches the ninth entry, CurrentNcekName.
// Swapping two entries would file one slot's name under another without any error.
std::string* HumanData::NameField(Slot slot) {
    std::array<std::string*, 22> fields = {
        &CurrentSuitName,          &CurrentHeadgeraName,      &CurrentHairName,
        &CurrentHeadWearName,      &CurrentFaceMaskName,      &CurrentOcularRegionName,
        &CurrentEarLobeName,       &CurrentMouthName,         &CurrentNcekName,
        &CurrentUpperBodyName,     &CurrentDorsumIdiosomaName, &CurrentLeftShoulderName,
        &CurrentRightShoulderName, &CurrentLeftWristName,     &CurrentRightWristName,
        &CurrentGlovesName,        &CurrentLeftHeartofPalmsName, &CurrentRightHeartofPalmsName,
        &CurrentWaistName,         &CurrentBottomsBodyName,   &CurrentSocksName,
        &CurrentShoesName,
    };
    return ValidSlot(slot) ? fields[static_cast<std::size_t>(slot)] : nullptr;
}

// Must list the slots in the same order as NameField, or a slot's name and object would no longer
// belong together.
engine::Ref<engine::GameObject>* HumanData::InsField(Slot slot) {
    std::array<engine::Ref<engine::GameObject>*, 22> fields = {
        &CurrentSuitIns,          &CurrentHeadgeraIns,      &CurrentHairIns,
        &CurrentHeadWearIns,      &CurrentFaceMaskIns,      &CurrentOcularRegionIns,
        &CurrentEarLobeIns,       &CurrentMouthIns,         &CurrentNcekIns,
        &CurrentUpperBodyIns,     &CurrentDorsumIdiosomaIns, &CurrentLeftShoulderIns,
        &CurrentRightShoulderIns, &CurrentLeftWristIns,     &CurrentRightWristIns,
        &CurrentGlovesIns,        &CurrentLeftHeartofPalmsIns, &CurrentRightHeartofPalmsIns,
        &CurrentWaistIns,         &CurrentBottomsBodyIns,   &CurrentSocksIns,
        &CurrentShoesIns,
    };
    return ValidSlot(slot) ? fields[static_cast<std::size_t>(slot)] : nullptr;
}

void HumanData::InitBodyMeshPath() {
    engine::Transform* root = transform();
    // The first child with a matching name wins. Both maps are filled only after all ten are
    // found: if mesh 4 is missing, fields 0 to 3 are already set but the maps stay as they were,
    // and after a failed first run ChangeCount rejects every mesh.
    for (int i = 0; i < 10; ++i) {
        const auto mesh = static_cast<Mesh>(i);
        engine::Transform* child = nullptr;
        for (engine::Transform* c : root->children())
            if (c->gameObject()->name() == kMeshChildNames[static_cast<std::size_t>(i)]) {
                child = c;
                break;
            }
        if (!child) {
            engine::Debug::LogError(
                fmt::format("HumanData: body mesh {} not found below {}", kMeshChildNames[static_cast<std::size_t>(i)],
                            gameObject()->name()));
            return;
        }
        *MeshField(mesh) = child->gameObject();
    }
    // The counts belong to the first enable; a later one only refreshes the fields.
    if (!InfoForBodyMeshInsDic.empty()) return;
    for (int i = 0; i < 10; ++i) {
        const auto mesh = static_cast<Mesh>(i);
        InfoForBodyMeshInsDic[mesh] = *MeshField(mesh);
        // A count of 1 means shown with nothing hiding it, so a single hide is enough to reach 0.
        BodyMeshPathShowInfoDic[mesh] = 1;
    }
}

// Two hides take the count from 1 to 0 to -1; the first show brings it to 0, still hidden, and the
// second to 1, visible again. Each hide therefore needs exactly one matching show.
void HumanData::ChangeCount(Mesh mesh, int delta) {
    auto count = BodyMeshPathShowInfoDic.find(mesh);
    auto obj = InfoForBodyMeshInsDic.find(mesh);
    if (count == BodyMeshPathShowInfoDic.end() || obj == InfoForBodyMeshInsDic.end()) {
        engine::Debug::LogError(fmt::format("HumanData: body mesh {} is not registered", static_cast<int>(mesh)));
        return;
    }
    count->second += delta;
    // The count has already moved when the reference is null; only the switching is skipped.
    if (engine::GameObject* go = obj->second.get()) go->SetActive(count->second > 0);
}

void HumanData::HideBodyMesh(Mesh mesh) { ChangeCount(mesh, -1); }
void HumanData::ShowBodyMesh(Mesh mesh) { ChangeCount(mesh, +1); }

engine::GameObject* HumanData::GetBodyMeshByBodyMeshPath(Mesh mesh) const {
    // The lookup is non-const because InitBodyMeshPath writes through it; here the pointer is only
    // read.
    auto* field = const_cast<HumanData*>(this)->MeshField(mesh);
    return field ? field->get() : nullptr;
}

// Null can mean an invalid slot or a slot without an object; only the invalid slot logs an error.
engine::GameObject* HumanData::GetClothInsByClothesPath(Slot slot) const {
    auto* field = const_cast<HumanData*>(this)->InsField(slot);
    if (!field) {
        engine::Debug::LogError("换装系统：获取服装时传入了非法的部位");
        return nullptr;
    }
    return field->get();
}

// Only replaces the stored reference; hiding or destroying the previous object is left to the
// caller.
void HumanData::SetClothInsByBodyPath(Slot slot, engine::GameObject* obj) {
    auto* field = InsField(slot);
    if (!field) {
        engine::Debug::LogError("换装系统：设置服装时传入了非法的部位");
        return;
    }
    *field = obj;
}

std::string HumanData::GetClothAssetsNameByBodyPath(Slot slot) const {
    auto* field = const_cast<HumanData*>(this)->NameField(slot);
    if (!field) {
        engine::Debug::LogError("获取衣服时传入了错误的参数");
        return {};
    }
    return *field;
}

void HumanData::SetClothAssetsNameByBodyPath(Slot slot, const std::string& name) {
    auto* field = NameField(slot);
    if (!field) {
        engine::Debug::LogError("设置某个部位的服装的名称时传入了错误的参数");
        return;
    }
    *field = name;
}

std::map<HumanData::Slot, std::string> HumanData::GetAllCloth() const {
    std::map<Slot, std::string> map;
    // Starting from an empty map, the duplicate test cannot trip, so the result holds all 22
    // slots, including those whose name is empty.
    GetAllCloth(map);
    return map;
}

void HumanData::GetAllCloth(std::map<Slot, std::string>& map) const {
    for (int i = 0; i <= 21; ++i) {
        const auto slot = static_cast<Slot>(i);
        // Entries added before the clash remain: with slot 3 already present, slots 0 to 2 are
        // written and 4 to 21 are not. Passing the same filled map again stops at slot 0.
        if (map.count(slot)) {
            engine::Debug::LogError(fmt::format("HumanData GetAllCloth: slot {} is already in the map", i));
            return;
        }
        map[slot] = *const_cast<HumanData*>(this)->NameField(slot);
    }
}

}  // namespace avatar
