#pragma once
// SkeletonTemplateProcessor: captures the pose of thirteen body joints (the
// direct children of a parent object, found by their exact names) into a
// `PoseTemplate::SkeletonTemplate` record, applies one to another object with
// the same joint layout, and saves and loads templates as files (the record
// alone, no length prefix).
//
// Stateless; templates are values. Capture, apply and save run on the
// calling (main) thread. Loading goes through one blocking web request (an
// address or an absolute local path, limit `kLoadTimeoutSeconds`), so a load
// on the main thread stops the frame until it ends.
//
// Failures throw: a file that cannot be written or fetched throws
// `PoseFileError` with the platform's or the request's error text, contents
// that are no template throw `records::ParseError`.

#include <stdexcept>
#include <string>

#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "records/skeleton_template.pb.h"

namespace stage {

class PoseFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SkeletonTemplateProcessor {
public:
    static constexpr int kLoadTimeoutSeconds = 10;

    static PoseTemplate::SkeletonTemplate SerializeFromParent(engine::GameObject* parent);
    static void SetObjectInfo(PoseTemplate::SkeletonTemplate& templ, engine::GameObject* obj);
    static void DeserializeToParent(const PoseTemplate::SkeletonTemplate& templ, engine::GameObject* parent);
    static void ApplyObjectInfo(const PoseTemplate::SkeletonTemplate& templ, engine::GameObject* obj);
    static void SaveTemplateToFile(const PoseTemplate::SkeletonTemplate& templ, const std::string& filePath);
    static PoseTemplate::SkeletonTemplate LoadTemplateFromFile(const std::string& filePath);
    static PoseTemplate::Transform CreateTransform(engine::Vector3 position, engine::Quaternion rotation,
                                                   engine::Vector3 scale);

    static engine::Vector3 ToVector3(const PoseTemplate::Vector3& v) { return {v.x(), v.y(), v.z()}; }
    // As stored, not normalised.
    static engine::Quaternion ToQuaternion(const PoseTemplate::Quaternion& q) { return {q.x(), q.y(), q.z(), q.w()}; }
};

}  // namespace stage
