// content-builder --source <folder> --out <folder> [--zip <file>]
#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <cstdio>

#include "tools/content-builder/content_builder.h"
#include "tools/content-builder/module_signer.h"

// Runs in one of two modes: when --module-source is given, the script module is signed and main
// returns, so the bundle options have no effect in that call; otherwise the bundle build runs.
// Both modes print their problems to stderr and exit with 1.
int main(int argc, char** argv) {
    CLI::App app{"Packs asset bundles, the bundle manifest and BundleAssets.zip from a source folder"};
    content_builder::Options options;
    app.add_option("--source", options.sourceFolder, "Source folder holding bundles.json");
    app.add_option("--out", options.outputFolder, "Output folder for the bundle files");
    app.add_option("--zip", options.zipPath, "The archive to write (entries under BundleAssets/)");
    std::vector<std::string> extras;
    app.add_option("--zip-extra", extras, "ENTRY=FILE: a further archive entry below BundleAssets/ (repeatable)");
    // Script-module signing, a mode of its own.
    content_builder::ModuleSignOptions module;
    app.add_option("--module-source", module.sourceFolder, "Script-module folder holding module.txt");
    app.add_option("--module-key", module.keyFile, "Signing key file (made when missing)");
    app.add_option("--module-out", module.outputs, "Signed module file to write (repeatable)");
    app.add_option("--module-public-key", module.publicKeyOut, "Where the matching public key goes");
    // On --help or a parse error this macro returns from main with the exit code CLI11 picks. No
    // option is marked required here, since the needed set differs by mode; the checks below
    // enforce it.
    CLI11_PARSE(app, argc, argv);

    if (!module.sourceFolder.empty()) {
        std::vector<std::string> errors;
        // --module-public-key may stay unset. SignModule adds its problems to the same list, so
        // the list, not its return value, decides the exit code.
        if (module.keyFile.empty() || module.outputs.empty()) errors.push_back("--module-key and --module-out are needed");
        else content_builder::SignModule(module, errors);
        for (const std::string& e : errors) std::fprintf(stderr, "content-builder: %s\n", e.c_str());
        if (!errors.empty()) return 1;
        std::printf("content-builder: script module signed into %zu files\n", module.outputs.size());
        return 0;
    }
    for (const std::string& e : extras) {
        // Splits at the first '=', so the file path may hold more of them:
        // "hotfix/a.dll=out/x=1.dll" gives the entry "hotfix/a.dll" and the file "out/x=1.dll".
        const auto eq = e.find('=');
        if (eq == std::string::npos) {
            std::fprintf(stderr, "content-builder: --zip-extra takes ENTRY=FILE, not %s\n", e.c_str());
            return 1;
        }
        options.zipExtras.emplace_back(e.substr(0, eq), e.substr(eq + 1));
    }
    if (options.sourceFolder.empty() || options.outputFolder.empty()) {
        std::fprintf(stderr, "content-builder: --source and --out are needed\n");
        return 1;
    }

    const content_builder::Result result = content_builder::Build(options);
    for (const std::string& e : result.errors) std::fprintf(stderr, "content-builder: %s\n", e.c_str());
    if (!result.ok) return 1;
    std::printf("content-builder: %zu bundles written to %s\n", result.bundles.size(), options.outputFolder.c_str());
    return 0;
}
