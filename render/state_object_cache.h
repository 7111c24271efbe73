#pragma once
// Lock-free caches that map the raw bytes of a state description to an entry index, so equal
// descriptions share one state object. Readers never lock; a writer locks one bucket through bit
// 31 of its word and takes entries from a shared free list by compare-and-swap. Entries are never
// removed. The object of a new entry is created by the thread that reserved it and published
// through the entry value's ready word.
#include <cstddef>
#include <cstdint>

// Waits of the caches: each failed attempt yields; every 500 attempts it also sleeps 1 ms.
struct SpinBackoff {
    uint32_t attempts = 0;
    void pause();
};

// Waits until a value's ready word is non-zero.
void wait_until_ready(const uint32_t* ready);
// Publishes a value: the ready word becomes 1 with an atomic exchange.
void publish_ready(uint32_t* ready);

class StateObjectCache {
public:
    static constexpr uint32_t kLockBit = 0x80000000u;

    bool init(uint32_t key_size, uint32_t value_size, uint32_t bucket_count, uint32_t entry_capacity);
    void free_storage();

    // True when the caller must create the object of the newly reserved entry out_index; false
    // when the key was found (out_index its entry) or the cache is full (out_index -1).
    bool find_or_reserve(const void* key, int32_t* out_index);

    // Index of the key's entry, or -1 when the cache is full. The thread that reserves a new
    // entry fills its value with create(value) and publishes it; every other caller waits until
    // the value is published.
    template <typename Value, typename Create>
    int32_t find_or_create(const void* key, Create create) {
        int32_t index = -1;
        if (find_or_reserve(key, &index)) {
            Value& v = value<Value>(index);
            create(v);
            publish_ready(&v.ready);
        } else if (index != -1) {
            wait_until_ready(&value<Value>(index).ready);
        }
        return index;
    }

    template <typename T>
    T& value(int32_t index) const {
        return *reinterpret_cast<T*>(values_ + static_cast<size_t>(index) * value_size_);
    }
    const uint8_t* key(int32_t index) const { return entries_ + static_cast<size_t>(index) * entry_stride_; }
    uint32_t bucket_count() const { return bucket_count_; }
    uint32_t entry_capacity() const { return entry_capacity_; }
    uint32_t key_size() const { return key_size_; }

    // Calls fn(index) for every entry of every bucket chain (the device releases objects this way).
    template <typename Fn>
    void for_each_entry(Fn fn) const {
        for (uint32_t b = 0; b < bucket_count_; ++b) {
            int32_t i = static_cast<int32_t>(buckets_[b] & ~kLockBit) - 1;
            while (i >= 0) {
                fn(i);
                int32_t d = static_cast<int16_t>(link(i) >> 16);
                if (d == -1) break;
                i = i + d + 1;
            }
        }
    }

private:
    uint32_t& link_word(int32_t index) const {
        return *reinterpret_cast<uint32_t*>(entries_ + static_cast<size_t>(index) * entry_stride_ + key_size_);
    }
    uint32_t link(int32_t index) const;

    int32_t free_head_ = -1;
    uint32_t bucket_count_ = 0;
    uint32_t entry_capacity_ = 0;
    uint32_t* buckets_ = nullptr;
    uint8_t* entries_ = nullptr;
    uint8_t* values_ = nullptr;
    uint32_t key_size_ = 0;
    uint32_t entry_stride_ = 0;
    uint32_t value_size_ = 0;
};
