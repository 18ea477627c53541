// UI templates in bundles: written from a built tree, read back through a
// bundle, instantiated twice; sprites come from the bundle's sprite data.

#include <gtest/gtest.h>

#include "engine/anim/animation_events.h"
#include "engine/assets/asset_bundle.h"
#include "engine/assets/template_serialization.h"
#include "engine/core/mono_behaviour.h"
#include "engine/gfx/gfx_assets.h"
#include "engine/gfx/image_codec.h"
#include "engine/ui/layout.h"
#include "engine/ui/ui_assets.h"
#include "engine/ui/widgets.h"
#include "tests/engine/ui/ui_fixture.h"

using namespace engine;
using json = nlohmann::json;

namespace stage_test {
namespace {

// Target of the button's stored call. heard keeps each argument in the order received, so a test
// can tell which clone's Counter a click reached.
class Counter final : public MonoBehaviour {
    ENGINE_COMPONENT(Counter)
public:
    Counter() = default;
    Counter(const Counter&) = default;
    void Bump(std::string argument) { heard.push_back(argument); }
    std::vector<std::string> heard;
};

class UIAssetsTest : public UIFixture {
protected:
    // The asset types, the Bump method and Counter's reader are all registered here, before a test
    // body writes a template or loads a bundle that names them.
    void SetUp() override {
        UIFixture::SetUp();
        RegisterGraphicsAssetTypes();
        RegisterUIAssetTypes();
        // The string must match the method name in the button's persistentCalls entry, since a
        // stored call carries the name and not a function pointer.
        AnimationEventMethods::Register<Counter>("Bump", &Counter::Bump);
        // The writer gives an empty object and the reader adds a fresh Counter, so the contents of
        // heard do not travel through the template.
        ComponentSerialization::Register(
            "Counter", [](const Component&) { return json::object(); },
            [](GameObject& owner, const json&, TemplateReadContext&, std::string*) {
                owner.AddComponent<Counter>();
                return true;
            });
    }
    // Drops the method registrations, so that the Bump entry does not outlive the test that made
    // it.
    void TearDown() override {
        AnimationEventMethods::ResetForTests();
        UIFixture::TearDown();
    }

    // A panel with a sprite image, a button that bumps the label's
    // counter, a toggle with its check mark and a scroll view.
    static json PanelTemplate() {
        // Builds the tree as real template objects, writes it to JSON and destroys it. The tests
        // therefore see only what survived the writing, with no pointer back into the built tree.
        GameObject* root = GameObject::CreateTemplate("Panel");
        auto* rt = RectTransform::ConvertInPlace(root);
        rt->setSizeDelta({300, 200});
        // The first component added after the rect transform, so it is written at components[1].
        // Bundle() patches the sprite into that slot by index; adding another component before
        // this one would send the patch to the wrong place.
        root->AddComponent<Image>()->setColor({0.1f, 0.2f, 0.3f, 0.5f});
        // Anchors and pivot all sit at (0, 1), the top left corner, so at is the offset between
        // the parent's and the child's top left corners. With y going up, (10, -10) means 10 to
        // the right and 10 down.
        auto node = [&](Transform* parent, const char* name, Vector2 size, Vector2 at) {
            GameObject* go = GameObject::CreateTemplate(name);
            auto* r = RectTransform::ConvertInPlace(go);
            r->SetParent(parent, false);
            r->setAnchorMin({0, 1});
            r->setAnchorMax({0, 1});
            r->setPivot({0, 1});
            r->setSizeDelta(size);
            r->setAnchoredPosition(at);
            return r;
        };
        RectTransform* label = node(rt, "label", {100, 30}, {10, -10});
        auto* text = label->gameObject()->AddComponent<Text>();
        text->setText("标签");
        text->setFontSize(22);
        text->setAlignment(TextAnchor::MiddleRight);
        label->gameObject()->AddComponent<Counter>();
        RectTransform* ok = node(rt, "ok", {80, 40}, {10, -50});
        auto* button = ok->gameObject()->AddComponent<Button>();
        // Target, method name and argument. The target is an object inside the same tree, so it
        // has to be written as a reference that each clone can resolve to its own label.
        button->persistentCalls.push_back({label->gameObject(), "Bump", "按下"});
        RectTransform* toggle = node(rt, "toggle", {40, 40}, {100, -50});
        auto* t = toggle->gameObject()->AddComponent<Toggle>();
        RectTransform* check = node(toggle, "check", {20, 20}, {10, -10});
        // A reference from one node to a component on another, which the round trip must restore;
        // the scroll view's content below is a second one.
        t->setGraphic(check->gameObject()->AddComponent<Image>());
        RectTransform* view = node(rt, "view", {200, 100}, {10, -100});
        view->gameObject()->AddComponent<RectMask2D>();
        auto* scroll = view->gameObject()->AddComponent<ScrollRect>();
        RectTransform* content = node(view, "content", {200, 400}, {0, 0});
        auto* grid = content->gameObject()->AddComponent<GridLayoutGroup>();
        grid->cellSize = {50, 25};
        grid->constraint = GridConstraint::FixedColumnCount;
        grid->constraintCount = 4;
        scroll->setContent(content);
        json out = ComponentSerialization::WriteTemplate(*root);
        // Only after writing, since WriteTemplate reads the live objects; out holds its own copy
        // of the data.
        DestroyImmediate(root);
        return out;
    }

