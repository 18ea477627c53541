/*
 * Makes a small 2D skeletal character as a list of bundles: the role itself, one animation
 * reference per animation and one bundle per cloth. Pictures are painted into page images, while
 * bones, slots, skins and animations are written as JSON that points into those pages by texture
 * coordinates. The pieces are joined by name alone, so a bone, slot, skin or asset name has to be
 * spelled the same wherever it appears. Cloth data repeats the role's bones and slots, which lets
 * a cloth's skin use the same slot names.
 */
#include "tools/sample-content/spine_role.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace sample_content {

namespace {

using json = nlohmann::json;

constexpr int kPage = 256;
// Names the prefab's object and the SkeletonData asset and starts the page's name; the animation
// references look the data up by it too.
constexpr const char* kRole = "spine_role_4";
constexpr const char* kRoleBundle = "Spine/Role/spine_role_4.prefab";

// Lower-cases the path and appends the suffix: "Spine/Role/spine_role_4.prefab" becomes
// "spine/role/spine_role_4.prefab.data".
std::string BundleKeyOf(const std::string& path) {
    std::string s = path;
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char above 127 can have.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s + ".data";
}

struct Rgba {
    std::uint8_t r, g, b, a;
};

Image Blank(const std::string& name, int w, int h) {
    Image im;
    im.name = name;
    im.width = w;
    im.height = h;
    // All zero means fully transparent, so whatever is not painted later stays invisible. Widening
    // w first keeps the product out of int arithmetic.
    im.rgba.assign(static_cast<std::size_t>(w) * h * 4, 0);
    return im;
}

// Replaces the pixel, alpha included, without blending, so later shapes cover earlier ones. Points
// outside the image are dropped, which lets the shape functions run over the edge.
void Put(Image& im, int x, int y, Rgba c) {
    if (x < 0 || y < 0 || x >= im.width || y >= im.height) return;
    std::uint8_t* p = im.at(x, y);
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
    p[3] = c.a;
}

// A filled rectangle with a darker one-pixel rim, so parts read apart.
void Box(Image& im, int x0, int y0, int x1, int y1, Rgba c) {
    // Three fifths of each colour, in integers: 246 becomes 738 / 5 = 147. Alpha is kept. The
    // right and top bounds are exclusive, so the rim's last column is x1 - 1.
    const Rgba rim{static_cast<std::uint8_t>(c.r * 3 / 5), static_cast<std::uint8_t>(c.g * 3 / 5),
                   static_cast<std::uint8_t>(c.b * 3 / 5), c.a};
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) Put(im, x, y, (x == x0 || y == y0 || x == x1 - 1 || y == y1 - 1) ? rim : c);
}

void Ellipse(Image& im, int x0, int y0, int x1, int y1, Rgba c) {
    // Tests pixel centres, hence the 0.5 below. For the 64 by 72 head the centre is (32, 36);
    // pixel (0, 0) gives about 0.97 + 0.97, above 1, and stays unpainted. An empty rectangle never
    // reaches the divisions by rx and ry.
    const float cx = (x0 + x1) / 2.0f, cy = (y0 + y1) / 2.0f, rx = (x1 - x0) / 2.0f, ry = (y1 - y0) / 2.0f;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const float dx = (x + 0.5f - cx) / rx, dy = (y + 0.5f - cy) / ry;
            if (dx * dx + dy * dy <= 1) Put(im, x, y, c);
        }
}

// Texture coordinates of a pixel rectangle of a page.
json Uv(int x0, int y0, int x1, int y1, int size) {
    // Float division, as whole numbers would give 0 for nearly every edge. Pixels 128 to 148 of a
    // 256 page become 0.5 to 0.578125.
    const float s = static_cast<float>(size);
    return json::array({x0 / s, y0 / s, x1 / s, y1 / s});
}

// The page index is fixed at 0, so this fits only data with a single page, as each one here has. A
// braced list whose entries are all pairs starting with a string becomes a JSON object.
json Region(const std::string& slot, const std::string& name, float x, float y, float w, float h, json uv) {
    return {{"slot", slot}, {"name", name}, {"type", "region"}, {"page", 0}, {"x", x}, {"y", y},
            {"width", w}, {"height", h}, {"uv", std::move(uv)}};
}

