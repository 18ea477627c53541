#pragma once
// 2D skeleton data: the shared, read-only description of a flat character.
//
// A `SkeletonData` asset holds bones (parents listed before their children),
// slots in draw order (each on one bone, with a setup colour and a setup
// attachment name), skins (attachments by slot and name), events, animations,
// mix times and the atlas pages its attachments sample. Everything is looked
// up by name. Conventions: data units (the file's own, y up), angles in
// degrees counter-clockwise, colours 0..1, texture coordinates 0..1 with v = 0
// at the bottom of the page. Skeletons (skeleton.h) pose a copy of it; the
// data itself never changes once read. Main thread only.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"

namespace engine {
class Texture2D;
}

namespace engine::skeleton2d {

struct BoneData {
    std::string name;
    int parent = -1;  // index of the parent bone, always lower than this bone's; -1 for a root
    float x = 0, y = 0;
    float rotation = 0;  // degrees
    float scaleX = 1, scaleY = 1;
    float length = 0;
};

struct SlotData {
    std::string name;
    int bone = 0;
    Color color{1, 1, 1, 1};
    std::string attachment;  // the setup attachment's name; "" for none
};

// One vertex of a weighted mesh: up to four bones, each with the vertex in
// that bone's space and a weight (the weights add up to 1).
struct WeightedVertex {
    struct Influence {
        int bone = 0;  // index into the attachment's `boneNames`
        float x = 0, y = 0;
        float weight = 0;
    };
    std::vector<Influence> influences;
};

// A picture a slot can show. Regions are rectangles placed on the slot's
// bone; meshes are triangles whose vertices sit in the slot bone's space or
// are weighted to bones named by the attachment (so a skin works on any
// skeleton whose bones bear those names).
struct Attachment {
    enum class Type { Region, Mesh };
    Type type = Type::Region;
    std::string name;
    std::shared_ptr<Texture2D> page;  // the atlas page it samples; null draws untextured
    Color color{1, 1, 1, 1};
    // Region: the rectangle's centre offset, turn and scale on the bone, its
    // size, and its corner texture coordinates (u0, v0) lower left, (u1, v1) upper right.
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, width = 0, height = 0;
    float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
    // Mesh: texture coordinates and triangles over its vertices, then either
    // bone-local vertices (x, y pairs) or weighted ones.
    std::vector<Vector2> uvs;
    std::vector<int> triangles;
    std::vector<Vector2> vertices;
    std::vector<WeightedVertex> weighted;
    std::vector<std::string> boneNames;  // bones the weighted vertices name

    bool isWeighted() const noexcept { return !weighted.empty(); }
    std::size_t vertexCount() const noexcept { return type == Type::Region ? 4 : uvs.size(); }
};

// A named set of attachments keyed by (slot name, attachment name). Skins
// carry names, not indices, so one skin can dress any skeleton with slots of
// its names; an entry whose slot the skeleton lacks is skipped there.
class Skin {
public:
    explicit Skin(std::string name) : name_(std::move(name)) {}

    const std::string& name() const noexcept { return name_; }
    void SetAttachment(const std::string& slot, const std::string& name, std::shared_ptr<const Attachment> attachment);
    // Null when the skin has no such entry.
    std::shared_ptr<const Attachment> GetAttachment(const std::string& slot, const std::string& name) const;
    // Copies every entry of `other` into this skin; entries of the same key are replaced.
    void AddSkin(const Skin& other);

    using Key = std::pair<std::string, std::string>;  // slot name, attachment name
    const std::map<Key, std::shared_ptr<const Attachment>>& entries() const noexcept { return entries_; }

