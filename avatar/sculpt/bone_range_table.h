#pragma once
// The bone-range tables: JSON texts among the app's built-in resources that
// say which bone channels each face or body slider drives, and between which
// values. Members are matched by exact name; a missing member keeps its
// default (empty text, 0, empty list). Pure data; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace avatar {

// One bone channel of a slider.
struct BoneMaxMinData {
    std::string BoneName;
    std::int32_t ModifyType = 0;  // see ModifyType
    float Max = 0;                // value at slider 1
    float Min = 0;                // value at slider 0
};

// One slider of the face tables.
struct Part_Bones {
    std::string PartName;
    float SlideValue = 0;
    std::vector<BoneMaxMinData> BonesDatas;
};

struct PART {
    std::vector<Part_Bones> part_BoneLst;
};

// One slider of the newer tables, which also carry the group's English key.
struct Part_Bones_New {
    std::string PartName;
    float SlideValue = 0;
    std::string En_Name;
    std::vector<BoneMaxMinData> BonesDatas;
};

struct PART_New {
    std::vector<Part_Bones_New> part_BoneLst;
};

// Nothing, with the reason in *error, when the text is not a JSON object or a
// member has the wrong type.
std::optional<PART> ParsePART(std::string_view text, std::string* error = nullptr);
std::optional<PART_New> ParsePART_New(std::string_view text, std::string* error = nullptr);

}  // namespace avatar
