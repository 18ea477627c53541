/*
 * Checks how poses are captured from the direct children of a game object, saved, loaded from a
 * path or a URL, and applied to another object. Data runs from SerializeFromParent through
 * SaveTemplateToFile and LoadTemplateFromFile to DeserializeToParent, and children are matched by
 * name. The last test runs its own loopback servers and separates a request that fails from bytes
 * that arrive but cannot be parsed.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <thread>

#include "avatar/poses/skeleton_template_processor.h"
#include "engine/core/transform.h"
#include "engine/io/storage.h"
#include "records/record_codec.h"
#include "tests/support/player_fixture.h"

namespace stage_test {
namespace {

using stage::SkeletonTemplateProcessor;
using P = SkeletonTemplateProcessor;

class PoseTemplates : public PlayerFixture {
protected:
    // The order of the names becomes the child index, so Child(p, 0) is the first name in the
    // list; the tests rely on this.
    engine::GameObject* Parent(const char* name, std::initializer_list<const char*> children) {
        auto* p = engine::GameObject::Create(name);
        for (const char* c : children) engine::GameObject::Create(c)->transform()->SetParent(p->transform(), false);
        return p;
    }
    static engine::Transform* Child(engine::GameObject* p, int i) { return p->transform()->GetChild(i); }
};

TEST_F(PoseTemplates, CaptureEncodesOnlyTheJointsAmongTheDirectChildren) {
    // No joint names (and a joint below a child, never visited): nothing at all.
    auto* none = Parent("None", {"Arm", "spine"});
    engine::GameObject::Create("SPINE")->transform()->SetParent(Child(none, 0), false);
    // "spine" in lower case does not count as SPINE, so the match respects case, and the SPINE one
    // level further down is out of reach.
    EXPECT_EQ(records::CalculateSize(P::SerializeFromParent(none)), 0u);

    // A joint at the origin, unrotated, unscaled: an empty position (0A 00),
    // a rotation of W alone, a scale of all three; local and world alike.
    auto* one = Parent("One", {"SPINE"});
    const std::vector<std::uint8_t> transform = {0x0A, 0x00, 0x12, 0x05, 0x25, 0x00, 0x00, 0x80, 0x3F,
                                                 0x1A, 0x0F, 0x0D, 0x00, 0x00, 0x80, 0x3F, 0x15, 0x00,
                                                 0x00, 0x80, 0x3F, 0x1D, 0x00, 0x00, 0x80, 0x3F};
    // Both copies of the transform can be the same bytes only because the parent itself stays at
    // the origin; moving it would change the world half.
    std::vector<std::uint8_t> expected = {0x6A, 0x38, 0x0A, 0x1A};
    expected.insert(expected.end(), transform.begin(), transform.end());
    expected.insert(expected.end(), {0x12, 0x1A});
    expected.insert(expected.end(), transform.begin(), transform.end());
    EXPECT_EQ(records::Encode(P::SerializeFromParent(one)), expected);
}

TEST_F(PoseTemplates, TheLaterOfTwoNamesakesIsCaptured) {
    auto* p = Parent("Twice", {"SPINE", "SPINE"});
    Child(p, 0)->setLocalPosition({1, 0, 0});
    Child(p, 1)->setLocalPosition({2, 0, 0});
    const auto t = P::SerializeFromParent(p);
    // Both children write to the one spine entry in child order, so x = 2 from index 1 replaces x
    // = 1 from index 0.
    EXPECT_FLOAT_EQ(t.spine().localtransform().position().x(), 2.f);
}

TEST_F(PoseTemplates, ASavedTemplateAppliesItsLocalPosesElsewhereAndKeepsWorldValuesUnapplied) {
    auto* from = Parent("From", {"LEFT_ELBOW", "RIGHT_KNEE", "SPINE", "Other"});
    // Lifts the parent so that local and world values differ: the elbow's local y of -1 becomes 5
    // - 1 = 4 in world space, which is checked after loading.
    from->transform()->setPosition({0, 5, 0});
    Child(from, 0)->setLocalPosition({0.25f, -1, 3});
    Child(from, 0)->setLocalRotation({0, 0.6f, 0, 0.8f});
    Child(from, 1)->setLocalScale({2, 0.5f, 1});
    Child(from, 2)->setLocalRotation({0, 0, 2, 0});  // not unit: kept as stored
    const std::string path = (tempDir_ / "pose.bytes").string();
    P::SaveTemplateToFile(P::SerializeFromParent(from), path);
    const auto loaded = P::LoadTemplateFromFile(path);
    EXPECT_FLOAT_EQ(loaded.leftelbow().worldtransform().position().y(), 4.f);

    // The target lacks RIGHT_KNEE and has a SPINE of its own; "Other" is no joint.
    auto* to = Parent("To", {"SPINE", "LEFT_ELBOW", "Other", "LEFT_HIP"});
    // A shifted target tells the two spaces apart. Had the stored world y of 4 been applied, the
    // elbow's local y would come out as 4 - 9 = -5 instead of -1.
    to->transform()->setPosition({9, 9, 9});
    Child(to, 2)->setLocalPosition({7, 7, 7});
    Child(to, 3)->setLocalPosition({6, 6, 6});
    P::DeserializeToParent(loaded, to);
    // The target lists its joints in another order than the source, so these checks also show that
    // matching goes by name and not by index.
    EXPECT_EQ(Child(to, 1)->localPosition(), (engine::Vector3{0.25f, -1, 3}));
    EXPECT_EQ(Child(to, 1)->localRotation(), (engine::Quaternion{0, 0.6f, 0, 0.8f}));
    EXPECT_EQ(Child(to, 0)->localRotation(), (engine::Quaternion{0, 0, 2, 0}));
    EXPECT_EQ(Child(to, 2)->localPosition(), (engine::Vector3{7, 7, 7}));
    EXPECT_EQ(Child(to, 3)->localPosition(), (engine::Vector3{6, 6, 6}));  // no LEFT_HIP in the template
}

TEST_F(PoseTemplates, MissingPartsOfAJointKeepTheChildsOwnValues) {
    PoseTemplate::SkeletonTemplate t;
    // A position that is present replaces the child's whole position: y and z are unset and read
    // as 0, so the result is (4, 0, 0) and not (4, 1, 1).
    t.mutable_leftelbow()->mutable_localtransform()->mutable_position()->set_x(4);  // position only
    t.mutable_rightelbow()->mutable_worldtransform()->mutable_position()->set_x(4);  // no local transform
    t.mutable_spine();                                                                  // empty joint
    auto* p = Parent("P", {"LEFT_ELBOW", "RIGHT_ELBOW", "SPINE"});
    for (int i = 0; i < 3; ++i) {
        Child(p, i)->setLocalPosition({1, 1, 1});
        Child(p, i)->setLocalRotation({0, 1, 0, 0});
        Child(p, i)->setLocalScale({3, 3, 3});
    }
    P::DeserializeToParent(t, p);
    // Only the position differs between rows; rotation and scale are absent from all three joints
    // and so must keep the values set above.
    struct Row {
        int child;
        engine::Vector3 position;
    } rows[] = {{0, {4, 0, 0}}, {1, {1, 1, 1}}, {2, {1, 1, 1}}};
    for (const Row& r : rows) {
        EXPECT_EQ(Child(p, r.child)->localPosition(), r.position) << r.child;
        EXPECT_EQ(Child(p, r.child)->localRotation(), (engine::Quaternion{0, 1, 0, 0})) << r.child;
        EXPECT_EQ(Child(p, r.child)->localScale(), (engine::Vector3{3, 3, 3})) << r.child;
    }
}

// A loopback port that takes connections and never answers.
class SilentPort {
public:
    // The port number is left at 0, which lets the system pick a free one. Nothing calls accept,
    // yet the system completes connections from the backlog, so a client connects and then waits
    // for a reply.
    SilentPort() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 4);
        // Reads back the port that the system chose, since only the bound socket knows it; len
        // goes in as the buffer size and comes out as the address size.
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    ~SilentPort() { ::close(fd_); }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

TEST_F(PoseTemplates, FailedLoadsRaiseTheRequestsOrTheParsersError) {
    httplib::Server server;
    server.Get("/garbage", [](const httplib::Request&, httplib::Response& res) { res.set_content("\xff\xff\xff", "application/octet-stream"); });
    server.Get("/pose", [](const httplib::Request&, httplib::Response& res) {
        PoseTemplate::SkeletonTemplate t;
        t.mutable_spine()->mutable_localtransform()->mutable_position()->set_y(2);
        const auto bytes = records::Encode(t);
        res.set_content(std::string(bytes.begin(), bytes.end()), "application/octet-stream");
    });
    // Binding happens before the thread starts, so the port is known here; listen_after_bind then
    // blocks its thread until stop is called.
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    // The good request comes first and proves that the server and the URL path work, so the throws
    // below come from the answers themselves.
    EXPECT_FLOAT_EQ(P::LoadTemplateFromFile(base + "/pose").spine().localtransform().position().y(), 2.f);
    EXPECT_THROW(P::LoadTemplateFromFile(base + "/missing"), stage::PoseFileError);  // 404
    // The request succeeds here and the body is at fault, hence the parser's error type instead of
    // PoseFileError.
    EXPECT_THROW(P::LoadTemplateFromFile(base + "/garbage"), records::ParseError);
    EXPECT_THROW(P::LoadTemplateFromFile((tempDir_ / "none.bytes").string()), stage::PoseFileError);
    // stop must precede join, because the thread is still inside listen_after_bind and join would
    // otherwise wait forever.
    server.stop();
    thread.join();

    SilentPort silent;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(P::LoadTemplateFromFile("http://127.0.0.1:" + std::to_string(silent.port()) + "/pose"), stage::PoseFileError);
    const auto waited = std::chrono::steady_clock::now() - started;
    // The load has to give up by itself; the 5 extra seconds are slack for a slow machine, and
    // there is no lower bound.
    EXPECT_LT(waited, std::chrono::seconds(P::kLoadTimeoutSeconds + 5));

    // Neither "no" nor "such" was created, so this expects saving to report the missing folder
    // rather than to create it.
    EXPECT_THROW(P::SaveTemplateToFile({}, (tempDir_ / "no" / "such" / "folder.bytes").string()), stage::PoseFileError);
}

}  // namespace
}  // namespace stage_test
