/*
 * Moves a role's face bones through its slider groups, photographs the result and carries the bone
 * values to and from JSON. The sculpt batch repeats ChangeFace, SaveBonesDataToJson and
 * ScreenShotTex; the load batch runs LoadBonseDataFromJson and ScreenShotTex for each file in a
 * folder. Either batch is refused while one is running, and both call HoldRole before their first
 * face. ScreenShotTex reports through captureOk_, which the sculpt batch reads to decide whether
 * to go on. changeFaceValuesDataList remembers the drawn sets, so that ChangeFace does not use one
 * twice.
 */
#include "devtools/face_data/test_screen_shot.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <optional>

#include "avatar/sculpt/modify_data.h"
#include "core/number_text.h"
#include "core/utility_tools.h"
#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/core/random.h"
#include "engine/core/transform.h"
#include "engine/gfx/screen_capture.h"
#include "engine/io/path.h"
#include "engine/io/storage.h"

namespace stage {

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kMissingBone = "读取数据并捏脸：数据错误，未找到对应骨骼";

float ReadChannel(const engine::Transform& bone, avatar::ModifyType type) {
    const auto p = bone.localPosition();
    const auto e = bone.localEulerAngles();
    const auto s = bone.localScale();
    switch (type) {
        case avatar::ModifyType::X: return p.x;
        case avatar::ModifyType::Y: return p.y;
        case avatar::ModifyType::Z: return p.z;
        case avatar::ModifyType::EulX: return e.x;
        case avatar::ModifyType::EulY: return e.y;
        case avatar::ModifyType::EulZ: return e.z;
        case avatar::ModifyType::ScaleX: return s.x;
        case avatar::ModifyType::ScaleY: return s.y;
        case avatar::ModifyType::ScaleZ: return s.z;
    }
    // Reached only by a value outside the kinds listed above.
    return 0;
}

// The draw range of a slider group, both ends included.
std::pair<float, float> DrawRange(const std::string& group) {
    if (group == "眼睛_开合") return {0.f, 0.7f};
    if (group == "嘴巴_前后") return {0.5f, 1.f};
    for (const char* g : {"嘴巴_上下", "眉尾_外翻", "眉尾_宽度", "眉毛_缩放", "眉毛_X"})
        if (group == g) return {0.f, 0.6f};
    // Names are compared whole, so a renamed group falls back to this range without any message.
    return {0.2f, 0.8f};
}

// One decimal, halves away from zero, as the text "#0.0" reads back.
float RoundTenth(float v) {
    // Rounding puts every draw on a grid of tenths: 0.34 becomes "0.3" and then 0.3f. Equal tenths
    // therefore give identical floats, which the exact comparison in CheckFaceValues relies on.
    // The range 0.2 to 0.8 leaves seven possible values.
    const auto parsed = ParseDouble(FormatFixed(v, 1));
    return parsed ? static_cast<float>(*parsed) : v;
}

// Bone name and suffix of a file key: the suffix follows the last "_".
bool SplitKey(const std::string& key, std::string& bone, std::string& suffix) {
    // Searching from the end lets the bone name hold underscores itself: "Eye_L_sx" gives "Eye_L"
    // and "sx".
    const auto at = key.rfind('_');
    if (at == std::string::npos) return false;
    bone = key.substr(0, at);
    suffix = key.substr(at + 1);
    return true;
}

std::optional<Json> ReadObject(const std::string& path, const char* what) {
    std::string error;
    const auto text = engine::File::ReadAllText(path, &error);
    if (!text) {
        engine::Debug::LogError(std::string(what) + "：无法读取 " + path + " (" + error + ")");
        return std::nullopt;
    }
    // The false turns exceptions off: malformed text comes back as a discarded value, which the
    // next test catches together with valid JSON that is not an object.
    Json j = Json::parse(*text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        engine::Debug::LogError(std::string(what) + "：不是JSON对象 " + path);
        return std::nullopt;
    }
    return j;
}

bool WriteText(const std::string& path, const std::string& text) {
    std::string error;
    // The folder is made first because the write needs it; a bare file name has no folder part and
    // goes straight to the write.
    const std::string folder = engine::Path::GetDirectoryName(engine::Path::Normalize(path));
    if (!folder.empty() && !engine::Directory::CreateDirectory(folder, &error)) {
        engine::Debug::LogError("Test_ScreenShot: cannot make " + folder + ": " + error);
        return false;
    }
    if (!engine::File::WriteAllText(path, text, &error)) {
        engine::Debug::LogError("Test_ScreenShot: cannot write " + path + ": " + error);
        return false;
    }
    return true;
}

// The first direct child of `parent` named `name` shown or hidden.
void SetChildActive(engine::Transform* parent, const char* name, bool active) {
    for (auto* child : parent->children())
        if (child->gameObject()->name() == name) {
            child->gameObject()->SetActive(active);
            return;
        }
}

// "+Name"-free folder join: the folder fields may carry "\\" separators.
std::string Join(const std::string& folder, const std::string& name) {
    return engine::Path::Combine(engine::Path::Normalize(folder), name);
}

}  // namespace

