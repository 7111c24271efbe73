// The socket host's port choice, its public-address query and the port mapper against the
// scripted gateway.
#include <gtest/gtest.h>

#include <utility>

#include <cstring>
#include <map>
#include <string>

#include "host/testing/upnp_control.h"
#include "host/thread/thread.h"
#include "online/net/net_host.h"

namespace {

// Holds one reference to each name in values and releases it on destruction. lookup stores this
// object's own address, so a copy would still search the original; keep it in place while a host
// uses it.
struct Settings {
    std::map<std::string, NameHandle*> values;
    SettingsLookup lookup{this, &Settings::find};
    static NameHandle* find(const void* store, const NameArg& key) {
        const auto& v = static_cast<const Settings*>(store)->values;
        auto it = v.find(key.c_str());
        // A missing key gives null. A found name is returned without adding a reference.
        return it == v.end() ? nullptr : it->second;
    }
    ~Settings() {
        for (auto& [k, n] : values) name_release(n);
    }
};

struct FakeQuery final : NetAddressQuery {
    bool done = false, ok = false;
    bool finished() const override { return done; }
    bool succeeded() const override { return ok; }
};

// Stands for the online service: it keeps the host's reply buffer and the open query, so a test
// can write an answer and then mark the query finished. It tracks one query at a time, and query
// is null again after closing.
struct Backend final : NetBackend {
    FakeQuery* query = nullptr;
    char* reply = nullptr;
    int closed = 0;
    NetAddressQuery* open_public_address_query(char* r, uint32_t) override {
        reply = r;
        return query = new FakeQuery;
    }
    void close_query(NetAddressQuery* q) override {
        ++closed;
        delete q;
        query = nullptr;
    }
};

// Updates until ready, at most a few seconds.
bool wait_ready(NetHost& host) {
    // 400 rounds of 10 ms make about four seconds. The updates are needed as well as the waiting,
    // since the host takes in results there.
    for (int i = 0; i < 400 && !host.ready(); ++i) {
        host.update();
        host::sleep_ms(10);
    }
    return host.ready();
}

struct NetHostTest : ::testing::Test {
    // The scripted gateway's state outlives a single test, so it is cleared on both sides.
    void SetUp() override { host::testing::upnp_reset(); }
    void TearDown() override { host::testing::upnp_reset(); }
};

TEST_F(NetHostTest, PortFromTheSettingOrTheDefaults) {
    // The bare parser is lenient: -1 wraps to 65535, 3000x stops at the x, and 70000 keeps its low
    // 16 bits, 4464. The host is stricter, as the cases further down show.
    EXPECT_EQ(parse_port_setting("-1"), 65535);
    EXPECT_EQ(parse_port_setting("3000x"), 3000);
    EXPECT_EQ(parse_port_setting("70000"), static_cast<uint16_t>(70000));
    EXPECT_EQ(parse_port_setting(""), 0);
    Backend backend;
    {
        NetHost plain(&backend, nullptr, false);
        EXPECT_EQ(plain.port(), 47262);
    }
    {
        NetHost alternate(&backend, nullptr, true);
        EXPECT_EQ(alternate.port(), 47272);
        EXPECT_EQ(alternate.local_address().port(), 47272);
    }
    // The setting names a port from 0 to 65535 in decimal; anything else leaves the default
    // rather than wrap (the online service reports it at boot).
    const struct {
        const char* text;
        uint16_t port;
    } cases[] = {{"3000", 3000}, {"0", 0}, {"65535", 65535}, {"-1", 47272}, {"65536", 47272}, {"http", 47272},
                 {"3000x", 47272}, {"", 47272}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Settings settings;
        settings.values[kNetPortSettingKey] = StringPool::instance().intern(c.text);
        // The alternate default is chosen so that a rejected text shows up as 47272. The settings
        // are declared before the host and so outlive it.
        NetHost set(&backend, &settings.lookup, true);
        EXPECT_EQ(set.port(), c.port);
    }
}

TEST_F(NetHostTest, PublicAddressThenMappingThenReady) {
    host::testing::upnp_set_gateway("192.168.0.10", "203.0.113.7", 50001);
    Backend backend;
    NetHost host(&backend, nullptr, false);
    ASSERT_NE(backend.query, nullptr);
    host.update();
    EXPECT_FALSE(host.mapping());  // still querying
    EXPECT_FALSE(host.take_address_changed());
    // The answer has to be in the buffer before the query is marked done, because the next update
    // reads it. Its port 9 is not used: the public address takes the host's own 47262.
    std::strcpy(backend.reply, "198.51.100.4:9");
    backend.query->ok = backend.query->done = true;
    host.update();
    EXPECT_EQ(backend.closed, 1);
    NameHandle* text = NetAddress::to_string(host.public_address());
    EXPECT_STREQ(text->c_str(), "198.51.100.4:47262");
    name_release(text);
    EXPECT_TRUE(host.take_address_changed());  // the queried public address
    EXPECT_FALSE(host.take_address_changed());  // taking clears it
    ASSERT_TRUE(wait_ready(host));
    EXPECT_TRUE(host.take_address_changed());  // the mapped external port
    // Mapping replaces only the public port, with the gateway's 50001; the local socket stays on
    // 47262.
    EXPECT_EQ(host.public_address().port(), 50001);
    EXPECT_EQ(host.local_address().port(), 47262);
    EXPECT_EQ(host::testing::upnp_mappings(), 1);
    EXPECT_EQ(host::testing::upnp_live_device_lists(), 0);
}

TEST_F(NetHostTest, WithoutAGatewayTheHostNeverBecomesReadyAndStopsPromptly) {
    Backend backend;
    auto host = std::make_unique<NetHost>(&backend, nullptr, false);
    backend.query->done = true;  // failed query: the public address stays the local one
    host->update();
    EXPECT_EQ(host->public_address().port(), 47262);
    EXPECT_FALSE(host->take_address_changed());
    // About 200 ms of updates gives the worker time for at least one discovery, so a host that is
    // not ready has really looked for a gateway.
    for (int i = 0; i < 20; ++i) {
        host->update();
        host::sleep_ms(10);
    }
    EXPECT_FALSE(host->ready());
    EXPECT_GE(host::testing::upnp_discoveries(), 1);
    const int64_t t0 = host::perf_counter();
    host.reset();  // wakes the worker from its 1-second wait and joins it
    // The limit is half a second, shorter than the worker's wait, so a stop that sat the wait out
    // would fail here.
    EXPECT_LT(host::perf_counter() - t0, host::perf_frequency() / 2);
}

TEST_F(NetHostTest, ARefusedMappingIsRetriedUntilStopped) {
    host::testing::upnp_set_gateway("192.168.0.10", "203.0.113.7", 0);
    host::testing::upnp_set_refuse_mapping(true);
    PortMapper mapper(47262);
    // Polls for up to a second because the mapper works on its own thread. The counter includes
    // refused attempts, so it reaches 1 although no mapping was made.
    for (int i = 0; i < 200 && host::testing::upnp_mappings() == 0; ++i) host::sleep_ms(5);
    EXPECT_EQ(host::testing::upnp_mappings(), 1);
    EXPECT_FALSE(mapper.done());
    mapper.stop();
    // A refused attempt must free its device list too.
    EXPECT_EQ(host::testing::upnp_live_device_lists(), 0);
}

}  // namespace
