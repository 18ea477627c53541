#pragma once
// Offline data: a record of a template's hierarchy kept on its root, replayed
// on every reused instance so that it looks freshly instantiated.
//
// BindData records once, on the template: the readers registered by
// RegisterOfflineDataTypes() add the component to a template root and run
// BindData in a deferred step once the whole tree exists, so the recording
// itself is never stored in a bundle. Instantiate copies the recording and
// points it at the copy's own transforms and components. ResetProp replays
// it: local values, own active flags, and extra children destroyed (except
// instances the object manager made).
//
// OfflineData: plain hierarchies (also the first rigid body and collider).
// UIOfflineData: UI hierarchies; BindData first gives every plain transform a
// rect transform, then also records anchors, pivot, size and anchored
// position, and the particle systems (cleared and replayed after the reset).
// EffectOfflineData: effects; also particle systems and trail renderers.
// Main thread only.

#include <vector>

#include "engine/core/math.h"
#include "engine/core/mono_behaviour.h"
#include "engine/core/transform.h"
#include "engine/particles/particle_system.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/ui/rect_transform.h"

namespace stage {

class OfflineData : public engine::MonoBehaviour {
    ENGINE_COMPONENT(OfflineData)

public:
    OfflineData() = default;
    OfflineData(const OfflineData&) = default;

    engine::Ref<engine::Rigidbody> m_Rigidbody;
    engine::Ref<engine::Collider> m_Collider;
    std::vector<engine::Ref<engine::Transform>> m_AllPoint;
    std::vector<int> m_AllPointChildCount;
    std::vector<bool> m_AllPointActive;
    std::vector<engine::Vector3> m_Pos;
    std::vector<engine::Vector3> m_Scale;
    std::vector<engine::Quaternion> m_Rot;

    virtual void BindData();
    virtual void ResetProp();
    void RemapReferences(const engine::CloneMap& map) override;

protected:
    // Records `points` with the per-point base values.
    void RecordPoints(const std::vector<engine::Transform*>& points);
    void RestoreTransform(std::size_t i);
    void RestoreActiveAndChildren(std::size_t i);
};

class UIOfflineData : public OfflineData {
    ENGINE_COMPONENT(UIOfflineData)

public:
    UIOfflineData() = default;
    UIOfflineData(const UIOfflineData&) = default;

    std::vector<engine::Vector2> m_AnchorMax;
    std::vector<engine::Vector2> m_AnchorMin;
    std::vector<engine::Vector2> m_Pivot;
    std::vector<engine::Vector2> m_SizeDelta;
    std::vector<engine::Vector3> m_AnchoredPos;
    std::vector<engine::Ref<engine::ParticleSystem>> m_Particle;

    void BindData() override;
    void ResetProp() override;
    void RemapReferences(const engine::CloneMap& map) override;
};

class EffectOfflineData : public OfflineData {
    ENGINE_COMPONENT(EffectOfflineData)

public:
    EffectOfflineData() = default;
    EffectOfflineData(const EffectOfflineData&) = default;

    std::vector<engine::Ref<engine::ParticleSystem>> m_Particle;
    std::vector<engine::Ref<engine::TrailRenderer>> m_TrailRe;

    void BindData() override;
    void ResetProp() override;
    void RemapReferences(const engine::CloneMap& map) override;
};

// Template readers for the three variants ("OfflineData", "UIOfflineData",
// "EffectOfflineData"), and readers for the physics and particle components
// they record. Call once at start-up, on the main thread.
void RegisterOfflineDataTypes();

}  // namespace stage
