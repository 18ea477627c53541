#pragma once
// CameraLineManager: the camera-line player, a placeholder. The host hands
// a camera line over as bytes; nothing here reads or plays it, and no call
// moves the camera. A scene places the component (the rig's object carries
// one); Instance() finds it on first use and keeps it. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/mono_behaviour.h"
#include "engine/core/object.h"

namespace stage {

class CameraLineManager final : public engine::MonoBehaviour {
    ENGINE_COMPONENT(CameraLineManager)

public:
    CameraLineManager() = default;
    CameraLineManager(const CameraLineManager& other) : engine::MonoBehaviour(other) {}

    // The component in the scene, or null when there is none.
    static CameraLineManager* Instance();
    static void Reset() { instance_.reset(); }

    void LoadCameraLine(const std::vector<std::uint8_t>& data, const std::string& key);  // does nothing
    void PlayCameraLine(const std::vector<std::uint8_t>& data, const std::string& key);  // answers true
    void StopCameraLine(const std::string& key);                                         // answers true

private:
    static inline engine::Ref<CameraLineManager> instance_;
};

}  // namespace stage
