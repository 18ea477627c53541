/*
 * Runs WebRequest against a real HTTP server inside the test process, so answers, delays and
 * failures come from the loopback interface. A typical test sets its options, calls
 * SendWebRequest, polls isDone from its own thread and then reads the error, code, body and
 * progress. Some server routes hold their answer on a condition variable that the server's
 * destructor signals, which leaves time-outs, aborts and destruction something unfinished to act
 * on. The server belongs to the fixture and requests are locals of the test body, so requests are
 * destroyed first, while the server is still up. The last tests need no server and read local
 * files.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/io/digest.h"
#include "engine/io/storage.h"
#include "engine/io/web_request.h"
#include "temp_folder.h"

namespace engine {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using Clock = std::chrono::steady_clock;

// 4194307 bytes: 64 pieces of 64 KiB and a remainder of 3, so the end of the body does not fall on
// a piece boundary.
constexpr std::size_t kLargeSize = 4 * 1024 * 1024 + 3;

// 7 and 26 share no factor, so the letters run through the whole alphabet, and i / 997 shifts the
// sequence every 997 bytes. It starts 'a', 'h', 'o'; index 997 gives 'm' where the unshifted
// sequence would give 'l'. Lost or misplaced pieces therefore change the text.
std::string LargeBody() {
    std::string body(kLargeSize, '\0');
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + (i * 7 + i / 997) % 26);
    return body;
}

// An HTTP server on 127.0.0.1 with a few fixed routes. "/slow" holds its answer
// until the server is torn down, so time-outs and aborts have something to hit.
class LoopbackServer {
public:
    // Registers the routes, binds, then starts the accept thread and waits for it, so url() is
    // usable as soon as construction ends. Several handlers capture this, so the object must stay
    // at its address while the thread runs.
    LoopbackServer() : large_(LargeBody()) {
        // One request per connection: no idle keep-alive threads to wait for at stop.
        server_.set_keep_alive_max_count(1);
        server_.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("hello", "text/plain");
        });
        server_.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("no such thing", "text/plain");
        });
        server_.Get("/bad", [](const httplib::Request&, httplib::Response& res) {
            res.status = 400;  // the first protocol error
            res.set_content("bad request", "text/plain");
        });
        server_.Get("/broken", [](const httplib::Request&, httplib::Response& res) {
            res.status = 500;
            res.set_content("oops", "text/plain");
        });
        // Sends back the raw request target, path and query still percent-encoded, so a test can
        // see exactly what the client put on the wire.
        server_.Get("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.target, "text/plain");
        });
        server_.Get("/moved", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/hello"); });
        server_.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
            std::unique_lock lock(mutex_);
            // The predicate covers both a spurious wake-up and a stop that was signalled before
            // the wait began. The 10 s limit bounds how long a handler can hold its thread.
            released_.wait_for(lock, 10s, [this] { return stopping_; });
            res.set_content("late", "text/plain");
        });
        server_.Get("/stall", [this](const httplib::Request&, httplib::Response& res) {
            // Ten bytes, then silence until the server is torn down.
            res.set_content_provider(20, "application/octet-stream",
                                     [this](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                         // The provider is called again with the offset reached so
                                         // far. The first call sends 10 of the 20 announced bytes;
                                         // the second, at offset 10, waits and then returns false,
                                         // which ends the transfer short of its declared length.
                                         if (offset == 0) {
                                             sink.write("0123456789", 10);
                                             return true;
                                         }
                                         std::unique_lock lock(mutex_);
                                         released_.wait_for(lock, 10s, [this] { return stopping_; });
                                         return false;
                                     });
        });
        server_.Get("/large", [this](const httplib::Request&, httplib::Response& res) {
            // Paced, so that a poller sees the transfer part-way.
            res.set_content_provider(large_.size(), "application/octet-stream",
                                     [this](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                         // length is what remains of the body, so the clamp yields
                                         // 64 KiB per call and 3 bytes at the end. With the 2 ms
                                         // pause after each of the 65 pieces, the transfer takes
                                         // at least about 130 ms.
                                         const std::size_t n = std::min<std::size_t>(length, 64 * 1024);
                                         sink.write(large_.data() + offset, n);
                                         std::this_thread::sleep_for(2ms);
                                         return true;
                                     });
        });
        // Binding happens on this thread before the accept thread starts, so port_ is set before
        // either thread can need it.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // stop() is ignored until the accept loop runs, so wait for it.
        while (!server_.is_running()) std::this_thread::sleep_for(1ms);
    }

    // The order matters. Held handlers are released first, then the server is stopped, then the
    // thread is joined; without the release, the join could wait out a handler's 10 s. The join is
    // required, because destroying a joinable thread terminates the process.
    ~LoopbackServer() {
        {
            // Setting the flag under the mutex closes the gap between a handler's check of the
            // flag and its sleep. Otherwise the notification could fall into that gap and be
            // missed.
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        // More than one handler may be waiting, so all of them are woken.
        released_.notify_all();
        server_.stop();
        thread_.join();
    }

    std::string url(const std::string& target) const {
        return "http://127.0.0.1:" + std::to_string(port_) + target;
    }
    const std::string& large() const { return large_; }

private:
    const std::string large_;
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable released_;
    bool stopping_ = false;
};

// A loopback port that refuses connections: bound, so nobody else takes it,
// but never listening.
class RefusingPort {
public:
    // The address is zeroed, so the port is 0 and the system picks a free one on bind. getsockname
    // then reads back the port actually chosen, in network byte order.
    RefusingPort() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t size = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
    }
    // The socket stays open for the object's lifetime, since closing it would free the port for
    // another process. Keep the object alive until the request has ended.
    ~RefusingPort() { ::close(fd_); }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/x"; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// Waits by polling, as a caller with a frame loop would, and returns false if the limit passes
// first. isDone is tested before the clock, so a request that has already finished succeeds
// whatever the limit.
bool PollUntilDone(const WebRequest& request, std::chrono::seconds limit = 10s) {
    const auto deadline = Clock::now() + limit;
    while (!request.isDone()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Each test gets its own server and port. The member outlives the test body, so a request
// abandoned there is dropped before the server releases its held answers.
class IoWebRequest : public ::testing::Test {
protected:
    LoopbackServer server;
};

TEST_F(IoWebRequest, HttpAnswersMapToErrorKindCodeAndBody) {
    // An HTTP failure keeps its code and body, and its error text is the status line. The row for
    // 400 marks the boundary where an answer starts to count as an error. A redirect is followed,
    // so "/moved" reports the final 200 and the body of "/hello".
    const struct {
        std::string target;
        WebRequest::Error error;
        long code;
        std::string body;
        std::string errorText;
    } cases[] = {
        {"/hello", WebRequest::Error::None, 200, "hello", ""},
        {"/missing", WebRequest::Error::ProtocolError, 404, "no such thing", "HTTP/1.1 404 Not Found"},
        {"/bad", WebRequest::Error::ProtocolError, 400, "bad request", "HTTP/1.1 400 Bad Request"},
        {"/broken", WebRequest::Error::ProtocolError, 500, "oops", "HTTP/1.1 500 Internal Server Error"},
        // The address is used as given: the query reaches the server untouched.
        {"/echo?v=1.2&name=a%20b", WebRequest::Error::None, 200, "/echo?v=1.2&name=a%20b", ""},
        {"/moved", WebRequest::Error::None, 200, "hello", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        WebRequest request(server.url(c.target));
        request.SendWebRequest();
        ASSERT_TRUE(PollUntilDone(request));
        EXPECT_EQ(request.error(), c.error);
        EXPECT_EQ(request.responseCode(), c.code);
        EXPECT_EQ(request.text(), c.body);
        EXPECT_EQ(request.errorText(), c.errorText);
        // Progress reaches 1 for failed answers too: it says that the request has ended, not that
        // it went well.
        EXPECT_EQ(request.downloadProgress(), 1.f);
        EXPECT_EQ(request.progress(), 1.f);
    }
}

TEST_F(IoWebRequest, NothingIsReportedBeforeTheRequestEnds) {
    WebRequest request(server.url("/slow"));
    EXPECT_FALSE(request.isDone());
    EXPECT_EQ(request.downloadProgress(), 0.f);
    request.SendWebRequest();
    // Time for the request to reach the server, so that the checks below describe a running
    // request and not one that has yet to start.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(request.isDone());
    EXPECT_EQ(request.error(), WebRequest::Error::None);
    EXPECT_EQ(request.errorText(), "");
    // Code 0 means that no answer has arrived. Together with Error::None it does not signal
    // success; isDone has to be asked first.
    EXPECT_EQ(request.responseCode(), 0);
    EXPECT_TRUE(request.bytes().empty());
    EXPECT_LT(request.downloadProgress(), 1.f);
}

TEST_F(IoWebRequest, RefusedConnectionIsAConnectionError) {
    RefusingPort port;
    WebRequest request(port.url());
    request.SendWebRequest();
    ASSERT_TRUE(PollUntilDone(request));
    EXPECT_EQ(request.error(), WebRequest::Error::ConnectionError);
    // No HTTP exchange took place, so there is no status code to report.
    EXPECT_EQ(request.responseCode(), 0);
    EXPECT_FALSE(request.errorText().empty());
    EXPECT_TRUE(request.bytes().empty());
}

TEST_F(IoWebRequest, TimeoutIsAConnectionErrorThatSaysSo) {
    WebRequest request(server.url("/slow"));
    request.setTimeout(1);
    const auto start = Clock::now();
    request.SendWebRequest();
    ASSERT_TRUE(PollUntilDone(request));
    const auto elapsed = Clock::now() - start;
    EXPECT_EQ(request.error(), WebRequest::Error::ConnectionError);
    EXPECT_EQ(request.errorText(), "Request timeout after 1 s");
    // The lower bound leaves 100 ms of slack for timer rounding. The upper one lies well below the
    // 10 s for which the server holds its answer, so the end must come from the client's own
    // limit.
    EXPECT_GE(elapsed, 900ms);
    EXPECT_LT(elapsed, 5s);
}

TEST_F(IoWebRequest, LargeBodyShowsProgressPartWayAndEndsAtOne) {
    WebRequest request(server.url("/large"));
    request.SendWebRequest();
    bool sawPartWay = false;
    float last = 0.f;
    bool monotonic = true;
    const auto deadline = Clock::now() + 20s;
    // An own loop replaces PollUntilDone because progress has to be sampled along the way.
    // Sampling every 200 µs against a 2 ms pause per piece gives several chances to catch a value
    // between 0 and 1.
    while (!request.isDone() && Clock::now() < deadline) {
        const float p = request.downloadProgress();
        if (p > 0.f && p < 1.f) sawPartWay = true;
        // Progress may stand still between samples but must not go back.
        if (p < last) monotonic = false;
        last = p;
        std::this_thread::sleep_for(200us);
    }
    // The loop also ends at its deadline, so completion is checked before the final values are
    // read.
    ASSERT_TRUE(request.isDone());
    EXPECT_TRUE(sawPartWay);
    EXPECT_TRUE(monotonic);
    EXPECT_EQ(request.downloadProgress(), 1.f);
    EXPECT_EQ(request.error(), WebRequest::Error::None);
    ASSERT_EQ(request.bytes().size(), kLargeSize);
    // Comparing inside EXPECT_TRUE avoids printing two 4 MiB strings on a mismatch.
    EXPECT_TRUE(request.text() == server.large());
}

TEST_F(IoWebRequest, ManyRequestsRunAtOnceAndASlowOneBlocksNoneOfThem) {
    // Sent first, so it would hold up the rest if requests were carried out one after another.
    WebRequest slow(server.url("/slow"));
    slow.SendWebRequest();
    std::vector<std::unique_ptr<WebRequest>> quick;
    for (int i = 0; i < 10; ++i) {
        // The number in the query ties each answer to its request: a body delivered to the wrong
        // object would show another number.
        quick.push_back(std::make_unique<WebRequest>(server.url("/echo?i=" + std::to_string(i))));
        quick.back()->SendWebRequest();
    }
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(PollUntilDone(*quick[i], 5s));
        EXPECT_EQ(quick[i]->text(), "/echo?i=" + std::to_string(i));
    }
    // The held request is still open after ten others have completed, which shows that they
    // overtook it and did not wait for it.
    EXPECT_FALSE(slow.isDone());
}

TEST_F(IoWebRequest, AbortEndsTheRequestAtOnce) {
    WebRequest request(server.url("/slow"));
    request.SendWebRequest();
    // Gives the transfer time to start, so that the abort hits a running request. The unsent case
    // follows below.
    std::this_thread::sleep_for(20ms);
    request.Abort();
    // Checked without polling: Abort itself must put the request into its final state before it
    // returns.
    EXPECT_TRUE(request.isDone());
    EXPECT_EQ(request.error(), WebRequest::Error::ConnectionError);
    EXPECT_EQ(request.errorText(), "Request aborted");
    EXPECT_EQ(request.downloadProgress(), 1.f);

    WebRequest neverSent(server.url("/hello"));
    neverSent.Abort();
    EXPECT_TRUE(neverSent.isDone());
    // Abort is final. Sending afterwards must neither start a transfer nor clear the recorded
    // error.
    neverSent.SendWebRequest();
    EXPECT_EQ(neverSent.errorText(), "Request aborted");

    // Abort after the end changes nothing.
    WebRequest finished(server.url("/hello"));
    finished.SendWebRequest();
    ASSERT_TRUE(PollUntilDone(finished));
    // The first outcome stands, so a late abort must not turn a success into an error or discard
    // the body.
    finished.Abort();
    EXPECT_EQ(finished.error(), WebRequest::Error::None);
    EXPECT_EQ(finished.text(), "hello");
}

TEST_F(IoWebRequest, DestroyingRunningRequestsIsSafeAndQuick) {
    const auto start = Clock::now();
    for (int i = 0; i < 20; ++i) {
        // Mid-body for the large ones, waiting for an answer for the slow ones.
        WebRequest request(server.url(i % 2 ? "/large" : "/slow"));
        request.SendWebRequest();
        std::this_thread::sleep_for(std::chrono::milliseconds(i % 5));
    }
    // The pauses add up to only 40 ms. A destructor that waited for even one held answer could
    // take up to 10 s and break this limit.
    EXPECT_LT(Clock::now() - start, 2s);
    // The shared transfer thread is still healthy.
    WebRequest after(server.url("/hello"));
    after.SendWebRequest();
    ASSERT_TRUE(PollUntilDone(after));
    EXPECT_EQ(after.text(), "hello");
}

TEST_F(IoWebRequest, BlockingFormGivesBodyOrErrorText) {
    RefusingPort refusing;
    // The "/hello" row succeeds with a timeout of 0, so 0 must not be taken as a limit that has
    // already expired. The refused row looks just for the host in the message, leaving the rest of
    // its wording open.
    const struct {
        std::string url;
        int timeout;
        bool ok;
        std::string bodyOrError;  // the body, or a part of the error text
    } cases[] = {
        {server.url("/hello"), 0, true, "hello"},
        {server.url("/missing"), 0, false, "HTTP/1.1 404 Not Found"},
        {server.url("/bad"), 0, false, "HTTP/1.1 400 Bad Request"},
        {server.url("/slow"), 1, false, "Request timeout after 1 s"},
        {refusing.url(), 5, false, "127.0.0.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        std::string error;
        const auto body = WebRequest::GetBlocking(c.url, c.timeout, &error);
        // Must be fatal on a mismatch, because the branch below dereferences the body when success
        // is expected.
        ASSERT_EQ(body.has_value(), c.ok) << error;
        if (c.ok) {
            EXPECT_EQ(std::string(body->begin(), body->end()), c.bodyOrError);
        } else {
            EXPECT_THAT(error, HasSubstr(c.bodyOrError));
        }
    }
}

TEST_F(IoWebRequest, StreamedBodyLandsInTheFileWithItsCountsAndDigest) {
    testing::TempFolder folder;
    const struct {
        const char* target;
        std::string body;
    } cases[] = {
        {"/large", server.large()},
        // Only the final answer's body is kept after a redirect.
        {"/moved", "hello"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        // Both rows write to the same path. The second download is 5 bytes over a file of 4194307,
        // so the comparison would fail if the old contents were not replaced.
        const std::string path = folder / "body.bin";
        WebRequest request(server.url(c.target));
        // The destination is chosen before sending. The body then goes to the file, so bytes()
        // stays empty even on success.
        request.setDownloadPath(path);
        request.SendWebRequest();
        ASSERT_TRUE(PollUntilDone(request, 20s));
        EXPECT_EQ(request.error(), WebRequest::Error::None);
        EXPECT_TRUE(request.bytes().empty());
        // Counts the kept body alone: 5 for "/moved", with nothing added for the redirect answer.
        EXPECT_EQ(request.downloadedBytes(), c.body.size());
        const auto written = File::ReadAllText(path);
        ASSERT_TRUE(written);
        EXPECT_TRUE(*written == c.body);
        // The expected digest is computed from the body in memory, so it checks the request's own
        // digest independently of what was written to disk.
        EXPECT_EQ(request.bodySha256(),
                  Sha256Hex({reinterpret_cast<const std::uint8_t*>(c.body.data()), c.body.size()}));
    }
}

// The server answers normally here; the failure is on the local side. It is still reported as a
// ConnectionError, and the text tells the two apart.
TEST_F(IoWebRequest, StreamingIntoAMissingFolderFailsTheRequest) {
    WebRequest request(server.url("/hello"));
    request.setDownloadPath("/nonexistent-folder-for-sure/body.bin");
    request.SendWebRequest();
    ASSERT_TRUE(PollUntilDone(request));
    EXPECT_EQ(request.error(), WebRequest::Error::ConnectionError);
    EXPECT_THAT(request.errorText(), HasSubstr("cannot write"));
    EXPECT_EQ(request.bodySha256(), "");
}

TEST_F(IoWebRequest, IdleTimeoutEndsAStalledTransferButNotASteadyOne) {
    WebRequest stalled(server.url("/stall"));
    stalled.setIdleTimeout(1);
    // The overall limit is set far above the idle limit, so the 1 s idle rule has to fire first.
    // The error text below confirms which of the two ended the request.
    stalled.setTimeout(30);
    WebRequest steady(server.url("/large"));
    // Same idle limit, but "/large" delivers a piece every few milliseconds, so the silence never
    // gets near 1 s however long the whole transfer takes.
    steady.setIdleTimeout(1);
    const auto start = Clock::now();
    stalled.SendWebRequest();
    steady.SendWebRequest();
    ASSERT_TRUE(PollUntilDone(stalled));
    EXPECT_EQ(stalled.error(), WebRequest::Error::ConnectionError);
    EXPECT_EQ(stalled.errorText(), "No data received for 1 s");
    // After the failure the counts still tell how far the transfer got: 10 bytes received of the
    // 20 announced in the headers.
    EXPECT_EQ(stalled.downloadedBytes(), 10u);
    EXPECT_EQ(stalled.expectedBytes(), 20u);
    EXPECT_GE(Clock::now() - start, 900ms);
    ASSERT_TRUE(PollUntilDone(steady, 20s));
    EXPECT_EQ(steady.error(), WebRequest::Error::None);
}

// Uses TEST without the fixture, so no server is started. The file goes through the same send,
// poll and read steps as an HTTP address.
TEST(IoWebRequestFile, FileAddressesReadLocalFiles) {
    testing::TempFolder dir;
    const std::string present = dir / "HotFix_Project.dll";
    // Contains a zero and a high byte, so treating the file as text would cut it short or change
    // it.
    const std::vector<std::uint8_t> bytes{'M', 'Z', 0, 1, 2, 0xff};
    ASSERT_TRUE(File::WriteAllBytes(present, bytes));
    const struct {
        std::string url;
        WebRequest::Error error;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"file://" + present, WebRequest::Error::None, bytes},
        {"file://" + dir / "absent.dll", WebRequest::Error::ConnectionError, {}},
        // Only http, https and file are spoken.
        {"ftp://127.0.0.1/x", WebRequest::Error::ConnectionError, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        WebRequest request(c.url);
        request.SendWebRequest();
        ASSERT_TRUE(PollUntilDone(request));
        EXPECT_EQ(request.error(), c.error);
        EXPECT_EQ(request.bytes(), c.bytes);
        // Files have no HTTP status, so the code is 0 on success as well as on failure. Callers
        // have to judge by error().
        EXPECT_EQ(request.responseCode(), 0);
        // Error text is present exactly when there is an error.
        EXPECT_EQ(request.errorText().empty(), c.error == WebRequest::Error::None);
    }
    std::string error;
    const auto blocking = WebRequest::GetBlocking("file://" + present, 5, &error);
    ASSERT_TRUE(blocking.has_value()) << error;
    EXPECT_EQ(*blocking, bytes);
}

TEST(IoWebRequestFile, AbsolutePathsReadLocalFilesAndEmptyOrRelativeAddressesFailAtOnce) {
    testing::TempFolder dir;
    // A name curl would misread unencoded: space, '#', '?', '%'.
    const std::string odd = dir / "hot fix#1?%.dll";
    const std::vector<std::uint8_t> bytes{'L', 'u', 'a', 0, 9};
    ASSERT_TRUE(File::WriteAllBytes(odd, bytes));
    const struct {
        std::string url;
        bool doneAtOnce;
        WebRequest::Error error;
        std::vector<std::uint8_t> bytes;
        std::string errorText;
    } cases[] = {
        {odd, false, WebRequest::Error::None, bytes, ""},
        {dir / "absent.dll", false, WebRequest::Error::ConnectionError, {}, ""},
        {"", true, WebRequest::Error::ConnectionError, {}, "empty address"},
        {"2.3.4/HotFix_Project.dll", true, WebRequest::Error::ConnectionError, {}, "relative address"},
        {"127.0.0.1:1/x", true, WebRequest::Error::ConnectionError, {}, "relative address"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        WebRequest request(c.url);
        request.SendWebRequest();
        // Has to come straight after sending, before any polling. For a readable file it expects
        // false, so the result must not be delivered during the call.
        EXPECT_EQ(request.isDone(), c.doneAtOnce);
        ASSERT_TRUE(PollUntilDone(request));
        EXPECT_EQ(request.error(), c.error);
        EXPECT_EQ(request.bytes(), c.bytes);
        // The row for the absent file leaves its text blank, which here means that the wording is
        // not checked.
        if (!c.errorText.empty()) {
            EXPECT_THAT(request.errorText(), HasSubstr(c.errorText));
        }
    }
    std::string error;
    EXPECT_FALSE(WebRequest::GetBlocking("", 5, &error).has_value());
    EXPECT_THAT(error, HasSubstr("empty address"));
    // The blocking form has to accept the same awkward file name, so the path needs the same
    // treatment there as in the polled form.
    const auto blocking = WebRequest::GetBlocking(odd, 5, &error);
    ASSERT_TRUE(blocking.has_value()) << error;
    EXPECT_EQ(*blocking, bytes);
}

}  // namespace
}  // namespace engine
