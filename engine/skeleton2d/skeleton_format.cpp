/*
 * Builds a SkeletonData from a JSON document, or yields null with a reason. A Reader walks the
 * sections in a fixed order and appends to one shared data_, so that later sections can look up
 * names and indices in the earlier ones. Small helpers fetch a member, check its kind and supply a
 * fallback when it is absent. The first problem throws Refused, which unwinds to the JSON overload
 * of Read and becomes the error text; the byte overload parses first and then takes the same path.
 * ReadReference throws no refusals: it checks step by step and gets its skeleton through the
 * resolver.
 */
#include "engine/skeleton2d/skeleton_format.h"

#include <cmath>
#include <set>
#include <stdexcept>

#include <fmt/format.h>

#include "engine/core/debug.h"
#include "engine/gfx/texture.h"

namespace engine::skeleton2d::SkeletonFormat {

using json = nlohmann::json;

namespace {

// A type of its own lets Read catch refusals alone. Another runtime_error, for instance one thrown
// from inside the resolver, is not caught there and reaches the caller.
struct Refused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Since this never returns, code after a failed check may use the value without an else branch.
// Messages come out as "bone 3: no name".
[[noreturn]] void Refuse(const std::string& item, const std::string& why) { throw Refused(item + ": " + why); }

// An absent key, an explicit null and a parent that is not an object all give null, so {"x": null}
// takes the same fallback as {}. The pointer leads into the document and must not outlive it.
const json* Member(const json& j, const char* key) {
    if (!j.is_object()) return nullptr;
    auto it = j.find(key);
    return it == j.end() || it->is_null() ? nullptr : &*it;
}

float Number(const json& j, const char* key, float fallback, const std::string& item) {
    const json* v = Member(j, key);
    if (!v) return fallback;
    if (!v->is_number()) Refuse(item, fmt::format("\"{}\" is not a number", key));
    const double d = v->get<double>();
    // Tested as a double, before narrowing: float ends near 3.4e38, so 1e39 is refused here
    // instead of turning into infinity in the cast.
    if (!std::isfinite(d) || std::abs(d) > 3.0e38) Refuse(item, fmt::format("\"{}\" is not a finite number", key));
    return static_cast<float>(d);
}

int Integer(const json& j, const char* key, int fallback, const std::string& item) {
    const json* v = Member(j, key);
    if (!v) return fallback;
    // A number written with a fraction is refused even when it is whole: 2 passes, 2.0 does not.
    if (!v->is_number_integer()) Refuse(item, fmt::format("\"{}\" is not an integer", key));
    const auto i = v->get<std::int64_t>();
    // The range is symmetric, so -2147483648 is refused as well, although an int could hold it.
    if (i < -2147483647 || i > 2147483647) Refuse(item, fmt::format("\"{}\" is out of range", key));
    return static_cast<int>(i);
}

std::string Text(const json& j, const char* key, const std::string& fallback, const std::string& item) {
    const json* v = Member(j, key);
    if (!v) return fallback;
    if (!v->is_string()) Refuse(item, fmt::format("\"{}\" is not a text", key));
    return v->get<std::string>();
}

// Unlike Text there is no fallback: an absent, empty or non-text name is refused, because names
// are what the other sections use to refer to an item.
std::string Name(const json& j, const std::string& item) {
    const json* v = Member(j, "name");
    if (!v || !v->is_string() || v->get_ref<const std::string&>().empty()) Refuse(item, "no name");
    return v->get<std::string>();
}

const json& List(const json& j, const char* key, const std::string& item) {
    // Static, so that a reference can be returned for an absent key; callers then simply loop zero
    // times. Otherwise the result refers into the document.
    static const json empty = json::array();
    const json* v = Member(j, key);
    if (!v) return empty;
    if (!v->is_array()) Refuse(item, fmt::format("\"{}\" is not a list", key));
    return *v;
}

// The counterpart of Number for array elements, which have no key to name in the message and no
// fallback.
float Finite(const json& v, const std::string& item) {
    if (!v.is_number()) Refuse(item, "a value is not a number");
    const double d = v.get<double>();
    if (!std::isfinite(d) || std::abs(d) > 3.0e38) Refuse(item, "a value is not a finite number");
    return static_cast<float>(d);
}

Color ReadColor(const json& j, const char* key, const std::string& item) {
    const json* v = Member(j, key);
    // Absent means opaque white, which leaves a multiplied colour unchanged. Three components
    // imply alpha 1, and values outside 0..1 are kept, not clamped.
    if (!v) return {1, 1, 1, 1};
    if (!v->is_array() || (v->size() != 4 && v->size() != 3)) Refuse(item, fmt::format("\"{}\" is not [r, g, b, a]", key));
    Color c{Finite((*v)[0], item), Finite((*v)[1], item), Finite((*v)[2], item), 1};
    if (v->size() == 4) c.a = Finite((*v)[3], item);
    return c;
}

// An untouched Curve stands for linear, so both an absent "curve" and the text "linear" return it
// as constructed.
Curve ReadCurve(const json& key, const std::string& item) {
    Curve c;
    const json* v = Member(key, "curve");
    if (!v) return c;
    if (v->is_string()) {
        const std::string& s = v->get_ref<const std::string&>();
        if (s == "linear") return c;
        if (s == "stepped") {
            c.type = Curve::Type::Stepped;
            return c;
        }
        Refuse(item, "unknown curve " + s);
    }
    if (!v->is_array() || v->size() != 4) Refuse(item, "a curve is \"linear\", \"stepped\" or [cx1, cy1, cx2, cy2]");
    c.type = Curve::Type::Bezier;
    c.cx1 = Finite((*v)[0], item);
    c.cy1 = Finite((*v)[1], item);
    c.cx2 = Finite((*v)[2], item);
    c.cy2 = Finite((*v)[3], item);
    // Only the time coordinates are limited. With both in 0..1 the curve cannot run backwards in
    // time, so a moment has one value; cy1 and cy2 may leave the range to overshoot.
    if (c.cx1 < 0 || c.cx1 > 1 || c.cx2 < 0 || c.cx2 > 1) Refuse(item, "Bézier control times lie outside 0..1");
    return c;
}

// Times must rise strictly, which keeps the span between neighbouring keys above zero. Times 0,
// 0.5, 0.5 are refused at key 2, counting from 0. An empty list passes.
template <class Keys>
void CheckOrder(const Keys& keys, const std::string& item) {
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i].time < 0) Refuse(item, "a key before time 0");
        if (i > 0 && keys[i].time <= keys[i - 1].time)
            Refuse(item, fmt::format("key {} is not later than the key before it", i));
    }
}

