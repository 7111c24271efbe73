#pragma once
// The script classes of the online session, its session state and services, the matchmaking
// inputs and results, the candidate list and the connectivity watcher.
#include "online/net/datagram_link.h"
#include "online/session/online_session.h"
#include "script/binding/lua_class.h"
#include "script/binding/stack_ref.h"

extern LuaBoundClass g_online_session_class;
extern LuaBoundClass g_net_session_state_class;
extern LuaBoundClass g_session_services_class;
extern LuaBoundClass g_session_matchmaker_class;
extern LuaBoundClass g_peer_info_class;
extern LuaBoundClass g_candidate_list_class;
extern LuaBoundClass g_candidate_handle_class;
extern LuaBoundClass g_session_search_class;
extern LuaBoundClass g_session_send_target_class;
extern LuaBoundClass g_session_settings_class;
extern LuaBoundClass g_member_profile_class;
extern LuaBoundClass g_join_parameters_class;
extern LuaBoundClass g_net_result_class;
extern LuaBoundClass g_connectivity_watcher_class;
extern LuaBoundClass g_connectivity_event_class;
extern LuaBoundClass g_session_id_class;
extern LuaBoundClass g_session_member_class;
extern LuaBoundClass g_session_hub_class;

// A services identifier as scripts hold it (-1: none).
struct SessionIdValue {
    int32_t id = -1;
};
static_assert(sizeof(SessionIdValue) == 4);
// Pushes an identifier as a SessionId value.
int push_session_id(lua_State* L, int32_t id);
// Argument i as an identifier: a SessionId value or an integer (the matchmaker hands out
// integers); anything else raises the type error naming SessionId.
int32_t session_id_arg(lua_State* L, int i);

// A found session as scripts hold it: an owned search result, released explicitly.
struct CandidateHandle {
    SearchResult* result;
};
// A script value owning its handles.
struct CandidateHandleList {
    std::vector<CandidateHandle*> items;
    ~CandidateHandleList();
};

// The datagram layer's float option (the peer time-out, seconds) and its receive switch.
constexpr float kNetOptionDefault = kDefaultPeerTimeout;
extern float g_net_option_float;
void net_set_option_float(float value);
void net_set_receive_paused(bool paused);

// A script state and its stack top, captured to be restored: `restore` removes the value at the
// captured index when the stack has reached it, leaving the stack as captured.
struct LuaStackFrame {
    lua_State* L = nullptr;
    int top = 0;
    static LuaStackFrame capture(lua_State* state) { return LuaStackFrame{state, lua_gettop(state)}; }
    void restore() const {
        if (L && lua_gettop(L) >= top + 1) lua_settop(L, top);
    }
};

