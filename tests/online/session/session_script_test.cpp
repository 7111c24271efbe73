// The online session's script classes: sending with and without an identifier, the roster and
// watched lists with their limits, the candidate list's ownership, the session switches and the
// connectivity watcher.
#include <cstring>

#include "online/net/net_backend_pair.h"
#include "online/net/datagram_link.h"
#include "online/session/session_script.h"
#include "online/web/async_request_queue.h"
#include "objects/fw_script_object.h"
#include "script/binding/peer_endpoint_script.h"
#include "tests/online/session/session_fakes.h"
#include "tests/support/script_fixture.h"

namespace {

using namespace session_test;

// Drives the session's script classes with Lua snippets and checks what reaches the C++ side. The
// fixture builds one session over a fake description and publishes it, with a recording send
// target, as the Lua globals `session` and `target`; C++ keeps owning both. A test runs a snippet,
// then reads the C++ objects, process-wide network settings or further Lua expressions. Where a
// script drops an object, a forced collection precedes the count, because clearing a Lua variable
// destroys nothing by itself.
struct Target final : SessionSendTarget {
    int calls = 0;
    bool id_present = true;
    uint8_t id_tag = 0;
    std::string a, b;
    int32_t session = 0;
    void send(int32_t s, const PeerEndpoint&, const char* ta, const char* tb, const MemberId* id, bool present) override {
        ++calls;
        session = s;
        a = ta;
        b = tb;
        id_present = present;
        // The identifier is read even when `present` is false, so a caller must pass a valid
        // pointer on each send and let the flag tell whether it counts.
        id_tag = id->bytes[0];
    }
};

class SessionScript : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        OnlineSessionArgs args;
        args.description = &description;
        online = OnlineSession::create(args);
        LuaBinding::push_object(L, &g_online_session_class.descriptor, online.get());
        lua_setglobal(L, "session");
        LuaBinding::push_object(L, &g_session_send_target_class.descriptor, &target);
        lua_setglobal(L, "target");
    }
    // The script side is torn down while the session still exists, as its globals refer to the
    // session by address. If a test already dropped `online`, the reset does nothing.
    void TearDown() override {
        ScriptFixture::TearDown();
        online.reset();
    }
    FakeDescription description;
    std::unique_ptr<OnlineSession> online;
    Target target;
};

TEST_F(SessionScript, SendCarriesTheIdentifierOnlyWhenGiven) {
    run("session:send(target, PeerEndpoint(), nil, 'a', 'b')");
    EXPECT_EQ(target.calls, 1);
    EXPECT_FALSE(target.id_present);
    EXPECT_EQ(target.a, "a");
    EXPECT_EQ(target.session, -1);
    run("id = MemberId() id.tag = 9 session:send(target, PeerEndpoint(), id, 'x')");
    EXPECT_TRUE(target.id_present);
    EXPECT_EQ(target.id_tag, 9);
    EXPECT_EQ(target.b, "");
    EXPECT_NE(run_error("session:send(target, 3)").find("PeerEndpoint"), std::string::npos);
}

TEST_F(SessionScript, RosterAndWatchedListsHoldAtMostEight) {
    run("state = session:session_state() roster = {} for i = 1, 2 do local id = MemberId() id.tag = i "
        "roster[i] = {id = id, endpoint = PeerEndpoint()} end state:set_roster(roster)");
    ASSERT_EQ(online->session_state().roster().count, 2);
    // Tags 1 and 2 went in at Lua positions 1 and 2, so tag 2 at C++ index 1 proves the order and
    // the change from one-based to zero-based.
    EXPECT_EQ(online->session_state().roster().items[1].id.bytes[0], 2);
    run("ids = {} for i = 1, 8 do ids[i] = MemberId() end state:set_watched(ids)");
    EXPECT_EQ(online->session_state().watched().count, 8);
    // Eight identifiers were accepted above; a ninth raises an error that quotes the limit, and
    // the list set before keeps its eight entries instead of being cut or emptied.
    EXPECT_NE(run_error("ids[9] = MemberId() state:set_watched(ids)").find("8"), std::string::npos);
    EXPECT_EQ(online->session_state().watched().count, 8);
    EXPECT_NE(run_error("for i = 3, 9 do roster[i] = roster[1] end state:set_roster(roster)").find("8"),
              std::string::npos);
    EXPECT_NE(run_error("state:set_roster({5})").find("table"), std::string::npos);
}

