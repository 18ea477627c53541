/*
 * Holds the live pose of one SkeletonData: local bone values, their world matrices, and the colour
 * and attachment of each slot. Callers change local values first and then call
 * UpdateWorldTransform; until then the world values still show the earlier pose. Attachments are
 * looked up by slot and name, in the chosen skin first and the default skin second. Bones and
 * slots point into the shared data, which the skeleton keeps alive.
 */
#include "engine/skeleton2d/skeleton.h"

#include <cmath>
#include <numbers>

namespace engine::skeleton2d {

namespace {
constexpr float kDegToRad = std::numbers::pi_v<float> / 180.0f;
constexpr float kRadToDeg = 180.0f / std::numbers::pi_v<float>;
}  // namespace

void Bone::SetToSetupPose() {
    x = data->x;
    y = data->y;
    rotation = data->rotation;
    scaleX = data->scaleX;
    scaleY = data->scaleY;
}

// The angle of the bone's x axis, (a, c), in the world, so it includes the parents' rotation and
// scale.
float Bone::worldRotation() const { return std::atan2(c, a) * kRadToDeg; }

// Inverts the bone's world matrix. For a bone at (10, 0) turned by 90 degrees, the world point
// (10, 5) gives (5, 0).
Vector2 Bone::WorldToLocal(float wx, float wy) const {
    const float det = a * d - b * c;
    // A bone scaled to nothing on an axis has no inverse, so a default vector is returned instead
    // of dividing by almost zero.
    if (std::abs(det) < 1e-12f) return {};
    const float dx = wx - worldX, dy = wy - worldY;
    return {(d * dx - b * dy) / det, (a * dy - c * dx) / det};
}

Skeleton::Skeleton(std::shared_ptr<const SkeletonData> data) : data_(std::move(data)) {
    bones_.resize(data_->bones.size());
    for (std::size_t i = 0; i < bones_.size(); ++i) {
        bones_[i].data = &data_->bones[i];
        bones_[i].parent = data_->bones[i].parent;
    }
    slots_.resize(data_->slots.size());
    for (std::size_t i = 0; i < slots_.size(); ++i) slots_[i].data = &data_->slots[i];
    // Needs the data pointers set above, and the world transform in turn needs the local values
    // written here.
    SetToSetupPose();
    UpdateWorldTransform();
}

Bone* Skeleton::FindBone(const std::string& name) {
    const int i = data_->FindBone(name);
    return i < 0 ? nullptr : &bones_[static_cast<std::size_t>(i)];
}

Slot* Skeleton::FindSlot(const std::string& name) {
    const int i = data_->FindSlot(name);
    return i < 0 ? nullptr : &slots_[static_cast<std::size_t>(i)];
}

// Slots keep their present attachments; the new skin shows once an attachment is set again, for
// example by SetSlotsToSetupPose. The loop only reports entries that do not fit this data and
// removes nothing from the skin.
void Skeleton::SetSkin(std::shared_ptr<const Skin> skin) {
    skin_ = std::move(skin);
    if (!skin_) return;
    for (const auto& [key, attachment] : skin_->entries()) {
        if (data_->FindSlot(key.first) < 0) {
            skin_->WarnOnce("skin " + skin_->name() + ": no slot " + key.first + " in " + data_->name() +
                            ", attachment " + key.second + " skipped");
            continue;
        }
        if (attachment && attachment->isWeighted()) {
            for (const std::string& bone : attachment->boneNames) {
                if (data_->FindBone(bone) >= 0) continue;
                skin_->WarnOnce("skin " + skin_->name() + ": no bone " + bone + " in " + data_->name() +
                                ", attachment " + key.second + " skipped");
                break;
            }
        }
    }
}

std::shared_ptr<const Attachment> Skeleton::GetAttachment(int slot, const std::string& name) const {
    if (name.empty() || slot < 0 || slot >= static_cast<int>(slots_.size())) return nullptr;
    const std::string& slotName = data_->slots[static_cast<std::size_t>(slot)].name;
    if (skin_)
        if (auto a = skin_->GetAttachment(slotName, name)) return a;
    if (auto def = data_->defaultSkin()) return def->GetAttachment(slotName, name);
    return nullptr;
}

void Skeleton::SetAttachment(int slot, const std::string& name) {
    if (slot < 0 || slot >= static_cast<int>(slots_.size())) return;
    Slot& s = slots_[static_cast<std::size_t>(slot)];
    s.attachment = GetAttachment(slot, name);
    // A name that finds nothing clears both fields, so the stored name always matches what the
    // slot shows.
    s.attachmentName = s.attachment ? name : std::string();
}

void Skeleton::SetToSetupPose() {
    SetBonesToSetupPose();
    SetSlotsToSetupPose();
}

void Skeleton::SetBonesToSetupPose() {
    for (Bone& b : bones_) b.SetToSetupPose();
}

void Skeleton::SetSlotsToSetupPose() {
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        slots_[i].color = slots_[i].data->color;
        SetAttachment(static_cast<int>(i), slots_[i].data->attachment);
    }
}

// A single pass in list order, so a parent has to come before its children or they would use its
// old matrix. A child at x 10 under a parent at (5, 5) turned by 90 degrees lands at (5, 15).
void Skeleton::UpdateWorldTransform() {
    for (Bone& bone : bones_) {
        const float r = bone.rotation * kDegToRad;
        const float cs = std::cos(r), sn = std::sin(r);
        const float la = cs * bone.scaleX, lb = -sn * bone.scaleY;
        const float lc = sn * bone.scaleX, ld = cs * bone.scaleY;
        if (bone.parent < 0) {
            bone.a = la;
            bone.b = lb;
            bone.c = lc;
            bone.d = ld;
            bone.worldX = bone.x;
            bone.worldY = bone.y;
            continue;
        }
        const Bone& p = bones_[static_cast<std::size_t>(bone.parent)];
        bone.a = p.a * la + p.b * lc;
        bone.b = p.a * lb + p.b * ld;
        bone.c = p.c * la + p.d * lc;
        bone.d = p.c * lb + p.d * ld;
        bone.worldX = p.a * bone.x + p.b * bone.y + p.worldX;
        bone.worldY = p.c * bone.x + p.d * bone.y + p.worldY;
    }
}

// Maps the attachment's bone names to indices once and caches the outcome, including failure: a
// single missing bone makes the result null. An attachment without bone names gives an empty list,
// not null.
const std::vector<int>* Skeleton::ResolveBones(const std::shared_ptr<const Attachment>& attachment) {
    auto it = resolved_.find(attachment.get());
    if (it == resolved_.end()) {
        Resolved r;
        // The cache is keyed by address, so holding the attachment keeps that address from being
        // reused by another one.
        r.keep = attachment;
        r.ok = true;
        for (const std::string& name : attachment->boneNames) {
            const int i = data_->FindBone(name);
            if (i < 0) r.ok = false;
            r.bones.push_back(i);
        }
        it = resolved_.emplace(attachment.get(), std::move(r)).first;
    }
    return it->second.ok ? &it->second.bones : nullptr;
}

}  // namespace engine::skeleton2d
