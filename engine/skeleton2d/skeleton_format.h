#pragma once
// The JSON form of 2D skeleton data ("format": 1, docs/skeleton2d.md) and
// the bundle types "SkeletonData" and "AnimationReferenceAsset".
//
// A malformed document is refused whole, with a reason that names the item
// at fault: a bone whose parent is unknown or listed after it, a name used
// twice, a reference to a bone, slot, event or animation the file lacks, an
// index out of range, keys out of time order, a number that is not finite,
// a value of the wrong kind. An atlas page whose texture cannot be found is
// kept without texture (warned). Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/assets/asset_types.h"
#include "engine/skeleton2d/skeleton_data.h"

namespace engine::skeleton2d::SkeletonFormat {

inline constexpr int kFormat = 1;
inline constexpr const char* kDataType = "SkeletonData";
inline constexpr const char* kReferenceType = "AnimationReferenceAsset";

// Finds the object a {"bundle", "asset"} reference names; null for none.
using Resolver = std::function<std::shared_ptr<Object>(const AssetReference&)>;

// Null with `error` set when refused. Without a resolver pages get no texture, quietly.
std::shared_ptr<SkeletonData> Read(const nlohmann::json& doc, const Resolver& resolver, std::string* error);
std::shared_ptr<SkeletonData> Read(std::span<const std::uint8_t> bytes, const Resolver& resolver, std::string* error);

// {"format": 1, "skeletonData": {"bundle", "asset"}, "animation": "<name>"}:
// null with `error` set when the data cannot be found or lacks the animation.
std::shared_ptr<AnimationReferenceAsset> ReadReference(const nlohmann::json& doc, const Resolver& resolver,
                                                       std::string* error);

// The bundle loaders for both types (references resolve against the
// payload's own bundle, or another open bundle by name) and the template
// field of `SkeletonComponent`. Calling again changes nothing.
void RegisterAssetTypes();

}  // namespace engine::skeleton2d::SkeletonFormat
