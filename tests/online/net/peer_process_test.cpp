// Two engine processes meet in a lobby of the peer SDK stand-in: the test process hosts, a forked
// child searches, joins and reads 2,000 in-order messages; every packet between them goes through
// a lossy relay (loss, duplicates, jittered delay) in the test process. Then the child is killed,
// and the host drops its slot after the peer time-out.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "host/net/sockets.h"
#include "host/testing/datagram_relay.h"
#include "host/testing/peer_sdk_control.h"
#include "host/thread/thread.h"
#include "online/net/lobby.h"
#include "script/binding/transport_mode.h"

namespace sdk = host::peersdk;
using namespace host::testing;

namespace {

constexpr int32_t kVersion = 3;
constexpr int32_t kBuild = 77;
constexpr int32_t kMessages = 2000;

// Seconds since the last call: both processes advance their links in real time, so a process
// the machine starves for a moment is not taken for a silent one.
struct Clock {
    float tick() {
        const auto now = std::chrono::steady_clock::now();
        const float dt = std::chrono::duration<float>(now - last).count();
        last = now;
        return dt > 0.1f ? 0.1f : dt;
    }
    std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
};

struct Pools {
    LobbyPools view() { return LobbyPools{PeerSessionPools{link.view(), &requests}, &sessions}; }
    OwnedLinkPools link{256, 4096};
    NamedBlockPool requests{"joins", sizeof(PeerJoinRequest), 8};
    NamedBlockPool sessions{"sessions", sizeof(PeerSessionConnection), 1};
};

constexpr sdk::Identity kParent = 0x1001;
constexpr sdk::Identity kChild = 0x5005;

// Waits end on events, not on elapsed time: the child runs until the parent kills it (or the
// parent's end takes it along) and fails only on a protocol result; the parent gives up only when
// nothing has moved for kStallSeconds, however slowly a loaded machine moves.
constexpr int kStallSeconds = 60;

struct StallWatch {
    explicit StallWatch(int seconds) : seconds(seconds) { moved(); }
    void moved() { until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds); }
    bool stalled() const { return std::chrono::steady_clock::now() > until; }
    int seconds;
    std::chrono::steady_clock::time_point until;
};

// The child: exit code 0 when every message arrived once and in order. It learns from the pipe
// the relay port that stands for the parent.
int run_child(const std::string& folder, int relay_pipe) {
    PeerSdkHandle me = peer_sdk_open(folder, kChild, "Child");
    if (!me) return 10;
    uint16_t relay_port = 0;
    if (read(relay_pipe, &relay_port, sizeof relay_port) != sizeof relay_port || relay_port == 0) return 17;
    peer_sdk_route(me, kParent, relay_port);
    Pools pools;
    LobbySearch search(kVersion, kBuild);
    std::unique_ptr<SessionDescriptionHolder> listing;
    while (!listing) {
        search_lobbies(search, {});
        sdk::run_callbacks();
        listing.reset(search.listing_to_join(0));
        if (!listing) host::sleep_ms(5);
    }
    const int32_t key = search.listings()[0].session_key;
    LobbyJoinRequest join(*listing, kVersion, key, nullptr, 0, pools.view(), nullptr);
    PeerSessionConnection* connection = nullptr;
    while (!connection) {
        sdk::run_callbacks();
        join.update(0.016f);
        if (join.state() == LobbyJoinRequest::State::kFailed) return 12;
        if (join.state() == LobbyJoinRequest::State::kJoined) connection = join.take_connection();
        host::sleep_ms(1);
    }
    int32_t next = 0;
    int rc = 0;
    const int32_t to_host[1] = {0};
    // Reads until all arrived, then tells the host and keeps the link alive until it is killed.
    Clock clock;
    for (;;) {
        sdk::run_callbacks();
        connection->update(clock.tick());
        uint8_t buffer[64];
        uint32_t size = 0;
        int32_t sender = -1;
        while (connection->receive(buffer, sizeof(buffer), &size, &sender)) {
            int32_t value = -1;
            if (size == 4) std::memcpy(&value, buffer, 4);
            if (sender != 0 || value != next) rc = 14;  // a gap, a repeat or a stranger
            ++next;
        }
        if (next == kMessages) {
            const uint8_t verdict = static_cast<uint8_t>(rc);
            connection->send_kind(&verdict, 1, to_host, 1, kDeliverInOrder);
            next = kMessages + 1;
        }
        if (next > kMessages + 1) return 15;
        host::sleep_ms(1);
    }
}

}  // namespace

