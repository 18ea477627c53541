#pragma once
// TestInterface: the command console of development runs without a host.
//
// It sends the host's own parameter texts for the commands it knows through
// the host command table (the `dispatch` slot, which registers the callback
// key itself), and its direct buttons call the stage managers through the
// slots of ConsoleTargets. Names it does not route, and "SwitchForeground",
// only register their key: that key is never answered, as with the host.
//
// The slots are set once by the host application that builds the
// development scene (the console sits below the bridge and cannot reach the
// host table itself); tests set recording slots. An empty slot logs a
// warning naming the operation and does nothing.
//
// Main thread only: UI events, Start and Update.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/mono_behaviour.h"
#include "engine/core/object.h"
#include "engine/ui/widgets.h"
#include "records/role_info.pb.h"
#include "records/role_types.h"

namespace engine {
class Animator;
class RuntimeAnimatorController;
class GameObject;
class Slider;
}

namespace stage {

struct ConsoleTargets {
    using Bytes = std::vector<std::uint8_t>;
    using Text = std::string;

    // The host command table's text form (registers the key, parses, calls).
    std::function<void(const Text& method, const Text& parameters)> dispatch;

    // Role registry and dressing.
    std::function<bool(const Text& id, const Text& fileName, const Text& abName, const Bytes& data, const Text& key)>
        CreateRole;
    std::function<void(const Text& id, const Text& key)> DeleteRole;
    // The role's root object in the registry, or null.
    std::function<engine::GameObject*(const Text& id)> FindRole;
    std::function<void(const Text& id, const std::optional<Text>& boneParaPath, const Bytes& data, const Text& key)>
        ResetRole;
    std::function<void(const Text& id, avatar::ClothType type, const Text& name, const Text& animationPath,
                       const Text& key)>
        ChangeCloth;
    std::function<void(const Text& id, avatar::ClothType type, const Text& key)> DestroyClothByType;

    // Makeup (class-level setters of the makeup manager, by setter name and
    // value shape).
    std::function<void(const Text& op, const Text& id, float value, const Text& key)> SetMakeupFloat;
    std::function<void(const Text& op, const Text& id, const Bytes& colour, const Text& key)> SetMakeupColour;
    // A colour as hexadecimal text without '#'.
    std::function<void(const Text& op, const Text& id, const Text& colour, const Text& key)> SetMakeupColourText;
    std::function<void(const Text& op, const Text& id, const Text& abName, const Text& key)> SetMakeupTexture;
    std::function<void(const Text& op, const Text& id, bool value, const Text& key)> SetMakeupFlag;
    std::function<void(const Text& id, const Text& diffAbName, const Text& maskAbName, const Text& key)>
        SetPupilInfoTexture;
    // The dye colour's value form (stored unchanged).
    std::function<void(const Text& id, engine::Color colour, const Text& key)> SetDyeColorValue;
    // The eye-shadow colour of a role's makeup: written into its entry of
    // the makeup table (false: no entry), and read back from the role
    // object's makeup component (fromTable false) or from the table entry.
    std::function<bool(const Text& id, engine::Color colour)> SetEyeMakeupeColor;
    std::function<std::optional<engine::Color>(const Text& id, bool fromTable)> EyeMakeupeColor;

    // Sculpting: one bone value on the role object's sculpt controller
    // (false: the role object has none), and the bone-value files.
    std::function<bool(const Text& id, const Text& part, float value)> UpdateBones;
    std::function<void(const Text& id, const Text& jsonPath, const Text& key)> SaveBonesDataToJson;
    std::function<void(const Text& id, const Text& jsonPath, const Text& key)> LoadBonseDataFromJson;
    // Through the role's entry in the registry's sculpt-controller table.
    std::function<void(const Text& id, const Text& jsonPath, const Text& key)> FaceBonesToSlider;

    // The role's engine animator, or null.
    std::function<engine::Animator*(const Text& id)> FindAnimator;

