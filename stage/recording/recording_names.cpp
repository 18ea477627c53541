/*
 * Turns a moment into a time-stamped path in the encoder's output folder and steps the moment
 * forward until the existence check finds nothing there; no file is created, so a name counts as
 * taken only once something is written to it.
 */
#include "stage/recording/recording_names.h"

#include <ctime>
#include <filesystem>

#include <fmt/format.h>

#include "engine/core/wall_clock.h"
#include "engine/media/media_encoder.h"

namespace stage {

std::string RecordingNames::Format(std::chrono::system_clock::time_point when, const std::string& extension) {
    auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count() % 1000;
    // The remainder keeps the sign of the count: a moment 1 ms before the epoch gives -1, which
    // becomes 999.
    if (millis < 0) millis += 1000;
    const std::tm local = engine::WallClock::Local(when);
    return fmt::format("recording_{:04}_{:02}_{:02}_{:02}_{:02}_{:02}_{:03}{}", local.tm_year + 1900, local.tm_mon + 1,
                       local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, millis, extension);
}

std::string RecordingNames::Next(const std::string& extension) {
    const std::filesystem::path folder = engine::MediaEncoder::UseDefaultOutputFolder();
    auto when = std::chrono::time_point_cast<std::chrono::milliseconds>(engine::WallClock::Now());
    std::error_code ec;
    for (;;) {
        std::filesystem::path path = folder / Format(when, extension);
        if (!std::filesystem::exists(path, ec)) return path.string();
        when += std::chrono::milliseconds(1);
    }
}

}  // namespace stage
