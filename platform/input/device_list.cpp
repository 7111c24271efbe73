/*
 * Follows the change source and keeps the open devices in an array without gaps. update takes
 * every pending change, adds or removes entries, then lets refresh compare the enabled flag and
 * the application state with each entry's status. The library's callbacks report back through a
 * DeviceState, which is counted by reference and so can outlive its entry. Moving an entry or
 * tearing it down changes the state's pointer to it under the state's lock.
 */
#include "platform/input/device_list.h"

#include <cstring>

#include "host/thread/thread.h"

namespace {
constexpr char kDeviceListName[] = "Platform devices";
}

DeviceList::DeviceList(uintptr_t owner, DeviceChangeSource* changes) : owner_(owner), changes_(changes) {
    std::memset(static_cast<void*>(entries_), 0, sizeof entries_);
    std::memset(name_, 0, sizeof name_);
    // The 17 bytes copied include the terminating zero. The limit of 63 keeps the last byte of
    // name_ zero for a longer name too.
    std::memcpy(name_, kDeviceListName, sizeof kDeviceListName < 63 ? sizeof kDeviceListName : 63);
    if (changes_) {
        changes_->subscribe(InputDeviceId::with_kind(4), true);
        changes_->start();
    }
}

DeviceList::~DeviceList() {
    if (changes_) {
        changes_->stop();
        changes_->close();
    }
    // Going from the last entry down, remove_at has nothing to shift.
    for (int32_t i = count_ - 1; i >= 0; --i) {
        tear_down(i);
        remove_at(i);
    }
    // States still held by a library callback: wait up to 64 ms; a later last release frees them.
    for (int i = 0; i < 16 && live_->load() > 0; ++i) host::sleep_ms(4);
    delete changes_;
}

// The new state has no references yet; add takes the one that belongs to the entry. fetch_add
// returns the count before the addition, hence the extra 1 for the peak.
DeviceState* DeviceList::take_state() {
    DeviceState* s = new DeviceState;
    s->live = live_;
    int32_t live = live_->fetch_add(1) + 1;
    if (live > peak_) peak_ = live;
    return s;
}

void DeviceList::drop_state(DeviceState* s) {
    if (s && s->references.fetch_sub(1) == 1) {
        // The counter is copied out first, because deleting the state destroys its own pointer to
        // it and the list may already be gone when a callback drops the last reference.
        std::shared_ptr<std::atomic<int32_t>> live = s->live;
        delete s;
        live->fetch_sub(1);
    }
}

void DeviceList::update(float dt) {
    if (changes_) {
        changes_->advance(dt);
        InputDeviceId id;
        uint32_t now = 0, before = 0;
        while (changes_->next_change(&id, &now, &before)) {
            // Only a flip of the present bit counts: 0 to 1 adds the device, 1 to 0 removes it,
            // and a change in other bits alone does nothing.
            bool present = now & kDevicePresentBit, was = before & kDevicePresentBit;
            if (present && !was) {
                add(id);
            } else if (!present && was) {
                // The backward walk stays correct while entries shift: removing entry 1 of 3 moves
                // entry 2 into its place, and that one was already compared.
                for (int32_t i = count_ - 1; i >= 0; --i) {
                    if (entries_[i].id.same_device(id)) {
                        tear_down(i);
                        remove_at(i);
                    }
                }
            }
        }
    }
    refresh();
}

void DeviceList::update_now() {
    update(0.0f);
    refresh();
}

void DeviceList::enable() {
    enabled_ = 1;
    refresh();
}

void DeviceList::disable() {
    enabled_ = 0;
    refresh();
}

// count_ rises only in the last step, so each early return, whether for a duplicate, a full list
// or a failed open, leaves the list as it was.
void DeviceList::add(const InputDeviceId& id) {
    for (int32_t i = 0; i < count_; ++i)
        if (entries_[i].id.same_device(id)) return;
    uintptr_t object = 0;
    if (!host::devices::platform_device_for(id.platform_handle, &object) || !object) return;
    if (count_ >= capacity_) return;  // eight devices at most
    DeviceListEntry& e = entries_[count_];
    e.handle = 0;
    e.state = nullptr;
    e.state_token = host::devices::kNoToken;
    e.loss_token = host::devices::kNoToken;
    e.id = InputDeviceId::with_kind(4);
    e.status = 2;
    if (host::devices::open(object, &e.handle) != host::kOk || e.handle == 0) return;  // the entry is not kept
    e.state = take_state();
    // This reference belongs to the entry and is given up in tear_down.
    e.state->references.fetch_add(1);
    e.state->entry = &e;
    e.id = id;
    e.status = 2;
    count_ += 1;
}

