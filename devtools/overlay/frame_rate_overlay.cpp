/*
 * Shows the frame rate and a log text, mirrors toggles onto scene parts, and holds two small
 * helpers that work on their own: one renames hand objects, the other finds a role record. Test
 * counts frames in each Update but applies its toggles only while the active scene has build index
 * 0. Its first instance outlives scene changes, so the counter carries on after ChangeScenes.
 */
#include "devtools/overlay/frame_rate_overlay.h"

#include <vector>

#include "avatar/makeup/makeup_component.h"
#include "core/number_text.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/ui/text.h"
#include "engine/ui/widgets.h"

namespace stage {

void Test::Awake() {
    // A later instance leaves the first in place and does not make itself persistent.
    if (instance) return;
    instance = this;
    engine::DontDestroyOnLoad(gameObject());
}

// Without this starting point the first interval would be measured from the field's initial value.
void Test::Start() { m_LastUpdateShowTime = engine::Time::realtimeSinceStartup(); }

void Test::ApplyToggles() {
    const std::pair<engine::Transform*, engine::Toggle*> shown[] = {
        {female_xiezi.get(), female_xiezi_T.get()}, {Male.get(), Male_T.get()}, {Yifu.get(), Yifu_T.get()},
        {Female.get(), Female_T.get()},             {Mask.get(), Mask_T.get()},
    };
    for (auto [part, toggle] : shown)
        if (part && toggle) part->gameObject()->SetActive(toggle->isOn());
    if (Makeup && Makeup_T)
        if (auto* m = Makeup->gameObject()->GetComponent<avatar::makeup>()) m->setEnabled(Makeup_T->isOn());
    if (Female && Female_QS_T) Female->setLocalPosition(Female_QS_T->isOn() ? FemaleQSPos : FemalePos);
    if (Male && Male_QS_T) Male->setLocalPosition(Male_QS_T->isOn() ? MaleQSPos : MalePos);
}

void Test::Update() {
    const engine::Scene* scene = engine::SceneManager::GetActiveScene();
    if (scene && scene->buildIndex() == 0) ApplyToggles();

    ++m_FrameUpdate;
    const float now = engine::Time::realtimeSinceStartup();
    const float elapsed = now - m_LastUpdateShowTime;
    if (elapsed >= m_UpdateShowDeltaTime) {
        // Divides by the time that really passed, since an interval ends on the first frame past
        // its length: 33 frames in 0.55 s give 60.
        m_FPS = static_cast<float>(m_FrameUpdate) / elapsed;
        m_FrameUpdate = 0;
        m_LastUpdateShowTime = now;
        if (Text) Text->setText("FPS:" + FormatFloat(m_FPS));
        if (Log) Log->setText(log);
    }
}

void Test::RoleRightRotate() {
    engine::Transform* shown = nullptr;
    // The female is asked first, so she alone turns when both are active.
    if (Female && Female->gameObject()->activeSelf())
        shown = Female.get();
    else if (Male && Male->gameObject()->activeSelf())
        shown = Male.get();
    if (!shown) return;
    engine::Vector3 e = shown->localEulerAngles();
    e.y += 10;
    shown->setLocalEulerAngles(e);
}

void Test::ChangeScenes() { engine::SceneManager::LoadScene(1); }

void Tes::Awake() {
    // Collect first: renaming while walking is fine, but the walk order
    // stays that of the tree as it was.
    std::vector<engine::GameObject*> hands;
    std::vector<engine::Transform*> stack{transform()};
    while (!stack.empty()) {
        engine::Transform* t = stack.back();
        stack.pop_back();
        engine::GameObject* go = t->gameObject();
        if (!go->activeInHierarchy()) continue;  // an inactive object's subtree is inactive too
        const std::string& name = go->name();
        if (name.find("Finger") != std::string::npos || name.find("Hand") != std::string::npos) hands.push_back(go);
        // Pushed in reverse because the stack returns the last entry first; objects are thus
        // visited parent first, then children in their own order.
        for (auto it = t->children().rbegin(); it != t->children().rend(); ++it) stack.push_back(*it);
    }
    for (auto* go : hands) go->setName(go->name() + "_01");
}

void Test_SaveRoleDataToPB::OnEnable() {
    m_RoleInfo = nullptr;
    // Compares type names as text and keeps the first match; without one the field stays null.
    for (engine::Component* c : gameObject()->GetComponents<engine::Component>())
        if (c->typeName() == "Test_RoleInfo") {
            m_RoleInfo = c;
            break;
        }
}

}  // namespace stage
