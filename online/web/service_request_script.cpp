#include "online/web/service_request_script.h"

#include <optional>

#include "online/platform/online_service_script.h"
#include "script/binding/peer_endpoint_script.h"

LuaBoundClass g_service_json_request_class;
LuaBoundClass g_sign_in_request_class;
LuaBoundClass g_text_request_class;

// The first ten name themselves; the last is an alias whose value is another text.
const char* const kPlatformNames[kPlatformNameCount] = {"standard", "taskqueue", "console_a", "console_b", "handheld",
                                                        "mobile",   "web",       "cloud",     "arcade",    "kiosk",
                                                        "desktop"};

namespace {

constexpr const char* kPlatformNamesModule = "PlatformNames";
constexpr const char* kDesktopAliasText = "standard";

// ---- the request base ----

ServiceJsonRequest* request_self(lua_State* L) { return lua_self<ServiceJsonRequest>(L, g_service_json_request_class); }
int request_update(lua_State* L) {
    lua_pushboolean(L, request_self(L)->update(static_cast<float>(luaL_optnumber(L, 2, 0.0))));
    return 1;
}
int request_state(lua_State* L) {
    lua_pushinteger(L, request_self(L)->state());
    return 1;
}
int request_pending(lua_State* L) {
    lua_pushboolean(L, request_self(L)->pending());
    return 1;
}
int request_result(lua_State* L) {
    const NetResult r = request_self(L)->result();
    lua_pushinteger(L, r.kind);
    lua_pushinteger(L, r.detail);
    return 2;
}
// cancel(): a running request is given up (its transfer ends; it reads cancelled); close(): the
// request is ended for good and lets its reply go.
int request_cancel(lua_State* L) {
    request_self(L)->cancel(0);
    return 0;
}
int request_close(lua_State* L) {
    request_self(L)->close();
    return 0;
}
const LuaMethod kRequestMethods[] = {{"update", request_update}, {"state", request_state},
                                     {"pending", request_pending}, {"result", request_result},
                                     {"cancel", request_cancel}, {"close", request_close}};
// The web-request base class of every request made over the web request layer (the sign-in and
// text requests here, the record service's requests); ServiceJsonRequest, the name scripts first
// knew it by, stays as a second name.
const LuaClassSpec kRequestSpec{.name = "WebRequest",
                                .bound = &g_service_json_request_class,
                                .storage = kLuaStorageAbstract,
                                .collectable = false,
                                .methods = kRequestMethods};
LUA_REGISTER_CLASS(kRequestSpec);
const LuaClassSpec kRequestAlias{.name = "ServiceJsonRequest", .bound = &g_service_json_request_class, .shared = true};
LUA_REGISTER_CLASS(kRequestAlias);

// ---- sign-in and text requests ----

struct SignInScriptRequest final : ServiceJsonRequest {
    using ServiceJsonRequest::ServiceJsonRequest;
};
struct TextScriptRequest final : ServiceJsonRequest {
    using ServiceJsonRequest::ServiceJsonRequest;
};

// (endpoint, optional object, service data): the endpoint's value is the connection's service.
template <typename T>
void construct_service_request(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    const auto* e = static_cast<const PeerEndpoint*>(LuaBinding::to_native(L, &g_peer_endpoint_class.descriptor, first, nullptr));
    new (object) T(WebConnection{e->value, 0xc0000, 0});
}

SignInReply* reply_arg(lua_State* L, int i) {
    return static_cast<SignInReply*>(LuaBinding::to_native(L, &g_sign_in_reply_class.descriptor, i, nullptr));
}

// send(user name, identity or nil, ticket, integer or nil, boolean or nil, display name, tag)
int sign_in_send(lua_State* L) {
    auto* r = lua_self<SignInScriptRequest>(L, g_sign_in_request_class);
    SignInFields f;
    f.user_name = luaL_checkstring(L, 2);
    if (!lua_isnoneornil(L, 3))
        f.identity = *static_cast<const PlatformIdentity*>(
            LuaBinding::to_native(L, &g_platform_identity_class.descriptor, 3, nullptr));
    size_t ticket_length = 0;
    const char* ticket = luaL_checklstring(L, 4, &ticket_length);
    f.ticket.assign(ticket, ticket_length);
    if (!lua_isnoneornil(L, 5)) f.option_value = lua_check_int32(L, 5);
    if (!lua_isnoneornil(L, 6)) {
        luaL_checktype(L, 6, LUA_TBOOLEAN);
        f.send_connection_name = lua_toboolean(L, 6) != 0;
    }
    f.display_name = luaL_optstring(L, 7, "");
    std::string tag;
    if (lua_type(L, 8) == LUA_TSTRING) {
        tag = lua_tostring(L, 8);
        f.tag_text = tag.c_str();
    }
    r->build_request_a(f);
    return 0;
}
int sign_in_read_reply(lua_State* L) {
    auto* r = lua_self<SignInScriptRequest>(L, g_sign_in_request_class);
    lua_pushboolean(L, r->read_response_b(reply_arg(L, 2)));
    return 1;
}
int text_send(lua_State* L) {
    auto* r = lua_self<TextScriptRequest>(L, g_text_request_class);
    r->send_text_field(luaL_checkstring(L, 2));
    return 0;
}
int text_read_reply(lua_State* L) {
    auto* r = lua_self<TextScriptRequest>(L, g_text_request_class);
    lua_pushboolean(L, r->read_name_time_pair(reply_arg(L, 2)));
    return 1;
}

const LuaMethod kSignInMethods[] = {{"send", sign_in_send}, {"read_reply", sign_in_read_reply}};
const LuaMethod kTextMethods[] = {{"send", text_send}, {"read_reply", text_read_reply}};
LuaBoundClass* const kRequestPrerequisites[] = {&g_peer_endpoint_class, &g_sign_in_reply_class,
                                                &g_platform_identity_class};

const LuaClassSpec kSignInSpec{.name = "SignInRequest",
                               .bound = &g_sign_in_request_class,
                               .base = &g_service_json_request_class,
                               .storage = kLuaStorageObject,
                               .alignment = 8,
                               .size_of = lua_size_of<SignInScriptRequest>,
                               .construct = construct_service_request<SignInScriptRequest>,
                               .ctor_arg_count = 3,
                               .destruct = lua_destruct<SignInScriptRequest>,
                               .methods = kSignInMethods,
                               .prerequisites = kRequestPrerequisites};
const LuaClassSpec kTextSpec{.name = "TextRequest",
                             .bound = &g_text_request_class,
                             .base = &g_service_json_request_class,
                             .storage = kLuaStorageObject,
                             .alignment = 8,
                             .size_of = lua_size_of<TextScriptRequest>,
                             .construct = construct_service_request<TextScriptRequest>,
                             .ctor_arg_count = 3,
                             .destruct = lua_destruct<TextScriptRequest>,
                             .methods = kTextMethods,
                             .prerequisites = kRequestPrerequisites};
LUA_REGISTER_CLASS(kSignInSpec);
LUA_REGISTER_CLASS(kTextSpec);

// ---- modules ----

int switch_enable(lua_State*) {
    enable_request_flag();
    return 0;
}
const LuaMethod kSwitchFunctions[] = {{"enable_request_flag", switch_enable}};
const LuaClassSpec kSwitchSpec{.name = "RequestSwitch", .bound = nullptr, .module = "RequestSwitch",
                               .module_functions = kSwitchFunctions};
LUA_REGISTER_CLASS(kSwitchSpec);

int names_current(lua_State* L) {
    lua_pushstring(L, current_platform_name());
    return 1;
}
const LuaMethod kNamesFunctions[] = {{"current", names_current}};

// The module table with its function and its texts: ten that name themselves and the alias.
void register_platform_names(LuaRegistrationContext* context) {
    lua_State* L = context->L;
    lua_register_module(L, kPlatformNamesModule, kNamesFunctions);
    lua_getfield(L, -1, kPlatformNamesModule);
    for (int32_t i = 0; i + 1 < kPlatformNameCount; ++i) {
        lua_pushstring(L, kPlatformNames[i]);
        lua_setfield(L, -2, kPlatformNames[i]);
    }
    lua_pushstring(L, kDesktopAliasText);
    lua_setfield(L, -2, kPlatformNames[kPlatformNameCount - 1]);
    lua_pop(L, 1);
}
int32_t g_platform_names_slot = 0;
LuaClassRegistration s_platform_names_registration(&register_platform_names, &g_platform_names_slot);

}  // namespace
