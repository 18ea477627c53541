// Node graphs: joins and their hooks, adding (set up first), copying and
// removing nodes, the JSON reader's rules one row each, and the writer's
// canonical form.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/assets/template_fields.h"
#include "engine/core/debug.h"
#include "engine/graph/node_graph_format.h"

namespace stage_test {
namespace {

using namespace engine;
using json = nlohmann::json;

// Hook calls in the order they happen. It is global because Relay nodes write to it without
// knowing the fixture. SetUp clears it, and tests clear it again before a step they check.
std::vector<std::string> gHooks;

// A node with one input and one output that records what the graph does to it: Init notes the size
// of the node list, and the connection hooks append to gHooks under the node's label.
struct Relay : Node {
    Relay() {
        AddPort("in", PortDirection::Input);
        AddPort("out", PortDirection::Output);
    }
    // Copies seenAtInit along with the label. That lets the copy test tell that Init did not run
    // again, as it would have stored the current node count.
    Relay(const Relay&) = default;
    std::string label;
    std::string seenAtInit;
    std::shared_ptr<TextAsset> text;
    void Init() override {
        // What a type sees of its graph when it is set up.
        seenAtInit = std::to_string(graph() ? graph()->nodes().size() : 99);
        if (label.empty()) label = "made";
    }
    // Called on both ends of a join with the same arguments, so the leading label tells whose call
    // it was: joining a to b gives a+a.out>b.in, then b+a.out>b.in.
    void OnCreateConnection(NodePort& from, NodePort& to) override {
        gHooks.push_back(label + "+" + from.node()->NodeName() + "." + from.fieldName() + ">" + to.node()->NodeName() +
                         "." + to.fieldName());
    }
    void OnRemoveConnection(NodePort& port) override { gHooks.push_back(label + "-" + port.fieldName()); }
    std::string NodeName() const override { return label; }
};

struct Source : Node {
    Source() { AddPort("out", PortDirection::Output); }
    Source(const Source&) = default;
};

// A type of its own, so that a dynamic_cast can show the reader built the registered graph type
// and not a plain NodeGraph.
struct TestGraph : NodeGraph {};

class NodeGraphTest : public ::testing::Test {
protected:
    void SetUp() override {
        gHooks.clear();
        NodeTypes::Reset();
        NodeTypes::RegisterGraph<TestGraph>("TestGraph");
        // The first function fills a node from its fields object, the second turns the node back
        // into one. An asset reference goes through ctx on the way in and through the graph on the
        // way out, as the node keeps just the pointer.
        NodeTypes::Register<Relay>(
            "Relay",
            [](Node& n, const json& f, GraphFieldContext& ctx) {
                auto& r = static_cast<Relay&>(n);
                r.label = TemplateFields::ReadText(f, "label", "");
                r.text = ctx.Asset<TextAsset>(f, "text");
            },
            [](const Node& n, const NodeGraph& g) {
                const auto& r = static_cast<const Relay&>(n);
                return json{{"label", r.label}, {"text", GraphAssetRef(g, r.text.get())}};
            });
        NodeTypes::Register<Source>("Source", nullptr, nullptr);
        assets_["a"] = std::make_shared<TextAsset>("a", std::vector<std::uint8_t>{1, 2});
        assets_["b"] = std::make_shared<TextAsset>("b", std::vector<std::uint8_t>{3});
        // Tries bundle/asset first, then the bare name, but the latter just for references without
        // a bundle. An empty bundle with asset a looks for /a, misses, and finds a; a named bundle
        // that misses gives null. The map is read at call time, so tests may add assets after
        // SetUp.
        resolver_ = [this](const AssetReference& ref) -> std::shared_ptr<Object> {
            auto it = assets_.find(ref.bundle + "/" + ref.asset);
            if (it != assets_.end()) return it->second;
            it = assets_.find(ref.asset);
            return ref.bundle.empty() && it != assets_.end() ? it->second : nullptr;
        };
        // Keeps warnings alone, for the tests that count them. The lambda holds this, so TearDown
        // has to remove it before the fixture is destroyed.
        listener_ = Debug::AddThreadedListener([this](const LogRecord& r) {
            if (r.type == LogType::Warning) warnings_.push_back(r.message);
        });
    }
    void TearDown() override {
        Debug::RemoveThreadedListener(listener_);
        NodeTypes::Reset();
    }