struct SharedProbe : FwScriptRoot {
    static inline int destroyed = 0;
    ~SharedProbe() override { ++destroyed; }
};

// The session keeps a reference to the object in its shared word; scripts get the object itself.
TEST_F(SessionScript, SharedObjectIsTheObjectInTheSharedWord) {
    SharedProbe::destroyed = 0;
    EXPECT_TRUE(truth("session:shared_object() == nil"));
    SharedProbe* p = fw_new<SharedProbe>();
    // Adds the session's reference to the one the test got from `fw_new`, so the release below
    // goes from 2 to 1.
    online->set_shared_object(p);
    EXPECT_EQ(*online->shared_word(), static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)));
    EXPECT_EQ(p->release(), 1) << "the session's reference remains";
    run("shared = session:shared_object()");
    // `rawequal` bypasses any `__eq` metamethod, so this holds only if both calls yield the very
    // same Lua value, not two wrappers around one object.
    EXPECT_TRUE(truth("rawequal(shared, session:shared_object())"));
    EXPECT_EQ(number("shared.refCount"), 1);
    online->set_shared_object(nullptr);
    EXPECT_EQ(*online->shared_word(), 0u);
    EXPECT_TRUE(truth("session:shared_object() == nil"));
    EXPECT_EQ(SharedProbe::destroyed, 0) << "the script still holds it";
    run("shared = nil");
    collect();
    EXPECT_EQ(SharedProbe::destroyed, 1);

    SharedProbe* q = fw_new<SharedProbe>();
    online->set_shared_object(q);
    q->release();
    online.reset();
    EXPECT_EQ(SharedProbe::destroyed, 2) << "the session drops its reference at the end";
}

TEST_F(SessionScript, SessionSwitchesAndQueries) {
    EXPECT_FALSE(truth("session:is_attached()"));
    EXPECT_EQ(number("session:slot_id().id"), -1);
    EXPECT_FALSE(truth("session:slot_id():is_set()"));
    EXPECT_FALSE(truth("session:is_busy()"));
    // The platform object is always there; without launch settings there is no simulator, and
    // without a backend the context has none to give.
    EXPECT_TRUE(truth("session:platform_object() ~= nil and session:simulator() == nil"));
    EXPECT_TRUE(truth("session:transport_context():backend() == nil"));
    // `cancel` takes either a SessionId or a plain number. This session has started no transport,
    // so ids 3 and 4 match nothing and both calls must pass without an error.
    run("session:services():cancel(SessionId(3)) session:services():cancel(4)");
    EXPECT_NE(run_error("session:services():cancel('x')").find("SessionId"), std::string::npos);
    EXPECT_TRUE(truth("SessionId(2):is_set() and SessionId(2).id == 2 and not SessionId():is_set()"));
    run("session:set_transport_flag(true)");
    EXPECT_TRUE(online->context().transport_flag);
    // The option, the time-out flag and the receive pause are process-wide globals, not session
    // members, so the test puts each of them back before it ends.
    run("session:set_link_option(3.5)");
    EXPECT_EQ(g_net_option_float, 3.5f);
    EXPECT_TRUE(g_peer_timeout_changed);
    run("session:reset_link_option()");
    EXPECT_EQ(g_net_option_float, kNetOptionDefault);
    run("session:set_receive_paused(true)");
    EXPECT_TRUE(g_receive_paused);
    run("session:set_receive_paused(false)");
    g_peer_timeout_changed = false;
    run("session:services():set_kind_key(5)");
    EXPECT_EQ(online->transport_set().kind_key(), 5);
    run("session:set_start_data('abc')");
    EXPECT_EQ(online->start_data(), (std::vector<uint8_t>{'a', 'b', 'c'}));
    EXPECT_FALSE(truth("session:matchmaker():has_found()"));
    EXPECT_EQ(number("session:matchmaker():found_a()"), -1);
    EXPECT_EQ(number("session:matchmaker():result().kind"), 0);
    EXPECT_NE(run_error("session:set_transport_flag(1)").find("boolean"), std::string::npos);
}

