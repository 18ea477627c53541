/*
 * Holds mesh data on the CPU, edits and combines it, and copies it to OpenGL buffers for drawing.
 * Edits that affect the uploaded data raise the version through Touch; UploadMesh compares that
 * number with the one it last uploaded and refills the buffers when they differ. DrawSubMesh then
 * draws one index range recorded by that upload, so an upload has to come first. Per-vertex
 * channels are parallel arrays indexed like the vertices, and a missing channel is filled with
 * defaults at upload.
 */
#include "engine/gfx/mesh.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "engine/core/debug.h"
#include "engine/gfx/detail/device.h"
#include "engine/gfx/detail/gl.h"
#include "engine/gfx/detail/gpu_mesh.h"

namespace engine {

namespace {
// GetTriangles returns a reference, so its out-of-range answer needs an empty list that outlives
// the call.
const std::vector<int> kNoTriangles;
}

// Starting with one empty sub-mesh lets SetTriangles with sub-mesh 0 work without a call to
// setSubMeshCount.
Mesh::Mesh() : Object("Mesh") { subMeshes_.resize(1); }
Mesh::Mesh(std::string name) : Object(std::move(name)) { subMeshes_.resize(1); }
// Defined here, where GpuMesh is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
Mesh::~Mesh() = default;

// The GPU copy and the version are left out: the new mesh starts at version 1 and gets buffers of
// its own when gpu() is first used.
Mesh::Mesh(const Mesh& other)
    : Object(other),
      vertices_(other.vertices_),
      normals_(other.normals_),
      tangents_(other.tangents_),
      uv_(other.uv_),
      colors_(other.colors_),
      subMeshes_(other.subMeshes_),
      boneWeights_(other.boneWeights_),
      bindposes_(other.bindposes_),
      blendShapes_(other.blendShapes_),
      bounds_(other.bounds_) {}

void Mesh::DestroyNow() {
    gpu_.reset();
    Object::DestroyNow();
}

// Created on first use and still without GL objects; UploadMesh generates those.
detail::GpuMesh& Mesh::gpu() const {
    if (!gpu_) gpu_ = std::make_unique<detail::GpuMesh>();
    return *gpu_;
}

// A channel whose length no longer matches is emptied, since its entries could not be paired with
// the new vertices. Set the vertices first and the other channels after them.
void Mesh::setVertices(std::vector<Vector3> v) {
    vertices_ = std::move(v);
    std::size_t n = vertices_.size();
    if (normals_.size() != n) normals_.clear();
    if (tangents_.size() != n) tangents_.clear();
    if (uv_.size() != n) uv_.clear();
    if (colors_.size() != n) colors_.clear();
    if (boneWeights_.size() != n) boneWeights_.clear();
    RecalculateBounds();
    Touch();
}
// The channel setters accept any length. UploadMesh fills in entries that are missing, and
// CombineMeshes drops a channel whose length differs from the vertex count.
void Mesh::setNormals(std::vector<Vector3> n) { normals_ = std::move(n); Touch(); }
void Mesh::setTangents(std::vector<Vector4> t) { tangents_ = std::move(t); Touch(); }
void Mesh::setUv(std::vector<Vector2> uv) { uv_ = std::move(uv); Touch(); }
void Mesh::setColors(std::vector<Color> c) { colors_ = std::move(c); Touch(); }
void Mesh::setBoneWeights(std::vector<BoneWeight> w) { boneWeights_ = std::move(w); Touch(); }

// Shrinking discards the last sub-meshes, growing appends empty ones, and a negative count is
// taken as 0.
void Mesh::setSubMeshCount(int count) {
    subMeshes_.resize(static_cast<std::size_t>(std::max(0, count)));
    Touch();
}

// Everything is checked before anything is stored, so a refused list leaves the old triangles and
// the version as they were. Vertices must be set first: on a mesh without vertices any index is
// out of range.
bool Mesh::SetTriangles(std::vector<int> triangles, int subMesh) {
    if (subMesh < 0 || subMesh >= subMeshCount()) {
        Debug::LogError(fmt::format("Mesh.SetTriangles: sub-mesh {} out of range ({} sub-meshes)", subMesh, subMeshCount()));
        return false;
    }
    if (triangles.size() % 3 != 0) {
        Debug::LogError("Mesh.SetTriangles: index count is not a multiple of 3");
        return false;
    }
    for (int i : triangles) {
        if (i < 0 || i >= vertexCount()) {
            Debug::LogError(fmt::format("Mesh.SetTriangles: index {} out of range ({} vertices)", i, vertexCount()));
            return false;
        }
    }
    subMeshes_[static_cast<std::size_t>(subMesh)] = std::move(triangles);
    Touch();
    return true;
}

const std::vector<int>& Mesh::GetTriangles(int subMesh) const {
    if (subMesh < 0 || subMesh >= subMeshCount()) return kNoTriangles;
    return subMeshes_[static_cast<std::size_t>(subMesh)];
}

std::vector<int> Mesh::triangles() const {
    std::vector<int> all;
    for (auto& s : subMeshes_) all.insert(all.end(), s.begin(), s.end());
    return all;
}

bool Mesh::AddBlendShapeFrame(std::string name, float frameWeight, std::vector<Vector3> deltaVertices,
                              std::vector<Vector3> deltaNormals, std::vector<Vector3> deltaTangents) {
    (void)deltaTangents;  // tangents are not deformed by this renderer
    if (deltaVertices.size() != vertices_.size() || (!deltaNormals.empty() && deltaNormals.size() != vertices_.size())) {
        Debug::LogError(fmt::format("Mesh.AddBlendShapeFrame: \"{}\" has {} deltas for {} vertices", name,
                                    deltaVertices.size(), vertices_.size()));
        return false;
    }
    // Names are kept unique because GetBlendShapeIndex returns the first match, which would hide a
    // second shape of the same name.
    if (GetBlendShapeIndex(name) >= 0) {
        Debug::LogError(fmt::format("Mesh.AddBlendShapeFrame: blendshape \"{}\" already exists", name));
        return false;
    }
    // A frame weight of 0 is stored as 100, the full weight.
    blendShapes_.push_back({std::move(name), frameWeight == 0 ? 100.f : frameWeight, std::move(deltaVertices),
                            std::move(deltaNormals)});
    Touch();
    return true;
}

std::string Mesh::GetBlendShapeName(int index) const {
    if (index < 0 || index >= blendShapeCount()) return {};
    return blendShapes_[static_cast<std::size_t>(index)].name;
}

int Mesh::GetBlendShapeIndex(std::string_view name) const {
    for (std::size_t i = 0; i < blendShapes_.size(); ++i)
        if (blendShapes_[i].name == name) return static_cast<int>(i);
    return -1;
}

// Adds each triangle's cross product to its three corners and normalizes at the end. The cross
// product is twice as long as the triangle's area, so large faces count for more. The sums run
// across all sub-meshes, which smooths the shading over a border where they share vertices.
void Mesh::RecalculateNormals() {
    std::vector<Vector3> n(vertices_.size());
    for (auto& sub : subMeshes_) {
        for (std::size_t i = 0; i + 2 < sub.size(); i += 3) {
            Vector3 a = vertices_[sub[i]], b = vertices_[sub[i + 1]], c = vertices_[sub[i + 2]];
            // Clockwise front faces in a left-handed space: (b-a) x (c-a) points out.
            Vector3 f = Vector3::Cross(b - a, c - a);
            // For a = (0,0,0), b = (0,1,0), c = (1,0,0) the product is (0,0,-1), facing a viewer
            // who looks along +Z.
            n[sub[i]] += f;
            n[sub[i + 1]] += f;
            n[sub[i + 2]] += f;
        }
    }
    for (auto& v : n) v = v.normalized();
    normals_ = std::move(n);
    Touch();
}

// Does not raise the version, because the bounds are not part of the GPU copy.
void Mesh::RecalculateBounds() {
    if (vertices_.empty()) {
        bounds_ = {};
        return;
    }
    // Starting from the first vertex rather than zero keeps the origin out of the box unless the
    // mesh reaches it. With x from 2 to 6 the centre is 4 and the extent, a half size, is 2.
    Vector3 lo = vertices_[0], hi = vertices_[0];
    for (auto& v : vertices_) {
        lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
        hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
    }
    bounds_ = {(lo + hi) * 0.5f, (hi - lo) * 0.5f};
}

void Mesh::Clear() {
    vertices_.clear();
    normals_.clear();
    tangents_.clear();
    uv_.clear();
    colors_.clear();
    // One empty sub-mesh remains, the same state the constructors leave.
    subMeshes_.assign(1, {});
    boneWeights_.clear();
    bindposes_.clear();
    blendShapes_.clear();
    bounds_ = {};
    Touch();
}

// Works in two passes: the first decides which channels survive, the second copies. The result is
// gathered in locals and the mesh is cleared only afterwards, so this mesh may itself be one of
// the sources. Null or destroyed entries are skipped and produce no sub-mesh, which moves later
// entries down.
void Mesh::CombineMeshes(std::span<const CombineInstance> combine, bool mergeSubMeshes, bool useMatrices) {
    std::vector<Vector3> v, n;
    std::vector<Vector4> t;
    std::vector<Vector2> uv;
    std::vector<Color> col;
    std::vector<BoneWeight> weights;
    std::vector<Matrix4x4> binds;
    std::vector<std::vector<int>> subs;
    bool allNormals = true, allUv = true, allTangents = true, allColors = true, allWeights = true;
    for (auto& c : combine) {
        if (!c.mesh || !c.mesh->alive()) continue;
        // A channel is kept only if each live source has it in full; a partial one would fall out
        // of step with the joined vertices.
        allNormals &= c.mesh->normals().size() == c.mesh->vertices().size();
        allUv &= c.mesh->uv().size() == c.mesh->vertices().size();
        allTangents &= c.mesh->tangents().size() == c.mesh->vertices().size();
        allColors &= c.mesh->colors().size() == c.mesh->vertices().size();
        allWeights &= c.mesh->boneWeights().size() == c.mesh->vertices().size();
    }
    if (mergeSubMeshes) subs.resize(1);
    const Mesh* previous = nullptr;
    int base = 0;
    for (auto& c : combine) {
        if (!c.mesh || !c.mesh->alive()) continue;
        const Mesh& m = *c.mesh;
        // Sub-meshes of one mesh listed one after another index the same
        // vertices; copying them per entry would only duplicate them.
        if (useMatrices || previous != &m) {
            // Offsets are taken before this mesh is appended. After a mesh with 4 vertices and 2
            // bind poses, index 2 becomes 6 and bone 0 becomes 2.
            base = static_cast<int>(v.size());
            const int boneOffset = static_cast<int>(binds.size());
            for (std::size_t i = 0; i < m.vertices().size(); ++i) {
                v.push_back(useMatrices ? c.transform.MultiplyPoint(m.vertices()[i]) : m.vertices()[i]);
                if (allNormals)
                    n.push_back(useMatrices ? c.transform.MultiplyVector(m.normals()[i]).normalized() : m.normals()[i]);
                if (allUv) uv.push_back(m.uv()[i]);
                if (allTangents) t.push_back(m.tangents()[i]);
                if (allColors) col.push_back(m.colors()[i]);
                if (allWeights) {
                    BoneWeight w = m.boneWeights()[i];
                    w.boneIndex0 += boneOffset;
                    w.boneIndex1 += boneOffset;
                    w.boneIndex2 += boneOffset;
                    w.boneIndex3 += boneOffset;
                    weights.push_back(w);
                }
            }
            binds.insert(binds.end(), m.bindposes().begin(), m.bindposes().end());
        }
        // Only the preceding live entry is remembered, so the order A, B, A copies A twice even
        // without matrices.
        previous = &m;
        if (!mergeSubMeshes) subs.emplace_back();
        // The last list is the one just added for this entry or, when merging, the single shared
        // one.
        for (int i : m.GetTriangles(c.subMeshIndex)) subs.back().push_back(base + i);
    }
    Clear();
    vertices_ = std::move(v);
    normals_ = std::move(n);
    tangents_ = std::move(t);
    uv_ = std::move(uv);
    colors_ = std::move(col);
    if (allWeights) boneWeights_ = std::move(weights);
    bindposes_ = std::move(binds);
    subMeshes_ = subs.empty() ? std::vector<std::vector<int>>(1) : std::move(subs);
    RecalculateBounds();
    Touch();
}

namespace detail {

// UploadMesh generates the vertex array and the three buffers together, so the vertex array's id
// tells whether there is anything to delete.
GpuMesh::~GpuMesh() {
    if (!vao || !Device::Ensure()) return;
    glDeleteVertexArrays(1, &vao);
    GLuint buffers[3] = {staticVbo, dynamicVbo, ibo};
    glDeleteBuffers(3, buffers);
}

// Given positions replace the mesh's own and must hold one entry per vertex. They stay in the
// buffer until the version changes or new positions are passed, so a caller that deforms the mesh
// needs a GpuMesh apart from the one gpu() returns. Returns false for a mesh without vertices.
bool UploadMesh(GpuMesh& gpu, const Mesh& mesh, const std::vector<Vector3>* positions,
                const std::vector<Vector3>* normals) {
    std::size_t n = mesh.vertices().size();
    if (n == 0 || !Device::Ensure()) return false;
    if (!gpu.vao) {
        glGenVertexArrays(1, &gpu.vao);
        GLuint b[3];
        glGenBuffers(3, b);
        gpu.staticVbo = b[0];
        gpu.dynamicVbo = b[1];
        gpu.ibo = b[2];
    }
    // Bound before the buffers are set up because it records the attribute layout and the index
    // buffer; DrawSubMesh then has to bind nothing else.
    glBindVertexArray(gpu.vao);
    bool changed = gpu.uploadedVersion != mesh.version();
    if (changed) {
        // Static channels: tangent (4), uv (2), colour (4).
        std::vector<float> s(n * 10);
        for (std::size_t i = 0; i < n; ++i) {
            float* p = &s[i * 10];
            Vector4 tg = i < mesh.tangents().size() ? mesh.tangents()[i] : Vector4{};
            Vector2 uv = i < mesh.uv().size() ? mesh.uv()[i] : Vector2{};
            Color c = i < mesh.colors().size() ? mesh.colors()[i] : Color::white();
            p[0] = tg.x; p[1] = tg.y; p[2] = tg.z; p[3] = tg.w;
            p[4] = uv.x; p[5] = uv.y;
            p[6] = c.r; p[7] = c.g; p[8] = c.b; p[9] = c.a;
        }
        // Ten floats make a stride of 40 bytes: the tangent starts at 0, uv at 16 after four
        // floats, colour at 24 after two more.
        glBindBuffer(GL_ARRAY_BUFFER, gpu.staticVbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(s.size() * sizeof(float)), s.data(), GL_STATIC_DRAW);
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, 40, reinterpret_cast<void*>(0));
        glEnableVertexAttribArray(3);
        glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, 40, reinterpret_cast<void*>(16));
        glEnableVertexAttribArray(4);
        glVertexAttribPointer(4, 4, GL_FLOAT, GL_FALSE, 40, reinterpret_cast<void*>(24));

