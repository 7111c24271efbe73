// The socket messenger and the networking script classes: NetStatusValue, SocketChannel,
// SocketMessenger, PeerSessionInfo and the opaque ServiceList.
#include "online/net/socket_messenger.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "host/gamesdk/peer_sdk.h"
#include "script/binding/fatal_error.h"
#include "script/binding/lua_class.h"
#include "script/binding/stack_ref.h"

// SocketMessenger::send() passes this value along with every message.
int32_t g_frame_stamp = 0;

// Each class spec at the end names one of these as its `bound`; messenger() and info_get() then
// work through the descriptors.
LuaBoundClass g_socket_messenger_class;
LuaBoundClass g_socket_channel_class;
LuaBoundClass g_net_status_value_class;
LuaBoundClass g_peer_session_info_class;
LuaBoundClass g_service_list_class;

const SocketChannelEntry* socket_channel_table() {
    // Built on the first call, when the names are interned, and the same array is returned from
    // then on. send() uses the channel number as the row index, so the order is fixed: send_pair
    // relies on row 0 and send_lines on row 4.
    static const SocketChannelEntry table[kSocketChannels] = {
        {StringPool::instance().intern("sessions"), 0, 0}, {StringPool::instance().intern("control"), 1, 1},
        {StringPool::instance().intern("entries"), 2, 1},  {StringPool::instance().intern("names"), 3, 1},
        {StringPool::instance().intern("lines"), 4, 0}};
    return table;
}

void SocketMessenger::declare_channels(NetMessaging* messaging) {
    // Null is accepted and detaches the messenger: send() drops everything until another messaging
    // is set.
    messaging_ = messaging;
    if (messaging_) messaging_->declare_channels(socket_channel_table(), kSocketChannels);
}

void SocketMessenger::send(int32_t channel, const void* bytes, uint32_t size) {
    // The range test protects the table lookup below, since scripts choose the channel.
    if (!messaging_ || channel < 0 || channel >= kSocketChannels) return;
    messaging_->send(g_frame_stamp, socket_channel_table()[channel].name, bytes, size);
}

bool query_peer_session(const uint8_t* identity, PeerSessionInfo* out) {
    // Without the peer SDK no session is known.
    if (!host::peersdk::loaded()) return false;
    uint64_t id = 0;
    // Only the first 8 bytes of the identity count, and the caller must supply at least that many.
    // Copying them avoids any demand on the pointer's alignment.
    std::memcpy(&id, identity, sizeof id);
    host::peersdk::SessionStateRecord r{};
    // On failure `out` is left as it was.
    if (!host::peersdk::session_state(id, &r)) return false;
    *out = PeerSessionInfo{r.active, r.connecting, r.error, r.relay, r.queued_bytes, r.queued_packets,
                           r.remote_ip, r.remote_port};
    return true;
}

