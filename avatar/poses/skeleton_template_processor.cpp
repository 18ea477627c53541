/*
 * Copies the transforms of a parent's joint children into a protobuf template and back, and stores
 * that template as a file. Both directions walk the direct children and match them to template
 * fields by object name, using one shared table. Capturing records local and world transforms,
 * while applying reads the local ones alone, so a pose follows whatever parent it is applied to.
 * File errors are thrown as PoseFileError, whereas null objects and unknown names are skipped
 * quietly.
 */
#include "avatar/poses/skeleton_template_processor.h"

#include <array>
#include <utility>

#include <fmt/format.h>

#include "engine/core/transform.h"
#include "engine/io/storage.h"
#include "engine/io/web_request.h"
#include "records/record_codec.h"

namespace stage {

namespace {

// Child name -> field of the template, in field order.
constexpr std::array<std::pair<const char*, const char*>, 13> kJoints = {{
    {"LEFT_SHOULDER", "LeftShoulder"}, {"RIGHT_SHOULDER", "RightShoulder"}, {"LEFT_ELBOW", "LeftElbow"},
    {"RIGHT_ELBOW", "RightElbow"},     {"LEFT_WRIST", "LeftWrist"},         {"RIGHT_WRIST", "RightWrist"},
    {"LEFT_HIP", "LeftHip"},           {"RIGHT_HIP", "RightHip"},           {"LEFT_KNEE", "LeftKnee"},
    {"RIGHT_KNEE", "RightKnee"},       {"LEFT_ANKLE", "LeftAnkle"},         {"RIGHT_ANKLE", "RightAnkle"},
    {"SPINE", "Spine"},
}};

// The match is exact and case-sensitive: "LEFT_HIP" gives the field LeftHip, "left_hip" gives
// null. The second name in the table must equal the field name in the message schema, or
// FindFieldByName returns null and the joint is treated as unknown.
const google::protobuf::FieldDescriptor* JointField(const std::string& childName) {
    for (const auto& [child, field] : kJoints)
        if (childName == child) return PoseTemplate::SkeletonTemplate::descriptor()->FindFieldByName(field);
    return nullptr;
}

PoseTemplate::Vector3 ToRecord(engine::Vector3 v) {
    PoseTemplate::Vector3 r;
    r.set_x(v.x);
    r.set_y(v.y);
    r.set_z(v.z);
    return r;
}

}  // namespace

// Going through the mutable accessors marks position, rotation and scale as present even when
// their numbers are all zero. ApplyObjectInfo relies on that presence to tell a stored zero from a
// missing part.
PoseTemplate::Transform SkeletonTemplateProcessor::CreateTransform(engine::Vector3 position, engine::Quaternion rotation,
                                                                   engine::Vector3 scale) {
    PoseTemplate::Transform t;
    *t.mutable_position() = ToRecord(position);
    auto* q = t.mutable_rotation();
    q->set_x(rotation.x);
    q->set_y(rotation.y);
    q->set_z(rotation.z);
    q->set_w(rotation.w);
    *t.mutable_scale() = ToRecord(scale);
    return t;
}

// Children that are not joints leave the template untouched, so a parent may hold other objects
// too.
void SkeletonTemplateProcessor::SetObjectInfo(PoseTemplate::SkeletonTemplate& templ, engine::GameObject* obj) {
    if (!obj) return;
    const auto* field = JointField(obj->name());
    if (!field) return;
    engine::Transform* t = obj->transform();
    PoseTemplate::ObjectInfo info;
    *info.mutable_localtransform() = CreateTransform(t->localPosition(), t->localRotation(), t->localScale());
    *info.mutable_worldtransform() = CreateTransform(t->position(), t->rotation(), t->lossyScale());
    // The field is known only at run time, hence reflection instead of a generated accessor.
    // MutableMessage creates the entry if it is absent, and CopyFrom replaces its content, so of
    // two children with the same joint name the later one wins.
    templ.GetReflection()->MutableMessage(&templ, field)->CopyFrom(info);
}

// Grandchildren are not visited, so joints must sit directly under the parent. A null parent gives
// an empty template.
PoseTemplate::SkeletonTemplate SkeletonTemplateProcessor::SerializeFromParent(engine::GameObject* parent) {
    PoseTemplate::SkeletonTemplate templ;
    if (!parent) return templ;
    engine::Transform* p = parent->transform();
    for (int i = 0; i < p->childCount(); ++i) SetObjectInfo(templ, p->GetChild(i)->gameObject());
    return templ;
}

void SkeletonTemplateProcessor::ApplyObjectInfo(const PoseTemplate::SkeletonTemplate& templ, engine::GameObject* obj) {
    if (!obj) return;
    const auto* field = JointField(obj->name());
    // Without the HasField test, GetMessage would hand back a default instance for a joint the
    // template lacks.
    if (!field || !templ.GetReflection()->HasField(templ, field)) return;
    const auto& info = static_cast<const PoseTemplate::ObjectInfo&>(templ.GetReflection()->GetMessage(templ, field));
    // A template from elsewhere may lack parts: what is missing keeps the
    // child's own value.
    if (!info.has_localtransform()) return;
    const PoseTemplate::Transform& local = info.localtransform();
    engine::Transform* t = obj->transform();
    if (local.has_position()) t->setLocalPosition(ToVector3(local.position()));
    if (local.has_rotation()) t->setLocalRotation(ToQuaternion(local.rotation()));
    if (local.has_scale()) t->setLocalScale(ToVector3(local.scale()));
}

// Joints without a matching child are ignored, and children without a template entry keep their
// pose, so a partial template changes just the joints it holds.
void SkeletonTemplateProcessor::DeserializeToParent(const PoseTemplate::SkeletonTemplate& templ,
                                                    engine::GameObject* parent) {
    if (!parent) return;
    engine::Transform* p = parent->transform();
    for (int i = 0; i < p->childCount(); ++i) ApplyObjectInfo(templ, p->GetChild(i)->gameObject());
}

void SkeletonTemplateProcessor::SaveTemplateToFile(const PoseTemplate::SkeletonTemplate& templ,
                                                   const std::string& filePath) {
    std::string why;
    if (!engine::File::WriteAllBytes(filePath, records::Encode(templ), &why))
        throw PoseFileError(fmt::format("{}: {}", filePath, why));
}

// Blocks the calling thread until the request ends or the timeout passes. A failed read throws
// with the path and the reason before any decoding is tried.
PoseTemplate::SkeletonTemplate SkeletonTemplateProcessor::LoadTemplateFromFile(const std::string& filePath) {
    std::string why;
    auto bytes = engine::WebRequest::GetBlocking(filePath, kLoadTimeoutSeconds, &why);
    if (!bytes) throw PoseFileError(fmt::format("{}: {}", filePath, why));
    return records::Parse<PoseTemplate::SkeletonTemplate>(*bytes);
}

}  // namespace stage
