/*
 * Gives each object a unique id and a shared liveness flag that outlives it, so weak handles read
 * null after destruction; the two destroy functions skip null and dead objects.
 */
#include "engine/core/object.h"

#include <atomic>

namespace engine {

namespace {
std::atomic<int> g_nextInstanceId{1};
}

Object::Object() : Object(std::string()) {}

Object::Object(std::string name)
    : name_(std::move(name)), instanceId_(g_nextInstanceId++), liveness_(std::make_shared<detail::Liveness>()) {}

// Delegating to the name constructor gives the copy a fresh id and its own flag, so destroying
// either object leaves handles to the other intact.
Object::Object(const Object& other) : Object(other.name_) {}

Object::~Object() { liveness_->alive = false; }

void Object::DestroyNow() { MarkDead(); }

void Destroy(Object* obj) {
    if (obj && obj->alive()) obj->DestroyDeferred();
}

void DestroyImmediate(Object* obj) {
    if (obj && obj->alive()) obj->DestroyNow();
}

}  // namespace engine
