/*
 * Answers GET requests with file bytes from an httplib server on its own thread. The constructor
 * registers the handler, binds, starts the thread and returns once the server runs or the bind has
 * failed. The destructor stops the server, then joins.
 */
#include "host/player/resource_server.h"

#include <chrono>
#include <thread>

#include <httplib.h>

#include "engine/io/path.h"
#include "engine/io/storage.h"

namespace stage_player {

struct ResourceServer::State {
    std::string folder;
    httplib::Server server;
    std::thread thread;
};

ResourceServer::ResourceServer(std::string folder) : state_(std::make_unique<State>()) {
    state_->folder = std::move(folder);
    // The handler and the thread keep this raw pointer; it stays valid because the destructor
    // joins before state_ is freed.
    State* s = state_.get();
    s->server.Get(R"(/(.*))", [s](const httplib::Request& req, httplib::Response& res) {
        const std::string path = req.matches[1].str();
        auto bytes = engine::Path::IsSafeRelative(path) ? engine::File::ReadAllBytes(engine::Path::Combine(s->folder, path))
                                                        : std::nullopt;
        // A refused path and an unreadable file get the same 404.
        if (!bytes) {
            res.status = 404;
            return;
        }
        res.set_content(std::string(bytes->begin(), bytes->end()), "application/octet-stream");
    });
    // One request per connection: a client's idle kept connection must not
    // hold one of the server's threads while the next request waits.
    s->server.set_keep_alive_max_count(1);
    port_ = s->server.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) {
        // Port 0 makes running() false; no thread was started, so the destructor skips stop and
        // join.
        port_ = 0;
        return;
    }
    s->thread = std::thread([s] { s->server.listen_after_bind(); });
    while (!s->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

ResourceServer::~ResourceServer() {
    if (state_->thread.joinable()) {
        state_->server.stop();
        state_->thread.join();
    }
}

std::string ResourceServer::base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

}  // namespace stage_player
