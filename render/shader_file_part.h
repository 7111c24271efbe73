#pragma once
// The bounded reading of a shader or vertex-format library file, shared by both loaders: the
// unaligned little-endian words and stored pointers of its tables, and the bounds of one part
// of the file against which every structure is checked before it is read.
#include <cstdint>
#include <cstring>

namespace shader_file {

inline uint32_t read_u32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline int32_t read_i32(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void write_u32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
inline void write_ptr(uint8_t* p, const void* v) {
    uint64_t w = reinterpret_cast<uintptr_t>(v);
    std::memcpy(p, &w, 8);
}
template <typename T>
inline T* read_ptr(const uint8_t* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    return reinterpret_cast<T*>(static_cast<uintptr_t>(w));
}

// Bounds of one part of a library file: every structure read is first checked here.
struct Part {
    const uint8_t* base;
    uint32_t size;

    bool holds(int64_t offset, uint64_t bytes) const {
        return offset >= 0 && static_cast<uint64_t>(offset) <= size && bytes <= size - static_cast<uint64_t>(offset);
    }
    // Offset named by the rel field at `field` (4-aligned, with `bytes` behind it), or -1 when
    // the field is 0; -2 when it points outside the part.
    int64_t rel(int64_t field, uint64_t bytes) const {
        if (!holds(field, 4)) return -2;
        int32_t r = read_i32(base + field);
        if (r == 0) return -1;
        int64_t target = field + r;
        if ((target & 3) != 0 || !holds(target, bytes)) return -2;
        return target;
    }
    // A list: uint32 count then count entries of `entry` bytes; returns the count or -1.
    int64_t list(int64_t offset, uint64_t entry) const {
        if (!holds(offset, 4)) return -1;
        uint32_t n = read_u32(base + offset);
        if (!holds(offset + 4, uint64_t{n} * entry)) return -1;
        return n;
    }
    bool string(int64_t offset) const {
        return offset >= 0 && static_cast<uint64_t>(offset) < size &&
               std::memchr(base + offset, 0, size - static_cast<size_t>(offset)) != nullptr;
    }
    // An optional rel to a list: -1 absent (count 0), -2 bad, else the list offset.
    int64_t rel_list(int64_t field, uint64_t entry, uint32_t* out_count) const {
        int64_t t = rel(field, 4);
        *out_count = 0;
        if (t == -1) return -1;
        if (t < 0) return -2;
        int64_t n = list(t, entry);
        if (n < 0) return -2;
        *out_count = static_cast<uint32_t>(n);
        return t;
    }
    // A rel to a zero-terminated name (names need no alignment).
    bool rel_string(int64_t field) const {
        if (!holds(field, 4)) return false;
        int32_t r = read_i32(base + field);
        return r != 0 && string(field + r);
    }
};

}  // namespace shader_file
