#pragma once
// MakeupMirrorEditor: the developer's editor of a live makeup mirror, an
// immediate-mode window listing the 37 values of the first enabled
// CCTestChangeMakeUp in the scene: numbers as text fields (a text that does
// not read as a number is kept in the field and not applied), colours as
// four channels, the decal position as x and y, flags as toggles, textures
// by name with a button that clears them. The mirror writes the edits into
// the makeup at its next frame. Nothing is drawn while no mirror is enabled.
//
// Control names: "Mirror." + the field name (+ ".r", ".g", ".b", ".a" for a
// colour's channels, ".x", ".y" for the position, ".none" for a texture's
// clear button); "Mirror.fold" folds the window.
// Main thread only (OnGUI).

#include <map>
#include <optional>
#include <string>

#include "engine/core/math.h"
#include "engine/core/mono_behaviour.h"

namespace stage {

class CCTestChangeMakeUp;

class MakeupMirrorEditor final : public engine::MonoBehaviour {
    ENGINE_COMPONENT(MakeupMirrorEditor)
public:
    MakeupMirrorEditor() = default;
    MakeupMirrorEditor(const MakeupMirrorEditor& o)
        : engine::MonoBehaviour(o), windowRect(o.windowRect), fontSize(o.fontSize) {}

    static constexpr int kWindowId = 3104;

    engine::Rect windowRect{560, 300, 500, 620};
    int fontSize = 20;
    bool folded = false;
    engine::Vector2 scroll;

    // The mirror being edited: the first enabled one, or null.
    static CCTestChangeMakeUp* Target();

    void OnGUI() override;

private:
    void Content(CCTestChangeMakeUp& mirror);
    // A number field: shows the value unless the text being typed differs.
    // Several in a row: all but the last as wide as their text.
    void Number(const std::string& name, float& value, bool expand);
    void Integer(const std::string& name, int& value, bool expand);
    // The field itself: the new text when this pass changed it.
    std::optional<std::string> Edit(const std::string& name, const std::string& shown, bool expand);
    std::map<std::string, std::string> edits_;
};

}  // namespace stage
