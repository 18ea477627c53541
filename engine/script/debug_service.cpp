/*
 * Lets a client on a loopback TCP socket set breakpoints in a running Lua state, step it and
 * inspect its stack. An I/O thread splits the input into lines: it applies break and clear itself
 * and queues the rest. A line hook on the script's thread checks the breakpoints and, on a stop,
 * blocks in ServeStop and works through that queue until told to go on. Start sets up the one
 * global service and Stop tears it down; the two threads meet through the service's mutex and
 * condition variable.
 */
#include "engine/script/debug_service.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "engine/core/debug.h"
#include "engine/script/detail/domain_state.h"

namespace engine::script {

namespace {

// State shared by the script's thread and the I/O thread. The mutex guards clientFd, commands and
// breaks; L, listenFd and port are set before the I/O thread starts and stay fixed while it runs.
struct Service {
    // Weak, so the service does not keep the domain alive; Stop locks it to learn whether there is
    // still a state to unhook.
    std::weak_ptr<DomainState> domain;
    lua_State* L = nullptr;
    int listenFd = -1;
    int clientFd = -1;  // guarded by mutex
    int port = 0;
    std::thread io;
    std::atomic<bool> stopping{false};

    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<std::string> commands;               // from the client, in order
    std::set<std::pair<std::string, int>> breaks;   // chunk name, line
    // Mirrors whether breaks is non-empty, so the hook can skip the mutex on lines run with no
    // breakpoint set.
    std::atomic<bool> hasBreaks{false};
    bool stepping = false;                          // main thread
    std::atomic<bool> clientGone{false};

    // Takes the mutex, so it must not be called with it held. MSG_NOSIGNAL makes a closed
    // connection an error return instead of a SIGPIPE that could end the process.
    void Send(const std::string& line) {
        std::lock_guard lock(mutex);
        if (clientFd < 0) return;
        std::string text = line + "\n";
        ::send(clientFd, text.data(), text.size(), MSG_NOSIGNAL);
    }
};

Service* g_service = nullptr;

// Lua marks file chunks with '@' and custom names with '='. Without the mark, "@main.lua" matches
// a breakpoint set on "main.lua".
std::string ChunkName(const char* source) {
    std::string s = source ? source : "?";
    if (!s.empty() && (s[0] == '@' || s[0] == '=')) s.erase(0, 1);
    return s;
}

// Serves one client at a time: the listening socket is polled only while none is connected.
void IoLoop(Service* s) {
    std::string pending;
    while (!s->stopping.load()) {
        int fd;
        {
            std::lock_guard lock(s->mutex);
            fd = s->clientFd;
        }
        pollfd p{fd >= 0 ? fd : s->listenFd, POLLIN, 0};
        // The 100 ms limit bounds how long a quiet connection can delay noticing that Stop was
        // called.
        if (::poll(&p, 1, 100) <= 0) continue;
        if (fd < 0) {
            const int client = ::accept(s->listenFd, nullptr, nullptr);
            if (client >= 0) {
                std::lock_guard lock(s->mutex);
                s->clientFd = client;
                s->clientGone = false;
            }
            continue;
        }
        char buffer[512];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            std::lock_guard lock(s->mutex);
            ::close(s->clientFd);
            s->clientFd = -1;
            // Breakpoints go with their client, so the script does not stop with nobody there to
            // resume it; the wake-up below releases a script that is already stopped.
            s->breaks.clear();
            s->hasBreaks = false;
            s->clientGone = true;
            s->arrived.notify_all();
            pending.clear();
            continue;
        }
        // A command may arrive in pieces: "bre" and then "ak main.lua 3\n" give one line once the
        // newline is in.
        pending.append(buffer, static_cast<std::size_t>(n));
        std::size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, end);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            pending.erase(0, end + 1);
            std::istringstream in(line);
            std::string verb, chunk;
            int lineNo = 0;
            in >> verb;
            std::lock_guard lock(s->mutex);
            if (verb == "break" || verb == "clear") {
                // Breakpoints change at once, even while the domain runs.
                in >> chunk >> lineNo;
                if (verb == "break") s->breaks.insert({chunk, lineNo});
                else s->breaks.erase({chunk, lineNo});
                s->hasBreaks = !s->breaks.empty();
                // Sent directly because Send would lock the mutex already held here.
                std::string ok = "ok\n";
                ::send(s->clientFd, ok.data(), ok.size(), MSG_NOSIGNAL);
            } else {
                s->commands.push_back(line);
                s->arrived.notify_all();
            }
        }
    }
}

// Strings are quoted, so the text "1" differs from the number 1. Types outside the cases above the
// default, such as tables, show only their type name, so no __tostring metamethod runs.
std::string ValueText(lua_State* L, int index) {
    switch (lua_type(L, index)) {
        case LUA_TSTRING: return std::string("\"") + lua_tostring(L, index) + "\"";
        case LUA_TNUMBER:
        case LUA_TBOOLEAN:
        case LUA_TNIL: {
            std::string t = luaL_tolstring(L, index, nullptr);
            // luaL_tolstring leaves its result on the stack; it is popped once copied, which keeps
            // the caller's stack balanced.
            lua_pop(L, 1);
            return t;
        }
        default: return lua_typename(L, lua_type(L, index));
    }
}