    static json Doc(json nodes, json connections) {
        return {{"format", 1}, {"type", "TestGraph"}, {"nodes", nodes}, {"connections", connections}};
    }
    static json NodeJ(int id, const std::string& type, const std::string& label = "") {
        json n = {{"id", id}, {"type", type}};
        if (!label.empty()) n["fields"] = {{"label", label}};
        return n;
    }
    static json Con(int from, const std::string& fp, int to, const std::string& tp) {
        return {{"from", {{"node", from}, {"port", fp}}}, {"to", {{"node", to}, {"port", tp}}}};
    }
    // "label:port>label:port" for every join, output by output.
    static std::vector<std::string> Joins(const NodeGraph& g) {
        // Walks outputs alone, so each join appears once, ordered by node, then port, then
        // connection. Missing nodes are skipped.
        std::vector<std::string> out;
        for (auto& n : g.nodes()) {
            if (!n) continue;
            for (auto* p : n->Outputs())
                for (auto* q : p->GetConnections())
                    out.push_back(n->NodeName() + ":" + p->fieldName() + ">" + q->node()->NodeName() + ":" + q->fieldName());
        }
        return out;
    }

    std::map<std::string, std::shared_ptr<Object>> assets_;
    GraphFieldContext::Resolver resolver_;
    std::vector<std::string> warnings_;
    int listener_ = 0;
};

TEST_F(NodeGraphTest, JoinsRunOutputToInputOnceAndTellBothNodes) {
    TestGraph g;
    auto* a = g.AddNode<Relay>();
    a->label = "a";
    auto* b = g.AddNode<Relay>();
    b->label = "b";
    gHooks.clear();
    // From the input end too: the join still runs output to input.
    EXPECT_TRUE(b->GetPort("in")->Connect(a->GetPort("out")));
    // The node on the output side is told first, although Connect was called on the input.
    EXPECT_EQ(gHooks, (std::vector<std::string>{"a+a.out>b.in", "b+a.out>b.in"}));
    struct Row {
        NodePort* from;
        NodePort* to;
        const char* why;
    };
    TestGraph other;
    auto* stranger = other.AddNode<Relay>();
    // Each row must return false and leave both ends at one connection, which the counts after the
    // loop confirm. The join made above is what turns the first two rows into repeats.
    const Row refused[] = {
        {a->GetPort("out"), b->GetPort("in"), "already joined"},
        {b->GetPort("in"), a->GetPort("out"), "already joined, other end"},
        {a->GetPort("out"), b->GetPort("out"), "two outputs"},
        {a->GetPort("in"), b->GetPort("in"), "two inputs"},
        {a->GetPort("out"), a->GetPort("in"), "one node"},
        {a->GetPort("out"), nullptr, "null"},
        {a->GetPort("out"), stranger->GetPort("in"), "another graph"},
    };
    for (const Row& r : refused) EXPECT_FALSE(r.from->Connect(r.to)) << r.why;
    EXPECT_EQ(a->GetPort("out")->ConnectionCount(), 1u);
    EXPECT_EQ(b->GetPort("in")->ConnectionCount(), 1u);
    EXPECT_EQ(a->GetPort("nothing"), nullptr);
    EXPECT_EQ(a->GetPort("in")->direction(), PortDirection::Input);
    EXPECT_EQ(static_cast<int>(a->GetPort("out")->direction()), 1);

    gHooks.clear();
    a->GetPort("out")->Disconnect(b->GetPort("in"));
    // The end that Disconnect was called on reports first, then the other.
    EXPECT_EQ(gHooks, (std::vector<std::string>{"a-out", "b-in"}));
    EXPECT_EQ(b->GetPort("in")->ConnectionCount(), 0u);
}

TEST_F(NodeGraphTest, AddSetsUpBeforeJoiningCopyKeepsFieldsRemoveUnhooksBothEnds) {
    TestGraph g;
    auto* first = g.AddNode<Relay>();
    EXPECT_EQ(first->seenAtInit, "0");  // set up before it is in the list
    EXPECT_EQ(first->graph(), &g);
    first->label = "first";
    auto* mid = static_cast<Relay*>(g.AddNode("Relay"));
    ASSERT_NE(mid, nullptr);
    EXPECT_EQ(mid->seenAtInit, "1");
    mid->label = "mid";
    auto* last = g.AddNode<Relay>();
    last->label = "last";
    first->GetPort("out")->Connect(mid->GetPort("in"));
    mid->GetPort("out")->Connect(last->GetPort("in"));
    first->GetPort("out")->Connect(last->GetPort("in"));
    first->position = {3, -4};

    // Copied while first has two joins, so the zero count below shows that a copy starts
    // unconnected. Its ports belong to the copy, not to first.
    auto* copy = static_cast<Relay*>(g.CopyNode(*first));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->label, "first");
    EXPECT_EQ(copy->seenAtInit, "0");  // not set up again
    EXPECT_EQ(copy->position, (Vector2{3, -4}));
    EXPECT_EQ(copy->graph(), &g);
    EXPECT_EQ(copy->GetPort("out")->ConnectionCount(), 0u);
    EXPECT_EQ(copy->GetPort("out")->node(), copy);
    EXPECT_EQ(g.nodes().size(), 4u);
    EXPECT_EQ(g.nodes().back().get(), copy);
    EXPECT_EQ(g.AddNode("NoSuchType"), nullptr);

