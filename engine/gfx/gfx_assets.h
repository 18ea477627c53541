#pragma once
// Joins the graphics module to the bundle container: asset loaders for
// meshes ("Mesh"), textures ("Texture2D", the PNG or JPG file, decoded) and
// materials ("Material", the MaterialData form of asset_types.h with the
// shader found by name and texture references resolved), and template
// serializers for MeshFilter, MeshRenderer, SkinnedMeshRenderer, Camera and
// Light.
//
// Template fields:
//   MeshFilter          {"mesh": ref}
//   MeshRenderer        {"enabled": b, "materials": [ref, ...]}
//   SkinnedMeshRenderer {"enabled": b, "mesh": ref, "materials": [ref, ...],
//                        "bones": [path, ...], "rootBone": path,
//                        "blendShapeWeights": [w, ...]}
//   Camera              {"enabled": b, "fieldOfView": 60, "nearClipPlane": 0.3,
//                        "farClipPlane": 1000, "orthographic": false,
//                        "orthographicSize": 5, "depth": 0,
//                        "clearFlags": "Skybox"|"SolidColor"|"Depth"|"Nothing",
//                        "backgroundColor": [r,g,b,a], "cullingMask": 4294967295,
//                        "main": false}
//   Light               {"enabled": b, "color": [r,g,b,a], "intensity": 1}
// refs are {"bundle": "", "asset": name} (written with the asset's own name,
// in the template's bundle); paths go from the template root's children down
// ("Bip001/Bip001 Pelvis"); a bone outside the tree is written as null.
//
// Mesh payload (".bytes", little-endian):
//   "SMSH" u32 version(1) u32 vertexCount u32 channels
//     (bit 0 normals, 1 tangents, 2 uv, 3 colours, 4 bone weights)
//   positions f32x3[n]; then each present channel: normals f32x3[n],
//   tangents f32x4[n], uv f32x2[n], colours f32x4[n],
//   bone weights (i32x4 indices, f32x4 weights)[n]
//   u32 subMeshCount, per sub-mesh u32 indexCount + u32 indices
//   u32 bindposeCount, f32x16 each (row-major m[row][col])
//   u32 blendShapeCount, per shape u32 nameLength + UTF-8 name,
//     f32 frameWeight, u8 hasNormals, f32x3[n] deltas (+ f32x3[n] normals)
// A payload that is cut short, names an index past the vertices or holds
// counts larger than its bytes is refused whole.
//
// Call once at start-up, on the main thread, before bundles are opened;
// calling again changes nothing.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/gfx/mesh.h"

namespace engine {

class Material;
class TemplateReadContext;

void RegisterGraphicsAssetTypes();

// For the template readers of later layers: the shared handle of the
// material that `ref` names (an asset reference as written above, or null
// for none). Throws TemplateFields::ReadError when it names no material of
// the bundle being read; `what` names the field in that error.
std::shared_ptr<Material> ReadMaterialReference(TemplateReadContext& ctx, const nlohmann::json& ref,
                                                const std::string& what);

class MeshFormat {
public:
    static constexpr const char* kMeshType = "Mesh";
    static std::vector<std::uint8_t> Write(const Mesh& mesh);
    // Null with `error` set when the bytes are not a mesh payload.
    static std::shared_ptr<Mesh> Read(std::span<const std::uint8_t> bytes, const std::string& name,
                                      std::string* error);
};

}  // namespace engine
