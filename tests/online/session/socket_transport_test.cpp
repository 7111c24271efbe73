// The socket transport over loopback UDP: a search finds a host at a directory address and a join
// is admitted; a refusal, a host that stopped answering, a session of another kind, our own
// session and malformed answers end as they should.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "host/net/sockets.h"
#include "host/thread/thread.h"
#include "online/net/datagram_protocol.h"
#include "online/net/lobby.h"
#include "online/session/matchmaking.h"
#include "online/session/socket_transport.h"
#include "tests/online/session/session_fakes.h"

namespace {

using namespace session_test;

constexpr int32_t kKind = 0x5eed;

struct Adapter final : NetworkAdapter {
    int32_t kind() const override { return 1; }
};

// A free loopback UDP port: bound once to learn a number, then closed.
uint16_t free_udp_port() {
    uint16_t granted = 0;
    host::socket_startup(0x0202, &granted);
    NetAddress any;
    uint64_t s = 0;
    host::udp_open(any.socket_address, &s);
    NetAddress bound;
    host::udp_local_address(s, bound.socket_address);
    host::udp_close(s);
    host::socket_cleanup();
    return bound.port();
}

PeerInfo member(uint8_t tag, const char* name) {
    PeerInfo p;
    p.id.bytes[0] = tag;
    p.id.flag = 1;
    std::snprintf(p.name, sizeof p.name, "%s", name);
    return p;
}

// One side: a transport set of the socket mode with its services.
struct Side {
    explicit Side(int32_t kind = kKind) : set(nullptr, &context, &word, false), services(&set) {
        context.adapter = &adapter;
        set.set_kind_key(kind);
    }
    Adapter adapter;
    TransportContext context;
    uint64_t word = 0;
    NetTransportSet set;
    SessionServices services;
};

class SocketTransport : public ::testing::Test {
protected:
    SocketTransport() : mode_(2), port_(free_udp_port()) {
        set_socket_session_directory({NetAddress::ipv4(127, 0, 0, 1, port_)});
    }
    ~SocketTransport() override { set_socket_session_directory({}); }

    int32_t host(Side& side, const PeerInfo& who) {
        HostRequest r{};
        r.max_members = 2;
        r.local = who;
        NetAddress at = NetAddress::ipv4(127, 0, 0, 1, port_);
        std::memcpy(&r.address, at.socket_address, sizeof r.address);
        r.data_size = 5;
        std::memcpy(r.data, "pitch", 5);
        return side.services.start_host(r);
    }
    // Steps every side with 20 ms until `done` holds (at most `steps` times).
    template <typename F>
    bool run_until(std::initializer_list<Side*> sides, F done, int steps = 500) {
        for (int i = 0; i < steps; ++i) {
            if (done()) return true;
            for (Side* s : sides) s->services.update(0.02f);
            host::sleep_ms(1);
        }
        return done();
    }
    // A finished search's results (the caller owns them).
    std::vector<std::unique_ptr<SearchResult>> search(Side& side, std::initializer_list<Side*> others,
                                                      const PeerInfo& who) {
        MemberProfile profile;
        profile.info = who;
        SessionSearch* s = side.services.start_search(SearchRequest{&profile, 0});
        std::vector<Side*> all(others);
        all.push_back(&side);
        std::vector<std::unique_ptr<SearchResult>> out;
        for (int i = 0; i < 500 && s->status() != SessionSearch::kDone; ++i) {
            for (Side* x : all) x->services.update(0.02f);
            host::sleep_ms(1);
        }
        EXPECT_EQ(s->status(), SessionSearch::kDone);
        for (int32_t i = 0; i < s->result_count(); ++i) out.emplace_back(s->take_result(i));
        side.services.stop_search(s);
        return out;
    }
    int32_t join(Side& side, const SearchResult& target, const PeerInfo& who) {
        JoinRequest r{};
        r.candidate = &target;
        r.caller = who;
        return side.services.start_join(r);
    }

    TransportModeScope mode_;
    uint16_t port_;
};

TEST_F(SocketTransport, ASearchFindsTheHostAtItsAddressAndTheAdmittedJoinerMeetsIt) {
    Side a, b;
    const int32_t hosting = host(a, member(0xA1, "amy"));
    ASSERT_NE(hosting, -1);
    ASSERT_TRUE(run_until({&a}, [&] { return a.services.find(hosting)->state == TransportRecord::kConnected; }));

    auto found = search(b, {&a}, member(0xB2, "bob"));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->member_id()[0], 0xA1);
    EXPECT_STREQ(found[0]->name(), "amy");

    const int32_t joining = join(b, *found[0], member(0xB2, "bob"));
    ASSERT_NE(joining, -1);
    SessionConnection* hc = a.services.connection(hosting);
    ASSERT_TRUE(run_until({&a, &b}, [&] { return hc->next_pending_request() != nullptr; }));
    EXPECT_EQ(hc->next_pending_request()->id.bytes[0], 0xB2);  // the identity the request claims
    hc->admit_request(hc->next_pending_request());
    ASSERT_TRUE(run_until({&a, &b}, [&] { return b.services.find(joining)->state == TransportRecord::kConnected; }));