    gHooks.clear();
    // mid sits between first and last, and first also joins last directly. Removal takes one of
    // two connections from first's output and from last's input, so index 0 of the latter moves
    // from mid to first.
    g.RemoveNode(mid);
    EXPECT_EQ(g.nodes().size(), 3u);
    EXPECT_EQ(first->GetPort("out")->ConnectionCount(), 1u);
    EXPECT_EQ(last->GetPort("in")->ConnectionCount(), 1u);
    EXPECT_EQ(last->GetPort("in")->GetConnection(0), first->GetPort("out"));
    // Ports are undone in the order Relay added them, in before out. For each, the removed node's
    // own port reports before its neighbour's.
    EXPECT_EQ(gHooks, (std::vector<std::string>{"mid-in", "first-out", "mid-out", "last-in"}));
}

TEST_F(NodeGraphTest, ReaderRules) {
    // Refused rows expect no graph and a reason. The others expect a graph in which bad entries
    // became null slots and bad connections were dropped, with warnings. A stored null entry is no
    // fault and adds no warning. The unknown type row counts two: one for the entry and one for
    // the connection that needed it.
    struct Row {
        const char* name;
        json doc;
        bool refused;
        std::vector<bool> present;       // per entry
        std::vector<std::string> joins;  // output by output
        int warnings;
    };
    const json a = NodeJ(0, "Relay", "a"), b = NodeJ(1, "Relay", "b"), c = NodeJ(7, "Relay", "c");
    const Row rows[] = {
        {"sound", Doc({a, b}, {Con(0, "out", 1, "in")}), false, {true, true}, {"a:out>b:in"}, 0},
        {"null entry kept missing", Doc({a, nullptr, b}, {Con(0, "out", 1, "in")}), false, {true, false, true}, {"a:out>b:in"}, 0},
        {"unknown node type", Doc({a, NodeJ(1, "Nope")}, {Con(0, "out", 1, "in")}), false, {true, false}, {}, 2},
        {"fields of the wrong kind", Doc({a, {{"id", 1}, {"type", "Relay"}, {"fields", {{"label", 5}}}}}, json::array()), false, {true, false}, {}, 1},
        {"unknown node id", Doc({a, b}, {Con(0, "out", 9, "in")}), false, {true, true}, {}, 1},
        {"unknown port", Doc({a, b}, {Con(0, "out", 1, "side")}), false, {true, true}, {}, 1},
        {"output to output", Doc({a, b}, {Con(0, "out", 1, "out")}), false, {true, true}, {}, 1},
        {"input to input", Doc({a, b}, {Con(0, "in", 1, "in")}), false, {true, true}, {}, 1},
        {"reversed (input named as from)", Doc({a, b}, {Con(1, "in", 0, "out")}), false, {true, true}, {}, 1},
        {"repeated join", Doc({a, b}, {Con(0, "out", 1, "in"), Con(0, "out", 1, "in")}), false, {true, true}, {"a:out>b:in"}, 1},
        {"ids need not be positions", Doc({c, a}, {Con(7, "out", 0, "in")}), false, {true, true}, {"c:out>a:in"}, 0},
        {"repeated node id", Doc({a, NodeJ(0, "Relay", "x")}, json::array()), true, {}, {}, 0},
        {"node without id", Doc({a, {{"type", "Relay"}}}, json::array()), true, {}, {}, 0},
        {"format 2", json{{"format", 2}, {"nodes", json::array()}}, true, {}, {}, 0},
        {"no nodes list", json{{"format", 1}}, true, {}, {}, 0},
        {"unknown graph type", json{{"format", 1}, {"type", "Nope"}, {"nodes", json::array()}}, true, {}, {}, 0},
    };
    for (const Row& r : rows) {
        warnings_.clear();
        std::string why;
        auto g = NodeGraphFormat::Read(r.doc, resolver_, &why);
        if (r.refused) {
            EXPECT_EQ(g, nullptr) << r.name;
            EXPECT_FALSE(why.empty()) << r.name;
            continue;
        }
        ASSERT_NE(g, nullptr) << r.name << ": " << why;
        EXPECT_NE(dynamic_cast<TestGraph*>(g.get()), nullptr) << r.name;
        std::vector<bool> present;
        // A dropped node keeps its slot as null, so positions in the list still match the file.
        for (auto& n : g->nodes()) present.push_back(n != nullptr);
        EXPECT_EQ(present, r.present) << r.name;
        EXPECT_EQ(Joins(*g), r.joins) << r.name;
        EXPECT_EQ(static_cast<int>(warnings_.size()), r.warnings) << r.name;
    }
}

TEST_F(NodeGraphTest, PortListsFollowFileOrderAndStoredFieldsStayAsStored) {
    // Node "m" is fed by a and b, in the order the file gives; an empty
    // stored label is not set up to "made".
    json doc = Doc({NodeJ(0, "Relay", "a"), NodeJ(1, "Relay", "b"), {{"id", 2}, {"type", "Relay"}, {"fields", {{"label", ""}}}}},
                   {Con(1, "out", 2, "in"), Con(0, "out", 2, "in")});
    auto g = NodeGraphFormat::Read(doc, resolver_, nullptr);
    ASSERT_NE(g, nullptr);
    auto* m = static_cast<Relay*>(g->nodes()[2].get());
    EXPECT_EQ(m->label, "");
    // Still empty, so Init did not run on a node the reader built.
    EXPECT_EQ(m->seenAtInit, "");
    ASSERT_EQ(m->GetPort("in")->ConnectionCount(), 2u);
    // The file lists the join from node 1 before the one from node 0, so b comes first although a
    // is earlier in the node list.
    EXPECT_EQ(m->GetPort("in")->GetConnection(0)->node(), g->nodes()[1].get());
    EXPECT_EQ(m->GetPort("in")->GetConnection(1)->node(), g->nodes()[0].get());
}

TEST_F(NodeGraphTest, WriterGivesTheCanonicalFormAndReferencesAsRead) {
    // The asset's own name is just c, without a bundle. Getting other.data back in the written
    // form therefore shows that the graph remembers the reference it was read from.
    assets_["other.data/c"] = std::make_shared<TextAsset>("c", std::vector<std::uint8_t>{9});
    json doc = Doc({{{"id", 5}, {"type", "Relay"}, {"position", {1.5, -2}}, {"fields", {{"label", "x"}, {"text", {{"bundle", "other.data"}, {"asset", "c"}}}}}},
                    nullptr,
                    {{"id", 3}, {"type", "Relay"}, {"fields", {{"label", "y"}, {"text", {{"bundle", ""}, {"asset", "a"}}}}}},
                    {{"id", 4}, {"type", "Source"}}},
                   {Con(4, "out", 5, "in"), Con(5, "out", 3, "in")});
    doc["name"] = "g";
    auto g = NodeGraphFormat::Read(doc, resolver_, nullptr);
    ASSERT_NE(g, nullptr);
    const json written = NodeGraphFormat::Write(*g);
    // Ids 5, 3 and 4 become positions 0, 2 and 3, with the null keeping slot 1. Connections are
    // listed by the position of the node they leave, so 5 to 3 now precedes 4 to 5. An absent
    // position is written as zeros and an empty bundle is left out.
    const json expected = json::parse(R"({
      "format": 1, "type": "TestGraph", "name": "g",
      "nodes": [
        {"id": 0, "type": "Relay", "position": [1.5, -2.0], "fields": {"label": "x", "text": {"bundle": "other.data", "asset": "c"}}},
        null,
        {"id": 2, "type": "Relay", "position": [0.0, 0.0], "fields": {"label": "y", "text": {"asset": "a"}}},
        {"id": 3, "type": "Source", "position": [0.0, 0.0], "fields": {}}
      ],
      "connections": [
        {"from": {"node": 0, "port": "out"}, "to": {"node": 2, "port": "in"}},
        {"from": {"node": 3, "port": "out"}, "to": {"node": 0, "port": "in"}}
      ]})");
    EXPECT_EQ(written, expected) << written.dump(1);
    // A fixed point: what the writer wrote reads back to the same form.
    auto again = NodeGraphFormat::Read(json::parse(written.dump()), resolver_, nullptr);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(NodeGraphFormat::Write(*again), written);
    EXPECT_TRUE(NodeGraphFormat::Check(written).empty());
}

