#pragma once
// Joins the animation module to the bundle container: asset loaders for
// clips ("AnimationClip"), controllers ("AnimatorController") and avatars
// ("Avatar"), payloads in the forms of animation_formats.h, and template
// serializers for Animation, Animator, PositionConstraint,
// RotationConstraint, SpringBone, SpringBoneCollider, ClothVirtualDeformer,
// ClothRenderDeformer and BoneCloth.
//
// Template fields (besides "enabled" on every one):
//   Animation  {"clip": ref, "playAutomatically": b, "wrapMode": "Once",
//               "clips": [{"name": "wave", "clip": ref}]}
//   Animator   {"controller": ref, "avatar": avatar (animation_formats.h),
//               "speed": 1, "keepAnimatorStateOnDisable": false}
//   PositionConstraint / RotationConstraint
//              {"active": b, "weight": 1, "atRest": [x,y,z], "offset": [x,y,z],
//               "sources": [{"path": "Bip001/Bip001 Neck", "weight": 1}]}
//   SpringBone {"root": path, "damping", "elasticity", "stiffness", "radius",
//               "gravity": [x,y,z], "force": [x,y,z],
//               "colliders": [{"path": p, "index": i}]}   (i-th collider on that object)
//   SpringBoneCollider {"center": [x,y,z], "radius", "height",
//               "direction": "X"|"Y"|"Z", "bound": "Outside"|"Inside"}
//   ClothVirtualDeformer {"deformers": [{"name": n, "bones": [path, ...]}]}
//   ClothRenderDeformer / BoneCloth {"bones": [path, ...]}
// refs are {"bundle": "", "asset": name} (written with the asset's own
// name, in the template's bundle); paths go from the template root. A
// reference leaving the tree is not written (warned).
//
// Call once at start-up, on the main thread, before bundles are opened;
// calling again changes nothing.

namespace engine {

void RegisterAnimationAssetTypes();

}  // namespace engine
