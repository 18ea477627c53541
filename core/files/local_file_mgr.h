#pragma once
// Whole files into memory. One lazily made instance, no lock: main thread.

#include <cstdint>
#include <string>
#include <vector>

namespace stage {

class LocalFileMgr {
public:
    static LocalFileMgr& Instance();

    // The engine's persistent data path + "/", set when the instance is made
    // (`GetBuffer` does not use it).
    std::string LocalFilePath;

    // Every byte of the file at `path`, read until the file's length is
    // filled; throws `std::runtime_error` with the file system's reason for a
    // missing or unreadable file.
    std::vector<std::uint8_t> GetBuffer(const std::string& path) const;

    static void Reset();  // tests: the next `Instance()` is made anew

private:
    LocalFileMgr();
};

}  // namespace stage
