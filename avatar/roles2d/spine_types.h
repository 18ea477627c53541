#pragma once
// The 2D part slots and the three plain records of the 2D side.
//
// Slot s corresponds to field s - 250 of the appearance record (`Model` 51 to
// `HandOrnamentJson` 66). Value types; any thread.

#include <cstdint>
#include <string>
#include <vector>

#include "content/asset_path_utility.h"

namespace avatar {

enum class SpineClothType : std::int32_t {
    Model = 301,
    HairJson = 302,
    FaceJson = 303,
    EyeJson = 304,
    EyebrowJson = 305,
    MouthJson = 306,
    CosmeticsJson = 307,
    FaceOrnament = 308,
    JacketJson = 309,
    SkirtJson = 310,
    DressJson = 311,
    HatJson = 312,
    NecklaceJson = 313,
    ChestOrnamentJson = 314,
    BackOrnamentJson = 315,
    HandOrnamentJson = 316,
    Max = 317,
};

// "HairJson" for 302; "" outside 301..316.
std::string SpineClothTypeName(SpineClothType slot);
// The appearance record's field number of a slot (s - 250).
constexpr int RecordFieldOf(SpineClothType slot) { return static_cast<int>(slot) - 250; }

// Records that no operation fills or reads.
struct SpineListData {
    std::string title, name, path, typeid_, type, remark;  // `typeid` in the design
    std::vector<SpineListData> children;
};

struct SpineResData {
    std::string title, name, path, remark;
    std::vector<stage::ResData> children;
};

struct SpineRoleInfo {
    std::string Id, Model, Hair, Dress, Hair_path, Dress_path;
};

}  // namespace avatar
