#pragma once
// The sample set as content-builder sources: a "bundles.json" index plus
// payload files (templates as JSON, meshes in the binary mesh form, images as
// PNG, materials, clips and controllers as JSON), and the built-in text
// resources (the bone-range tables) as files of a resources folder.
//
// Bundles:
//   "Model/<Kind>Role.prefab"        the role template, its meshes, materials,
//                                    textures and animator controller
//   "Animation/<Kind>Role.anim"      the role's clips (the controller's states
//                                    reference them across bundles)
//   "<cloth bundle path>"            each cloth: template, meshes, materials, textures
//   "Texture/MakeUp/<name>.png"      each makeup texture
//   "makeup_blit.mat"                the makeup blit material
//   "Emoji/sample/<name>.prefab"     each sample sticker (stickers.h)
//   "Texture/WaterMark/WaterMark.png" the recording watermark's texture
//   the developer consoles' names   copies of the bundles above under the
//                                    names the consoles' buttons and preset
//                                    send, in both bundle modes, and the
//                                    stickers again as "Emoji/<name>.prefab"
//                                    and "<name>"
// Resources: "<resources>/CustomeFace/partmaxmin_*.json".
// Every output is a function of the set alone, so two runs write identical bytes.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/sample-content/sample_types.h"

namespace sample_content {

// Object path of a template's clips bundle ("Animation/FemaleRole.anim").
std::string ClipBundlePath(const RoleTemplate& role);

// Writes `<sourceFolder>/bundles.json` and the payload files it names, and
// the tables below `resourceFolder` ("" = none). `extraBundles` (a list of
// bundle entries with inline payloads) is appended to the index as it is.
// False with `error` set when a file cannot be written or the extra entries
// clash with a generated bundle path.
bool WriteBundleSources(const SampleSet& set, const std::string& sourceFolder, const std::string& resourceFolder,
                        const nlohmann::json& extraBundles, std::string* error);

// The legacy loading stack's sources: the two female upper-body clothes as
// bundles "<name lower case>.assetbundle" (template first) with the manifest
// bundle "LegacyAssets", written as `<sourceFolder>/bundles.json` and payloads.
bool WriteLegacySources(const SampleSet& set, const std::string& sourceFolder, std::string* error);

// Names of the legacy upper-body clothes, lower case (their bundle files
// without ".assetbundle").
std::vector<std::string> LegacyClothNames(const SampleSet& set);

}  // namespace sample_content