// Offsets are relative to the parent, and parents come before children. In the setup pose the hip
// is at y = 80, the spine at 85, the chest at 110 and the head at 133; the torso weights in
// BaseSkin rely on these numbers.
json Bones() {
    return json::array({
        {{"name", "root"}},
        {{"name", "hip"}, {"parent", "root"}, {"y", 80}},
        {{"name", "spine"}, {"parent", "hip"}, {"y", 5}},
        {{"name", "chest"}, {"parent", "spine"}, {"y", 25}},
        {{"name", "neck"}, {"parent", "chest"}, {"y", 15}},
        {{"name", "head"}, {"parent", "neck"}, {"y", 8}},
        {{"name", "arm_l"}, {"parent", "chest"}, {"x", -19}, {"y", 12}},
        {{"name", "arm_r"}, {"parent", "chest"}, {"x", 19}, {"y", 12}},
        {{"name", "leg_l"}, {"parent", "hip"}, {"x", -8}},
        {{"name", "leg_r"}, {"parent", "hip"}, {"x", 8}},
    });
}

// Back to front; the part slots' setup attachments come from the cloth skins.
json Slots() {
    // The setup attachment has the slot's own name, so a skin fills a slot by giving its
    // attachment that same name, as BaseSkin and the cloth skins do.
    auto slot = [](const char* name, const char* bone) { return json{{"name", name}, {"bone", bone}, {"attachment", name}}; };
    return json::array({slot("back_ornament", "chest"), slot("leg_l", "leg_l"), slot("leg_r", "leg_r"),
                        slot("torso", "spine"), slot("skirt", "hip"), slot("dress", "spine"), slot("jacket", "chest"),
                        slot("arm_l", "arm_l"), slot("arm_r", "arm_r"), slot("head", "head"), slot("hair", "head"),
                        slot("hat", "head")});
}

// The rectangles have to match the coordinates in BaseSkin. Row 0 is the bottom, so the shoe at y
// 0 to 20 is the lower end of the leg and the mouth lies below the eyes. Details are painted after
// the part they sit on, or that part would cover them.
Image RolePage() {
    Image im = Blank(std::string(kRole) + "_page", kPage, kPage);
    const Rgba skin{246, 214, 190, 255};
    Ellipse(im, 0, 0, 64, 72, skin);  // head
    Ellipse(im, 18, 30, 26, 40, {40, 30, 30, 255});  // eyes
    Ellipse(im, 38, 30, 46, 40, {40, 30, 30, 255});
    Box(im, 24, 14, 40, 18, {200, 90, 100, 255});  // mouth
    Box(im, 64, 0, 128, 100, {235, 235, 240, 255});  // torso (vest)
    Box(im, 128, 0, 148, 104, skin);  // arm
    Box(im, 160, 0, 184, 160, skin);  // leg
    Box(im, 160, 0, 184, 20, {60, 60, 90, 255});  // shoe
    return im;
}

