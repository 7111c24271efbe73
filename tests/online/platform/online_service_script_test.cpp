// The online service's script classes: the service object's functions, its reply and summary,
// and the connectivity flags' queries and text.
#include "online/platform/online_service_script.h"

#include <gtest/gtest.h>

#include "game/ai/script/resource_text.h"
#include "online/session/session_script.h"
#include "tests/support/script_fixture.h"

namespace {

// Answers the identity queries with fixed values and fills the reply in its constructor, so
// scripts have something to read without any request being made. The second entry has empty texts
// to show that such an entry is still counted.
class Named : public OnlineService {
public:
    Named() : OnlineService(nullptr) {
        SignInReply r;
        r.display_name = "Dee";
        r.primary_text = "welcome";
        r.marker = 4;
        r.limit_b = 9;
        r.received_at = 77;
        r.summary.head_1 = 5;
        r.summary.reply_flag = true;
        r.summary.entries = {{3, "pc", "A", "B"}, {4, "", "", ""}};
        set_reply(r);
    }
    const std::string* user_name() const override { return &user; }
    void ticket(std::string* out) const override { *out = "tk"; }
    void flags(ConnectivityFlags* out) const override { *out = 0x1013; }  // bits 0, 1, 4, 12
    void guid(Id16* out) const override {
        *out = Id16{};
        // The first and last bytes are set so that a test can tell which part of the id its text
        // shows.
        out->bytes[0] = 0xab;
        out->bytes[15] = 1;
    }
    std::string user = "ann";
};

class OnlineServiceScript : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        // The last argument is the list id, which aux.id returns as 6.
        s.set_endpoint(PeerEndpoint::none(), 1, 6);
        LuaBinding::push_object(L, &g_online_service_class.descriptor, &s);
        lua_setglobal(L, "svc");
    }
    Named s;
};

TEST_F(OnlineServiceScript, FunctionsReachTheService) {
    // The identity queries and the cool-down test live in the auxiliary table, not on instances.
    run("aux = OnlineServiceObject.aux");
    EXPECT_EQ(text("aux.user_name(svc)"), "ann");
    EXPECT_EQ(number("aux.id(svc)"), 6);
    EXPECT_TRUE(truth("svc.user_name == nil and svc.is_cooling_down == nil"));
    EXPECT_EQ(text("svc:ticket()"), "tk");
    // The text is 16 hex digits made from the first eight bytes as one little-endian value. Byte
    // 0, 0xab, is therefore printed last, and the 1 in byte 15 does not appear.
    EXPECT_EQ(text("aux.guid(svc):text()"), "00000000000000ab");
    run("f = aux.flags(svc)");
    EXPECT_TRUE(truth("f:bit_1() and f:bit_12() and f:bit_4()"));
    EXPECT_FALSE(truth("f:bit_2()"));
    EXPECT_TRUE(truth("f:is_known() and not f:is_unknown()"));
    EXPECT_NE(run_error("aux.user_name(5)").find("OnlineServiceObject"), std::string::npos);
    // The queries that are flag bits: 1, 12, 3, 4, 2, 9.
    EXPECT_TRUE(truth("svc:query_a() and svc:query_b() and svc:query_d()"));
    // Bits 3, 2 and 9 are clear in 0x1013. One true answer among the three would make the whole
    // expression true.
    EXPECT_FALSE(truth("svc:query_c() or svc:query_e() or svc:query_f()"));
    EXPECT_EQ(text("aux.flags(svc):text()"), text("svc:current_flags():text()"));
    run("svc:set_enabled(true)");
    EXPECT_TRUE(s.is_enabled());
    run("svc:set_name('Shown')");
    EXPECT_EQ(s.name, "Shown");
    EXPECT_FALSE(truth("svc:has_failed() or aux.is_cooling_down(svc)"));
    // Four attempts is the point at which the service counts as failed, and a cooldown above 0
    // means it is cooling down. Setting the fields directly reaches that state without sending
    // requests.
    s.attempts = 4;
    s.cooldown = 30.0f;
    EXPECT_TRUE(truth("svc:has_failed() and aux.is_cooling_down(svc) and svc:is_settled()"));
    run("svc:reset_attempts()");
    EXPECT_EQ(s.attempts, 0);
    EXPECT_EQ(number("svc:last_error().kind"), 0);
    EXPECT_NE(run_error("svc:set_text(5)").find("string"), std::string::npos);
    // The number 1 is refused: the binding wants a real boolean and does not go by Lua's
    // truthiness.
    EXPECT_NE(run_error("svc:set_enabled(1)").find("boolean"), std::string::npos);
}

