#pragma once
// Follows one endpoint's connectivity: every change of the signed-on answer becomes an event
// (old flags, new flags) in a ring of four, which its reader takes in order.
#include <cstdint>

#include "script/binding/peer_endpoint.h"

// Bit 0: the state is known. 0x20 on a queried endpoint: it is not the watcher's own.
using ConnectivityFlags = uint32_t;
constexpr ConnectivityFlags kConnectivityOnline = 0x181f;
constexpr ConnectivityFlags kConnectivityOffline = 0x801;
constexpr ConnectivityFlags kConnectivityNone = 0;
constexpr ConnectivityFlags kConnectivityOtherEndpoint = 0x20;

// The signed-in user as the platform reports it. Without an accessor the user counts as signed
// on with no identity.
class ConnectivityAccessor {
public:
    virtual ~ConnectivityAccessor() = default;
    virtual bool signed_on() = 0;
    virtual uint64_t user_id() = 0;
};
extern ConnectivityAccessor* g_connectivity_accessor;

// An object whose connectivity state a script probes (its script class calls these three).
class ConnectivityProbeTarget {
public:
    virtual ~ConnectivityProbeTarget() = default;
    virtual bool is_begun() = 0;
    virtual void refresh() = 0;
    virtual int32_t value() = 0;
};

struct WatchedIdentity {
    uint8_t bytes[32];
    uint8_t valid;
};

class ConnectivityWatcher {
public:
    static constexpr int32_t kRing = 4;
    static ConnectivityWatcher* create() { return new ConnectivityWatcher(); }
    virtual ~ConnectivityWatcher() { event_count_ = 0; }

    virtual void start(const PeerEndpoint& endpoint, bool reporting);
    virtual void reset();
    virtual void begin();
    virtual void stop();
    virtual void poll(float dt);
    virtual void announce();
    virtual bool next_event(PeerEndpoint* endpoint, ConnectivityFlags* new_flags, ConnectivityFlags* old_flags,
                            WatchedIdentity* identity, WatchedIdentity* second_identity);
    // True while the watcher has been begun and not stopped.
    virtual bool is_running() const { return started_; }
    virtual void set_endpoint(const PeerEndpoint& endpoint) { endpoint_ = endpoint; }
    // Appends an event of the caller's (old, new) flags when the ring has room; the platform
    // layer reports state bits beyond signed on and off through it.
    virtual bool post_event(ConnectivityFlags old_flags, ConnectivityFlags new_flags) {
        return push(old_flags, new_flags);
    }
    virtual ConnectivityFlags query_flags(const PeerEndpoint& endpoint) const;

    int32_t event_count() const { return event_count_; }
    const PeerEndpoint& endpoint() const { return endpoint_; }
    bool started() const { return started_; }

private:
    ConnectivityWatcher();
    bool push(ConnectivityFlags old_flags, ConnectivityFlags new_flags);

    int32_t event_count_ = 0;
    int32_t event_capacity_ = kRing;
    ConnectivityFlags events_[kRing][2] = {};  // (old, new)
    WatchedIdentity identity_ = {};
    PeerEndpoint endpoint_;
    bool started_ = false;
    bool signed_on_ = false;
    bool reporting_ = false;
};