    // Packs the template with a texture and a sprite cut from it, then loads the bundle from
    // memory. templ is taken by value, so the patch below leaves the caller's JSON alone; its
    // components[1] must be the root's Image. Gives null when the writer cannot finish.
    std::unique_ptr<AssetBundle> Bundle(json templ) {
        BundleWriter w("ui/panel.prefab.data", "Panel.prefab");
        // The sprite's image in the panel's root.
        templ["components"][1]["sprite"] = {{"asset", "frame"}};
        templ["components"][1]["type"] = "Image";
        w.AddAsset("Panel.prefab", "GameObject", templ.dump(), ".json");
        // 8 x 4 pixels of 4 bytes each, 128 bytes in all; every byte 255 makes the image opaque
        // white.
        std::vector<std::uint8_t> rgba(8 * 4 * 4, 255);
        w.AddAsset("atlas.png", "Texture2D", ImageCodec::EncodePNG(std::span<const std::uint8_t>(rgba), 8, 4), ".png");
        // The sprite names its texture by asset name and takes the right half of the 8 x 4 image.
        // The last border value differs from the others, so reading them in reverse order would
        // show.
        json frame = {{"texture", {{"asset", "atlas.png"}}}, {"rect", {4, 0, 4, 4}}, {"border", {1, 1, 1, 2}}};
        w.AddAsset("frame", "Sprite", frame.dump(), ".json");
        auto bytes = w.Finish();
        if (!bytes) return nullptr;
        return AssetBundle::LoadFromMemory(std::move(*bytes));
    }
};

// Two clones of one prefab are needed here: with a single clone, a reference shared between clones
// could not be told from a correct one.
TEST_F(UIAssetsTest, ATemplateRoundTripsAndEachCloneKeepsItsOwnReferences) {
    json templ = PanelTemplate();
    // Guards the index Bundle() relies on: the Image is at components[1] only while the rect
    // transform is written first.
    ASSERT_EQ(templ["components"][0]["type"], "RectTransform") << templ.dump();
    auto bundle = Bundle(templ);
    ASSERT_TRUE(bundle);
    auto* prefab = dynamic_cast<GameObject*>(bundle->mainAsset());
    ASSERT_TRUE(prefab);
    Canvas* canvas = MakeCanvas();
    GameObject* a = Instantiate(prefab, canvas->transform());
    GameObject* b = Instantiate(prefab, canvas->transform());

    auto* rt = dynamic_cast<RectTransform*>(a->transform());
    ASSERT_TRUE(rt);
    EXPECT_EQ(rt->sizeDelta(), Vector2(300, 200));
    auto* label = dynamic_cast<RectTransform*>(a->transform()->Find("label"));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->anchorMin(), Vector2(0, 1));
    EXPECT_EQ(label->anchoredPosition(), Vector2(10, -10));
    Text* text = label->gameObject()->GetComponent<Text>();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), "标签");
    EXPECT_EQ(text->fontSize(), 22);
    EXPECT_EQ(text->alignment(), TextAnchor::MiddleRight);

    Image* image = a->GetComponent<Image>();
    ASSERT_TRUE(image && image->sprite());
    EXPECT_EQ(image->sprite()->rect(), (Rect{4, 0, 4, 4}));
    EXPECT_EQ(image->sprite()->border(), Vector4(1, 1, 1, 2));
    // Compared by pointer, so the sprite's reference and a direct load must give the same texture
    // object, not two decoded copies.
    EXPECT_EQ(image->sprite()->texture(), bundle->LoadSharedAsset("atlas.png")) << "the bundle's texture, shared";
    EXPECT_EQ(image->color(), Color(0.1f, 0.2f, 0.3f, 0.5f));
    // The sprite's left edge in texture space: x 4 in a width of 8 gives 0.5.
    EXPECT_NEAR(image->sprite()->uv().x, 0.5f, 1e-6f);

    // References into the tree point at each clone's own objects.
    for (GameObject* clone : {a, b}) {
        SCOPED_TRACE(clone == a ? "first clone" : "second clone");
        auto* toggle = clone->transform()->Find("toggle")->gameObject()->GetComponent<Toggle>();
        ASSERT_TRUE(toggle);
        // Also a pointer comparison: an Image on the prefab or on the other clone would look the
        // same but fail here.
        EXPECT_EQ(toggle->graphic(), clone->transform()->Find("toggle/check")->gameObject()->GetComponent<Image>());
        auto* scroll = clone->transform()->Find("view")->gameObject()->GetComponent<ScrollRect>();
        ASSERT_TRUE(scroll);
        EXPECT_EQ(scroll->content(), clone->transform()->Find("view/content"));
        auto* grid = clone->transform()->Find("view/content")->gameObject()->GetComponent<GridLayoutGroup>();
        ASSERT_TRUE(grid);
        EXPECT_EQ(grid->constraint, GridConstraint::FixedColumnCount);
        EXPECT_EQ(grid->constraintCount, 4);
    }
    // A stored call reaches the clone's own label only.
    PointerEventData e;
    // The handler is called directly, so this checks the stored call alone, without raycasts, an
    // event system or a frame.
    a->transform()->Find("ok")->gameObject()->GetComponent<Button>()->OnPointerClick(e);
    EXPECT_EQ(a->transform()->Find("label")->gameObject()->GetComponent<Counter>()->heard,
              std::vector<std::string>{"按下"});
    EXPECT_TRUE(b->transform()->Find("label")->gameObject()->GetComponent<Counter>()->heard.empty());
}

