/*
 * Supplies drawing with meshes, matrices and material slots. Renderers enter themselves in a
 * global list on construction and leave it on destruction. PrepareDraw has to succeed before
 * drawMesh is of use: a MeshRenderer lends out the GPU mesh that belongs to its filter's mesh,
 * while a SkinnedMeshRenderer deforms vertices on the CPU into world space and uploads them to a
 * GPU mesh of its own. That deformation is cached against the matrices, weights and mesh version
 * it last read.
 */
#include "engine/gfx/renderer.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/gfx/detail/gpu_mesh.h"
#include "engine/gfx/detail/program.h"

namespace engine {

namespace {

std::vector<Renderer*>& Renderers() {
    // Never freed: components may outlive static destruction at exit.
    static auto* all = new std::vector<Renderer*>();
    return *all;
}
std::vector<SkinnedMeshRenderer*>& Skinned() {
    // Never freed: components may outlive static destruction at exit.
    static auto* all = new std::vector<SkinnedMeshRenderer*>();
    return *all;
}

}  // namespace

// ---- Renderer --------------------------------------------------------------

Renderer::Renderer() { Renderers().push_back(this); }
// The copy shares even the original's private material copies, and its flags start false, so its
// first materials() call copies them again: "Red (Instance)" becomes "Red (Instance) (Instance)".
Renderer::Renderer(const Renderer& other)
    : Component(other), materials_(other.materials_), instanced_(other.materials_.size(), false), enabled_(other.enabled_) {
    Renderers().push_back(this);
}
Renderer::~Renderer() { std::erase(Renderers(), this); }

const std::vector<Renderer*>& Renderer::All() noexcept { return Renderers(); }

// instanced_ must stay as long as materials_, since materials() indexes both with one counter.
void Renderer::setSharedMaterials(std::vector<std::shared_ptr<Material>> materials) {
    materials_ = std::move(materials);
    instanced_.assign(materials_.size(), false);
}

void Renderer::setSharedMaterial(std::shared_ptr<Material> material) {
    if (materials_.empty()) {
        materials_.push_back(std::move(material));
        instanced_.push_back(false);
    } else {
        materials_[0] = std::move(material);
        instanced_[0] = false;
    }
}

// Copies in place, so sharedMaterials() returns the copies as well. A flagged slot is skipped,
// which preserves edits made to its copy; an empty slot stays empty.
const std::vector<std::shared_ptr<Material>>& Renderer::materials() {
    for (std::size_t i = 0; i < materials_.size(); ++i) {
        if (instanced_[i] || !materials_[i]) continue;
        auto copy = std::make_shared<Material>(*materials_[i]);
        copy->setName(materials_[i]->name() + " (Instance)");
        materials_[i] = std::move(copy);
        instanced_[i] = true;
    }
    return materials_;
}

// Flags the slots as owned, so materials() hands back exactly these objects; editing one changes
// it for whoever else holds it.
void Renderer::setMaterials(std::vector<std::shared_ptr<Material>> materials) {
    materials_ = std::move(materials);
    instanced_.assign(materials_.size(), true);
}

std::shared_ptr<Material> Renderer::material() {
    const auto& m = materials();
    return m.empty() ? nullptr : m[0];
}

void Renderer::setMaterial(std::shared_ptr<Material> material) {
    setSharedMaterial(std::move(material));
    instanced_[0] = true;
}

bool Renderer::ShouldDraw() const noexcept {
    GameObject* go = gameObject();
    return enabled_ && alive() && !markedForDestroy() && go && go->activeInHierarchy() && !go->isTemplate() &&
           !go->markedForDestroy();
}

Matrix4x4 Renderer::drawMatrix() const { return transform()->localToWorldMatrix(); }

// ---- MeshFilter / MeshRenderer ---------------------------------------------

std::shared_ptr<Mesh> MeshFilter::mesh() {
    // The copy replaces mesh_ itself, so sharedMesh() returns it too and edits reach what
    // MeshRenderer draws.
    if (mesh_ && !ownCopy_) {
        auto copy = std::make_shared<Mesh>(*mesh_);
        copy->setName(mesh_->name() + " Instance");
        mesh_ = std::move(copy);
        ownCopy_ = true;
    }
    return mesh_;
}

// Looked up afresh on each call, so a swapped or destroyed mesh takes effect at the next draw. The
// pointer is borrowed from the filter.
Mesh* MeshRenderer::CurrentMesh() const {
    auto* filter = gameObject() ? gameObject()->GetComponent<MeshFilter>() : nullptr;
    Mesh* mesh = filter ? filter->sharedMesh().get() : nullptr;
    return mesh && mesh->alive() ? mesh : nullptr;
}

bool MeshRenderer::PrepareDraw() {
    Mesh* mesh = CurrentMesh();
    return mesh && detail::UploadMesh(mesh->gpu(), *mesh);
}

detail::GpuMesh* MeshRenderer::drawMesh() {
    Mesh* mesh = CurrentMesh();
    return mesh ? &mesh->gpu() : nullptr;
}

int MeshRenderer::drawSubMeshCount() const {
    Mesh* mesh = CurrentMesh();
    return mesh ? mesh->subMeshCount() : 0;
}

// ---- SkinnedMeshRenderer ---------------------------------------------------

SkinnedMeshRenderer::SkinnedMeshRenderer() { Skinned().push_back(this); }
// Deformation results and the GPU mesh are not copied; skinnedFrame_ starts at -1, so the copy
// deforms for itself on first use. Its bones are still the original's until RemapReferences runs.
SkinnedMeshRenderer::SkinnedMeshRenderer(const SkinnedMeshRenderer& other)
    : Renderer(other), mesh_(other.mesh_), bones_(other.bones_), rootBone_(other.rootBone_), weights_(other.weights_) {
    Skinned().push_back(this);
}
SkinnedMeshRenderer::~SkinnedMeshRenderer() { std::erase(Skinned(), this); }

const std::vector<SkinnedMeshRenderer*>& SkinnedMeshRenderer::AllSkinned() noexcept { return Skinned(); }

void SkinnedMeshRenderer::setSharedMesh(std::shared_ptr<Mesh> mesh) {
    mesh_ = std::move(mesh);
    // Forces a new deformation even if the new mesh happens to sit at the old one's address with
    // the same version number.
    skinnedFrame_ = -1;
}

float SkinnedMeshRenderer::GetBlendShapeWeight(int index) const {
    if (index < 0 || index >= blendShapeCount()) return 0;
    return index < static_cast<int>(weights_.size()) ? weights_[static_cast<std::size_t>(index)] : 0.f;
}

void SkinnedMeshRenderer::SetBlendShapeWeight(int index, float weight) {
    if (index < 0 || index >= blendShapeCount()) {
        Debug::LogError(fmt::format("SkinnedMeshRenderer.SetBlendShapeWeight: index {} out of range ({} blendshapes) on \"{}\"",
                                    index, blendShapeCount(), gameObject() ? gameObject()->name() : name()));
        return;
    }
    // Writing index 3 on an untouched renderer with 10 shapes leaves ten entries, the other nine
    // 0. The list does not shrink with a smaller mesh, so Deform bounds its loop by both sizes.
    if (static_cast<int>(weights_.size()) < blendShapeCount()) weights_.resize(static_cast<std::size_t>(blendShapeCount()), 0.f);
    weights_[static_cast<std::size_t>(index)] = weight;
}

void SkinnedMeshRenderer::RemapReferences(const CloneMap& map) {
    map.Remap(bones_);
    map.Remap(rootBone_);
}

// Weights must match the vertices in number; otherwise the mesh is placed rigidly by the
// renderer's transform.
bool SkinnedMeshRenderer::UsesBones() const {
    return mesh_ && mesh_->boneWeights().size() == mesh_->vertices().size() && !bones_.empty();
}

// The matrices that place the vertices: bone world times bind pose per bone,
// or the renderer's own world matrix for a mesh without bones.
void SkinnedMeshRenderer::BuildPalette(std::vector<Matrix4x4>& out) const {
    Matrix4x4 own = transform()->localToWorldMatrix();
    if (!UsesBones()) {
        out.assign(1, own);
        return;
    }
    const auto& bind = mesh_->bindposes();
    out.resize(bones_.size());
    for (std::size_t b = 0; b < bones_.size(); ++b) {
        // A bone that is gone is replaced by the renderer's own matrix, so the indices of the
        // others do not shift.
        Transform* bone = bones_[b].get();
        Matrix4x4 boneWorld = bone ? bone->localToWorldMatrix() : own;
        // Read right to left: the bind pose takes a vertex from mesh space to bone space, then the
        // bone takes it to the world. A bone without a bind pose skips the first step.
        out[b] = b < bind.size() ? boneWorld * bind[b] : boneWorld;
    }
}

void SkinnedMeshRenderer::UpdateSkinning() {
    if (mesh_ && mesh_->alive()) BuildPalette(palette_);
    Deform();
}

bool SkinnedMeshRenderer::UpdateSkinningIfChanged() {
    if (!mesh_ || !mesh_->alive()) {
        // True once after the mesh goes: Deform clears these results, so the next call finds
        // nothing left to drop.
        bool had = skinnedFrame_ < 0 || !skinnedPositions_.empty() || skinnedMesh_;
        if (had) Deform();
        return had;
    }
    bool stale = skinnedFrame_ < 0 || skinnedMesh_ != mesh_.get() || skinnedVersion_ != mesh_->version() ||
                 skinnedWeights_ != weights_ || skinnedPositions_.size() != mesh_->vertices().size();
    BuildPalette(nextPalette_);
    // The comparison is bitwise and has no tolerance; a 0 that turns into -0 merely costs one
    // extra deformation. Sizes are compared first so that memcmp stays within both arrays.
    if (!stale && nextPalette_.size() == palette_.size() &&
        std::memcmp(nextPalette_.data(), palette_.data(), palette_.size() * sizeof(Matrix4x4)) == 0)
        return false;
    palette_.swap(nextPalette_);
    Deform();
    return true;
}

// Morphs in mesh space, then places the result with palette_, which the caller must have built for
// a live mesh. Without one it empties the results and returns.
void SkinnedMeshRenderer::Deform() {
    skinnedFrame_ = Time::frameCount();
    uploadPending_ = true;
    if (!mesh_ || !mesh_->alive()) {
        skinnedPositions_.clear();
        skinnedNormals_.clear();
        skinnedMesh_ = nullptr;
        return;
    }
    const Mesh& m = *mesh_;
    skinnedMesh_ = &m;
    skinnedVersion_ = m.version();
    skinnedWeights_ = weights_;
    const auto& base = m.vertices();
    std::size_t n = base.size();
    bool hasNormals = m.normals().size() == n;

    // Blendshapes first, in the mesh's own space.
    morphed_.assign(base.begin(), base.end());
    if (hasNormals) morphedNormals_.assign(m.normals().begin(), m.normals().end());
    else morphedNormals_.clear();
    const auto& shapes = m.blendShapes();
    for (std::size_t s = 0; s < shapes.size() && s < weights_.size(); ++s) {
        float w = weights_[s];
        if (w == 0) continue;
        // A weight of 50 with a frameWeight of 100 gives k = 0.5, so a delta of 0.2 moves the
        // vertex by 0.1. Offsets of several shapes add up.
        float k = w / shapes[s].frameWeight;
        const auto& dv = shapes[s].deltaVertices;
        for (std::size_t i = 0; i < n; ++i) {
            morphed_[i].x += dv[i].x * k;
            morphed_[i].y += dv[i].y * k;
            morphed_[i].z += dv[i].z * k;
        }
        if (hasNormals && !shapes[s].deltaNormals.empty()) {
            const auto& dn = shapes[s].deltaNormals;
            for (std::size_t i = 0; i < n; ++i) morphedNormals_[i] += dn[i] * k;
        }
    }

    skinnedPositions_.resize(n);
    skinnedNormals_.resize(n);
    if (!UsesBones() || palette_.empty()) {
        // Not skinned: the renderer's own transform places the mesh.
        glm::mat4 own = detail::ToGlm(palette_.empty() ? transform()->localToWorldMatrix() : palette_[0]);
        // The inverse transpose keeps normals perpendicular under uneven scale: with x doubled,
        // (1, 1, 0) becomes (0.5, 1, 0) before normalising.
        glm::mat3 nm = glm::transpose(glm::inverse(glm::mat3(own)));
        for (std::size_t i = 0; i < n; ++i) {
            glm::vec4 p = own * glm::vec4(morphed_[i].x, morphed_[i].y, morphed_[i].z, 1.f);
            skinnedPositions_[i] = {p.x, p.y, p.z};
            glm::vec3 nn = hasNormals ? nm * glm::vec3(morphedNormals_[i].x, morphedNormals_[i].y, morphedNormals_[i].z)
                                      : glm::vec3(0, 0, -1);
            skinnedNormals_[i] = Vector3{nn.x, nn.y, nn.z}.normalized();
        }
        return;
    }
    const auto& weights = m.boneWeights();
    std::vector<glm::mat4> palette(palette_.size());
    for (std::size_t b = 0; b < palette_.size(); ++b) palette[b] = detail::ToGlm(palette_[b]);
    int boneCount = static_cast<int>(palette.size());
    // Clamping keeps stray indices inside the palette: with 20 bones, 25 picks bone 19 and -1
    // picks bone 0. An empty palette has already returned above, so the upper bound is at least 0.
    auto pick = [&](int index) -> const glm::mat4& { return palette[static_cast<std::size_t>(std::clamp(index, 0, boneCount - 1))]; };
    for (std::size_t i = 0; i < n; ++i) {
        const BoneWeight& bw = weights[i];
        // Blends matrices, not positions: equal weights of 0.5 on a bone at rest and one moved by
        // 2 units move the vertex by 1. Weights are used as given, not rescaled to sum to 1.
        glm::mat4 skin = pick(bw.boneIndex0) * bw.weight0;
        if (bw.weight1 != 0) skin += pick(bw.boneIndex1) * bw.weight1;
        if (bw.weight2 != 0) skin += pick(bw.boneIndex2) * bw.weight2;
        if (bw.weight3 != 0) skin += pick(bw.boneIndex3) * bw.weight3;
        glm::vec4 p = skin * glm::vec4(morphed_[i].x, morphed_[i].y, morphed_[i].z, 1.f);
        skinnedPositions_[i] = {p.x, p.y, p.z};
        if (hasNormals) {
            glm::vec3 nn = glm::mat3(skin) * glm::vec3(morphedNormals_[i].x, morphedNormals_[i].y, morphedNormals_[i].z);
            skinnedNormals_[i] = Vector3{nn.x, nn.y, nn.z}.normalized();
        } else {
            skinnedNormals_[i] = {0, 0, -1};
        }
    }
}

void SkinnedMeshRenderer::BakeMesh(Mesh& out) {
    // Brings the world-space results up to date before they are taken back through the renderer's
    // inverse matrix. With no mesh set, `out` ends up without vertices.
    UpdateSkinningIfChanged();
    Matrix4x4 toLocal = transform()->worldToLocalMatrix();
    std::vector<Vector3> v(skinnedPositions_.size()), nn(skinnedNormals_.size());
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = toLocal.MultiplyPoint(skinnedPositions_[i]);
    for (std::size_t i = 0; i < nn.size(); ++i) nn[i] = toLocal.MultiplyVector(skinnedNormals_[i]).normalized();
    out.Clear();
    out.setVertices(std::move(v));
    out.setNormals(std::move(nn));
    if (mesh_) {
        out.setUv(mesh_->uv());
        out.setSubMeshCount(mesh_->subMeshCount());
        for (int s = 0; s < mesh_->subMeshCount(); ++s) out.SetTriangles(mesh_->GetTriangles(s), s);
    }
}

bool SkinnedMeshRenderer::PrepareDraw() {
    if (!mesh_ || !mesh_->alive()) return false;
    UpdateSkinningIfChanged();
    if (!gpu_) {
        gpu_ = std::make_unique<detail::GpuMesh>();
        uploadPending_ = true;
    }
    // An unchanged deformation is already on the GPU.
    bool upload = uploadPending_;
    bool ok = upload ? detail::UploadMesh(*gpu_, *mesh_, &skinnedPositions_, &skinnedNormals_)
                     : detail::UploadMesh(*gpu_, *mesh_);
    // A failed upload keeps the flag and is tried again. The flag decides, not the result of
    // UpdateSkinningIfChanged, because UpdateSkinning or BakeMesh may have deformed the mesh
    // earlier.
    if (ok && upload) uploadPending_ = false;
    return ok;
}

// Null until PrepareDraw has run with a live mesh.
detail::GpuMesh* SkinnedMeshRenderer::drawMesh() { return gpu_.get(); }
int SkinnedMeshRenderer::drawSubMeshCount() const { return mesh_ ? mesh_->subMeshCount() : 0; }

}  // namespace engine