// Good for one document: Read moves the result out of data_. The indices stored in the result are
// positions in data_'s vectors, so entries are only appended, never reordered or removed.
class Reader {
public:
    Reader(const Resolver& resolver) : resolver_(resolver) {}

    std::shared_ptr<SkeletonData> Read(const json& doc) {
        if (!doc.is_object()) Refuse("document", "not a JSON object");
        const json* format = Member(doc, "format");
        if (!format || !format->is_number_integer() || format->get<std::int64_t>() != kFormat)
            Refuse("document", "\"format\" is not 1");
        data_ = std::make_shared<SkeletonData>();
        data_->setName(Text(doc, "name", "", "document"));
        // The order matters. Bones come before slots, since a slot needs its bone's index; pages,
        // bones and slots before skins; events before animations; animations before the mixes that
        // name them.
        ReadPages(doc);
        ReadBones(doc);
        ReadSlots(doc);
        ReadEvents(doc);
        ReadSkins(doc);
        ReadAnimations(doc);
        ReadMixes(doc);
        // Hands over the reader's reference. When a section throws instead, the half-built data is
        // released together with the reader and never reaches the caller.
        return std::move(data_);
    }

private:
    // Every listed page takes one place in data_->pages, with or without a texture, because
    // attachments refer to pages by position. Dropping one would shift the pages after it.
    void ReadPages(const json& doc) {
        for (const json& p : List(doc, "pages", "document")) {
            const std::string item = fmt::format("page {}", data_->pages.size());
            if (!p.is_object()) Refuse(item, "not an object");
            std::shared_ptr<Texture2D> texture;
            const json* ref = Member(p, "texture");
            if (ref && !ref->is_object()) Refuse(item, "\"texture\" is not a reference");
            if (ref && resolver_) {
                AssetReference r{Text(*ref, "bundle", "", item), Text(*ref, "asset", "", item)};
                // The cast gives null both for nothing found and for an object of another kind, so
                // both end in the same warning.
                texture = std::dynamic_pointer_cast<Texture2D>(resolver_(r));
                if (!texture) Debug::LogWarning(fmt::format("skeleton {}: {}: no texture {}", data_->name(), item, r.asset));
            }
            data_->pages.push_back(std::move(texture));
        }
    }

