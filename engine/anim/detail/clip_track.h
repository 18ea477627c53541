#pragma once
// The curves of a clip grouped per animated property. Internal.

#include <string>

namespace engine::detail {

enum class TrackKind { Position, Rotation, Euler, Scale, Active, Float };

struct ClipTrack {
    std::string path;
    TrackKind kind = TrackKind::Float;
    std::string type;      // component type (Float tracks)
    std::string property;  // the full property name (Float tracks)
    int curve[4] = {-1, -1, -1, -1};  // index into the clip's curves per component
};

// Which track and component a property names; false for a property the
// clip resolves through AnimationBindings (a Float track).
bool ParseTransformProperty(const std::string& type, const std::string& property, TrackKind& kind, int& component);

}  // namespace engine::detail
