#pragma once
// ObjInfo: the tag a clone of the reference-counted template loader carries,
// naming the template it came from and its own instance id, so that the
// loader can count it and take it back. The template loader adds and fills
// it; it lives and dies with its object. Main thread only.

#include <string>

#include "engine/core/mono_behaviour.h"

namespace stage {

class ObjInfo : public engine::MonoBehaviour {
    ENGINE_COMPONENT(ObjInfo)

public:
    int InstanceId = 0;     // the engine instance id of the clone
    std::string AssetName;  // the template's name in the loader
};

}  // namespace stage