    // Bones are stored in file order, and a parent is sought only among those already stored. A
    // parent's index is therefore below its child's, which rules out cycles and lets a
    // front-to-back pass meet parents first.
    void ReadBones(const json& doc) {
        std::set<std::string> names;
        for (const json& b : List(doc, "bones", "document")) {
            // Until the name has been read, messages can only give the position; from then on they
            // use the name.
            const std::string item = fmt::format("bone {}", data_->bones.size());
            if (!b.is_object()) Refuse(item, "not an object");
            BoneData bone;
            bone.name = Name(b, item);
            const std::string named = "bone " + bone.name;
            if (!names.insert(bone.name).second) Refuse(named, "name used twice");
            if (const json* parent = Member(b, "parent")) {
                if (!parent->is_string()) Refuse(named, "\"parent\" is not a text");
                // With root at 0 and arm at 1, a hand under arm gets parent 1. A bone that names
                // itself is not stored yet, so the lookup gives a negative index and it is
                // refused.
                bone.parent = data_->FindBone(parent->get<std::string>());
                if (bone.parent < 0) Refuse(named, "parent " + parent->get<std::string>() + " is unknown or listed later");
            }
            bone.x = Number(b, "x", 0, named);
            bone.y = Number(b, "y", 0, named);
            bone.rotation = Number(b, "rotation", 0, named);
            // Scale falls back to 1, the neutral factor, where position and rotation fall back to
            // 0.
            bone.scaleX = Number(b, "scaleX", 1, named);
            bone.scaleY = Number(b, "scaleY", 1, named);
            bone.length = Number(b, "length", 0, named);
            data_->bones.push_back(std::move(bone));
        }
    }

    void ReadSlots(const json& doc) {
        std::set<std::string> names;
        for (const json& s : List(doc, "slots", "document")) {
            const std::string item = fmt::format("slot {}", data_->slots.size());
            if (!s.is_object()) Refuse(item, "not an object");
            SlotData slot;
            slot.name = Name(s, item);
            const std::string named = "slot " + slot.name;
            if (!names.insert(slot.name).second) Refuse(named, "name used twice");
            const std::string bone = Text(s, "bone", "", named);
            // Stored as an index, which stays valid because all bones have been read by now.
            slot.bone = data_->FindBone(bone);
            if (slot.bone < 0) Refuse(named, "no bone " + bone);
            slot.color = ReadColor(s, "color", named);
            // Not checked against the skins, which are read later; a name that no skin holds still
            // loads.
            slot.attachment = Text(s, "attachment", "", named);
            data_->slots.push_back(std::move(slot));
        }
    }

    // The values read here double as defaults: an animation's event key that leaves one out takes
    // it from this entry.
    void ReadEvents(const json& doc) {
        for (const json& e : List(doc, "events", "document")) {
            const std::string item = fmt::format("event {}", data_->events.size());
            if (!e.is_object()) Refuse(item, "not an object");
            EventData ev;
            ev.name = Name(e, item);
            const std::string named = "event " + ev.name;
            // Looked up before the event is appended, so it can only meet earlier ones and not
            // itself.
            if (data_->FindEvent(ev.name)) Refuse(named, "name used twice");
            ev.intValue = Integer(e, "int", 0, named);
            ev.floatValue = Number(e, "float", 0, named);
            ev.stringValue = Text(e, "string", "", named);
            data_->events.push_back(std::move(ev));
        }
    }

