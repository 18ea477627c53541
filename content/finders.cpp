/*
 * Resolves string keys to scene objects or sprites through a map filled from the component's item
 * list. The first Find call builds the map, and a direct InitItemDic call rebuilds it from the
 * current list. A missing key is logged and gives null.
 */
#include "content/finders.h"

#include "engine/core/debug.h"

namespace stage {

void GameObjectFinder::InitItemDic() {
    gameObjectItemDic.clear();
    built_ = true;
    for (const auto& item : gameObjectItemList) {
        if (item.key.empty() || !item.obj) continue;
        // The first item with a key wins; later duplicates are logged and left out.
        if (gameObjectItemDic.count(item.key)) {
            engine::Debug::LogError("【UIElementListError】存在相同的Key-" + gameObject()->name() + ", Key：" + item.key);
            continue;
        }
        gameObjectItemDic[item.key] = item.obj;
    }
}

engine::GameObject* GameObjectFinder::FindGameObject(const std::string& key) {
    if (!built_) InitItemDic();
    auto it = gameObjectItemDic.find(key);
    if (it == gameObjectItemDic.end()) {
        engine::Debug::LogError("【UIElementListError】Key不存在-" + gameObject()->name() + ", Key：" + key);
        return nullptr;
    }
    // Null without a log entry if the object was destroyed after the map was built.
    return it->second.get();
}

// Searches the list itself, so no map is needed: with keys "a", "", "b", looking up "b" gives 2.
int GameObjectFinder::GetGameObjectIndex(const std::string& key) const {
    for (std::size_t i = 0; i < gameObjectItemList.size(); ++i)
        if (gameObjectItemList[i].key == key) return static_cast<int>(i);
    return -1;
}

void SpriteFinder::InitItemDic() {
    spriteItemDic.clear();
    built_ = true;
    for (const auto& item : spriteItemList) {
        if (item.key.empty() || !item.sprite) continue;
        if (spriteItemDic.count(item.key)) {
            engine::Debug::LogError("【SpriteFinder】存在相同的Key。预制体名称：" + gameObject()->name() + ", Key：" + item.key);
            continue;
        }
        spriteItemDic[item.key] = item.sprite;
    }
}

engine::Object* SpriteFinder::FindSprite(const std::string& key) {
    if (!built_) InitItemDic();
    auto it = spriteItemDic.find(key);
    if (it == spriteItemDic.end()) {
        engine::Debug::LogError("【SpriteFinder】Key不存在。预制体名称：" + gameObject()->name() + ", Key：" + key);
        return nullptr;
    }
    return it->second.get();
}

}  // namespace stage
