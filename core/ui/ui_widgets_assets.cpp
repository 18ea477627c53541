/*
 * Makes the UI widgets known to the component serializer, so that a template can save them as JSON
 * and build them again. Each registration pairs a writer, which turns a live component into JSON,
 * with a reader that parses its fields into locals before it adds the component, so a bad value
 * throws while the owner still lacks it. Links to other objects are stored as paths and resolved
 * in a deferred step of the read context. The slider and input field types hand over only a
 * factory, and the last block publishes methods that stored listeners call by name.
 */
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/ui/ui_widgets.h"
#include "engine/anim/animation_events.h"
#include "engine/assets/template_fields.h"
#include "engine/assets/template_serialization.h"
#include "engine/ui/ui_assets.h"

namespace stage {

namespace {

using json = nlohmann::json;
using CS = engine::ComponentSerialization;
using namespace engine::TemplateFields;

// A missing key gives the fallback, but a key that is present must hold a JSON integer: 10 passes,
// while 10.0, "10" and null throw.
int ReadInt(const json& f, const char* key, int fallback) {
    if (!f.contains(key)) return fallback;
    if (!f.at(key).is_number_integer()) throw ReadError(fmt::format("\"{}\" must be a whole number", key));
    return f.at(key).get<int>();
}

// `what` goes into the message as it is, so callers pass the quotes around a field name
// themselves. An empty string passes here and later means "no object".
std::string ReadPathText(const json& v, const char* what) {
    if (!v.is_string()) throw ReadError(fmt::format("{} must be a path", what));
    return v.get<std::string>();
}

// A widget without configuration fields.
template <class T>
void RegisterBare() {
    // The cast in the writer is unchecked, so it relies on being called only with a component of
    // the type registered under this name.
    CS::Register(
        std::string(T::kTypeName), [](const engine::Component& c) { return json{{"enabled", static_cast<const T&>(c).enabled()}}; },
        [](engine::GameObject& owner, const json& f, engine::TemplateReadContext&, std::string* error) {
            return Guarded(error, [&] {
                const bool enabled = ReadBool(f, "enabled", true);
                owner.AddComponent<T>()->setEnabled(enabled);
            });
        });
}

}  // namespace

void RegisterUIWidgetComponents() {
    CS::Register(
        std::string(ScrollSnap::kTypeName),
        [](const engine::Component& c) {
            const auto& s = static_cast<const ScrollSnap&>(c);
            return json{{"enabled", s.enabled()}, {"showGridNum", s.showGridNum}, {"delay", s.delay}, {"checkOffset", s.checkOffset}};
        },
        [](engine::GameObject& owner, const json& f, engine::TemplateReadContext&, std::string* error) {
            return Guarded(error, [&] {
                // Each absent field takes its own default: {"delay": 0.5} gives showGridNum 1,
                // delay 0.5, checkOffset 0.4 and an enabled component.
                const float grid = ReadFloat(f, "showGridNum", 1), delay = ReadFloat(f, "delay", 0.1f);
                const float offset = ReadFloat(f, "checkOffset", 0.4f);
                const bool enabled = ReadBool(f, "enabled", true);
                // Awake counts the items, so the fields go in before it runs:
                // the template is outside every scene while it is read.
                auto* s = owner.AddComponent<ScrollSnap>();
                s->showGridNum = grid;
                s->delay = delay;
                s->checkOffset = offset;
                s->setEnabled(enabled);
            });
        });
    CS::Register(
        std::string(ScrollViewAutoSnap::kTypeName),
        [](const engine::Component& c) {
            const auto& s = static_cast<const ScrollViewAutoSnap&>(c);
            json items = json::array();
            // Paths are written in list order and the reader appends them in the same order, so a
            // button keeps its position through a save and load.
            for (auto& b : s.bttns) items.push_back(PathOf(s, b.get()));
            return json{{"enabled", s.enabled()}, {"panel", PathOf(s, s.panel.get())}, {"center", PathOf(s, s.center.get())},
                        {"bttns", items}};
        },
        [](engine::GameObject& owner, const json& f, engine::TemplateReadContext& ctx, std::string* error) {
            return Guarded(error, [&] {
                // Absent and null both become the empty string, which the deferred step turns into
                // a null pointer; a value of another type throws.
                std::string panel = f.contains("panel") && !f.at("panel").is_null() ? ReadPathText(f.at("panel"), "\"panel\"") : "";
                std::string center = f.contains("center") && !f.at("center").is_null() ? ReadPathText(f.at("center"), "\"center\"") : "";
                std::vector<std::string> items;
                if (f.contains("bttns")) {
                    if (!f.at("bttns").is_array()) throw ReadError("\"bttns\" must be a list of paths");
                    // One item that is not a string fails the whole read. An empty string is
                    // accepted and becomes a null entry later.
                    for (const json& b : f.at("bttns")) items.push_back(ReadPathText(b, "an item of \"bttns\""));
                }
                const bool enabled = ReadBool(f, "enabled", true);
                auto* s = owner.AddComponent<ScrollViewAutoSnap>();
                s->setEnabled(enabled);
                engine::Ref<ScrollViewAutoSnap> self(s);
                // The lookup waits because a path may name an object that has not been built yet.
                // The strings are captured by value as these locals are gone by then, while ctx is
                // captured by reference and must outlive the deferred call. The component is held
                // through a Ref and tested again, since it may have been destroyed in between.
                ctx.Defer([&ctx, self, panel, center, items] {
                    ScrollViewAutoSnap* x = self.get();
                    if (!x) return;
                    auto rect = [&](const std::string& p) {
                        // An unknown path and a path to a transform that is not a RectTransform
                        // both end as null, since dynamic_cast passes a null pointer through.
                        return p.empty() ? nullptr : dynamic_cast<engine::RectTransform*>(ctx.FindTransform(p));
                    };
                    x->panel = rect(panel);
                    x->center = rect(center);
                    // Unresolved paths are appended as null and not dropped, so later positions do
                    // not shift: "a", "", "c" gives three entries with the middle one null.
                    for (const std::string& p : items) x->bttns.push_back(rect(p));
                });
            });
        });
    CS::Register(
        std::string(MarqueeText::kTypeName),
        [](const engine::Component& c) {
            const auto& m = static_cast<const MarqueeText&>(c);
            return json{{"enabled", m.enabled()}, {"visibleCharacters", m.visibleCharacters}, {"scrollSpeed", m.scrollSpeed}};
        },
        [](engine::GameObject& owner, const json& f, engine::TemplateReadContext&, std::string* error) {
            return Guarded(error, [&] {
                // Read as a whole number, so 10.5 is refused and not cut to 10.
                const int visible = ReadInt(f, "visibleCharacters", 10);
                const float speed = ReadFloat(f, "scrollSpeed", 2);
                const bool enabled = ReadBool(f, "enabled", true);
                auto* m = owner.AddComponent<MarqueeText>();
                m->visibleCharacters = visible;
                m->scrollSpeed = speed;
                m->setEnabled(enabled);
            });
        });
    CS::Register(
        std::string(ToggleExtend::kTypeName),
        [](const engine::Component& c) {
            const auto& t = static_cast<const ToggleExtend&>(c);
            return json{{"enabled", t.enabled()},
                        {"normalStyle", t.normalStyle ? PathOf(t, t.normalStyle->transform()) : json()},
                        {"onStyle", t.onStyle ? PathOf(t, t.onStyle->transform()) : json()}};
        },
        [](engine::GameObject& owner, const json& f, engine::TemplateReadContext& ctx, std::string* error) {
            return Guarded(error, [&] {
                std::string normal = f.contains("normalStyle") && !f.at("normalStyle").is_null()
                                         ? ReadPathText(f.at("normalStyle"), "\"normalStyle\"") : "";
                std::string on = f.contains("onStyle") && !f.at("onStyle").is_null() ? ReadPathText(f.at("onStyle"), "\"onStyle\"") : "";
                const bool enabled = ReadBool(f, "enabled", true);
                auto* t = owner.AddComponent<ToggleExtend>();
                t->setEnabled(enabled);
                engine::Ref<ToggleExtend> self(t);
                ctx.Defer([&ctx, self, normal, on] {
                    ToggleExtend* x = self.get();
                    if (!x) return;
                    engine::Transform* n = normal.empty() ? nullptr : ctx.FindTransform(normal);
                    engine::Transform* o = on.empty() ? nullptr : ctx.FindTransform(on);
                    // Goes back from the transform found to its game object, the reverse of what
                    // the writer does; an empty or unknown path clears the style.
                    x->normalStyle = n ? n->gameObject() : nullptr;
                    x->onStyle = o ? o->gameObject() : nullptr;
                });
            });
        });
    // These types save and restore nothing but their enabled flag; one that gains a saved field
    // needs a full registration like those above.
    RegisterBare<ScrollViewHandler>();
    RegisterBare<GridAdaption>();
    RegisterBare<ButtonHander>();
    RegisterBare<BaseItem>();
    RegisterBare<Transition_scence>();
    engine::RegisterSliderType(std::string(GameSlider::kTypeName),
                               [](engine::GameObject& o) { return o.AddComponent<GameSlider>(); });
    engine::RegisterInputFieldType(std::string(InputFieldAssist::kTypeName),
                                   [](engine::GameObject& o) { return o.AddComponent<InputFieldAssist>(); });

    // Methods a control's stored listener may name.
    using engine::AnimationEventMethods;
    // The strings are what stored listeners refer to, so they must stay as they are even when the
    // C++ method is renamed.
    AnimationEventMethods::Register<Transition_scence>("OPTransition_scence", &Transition_scence::OPTransition_scence);
    AnimationEventMethods::Register<MarqueeText>("StartMarquee", &MarqueeText::StartMarquee);
    AnimationEventMethods::Register<MarqueeText>("StopMarquee", &MarqueeText::StopMarquee);
    AnimationEventMethods::Register<ScrollViewAutoSnap>("StartDrag", &ScrollViewAutoSnap::StartDrag);
    AnimationEventMethods::Register<ScrollViewAutoSnap>("EndDrag", &ScrollViewAutoSnap::EndDrag);
    // The listener's argument arrives as text while the method takes a number, so this one needs a
    // wrapper that converts it.
    AnimationEventMethods::RegisterMethod(
        "SetButtonAsCenter", typeid(ScrollViewAutoSnap), [](engine::Component& c, const engine::AnimationEvent& e) {
            auto* s = dynamic_cast<ScrollViewAutoSnap*>(&c);
            if (!s) return false;
            try {
                // std::stoi stops at the first character that is not part of the number: "3" and
                // "3abc" both give 3. Empty text, text without a leading number and a value too
                // large for int throw, and -1 is passed on instead.
                s->SetButtonAsCenter(std::stoi(e.stringParameter));
            } catch (const std::exception&) {
                s->SetButtonAsCenter(-1);
            }
            // The call counts as handled even when the text was no number; false is kept for a
            // component of another type.
            return true;
        });
}

}  // namespace stage