    // Reads a region, which is a placed rectangle, or a mesh with its own vertices. Page and
    // colour are common to both and are read before the two part ways.
    std::shared_ptr<Attachment> ReadAttachment(const json& a, const std::string& item) {
        auto att = std::make_shared<Attachment>();
        att->name = Name(a, item);
        const std::string type = Text(a, "type", "region", item);
        const int page = Integer(a, "page", -1, item);
        // -1 stands for no page. With two pages 0 and 1 are valid, and 2 or -2 is refused before
        // it can index the vector.
        if (page >= static_cast<int>(data_->pages.size()) || page < -1) Refuse(item, fmt::format("page {} out of range", page));
        // The page may be empty here, if its texture was not found or not asked for.
        if (page >= 0) att->page = data_->pages[static_cast<std::size_t>(page)];
        att->color = ReadColor(a, "color", item);
        if (type == "region") {
            att->type = Attachment::Type::Region;
            att->x = Number(a, "x", 0, item);
            att->y = Number(a, "y", 0, item);
            att->rotation = Number(a, "rotation", 0, item);
            att->scaleX = Number(a, "scaleX", 1, item);
            att->scaleY = Number(a, "scaleY", 1, item);
            att->width = Number(a, "width", 0, item);
            att->height = Number(a, "height", 0, item);
            // Without "uv" the attachment keeps the coordinates it was constructed with.
            if (const json* uv = Member(a, "uv")) {
                if (!uv->is_array() || uv->size() != 4) Refuse(item, "\"uv\" is not [u0, v0, u1, v1]");
                att->u0 = Finite((*uv)[0], item);
                att->v0 = Finite((*uv)[1], item);
                att->u1 = Finite((*uv)[2], item);
                att->v1 = Finite((*uv)[3], item);
            }
            return att;
        }
        if (type != "mesh") Refuse(item, "unknown type " + type);
        att->type = Attachment::Type::Mesh;
        const json& uvs = List(a, "uvs", item);
        if (uvs.size() % 2) Refuse(item, "\"uvs\" holds an odd count of numbers");
        for (std::size_t i = 0; i < uvs.size(); i += 2) att->uvs.push_back({Finite(uvs[i], item), Finite(uvs[i + 1], item)});
        // The vertex count the rest of the mesh is checked against. Eight numbers in "uvs" give n
        // = 4: triangle indices 0 to 3, four weight lists, or eight numbers in "vertices".
        const std::size_t n = att->uvs.size();
        const json& tris = List(a, "triangles", item);
        if (tris.size() % 3) Refuse(item, "\"triangles\" is not a whole number of triangles");
        for (const json& t : tris) {
            if (!t.is_number_integer()) Refuse(item, "a triangle index is not an integer");
            const auto i = t.get<std::int64_t>();
            // Compared as a signed 64-bit value before the cast, so neither a negative index nor
            // one past the last vertex gets into the mesh.
            if (i < 0 || i >= static_cast<std::int64_t>(n)) Refuse(item, fmt::format("triangle index {} out of range", i));
            att->triangles.push_back(static_cast<int>(i));
        }
        // Weights replace plain positions: when they are present, "vertices" is not read, and each
        // influence carries its own x and y.
        if (const json* w = Member(a, "weights")) {
            if (!w->is_array() || w->size() != n) Refuse(item, "\"weights\" is not one list per vertex");
            for (const json& vertex : *w) {
                if (!vertex.is_array() || vertex.empty() || vertex.size() > 4)
                    Refuse(item, "a weighted vertex needs one to four bones");
                WeightedVertex wv;
                for (const json& inf : vertex) {
                    const std::string bone = Text(inf, "bone", "", item);
                    // The bone must exist in the skeleton, yet the mesh keeps its name in a table
                    // of its own rather than the skeleton's index.
                    if (data_->FindBone(bone) < 0) Refuse(item, "no bone " + bone);
                    int index = -1;
                    // The influence's index points into boneNames, not into data_->bones.
                    // Influences naming arm, hand, arm build the table {arm, hand} and get 0, 1,
                    // 0.
                    for (std::size_t b = 0; b < att->boneNames.size(); ++b)
                        if (att->boneNames[b] == bone) index = static_cast<int>(b);
                    if (index < 0) {
                        index = static_cast<int>(att->boneNames.size());
                        att->boneNames.push_back(bone);
                    }
                    // The weight is stored as given; nothing here scales a vertex's weights to a
                    // sum of 1.
                    wv.influences.push_back({index, Number(inf, "x", 0, item), Number(inf, "y", 0, item),
                                             Number(inf, "weight", 0, item)});
                }
                att->weighted.push_back(std::move(wv));
            }
        } else {
            const json& verts = List(a, "vertices", item);
            if (verts.size() != 2 * n) Refuse(item, "\"vertices\" is not one x, y pair per uv");
            for (std::size_t i = 0; i < verts.size(); i += 2)
                att->vertices.push_back({Finite(verts[i], item), Finite(verts[i + 1], item)});
        }
        return att;
    }

