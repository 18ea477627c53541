#pragma once
// ObjectPair: one record of the bundle facade's release queue: a bundle path,
// whether to destroy the object and the bundle's loaded assets with it, and
// the object (may be none). `mTime` ages the record for callers that expire
// records themselves; the release pass does not read it.

#include <string>

#include "engine/core/object.h"

namespace stage {

class ObjectPair {
public:
    ObjectPair(std::string bundleName, engine::Ref<engine::Object> go, bool bDelRes)
        : mResName(std::move(bundleName)), mDelRes(bDelRes), mObject(std::move(go)) {}

    float time() const noexcept { return mTime; }
    void setTime(float t) noexcept { mTime = t; }
    const std::string& resName() const noexcept { return mResName; }
    void setResName(std::string n) { mResName = std::move(n); }
    bool delRes() const noexcept { return mDelRes; }
    void setDelRes(bool d) noexcept { mDelRes = d; }
    const engine::Ref<engine::Object>& object() const noexcept { return mObject; }
    void setObject(engine::Ref<engine::Object> o) { mObject = std::move(o); }

    // Adds `deltaTime` (seconds) to the age; true once the age is above 60.
    bool isDead(float deltaTime) noexcept {
        mTime += deltaTime;
        return mTime > 60.f;
    }
    // Ages the record by 60 s, so the next isDead is true.
    void Kill() noexcept { mTime += 60.f; }

private:
    float mTime = 0;
    std::string mResName;
    bool mDelRes;
    engine::Ref<engine::Object> mObject;
};

}  // namespace stage
