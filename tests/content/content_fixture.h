/*
 * The bundle classes keep their tables in static state that outlives a test, so the fixture clears
 * them both before and after it. A test places bundles by key under one of the two roots, asks the
 * manager to load, runs frames and then reads the reference counts or the registration.
 */
#pragma once
// A fresh player and fresh bundle tables for each content test, with helpers
// that place the packed fixture bundles in the persistent or streaming root.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "content/bundle_config.h"
#include "content/bundle_manager.h"
#include "content/content_settings.h"
#include "engine/assets/asset_bundle.h"
#include "engine/assets/resources.h"
#include "engine/core/player.h"
#include "engine/io/storage.h"
#include "tests/support/player_fixture.h"

namespace stage_test {

// The final slash is needed: keys are appended directly, and PlaceAll cuts exactly this prefix off
// the walked paths.
inline const std::string kFixtureBundles = std::string(STAGE_CONTENT_FIXTURES) + "/basic/BundleAssets/";

class ContentFixture : public PlayerFixture {
protected:
    enum class Root { Persistent, Streaming };

    void SetUp() override {
        PlayerFixture::SetUp();
        ResetTables();
        // Set after ResetTables, which would otherwise undo it together with the other content
        // settings.
        stage::ContentSettings::bundleOnline = [] { return false; };
    }
    void TearDown() override {
        // Clears the tables while the player still exists, the reverse of the order in SetUp.
        ResetTables();
        PlayerFixture::TearDown();
    }
    static void ResetTables() {
        // The manager is taken down before the tables it works with are emptied.
        stage::BundleManager::OnDestroy();
        stage::BundleManager::realtime = nullptr;
        stage::BundleManager::mUITextureDicList().clear();
        stage::BundleLoader::mStreamBundleList().clear();
        stage::BundleLoaderSharedObject::dicAssetBundleDownloaded().clear();
        stage::BundleAssetKinds::Reset();
        stage::BundleConfig::Reset();
        stage::ContentSettings::Reset();
        engine::Resources::setRoot("");
        // Comes last, because assets can count as unused only after the tables above have let go
        // of them.
        engine::AssetBundle::UnloadUnusedAssets();
    }

    std::string RootPath(Root root) const {
        return root == Root::Persistent ? stage::BundleConfig::localPathRoot() : stage::BundleConfig::appOutputPath();
    }
    // Copies a packed fixture bundle (by its key) into a root.
    void Place(const std::string& key, Root root = Root::Persistent) {
        const std::string to = RootPath(root) + key;
        // Keys can contain folders, as in model/female/toufa/hair_01.prefab.data, and these may
        // not exist yet under the root.
        engine::Directory::CreateDirectory(std::filesystem::path(to).parent_path().string());
        ASSERT_TRUE(engine::File::Copy(kFixtureBundles + key, to)) << key;
    }
    void PlaceManifest(Root root = Root::Persistent) { Place("BundleAssets", root); }
    void PlaceAll(Root root = Root::Persistent) {
        const auto files = engine::Directory::WalkFiles(kFixtureBundles);
        ASSERT_TRUE(files);
        for (const std::string& f : *files) {
            // Cutting off the prefix turns a walked path back into the key Place expects.
            Place(f.substr(kFixtureBundles.size()), root);
        }
    }
    static void Frames(int n) { engine::Player::RunFrames(n); }
    static stage::BundleManager& Bundles() { return stage::BundleManager::Instance(); }
    static int Count(const std::string& path) { return Bundles().loader().ReferenceCount(path); }
    static bool Registered(const std::string& path) { return Bundles().loader().Entry(path) != nullptr; }
};

}  // namespace stage_test