TEST_F(SessionScript, SimulatorAndBackendOfALaunchedSession) {
    // A bandwidth override of 8 kbit/s makes a simulator of 1,000 bytes per second.
    NameHandle* bandwidth = StringPool::instance().intern("8");
    // The lambda captures nothing: the value handle travels as `store` and is returned for the
    // bandwidth key, while other keys give null.
    const SettingsLookup lookup{bandwidth, [](const void* store, const NameArg& key) -> NameHandle* {
                                    return std::strcmp(key.c_str(), kLaunchLinkBandwidth) == 0
                                               ? static_cast<NameHandle*>(const_cast<void*>(store))
                                               : nullptr;
                                }};
    NetBackendPair pair(nullptr, nullptr);
    OnlineSessionArgs args;
    args.description = &description;
    args.launch_settings = &lookup;
    args.backend = &pair;
    auto launched = OnlineSession::create(args);
    // Gives back the reference from `intern`, and only after `create` has run, because the lookup
    // hands out this very handle while the session reads its settings.
    name_release(bandwidth);
    LuaBinding::push_object(L, &g_online_session_class.descriptor, launched.get());
    lua_setglobal(L, "launched");
    EXPECT_EQ(number("launched:simulator():get_bandwidth()"), 1000);
    EXPECT_EQ(text("launched:transport_context():backend():name()"), "");  // no platform backend
    // The local `launched` is destroyed when the test body ends, before the fixture's tear-down.
    // Dropping and collecting its script value first keeps Lua from holding the address of a dead
    // session.
    run("launched = nil");
    collect();
}

TEST_F(SessionScript, RequestQueueIsTheAttachedOne) {
    EXPECT_TRUE(truth("session:request_queue() == nil"));
    online->attach_requests(std::make_unique<AsyncRequestQueue>(nullptr, nullptr, nullptr, nullptr));
    ASSERT_NE(online->requests(), nullptr);
    EXPECT_EQ(number("session:request_queue():schema_count()"), 0);
    EXPECT_FALSE(truth("session:request_queue():is_busy()"));
    int64_t t = 0;
    online->update(0.016, t);  // an idle queue is advanced without effect
    EXPECT_FALSE(online->requests()->is_busy());
}

TEST_F(SessionScript, TakenCandidatesLeaveTheListsOwnership) {
    int live = 0;
    CandidateHandle first{new FakeSearchResult(1, &live)};
    CandidateHandle second{new FakeSearchResult(2, &live)};
    LuaBinding::push_object(L, &g_candidate_handle_class.descriptor, &first);
    lua_setglobal(L, "h1");
    LuaBinding::push_object(L, &g_candidate_handle_class.descriptor, &second);
    lua_setglobal(L, "h2");
    run("list = CandidateHandleList(4) list:add(h1) list:add(h2)");
    EXPECT_EQ(number("list:count()"), 2);
    EXPECT_GE(number("list:capacity()"), 4);
    EXPECT_EQ(first.result, nullptr);  // the script value gave its object up
    run("taken = list:take(1)");
    EXPECT_EQ(number("list:count()"), 1);
    // Positions are one-based. Taking the first of two handles moved the other down to 1, so 2 is
    // now past the end and 0 is before the start.
    EXPECT_NE(run_error("list:get(2)").find("range"), std::string::npos);
    EXPECT_NE(run_error("list:take(0)").find("range"), std::string::npos);
    run("list = nil");
    collect();
    EXPECT_EQ(live, 1);  // the list destroyed only the handle it still held
    // The first release destroys the object; the second must do nothing, not destroy it again. The
    // Lua value outlives its object, and using it then raises an error.
    run("taken:release() taken:release()");
    EXPECT_EQ(live, 0);
    EXPECT_NE(run_error("return taken:name()").find("CandidateHandle has been destroyed"), std::string::npos);
}

