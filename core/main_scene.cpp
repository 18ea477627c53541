/*
 * Keeps lists of named builders and registers the scenes that run them. Set-up code fills the
 * lists, then Load turns them into the engine's build list and loads the launch scene. The two
 * main scenes read entries_ each time they load, so a builder added after Load still counts for
 * the next one. Development scenes are copied at Load, so later additions wait for another Load.
 */
#include "core/main_scene.h"

#include <exception>
#include <utility>

#include "core/bootstrap.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"

namespace stage {

namespace {

bool IsRootOf(engine::Scene* scene, const std::string& name) {
    if (!scene) return false;
    for (engine::GameObject* root : scene->GetRootGameObjects())
        if (root->alive() && root->name() == name) return true;
    return false;
}

void BuildLaunchScene() {
    engine::GameObject::Create("MainLaunch")->AddComponent<MainLaunch>();
}

}  // namespace

void MainScene::Add(std::string name, Builder build) { entries_.push_back({std::move(name), std::move(build)}); }

std::vector<std::string> MainScene::ObjectNames() {
    std::vector<std::string> names;
    for (const Entry& e : entries_) names.push_back(e.name);
    return names;
}

void MainScene::Build() { BuildReplacing({}); }

void MainScene::BuildReplacing(const std::map<std::string, Builder>& replaced) {
    // A copy: a builder may add entries for the next load without
    // disturbing this one.
    const std::vector<Entry> entries = entries_;
    engine::Scene* scene = engine::SceneManager::GetActiveScene();
    for (const Entry& e : entries) {
        // The lookup goes from entries to replacements, so a key in replaced that names no entry
        // builds nothing.
        const auto replacement = replaced.find(e.name);
        const bool isReplaced = replacement != replaced.end();
        const Builder& build = isReplaced ? replacement->second : e.build;
        try {
            // Calling an empty std::function would throw, so an empty builder is passed over.
            if (build) build();
        } catch (const std::exception& ex) {
            engine::Debug::LogError("Main scene: building \"" + e.name + "\" failed: " + ex.what());
            // One failed builder does not stop the others, and skipping the name check avoids a
            // second error for the same entry.
            continue;
        }
        if (isReplaced) continue;
        // An object kept across loads is a root of a separate scene, so both scenes are searched
        // before an error is logged.
        if (!IsRootOf(scene, e.name) && !IsRootOf(engine::SceneManager::dontDestroyOnLoadScene(), e.name))
            engine::Debug::LogError("Main scene: the builder of \"" + e.name + "\" made no root object of that name");
    }
}

void MainScene::AddDevelopmentScene(std::string name, Builder build) {
    developmentScenes_.push_back({std::move(name), std::move(build)});
}

std::vector<std::string> MainScene::DevelopmentSceneNames() {
    std::vector<std::string> names;
    for (const Entry& e : developmentScenes_) names.push_back(e.name);
    return names;
}

std::vector<std::string> MainScene::BuildListNames() {
    std::vector<std::string> names = DevelopmentSceneNames();
    // This order repeats the one in Load, development scenes first; a scene added to one must be
    // added to the other.
    for (std::string_view s : {kLaunchScene, kMainScene, kHotFixScene}) names.emplace_back(s);
    return names;
}

void MainScene::Load() {
    // Without clearing first, a second Load would add its scenes on top of the earlier ones.
    engine::SceneManager::ClearBuild();
    for (const Entry& e : developmentScenes_) {
        // The callback owns copies of the name and builder, so it stays valid after Reset empties
        // the list or the vector reallocates.
        engine::SceneManager::AddToBuild(e.name, [name = e.name, build = e.build](engine::Scene&) {
            try {
                if (build) build();
            } catch (const std::exception& ex) {
                engine::Debug::LogError("Scene \"" + name + "\": building failed: " + ex.what());
            }
        });
    }
    engine::SceneManager::AddToBuild(std::string(kLaunchScene), [](engine::Scene&) { BuildLaunchScene(); });
    engine::SceneManager::AddToBuild(std::string(kMainScene), [](engine::Scene&) { Build(); });
    engine::SceneManager::AddToBuild(std::string(kHotFixScene), [](engine::Scene&) { Build(); });
    engine::SceneManager::LoadScene(kLaunchScene);
}

void MainScene::Reset() {
    entries_.clear();
    developmentScenes_.clear();
}

}  // namespace stage
