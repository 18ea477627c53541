#pragma once
// Layer names: 32 layers, 0 "Default", 5 "UI"; content may name others.

#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

class LayerMask {
public:
    // -1 when no layer has that name.
    static int NameToLayer(std::string_view name);
    static std::string LayerToName(int layer);
    static std::uint32_t GetMask(std::string_view name);  // 0 when unknown
    // Names a layer (content set-up); false for an index outside 0..31.
    static bool SetLayerName(int layer, std::string name);
    static void Reset();
};

}  // namespace engine
