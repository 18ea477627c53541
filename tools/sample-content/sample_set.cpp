/*
 * Generates the complete sample set in one call and reduces a finished set to one 64-bit number.
 * Generation runs the builders one after another and collects their results; the engine clips
 * depend on an earlier step, as they need a role's skeleton. The fingerprint walks the set
 * container by container and feeds names, numbers and raw arrays into one running hash through a
 * small helper per data type. The hash state carries over from call to call, so the order of the
 * walk is part of the result: moving or adding a call changes the fingerprint of unchanged data.
 */
#include "tools/sample-content/sample_set.h"

#include <cstring>

#include "tools/sample-content/bone_tables.h"
#include "tools/sample-content/camera_content.h"
#include "tools/sample-content/clothes.h"
#include "tools/sample-content/engine_clips.h"
#include "tools/sample-content/role_template.h"
#include "tools/sample-content/textures.h"

namespace sample_content {

SampleSet BuildSampleSet() {
    SampleSet set;
    for (Kind kind : {Kind::Female, Kind::Male}) {
        set.roles.push_back(BuildRoleTemplate(kind));
        // The clothes of both kinds share one list, the female ones first. Each is moved out of
        // the temporary vector, which lives until the loop ends, so meshes and images are not
        // duplicated.
        for (ClothTemplate& c : BuildClothes(kind)) set.clothes.push_back(std::move(c));
    }
    set.makeup = BuildMakeupTextures();
    set.tables = BuildBoneTables();
    set.blitMaterial.name = "makeup_blit";
    set.blitMaterial.shader = "Hidden/MakeupBlit";
    set.blitMaterial.colors = {{"_MixColor", {1, 1, 1, 1}}};
    set.blitMaterial.vectors = {{"_Center_Scale", {0, 0, 1, 1}}};
    set.blitMaterial.floats = {{"_isFlip", 1.f}, {"_ArcAlpha", 0.f}};
    // Needs the roles built above, as front() on an empty vector is undefined. The loop starts
    // with Kind::Female, so these clips are built on the female skeleton.
    set.engineClips = BuildEngineClips(set.roles.front().skeleton);
    set.cameraClips = BuildCameraClips();
    set.lookupStrips = BuildLookupStrips();
    return set;
}

namespace {

class Hasher {
public:
    void Bytes(const void* data, std::size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        // Xor first, then multiply, with the product wrapping modulo 2^64. A size of 0 leaves the
        // state as it is.
        for (std::size_t i = 0; i < size; ++i) h_ = (h_ ^ p[i]) * 1099511628211ull;
    }
    void Text(const std::string& s) {
        // The length goes in before the characters, so neighbouring texts can't run together: "ab"
        // then "c" hashes 2, a, b, 1, c, while "a" then "bc" hashes 1, a, 2, b, c.
        Int(static_cast<std::int64_t>(s.size()));
        Bytes(s.data(), s.size());
    }
    void Int(std::int64_t v) { Bytes(&v, sizeof v); }
    // Takes the bit pattern, so 0.0 and -0.0 count as different values.
    void Float(float v) { Bytes(&v, sizeof v); }
    // T has to be free of padding, whose bytes would be arbitrary. The count is in elements: three
    // Keyframes of two floats each add the count 3 and then 24 raw bytes.
    template <class T>
    void Floats(const std::vector<T>& v) {
        Int(static_cast<std::int64_t>(v.size()));
        if (!v.empty()) Bytes(v.data(), v.size() * sizeof(T));
    }
    std::uint64_t value() const { return h_; }

private:
    std::uint64_t h_ = 1469598103934665603ull;
};

void HashSkeleton(Hasher& h, const Skeleton& s) {
    for (const Bone& b : s.bones) {
        h.Text(b.name);
        h.Int(b.parent);
        h.Bytes(&b.localPosition, sizeof b.localPosition);
        h.Bytes(&b.localRotation, sizeof b.localRotation);
        h.Bytes(&b.localScale, sizeof b.localScale);
    }
}

void HashPart(Hasher& h, const Part& p) {
    h.Text(p.name);
    h.Floats(p.positions);
    h.Floats(p.normals);
    h.Floats(p.tangents);
    h.Floats(p.uvs);
    for (const SubMesh& sm : p.subMeshes) {
        h.Text(sm.material);
        h.Floats(sm.triangles);
    }
    for (const std::string& b : p.bones) h.Text(b);
    h.Text(p.rootBone);
    h.Floats(p.weights);
    h.Floats(p.bindPoses);
    for (const BlendShape& b : p.blendShapes) {
        h.Text(b.name);
        h.Floats(b.deltaPositions);
        h.Floats(b.deltaNormals);
    }
}

void HashMaterial(Hasher& h, const MaterialDesc& m) {
    h.Text(m.name);
    h.Text(m.shader);
    // std::map iterates in key order, so the order in which properties were inserted has no effect
    // on the hash. The comma operator guarantees key before value.
    for (const auto& [k, v] : m.colors) h.Text(k), h.Bytes(&v, sizeof v);
    for (const auto& [k, v] : m.vectors) h.Text(k), h.Bytes(&v, sizeof v);
    for (const auto& [k, v] : m.floats) h.Text(k), h.Float(v);
    for (const auto& [k, v] : m.textures) h.Text(k), h.Text(v);
}

void HashImage(Hasher& h, const Image& im) {
    h.Text(im.name);
    h.Int(im.width);
    h.Int(im.height);
    h.Floats(im.rgba);
}

void HashClip(Hasher& h, const Clip& c) {
    h.Text(c.name);
    h.Float(c.length);
    for (const Curve& cv : c.curves) {
        h.Text(cv.path);
        h.Int(static_cast<int>(cv.channel));
        h.Text(cv.blendShape);
        h.Floats(cv.keys);
    }
    for (const ClipEvent& e : c.events) {
        h.Float(e.time);
        h.Text(e.functionName);
        h.Text(e.stringParameter);
    }
}

}  // namespace

std::uint64_t Fingerprint(const SampleSet& set) {
    Hasher h;
    for (const RoleTemplate& r : set.roles) {
        h.Text(r.name);
        h.Text(r.bundlePath);
        HashSkeleton(h, r.skeleton);
        for (const Part& p : r.parts) HashPart(h, p);
        for (const MaterialDesc& m : r.materials) HashMaterial(h, m);
        for (const Image& im : r.images) HashImage(h, im);
        for (const Clip& c : r.clips) HashClip(h, c);
        for (const ControllerLayer& l : r.controller.layers)
            for (const ControllerState& s : l.states) h.Text(l.name + "/" + s.name + "/" + s.clip);
    }
    for (const ClothTemplate& c : set.clothes) {
        h.Text(c.bundlePath);
        h.Int(c.slot);
        h.Text(c.mountBone);
        HashSkeleton(h, c.skeleton);
        for (const Part& p : c.parts) HashPart(h, p);
        for (const MaterialDesc& m : c.materials) HashMaterial(h, m);
        for (const Image& im : c.images) HashImage(h, im);
        for (const SpringChain& s : c.springChains) h.Text(s.rootBone);
    }
    for (const MakeupTexture& m : set.makeup) {
        h.Text(m.field);
        h.Text(m.bundlePath);
        HashImage(h, m.image);
    }
    for (const TextResource& t : set.tables) h.Text(t.path), h.Text(t.text);
    HashMaterial(h, set.blitMaterial);
    for (const Clip& c : set.engineClips) HashClip(h, c);
    for (const Clip& c : set.cameraClips) HashClip(h, c);
    for (const BundleImage& b : set.lookupStrips) {
        h.Text(b.bundlePath);
        HashImage(h, b.image);
    }
    return h.value();
}

}  // namespace sample_content
