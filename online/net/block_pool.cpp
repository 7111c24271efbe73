#include "online/net/block_pool.h"

#include <cstdlib>
#include <cstring>
#include <new>

void copy_pool_name(char* out, const char* text) {
    size_t n = 0;
    size_t last_start = 0;
    size_t code_points = 0;
    bool cut = false;
    while (text && text[n] != '\0') {
        const unsigned char c = static_cast<unsigned char>(text[n]);
        const bool starts = (c & 0xC0) != 0x80;
        if (starts) {
            if (code_points == 64) break;
            ++code_points;
        }
        if (n == 64) {
            cut = true;
            break;
        }
        if (starts) last_start = n;
        out[n] = static_cast<char>(c);
        ++n;
    }
    // Stopped at the byte limit inside or right after a sequence: go back to the last start so no
    // partial sequence remains.
    if (cut && (static_cast<unsigned char>(text[64]) & 0xC0) == 0x80) n = last_start;
    out[n] = '\0';
}

NamedBlockPool::NamedBlockPool(const char* name, uint32_t record_size, uint32_t record_count)
    : storage_(nullptr), free_(nullptr), fresh_(0), used_(0), high_water_(0), record_count_(record_count) {
    record_size_ = (record_size < sizeof(FreeRecord) ? sizeof(FreeRecord) : record_size);
    record_size_ = (record_size_ + 15u) & ~15u;
    copy_pool_name(name_, name);
    if (record_count > 0) {
        // A pool whose records cannot be had is not made: std::bad_alloc, which the service starting
        // it reports as a start out of memory and a script's call as its "not enough memory".
        storage_ = static_cast<unsigned char*>(std::aligned_alloc(16, size_t{record_size_} * record_count));
        if (!storage_) throw std::bad_alloc();
    }
}

NamedBlockPool::~NamedBlockPool() { std::free(storage_); }

void* NamedBlockPool::take() { return take_leaving(0); }