std::string Test_ScreenShot::DefaultFolder(const std::string& name) {
    return engine::Path::Combine(engine::Application::persistentDataPath(), name);
}

Test_ScreenShot::Test_ScreenShot()
    : ScreenShotDataLoadPath(DefaultFolder("TestFile/LoadScreenShotDataFile")),
      ScreenShotPngSavePath(DefaultFolder("TestFile/SaveScreenShotPngFile")),
      ScreenShotPngAndDataSavePath(DefaultFolder("TestFile/ScreenShotPngAndDataSaveFile")),
      FilePath(DefaultFolder("Test_De")) {}

// The running flags and captureOk_ are left out on purpose of the list, so a copy taken during a
// batch starts idle with their initial values.
Test_ScreenShot::Test_ScreenShot(const Test_ScreenShot& o)
    : engine::MonoBehaviour(o), m_RoleInfo(o.m_RoleInfo), BoneDataForOne(o.BoneDataForOne),
      CreatDefaultFace(o.CreatDefaultFace), ScreenShotDataLoadPath(o.ScreenShotDataLoadPath),
      ScreenShotPngSavePath(o.ScreenShotPngSavePath), ScreenShotPngAndDataSavePath(o.ScreenShotPngAndDataSavePath),
      LoadDataPath(o.LoadDataPath), AlreadySaveScreenShotCount(o.AlreadySaveScreenShotCount),
      RecordNumberOfTime(o.RecordNumberOfTime), OldJsonPath(o.OldJsonPath), NewJsonPath(o.NewJsonPath),
      FilePath(o.FilePath), changeFaceValuesDataList(o.changeFaceValuesDataList) {}

void Test_ScreenShot::OnEnable() {
    m_RoleInfo = gameObject()->GetComponent<Test_RoleInfo>();
    // The default folders exist from the start, so a first load-and-shoot
    // or delete pass finds an empty folder rather than an error.
    for (const char* name : {"TestFile/LoadScreenShotDataFile", "TestFile/SaveScreenShotPngFile",
                             "TestFile/ScreenShotPngAndDataSaveFile", "Test_De"}) {
        // A default folder is made only while one of the path fields still points to it, so a tool
        // set up with other folders gets no unused ones.
        const std::string folder = DefaultFolder(name);
        if (folder == ScreenShotDataLoadPath || folder == ScreenShotPngSavePath ||
            folder == ScreenShotPngAndDataSavePath || folder == FilePath)
            engine::Directory::CreateDirectory(folder);
    }
}

void Test_ScreenShot::OnDisable() {
    // The routines stop with the object; the batches are over.
    sculptRunning_ = loadRunning_ = false;
}

engine::GameObject* Test_ScreenShot::Role() const {
    return m_RoleInfo ? m_RoleInfo->RoleIns.get() : nullptr;
}

