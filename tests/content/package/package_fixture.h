/*
 * Builds the package folders and the HTTP server that the package tests download from, and gives
 * them a way to run player frames while they wait. PackageFixture writes both versions and keeps
 * their manifests, from which ChangedFiles works out what a client holding version 1 must fetch. A
 * test then starts a PackageServer over serverRoot() and names the files that should go wrong. The
 * server answers on its own threads and reads from disk at each request, so one mutex guards its
 * sets, counts and targets, while the in-flight counters are atomic.
 */
#pragma once
// Resource-package fixtures: package folders written by the package builder
// (the packaged copy at version 1 under <temp>/package/yoo/DefaultPackage,
// the server's version 2 with three changed files under
// <temp>/server/Android/1.0), and a loopback server over <temp>/server that
// counts requests and can refuse, corrupt, cut short or stall chosen files.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "engine/assets/asset_bundle.h"
#include "engine/core/player.h"
#include "engine/io/path.h"
#include "engine/io/storage.h"
#include "engine/package/resource_package.h"
#include "tests/support/player_fixture.h"
#include "tools/content-builder/package_builder.h"

namespace stage_test {

// The constructor returns only when the server is running, so base() can be used straight away.
// The destructor wakes stalled answers and joins the thread.
class PackageServer {
public:
    explicit PackageServer(std::string root) : root_(std::move(root)) {
        // One request per connection, so an idle kept-alive connection does not hold a server
        // worker between transfers.
        server_.set_keep_alive_max_count(1);
        // The group captures the path without its leading slash, which makes it relative to root_.
        server_.Get(R"(/(.*))", [this](const httplib::Request& req, httplib::Response& res) { Serve(req, res); });
        // Binding comes before the thread starts, so port_ is known and no longer changes once
        // another thread runs.
        port_ = server_.bind_to_any_port("127.0.0.1");
        // listen_after_bind blocks until stop() is called, hence a thread of its own.
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~PackageServer() {
        {
            // Setting the flag under the mutex means a stalled answer cannot check it, miss the
            // change and then sleep through the notification. Without the wake-up, shutdown could
            // wait up to 10 seconds for such an answer.
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        released_.notify_all();
        server_.stop();
        thread_.join();
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

    // Behaviour per file name (the last part of the path).
    void Missing(const std::string& f) { Set(missing_, f); }
    void Corrupt(const std::string& f) { Set(corrupt_, f); }
    void Truncate(const std::string& f) { Set(truncate_, f); }
    void Stall(const std::string& f) { Set(stall_, f); }
    // Applies to every request, the version and manifest ones included.
    void Delay(int ms) { delayMs_ = ms; }

    int requests(const std::string& fileName) {
        std::lock_guard lock(mutex_);
        // A name never requested is inserted with 0 and reads as 0. Retries and requests answered
        // with 404 count too.
        return counts_[fileName];
    }
    std::vector<std::string> targets() {
        // Returns a copy made under the lock, so the caller can walk it while more requests
        // arrive.
        std::lock_guard lock(mutex_);
        return targets_;
    }
    int maxInFlight() const { return maxInFlight_; }

private:
    void Set(std::set<std::string>& s, const std::string& f) {
        std::lock_guard lock(mutex_);
        s.insert(f);
    }
    // Runs on several server threads at once. It copies the flags for this file under the lock and
    // does the slow work without it, since holding the lock would line the requests up and falsify
    // maxInFlight().
    void Serve(const httplib::Request& req, httplib::Response& res) {
        const std::string path = req.matches[1].str();
        const std::string name = engine::Path::GetFileName(path);
        bool missing, corrupt, truncate, stall;
        {
            std::lock_guard lock(mutex_);
            ++counts_[name];
            targets_.push_back(req.target);
            missing = missing_.count(name) > 0;
            corrupt = corrupt_.count(name) > 0;
            truncate = truncate_.count(name) > 0;
            stall = stall_.count(name) > 0;
        }
        const int now = ++inFlight_;
        // Raises the maximum without a lock. A failed exchange reloads seen: with now at 2 and
        // seen at 1, if another thread has stored 3, seen becomes 3 and the loop ends without
        // lowering it.
        for (int seen = maxInFlight_; now > seen && !maxInFlight_.compare_exchange_weak(seen, now);) {
        }
        if (delayMs_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs_));
        // An unsafe path and an unreadable file both end as no bytes, and so as a 404.
        auto bytes = engine::Path::IsSafeRelative(path) ? engine::File::ReadAllBytes(engine::Path::Combine(root_, path))
                                                        : std::nullopt;
        if (!bytes || missing) {
            res.status = 404;
        } else if (stall) {
            // The provider is called after Serve has returned, so it shares ownership of the body
            // instead of pointing at a local.
            auto body = std::make_shared<std::string>(bytes->begin(), bytes->end());
            res.set_content_provider(body->size(), "application/octet-stream",
                                     [this, body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                         // The full size has been announced but only 4 bytes are
                                         // sent, so the client sees a transfer that has gone
                                         // quiet, not one that has ended.
                                         if (offset == 0) {
                                             sink.write(body->data(), 4);
                                             return true;
                                         }
                                         std::unique_lock lock(mutex_);
                                         // The wait releases the mutex, so other requests go on
                                         // meanwhile. Returning false afterwards aborts the
                                         // transfer.
                                         released_.wait_for(lock, std::chrono::seconds(10), [this] { return stopping_; });
                                         return false;
                                     });
        } else {
            std::string body(bytes->begin(), bytes->end());
            // Alters one byte and keeps the size, so only a check of the content can notice it.
            if (corrupt && !body.empty()) body[body.size() / 2] ^= 0x5A;
            // The announced length is that of the shortened body, so the transfer itself looks
            // complete and the client has to compare sizes or hashes.
            if (truncate) body.resize(body.size() / 2);
            res.set_content(body, "application/octet-stream");
        }
        --inFlight_;
    }

    std::string root_;
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    // Guards stopping_, the four name sets, counts_ and targets_.
    std::mutex mutex_;
    std::condition_variable released_;
    bool stopping_ = false;
    std::set<std::string> missing_, corrupt_, truncate_, stall_;
    std::map<std::string, int> counts_;
    std::vector<std::string> targets_;
    std::atomic<int> inFlight_{0};
    std::atomic<int> maxInFlight_{0};
    std::atomic<int> delayMs_{0};
};

// A loopback address nobody answers on.
inline std::string RefusingBase() {
    // Binds to port 0 so the system picks a free port, reads that port back and closes the socket
    // without listening. Connections to it are then refused.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/";
}

// The number of children is what makes two versions of a bundle differ. The bundle also holds a
// text asset, so one file can serve two locations.
inline std::vector<std::uint8_t> TemplateBundle(const std::string& name, int children) {
    nlohmann::json node{{"name", name}, {"children", nlohmann::json::array()}};
    for (int i = 0; i < children; ++i) node["children"].push_back({{"name", "c" + std::to_string(i)}});
    engine::BundleWriter w("ui/" + name + ".data", name + ".prefab");
    w.AddAsset(name + ".prefab", "GameObject", node.dump(), ".json");
    w.AddAsset("note", "TextAsset", std::string("note of ") + name, ".txt");
    return *w.Finish();
}

inline std::vector<std::uint8_t> AtlasBundle(int sprites) {
    engine::BundleWriter w("ui/atlas.data", "Atlas");
    // Sprites are named from s0 upwards: with 3 of them s2 exists and s9 does not.
    for (int i = 0; i < sprites; ++i) {
        nlohmann::json s{{"texture", {{"asset", "t"}}}, {"rect", {0, 0, 1, 1}}};
        w.AddAsset("s" + std::to_string(i), "Sprite", s.dump(), ".json");
    }
    return *w.Finish();
}

inline std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Version 1 or 2 of the test package; version 2 changes a, c and the raw file.
inline content_builder::PackageInput TestPackage(int version) {
    const bool v2 = version == 2;
    content_builder::PackageInput in{"DefaultPackage", version == 2 ? "2" : "1", {}};
    in.entries.push_back({"UI/A", "a", ".data", TemplateBundle("A", v2 ? 3 : 2)});
    in.entries.push_back({"UI/B", "b", ".data", TemplateBundle("B", 1)});
    in.entries.push_back({"UI/C", "c", ".data", TemplateBundle("C", v2 ? 5 : 4)});
    // Shares bundle b with UI/B and picks the asset "note" inside it, so the bytes must equal
    // those of the UI/B entry.
    in.entries.push_back({"UI/Note", "b", ".data", TemplateBundle("B", 1), "note"});
    in.entries.push_back({"UI/Atlas", "atlas", ".data", AtlasBundle(3)});
    // Both texts are 7 bytes long, so the versions of the raw file differ in content but not in
    // size.
    in.entries.push_back({"Config/Raw", "raw", ".bytes", Bytes(v2 ? "raw two" : "raw one"), "", true});
    return in;
}

class PackageFixture : public PlayerFixture {
public:
    void SetUp() override {
        PlayerFixture::SetUp();
        engine::ResourcePackages::Reset();
        ASSERT_TRUE(content_builder::WritePackage(TestPackage(1), packagedFolder(), nullptr, &v1_));
        ASSERT_TRUE(content_builder::WritePackage(TestPackage(2), serverFolder(), nullptr, &v2_));
    }
    void TearDown() override {
        engine::ResourcePackages::Reset();
        PlayerFixture::TearDown();
    }
    std::string packagedFolder() const { return (tempDir_ / "package/yoo/DefaultPackage").string(); }
    std::string serverRoot() const { return (tempDir_ / "server").string(); }
    std::string serverFolder() const { return (tempDir_ / "server/Android/1.0").string(); }
    std::string cacheFiles() const { return (tempDir_ / "persistent/yoo/DefaultPackage/CacheFiles").string(); }
    // The server gets version 1 too: nothing new.
    void ServeVersionOne() {
        // The folder is emptied first so that no version 2 file remains beside version 1.
        engine::Directory::Delete(serverFolder());
        content_builder::WritePackage(TestPackage(1), serverFolder());
    }
    // The files version 2 changed, in manifest order.
    std::vector<std::string> ChangedFiles() const {
        std::vector<std::string> out;
        // Changed content gives a file another name in the manifest, so a name that version 1
        // lacks is a file to download.
        for (const auto& f : v2_.files)
            if (!v1_.FindFile(f.name)) out.push_back(f.name);
        return out;
    }
    // Frames until `done` holds, sleeping between them for the transfer thread.
    bool RunUntil(const std::function<bool()>& done, int seconds = 15) {
        // The condition is checked before the first frame, so one that already holds costs no
        // frame. False means the time ran out, and callers assert on it where that matters.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            engine::Player::RunFrames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    // Written once in SetUp. ServeVersionOne does not touch them, so ChangedFiles still lists
    // version 2's files afterwards.
    engine::PackageManifest v1_, v2_;
};

}  // namespace stage_test