TEST_F(NodeGraphTest, UnresolvedOrMistypedReferenceReadsAsNone) {
    // A TestGraph is an Object but no TextAsset, so this reference resolves and yet has the wrong
    // type for the field. Both cases keep the node and leave its pointer null with one warning,
    // unlike a label of the wrong kind, which loses the whole node.
    assets_["obj"] = std::make_shared<TestGraph>();
    for (const char* asset : {"missing", "obj"}) {
        warnings_.clear();
        json doc = Doc({{{"id", 0}, {"type", "Relay"}, {"fields", {{"text", {{"bundle", ""}, {"asset", asset}}}}}}}, json::array());
        auto g = NodeGraphFormat::Read(doc, resolver_, nullptr);
        ASSERT_NE(g, nullptr);
        ASSERT_NE(g->nodes()[0], nullptr) << asset;
        EXPECT_EQ(static_cast<Relay*>(g->nodes()[0].get())->text, nullptr) << asset;
        EXPECT_EQ(warnings_.size(), 1u) << asset;
    }
}

TEST_F(NodeGraphTest, CheckReportsWhatTheBuilderRefuses) {
    // Check returns one entry per problem, so a connection with both ends unknown counts two. Node
    // types are not looked up, and the first row's join of a node to itself passes as well. A
    // connection to an unknown id is a problem here, where Read just warns and drops it.
    struct Row {
        const char* name;
        json doc;
        std::size_t problems;
    };
    const Row rows[] = {
        {"sound, unknown types are fine", Doc({NodeJ(0, "Whatever"), nullptr}, {Con(0, "out", 0, "in")}), 0},
        {"repeated id", Doc({NodeJ(1, "Relay"), NodeJ(1, "Relay")}, json::array()), 1},
        {"connection to no node", Doc({NodeJ(1, "Relay")}, {Con(1, "out", 2, "in")}), 1},
        {"connection from and to no node", Doc({NodeJ(1, "Relay")}, {Con(3, "out", 2, "in")}), 2},
        {"malformed connection", Doc({NodeJ(1, "Relay")}, {json{{"from", 1}}}), 1},
        {"not format 1", json{{"format", "1"}, {"nodes", json::array()}}, 1},
        {"not an object", json::array(), 1},
    };
    for (const Row& r : rows) EXPECT_EQ(NodeGraphFormat::Check(r.doc).size(), r.problems) << r.name;
}

}  // namespace
}  // namespace stage_test
