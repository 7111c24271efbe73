#pragma once
// Up to eight platform devices (kind 4) that a change source reports: each is opened through the
// device library, given a state and a loss callback, and activated while the list is enabled and
// the application runs in front.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "host/input/device_library.h"
#include "platform/input/input_device_id.h"

// Shared between an entry and the library's callbacks; a callback touches the entry only while
// it holds a reference and the recursive lock.
struct DeviceListEntry;
struct DeviceState {
    std::atomic<int32_t> references{0};
    uint8_t flag = 1;
    std::recursive_mutex mutex;
    DeviceListEntry* entry = nullptr;     // where the entry lies now; null once it is torn down
    std::shared_ptr<std::atomic<int32_t>> live;  // the count of states in use, shared with the list
};

struct DeviceListEntry {
    host::devices::DeviceHandle handle;
    DeviceState* state;
    uint32_t state_token;
    uint32_t loss_token;
    InputDeviceId id;
    int32_t status;  // 0 active, 1 active in the library's second state, 2 idle
};

class DeviceList {
public:
    static constexpr int32_t kCapacity = 8;

    // Subscribes the change source to kind-4 devices and starts it. The list owns the source.
    DeviceList(uintptr_t owner, DeviceChangeSource* changes);
    ~DeviceList();

    void update(float dt);
    void update_now();
    void enable();
    void disable();
    void refresh();
    bool is_active(const InputDeviceId& id) const;
    void* device_interface(const InputDeviceId& id) const;
    void deactivate_all();
    uintptr_t source_query(uintptr_t argument) { return changes_ ? changes_->query(argument) : 0; }

    int32_t count() const { return count_; }
    const DeviceListEntry& entry(int32_t i) const { return entries_[i]; }
    const char* name() const { return name_; }
    int32_t live_states() const { return live_->load(); }
    int32_t peak_states() const { return peak_; }

private:
    void add(const InputDeviceId& id);
    void tear_down(int32_t i);
    void remove_at(int32_t i);
    static void unregister(DeviceListEntry& e);
    DeviceState* take_state();
    static void drop_state(DeviceState* s);
    static void on_state(void* entry, int32_t type);
    static void on_loss(void* entry);

    int32_t count_ = 0;
    int32_t capacity_ = kCapacity;
    DeviceListEntry entries_[kCapacity];
    // States are allocated one by one, so one that a late callback still holds is never freed
    // under it; destruction waits 64 ms for them and then leaves them to their last holder.
    std::shared_ptr<std::atomic<int32_t>> live_ = std::make_shared<std::atomic<int32_t>>(0);
    int32_t peak_ = 0;
    char name_[64];
    [[maybe_unused]] uintptr_t owner_;
    DeviceChangeSource* changes_;
    uint8_t enabled_ = 0;
};
