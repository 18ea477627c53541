/*
 * Maps a record's name to its protobuf default instance through one fixed table, so that a caller
 * can pick a record type at run time. Lookup and listing both walk that table, so a type added
 * there shows up in both, in table order.
 */
#include "records/record_types.h"

#include <array>

#include "records/custom_color.pb.h"
#include "records/emoji_info.pb.h"
#include "records/key_frames.pb.h"
#include "records/role_info.pb.h"
#include "records/stage_records.pb.h"

namespace records {
namespace {

struct RecordType {
    std::string_view name;
    // A function rather than the message itself, so the table can be constexpr and the default
    // instance is only asked for when a lookup hits.
    const google::protobuf::Message& (*prototype)();
};

template <class T>
const google::protobuf::Message& PrototypeOf() {
    return T::default_instance();
}

// Naming every type here also keeps its generated code linked into programs
// that only look records up by name.
constexpr std::array<RecordType, 9> kRecordTypes{{
    {"RoleInfoPB", &PrototypeOf<Tutorial::RoleInfoPB>},
    {"CustomColor", &PrototypeOf<Tutorial::CustomColor>},
    {"EmojiInfoPB", &PrototypeOf<Tutorial::EmojiInfoPB>},
    {"CustomKeyFrames", &PrototypeOf<Tutorial::CustomKeyFrames>},
    {"KeyFrameData", &PrototypeOf<Tutorial::KeyFrameData>},
    {"Vec3", &PrototypeOf<Tutorial::Vec3>},
    {"CinemachineInfoPB", &PrototypeOf<Tutorial::CinemachineInfoPB>},
    {"CustomScenePB", &PrototypeOf<Tutorial::CustomScenePB>},
    {"CustomTimelinePB", &PrototypeOf<Tutorial::CustomTimelinePB>},
}};

}  // namespace

const google::protobuf::Message* FindRecordType(std::string_view name) {
    constexpr std::string_view kPackage = "Tutorial.";
    // Strips the package once, so "Tutorial.Vec3" and "Vec3" find the same entry; the comparison
    // after it stays exact and case-sensitive.
    if (name.starts_with(kPackage)) name.remove_prefix(kPackage.size());
    for (const auto& type : kRecordTypes) {
        if (type.name == name) return &type.prototype();
    }
    return nullptr;
}

std::vector<std::string_view> RecordTypeNames() {
    std::vector<std::string_view> names;
    for (const auto& type : kRecordTypes) names.push_back(type.name);
    return names;
}

}  // namespace records
