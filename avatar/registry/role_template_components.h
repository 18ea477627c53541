#pragma once
// Template readers and writers for the components a role template may carry
// already placed: `makeup` and `IKController`. Creation reuses what the
// template carries, so without these a template's settings (the makeup
// kind, its materials, the IK rotations) would be dropped on read and a
// default component added in their place.
//
// Template fields:
//   makeup        {"enabled": b, "isEditor": b, "Gender": "Female"|"Male"|...,
//                  "m_BlitMaterial": ref, "m_HeadMaterial": ref,
//                  "m_HairMaterial": ref, "m_BodyMaterial": ref,
//                  "m_LashesMaterial": ref, "m_EyeMaterial": ref,
//                  "LY_Material": ref}
//   IKController  {"enabled": b, "quaternion": [x, y, z, w],
//                  "quaternion_spine": [x, y, z, w]}
// Every field is optional (a missing one keeps the component's default);
// refs are material references of the template's bundle, null for none;
// Gender is a ModelType member name or its number. The makeup value fields
// are never written: they start empty on every role.
//
// Call once at start-up, on the main thread, after the graphics asset types
// and before bundles are opened; calling again changes nothing.

namespace avatar {

void RegisterRoleTemplateComponents();

}  // namespace avatar
