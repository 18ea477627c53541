#include "devtools/scenes/model_view_scene.h"

#include <functional>
#include <iterator>
#include <map>
#include <string>

#include "avatar/dressing/clothes_manager.h"
#include "avatar/makeup/makeup_component.h"
#include "content/asset_path_utility.h"
#include "content/bundle_manager.h"
#include "content/handler_param.h"
#include "core/app_const.h"
#include "core/bootstrap.h"
#include "core/utility_tools.h"
#include "devtools/overlay/frame_rate_overlay.h"
#include "devtools/scenes/scene_setup.h"
#include "devtools/scenes/ui_kit.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/mono_behaviour.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/gfx/camera.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "engine/ui/widgets.h"
#include "records/role_setting.h"

namespace stage {

using engine::GameObject;
using engine::Transform;

namespace {

// What the scene places on each model once it has arrived.
constexpr const char* kFemaleShoes = "Female_xie_02_gaogenxie";
constexpr const char* kFemaleMask = "Female_mianju_0_01";
constexpr const char* kMaleSuit = "Male_taozhuang_BPAC_01";

// Every bone under the model's skeleton root by name (the first of a name).
// A hand or finger bone the renamer gave "_01" is also listed under its
// name before, the one the cloth skeletons carry, so binding a cloth finds
// it instead of grafting the cloth's own copy of that bone onto the body.
avatar::ClothesManager::NamedBones BonesOf(Transform* model) {
    avatar::ClothesManager::NamedBones bones;
    Transform* root = UtilityTools::FindChildRecursion(model, avatar::RoleSetting::BoneName);
    if (!root) return bones;
    std::function<void(Transform*)> walk = [&](Transform* t) {
        const std::string& name = t->gameObject()->name();
        bones.emplace(name, t);
        const bool renamed = name.size() > 3 && name.compare(name.size() - 3, 3, "_01") == 0 &&
                             (name.find("Hand") != std::string::npos || name.find("Finger") != std::string::npos);
        if (renamed) bones.emplace(name.substr(0, name.size() - 3), t);
        for (Transform* c : t->children()) walk(c);
    };
    walk(root);
    return bones;
}

// Loads one template from the content bundles and hands its new instance
// over, unless the scene it was meant for has gone meanwhile.
void Place(const std::string& folder, const std::string& name, engine::Ref<Test> overlay,
           std::function<void(GameObject*)> use) {
    BundleManager::Instance().LoadModelAsync(folder, name, [name, overlay, use](const HandlerParamPtr& hp) {
        auto* templ = hp ? dynamic_cast<GameObject*>(hp->assetObj.get()) : nullptr;
        if (!templ) {
            engine::Debug::LogError("ModelView: no template " + name);
            return;
        }
        if (!overlay) return;  // the scene was left before the load arrived
        use(engine::Instantiate(templ));
    });
}

// A cloth bound to the model's skeleton, kept under the model.
void Dress(engine::Ref<Test> overlay, Transform* model, avatar::ClothType slot, const std::string& cloth,
           engine::Ref<Transform> Test::*part) {
    const auto folder = AssetPathUtiity::GetAssetPath_Cloth(slot);
    if (!folder) return;
    engine::Ref<Transform> modelRef(model);
    Place(*folder, cloth, overlay, [overlay, modelRef, part](GameObject* go) {
        if (!modelRef) return engine::Destroy(go);
        avatar::ClothesManager::InitObj(go, BonesOf(modelRef.get()), modelRef.get());
        go->transform()->SetParent(modelRef.get(), false);
        (overlay.get()->*part) = go->transform();
    });
}

// An ornament on its mount bone, as the dressing mounts one.
void Mount(engine::Ref<Test> overlay, Transform* model, avatar::ClothType slot, const std::string& cloth,
           const std::string& boneName, engine::Ref<Transform> Test::*part) {
    const auto folder = AssetPathUtiity::GetAssetPath_Cloth(slot);
    if (!folder) return;
    engine::Ref<Transform> modelRef(model);
    Place(*folder, cloth, overlay, [overlay, modelRef, boneName, part](GameObject* go) {
        Transform* bone = modelRef ? UtilityTools::FindChildRecursion(modelRef.get(), boneName) : nullptr;
        if (!bone) {
            engine::Debug::LogError("ModelView: no mount bone " + boneName);
            return engine::Destroy(go);
        }
        go->transform()->SetParent(bone, false);
        avatar::ClothesManager::ResetTransform(go->transform());
        go->transform()->setLocalEulerAngles({90, 0, 0});
        (overlay.get()->*part) = go->transform();
    });
}

void PlaceModels(Test* test) {
    engine::Ref<Test> overlay(test);
    Place("Model", "FemaleRole", overlay, [overlay](GameObject* female) {
        female->setName("Female");
        female->transform()->setLocalPosition(overlay->FemalePos);
        female->transform()->setLocalEulerAngles({0, 180, 0});
        female->AddComponent<Tes>();
        GameObject* makeupObject = GameObject::Create("Makeup");
        makeupObject->transform()->SetParent(female->transform(), false);
        makeupObject->AddComponent<avatar::makeup>();
        overlay->Female = female->transform();
        overlay->Makeup = makeupObject->transform();
        Dress(overlay, female->transform(), avatar::ClothType::Shoes, kFemaleShoes, &Test::female_xiezi);
        Mount(overlay, female->transform(), avatar::ClothType::OrnMianJu, kFemaleMask, "biliang", &Test::Mask);
    });
    Place("Model", "MaleRole", overlay, [overlay](GameObject* male) {
        male->setName("Male");
        male->transform()->setLocalPosition(overlay->MalePos);
        male->transform()->setLocalEulerAngles({0, 180, 0});
        overlay->Male = male->transform();
        Dress(overlay, male->transform(), avatar::ClothType::Suit, kMaleSuit, &Test::Yifu);
    });
}

// Places the models once the bundles are ready: in a scene started in place
// of the main one, its own start-up manager unpacks the package's bundles
// first (a later frame).
class ModelViewPlacer final : public engine::MonoBehaviour {
    ENGINE_COMPONENT(ModelViewPlacer)
public:
    ModelViewPlacer() = default;
    ModelViewPlacer(const ModelViewPlacer& o) = default;
    engine::Ref<Test> overlay;
    void Update() override {
        if (!overlay) return engine::Destroy(gameObject());
        if (AppConst::Initializes || !AppConst::BundleMode) {
            PlaceModels(overlay.get());
            return engine::Destroy(gameObject());
        }
        waited_ += engine::Time::unscaledDeltaTime();
        if (waited_ > 30) {
            engine::Debug::LogError("ModelView: the bundles were never ready; no models placed");
            engine::Destroy(gameObject());
        }
    }

private:
    float waited_ = 0;
};

}  // namespace

Test* BuildModelViewScene() {
    EnsureTestDispatcher();
    GameObject* cameraObject = GameObject::Create("Main Camera");
    // Off to the left, so the models stand right of the overlay's board.
    cameraObject->transform()->setPosition({-0.55f, 1.05f, -4.2f});
    auto* camera = cameraObject->AddComponent<engine::Camera>();
    camera->setMainCamera(true);
    camera->setFieldOfView(36);
    camera->setNearClipPlane(0.1f);
    camera->setFarClipPlane(100);
    camera->setClearFlags(engine::CameraClearFlags::SolidColor);
    camera->setBackgroundColor({0.3f, 0.34f, 0.4f, 1});
    GameObject* light = GameObject::Create("Directional Light");
    light->transform()->setEulerAngles({35, 20, 0});
    light->AddComponent<engine::Light>();

    // The overlay lives on its canvas, so what it shows goes with it when
    // it is kept across a load; the models stay behind.
    auto* canvas = devui::AddCanvas("TestCanvas", 30);
    engine::RectTransform* board = devui::Node(canvas->transform(), "TestPanel", {20, 20, 360, 1040});
    board->gameObject()->AddComponent<engine::Image>()->setColor({0, 0, 0, 0.45f});
    auto* fpsText = devui::AddText(board, "Text", "", {20, 10, 320, 60}, 40);
    auto* logText = devui::AddText(board, "Log", "", {20, 70, 320, 50}, 28);

    const struct {
        const char* name;
        const char* caption;
        bool on;
        engine::Ref<engine::Toggle> Test::*field;
    } switches[] = {
        {"female_xiezi_T", "女鞋", true, &Test::female_xiezi_T},
        {"Female_T", "女模型", true, &Test::Female_T},
        {"Female_QS_T", "女远景", false, &Test::Female_QS_T},
        {"Mask_T", "面具", true, &Test::Mask_T},
        {"Makeup_T", "妆容", true, &Test::Makeup_T},
        {"Male_T", "男模型", false, &Test::Male_T},
        {"Male_QS_T", "男远景", false, &Test::Male_QS_T},
        {"Yifu_T", "衣服", true, &Test::Yifu_T},
    };
    std::map<std::string, engine::Toggle*> made;
    for (std::size_t i = 0; i < std::size(switches); ++i)
        made[switches[i].name] =
            devui::AddToggle(board, switches[i].name, switches[i].caption, {20, 140.f + 92 * i, 320, 80}, switches[i].on);
    auto* rotate = devui::AddButton(board, "RoleRightRotateButton", "旋转", {20, 890, 155, 80});
    auto* next = devui::AddButton(board, "ChangeScenesButton", "控制台", {185, 890, 155, 80});

    auto* test = canvas->gameObject()->AddComponent<Test>();
    for (const auto& s : switches) test->*(s.field) = made[s.name];
    test->Text = fpsText;
    test->Log = logText;
    const engine::Ref<Test> ref(test);
    rotate->onClick.Add([ref] {
        if (ref) ref->RoleRightRotate();
    });
    next->onClick.Add([ref] {
        if (ref) ref->ChangeScenes();
    });
    if (!AppConst::Initializes && !SubGameManager::Existing())
        GameObject::Create("SubGameManager")->AddComponent<SubGameManager>();
    GameObject::Create("ModelViewPlacer")->AddComponent<ModelViewPlacer>()->overlay = test;
    return test;
}

}  // namespace stage
