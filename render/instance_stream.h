#pragma once
// The double-buffered instance stream of a render model: a matrix area and a parameter area,
// each an array of 64-byte 4 x 4 float matrices with a count. Writers take the next slot by an
// atomic increment of the count and write at the count before the increment; a slot at or past
// the area's capacity is not written. swap_and_map flips to the other half and starts it empty;
// swap_and_map_keep flips and starts it with the previous half's contents.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

struct InstanceArea {
    std::vector<float> halves[2];  // 16 floats per matrix
    std::atomic<uint32_t> counts[2] = {0, 0};
    uint32_t capacity = 0;

    void reserve(uint32_t n) {
        capacity = n;
        halves[0].assign(static_cast<size_t>(n) * 16, 0.0f);
        halves[1].assign(static_cast<size_t>(n) * 16, 0.0f);
    }
    // The slot taken (0-based), or -1 when the area is full (the count stays at the capacity).
    int32_t write(int half, const float* m) {
        const uint32_t i = counts[half].fetch_add(1, std::memory_order_relaxed);
        if (i >= capacity) {
            counts[half].fetch_sub(1, std::memory_order_relaxed);
            return -1;
        }
        std::memcpy(&halves[half][static_cast<size_t>(i) * 16], m, 64);
        return static_cast<int32_t>(i);
    }
    uint32_t count(int half) const { return counts[half].load(std::memory_order_relaxed); }
    const float* matrix(int half, uint32_t i) const { return &halves[half][static_cast<size_t>(i) * 16]; }
};

struct InstanceStream {
    InstanceArea matrices;
    InstanceArea parameters;
    int current = 0;
    uint32_t flips = 0;

    void reserve(uint32_t matrix_count, uint32_t parameter_count) {
        matrices.reserve(matrix_count);
        parameters.reserve(parameter_count);
    }
    void swap_and_map() {
        current ^= 1;
        ++flips;
        matrices.counts[current] = 0;
        parameters.counts[current] = 0;
    }
    void swap_and_map_keep() {
        const int previous = current;
        current ^= 1;
        ++flips;
        for (InstanceArea* a : {&matrices, &parameters}) {
            a->halves[current] = a->halves[previous];
            a->counts[current] = a->count(previous);
        }
    }
    int32_t write_matrix(const float* m) { return matrices.write(current, m); }
    int32_t write_parameter(const float* m) { return parameters.write(current, m); }
};
