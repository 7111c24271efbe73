// Signed-in users of the task-queue platform; every other platform gets a PlatformUsersObject.
#include "online/platform/platform_users.h"
#include "online/platform/platform_users_object.h"

#include <cstring>
#include <mutex>

#include "online/platform/platform_shared.h"
#include "platform/text/language.h"

namespace sdk = host::gamesdk;
namespace bits = platform_user_bits;

namespace {

// The list's lock, shared by reference count with whoever runs inside it. `alive` is cleared when
// the owning list is destroyed so late handlers do nothing. A failing mutex throws the runtime's
// system error.
struct SharedLock final : RefCounted {
    uint8_t alive = 1;
    std::recursive_mutex mutex;
};

// Takes a reference to the lock and holds its mutex for the scope.
class ListGuard {
public:
    explicit ListGuard(const RefPtr& lock) : lock_(static_cast<SharedLock*>(lock.object)) {
        RefPtr::assign(held_, lock_);
        lock_->mutex.lock();
    }
    ~ListGuard() {
        lock_->mutex.unlock();
        RefPtr::assign(held_, nullptr);
    }
    ListGuard(const ListGuard&) = delete;
    ListGuard& operator=(const ListGuard&) = delete;

private:
    SharedLock* lock_;
    RefPtr held_;
};

SharedLock* shared_lock(const RefPtr& p) { return static_cast<SharedLock*>(p.object); }

struct PlatformUserEntry {
    PeerEndpoint address;
    PlatformIdentity member_id;
    ConnectivityFlags flags;
    sdk::UserHandle user;
    uint8_t changed;
};

struct PlatformUsersState {
    int32_t count = 0;
    int32_t capacity = PlatformUsers::kMaxUsers;
    PlatformUserEntry entries[PlatformUsers::kMaxUsers];
    void* owner = nullptr;
    RefPtr lock;
    sdk::TaskQueueHandle queue = nullptr;
    uint64_t user_change_token = 0;
    uint64_t user_event_token = 0;
    uint64_t connectivity_token = 0;
    int32_t change_count = 0;
    int32_t pending_signouts = 0;
    uint8_t refresh_requested = 0;
    uint8_t connectivity_changed = 0;
    uint8_t connected = 0;
};

bool hint_connected(const sdk::ConnectivityHint& hint) {
    return hint.network_initialized != 0 && hint.level == sdk::kConnectivityInternet;
}

PlatformIdentity identity_of(uint64_t id) {
    PlatformIdentity identity;
    std::memcpy(identity.data.data(), &id, sizeof id);
    identity.kind = 1;
    return identity;
}

class TaskQueuePlatformUsers final : public PlatformUsers {
public:
    explicit TaskQueuePlatformUsers(void* owner) : state_(new PlatformUsersState) {
        PlatformUsersState& s = *state_;
        s.owner = owner;
        RefPtr::assign(s.lock, new SharedLock);
        sdk::create_task_queue(&s.queue);
        sdk::register_user_change(s.queue, &s, &on_user_change, &s.user_change_token);
        sdk::register_user_event(s.queue, &s, &on_user_event, &s.user_event_token);
        sdk::register_connectivity(s.queue, &s, &on_connectivity, &s.connectivity_token);
        shared_lock(s.lock)->alive = 1;
    }

    ~TaskQueuePlatformUsers() override {
        PlatformUsersState& s = *state_;
        {
            ListGuard guard(s.lock);
            shared_lock(s.lock)->alive = 0;
            sdk::unregister_user_event(s.user_change_token, false);
            sdk::unregister_user_event(s.user_event_token, false);
            sdk::unregister_connectivity(s.connectivity_token, false);
            sdk::close_task_queue(s.queue);
            for (int32_t i = 0; i < s.count; ++i) sdk::close_user_handle(s.entries[i].user);
            s.count = 0;
        }
        RefPtr::assign(s.lock, nullptr);  // the last reference: the lock goes
        delete state_;
    }

    void update(float) override {
        PlatformUsersState& s = *state_;
        for (int i = 0; i < 8 && sdk::dispatch(s.queue); ++i) {
        }
        ListGuard guard(s.lock);
        if (s.refresh_requested) {
            if (s.pending_signouts == 0) s.refresh_requested = 0;
            return;
        }
        for (int32_t i = 0; i < s.count && s.pending_signouts == 0; ++i) {
            PlatformUserEntry& e = s.entries[i];
            if (!e.changed) continue;
            e.changed = 0;
            ConnectivityFlags flags = e.flags;
            static constexpr struct {
                uint32_t privilege;
                ConnectivityFlags bit;
            } kChecks[] = {{247, bits::kPrivilege247}, {252, bits::kPrivilege252}, {254, bits::kPrivilege254}};
            for (const auto& check : kChecks) {
                bool has = false;
                uint32_t reason = 0;
                if (host::succeeded(sdk::check_privilege(e.user, 1, check.privilege, &has, &reason)) && has)
                    flags |= check.bit;
            }
            if (flags != e.flags) {
                e.flags = flags;
                s.change_count += 1;
            }
        }
        if (s.connectivity_changed) {
            constexpr ConnectivityFlags kKeep = bits::kGuest | bits::kKept;
            for (int32_t i = 0; i < s.count; ++i) {
                PlatformUserEntry& e = s.entries[i];
                const bool was_connected = (e.flags & bits::kConnected) != 0;
                if (s.connected && !was_connected) {
                    e.flags = (e.flags & kKeep) | kConnectivityOnline;
                    e.changed = 1;
                    s.change_count += 1;
                } else if (!s.connected && was_connected) {
                    e.flags = (e.flags & kKeep) | kConnectivityOffline;
                    s.change_count += 1;
                }
            }
            s.connectivity_changed = 0;
        }
    }

