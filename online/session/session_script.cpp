// Script classes of the online session. Getters of owned parts push references to them (nil for
// a part the session does not have); indices and list sizes from scripts are checked.
#include "online/session/session_script.h"

#include <cmath>
#include <cstring>

#include "online/net/net_backend_pair.h"
#include "online/net/datagram_link.h"
#include "online/net/net_simulator.h"
#include "online/net/net_string_table.h"
#include "online/session/session_description.h"
#include "online/web/async_request_queue.h"
#include "online/web/record_store_script.h"
#include "objects/fw_object_ref.h"
#include "script/binding/peer_endpoint_script.h"
#include "script/binding/stack_ref.h"

// The platform object's class (the session's platform object is pushed as one).
extern LuaBoundClass g_platform_object_class;

// The class objects are outside the unnamed namespace so that other sources can name them when
// they push or read these types. Each is tied to its spec near the end through the spec's bound
// pointer, and a class needs all three: the object here, the spec and the registration line.
LuaBoundClass g_online_session_class;
LuaBoundClass g_net_session_state_class;
LuaBoundClass g_session_services_class;
LuaBoundClass g_peer_info_class;
LuaBoundClass g_candidate_list_class;
LuaBoundClass g_candidate_handle_class;
LuaBoundClass g_session_search_class;
LuaBoundClass g_session_send_target_class;
LuaBoundClass g_session_settings_class;
LuaBoundClass g_member_profile_class;
LuaBoundClass g_join_parameters_class;
LuaBoundClass g_net_result_class;
LuaBoundClass g_connectivity_watcher_class;
LuaBoundClass g_connectivity_event_class;
LuaBoundClass g_session_hub_class;
LuaBoundClass g_entry_mirror_class;
LuaBoundClass g_session_policy_class;
LuaBoundClass g_session_recorder_class;
LuaBoundClass g_transport_context_class;
LuaBoundClass g_session_member_class;


// The changed flag goes up on each call, even when the value is the one already set, and only
// after the new value is in place.
void net_set_option_float(float value) {
    g_net_option_float = value;
    g_peer_timeout_changed = true;
}
void net_set_receive_paused(bool paused) { g_receive_paused = paused; }

// The list owns both its handles and the result behind each handle, so the two are deleted
// together. Handles that were taken out by a script are no longer in the items and are not touched
// here.
CandidateHandleList::~CandidateHandleList() {
    for (CandidateHandle* h : items) {
        if (!h) continue;
        delete h->result;
        delete h;
    }
}

