#pragma once
// Builds a test's bundle sources into the stage's local bundle folder: the
// sources go to "<source>/bundles.json", the bundles where the loaders look.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "content/bundle_config.h"
#include "tools/content-builder/content_builder.h"

namespace stage_test {

inline ::testing::AssertionResult BuildBundles(const std::filesystem::path& source, const nlohmann::json& bundles) {
    std::filesystem::create_directories(source);
    std::ofstream(source / "bundles.json") << nlohmann::json{{"bundles", bundles}}.dump();
    content_builder::Options options;
    options.sourceFolder = source.string();
    options.outputFolder = stage::BundleConfig::localPathRoot();
    const auto result = content_builder::Build(options);
    if (result.ok) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << (result.errors.empty() ? "the build failed" : result.errors.front());
}

}  // namespace stage_test