TEST_F(OnlineServiceScript, ReplyAndSummary) {
    run("r = svc:reply()");
    EXPECT_EQ(text("r.display_name"), "Dee");
    EXPECT_EQ(text("r:text()"), "welcome");
    EXPECT_EQ(number("r.marker"), 4);
    EXPECT_EQ(number("r.received_at"), 77);
    EXPECT_EQ(number("r.summary.head_1"), 5);
    EXPECT_TRUE(truth("r.summary.reply_flag"));
    EXPECT_EQ(number("#r.summary:entries()"), 2);
    EXPECT_EQ(text("r.summary:entries()[1].text_b"), "B");
    EXPECT_EQ(number("r.summary:entries()[1].id"), 3);
    EXPECT_EQ(text("r.summary:entries()[1].platform"), "pc");
    collect();  // the entry copies go with their table
    // Reset gives each number its own default, which may be -1, 0 or 1, and leaves the texts and
    // the entry list alone. Code that needs an empty reply cannot rely on it to clear those.
    run("r:reset()");
    EXPECT_EQ(number("r.marker"), -1);
    EXPECT_EQ(number("r.limit_a"), -1);
    EXPECT_EQ(number("r.limit_b"), 0);
    EXPECT_EQ(number("r.received_at"), 0);
    EXPECT_EQ(number("r.summary.head_1"), -1);
    EXPECT_EQ(number("r.summary.head_3"), 1);
    EXPECT_FALSE(truth("r.summary.reply_flag"));
    EXPECT_EQ(number("#r.summary:entries()"), 2);  // entries stay
    EXPECT_EQ(text("r.display_name"), "Dee");      // texts stay
    // Assigning a summary to itself must not empty its entries before they are copied.
    run("x = r.summary; x:assign(x)");
    EXPECT_EQ(number("#x:entries()"), 2);
    // A newly fetched reply still has head_1 at 5 although r was reset to -1, so r is a copy. Its
    // changes reach the service only when set_reply hands it back, after which the marker there is
    // -1.
    run("y = ReplySummary(); y:assign(svc:reply().summary)");
    EXPECT_EQ(number("y.head_1"), 5);
    run("svc:set_reply(r)");
    EXPECT_EQ(s.reply().marker, -1);
    EXPECT_EQ(s.reply().display_name, "Dee");
}

TEST_F(OnlineServiceScript, FlagValuesAndText) {
    // The and/or turns the boolean into 1 or 0, since number() is used to read it.
    EXPECT_EQ(number("ConnectivityFlags.online_value():bit_12() and 1 or 0"), 1);
    EXPECT_EQ(connectivity_flags_text(0x0), "No network");
    EXPECT_EQ(connectivity_flags_text(0x1), "Connected");
    EXPECT_EQ(connectivity_flags_text(0x1 | 1u << 9 | 1u << 13), "Connected");  // bits 9 and 13 add nothing
    // Bits 0, 1 and 2 each append their text. The full stops belong to the texts of bits 1 and 2,
    // which is why one stands before a comma.
    EXPECT_EQ(connectivity_flags_text(0x7), "Connected, signed in online., has network link.");
    // Bit 2's text comes before bit 6's and bit 3's whatever their values.
    EXPECT_EQ(connectivity_flags_text(0x4d), "Connected, has network link., may play with other users, may share its own user items");
    // With every bit set each text appears once, 254 characters in all. The lengths include the
    // leading comma and space: 9 is "Connected", the two 19s are bits 1 and 2, 27 is bit 6 and 30
    // is bit 3.
    EXPECT_EQ(connectivity_flags_text(0xffffffff).size(), 9u + 19 + 19 + 27 + 30 + 38 + 23 + 31 + 8 + 13 + 17 + 20);
    EXPECT_EQ(text("ConnectivityFlags.offline_value():text()"), connectivity_flags_text(kConnectivityOffline));
    EXPECT_EQ(text("tostring(ConnectivityFlags.none_value():is_unknown())"), "true");
}

}  // namespace