avatar::MeshControl* Test_ScreenShot::Mesh() const {
    auto* mesh = m_RoleInfo ? m_RoleInfo->RoleMeshCol.get() : nullptr;
    // A mesh without slider groups counts as no mesh, so callers may dereference modifyDataGroups
    // after a single null test.
    return mesh && mesh->modifyDataGroups ? mesh : nullptr;
}

// Starting at the head keeps an equally named bone elsewhere in the body from being taken. Nothing
// is cached: each call walks the hierarchy again, so it follows whatever role the record holds at
// that moment.
engine::Transform* Test_ScreenShot::HeadBone(const std::string& name) const {
    auto* role = Role();
    if (!role) return nullptr;
    auto* head = UtilityTools::FindChildRecursion(role->transform(), "Bip001 Head");
    return head ? UtilityTools::FindChildRecursion(head, name) : nullptr;
}

// The comparison is exact and includes the length, so a set recorded with a different number of
// groups never matches.
bool Test_ScreenShot::CheckFaceValues(const std::vector<float>& values) const {
    for (const auto& set : changeFaceValuesDataList)
        if (set == values) return true;
    return false;
}

bool Test_ScreenShot::ChangeFace() {
    auto* mesh = Mesh();
    if (!mesh) {
        engine::Debug::LogError("Test_ScreenShot: 没有角色或滑杆组，无法捏脸");
        return false;
    }
    const auto& groups = mesh->modifyDataGroups->groups();
    auto& random = engine::Random::Shared();
    std::vector<float> values(groups.size());
    bool fresh = false;
    // The bound is inclusive: one first draw plus kMaxRedraws redraws, 1001 in all. A redraw
    // replaces the values of all groups, not just one. The limit ends the loop when few or no
    // combinations are left, as with a role that has very few groups.
    for (int attempt = 0; attempt <= kMaxRedraws && !fresh; ++attempt) {
        for (std::size_t i = 0; i < groups.size(); ++i) {
            const auto [lo, hi] = DrawRange(groups[i]->name);
            values[i] = RoundTenth(random.Range(lo, hi));
        }
        fresh = !CheckFaceValues(values);
    }
    if (!fresh) {
        engine::Debug::LogError("Test_ScreenShot: 重画" + std::to_string(kMaxRedraws) +
                                "次仍无新的捏脸数值，所有组合都已用过");
        return false;
    }
    // The set is recorded even with CreatDefaultFace, where the groups' own values are shown
    // instead of the drawn ones.
    changeFaceValuesDataList.push_back(values);
    for (std::size_t i = 0; i < groups.size(); ++i)
        mesh->UpdateBones(groups[i]->name, CreatDefaultFace ? groups[i]->value : values[i], "");
    return true;
}

bool Test_ScreenShot::SaveBonesDataToJson(const std::string& fileName) {
    auto* mesh = Mesh();
    if (!mesh || !Role()) {
        engine::Debug::LogError("Test_ScreenShot: 没有角色或滑杆组，无法存储骨骼数据");
        return false;
    }
    Json out = Json::object();
    for (const auto& group : mesh->modifyDataGroups->groups()) {
        for (const auto& m : group->modifys) {
            auto* bone = HeadBone(m.name);
            if (!bone) {
                engine::Debug::LogError("存储截图数据时，未找到骨骼：" + m.name);
                // A missing bone only leaves its entry out; the remaining channels are still
                // written and the save can still succeed.
                continue;
            }
            std::string key;
            float value;
            // A channel kind without a suffix is logged but still written, under the bare bone
            // name and with a value that starts at -1.
            if (!m.NameSuffix().empty()) {
                key = m.Key();
                value = ReadChannel(*bone, m.type);
            } else {
                engine::Debug::LogError("存储截图数据时，骨骼类型错误");
                key = m.name;
                value = -1;
            }
            // Turns an angle past 180 into its negative equal before the range is applied: 350
            // becomes -10. In a channel from -20 to 20 the next line then gives (-10 + 20) / 40 =
            // 0.25, where 350 itself would give 9.25.
            if (value > 180) value -= 360;
            // Stores the position within the channel's range, the inverse of the mapping in
            // LoadBonseDataFromJson. Equal bounds would divide by zero and give 0 instead. Nothing
            // is clamped, so a bone outside its range gives a value below 0 or above 1.
            if (BoneDataForOne) value = m.max != m.min ? (value - m.min) / (m.max - m.min) : 0.f;
            // A value whose text form needs an exponent is stored as plain 0.
            if (FormatFloat(value).find('E') != std::string::npos) value = 0;
            // Groups may share a channel; the first one met supplies the value and later ones are
            // logged and dropped.
            if (out.contains(key)) {
                engine::Debug::LogError("骨骼数据存在问题：" + key + "\t" + std::to_string(static_cast<int>(m.type)));
                continue;
            }
            out[key] = static_cast<double>(value);
        }
    }
    return WriteText(Join(ScreenShotPngAndDataSavePath, fileName + ".json"), out.dump(2));
}

