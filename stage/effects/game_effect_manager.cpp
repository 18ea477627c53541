/*
 * Keeps a pool of effect instances per name and plays them on request. The first request for a
 * name goes through an asynchronous load and then the instantiation queue before it joins the
 * pool; later ones take an idle instance or copy the front one. Lookups go through Prune first, so
 * the code after it can count on live handles and a live front entry. Closing only switches
 * instances off, which makes them idle for the next request.
 */
#include "stage/effects/game_effect_manager.h"

#include "content/bundle_manager.h"
#include "content/init_native_interaction.h"
#include "core/callback_manager.h"
#include "engine/core/debug.h"

namespace stage {

void GameEffectManager::Answer(const std::string& methodName, bool ok) {
    if (!methodName.empty()) CallBackManager::instance().callBack(methodName, ok);
}

bool GameEffectManager::Prune(const std::string& effectName) {
    auto it = effectPool.find(effectName);
    if (it == effectPool.end()) return false;
    auto& list = it->second;
    // The front must be tested before the erase: afterwards a surviving copy may have moved to
    // index 0 and would pass for the bundle's instance.
    const bool firstAlive = !list.empty() && list.front().get();
    std::erase_if(list, [](const engine::Ref<GameEffect>& e) { return !e.get(); });
    if (firstAlive) return true;
    // Copies are made from the bundle instance; without it the name starts over.
    for (auto& e : list) e->Die();
    effectPool.erase(it);
    return false;
}

std::vector<GameEffect*> GameEffectManager::Instances(const std::string& effectName) {
    std::vector<GameEffect*> out;
    if (!Prune(effectName)) return out;
    for (auto& e : effectPool[effectName]) out.push_back(e.get());
    return out;
}

void GameEffectManager::GenerateEffectFunc(const std::string& effectName, const std::string& methodName) {
    // With a pool in place the answer comes within this call, and one more instance starts looping
    // at the world origin with scale 1.
    if (Prune(effectName)) {
        Answer(methodName, AddEffect(effectName, nullptr, {0, 0, 0}, 1) != nullptr);
        return;
    }
    // Both callbacks can run after this manager is destroyed, so they hold a weak handle and
    // return without answering when it is gone.
    engine::Ref<GameEffectManager> self(this);
    BundleManager::Instance().LoadEffectAsync(
        effectName,
        [self, effectName, methodName](const HandlerParamPtr& hp) {
            auto* manager = self.get();
            if (!manager) return;
            auto* asset = hp ? dynamic_cast<engine::GameObject*>(hp->assetObj.get()) : nullptr;
            if (!asset) {
                engine::Debug::Log("缺少特效资源：" + effectName);
                manager->Answer(methodName, false);
                return;
            }
            auto* queue = InitNativeInteraction::Instance();
            if (!queue) {
                engine::Debug::LogError("GenerateEffect: no instantiation queue for " + effectName);
                manager->Answer(methodName, false);
                return;
            }
            queue->InstantiateGameObject(asset, [self, effectName, methodName](engine::GameObject* obj) {
                auto* manager = self.get();
                if (!manager) return;
                if (!obj) {
                    manager->Answer(methodName, false);
                    return;
                }
                auto* effect = obj->GetComponent<GameEffect>();
                if (!effect) effect = obj->AddComponent<GameEffect>();
                // Init switches the new object off, so the AddEffect below finds it idle in the
                // pool instead of making a copy of it.
                effect->Init();
                manager->effectPool[effectName].emplace_back(effect);
                manager->Answer(methodName, manager->AddEffect(effectName, nullptr, {0, 0, 0}, 1) != nullptr);
            });
        },
        nullptr, true, false);
}

void GameEffectManager::CloseEffectFunc(const std::string& effectName, const std::string& methodName) {
    if (effectName.empty()) {
        // The names are copied first because Instances can erase a pool from effectPool, which
        // would invalidate an iterator walking the map.
        std::vector<std::string> names;
        for (auto& [name, list] : effectPool) names.push_back(name);
        for (const auto& name : names)
            for (GameEffect* e : Instances(name)) e->Die();
        Answer(methodName, true);
        return;
    }
    // A name without a pool answers false, while a pool whose instances are all off already still
    // answers true.
    if (!Prune(effectName)) {
        Answer(methodName, false);
        return;
    }
    for (GameEffect* e : Instances(effectName)) e->Die();
    Answer(methodName, true);
}

GameEffect* GameEffectManager::AddWorldEffect(const std::string& effectName, engine::Vector3 pos, float scale) {
    GameEffect* effect = GetEffect(effectName, pos);
    if (!effect) return nullptr;
    effect->transform()->setPosition(pos);
    effect->Play(scale, true);
    return effect;
}

GameEffect* GameEffectManager::AddEffect(const std::string& effectName, engine::GameObject* obj, engine::Vector3 pos,
                                         float scale) {
    if (!obj) return AddWorldEffect(effectName, pos, scale);
    GameEffect* effect = GetEffect(effectName, obj->transform()->position());
    if (!effect) return nullptr;
    effect->SetParent(obj);
    effect->Play(scale, true);
    return effect;
}

GameEffect* GameEffectManager::GetEffect(const std::string& effectName, engine::Vector3) {
    if (!Prune(effectName)) return nullptr;
    // Being switched off is the only mark of an idle instance, so the caller has to Play the
    // result before asking again, or it gets the same one twice.
    for (auto& e : effectPool[effectName])
        if (!e->gameObject()->activeSelf()) return e.get();
    return CreateEffect(effectName);
}

GameEffect* GameEffectManager::CreateEffect(const std::string& effectName) {
    if (!Prune(effectName)) return nullptr;
    auto& list = effectPool[effectName];
    // Prune returned true, so the front handle is live and can serve as the template.
    engine::GameObject* copy = engine::Instantiate(list.front()->gameObject());
    if (!copy) return nullptr;
    auto* effect = copy->GetComponent<GameEffect>();
    if (!effect) effect = copy->AddComponent<GameEffect>();
    // The copy constructor leaves ps unset, and the template may be playing when it is copied;
    // Init settles both by taking the copy's own system and switching it off.
    effect->Init();
    list.emplace_back(effect);
    return effect;
}

}  // namespace stage