// Each case puts one bad component between two good ones. The rect transform before it and the
// canvas group after it must both survive, which shows that reading goes on past the failure and
// that the load as a whole still succeeds.
TEST_F(UIAssetsTest, BadFieldsLeaveTheComponentOutAndTheRestStays) {
    struct Case {
        const char* name;
        json component;
        // A piece of the expected error message, naming the field or value at fault.
        const char* error;
    };
    const Case cases[] = {
        {"an unknown fill method", {{"type", "Image"}, {"fillMethod", "Spiral"}}, "Spiral"},
        {"a colour of three numbers", {{"type", "Text"}, {"color", {1, 1, 1}}}, "color"},
        {"a stored call without a method", {{"type", "Button"}, {"calls", {{{"target", "x"}}}}}, "method"},
        {"a sprite not in the bundle", {{"type", "Image"}, {"sprite", {{"asset", "nowhere"}}}}, "nowhere"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json templ = {{"name", "Broken"},
                      {"components", json::array({{{"type", "RectTransform"}, {"sizeDelta", {30, 40}}}, c.component,
                                                   {{"type", "CanvasGroup"}, {"alpha", 0.5}}})}};
        BundleWriter w("ui/broken.prefab.data", "Broken.prefab");
        w.AddAsset("Broken.prefab", "GameObject", templ.dump(), ".json");
        auto bytes = w.Finish();
        ASSERT_TRUE(bytes);
        auto bundle = AssetBundle::LoadFromMemory(std::move(*bytes));
        ASSERT_TRUE(bundle);
        auto* prefab = dynamic_cast<GameObject*>(bundle->mainAsset());
        ASSERT_TRUE(prefab);
        // Three components were written and the bad one is dropped, leaving two.
        EXPECT_EQ(prefab->componentCount(), 2u) << "the rect transform and the canvas group";
        EXPECT_TRUE(prefab->GetComponent<CanvasGroup>());
        EXPECT_EQ(dynamic_cast<RectTransform*>(prefab->transform())->sizeDelta(), Vector2(30, 40));
        EXPECT_TRUE(LogContains(LogType::Error, c.error));
        // Each pass loads a bundle under the same name, so this one is unloaded before the next is
        // made.
        bundle->Unload(true);
    }
}

}  // namespace
}  // namespace stage_test
