/*
 * Turns an in-memory sample set into the input of a bundle packer: an index, "bundles.json", plus
 * the payload files its entries name. Helpers translate meshes, images, clips, controllers and
 * node trees into bytes or JSON, and a small collector gathers them bundle by bundle, putting
 * payloads into one map shared by the whole run. Bundles are compared by a lower-case key, and
 * console aliases are added once the generated bundles are listed, because they are copies of
 * them. Nothing reaches the disk until the whole list has been built and checked; payloads are
 * then written before the index. A second, smaller path does the same for the legacy clothes, with
 * bare lower-case names as bundle paths.
 */
#include "tools/sample-content/bundle_sources.h"
#include "tools/sample-content/spine_role.h"
#include "tools/sample-content/stickers.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <set>

#include <fmt/format.h>

#include "records/role_setting.h"
#include "engine/gfx/gfx_assets.h"
#include "engine/gfx/image_codec.h"
#include "engine/gfx/mesh.h"
#include "engine/io/path.h"
#include "engine/io/storage.h"
#include "tools/sample-content/camera_content.h"
#include "tools/sample-content/engine_clips.h"
#include "tools/sample-content/textures.h"

namespace sample_content {

namespace {

using json = nlohmann::json;

// The cast to unsigned char matters: std::tolower has undefined behaviour for negative values,
// which a plain char can hold for bytes above 127.
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The container's key of a bundle path (lower case, ".data").
std::string KeyOf(const std::string& path) { return Lower(path) + ".data"; }

// A file name for a payload: the asset path made flat and lower case.
std::string FlatName(const std::string& bundlePath, const std::string& asset, const std::string& ext) {
    // Bundle path and asset are joined by two underscores, then everything but letters, digits,
    // '.', '_' and '-' becomes '_'. "Model/MaleRole.prefab" with asset "MaleRole.prefab" and
    // ".json" gives "model_malerole.prefab__malerole.prefab.json". Names that differ only in case
    // or in replaced characters end up the same, so assets of one bundle need names that stay
    // distinct here.
    std::string s = Lower(bundlePath + "__" + asset);
    for (char& c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-') c = '_';
    return s + ext;
}

json Vec3(const glm::vec3& v) { return json::array({v.x, v.y, v.z}); }
json Vec4(const glm::vec4& v) { return json::array({v.x, v.y, v.z, v.w}); }

// The Bip001 tree (and any other root bones) as template nodes; `extra`
// adds components or children to a bone's node.
json SkeletonNodes(const Skeleton& s, const std::function<void(int bone, json& node)>& extra) {
    // Works in two passes: first one flat node per bone, at the bone's own index, then each node
    // is moved into its parent's "children". What is left without a parent is returned as the list
    // of roots.
    std::vector<json> nodes(s.bones.size());
    for (std::size_t i = 0; i < s.bones.size(); ++i) {
        const Bone& b = s.bones[i];
        // The rotation is written with its scalar part last: x, y, z, w.
        json n = {{"name", b.name},
                  {"position", Vec3(b.localPosition)},
                  {"rotation", json::array({b.localRotation.x, b.localRotation.y, b.localRotation.z, b.localRotation.w})},
                  {"scale", Vec3(b.localScale)}};
        // Runs before any child bone is attached, so "children" can only hold what this callback
        // itself has added. It may be an empty function, in which case the plain bone node is
        // kept.
        if (extra) extra(static_cast<int>(i), n);
        nodes[i] = std::move(n);
    }
    // Children after parents in the list: fold from the back.
    for (std::size_t i = s.bones.size(); i-- > 0;) {
        // A parent must stand before its children in the bone list. Walking backwards, node i has
        // then received all its children before it is moved away itself; a child listed before its
        // parent would be attached to a node already moved out, and be lost.
        const int parent = s.bones[i].parent;
        if (parent < 0) continue;
        json& p = nodes[static_cast<std::size_t>(parent)];
        if (!p.contains("children")) p["children"] = json::array();
        // Inserting at the front undoes the backward walk: with bones 1 and 2 under bone 0, bone 2
        // goes in first and bone 1 before it, giving 1, 2. Nodes added by `extra` end up after the
        // child bones.
        p["children"].insert(p["children"].begin(), std::move(nodes[i]));
    }
    json roots = json::array();
    for (std::size_t i = 0; i < s.bones.size(); ++i)
        if (s.bones[i].parent < 0) roots.push_back(std::move(nodes[i]));
    return roots;
}

// Rebuilds the part as an engine mesh under the given name and serialises it. PartNodes uses the
// same name for the asset and for the renderer's reference to it.
std::vector<std::uint8_t> MeshBytes(const Part& p, const std::string& name) {
    engine::Mesh mesh(name);
    std::vector<engine::Vector3> v, n;
    for (const auto& x : p.positions) v.emplace_back(x.x, x.y, x.z);
    for (const auto& x : p.normals) n.emplace_back(x.x, x.y, x.z);
    mesh.setVertices(std::move(v));
    mesh.setNormals(std::move(n));
    std::vector<engine::Vector4> t;
    for (const auto& x : p.tangents) t.emplace_back(x.x, x.y, x.z, x.w);
    mesh.setTangents(std::move(t));
    std::vector<engine::Vector2> uv;
    for (const auto& x : p.uvs) uv.emplace_back(x.x, x.y);
    mesh.setUv(std::move(uv));
    // The count comes first because the loop below fills the submeshes by index, 0 to count - 1.
    // Their order is also the order of the material list in PartNodes.
    mesh.setSubMeshCount(static_cast<int>(p.subMeshes.size()));
    for (std::size_t s = 0; s < p.subMeshes.size(); ++s)
        mesh.SetTriangles(std::vector<int>(p.subMeshes[s].triangles.begin(), p.subMeshes[s].triangles.end()),
                          static_cast<int>(s));
    // Skin weights and bind poses go together and are left out for a rigid part. PartNodes picks
    // the renderer by whether the part has bones, so a part should have both bones and weights or
    // neither.
    if (!p.weights.empty()) {
        std::vector<engine::BoneWeight> w;
        for (const BoneWeight& x : p.weights)
            w.push_back({x.bone[0], x.bone[1], x.bone[2], x.bone[3], x.weight[0], x.weight[1], x.weight[2], x.weight[3]});
        mesh.setBoneWeights(std::move(w));
        std::vector<engine::Matrix4x4> binds;
        for (const glm::mat4& m : p.bindPoses) {
            engine::Matrix4x4 e;
            // Both keep the translation in m[3]: a straight copy.
            for (int c = 0; c < 4; ++c)
                for (int r = 0; r < 4; ++r) e.m[c][r] = m[c][r];
            binds.push_back(e);
        }
        mesh.setBindposes(std::move(binds));
    }
    // Each shape becomes a single frame at weight 100, holding offsets from the base mesh rather
    // than finished positions.
    for (const BlendShape& b : p.blendShapes) {
        std::vector<engine::Vector3> d, dn;
        for (const auto& x : b.deltaPositions) d.emplace_back(x.x, x.y, x.z);
        for (const auto& x : b.deltaNormals) dn.emplace_back(x.x, x.y, x.z);
        mesh.AddBlendShapeFrame(b.name, 100.f, std::move(d), std::move(dn));
    }
    return engine::MeshFormat::Write(mesh);
}

std::vector<std::uint8_t> PngBytes(const Image& im) {
    // Our images keep the bottom row first; PNG files start at the top.
    std::vector<std::uint8_t> topDown(im.rgba.size());
    // Four bytes per pixel. The image's data must hold width x height x 4 bytes, since the loop
    // copies whole rows without checking.
    const std::size_t row = static_cast<std::size_t>(im.width) * 4;
    // Row y goes to row height - 1 - y: in an image of 4 rows, row 0 lands in row 3 and row 1 in
    // row 2.
    for (int y = 0; y < im.height; ++y)
        std::copy_n(im.rgba.begin() + static_cast<std::ptrdiff_t>(y * row), row,
                    topDown.begin() + static_cast<std::ptrdiff_t>((im.height - 1 - y) * row));
    return engine::ImageCodec::EncodePNG(topDown, im.width, im.height, true);
}

// Groups without values are left out of the JSON. Textures are written as {"asset": name} with no
// bundle, meaning the material's own bundle; Rebase looks for just this form when a tree is copied
// elsewhere.
json MaterialJson(const MaterialDesc& m) {
    json j = {{"shader", m.shader}};
    if (!m.colors.empty()) {
        j["colors"] = json::object();
        for (const auto& [k, v] : m.colors) j["colors"][k] = Vec4(v);
    }
    if (!m.vectors.empty()) {
        j["vectors"] = json::object();
        for (const auto& [k, v] : m.vectors) j["vectors"][k] = Vec4(v);
    }
    if (!m.floats.empty()) {
        j["floats"] = json::object();
        for (const auto& [k, v] : m.floats) j["floats"][k] = v;
    }
    if (!m.textures.empty()) {
        j["textures"] = json::object();
        for (const auto& [k, v] : m.textures) j["textures"][k] = {{"asset", v}};
    }
    return j;
}

// The blend shape case gives only the prefix, as the shape's name is not known here. ClipJson
// joins prefix and name itself and calls this for transform channels only.
const char* PropertyOf(Channel c) {
    switch (c) {
        case Channel::LocalPositionX: return "localPosition.x";
        case Channel::LocalPositionY: return "localPosition.y";
        case Channel::LocalPositionZ: return "localPosition.z";
        case Channel::LocalEulerX: return "localEulerAngles.x";
        case Channel::LocalEulerY: return "localEulerAngles.y";
        case Channel::LocalEulerZ: return "localEulerAngles.z";
        case Channel::BlendShape: return "blendShape.";
    }
    return "";
}

json ClipJson(const Clip& clip) {
    json curves = json::array();
    for (const Curve& c : clip.curves) {
        // A key is a bare [time, value] pair, without tangents.
        json keys = json::array();
        for (const Keyframe& k : c.keys) keys.push_back(json::array({k.time, k.value}));
        // The channel decides both the component type and the property. A blend shape "smile"
        // gives "SkinnedMeshRenderer" and "blendShape.smile", while LocalEulerY gives "Transform"
        // and "localEulerAngles.y".
        const bool shape = c.channel == Channel::BlendShape;
        curves.push_back({{"path", c.path},
                          {"type", shape ? "SkinnedMeshRenderer" : "Transform"},
                          {"property", shape ? "blendShape." + c.blendShape : std::string(PropertyOf(c.channel))},
                          {"keys", keys}});
    }
    json out = {{"name", clip.name},
                {"frameRate", clip.frameRate},
                {"wrapMode", clip.loop ? "Loop" : "Once"},
                {"curves", curves}};
    if (!clip.events.empty()) {
        json events = json::array();
        for (const ClipEvent& e : clip.events)
            events.push_back({{"time", e.time}, {"functionName", e.functionName}, {"stringParameter", e.stringParameter}});
        out["events"] = std::move(events);
    }
    return out;
}

// The clips live in a bundle of their own, so each state names that bundle beside the clip.
// `clipBundleKey` has to be the KeyOf form of the path, not the path itself.
json ControllerJson(const Controller& c, const std::string& clipBundleKey) {
    json params = json::array();
    for (const std::string& t : c.triggers) params.push_back({{"name", t}, {"type", "Trigger"}, {"default", 0}});
    json layers = json::array();
    for (const ControllerLayer& l : c.layers) {
        json states = json::array();
        for (const ControllerState& s : l.states) {
            json ts = json::array();
            for (const ControllerTransition& t : s.transitions) {
                json conditions = json::array();
                // A transition without a trigger keeps an empty condition list, which leaves the
                // exit time fields as its only gate.
                if (!t.trigger.empty()) conditions.push_back({{"mode", "If"}, {"parameter", t.trigger}, {"threshold", 0}});
                ts.push_back({{"to", t.destination},
                              {"conditions", conditions},
                              {"hasExitTime", t.hasExitTime},
                              {"exitTime", t.exitTime},
                              {"hasFixedDuration", true},
                              {"duration", t.duration}});
            }
            json st = {{"name", s.name}, {"speed", 1}, {"transitions", ts}};
            // A state without a clip is written without the "clip" key instead of with an empty
            // reference.
            if (!s.clip.empty()) st["clip"] = {{"bundle", clipBundleKey}, {"asset", s.clip}};
            states.push_back(std::move(st));
        }
        layers.push_back({{"name", l.name},
                          {"weight", l.weight},
                          {"blending", "Override"},
                          {"ikPass", l.ikPass},
                          {"defaultState", l.defaultState},
                          {"states", states}});
    }
    return {{"name", c.name}, {"parameters", params}, {"layers", layers}};
}

// Collects a bundle's entries and the payload files they name.
class BundleOut {
public:
    // The file map is held by reference and must outlive this object. Several collectors fill the
    // same map, while the asset list belongs to each collector alone; that lets two of them work
    // on one bundle and have their lists joined later.
    BundleOut(std::string path, std::map<std::string, std::vector<std::uint8_t>>& files)
        : path_(std::move(path)), files_(files) {}
    // Keeps the object inside the index entry itself, so no payload file is made for it.
    void Object(const std::string& name, const std::string& type, json object) {
        assets_.push_back({{"name", name}, {"type", type}, {"object", std::move(object)}});
    }
    // The bytes go into the shared map and the entry records only the flat file name. A second
    // asset with the same flat name replaces the first one's bytes while both entries remain.
    void File(const std::string& name, const std::string& type, const std::string& ext, std::vector<std::uint8_t> bytes) {
        const std::string file = FlatName(path_, name, ext);
        files_[file] = std::move(bytes);
        assets_.push_back({{"name", name}, {"type", type}, {"file", file}});
    }
    // The library's default object type sorts its keys, so equal content gives equal text. The
    // comparison with the file on disk in WriteBundleSources relies on that to leave unchanged
    // files alone.
    void JsonFile(const std::string& name, const std::string& type, const json& j) {
        const std::string text = j.dump(1);
        File(name, type, ".json", std::vector<std::uint8_t>(text.begin(), text.end()));
    }
    // Returns a copy of the list as it stands, so it has to be called after the last asset was
    // added.
    json Entry() const { return {{"path", path_}, {"assets", assets_}}; }

private:
    std::string path_;
    std::map<std::string, std::vector<std::uint8_t>>& files_;
    // Starts as an array so that a bundle without assets gives an empty list and not null.
    json assets_ = json::array();
};

// Meshes, materials and textures of one template; part nodes with renderers.
json PartNodes(const std::string& owner, const Skeleton& skeleton, const std::vector<Part>& parts,
               const std::vector<MaterialDesc>& materials, const std::vector<Image>& images, BundleOut& out) {
    // Images, materials and meshes are added to `out` in that order, and only the node tree is
    // returned. Materials name their textures by asset name, so an image must be stored under the
    // name the material uses.
    for (const Image& im : images) out.File(im.name, "Texture2D", ".png", PngBytes(im));
    for (const MaterialDesc& m : materials) out.Object(m.name, "Material", MaterialJson(m));
    json nodes = json::array();
    for (const Part& p : parts) {
        // The owner's name keeps mesh names apart from the node names: part "Body" of "FemaleRole"
        // gives the mesh "FemaleRole_Body" on a node called "Body".
        const std::string meshName = owner + "_" + p.name;
        out.File(meshName, "Mesh", ".bytes", MeshBytes(p, meshName));
        json mats = json::array();
        // One material per submesh, in submesh order; a material shared by two submeshes is listed
        // twice.
        for (const SubMesh& s : p.subMeshes) mats.push_back({{"asset", s.material}});
        json node = {{"name", p.name}};
        // A part without bones gets a plain filter and renderer pair; one with bones gets a
        // skinned renderer, which holds the mesh itself.
        if (p.bones.empty()) {
            node["components"] = json::array({{{"type", "MeshFilter"}, {"mesh", {{"asset", meshName}}}},
                                              {{"type", "MeshRenderer"}, {"materials", mats}}});
        } else {
            json bones = json::array();
            // Bones are written as skeleton paths in the part's own order, which must be kept.
            // Every name has to exist in the skeleton handed in.
            for (const std::string& b : p.bones) bones.push_back(skeleton.PathOf(skeleton.Find(b)));
            json r = {{"type", "SkinnedMeshRenderer"}, {"mesh", {{"asset", meshName}}}, {"materials", mats},
                      {"bones", bones}};
            if (!p.rootBone.empty()) r["rootBone"] = skeleton.PathOf(skeleton.Find(p.rootBone));
            node["components"] = json::array({r});
        }
        nodes.push_back(std::move(node));
    }
    return nodes;
}

// Every same-bundle reference {"asset": x} below `j` made to name `bundle`.
void Rebase(json& j, const std::string& bundle) {
    if (j.is_object()) {
        // The size limit picks out pure references, which hold "asset" and at most "bundle". A
        // larger object that happens to have an "asset" key is searched further down instead, and
        // a reference that already names another bundle stays as it is.
        if (j.contains("asset") && j["asset"].is_string() && j.size() <= 2 &&
            (!j.contains("bundle") || j["bundle"] == "")) {
            j["bundle"] = bundle;
            return;
        }
        for (auto& [k, v] : j.items()) Rebase(v, bundle);
    } else if (j.is_array()) {
        for (auto& v : j) Rebase(v, bundle);
    }
}

// The controller graph of the female role over three raw compact clips
// (written by the build into "graph-clips/" beside the index: idle, wave,
// nod), and "Model/FemaleRole_Graph.prefab": the role template whose
// ZKAnimator carries the graph, the engine animator off so the graph's pose
// shows. Entry -> Idle (loops) -trigger "wave" 0.3 s-> Wave -End 0.5 s->
// Idle; AnyState -Int == 2, 0.2 s-> Nod -End 0.3 s-> Idle.
json GraphBundles(const RoleTemplate& role, const json& roleRoot) {
    // For "FemaleRole" this is "Animation/FemaleRole_Graph". The template below refers to it
    // through KeyOf, as "animation/femalerole_graph.data".
    const std::string graphBundle = "Animation/" + role.name + "_Graph";
    const std::string graphName = role.name + "_ZKController";
    // A reference by name alone, so the clip assets have to be in the same bundle as the graph.
    // They are added to `assets` further down under the same names.
    auto clip = [](const std::string& name) { return json{{"asset", name}}; };
    auto state = [&](int id, const std::string& name, const std::string& asset, bool loop, float x, float y) {
        return json{{"id", id},
                    {"type", "ZKStateNode"},
                    {"position", {x, y}},
                    {"fields",
                     {{"stateName", name},
                      {"speed", 1},
                      {"bodyClip", {{"bytesAsset", clip(asset)}, {"loop", loop}}},
                      {"faceClip", {{"bytesAsset", nullptr}, {"loop", false}}},
                      {"audioClip", nullptr}}}};
    };
    auto node = [](int id, const std::string& type, json fields, float x, float y) {
        return json{{"id", id}, {"type", type}, {"position", {x, y}}, {"fields", std::move(fields)}};
    };
    auto con = [](int from, int to) {
        return json{{"from", {{"node", from}, {"port", "out"}}}, {"to", {{"node", to}, {"port", "in"}}}};
    };
    // Connections refer to nodes by id, so a changed id must be changed in both lists. Nodes
    // 1-2-3-4 form the wave loop back to Idle, and 5-6-7-8 lead from any state through Nod to Idle
    // as well.
    json graph = {{"format", 1},
                  {"type", "ZKAnimatorController"},
                  {"name", graphName},
                  {"nodes",
                   {node(0, "ZKEntryNode", json::object(), 0, 0), state(1, "Idle", role.name + "_idle", true, 250, 0),
                    node(2, "ZKTriggerTransitionNode", {{"trigger", "wave"}, {"fadeDuration", 0.3}}, 500, -60),
                    state(3, "Wave", role.name + "_wave", false, 700, -60),
                    node(4, "ZKEndStateNode", {{"fadeDuration", 0.5}}, 500, 60),
                    node(5, "ZKAnyStateNode", json::object(), 0, 200),
                    node(6, "ZKIntTransitionNode", {{"value", 2}, {"compare", 1}, {"fadeDuration", 0.2}}, 250, 200),
                    state(7, "Nod", role.name + "_nod", false, 500, 200),
                    node(8, "ZKEndStateNode", {{"fadeDuration", 0.3}}, 700, 200)}},
                  {"connections",
                   {con(0, 1), con(1, 2), con(2, 3), con(3, 4), con(4, 1), con(5, 6), con(6, 7), con(7, 8), con(8, 1)}}};
    json assets = json::array({{{"name", graphName}, {"type", "NodeGraph"}, {"object", graph}}});
    // Only the entries are made here. The three files are not put into the payload map, so
    // WriteBundleSources does not write them.
    for (const char* c : {"idle", "wave", "nod"})
        assets.push_back({{"name", role.name + "_" + c}, {"type", "TextAsset"}, {"file", std::string("graph-clips/") + c + ".bytes"}});

    // The copy goes into another bundle, where the role's meshes, materials and controller are not
    // present. Its same-bundle references are therefore made to name the role's bundle; without
    // that they would point into the new one.
    json root = roleRoot;
    Rebase(root, KeyOf(role.bundlePath));
    root["name"] = role.name + "_Graph";
    for (json& c : root["components"])
        if (c["type"] == "Animator") c["enabled"] = false;
    // Added after Rebase and with its bundle already named, because the graph lives in neither the
    // role's bundle nor the template's.
    root["components"].push_back({{"type", "ZKAnimator"}, {"controller", {{"bundle", KeyOf(graphBundle)}, {"asset", graphName}}}});
    json templ = {{"path", "Model/" + role.name + "_Graph.prefab"},
                  {"assets", {{{"name", role.name + "_Graph.prefab"}, {"type", "GameObject"}, {"object", root}}}}};
    return json::array({{{"path", graphBundle}, {"assets", assets}}, templ});
}

// Returns the clip bundle first, then the two graph bundles for the female role, then the role's
// own bundle. The caller appends them all to the index in this order.
json RoleBundles(const RoleTemplate& role, std::map<std::string, std::vector<std::uint8_t>>& files) {
    json entries = json::array();
    BundleOut clips(ClipBundlePath(role), files);
    for (const Clip& c : role.clips) clips.JsonFile(c.name, "AnimationClip", ClipJson(c));
    entries.push_back(clips.Entry());

    // Collects everything of the role's bundle except the template, which can only be written once
    // its node tree is complete.
    BundleOut out(role.bundlePath, files);
    json root = {{"name", role.name}};
    // The engine animator, and the legacy clip player that receives the
    // role's face keyframe clips (their paths start at the root).
    root["components"] = json::array(
        {{{"type", "Animator"}, {"controller", {{"asset", role.controller.name}}}, {"speed", 1}},
         {{"type", "Animation"}, {"playAutomatically", false}}});
    out.JsonFile(role.controller.name, "AnimatorController", ControllerJson(role.controller, KeyOf(ClipBundlePath(role))));
    json children = PartNodes(role.name, role.skeleton, role.parts, role.materials, role.images, out);
    json skeleton = SkeletonNodes(role.skeleton, [&](int bone, json& node) {
        // Picking shapes as named markers on their bones.
        for (const auto& pick : role.pickColliders) {
            // Called for every bone, so a marker is added when its bone name comes up. Several
            // markers may share a bone, and one whose bone name is not in the skeleton is dropped
            // silently.
            if (pick.bone != role.skeleton.bones[static_cast<std::size_t>(bone)].name) continue;
            if (!node.contains("children")) node["children"] = json::array();
            // A limb's capsule starts at its bone and runs 2 x halfHeight
            // towards the limb's next bone (the farthest child), along the
            // local axis nearest to that direction (bone rotations are
            // identity). Head and body stand upright on their bones.
            const bool limb = pick.name.find("Arm") != std::string::npos || pick.name.find("Leg") != std::string::npos;
            // Stays zero for head, body and any limb bone without a child.
            glm::vec3 segment{0.f};
            if (limb) {
                // Takes the child with the longest offset, which skips short helper bones on the
                // same parent. On equal lengths the first in the list wins.
                for (const Bone& b : role.skeleton.bones)
                    if (b.parent == bone && glm::length(b.localPosition) > glm::length(segment)) segment = b.localPosition;
            }
            const glm::vec3 along = glm::abs(segment);
            // Picks the largest component, with ties going to x, then y. A segment (0.3, -0.05, 0)
            // gives 0, the x axis; a zero segment also gives 0.
            const int axis = along.x >= along.y && along.x >= along.z ? 0 : along.y >= along.z ? 1 : 2;
            const float length = glm::length(segment);
            // Moves the centre halfHeight along the segment. With segment (0, -0.4, 0) and
            // halfHeight 0.15 the factor is 0.375 and the centre (0, -0.15, 0), so the straight
            // part runs from the bone to y = -0.3. The length test avoids a division by zero.
            const glm::vec3 centre = length > 0 ? segment * (pick.halfHeight / length) : glm::vec3{0.f};
            // No half height means a sphere. The capsule's height includes both round ends:
            // halfHeight 0.15 and radius 0.05 give 0.4.
            json shape = pick.halfHeight <= 0
                             ? json{{"type", "SphereCollider"}, {"radius", pick.radius}}
                             : json{{"type", "CapsuleCollider"},
                                    {"radius", pick.radius},
                                    {"height", 2 * (pick.halfHeight + pick.radius)},
                                    {"direction", limb ? axis : 1},
                                    {"center", json::array({centre.x, centre.y, centre.z})}};
            // The marker holds no transform of its own; the offset from the bone is in the
            // collider's centre.
            node["children"].push_back(
                {{"name", pick.name}, {"layer", avatar::RoleSetting::ClickRoleLayer}, {"components", json::array({shape})}});
        }
    });
    for (json& n : skeleton) children.push_back(std::move(n));
    root["children"] = std::move(children);
    // Has to come after the children are set, since GraphBundles copies the finished tree.
    if (role.name == "FemaleRole") {
        for (json& e : GraphBundles(role, root)) entries.push_back(std::move(e));
    }
    const std::string main = role.name + ".prefab";
    // The template goes first: it is the bundle's main asset.
    BundleOut ordered(role.bundlePath, files);
    ordered.JsonFile(main, "GameObject", root);
    json entry = ordered.Entry();
    // Both collectors wrote into the same file map, so joining their asset lists is enough; no
    // payload has to be moved.
    const json rest = out.Entry();
    for (const json& a : rest["assets"]) entry["assets"].push_back(a);
    entries.push_back(std::move(entry));
    return entries;
}

// Builds the cloth's template with its spring bones. Two collectors share the bundle path, as in
// RoleBundles, so that the template comes first in the asset list although its parts are gathered
// before it.
json ClothBundle(const ClothTemplate& c, std::map<std::string, std::vector<std::uint8_t>>& files) {
    BundleOut out(c.bundlePath, files);
    json root = {{"name", c.name}};
    json rest;
    {
        BundleOut assets(c.bundlePath, files);
        json children = PartNodes(c.name, c.skeleton, c.parts, c.materials, c.images, assets);
        std::map<std::string, int> colliderCount;
        std::map<std::string, std::vector<int>> colliderIndex;  // bone -> indices into c.colliders
        // Groups the colliders by bone and keeps their order. The position inside a group is the
        // number the spring chains use further down.
        for (std::size_t i = 0; i < c.colliders.size(); ++i) colliderIndex[c.colliders[i].bone].push_back(static_cast<int>(i));
        json skeleton = SkeletonNodes(c.skeleton, [&](int bone, json& node) {
            const std::string& name = c.skeleton.bones[static_cast<std::size_t>(bone)].name;
            auto it = colliderIndex.find(name);
            if (it == colliderIndex.end()) return;
            // A bone's component list holds nothing but its colliders, in group order, so a
            // collider's place in the list equals its index in the group.
            node["components"] = json::array();
            for (int i : it->second) {
                const SpringCollider& sc = c.colliders[static_cast<std::size_t>(i)];
                node["components"].push_back({{"type", "SpringBoneCollider"},
                                              {"center", Vec3(sc.center)},
                                              {"radius", sc.radius},
                                              {"height", sc.height},
                                              {"direction", sc.direction == ColliderDirection::X   ? "X"
                                                            : sc.direction == ColliderDirection::Y ? "Y"
                                                                                                   : "Z"},
                                              {"bound", sc.bound == ColliderBound::Inside ? "Inside" : "Outside"}});
            }
        });
        for (json& n : skeleton) children.push_back(std::move(n));
        if (!children.empty()) root["children"] = std::move(children);
        json springs = json::array();
        for (const SpringChain& chain : c.springChains) {
            json colliders = json::array();
            for (const std::string& bone : chain.colliders) {
                // A chain may name a bone this skeleton does not have; it is skipped and the other
                // colliders still count.
                const int bi = c.skeleton.Find(bone);
                if (bi < 0) continue;
                // Each named bone contributes all its colliders, addressed by path and place on
                // that bone. If a bone owns entries 4 and 7 of c.colliders, they are written as
                // index 0 and 1. The count test keeps operator[] from adding an empty group.
                const std::size_t n = colliderIndex.count(bone) ? colliderIndex[bone].size() : 0;
                for (std::size_t i = 0; i < n; ++i) colliders.push_back({{"path", c.skeleton.PathOf(bi)}, {"index", i}});
            }
            springs.push_back({{"type", "SpringBone"},
                               {"root", c.skeleton.PathOf(c.skeleton.Find(chain.rootBone))},
                               {"damping", chain.damping},
                               {"elasticity", chain.elasticity},
                               {"stiffness", chain.stiffness},
                               {"radius", chain.radius},
                               {"colliders", colliders}});
        }
        if (!springs.empty()) root["components"] = std::move(springs);
        rest = assets.Entry()["assets"];
    }
    // The tree is turned into text at this call, so children and springs must be in place before
    // it.
    out.JsonFile(c.name + ".prefab", "GameObject", root);
    json entry = out.Entry();
    for (const json& a : rest) entry["assets"].push_back(a);
    return entry;
}

// The names the developer consoles' buttons and their female preset send,
// as copies of generated bundles. Bundle mode loads "<folder>/<name>.prefab",
// the folder mode the name as sent, so a bare name needs both; a full path
// is the same bundle in both modes (bundle files are lower case).
struct ConsoleAlias {
    // The name as sent; it becomes the path of the copy, and its last component the name of the
    // copy's main asset.
    const char* path;
    // Must be the path of a generated bundle. Letter case does not matter for finding the bundle,
    // but the file name has to match the main asset's name exactly.
    const char* source;
};
const ConsoleAlias kConsoleAliases[] = {
    // Role templates: the male button and the role panel's template and default records.
    {"Model/Male.prefab", "Model/MaleRole.prefab"},
    {"Male", "Model/MaleRole.prefab"},
    {"model/FemaleRoleConfig.prefab", "Model/FemaleRole.prefab"},
    {"FemaleRoleConfig", "Model/FemaleRole.prefab"},
    {"femaleRole", "Model/FemaleRole.prefab"},
    // The preset's hair, upper cloth and shoes.
    {"Model/Female/toufa/Female_toufa_0005.prefab", "Model/Female/toufa/Female_toufa_03_mawei.prefab"},
    {"Model/Female/shangshen/Female_shangyi_XFT_0001.prefab", "Model/Female/shangshen/Female_shangyi_BA_01.prefab"},
    {"Model/Female/shangshen/female_gufengfenti_shangzhuang_jxf_0042.prefab",
     "Model/Female/shangshen/Female_shangyi_BA_01.prefab"},
    {"Model/Female/xie/Female_gaogenxie_0002.prefab", "Model/Female/xie/Female_xie_02_gaogenxie.prefab"},
    // The cloth buttons.
    {"Model/Female/shangshen/Female_shangyi_FGJXTL_1004.prefab", "Model/Female/shangshen/Female_shangyi_B_02.prefab"},
    {"Female_shangyi_FGJXTL_1004", "Model/Female/shangshen/Female_shangyi_B_02.prefab"},
    {"Model/Female/toufa/Female_toufa_0002.prefab", "Model/Female/toufa/Female_toufa_02_chang.prefab"},
    {"Female_toufa_0002", "Model/Female/toufa/Female_toufa_02_chang.prefab"},
    {"Model/Female/lianyiqun/Female_lianyiqun_XF_0002.prefab", "Model/Female/lianyiqun/Female_lianyiqun_BP_01.prefab"},
    {"Female_lianyiqun_XF_0002", "Model/Female/lianyiqun/Female_lianyiqun_BP_01.prefab"},
    {"Model/Female/shangshen/Female_shangyi_GXF_0006.prefab", "Model/Female/shangshen/Female_shangyi_BA_01.prefab"},
    {"Female_shangyi_GXF_0006", "Model/Female/shangshen/Female_shangyi_BA_01.prefab"},
    // The preset's makeup textures.
    {"Texture/Eyebrow/female_Eyebrow_0002.tga", "Texture/MakeUp/eyebrow_02.png"},
    {"Texture/Eyeline/Female_eyeliner_0002.tga", "Texture/MakeUp/eyeliner_02.png"},
    {"Texture/EyeMakeupe/female_EyeMakeupe_0003.tga", "Texture/MakeUp/eyeshadow_01.png"},
    {"Texture/EyeLid/female_eyelidD_0001.tga", "Texture/MakeUp/eyelid_01.png"},
    {"Texture/EyeLid/Female_eyelidN_0001.tga", "Texture/MakeUp/eyelidbump_01.png"},
    {"Texture/EyeLashes/Female_eyelash_Diffuse001.tga", "Texture/MakeUp/eyelash_01.png"},
    {"Texture/Pupil/Female_Pupil_Diffuse.png", "Texture/MakeUp/pupil_01.png"},
    {"Texture/Pupil/Female_PupilMask_01.tga", "Texture/MakeUp/pupilmask_01.png"},
    {"Texture/LipGloss/Female_LipGloss_001.tga", "Texture/MakeUp/lipgloss_01.png"},
};

// Copies of `bundles` under the console names, and the stickers once more
// directly under "Emoji/" (the panels list that folder without its
// subfolders) and, for the folder mode, by bare name. False with `error`
// when a source is missing.
bool AddConsoleAliases(json& bundles, std::string* error) {
    // A snapshot of the generated bundles, taken before the list grows. Since it is not extended
    // later, an alias cannot have another alias as its source.
    std::map<std::string, json> byKey;
    for (const json& b : bundles) byKey[KeyOf(b["path"].get<std::string>())] = b;
    std::vector<std::pair<std::string, std::string>> aliases;
    for (const ConsoleAlias& a : kConsoleAliases) aliases.emplace_back(a.path, a.source);
    for (const json& b : bundles) {
        const std::string path = b["path"].get<std::string>();
        const std::string folder = "Emoji/sample/";
        // A prefix test: rfind from position 0 can only match at the start. "Emoji/sample/a.png"
        // then gives the two names "Emoji/a.png" and "a".
        if (path.rfind(folder, 0) != 0) continue;
        const std::string file = path.substr(folder.size());
        aliases.emplace_back("Emoji/" + file, path);
        aliases.emplace_back(file.substr(0, file.rfind('.')), path);
    }
    for (const auto& [path, source] : aliases) {
        auto it = byKey.find(KeyOf(source));
        if (it == byKey.end()) {
            if (error) *error = "console name " + path + ": no generated bundle " + source;
            return false;
        }
        // The loaders take the asset named like the bundle's file as its
        // main asset: the source's main asset takes the new name.
        json copy = it->second;
        // Only the path and one asset name change. Payload entries keep the source's file names,
        // so source and copy share one file, and a makeup texture sent as ".tga" still carries PNG
        // data.
        copy["path"] = path;
        const std::string sourceMain = engine::Path::GetFileName(source);
        bool renamed = false;
        // The remaining assets keep their names, because meshes, materials and textures inside the
        // bundle refer to each other by name.
        for (json& a : copy["assets"])
            if (a["name"] == sourceMain) {
                a["name"] = engine::Path::GetFileName(path);
                renamed = true;
                break;
            }
        // A copy without a renamed main asset would not be found under its new name, so the whole
        // build stops here instead.
        if (!renamed) {
            if (error) *error = "console name " + path + ": " + source + " has no main asset " + sourceMain;
            return false;
        }
        bundles.push_back(std::move(copy));
    }
    return true;
}

}  // namespace

// Used for the clip bundle's own entry and, through KeyOf, for the controller's references to it,
// so the two cannot drift apart.
std::string ClipBundlePath(const RoleTemplate& role) { return "Animation/" + role.name + ".anim"; }

// Gathers all entries and payloads, adds the aliases, checks the extra bundles, and only then
// writes. A false result before the first write leaves both folders as they were; a failed write
// later leaves what was already written. `error` may be null.
bool WriteBundleSources(const SampleSet& set, const std::string& sourceFolder, const std::string& resourceFolder,
                        const json& extraBundles, std::string* error) {
    std::map<std::string, std::vector<std::uint8_t>> files;
    json bundles = json::array();
    for (const RoleTemplate& role : set.roles)
        for (json& e : RoleBundles(role, files)) bundles.push_back(std::move(e));
    for (const ClothTemplate& c : set.clothes) bundles.push_back(ClothBundle(c, files));
    for (const MakeupTexture& m : set.makeup) {
        BundleOut out(m.bundlePath, files);
        // Named like the bundle's file, which makes the texture the main asset and lets
        // AddConsoleAliases find it.
        out.File(engine::Path::GetFileName(m.bundlePath), "Texture2D", ".png", PngBytes(m.image));
        bundles.push_back(out.Entry());
    }
    for (const Clip& c : set.engineClips) {
        // The asset is named like the bundle's file, which makes it the main asset.
        BundleOut out(EngineClipBundlePath(c.name), files);
        out.JsonFile(c.name + ".anim", "AnimationClip", ClipJson(c));
        bundles.push_back(out.Entry());
    }
    for (const SpineBundle& sb : BuildSpineBundles()) {
        BundleOut out(sb.path, files);
        for (const SpineAsset& a : sb.assets) {
            // Images become PNG payloads, template objects stay inside the index, and everything
            // else gets a JSON file of its own.
            if (a.isImage) out.File(a.name, a.type, ".png", PngBytes(a.image));
            else if (a.type == "GameObject") out.Object(a.name, a.type, a.json);
            else out.JsonFile(a.name, a.type, a.json);
        }
        bundles.push_back(out.Entry());
    }
    for (const Clip& c : set.cameraClips) {
        BundleOut out(CameraClipBundlePath(c.name), files);
        out.JsonFile(c.name + ".anim", "AnimationClip", ClipJson(c));
        bundles.push_back(out.Entry());
    }
    for (const BundleImage& b : set.lookupStrips) {
        BundleOut out(b.bundlePath, files);
        out.File(engine::Path::GetFileName(b.bundlePath), "Texture2D", ".png", PngBytes(b.image));
        bundles.push_back(out.Entry());
    }
    // The stickers carry their small payloads inline.
    for (json& sticker : StickerBundles(set)) bundles.push_back(std::move(sticker));
    {
        BundleOut out("Texture/WaterMark/WaterMark.png", files);
        out.File("WaterMark.png", "Texture2D", ".png", PngBytes(WaterMarkImage()));
        bundles.push_back(out.Entry());
    }
    {
        BundleOut out(set.blitMaterial.name + ".mat", files);
        out.Object(set.blitMaterial.name + ".mat", "Material", MaterialJson(set.blitMaterial));
        bundles.push_back(out.Entry());
    }
    // Runs after all generated bundles are listed, as it looks its sources up among them, and
    // before the keys are collected, so that extra bundles cannot take a console name either.
    if (!AddConsoleAliases(bundles, error)) return false;
    std::set<std::string> keys;
    for (const json& b : bundles) keys.insert(KeyOf(b["path"].get<std::string>()));
    // Anything but an array, such as null, means there are no extra bundles.
    if (extraBundles.is_array()) {
        for (const json& b : extraBundles) {
            if (!b.is_object() || !b.contains("path") || !b["path"].is_string()) {
                if (error) *error = "an extra bundle entry without \"path\"";
                return false;
            }
            // Compared by key, so a path that differs from a generated one only in letter case is
            // a clash too.
            if (keys.count(KeyOf(b["path"].get<std::string>()))) {
                if (error) *error = "extra bundle " + b["path"].get<std::string>() + " clashes with a generated one";
                return false;
            }
            bundles.push_back(b);
        }
    }
    std::string why;
    if (!engine::Directory::CreateDirectory(sourceFolder, &why)) {
        if (error) *error = why;
        return false;
    }
    // Files from an earlier run that are no longer generated stay in the folder; the new index
    // just does not name them.
    for (const auto& [name, bytes] : files) {
        const std::string path = engine::Path::Combine(sourceFolder, name);
        // Unchanged files keep their time, so the packer's inputs stay put.
        if (auto old = engine::File::ReadAllBytes(path); old && *old == bytes) continue;
        if (!engine::File::WriteAllBytes(path, bytes, &why)) {
            if (error) *error = why;
            return false;
        }
    }
    // Written after the payloads, so a failed payload write leaves the previous index in place.
    const json index = {{"bundles", bundles}};
    if (!engine::File::WriteAllText(engine::Path::Combine(sourceFolder, "bundles.json"), index.dump(1), &why)) {
        if (error) *error = why;
        return false;
    }
    // An empty resource folder means the tables are not wanted, and the bundle sources are written
    // alone.
    if (!resourceFolder.empty()) {
        for (const TextResource& t : set.tables) {
            // A table's path can contain folders: "CustomeFace/1" becomes "CustomeFace/1.json"
            // below the resource folder, so the directory is made before the file.
            const std::string path = engine::Path::Combine(resourceFolder, t.path + ".json");
            if (!engine::Directory::CreateDirectory(engine::Path::GetDirectoryName(path), &why) ||
                !engine::File::WriteAllText(path, t.text, &why)) {
                if (error) *error = why;
                return false;
            }
        }
    }
    return true;
}

namespace {

std::string LowerText(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The pointers lead into set.clothes and hold only while the set lives and that list is not
// changed. The order of the set is kept.
std::vector<const ClothTemplate*> LegacyClothes(const SampleSet& set) {
    std::vector<const ClothTemplate*> out;
    for (const ClothTemplate& c : set.clothes)
        if (c.kind == Kind::Female && c.slot == 226) out.push_back(&c);
    return out;
}

}  // namespace

// Gives the same names, in the same order, that WriteLegacySources uses as bundle paths, because
// both go through LegacyClothes and LowerText.
std::vector<std::string> LegacyClothNames(const SampleSet& set) {
    std::vector<std::string> names;
    for (const ClothTemplate* c : LegacyClothes(set)) names.push_back(LowerText(c->name));
    return names;
}

bool WriteLegacySources(const SampleSet& set, const std::string& sourceFolder, std::string* error) {
    std::map<std::string, std::vector<std::uint8_t>> files;
    json bundles = json::array();
    for (const ClothTemplate* c : LegacyClothes(set)) {
        // Works on a copy, as the set is const and only the bundle path differs. The cloth's name
        // stays, so the template and mesh assets keep their letter case while the path is lower
        // case.
        ClothTemplate copy = *c;
        copy.bundlePath = LowerText(c->name);
        bundles.push_back(ClothBundle(copy, files));
    }
    std::string why;
    if (!engine::Directory::CreateDirectory(sourceFolder, &why)) {
        if (error) *error = why;
        return false;
    }
    for (const auto& [name, bytes] : files) {
        const std::string path = engine::Path::Combine(sourceFolder, name);
        if (auto old = engine::File::ReadAllBytes(path); old && *old == bytes) continue;
        if (!engine::File::WriteAllBytes(path, bytes, &why)) {
            if (error) *error = why;
            return false;
        }
    }
    // Unlike the main index, this one also states the file extension and the manifest's name.
    const json index = {{"extension", ".assetbundle"}, {"manifest", "LegacyAssets"}, {"bundles", bundles}};
    if (!engine::File::WriteAllText(engine::Path::Combine(sourceFolder, "bundles.json"), index.dump(1), &why)) {
        if (error) *error = why;
        return false;
    }
    return true;
}

}  // namespace sample_content
