// The socket messenger's channel table and sends, and the networking script classes.
#include <string>
#include <vector>

#include <filesystem>

#include "host/testing/peer_sdk_control.h"
#include "online/net/datagram_link.h"
#include "online/net/net_simulator.h"
#include "online/net/socket_messenger.h"
#include "script/binding/fatal_error.h"
#include "tests/support/script_fixture.h"

namespace {

// Records both calls instead of sending anything, copying channel name and bytes into strings so
// the tests can compare them after the call has returned.
struct Messaging final : NetMessaging {
    std::vector<std::pair<int, int>> declared;  // number, flag
    struct Sent {
        int32_t stamp;
        std::string channel;
        std::string bytes;
        // Kept beside bytes because the two can disagree: bytes is read up to its terminator,
        // while size is the argument exactly as passed. A send_lines text arrives as "two" with
        // size 0.
        uint32_t size;
    };
    std::vector<Sent> sent;
    void declare_channels(const SocketChannelEntry* c, int32_t n) override {
        for (int32_t i = 0; i < n; ++i) declared.push_back({c[i].number, c[i].flag});
    }
    void send(int32_t stamp, NameHandle* channel, const void* bytes, uint32_t size) override {
        // The bytes are read as a C string whatever size says, so a test must send text that ends
        // in a NUL; the literals used here do.
        sent.push_back({stamp, channel->c_str(), static_cast<const char*>(bytes), size});
    }
};

TEST(SocketMessengerTest, DeclaresTheFiveChannelsAndStampsSends) {
    Messaging m;
    SocketMessenger messenger;
    messenger.declare_channels(&m);
    EXPECT_EQ(m.declared, (std::vector<std::pair<int, int>>{{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 0}}));
    // The stamp is not an argument of the messenger's send. It comes from this global, so it has
    // to be set before the call and is put back to 0 at the end for later tests.
    g_frame_stamp = 41;
    messenger.send(2, "hi", 2);
    // Index 5 is one past the five channels and -1 is below them. Both sends are dropped without
    // an error, which leaves the single record of channel 2.
    messenger.send(5, "no", 2);
    messenger.send(-1, "no", 2);
    ASSERT_EQ(m.sent.size(), 1u);
    EXPECT_EQ(m.sent[0].stamp, 41);
    EXPECT_EQ(m.sent[0].channel, socket_channel_table()[2].name->c_str());
    g_frame_stamp = 0;
}

class NetScript : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        // Declaring also ties the messenger to m: later sends name no target, yet they arrive
        // there. A script send before this step would have nowhere to go in these tests.
        messenger.declare_channels(&m);
        LuaBinding::push_object(L, &g_socket_messenger_class.descriptor, &messenger);
        lua_setglobal(L, "messenger");
    }
    Messaging m;
    SocketMessenger messenger;
};

TEST_F(NetScript, SendLinesSendsEachTextOnTheLastChannel) {
    run("messenger:send_lines({})");
    EXPECT_TRUE(m.sent.empty());
    // The third element is a number without a text. It adds no record and does not stop the two
    // before it.
    run("messenger:send_lines({{text = 'one'}, {text = 'two'}, 7})");
    ASSERT_EQ(m.sent.size(), 2u);
    EXPECT_EQ(m.sent[1].bytes, "two");
    EXPECT_EQ(m.sent[1].size, 0u);
    EXPECT_EQ(m.sent[1].channel, socket_channel_table()[4].name->c_str());
    // The pair goes out as one message joined by a space, on the first table row, whereas
    // send_lines uses the last one.
    run("messenger:send_pair('a', 'b')");
    EXPECT_EQ(m.sent.back().channel, socket_channel_table()[0].name->c_str());
    EXPECT_EQ(m.sent.back().bytes, "a b");
    run("messenger:send(1, 'xyz')");
    // Unlike send_lines, a plain send passes the real length, 3 for 'xyz'.
    EXPECT_EQ(m.sent.back().size, 3u);
    EXPECT_NE(run_error("messenger:send_lines(5)").find("array"), std::string::npos);
}