void Test_ScreenShot::LoadBonseDataFromJson(const std::string&, const std::string& jsonPath) {
    auto* mesh = Mesh();
    if (!mesh || !Role()) {
        engine::Debug::LogError("Test_ScreenShot: 没有角色或滑杆组，无法读取骨骼数据");
        return;
    }
    const auto data = ReadObject(jsonPath, "读取数据并捏脸");
    if (!data) return;
    for (const auto& [key, item] : data->items()) {
        std::string boneName, suffix;
        // A malformed member is logged and skipped by itself, so the rest of the file still
        // reaches the bones.
        if (!SplitKey(key, boneName, suffix) || !item.is_number()) {
            engine::Debug::LogError("读取数据并捏脸：无效的成员 " + key);
            continue;
        }
        const float value = item.get<float>();
        auto* bone = HeadBone(boneName);
        if (!bone) {
            engine::Debug::LogError(kMissingBone + boneName);
            continue;
        }
        // The last channel of that bone and kind gives the value; a member no
        // channel matches sets nothing.
        std::optional<float> target;
        avatar::ModifyType type{};
        for (const auto& group : mesh->modifyDataGroups->groups())
            for (const auto& m : group->modifys)
                if (m.name == boneName && !m.NameSuffix().empty() && suffix == m.NameSuffix()) {
                    // Maps the stored fraction back onto the channel's range: 0.25 in a channel
                    // from -20 to 20 gives -20 + 40 * 0.25 = -10. Values outside 0 to 1 extend
                    // past the range.
                    target = m.min + (m.max - m.min) * value;
                    type = m.type;
                }
        if (target) avatar::ApplyChannel(*bone, type, *target);
    }
}

// Rewrites the whole list each time, one row per set, with the values in the order of the slider
// groups. Reordering the groups would change what the stored rows mean.
void Test_ScreenShot::SaveData() {
    Json sets = Json::array();
    for (const auto& set : changeFaceValuesDataList) {
        Json row = Json::array();
        // Widened to double, 0.3f is written as 0.30000001192092896. Reading it with get<float>()
        // returns the same float, so stored sets still compare equal to newly drawn ones.
        for (float v : set) row.push_back(static_cast<double>(v));
        sets.push_back(std::move(row));
    }
    WriteText(Join(ScreenShotPngAndDataSavePath, "ValueData.json"), sets.dump());
}

void Test_ScreenShot::CheckAlreadyUseDataFromJson() {
    const std::string path = Join(ScreenShotPngAndDataSavePath, "ValueData.json");
    // A missing file is created empty. Empty text is not valid JSON, so the parse below is
    // discarded and the list simply ends up empty.
    if (!engine::File::Exists(path) && !WriteText(path, "")) return;
    const auto text = engine::File::ReadAllText(path);
    // The file replaces the list rather than adding to it. Because the clearing comes before the
    // checks, an unreadable file or one that is not an array leaves no sets at all.
    changeFaceValuesDataList.clear();
    if (!text) return;
    const Json j = Json::parse(*text, nullptr, false);
    if (j.is_discarded() || !j.is_array()) return;
    for (const auto& row : j) {
        if (!row.is_array()) continue;
        std::vector<float> set;
        for (const auto& v : row)
            if (v.is_number()) set.push_back(v.get<float>());
        changeFaceValuesDataList.push_back(std::move(set));
    }
}