    void ReadSkins(const json& doc) {
        for (const json& s : List(doc, "skins", "document")) {
            const std::string item = fmt::format("skin {}", data_->skins.size());
            if (!s.is_object()) Refuse(item, "not an object");
            auto skin = std::make_shared<Skin>(Name(s, item));
            const std::string named = "skin " + skin->name();
            if (data_->FindSkin(skin->name())) Refuse(named, "name used twice");
            for (const json& a : List(s, "attachments", named)) {
                if (!a.is_object()) Refuse(named, "an attachment is not an object");
                const std::string slot = Text(a, "slot", "", named);
                if (data_->FindSlot(slot) < 0) Refuse(named, "no slot " + slot);
                // Built before the name has been checked, so a missing name only shows as blank in
                // the message; ReadAttachment then refuses it.
                const std::string attItem = named + " attachment " + slot + "/" + Text(a, "name", "", named);
                auto att = ReadAttachment(a, attItem);
                // A copy, because att is moved away in the call that also needs the name as its
                // key.
                const std::string name = att->name;
                // Uniqueness holds per slot within one skin; two slots, or two skins, may use the
                // same attachment name.
                if (skin->GetAttachment(slot, name)) Refuse(attItem, "name used twice in the slot");
                skin->SetAttachment(slot, name, std::move(att));
            }
            data_->skins.push_back(std::move(skin));
        }
    }

