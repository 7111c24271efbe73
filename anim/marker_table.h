#pragma once
// The marker table of an animation asset: the record keeps a signed 32-bit byte offset (from the
// record's start) to its marker list, a list of pointers to the poses its markers lead to. A
// marker pose holds the ground position (x, y, z, w) and a rotation quaternion (x, y, z, w).
#include <cstdint>

struct MarkerPose {
    float position[4];
    float rotation[4];
};

struct MarkerTable {
    int32_t markers_offset;
    int32_t count;

    // The pose of marker i; null outside 0..count-1 or for a marker without one.
    const MarkerPose* marker(int32_t i) const {
        if (i < 0 || i >= count) return nullptr;
        const auto* base = reinterpret_cast<const unsigned char*>(this) + markers_offset;
        return reinterpret_cast<const MarkerPose* const*>(base)[i];
    }
};
static_assert(sizeof(MarkerTable) == 8);
