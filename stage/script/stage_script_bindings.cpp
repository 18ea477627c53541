/*
 * Makes the stage's GIF, music and effect classes usable from the script module and lets templates
 * create their components by name. Bytes travel as one shared, constant vector: script bytes or a
 * finished web request become a GifBytes, the converter boxes that pointer in a ByteBuffer on its
 * way to the script, and unwraps the same pointer when the box comes back as an argument for a GIF
 * player. The converter has to stand before the registration function, whose lambdas rely on it.
 * Component names are registered first, then the script classes.
 */
#include "stage/script/stage_script_bindings.h"

#include <nlohmann/json.hpp>

#include "engine/assets/template_serialization.h"
#include "engine/io/web_request.h"
#include "engine/script/script_bindings.h"
#include "stage/camera/camera_manager.h"
#include "stage/effects/game_effect.h"
#include "stage/effects/music_manager.h"
#include "stage/gif/gif_loader.h"
#include "stage/gif/pose_gif.h"

namespace stage {

// A byte array shared between the module and the players: the box is what
// the module holds, the bytes inside are never copied again.
class ByteBuffer final : public engine::Object {
public:
    // Moving the pointer in makes the box an owner of the vector, so the bytes live at least as
    // long as the box does.
    explicit ByteBuffer(engine::GifBytes b) : bytes(std::move(b)) {}
    engine::GifBytes bytes;
};

// A running fetch of bytes the module polls: `isDone`, then `buffer` (nil on
// failure) and `error`.
class ByteRequest final : public engine::Object {
public:
    // The fetch starts in the constructor, so a request the script can see has already been sent
    // and needs nothing but polling.
    explicit ByteRequest(std::string url) : request(std::move(url)) { request.SendWebRequest(); }
    engine::WebRequest request;
    engine::GifBytes bytes;  // made once, so every read is the same buffer
};

}  // namespace stage

namespace engine::script {

template <>
struct ValueConvert<engine::GifBytes> {
    // The order runs from no copy to copy: nil gives a null pointer, a box gives back its own
    // pointer, and raw bytes or a string are copied into a new vector.
    static engine::GifBytes From(const ScriptValue& v, int i) {
        if (std::holds_alternative<std::monostate>(v)) return nullptr;
        // A native object that is not a ByteBuffer fails the cast, matches neither test below and
        // ends in the bad argument error.
        if (auto* n = std::get_if<NativeObject>(&v))
            if (auto* box = dynamic_cast<stage::ByteBuffer*>(n->object.get())) return box->bytes;
        if (auto* b = std::get_if<ScriptBytes>(&v)) return std::make_shared<const std::vector<std::uint8_t>>(*b);
        // The iterator pair copies by length, so zero bytes inside the string are kept.
        if (auto* s = std::get_if<std::string>(&v))
            return std::make_shared<const std::vector<std::uint8_t>>(s->begin(), s->end());
        ThrowBadArgument(i, "ByteBuffer or bytes", v);
    }
    // Each call makes a new box, so two reads of one array give two script objects around the same
    // pointer. It is the pointer that tells arrays apart, not the box.
    static ScriptValue To(engine::GifBytes b) {
        if (!b) return std::monostate{};
        auto box = std::make_shared<stage::ByteBuffer>(std::move(b));
        // The Ref is made from a bare pointer; the shared_ptr goes in beside it so that the box
        // still has an owner once this function returns.
        return NativeObject{Ref<Object>(box.get()), box};
    }
};

}  // namespace engine::script

