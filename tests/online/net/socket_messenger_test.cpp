// The socket messenger's channel table and sends, and the networking script classes.
#include <string>
#include <vector>

#include "online/net/socket_messenger.h"
#include "tests/support/script_fixture.h"

namespace {

struct Messaging final : NetMessaging {
    std::vector<std::pair<int, int>> declared;  // number, flag
    struct Sent {
        int32_t stamp;
        std::string channel;
        std::string bytes;
        uint32_t size;
    };
    std::vector<Sent> sent;
    void declare_channels(const SocketChannelEntry* c, int32_t n) override {
        for (int32_t i = 0; i < n; ++i) declared.push_back({c[i].number, c[i].flag});
    }
    void send(int32_t stamp, NameHandle* channel, const void* bytes, uint32_t size) override {
        sent.push_back({stamp, channel->c_str(), static_cast<const char*>(bytes), size});
    }
};

TEST(SocketMessengerTest, DeclaresTheFiveChannelsAndStampsSends) {
    Messaging m;
    SocketMessenger messenger;
    messenger.declare_channels(&m);
    EXPECT_EQ(m.declared, (std::vector<std::pair<int, int>>{{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 0}}));
    g_frame_stamp = 41;
    messenger.send(2, "hi", 2);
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
    run("messenger:send_lines({{text = 'one'}, {text = 'two'}, 7})");
    ASSERT_EQ(m.sent.size(), 2u);
    EXPECT_EQ(m.sent[1].bytes, "two");
    EXPECT_EQ(m.sent[1].size, 0u);
    EXPECT_EQ(m.sent[1].channel, socket_channel_table()[4].name->c_str());
    run("messenger:send_pair('a', 'b')");
    EXPECT_EQ(m.sent.back().channel, socket_channel_table()[0].name->c_str());
    EXPECT_EQ(m.sent.back().bytes, "a b");
    run("messenger:send(1, 'xyz')");
    EXPECT_EQ(m.sent.back().size, 3u);
    EXPECT_NE(run_error("messenger:send_lines(5)").find("array"), std::string::npos);
}

TEST_F(NetScript, ValueClassesAndTheSessionQuery) {
    EXPECT_TRUE(truth("PeerSessionInfo.get('someone') == nil"));
    EXPECT_EQ(number("NetStatusValue():instance_size()"), 16);
    EXPECT_FALSE(truth("NetStatusValue().flag"));
    EXPECT_TRUE(truth("SocketChannel.channel_4 ~= nil"));
}

}  // namespace
