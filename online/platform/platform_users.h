#pragma once
// The users signed in to the task-queue platform: for each a duplicated user handle, the user's
// identity, connectivity and privilege bits and a mark that its privileges are due for a check.
// Platform events are registered on a private queue and handled inside `update`, on the caller's
// thread. Observers poll `change_count` and copy the list out with `get_users` when it moved.
#include <cstdint>

#include "host/gamesdk/task_queue.h"
#include "online/platform/connectivity_watcher.h"
#include "online/web/service_messages.h"
#include "script/binding/peer_endpoint.h"

// Bits of a signed-in user's flags.
namespace platform_user_bits {
constexpr ConnectivityFlags kSignedIn = 1u << 0;
constexpr ConnectivityFlags kConnected = 1u << 1;
constexpr ConnectivityFlags kPrivilege254 = 1u << 2;
constexpr ConnectivityFlags kPrivilege247 = 1u << 3;
constexpr ConnectivityFlags kPrivilege252 = 1u << 4;
constexpr ConnectivityFlags kGuest = 1u << 5;
constexpr ConnectivityFlags kKept = 1u << 11;  // survives connectivity changes
constexpr ConnectivityFlags kAddedConnected = 1u << 12;
}  // namespace platform_user_bits

// The platform kind whose users this list follows.
constexpr uint8_t kTaskQueuePlatformKind = 4;

struct PlatformUserInfo {
    PeerEndpoint address;
    uint32_t flags;
    PlatformIdentity member_id;
};

// The output of `get_users`: a fixed-capacity inline array.
template <int32_t N>
struct PlatformUserArray {
    int32_t count = 0;
    int32_t capacity = N;
    PlatformUserInfo items[N];
};

class PlatformUsers {
public:
    static constexpr int32_t kMaxUsers = 7;
    using UserArray = PlatformUserArray<kMaxUsers>;

    // The real list when the platform kind is the task-queue platform, else a stub that holds
    // nothing and changes nothing.
    static PlatformUsers* create(void* owner);
    virtual ~PlatformUsers() = default;

    virtual void update(float dt) = 0;
    // Copies the list out; false (and nothing copied) when the array's capacity is below the
    // list's capacity.
    virtual bool get_users(UserArray& out) = 0;
    virtual int32_t change_count() const = 0;
    virtual void request_refresh() = 0;
    virtual bool is_busy() const = 0;
    // The caller keeps its handle; the entry holds a duplicate.
    virtual void add_user(host::gamesdk::UserHandle user, const PeerEndpoint& endpoint) = 0;
    // Users in the middle of signing out (0 on the stub).
    virtual int32_t pending_signouts() const = 0;
};