    // Each non-empty key list becomes a timeline of its own. The latest key time seen in any of
    // them is gathered in last, which then serves as the default and the lower limit of the
    // duration.
    void ReadAnimations(const json& doc) {
        for (const json& a : List(doc, "animations", "document")) {
            const std::string item = fmt::format("animation {}", data_->animations.size());
            if (!a.is_object()) Refuse(item, "not an object");
            auto anim = std::make_shared<Animation>();
            anim->name = Name(a, item);
            const std::string named = "animation " + anim->name;
            if (data_->FindAnimation(anim->name)) Refuse(named, "name used twice");
            float last = 0;
            for (const json& bt : List(a, "bones", named)) {
                const std::string bone = Text(bt, "bone", "", named);
                const int index = data_->FindBone(bone);
                if (index < 0) Refuse(named, "no bone " + bone);
                const std::pair<const char*, BoneTimeline::Property> kinds[] = {
                    {"rotate", BoneTimeline::Property::Rotate},
                    {"translate", BoneTimeline::Property::Translate},
                    {"scale", BoneTimeline::Property::Scale}};
                for (const auto& [key, property] : kinds) {
                    const std::string tItem = named + " bone " + bone + " " + key;
                    const json& keys = List(bt, key, tItem);
                    // An absent or empty list makes no timeline, so t.keys.back() below has a key
                    // to read.
                    if (keys.empty()) continue;
                    BoneTimeline t;
                    t.property = property;
                    t.bone = index;
                    // A key that gives only x leaves y neutral: 1 for a scale, 0 for a
                    // translation.
                    const float fallback = property == BoneTimeline::Property::Scale ? 1.0f : 0.0f;
                    for (const json& k : keys) {
                        if (!k.is_object()) Refuse(tItem, "a key is not an object");
                        BoneTimeline::Key bk;
                        bk.time = Number(k, "time", 0, tItem);
                        // A rotation uses x alone, for its angle.
                        if (property == BoneTimeline::Property::Rotate) bk.x = Number(k, "angle", 0, tItem);
                        else {
                            bk.x = Number(k, "x", fallback, tItem);
                            bk.y = Number(k, "y", fallback, tItem);
                        }
                        bk.curve = ReadCurve(k, tItem);
                        t.keys.push_back(bk);
                    }
                    CheckOrder(t.keys, tItem);
                    last = std::max(last, t.keys.back().time);
                    anim->bones.push_back(std::move(t));
                }
            }
            for (const json& st : List(a, "slots", named)) {
                const std::string slot = Text(st, "slot", "", named);
                const int index = data_->FindSlot(slot);
                if (index < 0) Refuse(named, "no slot " + slot);
                for (const char* key : {"attachment", "color"}) {
                    const std::string tItem = named + " slot " + slot + " " + key;
                    const json& keys = List(st, key, tItem);
                    if (keys.empty()) continue;
                    SlotTimeline t;
                    t.property = std::string(key) == "color" ? SlotTimeline::Property::Color : SlotTimeline::Property::Attachment;
                    t.slot = index;
                    for (const json& k : keys) {
                        if (!k.is_object()) Refuse(tItem, "a key is not an object");
                        SlotTimeline::Key sk;
                        sk.time = Number(k, "time", 0, tItem);
                        // Only colours are blended, so only they read a curve. An attachment key
                        // takes a name, and one without a name, or with null, leaves sk.attachment
                        // as constructed.
                        if (t.property == SlotTimeline::Property::Color) {
                            sk.color = ReadColor(k, "color", tItem);
                            sk.curve = ReadCurve(k, tItem);
                        } else if (const json* n = Member(k, "name")) {
                            if (!n->is_string()) Refuse(tItem, "\"name\" is not a text");
                            sk.attachment = n->get<std::string>();
                        }
                        t.keys.push_back(std::move(sk));
                    }
                    CheckOrder(t.keys, tItem);
                    last = std::max(last, t.keys.back().time);
                    anim->slots.push_back(std::move(t));
                }
            }
            const std::string eItem = named + " events";
            for (const json& k : List(a, "events", eItem)) {
                if (!k.is_object()) Refuse(eItem, "a key is not an object");
                const std::string name = Text(k, "name", "", eItem);
                const EventData* ev = data_->FindEvent(name);
                if (!ev) Refuse(eItem, "no event " + name);
                EventKey key;
                key.time = Number(k, "time", 0, eItem);
                // FindEvent returns a pointer into data_->events, so the distance from its start
                // is the index: the third event gives 2. This needs the vector to stay as it is,
                // and ReadEvents has already filled it.
                key.event = static_cast<int>(ev - data_->events.data());
                // If the event defines "int" as 5, a key without "int" carries 5, and a key with
                // "int": 0 carries 0.
                key.intValue = Integer(k, "int", ev->intValue, eItem);
                key.floatValue = Number(k, "float", ev->floatValue, eItem);
                key.stringValue = Text(k, "string", ev->stringValue, eItem);
                anim->events.push_back(std::move(key));
            }
            // The same strict order applies here, so two events of one animation cannot share a
            // time.
            CheckOrder(anim->events, eItem);
            // Unlike the timelines above, the event list may be empty, and back() on an empty
            // vector is undefined.
            if (!anim->events.empty()) last = std::max(last, anim->events.back().time);
            // Keys ending at 1.5 give a duration of 1.5 by default. An explicit 2 adds a tail
            // after the last key, while 1 is refused. Without keys last is 0, so a negative
            // duration is refused too.
            anim->duration = Number(a, "duration", last, named);
            if (anim->duration < last) Refuse(named, "\"duration\" ends before its last key");
            data_->animations.push_back(std::move(anim));
        }
    }

