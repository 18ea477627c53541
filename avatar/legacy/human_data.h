#pragma once
// HumanData: the body-mesh registry of an earlier dressing design. Keeps the
// role's ten body meshes (direct children named by the body-mesh names) with
// a show count each, so that several clothes can hide one body part and it
// shows again only when the last of them releases it; and keeps one cloth
// name and one cloth object per body slot. Nothing in the stage adds it; it
// works where a template carries it. Main thread only.

#include <map>
#include <string>

#include "engine/core/game_object.h"
#include "engine/core/mono_behaviour.h"

namespace avatar {

enum class EHumanBodyPathForMesh : int {
    Head = 0,
    Shoulders = 1,
    Body = 2,
    Arm = 3,
    Hand = 4,
    Chest = 5,
    Abdomen = 6,
    Haunch = 7,
    Leg = 8,
    Foot = 9,
};

enum class EHunmanBodyPathForClothes : int {
    Suit = 0,
    Headgera = 1,
    Hair = 2,
    HeadWear = 3,
    FaceMask = 4,
    OcularRegion = 5,
    EarLobe = 6,
    Mouth = 7,
    Neck = 8,
    UpperBody = 9,
    DorsumIdiosoma = 10,
    LeftShoulder = 11,
    RightShoulder = 12,
    LeftWrist = 13,
    RightWrist = 14,
    Gloves = 15,
    LeftHeartofPalms = 16,
    RightHeartofPalms = 17,
    Waist = 18,
    BottomsBody = 19,
    Socks = 20,
    Shoes = 21,
};

class HumanData : public engine::MonoBehaviour {
    ENGINE_COMPONENT(HumanData)

public:
    using Mesh = EHumanBodyPathForMesh;
    using Slot = EHunmanBodyPathForClothes;

    // Body-part letter -> body mesh ('H' head ... 'C' foot).
    static const std::map<char, Mesh>& SignOfBodyMeshPathDic();

    std::map<Mesh, int> BodyMeshPathShowInfoDic;
    std::map<Mesh, engine::Ref<engine::GameObject>> InfoForBodyMeshInsDic;

    engine::Ref<engine::GameObject> BodyMesh_Head, BodyMesh_Shoulders, BodyMesh_Body, BodyMesh_Arm, BodyMesh_Hand,
        BodyMesh_Chest, BodyMesh_Abdomen, BodyMesh_Haunch, BodyMesh_Leg, BodyMesh_Foot;

    std::string CurrentSuitName, CurrentHeadgeraName, CurrentHairName, CurrentHeadWearName, CurrentFaceMaskName,
        CurrentOcularRegionName, CurrentEarLobeName, CurrentMouthName, CurrentNcekName, CurrentUpperBodyName,
        CurrentDorsumIdiosomaName, CurrentLeftShoulderName, CurrentRightShoulderName, CurrentLeftWristName,
        CurrentRightWristName, CurrentGlovesName, CurrentLeftHeartofPalmsName, CurrentRightHeartofPalmsName,
        CurrentWaistName, CurrentBottomsBodyName, CurrentSocksName, CurrentShoesName;
    engine::Ref<engine::GameObject> CurrentSuitIns, CurrentHeadgeraIns, CurrentHairIns, CurrentHeadWearIns,
        CurrentFaceMaskIns, CurrentOcularRegionIns, CurrentEarLobeIns, CurrentMouthIns, CurrentNcekIns,
        CurrentUpperBodyIns, CurrentDorsumIdiosomaIns, CurrentLeftShoulderIns, CurrentRightShoulderIns,
        CurrentLeftWristIns, CurrentRightWristIns, CurrentGlovesIns, CurrentLeftHeartofPalmsIns,
        CurrentRightHeartofPalmsIns, CurrentWaistIns, CurrentBottomsBodyIns, CurrentSocksIns, CurrentShoesIns;

    void OnEnable() override { InitBodyMeshPath(); }
    void InitBodyMeshPath();

    // Release or claim one body mesh: the mesh hides at a count of 0 or
    // below and shows above 0; counts are not limited.
    void HideBodyMesh(Mesh mesh);
    void ShowBodyMesh(Mesh mesh);
    engine::GameObject* GetBodyMeshByBodyMeshPath(Mesh mesh) const;

    engine::GameObject* GetClothInsByClothesPath(Slot slot) const;
    void SetClothInsByBodyPath(Slot slot, engine::GameObject* obj);
    std::string GetClothAssetsNameByBodyPath(Slot slot) const;
    void SetClothAssetsNameByBodyPath(Slot slot, const std::string& name);
    std::map<Slot, std::string> GetAllCloth() const;
    // Adds the 22 entries; a slot the map already holds ends it with an error.
    void GetAllCloth(std::map<Slot, std::string>& map) const;

private:
    engine::Ref<engine::GameObject>* MeshField(Mesh mesh);
    std::string* NameField(Slot slot);
    engine::Ref<engine::GameObject>* InsField(Slot slot);
    void ChangeCount(Mesh mesh, int delta);
};

}  // namespace avatar
