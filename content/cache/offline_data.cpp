/*
 * Records the state of a template's hierarchy and writes it back onto a reused instance, and
 * registers the JSON readers and writers for the components involved. A recording is a set of
 * parallel vectors: entry i of each describes the same point, so BindData fills them in one order
 * and ResetProp replays them by index. Between the two, RemapReferences has to redirect the copied
 * references to the clone. The UI and effect variants reuse the base steps and add lists of their
 * own.
 */
#include "content/cache/offline_data.h"

#include <nlohmann/json.hpp>

#include "content/cache/object_manager.h"
#include "engine/assets/template_serialization.h"
#include "engine/core/game_object.h"

namespace stage {

using engine::Ref;
using engine::Transform;

// Clears and refills all six vectors together, so binding again replaces the recording instead of
// appending to it. For a root with two leaf children, passed root first, the child counts come out
// as 2, 0, 0. The pointers must not be null, since each is dereferenced here.
void OfflineData::RecordPoints(const std::vector<Transform*>& points) {
    m_AllPoint.clear();
    m_AllPointChildCount.clear();
    m_AllPointActive.clear();
    m_Pos.clear();
    m_Scale.clear();
    m_Rot.clear();
    for (Transform* t : points) {
        m_AllPoint.emplace_back(t);
        m_AllPointChildCount.push_back(t->childCount());
        // The object's own flag is stored, not the effective one, so a child under a switched-off
        // parent keeps its own setting.
        m_AllPointActive.push_back(t->gameObject()->activeSelf());
        m_Pos.push_back(t->localPosition());
        m_Scale.push_back(t->localScale());
        m_Rot.push_back(t->localRotation());
    }
}

void OfflineData::BindData() {
    m_Collider = gameObject()->GetComponentInChildren<engine::Collider>(true);
    m_Rigidbody = gameObject()->GetComponentInChildren<engine::Rigidbody>(true);
    RecordPoints(gameObject()->GetComponentsInChildren<Transform>(true));
}

// The caller must have checked that point i still exists; both ResetProp versions skip dead
// entries before calling this.
void OfflineData::RestoreTransform(std::size_t i) {
    Transform* t = m_AllPoint[i].get();
    t->setLocalPosition(m_Pos[i]);
    t->setLocalRotation(m_Rot[i]);
    t->setLocalScale(m_Scale[i]);
}

void OfflineData::RestoreActiveAndChildren(std::size_t i) {
    Transform* t = m_AllPoint[i].get();
    engine::GameObject* go = t->gameObject();
    if (go->activeSelf() != m_AllPointActive[i]) go->SetActive(m_AllPointActive[i]);
    // Children are told apart by position alone: with 2 recorded and 4 present, indices 2 and 3
    // count as extras. This holds as long as later additions sit behind the recorded children.
    // With fewer children than recorded the loop does not run, and nothing is recreated.
    const int recorded = m_AllPointChildCount[i];
    // Destroy is deferred, so the child list keeps its length during the loop.
    for (int j = recorded; j < t->childCount(); ++j) {
        engine::GameObject* extra = t->GetChild(j)->gameObject();
        if (!ObjectManager::Instance().IsObjectManagerCreat(extra)) engine::Destroy(extra);
    }
}

// A point destroyed since the recording is skipped, while its slot stays in place so the remaining
// indices still match.
void OfflineData::ResetProp() {
    for (std::size_t i = 0; i < m_AllPoint.size(); ++i) {
        if (!m_AllPoint[i]) continue;
        RestoreTransform(i);
        RestoreActiveAndChildren(i);
    }
}

// Without this step a clone's ResetProp would write into the template's transforms. Only
// references need it; the recorded values are plain data and stay valid in the copy.
void OfflineData::RemapReferences(const engine::CloneMap& map) {
    map.Remap(m_Rigidbody);
    map.Remap(m_Collider);
    map.Remap(m_AllPoint);
}

// Conversion is a pass of its own ahead of the recording, because the second walk collects only
// rect transforms and would miss any point left plain. The base BindData is not called, so
// m_Rigidbody and m_Collider are not filled here.
void UIOfflineData::BindData() {
    for (Transform* t : gameObject()->GetComponentsInChildren<Transform>(true))
        if (!engine::RectTransform::IsRect(t)) engine::RectTransform::ConvertInPlace(t->gameObject());
    std::vector<Transform*> points;
    m_AnchorMax.clear();
    m_AnchorMin.clear();
    m_Pivot.clear();
    m_SizeDelta.clear();
    m_AnchoredPos.clear();
    for (engine::RectTransform* r : gameObject()->GetComponentsInChildren<engine::RectTransform>(true)) {
        // Pushed in the same iteration as the rect values, so that index i means the same point in
        // the base vectors filled by RecordPoints below.
        points.push_back(r);
        m_AnchorMax.push_back(r->anchorMax());
        m_AnchorMin.push_back(r->anchorMin());
        m_Pivot.push_back(r->pivot());
        m_SizeDelta.push_back(r->sizeDelta());
        m_AnchoredPos.push_back(r->anchoredPosition3D());
    }
    RecordPoints(points);
    m_Particle.clear();
    for (auto* ps : gameObject()->GetComponentsInChildren<engine::ParticleSystem>(true)) m_Particle.emplace_back(ps);
}

void UIOfflineData::ResetProp() {
    for (std::size_t i = 0; i < m_AllPoint.size(); ++i) {
        if (!m_AllPoint[i]) continue;
        RestoreTransform(i);
        if (auto* r = dynamic_cast<engine::RectTransform*>(m_AllPoint[i].get())) {
            r->setAnchorMax(m_AnchorMax[i]);
            r->setAnchorMin(m_AnchorMin[i]);
            r->setPivot(m_Pivot[i]);
            r->setSizeDelta(m_SizeDelta[i]);
            // The anchored position is measured against the anchors and pivot, so it is written
            // after them.
            r->setAnchoredPosition3D(m_AnchoredPos[i]);
        }
        RestoreActiveAndChildren(i);
    }
    for (auto& ps : m_Particle) {
        if (!ps) continue;
        ps->Clear(true);
        ps->Play();
    }
}

void UIOfflineData::RemapReferences(const engine::CloneMap& map) {
    OfflineData::RemapReferences(map);
    map.Remap(m_Particle);
}

void EffectOfflineData::BindData() {
    OfflineData::BindData();
    m_Particle.clear();
    m_TrailRe.clear();
    for (auto* ps : gameObject()->GetComponentsInChildren<engine::ParticleSystem>(true)) m_Particle.emplace_back(ps);
    for (auto* tr : gameObject()->GetComponentsInChildren<engine::TrailRenderer>(true)) m_TrailRe.emplace_back(tr);
}

void EffectOfflineData::ResetProp() {
    OfflineData::ResetProp();
    for (auto& ps : m_Particle) {
        if (!ps) continue;
        ps->Clear(true);
        ps->Play();
    }
    // Dropping the old trail points keeps a reused effect from drawing a streak from where it was
    // last used.
    for (auto& tr : m_TrailRe)
        if (tr) tr->Clear();
}

void EffectOfflineData::RemapReferences(const engine::CloneMap& map) {
    OfflineData::RemapReferences(map);
    map.Remap(m_Particle);
    map.Remap(m_TrailRe);
}

namespace {

// Registers T under its type name. The writer stores an empty object because the reader derives
// the recording from the tree itself, so T needs no fields in the template data.
template <class T>
void RegisterRecorder() {
    engine::ComponentSerialization::Register(
        std::string(T::kTypeName), [](const engine::Component&) { return nlohmann::json::object(); },
        [](engine::GameObject& owner, const nlohmann::json&, engine::TemplateReadContext& ctx, std::string*) {
            Ref<T> data = owner.AddComponent<T>();
            // The recording needs the whole tree, children included.
            ctx.Defer([data] {
                if (T* d = data.get()) d->BindData();
            });
            return true;
        });
}

// A missing key and a value that is not a number both give the fallback: a mass stored as the
// string "2" is read as 1.
float Number(const nlohmann::json& f, const char* key, float fallback) {
    auto it = f.find(key);
    return it != f.end() && it->is_number() ? it->get<float>() : fallback;
}

// The array must have exactly three elements; [1, 2] gives the fallback, not a padded vector.
engine::Vector3 Vector(const nlohmann::json& f, const char* key, engine::Vector3 fallback) {
    auto it = f.find(key);
    if (it == f.end() || !it->is_array() || it->size() != 3) return fallback;
    return {(*it)[0].get<float>(), (*it)[1].get<float>(), (*it)[2].get<float>()};
}

nlohmann::json VectorJson(engine::Vector3 v) { return nlohmann::json::array({v.x, v.y, v.z}); }

// Each writer's static_cast relies on being called only for components of the name it is
// registered under. Readers supply a default for absent keys, so an empty object still yields a
// usable component.
void RegisterShapes() {
    using engine::ComponentSerialization;
    ComponentSerialization::Register(
        "Rigidbody",
        [](const engine::Component& c) {
            auto& r = static_cast<const engine::Rigidbody&>(c);
            return nlohmann::json{{"mass", r.mass}, {"useGravity", r.useGravity}, {"isKinematic", r.isKinematic}};
        },
        [](engine::GameObject& owner, const nlohmann::json& f, engine::TemplateReadContext&, std::string*) {
            auto* r = owner.AddComponent<engine::Rigidbody>();
            r->mass = Number(f, "mass", 1.f);
            r->useGravity = f.value("useGravity", true);
            r->isKinematic = f.value("isKinematic", false);
            return true;
        });
    ComponentSerialization::Register(
        "BoxCollider",
        [](const engine::Component& c) {
            auto& b = static_cast<const engine::BoxCollider&>(c);
            return nlohmann::json{{"center", VectorJson(b.center)}, {"size", VectorJson(b.size)}};
        },
        [](engine::GameObject& owner, const nlohmann::json& f, engine::TemplateReadContext&, std::string*) {
            auto* b = owner.AddComponent<engine::BoxCollider>();
            b->center = Vector(f, "center", {});
            b->size = Vector(f, "size", engine::Vector3::one());
            return true;
        });
    ComponentSerialization::Register(
        "SphereCollider",
        [](const engine::Component& c) {
            auto& s = static_cast<const engine::SphereCollider&>(c);
            return nlohmann::json{{"center", VectorJson(s.center)}, {"radius", s.radius}};
        },
        [](engine::GameObject& owner, const nlohmann::json& f, engine::TemplateReadContext&, std::string*) {
            auto* s = owner.AddComponent<engine::SphereCollider>();
            s->center = Vector(f, "center", {});
            s->radius = Number(f, "radius", 0.5f);
            return true;
        });
    ComponentSerialization::Register(
        "CapsuleCollider",
        [](const engine::Component& c) {
            auto& s = static_cast<const engine::CapsuleCollider&>(c);
            return nlohmann::json{
                {"center", VectorJson(s.center)}, {"radius", s.radius}, {"height", s.height}, {"direction", s.direction}};
        },
        [](engine::GameObject& owner, const nlohmann::json& f, engine::TemplateReadContext&, std::string*) {
            auto* s = owner.AddComponent<engine::CapsuleCollider>();
            s->center = Vector(f, "center", {});
            s->radius = Number(f, "radius", 0.5f);
            s->height = Number(f, "height", 2.f);
            s->direction = f.value("direction", 1);
            return true;
        });
    ComponentSerialization::Register(
        "TrailRenderer",
        [](const engine::Component& c) { return nlohmann::json{{"time", static_cast<const engine::TrailRenderer&>(c).time}}; },
        [](engine::GameObject& owner, const nlohmann::json& f, engine::TemplateReadContext&, std::string*) {
            owner.AddComponent<engine::TrailRenderer>()->time = Number(f, "time", 5.f);
            return true;
        });
    // A particle reader registered earlier is kept rather than replaced, so it has to be
    // registered before this runs.
    if (!ComponentSerialization::IsRegistered("ParticleSystem")) {
        ComponentSerialization::Register(
            "ParticleSystem",
            [](const engine::Component& c) {
                auto& p = static_cast<const engine::ParticleSystem&>(c);
                return nlohmann::json{{"duration", p.main.duration}, {"loop", p.main.loop}, {"playOnAwake", p.main.playOnAwake}};
            },
            [](engine::GameObject& owner, const nlohmann::json& f, engine::TemplateReadContext&, std::string*) {
                auto* p = owner.AddComponent<engine::ParticleSystem>();
                p->main.duration = Number(f, "duration", 5.f);
                p->main.loop = f.value("loop", true);
                p->main.playOnAwake = f.value("playOnAwake", true);
                return true;
            });
    }
}

}  // namespace

void RegisterOfflineDataTypes() {
    RegisterRecorder<OfflineData>();
    RegisterRecorder<UIOfflineData>();
    RegisterRecorder<EffectOfflineData>();
    RegisterShapes();
}

}  // namespace stage
