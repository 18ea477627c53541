/*
 * Exposes the sticker player class to script code through small lambdas that forward each read,
 * write or call to the C++ object. The singleton is registered with a null setter, so it has a
 * getter alone.
 */
#include "stage/emoji/emoji_script_bindings.h"

#include <string>

#include "engine/core/transform.h"
#include "engine/script/script_bindings.h"
#include "stage/emoji/emoji_manager.h"

namespace stage {

void RegisterEmojiScriptBindings() {
    using B = engine::script::ScriptBindings;
    auto& emoji = B::ObjectClass<EmojiManager>("EmojiManager", "MonoBehaviour");
    B::StaticProperty(emoji, "Instance", [] { return EmojiManager::Instance(); }, nullptr);
    // The getter unwraps the held reference to a plain pointer; the setter assigns that pointer
    // form back.
    B::Property<EmojiManager>(
        emoji, "currentEmoji", [](EmojiManager* m) { return m->currentEmoji.get(); },
        [](EmojiManager* m, engine::Transform* t) { m->currentEmoji = t; });
    B::MethodFn<EmojiManager>(emoji, "SetCurrentSubtitle", [](EmojiManager* m, engine::Transform* t, std::string name) {
        m->SetCurrentSubtitle(t, name);
    });
    B::MethodFn<EmojiManager>(emoji, "AddSubtitle", [](EmojiManager* m, engine::Transform* t) { m->AddSubtitle(t); });
    B::MethodFn<EmojiManager>(emoji, "EmojiScreenShot", [](EmojiManager* m) { m->EmojiScreenShot(); });
}

}  // namespace stage