// Both parameters are taken by value because the routine outlives the call that made it;
// references to a caller's temporaries would dangle after the first suspension.
engine::Routine Test_ScreenShot::ScreenShotTex(std::string fileName, std::function<void()> callback) {
    // The capture needs a finished picture, so it waits until the frame has been drawn.
    co_await engine::WaitForEndOfFrame{};
    // Cleared at the start of each capture and set again only after the file is written, so a
    // missing picture, an empty encoding and a failed write all read as failure.
    captureOk_ = false;
    if (auto picture = engine::ScreenCapture::CaptureScreenshotAsTexture()) {
        const auto png = picture->EncodeToPNG();
        std::string error;
        const std::string folder = engine::Path::GetDirectoryName(engine::Path::Normalize(fileName));
        if (!folder.empty()) engine::Directory::CreateDirectory(folder);
        if (!png.empty() && engine::File::WriteAllBytes(fileName, png, &error))
            captureOk_ = true;
        else
            engine::Debug::LogError("Test_ScreenShot: cannot write " + fileName + ": " + error);
    } else {
        engine::Debug::LogError("Test_ScreenShot: no screen to capture");
    }
    // The callback means success; a caller that must know about a failure has to look at
    // captureOk_ after awaiting.
    if (captureOk_ && callback) callback();
}

void Test_ScreenShot::HoldRole() {
    // An animator left running could move the bones between the sculpting and the picture. The
    // role may also have none.
    if (auto* animator = m_RoleInfo->RoleAnimator.get()) {
        animator->setSpeed(0);
        animator->setEnabled(false);
    }
    SetChildActive(Role()->transform(), "R", false);
}

void Test_ScreenShot::StartChangeFaceAndScreenShotAndSaveJson() {
    if (batchRunning()) {
        engine::Debug::LogError("Test_ScreenShot: 批处理进行中，请等待结束");
        return;
    }
    auto* role = Role();
    if (!Mesh() || !role) {
        engine::Debug::LogError("Test_ScreenShot: 没有角色或滑杆组，无法开始批处理");
        return;
    }
    HoldRole();
    if (auto* panels = engine::GameObject::Find("Panels")) panels->SetActive(false);
    // Set before the routine is started, so a second press is refused at once. The routine sets it
    // again for callers that start it directly.
    sculptRunning_ = true;
    StartCoroutine(StartAudoScreen());
}

engine::Routine Test_ScreenShot::StartAudoScreen() {
    sculptRunning_ = true;
    // The count belongs to the component and is not reset between runs, so a new start continues
    // the numbering. With 10 pictures saved and a limit of 10 nothing happens; raising the limit
    // to 15 adds numbers 10 to 14.
    while (AlreadySaveScreenShotCount < RecordNumberOfTime) {
        // Runs before this turn's draw, so at count 100 the file holds the sets recorded up to
        // then, without the one about to be drawn.
        if (AlreadySaveScreenShotCount % 100 == 0) SaveData();
        if (!ChangeFace()) break;
        // Gives the new face a complete frame before its bones are read. The capture then waits
        // for the end of the following frame, so the JSON and the picture show the same face.
        co_await engine::WaitForEndOfFrame{};
        co_await engine::NextFrame{};
        const std::string name = "ChangeFaceScreenShot_" + std::to_string(AlreadySaveScreenShotCount);
        if (!SaveBonesDataToJson(name)) break;
        engine::Routine shot = ScreenShotTex(Join(ScreenShotPngAndDataSavePath, name + ".png"), nullptr);
        co_await std::move(shot);
        if (!captureOk_) break;
        // The number advances only when both files are written. After a failed turn the next start
        // uses the same number again and replaces its bone-value file.
        ++AlreadySaveScreenShotCount;
    }
    sculptRunning_ = false;
}

