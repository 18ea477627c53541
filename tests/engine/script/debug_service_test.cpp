/*
 * Talks to the script debugger over a real TCP socket while a Lua function runs, and checks each
 * line of its replies. The test thread makes the script call, which blocks at a breakpoint, so a
 * second thread plays the client that inspects and resumes it. A promise holds the call back until
 * the breakpoint is confirmed. The results gathered by the client are read only after its thread
 * is joined.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "engine/script/debug_service.h"
#include "engine/script/script_domain.h"

namespace engine::script {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A line client of the service.
class Client {
public:
    Client(const char* host, int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<std::uint16_t>(port));
        ::inet_pton(AF_INET, host, &addr.sin_addr);
        // The outcome is stored rather than asserted, because one test expects the connection to
        // fail.
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        // After five seconds without data a read gives up, so a missing reply fails the test
        // instead of hanging it.
        timeval tv{5, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    ~Client() { ::close(fd_); }
    bool connected() const { return connected_; }
    void Send(const std::string& line) {
        std::string text = line + "\n";
        ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL);
    }
    // One receive may bring part of a line or several lines, so whatever follows the first newline
    // stays in the buffer for the next call. A closed connection, an error and a timeout all
    // return "<closed>".
    std::string Line() {
        for (;;) {
            auto end = buffer_.find('\n');
            if (end != std::string::npos) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return line;
            }
            char chunk[256];
            const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n <= 0) return "<closed>";
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }
    // Lines up to "end".
    std::vector<std::string> Block() {
        // Neither "end" nor "<closed>" is put in the list, so a lost connection shows only as
        // missing lines.
        std::vector<std::string> lines;
        for (std::string l = Line(); l != "end" && l != "<closed>"; l = Line()) lines.push_back(l);
        return lines;
    }

private:
    int fd_ = -1;
    bool connected_ = false;
    std::string buffer_;
};

constexpr const char* kModule = R"(function work(count)
  local total = 0
  for i = 1, count do
    total = total + i
  end
  return total
end
function outer() local v = work(3); return v end
)";

TEST(ScriptDebugService, ALoopbackClientBreaksStepsAndReadsStackAndLocals) {
    ScriptDomain domain;
    ASSERT_TRUE(domain.RunChunk("Fixture.lua", kModule));
    // Port 0 lets the system choose a free port, which is then read back through port().
    ASSERT_TRUE(DebugService::Start(domain.state(), 0));
    const int port = DebugService::port();
    ASSERT_GT(port, 0);

    // Only the loopback address 127.0.0.1 listens.
    EXPECT_FALSE(Client("127.0.0.2", port).connected());

    std::promise<void> breakSet;
    std::vector<std::string> stopped, stack, locals, afterStep;
    std::thread client([&] {
        Client c("127.0.0.1", port);
        ASSERT_TRUE(c.connected());
        c.Send("break Fixture.lua 4");
        EXPECT_EQ(c.Line(), "ok");
        // Without this signal the call could finish before the breakpoint exists, and the client
        // would wait for a stop that never comes.
        breakSet.set_value();
        stopped.push_back(c.Line());
        c.Send("stack");
        stack = c.Block();
        c.Send("locals 0");
        locals = c.Block();
        c.Send("step");
        EXPECT_EQ(c.Line(), "ok");
        stopped.push_back(c.Line());
        c.Send("clear Fixture.lua 4");
        EXPECT_EQ(c.Line(), "ok");
        c.Send("locals 0");
        afterStep = c.Block();
        c.Send("continue");
        EXPECT_EQ(c.Line(), "ok");
    });
    breakSet.get_future().wait();
    auto outer = std::get<ScriptRef>(domain.Global("outer"));
    InvokeResult r = domain.Call(outer, {});
    // Joining first makes the client's vectors complete and visible to this thread.
    client.join();
    DebugService::Stop();

    ASSERT_TRUE(r.ok);
    EXPECT_EQ(std::get<std::int64_t>(r.value), 6);  // the run completes after "continue"
    EXPECT_THAT(stopped, ElementsAre("stopped Fixture.lua:4", "stopped Fixture.lua:3"));
    ASSERT_GE(stack.size(), 2u);
    EXPECT_EQ(stack[0], "frame 0 Fixture.lua:4 work");
    EXPECT_THAT(stack[1], HasSubstr("Fixture.lua:8"));
    // A superset is enough, as the reply may also list Lua's internal loop variables.
    EXPECT_THAT(locals, ::testing::IsSupersetOf({"local count 3", "local total 0", "local i 1"}));
    EXPECT_THAT(afterStep, ::testing::IsSupersetOf({"local total 1"}));
    EXPECT_FALSE(DebugService::running());
}

TEST(ScriptDebugService, AClientThatLeavesResumesTheDomain) {
    ScriptDomain domain;
    ASSERT_TRUE(domain.RunChunk("Fixture.lua", kModule));
    ASSERT_TRUE(DebugService::Start(domain.state(), 0));
    std::promise<void> breakSet;
    std::thread client([&] {
        Client c("127.0.0.1", DebugService::port());
        c.Send("break Fixture.lua 4");
        c.Line();
        breakSet.set_value();
        EXPECT_EQ(c.Line(), "stopped Fixture.lua:4");
    });  // closes the connection while the domain is stopped
    breakSet.get_future().wait();
    InvokeResult r = domain.Call(std::get<ScriptRef>(domain.Global("outer")), {});
    client.join();
    DebugService::Stop();
    EXPECT_EQ(std::get<std::int64_t>(r.value), 6);
}

}  // namespace
}  // namespace engine::script
