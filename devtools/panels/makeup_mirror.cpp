/*
 * Keeps a copy of the makeup component's values and pushes edits of the copy into it. Init pulls
 * all values in one way, RefreshMashData writes differences back the other way, and Update picks
 * between them each frame. The field list macro drives both, so a field added there is handled in
 * each.
 */
#include "devtools/panels/makeup_mirror.h"

#include "engine/core/game_object.h"

namespace stage {

namespace {

bool Differs(float a, float b) { return a != b; }
bool Differs(bool a, bool b) { return a != b; }
bool Differs(const engine::Color& a, const engine::Color& b) { return !(a == b); }
bool Differs(const engine::Vector2Int& a, const engine::Vector2Int& b) { return a.x != b.x || a.y != b.y; }
// Textures compare by identity: two objects with equal pixels still differ.
bool Differs(const avatar::TexturePtr& a, const avatar::TexturePtr& b) { return a.get() != b.get(); }

}  // namespace

void CCTestChangeMakeUp::Init() {
    mu = gameObject()->GetComponent<avatar::makeup>();
    if (!mu) return;
#define STAGE_MIRROR_COPY(T, name) name = mu->name;
    STAGE_MAKEUP_MIRROR_FIELDS(STAGE_MIRROR_COPY)
#undef STAGE_MIRROR_COPY
}

int CCTestChangeMakeUp::RefreshMashData() {
    if (!mu) return 0;
    int written = 0;
#define STAGE_MIRROR_WRITE(T, name)  \
    if (Differs(name, mu->name)) {   \
        mu->name = name;             \
        ++written;                   \
    }
    STAGE_MAKEUP_MIRROR_FIELDS(STAGE_MIRROR_WRITE)
#undef STAGE_MIRROR_WRITE
    return written;
}

void CCTestChangeMakeUp::Update() {
    auto* current = gameObject()->GetComponent<avatar::makeup>();
    // If the component is gone, Init sets mu to null and the copy keeps its last values.
    if (current != mu) {
        // A component found (or replaced) after the enable: copy it first.
        Init();
        return;
    }
    RefreshMashData();
}

}  // namespace stage
