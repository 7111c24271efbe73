#pragma once
// What the scene loader asks of the online session, found in the ServiceRegistry under
// `service_names::kOnlineSessionService`: the session's scene link. Every operation has a neutral
// default so the session overrides what it does.
#include <cstdint>

namespace service_names {
inline constexpr const char* kOnlineSessionService = "online_session";
}  // namespace service_names

struct OnlineSessionLink {
    virtual ~OnlineSessionLink() = default;
    // Disconnecting.
    virtual bool has_online_services() { return false; }
    virtual void close_handles() {}
    virtual void shutdown_online_state() {}
    virtual void leave_slot() {}
    virtual void cancel_transports() {}
    // Staying connected.
    virtual void close_connections() {}  // closing flag, then each connection handler's stop
    virtual void clear_messages() {}
    virtual void release_all() {}
    uint8_t stopping = 0;
    // Busy tests, in the order the loader asks them.
    virtual bool connections_active() { return false; }
    int32_t pending_sends = 0;
    int32_t pending_receives = 0;
    virtual bool messages_pending() { return false; }
    virtual bool channel_pending() { return false; }
    int32_t online_state = 0;  // 1: busy
    virtual bool services_not_ready() { return false; }
    // A loading stall report with the elapsed seconds.
    virtual void report_stall(float) {}
};
struct OnlineSessionService {
    OnlineSessionLink* session = nullptr;
};

