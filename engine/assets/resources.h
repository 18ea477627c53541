#pragma once
// Resources: the stage's built-in resources, plain files in one folder of the
// app (by default Application::dataPath() + "/Resources"), loaded by a path
// without extension ("Tables/face_bones" finds "Tables/face_bones.txt").
//
// The file's extension gives the asset type: ".prefab" or ".prefab.json" a
// template object (template_serialization.h), ".mat" a material, ".png" and
// ".jpg" a texture, everything else a TextAsset. Loaded assets are cached by
// path until `UnloadAll`. When several files share the path, the first in
// name order wins. Paths failing the relative-path guard are refused.
// Main thread only.

#include <string>

#include "engine/core/object.h"

namespace engine {

class Resources {
public:
    // Null (logged as a warning) when nothing is found.
    static Object* Load(const std::string& path);
    template <class T>
    static T* Load(const std::string& path) {
        return dynamic_cast<T*>(Load(path));
    }

    static const std::string& root();
    // "" restores the default folder. Clears the cache.
    static void setRoot(const std::string& folder);
    // Destroys every cached resource.
    static void UnloadAll();
};

}  // namespace engine
