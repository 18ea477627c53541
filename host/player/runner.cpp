/*
 * Plays script lines one after another, stopping at the first that fails. RunLine sends host and
 * queued native calls through HostThread, which blocks the caller until the work has run, while
 * frames, input and NativeGet run on the calling thread. Answers come back through OnAnswer, which
 * counts them by name and prints them; a wait line runs frames until the count exceeds what
 * earlier waits have claimed. One mutex guards the received and claimed counts and the output
 * stream, so it must not be held while calling WriteLine or running a frame.
 */
#include "host/player/runner.h"

#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/core/base64.h"
#include "engine/core/text_encoding.h"
#include "engine/ui/ui_driver.h"
#include "engine/core/application.h"
#include "engine/core/player.h"
#include "engine/core/time.h"
#include "engine/io/path.h"
#include "engine/io/storage.h"

namespace stage_player {

using json = nlohmann::ordered_json;

namespace {

// Well-formed UTF-8: decoding replaces every malformed byte, so only valid
// text encodes back to the same bytes.
bool IsUtf8(const std::string& text) {
    std::string again;
    again.reserve(text.size());
    for (char32_t c : engine::Utf8CodePoints(text)) again += engine::Utf8Encode(c);
    return again == text;
}

}  // namespace

// thread_ is the last member declared, so the mutex, the queue and the stop flag are already built
// when Loop starts using them.
HostThread::HostThread() : thread_([this] { Loop(); }) {}

HostThread::~HostThread() {
    {
        // The flag changes under the mutex so that Loop can't test it, miss the wake-up and then
        // sleep for good.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

// The queued closure refers to locals of this call, which is sound only because the call doesn't
// return before the closure has signalled. Must not be called from the host thread itself: it
// would wait for an entry that only that same thread can run.
void HostThread::Call(std::function<void()> work) {
    std::mutex doneMutex;
    std::condition_variable doneWake;
    bool done = false;
    {
        std::lock_guard lock(mutex_);
        queue_.push_back([&] {
            work();
            // Held through the notify, so the waiting caller can't return and destroy doneWake
            // while it is still being signalled.
            std::lock_guard doneLock(doneMutex);
            done = true;
            doneWake.notify_all();
        });
    }
    wake_.notify_all();
    std::unique_lock doneLock(doneMutex);
    doneWake.wait(doneLock, [&] { return done; });
}

void HostThread::Loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        // An empty queue after the wait means stopping_ is set; entries queued before the stop are
        // still run first.
        if (queue_.empty()) return;
        auto work = std::move(queue_.front());
        queue_.pop_front();
        // Released while the work runs, so other threads can queue entries meanwhile.
        lock.unlock();
        work();
        lock.lock();
    }
}

Runner::Runner(Options options, StageServices services)
    : options_(std::move(options)), services_(std::move(services)) {}

void Runner::OnAnswer(const std::string& name, const std::vector<std::string>& payload) {
    json line;
    line["frame"] = engine::Time::frameCount();
    line["name"] = name;
    line["payload"] = payload;
    {
        // Scoped to the count alone, because WriteLine locks the same non-recursive mutex.
        std::lock_guard lock(mutex_);
        ++received_[name];
    }
    // Payload texts are the stage's own bytes; a stray invalid sequence is
    // shown as U+FFFD rather than dropping the whole answer.
    WriteLine(line.dump(-1, ' ', false, json::error_handler_t::replace));
}

int Runner::answersReceived(const std::string& name) const {
    std::lock_guard lock(mutex_);
    // Looks up with find, so asking about an unknown name gives 0 without adding an entry.
    const auto it = received_.find(name);
    return it == received_.end() ? 0 : it->second;
}

void Runner::WriteLine(const std::string& text) {
    // Held over both the write and the flush, so lines from different threads don't mix.
    std::lock_guard lock(mutex_);
    if (options_.out != nullptr) {
        *options_.out << text << '\n';
        options_.out->flush();
    }
}

int Runner::Run(const std::vector<ScriptLine>& lines) {
    for (const auto& line : lines) {
        if (!RunLine(line)) return 1;
    }
    return 0;
}

// Always returns false, so a caller can report and fail in one return statement.
bool Runner::Fail(const ScriptLine& line, const std::string& message) {
    if (options_.err != nullptr) {
        *options_.err << fmt::format("line {}: {}: {}\n", line.lineNumber, VerbName(line.verb), message);
        options_.err->flush();
    }
    return false;
}

bool Runner::ReadData(const ScriptLine& line, Bytes& data) {
    // An absolute path is used as it stands. A relative one is tried in the data folder first,
    // then in the package folder; if neither has it, the error names the data folder's path.
    std::string path = line.file.starts_with('/') ? line.file : engine::Path::Combine(options_.dataFolder, line.file);
    if (!line.file.starts_with('/') && !engine::File::Exists(path) && !options_.packageFolder.empty()) {
        const std::string packaged = engine::Path::Combine(options_.packageFolder, line.file);
        if (engine::File::Exists(packaged)) path = packaged;
    }
    std::string error;
    auto bytes = engine::File::ReadAllBytes(path, &error);
    if (!bytes) return Fail(line, fmt::format("cannot read data file {}: {}", path, error));
    data = std::move(*bytes);
    return true;
}

void Runner::PrintValue(const ScriptLine& line, const std::optional<Bytes>& value) {
    json out;
    out["frame"] = engine::Time::frameCount();
    out["call"] = line.method;
    // A value that is not UTF-8 text (a record's bytes) is printed as Base64
    // under "base64", so nothing of it is lost to the JSON line.
    const std::string text = value ? std::string(value->begin(), value->end()) : std::string();
    // A missing value prints as null, while a present but empty one prints as an empty string.
    if (value && !IsUtf8(text)) out["base64"] = engine::Base64::Encode(*value);
    else out["value"] = value ? json(text) : json(nullptr);
    WriteLine(out.dump(-1, ' ', false, json::error_handler_t::replace));
}

// Rounds a part frame up: 0.05 s at 30 fps is 1.5 frames, so 2 are run. Zero seconds gives 0
// frames.
int Runner::FramesFor(double seconds) const {
    // Stage time advances one step of 1/fps per frame; a small slack keeps
    // 1.0 s at 30 fps at exactly 30 frames despite rounding.
    return static_cast<int>(std::ceil(seconds * options_.fps - 1e-6));
}

// Each service is an optional callable, tested before use, so a script that needs an absent one
// fails at that line with a message.
bool Runner::RunLine(const ScriptLine& line) {
    auto missing = [&](std::string_view what) {
        return Fail(line, fmt::format("{} is not part of this build", what));
    };
    switch (line.verb) {
    case Verb::Host:
        if (!services_.hostCall) return missing("the host bridge");
        host_.Call([&] { services_.hostCall(line.method, line.params); });
        return true;
    case Verb::HostBytes: {
        if (!services_.hostCallBytes) return missing("the host bridge");
        Bytes data;
        if (!ReadData(line, data)) return false;
        bool result = false;
        // Writing to a local from the host thread is sound here: Call returns only after the work
        // has finished, and its mutex makes the result visible to this thread.
        host_.Call([&] { result = services_.hostCallBytes(line.method, line.params, data); });
        json out;
        out["frame"] = engine::Time::frameCount();
        out["call"] = line.method;
        out["result"] = result;
        WriteLine(out.dump(-1, ' ', false, json::error_handler_t::replace));
        return true;
    }
    case Verb::HostGet: {
        if (!services_.hostGetValue) return missing("the host bridge");
        std::optional<Bytes> value;
        host_.Call([&] { value = services_.hostGetValue(line.method, line.params); });
        PrintValue(line, value);
        return true;
    }
    case Verb::NativeGet: {
        if (!services_.nativeGetValue) return missing("the native dispatcher");
        // Called directly on this thread, unlike HostGet, which goes through the host thread.
        PrintValue(line, services_.nativeGetValue(line.method, line.params));
        return true;
    }
    case Verb::Native:
        if (!services_.nativeCall) return missing("the native dispatcher queue");
        host_.Call([&] { services_.nativeCall(line.method, line.params); });
        return true;
    case Verb::NativeBytes: {
        if (!services_.nativeCallBytes) return missing("the native dispatcher queue");
        Bytes data;
        if (!ReadData(line, data)) return false;
        host_.Call([&] { services_.nativeCallBytes(line.method, line.params, data); });
        return true;
    }
    case Verb::HostFile: {
        // Host paths go through the one guard before they meet a root.
        if (!engine::Path::IsSafeRelative(line.method))
            return Fail(line, fmt::format("host-file: {} is not a safe relative path", line.method));
        Bytes data;
        if (!ReadData(line, data)) return false;
        const std::string target = engine::Path::Combine(engine::Application::persistentDataPath(), line.method);
        std::string error;
        // The parent folder is created before the write: for "a/b.bin", folder "a" under the
        // persistent root comes first. Whichever step fails fills in the error text.
        const auto slash = target.rfind('/');
        if ((slash != std::string::npos && !engine::Directory::CreateDirectory(target.substr(0, slash), &error)) ||
            !engine::File::WriteAllBytes(target, data, &error))
            return Fail(line, fmt::format("host-file: cannot write {}: {}", target, error));
        return true;
    }
    case Verb::Input: {
        std::string error;
        auto gesture = engine::UIDriver::Parse(line.method, line.params, &error);
        if (!gesture) return Fail(line, error);
        if (!engine::UIDriver::Run(*gesture, &error)) return Fail(line, error);
        return true;
    }
    case Verb::Frames:
        engine::Player::RunFrames(line.frames);
        return true;
    case Verb::Orientation: {
        using engine::ScreenOrientation;
        // Any name other than the three tested selects LandscapeRight.
        const ScreenOrientation o = line.method == "portrait"               ? ScreenOrientation::Portrait
                                    : line.method == "portrait-upside-down" ? ScreenOrientation::PortraitUpsideDown
                                    : line.method == "landscape-left"       ? ScreenOrientation::LandscapeLeft
                                                                            : ScreenOrientation::LandscapeRight;
        engine::Screen::setOrientation(o);
        return true;
    }
    case Verb::Seconds:
        engine::Player::RunFrames(FramesFor(line.seconds));
        return true;
    case Verb::Wait: {
        // Each wait claims one answer of its name, so two waits in a row need
        // two answers, and an answer that came during earlier frames counts.
        const int limit = FramesFor(line.seconds);
        // Tests before running a frame and once more after the last: a limit of 30 gives 31 tests
        // and 30 frames, and a limit of 0 still claims an answer that is already there.
        for (int frame = 0;; ++frame) {
            {
                std::lock_guard lock(mutex_);
                // With 2 received and 1 claimed, this wait takes the second at once. A name not
                // seen before starts at 0 in both maps. The lock ends with this block, since an
                // answer arriving during Frame needs it.
                if (received_[line.method] > waited_[line.method]) {
                    ++waited_[line.method];
                    return true;
                }
            }
            if (frame >= limit) break;
            engine::Player::Frame();
        }
        return Fail(line, fmt::format("no answer \"{}\" within {} s of stage time", line.method, line.seconds));
    }
    }
    // Every case above returns, so only a verb without a case gets here.
    return Fail(line, "unknown verb");
}

}  // namespace stage_player
