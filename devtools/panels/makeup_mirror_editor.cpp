/*
 * Draws a movable, foldable window that edits the active makeup mirror. Each OnGUI call finds the
 * mirror afresh and lays out one row per mirrored field, with the editor chosen at compile time
 * from the field's type. Edits change only the mirror; its own Update carries them to the makeup
 * component. Number fields pass through Edit, which keeps unfinished text in edits_ under the
 * control's name, so these names must be unique.
 */
#include "devtools/panels/makeup_mirror_editor.h"

#include <optional>
#include <type_traits>

#include "core/number_text.h"
#include "devtools/console/gui_window_skin.h"
#include "devtools/panels/makeup_mirror.h"
#include "engine/core/game_object.h"
#include "engine/gfx/texture.h"
#include "engine/gui/gui.h"

namespace stage {

namespace {

using engine::GUI;
using engine::GUILayout;

}  // namespace

// A disabled mirror is passed over because its Update doesn't run and edits to it would go
// nowhere. With several active ones, the first found is used.
CCTestChangeMakeUp* MakeupMirrorEditor::Target() {
    for (CCTestChangeMakeUp* m : engine::GameObject::FindObjectsOfType<CCTestChangeMakeUp>())
        if (m->isActiveAndEnabled()) return m;
    return nullptr;
}

// Returns the text only in a call where it changed, so callers parse on a change and not every
// frame. The text is also stored, or the next frame would redraw the formatted value over what is
// being typed.
std::optional<std::string> MakeupMirrorEditor::Edit(const std::string& name, const std::string& shown, bool expand) {
    auto it = edits_.find(name);
    // The typed text stays while it differs from the value (half-typed "0."
    // or a bad number); otherwise the field shows the value.
    const std::string text = it != edits_.end() ? it->second : shown;
    GUI::SetNextControlName(name);
    const std::string typed = GUILayout::TextField(text, GUILayout::ExpandWidth(expand));
    if (typed == text) {
        // Stored text is dropped once the focus is elsewhere, and the field goes back to showing
        // the real value. An unparsable entry thus vanishes on leaving the field.
        if (it != edits_.end() && GUI::GetNameOfFocusedControl() != name) edits_.erase(it);
        return std::nullopt;
    }
    edits_[name] = typed;
    return typed;
}

void MakeupMirrorEditor::Number(const std::string& name, float& value, bool expand) {
    // Text that doesn't parse leaves the value untouched while Edit goes on showing it.
    if (const auto typed = Edit(name, FormatFloat(value), expand))
        if (auto v = ParseDouble(*typed)) value = static_cast<float>(*v);
}

void MakeupMirrorEditor::Integer(const std::string& name, int& value, bool expand) {
    if (const auto typed = Edit(name, std::to_string(value), expand))
        if (auto v = ParseInt32(*typed)) value = *v;
}

void MakeupMirrorEditor::OnGUI() {
    CCTestChangeMakeUp* mirror = Target();
    if (!mirror) return;
    GuiSkinScope skin(fontSize);
    // Folded, the window is its title strip only and claims nothing below.
    engine::Rect shown = windowRect;
    if (folded) shown.height = GuiTitleHeight(fontSize) + 4;
    shown = GUI::Window(kWindowId, shown, [this, mirror](int) { Content(*mirror); }, "CCTestChangeMakeUp");
    // Only the position is taken back. While folded, shown has the reduced height, and storing
    // that would lose the full height for unfolding.
    windowRect.x = shown.x;
    windowRect.y = shown.y;
}

void MakeupMirrorEditor::Content(CCTestChangeMakeUp& m) {
    const float title = GuiTitleHeight(fontSize);
    GUILayout::Label(" ");
    // The drag strip ends short of the fold button so that it doesn't take its clicks. For a width
    // of 400 it covers 0 to 340, and the button spans 344 to 396.
    GUI::DragWindow({0, 0, windowRect.width - 60, title});
    GUI::SetNextControlName("Mirror.fold");
    if (GUI::Button({windowRect.width - 56, 0, 52, 20}, folded ? "+" : "-")) folded = !folded;
    // Leaves before BeginScrollView, so the begin and end calls stay paired.
    if (folded) return;
    scroll = GUILayout::BeginScrollView(scroll);
    auto row = [](const char* name) {
        GUILayout::BeginHorizontal();
        GUILayout::Label(name, GUILayout::ExpandWidth(false));
    };
    // One editor per field kind, in the mirror's own order.
    auto edit = [&](const char* name, auto& value) {
        using T = std::remove_cvref_t<decltype(value)>;
        const std::string key = std::string("Mirror.") + name;
        if constexpr (std::is_same_v<T, float>) {
            row(name);
            Number(key, value, true);
            GUILayout::EndHorizontal();
        } else if constexpr (std::is_same_v<T, bool>) {
            GUI::SetNextControlName(key);
            value = GUILayout::Toggle(value, {name, ""}, GUILayout::ExpandWidth(true));
        } else if constexpr (std::is_same_v<T, engine::Color>) {
            row(name);
            Number(key + ".r", value.r, false);
            Number(key + ".g", value.g, false);
            Number(key + ".b", value.b, false);
            // Only the last field of a row expands, taking up the width left over.
            Number(key + ".a", value.a, true);
            GUILayout::EndHorizontal();
        } else if constexpr (std::is_same_v<T, engine::Vector2Int>) {
            row(name);
            Integer(key + ".x", value.x, false);
            Integer(key + ".y", value.y, true);
            GUILayout::EndHorizontal();
        } else {
            row(name);
            GUILayout::Label(value ? (value->name().empty() ? std::string("(texture)") : value->name())
                                   : std::string("None"),
                             GUILayout::ExpandWidth(false));
            GUI::SetNextControlName(key + ".none");
            // Clears the mirror's texture only. The mirror's next Update sees a null that differs
            // from the component's texture and writes it there.
            if (GUILayout::Button({"None", ""}, GUILayout::ExpandWidth(false))) value = nullptr;
            GUILayout::EndHorizontal();
        }
    };
// The field's name is turned into a string for both the label and the control key, for example
// "Mirror.PupilSize".
#define STAGE_MIRROR_EDIT(T, name) edit(#name, m.name);
    STAGE_MAKEUP_MIRROR_FIELDS(STAGE_MIRROR_EDIT)
#undef STAGE_MIRROR_EDIT
    GUILayout::EndScrollView();
}

}  // namespace stage