// Serves the client while stopped; returns when it says step or continue.
void ServeStop(Service* s, lua_State* L, lua_Debug* ar) {
    s->Send("stopped " + ChunkName(ar->source) + ":" + std::to_string(ar->currentline));
    for (;;) {
        std::string line;
        {
            std::unique_lock lock(s->mutex);
            s->arrived.wait(lock, [s] { return !s->commands.empty() || s->clientGone || s->stopping; });
            // An empty queue here means the client left or the service is stopping, so the script
            // runs on. Commands already queued are served first.
            if (s->commands.empty()) {
                s->stepping = false;
                return;
            }
            line = std::move(s->commands.front());
            s->commands.pop_front();
        }
        std::istringstream in(line);
        std::string verb;
        in >> verb;
        if (verb == "continue") {
            s->stepping = false;
            s->Send("ok");
            return;
        }
        if (verb == "step") {
            // Makes the hook stop at the next line event, which may be inside a called function.
            s->stepping = true;
            s->Send("ok");
            return;
        }
        if (verb == "stack") {
            lua_Debug frame;
            for (int level = 0; lua_getstack(L, level, &frame); ++level) {
                lua_getinfo(L, "Sln", &frame);
                s->Send("frame " + std::to_string(level) + " " + ChunkName(frame.source) + ":" +
                        std::to_string(frame.currentline) + " " + (frame.name ? frame.name : "?"));
            }
            s->Send("end");
        } else if (verb == "locals") {
            int level = 0;
            in >> level;
            lua_Debug frame;
            if (!lua_getstack(L, level, &frame)) {
                s->Send("error no frame " + std::to_string(level));
                continue;
            }
            for (int i = 1;; ++i) {
                const char* name = lua_getlocal(L, &frame, i);
                if (!name) break;
                // Lua gives its internal slots names that start with '(', such as temporaries, so
                // they are left out.
                if (name[0] != '(') s->Send(std::string("local ") + name + " " + ValueText(L, -1));
                // lua_getlocal pushes a value whenever it returns a name, so each round must pop
                // one.
                lua_pop(L, 1);
            }
            s->Send("end");
        } else {
            s->Send("error unknown command " + verb);
        }
    }
}

void LineHook(lua_State* L, lua_Debug* ar) {
    Service* s = g_service;
    // Runs for each line of Lua, so the common case leaves before any lock or lua_getinfo call.
    // The relaxed read is only a filter; the look-up under the mutex decides.
    if (!s || (!s->hasBreaks.load(std::memory_order_relaxed) && !s->stepping)) return;
    lua_getinfo(L, "Sl", ar);
    bool stop = s->stepping;
    if (!stop) {
        std::lock_guard lock(s->mutex);
        stop = s->breaks.count({ChunkName(ar->source), ar->currentline}) > 0;
    }
    if (stop) ServeStop(s, L, ar);
}

}  // namespace

// An earlier service is stopped first, even if this call then fails. On failure nothing is left
// installed and the new socket is closed.
bool DebugService::Start(const std::shared_ptr<DomainState>& domain, int port) {
    Stop();
    if (!domain) return false;
    auto* s = new Service;
    s->domain = domain;
    s->L = domain->L;
    s->listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int yes = 1;
    ::setsockopt(s->listenFd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // loopback only
    if (s->listenFd < 0 || ::bind(s->listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(s->listenFd, 1) != 0) {
        engine::Debug::LogError("script debug service: cannot listen on 127.0.0.1:" + std::to_string(port));
        if (s->listenFd >= 0) ::close(s->listenFd);
        delete s;
        return false;
    }
    socklen_t len = sizeof addr;
    ::getsockname(s->listenFd, reinterpret_cast<sockaddr*>(&addr), &len);
    // Read back from the socket because port 0 lets the system choose a free one.
    s->port = ntohs(addr.sin_port);
    // Set before the hook goes in, as LineHook finds the service through this pointer.
    g_service = s;
    lua_sethook(s->L, LineHook, LUA_MASKLINE, 0);
    s->io = std::thread(IoLoop, s);
    engine::Debug::Log("script debug service on 127.0.0.1:" + std::to_string(s->port));
    return true;
}

// The order matters: clearing the pointer turns the hook into a no-op, and the I/O thread is
// joined before its sockets are closed and the service deleted. Does nothing when no service runs.
void DebugService::Stop() {
    Service* s = g_service;
    if (!s) return;
    g_service = nullptr;
    s->stopping = true;
    s->arrived.notify_all();
    if (s->io.joinable()) s->io.join();
    if (auto domain = s->domain.lock()) lua_sethook(domain->L, nullptr, 0, 0);
    if (s->clientFd >= 0) ::close(s->clientFd);
    ::close(s->listenFd);
    delete s;
}

bool DebugService::running() { return g_service != nullptr; }

int DebugService::port() { return g_service ? g_service->port : 0; }

}  // namespace engine::script
