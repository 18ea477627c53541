/*
 * Exercises the download path of the bundle loader against a real HTTP server on the loopback
 * interface. Online() points ContentSettings at a base URL, a load request fetches the bundle from
 * it, and the tests compare the stored copy, the file list, the download table and the log with
 * what was served. BundleServer answers on threads of its own while the test runs frames, which is
 * why its request count is atomic. Failures come from a 404 and from a port with no listener.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <thread>

#include "content/bundle_loader.h"
#include "content/bundle_utility.h"
#include "content_fixture.h"

namespace stage_test {
namespace {

using engine::LogType;

// Serves the packed fixture bundles under "/_Developer/Android/BundleAssets/"
// on 127.0.0.1, and counts the requests.
class BundleServer {
public:
    BundleServer() {
        // One request per connection: the server closes it after the answer, so none stays idle
        // waiting for another request.
        server_.set_keep_alive_max_count(1);
        server_.Get(R"(/_Developer/Android/BundleAssets/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
            ++requests_;
            auto bytes = engine::File::ReadAllBytes(kFixtureBundles + req.matches[1].str());
            // A name with no fixture file becomes the 404 that the failure test needs.
            if (!bytes) {
                res.status = 404;
                return;
            }
            res.set_content(std::string(bytes->begin(), bytes->end()), "application/octet-stream");
        });
        // The system picks a free port. Binding on the constructing thread sets port_ before the
        // server thread starts, so base() can be used as soon as the constructor returns.
        port_ = server_.bind_to_any_port("127.0.0.1");
        // The wait below holds the constructor until the server runs, so no request and no stop()
        // can come before that.
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~BundleServer() {
        // stop() makes listen_after_bind() return. Without it the join would never end, and
        // without the join destroying the running thread would terminate the program.
        server_.stop();
        thread_.join();
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/_Developer/Android/BundleAssets/"; }
    int requests() const { return requests_; }

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::atomic<int> requests_{0};
};

// A port nobody listens on: bound without listening, then closed.
int ClosedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed address leaves the port at 0, which asks the system for a free one; getsockname()
    // then reads back which it gave.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

class BundleDownloadTest : public ContentFixture {
protected:
    void Online(const std::string& base) {
        stage::ContentSettings::bundleOnline = [] { return true; };
        stage::ContentSettings::bundleMode = [] { return true; };
        // base is copied into the lambda, because the setting is read after this call's argument
        // may be gone.
        stage::ContentSettings::bundleServerUrl = [base] { return base; };
        stage::ContentSettings::downloadTimeoutSeconds = 5;
    }
    std::string ListText() { return engine::File::ReadAllText(RootPath(Root::Persistent) + "LocalFileList.txt").value_or(""); }
};

TEST_F(BundleDownloadTest, DownloadedBundleIsStoredRecordedAndLoaded) {
    BundleServer server;
    Online(server.base());
    // A stale local copy is replaced: there is no version check.
    engine::Directory::CreateDirectory(RootPath(Root::Persistent) + "effect");
    engine::File::WriteAllText(RootPath(Root::Persistent) + "effect/spark.prefab.data", "stale");
    std::vector<stage::HandlerParamPtr> got;
    Bundles().LoadEffectAsync("spark", [&](const stage::HandlerParamPtr& hp) { got.push_back(hp); });
    Frames(3);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0]->isSucess);
    EXPECT_EQ(server.requests(), 1);
    const std::string local = RootPath(Root::Persistent) + "effect/spark.prefab.data";
    EXPECT_EQ(engine::File::ReadAllBytes(local), engine::File::ReadAllBytes(kFixtureBundles + "effect/spark.prefab.data"));
    EXPECT_TRUE(stage::BundleLoaderSharedObject::dicAssetBundleDownloaded().at("effect/spark.prefab.data"));
    EXPECT_TRUE(LogContains(LogType::Log, "资源下载成功" + server.base() + "effect/spark.prefab.data:"));
    // A list line is key, MD5 and length parted by tabs. Both values are worked out from the file
    // now on disk, so a line left from the stale copy would not match.
    const std::string line = "effect/spark.prefab.data\t" + stage::BundleUtility::GetMD5Hash(local) + "\t" +
                             std::to_string(*engine::File::Length(local)) + "\n";
    EXPECT_NE(ListText().find(line), std::string::npos) << ListText();
    EXPECT_TRUE(Bundles().IsAlreadyDownLoad("effect/spark.prefab"));

    // Loaded now: a second request is answered at once, without a download.
    Bundles().LoadEffectAsync("spark", [&](const stage::HandlerParamPtr& hp) { got.push_back(hp); });
    EXPECT_EQ(got.size(), 2u);
    EXPECT_EQ(server.requests(), 1);
}

TEST_F(BundleDownloadTest, FailedDownloadsAreAnsweredAsFailedLoads) {
    BundleServer server;
    struct Case {
        const char* name;
        std::string base;
        const char* path;
    } cases[] = {
        {"404", server.base(), "Effect/nothing_here.prefab"},
        {"connection refused", "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/", "Effect/spark.prefab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetTables();
        Online(c.base);
        std::vector<stage::HandlerParamPtr> got;
        Bundles().LoadObjectAsync(c.path, [&](const stage::HandlerParamPtr& hp) { got.push_back(hp); });
        Frames(3);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_FALSE(got[0]->isSucess);
        EXPECT_FALSE(got[0]->assetObj);
        EXPECT_TRUE(LogContains(LogType::Error, "资源下载失败" + c.base));
        EXPECT_TRUE(Registered(c.path));  // stays registered as failed
        // The refused case asks for spark, so that name in the list would mean a failed download
        // had been recorded.
        EXPECT_EQ(ListText().find("spark"), std::string::npos);
    }
}

}  // namespace
}  // namespace stage_test
