#pragma once
// Mesh: vertex data, sub-meshes (triangle lists), skinning data and
// blendshapes.
//
// Ownership: an asset, shared through std::shared_ptr by MeshFilters and
// SkinnedMeshRenderers. Positions are in the mesh's own space (metres,
// left-handed, Y up); triangles are clockwise seen from the front, as the
// renderer culls. Setting vertices keeps the other channels only when their
// length still matches. The GPU copy is refreshed on the next draw after any
// change. Main thread only.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"

namespace engine {

// Four influences per vertex; weights should add up to 1.
struct BoneWeight {
    int boneIndex0 = 0, boneIndex1 = 0, boneIndex2 = 0, boneIndex3 = 0;
    float weight0 = 0, weight1 = 0, weight2 = 0, weight3 = 0;
};

struct Bounds {
    Vector3 center;
    Vector3 extents;
};

struct CombineInstance;
namespace detail {
struct GpuMesh;
}

class Mesh final : public Object {
public:
    Mesh();
    explicit Mesh(std::string name);
    ~Mesh() override;
    Mesh(const Mesh& other);  // a new mesh with the same data

    int vertexCount() const noexcept { return static_cast<int>(vertices_.size()); }
    const std::vector<Vector3>& vertices() const noexcept { return vertices_; }
    void setVertices(std::vector<Vector3> v);
    const std::vector<Vector3>& normals() const noexcept { return normals_; }
    void setNormals(std::vector<Vector3> n);
    const std::vector<Vector4>& tangents() const noexcept { return tangents_; }
    void setTangents(std::vector<Vector4> t);
    const std::vector<Vector2>& uv() const noexcept { return uv_; }
    void setUv(std::vector<Vector2> uv);
    const std::vector<Color>& colors() const noexcept { return colors_; }
    void setColors(std::vector<Color> c);

    int subMeshCount() const noexcept { return static_cast<int>(subMeshes_.size()); }
    void setSubMeshCount(int count);
    // Indices into the vertices; a triangle list. Out-of-range indices are
    // refused (false, logged).
    bool SetTriangles(std::vector<int> triangles, int subMesh);
    const std::vector<int>& GetTriangles(int subMesh) const;
    // All sub-meshes' triangles in order.
    std::vector<int> triangles() const;
    void setTriangles(std::vector<int> t) {
        setSubMeshCount(1);
        SetTriangles(std::move(t), 0);
    }

    const std::vector<BoneWeight>& boneWeights() const noexcept { return boneWeights_; }
    void setBoneWeights(std::vector<BoneWeight> w);
    // One per bone: the inverse of the bone's matrix in the mesh's space at bind time.
    const std::vector<Matrix4x4>& bindposes() const noexcept { return bindposes_; }
    void setBindposes(std::vector<Matrix4x4> b) { bindposes_ = std::move(b); }

    // Blendshapes: one frame each, at full weight 100. Delta arrays hold one
    // entry per vertex (normals may be empty).
    int blendShapeCount() const noexcept { return static_cast<int>(blendShapes_.size()); }
    bool AddBlendShapeFrame(std::string name, float frameWeight, std::vector<Vector3> deltaVertices,
                            std::vector<Vector3> deltaNormals = {}, std::vector<Vector3> deltaTangents = {});
    // "" when out of range.
    std::string GetBlendShapeName(int index) const;
    int GetBlendShapeIndex(std::string_view name) const;  // -1 when absent
    void ClearBlendShapes() { blendShapes_.clear(); }

    struct BlendShape {
        std::string name;
        float frameWeight = 100;
        std::vector<Vector3> deltaVertices, deltaNormals;
    };
    const std::vector<BlendShape>& blendShapes() const noexcept { return blendShapes_; }

    void RecalculateNormals();
    void RecalculateBounds();
    const Bounds& bounds() const noexcept { return bounds_; }
    void Clear();

    // Joins the meshes' vertices and, per combine entry, its sub-mesh's
    // triangles. mergeSubMeshes: all into one sub-mesh, else one sub-mesh
    // per entry. useMatrices: positions and normals go through each entry's
    // transform. Skinning is kept when every mesh has bone weights: the
    // bind poses are appended in entry order and each mesh's bone indices
    // are offset by the bind poses before it. Without matrices, consecutive
    // entries of one mesh (its sub-meshes) share one copy of its vertices.
    // Blendshapes are dropped.
    void CombineMeshes(std::span<const CombineInstance> combine, bool mergeSubMeshes = true, bool useMatrices = true);

    // Bumped on every change; the GPU copy follows it.
    std::uint64_t version() const noexcept { return version_; }
    // The GPU copy for drawing the mesh as it is (graphics layer internal).
    detail::GpuMesh& gpu() const;

private:
    void DestroyNow() override;
    void Touch() noexcept { ++version_; }

    std::vector<Vector3> vertices_, normals_;
    std::vector<Vector4> tangents_;
    std::vector<Vector2> uv_;
    std::vector<Color> colors_;
    std::vector<std::vector<int>> subMeshes_;
    std::vector<BoneWeight> boneWeights_;
    std::vector<Matrix4x4> bindposes_;
    std::vector<BlendShape> blendShapes_;
    Bounds bounds_;
    std::uint64_t version_ = 1;
    mutable std::unique_ptr<detail::GpuMesh> gpu_;
};

struct CombineInstance {
    std::shared_ptr<Mesh> mesh;
    int subMeshIndex = 0;
    Matrix4x4 transform;
};

}  // namespace engine
