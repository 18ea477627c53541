/*
 * Swaps backdrops, places roles and runs the capture view, largely through callbacks that can
 * outlive the scene; they hold the manager in a Ref and test it before use. A 3D request is served
 * from the scenes map when its name is known there. Otherwise it passes from the bundle load
 * through the instantiation queue to registration, and both ways end in Change3D. A switch turns
 * one of the two roots on and the other off. Start has to run before a 2D picture can appear,
 * because it finds the image to put it on.
 */
#include "stage/scenes/scenes_manager.h"

#include <fmt/format.h>

#include "animation/mobile_zk.h"
#include "animation/ik_controller.h"
#include "avatar/registry/role_manager.h"
#include "content/bundle_manager.h"
#include "content/init_native_interaction.h"
#include "core/callback_manager.h"
#include "core/number_text.h"
#include "engine/assets/resources.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/gfx/camera.h"
#include "engine/gfx/texture.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"

namespace stage {

namespace {

engine::Ref<ScenesManager>& Cached() {
    static engine::Ref<ScenesManager> cached;
    return cached;
}

void Answer(const std::string& key, bool ok) {
    if (!key.empty()) CallBackManager::instance().callBack(key, ok);
}

// Accepts null, so callers need not test roots that the scene left unset.
void SetActive(engine::Transform* t, bool on) {
    if (t) t->gameObject()->SetActive(on);
}

}  // namespace

ScenesManager* ScenesManager::BuildOn(engine::GameObject* go) {
    // The 2D backdrop: an image filling a canvas far behind the roles.
    engine::GameObject* sprite = engine::GameObject::Create("SpriteTra");
    sprite->transform()->SetParent(go->transform(), false);
    engine::GameObject* canvasObject = engine::GameObject::Create("BackdropCanvas");
    engine::RectTransform::ConvertInPlace(canvasObject);
    canvasObject->transform()->SetParent(sprite->transform(), false);
    auto* canvas = canvasObject->AddComponent<engine::Canvas>();
    canvas->setRenderMode(engine::RenderMode::ScreenSpaceCamera);
    canvas->setWorldCamera(engine::Camera::main());
    canvas->setPlaneDistance(90);
    engine::GameObject* imageObject = engine::GameObject::Create("BackdropImage");
    auto* rect = engine::RectTransform::ConvertInPlace(imageObject);
    imageObject->transform()->SetParent(canvasObject->transform(), false);
    // Anchors on opposite corners with a zero size delta stretch the image over the whole canvas.
    rect->setAnchorMin({0, 0});
    rect->setAnchorMax({1, 1});
    rect->setSizeDelta({0, 0});
    imageObject->AddComponent<engine::Image>();
    sprite->SetActive(false);
    // The 3D backdrops hang here; the stage starts with one spot at the origin.
    engine::GameObject* sky = engine::GameObject::Create("SkyboxTra");
    sky->transform()->SetParent(go->transform(), false);
    engine::GameObject* start = engine::GameObject::Create("StartBackdrop");
    start->transform()->SetParent(sky->transform(), false);
    // Being child 0 of the backdrop, this is the spot that SetRolePos finds for the text "0".
    engine::GameObject::Create("spot0")->transform()->SetParent(start->transform(), false);
    auto* manager = go->AddComponent<ScenesManager>();
    // The roots are set only after the component exists, so Start must run later than this to find
    // the image and the start backdrop through them.
    manager->SpriteTra = sprite->transform();
    manager->SkyboxTra = sky->transform();
    return manager;
}

ScenesManager* ScenesManager::Instance() {
    auto& cached = Cached();
    if (!cached) cached = engine::GameObject::FindObjectOfType<ScenesManager>();
    return cached.get();
}

// Dropping cameraSky as well makes Sky fall back to the main camera until a new function is set.
void ScenesManager::ResetClassState() {
    Cached().reset();
    cameraSky = nullptr;
}

// Can return null, for instance without a main camera; both callers then leave the sky alone and
// still switch the roots.
engine::Skybox* ScenesManager::Sky() {
    if (cameraSky) return cameraSky();
    engine::Camera* main = engine::Camera::main();
    return main ? main->gameObject()->GetComponent<engine::Skybox>() : nullptr;
}

// The copy constructor takes over just these two references, and they point into the original's
// tree until the map redirects them. The backdrop map, the image and the view start out empty in a
// copy, and Start fills in the first two.
void ScenesManager::RemapReferences(const engine::CloneMap& map) {
    map.Remap(SpriteTra);
    map.Remap(SkyboxTra);
}

void ScenesManager::Start() {
    // The backdrop the scene starts with can be named like a loaded one.
    if (SkyboxTra && SkyboxTra->childCount() > 0) {
        engine::Transform* first = SkyboxTra->GetChild(0);
        // Recorded as the current backdrop too, so that the first Change3D switches it off. With
        // the tree from BuildOn, a 3D request for "StartBackdrop" is then served without a load.
        SkyboxParticle = first->gameObject();
        scenes[first->gameObject()->name()] = first;
    }
    if (SpriteTra && SpriteTra->childCount() > 0 && SpriteTra->GetChild(0)->childCount() > 0)
        SpriteImg = SpriteTra->GetChild(0)->GetChild(0)->gameObject()->GetComponent<engine::Image>();
}

// Overwrites an entry of the same name without destroying its object, so SwitchScene3D looks for a
// living backdrop before it calls this.
void ScenesManager::Register(const std::string& name, engine::Transform* backdrop) { scenes[name] = backdrop; }

bool ScenesManager::SwitchScene2D(const std::string&, const std::string& fileName, const std::string& abName,
                                  const std::string& methodName) {
    engine::Ref<ScenesManager> self = this;
    BundleManager::Instance().LoadObjectAsync(
        fileName + "/" + abName, ".png",
        [self, methodName](const HandlerParamPtr& hp) {
            auto* texture = hp ? dynamic_cast<engine::Texture2D*>(hp->assetObj.get()) : nullptr;
            // A failed load, an asset of another type and a vanished manager all end here, before
            // anything is switched, so the old backdrop stays on show.
            if (!self || !texture) {
                Answer(methodName, false);
                return;
            }
            SetActive(self->SkyboxTra, false);
            SetActive(self->SpriteTra, true);
            if (auto* sky = Sky()) sky->setEnabled(false);
            if (self->SpriteImg) {
                // shared_from_this joins the ownership the texture already has; a shared_ptr made
                // from the raw pointer would be a second, independent owner and would free it
                // twice.
                auto shared = std::static_pointer_cast<engine::Texture>(texture->shared_from_this());
                self->SpriteImg->setSprite(engine::Sprite::Create(
                    shared, {0, 0, static_cast<float>(texture->width()), static_cast<float>(texture->height())},
                    {0.5f, 0.5f}));
            }
            Answer(methodName, true);
        },
        nullptr, true, false);
    return false;
}

bool ScenesManager::SwitchScene3D(const std::string&, const std::string& fileName, const std::string& abName,
                                  const std::string& methodName) {
    // An entry whose object has been destroyed counts as unknown: the backdrop is loaded again and
    // the entry replaced.
    if (auto it = scenes.find(abName); it != scenes.end() && it->second) {
        Change3D(it->second.get());
        Answer(methodName, true);
        return false;
    }
    engine::Ref<ScenesManager> self = this;
    BundleManager::Instance().LoadModelAsync(
        fileName, abName,
        [self, abName, methodName](const HandlerParamPtr& hp) {
            auto* templ = hp ? dynamic_cast<engine::GameObject*>(hp->assetObj.get()) : nullptr;
            auto* queue = InitNativeInteraction::Instance();
            if (!self || !templ || !queue) {
                if (templ && !queue) engine::Debug::LogError("SwitchScene3D: no instantiation queue for " + abName);
                Answer(methodName, false);
                return;
            }
            queue->InstantiateGameObject(templ, [self, abName, methodName](engine::GameObject* instance) {
                // The queue is a second wait after the load, so the manager is tested again here.
                if (!self || !instance) {
                    Answer(methodName, false);
                    return;
                }
                // Two loads of one backdrop: the first copy stays, the
                // second goes, and both requests hear true.
                auto it = self->scenes.find(abName);
                if (it != self->scenes.end() && it->second) {
                    engine::DestroyImmediate(instance);
                    self->Change3D(it->second.get());
                } else {
                    self->Register(abName, instance->transform());
                    self->Change3D(instance->transform());
                }
                Answer(methodName, true);
            });
        },
        nullptr, true, false);
    return false;
}

// Shows a 3D backdrop and makes it the current one. Null changes nothing; otherwise this can be
// called repeatedly, also with the backdrop already on show.
void ScenesManager::Change3D(engine::Transform* targetScene) {
    if (!targetScene) return;
    SetActive(SkyboxTra, true);
    SetActive(SpriteTra, false);
    if (auto* sky = Sky()) {
        sky->setEnabled(true);
        auto skies = targetScene->gameObject()->GetComponentsInChildren<engine::Skybox>(true);
        // The first sky found in the backdrop lends its material; a backdrop without one leaves
        // the camera's sky with the material it had.
        if (!skies.empty()) sky->setMaterial(skies.front()->material());
    }
    // The old backdrop goes off before the new one comes on. When both are the same object, the
    // reverse order would leave it switched off.
    if (SkyboxParticle) SkyboxParticle->SetActive(false);
    targetScene->gameObject()->SetActive(true);
    // A freshly loaded backdrop comes under the root here, and from then on disappears with it
    // when a 2D picture is shown.
    if (SkyboxTra) targetScene->SetParent(SkyboxTra.get(), true);
    SkyboxParticle = targetScene->gameObject();
}

// The answer confirms the command rather than a move: with an unknown or destroyed role or
// backdrop nothing moves and true is still sent.
void ScenesManager::SetRolePos(const std::string& id, const std::string& scene, const std::string& pos,
                               const std::string& methodName) {
    const auto& roles = avatar::RoleManager::Roles();
    auto role = roles.find(id);
    auto backdrop = scenes.find(scene);
    if (role != roles.end() && role->second && backdrop != scenes.end() && backdrop->second) {
        const auto index = ParseInt32(pos);
        // Text that is no number yields no index and therefore no spot, and takes the same error
        // path as a null child.
        engine::Transform* spot = index ? backdrop->second->GetChild(*index) : nullptr;
        if (!spot) {
            engine::Debug::LogError(fmt::format("SetRolePos: no spot \"{}\" on backdrop {}", pos, scene));
            return;
        }
        // Local positions are copied as numbers, whatever the parents.
        role->second->transform()->setLocalPosition(spot->localPosition());
    }
    Answer(methodName, true);
}

void ScenesManager::ToggleAni(bool toggle, bool toggleNeckRoll, const std::string& id, const std::string& methodName) {
    if (!toggle) {
        if (!captrue) return;
        // The component is told to stop while it still exists; it goes with the view object right
        // after.
        if (auto* zk = captrue->gameObject()->GetComponent<animation::Mobile_ZK>())
            zk->ToggleAni(false, toggleNeckRoll, id, methodName);
        engine::Destroy(captrue->gameObject());
        captrue.reset();
        Answer(methodName, true);
        return;
    }
    // Keeps the manager to one view: a request made while one is open or still queued is dropped
    // without an answer.
    if (captrue || viewQueued_) return;
    // The view needs the role's neck and IK controller; without them nothing opens.
    auto bones = avatar::RoleManager::Role_BonesDic.find(id);
    engine::Transform* neck = nullptr;
    if (bones != avatar::RoleManager::Role_BonesDic.end())
        if (auto bone = bones->second.find("Bip001 Neck"); bone != bones->second.end()) neck = bone->second.get();
    auto ik = avatar::RoleManager::Role_IKCtrlDic.find(id);
    animation::IKController* controller = ik != avatar::RoleManager::Role_IKCtrlDic.end() ? ik->second.get() : nullptr;
    if (!neck || !controller) {
        engine::Debug::LogError(fmt::format("CaptureExpression: role {} has no neck bone or IK controller", id));
        return;
    }
    auto* templ = engine::Resources::Load<engine::GameObject>("Arf");
    auto* queue = InitNativeInteraction::Instance();
    if (!templ || !queue) {
        engine::Debug::LogError(templ ? "CaptureExpression: no instantiation queue" : "CaptureExpression: no template Arf");
        return;
    }
    // Set before the request is queued, because the callback clears it. If the queue ran the
    // callback at once, setting it afterwards would leave the flag on and block later openings.
    viewQueued_ = true;
    engine::Ref<ScenesManager> self = this;
    queue->InstantiateGameObject(templ, [self, toggleNeckRoll, id, methodName](engine::GameObject* view) {
        // Without a manager nothing would hold the view in order to close it, so it is destroyed
        // at once.
        if (!self) {
            if (view) engine::Destroy(view);
            return;
        }
        // Cleared ahead of the null test, so a failed instantiation does not stop the next
        // request.
        self->viewQueued_ = false;
        if (!view) return;
        engine::Transform* t = view->transform();
        t->setLocalScale({1, 1, 1});
        if (auto* rect = dynamic_cast<engine::RectTransform*>(t)) rect->setAnchoredPosition({0, 0});
        // Read after the anchored position is set, so that x and y keep the result of that step
        // and only z is forced to 0.
        const engine::Vector3 p = t->localPosition();
        t->setLocalPosition({p.x, p.y, 0});
        self->captrue = t;
        auto* zk = view->GetComponent<animation::Mobile_ZK>();
        // The role may have gone while the view waited.
        auto bones = avatar::RoleManager::Role_BonesDic.find(id);
        // Bones and controller are looked up afresh instead of being captured, since pointers from
        // the time of the request could dangle by now. For a role that has gone, Init receives
        // null for both.
        auto ik = avatar::RoleManager::Role_IKCtrlDic.find(id);
        engine::Transform* neck = nullptr;
        if (bones != avatar::RoleManager::Role_BonesDic.end())
            if (auto b = bones->second.find("Bip001 Neck"); b != bones->second.end()) neck = b->second.get();
        animation::IKController* controller = ik != avatar::RoleManager::Role_IKCtrlDic.end() ? ik->second.get() : nullptr;
        if (zk) {
            zk->Init(neck, controller, toggleNeckRoll, 0.5f, 1, 3, 2, 0.1f, 3);
            // Follows Init, which hands over the neck and the controller before capture is
            // switched on.
            zk->ToggleAni(true, toggleNeckRoll, id, methodName);
        }
        Answer(methodName, true);
    });
}

void ScenesManager::SwitchCamera(const std::string& id, bool isFont, const std::string& methodName) {
    // A view still in the queue does not count as open: captrue is set in the queue's callback, so
    // a call made before that is answered with false.
    if (!captrue) {
        engine::Debug::Log("请先开启摄像头！");
        Answer(methodName, false);
        return;
    }
    if (auto* zk = captrue->gameObject()->GetComponent<animation::Mobile_ZK>()) zk->OnButtonEnvent(id, isFont);
    Answer(methodName, true);
}

}  // namespace stage
