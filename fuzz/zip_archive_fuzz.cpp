// Zip archives from outside: listing, whole-entry reads and a confined,
// capped unpack into a scratch folder must refuse or succeed, never crash,
// and never write outside the folder.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/debug.h"
#include "engine/io/storage.h"
#include "engine/io/zip_archive.h"

namespace {

std::string Scratch() {
    static const std::string root = [] {
        auto p = std::filesystem::temp_directory_path() / ("stage-zip-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(p);
        return p.string();
    }();
    return root;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::Debug::SetConsoleSink([](engine::LogType, std::string_view) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto zip = engine::ZipArchive::OpenBytes(std::vector<std::uint8_t>(data, data + size));
    if (!zip) return 0;
    for (const std::string& name : zip->EntryNames()) zip->Read(name);
    const std::string folder = Scratch() + "/out";
    zip->ExtractReplacing(folder, nullptr, 1 << 24);
    // Only the folder may have been written to: nothing beside it.
    for (const auto& e : std::filesystem::directory_iterator(Scratch()))
        if (e.path().filename() != "out") std::abort();
    engine::Directory::Delete(folder);
    return 0;
}
