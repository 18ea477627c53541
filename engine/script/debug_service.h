#pragma once
// The development build's remote debugging service for one script domain:
// a TCP listener on 127.0.0.1 only (never another interface), one client at
// a time, speaking text lines (protocol in docs/script-debugging.md):
//   client: "break CHUNK LINE", "clear CHUNK LINE", "stack", "locals LEVEL",
//           "step", "continue"
//   server: "ok", "stopped CHUNK:LINE", "frame N CHUNK:LINE NAME",
//           "local NAME VALUE", "end", "error TEXT"
// When the domain reaches a breakpoint (or the next line after "step") the
// main thread stops there and serves "stack" and "locals" until "step" or
// "continue"; a client that goes away resumes it.
//
// Started by the script host after registration in development builds only;
// a later Start moves the service to the new domain. Stop closes it.
// Start, Stop and the stops run on the main thread; the socket I/O runs on
// the service's own thread.

#include <memory>

namespace engine::script {

struct DomainState;

class DebugService {
public:
    // Listens on 127.0.0.1:`port` (0: any free port) for `domain`. False
    // (logged) when the port cannot be bound.
    static bool Start(const std::shared_ptr<DomainState>& domain, int port);
    static void Stop();
    static bool running();
    // The bound port, 0 when not running.
    static int port();
};

}  // namespace engine::script
