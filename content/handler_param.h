#pragma once
// HandlerParam: the request and result record of a bundle load, and the
// callback that receives it.
//
// The requester owns the record (shared); the facade makes one when the
// caller passes none. Every request is answered exactly once, on the main
// thread; an answer whose `assetObj` is null means the load failed.

#include <any>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/object.h"

namespace stage {

struct HandlerParam {
    bool isSucess = false;
    std::string assetName;   // the path as the caller gave it
    std::any paramObj;       // the caller's own value, handed back
    engine::Ref<engine::Object> assetObj;  // the bundle's main asset, or null
    std::vector<engine::Ref<engine::Object>> assetObjArray;  // every asset, for "atlas" paths
    int count = 0;
    std::string fullAssetName;  // set only by the object pools
};

using HandlerParamPtr = std::shared_ptr<HandlerParam>;
using LoadCallBackHandler = std::function<void(const HandlerParamPtr&)>;

enum class LoadResourcesType { Default = 0, LocalResources = 1, BundleResources = 2 };

}  // namespace stage
