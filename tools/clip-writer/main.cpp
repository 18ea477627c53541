// compact-clip-writer: writes compact clips for the stage.
//   compact-clip-writer describe DESC.json -o OUT [--raw]
//   compact-clip-writer sample --bundles DIR --template PATH --clips PATH --clip NAME -o OUT [--fps N] [--raw]
// By default a body clip is written as its Base64 file (one line, padded);
// --raw writes the blob itself (the only form of a face clip).

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <cstdio>
#include <memory>

#include "content/cache/offline_data.h"
#include "engine/anim/animation_assets.h"
#include "engine/assets/asset_bundle.h"
#include "engine/core/game_object.h"
#include "engine/core/player.h"
#include "engine/gfx/gfx_assets.h"
#include "engine/io/storage.h"
#include "tools/clip-writer/compact_clip_writer.h"
#include "tools/clip-writer/engine_clip_sampler.h"
#include "tools/content-builder/content_builder.h"

namespace {

// The result is the process exit code, so a failing step can end with return Fail(...).
int Fail(const std::string& message) {
    std::fprintf(stderr, "compact-clip-writer: %s\n", message.c_str());
    return 1;
}

bool WriteOut(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    return engine::File::WriteAllBytes(path, bytes);
}

// Both writers build the whole blob in memory before the output file is touched, so a refused
// description leaves an existing file as it was. A face without --raw is turned away before
// encoding.
int Emit(const compact_clip::Description& description, bool raw, const std::string& out) {
    std::string why;
    if (auto* face = std::get_if<compact_clip::FaceDescription>(&description)) {
        if (!raw) return Fail("a face clip has no Base64 file form; pass --raw");
        auto blob = compact_clip::WriteFace(*face, &why);
        if (!blob) return Fail(why);
        return WriteOut(out, *blob) ? 0 : Fail("cannot write " + out);
    }
    auto blob = compact_clip::WriteBody(std::get<compact_clip::BodyDescription>(description), &why);
    if (!blob) return Fail(why);
    if (raw) return WriteOut(out, *blob) ? 0 : Fail("cannot write " + out);
    const std::string text = compact_clip::BodyFileText(*blob);
    return engine::File::WriteAllText(out, text) ? 0 : Fail("cannot write " + out);
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Writes compact body and face clips"};
    // Exactly one subcommand must be given, which is why both can bind the same out and raw
    // variables.
    app.require_subcommand(1);
    std::string out;
    bool raw = false;

    auto* describe = app.add_subcommand("describe", "from a JSON description");
    std::string descriptionPath;
    describe->add_option("description", descriptionPath, "JSON description")->required();
    describe->add_option("-o,--out", out, "output file")->required();
    describe->add_flag("--raw", raw, "write the blob, not its Base64 file");

    auto* sample = app.add_subcommand("sample", "from an engine clip of a bundle, on its template's skeleton");
    std::string bundles, templatePath, clipsPath, clipName;
    int fps = 30;
    sample->add_option("--bundles", bundles, "folder of the packed bundles")->required();
    sample->add_option("--template", templatePath, "bundle path of the role template")->required();
    sample->add_option("--clips", clipsPath, "bundle path of the clips")->required();
    sample->add_option("--clip", clipName, "clip name")->required();
    sample->add_option("--fps", fps, "frames per second");
    sample->add_option("-o,--out", out, "output file")->required();
    sample->add_flag("--raw", raw, "write the blob, not its Base64 file");
    // The macro returns from main itself on a parse error or a help request, so the code below
    // runs with the required options present.
    CLI11_PARSE(app, argc, argv);

    // This path needs no engine and returns before the player is started.
    if (describe->parsed()) {
        auto text = engine::File::ReadAllText(descriptionPath);
        if (!text) return Fail("cannot read " + descriptionPath);
        std::string why;
        auto description = compact_clip::ParseDescription(*text, &why);
        if (!description) return Fail(descriptionPath + ": " + why);
        return Emit(*description, raw, out);
    }

    // An engine run without graphics: the template's hierarchy and the clip are all that is read.
    engine::PlayerSettings settings;
    settings.clock = std::make_shared<engine::SteppedClock>(1.0 / 30.0);
    engine::Player::Start(settings);
    // Types are registered after the player starts and before either bundle is opened; a further
    // asset type that a template needs belongs in this block.
    engine::RegisterAnimationAssetTypes();
    engine::RegisterGraphicsAssetTypes();
    stage::RegisterOfflineDataTypes();  // the role templates carry pick shapes
    std::string why;
    // BundleKey is the function Build uses to name its output files, so the path may be typed in
    // its original case: Role/Hero looks for role/hero plus the extension.
    auto clipBundle = engine::AssetBundle::LoadFromFile(bundles + "/" + content_builder::BundleKey(clipsPath), &why);
    if (!clipBundle) return Fail(clipsPath + ": " + why);
    auto templateBundle = engine::AssetBundle::LoadFromFile(bundles + "/" + content_builder::BundleKey(templatePath), &why);
    if (!templateBundle) return Fail(templatePath + ": " + why);
    auto* clip = clipBundle->LoadAsset<engine::AnimationClip>(clipName);
    if (!clip) return Fail(fmt::format("{} holds no clip {}", clipsPath, clipName));
    // The cast gives null both for a null main asset and for one of another type, so one test
    // covers both.
    auto* templ = dynamic_cast<engine::GameObject*>(templateBundle->mainAsset());
    if (!templ) return Fail(templatePath + " holds no template");
    // Sampling poses this instance, not the template asset itself.
    engine::GameObject* role = engine::Instantiate(templ);
    // The description holds its own names and values, and the file is written inside Emit, so
    // nothing refers to the clip or the role once the bundles are unloaded. rc carries the outcome
    // past the shutdown.
    const int rc = Emit(compact_clip::SampleEngineClip(*clip, role, fps), raw, out);
    templateBundle->Unload(true);
    clipBundle->Unload(true);
    engine::Player::Shutdown();
    return rc;
}