    // The face keyframe recorder, and the face manager's capture.
    std::function<void(const Text& id, const Text& aniName, const Text& key)> StartRecordAnim;
    std::function<void(const Text& key)> StopRecordAnim;
    std::function<void(const Text& id, const Text& anim, const Text& key)> PlayFaceAnim;
    std::function<void(const Text& id, bool isAniOn, const Text& key)> CaptureExpression;

    // Components of named scene objects; false when the object carries none.
    // The backdrop manager's face capture on `host`:
    std::function<bool(engine::GameObject* host, bool on, bool neckRoll, const Text& id, const Text& key)>
        SceneToggleAni;
    // The face-capture view's camera switch on `view`:
    std::function<bool(engine::GameObject* view, const Text& id, bool isFont)> OnButtonEnvent;

    // Body clips on the compact-clip layer.
    std::function<void(const Text& id, const Text& path, const Text& previous, const Text& key)> AddBodyAnimation;
    std::function<void(const Text& id, const Text& condition, const Text& key)> OnPlayZKBodyAnimation;
    std::function<void(const Text& id, const Text& key)> OnPlayUnityAni;

    // Camera and recording.
    std::function<void(const Text& anim, const Text& key)> SetCameraAni;
    std::function<void(const Text& anim, float length, const Text& key)> OnPlayAni;
    std::function<void(const Text& anim, const Text& key)> DeleteCamAni;
    std::function<void(const Text& id, int preset, const Text& flag, const Text& key)> PlayPosCamersAnim;
    std::function<void(const Text& id, const Text& flag, const Text& key)> SetRotateType;
    std::function<void(const Text& id, bool follow, const Text& key)> SetCameralDis;
    std::function<bool()> IsFollow;
    std::function<void(int width, int height, engine::Rect rect, int frameSkip, const Text& key)> StartRecordJPG;
    std::function<void(const Text& key)> StopRecordJPG;
    std::function<void(int width, int height, float frameDuration, int frameSkip, const Text& key)> StartRecordGIF;
    std::function<void(const Text& key)> StopRecordGIF;

    // Engine-animator clips and backdrops (the role panels' lists).
    std::function<void(const Text& id, const Text& path, const Text& previous, const Text& key)> AddUnityAnimation;
    std::function<void(const Text& id, const Text& condition, const Text& key)> OnPlayUnityAnimation;
    std::function<void(const Text& id, const Text& path, const Text& previous, const Text& key)> AddUnityHandAnimation;
    std::function<void(const Text& id, const Text& condition, const Text& key)> OnPlayUnityHandAnimation;
    std::function<void(const Text& id, const Text& folder, const Text& name, const Text& key)> SwitchScene2D;
    std::function<void(const Text& id, const Text& folder, const Text& name, const Text& key)> SwitchScene3D;
    // Face capture on or off, with or without neck roll.
    std::function<void(bool on, bool neckRoll, const Text& id, const Text& key)> ToggleAni;

    // 2D roles: creation, one looping animation, an animation list.
    std::function<bool(const Text& id, const Text& fileName, const Text& abName, const Bytes& data, const Text& key)>
        CreateSpineRole;
    std::function<void(const Text& id, const Text& anim, bool loop, const Text& key)> PlaySpineAnim;
    std::function<void(const Text& id, const Text& animList, const Text& key)> LoadSpineAnimArray;

    // Stickers.
    std::function<void(const Text& id, const Text& path, const Text& name, const Bytes& record)> EmojiCreate;
    std::function<void(const Text& text)> ChangeSubtitle;
    std::function<void()> EmojiPlay;
};

class TestInterface final : public engine::MonoBehaviour {
    ENGINE_COMPONENT(TestInterface)
public:
    TestInterface() = default;

    static ConsoleTargets& targets() noexcept;
    static void Reset();