void DeviceList::unregister(DeviceListEntry& e) {
    if (e.state_token != host::devices::kNoToken) host::devices::unregister_state_callback(e.handle, e.state_token);
    if (e.loss_token != host::devices::kNoToken) host::devices::unregister_loss_callback(e.handle, e.loss_token);
    e.state_token = e.loss_token = host::devices::kNoToken;
}

// Activation is only requested here. The status stays 2 until on_state reports type 0 or 1, so an
// entry still idle at the next refresh is registered and activated again; its old tokens are
// withdrawn first, which leaves at most one callback of each sort per entry.
void DeviceList::refresh() {
    int32_t app = 0;
    bool allowed = enabled_ && host::devices::application_state(&app) && app == 3;
    for (int32_t i = 0; i < count_; ++i) {
        DeviceListEntry& e = entries_[i];
        if (allowed && e.status == 2) {
            if (e.state_token != host::devices::kNoToken) host::devices::unregister_state_callback(e.handle, e.state_token);
            e.state_token = host::devices::register_state_callback(e.handle, &DeviceList::on_state, e.state);
            if (e.loss_token != host::devices::kNoToken) host::devices::unregister_loss_callback(e.handle, e.loss_token);
            e.loss_token = host::devices::register_loss_callback(e.handle, &DeviceList::on_loss, e.state);
            // A refused activation withdraws both callbacks and keeps status 2, so a later refresh
            // tries again.
            if (host::devices::set_active(e.handle, true) != host::kOk) unregister(e);
        } else if (!allowed && e.status == 0) {
            host::devices::set_active(e.handle, false);
            e.status = 2;
        }
    }
}

void DeviceList::on_state(void* p, int32_t type) {
    DeviceState* s = static_cast<DeviceState*>(p);
    if (!s) return;
    // The extra reference keeps the state, and the mutex inside it, alive until the lock has been
    // released, even if tear_down drops the entry's reference meanwhile.
    s->references.fetch_add(1);
    {
        std::lock_guard<std::recursive_mutex> lock(s->mutex);
        if (DeviceListEntry* e = s->entry) {
            if (type == 0) {
                e->status = 0;
            } else if (type == 1) {
                e->status = 1;
            } else if (type == 2 && e->status == 0) {
                unregister(*e);
                e->status = 2;
            }
        }
    }
    drop_state(s);
}

void DeviceList::on_loss(void* p) {
    DeviceState* s = static_cast<DeviceState*>(p);
    if (!s) return;
    s->references.fetch_add(1);
    {
        std::lock_guard<std::recursive_mutex> lock(s->mutex);
        DeviceListEntry* e = s->entry;
        if (e && e->status == 0) {
            unregister(*e);
            e->status = 2;
        }
    }
    drop_state(s);
}

// The inner block ends before drop_state because that call may delete the state, and a mutex must
// not be destroyed while locked. Once entry is null, a callback that still gets the lock finds
// nothing to change.
void DeviceList::tear_down(int32_t i) {
    DeviceListEntry& e = entries_[i];
    DeviceState* s = e.state;
    if (s) {
        std::lock_guard<std::recursive_mutex> lock(s->mutex);
        // Every registered callback goes, whatever the status, so none is left pointing here.
        unregister(e);
        s->entry = nullptr;
    }
    if (e.handle) host::devices::release(e.handle);
    e.handle = 0;
    e.state = nullptr;
    drop_state(s);
}

// Closes the gap by moving later entries down one slot: with four entries, removing 1 moves 2 to 1
// and 3 to 2. Each moved entry is copied and its state pointed at the new slot under one lock, so
// a callback cannot write to the old slot in between. Call tear_down first, since the entry at i
// is simply overwritten.
void DeviceList::remove_at(int32_t i) {
    for (int32_t k = i; k + 1 < count_; ++k) {
        DeviceState* s = entries_[k + 1].state;
        if (s) s->mutex.lock();
        entries_[k] = entries_[k + 1];
        if (s) {
            s->entry = &entries_[k];
            s->mutex.unlock();
        }
    }
    count_ -= 1;
}

bool DeviceList::is_active(const InputDeviceId& id) const {
    for (int32_t i = 0; i < count_; ++i)
        if (entries_[i].id.same_device(id)) return entries_[i].status == 0 || entries_[i].status == 1;
    return false;
}

void* DeviceList::device_interface(const InputDeviceId& id) const {
    for (int32_t i = 0; i < count_; ++i)
        if (entries_[i].id.same_device(id)) return host::devices::query_interface(entries_[i].handle);
    return nullptr;
}

void DeviceList::deactivate_all() {
    for (int32_t i = 0; i < count_; ++i) host::devices::set_active(entries_[i].handle, false);
}
