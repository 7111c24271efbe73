// The socket transport over loopback UDP: a search finds a host at a directory address and a join
// is admitted; a refusal, a host that stopped answering, a session of another kind, our own
// session and malformed answers end as they should.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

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

    // A hosts, B finds the host and is admitted; both see the two members.
    struct Met {
        std::vector<std::unique_ptr<SearchResult>> found;
        int32_t hosting = -1, joining = -1;
        SessionConnection* hc = nullptr;
        SessionConnection* gc = nullptr;
    };
    Met meet(Side& a, Side& b) {
        Met m;
        m.hosting = host(a, member(0xA1, "amy"));
        EXPECT_TRUE(run_until({&a}, [&] { return a.services.find(m.hosting)->state == TransportRecord::kConnected; }));
        m.found = search(b, {&a}, member(0xB2, "bob"));
        if (m.found.size() != 1u) return m;
        m.joining = join(b, *m.found[0], member(0xB2, "bob"));
        m.hc = a.services.connection(m.hosting);
        EXPECT_TRUE(run_until({&a, &b}, [&] { return m.hc->next_pending_request() != nullptr; }));
        m.hc->admit_request(m.hc->next_pending_request());
        EXPECT_TRUE(run_until({&a, &b}, [&] { return b.services.find(m.joining)->state == TransportRecord::kConnected; }));
        m.gc = b.services.connection(m.joining);
        EXPECT_TRUE(run_until({&a, &b}, [&] { return m.gc->member_count() == 2 && m.hc->member_count() == 2; }));
        return m;
    }
    // The guest queues "entry" for the host and is released in the same frame.
    static void send_entry_and_release(Side& b, const Met& m) {
        const uint8_t to_host = 0;
        m.gc->send(reinterpret_cast<const uint8_t*>("entry"), 5, &to_host, 1, true);
        b.services.release(m.joining);
    }
    // What the host reads, each as "text@sender", and "left" once its guest is gone.
    static bool read_host(const Met& m, std::vector<std::string>& heard) {
        uint8_t got[16] = {};
        uint32_t size = 0;
        int32_t sender = -1;
        while (m.hc->receive(got, sizeof got, &size, &sender))
            heard.push_back(std::string(reinterpret_cast<char*>(got), size) + "@" + std::to_string(sender));
        if (m.hc->member_count() != 1) return false;
        if (heard.empty() || heard.back() != "left") heard.push_back("left");
        return true;
    }
    static double seconds_since(int64_t start) {
        return static_cast<double>(host::perf_counter() - start) / host::kPerfFrequency;
    }

    TransportModeScope mode_;
    uint16_t port_;
};

// A guest released in the frame it queued a message (as one that leaves as soon as it has met the
// host) still delivers it, and the host hears the leave only after it.
TEST_F(SocketTransport, AGuestReleasedInTheFrameItQueuedAMessageDeliversItBeforeItsLeave) {
    Side a, b;
    Met m = meet(a, b);
    ASSERT_NE(m.gc, nullptr);
    send_entry_and_release(b, m);
    std::vector<std::string> heard;
    ASSERT_TRUE(run_until({&b, &a}, [&] { return read_host(m, heard) && b.services.count_settling() == 0; }));
    EXPECT_EQ(heard, (std::vector<std::string>{"entry@1", "left"}));
    EXPECT_EQ(b.set.session_blocks().used(), 0);
}

