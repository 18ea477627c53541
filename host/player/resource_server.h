#pragma once
// The resource server of a stage-player run: serves one folder over HTTP on
// a free loopback port, for the resource package's host mode. Files only, by
// relative path (guarded by Path::IsSafeRelative); the query is ignored.
// Lives on its own thread until destroyed.

#include <memory>
#include <string>

namespace stage_player {

class ResourceServer {
public:
    explicit ResourceServer(std::string folder);
    ~ResourceServer();
    ResourceServer(const ResourceServer&) = delete;
    ResourceServer& operator=(const ResourceServer&) = delete;

    bool running() const noexcept { return port_ > 0; }
    // "http://127.0.0.1:<port>/".
    std::string base() const;

private:
    struct State;
    std::unique_ptr<State> state_;
    int port_ = 0;
};

}  // namespace stage_player
