/*
 * Swaps the content cache's two inputs, the config reader and the bundle opener, for lambdas over
 * maps held by the fixture. A test first adds assets, which fills a bundle writer and a path entry
 * together, then loads the table, then asks the cache for a path. The bundle's bytes are built
 * from its writer when the cache opens it. The managers are process-wide, so they are reset on
 * both sides of a test.
 */
#pragma once
// A player with a clean content cache, and fixture bundles made in memory:
// `AddAsset` puts an asset into a named bundle and enters its path into the
// cache's path-to-bundle table; the bundle opener seam opens them.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "content/cache/asset_bundle_manager.h"
#include "content/cache/object_manager.h"
#include "content/cache/offline_data.h"
#include "content/cache/resource_manager.h"
#include "engine/assets/asset_bundle.h"
#include "engine/assets/template_serialization.h"
#include "engine/io/digest.h"
#include "tests/support/player_fixture.h"

namespace stage_test {

class CacheFixture : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        // Must come before the two seams are set below, as it also sets them to null.
        ResetCache();
        stage::RegisterOfflineDataTypes();
        stage::AssetBundleManager::readConfig = [this] {
            std::vector<std::unique_ptr<stage::ResouceItem>> items;
            for (auto& [path, entry] : table_) {
                auto item = std::make_unique<stage::ResouceItem>();
                // The item carries the CRC32 of the path, not the path itself, so a lookup has to
                // hash the same spelling.
                item->m_Crc = engine::Crc32(path);
                item->m_AssetName = entry.asset;
                item->m_ABName = entry.bundle;
                item->m_DependAssetBundle = entry.dependencies;
                items.push_back(std::move(item));
            }
            return items;
        };
        stage::AssetBundleManager::openBundle = [this](const std::string& name) -> std::unique_ptr<engine::AssetBundle> {
            // Counted before the lookup, so an open that fails for an unknown name counts too.
            ++opens_;
            if (onOpen) onOpen(name);
            auto it = bundles_.find(name);
            if (it == bundles_.end()) return nullptr;
            auto bytes = it->second.Finish();
            return bytes ? engine::AssetBundle::LoadFromMemory(std::move(*bytes)) : nullptr;
        };
    }
    void TearDown() override {
        ResetCache();
        PlayerFixture::TearDown();
    }
    // The seams capture the fixture's `this`, so they must be cleared before the fixture is
    // destroyed.
    static void ResetCache() {
        stage::ResourceManager::Reset();
        stage::AssetBundleManager::Reset();
        stage::ObjectManager::Reset();
        stage::AssetBundleManager::readConfig = nullptr;
        stage::AssetBundleManager::openBundle = nullptr;
        stage::ResourceManager::ticksNow = nullptr;
    }

    void AddAsset(const std::string& path, const std::string& bundle, const std::string& asset, const std::string& type,
                  const std::string& payload, const std::string& extension, std::vector<std::string> dependencies = {}) {
        // An existing writer is kept, so several assets can share a bundle; a new one is built
        // with the bundle's name.
        auto it = bundles_.try_emplace(bundle, bundle).first;
        it->second.AddAsset(asset, type, payload, extension);
        // Adding the same path again replaces its entry, but nothing here takes the earlier asset
        // out of its bundle.
        table_[path] = {bundle, asset, std::move(dependencies)};
    }
    void AddText(const std::string& path, const std::string& bundle) {
        AddAsset(path, bundle, path, engine::AssetTypeName::kTextAsset, "text of " + path, ".txt");
    }
    void AddTemplate(const std::string& path, const std::string& bundle, const nlohmann::json& node) {
        AddAsset(path, bundle, path, engine::AssetTypeName::kGameObject, node.dump(), ".json");
    }
    // Reads the table; call after the assets are added.
    void LoadTable() { stage::AssetBundleManager::Instance().LoadAssetBundleConfig(); }

    int opens_ = 0;
    std::function<void(const std::string&)> onOpen;

private:
    struct Entry {
        std::string bundle, asset;
        std::vector<std::string> dependencies;
    };
    std::map<std::string, engine::BundleWriter> bundles_;
    std::map<std::string, Entry> table_;
};

}  // namespace stage_test
