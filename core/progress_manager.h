#pragma once
// ProgressManager: named tasks made of named children, each child's progress
// a float from 0 to 1 (stored as given, never clamped). A task has a started
// flag and at most one registered poller: a routine on the HotFixHelper that
// reports the task's mean to a callback every `waitSec` seconds of scaled time
// until the mean is exactly 1. Misuse is logged as an error and answered with
// -1, false or nothing. One lazily made instance, main thread only (no lock).

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/routine.h"

namespace stage {

class ProgressManager {
public:
    static ProgressManager& Instance();
    static void Reset();

    void CreateTask(const std::string& taskName);
    void CreateTask(const std::string& taskName, const std::vector<std::string>& childTaskNames);
    void AddTask(const std::string& taskName, const std::string& childTaskName);
    void UpdateTaskProgress(const std::string& taskName, const std::string& childTaskName, float progress);
    void SetTaskState(const std::string& taskName, bool state);
    bool GetTaskState(const std::string& taskName);
    float GetProgressFormId(const std::string& taskName, const std::string& childTaskName);
    float GetProgress(const std::string& taskName);
    float GetProgress(const std::vector<std::string>& taskNames);

    // Starts a poller; its first report is made before this returns. It
    // replaces the task's registered poller without stopping the earlier one.
    void CheckTask(const std::string& taskName, std::function<void(float)> action, float waitSec);
    void StopTask(const std::string& taskName);
    void CloseCheck(const std::string& taskName);

    bool HasTask(const std::string& taskName) const { return taskMap.count(taskName) > 0; }
    engine::RoutineHandle poller(const std::string& taskName) const;

private:
    using Children = std::vector<std::pair<std::string, float>>;  // in insertion order
    engine::Routine Poll(std::string taskName, std::function<void(float)> action, float waitSec);
    static float* Find(Children& children, const std::string& name);

    std::map<std::string, Children> taskMap;
    std::map<std::string, bool> taskStateMap;
    std::map<std::string, engine::RoutineHandle> taskCoroutines;
};

}  // namespace stage