    // Set in the scene: the nose-width sculpt slider, and the object the
    // highlight button shows.
    engine::Ref<engine::Slider> slider;
    engine::Ref<engine::GameObject> go;
    std::string id = "1";
    bool isMove = false;
    std::vector<std::uint8_t> resetData;
    // The face controller kept by the first OnPlayFaceAni.
    std::shared_ptr<engine::RuntimeAnimatorController> runtimeAnimatorController;

    // The names routed to the host command table.
    static const std::vector<std::string>& CommandNames();

    // The console's dispatcher: the host's parameter text for one command.
    void CallUnity(const std::string& methodName, const std::string& parameters);

    // The female preset appearance record for id (bundle mode read now).
    static Tutorial::RoleInfoPB FemalePreset(const std::string& id);
    // The preset's face: brows, liner, shadow, lids, lashes, pupils, highlight
    // and gloss. The face-data canvas's female preset wears the same face.
    static void SetFemalePresetFace(Tutorial::RoleInfoPB& r);

    // Buttons that send a fixed or built text.
    void TestAddUnityBodyAnimation(const std::string& ani);
    void TestAddZKBodyAnimation(const std::string& ani);
    void TestAddUnityHandAnimation(const std::string& ani);
    void TestOnPlayUnityBodyAnimation(const std::string& animCondition);
    void TestOnPlayZKBodyAnimation(const std::string& ani);
    void TestOnPlayUnityHandAnimation(const std::string& animCondition);
    void TestSwitchScene3D(const std::string& spr);
    void TestSwitchScene2D(const std::string& spr);
    void TestSetHightLight(const std::string& hightLightType);
    void TestSetRegion(float index);
    void TestAddCamAni(const std::string& ani);
    void TestOnPlayCamAni(const std::string& ani);
    void TestReadyEmojiMp4Video();
    void TestReadyEmojiRecordGif();
    void TestEmojiScreenShot();
    void TestStartRecordVideo();
    void TestStopRecordVideo();
    void TestSetPermStrength(float value);
    void TestSetPermFrequency(float value);
    void TestSetDyeStrength(float value);
    void TestSetDyeRegion(const std::string& str);
    void TestSetUserName(const std::string& value);
    void TestSwitchForeground(const std::string& cmd);

    // Buttons that call the managers.
    void CreateFeMale(const std::string& roleId);
    void CreateMale();
    void DeleteFeMale();
    void ResetRole();
    void ChangeCloth();
    void ChangeHair();
    void TestSetDressUpCloth();
    void DestroyClothByType();
    void TestSetFadeOffset(float value);
    void TestSetSkinLight(float value);
    void TestSetHairColor();
    void TestSetFadeColor();
    void TestSetDyeColor();
    void Slider();
    void SetColor();
    void WriteInfo();
    void ReadInfo();
    void TestZkFaceBonesToSlider();
    void OnPlayFaceAni();
    void OnStopFaceAni();
    void StartRecordAnim();
    void StopRecordAnim();
    void StartFaceAni();
    void StartExpression();
    void OnButtonEnvent();
    void TestHightLight();
    void StartBodyAni();
    void ChangeBodyAni();
    void OnPlayUnityAni();
    void PlayPosCamersAnim();
    void OnPlayAndAddCamAni();
    void OnPlayCamAni();
    void DeleteCamAni();
    void TestCameraM();
    void TestCameraC();
    void FlowCamera();
    void NoFlowCamera();
    void TestOpenFlowCamera(bool isflow);
    void TestSetBonePos(float val);
    void TestEmojiCreate(const std::string& parameters);
    void TestChangeText(const std::string& text);
    void TestEmojiPlay();
    void StartRecord();
    void StopRecord();
    void TestStartRecordJPG();
    void TestStopRecordJPG();
    void AddAnimation() { isMove = true; }
    // Kept as the scenes bind them; they do nothing.
    void TakeScreenShot() {}
    void ScreenShot() {}
    void ShowHightLight() {}
    void CreateRole(const std::string&, const std::string&, const std::string&) {}
    void InitRoleInfo(const std::string&) {}

    void Start() override;
    void Update() override;
};

}  // namespace stage
