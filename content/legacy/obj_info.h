#pragma once
// ObjInfo: the tag a clone of the reference-counted template loader
// (`PrefabLoadMgr`) carries, naming the template it came from and its own
// instance id. The loader adds it to every clone it makes and fills both
// fields; the tag keeps the loader's live-clone counts right when other code
// copies or destroys a clone: a copy registers itself as one more clone of
// the same template when it wakes, and every tagged object hands itself back
// when it is destroyed. Lives and dies with its object. Main thread only.
//
// Neither step makes a loader: after `PrefabLoadMgr::Reset()`, at a scene
// unload or at player stop, a tag with no loader to talk to does nothing.

#include <string>

#include "engine/core/mono_behaviour.h"

namespace stage {

class ObjInfo : public engine::MonoBehaviour {
    ENGINE_COMPONENT(ObjInfo)

public:
    int InstanceId = -1;    // the engine instance id of the object, once set
    std::string AssetName;  // the template's name in the loader; empty until set

    // A copy of a filled tag: its own id, and one more clone of `AssetName`.
    void Awake() override;
    // The object goes back to the loader (which lowers the count of a
    // registered clone; an unregistered object is simply destroyed).
    void OnDestroy() override;
};

}  // namespace stage
