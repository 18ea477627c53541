// content-builder --source <folder> --out <folder> [--zip <file>]
#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <cstdio>

#include "tools/content-builder/content_builder.h"

int main(int argc, char** argv) {
    CLI::App app{"Packs asset bundles, the bundle manifest and BundleAssets.zip from a source folder"};
    content_builder::Options options;
    app.add_option("--source", options.sourceFolder, "Source folder holding bundles.json")->required();
    app.add_option("--out", options.outputFolder, "Output folder for the bundle files")->required();
    app.add_option("--zip", options.zipPath, "The archive to write (entries under BundleAssets/)");
    CLI11_PARSE(app, argc, argv);

    const content_builder::Result result = content_builder::Build(options);
    for (const std::string& e : result.errors) std::fprintf(stderr, "content-builder: %s\n", e.c_str());
    if (!result.ok) return 1;
    std::printf("content-builder: %zu bundles written to %s\n", result.bundles.size(), options.outputFolder.c_str());
    return 0;
}
