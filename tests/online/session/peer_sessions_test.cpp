// Two online sessions in the peer-SDK transport mode, each acting as its own SDK identity (a UDP
// port on 127.0.0.1): the member's machines host a lobby and find it, the joiner is welcomed with
// the session blob and the name table, entries cross both ways and leave with their member, and
// a forged member-left record changes nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "host/testing/peer_sdk_control.h"
#include "host/thread/thread.h"
#include "online/session/online_session.h"
#include "tests/online/session/session_fakes.h"

namespace {

using namespace session_test;
using namespace host::testing;

// Runs a host and a guest session against the peer SDK, first side by side in one process and then
// in two processes joined by a pipe. The SDK acts as one selected identity at a time, so a side
// selects its own handle before its session is created, stepped or destroyed. Both tests step
// frames until a condition holds or a frame budget runs out, sleeping a millisecond per frame so
// that datagrams can arrive in real time. The host's lobby has to be up before the guest searches,
// and sessions end before their SDK handles close.
struct Side {
    PeerSdkHandle sdk;
    std::unique_ptr<OnlineSession> session;
    double dt = 0.016;
    void update(int64_t& t) {
        peer_sdk_select(sdk);
        session->update(dt, t);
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
    // The blob is set before hosting starts, so it is in place when the guest is welcomed and can
    // be compared on the other side.
    host.session->set_start_data(blob, sizeof blob);

    int64_t t = 0;
    peer_sdk_select(host.sdk);
    host.session->member().start_host();
    // The host runs alone for 50 frames to bring its lobby up; a guest that searches too early
    // finds nothing and would host a lobby of its own.
    for (int frame = 0; frame < 50; ++frame) host.update(t);
    peer_sdk_select(guest.sdk);
    guest.session->member().start_search();
    // Being attached is not enough, because a joiner holds the slot before its welcome. The
    // meeting counts once the guest has both names and either side holds exactly one entry from
    // the other.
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
    // Prints the state of both sides before the ASSERT below ends the test. It looks at transport
    // ids below 40, and a member count of -1 means the record has no connection.
    if (!met) {
        for (Side* sd : {&host, &guest}) {
            OnlineSession& o = *sd->session;
            fprintf(stderr, "member state %d transports %d searches %d attached %d joining %d entries %zu\n",
                    static_cast<int>(o.member().state()), o.services().count_transports(), o.services().count_searches(),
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
    // Entries carry the index of the member that sent them: the guest holds one from member 0, the
    // host, and the host holds one from member 1.
    EXPECT_EQ(guest.session->session_state().stream().remote_entries()[0].member_index, 0);
    EXPECT_EQ(host.session->session_state().stream().remote_entries()[0].member_index, 1);

    // A forged member-left record from the guest about itself changes nothing on the host.
    StreamRecord forged = StreamRecord::defaults();
    forged.kind = StreamRecord::kMemberLeft;
    // Member 1 is the guest itself. Were the host to believe the record, it would drop the guest's
    // entry and its count would fall from 1 to 0.
    forged.value = 1;
    uint8_t message[kStreamMessageBytes];
    write_stream_message(forged, message);
    peer_sdk_select(guest.sdk);
    SessionConnection* guest_conn = guest.session->services().connection(guest.session->session_state().slot_id());
    ASSERT_NE(guest_conn, nullptr);
    // The record is addressed to member index 0 alone, which is the host.
    const uint8_t to_host = 0;
    guest_conn->send_to_listeners(message, sizeof message, &to_host, 1, true);
    // Nothing is expected to change, so there is no condition to wait for; the frames just give
    // the host time to receive the record and act on it.
    for (int frame = 0; frame < 100; ++frame) {
        host.update(t);
        guest.update(t);
        host::sleep_ms(1);
    }
    EXPECT_EQ(host.session->session_state().stream().remote_entries().size(), 1u);

    // The guest leaves: its entry leaves the host with it.
    peer_sdk_select(guest.sdk);
    // The guest keeps being stepped after it leaves, so that its departure can still go out and
    // reach the host.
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
    // Each session is destroyed while its own identity is selected and before that handle closes.
    // The folder goes last, when neither side uses it any more.
    guest.session.reset();
    peer_sdk_select(host.sdk);
    host.session.reset();
    peer_sdk_close(guest.sdk);
    peer_sdk_close(host.sdk);
    peer_sdk_select(nullptr);
    std::filesystem::remove_all(folder);
}

// Across processes a short frame step keeps the silence time-outs well above a scheduling stall
// of either process.
constexpr double kProcessStep = 0.004;

// The joining engine of the two-process test: it searches, is welcomed, sees the host's entry,
// then leaves and ends. Its exit code names the step that failed.
int run_guest(const std::string& folder, int ready_fd) {
    // Searching before the host's lobby exists would find nothing and host instead.
    char ready = 0;
    // Blocks until the parent writes its byte, which it does once its lobby is connected.
    if (read(ready_fd, &ready, 1) != 1) return 9;
    PeerSdkHandle sdk = peer_sdk_open(folder, 0x4002, "bob");
    if (!sdk) return 10;
    FakeDescription description;
    OnlineSessionArgs args;
    args.description = &description;
    // At 0.004 seconds a frame, one second of session time takes 250 frames, about four times as
    // many as with the default step of 0.016.
    Side guest{sdk, OnlineSession::create(args), kProcessStep};
    int64_t t = 0;
    peer_sdk_select(sdk);
    guest.session->member().start_search();
    bool welcomed = false;
    for (int frame = 0; frame < 5000 && !welcomed; ++frame) {
        guest.update(t);
        NetSessionState& g = guest.session->session_state();
        welcomed = g.attached() && !g.joining() && g.name(0) && g.stream().remote_entries().size() == 1;
        host::sleep_ms(1);
    }
    // Codes 11 to 14 tell apart no welcome within 5000 frames, a wrong blob, a wrong host name and
    // an entry from the wrong member.
    if (!welcomed) return 11;
    NetSessionState& g = guest.session->session_state();
    if (g.session_blob() != std::vector<uint8_t>{'o', 'v', 'e', 'r'}) return 12;
    if (std::string(g.name(0)->name->c_str()) != "amy") return 13;
    if (g.stream().remote_entries()[0].member_index != 0) return 14;
    // Stay a moment so the host surely holds our entry, then leave.
    for (int frame = 0; frame < 200; ++frame) {
        guest.update(t);
        host::sleep_ms(1);
    }
    guest.session->leave();
    // The departure needs some frames to be sent; destroying the session straight after leave
    // could end the process first.
    for (int frame = 0; frame < 50; ++frame) {
        guest.update(t);
        host::sleep_ms(1);
    }
    guest.session.reset();
    peer_sdk_close(sdk);
    return 0;
}

// Walks the transport ids given out so far in this process and looks for a connected one. The
// caller's session just hosts, so a connected transport there is its lobby.
bool hosted_lobby_runs(OnlineSession& session) {
    for (int32_t id = 0; id < peek_next_transport_id(); ++id)
        if (TransportRecord* r = session.services().find(id); r && r->state == TransportRecord::kConnected) return true;
    return false;
}

TEST(PeerSessions, TwoProcessesMeetAndTheGuestsEntryLeavesWithIt) {
    TransportModeScope mode(3);
    const std::string folder = peer_sdk_make_folder();
    ASSERT_FALSE(folder.empty());
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    // The fork comes before the parent opens the SDK or creates a session, so the child starts
    // with neither and opens its own.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child ends with _exit, so it does not go on into the rest of the test run or run the
    // exit handlers and stream flushes copied from the parent.
    if (child == 0) _exit(run_guest(folder, ready[0]));
    close(ready[0]);

    PeerSdkHandle sdk = peer_sdk_open(folder, 0x4001, "amy");
    ASSERT_TRUE(sdk);
    FakeDescription description;
    OnlineSessionArgs args;
    args.description = &description;
    peer_sdk_select(sdk);
    Side host{sdk, OnlineSession::create(args), kProcessStep};
    const uint8_t blob[] = {'o', 'v', 'e', 'r'};
    host.session->set_start_data(blob, sizeof blob);
    host.session->member().start_host();
    int64_t t = 0;
    bool held_entry = false;
    bool child_ended = false;
    bool lobby_up = false;
    int status = 0;
    for (int frame = 0; frame < 15000; ++frame) {
        host.update(t);
        // The flag makes sure the byte is written once, on the first frame with a connected lobby.
        if (!lobby_up && hosted_lobby_runs(*host.session)) {
            lobby_up = true;
            EXPECT_EQ(write(ready[1], "r", 1), 1);
        }
        const size_t entries = host.session->session_state().stream().remote_entries().size();
        // Remembers that the entry was seen. Without it, the empty list before the guest joins
        // would look the same as the list after it has left.
        if (entries == 1) held_entry = true;
        // With WNOHANG the call returns 0 while the child still runs. Once it has returned the
        // child's id the child is reaped, so the flag stops further calls and status keeps its
        // value.
        if (!child_ended) child_ended = waitpid(child, &status, WNOHANG) == child;
        if (child_ended && held_entry && entries == 0) break;
        host::sleep_ms(1);
    }
    close(ready[1]);
    // A child that outlasts the frame budget is killed and then waited for, so it neither lingers
    // nor stays a zombie. The checks below then fail.
    if (!child_ended) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    EXPECT_TRUE(child_ended);
    // The exit code has a meaning just for a child that ended by itself, so this has to hold
    // before WEXITSTATUS is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(held_entry);
    EXPECT_TRUE(host.session->session_state().stream().remote_entries().empty());
    host.session.reset();
    peer_sdk_close(sdk);
    peer_sdk_select(nullptr);
    std::filesystem::remove_all(folder);
}

}  // namespace
