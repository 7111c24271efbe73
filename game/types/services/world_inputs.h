#pragma once
// Match-world records that the gameplay kernels read and that are owned elsewhere in the match
// world: the path tuning, the boundary, the one-word time and enable records, the per-side pair of
// records and the check rules the kernels apply to them.
#include <cstddef>
#include <cstdint>

#include "script/binding/fatal_error.h"
#include "script/binding/polygons.h"
#include "script/hosting/component_table.h"

// Path tuning (1,920 bytes): the fields the ground path reads lead the record.
struct PathTuning {
    float split_time;      // seconds
    float split_distance;  // ground units
    float speed_low;
    float speed_lower;
    float speed_high;
    int32_t selector;  // the request selector of a reach search's motion request
    uint8_t reserved[1920 - 24];
};
static_assert(sizeof(PathTuning) == 1920 && offsetof(PathTuning, selector) == 20);

// The boundary (224 bytes): the convex outline of the field, the distance along the pitch axis to
// the ends, the boundary's largest distance from the centre (the ends' lateral half-width), and
// the near and far offsets of the end point plans.
struct Boundary224 {
    Polygon2 polygon;
    float distance;
    float max_distance;
    float reserved_a;
    float near_offset;
    float reserved_b;
    float far_offset;
    uint8_t reserved[224 - sizeof(Polygon2) - 24];
};
static_assert(sizeof(Boundary224) == 224 && offsetof(Boundary224, far_offset) == sizeof(Polygon2) + 20);

// A 16-byte record: the current time in its first word, or an enable byte first.
struct Word16 {
    int64_t time;
    int64_t reserved;
};
static_assert(sizeof(Word16) == 16);

// Large match record of which the ground path reads the leading int32.
struct Record11280 {
    int32_t value;
    uint8_t reserved[11280 - 4];
};
static_assert(sizeof(Record11280) == 11280);

// Two elements indexed by side (side 1 is element 0): alignment, stride, then the elements from
// the next address aligned to the alignment.
template <typename T>
struct SidePair {
    int32_t alignment;
    int32_t stride;
    T elements[2];

    static SidePair make(const T& a, const T& b) {
        return SidePair{static_cast<int32_t>(alignof(T)), static_cast<int32_t>(sizeof(T)), {a, b}};
    }
    // The element of side 1 or 2; null for any other side number.
    const T* side(int32_t s) const { return s == 1 || s == 2 ? &elements[s - 1] : nullptr; }
};

// Size checks of present inputs: a mismatch ends the process.
inline void check_table(const ComponentRef& ref) {
    if (!ref.data) return;
    const auto* t = static_cast<const ComponentTable*>(ref.data);
    if (static_cast<uint64_t>(ref.size32()) != t->byte_size()) fatal_error("world inputs: a component table reference of the wrong size");
}
template <typename T>
inline void check_side_pair(const ComponentRef& ref) {
    if (!ref.data) return;
    const auto* p = static_cast<const SidePair<T>*>(ref.data);
    if (p->alignment <= 0 || (p->alignment & (p->alignment - 1)) != 0 || p->stride != static_cast<int32_t>(sizeof(T)))
        fatal_error("world inputs: a side pair with a bad alignment or stride");
    if (static_cast<size_t>(ref.size32()) != align_up(8, static_cast<size_t>(p->alignment)) + 2 * static_cast<size_t>(p->stride))
        fatal_error("world inputs: a side pair reference of the wrong size");
}
// An output that starts as a copy of its input: the same size as the input when that is present
// (the output's own header may not be written yet), else a side pair of T by its header.
template <typename T>
inline void check_copied_side_pair(const ComponentRef& input, const ComponentRef& output) {
    if (!output.data) return;
    if (input.data) {
        if (output.size32() != input.size32()) fatal_error("world inputs: the output's size differs from its previous value's");
    } else {
        check_side_pair<T>(output);
    }
}
// A side pair of any element type, checked against the size its own header gives.
inline void check_side_pair_header(const ComponentRef& ref) {
    if (!ref.data) return;
    const auto* p = static_cast<const int32_t*>(ref.data);
    if (p[0] <= 0 || (p[0] & (p[0] - 1)) != 0 || p[1] < 0) fatal_error("world inputs: a value pair with a bad alignment or stride");
    if (static_cast<size_t>(ref.size32()) != align_up(8, static_cast<size_t>(p[0])) + 2 * static_cast<size_t>(p[1]))
        fatal_error("world inputs: a value pair reference of the wrong size");
}
// A table's element for the entity, or null when there is no table, no element, or the entity is none.
inline const void* table_element(const ComponentRef& ref, uint32_t e) {
    return ref.data ? static_cast<const ComponentTable*>(ref.data)->element(e) : nullptr;
}
