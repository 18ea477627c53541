#pragma once
// PrefabLoadMgr: the top of the legacy loading stack. Loads templates
// through AssetsLoadMgr, makes one clone per request through the shared
// instantiation queue (InitNativeInteraction), counts the live clones of
// each template and gives the template back when the last clone is
// destroyed through `Destroy`.
//
// One lazily made instance (`I()`); making it creates the scene object
// "AssetsList" (kept across scene loads), where clones without a usable
// parent wait. `Reset()` drops it (tests). Callbacks are compared by
// identity. Main thread only; nothing advances outside `Update()` and
// `AssetsLoadMgr::Update()`.

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"

namespace stage {

using PrefabLoadCallbackFn = std::function<void(const std::string& name, engine::GameObject* clone)>;
using PrefabLoadCallback = std::shared_ptr<const PrefabLoadCallbackFn>;
inline PrefabLoadCallback MakePrefabLoadCallback(PrefabLoadCallbackFn f) {
    return std::make_shared<const PrefabLoadCallbackFn>(std::move(f));
}

class PrefabLoadMgr {
public:
    class PrefabObject {
    public:
        std::string _assetName;
        int _lockCallbackCount = 0;
        std::vector<PrefabLoadCallback> _callbackList;
        std::vector<engine::Ref<engine::Transform>> _callParentList;
        engine::Ref<engine::GameObject> _asset;
        int _refCount = 0;
        std::set<int> _goInstanceIDSet;
    };

    PrefabLoadMgr();
    ~PrefabLoadMgr();
    static PrefabLoadMgr& I();
    // The instance when one exists; never makes one (teardown paths).
    static PrefabLoadMgr* Existing() noexcept { return _instance.get(); }
    static void Reset();

    // Objects recorded by the instantiation queue's load hook, by name.
    std::map<std::string, engine::Ref<engine::GameObject>> HavedObjs;

    void LoadAsync(const std::string& path, const std::string& _assetName, PrefabLoadCallback _callFun,
                   engine::Transform* _parent);
    void Destroy(engine::GameObject* _obj);
    void AddAssetRef(const std::string& _assetName, engine::GameObject* _gameObject);
    void RemoveCallBack(const std::string& _assetName, const PrefabLoadCallback& _callFun);
    bool IsPrefabExist(const std::string& assetName) const { return HavedObjs.count(assetName) != 0; }
    void Update();

    // For tests.
    const PrefabObject* Find(const std::string& name) const;
    engine::GameObject* assetParent() const { return _assetParent.get(); }

private:
    void DoInstanceAssetCallback(PrefabObject& obj);
    void MakeClone(PrefabObject& obj, engine::Transform* parent, std::function<void(engine::GameObject*)> completion);
    void Forget(const std::string& name);

    static inline std::unique_ptr<PrefabLoadMgr> _instance;
    std::map<std::string, std::unique_ptr<PrefabObject>> _loadedList;
    std::vector<std::string> _loadedAsyncList;  // by name: a template may be given back meanwhile
    std::map<int, std::string> _goInstanceIDList;
    engine::Ref<engine::GameObject> _assetParent;
};

}  // namespace stage