json BaseSkin() {
    // A float copy of the page size: 64 / s is 0.25, where the integer division 64 / kPage would
    // give 0.
    const float s = kPage;
    // The torso is a mesh weighted from the hip up to the chest, so it bends with the spine.
    json torso = {{"slot", "torso"}, {"name", "torso"}, {"type", "mesh"}, {"page", 0},
                  {"uvs", {64 / s, 0, 128 / s, 0, 64 / s, 50 / s, 128 / s, 50 / s, 64 / s, 100 / s, 128 / s, 100 / s}},
                  {"triangles", {0, 1, 3, 0, 3, 2, 2, 3, 5, 2, 5, 4}}};
    // One entry per vertex, in the order of the uvs: bottom, middle and top row, left before
    // right. Each entry is itself a list of bone influences, even when there is just one, and its
    // weights add up to 1.
    json weights = json::array();
    for (float x : {-16.0f, 16.0f}) weights.push_back({{{"bone", "hip"}, {"x", x}, {"y", -3}, {"weight", 1}}});
    // The middle row is shared by two bones, each with its own local offset to the same point:
    // spine 85 + 17 = 102 and chest 110 - 8 = 102. Were they to differ, the row would be shifted
    // already in the setup pose. The outer rows are at 80 - 3 = 77 and 110 + 17 = 127.
    for (float x : {-16.0f, 16.0f})
        weights.push_back({{{"bone", "spine"}, {"x", x}, {"y", 17}, {"weight", 0.5}},
                           {{"bone", "chest"}, {"x", x}, {"y", -8}, {"weight", 0.5}}});
    for (float x : {-16.0f, 16.0f}) weights.push_back({{{"bone", "chest"}, {"x", x}, {"y", 17}, {"weight", 1}}});
    torso["weights"] = weights;
    // Both arms share one painted rectangle, and so do both legs. The slots for hair, hat, skirt,
    // dress, jacket and back ornament get no attachment from this skin.
    return {{"name", "Base_skin"},
            {"attachments",
             {Region("head", "head", 0, 13, 26, 29, Uv(0, 0, 64, 72, kPage)), torso,
              Region("arm_l", "arm_l", 0, -25, 9, 50, Uv(128, 0, 148, 104, kPage)),
              Region("arm_r", "arm_r", 0, -25, 9, 50, Uv(128, 0, 148, 104, kPage)),
              Region("leg_l", "leg_l", 0, -40, 12, 80, Uv(160, 0, 184, 160, kPage)),
              Region("leg_r", "leg_r", 0, -40, 12, 80, Uv(160, 0, 184, 160, kPage))}}};
}

// An "angle" key stores one number; any other kind expects a two-element array and stores it as x
// and y, which serves translation and scale alike.
json Key(float time, const char* what, json value, json curve = "linear") {
    json k = {{"time", time}, {"curve", std::move(curve)}};
    if (std::string(what) == "angle") k["angle"] = std::move(value);
    else {
        k["x"] = value[0];
        k["y"] = value[1];
    }
    return k;
}

json Animations() {
    // Shared by the keys that the two lambdas below write; keys made by calling Key directly
    // without a curve are linear.
    const json ease = {0.42, 0, 0.58, 1};
    auto rotate = [&](const char* bone, std::vector<std::pair<float, float>> keys) {
        json list = json::array();
        for (auto [t, a] : keys) list.push_back(Key(t, "angle", a, ease));
        return json{{"bone", bone}, {"rotate", list}};
    };
    auto translate = [&](const char* bone, std::vector<std::tuple<float, float, float>> keys) {
        json list = json::array();
        for (auto [t, x, y] : keys) list.push_back(Key(t, "xy", {x, y}, ease));
        return json{{"bone", bone}, {"translate", list}};
    };
    // Both idles return to their starting values at the last key, which falls on the duration, so
    // a repeat starts without a jump.
    json idle1 = {{"name", "a_01_idle1"}, {"duration", 2},
                  {"bones", {rotate("spine", {{0, 0}, {1, 2}, {2, 0}}), rotate("head", {{0, 0}, {1, -3}, {2, 0}}),
                             rotate("arm_l", {{0, 0}, {1, -3}, {2, 0}}), rotate("arm_r", {{0, 0}, {1, 3}, {2, 0}})}},
                  {"events", {{{"time", 1}, {"name", "targetEvent"}}}}};
    json idle2 = {{"name", "a_02_idle2"}, {"duration", 2},
                  {"bones", {translate("chest", {{0, 0, 0}, {1, 0, 1.5f}, {2, 0, 0}}),
                             rotate("arm_l", {{0, 0}, {1, 6}, {2, 0}}), rotate("arm_r", {{0, 0}, {1, -6}, {2, 0}}),
                             rotate("head", {{0, 0}, {1, 4}, {2, 0}})}}};
    // Single keys at 0 for each bone and property the two idles move, so the pose they leave
    // behind is reset.
    json stop = {{"name", "a_03_stop"}, {"duration", 1},
                 {"bones", {rotate("spine", {{0, 0}}), rotate("head", {{0, 0}}), rotate("arm_l", {{0, 0}}),
                            rotate("arm_r", {{0, 0}}), translate("chest", {{0, 0, 0}})}}};
    // The event and the strongest tint both fall at 0.6, while the right arm is held at 150
    // between 0.4 and 0.8. Arms, hip and colour are back at their starting values by the end, so a
    // change in timing has to move these keys together.
    json skill = {{"name", "a_04_skill"}, {"duration", 1.2},
                  {"bones", {rotate("arm_r", {{0, 0}, {0.4f, 150}, {0.8f, 150}, {1.2f, 0}}),
                             rotate("arm_l", {{0, 0}, {0.4f, -30}, {1.2f, 0}}),
                             translate("hip", {{0, 0, 0}, {0.5f, 0, 6}, {1.0f, 0, 0}})}},
                  {"slots", {{{"slot", "torso"},
                              {"color", {{{"time", 0}, {"color", {1, 1, 1, 1}}}, {{"time", 0.6}, {"color", {1, 0.85, 0.6, 1}}},
                                         {{"time", 1.2}, {"color", {1, 1, 1, 1}}}}}}}},
                  {"events", {{{"time", 0.6}, {"name", "targetEvent"}, {"string", "skill"}}}}};
    // Ends away from the setup pose, with the last keys on the duration. The scale track is
    // written by hand, since the lambdas cover only rotation and translation.
    json lose = {{"name", "a_05_lose"}, {"duration", 1.5},
                 {"bones", {rotate("head", {{0, 0}, {1.5f, -20}}), rotate("spine", {{0, 0}, {1.5f, -10}}),
                            translate("chest", {{0, 0, 0}, {1.5f, 0, -3}}),
                            {{"bone", "head"}, {"scale", {Key(0, "xy", {1, 1}), Key(1.5f, "xy", {1, 0.95f})}}}}}};
    return json::array({idle1, idle2, stop, skill, lose});
}

