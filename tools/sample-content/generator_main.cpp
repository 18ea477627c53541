// sample-content-gen --out <source folder> [--resources <folder>] [--extra <bundles.json>] [--legacy <folder>]
// Generates the sample content set and writes it as content-builder sources;
// the bundles of --extra (inline payloads only) are packed beside it.
#include <cstdio>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "engine/io/storage.h"
#include "tools/sample-content/bundle_sources.h"
#include "tools/sample-content/sample_set.h"

// Control runs straight through and returns 1 at the first failure with a message on stderr. The
// extra bundles are read before the set is generated, so a bad --extra file fails before anything
// is built or written.
int main(int argc, char** argv) {
    CLI::App app{"Writes the generated sample content set as content-builder sources"};
    std::string out, resources, extra, legacy;
    app.add_option("--out", out, "Source folder to write (bundles.json and payload files)")->required();
    app.add_option("--resources", resources, "Folder for the built-in text resources");
    app.add_option("--extra", extra, "A bundles.json whose bundles are packed as well");
    app.add_option("--legacy", legacy, "Source folder for the legacy loading stack's bundles");
    // The macro returns from main by itself on a parse error or on --help, so code below can rely
    // on --out being given.
    CLI11_PARSE(app, argc, argv);

    // Stays an empty array without --extra, so the writer gets a list either way.
    nlohmann::json extraBundles = nlohmann::json::array();
    if (!extra.empty()) {
        std::string why;
        auto text = engine::File::ReadAllText(extra, &why);
        if (!text) {
            std::fprintf(stderr, "sample-content-gen: %s: %s\n", extra.c_str(), why.c_str());
            return 1;
        }
        // With exceptions turned off, malformed JSON yields a discarded value, which has to be
        // tested before the object checks.
        auto j = nlohmann::json::parse(*text, nullptr, false);
        if (j.is_discarded() || !j.is_object() || !j.contains("bundles") || !j["bundles"].is_array()) {
            std::fprintf(stderr, "sample-content-gen: %s: not an object with a \"bundles\" list\n", extra.c_str());
            return 1;
        }
        extraBundles = j["bundles"];
    }
    std::printf("sample-content-gen: generating the sample set\n");
    const sample_content::SampleSet set = sample_content::BuildSampleSet();
    std::string error;
    if (!sample_content::WriteBundleSources(set, out, resources, extraBundles, &error)) {
        std::fprintf(stderr, "sample-content-gen: %s\n", error.c_str());
        return 1;
    }
    // Runs after the main sources are written, so a failure here returns 1 but leaves the --out
    // folder filled.
    if (!legacy.empty() && !sample_content::WriteLegacySources(set, legacy, &error)) {
        std::fprintf(stderr, "sample-content-gen: %s\n", error.c_str());
        return 1;
    }
    std::printf("sample-content-gen: %zu roles, %zu clothes, %zu makeup textures, %zu tables written to %s\n",
                set.roles.size(), set.clothes.size(), set.makeup.size(), set.tables.size(), out.c_str());
    return 0;
}