    // Pairs are directional: walk to run and run to walk are separate entries. A pair without
    // "duration" gets 0, not the default mix.
    void ReadMixes(const json& doc) {
        const json* mixes = Member(doc, "mixes");
        if (!mixes) return;
        if (!mixes->is_object()) Refuse("mixes", "not an object");
        data_->defaultMix = Number(*mixes, "default", 0, "mixes");
        if (data_->defaultMix < 0) Refuse("mixes", "a negative default");
        for (const json& m : List(*mixes, "pairs", "mixes")) {
            const std::string from = Text(m, "from", "", "mixes"), to = Text(m, "to", "", "mixes");
            const std::string item = "mix " + from + " -> " + to;
            if (!data_->FindAnimation(from)) Refuse(item, "no animation " + from);
            if (!data_->FindAnimation(to)) Refuse(item, "no animation " + to);
            const float d = Number(m, "duration", 0, item);
            if (d < 0) Refuse(item, "a negative duration");
            // emplace keeps the first entry and reports false for a second one with the same key,
            // which is refused rather than silently ignored.
            if (!data_->mixes.emplace(std::pair{from, to}, d).second) Refuse(item, "given twice");
        }
    }

    // Held by reference, so the resolver passed in must outlive the reader.
    const Resolver& resolver_;
    std::shared_ptr<SkeletonData> data_;
};

}  // namespace

// The error text is written only on failure, and only if the caller passed a place for it.
// Exceptions from the JSON library are turned into a null result as well.
std::shared_ptr<SkeletonData> Read(const json& doc, const Resolver& resolver, std::string* error) {
    try {
        Reader reader(resolver);
        return reader.Read(doc);
    } catch (const Refused& e) {
        if (error) *error = e.what();
    } catch (const json::exception& e) {
        if (error) *error = e.what();
    }
    return nullptr;
}

std::shared_ptr<SkeletonData> Read(std::span<const std::uint8_t> bytes, const Resolver& resolver, std::string* error) {
    // The last argument turns parse exceptions off; bad input comes back as a discarded value,
    // which the next check catches.
    json doc = json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (doc.is_discarded()) {
        if (error) *error = "document: not valid JSON";
        return nullptr;
    }
    return Read(doc, resolver, error);
}

// There is no try block here, so each get has to follow a check of the value's kind; otherwise a
// JSON exception would escape to the caller.
std::shared_ptr<AnimationReferenceAsset> ReadReference(const json& doc, const Resolver& resolver, std::string* error) {
    auto fail = [&](const std::string& why) -> std::shared_ptr<AnimationReferenceAsset> {
        if (error) *error = why;
        return nullptr;
    };
    if (!doc.is_object()) return fail("document: not a JSON object");
    const json* format = Member(doc, "format");
    if (!format || !format->is_number_integer() || format->get<std::int64_t>() != kFormat)
        return fail("document: \"format\" is not 1");
    const json* ref = Member(doc, "skeletonData");
    const json* name = Member(doc, "animation");
    if (!ref || !ref->is_object()) return fail("skeletonData: missing");
    if (!name || !name->is_string() || name->get_ref<const std::string&>().empty()) return fail("animation: missing");
    const json* bundle = Member(*ref, "bundle");
    const json* asset = Member(*ref, "asset");
    // The bundle may be left out and then becomes an empty name, but the asset is required.
    if ((bundle && !bundle->is_string()) || !asset || !asset->is_string()) return fail("skeletonData: not a reference");
    AssetReference r{bundle ? bundle->get<std::string>() : std::string(), asset->get<std::string>()};
    // No resolver, nothing found and an object of another type all end as null and share one
    // message.
    auto data = resolver ? std::dynamic_pointer_cast<SkeletonData>(resolver(r)) : nullptr;
    if (!data) return fail("skeletonData: no skeleton data " + r.asset);
    auto animation = data->FindAnimation(name->get<std::string>());
    if (!animation) return fail("animation: no animation " + name->get<std::string>() + " in " + r.asset);
    // The animation is looked up before this, while data still holds the skeleton; the move leaves
    // data empty.
    return std::make_shared<AnimationReferenceAsset>(std::move(data), std::move(animation));
}

}  // namespace engine::skeleton2d::SkeletonFormat
