#pragma once
// Test_ScreenShot: the face-sculpt batch tool of the face-data canvas.
//
// It gives the test role (Test_RoleInfo on the same object) random faces,
// one value per slider group, and after each face writes a screenshot and
// the role's head-bone values beside it; it also loads a folder of
// bone-value files and shoots each, browses numbered bone-value files,
// rewrites older files into the normalised form and deletes bone-value files
// whose picture is gone.
//
// Paths are joined with engine::Path (so "\\" in a folder field is cut like
// "/"); the default folders lie under the persistent folder ("TestFile/..."
// and "Test_De") and are made when missing. A relative LoadDataPath is read
// in ScreenShotPngAndDataSavePath. Bone-value files hold one JSON number per
// channel, keyed bone name + "_" + the channel kind's suffix ("x" ... "sz").
//
// Random values come from engine::Random::Shared(). Errors are logged and
// change nothing. Main thread only; the batches run as routines of this
// component and die with it.

#include <functional>
#include <string>
#include <vector>

#include "devtools/face_data/test_role_info.h"
#include "engine/core/mono_behaviour.h"

namespace engine {
class Transform;
}

namespace stage {

class Test_ScreenShot final : public engine::MonoBehaviour {
    ENGINE_COMPONENT(Test_ScreenShot)
public:
    Test_ScreenShot();
    Test_ScreenShot(const Test_ScreenShot& o);

    engine::Ref<Test_RoleInfo> m_RoleInfo;
    bool BoneDataForOne = false;
    bool CreatDefaultFace = false;
    std::string ScreenShotDataLoadPath;
    std::string ScreenShotPngSavePath;
    std::string ScreenShotPngAndDataSavePath;
    std::string LoadDataPath = "ChangeFaceScreenShot_61.json";
    int AlreadySaveScreenShotCount = 0;
    int RecordNumberOfTime = 10;
    std::string OldJsonPath;
    std::string NewJsonPath;
    std::string FilePath;
    std::vector<std::vector<float>> changeFaceValuesDataList;

    // How many redraws ChangeFace tries before it gives up: every
    // combination of the groups' values may have been drawn already.
    static constexpr int kMaxRedraws = 1000;

    // The default folders under the persistent folder.
    static std::string DefaultFolder(const std::string& name);

    void StartChangeFaceAndScreenShotAndSaveJson();
    void StartLoadJsonAndScreenShot();
    void LoadOneFaceDataFromJson();
    void LoadNextFaceDataFromJson();
    void LoadLastFaceDataFromJson();
    void AmendJson();
    void DeleteJsonByPng();
    // Draws a new value set and shows it (or the groups' own values with
    // CreatDefaultFace). False, logged, when there is no role or no new set
    // turned up within kMaxRedraws redraws.
    bool ChangeFace();
    bool CheckFaceValues(const std::vector<float>& values) const;
    // Writes ScreenShotPngAndDataSavePath/fileName.json; false on failure.
    bool SaveBonesDataToJson(const std::string& fileName);
    // Sets the head bones from a bone-value file; `roleId` is not used.
    void LoadBonseDataFromJson(const std::string& roleId, const std::string& jsonPath);
    void SaveData();
    void CheckAlreadyUseDataFromJson();

    // Routines: one sculpt batch, the load-and-shoot batch, one capture.
    engine::Routine StartAudoScreen();
    engine::Routine StartAudoScreen_LoadData(std::function<void()> callback);
    engine::Routine ScreenShotTex(std::string fileName, std::function<void()> callback);

    // A batch is running (its buttons are refused meanwhile).
    bool batchRunning() const noexcept { return sculptRunning_ || loadRunning_; }

    void OnEnable() override;
    void OnDisable() override;

private:
    avatar::MeshControl* Mesh() const;
    engine::GameObject* Role() const;
    // For a batch: the role's animator stopped and its "R" child hidden
    // (a role and its record are there).
    void HoldRole();
    // The channel's bone: first below the role's "Bip001 Head".
    engine::Transform* HeadBone(const std::string& name) const;
    // Reads LoadDataPath's file, false (logged) when it cannot.
    void LoadDataFile();
    // Rebuilds LoadDataPath with its number moved by `step`.
    void StepDataPath(int step);
    bool CaptureOk() const { return captureOk_; }

    bool sculptRunning_ = false;
    bool loadRunning_ = false;
    bool captureOk_ = true;
};

}  // namespace stage
