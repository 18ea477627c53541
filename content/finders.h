#pragma once
// GameObjectFinder and SpriteFinder: scene components that map keys to scene
// objects or sprites listed on them, so code (chiefly the script module) can
// find parts of a UI view by key. The map is built once, on the first
// lookup; items changed afterwards are not seen. Main thread only.

#include <map>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/mono_behaviour.h"

namespace stage {

struct GameObjectFinderItem {
    std::string key;
    engine::Ref<engine::GameObject> obj;
};

class GameObjectFinder : public engine::MonoBehaviour {
    ENGINE_COMPONENT(GameObjectFinder)

public:
    GameObjectFinder() = default;
    GameObjectFinder(const GameObjectFinder& other)
        : engine::MonoBehaviour(other), gameObjectItemList(other.gameObjectItemList) {}

    std::vector<GameObjectFinderItem> gameObjectItemList;

    void InitItemDic();
    engine::GameObject* FindGameObject(const std::string& key);
    template <class T>
    T* GetComponent(const std::string& key) {
        engine::GameObject* go = FindGameObject(key);
        return go ? go->GetComponent<T>() : nullptr;
    }
    // Position of the first item with that key in the list (items the map
    // skipped included); -1 when none.
    int GetGameObjectIndex(const std::string& key) const;

    void RemapReferences(const engine::CloneMap& map) override {
        for (auto& item : gameObjectItemList) map.Remap(item.obj);
    }

private:
    bool built_ = false;
    std::map<std::string, engine::Ref<engine::GameObject>> gameObjectItemDic;
};

struct SpriteFinderItem {
    std::string key;
    engine::Ref<engine::Object> sprite;
};

class SpriteFinder : public engine::MonoBehaviour {
    ENGINE_COMPONENT(SpriteFinder)

public:
    SpriteFinder() = default;
    SpriteFinder(const SpriteFinder& other) : engine::MonoBehaviour(other), spriteItemList(other.spriteItemList) {}

    std::vector<SpriteFinderItem> spriteItemList;

    void InitItemDic();
    engine::Object* FindSprite(const std::string& key);

private:
    bool built_ = false;
    std::map<std::string, engine::Ref<engine::Object>> spriteItemDic;
};

}  // namespace stage