    // Logs `message` the first time it is given for this skin; later calls are quiet.
    void WarnOnce(const std::string& message) const;

private:
    std::string name_;
    std::map<Key, std::shared_ptr<const Attachment>> entries_;
    mutable std::vector<std::string> warned_;
};

struct EventData {
    std::string name;
    int intValue = 0;
    float floatValue = 0;
    std::string stringValue;
};

// One firing of an event key: the event's data and the key's own values.
struct Event {
    const EventData* data = nullptr;
    float time = 0;  // seconds into the animation
    int intValue = 0;
    float floatValue = 0;
    std::string stringValue;
};

// How a key moves to the next one.
struct Curve {
    enum class Type { Linear, Stepped, Bezier };
    Type type = Type::Linear;
    float cx1 = 0, cy1 = 0, cx2 = 1, cy2 = 1;  // Bézier control points, time and value 0..1 of the interval
    // The interval's progress (0..1) at its time fraction `t` (0..1).
    float Evaluate(float t) const;
};

// Bone timelines key values relative to the setup pose: rotation in degrees
// added to it, translation added, scale multiplied. Slot timelines key
// absolute values.
struct BoneTimeline {
    enum class Property { Rotate, Translate, Scale };
    Property property = Property::Rotate;
    int bone = 0;
    struct Key {
        float time = 0;
        float x = 0, y = 0;  // rotate keys use x only
        Curve curve;
    };
    std::vector<Key> keys;  // in increasing time
    // The keyed value at `time` (held before the first and after the last key).
    Vector2 ValueAt(float time) const;
};

struct SlotTimeline {
    enum class Property { Attachment, Color };
    Property property = Property::Attachment;
    int slot = 0;
    struct Key {
        float time = 0;
        std::optional<std::string> attachment;  // none: the slot shows nothing
        Color color{1, 1, 1, 1};
        Curve curve;  // colour keys only; attachment keys are stepped
    };
    std::vector<Key> keys;
    // The index of the key in force at `time`, or -1 before the first key.
    int KeyAt(float time) const;
    Color ColorAt(float time) const;
};

struct EventKey {
    float time = 0;
    int event = 0;  // index into the data's events
    int intValue = 0;
    float floatValue = 0;
    std::string stringValue;
};

class Animation {
public:
    std::string name;
    float duration = 0;  // seconds
    std::vector<BoneTimeline> bones;
    std::vector<SlotTimeline> slots;
    std::vector<EventKey> events;  // in increasing time

    // An animation without timelines (what SetEmptyAnimation plays).
    static std::shared_ptr<const Animation> Empty();
};

class SkeletonData final : public Object {
public:
    std::vector<BoneData> bones;
    std::vector<SlotData> slots;
    std::vector<std::shared_ptr<Skin>> skins;
    std::vector<EventData> events;
    std::vector<std::shared_ptr<const Animation>> animations;
    std::vector<std::shared_ptr<Texture2D>> pages;
    float defaultMix = 0;  // seconds
    std::map<std::pair<std::string, std::string>, float> mixes;  // (from, to) animation names -> seconds

    // -1 / null when there is none of that name.
    int FindBone(const std::string& name) const;
    int FindSlot(const std::string& name) const;
    std::shared_ptr<Skin> FindSkin(const std::string& name) const;
    std::shared_ptr<const Skin> defaultSkin() const { return FindSkin("default"); }
    const EventData* FindEvent(const std::string& name) const;
    std::shared_ptr<const Animation> FindAnimation(const std::string& name) const;
    // The crossfade from `from` to `to`: the pair's own time, else defaultMix.
    float MixTime(const std::string& from, const std::string& to) const;
};

// Names one animation of a skeleton data (the bundle type
// "AnimationReferenceAsset"); both must exist, or the asset is not made.
class AnimationReferenceAsset final : public Object {
public:
    AnimationReferenceAsset(std::shared_ptr<const SkeletonData> data, std::shared_ptr<const Animation> animation)
        : data_(std::move(data)), animation_(std::move(animation)) {}
    const std::shared_ptr<const SkeletonData>& skeletonData() const noexcept { return data_; }
    const std::shared_ptr<const Animation>& animation() const noexcept { return animation_; }

private:
    std::shared_ptr<const SkeletonData> data_;
    std::shared_ptr<const Animation> animation_;
};

}  // namespace engine::skeleton2d