TEST(PeerProcesses, TwoProcessesMeetCarry2000InOrderMessagesAndAKilledChildIsDropped) {
    const uint8_t saved_mode = g_transport_mode;
    g_transport_mode = 3;
    const std::string folder = peer_sdk_make_folder();
    ASSERT_FALSE(folder.empty());
    PeerSdkHandle me = peer_sdk_open(folder, kParent, "Parent");
    ASSERT_TRUE(me);
    Pools pools;
    LobbyHostDescription d;
    d.names[0] = "Over two processes";
    LobbySession session(d, pools.view(), kVersion, kBuild, nullptr);
    for (int i = 0; i < 10 && !session.step(0.016f); ++i) sdk::run_callbacks();
    ASSERT_EQ(session.state(), LobbySession::State::kRunning);
    PeerSessionConnection* host = session.connection();
    constexpr float kTimeout = 3.0f;
    host->set_peer_timeout(kTimeout);

    int relay_pipe[2];
    ASSERT_EQ(pipe(relay_pipe), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child ends with the parent, whatever ends the parent.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() == 1) _exit(18);
        _exit(run_child(folder, relay_pipe[0]));
    }

    // The relay sits between the two SDK ports once the child has published its own; each side
    // sends to the relay face that stands for the other.
    sdk::SessionStateRecord child_state{};
    bool child_ended = false;
    int child_status = 0;
    for (StallWatch watch(kStallSeconds); !sdk::session_state(kChild, &child_state) && !watch.stalled();) {
        child_ended = waitpid(child, &child_status, WNOHANG) == child;
        if (child_ended) break;
        host::sleep_ms(1);
    }
    ASSERT_FALSE(child_ended) << "child exit " << WEXITSTATUS(child_status);
    ASSERT_NE(child_state.remote_port, 0);
    uint8_t parent_address[128], child_address[128];
    host::make_ipv4_address(parent_address, 127, 0, 0, 1, peer_sdk_port(me));
    host::make_ipv4_address(child_address, 127, 0, 0, 1, child_state.remote_port);
    DatagramRelay relay(2024);
    ASSERT_TRUE(relay.open(parent_address, child_address));
    for (RelayDirection* dir : {&relay.a_to_b, &relay.b_to_a}) {
        dir->loss = 0.2;
        dir->duplicate = 0.05;
        dir->delay_s = 0.05;
        dir->jitter_s = 0.03;
    }
    peer_sdk_route(me, kChild, host::address_port(relay.face_a()));
    const uint16_t face_b = host::address_port(relay.face_b());
    ASSERT_EQ(write(relay_pipe[1], &face_b, sizeof face_b), static_cast<ssize_t>(sizeof face_b));
    const auto start = std::chrono::steady_clock::now();
    auto relay_now = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };

    int32_t sent = 0;
    int verdict = -1;
    const int32_t to_child[1] = {1};
    Clock clock;
    // Progress is what the child has acknowledged: messages sent and no longer pending.
    int32_t delivered = 0;
    StallWatch watch(kStallSeconds);
    while (verdict < 0 && !child_ended && !watch.stalled()) {
        relay.pump(relay_now());
        sdk::run_callbacks();
        host->update(clock.tick());
        while (PendingJoinRequest* r = host->next_pending_request()) EXPECT_EQ(host->admit(r), 1);
        // A window of pending messages keeps the resends flowing.
        while ((host->connected_bits() & 2u) && sent < kMessages && host->link().pending_count() < 256) {
            ASSERT_TRUE(host->send_kind(reinterpret_cast<const uint8_t*>(&sent), 4, to_child, 1, kDeliverInOrder));
            ++sent;
        }
        uint8_t buffer[8];
        uint32_t size = 0;
        int32_t sender = -1;
        while (host->receive(buffer, sizeof(buffer), &size, &sender))
            if (sender == 1 && size == 1) verdict = buffer[0];
        child_ended = waitpid(child, &child_status, WNOHANG) == child;
        const int32_t now_delivered = sent - host->link().pending_count();
        if (now_delivered > delivered) {
            delivered = now_delivered;
            watch.moved();
        }
        host::sleep_ms(1);
    }
    if (verdict < 0 && !child_ended) kill(child, SIGKILL);
    ASSERT_FALSE(child_ended) << "child exit " << WEXITSTATUS(child_status);
    ASSERT_GE(verdict, 0) << "nothing moved for " << kStallSeconds << " s after " << delivered << " messages";
    EXPECT_EQ(verdict, 0);
    EXPECT_EQ(sent, kMessages);
    EXPECT_GT(relay.a_to_b.dropped, 100);
    EXPECT_GT(relay.a_to_b.duplicated, 0);
    EXPECT_GT(relay.b_to_a.dropped, 0);
    EXPECT_EQ(relay.a_to_b.strangers + relay.b_to_a.strangers, 0);
    // The messages are through; the rest runs without loss (the delay stays), so the last
    // acknowledgements come through and nothing stays pending, and the child's keep-alives (one
    // a second once no data flows) keep it from timing out before it is killed.
    relay.a_to_b.loss = relay.b_to_a.loss = 0.0;
    for (StallWatch drain(kStallSeconds); host->link().pending_count() > 0 && !drain.stalled();) {
        const int32_t pending = host->link().pending_count();
        relay.pump(relay_now());
        sdk::run_callbacks();
        host->update(clock.tick());
        if (host->link().pending_count() < pending) drain.moved();
        host::sleep_ms(1);
    }
    EXPECT_EQ(host->link().pending_count(), 0);
    // Pacing: in every one-second window what the host sent stays within the highest rate plus
    // one burst and one datagram (each packet with the stand-in's 13-byte wire header).
    const auto& arrivals = relay.a_to_b.arrivals;
    const double limit = kMaxSendRate * (1.0 + kBurstWindow) + kMaxDatagramBytes + 13.0;
    size_t lo = 0;
    double window = 0;
    for (size_t hi = 0; hi < arrivals.size(); ++hi) {
        window += arrivals[hi].second - 13;
        while (arrivals[hi].first - arrivals[lo].first > 1.0) window -= arrivals[lo++].second - 13;
        ASSERT_LE(window, limit) << "at " << arrivals[hi].first;
    }

    // Killed, the child falls silent: its slot drops at the first step once the peer time-out has
    // passed since it was last heard from. The silence is counted in the steps the host is given
    // (datagrams still in flight at the kill may be heard after it, and a loaded machine moves
    // when they are), so the bound is on that count, never on the time the test takes.
    kill(child, SIGKILL);
    waitpid(child, &child_status, 0);
    constexpr float kStep = 0.01f;
    float silence_at_drop = -1.0f;
    for (int i = 0; i < 2000 && (host->connected_bits() & 2u); ++i) {
        relay.pump(relay_now());
        sdk::run_callbacks();
        const float silence = host->peer(1).silence;
        host->update(kStep);
        if (!(host->connected_bits() & 2u)) silence_at_drop = silence;
        host::sleep_ms(1);
    }
    EXPECT_EQ(host->connected_bits(), 1u);
    EXPECT_GT(silence_at_drop, kTimeout);
    EXPECT_LE(silence_at_drop, kTimeout + kStep + 1e-3f);

    close(relay_pipe[0]);
    close(relay_pipe[1]);
    peer_sdk_close(me);
    std::filesystem::remove_all(folder);
    g_transport_mode = saved_mode;
}
