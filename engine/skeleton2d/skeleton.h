#pragma once
// A posed instance of a `SkeletonData`: bones with local and world
// transforms, slots with their colour and current attachment, and the skin
// that supplies attachments by name.
//
// Owned by whoever made it (a `SkeletonComponent` holds one per object);
// keeps its data alive. World transforms are in skeleton space (data units,
// y up) and are valid after `UpdateWorldTransform`, which callers run after
// changing local values. Main thread only.

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/skeleton2d/skeleton_data.h"

namespace engine::skeleton2d {

struct Bone {
    const BoneData* data = nullptr;
    int parent = -1;
    // Local values relative to the parent.
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1;
    // World: the 2x2 matrix [a b; c d] and the origin, in skeleton space.
    float a = 1, b = 0, c = 0, d = 1, worldX = 0, worldY = 0;

    void SetToSetupPose();
    // Degrees, counter-clockwise: the world direction of the bone's x axis.
    float worldRotation() const;
    Vector2 LocalToWorld(float lx, float ly) const { return {a * lx + b * ly + worldX, c * lx + d * ly + worldY}; }
    Vector2 WorldToLocal(float wx, float wy) const;
};

struct Slot {
    const SlotData* data = nullptr;
    Color color{1, 1, 1, 1};
    std::shared_ptr<const Attachment> attachment;
    std::string attachmentName;  // the name it was found under ("" for none)
};

class Skeleton {
public:
    explicit Skeleton(std::shared_ptr<const SkeletonData> data);

    const std::shared_ptr<const SkeletonData>& data() const noexcept { return data_; }
    std::vector<Bone>& bones() noexcept { return bones_; }
    const std::vector<Bone>& bones() const noexcept { return bones_; }
    std::vector<Slot>& slots() noexcept { return slots_; }  // draw order
    const std::vector<Slot>& slots() const noexcept { return slots_; }
    Bone* FindBone(const std::string& name);
    Slot* FindSlot(const std::string& name);

    // The skin attachments come from first (then the data's "default" skin).
    // Entries naming a slot or a bone this skeleton lacks are skipped, each
    // logged once per skin. Null clears it. Slots keep what they show until
    // SetSlotsToSetupPose or SetAttachment.
    void SetSkin(std::shared_ptr<const Skin> skin);
    const std::shared_ptr<const Skin>& skin() const noexcept { return skin_; }

    // The attachment a slot would show under `name`: the skin's, else the
    // default skin's; null when neither has it (or the name is empty).
    std::shared_ptr<const Attachment> GetAttachment(int slot, const std::string& name) const;
    // Shows `name` in the slot (none when empty or not found).
    void SetAttachment(int slot, const std::string& name);

    void SetToSetupPose();
    void SetBonesToSetupPose();
    // Every slot back to its setup colour and setup attachment.
    void SetSlotsToSetupPose();

    // Parents first (the data's order guarantees it).
    void UpdateWorldTransform();

    // A weighted attachment's bone names as this skeleton's bone indices;
    // null when one of them is missing here (the attachment is not drawn).
    const std::vector<int>* ResolveBones(const std::shared_ptr<const Attachment>& attachment);

    // Overall tint, multiplied into every slot.
    Color color{1, 1, 1, 1};

private:
    std::shared_ptr<const SkeletonData> data_;
    std::shared_ptr<const Skin> skin_;
    std::vector<Bone> bones_;
    std::vector<Slot> slots_;
    struct Resolved {
        std::shared_ptr<const Attachment> keep;  // the key stays valid while cached
        std::vector<int> bones;
        bool ok = false;
    };
    std::unordered_map<const Attachment*, Resolved> resolved_;
};

}  // namespace engine::skeleton2d