namespace {
TEST_F(OnlineServiceScript, NullServiceRequestReadsItsArgumentsAndDoesNothing) {
    run("n = NullServiceRequest(svc, 3, true, false, 'x')");
    // Argument types are checked even though the request does nothing, so a script's wrong call
    // still fails. The object then reports index -1 and an empty text.
    EXPECT_EQ(number("n:index()"), -1);
    EXPECT_EQ(text("n:text()"), "");
    EXPECT_NE(run_error("NullServiceRequest(svc, 'three', true, false, 'x')").find("number"), std::string::npos);
    EXPECT_NE(run_error("NullServiceRequest(svc, 3, 1, false, 'x')").find("boolean"), std::string::npos);
}
}  // namespace

namespace {
// The tag object is a resource text: the service holds the one assigned (its first word is what
// a sign-in sends), refuses any other value, and forgets it at a new endpoint.
TEST_F(OnlineServiceScript, TagObjectIsAResourceTextClearedByANewEndpoint) {
    ResourceText tag(nullptr, nullptr);
    tag.set_text(NameArg("club night"));
    LuaBinding::push_object(L, &g_resource_text_class.descriptor, &tag);
    lua_setglobal(L, "tag");
    EXPECT_TRUE(truth("svc.tag_object == nil"));
    run("svc.tag_object = tag");
    // The service keeps the address of the assigned object, not a copy, so the object must live
    // for as long as it is assigned.
    EXPECT_EQ(s.tag_object, &tag);
    EXPECT_EQ(text("svc.tag_object:first_word()"), "club");
    EXPECT_NE(run_error("svc.tag_object = 'dev build'").find("ResourceText expected, got string"), std::string::npos);
    // The type check comes before the store, so a refused value leaves the earlier tag in place.
    EXPECT_EQ(s.tag_object, &tag);
    run("svc:set_endpoint(PeerEndpoint())");
    EXPECT_EQ(s.tag_object, nullptr);
    // Unlike a string, nil is accepted and clears the tag.
    run("svc.tag_object = tag svc.tag_object = nil");
    EXPECT_EQ(s.tag_object, nullptr);
}
}  // namespace

namespace {
// Both answers depend on the number of refreshes, so a script result shows whether its call
// reached this object: value is 40 before the first refresh and 41 after it.
struct Probe : ConnectivityProbeTarget {
    int refreshed = 0;
    bool is_begun() override { return refreshed > 0; }
    void refresh() override { ++refreshed; }
    int32_t value() override { return 40 + refreshed; }
};
TEST_F(OnlineServiceScript, ProbeCallsItsObject) {
    Probe p;
    LuaBinding::push_object(L, &g_connectivity_probe_class.descriptor, static_cast<ConnectivityProbeTarget*>(&p));
    lua_setglobal(L, "probe");
    EXPECT_FALSE(truth("probe:is_begun()"));
    run("probe:refresh()");
    EXPECT_EQ(p.refreshed, 1);
    // Comparing with true demands a real boolean, where any other non-nil value would merely count
    // as true.
    EXPECT_TRUE(truth("probe:is_begun() == true"));
    EXPECT_EQ(number("probe:value()"), 41);
}
}  // namespace
