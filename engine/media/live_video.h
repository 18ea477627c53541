#pragma once
// LiveVideo: a capture device (a V4L2 camera, "/dev/videoN") read on a
// thread of its own; the newest picture is kept as RGBA8, bottom row first.
// Open, read and close from one owner thread (the main loop); the decoding
// thread touches only the object's own buffers, under its lock.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class LiveVideo {
public:
    // Null with `*error` set when the device cannot be opened or has no
    // video stream.
    static std::unique_ptr<LiveVideo> Open(const std::string& device, std::string* error = nullptr);
    ~LiveVideo();
    LiveVideo(const LiveVideo&) = delete;
    LiveVideo& operator=(const LiveVideo&) = delete;

    // The newest picture if it is newer than `serial` (which is then moved
    // on); false when nothing new came.
    bool TakeNewer(std::uint64_t& serial, int& width, int& height, std::vector<std::uint8_t>& rgba);

    struct State;

private:
    explicit LiveVideo(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace engine
