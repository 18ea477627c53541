/*
 * Waits in Update for the role to appear, then binds the sliders to the bone-range table in a
 * single SetUp pass. Sliders and table entries are paired purely by position, so hierarchy order
 * decides which face part a slider moves. After that, slider callbacks drive the role's mesh
 * control, while Update goes on handling the eye toggle and the rotation.
 */
#include "devtools/face_data/test_face_art.h"

#include <functional>
#include <vector>

#include "avatar/registry/role_manager.h"
#include "avatar/sculpt/bone_range_table.h"
#include "avatar/sculpt/load_json.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/ui/text.h"
#include "records/role_setting.h"

namespace stage {

namespace {

// Collects depth-first, parent before children. An inactive branch is left out entirely, which
// moves every later slider up one or more table entries.
void ActiveSliders(engine::Transform* t, std::vector<engine::Slider*>& out) {
    if (!t->gameObject()->activeInHierarchy()) return;
    if (auto* s = t->gameObject()->GetComponent<engine::Slider>()) out.push_back(s);
    for (auto* child : t->children()) ActiveSliders(child, out);
}

engine::Text* FirstText(engine::Transform* t) {
    if (auto* text = t->gameObject()->GetComponent<engine::Text>()) return text;
    for (auto* child : t->children())
        if (auto* text = FirstText(child)) return text;
    return nullptr;
}

}  // namespace

void Test_FaceArt::Update() {
    // isInit is tested first, so the role lookup for set-up ends once it has succeeded.
    if (!isInit && avatar::RoleManager::FindRole(_Id)) {
        SetUp();
        isInit = true;
    }
    // The request stays pending until SetUp has found the eye slider. setValue notifies, so the
    // bones move along with the handle.
    if (Stoggle && Stoggle->isOn() && istrue && tempSlider) {
        tempSlider->setValue(1);
        istrue = false;
    }
    if (isRoleRotate)
        if (auto* role = avatar::RoleManager::FindRole("1"))
            role->transform()->Rotate(engine::Vector3{0, 1, 0}, roleRotateSpeed, engine::Space::Self);
}

void Test_FaceArt::SetUp() {
    const auto text = avatar::LoadJson::LoadJsonFromFile(avatar::RoleSetting::FemaleFaceBas);
    if (!text) {
        engine::Debug::Log("面部骨骼配置信息缺失！");
        return;
    }
    std::string error;
    const auto table = avatar::ParsePART(*text, &error);
    if (!table) {
        engine::Debug::LogError("Test_FaceArt: 骨骼配置解析失败：" + error);
        return;
    }
    std::vector<engine::Slider*> sliders;
    if (auto* parent = _SliderPar.get()) ActiveSliders(parent, sliders);
    // One slider per entry; a shorter panel labels what it has.
    const std::size_t count = std::min(sliders.size(), table->part_BoneLst.size());
    // Only a shortage is logged; sliders beyond the table's length stay unlabelled and unwired.
    if (count < table->part_BoneLst.size())
        engine::Debug::LogError("Test_FaceArt: 滑杆数量不足：" + std::to_string(sliders.size()) + " / " +
                                std::to_string(table->part_BoneLst.size()));
    std::vector<std::string> names(count);
    for (std::size_t i = 0; i < count; ++i) {
        const auto& entry = table->part_BoneLst[i];
        auto* label = FirstText(sliders[i]->transform());
        if (label) label->setText(entry.PartName);
        // Presets the handle without firing callbacks, so showing the table's values does not
        // reshape the face.
        sliders[i]->SetValueWithoutNotify(entry.SlideValue);
        if (entry.PartName == "眼睛_开合") tempSlider = sliders[i];
        // The label's text is read back and becomes the key for UpdateBones; the table name is
        // used only when there is no label.
        names[i] = label ? label->text() : entry.PartName;
    }
    auto* role = avatar::RoleManager::FindRole(_Id);
    // Labels and presets are already in place here; without a role just the wiring is left out.
    if (!role) return;
    mesh = role->GetComponent<avatar::MeshControl>();
    for (std::size_t i = 0; i < count; ++i) {
        // A slider may call after this component is gone, so the callback tests a reference. The
        // name is copied because names ends with this function.
        engine::Ref<Test_FaceArt> self(this);
        sliders[i]->onValueChanged.Add(this, [self, name = names[i]](float value) {
            if (auto* art = self.get())
                if (auto* m = art->mesh.get()) m->UpdateBones(name, value, "");
        });
    }
}

}  // namespace stage
