#pragma once
// Renderers: components that put a mesh on screen through materials.
//
// Renderer is the shared base (enabled flag, material slots); MeshRenderer
// draws the MeshFilter's mesh of its object with the object's transform;
// SkinnedMeshRenderer deforms its shared mesh on the CPU by its bones and
// blendshape weights and draws the result; it deforms again only when a
// camera is to draw it and something the deformation reads has changed.
//
// Material slots: slot i draws sub-mesh i. `sharedMaterials` are the assets
// as assigned. The first read of `materials` (or `material`) replaces every
// slot that is not yet this renderer's own by a copy named
// "<name> (Instance)", and from then on the renderer draws (and
// `sharedMaterials` returns) those copies; the original assets are never
// changed. Instantiate copies the slots as they are.
// Owned by their GameObject. Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/transform.h"
#include "engine/gfx/material.h"
#include "engine/gfx/mesh.h"

namespace engine {

namespace detail {
struct GpuMesh;
}

class Renderer : public Component {
public:
    ~Renderer() override;

    bool enabled() const noexcept { return enabled_; }
    void setEnabled(bool enabled) noexcept { enabled_ = enabled; }

    const std::vector<std::shared_ptr<Material>>& sharedMaterials() const noexcept { return materials_; }
    void setSharedMaterials(std::vector<std::shared_ptr<Material>> materials);
    std::shared_ptr<Material> sharedMaterial() const { return materials_.empty() ? nullptr : materials_[0]; }
    void setSharedMaterial(std::shared_ptr<Material> material);

    // This renderer's own copies, made on first access (see above).
    const std::vector<std::shared_ptr<Material>>& materials();
    void setMaterials(std::vector<std::shared_ptr<Material>> materials);
    std::shared_ptr<Material> material();
    void setMaterial(std::shared_ptr<Material> material);

    // Drawn this frame: enabled, object active in a scene, not marked for destroy.
    bool ShouldDraw() const noexcept;

    // Every renderer alive, in creation order (graphics layer use).
    static const std::vector<Renderer*>& All() noexcept;

    // Uploads what the next draw needs; false when there is nothing to draw.
    virtual bool PrepareDraw() = 0;
    // World matrix to draw with.
    virtual Matrix4x4 drawMatrix() const;
    virtual detail::GpuMesh* drawMesh() = 0;
    virtual int drawSubMeshCount() const = 0;

protected:
    Renderer();
    Renderer(const Renderer& other);

private:
    std::vector<std::shared_ptr<Material>> materials_;
    std::vector<bool> instanced_;
    bool enabled_ = true;
};

class MeshFilter final : public Component {
    ENGINE_COMPONENT(MeshFilter)

public:
    MeshFilter() = default;
    // A copy shares the mesh as its shared mesh, even the original's own copy.
    MeshFilter(const MeshFilter& other) : Component(other), mesh_(other.mesh_) {}

    const std::shared_ptr<Mesh>& sharedMesh() const noexcept { return mesh_; }
    void setSharedMesh(std::shared_ptr<Mesh> mesh) { mesh_ = std::move(mesh); }
    // The filter's own copy of the mesh, made on first access.
    std::shared_ptr<Mesh> mesh();
    void setMesh(std::shared_ptr<Mesh> mesh) { setSharedMesh(std::move(mesh)); }

private:
    std::shared_ptr<Mesh> mesh_;
    bool ownCopy_ = false;
};

class MeshRenderer final : public Renderer {
    ENGINE_COMPONENT(MeshRenderer)

public:
    MeshRenderer() = default;
    MeshRenderer(const MeshRenderer& other) : Renderer(other) {}

    bool PrepareDraw() override;
    detail::GpuMesh* drawMesh() override;
    int drawSubMeshCount() const override;

private:
    Mesh* CurrentMesh() const;
};

class SkinnedMeshRenderer final : public Renderer {
    ENGINE_COMPONENT(SkinnedMeshRenderer)

public:
    SkinnedMeshRenderer();
    SkinnedMeshRenderer(const SkinnedMeshRenderer& other);
    ~SkinnedMeshRenderer() override;

    const std::shared_ptr<Mesh>& sharedMesh() const noexcept { return mesh_; }
    // Blendshape weights are kept for the indices the new mesh still has.
    void setSharedMesh(std::shared_ptr<Mesh> mesh);

    // Bone i drives the vertices weighted to index i, through bind pose i.
    const std::vector<Ref<Transform>>& bones() const noexcept { return bones_; }
    void setBones(std::vector<Ref<Transform>> bones) { bones_ = std::move(bones); }
    Transform* rootBone() const noexcept { return rootBone_.get(); }
    void setRootBone(Transform* bone) { rootBone_ = Ref<Transform>(bone); }

    // Weight by blendshape index, 0..100 for the full shape (other values
    // taken as given: 200 doubles it). Out-of-range indices read 0 and are
    // refused on write (logged).
    float GetBlendShapeWeight(int index) const;
    void SetBlendShapeWeight(int index, float weight);
    int blendShapeCount() const noexcept { return mesh_ ? mesh_->blendShapeCount() : 0; }

    // Deforms the mesh now: blendshapes, then skinning by the bones' current
    // world matrices.
    void UpdateSkinning();
    // Deforms only when the bones' world matrices (or, unskinned, the
    // renderer's own), the weights or the mesh changed since the last
    // deformation; true when it deformed. The render pass calls this for
    // every renderer a camera will draw this frame.
    bool UpdateSkinningIfChanged();
    // The last deformed vertices and normals, in world space.
    const std::vector<Vector3>& deformedVertices() const noexcept { return skinnedPositions_; }
    const std::vector<Vector3>& deformedNormals() const noexcept { return skinnedNormals_; }
    // The current deformed shape in the renderer's own space.
    void BakeMesh(Mesh& out);

    void RemapReferences(const CloneMap& map) override;

    bool PrepareDraw() override;
    Matrix4x4 drawMatrix() const override { return Matrix4x4::identity(); }
    detail::GpuMesh* drawMesh() override;
    int drawSubMeshCount() const override;

    // The frame stamp of the last deformation (render pass bookkeeping).
    int skinnedFrame() const noexcept { return skinnedFrame_; }
    static const std::vector<SkinnedMeshRenderer*>& AllSkinned() noexcept;

private:
    bool UsesBones() const;
    void BuildPalette(std::vector<Matrix4x4>& out) const;
    void Deform();

    std::shared_ptr<Mesh> mesh_;
    std::vector<Ref<Transform>> bones_;
    Ref<Transform> rootBone_;
    std::vector<float> weights_;
    std::vector<Vector3> morphed_, morphedNormals_, skinnedPositions_, skinnedNormals_;
    std::unique_ptr<detail::GpuMesh> gpu_;
    int skinnedFrame_ = -1;
    // What the last deformation read, to tell whether the next one is needed.
    std::vector<Matrix4x4> palette_, nextPalette_;
    std::vector<float> skinnedWeights_;
    const Mesh* skinnedMesh_ = nullptr;
    std::uint64_t skinnedVersion_ = 0;
    bool uploadPending_ = true;
};

}  // namespace engine
