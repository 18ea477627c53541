#pragma once
// Building blocks of the sample meshes: a builder that appends primitives
// (ellipsoids, tapered tubes, boxes, strips) to a Part with positions,
// normals and UVs, skins every vertex by its distance to a set of bone
// segments, and finishes the part with tangents, bind poses and normal deltas
// of its blendshapes.

#include <functional>
#include <string>
#include <vector>

#include "tools/sample-content/sample_types.h"

namespace sample_content::detail {

// Maps a vertex (template space) to a UV.
using UvMap = std::function<glm::vec2(const glm::vec3& position, const glm::vec2& param)>;

// A UV rectangle: the primitive's own (s, t) parameter in 0..1 lands in it.
UvMap RectUv(glm::vec2 lower, glm::vec2 upper);

// Vertex displacement for a blendshape: position in template space -> delta.
using Displacement = std::function<glm::vec3(const glm::vec3& position, int vertex)>;

class MeshBuilder {
public:
    MeshBuilder(Part& part, const Skeleton& skeleton);

    // Bones that the primitives added next are skinned to (segment from the
    // bone to its first listed child, or a point for a leaf); an empty list
    // leaves the vertices unskinned (static meshes).
    void SetSkinBones(std::vector<std::string> bones);
    // Custom skinning for the next primitives: (bone, raw weight) pairs per
    // vertex; the four largest are kept and normalised. Cleared by SetSkinBones.
    using SkinFunction = std::function<std::vector<std::pair<std::string, float>>(const glm::vec3& position)>;
    void SetSkinFunction(SkinFunction skin);
    // Sub-mesh that the next primitives go to (created on demand).
    void SetSubMesh(int index, const std::string& material);

    // Ellipsoid of `radii` around `center`; `rings` x `segments` quads.
    // thetaMax (radians, <= pi) cuts it open at the bottom (a cap).
    void AddEllipsoid(glm::vec3 center, glm::vec3 radii, int rings, int segments, const UvMap& uv,
                      float thetaMax = 3.14159265f);
    // Closed tapered tube from `a` to `b` with radii ra, rb and end caps;
    // `flatten` scales the radius along z (1 = round).
    void AddTube(glm::vec3 a, glm::vec3 b, float ra, float rb, int segments, int rings, const UvMap& uv,
                 float flatten = 1.f, bool caps = true);
    // Axis-aligned box with rounded-looking normals (per-face normals).
    void AddBox(glm::vec3 center, glm::vec3 halfSize, const UvMap& uv);
    // Raw grid: rows x cols vertices from a position function of (s, t) in 0..1,
    // triangulated clockwise when seen from the side the normals face; normals
    // come from the grid's derivatives. `flip` swaps the facing.
    void AddGrid(int rows, int cols, const std::function<glm::vec3(float s, float t)>& at, const UvMap& uv,
                 bool flip = false);

    // Appends a blendshape whose deltas come from `move`; the normal deltas
    // follow from the displaced surface.
    void AddBlendShape(const std::string& name, const Displacement& move);

    // Tangents, bind poses and the bone list; call once at the end.
    void Finish();

    std::size_t vertexCount() const { return part_.positions.size(); }

private:
    void Skin(const glm::vec3& p);
    void Triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c);
    int BoneSlot(const std::string& name);

    Part& part_;
    const Skeleton& skeleton_;
    std::vector<std::string> skinBones_;
    SkinFunction skinFunction_;
    int subMesh_ = 0;
};

// Normals recomputed from the triangles of all sub-meshes (area weighted).
std::vector<glm::vec3> SmoothNormals(const std::vector<glm::vec3>& positions, const std::vector<SubMesh>& subMeshes);

// Smooth falloff 1 at distance 0 to 0 at `radius`.
float Falloff(float distance, float radius);

}  // namespace sample_content::detail