namespace {

// The member of each `send_lines` element that holds its text.
constexpr const char* kLineTextMember = "text";
// Room for 260 characters and the closing zero.
constexpr size_t kPairText = 261;

SocketMessenger* messenger(lua_State* L) {
    return static_cast<SocketMessenger*>(LuaBinding::to_native(L, &g_socket_messenger_class.descriptor, 1, nullptr));
}
int m_send(lua_State* L) {
    SocketMessenger* m = messenger(L);
    const lua_Integer channel = luaL_checkinteger(L, 2);
    size_t n = 0;
    const char* text = luaL_checklstring(L, 3, &n);
    const lua_Integer size = luaL_optinteger(L, 4, static_cast<lua_Integer>(n));
    // The size never reaches past the text (a size of 0 sends it as zero-terminated text). A channel
    // outside 0 to 4 sends nothing, however far outside (2^32 was channel 0).
    const auto on = static_cast<int32_t>(std::clamp<lua_Integer>(channel, -1, kSocketChannels));
    // A negative or too large size becomes the text's length: for a text of 5 characters, -1 and 9
    // both send 5, while 3 sends 3.
    m->send(on, text, static_cast<uint32_t>(size < 0 || static_cast<size_t>(size) > n ? n : size));
    return 0;
}
int m_send_lines(lua_State* L) {
    SocketMessenger* m = messenger(L);
    // Userdata is let through as well as tables, because a bound array can be indexed and measured
    // like one.
    if (lua_type(L, 2) != LUA_TTABLE && lua_type(L, 2) != LUA_TUSERDATA) luaL_typerror(L, 2, "array");
    const int32_t n = LuaStackRef{L, 2}.length();
    for (int32_t i = 1; i <= n; ++i) {
        lua_pushinteger(L, i);
        lua_gettable(L, 2);
        // Other elements, plain strings included, are skipped, since lua_getfield could raise an
        // error on them.
        if (lua_istable(L, -1) || lua_isuserdata(L, -1)) {
            lua_getfield(L, -1, kLineTextMember);
            // Sent before the pop because the text belongs to the Lua value and is only sure to
            // live while that is on the stack. A number converts to text; a nil or a table gives
            // null and is skipped.
            if (const char* text = lua_tostring(L, -1)) m->send(4, text, 0);
            lua_pop(L, 1);
        }
        // Drops the element, as the inner pop dropped its text, so the stack is level again before
        // the next index and does not grow with the array.
        lua_pop(L, 1);
    }
    return 0;
}
int m_send_pair(lua_State* L) {
    SocketMessenger* m = messenger(L);
    char buffer[kPairText];
    // A longer pair is cut to 260 characters, the space included, and still ends in a zero.
    std::snprintf(buffer, sizeof buffer, "%s %s", luaL_checkstring(L, 2), luaL_checkstring(L, 3));
    m->send(0, buffer, 0);
    return 0;
}
const LuaMethod kMessengerMethods[] = {{"send", m_send}, {"send_lines", m_send_lines}, {"send_pair", m_send_pair}};

// The identity is a number (the 64-bit platform identity) or the bytes of an identity record.
int info_get(lua_State* L) {
    // Zero-filled, so an identity string shorter than 8 bytes is padded and the query never reads
    // unset bytes.
    uint8_t id[32] = {};
    if (lua_type(L, 1) == LUA_TNUMBER) {
        const uint64_t value = static_cast<uint64_t>(lua_check_integer(L, 1));
        // The number goes where query_peer_session() reads it, in the first 8 bytes.
        std::memcpy(id, &value, sizeof value);
    } else {
        size_t n = 0;
        const char* identity = luaL_checklstring(L, 1, &n);
        std::memcpy(id, identity, n < 32 ? n : 32);
    }
    PeerSessionInfo info{};
    // An unknown session returns no value, which a script sees as nil when it assigns the result.
    if (!query_peer_session(id, &info)) return 0;
    return g_peer_session_info_class.descriptor.push(L, &g_peer_session_info_class.descriptor, &info);
}
const LuaMethod kInfoMethods[] = {{"get", info_get}};
void info_members(LuaClassBuilder& b) {
    // The fields are a copy of the state at the time of get(), not a live view; a script calls
    // get() again for newer figures.
    b.field_readonly("active", &PeerSessionInfo::active)
        .field_readonly("connecting", &PeerSessionInfo::connecting)
        .field_readonly("error", &PeerSessionInfo::error)
        .field_readonly("relayed", &PeerSessionInfo::relayed)
        .field_readonly("bytes_queued", &PeerSessionInfo::bytes_queued)
        .field_readonly("packets_queued", &PeerSessionInfo::packets_queued)
        .add_int32_field_readonly("remote_address", offsetof(PeerSessionInfo, remote_address))
        .field_readonly("remote_port", &PeerSessionInfo::remote_port);
}
// Bound by byte offset, so the flag has to remain at the very start of NetStatusValue.
void status_members(LuaClassBuilder& b) { b.add_bool_field_readonly("flag", 0); }

// The numbers match the rows of socket_channel_table(). Another channel needs a row there, a value
// here and a larger kSocketChannels.
const LuaEnumValue kChannelValues[] = {
    {"channel_0", 0}, {"channel_1", 1}, {"channel_2", 2}, {"channel_3", 3}, {"channel_4", 4}};

const LuaClassSpec kMessengerSpec{.name = "SocketMessenger", .bound = &g_socket_messenger_class,
                                  .storage = kLuaStorageObject, .alignment = 8, .methods = kMessengerMethods};
// The default points at the first entry of kChannelValues, so reordering that array would change
// it from channel_0.
const LuaClassSpec kChannelSpec{.name = "SocketChannel", .bound = &g_socket_channel_class, .storage = kLuaStorageEnum,
                                .alignment = 1, .enum_values = kChannelValues, .enum_default = &kChannelValues[0]};
const LuaClassSpec kStatusSpec = lua_constructible_value_class<NetStatusValue>(
    {.name = "NetStatusValue",
     .bound = &g_net_status_value_class,
     .alignment = 1,
     .members = status_members,
     .size_method = true});
const LuaClassSpec kInfoSpec = lua_constructible_value_class<PeerSessionInfo>(
    {.name = "PeerSessionInfo",
     .bound = &g_peer_session_info_class,
     .alignment = 4,
     .methods = kInfoMethods,
     .members = info_members});
// With no methods or members listed, this spec gives scripts nothing to call or read on the type.
const LuaClassSpec kServiceListSpec{.name = "ServiceList", .bound = &g_service_list_class,
                                    .storage = kLuaStorageObject, .alignment = 16};

LUA_REGISTER_CLASS(kMessengerSpec);
LUA_REGISTER_CLASS(kChannelSpec);
LUA_REGISTER_CLASS(kStatusSpec);
LUA_REGISTER_CLASS(kInfoSpec);
LUA_REGISTER_CLASS(kServiceListSpec);

}  // namespace
