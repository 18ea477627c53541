#pragma once

namespace engine {

// Something finishing later, polled from the main loop; routines can await it
// (`co_await WaitFor(op)`). Implementations live in io, gfx and the bundle layer.
class AsyncOperation {
public:
    virtual ~AsyncOperation() = default;
    virtual bool isDone() const = 0;
    // 0..1; 1 once done.
    virtual float progress() const { return isDone() ? 1.f : 0.f; }
};

}  // namespace engine
