#pragma once
// Names of recordings: "recording_" + local time (engine::WallClock) "yyyy_MM_dd_HH_mm_ss_fff" +
// extension (".mp4", ".gif", or none for a JPG folder), in the encoders'
// output folder (persistent storage until something sets it). A name taken
// by a file or folder already there moves on by a millisecond, so two
// recordings started in one millisecond never share a path. Main thread.

#include <chrono>
#include <string>

namespace stage {

class RecordingNames {
public:
    static std::string Next(const std::string& extension);
    // The name for a given moment, without the folder or the in-use rule.
    static std::string Format(std::chrono::system_clock::time_point when, const std::string& extension);
};

}  // namespace stage
