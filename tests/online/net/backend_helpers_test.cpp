// The backend pair's fall-back, the socket start-up with its SDK checks, the callback holder and
// the counting stream.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "host/testing/net_adapters.h"
#include "host/testing/peer_sdk_control.h"
#include "online/net/counting_stream.h"
#include "online/net/net_backend_pair.h"
#include "online/net/platform_callback_holder.h"
#include "online/net/socket_startup.h"
#include "script/binding/fatal_error.h"
#include "tests/support/script_fixture.h"

namespace {

using namespace host::testing;

// Drives the networking helpers through fakes whose answers each test sets and whose counters show
// which calls arrived. Two FakeBackend objects stand behind a pair, scripted start-up answers and
// a test SDK feed SocketStartup and the callback holder, and MemoryStream sits under
// CountingStream. The SDK tests change shared state, namely the selected SDK, the signed-on flag,
// the start-up answer and the fatal hook, so the order of setting and restoring matters. They
// compare live counts with a value read at the start, not with zero.
struct FakeQuery final : NetAddressQuery {
    bool finished() const override { return true; }
    bool succeeded() const override { return true; }
};

// The port offset marks who answered: a port of 100 comes back as 1100 from a fake built with
// 1000. A null label gives a backend without a name.
struct FakeBackend final : NetBackend {
    explicit FakeBackend(uint16_t port_offset, const char* label) : offset(port_offset) {
        if (label) name = StringPool::instance().intern(label);
    }
    ~FakeBackend() override {
        if (name) name_release(name);
    }
    void fill_local_address(void* out, uint16_t port) override {
        ++fills;
        // The call is counted before this exit, so fills records being asked even when nothing is
        // written. Leaving the buffer untouched is how the fake reports no address.
        if (!has_address) return;
        NetAddress a = NetAddress::ipv4(10, 0, 0, 1, static_cast<uint16_t>(port + offset));
        std::memcpy(out, a.socket_address, kSocketStorageBytes);
    }
    NetAddressQuery* open_public_address_query(char*, uint32_t) override {
        ++opens;
        // A query handed out here is owned by the fake's caller until it comes back through
        // close_query, which deletes it.
        return has_query ? new FakeQuery : nullptr;
    }
    void close_query(NetAddressQuery* q) override {
        ++closes;
        delete q;
    }
    NameHandle* backend_name() override { return name; }
    uint16_t offset;
    NameHandle* name = nullptr;
    bool has_address = true;
    bool has_query = true;
    int fills = 0, opens = 0, closes = 0;
};

TEST(NetBackendPairTest, AsksThePlatformFirstAndTheSocketBackendWhenItGaveNothing) {
    struct Row {
        bool platform_address, platform_query;
        uint16_t expected_port;
        int socket_fills, socket_opens;
    };
    // Address and query fall back separately. In the third row the platform fills the address, 100
    // + 1000 = 1100, yet the query is opened by the socket backend; in the second it is the other
    // way round, with 100 + 2000 = 2100.
    const Row rows[] = {{true, true, 1100, 0, 0}, {false, true, 2100, 1, 0}, {true, false, 1100, 0, 1},
                        {false, false, 2100, 1, 1}};
    for (const Row& r : rows) {
        FakeBackend socket(2000, "sockets"), platform(1000, nullptr);
        platform.has_address = r.platform_address;
        platform.has_query = r.platform_query;
        NetBackendPair pair(&socket, &platform);
        uint8_t storage[kSocketStorageBytes];
        std::memset(storage, 0xAB, sizeof storage);  // the pair never mistakes stale bytes for an address
        pair.fill_local_address(storage, 100);
        EXPECT_EQ(NetAddress(storage).port(), r.expected_port);
        EXPECT_EQ(socket.fills, r.socket_fills);
        char reply[16];
        NetAddressQuery* q = pair.open_public_address_query(reply, sizeof reply);
        ASSERT_TRUE(q);
        EXPECT_EQ(socket.opens, r.socket_opens);
        pair.close_query(q);  // back to whoever opened it
        // The sum catches a query closed twice or not at all; the next check catches one closed by
        // the wrong backend.
        EXPECT_EQ(platform.closes + socket.closes, 1);
        EXPECT_EQ(socket.closes, r.platform_query ? 0 : 1);
        // Names: the platform has none, so the socket backend's answers.
        EXPECT_STREQ(pair.backend_name()->c_str(), "sockets");
    }
}

class PairScript : public ScriptFixture {};

TEST_F(PairScript, NameComesFromThePlatformBackend) {
    FakeBackend socket(0, "sockets"), platform(0, "platform service");
    NetBackendPair pair(&socket, &platform);
    LuaBinding::push_object(L, &g_net_backend_pair_class.descriptor, &pair);
    lua_setglobal(L, "pair");
    EXPECT_TRUE(truth("pair:name() == 'platform service'"));
    FakeBackend nameless(0, nullptr);
    NetBackendPair other(&socket, &nameless);
    LuaBinding::push_object(L, &g_net_backend_pair_class.descriptor, &other);
    lua_setglobal(L, "other");
    // The script's name() looks at the platform backend alone and gives an empty string when it
    // has no name. It does not fall back to "sockets" as backend_name() does.
    EXPECT_TRUE(truth("other:name() == ''"));
}

struct Fatal {};

class SdkHelpers : public ::testing::Test {
protected:
    void SetUp() override {
        folder = peer_sdk_make_folder();
        self = peer_sdk_open(folder, 0x71, "Self");
        ASSERT_TRUE(self);
        saved = g_fatal_error_hook;
        // Throwing unwinds out of the code that hit the fatal error, so the test can catch it with
        // EXPECT_THROW and carry on.
        g_fatal_error_hook = [](uintptr_t, uintptr_t, uintptr_t, uintptr_t) { throw Fatal{}; };
    }
    void TearDown() override {
        // The old hook goes back first, so closing the SDK can no longer throw Fatal out of
        // TearDown.
        g_fatal_error_hook = saved;
        clear_startup_answer();
        peer_sdk_close(self);
        std::filesystem::remove_all(folder);
    }
    std::string folder;
    PeerSdkHandle self = nullptr;
    FatalErrorHook saved = nullptr;
};

TEST_F(SdkHelpers, SocketStartupKeepsErrorsAndFollowsTheSignedOnUser) {
    const int32_t before = live_socket_startups();
    {
        script_startup_answer(10091, 0);
        SocketStartup s;
        EXPECT_FALSE(s.start());
        EXPECT_EQ(s.error().code, 10091u);
        // The first argument of 0 lets the start-up itself succeed, so this refusal comes from the
        // version and has its own code, 0x10001.
        script_startup_answer(0, 0x0101);
        SocketStartup wrong;
        EXPECT_FALSE(wrong.start());
        EXPECT_EQ(wrong.error().code, 0x10001u);
        EXPECT_EQ(live_socket_startups(), before);  // a refused version is cleaned up at once
        clear_startup_answer();
    }
    {
        SocketStartup s;
        EXPECT_FALSE(s.is_ready());  // not started
        EXPECT_TRUE(s.start());
        EXPECT_EQ(live_socket_startups(), before + 1);
        EXPECT_TRUE(s.is_ready());
        peer_sdk_set_signed_on(self, false);
        // Readiness is asked afresh on each call: signing off turns it false although s was
        // started and never touched again.
        EXPECT_FALSE(s.is_ready());
        peer_sdk_set_signed_on(self, true);
    }
    // Nothing stopped s explicitly; its destructor gave the start-up back.
    EXPECT_EQ(live_socket_startups(), before);
    {
        peer_sdk_set_signed_on(self, false);
        SocketStartup s;
        EXPECT_FALSE(s.start());
        // A signed-off user makes start() fail with code 0, so callers must test its return value
        // and not the error code.
        EXPECT_EQ(s.error().code, 0u);
        peer_sdk_set_signed_on(self, true);
    }
    EXPECT_EQ(live_socket_startups(), before);
    peer_sdk_select(nullptr);
    {
        SocketStartup s;
        // With no SDK selected, start() ends in the fatal hook instead of returning false, and the
        // count below shows no start-up is left behind by the throw.
        EXPECT_THROW(s.start(), Fatal);
    }
    EXPECT_EQ(live_socket_startups(), before);
    peer_sdk_select(self);
}

TEST_F(SdkHelpers, CallbackHolderUnregistersWhenItGoes) {
    const int32_t before = peer_sdk_counts(self).registrations;
    {
        PlatformCallbackHolder h;
        EXPECT_FALSE(h.registered());
        ASSERT_TRUE(h.register_callback(host::peersdk::kCallbackMemberChange, nullptr,
                                        [](void*, int32_t, const void*, bool) {}));
        ASSERT_TRUE(h.register_callback(host::peersdk::kCallbackSessionRequest, nullptr,
                                        [](void*, int32_t, const void*, bool) {}));  // replaces the first
        // Two registrations on one holder count as one, because the second drops the first;
        // otherwise this would be before + 2.
        EXPECT_EQ(peer_sdk_counts(self).registrations, before + 1);
    }
    EXPECT_EQ(peer_sdk_counts(self).registrations, before);

    PlatformCallbackHolder h;
    ASSERT_TRUE(h.register_callback(host::peersdk::kCallbackMemberChange, nullptr,
                                    [](void*, int32_t, const void*, bool) {}));
    peer_sdk_select(nullptr);
    EXPECT_THROW(h.unregister(), Fatal);  // the SDK went before the registration
    peer_sdk_select(self);
    // The throwing call must leave the holder registered. Had it forgotten the registration first,
    // this second call would have nothing to remove and the count would stay at before + 1.
    h.unregister();
    EXPECT_EQ(peer_sdk_counts(self).registrations, before);
}

// Moves at most chunk bytes per call, so callers see short transfers. Reads advance at, while
// writes append to the end and leave it alone.
struct MemoryStream final : AsyncFileStream {
    std::string bytes;
    size_t at = 0;
    uint32_t chunk = 3;  // the most one transfer moves
    int closes = 0;
    int size_queries = 0;
    int64_t size() override {
        ++size_queries;
        return static_cast<int64_t>(bytes.size());
    }
    uint32_t read(void* buffer, uint32_t n) override {
        // Taking the bytes left into the minimum keeps at within the string, and a read at the end
        // returns 0.
        const uint32_t k = static_cast<uint32_t>(std::min<size_t>({n, chunk, bytes.size() - at}));
        std::memcpy(buffer, bytes.data() + at, k);
        at += k;
        return k;
    }
    uint32_t write(const void* data, uint32_t n) override {
        const uint32_t k = std::min(n, chunk);
        bytes.append(static_cast<const char*>(data), k);
        return k;
    }
    bool close() override {
        ++closes;
        return true;
    }
    bool leaves_partial_file() const override { return false; }
};

TEST(CountingStreamTest, CountsWhatTransfersReturnAndCachesTheSize) {
    MemoryStream inner;
    inner.bytes = "hello";
    CountingStream s(&inner);
    char buffer[8];
    EXPECT_EQ(s.read(buffer, 8), 3u);
    // The position moves by the 3 bytes returned, not the 8 requested; the next read gets the
    // remaining 2 and reaches 5.
    EXPECT_EQ(s.position, 3);
    EXPECT_FALSE(s.at_end());
    EXPECT_EQ(s.read(buffer, 8), 2u);
    EXPECT_EQ(s.position, 5);
    EXPECT_TRUE(s.at_end());
    inner.bytes += "more";
    // The size was fetched once for at_end(), so growing the inner stream to 9 bytes goes
    // unnoticed.
    EXPECT_EQ(s.size(), 5);  // cached
    EXPECT_EQ(inner.size_queries, 1);
    EXPECT_EQ(s.write("abcdef", 6), 3u);
    // Reads and writes share one position: 5 plus the 3 bytes accepted out of 6, which passes the
    // cached size.
    EXPECT_EQ(s.position, 8);
    EXPECT_FALSE(s.leaves_partial_file());
    s.close();
    EXPECT_EQ(inner.closes, 1);

    CountingStream missing(nullptr);
    // A null inner stream counts as already at its end, so a loop that reads until at_end() stops
    // at once.
    EXPECT_TRUE(missing.at_end());
    EXPECT_EQ(missing.read(buffer, 8), 0u);
    EXPECT_EQ(missing.position, 0);
}

}  // namespace