void Test_ScreenShot::StartLoadJsonAndScreenShot() {
    if (batchRunning()) {
        engine::Debug::LogError("Test_ScreenShot: 批处理进行中，请等待结束");
        return;
    }
    if (!Mesh() || !Role()) {
        engine::Debug::LogError("Test_ScreenShot: 没有角色或滑杆组，无法开始批处理");
        return;
    }
    if (!engine::Directory::Exists(engine::Path::Normalize(ScreenShotDataLoadPath))) {
        engine::Debug::LogError("Test_ScreenShot: 找不到文件夹 " + ScreenShotDataLoadPath);
        return;
    }
    HoldRole();
    SetChildActive(transform(), "Panels", false);
    loadRunning_ = true;
    // The callback undoes the hiding of the panels and the stopping of the animator. It tests the
    // record again because many frames pass before it runs.
    StartCoroutine(StartAudoScreen_LoadData([this] {
        SetChildActive(transform(), "Panels", true);
        if (auto* animator = m_RoleInfo ? m_RoleInfo->RoleAnimator.get() : nullptr) {
            animator->setSpeed(1);
            animator->setEnabled(true);
        }
    }));
}

engine::Routine Test_ScreenShot::StartAudoScreen_LoadData(std::function<void()> callback) {
    loadRunning_ = true;
    const auto files = engine::Directory::GetFiles(engine::Path::Normalize(ScreenShotDataLoadPath));
    // A listing that failed is treated as an empty folder, so the flag is still cleared and the
    // callback still runs. The conditional yields a copy of the list, which the loop keeps alive
    // across its suspensions.
    for (const auto& file : files ? *files : std::vector<std::string>{}) {
        LoadBonseDataFromJson(m_RoleInfo ? m_RoleInfo->RoleId : std::string(), file);
        std::string name = engine::Path::GetFileName(file);
        // Cuts at the first dot, not the last: "face_3.json" is shot as "face_3.png", and
        // "face_3.old.json" would be too.
        name = name.substr(0, name.find('.'));
        const std::string picture = Join(ScreenShotPngSavePath, name + ".png");
        // Named first: temporaries inside a co_await expression are not safe
        // with this compiler.
        std::function<void()> done = [picture] { engine::Debug::Log("截图完成：\t" + picture); };
        engine::Routine shot = ScreenShotTex(picture, std::move(done));
        // The result is not examined, so one failed picture does not stop the remaining files.
        co_await std::move(shot);
    }
    loadRunning_ = false;
    if (callback) callback();
}

void Test_ScreenShot::LoadDataFile() {
    const std::string path = engine::Path::Normalize(LoadDataPath);
    LoadBonseDataFromJson(m_RoleInfo ? m_RoleInfo->RoleId : std::string(),
                          path.starts_with('/') ? path : Join(ScreenShotPngAndDataSavePath, path));
}

void Test_ScreenShot::LoadOneFaceDataFromJson() { LoadDataFile(); }

void Test_ScreenShot::StepDataPath(int step) {
    // Traced with "ChangeFaceScreenShot_61.json" and step 1: the prefix is "ChangeFaceScreenShot",
    // the rest "61.json", the number 61 and the extension "json", which makes
    // "ChangeFaceScreenShot_62.json". Text between a second "_" and the end is not considered.
    const auto under = LoadDataPath.find('_');
    std::optional<int> number;
    std::string prefix, extension;
    if (under != std::string::npos) {
        prefix = LoadDataPath.substr(0, under);
        std::string second = LoadDataPath.substr(under + 1);
        second = second.substr(0, second.find('_'));
        const auto dot = second.find('.');
        if (dot != std::string::npos) {
            const std::string rest = second.substr(dot + 1);
            extension = rest.substr(0, rest.find('.'));
            number = ParseInt32(second.substr(0, dot));
            // Only plain decimal digits with an optional sign count.
            if (second.substr(0, dot).find_first_not_of("-0123456789") != std::string::npos) number.reset();
        }
    }
    if (!number) {
        engine::Debug::LogError("Test_ScreenShot: 文件名不是 前缀_编号.扩展名：" + LoadDataPath);
        return;
    }
    // The sum is made in long long, so stepping past the largest 32-bit number does not overflow.
    // The new name is kept even when its file cannot be loaded, which lets repeated presses cross
    // a gap in the numbering.
    LoadDataPath = prefix + "_" + std::to_string(static_cast<long long>(*number) + step) + "." + extension;
    LoadDataFile();
}