        std::vector<std::uint32_t> indices;
        gpu.subMeshes.clear();
        for (int sm = 0; sm < mesh.subMeshCount(); ++sm) {
            const auto& tris = mesh.GetTriangles(sm);
            // All sub-meshes share one index buffer. Lists of 6 and 3 indices give the ranges {0,
            // 6} and {6, 3}.
            gpu.subMeshes.push_back({static_cast<int>(indices.size()), static_cast<int>(tris.size())});
            indices.insert(indices.end(), tris.begin(), tris.end());
        }
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gpu.ibo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * 4), indices.data(),
                     GL_STATIC_DRAW);
    }
    // Positions and normals have their own buffer, so a deformed mesh rewrites 24 bytes per vertex
    // on each upload and leaves the static 40 alone.
    if (changed || positions) {
        const std::vector<Vector3>& pos = positions ? *positions : mesh.vertices();
        const std::vector<Vector3>& nor = normals ? *normals : mesh.normals();
        std::vector<float> d(n * 6);
        for (std::size_t i = 0; i < n; ++i) {
            float* p = &d[i * 6];
            p[0] = pos[i].x; p[1] = pos[i].y; p[2] = pos[i].z;
            // A mesh without normals faces the default camera (towards -Z).
            Vector3 nn = i < nor.size() ? nor[i] : Vector3{0, 0, -1};
            p[3] = nn.x; p[4] = nn.y; p[5] = nn.z;
        }
        glBindBuffer(GL_ARRAY_BUFFER, gpu.dynamicVbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(d.size() * sizeof(float)), d.data(), GL_DYNAMIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 24, reinterpret_cast<void*>(0));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 24, reinterpret_cast<void*>(12));
    }
    gpu.uploadedVersion = mesh.version();
    glBindVertexArray(0);
    ENGINE_GL_CHECK("mesh upload");
    return true;
}

void DrawSubMesh(const GpuMesh& gpu, int subMesh) {
    if (subMesh < 0 || subMesh >= static_cast<int>(gpu.subMeshes.size())) return;
    const auto& r = gpu.subMeshes[static_cast<std::size_t>(subMesh)];
    if (r.count == 0) return;
    glBindVertexArray(gpu.vao);
    // The last argument is a byte offset into the index buffer, at 4 bytes per index: a range
    // starting at index 6 begins at byte 24.
    glDrawElements(GL_TRIANGLES, r.count, GL_UNSIGNED_INT, reinterpret_cast<void*>(static_cast<std::uintptr_t>(r.first) * 4));
    glBindVertexArray(0);
}

}  // namespace detail

}  // namespace engine
