/*
 * Keeps a list of child values per task and reports their mean. One map holds the values, a second
 * the started flag and a third the polling routine, all keyed by task name. The usual order is
 * CreateTask, SetTaskState with true, then CheckTask; between its waits the routine picks up what
 * UpdateTaskProgress has stored.
 */
#include "core/progress_manager.h"

#include <memory>

#include "core/hotfix_helper.h"
#include "engine/core/debug.h"

namespace stage {

namespace {
std::unique_ptr<ProgressManager>& Slot() {
    static std::unique_ptr<ProgressManager> instance;
    return instance;
}
}  // namespace

ProgressManager& ProgressManager::Instance() {
    if (!Slot()) Slot() = std::make_unique<ProgressManager>();
    return *Slot();
}

void ProgressManager::Reset() { Slot().reset(); }

float* ProgressManager::Find(Children& children, const std::string& name) {
    for (auto& [child, value] : children)
        if (child == name) return &value;
    return nullptr;
}

// Also restarts a known task: its children go and the flag falls to false, but a registered poller
// is left alone.
void ProgressManager::CreateTask(const std::string& taskName) {
    taskMap[taskName].clear();
    taskStateMap[taskName] = false;
}

void ProgressManager::CreateTask(const std::string& taskName, const std::vector<std::string>& childTaskNames) {
    CreateTask(taskName);
    for (const auto& child : childTaskNames) AddTask(taskName, child);
}

void ProgressManager::AddTask(const std::string& taskName, const std::string& childTaskName) {
    if (!taskMap.count(taskName)) CreateTask(taskName);
    Children& children = taskMap[taskName];
    // A child name stays unique in the list, so adding it twice resets it to 0 and does not change
    // the divisor of the mean.
    if (float* value = Find(children, childTaskName)) *value = 0;
    else children.emplace_back(childTaskName, 0.f);
}

void ProgressManager::UpdateTaskProgress(const std::string& taskName, const std::string& childTaskName, float progress) {
    // Remembered before CreateTask runs, so a missing task logs one error and not a second for its
    // child; the value is stored in either case.
    bool known = taskMap.count(taskName) > 0;
    if (!known) {
        engine::Debug::LogError("不存在的任务名：" + taskName);
        CreateTask(taskName);
    }
    Children& children = taskMap[taskName];
    if (float* value = Find(children, childTaskName)) {
        *value = progress;
        return;
    }
    if (known) engine::Debug::LogError("不存在的任务Id：" + taskName + ":" + childTaskName);
    children.emplace_back(childTaskName, progress);
}

void ProgressManager::SetTaskState(const std::string& taskName, bool state) {
    auto it = taskStateMap.find(taskName);
    if (it == taskStateMap.end() || !taskMap.count(taskName)) {
        engine::Debug::LogError("未创建的任务:" + taskName);
        return;
    }
    it->second = state;
}

bool ProgressManager::GetTaskState(const std::string& taskName) {
    auto it = taskStateMap.find(taskName);
    if (it == taskStateMap.end()) {
        engine::Debug::LogError("未创建的任务:" + taskName);
        return false;
    }
    return it->second;
}

float ProgressManager::GetProgressFormId(const std::string& taskName, const std::string& childTaskName) {
    auto it = taskMap.find(taskName);
    if (it == taskMap.end()) {
        engine::Debug::LogError("不存在的任务名：" + taskName);
        return -1;
    }
    float* value = Find(it->second, childTaskName);
    if (!value) {
        engine::Debug::LogError("不存在的任务Id：" + taskName + ":" + childTaskName);
        return -1;
    }
    return *value;
}

float ProgressManager::GetProgress(const std::string& taskName) {
    auto it = taskMap.find(taskName);
    if (it == taskMap.end()) {
        engine::Debug::LogError("不存在的任务名：" + taskName);
        return -1;
    }
    if (it->second.empty()) {
        engine::Debug::LogError("任务数为0：" + taskName);
        return -1;
    }
    float sum = 0;
    for (auto& [child, value] : it->second) sum += value;
    // Children at 1, 0.5 and 0 give 1.5 / 3 = 0.5. The empty check above keeps the divisor from
    // being zero.
    return sum / static_cast<float>(it->second.size());
}

float ProgressManager::GetProgress(const std::vector<std::string>& taskNames) {
    if (taskNames.empty()) {
        engine::Debug::LogError("总任务数为0");
        return -1;
    }
    // Tasks weigh the same whatever their child counts: one task with a single child at 1 and
    // another with three at 0 give (1 + 0) / 2 = 0.5, not 0.25.
    float sum = 0;
    for (const auto& name : taskNames) sum += GetProgress(name);
    return sum / static_cast<float>(taskNames.size());
}

// The name and callback are taken by value because the coroutine outlives the call that passes
// them. The started flag is tested once, before the first report, so it must be set before
// CheckTask.
engine::Routine ProgressManager::Poll(std::string taskName, std::function<void(float)> action, float waitSec) {
    // The manager may be reset while the routine waits; reach it afresh.
    if (!ProgressManager::Instance().taskMap.count(taskName) || !ProgressManager::Instance().GetTaskState(taskName)) {
        engine::Debug::LogError("任务未开始：" + taskName);
        co_return;
    }
    while (true) {
        float mean = ProgressManager::Instance().GetProgress(taskName);
        action(mean);
        // The callback has received the 1 by now. The test is exact: children at 1.5 and 1 give
        // 1.25, and polling goes on.
        if (mean == 1.f) co_return;
        co_await engine::WaitForSeconds{waitSec};
    }
}

void ProgressManager::CheckTask(const std::string& taskName, std::function<void(float)> action, float waitSec) {
    taskCoroutines[taskName] = HotFixHelper::Instance()->StartCoroutine(Poll(taskName, std::move(action), waitSec));
}

void ProgressManager::StopTask(const std::string& taskName) {
    SetTaskState(taskName, false);
    // Clearing the flag does not end a running poller, so the routine has to be stopped as well.
    CloseCheck(taskName);
}

void ProgressManager::CloseCheck(const std::string& taskName) {
    auto it = taskCoroutines.find(taskName);
    if (it == taskCoroutines.end()) {
        engine::Debug::Log("未在检测的任务：" + taskName);
        return;
    }
    // The handle stays in the map after the stop, so poller still returns it.
    if (HotFixHelper* host = HotFixHelper::Existing()) host->StopCoroutine(it->second);
    else engine::RoutineScheduler::Stop(it->second);
}

engine::RoutineHandle ProgressManager::poller(const std::string& taskName) const {
    auto it = taskCoroutines.find(taskName);
    return it == taskCoroutines.end() ? engine::RoutineHandle{} : it->second;
}

}  // namespace stage