namespace stage {

namespace {

// For components without saved fields: the writer gives an empty object, and the reader ignores
// its input, adds the component and reports success.
template <class T>
void RegisterComponent(const char* name) {
    using engine::ComponentSerialization;
    if (ComponentSerialization::IsRegistered(name)) return;
    ComponentSerialization::Register(
        name, [](const engine::Component&) { return nlohmann::json::object(); },
        [](engine::GameObject& owner, const nlohmann::json&, engine::TemplateReadContext&, std::string*) {
            owner.AddComponent<T>();
            return true;
        });
}

void RegisterComponents() {
    RegisterComponent<GameEffect>("GameEffect");
    RegisterComponent<MusicManager>("MusicManager");
    RegisterComponent<GIFLoader>("GIFLoader");
    RegisterComponent<poseGif>("poseGif");
    using engine::ComponentSerialization;
    // Loadgif has a field to save, so it needs its own writer and reader, behind the same guard
    // against a second registration.
    if (!ComponentSerialization::IsRegistered("Loadgif")) {
        ComponentSerialization::Register(
            "Loadgif",
            [](const engine::Component& c) {
                return nlohmann::json{{"filePath", static_cast<const Loadgif&>(c).filePath}};
            },
            [](engine::GameObject& owner, const nlohmann::json& f, engine::TemplateReadContext&, std::string*) {
                // A missing key falls back to "load1". A key that holds something other than a
                // string makes the json library throw instead.
                owner.AddComponent<Loadgif>()->filePath = f.value("filePath", std::string("load1"));
                return true;
            });
    }
}

}  // namespace

void RegisterStageScriptBindings() {
    using B = engine::script::ScriptBindings;
    using engine::script::ScriptRef;
    RegisterComponents();

    // The rig's home-page switch: the module turns the tap reactions on.
    auto& rig = B::StaticClass("CameraManager");
    B::StaticProperty(
        rig, "isInHomePage", [] { return CameraManager::isInHomePage; },
        [](bool on) { CameraManager::isInHomePage = on; });

    auto& buffer = B::ObjectClass<ByteBuffer>("ByteBuffer");
    // Empty input still makes a vector, so the script gets a buffer of Length 0 and not nil.
    B::Function(buffer, "New", [](engine::script::ScriptBytes bytes) {
        return engine::script::ToScript(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)));
    });
    B::Property<ByteBuffer>(buffer, "Length", [](ByteBuffer* b) { return static_cast<std::int64_t>(b->bytes ? b->bytes->size() : 0); }, nullptr);

    // Bytes of a file or network address (used as given) through a web request.
    B::Function(buffer, "Request", [](std::string address) -> engine::script::ScriptValue {
        // ByteRequest is wrapped by hand in the same way as the converter wraps a ByteBuffer, with
        // the shared_ptr as its owner.
        auto box = std::make_shared<ByteRequest>(std::move(address));
        return engine::script::NativeObject{engine::Ref<engine::Object>(box.get()), box};
    });
    auto& request = B::ObjectClass<ByteRequest>("ByteRequest");
    B::Property<ByteRequest>(request, "isDone", [](ByteRequest* r) { return r->request.isDone(); }, nullptr);
    B::Property<ByteRequest>(request, "error", [](ByteRequest* r) { return r->request.errorText(); }, nullptr);
    B::Property<ByteRequest>(
        request, "buffer",
        [](ByteRequest* r) {
            // The empty GifBytes becomes nil in the script, both while the fetch runs and after it
            // failed; `isDone` and `error` tell the two apart.
            if (!r->request.isDone() || r->request.error() != engine::WebRequest::Error::None) return engine::GifBytes{};
            // The response is copied at the first good read and kept, so a player given `buffer`
            // twice sees the same pointer. An empty response is kept too, since the test is on the
            // pointer and not on the size.
            if (!r->bytes) r->bytes = std::make_shared<const std::vector<std::uint8_t>>(r->request.bytes());
            return r->bytes;
        },
        nullptr);

    auto& effect = B::ObjectClass<GameEffect>("GameEffect", "MonoBehaviour");
    B::Method(effect, "Init", &GameEffect::Init);
    B::Method(effect, "Play", &GameEffect::Play);
    B::Method(effect, "SetParent", &GameEffect::SetParent);
    B::Method(effect, "Die", &GameEffect::Die);
    B::Method(effect, "Restart", &GameEffect::Restart);

    // What the module reads of the music's source: where it is and whether it plays.
    auto& source = B::ObjectClass<engine::AudioSource>("AudioSource", "Behaviour");
    B::Property<engine::AudioSource>(source, "time", [](engine::AudioSource* a) { return a->time(); }, nullptr);
    B::Property<engine::AudioSource>(source, "isPlaying", [](engine::AudioSource* a) { return a->isPlaying(); }, nullptr);

    auto& music = B::ObjectClass<MusicManager>("MusicManager", "MonoBehaviour");
    B::Property<MusicManager>(music, "audioSource", [](MusicManager* m) { return m->audioSource.get(); }, nullptr);
    B::Function(music, "Instance", [] { return MusicManager::Instance(); });
    B::MethodFn<MusicManager>(music, "LoadAndPlayMusic",
                              [](MusicManager* m, std::string filePath, bool play, std::function<void()> OnLoaded) {
                                  m->LoadAndPlayMusic(filePath, play, std::move(OnLoaded));
                              });
    B::Method(music, "Play", &MusicManager::Play);
    B::Method(music, "Pause", &MusicManager::Pause);
    B::Method(music, "Resume", &MusicManager::Resume);
    B::Method(music, "Stop", &MusicManager::Stop);
    B::Property<MusicManager>(
        music, "cachedAudioClips",
        [](MusicManager* m) {
            // The list is built anew at each read from the map's keys, so a script that changes it
            // leaves the cache as it was.
            engine::script::ScriptStrings paths;
            for (const auto& [path, clip] : m->cachedAudioClips) paths.push_back(path);
            return paths;
        },
        nullptr);

    auto& loader = B::ObjectClass<GIFLoader>("GIFLoader", "MonoBehaviour");
    // `yourFile` comes through the GifBytes converter: nil arrives as a null pointer, and a buffer
    // passed again arrives as the same pointer.
    B::MethodFn<GIFLoader>(loader, "LoadFunc",
                           [](GIFLoader* g, engine::GifBytes yourFile, bool isLoop, std::function<void()> onPlayed,
                              bool isframeLoad, std::function<void()> Loaded) {
                               g->LoadFunc(std::move(yourFile), isLoop, std::move(onPlayed), isframeLoad,
                                           std::move(Loaded));
                           });
    B::Method(loader, "Dispose", &GIFLoader::Dispose);

    auto& pose = B::ObjectClass<poseGif>("poseGif", "MonoBehaviour");
    B::MethodFn<poseGif>(pose, "StartPlayGif", [](poseGif* p, engine::GifBytes bytes) { p->StartPlayGif(std::move(bytes)); });
}

}  // namespace stage
