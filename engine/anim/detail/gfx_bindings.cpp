/*
 * Lets animation curves drive blend shape weights and the camera's field of view. Each resolver
 * matches a property name and fills a FloatBinding with a setter and getter, which later receive
 * the component again. Registration files the resolvers under their component type names.
 */
#include <string>

#include "engine/anim/detail/builtin_bindings.h"
#include "engine/gfx/camera.h"
#include "engine/gfx/mesh.h"
#include "engine/gfx/renderer.h"

namespace engine::detail {

namespace {

// "blendShape.NAME": the mesh's index for NAME, found when the clip is bound.
bool ResolveBlendShape(Component& c, std::string_view property, FloatBinding& out) {
    constexpr std::string_view prefix = "blendShape.";
    if (property.substr(0, prefix.size()) != prefix) return false;
    // The cast is unchecked: it relies on this resolver being called just for the type name it is
    // registered under.
    auto& renderer = static_cast<SkinnedMeshRenderer&>(c);
    const auto& mesh = renderer.sharedMesh();
    if (!mesh) return false;
    // For "blendShape.Smile" the mesh is asked for "Smile". The index found is kept in the slot,
    // so later reads and writes need no name search.
    int index = mesh->GetBlendShapeIndex(property.substr(prefix.size()));
    if (index < 0) return false;
    out.slot = index;
    out.set = [](Component& comp, int slot, float v) { static_cast<SkinnedMeshRenderer&>(comp).SetBlendShapeWeight(slot, v); };
    out.get = [](Component& comp, int slot) { return static_cast<SkinnedMeshRenderer&>(comp).GetBlendShapeWeight(slot); };
    return true;
}

bool ResolveCamera(Component&, std::string_view property, FloatBinding& out) {
    if (property != "field of view" && property != "fieldOfView" && property != "m_FieldOfView") return false;
    out.set = [](Component& comp, int, float v) { static_cast<Camera&>(comp).setFieldOfView(v); };
    out.get = [](Component& comp, int) { return static_cast<Camera&>(comp).fieldOfView(); };
    return true;
}

}  // namespace

void RegisterBuiltinBindings(std::map<std::string, AnimationBindings::Resolver, std::less<>>& resolvers) {
    // Assignment replaces a resolver already held under the same type name.
    resolvers[std::string(SkinnedMeshRenderer::kTypeName)] = ResolveBlendShape;
    resolvers[std::string(Camera::kTypeName)] = ResolveCamera;
}

}  // namespace engine::detail
