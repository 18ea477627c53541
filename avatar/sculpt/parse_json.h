#pragma once
// ParseJson: a scene component that builds slider groups from a table text
// set on it, binding each channel to the scene object of the bone's name
// (a whole-scene search), and hands them to the MeshControl of its object.
// Used on sculpt test scenes; main thread.

#include <memory>
#include <string>

#include "avatar/sculpt/modify_data.h"
#include "engine/core/mono_behaviour.h"

namespace engine {
class GameObject;
}

namespace avatar {

class ParseJson : public engine::MonoBehaviour {
    ENGINE_COMPONENT(ParseJson)

public:
    ParseJson() = default;
    ParseJson(const ParseJson&) = default;

    std::string jsontext;  // the table text

    void Start() override;

    // The same build as MeshControl's, with bones found across the scene; the
    // groups go into `modifyDataGroups` and to the target's MeshControl. A
    // bone that is not found, or any other failure, stops the build silently.
    static void IniMeshControl(const std::string& text);

    static inline engine::Ref<engine::GameObject> target;
    static inline std::shared_ptr<ModifyDataGroupMap> modifyDataGroups;
    static void Reset();
};

}  // namespace avatar
