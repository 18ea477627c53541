/*
 * Turns an engine clip into one local-space track per moved bone. It first collects the bones from
 * the clip's curves and fixes the kind of each, then poses the instance once per frame and reads
 * the bones back. Index b ties order to out.bones, so neither may be reordered between the two
 * passes.
 */
#include "tools/clip-writer/engine_clip_sampler.h"

#include <cmath>
#include <map>

#include "engine/core/transform.h"

namespace compact_clip {

BodyDescription SampleEngineClip(const engine::AnimationClip& clip, engine::GameObject* root, int frameRate) {
    BodyDescription out;
    out.frameRate = frameRate;
    const float fps = static_cast<float>(frameRate > 0 ? frameRate : 30);
    // A 1 second clip at 30 gives 30 frames when looping and 31 otherwise. Rounding absorbs float
    // error such as 29.9999, and the minimum of 1 meets WriteBody's check.
    const int whole = static_cast<int>(std::lround(clip.length() * fps));
    out.frameCount = std::max(1, clip.isLooping() ? whole : whole + 1);

    // Bones in the clip's curve order, each with what it moves.
    struct Moved {
        engine::Transform* transform = nullptr;
        bool position = false, rotation = false;
    };
    std::vector<std::string> order;
    std::map<std::string, Moved> moved;
    for (const engine::ClipCurve& c : clip.curves()) {
        if (c.binding.type != "Transform" || c.binding.path.empty()) continue;
        const std::string& prop = c.binding.propertyName;
        // Leaving off the first letter matches both localPosition and LocalPosition, and names
        // with an axis suffix.
        const bool position = prop.find("ocalPosition") != std::string::npos;
        const bool rotation = prop.find("ocalRotation") != std::string::npos || prop.find("ocalEuler") != std::string::npos;
        if (!position && !rotation) continue;
        engine::Transform* t = root->transform()->Find(c.binding.path);
        if (!t) continue;
        // The curves of one bone share an entry, which gathers what they move; the map sorts by
        // path, so order keeps the first-seen sequence.
        auto [it, added] = moved.try_emplace(c.binding.path, Moved{t});
        if (added) order.push_back(c.binding.path);
        it->second.position |= position;
        it->second.rotation |= rotation;
    }
    for (const std::string& path : order) {
        const Moved& m = moved[path];
        BoneTrack track;
        track.name = m.transform->gameObject()->name();
        track.kind = m.position && m.rotation ? BoneKind::PositionAndRotation
                     : m.position              ? BoneKind::Position
                                               : BoneKind::Rotation;
        out.bones.push_back(std::move(track));
    }
    for (int f = 0; f < out.frameCount; ++f) {
        clip.SampleAnimation(root, static_cast<float>(f) / fps);
        for (std::size_t b = 0; b < order.size(); ++b) {
            const Moved& m = moved[order[b]];
            if (out.bones[b].kind != BoneKind::Rotation) out.bones[b].positions.push_back(m.transform->localPosition());
            if (out.bones[b].kind != BoneKind::Position) out.bones[b].rotations.push_back(m.transform->localRotation());
        }
    }
    return out;
}

}  // namespace compact_clip
