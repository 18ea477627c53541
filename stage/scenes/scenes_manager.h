#pragma once
// ScenesManager: what stands behind the avatars and the face-capture view in
// front of them. It swaps the backdrop between a 2D picture (a texture shown
// on the image under SpriteTra) and 3D backdrop objects (kept under
// SkyboxTra, each with a sky component among its children and its spots as
// direct children), puts a role on a spot, and opens, closes and switches
// the face-capture view ("Arf", a built-in template carrying Mobile_ZK).
//
// Ownership: a scene component; every 3D backdrop it has loaded stays under
// SkyboxTra, switched off when not shown, for its life. The view is a scene
// object destroyed on close. Answers go through CallBackManager; an empty
// key sends none. Main thread only.

#include <functional>
#include <map>
#include <string>

#include "engine/core/mono_behaviour.h"
#include "engine/core/object.h"

namespace engine {
class GameObject;
class Image;
class Skybox;
class Transform;
}  // namespace engine

namespace stage {

class ScenesManager : public engine::MonoBehaviour {
    ENGINE_COMPONENT(ScenesManager)

public:
    ScenesManager() = default;
    ScenesManager(const ScenesManager& other)
        : engine::MonoBehaviour(other), SpriteTra(other.SpriteTra), SkyboxTra(other.SkyboxTra) {}

    // The scene's ScenesManager (searched for when the cached one is gone);
    // null when the scene has none. Never creates one.
    static ScenesManager* Instance();
    // Adds the manager to `go` with its backdrop objects under it: "SpriteTra"
    // (a far canvas on the main camera with one image, off) and "SkyboxTra"
    // with the start backdrop ("StartBackdrop" and its "spot0"). The main
    // scene puts it on its own object, the development scenes on "QMBControl".
    static ScenesManager* BuildOn(engine::GameObject* go);
    // The camera rig's sky component, switched and given each 3D backdrop's
    // material. Default: the main camera's Skybox.
    static inline std::function<engine::Skybox*()> cameraSky;
    static void ResetClassState();

    // Set in the scene.
    engine::Ref<engine::Transform> SpriteTra;
    engine::Ref<engine::Transform> SkyboxTra;
    // Found at start: the image under SpriteTra's first child's first child.
    engine::Ref<engine::Image> SpriteImg;
    engine::Ref<engine::GameObject> SkyboxParticle;
    engine::Ref<engine::Transform> captrue;
    // Backdrop name -> the 3D backdrop loaded or found at start.
    std::map<std::string, engine::Ref<engine::Transform>> scenes;

    void Start() override;
    void RemapReferences(const engine::CloneMap& map) override;

    // Both return false: the work ends in a load callback, which answers.
    bool SwitchScene2D(const std::string& roleId, const std::string& fileName, const std::string& abName,
                       const std::string& methodName);
    bool SwitchScene3D(const std::string& roleId, const std::string& fileName, const std::string& abName,
                       const std::string& methodName);
    void Change3D(engine::Transform* targetScene);
    // `pos` is the spot's child index as decimal text; a bad index ends the
    // command with an error and no answer.
    void SetRolePos(const std::string& id, const std::string& scene, const std::string& pos,
                    const std::string& methodName);
    void ToggleAni(bool toggle, bool toggleNeckRoll, const std::string& id, const std::string& methodName);
    void SwitchCamera(const std::string& id, bool isFont, const std::string& methodName);

    // The view waits in the instantiation queue.
    bool viewQueued() const noexcept { return viewQueued_; }

private:
    static engine::Skybox* Sky();
    void Register(const std::string& name, engine::Transform* backdrop);

    bool viewQueued_ = false;
};

}  // namespace stage
