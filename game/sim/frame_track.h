#pragma once
// A frame track: the match's recorded stream of time-stamped items, a ring of owned item copies.
// Each item begins with its int64 tick; items are appended in tick order. Indices run from `head`
// to `tail - 1` and address the ring modulo its capacity.
#include <cstdint>
#include <cstdlib>
#include <cstring>

struct FrameTrackItem {
    unsigned char* item;  // first field: the int64 tick
    int32_t size;
};

struct FrameTrack {
    FrameTrackItem* items = nullptr;
    int32_t capacity = 0;
    int32_t tail = 0;
    int32_t head = 0;

    explicit FrameTrack(int32_t slots = 256) : capacity(slots > 0 ? slots : 1) {
        items = static_cast<FrameTrackItem*>(std::calloc(static_cast<size_t>(capacity), sizeof(FrameTrackItem)));
    }
    ~FrameTrack() {
        clear();
        std::free(items);
    }
    FrameTrack(const FrameTrack&) = delete;
    FrameTrack& operator=(const FrameTrack&) = delete;

    int32_t count() const { return tail - head; }
    const FrameTrackItem& at(int32_t index) const { return items[index % capacity]; }
    int64_t tick_at(int32_t index) const {
        int64_t t;
        std::memcpy(&t, at(index).item, 8);
        return t;
    }
    void clear() {
        for (int32_t i = head; i < tail; ++i) std::free(items[i % capacity].item);
        head = tail = 0;
    }
    // Appends a copy of the bytes (at least 8: the tick); the oldest item goes when the ring is full.
    bool append(const void* bytes, int32_t size) {
        if (size < 8 || !items) return false;
        auto* copy = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(size)));
        if (!copy) return false;
        std::memcpy(copy, bytes, static_cast<size_t>(size));
        if (count() == capacity) {
            std::free(items[head % capacity].item);
            ++head;
        }
        items[tail % capacity] = FrameTrackItem{copy, size};
        ++tail;
        return true;
    }
    // The index of the first item at or after the tick; -1 when none.
    int32_t time_search(int64_t tick) const {
        int32_t lo = head, hi = tail;
        while (lo < hi) {
            const int32_t mid = lo + (hi - lo) / 2;
            if (tick_at(mid) < tick)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo < tail ? lo : -1;
    }
    // Items first..last as {int32 count, a zero word, then per item uint32 size and its bytes};
    // the bytes written go to *size_out. The buffer must hold them (the caller sized it).
    void copy_range(int32_t first, int32_t last, unsigned char* buffer, int32_t* size_out) const {
        const int32_t n = last - first + 1;
        std::memcpy(buffer, &n, 4);
        std::memset(buffer + 4, 0, 4);
        size_t at_byte = 8;
        for (int32_t i = first; i <= last; ++i) {
            const uint32_t s = static_cast<uint32_t>(at(i).size);
            std::memcpy(buffer + at_byte, &s, 4);
            std::memcpy(buffer + at_byte + 4, at(i).item, s);
            at_byte += 4 + s;
        }
        *size_out = static_cast<int32_t>(at_byte);
    }
};
