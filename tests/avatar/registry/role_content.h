#pragma once
// The synthetic role content: a female test template and a cloth set built
// in code, packed into real bundles. The bundles hold a template node whose
// one component, "TestRig", names a builder here; reading the bundle runs
// the builder, so the meshes, skeletons, spring bones and controllers are
// made in code (no gtest here, so the benchmark uses it too).
//
// Body "FemaleTest" (Model/FemaleTest.prefab): parts 'H' (head with face,
// lash and eye materials), 'B' body, 'C' and 'c' legs (blendshape 0 lifts
// the heels), 'R' highlight ("female_high light"), 'S' hands and arms; a
// "Bip001" skeleton with the mount bones; an animator with the placeholder
// states and a humanoid neck and spine. "FemaleWithoutR", "FemaleWithoutH"
// and "FemaleWithoutBip001" are the same template without that child;
// "FemaleWithoutMounts" lacks the bones "biliang" and "Bip001 L shouxin";
// "FemaleCarrying" is the body with a placed `makeup` (Gender Male) and an
// `IKController` (neck turned 60 degrees about z). Cloths are named
// "Female_<folder>_<letters>_<variant>" (see Cloths()).

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "records/role_types.h"

namespace stage_test {

// What a cloth template is made of.
struct ClothSpec {
    enum class Kind { Skinned, Mounted } kind;
    const char* folder;                       // below "Model/Female/"
    const char* name;
    std::vector<const char*> bones = {};      // skinned: cloth bones its mesh uses, in order
    std::vector<const char*> extraBones = {}; // cloth-only bones: "name<parent"
    int blendShapes = 0;
    const char* collider = nullptr;           // a spring-bone collider on this cloth bone
    const char* springRoot = nullptr;         // a spring bone on this cloth-only bone
    const char* constraintSource = nullptr;   // a position constraint following this cloth bone
    const char* deformerBone = nullptr;       // a virtual-mesh deformer listing this cloth bone
};

const std::vector<ClothSpec>& Cloths();

// Registers the "TestRig" template component and writes the bundles of the
// template and every cloth into `outputFolder` (sources under
// `workFolder`). The error text on failure.
std::optional<std::string> BuildRoleBundles(const std::filesystem::path& workFolder, const std::string& outputFolder);

// Twenty cloths in twenty slots, for the creation benchmark.
const std::map<avatar::ClothType, std::string>& FullOutfit();

}  // namespace stage_test
