/*
 * Maps between layer indices and names through one shared table, whose slots are all empty until
 * Reset or SetLayerName fills them.
 */
#include "engine/core/layer_mask.h"

#include <array>

namespace engine {

namespace {

std::array<std::string, 32>& Names() {
    static std::array<std::string, 32> names;
    return names;
}

}  // namespace

int LayerMask::NameToLayer(std::string_view name) {
    // Unnamed slots hold empty strings, so an empty name would otherwise match the first of them.
    if (name.empty()) return -1;
    auto& names = Names();
    for (int i = 0; i < 32; ++i)
        if (names[static_cast<std::size_t>(i)] == name) return i;
    return -1;
}

std::string LayerMask::LayerToName(int layer) {
    if (layer < 0 || layer >= 32) return {};
    return Names()[static_cast<std::size_t>(layer)];
}

std::uint32_t LayerMask::GetMask(std::string_view name) {
    int layer = NameToLayer(name);
    // "UI" at index 5 gives 1 << 5 = 32.
    return layer < 0 ? 0u : (1u << layer);
}

bool LayerMask::SetLayerName(int layer, std::string name) {
    if (layer < 0 || layer >= 32) return false;
    Names()[static_cast<std::size_t>(layer)] = std::move(name);
    return true;
}

void LayerMask::Reset() {
    auto& names = Names();
    names.fill({});
    names[0] = "Default";
    names[5] = "UI";
}

}  // namespace engine
