/*
 * A coroutine starts the scene load with activation held back and stores the operation in async,
 * which Update then polls each frame.
 */
#include "content/legacy/async_load_scene.h"

#include "engine/core/routine.h"
#include "engine/core/transform.h"

namespace stage {

namespace {

// The name is taken by value because the coroutine frame may outlive the caller's string.
engine::Routine Loading(AsyncLoadScene& self, std::string sceneName) {
    auto op = engine::SceneManager::LoadSceneAsync(sceneName);
    if (op) op->allowSceneActivation = false;
    self.async = op;
    co_await engine::NextFrame{};
}

}  // namespace

void AsyncLoadScene::Start() {
    // No overlay outside debug mode: then there is nothing to keep.
    engine::GameObject* overlay = engine::GameObject::Find("UnityLog(Clone)");
    if (!overlay) return;
    debugLogUI = overlay;
    engine::DontDestroyOnLoad(overlay->transform()->root()->gameObject());
}

void AsyncLoadScene::OnButtonOPScene(const std::string& sceneName) { StartCoroutine(Loading(*this, sceneName)); }

void AsyncLoadScene::Update() {
    if (!async) return;
    totalProcess = async->progress() < 0.89f ? static_cast<int>(async->progress() * 100) : 100;
    if (static_cast<float>(totalProcess) > currentProcess) currentProcess += 1;
    if (slider) slider->setValue(currentProcess / 100.f);
    // Exact comparison works because the float climbs from 0 in whole steps of 1, which it
    // represents exactly.
    if (currentProcess == 100) async->allowSceneActivation = true;
}

}  // namespace stage
