#pragma once
// GPU buffers of a mesh: one vertex array with interleaved channels and an
// index buffer holding every sub-mesh. Graphics layer internal.

#include <cstdint>
#include <vector>

#include "engine/core/math.h"

namespace engine {
class Mesh;
}

namespace engine::detail {

struct GpuMesh {
    GpuMesh() = default;
    GpuMesh(const GpuMesh&) = delete;
    GpuMesh& operator=(const GpuMesh&) = delete;
    ~GpuMesh();

    unsigned vao = 0, staticVbo = 0, dynamicVbo = 0, ibo = 0;
    std::uint64_t uploadedVersion = 0;
    struct Range {
        int first = 0;  // index offset
        int count = 0;
    };
    std::vector<Range> subMeshes;
    bool hasColors = false;
};

// Uploads `mesh` when its version changed. With `positions`/`normals`
// (one per vertex) those replace the mesh's own: the deformed copy a skinned
// renderer draws. Returns false when the mesh has nothing to draw.
bool UploadMesh(GpuMesh& gpu, const Mesh& mesh, const std::vector<Vector3>* positions = nullptr,
                const std::vector<Vector3>* normals = nullptr);
// Draws one sub-mesh with whatever program is bound.
void DrawSubMesh(const GpuMesh& gpu, int subMesh);

}  // namespace engine::detail
