#pragma once
// Util and UnityPath: storage paths, the blocking read of packaged files,
// zip helpers, version and time conversions, small file and data helpers.
// Class-level operations; each runs on the caller's thread. Those touching
// engine services (the packaged read, JSON mapping) belong on the main thread.
//
// Paths: the packaged assets are addressed in the phone's form,
// "jar:file://" + data folder + "!/assets/" + name; on this machine such an
// address resolves to the package folder (Application::streamingAssetsPath).

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/core/math.h"

namespace engine {
class Transform;
}

namespace stage {

class Util {
public:
    static std::string DevicePersistentPath();
    // With its trailing "/" ("jar:file://<data>!/assets/" on the phone).
    static std::string DeviceStreamingAssetsPath();

    // Reads a packaged file whole, blocking. The first-character skip of the
    // settings readers is theirs, not this read's. A missing file logs an
    // error and gives nothing.
    static std::optional<std::string> UnityWebRequestJsonString(const std::string& fileName);
    // The same for any packaged address (the "jar:file://...!/assets/" form,
    // a "file://" address or a plain path), as bytes.
    static std::optional<std::vector<std::uint8_t>> ReadPackaged(const std::string& address,
                                                                 std::string* error = nullptr);
    // The local path a packaged address stands for on this machine.
    static std::string ResolvePackagedAddress(const std::string& address);

    // Sets the inner text of each child of `Info` named `key1` and saves the
    // document back (once per match). Logs and leaves the file on failure.
    static void UpdateXMLDate(const std::string& path, const std::string& key1, const std::string& value);

    // Unpacks `zipFilePath` into `targetPath`; entries that would land outside
    // it are skipped with an error. Logs "解压完成" at the end.
    static void DecompressToDirectory(const std::string& targetPath, const std::string& zipFilePath);
    static void DecompressToDirectory(std::vector<std::uint8_t> source, const std::string& targetPath);

    // Packs one file into zipPath + name-without-extension + ".zip" (no
    // separator added), one entry named after the file.
    static void ZipFile(const std::string& filePath, const std::string& zipPath);

    // new >= old, component by component over 2 to 4 dot-separated numbers;
    // an absent component is below any present one. False when either is
    // empty; throws std::invalid_argument for text that is not a version.
    static bool CompareVersion(const std::string& new_version, const std::string& old_version);

    // RGBA bytes in pixel order; nothing for an empty array.
    static std::optional<std::vector<std::uint8_t>> Color32ArrayToByteArray(std::span<const engine::Color32> colors);

    // {"x":..,"y":..,"z":..}; absent members are 0. Text that is not a JSON
    // object gives the zero vector with an error in the log.
    static engine::Vector3 JsonToVec(const std::string& pos);

    static bool IsExitTrans(std::span<engine::Transform* const> transforms, const std::string& name);

    // Whole seconds since 1970-01-01 00:00 UTC, fraction dropped.
    static std::int64_t ConvertDateTimep(std::chrono::system_clock::time_point time);
    // A second (or, cut to 10 digits, millisecond) stamp as a time; throws
    // std::invalid_argument for text that is not an integer.
    static std::chrono::system_clock::time_point GetTime(const std::string& timeStamp);

    // Creates the folder up to the last "/", replaces the file, writes all
    // bytes. False on any failure, a path without "/" included.
    static bool CreatFile(const std::string& path, std::span<const std::uint8_t> bytes);

    // Kept for the script module's bindings; they do nothing.
    static void AnimCopy(const void* clip, const std::string& path);
};

class UnityPath {
public:
    static std::string DevicePersistentPath();
    // As Util's, without the trailing "/" off the phone.
    static std::string DeviceStreamingAssetsPath();
};

}  // namespace stage