TEST_F(NetScript, ValueClassesAndTheSessionQuery) {
    const std::string folder = host::testing::peer_sdk_make_folder();
    host::testing::PeerSdkHandle self = host::testing::peer_sdk_open(folder, 0x51, "Self");
    host::testing::PeerSdkHandle other = host::testing::peer_sdk_open(folder, 0x52, "Other");
    ASSERT_TRUE(self && other);
    // Both peers are open on the same folder, and the selected one is the side the queries ask
    // from. Identity 0x53 was not opened, so it gives nil, while 0x52 is found.
    host::testing::peer_sdk_select(self);
    EXPECT_TRUE(truth("PeerSessionInfo.get('someone') == nil"));
    EXPECT_TRUE(truth("PeerSessionInfo.get(0x53) == nil"));
    // 0x52 as an identity record: its first 8 bytes, little-endian.
    EXPECT_EQ(number("PeerSessionInfo.get('\\x52\\0\\0\\0\\0\\0\\0\\0').remote_port"),
              host::testing::peer_sdk_port(other));
    EXPECT_EQ(number("PeerSessionInfo.get(0x52).remote_address"), 0x7F000001);
    EXPECT_EQ(number("PeerSessionInfo.get(0x52).active"), 1);
    host::testing::peer_sdk_select(nullptr);
    // Without the peer SDK no session is known: nothing for the script, false for native callers.
    EXPECT_TRUE(truth("PeerSessionInfo.get(0x52) == nil"));
    PeerSessionInfo info{};
    // The other 31 bytes are zero, so the first eight read little-endian give 0x52 again. It is
    // the identity found above, and the query fails here because no peer is selected.
    const uint8_t id[32] = {0x52};
    EXPECT_FALSE(query_peer_session(id, &info));
    host::testing::peer_sdk_close(other);
    host::testing::peer_sdk_close(self);
    std::filesystem::remove_all(folder);
    EXPECT_EQ(number("NetStatusValue():instance_size()"), 16);
    EXPECT_FALSE(truth("NetStatusValue().flag"));
    EXPECT_TRUE(truth("SocketChannel.channel_4 ~= nil"));
}

TEST_F(NetScript, SimulatorSettingsAndLinkStatistics) {
    NetSimulator sim;
    LuaBinding::push_object(L, &g_net_simulator_class.descriptor, &sim);
    lua_setglobal(L, "sim");
    run("sim:set_bandwidth(192) sim:set_latency(0.1) sim:set_loss(0.25)");
    EXPECT_EQ(sim.bandwidth, 24000);  // kilobits per second to bytes
    EXPECT_EQ(sim.latency_us, 100000);
    EXPECT_FLOAT_EQ(sim.loss, 0.25f);
    // The getter returns the stored bytes, not the kilobits passed to the setter: 192 * 1000 / 8 =
    // 24000. Feeding it back into set_bandwidth would not restore the same value.
    EXPECT_EQ(number("sim:get_bandwidth()"), 24000);
    EXPECT_EQ(text("sim:get_latency()"), "100000");
    EXPECT_TRUE(truth("sim:get_latency() == Int64Value(100000)"));
    // Every bit of a latency past double precision reaches the script.
    sim.latency_us = 9007199254740993;  // 2^53 + 1
    // A double holds 53 bits of precision and would round this to 9007199254740992. The final 3
    // shows that the value stays an integer all the way to the text.
    EXPECT_EQ(text("sim:get_latency():to_string()"), "9007199254740993");
    EXPECT_EQ(number("sim:get_loss()"), 0.25);
    EXPECT_NE(run_error("sim:set_loss('high')").find("number"), std::string::npos);

    EXPECT_EQ(number("LinkStats().send_rate"), 0);
    LinkStats stats{};
    stats.blended_rtt_deviation = 0.125;
    stats.pending_bytes = 77;
    stats.simulator_datagrams = 3;
    g_link_stats_class.descriptor.push(L, &g_link_stats_class.descriptor, &stats);
    lua_setglobal(L, "stats");
    EXPECT_EQ(number("stats.blended_rtt_deviation"), 0.125);
    EXPECT_EQ(number("stats.pending_bytes"), 77);
    EXPECT_EQ(number("stats.simulator_datagrams"), 3);
    // Scripts can read the statistics but not write them: the assignment raises an error.
    EXPECT_FALSE(run_error("stats.send_rate = 5").empty());
}

}  // namespace
