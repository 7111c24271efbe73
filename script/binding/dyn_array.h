#pragma once
// Growable arrays of plain elements (byte copies; no element constructors or destructors) and
// fixed-capacity arrays with inline storage.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "script/binding/fatal_error.h"
#include "script/binding/name_handle.h"

namespace dyn_array_detail {
bool reserve(void*& data, int32_t& capacity, size_t element_size, int32_t n);
void* insert_at(void*& data, int32_t& capacity, int32_t& count, int32_t grow_step, size_t element_size, int32_t i);
void release(void*& data, int32_t& capacity, int32_t& count);
}  // namespace dyn_array_detail

// Storage from the engine heap at 16-byte alignment. grow_step: 0 fixed (a full array refuses
// insertions), negative doubles (from 1), positive adds that many elements.
template <size_t ElementSize>
struct DynArray {
    void* data;
    int32_t capacity;
    int32_t count;
    int32_t grow_step;

    void init(int32_t grow = -1) {
        data = nullptr;
        capacity = 0;
        count = 0;
        grow_step = grow;
    }
    // Address of the new element slot at i (uninitialised), or null when i lies outside 0 to count
    // or the array cannot grow. Elements from i on move up one place.
    void* insert_at(int32_t i) {
        return dyn_array_detail::insert_at(data, capacity, count, grow_step, ElementSize, i);
    }
    // A capacity below the count lowers the count to it, so no element lies past the storage.
    bool reserve(int32_t n) {
        if (!dyn_array_detail::reserve(data, capacity, ElementSize, n)) return false;
        if (count > capacity) count = capacity < 0 ? 0 : capacity;
        return true;
    }
    // Count 0 and storage freed; the grow step stays.
    void release() { dyn_array_detail::release(data, capacity, count); }
    // Makes this array a copy of `source`: nothing for the same array; else count 0, storage grown
    // to the source's capacity when smaller (kept otherwise), the source's elements appended in
    // order. False, with the array left empty, when the storage cannot grow.
    bool assign(const DynArray& source) {
        if (&source == this) return true;
        count = 0;
        if (capacity < source.capacity && !reserve(source.capacity)) return false;
        for (int32_t i = 0; i < source.count; ++i) {
            void* slot = insert_at(count);
            if (!slot) return false;
            std::memcpy(slot, source.at(i), ElementSize);
        }
        return true;
    }

    unsigned char* at(int32_t i) const { return static_cast<unsigned char*>(data) + static_cast<size_t>(i) * ElementSize; }
    template <typename T>
    T& as(int32_t i) const {
        static_assert(sizeof(T) == ElementSize);
        return *reinterpret_cast<T*>(at(i));
    }
    template <typename T>
    bool push(const T& value) {
        static_assert(sizeof(T) == ElementSize);
        void* slot = insert_at(count);
        if (!slot) return false;
        std::memcpy(slot, &value, sizeof(T));
        return true;
    }
};

using DynArray4 = DynArray<4>;
using DynArray8 = DynArray<8>;
using DynArray12 = DynArray<12>;
using DynArray16B = DynArray<16>;
using DynArray24 = DynArray<24>;
using DynArray33 = DynArray<33>;
using DynArray36 = DynArray<36>;
using DynArray48 = DynArray<48>;
using DynArray64 = DynArray<64>;
using DynArray80 = DynArray<80>;
using DynArray104 = DynArray<104>;

// A borrowed span whose indexed reads are bounds-checked; an index outside it aborts.
struct Span8 {
    int64_t count;
    const void* data;
    const unsigned char* at(int64_t i) const {
        if (i < 0 || i >= count) abort_process();
        return static_cast<const unsigned char*>(data) + i * 8;
    }
};

// Appends every element of the span (growing to exactly the needed capacity); nothing is
// appended when the growth fails.
bool dyn_array8_append_all(DynArray8& array, const Span8& span);

// Appends a 4-byte value (the collector callback of list readers and the append step of the
// integer and float arrays); false, with the array unchanged, when the array refuses to grow.
inline bool collect_value_cb(DynArray4* array, const void* value) {
    void* slot = array->insert_at(array->count);
    if (slot) std::memcpy(slot, value, 4);
    return slot != nullptr;
}
// Inserts a 4-byte value at index (0 to count); false when the index lies outside that range or
// the array refuses to grow.
inline bool insert_value_cb(DynArray4* array, const void* value, int32_t index) {
    void* slot = array->insert_at(index);
    if (slot) std::memcpy(slot, value, 4);
    return slot != nullptr;
}

// Names in an 8-byte array: every name released, count 0, storage kept.
void name_handle_array_release_all(DynArray8& array);

// Elements of 24 bytes {pointer, name, name}.
void dyn_array24_clear(DynArray24& array);
void dyn_array24_destroy(DynArray24& array);
// Elements of 48 bytes whose last word is a name: names released, count 0.
void dyn_array48_clear_names(DynArray48& array);

// Fixed capacity, inline elements from a 16-byte boundary.
template <size_t ElementSize, int32_t Capacity>
struct FixedArray {
    int32_t count;
    int32_t capacity;
    alignas(16) unsigned char elements[ElementSize * Capacity];

    void init() {
        count = 0;
        capacity = Capacity;
    }
    void* insert_at(int32_t i) {
        if (count >= capacity) return nullptr;
        std::memmove(elements + (i + 1) * ElementSize, elements + i * ElementSize,
                     static_cast<size_t>(count - i) * ElementSize);
        count += 1;
        return elements + static_cast<size_t>(i) * ElementSize;
    }
    void* at(int32_t i) { return elements + static_cast<size_t>(i) * ElementSize; }
    void set_at(int32_t i, const void* value) { std::memcpy(at(i), value, ElementSize); }
    bool push_back(const void* value) { return insert_value_at(value, count) != nullptr; }
    void* insert_value_at(const void* value, int32_t i) {
        void* slot = insert_at(i);
        if (slot) std::memcpy(slot, value, ElementSize);
        return slot;
    }
};

template <int32_t Capacity>
using FixedArray4 = FixedArray<4, Capacity>;
template <int32_t Capacity>
using FixedArray8 = FixedArray<8, Capacity>;