namespace {

// Copies the value of class c at argument i (a script type error for another class).
template <typename T>
void read_value(lua_State* L, LuaBoundClass& c, int i, T* out) {
    *out = *static_cast<const T*>(LuaBinding::to_native(L, &c.descriptor, i, nullptr));
}

// Unlike read_value this gives the object itself and no copy, so what a method changes through the
// pointer changes the object the script holds.
template <typename T>
T* arg_of(lua_State* L, LuaBoundClass& c, int i) {
    return static_cast<T*>(LuaBinding::to_native(L, &c.descriptor, i, nullptr));
}
// Pushes a reference without ownership: the object stays with its engine owner, in contrast to
// LuaBinding::push_owned, whose script value destroys it. A null object becomes nil, so callers
// can pass on a getter's pointer unchecked. One value is on the stack either way.
int push_ref(lua_State* L, LuaBoundClass& c, const void* object) {
    if (!object) {
        lua_pushnil(L);
        return 1;
    }
    return LuaBinding::push_object(L, &c.descriptor, object);
}
// Takes a real boolean only. lua_toboolean alone would read a missing argument as false and the
// number 0 as true, so the type is checked first and anything else is a script error.
bool bool_arg(lua_State* L, int i) {
    luaL_checktype(L, i, LUA_TBOOLEAN);
    return lua_toboolean(L, i) != 0;
}
// The 1 returned is the number of results for Lua, which lets a binding return this call directly.
int push_bool(lua_State* L, bool b) {
    lua_pushboolean(L, b);
    return 1;
}
int push_int(lua_State* L, lua_Integer v) {
    lua_pushinteger(L, v);
    return 1;
}

// Reads the receiver, argument 1, and raises the script error when it is not a session. The
// methods that have no use for the session itself still call this for the check.
OnlineSession* session(lua_State* L) { return arg_of<OnlineSession>(L, g_online_session_class, 1); }

// ---- OnlineSession ----------------------------------------------------------------------------

int os_is_busy(lua_State* L) { return push_bool(L, session(L)->is_busy()); }
// The comma form used here and below runs the call and then returns 0, the number of results,
// because the call itself returns nothing of use to Lua.
int os_reset_peers(lua_State* L) { return session(L)->reset_peers(), 0; }
// Does nothing but check the receiver; the method table lists it under two names.
int os_no_op(lua_State* L) { return session(L), 0; }
int os_start_capture(lua_State* L) { return session(L)->set_capturing(true), 0; }
int os_stop_capture(lua_State* L) { return session(L)->set_capturing(false), 0; }
// The context is a member returned by reference, so its address is not null and scripts do not get
// nil here. The same holds for the services, the recorder, the policy, the matchmaker and the
// session state.
int os_transport_context(lua_State* L) { return push_ref(L, g_transport_context_class, &session(L)->context()); }
int os_services(lua_State* L) { return push_ref(L, g_session_services_class, &session(L)->services()); }
// Answers nil for every session, after the check of the receiver. The method table offers it as
// pending_list.
int os_absent(lua_State* L) {
    session(L);
    lua_pushnil(L);
    return 1;
}
// The maker gives a PlatformObject, whose session part starts at its own address.
int os_platform_object(lua_State* L) { return push_ref(L, g_platform_object_class, session(L)->platform_object()); }
// The object in the shared word, under its own script class; nil while the word is empty.
int os_shared_object(lua_State* L) { return fw_object_ref_push(L, session(L)->shared_word()); }
// The simulator comes as a pointer and may be null; push_ref then gives nil.
int os_simulator(lua_State* L) { return push_ref(L, g_net_simulator_class, session(L)->simulator()); }
int os_request_queue(lua_State* L) {
    AsyncRequestQueue* q = session(L)->requests();
    if (!q) {
        lua_pushnil(L);
        return 1;
    }
    return push_ref(L, g_async_request_queue_class, q);
}
int os_recorder(lua_State* L) { return push_ref(L, g_session_recorder_class, &session(L)->recorder()); }
int os_policy(lua_State* L) { return push_ref(L, g_session_policy_class, &session(L)->policy()); }
int os_matchmaker(lua_State* L) { return push_ref(L, g_session_matchmaker_class, &session(L)->matchmaker()); }
int os_session_state(lua_State* L) { return push_ref(L, g_net_session_state_class, &session(L)->session_state()); }
// The data is a Lua string taken with its length, so zero bytes inside it count as data. The bytes
// belong to the Lua string, which stays alive at least while it is an argument of this call.
int os_set_start_data(lua_State* L) {
    OnlineSession* s = session(L);
    size_t n = 0;
    const char* bytes = luaL_checklstring(L, 2, &n);
    s->set_start_data(reinterpret_cast<const uint8_t*>(bytes), static_cast<uint32_t>(n));
    return 0;
}
int os_has_full_session(lua_State* L) { return push_bool(L, session(L)->has_full_session()); }
// Arguments after the session: the target, the endpoint, then an optional member identifier and
// two optional strings. They are read in that order before anything is sent, so a wrong type
// raises its error with nothing sent.
int os_send(lua_State* L) {
    OnlineSession* s = session(L);
    auto* target = arg_of<SessionSendTarget>(L, g_session_send_target_class, 2);
    PeerEndpoint endpoint;
    read_value(L, g_peer_endpoint_class, 3, &endpoint);
    MemberId id{};
    // Keeps "no identifier" apart from an identifier of zeros: with argument 4 nil or missing,
    // send gets a null pointer and not the address of the zeroed id.
    const bool has_id = !lua_isnoneornil(L, 4);
    if (has_id) read_value(L, g_member_id_class, 4, &id);
    // A missing or nil string becomes an empty one, so send does not get a null pointer for either
    // text.
    const char* a = luaL_optstring(L, 5, "");
    const char* b = luaL_optstring(L, 6, "");
    s->send(*target, endpoint, has_id ? &id : nullptr, a, b);
    return 0;
}
int os_leave(lua_State* L) { return session(L)->leave(), 0; }
int os_close_connection(lua_State* L) { return session(L)->close_connection(), 0; }
// A host is attached once its members had their welcome (a member whose join never completed met
// nobody).
int os_is_attached(lua_State* L) { return push_bool(L, session(L)->session_state().met()); }
int os_is_joining(lua_State* L) { return push_bool(L, session(L)->session_state().joining()); }
int os_hub(lua_State* L) { return push_ref(L, g_session_hub_class, &session(L)->session_state().hub()); }
int os_slot_id(lua_State* L) { return push_session_id(L, session(L)->session_state().slot_id()); }
// Both the endpoint and the identifier are required here; nil for the identifier is a type error,
// unlike in os_send.
int os_forward_request(lua_State* L) {
    OnlineSession* s = session(L);
    PeerEndpoint endpoint;
    MemberId id;
    read_value(L, g_peer_endpoint_class, 2, &endpoint);
    read_value(L, g_member_id_class, 3, &id);
    s->forward_request(endpoint, id);
    return 0;
}
// Replay is switched on in three places: the recorder's flag first, then the policy, and the
// session itself last. os_end_replay undoes them in the opposite order; a change to one of the two
// methods needs its counterpart in the other.
int os_begin_replay(lua_State* L) {
    OnlineSession* s = session(L);
    s->recorder().replay = true;
    s->policy().begin_replay();
    s->set_replaying(true);
    return 0;
}
// Takes the steps of os_begin_replay back from the last to the first, so that the session is out
// of replay before the policy and the recorder are.
int os_end_replay(lua_State* L) {
    OnlineSession* s = session(L);
    s->set_replaying(false);
    s->policy().end_replay();
    s->recorder().replay = false;
    return 0;
}
int os_cancel_matchmaking(lua_State* L) { return session(L)->cancel_matchmaking(), 0; }
int os_lock_session(lua_State* L) { return session(L)->lock_session(), 0; }
int os_unlock_session(lua_State* L) { return session(L)->unlock_session(), 0; }
int os_mirror_flag(lua_State* L) { return push_bool(L, session(L)->session_state().mirror().pending_data()); }
// The converted pointer is dropped on purpose: the call stands for its type check, so argument 2
// must still be a peer endpoint although nothing is done with it.
int os_no_op_with_value(lua_State* L) {
    session(L);
    LuaBinding::to_native(L, &g_peer_endpoint_class.descriptor, 2, nullptr);
    return 0;
}
int os_set_transport_flag(lua_State* L) { return session(L)->set_transport_flag(bool_arg(L, 2)), 0; }
// The option is a global and no state of the session, so a call on one session holds for the whole
// process. The session is read only to check the receiver.
int os_set_link_option(lua_State* L) {
    session(L);
    net_set_option_float(static_cast<float>(luaL_checknumber(L, 2)));
    return 0;
}
// Goes through the same setter as os_set_link_option, so the changed flag is raised for the return
// to the default as well.
int os_reset_link_option(lua_State* L) {
    session(L);
    net_set_option_float(kNetOptionDefault);
    return 0;
}
// As with the link option, the pause is a global setting and is not bound to the session the
// method is called on.
int os_set_receive_paused(lua_State* L) {
    session(L);
    net_set_receive_paused(bool_arg(L, 2));
    return 0;
}

// The names scripts call, each with its function. Renaming an entry breaks the scripts that use
// it, while the C++ function behind it can be renamed freely.
const LuaMethod kOnlineSessionMethods[] = {
    {"is_busy", os_is_busy},
    {"reset_peers", os_reset_peers},
    {"no_op_first", os_no_op},
    {"no_op_second", os_no_op},
    {"start_capture", os_start_capture},
    {"stop_capture", os_stop_capture},
    {"transport_context", os_transport_context},
    {"services", os_services},
    {"platform_object", os_platform_object},
    {"request_queue", os_request_queue},
    {"pending_list", os_absent},
    {"recorder", os_recorder},
    {"policy", os_policy},
    {"matchmaker", os_matchmaker},
    {"session_state", os_session_state},
    {"simulator", os_simulator},
    {"set_start_data", os_set_start_data},
    {"has_full_session", os_has_full_session},
    {"send", os_send},
    {"leave", os_leave},
    {"close_connection", os_close_connection},
    {"is_attached", os_is_attached},
    {"is_joining", os_is_joining},
    {"hub", os_hub},
    {"slot_id", os_slot_id},
    {"forward_request", os_forward_request},
    {"begin_replay", os_begin_replay},
    {"end_replay", os_end_replay},
    {"cancel_matchmaking", os_cancel_matchmaking},
    {"lock_session", os_lock_session},
    {"unlock_session", os_unlock_session},
    {"mirror_flag", os_mirror_flag},
    {"no_op_with_value", os_no_op_with_value},
    {"set_transport_flag", os_set_transport_flag},
    {"set_link_option", os_set_link_option},
    {"reset_link_option", os_reset_link_option},
    {"set_receive_paused", os_set_receive_paused},
    {"shared_object", os_shared_object},
};
// Stops the build when a method is added or lost without this number being changed too. The tables
// of the session state, the services and the watcher have the same guard.
static_assert(std::size(kOnlineSessionMethods) == 38);

// ---- NetSessionState --------------------------------------------------------------------------

NetSessionState* state(lua_State* L) { return arg_of<NetSessionState>(L, g_net_session_state_class, 1); }

int st_is_full(lua_State* L) { return push_bool(L, state(L)->is_full()); }
int st_hub_object(lua_State* L) { return push_ref(L, g_session_hub_class, &state(L)->hub()); }
// Pushed by length, so zero bytes in the blob survive. Lua makes its own copy of the bytes, which
// is why a reference to the state's vector is enough here and the script's string stays good when
// the blob changes later.
int st_session_blob(lua_State* L) {
    const std::vector<uint8_t>& b = state(L)->session_blob();
    lua_pushlstring(L, reinterpret_cast<const char*>(b.data()), b.size());
    return 1;
}
// Without a connection the call does nothing and is no error.
int st_signal(lua_State* L) {
    if (SessionConnection* c = state(L)->connection()) c->script_signal();
    return 0;
}
// While the state is joining the answer is 2 and the hub is not sampled at all; otherwise it is
// the hub's sample for time 0.
int st_hub_status(lua_State* L) {
    NetSessionState* s = state(L);
    return push_int(L, s->joining() ? 2 : s->hub().sample(0));
}
int st_is_joining(lua_State* L) { return push_bool(L, state(L)->joining()); }
int st_mirror(lua_State* L) { return push_ref(L, g_entry_mirror_class, &state(L)->mirror()); }
// The connection is paused before the state is marked paused, and st_resume goes the other way
// round, so the state's flag is set only while the connection has already been told to pause. With
// no connection just the flag changes.
int st_pause(lua_State* L) {
    NetSessionState* s = state(L);
    if (SessionConnection* c = s->connection()) c->pause();
    s->set_paused(true);
    return 0;
}
// Clears the state's flag first and resumes the connection after it, the mirror image of st_pause.
int st_resume(lua_State* L) {
    NetSessionState* s = state(L);
    s->set_paused(false);
    if (SessionConnection* c = s->connection()) c->resume();
    return 0;
}
// The length of an array argument (a container's length function is honoured); more than 8 is
// an argument error.
int32_t list_length(lua_State* L, int arg) {
    // Tables and userdata pass, since a container object may supply its own length and indexing.
    // luaL_typerror does not return, so the length below is asked of these two types only.
    if (lua_type(L, arg) != LUA_TTABLE && lua_type(L, arg) != LUA_TUSERDATA) luaL_typerror(L, arg, "array");
    const int32_t n = LuaStackRef{L, arg}.length();
    // The limit is the size of the arrays the callers fill on their stack. A list of 9 raises the
    // error here, before an entry is read, so callers may write entries 0 to n - 1 without a check
    // of their own. An empty list gives 0 and is accepted.
    if (n < 0 || n > 8) luaL_argerror(L, arg, "at most 8 entries");
    return n;
}
// Reads the whole list into a local array before the state sees any of it. A wrong entry raises
// its error inside the loop, so the roster is then left as it was and not half replaced. An empty
// list calls set_roster with a count of 0.
int st_set_roster(lua_State* L) {
    NetSessionState* s = state(L);
    const int32_t n = list_length(L, 2);
    RosterEntry entries[8];
    for (int32_t i = 0; i < n; ++i) {
        // Lua arrays start at 1, so entry 0 here is element 1 of the list. lua_gettable is used
        // and not a raw read, which lets a container with its own index function serve as the
        // list.
        lua_pushinteger(L, i + 1);
        lua_gettable(L, 2);
        if (!lua_istable(L, -1)) luaL_argerror(L, 2, "roster entries must be tables");
        lua_getfield(L, -1, "id");
        // The field just pushed is on top of the stack, and lua_gettop gives its index counted
        // from the bottom.
        read_value(L, g_member_id_class, lua_gettop(L), &entries[i].id);
        // Removes the identifier only: the entry's table must be back on top for the read of the
        // next field at -1.
        lua_pop(L, 1);
        lua_getfield(L, -1, "endpoint");
        read_value(L, g_peer_endpoint_class, lua_gettop(L), &entries[i].endpoint);
        // Removes the endpoint and the entry's table, so each pass ends with the stack as it found
        // it.
        lua_pop(L, 2);
    }
    s->set_roster(entries, n);
    return 0;
}
// Works like st_set_roster, but the elements are the identifiers themselves and not tables with
// fields. All of them are read before set_watched is called, so an error in the list changes
// nothing.
int st_set_watched(lua_State* L) {
    NetSessionState* s = state(L);
    const int32_t n = list_length(L, 2);
    WatchedId ids[8];
    for (int32_t i = 0; i < n; ++i) {
        lua_pushinteger(L, i + 1);
        lua_gettable(L, 2);
        read_value(L, g_member_id_class, lua_gettop(L), &ids[i]);
        // One value to drop in each pass, as no entry table lies under the identifier.
        lua_pop(L, 1);
    }
    s->set_watched(ids, n);
    return 0;
}

const LuaMethod kSessionStateMethods[] = {
    {"is_full", st_is_full},   {"hub_object", st_hub_object}, {"session_blob", st_session_blob},
    {"signal", st_signal},     {"hub_status", st_hub_status}, {"is_joining", st_is_joining},
    {"mirror", st_mirror},     {"pause", st_pause},           {"resume", st_resume},
    {"set_roster", st_set_roster}, {"set_watched", st_set_watched},
};
static_assert(std::size(kSessionStateMethods) == 11);

// ---- SessionServices --------------------------------------------------------------------------

SessionServices* services(lua_State* L) { return arg_of<SessionServices>(L, g_session_services_class, 1); }
int sv_cancel_all(lua_State* L) { return services(L)->cancel_all(), 0; }
int sv_set_kind_key(lua_State* L) {
    SessionServices* s = services(L);
    s->set_kind_key(lua_check_int32(L, 2));
    return 0;
}
// The time step goes through lua_check_time_step and not through a plain number check, so an
// argument it refuses does not reach update.
int sv_update(lua_State* L) {
    SessionServices* s = services(L);
    s->update(lua_check_time_step(L, 2));
    return 0;
}
int sv_cancel(lua_State* L) {
    SessionServices* s = services(L);
    s->cancel(session_id_arg(L, 2));
    return 0;
}
// The search is looked up through the services, and it is their answer that is pushed, not
// argument 2 itself. When they return null the script gets nil.
int sv_find_search(lua_State* L) {
    SessionServices* s = services(L);
    auto* handle = static_cast<SessionSearch*>(LuaBinding::test_native(L, &g_session_search_class.descriptor, 2));
    return push_ref(L, g_session_search_class, s->find_search(handle));
}
// Argument 2 is read with arg_of here, so a value of another class is a script error and not a
// lookup without a result as it can be in sv_find_search.
int sv_stop_search(lua_State* L) {
    SessionServices* s = services(L);
    s->stop_search(arg_of<SessionSearch>(L, g_session_search_class, 2));
    return 0;
}
const LuaMethod kServicesMethods[] = {{"cancel_all", sv_cancel_all}, {"set_kind_key", sv_set_kind_key},
                                      {"update", sv_update},         {"cancel", sv_cancel},
                                      {"find_search", sv_find_search}, {"stop_search", sv_stop_search}};
static_assert(std::size(kServicesMethods) == 6);

// ---- PeerInfo, candidates ---------------------------------------------------------------------

PeerInfo* info(lua_State* L) { return arg_of<PeerInfo>(L, g_peer_info_class, 1); }
// The length is searched for within the field only, so a name that fills all 129 bytes without a
// closing zero is still read within its bounds. from_member leaves at most 128 characters and a
// zero.
int pi_name(lua_State* L) {
    PeerInfo* p = info(L);
    lua_pushlstring(L, p->name, strnlen(p->name, PeerInfo::kNameField));
    return 1;
}
int pi_member_id(lua_State* L) { return g_member_id_class.descriptor.push(L, &g_member_id_class.descriptor, &info(L)->id); }
// Gives an array with the mean of each rating and leaves the rest of the rating out. With a
// rating_count of 0 it is an empty table, not nil. The loop trusts rating_count to be at most 2,
// the size of the ratings array, which from_member ensures by clamping.
int pi_attributes(lua_State* L) {
    PeerInfo* p = info(L);
    lua_createtable(L, p->rating_count, 0);
    for (int32_t i = 0; i < p->rating_count; ++i) {
        lua_pushnumber(L, p->ratings[i].mean);
        // Stores the number at i + 1 and pops it, so the table is on top again for the next pass
        // and for the return.
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}
int pi_flag(lua_State* L) { return push_bool(L, info(L)->flag != 0); }
const LuaMethod kPeerInfoMethods[] = {
    {"name", pi_name}, {"member_id", pi_member_id}, {"attributes", pi_attributes}, {"flag", pi_flag}};

CandidateHandleList* list(lua_State* L) { return arg_of<CandidateHandleList>(L, g_candidate_list_class, 1); }
// Builds the list in storage the binding supplies, hence the placement new; the matching
// destructor call is the spec's lua_destruct. The optional first constructor argument is only a
// capacity hint.
void construct_list(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    auto* l = new (object) CandidateHandleList();
    const lua_Integer n = luaL_optinteger(L, first, 0);
    // A hint outside 1 to 1024 is ignored and raises no error: with 2000 nothing is reserved, and
    // the list still grows as handles are added. The upper bound keeps a script's number from
    // asking for a huge block.
    if (n > 0 && n <= 1024) l->items.reserve(static_cast<size_t>(n));
}
// A 1-based index within the list, else an argument error.
size_t list_index(lua_State* L, const CandidateHandleList& l, int arg) {
    // The range is checked while the index is still signed, so 0 and negative numbers are caught
    // before the conversion to size_t. In a list of 3, index 1 gives 0 and 3 gives 2, while 0 and
    // 4 are errors; an empty list refuses every index.
    const lua_Integer i = luaL_checkinteger(L, arg);
    if (i < 1 || i > static_cast<lua_Integer>(l.items.size())) luaL_argerror(L, arg, "candidate index out of range");
    return static_cast<size_t>(i - 1);
}
// Deletes the result before the handle that points to it. Null is accepted, and a handle whose
// result was moved away is fine too, as deleting a null result does nothing.
void destroy_handle(CandidateHandle* h) {
    if (!h) return;
    delete h->result;
    delete h;
}
// The handles are destroyed first, while the items still hold the pointers. Clearing the vector
// keeps its storage, so capacity does not drop to 0.
int cl_clear(lua_State* L) {
    CandidateHandleList* l = list(L);
    for (CandidateHandle* h : l->items) destroy_handle(h);
    l->items.clear();
    return 0;
}
int cl_add(lua_State* L) {
    CandidateHandleList* l = list(L);
    auto* h = arg_of<CandidateHandle>(L, g_candidate_handle_class, 2);
    // The script value gives its object up: a copy of the handle moves into the list.
    auto* moved = new CandidateHandle{h->result};
    // Without this both handles would own the same result, and it would be deleted twice. The
    // script's handle stays usable but empty: its name is then an empty string and its target nil.
    h->result = nullptr;
    l->items.push_back(moved);
    return 0;
}
int cl_count(lua_State* L) { return push_int(L, static_cast<lua_Integer>(list(L)->items.size())); }
int cl_capacity(lua_State* L) { return push_int(L, static_cast<lua_Integer>(list(L)->items.capacity())); }
// The list keeps the handle; the script gets a reference without ownership and therefore cannot
// release it. cl_take is the way to get an owned one.
int cl_get(lua_State* L) {
    CandidateHandleList* l = list(L);
    return push_ref(L, g_candidate_handle_class, l->items[list_index(L, *l, 2)]);
}
int cl_take(lua_State* L) {
    CandidateHandleList* l = list(L);
    const size_t i = list_index(L, *l, 2);
    // The pointer is saved before the erase, which removes the slot but does not delete the
    // handle. Entries behind it move down by one: after taking index 2 of 3, the former third is
    // at index 2.
    CandidateHandle* h = l->items[i];
    l->items.erase(l->items.begin() + static_cast<ptrdiff_t>(i));
    // The script value owns the taken handle: `release` or the collector destroys it.
    return LuaBinding::push_owned(L, &g_candidate_handle_class.descriptor, h);
}
// Destroys the handle and its result first and then closes the gap. Leaving out the erase would
// keep a pointer to the deleted handle in the list, and the list's destructor would delete it
// again.
int cl_remove(lua_State* L) {
    CandidateHandleList* l = list(L);
    const size_t i = list_index(L, *l, 2);
    destroy_handle(l->items[i]);
    l->items.erase(l->items.begin() + static_cast<ptrdiff_t>(i));
    return 0;
}
const LuaMethod kCandidateListMethods[] = {{"clear", cl_clear}, {"add", cl_add},   {"count", cl_count},
                                           {"capacity", cl_capacity}, {"get", cl_get}, {"take", cl_take},
                                           {"remove", cl_remove}};

CandidateHandle* handle(lua_State* L) { return arg_of<CandidateHandle>(L, g_candidate_handle_class, 1); }
// The bare address of the result, which scripts can compare but not use as an object. It carries
// no ownership and is a null pointer for a handle whose result was moved into a list.
int ch_handle(lua_State* L) {
    lua_pushlightuserdata(L, handle(L)->result);
    return 1;
}
// The candidate's own search (a new one, owned by the script value): its one result is this
// candidate, so the matchmaker's lookup joins it; nil for a released candidate.
int ch_target(lua_State* L) {
    CandidateHandle* h = handle(L);
    return LuaBinding::push_owned(L, &g_session_search_class.descriptor,
                                  h->result ? new CandidateSearch(*h->result) : nullptr);
}
// A handle without a result has an empty name, so scripts get a string in either case and not nil.
int ch_name(lua_State* L) {
    CandidateHandle* h = handle(L);
    lua_pushstring(L, h->result ? h->result->name() : "");
    return 1;
}
// Only a handle the script owns (one taken from a list) may be released; one a list still holds
// is a script error, and later calls on a released handle are too.
int ch_release(lua_State* L) {
    LuaBinding::release_owned(L, &g_candidate_handle_class.descriptor, 1);
    return 0;
}
// Runs for handles that a script value owns, on release or collection, and takes the result along
// with the handle. References to handles in a list do not own them; those are destroyed by the
// list.
void destruct_handle(LuaClassDescriptor*, void* object) { destroy_handle(static_cast<CandidateHandle*>(object)); }
const LuaMethod kCandidateHandleMethods[] = {
    {"handle", ch_handle}, {"target", ch_target}, {"name", ch_name}, {"release", ch_release}};

// ---- NetResult, settings, profile, join parameters --------------------------------------------

void net_result_members(LuaClassBuilder& b) {
    // Scripts can read both values but not assign them.
    b.field_readonly("kind", &NetResult::kind).field_readonly("detail", &NetResult::detail);
}
void settings_members(LuaClassBuilder& b) {
    // The private field is the third of the four flag bytes, the one is_private tests, and is
    // reached by its offset because it is an array element and has no member pointer of its own.
    // Reordering the flags would silently bind the name to another byte.
    b.field("max_members", &SessionSettings::max_members)
        .field("session_kind", &SessionSettings::session_kind)
        .add_uint8_field("private", offsetof(SessionSettings, flags) + 2);
}
int settings_add_rating(lua_State* L) {
    auto* s = arg_of<SessionSettings>(L, g_session_settings_class, 1);
    // The first call fills ratings[0] and the second ratings[1]. With two ratings present a
    // further call does nothing and raises no error, and its arguments are not even checked. The
    // bound protects the array of two.
    if (s->rating_count < 2) s->ratings[s->rating_count++] = Rating{luaL_checknumber(L, 2), luaL_checknumber(L, 3)};
    return 0;
}
const LuaMethod kSettingsMethods[] = {{"add_rating", settings_add_rating}};

// ---- Connectivity watcher ---------------------------------------------------------------------

struct ConnectivityEvent {
    // One event as scripts see it: a copy that cw_next fills from the watcher, independent of the
    // watcher afterwards.
    PeerEndpoint endpoint;
    ConnectivityFlags new_flags;
    ConnectivityFlags old_flags;
    // Both identities are held as MemberId, the type that has a script class, although the watcher
    // delivers them as WatchedIdentity.
    MemberId identity;
    MemberId second_identity;
};

ConnectivityWatcher* watcher(lua_State* L) { return arg_of<ConnectivityWatcher>(L, g_connectivity_watcher_class, 1); }
// A created watcher belongs to its script value: `release` destroys it early, the collector
// otherwise; calls on a released watcher are script errors.
int cw_create(lua_State* L) {
    return LuaBinding::push_owned(L, &g_connectivity_watcher_class.descriptor, ConnectivityWatcher::create());
}
int cw_release(lua_State* L) {
    LuaBinding::release_owned(L, &g_connectivity_watcher_class.descriptor, 1);
    return 0;
}
void destruct_watcher(LuaClassDescriptor*, void* object) { delete static_cast<ConnectivityWatcher*>(object); }
// The endpoint is copied out of the script value first. Argument 3 must be a real boolean: leaving
// it out is an error and does not count as false.
int cw_start(lua_State* L) {
    ConnectivityWatcher* w = watcher(L);
    PeerEndpoint e;
    read_value(L, g_peer_endpoint_class, 2, &e);
    w->start(e, bool_arg(L, 3));
    return 0;
}
int cw_reset(lua_State* L) { return watcher(L)->reset(), 0; }
// The time is optional and counts as 0 when the script leaves it out.
int cw_poll(lua_State* L) {
    ConnectivityWatcher* w = watcher(L);
    w->poll(static_cast<float>(luaL_optnumber(L, 2, 0)));
    return 0;
}
int cw_begin(lua_State* L) { return watcher(L)->begin(), 0; }
int cw_stop(lua_State* L) { return watcher(L)->stop(), 0; }
int cw_is_running(lua_State* L) { return push_bool(L, watcher(L)->is_running()); }
int cw_announce(lua_State* L) { return watcher(L)->announce(), 0; }
int cw_query_flags(lua_State* L) {
    ConnectivityWatcher* w = watcher(L);
    PeerEndpoint e;
    read_value(L, g_peer_endpoint_class, 2, &e);
    return push_int(L, w->query_flags(e));
}
int cw_set_endpoint(lua_State* L) {
    ConnectivityWatcher* w = watcher(L);
    PeerEndpoint e;
    read_value(L, g_peer_endpoint_class, 2, &e);
    w->set_endpoint(e);
    return 0;
}
// Hands out one event for each call and nil when there is none, so a script can call it in a loop
// until it gets nil.
int cw_next(lua_State* L) {
    ConnectivityWatcher* w = watcher(L);
    ConnectivityEvent ev{};
    WatchedIdentity a, b;
    if (!w->next_event(&ev.endpoint, &ev.new_flags, &ev.old_flags, &a, &b)) {
        lua_pushnil(L);
        return 1;
    }
    // The bytes are copied as they are, since the two types have no conversion between them here.
    // The size is that of the source, so a MemberId must never become smaller than a
    // WatchedIdentity, and both must keep the same layout.
    std::memcpy(&ev.identity, &a, sizeof a);
    std::memcpy(&ev.second_identity, &b, sizeof b);
    // The event is a local that ends with this call, so it is pushed as a value of its class and
    // not with push_ref, which would leave the script a reference to a dead object.
    return g_connectivity_event_class.descriptor.push(L, &g_connectivity_event_class.descriptor, &ev);
}
const LuaMethod kWatcherMethods[] = {{"create", cw_create},       {"release", cw_release},
                                     {"start", cw_start},         {"reset", cw_reset},
                                     {"poll", cw_poll},           {"begin", cw_begin},
                                     {"stop", cw_stop},           {"is_running", cw_is_running},
                                     {"announce", cw_announce},   {"query_flags", cw_query_flags},
                                     {"set_endpoint", cw_set_endpoint}, {"next", cw_next}};
static_assert(std::size(kWatcherMethods) == 12);

void event_members(LuaClassBuilder& b) {
    // The endpoint and the identities are objects with script classes of their own, so they are
    // bound by class and offset, whereas the flags are plain numbers bound by member pointer. The
    // offsets follow the struct, so its fields may be reordered.
    b.add_value_field<g_peer_endpoint_class>("endpoint", offsetof(ConnectivityEvent, endpoint))
        .field("new_flags", &ConnectivityEvent::new_flags)
        .field("old_flags", &ConnectivityEvent::old_flags)
        .add_value_field<g_member_id_class>("identity", offsetof(ConnectivityEvent, identity))
        .add_value_field<g_member_id_class>("second_identity", offsetof(ConnectivityEvent, second_identity));
}

// ---- Session hub: the members' numbering, names and entries ------------------------------------

SessionHub* hub(lua_State* L) { return arg_of<SessionHub>(L, g_session_hub_class, 1); }
// Gives -1 while the hub has not been started with a member number. The host's index below starts
// at 0 instead, so that 0 alone does not show that a host is known.
int hub_local_index(lua_State* L) { return push_int(L, hub(L)->local_member_index()); }
int hub_host_index(lua_State* L) { return push_int(L, hub(L)->host_member_index()); }
// member_name(index) -> the member's name, or nil when the member has none (as for an index that
// is no whole number: 0.5 is no member, not member 0).
int hub_member_name(lua_State* L) {
    SessionHub* h = hub(L);
    const lua_Number n = luaL_checknumber(L, 2);
    // The range is tested on the number before the cast, because converting a double that does not
    // fit an int32_t is undefined. 7 is looked up, while 8, -1 and 0.5 give nil; a NaN fails the
    // first comparison and gives nil as well.
    const PeerNameRecord* r = n >= 0 && n < 8 && n == std::floor(n) ? h->member_name(static_cast<int32_t>(n)) : nullptr;
    // A member can have a record that holds no name yet, and that is nil for the script just like
    // a missing record.
    if (!r || !r->name) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushlstring(L, r->name->c_str(), r->name->length());
    return 1;
}
int hub_names(lua_State* L) { return push_ref(L, g_net_string_table_class, &hub(L)->names()); }
// The entries of the stream as an array of {member = index, flags = connectivity flags,
// present = bool}: the local member's (local_entries) or the other members' (remote_entries).
int push_entries(lua_State* L, const std::vector<StreamEntry>& entries) {
    // The sizes passed to lua_createtable only reserve room: an array part for the entries, and
    // below three named fields for each of them.
    lua_createtable(L, static_cast<int>(entries.size()), 0);
    for (size_t i = 0; i < entries.size(); ++i) {
        lua_createtable(L, 0, 3);
        // Each lua_setfield pops the value pushed before it, so the entry's table is back at the
        // top when the next field is pushed.
        lua_pushinteger(L, entries[i].member_index);
        lua_setfield(L, -2, "member");
        lua_pushinteger(L, entries[i].flags);
        lua_setfield(L, -2, "flags");
        lua_pushboolean(L, entries[i].present != 0);
        lua_setfield(L, -2, "present");
        // Puts the finished entry into the outer array, from index 1 on, and pops it, which leaves
        // the outer table on top for the next pass.
        lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
    return 1;
}
// With no stream attached the script gets an empty array and not nil, so it can go through the
// result without a check. The remote entries behave the same way.
int hub_local_entries(lua_State* L) {
    const StreamConsumer* s = hub(L)->stream();
    return push_entries(L, s ? s->entries() : std::vector<StreamEntry>{});
}
int hub_remote_entries(lua_State* L) {
    const StreamConsumer* s = hub(L)->stream();
    return push_entries(L, s ? s->remote_entries() : std::vector<StreamEntry>{});
}
const LuaMethod kHubMethods[] = {{"local_index", hub_local_index},       {"host_index", hub_host_index},
                                 {"member_name", hub_member_name},       {"names", hub_names},
                                 {"local_entries", hub_local_entries},   {"remote_entries", hub_remote_entries}};

// ---- Session member: the automatic matchmaking of the session ---------------------------------

OnlineSessionMember* member(lua_State* L) { return arg_of<OnlineSessionMember>(L, g_session_member_class, 1); }
int mb_start(lua_State* L) { return member(L)->start(), 0; }
int mb_start_host(lua_State* L) { return member(L)->start_host(), 0; }
// A script's search goes on until it finds a session, whatever the transport.
int mb_start_search(lua_State* L) { return member(L)->start_search(true), 0; }
// The outcome of the shutdown call is handed to the script as a boolean, in contrast to the start
// methods, which return nothing.
int mb_shutdown(lua_State* L) { return push_bool(L, member(L)->shutdown()); }
// The state is given as the number of its enumerator, so reordering the enumeration changes what
// scripts compare against.
int mb_state(lua_State* L) { return push_int(L, static_cast<int32_t>(member(L)->state())); }
int mb_active(lua_State* L) { return push_bool(L, member(L)->active()); }
int mb_running(lua_State* L) { return push_bool(L, member(L)->running()); }
// The result is a copy taken at the time of the call. It does not follow later changes of the
// member, and it is pushed as a value because the local ends here.
int mb_result(lua_State* L) {
    const NetResult r = member(L)->result();
    return g_net_result_class.descriptor.push(L, &g_net_result_class.descriptor, &r);
}
// A reference to the member's own settings: what a script writes to the fields or adds as a rating
// acts on the member directly, with no call to hand the settings back. The profile below is given
// out in the same way.
int mb_settings(lua_State* L) { return push_ref(L, g_session_settings_class, &member(L)->settings()); }
int mb_profile(lua_State* L) { return push_ref(L, g_member_profile_class, &member(L)->profile()); }
const LuaMethod kMemberMethods[] = {{"start", mb_start},     {"start_host", mb_start_host},
                                    {"start_search", mb_start_search}, {"shutdown", mb_shutdown},
                                    {"state", mb_state},     {"active", mb_active},
                                    {"running", mb_running}, {"result", mb_result},
                                    {"settings", mb_settings}, {"profile", mb_profile}};

// ---- Registrations ----------------------------------------------------------------------------

constexpr LuaClassSpec opaque(const char* name, LuaBoundClass* bound) {
    // A spec with no methods, fields or constructor. Scripts can hold such an object and pass it
    // to a method that expects its class, as os_send does with the send target, but can do nothing
    // else with it through this spec.
    return LuaClassSpec{.name = name, .bound = bound, .storage = kLuaStorageObject, .alignment = 8};
}

// Classes the session's getters need besides those registered below: platform_object and simulator
// push objects of the first two.
LuaBoundClass* const kOnlineSessionPrerequisites[] = {&g_platform_object_class, &g_net_simulator_class,
                                                     &g_session_id_class};
// No construct and no destruct function: scripts can neither make a session nor end one, and work
// on references to the engine's own.
const LuaClassSpec kOnlineSessionSpec{.name = "OnlineSession", .bound = &g_online_session_class,
                                      .storage = kLuaStorageObject, .alignment = 8,
                                      .methods = kOnlineSessionMethods,
                                      .prerequisites = kOnlineSessionPrerequisites};
const LuaClassSpec kSessionStateSpec{.name = "NetSessionState", .bound = &g_net_session_state_class,
                                     .storage = kLuaStorageObject, .alignment = 8, .methods = kSessionStateMethods};
const LuaClassSpec kServicesSpec{.name = "SessionServices", .bound = &g_session_services_class,
                                 .storage = kLuaStorageObject, .alignment = 8, .methods = kServicesMethods};
// A value class that scripts can also construct. The methods read it without further checks, so a
// default-made one gives an empty name and an empty list of ratings.
const LuaClassSpec kPeerInfoSpec = lua_constructible_value_class<PeerInfo>(
    {.name = "PeerInfo",
     .bound = &g_peer_info_class,
     .alignment = 8,
     .methods = kPeerInfoMethods});
// The list lives inside the script value. When that is collected, lua_destruct runs the list's
// destructor, which deletes the handles still in it. The one constructor argument is the capacity
// hint that construct_list reads.
const LuaClassSpec kCandidateListSpec{.name = "CandidateHandleList",
                                      .bound = &g_candidate_list_class,
                                      .storage = kLuaStorageValue,
                                      .alignment = 8,
                                      .size_of = lua_size_of<CandidateHandleList>,
                                      .construct = construct_list,
                                      .ctor_arg_count = 1,
                                      .destruct = lua_destruct<CandidateHandleList>,
                                      .methods = kCandidateListMethods};
// There is no constructor, so scripts do not make handles of their own; they get them from a list.
// The destruct function serves those that were taken and are owned.
const LuaClassSpec kCandidateHandleSpec{.name = "CandidateHandle", .bound = &g_candidate_handle_class,
                                        .storage = kLuaStorageObject, .alignment = 8,
                                        .destruct = destruct_handle, .methods = kCandidateHandleMethods};
const LuaClassSpec kNetResultSpec = lua_constructible_value_class<NetResult>(
    {.name = "NetResult",
     .bound = &g_net_result_class,
     .alignment = 4,
     .members = net_result_members});
// Scripts may create settings themselves. The destructor has to be named because the struct holds
// vectors, whose memory would otherwise be lost on collection.
const LuaClassSpec kSettingsSpec{.name = "SessionSettings",
                                 .bound = &g_session_settings_class,
                                 .storage = kLuaStorageObject,
                                 .alignment = 8,
                                 .size_of = lua_size_of<SessionSettings>,
                                 .construct = lua_construct_default<SessionSettings>,
                                 .destruct = lua_destruct<SessionSettings>,
                                 .methods = kSettingsMethods,
                                 .members = settings_members};
// Has neither methods nor fields: a script can create a profile or get the member's own and pass
// it on, but not look into it.
const LuaClassSpec kProfileSpec{.name = "MemberProfile",
                                .bound = &g_member_profile_class,
                                .storage = kLuaStorageObject,
                                .alignment = 8,
                                .size_of = lua_size_of<MemberProfile>,
                                .construct = lua_construct_default<MemberProfile>,
                                .destruct = lua_destruct<MemberProfile>};
const LuaClassSpec kJoinParametersSpec{.name = "JoinParameters",
                                       .bound = &g_join_parameters_class,
                                       .storage = kLuaStorageObject,
                                       .alignment = 8,
                                       .size_of = lua_size_of<JoinParameters>,
                                       .construct = lua_construct_default<JoinParameters>,
                                       .destruct = lua_destruct<JoinParameters>};
// Watchers are made by the create method and not by a constructor. That function reads no
// argument, so it needs no watcher to be called on; destruct_watcher then serves both release and
// the collector.
const LuaClassSpec kWatcherSpec{.name = "ConnectivityWatcher", .bound = &g_connectivity_watcher_class,
                                .storage = kLuaStorageObject, .alignment = 8, .destruct = destruct_watcher,
                                .methods = kWatcherMethods};
const LuaClassSpec kEventSpec = lua_constructible_value_class<ConnectivityEvent>(
    {.name = "ConnectivityEvent",
     .bound = &g_connectivity_event_class,
     .alignment = 8,
     .members = event_members});
// Also deletes the CandidateSearch objects made by ch_target. They are deleted as their base class
// SessionSearch, which must therefore keep a virtual destructor.
void destruct_search(LuaClassDescriptor*, void* object) { delete static_cast<SessionSearch*>(object); }
// Searches the services run are handed out as references; a candidate's own search is owned by
// its script value until a lookup hands it to the services.
const LuaClassSpec kSearchSpec{.name = "SessionSearch", .bound = &g_session_search_class,
                               .storage = kLuaStorageObject, .alignment = 8, .destruct = destruct_search};
const LuaClassSpec kSendTargetSpec = opaque("SessionSendTarget", &g_session_send_target_class);
// The names getter pushes the hub's string table, so that class is named as a prerequisite of the
// hub.
LuaBoundClass* const kHubPrerequisites[] = {&g_net_string_table_class};
const LuaClassSpec kHubSpec{.name = "SessionHub", .bound = &g_session_hub_class, .storage = kLuaStorageObject,
                            .alignment = 8, .methods = kHubMethods, .prerequisites = kHubPrerequisites};
// The three classes behind the member's result, settings and profile getters. A getter added for a
// further class belongs in this list too.
LuaBoundClass* const kMemberPrerequisites[] = {&g_net_result_class, &g_session_settings_class,
                                              &g_member_profile_class};
const LuaClassSpec kMemberSpec{.name = "OnlineSessionMember", .bound = &g_session_member_class,
                               .storage = kLuaStorageObject, .alignment = 8, .methods = kMemberMethods,
                               .prerequisites = kMemberPrerequisites};
const LuaClassSpec kMirrorSpec = opaque("EntryMirror", &g_entry_mirror_class);
const LuaClassSpec kPolicySpec = opaque("SessionPolicy", &g_session_policy_class);
const LuaClassSpec kRecorderSpec = opaque("SessionRecorder", &g_session_recorder_class);
// The context's network backend: the backend pair's class (nil for none or another backend).
int tc_backend(lua_State* L) {
    auto* c = arg_of<TransportContext>(L, g_transport_context_class, 1);
    // The cast yields null both for a missing backend and for one of another type, and push_ref
    // turns that into nil. Scripts therefore have to expect nil here.
    return push_ref(L, g_net_backend_pair_class, dynamic_cast<NetBackendPair*>(c->backend));
}
const LuaMethod kContextMethods[] = {{"backend", tc_backend}};
LuaBoundClass* const kContextPrerequisites[] = {&g_net_backend_pair_class};
const LuaClassSpec kContextSpec{.name = "TransportContext",
                                .bound = &g_transport_context_class,
                                .storage = kLuaStorageObject,
                                .alignment = 8,
                                .methods = kContextMethods,
                                .prerequisites = kContextPrerequisites};

// A spec has no effect until it is named in this list.
LUA_REGISTER_CLASS(kOnlineSessionSpec);
LUA_REGISTER_CLASS(kSessionStateSpec);
LUA_REGISTER_CLASS(kServicesSpec);
LUA_REGISTER_CLASS(kPeerInfoSpec);
LUA_REGISTER_CLASS(kCandidateListSpec);
LUA_REGISTER_CLASS(kCandidateHandleSpec);
LUA_REGISTER_CLASS(kNetResultSpec);
LUA_REGISTER_CLASS(kSettingsSpec);
LUA_REGISTER_CLASS(kProfileSpec);
LUA_REGISTER_CLASS(kJoinParametersSpec);
LUA_REGISTER_CLASS(kWatcherSpec);
LUA_REGISTER_CLASS(kEventSpec);
LUA_REGISTER_CLASS(kSearchSpec);
LUA_REGISTER_CLASS(kSendTargetSpec);
LUA_REGISTER_CLASS(kHubSpec);
LUA_REGISTER_CLASS(kMemberSpec);
LUA_REGISTER_CLASS(kMirrorSpec);
LUA_REGISTER_CLASS(kPolicySpec);
LUA_REGISTER_CLASS(kRecorderSpec);
LUA_REGISTER_CLASS(kContextSpec);

}  // namespace
