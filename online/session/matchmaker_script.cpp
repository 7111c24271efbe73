// The matchmaker's script class.
#include <cstddef>
#include <cstring>

#include "online/session/session_script.h"
#include "script/binding/peer_endpoint_script.h"

// The specs at the end of the file point at these records through .bound, and the helpers below
// hand their descriptors to the binding, which checks a script value's class against them.
LuaBoundClass g_session_matchmaker_class;
LuaBoundClass g_session_id_class;

int push_session_id(lua_State* L, int32_t id) {
    const SessionIdValue v{id};
    return g_session_id_class.descriptor.push(L, &g_session_id_class.descriptor, &v);
}
// Takes an identifier either as a plain number, the form found_a() and take_found() return to
// scripts, or as a SessionId object. The number test has to come first, because to_native() is
// asked for a SessionId and nothing else.
int32_t session_id_arg(lua_State* L, int i) {
    if (lua_type(L, i) == LUA_TNUMBER) return lua_check_int32(L, i);
    return static_cast<const SessionIdValue*>(LuaBinding::to_native(L, &g_session_id_class.descriptor, i, nullptr))->id;
}

namespace {

// Copies the value of class c at argument i (a script type error for another class).
template <typename T>
void read_value(lua_State* L, LuaBoundClass& c, int i, T* out) {
    *out = *static_cast<const T*>(LuaBinding::to_native(L, &c.descriptor, i, nullptr));
}

// Each method of the matchmaker reaches its object through argument 1, so the arguments a script
// writes begin at index 2.
SessionMatchmaker* mm(lua_State* L) {
    return static_cast<SessionMatchmaker*>(LuaBinding::to_native(L, &g_session_matchmaker_class.descriptor, 1, nullptr));
}
// Gives the native object behind the script value, not a copy as read_value() does, so changes
// made through the pointer reach the script's object.
template <typename T>
T* arg_of(lua_State* L, LuaBoundClass& c, int i) {
    return static_cast<T*>(LuaBinding::to_native(L, &c.descriptor, i, nullptr));
}
int push_bool(lua_State* L, bool b) {
    lua_pushboolean(L, b);
    return 1;
}
int push_int(lua_State* L, lua_Integer v) {
    lua_pushinteger(L, v);
    return 1;
}

// The comma runs the call and then yields 0, the number of values returned to the script.
int m_end_lookup(lua_State* L) { return mm(L)->end_lookup(), 0; }
int m_end_host(lua_State* L) { return mm(L)->end_host(), 0; }
int m_start_search(lua_State* L) {
    SessionMatchmaker* m = mm(L);
    luaL_checkinteger(L, 2);  // read and not used
    auto* profile = arg_of<MemberProfile>(L, g_member_profile_class, 3);
    size_t n = 0;
    const char* bytes = luaL_optlstring(L, 4, "", &n);
    // start_search() gets a bare pointer without a length, so it is handed a full 16-byte buffer
    // in each case. A 5-byte string fills the first five bytes and leaves eleven zeros; a 20-byte
    // string is cut to its first 16.
    uint8_t caller[16] = {};
    std::memcpy(caller, bytes, n < 16 ? n : 16);
    PeerInfo info;
    read_value(L, g_peer_info_class, 5, &info);
    m->start_search(*profile, caller, info);
    return 0;
}
int m_start_lookup(lua_State* L) {
    SessionMatchmaker* m = mm(L);
    auto* params = arg_of<JoinParameters>(L, g_join_parameters_class, 2);
    auto* search = arg_of<SessionSearch>(L, g_session_search_class, 3);
    // A search of the script's own (a candidate's target) goes over to the services with the
    // lookup: the script value no longer reaches it.
    if (!m->knows_search(search)) LuaBinding::take_native(L, &g_session_search_class.descriptor, 3);
    // Uses the pointer read before the hand-over, since argument 3 may no longer lead to the
    // search at this point.
    m->start_lookup(*params, search);
    return 0;
}
int m_start_host(lua_State* L) {
    SessionMatchmaker* m = mm(L);
    m->start_host(*arg_of<SessionSettings>(L, g_session_settings_class, 2));
    return 0;
}
int m_update(lua_State* L) {
    SessionMatchmaker* m = mm(L);
    m->update(lua_check_time_step(L, 2));
    return 0;
}
int m_end_search(lua_State* L) { return mm(L)->end_search(), 0; }
int m_has_found(lua_State* L) { return push_bool(L, mm(L)->has_found()); }
int m_result(lua_State* L) {
    const NetResult r = mm(L)->result();
    return g_net_result_class.descriptor.push(L, &g_net_result_class.descriptor, &r);
}
// Calls found_a_or_host(), not the plain found_a() accessor, so the script's found_a can differ
// from the stored found_a_.
int m_found_a(lua_State* L) { return push_int(L, mm(L)->found_a_or_host()); }
int m_found_b(lua_State* L) { return push_int(L, mm(L)->found_b()); }
int m_take_found_a(lua_State* L) { return push_int(L, mm(L)->take_found_a()); }
int m_take_found_b(lua_State* L) { return push_int(L, mm(L)->take_found_b()); }
int m_take_found(lua_State* L) {
    SessionMatchmaker* m = mm(L);
    // A missing argument or nil counts as false here, while mark_hosted_entry insists on a real
    // boolean.
    bool host_side = lua_toboolean(L, 2) != 0;
    return push_int(L, m->take_found(&host_side));
}
// Returns two values, the peer info and then its quality class, or no value at all when nothing is
// hosted. A script should test the first value before it uses the second.
int m_hosted_session(lua_State* L) {
    int32_t cls = 0;
    const PeerInfo* info = mm(L)->hosted_session(&cls);
    if (!info) return 0;
    g_peer_info_class.descriptor.push(L, &g_peer_info_class.descriptor, info);
    lua_pushinteger(L, cls);
    return 2;
}
int m_release_hosted_entry(lua_State* L) { return mm(L)->release_hosted_entry(), 0; }
int m_mark_hosted_entry(lua_State* L) {
    SessionMatchmaker* m = mm(L);
    luaL_checktype(L, 2, LUA_TBOOLEAN);
    m->mark_hosted_entry(lua_toboolean(L, 2) != 0);
    return 0;
}
// Replaces the content of the script's list with the machine's candidates. The list owns its
// handles and each handle owns its result, so both are deleted before the new ones go in: with
// three old handles and two new results, three pairs are freed and the list ends with two. Results
// arrive as bare pointers and belong to the list from then on.
int m_take_search_results(lua_State* L) {
    SessionMatchmaker* m = mm(L);
    auto* list = arg_of<CandidateHandleList>(L, g_candidate_list_class, 2);
    std::vector<SearchResult*> results;
    m->take_search_results(results);
    for (CandidateHandle* h : list->items) {
        if (!h) continue;
        delete h->result;
        delete h;
    }
    list->items.clear();
    for (SearchResult* r : results) list->items.push_back(new CandidateHandle{r});
    return 0;
}
int m_host_active(lua_State* L) { return push_bool(L, mm(L)->host_active()); }
int m_host_open(lua_State* L) { return push_bool(L, mm(L)->host_open()); }

// The cancel_host and cancel_lookup names run the same functions as end_host and end_lookup, so
// the 22 entries stand for 20 functions.
const LuaMethod kMatchmakerMethods[] = {
    {"end_lookup", m_end_lookup},
    {"end_host", m_end_host},
    {"start_search", m_start_search},
    {"start_lookup", m_start_lookup},
    {"start_host", m_start_host},
    {"update", m_update},
    {"end_search", m_end_search},
    {"cancel_host", m_end_host},
    {"cancel_lookup", m_end_lookup},
    {"has_found", m_has_found},
    {"result", m_result},
    {"found_a", m_found_a},
    {"found_b", m_found_b},
    {"take_found_a", m_take_found_a},
    {"take_found_b", m_take_found_b},
    {"take_found", m_take_found},
    {"hosted_session", m_hosted_session},
    {"release_hosted_entry", m_release_hosted_entry},
    {"mark_hosted_entry", m_mark_hosted_entry},
    {"take_search_results", m_take_search_results},
    {"host_active", m_host_active},
    {"host_open", m_host_open},
};
// Adding or removing a script method means changing this number too, or the build stops.
static_assert(std::size(kMatchmakerMethods) == 22);

// SessionId(n): n, or none (-1) without an argument.
void construct_session_id(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    new (object) SessionIdValue{lua_opt_int32(L, first, -1)};
}
// Only -1 counts as unset; SessionId(0) and SessionId(-2) are both set.
int id_is_set(lua_State* L) {
    return push_bool(L, static_cast<const SessionIdValue*>(LuaBinding::to_native(L, &g_session_id_class.descriptor, 1, nullptr))->id != -1);
}
void session_id_members(LuaClassBuilder& b) { b.field_readonly("id", &SessionIdValue::id); }
const LuaMethod kSessionIdMethods[] = {{"is_set", id_is_set}};
const LuaClassSpec kSessionIdSpec = lua_value_class<SessionIdValue>(
    {.name = "SessionId",
     .bound = &g_session_id_class,
     .alignment = 4,
     .construct = construct_session_id,
     .ctor_arg_count = 1,
     .methods = kSessionIdMethods,
     .members = session_id_members});
LUA_REGISTER_CLASS(kSessionIdSpec);

// Unlike SessionId this is not a value class: SessionMatchmaker forbids copying, so it is bound as
// an object. The spec sets no construct function.
const LuaClassSpec kMatchmakerSpec{.name = "SessionMatchmaker", .bound = &g_session_matchmaker_class,
                                   .storage = kLuaStorageObject, .alignment = 8, .methods = kMatchmakerMethods};
LUA_REGISTER_CLASS(kMatchmakerSpec);

}  // namespace
