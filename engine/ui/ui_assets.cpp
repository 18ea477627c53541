/*
 * Teaches the template and asset systems to save and load the UI components, sprites and sprite
 * atlases. Each component type is registered as a pair: a writer that turns its fields into JSON
 * and a reader that puts the component on a game object and fills it. A missing field takes the
 * default named in the reader, while a field of the wrong kind throws ReadError inside a guarded
 * call, so the reader fails as a whole. References to objects in the same template are stored as
 * paths and set by deferred callbacks once the tree exists. RegisterUIAssetTypes installs all of
 * this, together with the function that runs the calls stored on controls.
 */
#include "engine/ui/ui_assets.h"

#include <array>
#include <functional>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/anim/animation_events.h"
#include "engine/assets/asset_bundle.h"
#include "engine/assets/asset_loaders.h"
#include "engine/assets/resources.h"
#include "engine/assets/template_fields.h"
#include "engine/assets/template_serialization.h"
#include "engine/gfx/gfx_assets.h"
#include "engine/gfx/material.h"
#include "engine/gfx/texture.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/ui/layout.h"
#include "engine/ui/text.h"
#include "engine/ui/widgets.h"

namespace engine {

namespace {

using json = nlohmann::json;
using CS = ComponentSerialization;
using namespace TemplateFields;

// ---- small readers -----------------------------------------------------------

template <std::size_t N>
std::array<float, N> ReadNumbers(const json& f, const char* key, std::array<float, N> fallback) {
    // A missing key is fine and gives the fallback, but a key that is present must hold exactly N
    // numbers. Even null is refused, so a damaged value is reported rather than quietly replaced.
    if (!f.contains(key)) return fallback;
    const json& v = f.at(key);
    if (!v.is_array() || v.size() != N) throw ReadError(fmt::format("\"{}\" must be {} numbers", key, N));
    std::array<float, N> out{};
    for (std::size_t i = 0; i < N; ++i) {
        if (!v[i].is_number()) throw ReadError(fmt::format("\"{}\" must be {} numbers", key, N));
        out[i] = v[i].get<float>();
    }
    return out;
}

Vector2 ReadV2(const json& f, const char* key, Vector2 fallback) {
    auto a = ReadNumbers<2>(f, key, {fallback.x, fallback.y});
    return {a[0], a[1]};
}
Color ReadColor(const json& f, const char* key, Color fallback) {
    auto a = ReadNumbers<4>(f, key, {fallback.r, fallback.g, fallback.b, fallback.a});
    return {a[0], a[1], a[2], a[3]};
}
int ReadInt(const json& f, const char* key, int fallback) {
    if (!f.contains(key)) return fallback;
    // The JSON library keeps 2 and 2.0 apart, so 2.0 is refused here although its value is whole.
    if (!f.at(key).is_number_integer()) throw ReadError(fmt::format("\"{}\" must be a whole number", key));
    return f.at(key).get<int>();
}
// V2 and C4 fix the order of the stored numbers; ReadV2 and ReadColor take them back by position,
// so both sides must change together.
json V2(Vector2 v) { return json::array({v.x, v.y}); }
json C4(Color c) { return json::array({c.r, c.g, c.b, c.a}); }

// Enums by name, in declaration order.
template <class E, std::size_t N>
E ReadEnum(const json& f, const char* key, const std::array<const char*, N>& names, E fallback) {
    if (!f.contains(key)) return fallback;
    if (!f.at(key).is_string()) throw ReadError(fmt::format("\"{}\" must be a text", key));
    const std::string s = f.at(key).get<std::string>();
    // The position in the table becomes the enum value, so a table must follow its enum from 0
    // without gaps. For kDirections, "BottomToTop" gives 2. The comparison is exact, including
    // case.
    for (std::size_t i = 0; i < N; ++i)
        if (s == names[i]) return static_cast<E>(i);
    throw ReadError(fmt::format("\"{}\": unknown value \"{}\"", key, s));
}
// The reverse of ReadEnum. A value outside the table is written as the first name instead of
// reading past the end; a negative one turns into a huge unsigned index and takes the same way
// out.
template <class E, std::size_t N>
const char* EnumName(E e, const std::array<const char*, N>& names) {
    const auto i = static_cast<std::size_t>(e);
    return i < N ? names[i] : names[0];
}

// These names are the stored format. Renaming one makes templates that use the old name fail to
// load, and a new enum value needs its name at the same position.
constexpr std::array<const char*, 2> kRenderModes{"ScreenSpaceOverlay", "ScreenSpaceCamera"};
constexpr std::array<const char*, 2> kScaleModes{"ConstantPixelSize", "ScaleWithScreenSize"};
constexpr std::array<const char*, 4> kImageTypes{"Simple", "Sliced", "Tiled", "Filled"};
constexpr std::array<const char*, 3> kFillMethods{"Horizontal", "Vertical", "Radial360"};
// Serves both the alignment of text and the child alignment of layout groups.
constexpr std::array<const char*, 9> kAnchors{"UpperLeft", "UpperCenter", "UpperRight", "MiddleLeft", "MiddleCenter",
                                              "MiddleRight", "LowerLeft", "LowerCenter", "LowerRight"};
// Shared by sliders and scrollbars, which have separate direction enums; both have to keep this
// order.
constexpr std::array<const char*, 4> kDirections{"LeftToRight", "RightToLeft", "BottomToTop", "TopToBottom"};
constexpr std::array<const char*, 3> kMovement{"Unrestricted", "Elastic", "Clamped"};
constexpr std::array<const char*, 3> kConstraints{"Flexible", "FixedColumnCount", "FixedRowCount"};
constexpr std::array<const char*, 5> kAspectModes{"None", "WidthControlsHeight", "HeightControlsWidth", "FitInParent",
                                                  "EnvelopeParent"};

// A reference to an object of the same template, set once the tree exists.
void ReadPath(TemplateReadContext& ctx, const json& f, const char* key, std::function<void(Transform*)> set) {
    // For a missing key or null the setter is never called, so the component keeps whatever
    // reference it already has.
    if (!f.contains(key) || f.at(key).is_null()) return;
    if (!f.at(key).is_string()) throw ReadError(fmt::format("\"{}\" must be a path", key));
    std::string path = f.at(key).get<std::string>();
    // The path is copied because the callback runs later, but the context is captured by
    // reference, so it must outlive its deferred callbacks. The setters passed in also accept a
    // null transform.
    ctx.Defer([&ctx, path, set = std::move(set)] { set(ctx.FindTransform(path)); });
}

// Finds a component on the object a path led to. Passing null through lets the deferred setters
// use the result without a check of their own.
template <class T>
T* On(Transform* t) {
    return t ? t->gameObject()->GetComponent<T>() : nullptr;
}

// Paths are written relative to the component that holds the reference; a null target is handed on
// as a null transform.
json PathOfObject(const Component& c, const Component* target) { return PathOf(c, target ? target->transform() : nullptr); }

// ---- assets --------------------------------------------------------------------

AssetBundle* OpenBundle(const AssetBundle* bundle) {
    // Turns the payload's const pointer into a usable one by finding the same bundle among those
    // loaded now. The pointer is compared before it is used, and a bundle that is no longer loaded
    // gives null.
    for (AssetBundle* b : AssetBundle::GetAllLoadedAssetBundles())
        if (b == bundle) return b;
    return nullptr;
}

// Finds an asset that another asset depends on and returns it with shared ownership, or null when
// it cannot be found. The loaders below decide whether null is an error.
std::shared_ptr<Object> ResolveShared(const AssetPayload& p, const AssetReference& ref) {
    if (ref.asset.empty()) return nullptr;
    // Without a bundle the lookup goes through Resources, and just a texture is passed on; a
    // result of another type yields null.
    if (!p.bundle) {
        Object* o = Resources::Load(ref.asset);
        if (auto* t = dynamic_cast<Texture*>(o)) return t->shared_from_this();
        return nullptr;
    }
    AssetBundle* from = nullptr;
    // An empty bundle name, or the payload's own, means the bundle being loaded from. Other names
    // are searched for among the loaded bundles, so a bundle that others depend on must be loaded
    // before them.
    if (ref.bundle.empty() || ref.bundle == p.bundle->name()) from = OpenBundle(p.bundle);
    else
        for (AssetBundle* b : AssetBundle::GetAllLoadedAssetBundles())
            if (b->name() == ref.bundle) from = b;
    return from ? from->LoadSharedAsset(ref.asset) : nullptr;
}

// Joins the ownership that already exists; building a new shared_ptr from the raw pointer would
// lead to a second delete. The texture must therefore already be held by a shared_ptr.
std::shared_ptr<Texture> SharedTexture(Object* o) {
    auto* t = dynamic_cast<Texture*>(o);
    return t ? t->shared_from_this() : nullptr;
}
std::shared_ptr<Sprite> SharedSprite(Object* o) {
    auto* s = dynamic_cast<Sprite*>(o);
    return s ? s->shared_from_this() : nullptr;
}

// Missing or null means no asset and is accepted. A reference that is given but cannot be
// resolved, or resolves to another type, is an error.
template <class T>
std::shared_ptr<T> ReadAsset(TemplateReadContext& ctx, const json& f, const char* key) {
    if (!f.contains(key) || f.at(key).is_null()) return nullptr;
    if (!f.at(key).is_object()) throw ReadError(fmt::format("\"{}\" must be an asset reference", key));
    const AssetReference ref = CS::ReferenceFromJson(f.at(key));
    Object* found = ctx.ResolveAsset(ref);
    std::shared_ptr<T> shared;
    // The branch is picked at compile time. Sprite and Texture are handled; with another T the
    // pointer would stay null and each reference would be reported as not found, so a new type
    // needs a branch here.
    if constexpr (std::is_same_v<T, Sprite>) shared = SharedSprite(found);
    else if constexpr (std::is_same_v<T, Texture>) shared = SharedTexture(found);
    if (!shared) throw ReadError(fmt::format("\"{}\": asset '{}' not found or of another type", key, ref.asset));
    return shared;
}

void RegisterLoaders() {
    AssetLoaders::Register(AssetTypeName::kSprite, [](const AssetPayload& p, std::string* error) -> std::shared_ptr<Object> {
        auto data = ReadSpriteData(p, error);
        if (!data) return nullptr;
        auto texture = std::dynamic_pointer_cast<Texture>(ResolveShared(p, data->texture));
        // A sprite cannot exist without its texture, so the load fails here. The error pointer may
        // be null and is tested before use.
        if (!texture) {
            if (error) *error = fmt::format("sprite {}: texture '{}' not found", p.name, data->texture.asset);
            return nullptr;
        }
        auto sprite = Sprite::Create(std::move(texture), data->rect, data->pivot, data->pixelsPerUnit, data->border);
        sprite->setName(p.name);
        return sprite;
    });
    AssetLoaders::Register(AssetTypeName::kSpriteAtlas, [](const AssetPayload& p, std::string* error) -> std::shared_ptr<Object> {
        auto data = ReadSpriteAtlasData(p, error);
        if (!data) return nullptr;
        auto atlas = std::make_shared<SpriteAtlas>();
        atlas->setName(p.name);
        for (const std::string& name : data->sprites) {
            auto s = std::dynamic_pointer_cast<Sprite>(ResolveShared(p, {"", name}));
            // Unlike a sprite without its texture, an atlas still loads when one of its sprites
            // cannot be found: that sprite is left out and the rest keep their listed order.
            if (s) atlas->sprites.push_back(std::move(s));
        }
        return atlas;
    });
}

// ---- shared field groups -------------------------------------------------------

json GraphicFields(const Graphic& g) {
    // The common part of Image, RawImage and Text. Their writers start from this object and add
    // their own keys to it.
    return json{{"enabled", g.enabled()}, {"color", C4(g.color())}, {"raycastTarget", g.raycastTarget}};
}
// Counterpart of GraphicFields. A graphic with none of these keys is white, enabled and a raycast
// target.
void ReadGraphic(Graphic& g, const json& f) {
    g.setColor(ReadColor(f, "color", Color::white()));
    g.raycastTarget = ReadBool(f, "raycastTarget", true);
    g.setEnabled(ReadBool(f, "enabled", true));
}

json Calls(const Selectable& s) {
    json calls = json::array();
    for (const PersistentCall& c : s.persistentCalls)
        calls.push_back({{"target", c.target ? PathOf(s, c.target->transform()) : json()},
                         {"method", c.method},
                         {"argument", c.argument}});
    return calls;
}

// The common part of the controls derived from Selectable; their writers extend this object, and
// ReadSelectable takes the same keys back.
json SelectableFields(const Selectable& s) {
    return json{{"enabled", s.enabled()},
                {"interactable", s.interactable()},
                {"targetGraphic", PathOfObject(s, s.targetGraphic())},
                {"calls", Calls(s)}};
}

void ReadSelectable(Selectable& s, const json& f, TemplateReadContext& ctx) {
    s.setInteractable(ReadBool(f, "interactable", true));
    s.setEnabled(ReadBool(f, "enabled", true));
    // Deferred setters hold a Ref because a later bad field makes RegisterAdded destroy this
    // component while its callbacks are already queued. They then find null and do nothing.
    Ref<Selectable> self(&s);
    ReadPath(ctx, f, "targetGraphic", [self](Transform* t) {
        if (Selectable* x = self.get()) x->setTargetGraphic(On<Graphic>(t));
    });
    if (f.contains("calls")) {
        if (!f.at("calls").is_array()) throw ReadError("\"calls\" must be a list");
        for (const json& c : f.at("calls")) {
            if (!c.is_object()) throw ReadError("a stored call must be an object");
            const std::string method = ReadText(c, "method", "");
            // The method name is the one part of a call that must be given; the argument defaults
            // to empty text and the target to null.
            if (method.empty()) throw ReadError("a stored call needs a method");
            const std::string argument = ReadText(c, "argument", "");
            // Remembers an index, not a pointer, since adding further calls may move the vector's
            // storage before the deferred callback runs.
            std::size_t index = s.persistentCalls.size();
            s.persistentCalls.push_back({nullptr, method, argument});
            ReadPath(ctx, c, "target", [self, index](Transform* t) {
                Selectable* x = self.get();
                // The list may have changed by the time the path is resolved, so the index is
                // checked again.
                if (x && index < x->persistentCalls.size()) x->persistentCalls[index].target = t ? t->gameObject() : nullptr;
            });
        }
    }
}

json LayoutFields(const LayoutGroup& g) {
    return json{{"enabled", g.enabled()},
                {"padding", json::array({g.padding.left, g.padding.right, g.padding.top, g.padding.bottom})},
                {"childAlignment", EnumName(g.childAlignment, kAnchors)}};
}
void ReadLayout(LayoutGroup& g, const json& f) {
    auto p = ReadNumbers<4>(f, "padding", {0, 0, 0, 0});
    // Padding is read as floats and cut to whole numbers toward zero: 7.9 becomes 7 and -1.5
    // becomes -1.
    g.padding = {int(p[0]), int(p[1]), int(p[2]), int(p[3])};
    g.childAlignment = ReadEnum(f, "childAlignment", kAnchors, TextAnchor::UpperLeft);
    g.setEnabled(ReadBool(f, "enabled", true));
}

// One registration for the horizontal and the vertical group, which store the same fields. A new
// field has to be added in three places: the writer, the reading into the probe and the copy to
// the real component.
template <class T>
void RegisterHV() {
    CS::Register(
        std::string(T::kTypeName),
        [](const Component& c) {
            const auto& g = static_cast<const T&>(c);
            json j = LayoutFields(g);
            j["spacing"] = g.spacing;
            j["childControlWidth"] = g.childControlWidth;
            j["childControlHeight"] = g.childControlHeight;
            j["childForceExpandWidth"] = g.childForceExpandWidth;
            j["childForceExpandHeight"] = g.childForceExpandHeight;
            return j;
        },
        [](GameObject& owner, const json& f, TemplateReadContext&, std::string* error) {
            return Guarded(error, [&] {
                // Fields are read into a temporary first. If one throws, the owner has not been
                // touched and there is nothing to undo.
                T probe;
                ReadLayout(probe, f);
                probe.spacing = ReadFloat(f, "spacing", 0);
                probe.childControlWidth = ReadBool(f, "childControlWidth", false);
                probe.childControlHeight = ReadBool(f, "childControlHeight", false);
                probe.childForceExpandWidth = ReadBool(f, "childForceExpandWidth", false);
                probe.childForceExpandHeight = ReadBool(f, "childForceExpandHeight", false);
                // Reached once all fields have been read, so what follows just copies accepted
                // values.
                auto* g = owner.AddComponent<T>();
                g->padding = probe.padding;
                g->childAlignment = probe.childAlignment;
                g->spacing = probe.spacing;
                g->childControlWidth = probe.childControlWidth;
                g->childControlHeight = probe.childControlHeight;
                g->childForceExpandWidth = probe.childForceExpandWidth;
                g->childForceExpandHeight = probe.childForceExpandHeight;
                g->setEnabled(probe.enabled());
            });
        });
}

// Registers a component whose reader adds it first (through `add`, on a
// rect transform when `onRect`) and fills it after: fields that fail leave
// the component out, as it is destroyed again.
template <class T>
void RegisterAdded(const std::string& typeName, std::function<json(const T&)> write,
                   std::function<void(T&, const json&, TemplateReadContext&)> read,
                   std::function<T*(GameObject&)> add, bool onRect) {
    CS::Register(
        typeName, [write](const Component& c) { return write(static_cast<const T&>(c)); },
        [read, add, onRect](GameObject& owner, const json& f, TemplateReadContext& ctx, std::string* error) {
            // Declared outside the guarded function so that it is still known after a failure. It
            // stays null when the failure came before the component was added.
            T* made = nullptr;
            bool ok = Guarded(error, [&] {
                // The conversion comes before the component is added, so the component finds the
                // rect transform already in place.
                if (onRect) RectTransform::ConvertInPlace(&owner);
                made = add(owner);
                read(*made, f, ctx);
            });
            // Removed at once rather than later, so no half-filled component is left on the object
            // when the reader returns false.
            if (!ok && made) DestroyImmediate(made);
            return ok;
        });
}

// Short form for types created by a plain AddComponent under their own type name. Types derived
// from Graphic also get a rect transform; for the others the object's transform is left as it is.
template <class T>
void RegisterSimple(std::function<json(const T&)> write,
                    std::function<void(T&, const json&, TemplateReadContext&)> read) {
    RegisterAdded<T>(std::string(T::kTypeName), std::move(write), std::move(read),
                     [](GameObject& owner) { return owner.AddComponent<T>(); }, std::is_base_of_v<Graphic, T>);
}

}  // namespace

// The type name and the creating function are parameters, so a type derived from Slider can be
// registered under its own name with the same stored fields. It lies outside the unnamed namespace
// so that other sources can call it.
void RegisterSliderType(const std::string& typeName, std::function<Slider*(GameObject&)> add) {
    auto write = [](const Slider& s) {
            json j = SelectableFields(s);
            j["minValue"] = s.minValue();
            j["maxValue"] = s.maxValue();
            j["wholeNumbers"] = s.wholeNumbers();
            j["value"] = s.value();
            j["direction"] = EnumName(s.direction(), kDirections);
            j["fillRect"] = PathOfObject(s, s.fillRect());
            j["handleRect"] = PathOfObject(s, s.handleRect());
            return j;
        };
    auto read = [](Slider& s, const json& f, TemplateReadContext& ctx) {
            ReadSelectable(s, f, ctx);
            // The range and the whole-number setting come before the value, so a stored 50 in a
            // range of 0 to 100 is set against that range and not against the one a new slider
            // starts with.
            s.setMinValue(ReadFloat(f, "minValue", 0));
            s.setMaxValue(ReadFloat(f, "maxValue", 1));
            s.setWholeNumbers(ReadBool(f, "wholeNumbers", false));
            s.SetValueWithoutNotify(ReadFloat(f, "value", 0));
            s.setDirection(ReadEnum(f, "direction", kDirections, SliderDirection::LeftToRight));
            Ref<Slider> self(&s);
            ReadPath(ctx, f, "fillRect", [self](Transform* x) {
                // The cast gives null when the path leads to an object with a plain transform, and
                // the setter then receives null.
                if (Slider* s2 = self.get()) s2->setFillRect(dynamic_cast<RectTransform*>(x));
            });
            ReadPath(ctx, f, "handleRect", [self](Transform* x) {
                if (Slider* s2 = self.get()) s2->setHandleRect(dynamic_cast<RectTransform*>(x));
            });
        };
    RegisterAdded<Slider>(typeName, write, read, std::move(add), true);
}

// Works like RegisterSliderType: a type derived from InputField can reuse these fields under
// another name.
void RegisterInputFieldType(const std::string& typeName, std::function<InputField*(GameObject&)> add) {
    auto write = [](const InputField& i) {
            json j = SelectableFields(i);
            j["text"] = i.text();
            j["textComponent"] = PathOfObject(i, i.textComponent());
            j["placeholder"] = PathOfObject(i, i.placeholder());
            j["characterLimit"] = i.characterLimit;
            return j;
        };
    auto read = [](InputField& i, const json& f, TemplateReadContext& ctx) {
            ReadSelectable(i, f, ctx);
            // Set before the text, so the limit is already in place when the stored text arrives.
            i.characterLimit = ReadInt(f, "characterLimit", 0);
            i.SetTextWithoutNotify(ReadText(f, "text", ""));
            Ref<InputField> self(&i);
            ReadPath(ctx, f, "textComponent", [self](Transform* x) {
                // The text component must be a Text, while the placeholder below may be any
                // Graphic, an image for instance.
                if (InputField* s = self.get()) s->setTextComponent(On<Text>(x));
            });
            ReadPath(ctx, f, "placeholder", [self](Transform* x) {
                if (InputField* s = self.get()) s->setPlaceholder(On<Graphic>(x));
            });
        };
    RegisterAdded<InputField>(typeName, write, read, std::move(add), true);
}

namespace {
// The defaults in these readers are part of the format: changing one changes each stored template
// that leaves the key out. Keys written by a writer and read by its reader must keep the same
// names.
void RegisterComponents() {
    // Registered directly instead of through RegisterSimple, because a rect transform takes the
    // place of the object's transform by conversion and is not added as a further component.
    CS::Register(
        std::string(RectTransform::kTypeName),
        [](const Component& c) {
            const auto& r = static_cast<const RectTransform&>(c);
            return json{{"anchorMin", V2(r.anchorMin())},
                        {"anchorMax", V2(r.anchorMax())},
                        {"pivot", V2(r.pivot())},
                        {"sizeDelta", V2(r.sizeDelta())},
                        {"anchoredPosition", V2(r.anchoredPosition())}};
        },
        [](GameObject& owner, const json& f, TemplateReadContext&, std::string* error) {
            return Guarded(error, [&] {
                // All fields are read before the conversion, so a bad one leaves the object with
                // the transform it had.
                const Vector2 aMin = ReadV2(f, "anchorMin", {0.5f, 0.5f});
                const Vector2 aMax = ReadV2(f, "anchorMax", {0.5f, 0.5f});
                const Vector2 pivot = ReadV2(f, "pivot", {0.5f, 0.5f});
                const Vector2 size = ReadV2(f, "sizeDelta", {100, 100});
                // Without a stored position the one left by the conversion stays; the empty
                // default below is then not applied.
                const bool hasPos = f.contains("anchoredPosition");
                const Vector2 pos = ReadV2(f, "anchoredPosition", {});
                RectTransform* r = RectTransform::ConvertInPlace(&owner);
                r->setAnchorMin(aMin);
                r->setAnchorMax(aMax);
                r->setPivot(pivot);
                r->setSizeDelta(size);
                // Set last, when the anchors and the pivot it relates to are final.
                if (hasPos) r->setAnchoredPosition(pos);
            });
        });

    RegisterSimple<Canvas>(
        [](const Canvas& c) {
            return json{{"enabled", c.enabled()},
                        {"renderMode", EnumName(c.renderMode(), kRenderModes)},
                        {"worldCamera", PathOfObject(c, c.worldCamera())},
                        {"sortingOrder", c.sortingOrder()},
                        {"planeDistance", c.planeDistance()}};
        },
        [](Canvas& c, const json& f, TemplateReadContext& ctx) {
            c.setRenderMode(ReadEnum(f, "renderMode", kRenderModes, RenderMode::ScreenSpaceOverlay));
            c.setSortingOrder(ReadInt(f, "sortingOrder", 0));
            c.setPlaneDistance(ReadFloat(f, "planeDistance", 100));
            c.setEnabled(ReadBool(f, "enabled", true));
            Ref<Canvas> self(&c);
            ReadPath(ctx, f, "worldCamera", [self](Transform* t) {
                // The path names the object that carries the camera, and the Camera component is
                // looked up on it once the tree exists.
                if (Canvas* x = self.get()) x->setWorldCamera(On<Camera>(t));
            });
        });
    RegisterSimple<CanvasScaler>(
        [](const CanvasScaler& s) {
            return json{{"enabled", s.enabled()},
                        {"uiScaleMode", EnumName(s.uiScaleMode, kScaleModes)},
                        {"scaleFactor", s.scaleFactor},
                        {"referenceResolution", V2(s.referenceResolution)},
                        {"matchWidthOrHeight", s.matchWidthOrHeight}};
        },
        [](CanvasScaler& s, const json& f, TemplateReadContext&) {
            s.uiScaleMode = ReadEnum(f, "uiScaleMode", kScaleModes, ScaleMode::ConstantPixelSize);
            s.scaleFactor = ReadFloat(f, "scaleFactor", 1);
            // Stored as a pair like the other vectors; a scaler without this key works from 800 by
            // 600.
            s.referenceResolution = ReadV2(f, "referenceResolution", {800, 600});
            s.matchWidthOrHeight = ReadFloat(f, "matchWidthOrHeight", 0);
            s.setEnabled(ReadBool(f, "enabled", true));
        });
    RegisterSimple<CanvasGroup>(
        [](const CanvasGroup& g) {
            return json{{"enabled", g.enabled()},
                        {"alpha", g.alpha()},
                        {"interactable", g.interactable},
                        {"blocksRaycasts", g.blocksRaycasts},
                        {"ignoreParentGroups", g.ignoreParentGroups}};
        },
        [](CanvasGroup& g, const json& f, TemplateReadContext&) {
            // A group with no keys changes nothing for its children: full alpha, interactable, and
            // blocking raycasts.
            g.setAlpha(ReadFloat(f, "alpha", 1));
            g.interactable = ReadBool(f, "interactable", true);
            g.blocksRaycasts = ReadBool(f, "blocksRaycasts", true);
            g.ignoreParentGroups = ReadBool(f, "ignoreParentGroups", false);
            g.setEnabled(ReadBool(f, "enabled", true));
        });
    // The enabled flag is the one thing stored for a mask.
    RegisterSimple<RectMask2D>([](const RectMask2D& m) { return json{{"enabled", m.enabled()}}; },
                               [](RectMask2D& m, const json& f, TemplateReadContext&) { m.setEnabled(ReadBool(f, "enabled", true)); });
    RegisterSimple<EventSystem>(
        [](const EventSystem& e) { return json{{"enabled", e.enabled()}, {"pixelDragThreshold", e.pixelDragThreshold}}; },
        [](EventSystem& e, const json& f, TemplateReadContext&) {
            e.pixelDragThreshold = ReadFloat(f, "pixelDragThreshold", 10);
            e.setEnabled(ReadBool(f, "enabled", true));
        });

    RegisterSimple<Image>(
        [](const Image& i) {
            json j = GraphicFields(i);
            j["sprite"] = AssetRef(i.sprite().get());
            j["material"] = AssetRef(i.material().get());
            j["imageType"] = EnumName(i.type(), kImageTypes);
            j["fillMethod"] = EnumName(i.fillMethod(), kFillMethods);
            j["fillOrigin"] = i.fillOrigin();
            j["fillClockwise"] = i.fillClockwise();
            j["fillAmount"] = i.fillAmount();
            j["preserveAspect"] = i.preserveAspect();
            return j;
        },
        [](Image& i, const json& f, TemplateReadContext& ctx) {
            ReadGraphic(i, f);
            // Called even when the key is missing, and then passes null, so the image has no
            // sprite.
            i.setSprite(ReadAsset<Sprite>(ctx, f, "sprite"));
            // In contrast to the sprite, the material is touched just when the key exists;
            // otherwise the image keeps the one it was created with.
            if (f.contains("material")) i.setMaterial(ReadMaterialReference(ctx, f.at("material"), "\"material\""));
            i.setType(ReadEnum(f, "imageType", kImageTypes, ImageType::Simple));
            // The default is the radial method, not the first name in the table, so leaving the
            // key out differs from "Horizontal".
            i.setFillMethod(ReadEnum(f, "fillMethod", kFillMethods, FillMethod::Radial360));
            i.setFillOrigin(ReadInt(f, "fillOrigin", 0));
            i.setFillClockwise(ReadBool(f, "fillClockwise", true));
            i.setFillAmount(ReadFloat(f, "fillAmount", 1));
            i.setPreserveAspect(ReadBool(f, "preserveAspect", false));
        });
    RegisterSimple<RawImage>(
        [](const RawImage& r) {
            json j = GraphicFields(r);
            j["texture"] = AssetRef(r.texture().get());
            Rect u = r.uvRect();
            j["uvRect"] = json::array({u.x, u.y, u.width, u.height});
            return j;
        },
        [](RawImage& r, const json& f, TemplateReadContext& ctx) {
            ReadGraphic(r, f);
            r.setTexture(ReadAsset<Texture>(ctx, f, "texture"));
            // The default rect from 0, 0 with size 1, 1 shows the whole texture.
            auto u = ReadNumbers<4>(f, "uvRect", {0, 0, 1, 1});
            r.setUvRect({u[0], u[1], u[2], u[3]});
        });
    RegisterSimple<Text>(
        [](const Text& t) {
            json j = GraphicFields(t);
            j["text"] = t.text();
            j["fontSize"] = t.fontSize();
            j["alignment"] = EnumName(t.alignment(), kAnchors);
            // Wrap and truncate are stored as booleans, which works because each mode has exactly
            // two values; a third would need another form. The font is not stored, so a loaded
            // label uses the default font.
            j["wrap"] = t.horizontalOverflow() == HorizontalWrapMode::Wrap;
            j["truncate"] = t.verticalOverflow() == VerticalWrapMode::Truncate;
            j["richText"] = t.supportRichText();
            j["lineSpacing"] = t.lineSpacing();
            return j;
        },
        [](Text& t, const json& f, TemplateReadContext&) {
            ReadGraphic(t, f);
            t.setText(ReadText(f, "text", ""));
            // The setter raises sizes below 1 to 1, so a stored 0 loads as 1.
            t.setFontSize(ReadInt(f, "fontSize", 14));
            t.setAlignment(ReadEnum(f, "alignment", kAnchors, TextAnchor::UpperLeft));
            t.setHorizontalOverflow(ReadBool(f, "wrap", true) ? HorizontalWrapMode::Wrap : HorizontalWrapMode::Overflow);
            t.setVerticalOverflow(ReadBool(f, "truncate", true) ? VerticalWrapMode::Truncate : VerticalWrapMode::Overflow);
            t.setSupportRichText(ReadBool(f, "richText", true));
            t.setLineSpacing(ReadFloat(f, "lineSpacing", 1));
        });

    // A button stores nothing beyond the common Selectable fields; what it does when pressed is in
    // the stored calls.
    RegisterSimple<Button>([](const Button& b) { return SelectableFields(b); },
                           [](Button& b, const json& f, TemplateReadContext& ctx) { ReadSelectable(b, f, ctx); });
    RegisterSimple<ToggleGroup>(
        [](const ToggleGroup& g) { return json{{"enabled", g.enabled()}, {"allowSwitchOff", g.allowSwitchOff}}; },
        [](ToggleGroup& g, const json& f, TemplateReadContext&) {
            g.allowSwitchOff = ReadBool(f, "allowSwitchOff", false);
            g.setEnabled(ReadBool(f, "enabled", true));
        });
    RegisterSimple<Toggle>(
        [](const Toggle& t) {
            json j = SelectableFields(t);
            j["isOn"] = t.isOn();
            j["graphic"] = PathOfObject(t, t.graphic());
            j["group"] = PathOfObject(t, t.group());
            return j;
        },
        [](Toggle& t, const json& f, TemplateReadContext& ctx) {
            ReadSelectable(t, f, ctx);
            // Set while the graphic and the group are still unlinked, since their paths are
            // resolved later. A toggle without this key is on.
            t.SetIsOnWithoutNotify(ReadBool(f, "isOn", true));
            Ref<Toggle> self(&t);
            ReadPath(ctx, f, "graphic", [self](Transform* x) {
                if (Toggle* s = self.get()) s->setGraphic(On<Graphic>(x));
            });
            ReadPath(ctx, f, "group", [self](Transform* x) {
                if (Toggle* s = self.get()) s->setGroup(On<ToggleGroup>(x));
            });
        });
    RegisterSliderType(std::string(Slider::kTypeName), [](GameObject& o) { return o.AddComponent<Slider>(); });
    // Resembles the slider but has no range of its own: it stores a value and the size of the
    // handle, 0.2 by default.
    RegisterSimple<Scrollbar>(
        [](const Scrollbar& s) {
            json j = SelectableFields(s);
            j["value"] = s.value();
            j["size"] = s.size();
            j["direction"] = EnumName(s.direction(), kDirections);
            j["handleRect"] = PathOfObject(s, s.handleRect());
            return j;
        },
        [](Scrollbar& s, const json& f, TemplateReadContext& ctx) {
            ReadSelectable(s, f, ctx);
            s.SetValueWithoutNotify(ReadFloat(f, "value", 0));
            s.setSize(ReadFloat(f, "size", 0.2f));
            s.setDirection(ReadEnum(f, "direction", kDirections, ScrollbarDirection::LeftToRight));
            Ref<Scrollbar> self(&s);
            ReadPath(ctx, f, "handleRect", [self](Transform* x) {
                if (Scrollbar* s2 = self.get()) s2->setHandleRect(dynamic_cast<RectTransform*>(x));
            });
        });
    RegisterInputFieldType(std::string(InputField::kTypeName), [](GameObject& o) { return o.AddComponent<InputField>(); });
    RegisterSimple<Dropdown>(
        [](const Dropdown& d) {
            json j = SelectableFields(d);
            json options = json::array();
            // Just the text of each option is stored. The option's second member is not written,
            // and the reader below sets it to null.
            for (auto& o : d.options) options.push_back(o.text);
            j["options"] = options;
            j["value"] = d.value();
            j["captionText"] = PathOfObject(d, d.captionText());
            j["itemHeight"] = d.itemHeight;
            j["itemFontSize"] = d.itemFontSize;
            return j;
        },
        [](Dropdown& d, const json& f, TemplateReadContext& ctx) {
            ReadSelectable(d, f, ctx);
            if (f.contains("options")) {
                if (!f.at("options").is_array()) throw ReadError("\"options\" must be a list of texts");
                for (const json& o : f.at("options")) {
                    if (!o.is_string()) throw ReadError("\"options\" must be a list of texts");
                    // Options are appended one by one; if a later entry is not a text, the error
                    // removes the whole dropdown, including those already added.
                    d.options.push_back({o.get<std::string>(), nullptr});
                }
            }
            // Set after the options, so the index refers to a filled list.
            d.SetValueWithoutNotify(ReadInt(f, "value", 0));
            d.itemHeight = ReadFloat(f, "itemHeight", 60);
            d.itemFontSize = ReadInt(f, "itemFontSize", 28);
            Ref<Dropdown> self(&d);
            ReadPath(ctx, f, "captionText", [self](Transform* x) {
                if (Dropdown* s = self.get()) s->setCaptionText(On<Text>(x));
            });
        });
    RegisterSimple<ScrollRect>(
        [](const ScrollRect& s) {
            // Not a Selectable, so it writes the enabled flag itself and has no stored calls.
            return json{{"enabled", s.enabled()},
                        {"content", PathOfObject(s, s.content())},
                        {"viewport", PathOfObject(s, s.viewport())},
                        {"horizontalScrollbar", PathOfObject(s, s.horizontalScrollbar())},
                        {"verticalScrollbar", PathOfObject(s, s.verticalScrollbar())},
                        {"horizontal", s.horizontal},
                        {"vertical", s.vertical},
                        {"movementType", EnumName(s.movementType, kMovement)},
                        {"inertia", s.inertia},
                        {"decelerationRate", s.decelerationRate}};
        },
        [](ScrollRect& s, const json& f, TemplateReadContext& ctx) {
            s.horizontal = ReadBool(f, "horizontal", true);
            s.vertical = ReadBool(f, "vertical", true);
            s.movementType = ReadEnum(f, "movementType", kMovement, MovementType::Clamped);
            s.inertia = ReadBool(f, "inertia", true);
            s.decelerationRate = ReadFloat(f, "decelerationRate", 0.135f);
            s.setEnabled(ReadBool(f, "enabled", true));
            // All four references may lie anywhere in the template, even in objects created after
            // this one, which is why they wait for the finished tree. Content and viewport need
            // rect transforms, the scrollbars their component.
            Ref<ScrollRect> self(&s);
            ReadPath(ctx, f, "content", [self](Transform* x) {
                if (ScrollRect* r = self.get()) r->setContent(dynamic_cast<RectTransform*>(x));
            });
            ReadPath(ctx, f, "viewport", [self](Transform* x) {
                if (ScrollRect* r = self.get()) r->setViewport(dynamic_cast<RectTransform*>(x));
            });
            ReadPath(ctx, f, "horizontalScrollbar", [self](Transform* x) {
                if (ScrollRect* r = self.get()) r->setHorizontalScrollbar(On<Scrollbar>(x));
            });
            ReadPath(ctx, f, "verticalScrollbar", [self](Transform* x) {
                if (ScrollRect* r = self.get()) r->setVerticalScrollbar(On<Scrollbar>(x));
            });
        });

    RegisterHV<HorizontalLayoutGroup>();
    RegisterHV<VerticalLayoutGroup>();
    // Goes through RegisterSimple, so the group is added first and removed again on a bad field,
    // where the two groups above read into a temporary. Spacing is a pair here but a single number
    // there.
    RegisterSimple<GridLayoutGroup>(
        [](const GridLayoutGroup& g) {
            json j = LayoutFields(g);
            j["cellSize"] = V2(g.cellSize);
            j["spacing"] = V2(g.spacing);
            j["constraint"] = EnumName(g.constraint, kConstraints);
            j["constraintCount"] = g.constraintCount;
            return j;
        },
        [](GridLayoutGroup& g, const json& f, TemplateReadContext&) {
            ReadLayout(g, f);
            g.cellSize = ReadV2(f, "cellSize", {100, 100});
            g.spacing = ReadV2(f, "spacing", {0, 0});
            g.constraint = ReadEnum(f, "constraint", kConstraints, GridConstraint::Flexible);
            g.constraintCount = ReadInt(f, "constraintCount", 2);
        });
    RegisterSimple<AspectRatioFitter>(
        [](const AspectRatioFitter& a) {
            return json{{"enabled", a.enabled()}, {"aspectMode", EnumName(a.aspectMode, kAspectModes)}, {"aspectRatio", a.aspectRatio}};
        },
        [](AspectRatioFitter& a, const json& f, TemplateReadContext&) {
            a.aspectMode = ReadEnum(f, "aspectMode", kAspectModes, AspectMode::None);
            a.aspectRatio = ReadFloat(f, "aspectRatio", 1);
            a.setEnabled(ReadBool(f, "enabled", true));
        });
}

}  // namespace

// Has to run before templates or bundles with UI content are loaded, since the readers and loaders
// are installed here.
void RegisterUIAssetTypes() {
    RegisterLoaders();
    RegisterComponents();
    // A stored call is sent to its target as an animation event, the method as function name and
    // the argument as string parameter. A control thus reaches the same named methods on an object
    // that an animation event can reach.
    PersistentCall::invoker = [](GameObject& target, const std::string& method, const std::string& argument) {
        AnimationEvent e;
        e.functionName = method;
        e.stringParameter = argument;
        AnimationEventMethods::Send(target, e, "a UI control");
    };
}

}  // namespace engine
