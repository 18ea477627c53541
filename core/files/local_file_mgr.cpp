#include "core/files/local_file_mgr.h"

#include <memory>
#include <stdexcept>

#include "engine/core/application.h"
#include "engine/io/storage.h"

namespace stage {

namespace {

std::unique_ptr<LocalFileMgr>& Slot() {
    static std::unique_ptr<LocalFileMgr> instance;
    return instance;
}

}  // namespace

LocalFileMgr::LocalFileMgr() : LocalFilePath(engine::Application::persistentDataPath() + "/") {}

LocalFileMgr& LocalFileMgr::Instance() {
    if (!Slot()) Slot().reset(new LocalFileMgr());
    return *Slot();
}

void LocalFileMgr::Reset() { Slot().reset(); }

std::vector<std::uint8_t> LocalFileMgr::GetBuffer(const std::string& path) const {
    // ReadAllBytes loops until the whole file is read: one short read must
    // not leave the tail of the buffer zero.
    std::string error;
    auto bytes = engine::File::ReadAllBytes(path, &error);
    if (!bytes) throw std::runtime_error(error);
    return std::move(*bytes);
}

}  // namespace stage
