/*
 * Builds the bone tree of a role from a few body measurements and answers lookups on it by name,
 * path and position. Bones live in one flat list and point to their parent by index, with -1 for a
 * child of the template root; paths and positions come from following these indices. Building
 * appends bones through a small writer that finds the parent by name among those already added, so
 * parents have to come first. The role template's part and material lookups are linear searches
 * that give a null pointer when nothing matches.
 */
#include "tools/sample-content/skeleton.h"

#include <sstream>

namespace sample_content {

const char* KindName(Kind kind) noexcept { return kind == Kind::Female ? "Female" : "Male"; }

// Compares names exactly, case included, and stops at the first match, so names have to stay
// unique within a skeleton for this lookup to reach every bone.
int Skeleton::Find(const std::string& name) const {
    for (std::size_t i = 0; i < bones.size(); ++i)
        if (bones[i].name == name) return static_cast<int>(i);
    return -1;
}

glm::vec3 Skeleton::WorldPosition(int bone) const {
    glm::vec3 p(0.f);
    // Walks up to the root; bone -1 skips the loop and gives the origin. For the female "Bip001
    // Head" the heights add up to 0.08 + 0.15 + 0.13 + 0.12 + 0.09 + 0 + 0.95 = 1.52.
    for (int b = bone; b >= 0; b = bones[b].parent) p += bones[b].localPosition;
    return p;
}

std::string Skeleton::PathOf(int bone) const {
    if (bone < 0) return "";
    // The recursion ends at -1 with an empty text, so a top bone gets its bare name without a
    // leading slash.
    const std::string parent = PathOf(bones[bone].parent);
    return parent.empty() ? bones[bone].name : parent + "/" + bones[bone].name;
}

int Skeleton::Resolve(const std::string& path) const {
    // Starts at the template root and goes one level down per step, matching the parent as well as
    // the name, so equal names under different parents stay apart. An empty path reads no step and
    // gives -1; a leading or doubled slash yields an empty step, which no bone built here matches.
    int current = -1;
    std::stringstream in(path);
    std::string step;
    while (std::getline(in, step, '/')) {
        int found = -1;
        for (std::size_t i = 0; i < bones.size(); ++i)
            if (bones[i].parent == current && bones[i].name == step) {
                found = static_cast<int>(i);
                break;
            }
        if (found < 0) return -1;
        current = found;
    }
    return current;
}

// The pointer refers into the parts vector, so it is valid only until that vector is changed or
// the template is destroyed.
const Part* RoleTemplate::FindPart(const std::string& n) const {
    for (const Part& p : parts)
        if (p.name == n) return &p;
    return nullptr;
}

const MaterialDesc* RoleTemplate::FindMaterial(const std::string& n) const {
    for (const MaterialDesc& m : materials)
        if (m.name == n) return &m;
    return nullptr;
}

// The female keeps the struct's defaults, the male overrides each field. The head radii and eye
// distance are final metres, not to be multiplied by the scale.
Proportions ProportionsOf(Kind kind) {
    Proportions p;
    if (kind == Kind::Male) {
        p.scale = 1.07f;
        p.shoulderHalf = 0.205f;
        p.hipHalf = 0.095f;
        p.headRadii = {0.088f, 0.112f, 0.098f};
        p.eyeHalf = 0.033f;
    }
    return p;
}

// Follows the order of the face bones' Add calls in BuildSkeleton; a bone added, removed or moved
// there needs the same change here.
std::vector<std::string> FaceBoneNames() {
    return {"etou",   "zuomei", "youmei", "zuoyan", "youyan", "biliang",        "bitou",        "zuosai",
            "yousai", "zuizuo", "zuiyou", "shangchunzhong", "xiachunzhong", "xiaba", "zuoer", "youer"};
}

namespace {

class SkeletonWriter {
public:
    explicit SkeletonWriter(Skeleton& s) : s_(s) {}
    int Add(const std::string& name, const std::string& parent, glm::vec3 local) {
        Bone b;
        b.name = name;
        // The parent has to be in the list already: for an unknown name Find gives -1, which hangs
        // the bone on the template root without any error.
        b.parent = parent.empty() ? -1 : s_.Find(parent);
        b.localPosition = local;
        s_.bones.push_back(b);
        return static_cast<int>(s_.bones.size() - 1);
    }

private:
    Skeleton& s_;
};

}  // namespace

glm::vec3 HeadCenter(const Skeleton& skeleton, Kind kind) {
    const Proportions p = ProportionsOf(kind);
    // Repeats the head centre offset of BuildSkeleton, so the two must change together. For the
    // female the height is 1.52 + 0.108 * 0.82, about 1.609 m.
    return skeleton.WorldPosition(skeleton.Find("Bip001 Head")) + glm::vec3(0, p.headRadii.y * 0.82f, 0.004f);
}

Skeleton BuildSkeleton(Kind kind) {
    const Proportions p = ProportionsOf(kind);
    const float k = p.scale;
    Skeleton s;
    SkeletonWriter w(s);
    w.Add("Bip001", "", {0, 0.95f * k, 0});
    w.Add("Bip001 Pelvis", "Bip001", {0, 0, 0});
    // The centre-of-mass node the module's binder roots special cloth bones at.
    w.Add("Bip001_Com", "Bip001", {0, 0, 0});
    w.Add("Bip001 Spine", "Bip001 Pelvis", {0, 0.09f * k, 0});
    w.Add("Bip001 Spine1", "Bip001 Spine", {0, 0.12f * k, 0});
    w.Add("Bip001 Spine2", "Bip001 Spine1", {0, 0.13f * k, 0});
    w.Add("Bip001 Neck", "Bip001 Spine2", {0, 0.15f * k, 0});
    w.Add("Bip001 Head", "Bip001 Neck", {0, 0.08f * k, 0});

    // Offsets on the head are not multiplied by k, as the radii are given per kind. For the
    // female, c.y is about 0.089, front is 0.004 + 0.094 = 0.098 and eyeY is about 0.101.
    const glm::vec3 r = p.headRadii;
    const glm::vec3 c(0, r.y * 0.82f, 0.004f);  // head centre relative to the head bone
    const float front = c.z + r.z;              // z of the face surface at the centre line
    const float e = p.eyeHalf;
    const float eyeY = c.y + 0.012f;
    w.Add("CameraHead", "Bip001 Head", {0, c.y, 0});
    w.Add("HairPoint", "Bip001 Head", {0, c.y + r.y, 0});
    w.Add("etou", "Bip001 Head", {0, eyeY + 0.05f, front - 0.018f});
    w.Add("zuomei", "Bip001 Head", {-e, eyeY + 0.024f, front - 0.012f});
    w.Add("youmei", "Bip001 Head", {e, eyeY + 0.024f, front - 0.012f});
    // Eye centres (the pupil bones turn the eyeballs).
    w.Add("zuoyan", "Bip001 Head", {-e, eyeY, front - 0.02f});
    w.Add("youyan", "Bip001 Head", {e, eyeY, front - 0.02f});
    w.Add("biliang", "Bip001 Head", {0, eyeY - 0.004f, front + 0.002f});
    w.Add("bitou", "Bip001 Head", {0, eyeY - 0.032f, front + 0.012f});
    w.Add("zuosai", "Bip001 Head", {-0.05f, eyeY - 0.035f, front - 0.03f});
    w.Add("yousai", "Bip001 Head", {0.05f, eyeY - 0.035f, front - 0.03f});
    w.Add("zuizuo", "Bip001 Head", {-0.022f, eyeY - 0.062f, front - 0.012f});
    w.Add("zuiyou", "Bip001 Head", {0.022f, eyeY - 0.062f, front - 0.012f});
    w.Add("shangchunzhong", "Bip001 Head", {0, eyeY - 0.055f, front - 0.002f});
    w.Add("xiachunzhong", "Bip001 Head", {0, eyeY - 0.069f, front - 0.004f});
    w.Add("xiaba", "Bip001 Head", {0, eyeY - 0.098f, front - 0.02f});
    w.Add("zuoer", "Bip001 Head", {-r.x, c.y, c.z - 0.01f});
    w.Add("youer", "Bip001 Head", {r.x, c.y, c.z - 0.01f});

    for (const char* side : {"L", "R"}) {
        const float sx = side[0] == 'L' ? -1.f : 1.f;  // the role faces +z: its left is -x
        const std::string b = std::string("Bip001 ") + side + " ";
        w.Add(b + "Clavicle", "Bip001 Spine2", {sx * 0.02f * k, 0.12f * k, 0});
        // The clavicle's own offset is taken off again, so the shoulder joint ends exactly
        // shoulderHalf from the centre line: 0.02 + 0.15 = 0.17 for the female.
        w.Add(b + "UpperArm", b + "Clavicle", {sx * (p.shoulderHalf - 0.02f * k), 0, 0});
        // A-pose: the arms hang down and slightly out.
        w.Add(b + "Forearm", b + "UpperArm", {sx * 0.07f * k, -0.26f * k, 0});
        w.Add(b + "Hand", b + "Forearm", {sx * 0.05f * k, -0.24f * k, 0.01f});
        // Wrist and palm mount points of the hand props.
        w.Add(b + "shouwan", b + "Forearm", {sx * 0.047f * k, -0.225f * k, 0.01f});
        w.Add(b + "shouxin", b + "Hand", {sx * 0.012f * k, -0.05f * k, 0.012f});
        // Fingers: thumb (0) to little finger (4), two segments each. Their
        // names carry "_01", as the cloth bone-name rule maps finger names to.
        for (int f = 0; f < 5; ++f) {
            const std::string finger = b + "Finger" + std::to_string(f) + "_01";
            // Fingers 1 to 4 sit 0.014 apart from front to back, z running from 0.022 to -0.020;
            // the thumb starts higher up the hand and further forward.
            const glm::vec3 root = f == 0 ? glm::vec3(sx * 0.005f, -0.03f, 0.028f)
                                          : glm::vec3(sx * 0.012f, -0.085f, 0.022f - 0.014f * (f - 1));
            w.Add(finger, b + "Hand", root * k);
            const glm::vec3 step = f == 0 ? glm::vec3(sx * 0.004f, -0.025f, 0.01f) : glm::vec3(sx * 0.002f, -0.032f, 0);
            w.Add(b + "Finger" + std::to_string(f) + "1_01", finger, step * k);
        }
        // Female heights down the leg: hip joint 0.95 - 0.05 = 0.90, knee 0.48, ankle 0.08, toe
        // 0.02, just above the floor at y = 0. Changing a segment or the height of "Bip001" moves
        // the feet off the floor.
        w.Add(b + "Thigh", "Bip001 Pelvis", {sx * p.hipHalf, -0.05f * k, 0});
        w.Add(b + "Calf", b + "Thigh", {0, -0.42f * k, 0.005f});
        w.Add(b + "Foot", b + "Calf", {0, -0.40f * k, -0.01f});
        w.Add(b + "Toe0", b + "Foot", {0, -0.06f * k, 0.12f * k});
    }
    return s;
}

}  // namespace sample_content
