/*
 * Registers how an audio source is stored in a template and rebuilt from it. The writer emits the
 * source's settings with the clip as a reference by name; the reader resolves that reference
 * through the context and applies the settings to a new component. Failures travel as ReadError up
 * to Guarded, which turns them into the reader's false result.
 */
#include "engine/audio/audio_assets.h"

#include <nlohmann/json.hpp>

#include "engine/assets/template_fields.h"
#include "engine/assets/template_serialization.h"
#include "engine/audio/audio_source.h"
#include "engine/core/game_object.h"

namespace engine {

namespace {

using json = nlohmann::json;
using CS = ComponentSerialization;
using namespace TemplateFields;

std::shared_ptr<AudioClip> ReadClip(TemplateReadContext& ctx, const json& f) {
    if (!f.contains("clip") || f.at("clip").is_null()) return nullptr;
    if (!f.at("clip").is_object()) throw ReadError("\"clip\" must be an asset reference");
    const AssetReference ref = CS::ReferenceFromJson(f.at("clip"));
    auto* clip = dynamic_cast<AudioClip*>(ctx.ResolveAsset(ref));
    if (!clip) throw ReadError("\"clip\": asset '" + ref.asset + "' not found or not an audio clip");
    // The source shares ownership of its clip, so a bare pointer is not enough. lock() gives null
    // for a clip that no shared_ptr owns, where shared_from_this would throw.
    auto shared = clip->weak_from_this().lock();
    if (!shared) throw ReadError("\"clip\": asset '" + ref.asset + "' is not shared");
    return shared;
}

}  // namespace

void RegisterAudioTemplateFields() {
    CS::Register(
        std::string(AudioSource::kTypeName),
        [](const Component& c) {
            // The cast relies on the registry choosing this writer by the component's own type
            // name.
            const auto& s = static_cast<const AudioSource&>(c);
            return json{{"enabled", s.enabled()},       {"clip", AssetRef(s.clip().get())},
                        {"playOnAwake", s.playOnAwake()}, {"loop", s.loop()},
                        {"volume", s.volume()},         {"mute", s.mute()}};
        },
        [](GameObject& owner, const json& f, TemplateReadContext& ctx, std::string* error) {
            return Guarded(error, [&] {
                // Every field is read before the component is added, so a throw here leaves the
                // owner without a half-configured source.
                auto clip = ReadClip(ctx, f);
                const bool playOnAwake = ReadBool(f, "playOnAwake", true);
                const bool loop = ReadBool(f, "loop", false);
                const float volume = ReadFloat(f, "volume", 1.f);
                const bool mute = ReadBool(f, "mute", false);
                const bool enabled = ReadBool(f, "enabled", true);
                auto* s = owner.AddComponent<AudioSource>();
                s->setClip(std::move(clip));
                s->setPlayOnAwake(playOnAwake);
                s->setLoop(loop);
                s->setVolume(volume);
                s->setMute(mute);
                s->setEnabled(enabled);
            });
        });
}

}  // namespace engine
