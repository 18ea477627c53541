#pragma once
// GameLaunch: the launcher of the main scene, a component singleton on the
// scene object "GameStart_Digital", kept across scene loads.
//
// - Set-up when its object is made (also while the component is disabled):
//   Launch.xml, Config.xml, the object cache and the UI manager with the
//   roots found under its own object, then the script host's two entries on
//   the message bus. A missing or bad settings element ends the set-up there.
// - The wake-up routine (the host's "WakeUpUnity", or the key A while
//   enabled): the patch flow, 2 s, then the script host fetches the module,
//   registers, binds the eleven module managers in table order and calls
//   the module's entry point. Every completed wake-up appends its managers;
//   the list is never cleared, and each manager is driven in its own domain.
// - Frame, late and fixed steps once the host's "StartApp" enabled it: the
//   UI manager first, then every bound manager in binding order (module
//   managers by name through the interpreter, native ones directly).
// Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/singleton.h"
#include "core/ui/manager.h"

namespace engine {
class Image;
class Text;
}  // namespace engine

namespace stage {

class GameLaunch final : public MonoSingleton<GameLaunch> {
    ENGINE_COMPONENT(GameLaunch)
public:
    GameLaunch() = default;
    GameLaunch(const GameLaunch& other)
        : MonoSingleton<GameLaunch>(other),
          unityLogGo(other.unityLogGo),
          unityLogPre(other.unityLogPre),
          EmojiBase(other.EmojiBase),
          DynamicVideoBase(other.DynamicVideoBase),
          MainCamera(other.MainCamera),
          ZKFaceObj(other.ZKFaceObj),
          HFOfflineMode(other.HFOfflineMode) {}
    void RemapReferences(const engine::CloneMap& map) override {
        map.Remap(unityLogGo);
        map.Remap(unityLogPre);
        map.Remap(EmojiBase);
        map.Remap(DynamicVideoBase);
        map.Remap(MainCamera);
        map.Remap(ZKFaceObj);
    }

    engine::Ref<engine::GameObject> unityLogGo;
    engine::Ref<engine::GameObject> unityLogPre;
    engine::Ref<engine::GameObject> EmojiBase;
    engine::Ref<engine::GameObject> DynamicVideoBase;
    engine::Ref<engine::GameObject> MainCamera;
    engine::Ref<engine::GameObject> ZKFaceObj;
    std::vector<std::shared_ptr<Manager>> m_ManagerList;
    bool HFOfflineMode = false;

    // The eleven module managers in binding order.
    static const std::vector<std::string>& ManagerNames();

    void Awake() override;
    void Update() override;
    void LateUpdate() override;
    void FixedUpdate() override;

    void InitFunc();
    void _HotupdateComplete();
    void BindManagerFunc(engine::GameObject* mgrObj, const std::string& mgrName);
    // The log switch, as the bundle bootstrap's; offered to the module too.
    void SetDebugFunc(bool isDebug);
    void Test_NoParam();
    // Instantiates the built-in resource "CommonConfirm" under the UI
    // manager's window root (world position not kept); the four arguments
    // are not used. A missing resource is logged.
    static void OpenCommonConfirm(const std::string& title, const std::string& des,
                                  std::function<void()> confirmAction, std::function<void()> cancleAction);

    // A loading screen, one step a frame: `text` shows each step's name and
    // `image`'s fill amount its progress (0, 0.1, 0.2, 0.6, 0.9, 1); the
    // bundle table loads at the second step. Either may be missing or die
    // meanwhile. Nothing in the stage starts it.
    engine::Routine StartGame(engine::Image* image, engine::Text* text);
    void RegisterUI() {}
    void LoadConfiger() {}

    // Switches the launcher on ("StartApp"); the bridge seam's target.
    static void SwitchOn(engine::GameObject& gameStart);
    // Fills the bridge seams and the script host's offline switch.
    static void InstallSeams();

    // How far the set-up came (tests): 0 none, 6 all steps.
    int setupSteps() const noexcept { return setupSteps_; }

private:
    engine::Routine InitAsyncFunc();
    engine::GameObject* ManagerObject(const std::string& mgrName);
    enum class Step { Update, LateUpdate, FixedUpdate };
    void DriveManagers(Step step);
    int setupSteps_ = 0;
};

// The scene object "GameStart_Digital" as the main scene holds it: a root
// object kept across loads with "RecyclePoolTrs" and "SceneTrs" below it and
// the launcher, disabled until "StartApp", its six object fields set from
// the scene (`MainCamera` the object "Main Camera" when there is one,
// `HFOfflineMode` false). Its set-up runs inside this call.
GameLaunch* MakeGameStart();

}  // namespace stage