// The data asset must be the name of a SkeletonData asset pushed into the same bundle, and the
// skin must be one that this data contains.
json Template(const std::string& name, const std::string& dataAsset, const std::string& skin) {
    json c = {{"type", "SkeletonComponent"},
              {"skeletonData", {{"bundle", ""}, {"asset", dataAsset}}},
              {"initialSkin", skin},
              {"scale", 0.01}};
    return {{"name", name}, {"components", json::array({c})}};
}

// The slot has to be one of the names in Slots(). It is separate from the cloth's slotFolder,
// which only goes into the bundle path.
struct ClothShape {
    SpineCloth cloth;
    const char* slot;
    float x, y, w, h;
    Rgba color;
};

// Built on the first call and kept for the life of the program, so references to its entries stay
// valid. A new entry here also gains a bundle and a place in SpineCloths().
const std::vector<ClothShape>& ClothShapes() {
    static const std::vector<ClothShape> shapes = {
        {{"HairJson", "hair_01"}, "hair", 0, 24, 30, 12, {90, 55, 35, 255}},
        {{"HairJson", "hair_02"}, "hair", 0, 24, 34, 16, {235, 190, 80, 255}},
        {{"JacketJson", "jacket_01"}, "jacket", 0, -6, 38, 36, {60, 110, 200, 255}},
        {{"SkirtJson", "skirt_01"}, "skirt", 0, -12, 38, 26, {200, 60, 90, 255}},
        {{"DressJson", "dress_01"}, "dress", 0, 2, 40, 62, {150, 80, 190, 255}},
        {{"HatJson", "hat_01"}, "hat", 0, 32, 36, 10, {40, 40, 40, 255}},
        {{"BackOrnamentJson", "wings_01"}, "back_ornament", 0, 0, 76, 42, {250, 250, 255, 200}},
    };
    return shapes;
}

}  // namespace

// Each name has to match an animation in Animations(), because the references built below find it
// by this text alone.
const std::vector<std::string>& SpineAnimationNames() {
    static const std::vector<std::string> names = {"a_01_idle1", "a_02_idle2", "a_03_stop", "a_04_skill", "a_05_lose"};
    return names;
}

