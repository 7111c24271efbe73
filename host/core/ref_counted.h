#pragma once
// Reference-counted base of host objects (devices, resources, state objects, input devices).
// A new object holds one reference; release() of the last reference deletes it.
#include <atomic>
#include <cstdint>

namespace host {

class RefCounted {
public:
    RefCounted();
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;

    uint32_t add_ref() { return static_cast<uint32_t>(count_.fetch_add(1, std::memory_order_relaxed) + 1); }
    uint32_t release();
    uint32_t ref_count() const { return static_cast<uint32_t>(count_.load(std::memory_order_relaxed)); }

    // Number of host objects alive in the process (tests check that nothing leaks).
    static int64_t live_objects();

protected:
    virtual ~RefCounted();

private:
    std::atomic<int32_t> count_{1};
};

// Releases a host object held in a slot and clears the slot.
template <typename T>
void release_and_clear(T*& slot) {
    if (slot) {
        slot->release();
        slot = nullptr;
    }
}

}  // namespace host
