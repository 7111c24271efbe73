/*
 * Finds or reserves entries in hash chains built over three zeroed arrays: bucket words, entries
 * (a key followed by a link word) and values. A lookup walks its bucket's chain without locking;
 * on a miss it locks the bucket, pops a free entry and puts it at the front. The thread that
 * reserved the entry must then fill and publish its value, because others that find the key wait
 * on the ready word. init has to succeed before the first lookup.
 */
#include "render/state_object_cache.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "script/binding/hash.h"
#include "script/binding/heap.h"

void SpinBackoff::pause() {
    if (++attempts >= 500) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        attempts = 0;
    }
    std::this_thread::yield();
}

void wait_until_ready(const uint32_t* ready) {
    std::atomic_ref<const uint32_t> word(*ready);
    SpinBackoff backoff;
    while (word.load(std::memory_order_acquire) == 0) backoff.pause();
}

// The release half pairs with the acquire load in wait_until_ready, so a waiter that sees 1 also
// sees the finished value.
void publish_ready(uint32_t* ready) { std::atomic_ref<uint32_t>(*ready).exchange(1, std::memory_order_acq_rel); }

bool StateObjectCache::init(uint32_t key_size, uint32_t value_size, uint32_t bucket_count, uint32_t entry_capacity) {
    key_size_ = key_size;
    // The 4 extra bytes hold the link word. It is accessed atomically, so key_size must be a
    // multiple of 4 to keep it aligned.
    entry_stride_ = key_size + 4;
    value_size_ = value_size;
    bucket_count_ = bucket_count;
    entry_capacity_ = entry_capacity;
    // Zeroed by the heap, so the pages of entries never used stay untouched.
    buckets_ = static_cast<uint32_t*>(engine_heap().allocate_zeroed(sizeof(uint32_t) * bucket_count));
    entries_ = static_cast<uint8_t*>(engine_heap().allocate_zeroed(static_cast<size_t>(entry_stride_) * entry_capacity));
    values_ = static_cast<uint8_t*>(engine_heap().allocate_zeroed(static_cast<size_t>(value_size) * entry_capacity));
    if (!buckets_ || !entries_ || !values_) return false;
    // Free entries chained in index order: each link's low half is "next index - 1 - this", 0
    // (as zeroed) for all but the last, which ends the chain.
    if (entry_capacity) link_word(static_cast<int32_t>(entry_capacity - 1)) = 0xFFFFu;
    free_head_ = entry_capacity ? 0 : -1;
    return true;
}

void StateObjectCache::free_storage() {
    engine_heap().free(buckets_);
    engine_heap().free(entries_);
    engine_heap().free(values_);
    buckets_ = nullptr;
    entries_ = values_ = nullptr;
}

uint32_t StateObjectCache::link(int32_t index) const {
    return std::atomic_ref<uint32_t>(link_word(index)).load(std::memory_order_acquire);
}

bool StateObjectCache::find_or_reserve(const void* key, int32_t* out_index) {
    const uint32_t hash = hash_bytes32(key, key_size_);
    std::atomic_ref<uint32_t> bucket(buckets_[hash % bucket_count_]);
    SpinBackoff backoff;
    for (;;) {
        // A bucket word is the first entry's index plus 1, with 0 for an empty chain. Masking the
        // lock bit lets readers walk on while a writer holds the bucket.
        const uint32_t word = bucket.load(std::memory_order_acquire) & ~kLockBit;
        int32_t i = static_cast<int32_t>(word) - 1;
        while (i >= 0) {
            SpinBackoff wait;
            while ((link(i) & 0xFFFF) != 0xFFFF) wait.pause();  // not yet published
            if (std::memcmp(this->key(i), key, key_size_) == 0) {
                *out_index = i;
                return false;
            }
            int32_t d = static_cast<int16_t>(link(i) >> 16);
            if (d == -1) break;
            i = i + d + 1;
        }
        uint32_t expected = word;
        // This fails if the bucket is locked or has gained a new first entry since the walk. The
        // search then starts over, so a key added meanwhile is found instead of being entered
        // twice.
        if (!bucket.compare_exchange_strong(expected, word | kLockBit, std::memory_order_acq_rel)) {
            backoff.pause();
            continue;
        }
        // Bucket locked: take an entry from the shared free list.
        std::atomic_ref<int32_t> head(free_head_);
        int32_t e;
        SpinBackoff pop;
        for (;;) {
            e = head.load(std::memory_order_acquire);
            if (e < 0) {
                *out_index = -1;
                // No entry is free: restoring the old word unlocks the bucket with its chain
                // unchanged.
                bucket.store(word, std::memory_order_release);
                return false;
            }
            uint32_t low = link(e) & 0xFFFF;
            int32_t next = low == 0xFFFF ? -1 : e + static_cast<int16_t>(low) + 1;
            // Popped entries never return to the list, so an unchanged head means `next` is still
            // right.
            if (head.compare_exchange_strong(e, next, std::memory_order_acq_rel)) break;
            pop.pause();
        }
        std::memcpy(entries_ + static_cast<size_t>(e) * entry_stride_, key, key_size_);
        const int32_t first = static_cast<int32_t>(word) - 1;
        // Putting entry 5 before entry 2 stores 2 - 5 - 1 = -4, and the walk computes 5 - 4 + 1 =
        // 2. The distance has 16 bits, so capacity must not exceed 32768.
        const int32_t distance = first < 0 ? -1 : first - e - 1;
        std::atomic_ref<uint32_t>(link_word(e))
            .exchange(static_cast<uint32_t>(distance) << 16 | 0xFFFFu, std::memory_order_acq_rel);
        // One store both unlocks the bucket and makes the entry its first, after the key and link
        // are complete.
        bucket.store(static_cast<uint32_t>(e) + 1, std::memory_order_release);
        *out_index = e;
        return true;
    }
}
