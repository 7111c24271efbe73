// Script classes of the online service: the service object itself (a thin layer over the
// service's operations), its sign-in reply and reply summary, and the value classes it hands out
// (platform identity, 16-byte guid, connectivity flags with their bit queries and text).
#include "online/platform/online_service_script.h"

#include <cstddef>
#include <string>

#include "game/ai/script/resource_text.h"
#include "online/session/session_script.h"
#include "platform/files/user_file_script.h"
#include "script/binding/peer_endpoint_script.h"
#include "script/binding/value_classes.h"

LuaBoundClass g_online_service_class;
LuaBoundClass g_sign_in_reply_class;
LuaBoundClass g_reply_summary_class;
LuaBoundClass g_platform_identity_class;
LuaBoundClass g_id16_class;
LuaBoundClass g_connectivity_flags_class;
LuaBoundClass g_null_service_request_class;
LuaBoundClass g_connectivity_probe_class;
LuaBoundClass g_reply_entry_class;

namespace {

// --- connectivity flags ---

struct FlagText {
    int bit;
    const char* text;
};
constexpr const char* kFlagsUnknownText = "No network";  // 10 characters
constexpr const char* kFlagsPrefix = "Connected";        // 9 characters
constexpr FlagText kFlagTexts[] = {
    {1, ", signed in online."},   {2, ", has network link."},
    {6, ", may play with other users"},
    {3, ", may share its own user items"},
    {7, ", may communicate with unknown players"},
    {4, ", uses a child account."},
    {8, ", has parental controls enabled"},
    {5, ", guests"},              {10, ", trial copy."},
    {11, ", needs updating."},    {12, ", has a subscription"},
};
constexpr size_t kFlagTextLengths[] = {19, 19, 27, 30, 38, 23, 31, 8, 13, 17, 20};
constexpr bool flag_text_lengths_hold() {
    for (size_t i = 0; i < std::size(kFlagTexts); ++i)
        if (std::char_traits<char>::length(kFlagTexts[i].text) != kFlagTextLengths[i]) return false;
    return std::char_traits<char>::length(kFlagsUnknownText) == 10 && std::char_traits<char>::length(kFlagsPrefix) == 9;
}
static_assert(flag_text_lengths_hold());

ConnectivityFlags flags_arg(lua_State* L) {
    return *static_cast<const ConnectivityFlags*>(LuaBinding::to_native(L, &g_connectivity_flags_class.descriptor, 1, nullptr));
}
int push_flags(lua_State* L, ConnectivityFlags f) { return g_connectivity_flags_class.descriptor.push(L, &g_connectivity_flags_class.descriptor, &f); }

int flags_text(lua_State* L) {
    const std::string text = connectivity_flags_text(flags_arg(L));
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}
template <int Bit>
int flags_bit(lua_State* L) {
    lua_pushboolean(L, (flags_arg(L) >> Bit) & 1u);
    return 1;
}
int flags_is_unknown(lua_State* L) {
    lua_pushboolean(L, (flags_arg(L) & 1u) == 0);
    return 1;
}
int flags_for_endpoint(lua_State* L) {
    LuaBinding::to_native(L, &g_peer_endpoint_class.descriptor, 1, nullptr);
    const bool on = g_connectivity_accessor ? g_connectivity_accessor->signed_on() : false;
    return push_flags(L, on ? kConnectivityOnline : kConnectivityOffline);
}
int flags_set_flag(lua_State* L) {
    luaL_checktype(L, 1, LUA_TBOOLEAN);  // read and not kept
    return 0;
}
int flags_offline(lua_State* L) { return push_flags(L, kConnectivityOffline); }
int flags_online(lua_State* L) { return push_flags(L, kConnectivityOnline); }
int flags_none(lua_State* L) { return push_flags(L, kConnectivityNone); }

const LuaMethod kFlagsMethods[] = {
    {"text", flags_text},          {"is_unknown", flags_is_unknown}, {"is_known", flags_bit<0>},
    {"bit_1", flags_bit<1>},       {"bit_12", flags_bit<12>},        {"bit_2", flags_bit<2>},
    {"bit_6", flags_bit<6>},       {"bit_3", flags_bit<3>},          {"bit_7", flags_bit<7>},
    {"bit_4", flags_bit<4>},       {"bit_9", flags_bit<9>},          {"bit_5", flags_bit<5>},
    {"bit_10", flags_bit<10>},     {"for_endpoint", flags_for_endpoint}, {"set_flag", flags_set_flag},
    {"offline_value", flags_offline}, {"online_value", flags_online},  {"none_value", flags_none},
};

// --- identity and guid ---

int identity_text(lua_State* L) {
    const auto* id = static_cast<const PlatformIdentity*>(LuaBinding::to_native(L, &g_platform_identity_class.descriptor, 1, nullptr));
    const std::string text = id->to_text(false);
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}
void identity_members(LuaClassBuilder& b) { b.field("kind", &PlatformIdentity::kind); }
const LuaMethod kIdentityMethods[] = {{"text", identity_text}};

int id16_text(lua_State* L) {
    const auto* id = static_cast<const Id16*>(LuaBinding::to_native(L, &g_id16_class.descriptor, 1, nullptr));
    const std::string text = id->text();
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}
const LuaMethod kId16Methods[] = {{"text", id16_text}};

// --- reply summary and sign-in reply ---

ReplySummary* summary_self(lua_State* L) { return lua_self<ReplySummary>(L, g_reply_summary_class); }
SignInReply* reply_self(lua_State* L) { return lua_self<SignInReply>(L, g_sign_in_reply_class); }

int push_text(lua_State* L, const std::string& text) {
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}
int push_summary(lua_State* L, const ReplySummary& s) {
    void* p = LuaBinding::new_instance(L, &g_reply_summary_class.descriptor, static_cast<int32_t>(sizeof(ReplySummary)), 0);
    new (p) ReplySummary(s);
    return 1;
}

template <int32_t ReplySummary::*Field>
int summary_int(lua_State* L) {
    lua_pushinteger(L, summary_self(L)->*Field);
    return 1;
}
int summary_flag(lua_State* L) {
    lua_pushboolean(L, summary_self(L)->reply_flag);
    return 1;
}
ReplyEntry* entry_self(lua_State* L) { return lua_self<ReplyEntry>(L, g_reply_entry_class); }
int entry_id(lua_State* L) {
    lua_pushinteger(L, entry_self(L)->id);
    return 1;
}
int entry_platform(lua_State* L) { return push_text(L, entry_self(L)->platform); }
int entry_text_a(lua_State* L) { return push_text(L, entry_self(L)->text_a); }
int entry_text_b(lua_State* L) { return push_text(L, entry_self(L)->text_b); }
const LuaProperty kEntryProperties[] = {
    {"id", entry_id}, {"platform", entry_platform}, {"text_a", entry_text_a}, {"text_b", entry_text_b}};

// A new table of copies of the entries, in order.
int summary_entries(lua_State* L) {
    const ReplySummary* s = summary_self(L);
    lua_createtable(L, static_cast<int>(s->entries.size()), 0);
    int i = 0;
    for (const ReplyEntry& e : s->entries) {
        void* p = LuaBinding::new_instance(L, &g_reply_entry_class.descriptor, static_cast<int32_t>(sizeof(ReplyEntry)), 0);
        new (p) ReplyEntry(e);
        lua_rawseti(L, -2, ++i);
    }
    return 1;
}
int summary_assign(lua_State* L) {
    ReplySummary* s = summary_self(L);
    const auto* other = static_cast<const ReplySummary*>(LuaBinding::to_native(L, &g_reply_summary_class.descriptor, 2, nullptr));
    if (other != s) *s = *other;
    return 0;
}
const LuaMethod kSummaryMethods[] = {{"entries", summary_entries}, {"assign", summary_assign}};
const LuaProperty kSummaryProperties[] = {
    {"head_1", summary_int<&ReplySummary::head_1>},   {"head_2", summary_int<&ReplySummary::head_2>},
    {"head_3", summary_int<&ReplySummary::head_3>},   {"detail_1", summary_int<&ReplySummary::detail_1>},
    {"tail_1", summary_int<&ReplySummary::tail_1>},   {"tail_2", summary_int<&ReplySummary::tail_2>},
    {"detail_2", summary_int<&ReplySummary::detail_2>}, {"tail_3", summary_int<&ReplySummary::tail_3>},
    {"tail_4", summary_int<&ReplySummary::tail_4>},   {"extra_value", summary_int<&ReplySummary::extra_value>},
    {"tail_5", summary_int<&ReplySummary::tail_5>},   {"tail_6", summary_int<&ReplySummary::tail_6>},
    {"reply_flag", summary_flag},
};

template <int32_t SignInReply::*Field>
int reply_int(lua_State* L) {
    lua_pushinteger(L, reply_self(L)->*Field);
    return 1;
}
int reply_received_at(lua_State* L) {
    lua_pushinteger(L, static_cast<lua_Integer>(reply_self(L)->received_at));
    return 1;
}
int reply_set_received_at(lua_State* L) {
    reply_self(L)->received_at = luaL_checkinteger(L, 2);
    return 0;
}
// The account number is a whole 64-bit value: pushed as an Int64Value, since a script number
// keeps only 53 bits.
int reply_account(lua_State* L) {
    const Int64Value account{reply_self(L)->account_number};
    return g_int64_value_class.descriptor.push(L, &g_int64_value_class.descriptor, &account);
}
int reply_display_name(lua_State* L) { return push_text(L, reply_self(L)->display_name); }
int reply_summary(lua_State* L) { return push_summary(L, reply_self(L)->summary); }
int reply_reset(lua_State* L) {
    SignInReply* r = reply_self(L);
    std::vector<ReplyEntry> entries = std::move(r->summary.entries);
    r->summary = ReplySummary();
    r->summary.entries = std::move(entries);  // texts, the account number and entries stay
    r->received_at = 0;
    r->marker = -1;
    r->limit_a = -1;
    r->limit_b = 0;
    return 0;
}
int reply_text(lua_State* L) { return push_text(L, reply_self(L)->text()); }
const LuaMethod kReplyMethods[] = {{"reset", reply_reset}, {"text", reply_text}};
const LuaProperty kReplyProperties[] = {
    {"marker", reply_int<&SignInReply::marker>},
    {"summary", reply_summary},
    {"limit_a", reply_int<&SignInReply::limit_a>},
    {"limit_b", reply_int<&SignInReply::limit_b>},
    {"received_at", reply_received_at, reply_set_received_at},
    {"display_name", reply_display_name},
    {"account_number", reply_account},
};

// --- the service object ---

OnlineService* service(lua_State* L) { return lua_self<OnlineService>(L, g_online_service_class); }

bool bool_arg(lua_State* L, int i) {
    luaL_checktype(L, i, LUA_TBOOLEAN);
    return lua_toboolean(L, i) != 0;
}
int push_bool(lua_State* L, bool b) {
    lua_pushboolean(L, b);
    return 1;
}
int push_result(lua_State* L, const NetResult& r) {
    return g_net_result_class.descriptor.push(L, &g_net_result_class.descriptor, &r);
}

int os_user_name(lua_State* L) { return push_text(L, *service(L)->user_name()); }
int os_identity(lua_State* L) {
    return g_platform_identity_class.descriptor.push(L, &g_platform_identity_class.descriptor, service(L)->identity());
}
int os_identity_text(lua_State* L) {
    std::string t;
    service(L)->identity_text(&t);
    return push_text(L, t);
}
int os_guid(lua_State* L) {
    Id16 g{};
    service(L)->guid(&g);
    return g_id16_class.descriptor.push(L, &g_id16_class.descriptor, &g);
}
int os_id(lua_State* L) {
    lua_pushinteger(L, *service(L)->id());
    return 1;
}
int os_index(lua_State* L) {
    lua_pushinteger(L, service(L)->index());
    return 1;
}
int os_flags(lua_State* L) {
    ConnectivityFlags f = 0;
    service(L)->flags(&f);
    return push_flags(L, f);
}
int os_is_cooling_down(lua_State* L) { return push_bool(L, service(L)->is_cooling_down()); }
int os_set_endpoint(lua_State* L) {
    OnlineService* s = service(L);
    PeerEndpoint e = *static_cast<const PeerEndpoint*>(LuaBinding::to_native(L, &g_peer_endpoint_class.descriptor, 2, nullptr));
    s->set_endpoint(e, s->endpoint_tag, s->list_id);
    return 0;
}
int os_endpoint(lua_State* L) {
    return g_peer_endpoint_class.descriptor.push(L, &g_peer_endpoint_class.descriptor, &service(L)->endpoint);
}
int os_set_options(lua_State* L) {
    service(L)->set_options(bool_arg(L, 2), bool_arg(L, 3));
    return 0;
}
int os_set_option_a(lua_State* L) {
    service(L)->set_option_a(bool_arg(L, 2));
    return 0;
}
int os_set_option_b(lua_State* L) {
    service(L)->set_option_b(bool_arg(L, 2));
    return 0;
}
int os_status(lua_State* L) { return push_result(L, *service(L)->status()); }
int os_name_b(lua_State* L) { return push_text(L, *service(L)->name_b()); }
int os_name_c(lua_State* L) { return push_text(L, *service(L)->name_c()); }
template <bool (OnlineService::*Query)() const>
int os_query(lua_State* L) {
    return push_bool(L, (service(L)->*Query)());
}
int os_set_enabled(lua_State* L) {
    service(L)->set_enabled(bool_arg(L, 2));
    return 0;
}
int os_set_text(lua_State* L) {
    OnlineService* s = service(L);
    luaL_checktype(L, 2, LUA_TSTRING);
    s->set_text(lua_tostring(L, 2));
    return 0;
}
int os_set_name(lua_State* L) {
    OnlineService* s = service(L);
    s->name = luaL_checkstring(L, 2);
    return 0;
}
int os_device_text(lua_State* L) { return push_text(L, service(L)->device_text()); }
int os_reply(lua_State* L) {
    OnlineService* s = service(L);
    void* p = LuaBinding::new_instance(L, &g_sign_in_reply_class.descriptor, static_cast<int32_t>(sizeof(SignInReply)), 0);
    auto* copy = new (p) SignInReply();
    s->copy_reply(copy);
    return 1;
}
int os_ticket(lua_State* L) {
    std::string t;
    service(L)->ticket(&t);
    return push_text(L, t);
}
int os_set_reply(lua_State* L) {
    OnlineService* s = service(L);
    s->set_reply(*static_cast<const SignInReply*>(LuaBinding::to_native(L, &g_sign_in_reply_class.descriptor, 2, nullptr)));
    return 0;
}
int os_reset_attempts(lua_State* L) {
    service(L)->reset_attempts();
    return 0;
}
int os_send_text(lua_State* L) {
    OnlineService* s = service(L);
    luaL_checktype(L, 2, LUA_TSTRING);
    s->send_text(lua_tostring(L, 2));
    return 0;
}
int os_is_ready(lua_State* L) { return push_bool(L, service(L)->is_ready()); }
int os_has_failed(lua_State* L) { return push_bool(L, service(L)->has_failed()); }
int os_last_error(lua_State* L) { return push_result(L, service(L)->last_error()); }
int os_is_settled(lua_State* L) { return push_bool(L, service(L)->is_settled()); }
int os_is_enabled(lua_State* L) { return push_bool(L, service(L)->is_enabled()); }
// The tag object, a ResourceText (nil when none); assigning one makes it the tag, nil clears it,
// and any other value is refused with the class's type error.
int os_tag_get(lua_State* L) {
    const OnlineService* s = service(L);
    if (!s->tag_object) {
        lua_pushnil(L);
        return 1;
    }
    return LuaBinding::push_object(L, &g_resource_text_class.descriptor, const_cast<ResourceText*>(s->tag_object));
}
int os_tag_set(lua_State* L) {
    OnlineService* s = service(L);
    if (lua_isnoneornil(L, 2)) {
        s->tag_object = nullptr;
        return 0;
    }
    s->tag_object = static_cast<const ResourceText*>(LuaBinding::to_native(L, &g_resource_text_class.descriptor, 2, nullptr));
    return 0;
}
const LuaProperty kServiceProperties[] = {{"tag_object", os_tag_get, os_tag_set}};

// The identity queries and the cool-down test sit in the class's auxiliary table (called as
// `OnlineServiceObject.aux.user_name(service)`), the rest among the instance methods.
const LuaMethod kServiceAuxiliary[] = {
    {"user_name", os_user_name}, {"identity", os_identity}, {"identity_text", os_identity_text},
    {"guid", os_guid},           {"id", os_id},             {"index", os_index},
    {"flags", os_flags},         {"is_cooling_down", os_is_cooling_down},
};
const LuaMethod kServiceMethods[] = {
    {"set_endpoint", os_set_endpoint},
    {"endpoint", os_endpoint},
    {"set_options", os_set_options},
    {"set_option_a", os_set_option_a},
    {"set_option_b", os_set_option_b},
    {"status", os_status},
    {"name_b", os_name_b},
    {"name_c", os_name_c},
    {"current_flags", os_flags},
    {"query_a", os_query<&OnlineService::query_a>},
    {"query_b", os_query<&OnlineService::query_b>},
    {"query_c", os_query<&OnlineService::query_c>},
    {"query_d", os_query<&OnlineService::query_d>},
    {"query_e", os_query<&OnlineService::query_e>},
    {"query_f", os_query<&OnlineService::query_f>},
    {"query_g", os_query<&OnlineService::query_g>},
    {"query_h", os_query<&OnlineService::query_h>},
    {"query_i", os_query<&OnlineService::query_i>},
    {"query_j", os_query<&OnlineService::query_j>},
    {"query_k", os_query<&OnlineService::query_k>},
    {"query_l", os_query<&OnlineService::query_l>},
    {"query_m", os_query<&OnlineService::query_m>},
    {"query_n", os_query<&OnlineService::query_n>},
    {"query_o", os_query<&OnlineService::query_o>},
    {"query_q", os_query<&OnlineService::query_q>},
    {"query_p", os_query<&OnlineService::query_p>},
    {"set_enabled", os_set_enabled},
    {"is_enabled", os_is_enabled},
    {"set_text", os_set_text},
    {"set_name", os_set_name},
    {"device_text", os_device_text},
    {"reply", os_reply},
    {"ticket", os_ticket},
    {"set_reply", os_set_reply},
    {"reset_attempts", os_reset_attempts},
    {"send_text", os_send_text},
    {"is_ready", os_is_ready},
    {"has_failed", os_has_failed},
    {"last_error", os_last_error},
    {"is_settled", os_is_settled},
};

LuaBoundClass* const kServicePrerequisites[] = {&g_peer_endpoint_class,    &g_net_result_class,
                                                &g_platform_identity_class, &g_id16_class,
                                                &g_connectivity_flags_class, &g_sign_in_reply_class,
                                                &g_resource_text_class};
LuaBoundClass* const kReplyPrerequisites[] = {&g_reply_summary_class};

const LuaClassSpec kFlagsSpec = lua_constructible_value_class<ConnectivityFlags>(
    {.name = "ConnectivityFlags",
     .bound = &g_connectivity_flags_class,
     .alignment = 4,
     .methods = kFlagsMethods});
const LuaClassSpec kIdentitySpec = lua_constructible_value_class<PlatformIdentity>(
    {.name = "PlatformIdentity",
     .bound = &g_platform_identity_class,
     .alignment = 1,
     .methods = kIdentityMethods,
     .members = identity_members});
const LuaClassSpec kId16Spec = lua_constructible_value_class<Id16>(
    {.name = "Id16",
     .bound = &g_id16_class,
     .alignment = 8,
     .methods = kId16Methods});
const LuaClassSpec kEntrySpec{.name = "ReplyEntry",
                              .bound = &g_reply_entry_class,
                              .storage = kLuaStorageObject,
                              .alignment = 8,
                              .size_of = lua_size_of<ReplyEntry>,
                              .destruct = lua_destruct<ReplyEntry>,
                              .properties = kEntryProperties};
LuaBoundClass* const kSummaryPrerequisites[] = {&g_reply_entry_class};
const LuaClassSpec kSummarySpec{.name = "ReplySummary",
                                .bound = &g_reply_summary_class,
                                .storage = kLuaStorageObject,
                                .alignment = 8,
                                .size_of = lua_size_of<ReplySummary>,
                                .construct = lua_construct_default<ReplySummary>,
                                .destruct = lua_destruct<ReplySummary>,
                                .methods = kSummaryMethods,
                                .properties = kSummaryProperties,
                                .prerequisites = kSummaryPrerequisites};
const LuaClassSpec kReplySpec{.name = "SignInReply",
                              .bound = &g_sign_in_reply_class,
                              .storage = kLuaStorageObject,
                              .alignment = 8,
                              .size_of = lua_size_of<SignInReply>,
                              .construct = lua_construct_default<SignInReply>,
                              .destruct = lua_destruct<SignInReply>,
                              .methods = kReplyMethods,
                              .properties = kReplyProperties,
                              .prerequisites = kReplyPrerequisites};
const LuaClassSpec kServiceSpec{.name = "OnlineServiceObject",
                                .bound = &g_online_service_class,
                                .storage = kLuaStorageObject,
                                .alignment = 16,
                                .methods = kServiceMethods,
                                .properties = kServiceProperties,
                                .prerequisites = kServicePrerequisites,
                                .auxiliary = kServiceAuxiliary};

// ---- a request that does nothing ----

// Finished at once, succeeded, with nothing to report.
class NullServiceRequest final : public AsyncOperation {
public:
    void start() override {}
    bool update(float) override { return true; }
    int32_t state() const override { return kAsyncSucceeded; }
    uint64_t result() const override { return 0; }
    bool cancel() override { return true; }
};

// (object, integer, boolean, boolean, name): every argument is read, none is kept.
void construct_null_request(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    luaL_checkany(L, first);
    luaL_checkinteger(L, first + 1);
    luaL_checktype(L, first + 2, LUA_TBOOLEAN);
    luaL_checktype(L, first + 3, LUA_TBOOLEAN);
    luaL_checkstring(L, first + 4);
    *static_cast<OperationBox*>(object) = {new NullServiceRequest(), {nullptr, nullptr}, nullptr, nullptr};
}
void destruct_null_request(LuaClassDescriptor*, void* object) {
    auto* box = static_cast<OperationBox*>(object);
    delete box->operation;
    box->operation = nullptr;
}
int null_index(lua_State* L) {
    LuaBinding::to_native(L, &g_null_service_request_class.descriptor, 1, nullptr);
    lua_pushinteger(L, -1);
    return 1;
}
int null_text(lua_State* L) {
    LuaBinding::to_native(L, &g_null_service_request_class.descriptor, 1, nullptr);
    lua_pushliteral(L, "");
    return 1;
}
const LuaMethod kNullMethods[] = {{"index", null_index}, {"text", null_text}};
const LuaClassSpec kNullSpec{.name = "NullServiceRequest", .bound = &g_null_service_request_class,
                             .base = &g_async_operation_class, .size_of = lua_size_of<OperationBox>,
                             .construct = construct_null_request, .ctor_arg_count = 5,
                             .destruct = destruct_null_request, .methods = kNullMethods};

// ---- connectivity probe ----

ConnectivityProbeTarget* probe(lua_State* L) { return lua_self<ConnectivityProbeTarget>(L, g_connectivity_probe_class); }
int probe_refresh(lua_State* L) {
    probe(L)->refresh();
    return 0;
}
int probe_is_begun(lua_State* L) {
    lua_pushboolean(L, probe(L)->is_begun());
    return 1;
}
int probe_value(lua_State* L) {
    lua_pushinteger(L, probe(L)->value());
    return 1;
}
const LuaMethod kProbeMethods[] = {{"refresh", probe_refresh}, {"is_begun", probe_is_begun}, {"value", probe_value}};
const LuaClassSpec kProbeSpec{.name = "ConnectivityProbe", .bound = &g_connectivity_probe_class,
                              .storage = kLuaStorageObject, .alignment = 8, .methods = kProbeMethods};

LUA_REGISTER_CLASS(kProbeSpec);
LUA_REGISTER_CLASS(kNullSpec);
LUA_REGISTER_CLASS(kFlagsSpec);
LUA_REGISTER_CLASS(kIdentitySpec);
LUA_REGISTER_CLASS(kId16Spec);
LUA_REGISTER_CLASS(kEntrySpec);
LUA_REGISTER_CLASS(kSummarySpec);
LUA_REGISTER_CLASS(kReplySpec);
LUA_REGISTER_CLASS(kServiceSpec);

}  // namespace

std::string connectivity_flags_text(ConnectivityFlags flags) {
    char buf[261];
    size_t used = 0;
    auto append = [&](const char* text) {
        const size_t n = std::min(std::char_traits<char>::length(text), sizeof buf - 1 - used);
        std::memcpy(buf + used, text, n);
        used += n;
    };
    if ((flags & 1u) == 0) {
        append(kFlagsUnknownText);
    } else {
        append(kFlagsPrefix);
        for (const FlagText& t : kFlagTexts)
            if ((flags >> t.bit) & 1u) append(t.text);
    }
    return std::string(buf, used);
}
