#include "online/platform/session_ticket.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "host/testing/peer_sdk_control.h"
#include "script/binding/fatal_error.h"
#include "tests/support/script_fixture.h"

namespace {

namespace peer = host::peersdk;
namespace ctl = host::testing;

// One signed-on identity of the peer SDK stand-in for each test.
struct PeerIdentity {
    PeerIdentity() {
        folder = ctl::peer_sdk_make_folder();
        sdk = ctl::peer_sdk_open(folder, 0x1100000000000077ull, "tester");
    }
    ~PeerIdentity() {
        ctl::peer_sdk_close(sdk);
        std::filesystem::remove_all(folder);
    }
    std::string folder;
    ctl::PeerSdkHandle sdk;
};

TEST(TicketHashTest, IsFnv1a32) {
    // Independent vectors of 32-bit FNV-1a.
    EXPECT_EQ(ticket_hash(""), 0x811c9dc5u);
    EXPECT_EQ(ticket_hash("a"), 0xe40c292cu);
    EXPECT_EQ(ticket_hash("foobar"), 0xbf9cf968u);
    EXPECT_EQ(ticket_hash(std::string_view("\0", 1)), 0x050c5d1fu);
}

TEST(SessionTicketTest, TicketArrivesWithItsCallback) {
    PeerIdentity id;
    ASSERT_NE(id.sdk, nullptr);
    ctl::peer_sdk_set_ticket(id.sdk, std::string("T\0K3N", 5));
    ServiceBuffer2048 other(0);  // a second request hears the callback of the first too
    ServiceBuffer2048 ticket(7);
    EXPECT_FALSE(ticket.update(0));
    peer::run_callbacks();
    EXPECT_TRUE(ticket.update(0));
    EXPECT_EQ(ticket.state(), kAsyncSucceeded);
    EXPECT_EQ(ticket.bytes(), std::string_view("T\0K3N", 5));
    EXPECT_EQ(ticket.ticket_flags(), 7u);
    EXPECT_EQ(ticket.net_result(), NetResult{});
    EXPECT_EQ(ctl::peer_sdk_live_tickets(id.sdk), 2);
}

TEST(SessionTicketTest, FailuresAndRelease) {
    PeerIdentity id;
    ASSERT_NE(id.sdk, nullptr);
    {
        // A ticket result other than success marks the flags; the request still completes.
        ctl::peer_sdk_set_ticket_result(id.sdk, 2);
        ServiceBuffer2048 marked(0);
        peer::run_callbacks();
        EXPECT_TRUE(marked.update(0));
        EXPECT_EQ(marked.state(), kAsyncSucceeded);
        EXPECT_EQ(marked.ticket_flags(), kTicketFlagFailedResult);
    }
    EXPECT_EQ(ctl::peer_sdk_live_tickets(id.sdk), 0);
    EXPECT_EQ(ctl::peer_sdk_counts(id.sdk).registrations, 0);

    // Signed off: the request fails at once; signing off later fails a running one.
    ctl::peer_sdk_set_signed_on(id.sdk, false);
    ServiceBuffer2048 refused(0);
    EXPECT_TRUE(refused.update(0));
    EXPECT_EQ(refused.state(), kAsyncFailed);
    EXPECT_EQ(refused.net_result(), (NetResult{0x20002, 0}));
    EXPECT_EQ(refused.result(), 0x20002u);
    EXPECT_TRUE(refused.bytes().empty());
    ctl::peer_sdk_set_signed_on(id.sdk, true);
    ServiceBuffer2048 running(0);
    ctl::peer_sdk_set_signed_on(id.sdk, false);
    peer::run_callbacks();
    EXPECT_TRUE(running.update(0));
    EXPECT_EQ(running.state(), kAsyncFailed);
}

TEST(SessionTicketDeathTest, NeedsTheSdk) {
    ctl::peer_sdk_select(nullptr);
    EXPECT_DEATH({ ServiceBuffer2048 ticket(0); }, "");
}

class SessionTicketScriptTest : public ScriptFixture {};

TEST_F(SessionTicketScriptTest, ScriptsReadBytesAndHash) {
    PeerIdentity id;
    ASSERT_NE(id.sdk, nullptr);
    ctl::peer_sdk_set_ticket(id.sdk, "foobar");
    run("t = ServiceBuffer2048(5)");
    EXPECT_FALSE(truth("t:update(0)"));
    peer::run_callbacks();
    EXPECT_TRUE(truth("t:update(0)"));
    EXPECT_EQ(number("t:state()"), 3);
    EXPECT_EQ(text("t:bytes()"), "foobar");
    EXPECT_EQ(static_cast<uint32_t>(number("t:hash()")), 0xbf9cf968u);
    EXPECT_EQ(number("t.ticket_flags"), 5);
    run("t = nil");
    collect();
    EXPECT_EQ(ctl::peer_sdk_live_tickets(id.sdk), 0);
}

}  // namespace
