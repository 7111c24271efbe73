// Two online sessions in the peer-SDK transport mode, each acting as its own SDK identity (a UDP
// port on 127.0.0.1): the member's machines host a lobby and find it, the joiner is welcomed with
// the session blob and the name table, entries cross both ways and leave with their member, and
// a forged member-left record changes nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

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

TEST(PeerSessions, MachinesMeetOverTheSdkAndReplicateEntries) {
    TransportModeScope mode(3);
    const std::string folder = peer_sdk_make_folder();
    ASSERT_FALSE(folder.empty());
    FakeDescription description;
    OnlineSessionArgs args;
    args.description = &description;
    Side host{peer_sdk_open(folder, 0x3001, "amy"), nullptr};
    Side guest{peer_sdk_open(folder, 0x3002, "bob"), nullptr};
    ASSERT_TRUE(host.sdk && guest.sdk);
    peer_sdk_select(host.sdk);
    host.session = OnlineSession::create(args);
    peer_sdk_select(guest.sdk);
    guest.session = OnlineSession::create(args);
    const uint8_t blob[] = {'p', 'i', 't', 'c', 'h'};
    host.session->set_start_data(blob, sizeof blob);

    int64_t t = 0;
    peer_sdk_select(host.sdk);
    host.session->member().start_host();
    for (int frame = 0; frame < 50; ++frame) host.update(t);
    peer_sdk_select(guest.sdk);
    guest.session->member().start_search();
    auto welcomed = [&] {
        NetSessionState& g = guest.session->session_state();
        return g.attached() && !g.joining() && g.name(0) && g.name(1) &&
               guest.session->session_state().stream().remote_entries().size() == 1 &&
               host.session->session_state().stream().remote_entries().size() == 1;
    };
    bool met = false;
    for (int frame = 0; frame < 3000 && !met; ++frame) {
        host.update(t);
        guest.update(t);
        met = welcomed();
        host::sleep_ms(1);
    }
    if (!met) {
        for (Side* sd : {&host, &guest}) {
            OnlineSession& o = *sd->session;
            fprintf(stderr, "member state %d transports %d searches %d attached %d joining %d entries %zu\n",
                    o.member().state(), o.services().count_transports(), o.services().count_searches(),
                    o.session_state().attached(), o.session_state().joining(),
                    o.session_state().stream().remote_entries().size());
            for (int32_t id = 0; id < 40; ++id)
                if (TransportRecord* r = o.services().find(id))
                    fprintf(stderr, "  rec %d state %d result %x/%d members %d\n", id, r->state, r->result.kind,
                            r->result.detail, r->connection() ? r->connection()->member_count() : -1);
        }
    }
    ASSERT_TRUE(met);
    EXPECT_TRUE(host.session->session_state().attached());
    EXPECT_EQ(guest.session->session_state().session_blob(), std::vector<uint8_t>(blob, blob + sizeof blob));
    EXPECT_EQ(guest.session->session_state().local_index(), 1);
    EXPECT_STREQ(guest.session->session_state().name(0)->name->c_str(), "amy");
    EXPECT_STREQ(guest.session->session_state().name(1)->name->c_str(), "bob");
    EXPECT_EQ(guest.session->session_state().stream().remote_entries()[0].member_index, 0);
    EXPECT_EQ(host.session->session_state().stream().remote_entries()[0].member_index, 1);

    // A forged member-left record from the guest about itself changes nothing on the host.
    StreamRecord forged = StreamRecord::defaults();
    forged.kind = StreamRecord::kMemberLeft;
    forged.value = 1;
    uint8_t message[kStreamMessageBytes];
    write_stream_message(forged, message);
    peer_sdk_select(guest.sdk);
    SessionConnection* guest_conn = guest.session->services().connection(guest.session->session_state().slot_id());
    ASSERT_NE(guest_conn, nullptr);
    const uint8_t to_host = 0;
    guest_conn->send_to_listeners(message, sizeof message, &to_host, 1, true);
    for (int frame = 0; frame < 100; ++frame) {
        host.update(t);
        guest.update(t);
        host::sleep_ms(1);
    }
    EXPECT_EQ(host.session->session_state().stream().remote_entries().size(), 1u);

    // The guest leaves: its entry leaves the host with it.
    peer_sdk_select(guest.sdk);
    guest.session->leave();
    bool gone = false;
    for (int frame = 0; frame < 3000 && !gone; ++frame) {
        guest.update(t);
        host.update(t);
        gone = host.session->session_state().stream().remote_entries().empty();
        host::sleep_ms(1);
    }
    EXPECT_TRUE(gone);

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