void Test_ScreenShot::LoadNextFaceDataFromJson() { StepDataPath(1); }
void Test_ScreenShot::LoadLastFaceDataFromJson() { StepDataPath(-1); }

void Test_ScreenShot::AmendJson() {
    auto* mesh = Mesh();
    if (!mesh || !Role()) {
        engine::Debug::LogError("Test_ScreenShot: 没有角色或滑杆组，无法处理数据");
        return;
    }
    const std::string from = engine::Path::Normalize(OldJsonPath), to = engine::Path::Normalize(NewJsonPath);
    if (OldJsonPath.empty() || NewJsonPath.empty() || !engine::Directory::Exists(from) ||
        !engine::Directory::Exists(to)) {
        engine::Debug::LogError("Test_ScreenShot: 找不到旧数据或新数据文件夹：" + OldJsonPath + " / " + NewJsonPath);
        return;
    }
    const auto files = engine::Directory::GetFiles(from);
    for (const auto& file : files ? *files : std::vector<std::string>{}) {
        const auto data = ReadObject(file, "处理数据");
        if (!data) continue;
        Json out = Json::object();
        for (const auto& [key, item] : data->items()) {
            std::string boneName, suffix;
            if (!SplitKey(key, boneName, suffix) || !item.is_number()) continue;
            const float value = item.get<float>();
            // Only logged: the conversion uses the channel's range and not the bone, so the member
            // is still converted.
            if (!HeadBone(boneName)) engine::Debug::LogError(kMissingBone + boneName);
            for (const auto& group : mesh->modifyDataGroups->groups())
                for (const auto& m : group->modifys) {
                    if (m.name != boneName || m.NameSuffix().empty() || suffix != m.NameSuffix()) continue;
                    // Old values are fractions of the maximum alone, while the new form is the
                    // position between minimum and maximum. In a channel from -20 to 20 an old 0.5
                    // means 10 and becomes (10 + 20) / 40 = 0.75. An old 17.5 means 350, which
                    // wraps to -10 and becomes 0.25.
                    float d = m.max * value;
                    if (d >= 180) {
                        engine::Debug::Log("处理一次错误数据");
                        d -= 360;
                    }
                    const std::string outKey = m.Key();
                    // A key made twice keeps its first value.
                    if (!out.contains(outKey))
                        out[outKey] = static_cast<double>(m.max != m.min ? (d - m.min) / (m.max - m.min) : 0.f);
                }
        }
        // The result keeps the old file's name, and a file of that name in the new folder is
        // overwritten.
        const std::string path = engine::Path::Combine(to, engine::Path::GetFileName(file));
        engine::Debug::Log(path);
        if (WriteText(path, out.dump(2))) engine::Debug::Log("存一个新文件" + path);
    }
}

void Test_ScreenShot::DeleteJsonByPng() {
    engine::Debug::Log("点击");
    const std::string folder = engine::Path::Normalize(FilePath);
    const auto files = engine::Directory::GetFiles(folder);
    // No listing means the folder could not be read, which is reported; an empty folder gives an
    // empty list and passes silently.
    if (!files) {
        engine::Debug::LogError("Test_ScreenShot: 找不到文件夹 " + FilePath);
        return;
    }
    for (const auto& file : *files) {
        if (!file.ends_with(".json")) continue;
        // Five is the length of ".json": "face_3.json" stays only if "face_3.png" lies beside it.
        // The listing was taken beforehand, so deleting does not disturb the loop.
        const std::string picture = file.substr(0, file.size() - 5) + ".png";
        if (!engine::File::Exists(picture)) engine::File::Delete(file);
    }
}

}  // namespace stage
