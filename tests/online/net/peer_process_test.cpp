// Two engine processes meet in a lobby of the peer SDK stand-in: the test process hosts, a forked
// child searches, joins and reads 2,000 in-order messages sent through a lossy simulator, then is
// killed, and the host drops its slot after the peer time-out.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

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

// The child: exit code 0 when every message arrived once and in order.
int run_child(const std::string& folder) {
    PeerSdkHandle me = peer_sdk_open(folder, 0x5005, "Child");
    if (!me) return 10;
    Pools pools;
    LobbySearch search(kVersion, kBuild);
    std::unique_ptr<SessionDescriptionHolder> listing;
    for (int i = 0; i < 500 && !listing; ++i) {
        search_lobbies(search, {});
        sdk::run_callbacks();
        listing.reset(search.listing_to_join(0));
        if (!listing) host::sleep_ms(5);
    }
    if (!listing) return 11;
    const int32_t key = search.listings()[0].session_key;
    LobbyJoinRequest join(*listing, kVersion, key, nullptr, 0, pools.view(), nullptr);
    PeerSessionConnection* connection = nullptr;
    for (int i = 0; i < 3000 && !connection; ++i) {
        sdk::run_callbacks();
        join.update(0.016f);
        if (join.state() == 4) return 12;
        if (join.state() == 3) connection = join.take_connection();
        host::sleep_ms(1);
    }
    if (!connection) return 13;
    int32_t next = 0;
    int rc = 0;
    const int32_t to_host[1] = {0};
    // Reads until all arrived, then tells the host and keeps the link alive until it is killed.
    Clock clock;
    for (int64_t i = 0;; ++i) {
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
        if (i > 200000) return 16;
        host::sleep_ms(1);
    }
}

}  // namespace

TEST(PeerProcesses, TwoProcessesMeetCarry2000InOrderMessagesAndAKilledChildIsDropped) {
    const uint8_t saved_mode = g_transport_mode;
    g_transport_mode = 3;
    const std::string folder = peer_sdk_make_folder();
    ASSERT_FALSE(folder.empty());
    PeerSdkHandle me = peer_sdk_open(folder, 0x1001, "Parent");
    ASSERT_TRUE(me);
    Pools pools;
    NetSimulator simulator;
    simulator.loss = 0.2f;
    simulator.random_state = 12345;
    simulator.set_latency_seconds(0.05);
    ASSERT_TRUE(simulator.reserve_queue(4096));
    LobbyHostDescription d;
    d.names[0] = "Over two processes";
    LobbySession session(d, pools.view(), kVersion, kBuild, &simulator);
    for (int i = 0; i < 10 && !session.step(0.016f); ++i) sdk::run_callbacks();
    ASSERT_EQ(session.state(), 3);
    PeerSessionConnection* host = session.connection();
    constexpr float kTimeout = 3.0f;
    host->set_peer_timeout(kTimeout);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(run_child(folder));

    int32_t sent = 0;
    int verdict = -1;
    bool child_ended = false;
    int child_status = 0;
    const int32_t to_child[1] = {1};
    Clock clock;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (verdict < 0 && !child_ended && std::chrono::steady_clock::now() < give_up) {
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
        host::sleep_ms(1);
    }
    ASSERT_FALSE(child_ended) << "child exit " << WEXITSTATUS(child_status);
    EXPECT_EQ(verdict, 0);
    EXPECT_EQ(sent, kMessages);
    EXPECT_GT(simulator.dropped_by_loss, 100);

    // Killed, the child falls silent: its slot drops once the peer time-out has passed.
    kill(child, SIGKILL);
    waitpid(child, &child_status, 0);
    float silent = 0.0f;
    for (int i = 0; i < 2000 && (host->connected_bits() & 2u); ++i) {
        sdk::run_callbacks();
        host->update(0.01f);
        silent += 0.01f;
        host::sleep_ms(1);
    }
    EXPECT_EQ(host->connected_bits(), 1u);
    EXPECT_GE(silent, kTimeout - 0.5f);  // heard from last shortly before the kill
    EXPECT_LT(silent, kTimeout + 0.5f);

    peer_sdk_close(me);
    std::filesystem::remove_all(folder);
    g_transport_mode = saved_mode;
}
