#pragma once
// Start-up components.
//
// MainLaunch (bootstrap scene): reads Launch.xml, keeps HFDllUrl and loads
// "Main_HF" when HotFixMode is 1, "Main" otherwise, or the start scene when
// one is set (MainScene::SetStartScene: a development run).
//
// SubGameManager (component singleton): the bundle bootstrap. When its object
// is made and the gate AppConst::Initializes is still shut it reads
// Config.xml, switches the log by the debug flag and, one frame later, sets
// the platform values, keeps the screen awake, applies the frame rate (0
// leaves it alone) and, in bundle mode, deletes persistent/BundleAssets/,
// copies BundleAssets.zip from the package to persistent storage, unpacks it
// there, has the bundle manifest loaded and opens the gate. A package without
// the archive opens the gate without a manifest; an archive that cannot be
// read, written or unpacked (a damaged archive, or an entry that would land
// outside persistent storage) leaves the gate shut with an error in the log.
// Main thread; the copy and the unpack block it.

#include <string>

#include "core/singleton.h"

namespace stage {

class MainLaunch final : public engine::MonoBehaviour {
    ENGINE_COMPONENT(MainLaunch)
public:
    MainLaunch() = default;
    void Start() override;
    // False (logged) when Launch.xml is missing a key or bad.
    bool LoadMain();
};

class SubGameManager final : public MonoSingleton<SubGameManager> {
    ENGINE_COMPONENT(SubGameManager)
public:
    SubGameManager() = default;

    std::string _dataPath;
    engine::Ref<engine::GameObject> unityLogGo;   // the overlay once made
    engine::Ref<engine::GameObject> unityLogPre;  // its template

    void Awake() override;
    void Init() override;
    bool LoadGameConfigFunc();
    void SetDebugFunc(bool isDebug);
    void bundleLoading();
    // True when the bootstrap reached its end (the gate is then open).
    bool StreamingFileMoveFunc(const std::string& zipPath);

private:
    engine::Routine Loading();
    bool configRead_ = false;
};

}  // namespace stage
