/*
 * Puts a host behind the stage's AndroidLink that stores each block it is sent in a HostRecord
 * shared with the test. The factory and each host it makes hold the record by shared_ptr, so the
 * record outlives a host that the stage drops. Host calls write to it under its mutex, whichever
 * thread they come from.
 */
#pragma once
// A host application that records what the stage sends it.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bridge/host_interface.h"

namespace stage_test {

struct HostRecord {
    std::mutex mutex;
    std::vector<std::pair<std::string, std::vector<std::string>>> answers;
    std::shared_ptr<stage::IAndroidCallUnity> proxy;
    int made = 0;
    bool failCalls = false;

    // Returns a copy taken under the lock, so a caller can walk it while other threads still
    // append.
    std::vector<std::pair<std::string, std::vector<std::string>>> Answers() {
        std::lock_guard lock(mutex);
        return answers;
    }
    std::vector<std::vector<std::string>> PayloadsOf(const std::string& name) {
        std::vector<std::vector<std::string>> out;
        for (auto& [n, p] : Answers())
            if (n == name) out.push_back(p);
        return out;
    }
};

class RecordingHost final : public stage::HostApplication {
public:
    explicit RecordingHost(std::shared_ptr<HostRecord> record) : record_(std::move(record)) {}
    void RegistrerUnityMethod(std::shared_ptr<stage::IAndroidCallUnity> proxy) override {
        std::lock_guard lock(record_->mutex);
        record_->proxy = std::move(proxy);
    }
    void callBlock(const std::string& name, const std::vector<std::string>& payload) override {
        std::lock_guard lock(record_->mutex);
        // Throws before the append, so a refused call leaves no entry in answers.
        if (record_->failCalls) throw std::runtime_error("host refused " + name);
        record_->answers.emplace_back(name, payload);
    }

private:
    std::shared_ptr<HostRecord> record_;
};

inline std::shared_ptr<HostRecord> InstallRecordingHost() {
    auto record = std::make_shared<HostRecord>();
    stage::AndroidLink::SetHostFactory([record] {
        std::lock_guard lock(record->mutex);
        ++record->made;
        return std::make_shared<RecordingHost>(record);
    });
    return record;
}

}  // namespace stage_test
