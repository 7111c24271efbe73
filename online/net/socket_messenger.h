#pragma once
// A messenger of five named message channels declared to a network backend's messaging interface,
// and sends on them stamped with the current frame. No transport of the engine has one yet.
#include <cstdint>

#include "script/binding/lua_class.h"
#include "script/binding/name_handle.h"

// The frame stamp, advanced once per frame by the frame loop.
extern int32_t g_frame_stamp;

struct SocketChannelEntry {
    NameHandle* name;
    uint8_t number;
    uint8_t flag;
};

// What the network backend offers for messages.
class NetMessaging {
public:
    virtual ~NetMessaging() = default;
    virtual void declare_channels(const SocketChannelEntry* channels, int32_t count) = 0;
    virtual void send(int32_t frame_stamp, NameHandle* channel, const void* bytes, uint32_t size) = 0;
};

constexpr int32_t kSocketChannels = 5;
// The channel table: {channel 0, 0, 0}, {channel 1, 1, 1}, {2, 2, 1}, {3, 3, 1}, {4, 4, 0}.
const SocketChannelEntry* socket_channel_table();

class SocketMessenger {
public:
    void declare_channels(NetMessaging* messaging);
    // Channels outside 0..4 send nothing.
    void send(int32_t channel, const void* bytes, uint32_t size);
    NetMessaging* messaging() const { return messaging_; }

private:
    NetMessaging* messaging_ = nullptr;
};

// The session connection's status value: 16 bytes, the first a flag.
struct NetStatusValue {
    uint8_t bytes[16];
};
static_assert(sizeof(NetStatusValue) == 16);

// A peer session's state as the platform reports it.
struct PeerSessionInfo {
    uint8_t active;
    uint8_t connecting;
    uint8_t error;
    uint8_t relayed;
    int32_t bytes_queued;
    int32_t packets_queued;
    uint32_t remote_address;
    uint16_t remote_port;
};
// Fills `out` from the peer SDK's session state for an identity record (its first 8 bytes);
// false when the SDK knows no session with it. The SDK not loaded is fatal.
bool query_peer_session(const uint8_t* identity, PeerSessionInfo* out);

extern LuaBoundClass g_socket_messenger_class;
extern LuaBoundClass g_socket_channel_class;
extern LuaBoundClass g_net_status_value_class;
extern LuaBoundClass g_peer_session_info_class;
extern LuaBoundClass g_service_list_class;
