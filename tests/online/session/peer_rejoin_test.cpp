// A guest whose caller asks for a search again while its join is still being welcomed (the way a
// script restarts the member whenever it is not running and the session is not settled) makes no
// second connection to the lobby, and the host keeps it as its member.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "host/testing/peer_sdk_control.h"
#include "host/thread/thread.h"
#include "online/session/online_session.h"
#include "tests/online/session/session_fakes.h"

namespace {

using namespace session_test;
using namespace host::testing;

struct Side {
    PeerSdkHandle sdk;
    std::unique_ptr<OnlineSession> session;
    void update(int64_t& t) {
        peer_sdk_select(sdk);
        session->update(0.016, t);
    }
};

// What the guest's caller does every frame: search again when the member runs no machine and the
// session is not yet settled.
void restart_unsettled(Side& guest) {
    NetSessionState& s = guest.session->session_state();
    if ((!s.attached() || s.joining()) && !guest.session->member().running()) {
        peer_sdk_select(guest.sdk);
        guest.session->member().start_search();
    }
}

TEST(PeerRejoin, ASearchAskedForWhileJoiningMakesNoSecondConnection) {
    TransportModeScope mode(3);
    const std::string folder = peer_sdk_make_folder();
    ASSERT_FALSE(folder.empty());
    FakeDescription description;
    OnlineSessionArgs args;
    args.description = &description;
    Side host{peer_sdk_open(folder, 0x5001, "amy"), nullptr};
    Side guest{peer_sdk_open(folder, 0x5002, "bob"), nullptr};
    ASSERT_TRUE(host.sdk && guest.sdk);
    peer_sdk_select(host.sdk);
    host.session = OnlineSession::create(args);
    peer_sdk_select(guest.sdk);
    guest.session = OnlineSession::create(args);

    int64_t t = 0;
    peer_sdk_select(host.sdk);
    host.session->member().start_host();
    for (int frame = 0; frame < 50; ++frame) host.update(t);

    // Both run until the guest holds the session's slot and waits for its welcome.
    bool joining = false;
    for (int frame = 0; frame < 3000 && !joining; ++frame) {
        restart_unsettled(guest);
        host.update(t);
        guest.update(t);
        joining = guest.session->session_state().attached() && guest.session->session_state().joining();
        host::sleep_ms(1);
    }
    ASSERT_TRUE(joining);

    // The host is starved for a while: its lobby still lists the guest's place as open and no
    // welcome arrives, while the guest's caller keeps asking for a search.
    for (int frame = 0; frame < 300; ++frame) {
        restart_unsettled(guest);
        guest.update(t);
        host::sleep_ms(1);
    }
    // Then both run again: the guest is welcomed and stays the host's member 1.
    bool welcomed = false;
    for (int frame = 0; frame < 3000 && !welcomed; ++frame) {
        restart_unsettled(guest);
        host.update(t);
        guest.update(t);
        NetSessionState& g = guest.session->session_state();
        welcomed = g.attached() && !g.joining() && g.name(0) && host.session->session_state().name(1);
        host::sleep_ms(1);
    }
    ASSERT_TRUE(welcomed);
    for (int frame = 0; frame < 500; ++frame) {
        restart_unsettled(guest);
        host.update(t);
        guest.update(t);
        host::sleep_ms(1);
    }
    EXPECT_EQ(guest.session->services().count_transports(), 1);
    EXPECT_EQ(guest.session->services().count_searches(), 0);
    EXPECT_FALSE(guest.session->member().running());
    EXPECT_TRUE(guest.session->session_state().attached());
    ASSERT_NE(host.session->session_state().name(1), nullptr);
    EXPECT_STREQ(host.session->session_state().name(1)->name->c_str(), "bob");
    SessionConnection* c = host.session->services().connection(host.session->session_state().slot_id());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->member_count(), 2);

    peer_sdk_select(guest.sdk);
    guest.session.reset();
    peer_sdk_select(host.sdk);
    host.session.reset();
    peer_sdk_close(guest.sdk);
    peer_sdk_close(host.sdk);
    peer_sdk_select(nullptr);
    std::filesystem::remove_all(folder);
}

}  // namespace
