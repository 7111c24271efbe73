#pragma once
// Fixed-size records handed out from a free list. A pool is never grown: its owner sizes it to the
// most records that can exist at once, and taking from an empty pool yields nothing. Records given
// back are taken again first, newest first; records never taken yet follow in address order. The
// never-taken ones are not threaded into the list, so a large pool's pages stay untouched until
// its records are used. Taking and giving back are locked: the datagram link's send takes message
// blocks from any thread. The lock guards a few pointer moves only, so it is a spin lock (a
// holder that is descheduled makes the others yield): a mutex cost more than the work it guards,
// and a message passes through a pool several times.
#include <cstddef>
#include <cstdint>

#include "host/thread/thread.h"

class NamedBlockPool {
public:
    NamedBlockPool(const char* name, uint32_t record_size, uint32_t record_count);
    ~NamedBlockPool();
    NamedBlockPool(const NamedBlockPool&) = delete;
    NamedBlockPool& operator=(const NamedBlockPool&) = delete;

    // A record, or null when all are in use.
    void* take();
    // A record only while more than `keep_free` are free, so that at least that many stay free
    // for other takers; null otherwise. Inline: a datagram link takes blocks for every message
    // it carries.
    void* take_leaving(uint32_t keep_free) {
        lock();
        if (record_count_ - static_cast<uint32_t>(used_) <= keep_free) {
            unlock();
            return nullptr;
        }
        FreeRecord* r = free_;
        if (r) {
            free_ = r->next;
        } else if (fresh_ < record_count_) {
            r = reinterpret_cast<FreeRecord*>(storage_ + size_t{fresh_++} * record_size_);
        } else {
            unlock();
            return nullptr;
        }
        ++used_;
        if (used_ > high_water_) high_water_ = used_;
        unlock();
        return r;
    }
    // Inline, as taking is.
    void give_back(void* record) {
        if (!record) return;
        lock();
        push_free(record);
        unlock();
    }
    // Gives back `count` records in order under one lock.
    template <typename T>
    void give_back_all(T* const* records, int32_t count) {
        if (count <= 0) return;
        lock();
        for (int32_t i = 0; i < count; ++i) push_free(records[i]);
        unlock();
    }

    int32_t used() const { return used_; }
    int32_t high_water() const { return high_water_; }
    uint32_t record_size() const { return record_size_; }
    uint32_t record_count() const { return record_count_; }
    const char* name() const { return name_; }

private:
    struct FreeRecord {
        FreeRecord* next;
    };
    void lock() { lock_.lock(); }
    void unlock() { lock_.unlock(); }
    void push_free(void* record) {
        if (!record) return;
        auto* r = static_cast<FreeRecord*>(record);
        r->next = free_;
        free_ = r;
        --used_;
    }
    unsigned char* storage_;
    FreeRecord* free_;       // records given back
    uint32_t fresh_;         // records storage_[0, fresh_) have been taken at least once
    int32_t used_;
    int32_t high_water_;
    uint32_t record_size_;
    uint32_t record_count_;
    char name_[65];
    host::SpinLock lock_;
};

// Copies at most 64 bytes of `text` into `out` (65 bytes) and zero-terminates it; a cut never
// leaves part of a UTF-8 sequence behind.
void copy_pool_name(char* out, const char* text);
