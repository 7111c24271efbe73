#pragma once
// An inline list of 16-byte elements with a fixed capacity: a count, the capacity and a spare
// word, then the elements in place. One template serves every such list (interface segments, the
// match simulation's lists of four-word records). Operations that would overfill the list or
// reach past its elements refuse and answer false, leaving the list as it was.
#include <cstddef>
#include <cstdint>
#include <cstring>

template <typename T, int32_t N>
struct FixedArray16 {
    static_assert(sizeof(T) == 16, "elements are four 32-bit words");
    static_assert(N > 0);

    int32_t count = 0;
    int32_t capacity = N;
    int32_t spare = 0;
    T items[N] = {};

    bool full() const { return count >= capacity || count >= N; }
    bool valid_index(int32_t i) const { return i >= 0 && i < count && i < N; }

    bool push(const T& e) {
        if (full() || count < 0) return false;
        items[count++] = e;
        return true;
    }
    // Opens index i (0 to count) and copies the element there.
    bool insert(const T& e, int32_t i) {
        if (full() || i < 0 || i > count) return false;
        std::memmove(items + i + 1, items + i, sizeof(T) * static_cast<size_t>(count - i));
        items[i] = e;
        ++count;
        return true;
    }
    bool set(int32_t i, const T& e) {
        if (!valid_index(i)) return false;
        items[i] = e;
        return true;
    }
    // Element i, or null outside the elements.
    const T* at(int32_t i) const { return valid_index(i) ? &items[i] : nullptr; }
    void clear() { count = 0; }
};