TEST_F(SessionScript, OnlyTakenCandidatesAreReleasedAndDroppedOnesAreCollected) {
    int live = 0;
    CandidateHandle first{new FakeSearchResult(1, &live)};
    CandidateHandle second{new FakeSearchResult(2, &live)};
    LuaBinding::push_object(L, &g_candidate_handle_class.descriptor, &first);
    lua_setglobal(L, "h1");
    LuaBinding::push_object(L, &g_candidate_handle_class.descriptor, &second);
    lua_setglobal(L, "h2");
    run("list = CandidateHandleList(4) list:add(h1) list:add(h2)");
    // A handle the list still holds is only lent to the script.
    EXPECT_NE(run_error("list:get(1):release()").find("does not own its object"), std::string::npos);
    EXPECT_EQ(number("list:count()"), 2);
    // Position 1 twice empties the list, since the second handle moves down after the first take.
    // Neither result is stored, so both are garbage at once.
    run("list:take(1) list:take(1)");
    collect();
    EXPECT_EQ(live, 0);  // taken and dropped: the collector destroyed both
    EXPECT_EQ(number("list:count()"), 0);
}

TEST_F(SessionScript, WatcherAnnouncesBeforeAnyPoll) {
    // Nothing is polled here: `announce` by itself queues two changes, offline to none and none
    // back to offline, so the third `next` finds the queue empty and returns nil.
    run("w = ConnectivityWatcher.create(nil) w:start(PeerEndpoint(), true) w:begin() w:announce() "
        "a = w:next() b = w:next() c = w:next()");
    EXPECT_EQ(number("a.old_flags"), kConnectivityOffline);
    EXPECT_EQ(number("a.new_flags"), kConnectivityNone);
    EXPECT_EQ(number("b.old_flags"), kConnectivityNone);
    EXPECT_EQ(number("b.new_flags"), kConnectivityOffline);
    EXPECT_TRUE(truth("c == nil"));
    EXPECT_TRUE(truth("w:is_running()"));
    EXPECT_EQ(number("w:query_flags(PeerEndpoint())"), kConnectivityOffline);
    run("e = PeerEndpoint() e.tag = 3 e.kind = 1 w:set_endpoint(e)");
    // With `e` as the watcher's endpoint, a query for a different one gets the other-endpoint flag
    // on top of the offline flag; a query for `e` gets the offline flag alone.
    EXPECT_EQ(number("w:query_flags(PeerEndpoint())"), kConnectivityOffline | kConnectivityOtherEndpoint);
    EXPECT_EQ(number("w:query_flags(e)"), kConnectivityOffline);
    run("w:release()");
}

TEST_F(SessionScript, StackUtilities) {
    run("t = {10, nil, 30}");
    lua_getglobal(L, "t");
    const LuaStackFrame frame = LuaStackFrame::capture(L);
    ASSERT_EQ(LuaTableRef::get_index(L, -1, 1), L);
    EXPECT_EQ(lua_tointeger(L, -1), 10);
    lua_pop(L, 1);
    const int top = lua_gettop(L);
    // A nil entry yields null and leaves nothing on the stack, so a caller pops only after a
    // non-null result.
    EXPECT_EQ(LuaTableRef::get_index(L, -1, 2), nullptr);
    EXPECT_EQ(lua_gettop(L), top);
    LuaTableRef::get_index(L, -1, 3);
    lua_pushinteger(L, 5);
    // Drops the 30 and the 5 together. The frame was captured with the table already pushed, so
    // the table stays and needs the final pop.
    frame.restore();
    EXPECT_EQ(lua_gettop(L), frame.top);
    frame.restore();  // already as captured: nothing is removed
    EXPECT_EQ(lua_gettop(L), frame.top);
    lua_pop(L, 1);
}

}  // namespace