// The release returns at once: the record is gone in that frame while its connection goes on
// settling in later ones. Nobody acknowledges (the host is not advanced), so the settle ends when
// its time is up; the host, advanced afterwards, hears the leave (its member count falls to 1).
TEST_F(SocketTransport, AReleaseDoesNotHoldUpTheFrameAndAnUnansweredSettleEndsWhenItsTimeIsUp) {
    Side a, b;
    Met m = meet(a, b);
    ASSERT_NE(m.gc, nullptr);
    send_entry_and_release(b, m);
    const int64_t start = host::perf_counter();
    b.services.update(0.02f);
    // A frame that waited for the settle would take its whole time, and would leave none settling.
    EXPECT_LT(seconds_since(start), kLeaveSettleSeconds - 0.05);
    EXPECT_EQ(b.services.find(m.joining), nullptr);
    EXPECT_EQ(b.services.count_transports(), 0);
    EXPECT_EQ(b.services.count_settling(), 1);
    EXPECT_TRUE(b.services.has_work());

    ASSERT_TRUE(run_until({&b}, [&] { return b.services.count_settling() == 0; }, 2000));
    const double settled = seconds_since(start);
    EXPECT_GE(settled, kLeaveSettleSeconds - 0.05);
    EXPECT_LT(settled, 10.0);
    EXPECT_FALSE(b.services.has_work());
    EXPECT_EQ(b.set.session_blocks().used(), 0);

    std::vector<std::string> heard;
    EXPECT_EQ(m.hc->member_count(), 2);
    EXPECT_TRUE(run_until({&a}, [&] { return read_host(m, heard); }));
}

// A new search and join while the old connection still settles: the old one's message and leave
// reach the host, and the new join is admitted into the freed place.
TEST_F(SocketTransport, ANewJoinWhileTheOldConnectionSettlesIsAdmitted) {
    Side a, b;
    Met m = meet(a, b);
    ASSERT_NE(m.gc, nullptr);
    send_entry_and_release(b, m);
    b.services.update(0.02f);
    ASSERT_EQ(b.services.count_settling(), 1);
    auto again = search(b, {&a}, member(0xB2, "bob"));
    ASSERT_EQ(again.size(), 1u);
    const int32_t rejoining = join(b, *again[0], member(0xB2, "bob"));
    ASSERT_NE(rejoining, -1);

    std::vector<std::string> heard;
    ASSERT_TRUE(run_until({&a, &b}, [&] {
        // The old member's place is free once its leave has arrived.
        const bool gone = std::find(heard.begin(), heard.end(), "left") != heard.end() || read_host(m, heard);
        if (PendingJoinRequest* r = m.hc->next_pending_request(); r && gone) m.hc->admit_request(r);
        return b.services.find(rejoining)->state == TransportRecord::kConnected;
    }));
    SessionConnection* again_gc = b.services.connection(rejoining);
    ASSERT_TRUE(run_until({&a, &b}, [&] { return again_gc->member_count() == 2 && b.services.count_settling() == 0; }));
    ASSERT_GE(heard.size(), 2u);
    EXPECT_EQ(heard[0], "entry@1");
    EXPECT_EQ(heard[1], "left");
    EXPECT_EQ(m.hc->member_count(), 2);
}

// The set going away with a connection still settling (the engine stopping in the frame after its
// script left) ends that settle first, bounded, so the message and the leave still arrive; the
// host runs on a thread of its own, as the other engine would.
TEST_F(SocketTransport, DestroyingTheSetFinishesASettleInProgress) {
    Side a;
    auto b = std::make_unique<Side>();
    Met m = meet(a, *b);
    ASSERT_NE(m.gc, nullptr);
    send_entry_and_release(*b, m);
    b->services.update(0.02f);
    ASSERT_EQ(b->services.count_settling(), 1);

    std::vector<std::string> heard;
    std::thread host_side([&] {
        const int64_t start = host::perf_counter();
        while (seconds_since(start) < 10.0 && !read_host(m, heard)) {
            a.services.update(0.02f);
            host::sleep_ms(1);
        }
    });
    const int64_t start = host::perf_counter();
    b.reset();
    const double destroyed = seconds_since(start);
    host_side.join();
    EXPECT_LT(destroyed, 10.0);
    EXPECT_EQ(heard, (std::vector<std::string>{"entry@1", "left"}));
}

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
    // A member once the host heard it answer.
    ASSERT_TRUE(run_until({&a, &b}, [&] { return hc->member_count() == 2 && gc->member_count() == 2; }));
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