    SessionConnection* gc = b.services.connection(joining);
    ASSERT_NE(gc, nullptr);
    EXPECT_EQ(gc->local_member_index(), 1);
    EXPECT_EQ(hc->member_count(), 2);
    ASSERT_TRUE(run_until({&a, &b}, [&] { return gc->member_count() == 2; }));
    EXPECT_STREQ(gc->member_info(0)->name, "amy");
    EXPECT_STREQ(hc->member_info(1)->name, "bob");

    // Data from the guest reaches the host.
    const uint8_t to_host = 0;
    gc->send(reinterpret_cast<const uint8_t*>("over"), 4, &to_host, 1, true);
    uint8_t got[16] = {};
    uint32_t size = 0;
    int32_t sender = -1;
    ASSERT_TRUE(run_until({&a, &b}, [&] { return hc->receive(got, sizeof got, &size, &sender); }));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(got), size), "over");
    EXPECT_EQ(sender, 1);
}

TEST_F(SocketTransport, AJoinEndsWithTheRefusalsCodeOrTheTimeOut) {
    Side a, b;
    const int32_t hosting = host(a, member(0xA1, "amy"));
    ASSERT_TRUE(run_until({&a}, [&] { return a.services.find(hosting)->state == TransportRecord::kConnected; }));
    auto found = search(b, {&a}, member(0xB2, "bob"));
    ASSERT_EQ(found.size(), 1u);

    // Refused with reason 1: the host's refusal code 0x40004.
    const int32_t refused = join(b, *found[0], member(0xB2, "bob"));
    SessionConnection* hc = a.services.connection(hosting);
    ASSERT_TRUE(run_until({&a, &b}, [&] { return hc->next_pending_request() != nullptr; }));
    hc->dispose_request(hc->next_pending_request(), 1);
    ASSERT_TRUE(run_until({&a, &b}, [&] { return b.services.find(refused)->over(); }));
    EXPECT_EQ(b.services.find(refused)->result, (NetResult{0x40004, 0}));

    // The host is gone: the join gives up after 40 seconds with 0x80002.
    a.services.cancel_all();
    a.services.update(0.02f);
    ASSERT_EQ(a.services.count_transports(), 0);
    const int32_t unanswered = join(b, *found[0], member(0xB2, "bob"));
    b.services.update(39.0f);
    EXPECT_EQ(b.services.find(unanswered)->state, TransportRecord::kStarting);
    b.services.update(1.5f);
    EXPECT_EQ(b.services.find(unanswered)->result, (NetResult{0x80002, 0}));
}

TEST_F(SocketTransport, ASearchListsNoSessionOfAnotherKindNorItsOwn) {
    Side a, other_kind(kKind + 1);
    const int32_t hosting = host(a, member(0xA1, "amy"));
    ASSERT_TRUE(run_until({&a}, [&] { return a.services.find(hosting)->state == TransportRecord::kConnected; }));
    EXPECT_TRUE(search(other_kind, {&a}, member(0xB2, "bob")).empty());
    Side same_member;
    EXPECT_TRUE(search(same_member, {&a}, member(0xA1, "amy")).empty());
}

TEST_F(SocketTransport, MalformedAnswersAreRefusedAndCounted) {
    // A "host" that answers every query with bytes of no session description.
    uint16_t granted = 0;
    host::socket_startup(0x0202, &granted);
    uint64_t fake = 0;
    NetAddress at = NetAddress::ipv4(127, 0, 0, 1, port_);
    ASSERT_EQ(host::udp_open(at.socket_address, &fake), host::kSocketOk);
    Side b;
    MemberProfile profile;
    profile.info = member(0xB2, "bob");
    const int64_t before = socket_transport_refused_datagrams();
    SessionSearch* s = b.services.start_search(SearchRequest{&profile, 0});
    const std::string answers[] = {
        std::string(12, '\xAB'),                                             // wrong tag
        std::string("eXmQ\x01\x0c\x00\x02", 8) + std::string(4, '\0'),   // a description of 12 bytes, not 640
        std::string("eXmQ\x01\x80\x02\x02", 8) + std::string(92, '\0'),  // 640 claimed, 100 sent
    };
    int answered = 0;
    for (int i = 0; i < 500 && s->status() != SessionSearch::kDone; ++i) {
        b.services.update(0.02f);
        uint8_t query[64];
        int32_t got = 0;
        NetAddress from;
        while (answered < 3 && host::udp_receive_from(fake, query, sizeof query, &got, from.socket_address) == 0) {
            int32_t sent = 0;
            const std::string& a = answers[answered++];
            host::udp_send_to(fake, from.socket_address, a.data(), static_cast<int32_t>(a.size()), &sent);
        }
        host::sleep_ms(1);
    }
    EXPECT_EQ(s->status(), SessionSearch::kDone);
    EXPECT_EQ(s->result_count(), 0);
    EXPECT_EQ(socket_transport_refused_datagrams() - before, 3);
    b.services.stop_search(s);
    host::udp_close(fake);
    host::socket_cleanup();
}

}  // namespace