    bool get_users(UserArray& out) override {
        PlatformUsersState& s = *state_;
        ListGuard guard(s.lock);
        out.count = 0;
        if (out.capacity < s.capacity) return false;
        for (int32_t i = 0; i < s.count; ++i) {
            const PlatformUserEntry& e = s.entries[i];
            out.items[out.count++] = {e.address, e.flags, e.member_id};
        }
        return true;
    }

    int32_t change_count() const override { return state_->change_count; }

    void request_refresh() override {
        ListGuard guard(state_->lock);
        state_->change_count += 1;
        state_->refresh_requested = 1;
    }

    bool is_busy() const override { return state_->pending_signouts != 0 || state_->refresh_requested != 0; }

    int32_t pending_signouts() const override { return state_->pending_signouts; }

    void add_user(sdk::UserHandle user, const PeerEndpoint& endpoint) override {
        PlatformUsersState& s = *state_;
        ListGuard guard(s.lock);
        for (int32_t i = s.count - 1; i >= 0; --i)
            if (sdk::compare_users(s.entries[i].user, user) == 0) return;
        if (s.count >= s.capacity) {
            s.refresh_requested = 1;
            return;
        }
        ConnectivityFlags flags = 0;
        int32_t state = 1;
        if (host::succeeded(sdk::user_state(user, &state)) && state == 0) flags |= bits::kSignedIn;
        sdk::ConnectivityHint hint{};
        if (host::succeeded(sdk::connectivity_hint(&hint)) && hint_connected(hint))
            flags |= bits::kConnected | bits::kAddedConnected;
        bool guest = false;
        if (host::succeeded(sdk::user_is_guest(user, &guest)) && guest) flags |= bits::kGuest;
        sdk::UserHandle copy = nullptr;
        if (host::failed(sdk::duplicate_user(user, &copy))) return;
        PlatformUserEntry& e = s.entries[s.count++];
        e.address = endpoint;
        e.member_id = identity_of(sdk::user_id_of(user));
        e.flags = flags;
        e.user = copy;
        e.changed = (flags & bits::kConnected) ? 1 : 0;
        s.change_count += 1;
    }

private:
    static void remove_user(PlatformUsersState& s, sdk::UserHandle user) {
        for (int32_t i = s.count - 1; i >= 0; --i) {
            if (sdk::compare_users(s.entries[i].user, user) != 0) continue;
            sdk::close_user_handle(s.entries[i].user);
            for (int32_t j = i; j + 1 < s.count; ++j) s.entries[j] = s.entries[j + 1];
            s.count -= 1;
            s.change_count += 1;
            return;
        }
    }

    static void on_user_change(void* context, sdk::LocalUserId local_id, int32_t event_kind) {
        auto& s = *static_cast<PlatformUsersState*>(context);
        ListGuard guard(s.lock);
        if (!shared_lock(s.lock)->alive) return;
        sdk::UserHandle user = nullptr;
        if (host::failed(sdk::find_user_by_local_id(local_id, &user))) return;
        switch (event_kind) {
            case 1:
                s.pending_signouts += 1;
                remove_user(s, user);
                break;
            case 2:
                if (s.pending_signouts > 0) s.pending_signouts -= 1;
                remove_user(s, user);
                break;
            case 3:
                for (int32_t i = 0; i < s.count; ++i) {
                    if (sdk::compare_users(s.entries[i].user, user) != 0) continue;
                    s.entries[i].changed = 1;
                    s.change_count += 1;
                }
                break;
            default:
                break;
        }
        sdk::close_user_handle(user);
    }

    static void on_user_event(void*, sdk::LocalUserId) {}

    static void on_connectivity(void* context, sdk::ConnectivityHint hint) {
        auto& s = *static_cast<PlatformUsersState*>(context);
        s.connectivity_changed = 1;
        s.connected = hint_connected(hint) ? 1 : 0;
    }

    PlatformUsersState* state_;
};

}  // namespace

PlatformUsers* PlatformUsers::create(void* owner) {
    if (g_platform_kind != kTaskQueuePlatformKind) return new PlatformUsersObject;
    return new TaskQueuePlatformUsers(owner);
}