// Derived from the shapes rather than listed again, so it names the same cloths, in the same
// order, as the bundles.
const std::vector<SpineCloth>& SpineCloths() {
    static const std::vector<SpineCloth> cloths = [] {
        std::vector<SpineCloth> out;
        for (const ClothShape& s : ClothShapes()) out.push_back(s.cloth);
        return out;
    }();
    return cloths;
}

// The order is fixed: the role, then the five animation references, then the seven cloths, 13
// bundles in all.
std::vector<SpineBundle> BuildSpineBundles() {
    std::vector<SpineBundle> bundles;
    {
        SpineBundle role{kRoleBundle, {}};
        SpineAsset page;
        page.name = std::string(kRole) + "_page";
        page.type = "Texture2D";
        page.image = RolePage();
        page.isImage = true;
        // Reads page.name, so it has to be built before the page is moved into the asset list
        // below.
        json data = {{"format", 1},
                     {"name", kRole},
                     {"pages", {{{"texture", {{"bundle", ""}, {"asset", page.name}}}}}},
                     {"bones", Bones()},
                     {"slots", Slots()},
                     {"skins", {BaseSkin()}},
                     {"events", {{{"name", "targetEvent"}}}},
                     {"animations", Animations()},
                     {"mixes", {{"default", 0.2}}}};
        role.assets.push_back({std::string(kRole) + ".prefab", "GameObject", Template(kRole, kRole, "Base_skin"), {}, false});
        role.assets.push_back({kRole, "SkeletonData", std::move(data), {}, false});
        role.assets.push_back(std::move(page));
        bundles.push_back(std::move(role));
    }
    for (const std::string& anim : SpineAnimationNames()) {
        // Refers to the role's data across bundles, which is why it uses the lower-case key
        // instead of the path. The asset name keeps its spelling.
        json ref = {{"format", 1}, {"skeletonData", {{"bundle", BundleKeyOf(kRoleBundle)}, {"asset", kRole}}}, {"animation", anim}};
        bundles.push_back({"Spine/Anim/role_3/" + anim + ".asset", {{anim + ".asset", "AnimationReferenceAsset", ref, {}, false}}});
    }
    for (const ClothShape& s : ClothShapes()) {
        const std::string& name = s.cloth.name;
        SpineAsset page;
        page.name = name + "_page";
        page.type = "Texture2D";
        page.image = Blank(page.name, 64, 64);
        page.isImage = true;
        // Fills the whole page; the band drawn next covers rows 44 to 51, above the middle. Its
        // colours are capped at 255 because the cast would wrap: 250 + 60 = 310 would turn into
        // 54.
        Box(page.image, 0, 0, 64, 64, s.color);
        // A lighter band, so the part shows its orientation.
        Box(page.image, 4, 44, 60, 52, {static_cast<std::uint8_t>(std::min(255, s.color.r + 60)),
                                        static_cast<std::uint8_t>(std::min(255, s.color.g + 60)),
                                        static_cast<std::uint8_t>(std::min(255, s.color.b + 60)), s.color.a});
        // The whole 64 by 64 page is stretched over the shape's width and height, so the picture's
        // proportions follow the shape.
        json skin = {{"name", name}, {"attachments", {Region(s.slot, s.slot, s.x, s.y, s.w, s.h, Uv(0, 0, 64, 64, 64))}}};
        // Unlike the role's data it has no events, animations or mixes, just the skeleton and one
        // skin. Data, skin and prefab object share the cloth's name, which is what Template is
        // given for both links.
        json data = {{"format", 1},
                     {"name", name},
                     {"pages", {{{"texture", {{"bundle", ""}, {"asset", page.name}}}}}},
                     {"bones", Bones()},
                     {"slots", Slots()},
                     {"skins", {skin}}};
        SpineBundle b{"Spine/Cloth/" + s.cloth.slotFolder + "/" + name + ".prefab", {}};
        b.assets.push_back({name + ".prefab", "GameObject", Template(name, name, name), {}, false});
        b.assets.push_back({name, "SkeletonData", std::move(data), {}, false});
        // Moved last, since the data above still needed the page's name.
        b.assets.push_back(std::move(page));
        bundles.push_back(std::move(b));
    }
    return bundles;
}

}  // namespace sample_content
