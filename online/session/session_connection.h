#pragma once
// The per-session object of a transport as the session layer sees it: the members of one
// session, their messages, the join requests waiting for the host and the entries the members
// announce. The transports implement it; the session state, the stream relay and the matchmaking
// machines drive it from the frame thread.
#include <cstdint>

#include "script/binding/peer_endpoint.h"

// Two identifiers are equal by their first 8 bytes (the platform user id) in the peer-platform
// transport, and by all 32 bytes in every other transport.
bool member_ids_equal(const uint8_t* a, const uint8_t* b);

// The notifications a connection sends to its listeners. Each has a do-nothing default, so a
// listener implements the ones it needs.
class SessionListener {
public:
    virtual ~SessionListener() = default;
    virtual void on_message(const uint8_t* data, uint32_t size, int32_t sender) {
        (void)data, (void)size, (void)sender;
    }
    virtual void on_member_joined(int32_t member_index) { (void)member_index; }
    virtual void on_member_left(int32_t member_index) { (void)member_index; }
    virtual void on_member_removed(int32_t member_index) { (void)member_index; }
};

// One member as the connection knows it.
struct SessionMemberInfo {
    const char* name;  // zero-terminated, never null
    MemberId id;
};

// A join request waiting for the host's answer.
struct PendingJoinRequest {
    MemberId id;
};

struct MemberProfile;
struct PeerInfo;

// Reasons a join request is refused with.
constexpr int32_t kRefusedByPolicy = 1;
constexpr int32_t kRefusedFull = 2;

// Why a member left the connection, as its connection saw it last.
enum class MemberDeparture : uint8_t {
    kUnknown,
    kLeft,     // it said it was leaving (or the platform said it left)
    kSilent,   // nothing was heard from it for the peer time-out
    kFailed,   // the carrier could not reach it
    kRemoved,  // the local host took it out (remove_member)
};

class SessionConnection {
public:
    virtual ~SessionConnection() = default;
    // Copies one waiting message; false when none waits.
    virtual bool receive(uint8_t* buffer, uint32_t capacity, uint32_t* out_size, int32_t* out_sender) = 0;
    virtual void send(const uint8_t* data, uint32_t size, const uint8_t* recipients, int32_t count,
                      bool reliable) = 0;
    // Sends to the recipients' listeners (their `on_message`) rather than to their receive queue;
    // a transport with one path for both sends as `send` does.
    virtual void send_to_listeners(const uint8_t* data, uint32_t size, const uint8_t* recipients, int32_t count,
                                   bool reliable) {
        send(data, size, recipients, count, reliable);
    }
    virtual void add_listener(SessionListener* listener) = 0;
    virtual void remove_listener(SessionListener* listener) = 0;
    virtual void set_open(bool open, bool joinable_by_all, bool locked) = 0;
    virtual void close() = 0;
    virtual PendingJoinRequest* next_pending_request() = 0;
    virtual void admit_request(PendingJoinRequest* request) = 0;
    virtual void dispose_request(PendingJoinRequest* request, int32_t reason) = 0;
    // Writes the member indices a broadcast reaches, one byte each; returns their number.
    virtual int32_t fill_recipients(uint8_t* out, int32_t capacity, int32_t flags) = 0;
    virtual int32_t member_count() = 0;
    virtual const SessionMemberInfo* member_info(int32_t member_index) = 0;
    virtual int32_t host_member_index() = 0;
    // `entry` begins with its PeerEndpoint.
    virtual void publish_entry(const void* entry, bool flag) = 0;
    virtual void retract_entry(const PeerEndpoint& endpoint) = 0;
    virtual void watch_entry(const uint8_t* member_id) = 0;
    virtual void unwatch_entry(const uint8_t* member_id) = 0;
    virtual int32_t local_member_index() = 0;
    virtual int32_t connection_state() = 0;  // 2 = full
    virtual void set_member_active(int32_t member_index, bool active) = 0;
    virtual void script_signal() {}
    virtual void detach_prepare() {}
    virtual void on_attached() {}
    virtual void detach_finish() {}
    // The session layer left the hosted connection, which takes joins again: what comes for the
    // listeners is held until the next attach, as before the first.
    virtual void detach_keep() {}
    virtual void pause() {}
    virtual void resume() {}
    virtual bool is_closed() = 0;
    // Why the member of that index left last (kUnknown when the connection cannot tell), and the
    // connection's peer time-out in seconds (0 when it has none).
    virtual MemberDeparture departure_of(int32_t member_index) {
        (void)member_index;
        return MemberDeparture::kUnknown;
    }
    virtual float peer_timeout() { return 0.0f; }
    // A count of what has been heard from the member so far: it changes whenever something
    // arrives from it (0 from a connection that cannot tell).
    virtual uint32_t heard_from(int32_t member_index) {
        (void)member_index;
        return 0;
    }
    // The host takes a member out of the session (the others are told it left).
    virtual void remove_member(int32_t member_index) { (void)member_index; }
    // How the session layer counts the names one message of its data carries: a connection
    // that reports what a leave could not deliver says how many names were among it.
    using NameCounter = int32_t (*)(const uint8_t* data, uint32_t size);
    virtual void set_name_counter(NameCounter counter) { (void)counter; }
    virtual void adopt_profile(const MemberProfile& profile) { (void)profile; }
    // The hosted session's advertised record (its ratings among them), or null; the release and
    // mark operations act on it.
    virtual const PeerInfo* session_data() { return nullptr; }
    virtual void release_session_data(const PeerInfo* record) { (void)record; }
    virtual void mark_session_data(const PeerInfo* record, int32_t value) { (void)record, (void)value; }
};
